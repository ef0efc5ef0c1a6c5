// The process's stop request.
#include "platform/base/StopRequest.h"

#include <string>

std::atomic<int>& ProcessStopSignal() {
    static std::atomic<int> Signal{0};
    return Signal;
}

void ThrowIfStopRequested(const char* What) {
    if (ProcessStopSignal().load(std::memory_order_relaxed) != 0)
        throw EStopRequested(std::string(What) + " was given up: the run was asked to stop.");
}
