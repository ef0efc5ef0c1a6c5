// Whether a file can be written now, and if not, why, in the system's own words.
#include "platform/text/FileWriteCheck.h"
#include "platform/ini/IniKeyReads.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::string FileWriteProblem(const std::string& FileName) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0) {
        if (errno != ENOENT)
            return std::strerror(errno);
        // A new file: its folder must take it. A folder still to be made is judged when it is.
        const size_t Slash = FileName.rfind('/');
        const std::string Folder =
            Slash == std::string::npos ? "." : (Slash == 0 ? "/" : FileName.substr(0, Slash));
        if (::access(Folder.c_str(), W_OK | X_OK) != 0 && errno != ENOENT)
            return std::strerror(errno);
        return "";
    }
    if (S_ISDIR(Info.st_mode))
        return "it is a folder";
    // Opening a pipe to try it would hand its reader an end of data before the rows come.
    if (S_ISFIFO(Info.st_mode) || S_ISCHR(Info.st_mode))
        return ::access(FileName.c_str(), W_OK) == 0 ? "" : std::strerror(errno);
    if (!S_ISREG(Info.st_mode))
        return "it is neither a file nor a pipe nor a character device";
    const int Fd = ::open(FileName.c_str(), O_RDWR | O_CLOEXEC);
    if (Fd < 0)
        return std::strerror(errno);
    // Linux has no share modes: a lock held through another open file means "in use".
    const bool IsFree = ::flock(Fd, LOCK_EX | LOCK_NB) == 0;
    ::close(Fd);
    return IsFree ? "" : "it is in use by another program";
}

std::string CannotWriteFileText(const std::string& FileName, const std::string& Problem) {
    return "Cannot write \"" + IniTextForMessage(FileName) + "\": " + Problem + ".";
}
