// The logger registry; made on first use so that it exists before anything logs or attaches.
#include "support/ULog.h"

#include <map>
#include <memory>

#include "support/UDebugHelper.h"
#include "support/ULogger.h"
#include "platform/text/TextBasics.h"

namespace {

// Orders names without regard to ASCII letter case.
struct NoCaseLess {
    bool operator()(const std::string& Left, const std::string& Right) const {
        const size_t Count = std::min(Left.size(), Right.size());
        for (size_t Index = 0; Index < Count; ++Index) {
            const int A = Lower(Left[Index]);
            const int B = Lower(Right[Index]);
            if (A != B)
                return A < B;
        }
        return Left.size() < Right.size();
    }
    static int Lower(char Ch) { return static_cast<unsigned char>(AsciiLowerChar(Ch)); }
};

using TLoggerMap = std::map<std::string, std::unique_ptr<TLogger>, NoCaseLess>;

} // namespace

// Registry first, then the debug log on "Global": the order the rest of the program relies on.
// Function-local statics are destroyed in reverse, so the debug log goes before the loggers.
static TLoggerMap& Registry() {
    static TLoggerMap Loggers;
    static const bool DebugLogAttached = [] {
        auto& Global = Loggers["Global"];
        Global = std::make_unique<TLogger>();
        TDebugHelper::AttachTo(*Global);
        return true;
    }();
    (void)DebugLogAttached;
    return Loggers;
}

TLogger& TLog::GetLogger() {
    return GetLogger("Global");
}

TLogger& TLog::GetLogger(const std::string& Name) {
    auto& Slot = Registry()[Name];
    if (!Slot)
        Slot = std::make_unique<TLogger>();
    return *Slot;
}
