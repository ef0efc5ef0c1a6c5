// The process-wide debug log and the set of names already described in it.
#include "support/UDebugHelper.h"

#include "support/UTextCaseInternal.h"

#include <unordered_set>

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"

static TMemoryLogAppender& DebugLogStore() {
    static TMemoryLogAppender Log = [] {
        TMemoryLogAppender Appender;
        Appender.Level = LogLevelDebug;
        Appender.Capacity = TDebugHelper::DebugLogCapacity;
        return Appender;
    }();
    return Log;
}

static std::unordered_set<std::string>& DescribedNames() {
    static std::unordered_set<std::string> Names;
    return Names;
}

void TDebugHelper::AttachTo(TLogger& Logger) {
    Logger.AddAppender(&DebugLogStore());
}

TMemoryLogAppender& TDebugHelper::DebugLog() {
    // Asking for the registry makes sure the debug log is attached before anyone uses it.
    TLog::GetLogger();
    return DebugLogStore();
}

std::string TDebugHelper::GetLog() {
    return DebugLog().GetText();
}

void TDebugHelper::ClearLog() {
    DebugLog().Clear();
    DescribedNames().clear();
}

void TDebugHelper::AddDescribedName(const std::string& Name) {
    DescribedNames().insert(AsciiLower(Name));
}

bool TDebugHelper::IsDescribed(const std::string& Name) {
    return DescribedNames().count(AsciiLower(Name)) > 0;
}
