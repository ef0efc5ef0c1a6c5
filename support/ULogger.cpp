// Dispatch of prefixed messages to the appenders whose level they reach.
#include "support/ULogger.h"

#include <algorithm>

#include "support/ULogAppender.h"

// Passes each message, prefixed with its level, to the attached appenders whose minimum level it
// reaches.
const char* LogLevelPrefix(uint32_t Level) {
    switch (Level) {
    case LogLevelInfo:
        return "[info]\t";
    case LogLevelWarn:
        return "[warn]\t";
    case LogLevelError:
        return "[error]\t";
    case LogLevelFatal:
        return "[fatal]\t";
    }
    return "[debug]\t";
}

void TLogger::AddAppender(TLogAppender* Appender) {
    if (Appender)
        Appenders_.push_back(Appender);
}

void TLogger::RemoveAppender(TLogAppender* Appender) {
    // Removal keeps the order of the remaining appenders; a pointer that was not attached changes
    // nothing.
    Appenders_.erase(std::remove(Appenders_.begin(), Appenders_.end(), Appender), Appenders_.end());
}

void TLogger::Log(uint32_t Level, const std::string& Message) {
    std::string Line;
    for (TLogAppender* Appender : Appenders_) {
        if (Level < Appender->Level)
            continue;
        // Built for the first appender that takes the message, then reused; the prefix is never
        // empty, so an empty Line means not built yet.
        if (Line.empty())
            Line = std::string(LogLevelPrefix(Level)) + Message;
        // An exception from here ends the loop, so later appenders miss this message.
        Appender->Append(Line);
    }
}

void TLogger::Debug(const std::string& Message) {
    Log(LogLevelDebug, Message);
}

void TLogger::Info(const std::string& Message) {
    Log(LogLevelInfo, Message);
}

void TLogger::Error(const std::string& Message) {
    Log(LogLevelError, Message);
}
