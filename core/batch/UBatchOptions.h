// The batch file that runs a session from the command line: its three file names, their check and
// the script itself.
#pragma once

#include <string>

/// The program that runs a task without windows, as a batch file names it.
inline constexpr const char* UnattendedProgramName = "KestrovaCmd";

/// The three file names of a batch file and the script that runs the session unattended.
///
/// The batch file is a shell script (LF line ends, mode 0700) of three lines:
///   #!/bin/sh
///   cd '<program folder>/' || exit 1
///   '<program folder>/<program>' session='<session file>' logfile='<log file>'
/// with a comment line of RunNotice after the first when there is one. Every value is single-quoted
/// (a ' inside becomes '\'') so no file name can run a command, and relative session and log file
/// names are made absolute first, since the script changes folder.
class TBatchOptions {
public:
    TBatchOptions() = default;
    virtual ~TBatchOptions() = default;
    TBatchOptions(const TBatchOptions&) = delete;
    TBatchOptions& operator=(const TBatchOptions&) = delete;

    /// The argument name written before the session file.
    std::string SessionArgName = "session";
    std::string SessionFile;
    std::string LogFile;
    std::string BatchFile;
    /// The program the script runs; empty means the unattended program (UnattendedProgramName)
    /// in the running program's folder.
    std::string ProgramFile;
    /// The text of the last failed validation.
    std::string ErrorMsg;

    /// The first missing name fails, with ErrorMsg "Please enter sessoin file name.", "Please enter
    /// log file name." or "Please enter batch file name."; true when all three are given.
    [[nodiscard]] virtual bool Validate();
    /// Writes the script to BatchFile, replacing an existing file, with mode 0700. Throws
    /// EInOutError naming the file when it cannot be written.
    virtual void WriteBatchFile();

    /// What the run needs beyond the script, for the user when the batch file is made and for a
    /// comment in the script; empty when nothing.
    virtual std::string RunNotice() const { return {}; }

    /// The script text.
    std::string GetBatchFileText() const;
};

/// The text in single quotation marks for the shell, every ' inside written as '\''.
std::string ShellQuote(const std::string& Text);
