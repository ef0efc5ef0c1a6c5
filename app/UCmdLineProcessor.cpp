// The general part of a command-line run: the name=value arguments, the log file and the run's
// exit status.
#include "app/UCmdLineProcessor.h"

#include "support/UStrUtils.h"

#include "core/app/UApp.h"
#include "core/app/UCmdLineWebServices.h"
#include "core/engine/UIterativeConverter.h"
#include "support/UFileLogAppender.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/USettingsFile.h"
#include "platform/base/StopRequest.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"

#include <cerrno>
#include <set>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

/// Without a log file the run's lines go to the standard error stream, so a failure is never
/// silent.
class TStdErrLogAppender : public TLogAppender {
public:
    void Append(const std::string& Line) override { std::cerr << EscapeBytesForLog(Line) << '\n'; }
};

} // namespace

/// An empty text when the log file can be written (its folder created when missing), else the
/// reason it cannot.
static std::string PrepareLogFile(const std::string& FileName) {
    const std::string Folder = ExtractFilePath(FileName);
    if (!Folder.empty() && !DirectoryExists(Folder) && !ForceDirectories(Folder))
        return "Can not create the folder of the log file " + EscapeBytesForMessage(FileName) +
               ": " + std::strerror(errno);
    // A FIFO is not opened here: its reader would take this open and close for the whole log and
    // end, and the first line would then wait for another one.
    if (struct stat Info{}; stat(FileName.c_str(), &Info) == 0 && S_ISFIFO(Info.st_mode))
        return "";
    // Not blocking: a FIFO without a reader yet is waited for by the first line, which a stop
    // can give up.
    const int Handle =
        open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (Handle < 0 && errno == ENXIO)
        return "";
    if (Handle < 0)
        return "Can not write the log file " + EscapeBytesForMessage(FileName) + ": " +
               std::strerror(errno);
    close(Handle);
    return "";
}

/// Set once a log file has been taken into use; read when the process ends.
static bool LogFileUsed = false;

bool TCmdLineProcessor::HasUsedLogFile() {
    return LogFileUsed;
}

TCmdLineProcessor::TCmdLineProcessor() = default;

TCmdLineProcessor::~TCmdLineProcessor() {
    // Notes made after the run's log is gone wait for the next one.
    SetSettingsFileNoteSink({});
    // The logger outlives the processor: nothing may reach the freed appender.
    if (FLogAppender)
        Logger().RemoveAppender(FLogAppender.get());
}

TLogger& TCmdLineProcessor::Logger() const {
    return TLog::GetLogger("cmdline");
}

std::string TCmdLineProcessor::Trim(const std::string& Text) {
    // Only blanks: a file named with a control byte at its end is another file, not this one.
    return std::string(TrimCharsView(Text, " \t\r\n"));
}

std::string TCmdLineProcessor::GetParam(const std::string& Name) const {
    return Trim(FParams.Value(Name));
}

int TCmdLineProcessor::GetExitCode() const {
    // A log file that misses lines is no full record of the run, though they reached stderr.
    if (FRunFailed || (!FLogFile.empty() && HasLogFileFailed(FLogFile)))
        return ExitRunFailed;
    return FItemsFailed ? ExitItemsFailed : ExitSucceeded;
}

bool TCmdLineProcessor::Run() {
    bool Result = false;
    try {
        Result = ParseCommandLine() && Execute();
    } catch (const std::exception& Error) {
        try {
            // Before the log is set up nothing would receive the line.
            if (!FLogAppender)
                std::cerr << EscapeBytesForLog(Error.what()) << '\n';
            Logger().Error(Error.what());
        } catch (const std::exception& LogError) {
            std::cerr << EscapeBytesForLog(Error.what()) << '\n'
                      << EscapeBytesForLog(LogError.what()) << '\n';
        }
        Result = false;
    }
    if (!Result)
        NoteRunFailed();
    // While the run's log is open: what the services after the run meet goes into it.
    const int StopBefore = ProcessStopSignal().load();
    try {
        TCmdLineWebServices::AfterRunOfCurrent();
    } catch (const std::exception& Error) {
        std::cerr << EscapeBytesForLog(Error.what()) << '\n';
    }
    // A stop during the update check gives the check up; the run ends as a stopped one, saying so.
    if (const int Signal = ProcessStopSignal().load(); StopBefore == 0 && Signal != 0) {
        Logger().Error("Stopped by " + SignalName(Signal) +
                       " during the update check after the run, which had ended before.");
        NoteItemsFailed();
    }
    return Result;
}

bool TCmdLineProcessor::ParseCommandLine() {
    if (FArgs.empty())
        return false;
    FParams.Clear();
    for (const auto& Arg : FArgs)
        FParams.Add(Arg);
    FLogFile = GetParam("logfile");
    if (FLogAppender) {
        Logger().RemoveAppender(FLogAppender.get());
        FLogAppender.reset();
    }
    if (!FLogFile.empty()) {
        std::string Problem = CheckLogFile();
        if (Problem.empty())
            Problem = PrepareLogFile(FLogFile);
        if (!Problem.empty()) {
            std::cerr << EscapeBytesForLog(Problem) << '\n';
            return false;
        }
        auto FileAppender = std::make_unique<TFileLogAppender>(FLogFile);
        FileAppender->FallBackToStdErr = true;
        FLogAppender = std::move(FileAppender);
        LogFileUsed = true;
    } else {
        FLogAppender = std::make_unique<TStdErrLogAppender>();
    }
    FLogAppender->Level = LogLevelInfo;
    Logger().AddAppender(FLogAppender.get());
    if (const std::string Problem = CheckParams(); !Problem.empty()) {
        FArgumentError = true;
        Logger().Error(Problem);
        // The usage that follows on stderr says what is wrong too, not only the log file.
        if (!FLogFile.empty())
            std::cerr << EscapeBytesForLog(Problem) << '\n';
        return false;
    }
    return true;
}

std::string TCmdLineProcessor::CheckParams() const {
    std::set<std::string> Seen;
    TTextList Values;
    for (const auto& Arg : FArgs) {
        Values.Add(Arg);
        const size_t Equals = Arg.find('=');
        // Only blanks are taken off a name: one holding a control byte is no argument's, and
        // is shown with it (as \xNN).
        const std::string RawName = Equals == std::string::npos
                                        ? std::string()
                                        : std::string(TrimCharsView(Arg.substr(0, Equals), " "));
        const std::string Name = AsciiLower(RawName);
        // A misspelt or repeated password must not reach the log: values of unknown arguments
        // and of any argument named like a password are never shown.
        if (Equals == std::string::npos)
            return "Unknown argument: " + EscapeBytesForMessage(TrimCharsView(Arg, " "));
        if (Name.empty())
            return "An argument has no name before its \"=\"";
        if (!IsKnownParam(Name))
            return "Unknown argument: " + EscapeBytesForMessage(RawName);
        if (!Seen.insert(Name).second) {
            if (Name.find("pass") != std::string::npos)
                return "The argument " + Name + " is given more than once";
            return "The argument " + Name +
                   " is given more than once: " + EscapeBytesForMessage(Arg);
        }
    }
    return CheckRunParams(Seen, Values);
}
