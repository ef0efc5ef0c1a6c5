// The registry of named loggers (names matched without regard to case; "Global" is the default).
#pragma once

#include <string>

class TLogger;

/// Class-level registry that owns every logger.
class TLog {
public:
    TLog() = delete;

    /// The default logger, "Global".
    static TLogger& GetLogger();
    /// The logger of that name, created and registered on first request; never fails.
    static TLogger& GetLogger(const std::string& Name);
};
