// The counters, times and last texts of the item being converted, announced through five
// callbacks that outputers bind to.
#include "core/engine/UConvertStatus.h"

#include <chrono>

// Reset, Finish and DoError change their fields before calling their callback with the status
// itself, so a handler sees the new state and can alter it.
double SystemTickMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void TConvertStatus::SetClock(TTickClock Clock) {
    FClock = std::move(Clock);
}

double TConvertStatus::NowMs() const {
    // Swapping clocks after Reset would make ElapsedMs subtract ticks of different origins.
    return FClock ? FClock() : SystemTickMs();
}

// TotalRows, Estimated and RowsRead survive this, unlike ClearCounters.
void TConvertStatus::Reset() {
    Succeeded = 0;
    ErrorCount = 0;
    ValuesAltered = false;
    AlteredText.clear();
    ValuesLeftOut = 0;
    LeftOutText.clear();
    RowsLeftOut = 0;
    Message.clear();
    ErrorText.clear();
    StartTime = NowMs();
    if (OnStart)
        OnStart(*this);
}

void TConvertStatus::Finish() {
    EndTime = NowMs();
    if (OnEnd)
        OnEnd(*this);
}

double TConvertStatus::ElapsedMs() const {
    // Reads the clock, not EndTime, so it keeps growing after Finish.
    return NowMs() - StartTime;
}

void TConvertStatus::AdjustTotal() {
    // With 90 succeeded and 5 failed, a total of 100 becomes 90 if estimated, else stays 100.
    if ((TotalRows != Succeeded && ErrorCount == 0) || Estimated)
        TotalRows = Succeeded;
}

void TConvertStatus::ClearCounters() {
    Estimated = false;
    TotalRows = 0;
    Succeeded = 0;
    ErrorCount = 0;
    ValuesAltered = false;
    AlteredText.clear();
    ValuesLeftOut = 0;
    LeftOutText.clear();
    RowsLeftOut = 0;
    RowsRead = 0;
    Message.clear();
    ErrorText.clear();
}

void TConvertStatus::DoError() {
    // Cleared first, so a true left by an earlier error cannot stop the caller from logging this
    // one itself.
    ErrorLogged = false;
    if (OnError)
        OnError(*this);
}

void TConvertStatus::DoMessage() {
    if (OnMessage)
        OnMessage(*this);
}

void TConvertStatus::DoProgress() {
    if (OnProgress)
        OnProgress(*this);
}
