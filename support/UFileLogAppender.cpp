// File appender: one time-stamped line per call, the file opened and closed each time.
#include "support/UFileLogAppender.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "platform/text/DateTime.h"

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

void AppendLineToFile(const std::string& FileName, const std::string& Line) {
    if (FileName.empty())
        return;
    const std::string Text = "[" + FormatDateTime("yyyy-mm-dd hh.nn.ss.zzz", Now()) + "] " +
                             WithCrLfLineEnds(Line) + "\r\n";
    const int Handle = open(FileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (Handle < 0)
        throw EInOutError(FileErrorText("open", FileName, errno));
    size_t Written = 0;
    while (Written < Text.size()) {
        const ssize_t Count = write(Handle, Text.data() + Written, Text.size() - Written);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0) {
            const int Error = Count < 0 ? errno : EIO;
            close(Handle);
            throw EInOutError(FileErrorText("write", FileName, Error));
        }
        Written += static_cast<size_t>(Count);
    }
    if (close(Handle) != 0)
        throw EInOutError(FileErrorText("close", FileName, errno));
}

std::string ExceptionLogFileName() {
    return ProductDataFolder("Kestrova") + "exception.log";
}

void TFileLogAppender::Append(const std::string& Line) {
    AppendLineToFile(FileName, Line);
}
