// A logger: passes each message, prefixed with its level, to its attached appenders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TLogAppender;

/// The prefix of a level ("[debug]\t" .. "[fatal]\t"; unknown levels get the debug prefix).
const char* LogLevelPrefix(uint32_t Level);

/// An ordered list of appenders (not owned: whoever creates an appender frees it).
class TLogger {
public:
    /// Attaches the appender; attaching it twice makes it receive every message twice.
    void AddAppender(TLogAppender* Appender);
    /// Detaches every attachment of the appender (for owners that free it before the logger).
    void RemoveAppender(TLogAppender* Appender);

    /// Passes prefix + message to each appender whose Level is at most Level, in attachment order.
    /// Errors of an appender (EInOutError of a file) reach the caller.
    void Log(uint32_t Level, const std::string& Message);
    void Debug(const std::string& Message);
    void Info(const std::string& Message);
    void Error(const std::string& Message);

    const std::vector<TLogAppender*>& Appenders() const { return Appenders_; }

private:
    std::vector<TLogAppender*> Appenders_;
};
