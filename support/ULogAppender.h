// The abstract receiver of log lines, with the minimum level it accepts.
#pragma once

#include <cstdint>
#include <string>

/// Log levels; any other value is written with the debug prefix.
inline constexpr uint32_t LogLevelDebug = 0;
inline constexpr uint32_t LogLevelInfo = 1;
inline constexpr uint32_t LogLevelWarn = 2;
inline constexpr uint32_t LogLevelError = 3;
inline constexpr uint32_t LogLevelFatal = 4;

/// Receives the prefixed lines of the loggers it is attached to.
class TLogAppender {
public:
    virtual ~TLogAppender() = default;

    /// Minimum level of the messages this appender receives (0 = debug).
    uint32_t Level = LogLevelDebug;

    /// Receives one line: the level's prefix followed by the message.
    virtual void Append(const std::string& Line) = 0;

    TLogAppender* SetDebugLevel();
    TLogAppender* SetInfoLevel();
    TLogAppender* SetErrorLevel();
};
