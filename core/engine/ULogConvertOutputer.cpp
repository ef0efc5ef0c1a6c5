// The outputer of a run without windows: errors, messages and each item's summary go to the log
// file as lines.
#include "core/engine/ULogConvertOutputer.h"

#include "core/engine/UConvertStatus.h"
#include "core/engine/UProgressMonitor.h"
#include "support/UDateTimeUtils.h"

std::string ItemSummaryLine(const TConvertStatus& Status) {
    std::string Line = std::to_string(Status.Succeeded) + " records" + "    Elapsed: " +
                       MillisecondsToText(Status.ElapsedMs(), /*WithMilliseconds=*/true);
    // Each part opens with ".  " and only the line's end closes one, so parts never meet in "..".
    bool HasPart = false;
    const auto AddPart = [&](const std::string& Part) {
        Line += ".  " + Part;
        HasPart = true;
    };
    if (Status.ErrorCount > 0)
        AddPart(std::to_string(Status.ErrorCount) + " rows can not convert");
    if (Status.ValuesLeftOut > 0)
        AddPart("values left out: " + Status.LeftOutText);
    if (Status.RowsLeftOut > 0)
        AddPart("rows not loaded: " + std::to_string(Status.RowsLeftOut) +
                " (they matched no row of the table)");
    if (HasPart)
        Line += ".";
    return Line;
}

TLogConvertOutputer::TLogConvertOutputer() = default;

TLogConvertOutputer::~TLogConvertOutputer() = default;

void TLogConvertOutputer::SetMonitor(std::unique_ptr<TProgressMonitor> Monitor) {
    FMonitor = std::move(Monitor);
}

void TLogConvertOutputer::OnStart(TConvertStatus& Status) {
    if (!FMonitor)
        return;
    FMonitor->StartTick = ProgressTickCount();
    FMonitor->SetTotal(Status.TotalRows);
    FMonitor->SetEstimated(Status.Estimated);
    FMonitor->SetStep(ProgressStep(Status.TotalRows));
    FMonitor->Progress(0);
}

void TLogConvertOutputer::OnProgress(TConvertStatus& Status) {
    if (FMonitor)
        FMonitor->Progress(Status.Succeeded);
}

void TLogConvertOutputer::OnError(TConvertStatus& Status) {
    // Tagged like the logger's error lines, so that a search for errors finds every one.
    if (GetLogFileName().empty())
        return;
    WriteLine("[error]\t" + Status.ErrorText);
    Status.ErrorLogged = true;
}

void TLogConvertOutputer::OnMessage(TConvertStatus& Status) {
    WriteLine(Status.Message);
}

void TLogConvertOutputer::OnEnd(TConvertStatus& Status) {
    if (FMonitor) {
        FMonitor->SetTotal(Status.TotalRows);
        FMonitor->Finish(Status.Succeeded);
    }
    const std::string Summary = ItemSummaryLine(Status);
    if (!Status.SourceDesc.empty() && !Status.DestDesc.empty()) {
        WriteLine(Status.SourceDesc);
        WriteLine(Status.DestDesc);
    }
    WriteLine(Summary);
}
