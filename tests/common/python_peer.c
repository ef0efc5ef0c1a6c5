// python3 for the tests' peer checks: `python-peer ARGS...` runs `/usr/bin/python3 ARGS...` in the
// python server beside it (python_peer_server.py, which has the peers' modules imported), with this
// process's folder, environment and standard files, and exits as that run did. The first client of
// a build tree starts the server under a lock; a client that cannot reach it, or whose request it
// does not take, starts /usr/bin/python3 itself, so a peer check never depends on the server.
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static const char Python[] = "/usr/bin/python3";
extern char** environ;

static char** Args;
static int Server = -1;

static void RunPythonItself(void) {
    if (Server >= 0)
        close(Server);
    Args[0] = (char*)Python;
    execv(Python, Args);
    perror(Python);
    _exit(127);
}

/// A stop of the client ends its run too: the server sees the connection close.
static void OnStop(int Signal) {
    if (Server >= 0)
        close(Server);
    signal(Signal, SIG_DFL);
    raise(Signal);
}

/// Connects to FOLDER/sock (by its name in the folder: a socket's path has a short bound).
static int Connect(int Folder) {
    const int Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (Fd < 0)
        return -1;
    char Here[PATH_MAX];
    if (!getcwd(Here, sizeof Here)) {
        close(Fd);
        return -1;
    }
    struct sockaddr_un Address = {.sun_family = AF_UNIX};
    strcpy(Address.sun_path, "sock");
    const int Done =
        fchdir(Folder) == 0 && connect(Fd, (struct sockaddr*)&Address, sizeof Address) == 0;
    if (chdir(Here) != 0 || !Done) {
        close(Fd);
        return -1;
    }
    return Fd;
}

/// Starts the server detached (its own session, no file of this process's open).
static void StartServer(const char* FolderPath, const char* Script) {
    const pid_t Child = fork();
    if (Child < 0)
        return;
    if (Child == 0) {
        setsid();
        if (fork() != 0)
            _exit(0);
        if (chdir(FolderPath) != 0)
            _exit(1);
        const int Null = open("/dev/null", O_RDWR);
        const int Log = open("server.log", O_WRONLY | O_CREAT | O_APPEND, 0644);
        dup2(Null, 0);
        dup2(Null, 1);
        dup2(Log >= 0 ? Log : Null, 2);
        closefrom(3);
        execl(Python, Python, "-s", Script, FolderPath, (char*)NULL);
        _exit(127);
    }
    waitpid(Child, NULL, 0);
}

static int Append(char** Buffer, size_t* Size, size_t* Capacity, const char* Text) {
    const size_t Length = strlen(Text) + 1;
    if (*Size + Length > *Capacity) {
        *Capacity = (*Size + Length) * 2;
        char* Grown = realloc(*Buffer, *Capacity);
        if (!Grown)
            return 0;
        *Buffer = Grown;
    }
    memcpy(*Buffer + *Size, Text, Length);
    *Size += Length;
    return 1;
}

/// Sends the request with fds 0, 1 and 2; 1 when sent whole.
static int SendRequest(int Fd, int Argc, char** Argv) {
    char* Body = NULL;
    size_t Size = 0, Capacity = 0;
    char Here[PATH_MAX], Number[64];
    if (!getcwd(Here, sizeof Here) || !Append(&Body, &Size, &Capacity, Here))
        return 0;
    const mode_t Mask = umask(0);
    umask(Mask);
    snprintf(Number, sizeof Number, "%u", (unsigned)Mask);
    if (!Append(&Body, &Size, &Capacity, Number))
        return 0;
    const int Limits[] = {RLIMIT_AS,  RLIMIT_DATA,   RLIMIT_FSIZE,
                          RLIMIT_CPU, RLIMIT_NOFILE, RLIMIT_STACK};
    char LimitText[512] = "";
    for (size_t Index = 0; Index < sizeof Limits / sizeof Limits[0]; ++Index) {
        struct rlimit Limit;
        getrlimit(Limits[Index], &Limit);
        // python's resource module shows an unlimited value as -1.
        if (Limit.rlim_cur == RLIM_INFINITY)
            snprintf(Number, sizeof Number, "%s-1", Index ? "," : "");
        else
            snprintf(Number, sizeof Number, "%s%llu", Index ? "," : "",
                     (unsigned long long)Limit.rlim_cur);
        strncat(LimitText, Number, sizeof LimitText - strlen(LimitText) - 1);
    }
    snprintf(Number, sizeof Number, "%d", Argc);
    if (!Append(&Body, &Size, &Capacity, LimitText) || !Append(&Body, &Size, &Capacity, Number))
        return 0;
    for (int Index = 0; Index < Argc; ++Index)
        if (!Append(&Body, &Size, &Capacity, Argv[Index]))
            return 0;
    for (char** Each = environ; *Each; ++Each)
        if (!Append(&Body, &Size, &Capacity, *Each))
            return 0;

    const uint32_t Length = (uint32_t)Size;
    int Fds[3] = {0, 1, 2};
    char Control[CMSG_SPACE(sizeof Fds)];
    memset(Control, 0, sizeof Control);
    struct iovec Head = {.iov_base = (void*)&Length, .iov_len = sizeof Length};
    struct msghdr Message = {.msg_iov = &Head,
                             .msg_iovlen = 1,
                             .msg_control = Control,
                             .msg_controllen = sizeof Control};
    struct cmsghdr* Rights = CMSG_FIRSTHDR(&Message);
    Rights->cmsg_level = SOL_SOCKET;
    Rights->cmsg_type = SCM_RIGHTS;
    Rights->cmsg_len = CMSG_LEN(sizeof Fds);
    memcpy(CMSG_DATA(Rights), Fds, sizeof Fds);
    if (sendmsg(Fd, &Message, MSG_NOSIGNAL) != (ssize_t)sizeof Length)
        return 0;
    for (size_t Sent = 0; Sent < Size;) {
        const ssize_t Count = send(Fd, Body + Sent, Size - Sent, MSG_NOSIGNAL);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            return 0;
        Sent += (size_t)Count;
    }
    free(Body);
    return 1;
}

/// One line of the server's answer ("" at its end).
static int ReadLine(int Fd, char* Line, size_t Size) {
    size_t Used = 0;
    while (Used + 1 < Size) {
        char Byte;
        const ssize_t Count = read(Fd, &Byte, 1);
        if (Count < 0 && errno == EINTR)
            continue;
        if (Count <= 0)
            break;
        if (Byte == '\n')
            break;
        Line[Used++] = Byte;
    }
    Line[Used] = '\0';
    return (int)Used;
}

int main(int Argc, char** Argv) {
    Args = Argv;
    if (Argc < 2 || getenv("KESTROVA_PYTHON_PEER_OFF"))
        RunPythonItself();
    // The server's folder and script beside this program.
    char Self[PATH_MAX];
    const ssize_t SelfLength = readlink("/proc/self/exe", Self, sizeof Self - 64);
    if (SelfLength <= 0)
        RunPythonItself();
    Self[SelfLength] = '\0';
    char* Slash = strrchr(Self, '/');
    if (!Slash)
        RunPythonItself();
    *Slash = '\0';
    char FolderPath[PATH_MAX + 64], Script[PATH_MAX + 64];
    snprintf(FolderPath, sizeof FolderPath, "%s/python-peer.d", Self);
    snprintf(Script, sizeof Script, "%s/python_peer_server.py", Self);
    mkdir(FolderPath, 0755);
    const int Folder = open(FolderPath, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Folder < 0 || access(Script, R_OK) != 0)
        RunPythonItself();

    Server = Connect(Folder);
    if (Server < 0) {
        // The first client starts it; the others wait on the lock, then find it.
        const int Lock = openat(Folder, "lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (Lock < 0 || flock(Lock, LOCK_EX) != 0)
            RunPythonItself();
        Server = Connect(Folder);
        if (Server < 0) {
            // A socket nobody answers on is a stale one.
            unlinkat(Folder, "sock", 0);
            StartServer(FolderPath, Script);
            for (int Try = 0; Try < 200 && Server < 0; ++Try) {
                const struct timespec Pause = {0, 25 * 1000 * 1000};
                nanosleep(&Pause, NULL);
                Server = Connect(Folder);
            }
        }
        close(Lock);
        if (Server < 0)
            RunPythonItself();
    }
    close(Folder);

    const struct timeval Wait = {30, 0};
    setsockopt(Server, SOL_SOCKET, SO_RCVTIMEO, &Wait, sizeof Wait);
    char Line[128];
    if (!SendRequest(Server, Argc, Argv) || ReadLine(Server, Line, sizeof Line) == 0 ||
        strncmp(Line, "ok ", 3) != 0)
        RunPythonItself();
    // Taken: from here the run is the server's child's; its end is this process's.
    const struct timeval Forever = {0, 0};
    setsockopt(Server, SOL_SOCKET, SO_RCVTIMEO, &Forever, sizeof Forever);
    signal(SIGTERM, OnStop);
    signal(SIGINT, OnStop);
    signal(SIGHUP, OnStop);
    signal(SIGQUIT, OnStop);
    int Code = 0;
    if (ReadLine(Server, Line, sizeof Line) > 0) {
        if (sscanf(Line, "exit %d", &Code) == 1)
            return Code;
        if (sscanf(Line, "signal %d", &Code) == 1) {
            signal(Code, SIG_DFL);
            raise(Code);
            return 128 + Code;
        }
    }
    fprintf(stderr, "python-peer: the python server ended during the run of %s\n",
            Argc > 1 ? Argv[1] : "");
    return 125;
}
