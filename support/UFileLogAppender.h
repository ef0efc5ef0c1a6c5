// Appender that adds one time-stamped line per message to a text file, and the shared file-append
// routine.
#pragma once

#include <string>

#include "support/ULogAppender.h"

/// Appends "[yyyy-mm-dd hh.nn.ss.zzz] " + Line + CR LF to the file (created when missing, never
/// truncated), opening and closing it for this one line (a FIFO stays open from its first line on,
/// so that its reader sees one stream of lines). Line ends inside Line are written as
/// CR LF, and those at its end are left out. Nothing happens for an empty file name.
/// Throws EInOutError when the file cannot be opened, written or closed.
void AppendLineToFile(const std::string& FileName, const std::string& Line);

/// Appends the line as AppendLineToFile does, but never fails for the file: when it cannot take
/// the line, the standard error stream is told once which file and why, then gets this line and
/// every later line meant for the file (which is not tried again, so the lines stay in order).
void AppendLineToLogFile(const std::string& FileName, const std::string& Line);
/// Whether the log file failed to take a line in this process (see AppendLineToLogFile).
bool HasLogFileFailed(const std::string& FileName);

/// ProductDataFolder("Kestrova") + "exception.log".
std::string ExceptionLogFileName();

/// Writes each received line to FileName through AppendLineToFile (or AppendLineToLogFile).
class TFileLogAppender : public TLogAppender {
public:
    explicit TFileLogAppender(const std::string& FileName) : FileName(FileName) {}

    /// The file that receives the lines; empty drops them silently.
    std::string FileName;
    /// Whether lines the file cannot take go to the standard error stream (AppendLineToLogFile)
    /// instead of failing the call with EInOutError.
    bool FallBackToStdErr = false;

    void Append(const std::string& Line) override;
};
