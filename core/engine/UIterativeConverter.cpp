// The record loop of one item: reads record after record, converts each, counts failures, stops at
// the error limit or when told to, and keeps the window responsive.
#include "core/engine/UIterativeConverter.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/ports/UUIAgent.h"

#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"
#include "platform/text/TextBasics.h"
#include "platform/db/DbError.h"

#include <algorithm>
#include <csignal>

std::atomic<int>& RunStopSignal() {
    // One request for every layer: the database layer gives up its waits on the same one.
    return ProcessStopSignal();
}

std::string SignalName(int Signal) {
    if (Signal == SIGINT)
        return "SIGINT";
    if (Signal == SIGTERM)
        return "SIGTERM";
    if (Signal == SIGHUP)
        return "SIGHUP";
    if (Signal == UserStopSignal)
        return "the user";
    return "signal " + std::to_string(Signal);
}

int StopThatEnded(const std::exception& Error) {
    const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
    if (!dynamic_cast<const EStopRequested*>(&Error) && !(DbError && DbError->IsCancelled()))
        return 0;
    return RunStopSignal().load();
}

std::string StopPlace(const std::exception& Error) {
    return dynamic_cast<const EStopRequested*>(&Error) ? Error.what() : std::string();
}

TIterativeConverter::TIterativeConverter() : FStatus(std::make_unique<TConvertStatus>()) {}

TIterativeConverter::~TIterativeConverter() = default;

void TIterativeConverter::SetClock(TTickClock Clock) {
    FStatus->SetClock(std::move(Clock));
}

bool TIterativeConverter::IsTotalRowsEstimated() {
    return FStatus->TotalRows == -1;
}

bool TIterativeConverter::Execute() {
    FCurrentStep.clear();
    FRowsRead = 0;
    FSourceEnded = false;
    FStoppedByLimit = false;
    FStopSignal = 0;
    FOutcomeText.clear();
    FFailureOfItemOnly = false;
    try {
        Init();
        if (SkipConvert()) {
            ClearStatus();
        } else {
            StartConvert();
            DoConvert();
            EndConvert();
        }
    } catch (const std::exception& Error) {
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        FFailureOfItemOnly = StopThatEnded(Error) == 0 &&
                             !dynamic_cast<const EConnectionLost*>(&Error) &&
                             !(DbError && DbError->IsConnectionLost());
        try {
            Abandon();
        } catch (const EKestrova& AbandonError) {
            TLog::GetLogger().Error(AbandonError.what());
        }
        // Loaded rows are those the destination kept; the rest of what was read is accounted.
        FStatus->Succeeded = GetRowsLoaded();
        // A statement the stop cancelled ends the item as the stop ends it.
        if (const int Signal = StopThatEnded(Error); Signal != 0) {
            FStopSignal = Signal;
            FOutcomeText = StoppedText(Signal);
        } else {
            // Also before the first row (a destination that cannot be opened): a user reads
            // that nothing was read and nothing changed.
            FOutcomeText = "The item failed. " + CountsText();
        }
        try {
            Done();
        } catch (const std::exception& DoneError) {
            // The first failure is the one to report; this one only reaches the log.
            TLog::GetLogger().Error(DoneError.what());
        }
        // The item's one message about the lost connection also tells what stays in the table.
        if (dynamic_cast<const EConnectionLost*>(&Error))
            throw EConnectionLost(std::string(Error.what()) + ". Rows committed before: " +
                                  std::to_string(FStatus->Succeeded) + ".");
        throw;
    }
    Done();
    return true;
}

void TIterativeConverter::StartConvert() {
    FStopped = false;
    FErrorLogCount = 0;
    CalcTotalRows();
    FStatus->Reset();
}

void TIterativeConverter::EndConvert() {
    if (!FStopped)
        FStatus->AdjustTotal();
    FStatus->RowsRead = FRowsRead;
    FStatus->Finish();
}

void TIterativeConverter::ClearStatus() {
    FStatus->ClearCounters();
    FRecordCounter = 0;
    FStopped = false;
}

void TIterativeConverter::DoConvert() {
    FRecordCounter = 0;
    FLastRefreshTime = NowMs();
    FCurrentStep = "HasNext";
    while (true) {
        if (!HasNext()) {
            FSourceEnded = true;
            break;
        }
        if (ShouldStop())
            break;
        FCurrentStep = "Next";
        Next();
        ++FRowsRead;
        FCurrentStep = "ConvertOneRecord";
        ConvertOneRecord();
        FCurrentStep = "DoAfterConvertSome";
        DoAfterConvertSome(/*Final=*/false);
        ++FRecordCounter;
        FCurrentStep = "HasNext";
    }
    FinishRecords();
}

bool TIterativeConverter::ShouldStop() {
    if (const int Signal = RunStopSignal().load(); Signal != 0 && FStopSignal == 0) {
        FStopSignal = Signal;
        FStopped = true;
    }
    if (FStopped)
        return true;
    if (FErrorLimit > 0 && FStatus->ErrorCount > FErrorLimit) {
        if (!FStoppedByLimit) {
            FStoppedByLimit = true;
            FStatus->Message =
                "Maxinum error count (" + std::to_string(FErrorLimit) + ") exceeded. ";
            TLog::GetLogger().Debug(FStatus->Message);
            FStatus->DoMessage();
        }
        return true;
    }
    return !IsTotalRowsEstimated() && FStatus->TotalRows < FRecordCounter;
}

void TIterativeConverter::DoAfterConvertSome(bool Final) {
    FStatus->Succeeded =
        std::max<int64_t>(FRecordCounter - FStatus->ErrorCount + (Final ? 0 : 1), 0);
    FStatus->DoProgress();
    const double Now = NowMs();
    if (Now - FLastRefreshTime > 1000) {
        GetUIAgent().ProcessMessages();
        FLastRefreshTime = Now;
    }
}

int64_t TIterativeConverter::GetRowsLoaded() {
    const int64_t Stored = StoredRows();
    if (Stored >= 0)
        return Stored;
    return std::max<int64_t>(FRowsRead - FStatus->ErrorCount, 0);
}

std::string TIterativeConverter::CountsText() {
    const int64_t Loaded = GetRowsLoaded();
    const int64_t Rejected = FStatus->ErrorCount;
    const int64_t Uncertain = UncertainRows();
    const int64_t NotLoaded = std::max<int64_t>(FRowsRead - Loaded - Rejected - Uncertain, 0);
    std::string Text = "Rows read: " + std::to_string(FRowsRead) +
                       ", loaded: " + std::to_string(Loaded) +
                       ", rejected: " + std::to_string(Rejected) +
                       ", not loaded: " + std::to_string(NotLoaded) + ".";
    // Counted neither way: a run of the rows not loaded again must not load them twice unseen.
    if (Uncertain > 0)
        Text += " The last " + std::to_string(Uncertain) +
                " rows may or may not be in the table: the connection ended before the server "
                "answered their commit.";
    if (!FSourceEnded) {
        const int64_t Unread = FStatus->TotalRows - FRowsRead;
        if (!IsTotalRowsEstimated() && Unread > 0)
            Text += " " + std::to_string(Unread) + " rows of the source were not read.";
        else
            Text += " The rest of the source was not read.";
    }
    return Text;
}

std::string TIterativeConverter::StoppedText(int Signal) {
    std::string Text = "Stopped by " + SignalName(Signal) + ". " + CountsText();
    // A table keeps what was committed before the stop: the rows read and written so far, but for
    // a statement the stop cancelled, which the server undid.
    if (StoredRows() > 0)
        Text += " The table keeps the rows loaded, committed before the stop; the rows not loaded "
                "are not in it.";
    return Text;
}

std::string QuotedForReport(std::string_view Text, size_t Limit) {
    size_t Chars = 0;
    for (size_t At = 0; At < Text.size(); ++At) {
        if (IsUtf8Continuation(Text[At]))
            continue;
        if (Chars == Limit)
            return std::string(Text.substr(0, At)) + "\xE2\x80\xA6 " +
                   std::to_string(Utf8CharCount(Text.substr(At))) + " more characters";
        ++Chars;
    }
    return std::string(Text);
}

void TIterativeConverter::ReportError(const std::string& Text, const std::exception& Error) {
    // A database may quote the refused row in its reason.
    FStatus->ErrorText = Text + "\r\n" + QuotedForReport(Error.what(), ReportedReasonChars);
    FStatus->DoError();
    // Once in the log: the outputer's line names the row; without a log file the logger's does.
    if (!FStatus->ErrorLogged && FErrorLogCount < 5) {
        TLog::GetLogger().Error(FStatus->ErrorText);
        ++FErrorLogCount;
    }
}

void TIterativeConverter::ReportException(const std::exception& Error) {
    FStatus->ErrorText =
        "On record index " + std::to_string(FRecordCounter) + ", " + std::string(Error.what());
    FStatus->DoError();
    TLog::GetLogger().Error(Error.what());
}
