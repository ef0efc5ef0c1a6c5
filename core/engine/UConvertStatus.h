// The counters, times and last texts of the item being converted, announced through five
// callbacks that outputers bind to.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// Milliseconds of a monotonic tick counter. Injectable, so that tests can pin the time.
using TTickClock = std::function<double()>;

/// Milliseconds of the system's monotonic clock.
double SystemTickMs();

/// The state of one item's conversion. The record loop sets the fields and calls the Do...
/// operations; each callback may be empty and receives the status.
class TConvertStatus {
public:
    using TStatusEvent = std::function<void(TConvertStatus&)>;

    TStatusEvent OnStart;
    TStatusEvent OnEnd;
    TStatusEvent OnError;
    TStatusEvent OnMessage;
    TStatusEvent OnProgress;

    /// Whether the source's record count may be exceeded.
    bool Estimated = false;
    /// The source's record count; -1 when the source cannot tell.
    int64_t TotalRows = 0;
    /// Records converted without failure.
    int64_t Succeeded = 0;
    /// Failed records.
    int64_t ErrorCount = 0;
    /// Whether the destination wrote a value otherwise than it was given (a character its
    /// encoding cannot hold, a text cut to a cell): the item failed in part.
    bool ValuesAltered = false;
    /// What the destination says of the values it altered: which, where and why.
    std::string AlteredText;
    /// Values of the source that went into no column and no refused row (TLeftOutValues), and
    /// its text: the item failed in part.
    int64_t ValuesLeftOut = 0;
    std::string LeftOutText;
    /// Rows the destination took and neither loaded nor refused (an update's rows whose key
    /// matched no row of the table): the item failed in part.
    int64_t RowsLeftOut = 0;
    /// Records read from the source; set as the item ends.
    int64_t RowsRead = 0;
    /// Tick milliseconds when the item started and ended.
    double StartTime = 0;
    double EndTime = 0;
    /// The last status message, such as the error-limit message.
    std::string Message;
    /// The last error text.
    std::string ErrorText;
    /// Set by DoError when an outputer wrote ErrorText to the run's log file.
    bool ErrorLogged = false;
    /// The reader's and the writer's GetDesc.
    std::string SourceDesc;
    std::string DestDesc;

    /// Replaces the clock (the system's by default).
    void SetClock(TTickClock Clock);
    /// The current tick of the status's clock.
    double NowMs() const;

    /// Zero counters, empty texts, start time now; then OnStart.
    void Reset();
    /// End time now; then OnEnd.
    void Finish();
    /// Now minus the start time, in milliseconds.
    double ElapsedMs() const;
    /// TotalRows := Succeeded when the count was estimated, or when it differs and nothing failed.
    void AdjustTotal();
    /// Zero counters and empty texts without announcing anything: the state of an item that was
    /// skipped, so it reports nothing of the item before it.
    void ClearCounters();

    void DoError();
    void DoMessage();
    void DoProgress();

private:
    TTickClock FClock;
};
