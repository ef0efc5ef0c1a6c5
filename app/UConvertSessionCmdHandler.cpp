// Runs one session file of a command-line run through the engine, with its lines in the log file.
#include "app/UConvertSessionCmdHandler.h"

#include "core/engine/UBatchOutputer.h"
#include "core/engine/UConvertOutputer.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/engine/UConvertStatus.h"
#include "core/engine/ULogConvertOutputer.h"
#include "core/engine/USessionExecutor.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/model/UConvertMiscOptions.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/session/UConvertSession.h"
#include "support/UDateTimeUtils.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/OutputTarget.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iostream>

namespace {

/// Counts the items that end "Success"; every other item failed or failed in part.
class TItemResultCounter : public TBatchOutputer {
public:
    void SetItemSource(const std::string&) override {}
    void SetItemResult(const std::string& Result) override {
        if (Result == "Success")
            ++FSucceeded;
        else if (Result == "Partly")
            ++FPartly;
    }
    void SetItemRecords(int64_t) override {}
    void SetItemDest(const std::string&) override {}
    void Start() override {
        FSucceeded = 0;
        FPartly = 0;
    }
    void SetItemCount(int64_t Count) override { FItemCount = Count; }
    void Finish(int64_t) override {}
    void ShowMessage(const std::string&) override {}

    /// Whether an item did not end "Success" (one whose report could not be made included).
    bool HasFailedItems() const { return FSucceeded < FItemCount; }
    int64_t GetItemCount() const { return FItemCount; }
    int64_t GetSucceeded() const { return FSucceeded; }
    int64_t GetPartly() const { return FPartly; }

private:
    int64_t FItemCount = 0;
    int64_t FSucceeded = 0;
    int64_t FPartly = 0;
};

/// The outputer of a run without a log file: the run's lines go to the standard error stream, the
/// progress too but only when that stream is a terminal (a pipe or a file would fill up with it),
/// and the rows of every item are counted for the summary on the standard output (on the standard
/// error when a file of the run is written to the standard output).
class TConsoleConvertOutputer : public TLogConvertOutputer {
public:
    void WriteLine(const std::string& Text) override {
        ClearProgress();
        std::cerr << EscapeBytesForLog(Text) << '\n';
    }
    void OnProgress(TConvertStatus& Status) override {
        if (!FIsTerminal)
            return;
        // The status announces every record; a terminal needs a few lines a second at most.
        const double Now = Status.NowMs();
        if (FProgressShown && Now - FLastProgress < 250)
            return;
        FLastProgress = Now;
        FProgressShown = true;
        std::cerr << "\r" << Status.Succeeded << " rows loaded, " << Status.ErrorCount
                  << " rejected" << std::flush;
    }
    void OnEnd(TConvertStatus& Status) override {
        FRowsLoaded += Status.Succeeded;
        FRowsRejected += Status.ErrorCount;
        FRowsRead += Status.RowsRead;
        TLogConvertOutputer::OnEnd(Status);
    }

    int64_t GetRowsLoaded() const { return FRowsLoaded; }
    int64_t GetRowsRejected() const { return FRowsRejected; }
    int64_t GetRowsRead() const { return FRowsRead; }

private:
    void ClearProgress() {
        if (!FProgressShown)
            return;
        std::cerr << "\r\033[K";
        FProgressShown = false;
    }

    const bool FIsTerminal = isatty(STDERR_FILENO) == 1;
    bool FProgressShown = false;
    double FLastProgress = 0;
    int64_t FRowsLoaded = 0;
    int64_t FRowsRejected = 0;
    int64_t FRowsRead = 0;
};

/// Puts the kind of the running task into CurrentConvertTypeOptions and takes it out again, so the
/// reference never outlives the session.
class TCurrentKindScope {
public:
    explicit TCurrentKindScope(TConvertTypeOptions* Options)
        : FPrevious(CurrentConvertTypeOptions) {
        CurrentConvertTypeOptions = Options;
    }
    ~TCurrentKindScope() { CurrentConvertTypeOptions = FPrevious; }
    TCurrentKindScope(const TCurrentKindScope&) = delete;
    TCurrentKindScope& operator=(const TCurrentKindScope&) = delete;

private:
    TConvertTypeOptions* FPrevious;
};

} // namespace

std::string SummaryLine(const std::string& SessionFile, int64_t Items, int64_t SucceededItems,
                        int64_t PartlyItems, int64_t RowsRead, int64_t RowsLoaded,
                        int64_t RowsRejected, double ElapsedMs) {
    // A failed item's committed rows count as loaded, though its read count was not taken.
    const int64_t Read = std::max(RowsRead, RowsLoaded + RowsRejected);
    const int64_t NotLoaded = Read - RowsLoaded - RowsRejected;
    return SessionFile + ": items " + std::to_string(Items) + " (succeeded " +
           std::to_string(SucceededItems) + ", partly " + std::to_string(PartlyItems) +
           ", failed " + std::to_string(Items - SucceededItems - PartlyItems) + "), rows read " +
           std::to_string(Read) + ", loaded " + std::to_string(RowsLoaded) + ", rejected " +
           std::to_string(RowsRejected) +
           (NotLoaded > 0 ? ", not loaded " + std::to_string(NotLoaded) : std::string()) +
           ", elapsed " + MillisecondsToText(ElapsedMs, /*WithMilliseconds=*/true);
}

TSessionRunResult TConvertSessionCmdHandler::Execute(const std::string& SessionFile,
                                                     const std::string& LogFile) {
    const auto Started = std::chrono::steady_clock::now();
    // Without a task section no key would be read: every setting would be missing.
    if (TConvertTypeOptions::GetSessionSection(SessionFile).empty()) {
        // A file the INI reader refuses says why first.
        (void)IniFile(SessionFile).ReadSections();
        TLog::GetLogger("cmdline").Error(
            "Invalid setting in session file " + SessionFile +
            ": no section [Load] or [Unload] holds the task; its keys must follow such a section "
            "header, each on a line of its own");
        return TSessionRunResult::RunFailed;
    }
    std::unique_ptr<TConvertSession> Session = FFactory.NewSession(SessionFile);
    // Nothing runs with a setting out of its range: it would fail halfway, or do what nobody
    // asked for.
    if (const std::string Error = Session->Validate(); !Error.empty()) {
        TLog::GetLogger("cmdline").Error(Error);
        return TSessionRunResult::RunFailed;
    }
    // A key that nothing reads is most often a misspelling: the log shows it before the run.
    for (const std::string& Warning : Session->GetLoadWarnings())
        TLog::GetLogger("cmdline").Log(LogLevelWarn, Warning);
    // The session's own log file belongs to a run from the window; saying so keeps a user from
    // looking for this run's lines there.
    if (const std::string& SessionLog = Session->GetMiscOptions().LogFile;
        !SessionLog.empty() && SessionLog != LogFile)
        TLog::GetLogger("cmdline").Info(
            "The session's " + IniSettingForMessage("LogFile", SessionLog) +
            " is where a run from the window writes its lines; this run writes them " +
            (LogFile.empty() ? std::string("to the standard error stream")
                             : "to " + LogFile + " (logfile=)") +
            ".");
    TConsoleConvertOutputer* Console = nullptr;
    std::unique_ptr<TConvertOutputer> Outputer;
    if (LogFile.empty()) {
        auto Made = std::make_unique<TConsoleConvertOutputer>();
        Console = Made.get();
        Outputer = std::move(Made);
    } else {
        Outputer = FFactory.NewOutputer(SessionFile, LogFile);
        Outputer->SetLogFailuresToStdErr(true);
    }
    std::unique_ptr<TSessionExecutor> Executor = FFactory.NewSessionExecutor(SessionFile);
    TCurrentKindScope KindScope(&Session->GetConvertTypeOptions());

    TItemResultCounter Counter;
    auto* ConvertExecutor = dynamic_cast<TConvertSessionExecutor*>(Executor.get());
    const bool ConvertExecutorMade = ConvertExecutor != nullptr;
    if (ConvertExecutor)
        ConvertExecutor->SetBatchOutputer(&Counter);
    Executor->SetSession(Session.get());
    Executor->SetOutputer(Outputer.get());
    const bool Ran = Executor->Execute();
    const bool ConnectionLost = ConvertExecutor && ConvertExecutor->IsConnectionLost();
    // A change whose outcome is unknown may have been made: the run did something.
    const bool NothingLoaded = ConvertExecutor && ConvertExecutor->GetTotalRecords() == 0 &&
                               !ConvertExecutor->IsChangeUnknown();
    // The log's total: it also counts what a failed item committed before it failed.
    const int64_t RowsLoaded = ConvertExecutor ? ConvertExecutor->GetTotalRecords() : 0;
    const int64_t RowsRead = ConvertExecutor ? ConvertExecutor->GetRowsRead() : 0;
    const int64_t RowsRejected = ConvertExecutor ? ConvertExecutor->GetRowsRejected() : 0;
    // The window's failure banner follows the same rule.
    const bool Failed = ConvertExecutor && ConvertExecutor->HasFailed();
    // The executor goes before the session and the outputer it points to.
    Executor.reset();
    if (Console) {
        const double ElapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Started)
                .count();
        // Standard output that carries a file's bytes takes nothing after them: a CSV would gain
        // a row, a JSON or XML file would no longer parse.
        std::ostream& Summary = StandardOutputTakesData() ? std::cerr : std::cout;
        // The items' own lines are summed, those of failed items too (they have no end event).
        Summary << SummaryLine(EscapeBytesForMessage(SessionFile), Counter.GetItemCount(),
                               Counter.GetSucceeded(), Counter.GetPartly(),
                               ConvertExecutorMade ? RowsRead : Console->GetRowsRead(),
                               ConvertExecutorMade ? RowsLoaded : Console->GetRowsLoaded(),
                               ConvertExecutorMade ? RowsRejected : Console->GetRowsRejected(),
                               ElapsedMs)
                << '\n'
                << std::flush;
    }
    ConvertExecutor = nullptr;
    if (!Ran)
        return TSessionRunResult::RunFailed;
    // A lost connection before any row was loaded: the run did nothing useful.
    if (ConnectionLost && NothingLoaded)
        return TSessionRunResult::RunFailed;
    if (Failed || (ConvertExecutorMade && Counter.HasFailedItems()))
        return TSessionRunResult::ItemsFailed;
    return TSessionRunResult::Succeeded;
}
