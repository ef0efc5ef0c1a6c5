// Where the bytes of a file the user names as output go: the one decision between a file replaced
// through a temporary file, the file a symbolic link points to, a pipe or device written straight
// through, and a folder refused; and the naming and clean-up of the temporary files.
#include "platform/base/OutputTarget.h"

#include "platform/base/Error.h"
#include "platform/base/StopRequest.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <climits>
#include <filesystem>

namespace fs = std::filesystem;

/// Links followed before a chain counts as a loop (the kernel's own limit).
static constexpr int MaxLinkHops = 40;

/// The number N of a name for one of this process's open descriptors ("/dev/stdout",
/// "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N", "/proc/<own id>/fd/N"); -1 for any other name.
static int OwnDescriptorNumber(const fs::path& Name) {
    const std::string Text = Name.lexically_normal().string();
    if (Text == "/dev/stdout")
        return 1;
    if (Text == "/dev/stderr")
        return 2;
    for (const std::string& Folder :
         {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
          std::string("/proc/thread-self/fd/"), "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (Text.size() <= Folder.size() || Text.compare(0, Folder.size(), Folder) != 0)
            continue;
        int Number = -1;
        const char* First = Text.data() + Folder.size();
        const char* Last = Text.data() + Text.size();
        const auto [End, Error] = std::from_chars(First, Last, Number);
        return Error == std::errc() && End == Last && Number >= 0 ? Number : -1;
    }
    return -1;
}

static std::atomic<bool> StandardOutputWritten{false};

bool StandardOutputTakesData() {
    return StandardOutputWritten.load();
}

/// Notes an output whose file (Info) is the one standard output is open on.
static void NoteIfStandardOutput(const struct stat& Info) {
    struct stat Out {};
    if (::fstat(STDOUT_FILENO, &Out) == 0 && Out.st_dev == Info.st_dev && Out.st_ino == Info.st_ino)
        StandardOutputWritten = true;
}

OutputTarget ResolveOutputTarget(const std::string& FileName) {
    fs::path Target = FileName;
    struct stat Info {};
    for (int Hop = 0;; ++Hop) {
        // The process's own descriptor (its standard output appended to a file, or a pipe) is
        // written through as it is open: the file it names is neither replaced nor truncated,
        // and a pipe has no name to follow.
        if (const int Number = OwnDescriptorNumber(Target); Number >= 0) {
            const std::string Own = "/dev/fd/" + std::to_string(Number);
            if (::fstat(Number, &Info) != 0)
                return OutputTarget{Own, OutputKind::Stream, false,
                                    "the descriptor " + std::to_string(Number) +
                                        " of the program is not open"};
            NoteIfStandardOutput(Info);
            return OutputTarget{Own, OutputKind::Stream, true, ""};
        }
        if (::lstat(Target.c_str(), &Info) != 0) {
            // A new file, or one the writer will be refused with the system's own reason.
            return OutputTarget{Target.string(), OutputKind::File, false, ""};
        }
        if (!S_ISLNK(Info.st_mode))
            break;
        if (Hop == MaxLinkHops)
            return OutputTarget{Target.string(), OutputKind::File, true, std::strerror(ELOOP)};
        std::error_code Error;
        const fs::path Link = fs::read_symlink(Target, Error);
        if (Error)
            return OutputTarget{Target.string(), OutputKind::File, true, Error.message()};
        Target = Link.is_absolute() ? Link : Target.parent_path() / Link;
    }
    NoteIfStandardOutput(Info);
    if (S_ISREG(Info.st_mode))
        return OutputTarget{Target.string(), OutputKind::File, true, ""};
    if (S_ISFIFO(Info.st_mode) || S_ISCHR(Info.st_mode))
        return OutputTarget{Target.string(), OutputKind::Stream, true, ""};
    if (S_ISDIR(Info.st_mode))
        return OutputTarget{Target.string(), OutputKind::File, true, "it is a folder"};
    return OutputTarget{Target.string(), OutputKind::File, true,
                        "it is neither a file nor a pipe nor a character device"};
}

static std::string HostName() {
    char Name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(Name, sizeof Name - 1) != 0 || Name[0] == '\0')
        return "localhost";
    return Name;
}

static std::string FolderOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    if (Slash == std::string::npos)
        return ".";
    return Slash == 0 ? "/" : Path.substr(0, Slash);
}

static std::string BaseNameOf(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

/// ".<name>.kestrova-": what every temporary file of that output starts with.
static std::string TempPrefix(const std::string& Path) {
    return "." + BaseNameOf(Path) + ".kestrova-";
}

static constexpr std::string_view TempSuffix = ".tmp";

std::string OutputTempName(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    const std::string Folder =
        Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
    return Folder + TempPrefix(Path) + HostName() + "-" + std::to_string(::getpid()) +
           std::string(TempSuffix);
}

/// The process id of a temporary file's name when a run on this host made it; 0 otherwise.
static pid_t OwnHostPid(std::string_view Middle, const std::string& Host) {
    const size_t Dash = Middle.rfind('-');
    if (Dash == std::string_view::npos || Middle.substr(0, Dash) != Host)
        return 0;
    const std::string_view Digits = Middle.substr(Dash + 1);
    pid_t Pid = 0;
    const auto [End, Error] = std::from_chars(Digits.data(), Digits.data() + Digits.size(), Pid);
    if (Error != std::errc() || End != Digits.data() + Digits.size() || Pid <= 0)
        return 0;
    return Pid;
}

bool SweepOutputTemps(const std::string& Path, const std::string& Own) {
    const std::string Folder = FolderOf(Path);
    const std::string Prefix = TempPrefix(Path);
    const std::string OwnName = BaseNameOf(Own);
    const std::string Host = HostName();
    DIR* Dir = ::opendir(Folder.c_str());
    if (Dir == nullptr)
        return false;
    bool Busy = false;
    while (const dirent* Entry = ::readdir(Dir)) {
        const std::string_view Name = Entry->d_name;
        if (Name.size() <= Prefix.size() + TempSuffix.size() || !Name.starts_with(Prefix) ||
            !Name.ends_with(TempSuffix) || Name == OwnName)
            continue;
        const std::string FullName = Folder + "/" + std::string(Name);
        const int Fd = ::open(FullName.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (Fd < 0)
            continue;
        struct stat Info {};
        if (::fstat(Fd, &Info) != 0 || !S_ISREG(Info.st_mode)) {
            ::close(Fd);
            continue;
        }
        // Every writer holds its temporary file locked until it is renamed or removed.
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            Busy = Busy || errno == EWOULDBLOCK;
            ::close(Fd);
            continue;
        }
        const std::string_view Middle =
            Name.substr(Prefix.size(), Name.size() - Prefix.size() - TempSuffix.size());
        // Only a run of this host can be known to be over; another host's file is left alone.
        const pid_t Pid = OwnHostPid(Middle, Host);
        if (Pid > 0 && Pid != ::getpid() && ::kill(Pid, 0) != 0 && errno == ESRCH)
            ::unlink(FullName.c_str());
        ::close(Fd);
    }
    ::closedir(Dir);
    return Busy;
}

unsigned DefaultNewFileMode() {
    const mode_t Mask = ::umask(0);
    ::umask(Mask);
    return 0666 & ~Mask;
}

int CreateOutputTemp(const std::string& TempName, unsigned Mode) {
    const int Fd = ::open(TempName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          static_cast<mode_t>(Mode & 07777));
    if (Fd < 0)
        return -1;
    const auto Abandon = [Fd](int Error) {
        ::close(Fd);
        errno = Error;
        return -1;
    };
    // A file of this name that is not locked was left by an earlier run of this process id.
    if (::flock(Fd, LOCK_EX | LOCK_NB) != 0)
        return Abandon(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ftruncate(Fd, 0) != 0 || ::fchmod(Fd, static_cast<mode_t>(Mode & 07777)) != 0)
        return Abandon(errno);
    return Fd;
}

std::string OutputTempProblem(int Error) {
    return Error == EBUSY ? "it is in use by another program" : std::strerror(Error);
}

void IgnoreBrokenPipeSignal() {
    struct sigaction Current {};
    if (::sigaction(SIGPIPE, nullptr, &Current) != 0 || Current.sa_handler != SIG_DFL)
        return;
    struct sigaction Ignore {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    ::sigaction(SIGPIPE, &Ignore, nullptr);
}

int OpenOutputStream(const std::string& Path, const std::function<void()>& OnWait) {
    IgnoreBrokenPipeSignal();
    auto Fail = [&Path](int Error) {
        throw EInOutError("Cannot open file \"" + Path + "\". " + std::strerror(Error));
    };
    // An open descriptor of the process (see ResolveOutputTarget) is taken as it is open: its
    // offset, its appending and its blocking are the shell's.
    if (const int Number = OwnDescriptorNumber(Path); Number >= 0) {
        const int Own = ::fcntl(Number, F_DUPFD_CLOEXEC, 3);
        if (Own < 0)
            Fail(errno);
        return Own;
    }
    // Not blocking: a FIFO without a reader says so (ENXIO) instead of waiting in silence, and
    // the wait for a reader looks at a stop of the run between its tries.
    int Fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0 && errno == ENXIO) {
        if (OnWait)
            OnWait();
        const std::string What = "Waiting for a program to read \"" + Path + "\"";
        do {
            ThrowIfStopRequested(What.c_str());
            ::poll(nullptr, 0, 50);
            Fd = ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        } while (Fd < 0 && (errno == ENXIO || errno == EINTR));
    }
    if (Fd < 0)
        Fail(errno);
    const int Flags = ::fcntl(Fd, F_GETFL);
    if (Flags < 0 || ::fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK) != 0) {
        const int Error = errno;
        ::close(Fd);
        Fail(Error);
    }
    return Fd;
}

ssize_t WriteSomeUnlessStopped(int Fd, const char* Data, size_t Size) {
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || !(S_ISFIFO(Info.st_mode) || S_ISSOCK(Info.st_mode)))
        return ::write(Fd, Data, Size);
    // A reader that does not read would hold a blocking write in the kernel, deaf to a stop:
    // the write waits here instead, and then takes no more than the pipe has room for.
    for (;;) {
        pollfd Out{Fd, POLLOUT, 0};
        const int Ready = ::poll(&Out, 1, 100);
        if (Ready > 0)
            break;
        if (Ready < 0 && errno != EINTR)
            return -1;
        ThrowIfStopRequested("Writing to a program that does not read");
    }
    return ::write(Fd, Data, std::min<size_t>(Size, PIPE_BUF));
}

int WriteAllBytes(int Fd, const char* Data, size_t Size) {
    size_t Done = 0;
    while (Done < Size) {
        const ssize_t Put = WriteSomeUnlessStopped(Fd, Data + Done, Size - Done);
        if (Put < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        Done += static_cast<size_t>(Put);
    }
    return 0;
}
