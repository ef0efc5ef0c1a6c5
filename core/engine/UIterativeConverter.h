// The record loop of one item: reads record after record, converts each, counts failures, stops at
// the error limit or when told to, and keeps the window responsive.
#pragma once

#include "core/engine/UConvertStatus.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <cstddef>
#include <string>
#include <string_view>

/// The loop's frame. Execute runs Init, then (unless SkipConvert) StartConvert, DoConvert and
/// EndConvert, and Done in every case. Kinds of loop fill in the virtual steps.
class TIterativeConverter {
public:
    TIterativeConverter();
    virtual ~TIterativeConverter();
    TIterativeConverter(const TIterativeConverter&) = delete;
    TIterativeConverter& operator=(const TIterativeConverter&) = delete;

    virtual void Init() {}
    /// Clears the stop flag and the error-log count, calls CalcTotalRows and resets the status.
    virtual void StartConvert();
    /// Runs after the last record; nothing here.
    virtual void FinishRecords() {}
    /// Unless stopped, the status's AdjustTotal; then its Finish.
    virtual void EndConvert();
    /// Runs at the end of Execute in every case; nothing here.
    virtual void Done() {}
    /// Whether Execute skips the record loop; false here.
    virtual bool SkipConvert() { return false; }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    /// Converts and writes the current record; failures of the record are handled inside.
    virtual void ConvertOneRecord() = 0;
    /// Whether the loop reads past TotalRows; here when TotalRows is -1.
    virtual bool IsTotalRowsEstimated();
    /// Sets the status's TotalRows and estimated flag.
    virtual void CalcTotalRows() = 0;
    /// Rows of this item the destination holds for good; -1 when it cannot tell (the loop's own
    /// count of rows written without failure is taken then).
    virtual int64_t StoredRows() { return -1; }
    /// Rows whose commit has an unknown outcome: neither loaded nor surely not.
    virtual int64_t UncertainRows() { return 0; }
    /// Whether the destination may or may not have been emptied (its answer never came).
    virtual bool EmptyingUnknown() { return false; }
    /// Runs when a step raised, before Done: drops the destination's open work. Nothing here.
    virtual void Abandon() {}

    /// Runs one prepared item; an exception of a step passes on after Done has run. A skipped item
    /// reports zero counters. Returns true whenever it returns.
    bool Execute();
    /// The loop: while HasNext and not ShouldStop, Next, ConvertOneRecord and
    /// DoAfterConvertSome; then FinishRecords.
    void DoConvert();
    /// The first that holds: the stop flag; the error limit (above 0) exceeded by the status's
    /// ErrorCount, announced as "Maxinum error count (<limit>) exceeded. "; an exact TotalRows
    /// smaller than the record counter.
    bool ShouldStop();
    /// Succeeded := records counted minus failures (plus the current one when not Final); the
    /// status's DoProgress; at most once a second the agent's ProcessMessages.
    void DoAfterConvertSome(bool Final);
    /// Ends the loop before the next record.
    void Stop() { FStopped = true; }
    bool IsStopped() const { return FStopped; }
    /// ErrorText := Text, CR LF and the exception's message (its first ReportedReasonChars
    /// characters); DoError; when no outputer wrote it to the log file, the first 5 errors of an
    /// item reach the error log.
    void ReportError(const std::string& Text, const std::exception& Error);
    /// ErrorText := "On record index ", the record counter, ", " and the message; DoError; logged
    /// at error level.
    void ReportException(const std::exception& Error);
    /// Zero counters and no stop request: what an item reports when its loop does not run.
    void ClearStatus();

    /// Records taken from the source, the current one included once it was taken.
    int64_t GetRowsRead() const { return FRowsRead; }
    /// Rows of the item in the destination for good: StoredRows, else the loop's count.
    int64_t GetRowsLoaded();
    /// "Rows read: R, loaded: L, rejected: E, not loaded: N." with R = L + E + N, and whether
    /// the rest of the source was read.
    std::string CountsText();
    /// "Stopped by <signal>. " and the counts; for a destination that commits as it goes, what the
    /// stop left in it.
    std::string StoppedText(int Signal);
    /// What the item's abnormal end left (a failure, the error limit, a stop signal): the reason
    /// and its counts; empty for an item that ran to its end.
    const std::string& GetOutcomeText() const { return FOutcomeText; }
    /// The signal that stopped the loop (SIGINT, SIGTERM, SIGHUP), or 0.
    int GetStopSignal() const { return FStopSignal; }

    TConvertStatus& GetStatus() const { return *FStatus; }
    /// Records taken from the source in this item.
    int64_t GetRecordCounter() const { return FRecordCounter; }
    /// The step the loop is in ("HasNext", "Next", "ConvertOneRecord", "DoAfterConvertSome").
    const std::string& GetCurrentStep() const { return FCurrentStep; }
    int64_t GetErrorLimit() const { return FErrorLimit; }
    void SetErrorLimit(int64_t Limit) { FErrorLimit = Limit; }
    /// Replaces the tick clock of the loop and its status (the system's by default).
    void SetClock(TTickClock Clock);

protected:
    double NowMs() const { return FStatus->NowMs(); }

    double FLastRefreshTime = 0;
    bool FStopped = false;
    /// Failures allowed before the loop stops; 0 or less allows any number.
    int64_t FErrorLimit = 0;
    std::unique_ptr<TConvertStatus> FStatus;
    int FErrorLogCount = 0;
    int64_t FRecordCounter = 0;
    std::string FCurrentStep;
    int64_t FRowsRead = 0;
    /// Whether the loop ended because the source had no more records.
    bool FSourceEnded = false;
    bool FStoppedByLimit = false;
    int FStopSignal = 0;
    std::string FOutcomeText;
    /// Whether the step that raised failed the item alone: no stop, no lost connection. Set
    /// before Abandon runs.
    bool FFailureOfItemOnly = false;
};

/// What a failed row's report quotes of one text (a value, the database's reason): its first
/// Limit characters, then "… N more characters" for the rest. The bad-row file keeps the row
/// whole; the log stays readable and of bounded size however wide or long the rows are.
std::string QuotedForReport(std::string_view Text, size_t Limit);
/// Characters of a failure's reason that a report quotes.
inline constexpr size_t ReportedReasonChars = 2000;

/// Set (to the signal's number) by the program's SIGINT, SIGTERM and SIGHUP handlers: every record
/// loop stops before its next record and the executor before its next item. Lock-free, so a signal
/// handler may store into it.
std::atomic<int>& RunStopSignal();
/// What RunStopSignal holds when the user stopped the run in the window (Stop, or closing the
/// wizard during the run): the run ends and tells it as a signal's stop.
inline constexpr int UserStopSignal = -1;
/// The stop signal whose request gave up the work that failed with Error (a statement cancelled,
/// a long read left), or 0 when Error is a failure of its own.
int StopThatEnded(const std::exception& Error);
/// For a failure StopThatEnded gives a signal for: where the stop landed in the run's own words
/// ("... was given up: the run was asked to stop"), an information beside the stop line; empty
/// for the server's cancel of a statement (ORA-01013), which the stop line tells alone.
std::string StopPlace(const std::exception& Error);
/// "SIGINT", "SIGTERM", "SIGHUP", "the user" (UserStopSignal) or "signal <n>".
std::string SignalName(int Signal);
