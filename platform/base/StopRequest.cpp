// The process's stop request.
#include "platform/base/StopRequest.h"

#include <chrono>
#include <string>

std::atomic<int>& ProcessStopSignal() {
    static std::atomic<int> Signal{0};
    return Signal;
}

std::atomic<int>& ProcessStopCount() {
    static std::atomic<int> Count{0};
    return Count;
}

bool IsStopUrgent() {
    return ProcessStopCount().load(std::memory_order_relaxed) > 1;
}

void ThrowIfStopRequested(const char* What) {
    if (ProcessStopSignal().load(std::memory_order_relaxed) != 0)
        throw EStopRequested(std::string(What) + " was given up: the run was asked to stop.");
}

namespace {
std::atomic<TWaitTick>& WaitTickSet() {
    static std::atomic<TWaitTick> Tick{nullptr};
    return Tick;
}
} // namespace

TWaitTick SetWaitTick(TWaitTick Tick) {
    return WaitTickSet().exchange(Tick);
}

void WaitTick() {
    // What the tick does may wait on the server itself: that wait does not tick again.
    thread_local bool Ticking = false;
    // A wait whose answers come fast ticks no more than a window needs to keep answering.
    thread_local std::chrono::steady_clock::time_point Last;
    const TWaitTick Tick = WaitTickSet().load();
    if (!Tick || Ticking)
        return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now - Last < std::chrono::milliseconds(50))
        return;
    Last = Now;
    Ticking = true;
    struct TEnd {
        bool& Flag;
        ~TEnd() { Flag = false; }
    } End{Ticking};
    Tick();
}
