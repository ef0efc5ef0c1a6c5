// The general part of a command-line run: the name=value arguments, the log file and the run's
// exit status.
#pragma once

#include "support/UTextList.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

class TConvertSessionObjectFactory;
class TLogAppender;
class TLogger;

/// Turns the process's arguments into a name=value list, opens the log file of the run and hands
/// over to Execute. Messages go to the logger "cmdline"; its messages of level info and above
/// reach the log file (argument logfile), or the standard error stream when no log file is given.
class TCmdLineProcessor {
public:
    TCmdLineProcessor();
    virtual ~TCmdLineProcessor();
    TCmdLineProcessor(const TCmdLineProcessor&) = delete;
    TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

    /// The arguments of the process, without the program name.
    void SetArgs(const std::vector<std::string>& Args) { FArgs = Args; }
    /// The session object factory (not owned).
    void SetSessionObjectFactory(TConvertSessionObjectFactory* Factory) {
        FSessionObjectFactory = Factory;
    }

    /// The only entry point: ParseCommandLine, then Execute. False without arguments, when the log
    /// file cannot be prepared, when Execute gives false, or when an exception escapes (its message
    /// is then logged at error level).
    bool Run();
    /// The run itself; false here.
    virtual bool Execute() { return false; }

    /// Empty when every argument is a name=value pair of a name IsKnownParam takes, each name
    /// given once, and CheckRunParams finds nothing missing; otherwise what is wrong first.
    [[nodiscard]] std::string CheckParams() const;
    /// Whether the run stopped at an argument CheckParams refused (the caller shows the usage).
    bool HasArgumentError() const { return FArgumentError; }

    /// The exit status the run reached: ExitRunFailed when the run (or the logon) failed,
    /// otherwise ExitItemsFailed when an item failed or failed in part, otherwise ExitSucceeded.
    int GetExitCode() const;

    /// Every argument, one line each (name=value; other arguments stay but never match).
    const TTextList& GetParams() const { return FParams; }
    /// The trimmed value of the argument logfile.
    const std::string& GetLogFile() const { return FLogFile; }

    /// The value of an argument (name without regard to case) with blanks and control characters
    /// trimmed; empty when the argument is missing.
    std::string GetParam(const std::string& Name) const;
    /// Text with leading and trailing blanks and control characters removed.
    static std::string Trim(const std::string& Text);
    /// Whether a processor of this process took its log file into use (so the file can hold the
    /// reason of a failure); false while none did, or when the log file was refused or could not
    /// be written.
    static bool HasUsedLogFile();

protected:
    /// Fills Params and LogFile and attaches the log appender at info level. The log file's folder
    /// is created when missing; a log file that CheckLogFile refuses, or that cannot be created or
    /// written, fails the parse with a message on the standard error stream (nothing is written
    /// into it). Arguments that CheckParams refuses fail the parse with an error in the log. False
    /// without arguments.
    bool ParseCommandLine();

    /// Whether the lower-case argument name means something to the run; "logfile" here.
    virtual bool IsKnownParam(const std::string& LowerName) const { return LowerName == "logfile"; }
    /// Empty when the arguments (their lower-case Names, and Values by name) name something to
    /// run and go together; otherwise what is wrong. Empty here.
    [[nodiscard]] virtual std::string CheckRunParams(const std::set<std::string>& Names,
                                                     const TTextList& Values) const {
        return "";
    }
    /// Empty when the log file may receive the run's lines; otherwise why not. Called before
    /// anything is written into it; nothing is refused here.
    [[nodiscard]] virtual std::string CheckLogFile() const { return ""; }

    /// Records that the run failed (exit status 1).
    void NoteRunFailed() { FRunFailed = true; }
    /// Records that an item failed or failed in part (exit status 2 unless the run failed).
    void NoteItemsFailed() { FItemsFailed = true; }

    /// The logger "cmdline".
    TLogger& Logger() const;

    TTextList FParams;
    std::string FLogFile;
    TConvertSessionObjectFactory* FSessionObjectFactory = nullptr;

private:
    std::vector<std::string> FArgs;
    std::unique_ptr<TLogAppender> FLogAppender;
    bool FRunFailed = false;
    bool FArgumentError = false;
    bool FItemsFailed = false;
};
