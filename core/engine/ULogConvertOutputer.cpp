// The outputer of a run without windows: errors, messages and each item's summary go to the log
// file as lines.
#include "core/engine/ULogConvertOutputer.h"

#include "core/engine/UConvertStatus.h"
#include "support/UDateTimeUtils.h"

std::string ItemSummaryLine(const TConvertStatus& Status) {
    std::string Line = std::to_string(Status.Succeeded) + " records" + "    Elapsed: " +
                       MillisecondsToText(Status.ElapsedMs(), /*WithMilliseconds=*/true);
    if (Status.ErrorCount > 0)
        Line += ".  " + std::to_string(Status.ErrorCount) + " rows can not convert.";
    return Line;
}

void TLogConvertOutputer::OnError(TConvertStatus& Status) {
    WriteLine(Status.ErrorText);
}

void TLogConvertOutputer::OnMessage(TConvertStatus& Status) {
    WriteLine(Status.Message);
}

void TLogConvertOutputer::OnEnd(TConvertStatus& Status) {
    const std::string Summary = ItemSummaryLine(Status);
    if (!Status.SourceDesc.empty() && !Status.DestDesc.empty()) {
        WriteLine(Status.SourceDesc);
        WriteLine(Status.DestDesc);
    }
    WriteLine(Summary);
}
