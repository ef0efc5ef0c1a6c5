// File appender: one time-stamped line per call, the file opened and closed each time (a FIFO
// held open).
#include "support/UFileLogAppender.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <mutex>
#include <poll.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/base/StopRequest.h"
#include "platform/text/DateTime.h"
#include "platform/text/TextBasics.h"

static std::string FileErrorText(const char* Action, const std::string& FileName, int Error) {
    return std::string("Cannot ") + Action + " file \"" + FileName + "\". " + std::strerror(Error);
}

/// The text with every line end as CR LF and none at its end: a message of several lines (a
/// server's error, for one) keeps the log's line ends.
static std::string WithCrLfLineEnds(const std::string& Text) {
    std::string Out;
    Out.reserve(Text.size() + 8);
    for (size_t Index = 0; Index < Text.size(); ++Index) {
        const char C = Text[Index];
        if (C == '\r' || C == '\n') {
            if (C == '\r' && Index + 1 < Text.size() && Text[Index + 1] == '\n')
                ++Index;
            Out += "\r\n";
        } else {
            Out += C;
        }
    }
    while (Out.size() >= 2 && Out.ends_with("\r\n"))
        Out.resize(Out.size() - 2);
    return Out;
}

static std::string StampedLine(const std::string& Line) {
    return "[" + FormatDateTime("yyyy-mm-dd hh.nn.ss.zzz", Now()) + "] " +
           WithCrLfLineEnds(EscapeBytesForLog(Line));
}

/// The error of a line given up because the run was asked to stop while no program read the log.
static constexpr int StoppedUnread = ECANCELED;

/// Says once per file, on the standard error stream (the log cannot), why the run waits.
static void TellWaitForReader(const std::string& FileName) {
    static std::mutex Lock;
    static std::set<std::string> Told;
    std::lock_guard<std::mutex> Guard(Lock);
    if (Told.insert(FileName).second)
        std::cerr << "Waiting for a program to read the log file \"" << FileName << "\"."
                  << std::endl;
}

/// The logs that are FIFOs, open from their first line on: closed after each line, a FIFO would
/// give its reader the end of the data after the first one (and the next line would wait for a
/// reader that had gone).
static std::mutex HeldFifosLock;
static std::map<std::string, int> HeldFifos;

/// Writes Text to a FIFO held open; 0 when it did, else the system's error number (the FIFO is
/// let go then).
static int AppendTextToHeldFifo(std::map<std::string, int>::iterator Held,
                                const std::string& Text) {
    int Error = 0;
    try {
        Error = WriteAllBytes(Held->second, Text.data(), Text.size());
    } catch (const EStopRequested&) {
        // A log that is a pipe nobody reads cannot hold a stopped run: the line goes elsewhere.
        Error = StoppedUnread;
    }
    if (Error != 0) {
        close(Held->second);
        HeldFifos.erase(Held);
    }
    return Error;
}

/// Appends Text to the file; 0 when it did, else the system's error number, with the step that
/// failed ("open", "write" or "close") in *Action.
static int AppendTextToFile(const std::string& FileName, const std::string& Text,
                            const char** Action) {
    std::lock_guard<std::mutex> HoldFifos(HeldFifosLock);
    if (const auto Held = HeldFifos.find(FileName); Held != HeldFifos.end()) {
        *Action = "write";
        return AppendTextToHeldFifo(Held, Text);
    }
    *Action = "open";
    // Not blocking: a log that is a FIFO without a reader waits for one here, where a stop of the
    // run is seen, rather than in the kernel.
    int Handle =
        open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (Handle < 0 && errno == ENXIO) {
        TellWaitForReader(FileName);
        do {
            if (ProcessStopSignal().load() != 0)
                return StoppedUnread;
            ::poll(nullptr, 0, 50);
            Handle = open(FileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
        } while (Handle < 0 && (errno == ENXIO || errno == EINTR));
    }
    if (Handle < 0)
        return errno;
    fcntl(Handle, F_SETFL, fcntl(Handle, F_GETFL) & ~O_NONBLOCK);
    if (struct stat Info{}; fstat(Handle, &Info) == 0 && S_ISFIFO(Info.st_mode)) {
        // A reader that goes away fails the write with "Broken pipe", told like any failure.
        IgnoreBrokenPipeSignal();
        *Action = "write";
        return AppendTextToHeldFifo(HeldFifos.emplace(FileName, Handle).first, Text);
    }
    *Action = "write";
    int Error = 0;
    try {
        Error = WriteAllBytes(Handle, Text.data(), Text.size());
    } catch (const EStopRequested&) {
        // A log that is a pipe nobody reads cannot hold a stopped run: the line goes elsewhere.
        Error = StoppedUnread;
    }
    if (Error != 0) {
        close(Handle);
        return Error;
    }
    *Action = "close";
    return close(Handle) != 0 ? errno : 0;
}

void AppendLineToFile(const std::string& FileName, const std::string& Line) {
    if (FileName.empty())
        return;
    const char* Action = "";
    if (const int Error = AppendTextToFile(FileName, StampedLine(Line) + "\r\n", &Action))
        throw EInOutError(FileErrorText(Action, FileName, Error));
}

/// The log files that failed to take a line, and the lock that keeps the lines sent elsewhere
/// whole and in order.
static std::mutex FailedLogFilesLock;
static std::set<std::string> FailedLogFiles;

void AppendLineToLogFile(const std::string& FileName, const std::string& Line) {
    if (FileName.empty())
        return;
    const std::string Text = StampedLine(Line);
    std::lock_guard<std::mutex> Guard(FailedLogFilesLock);
    if (FailedLogFiles.count(FileName) == 0) {
        const char* Action = "";
        const int Error = AppendTextToFile(FileName, Text + "\r\n", &Action);
        if (Error == 0)
            return;
        // A full disk or a size limit must neither end the run silently nor lose its lines. A line
        // the file took in part is repeated whole below.
        FailedLogFiles.insert(FileName);
        std::cerr << "Can not write the log file " << FileName << ": "
                  << (Error == StoppedUnread ? "the run was asked to stop while no program read it"
                                             : std::strerror(Error))
                  << "; its lines follow here." << std::endl;
    }
    std::cerr << Text << std::endl;
}

bool HasLogFileFailed(const std::string& FileName) {
    std::lock_guard<std::mutex> Guard(FailedLogFilesLock);
    return FailedLogFiles.count(FileName) > 0;
}

std::string ExceptionLogFileName() {
    return ProductDataFolder("Kestrova") + "exception.log";
}

void TFileLogAppender::Append(const std::string& Line) {
    if (FallBackToStdErr)
        AppendLineToLogFile(FileName, Line);
    else
        AppendLineToFile(FileName, Line);
}
