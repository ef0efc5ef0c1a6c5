// Level setters shared by every appender.
#include "support/ULogAppender.h"

// Each setter changes the appender's minimum level and returns the same appender, so calls can be
// chained.
TLogAppender* TLogAppender::SetDebugLevel() {
    Level = LogLevelDebug;
    return this;
}

TLogAppender* TLogAppender::SetInfoLevel() {
    Level = LogLevelInfo;
    return this;
}

TLogAppender* TLogAppender::SetErrorLevel() {
    Level = LogLevelError;
    return this;
}
