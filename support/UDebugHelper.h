// The process-wide debug log (a memory appender on "Global") and the names already described to it.
#pragma once

#include <cstdint>
#include <string>

class TLogger;
class TMemoryLogAppender;

/// Class-level state, set up together with the logger registry.
class TDebugHelper {
public:
    TDebugHelper() = delete;

    /// Capacity of the debug log in bytes.
    static constexpr uint32_t DebugLogCapacity = 0x80000;

    /// The memory appender at level 0 attached to the "Global" logger.
    static TMemoryLogAppender& DebugLog();
    /// The text of the debug log.
    static std::string GetLog();
    /// Clears the debug log, then forgets every described name.
    static void ClearLog();
    /// Remembers the name (letter case ignored).
    static void AddDescribedName(const std::string& Name);
    /// Whether the name was added since the last ClearLog, in any letter case.
    static bool IsDescribed(const std::string& Name);

    /// Creates the debug log and attaches it to the given logger; called once by the registry.
    static void AttachTo(TLogger& Logger);
};
