// Small helpers shared by the test suites.
#include "tests/common/TestSupport.h"
#include "tests/common/TestPaths.h"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <chrono>
#include <csignal>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <malloc.h>
#include <thread>

// Gives the test suites their process-level helpers: temporary folders, scoped environment
// variables, whole-file reads and writes, shell commands, Python HTTP servers, bounded waits and a
// child process with limited memory. During static initialization the build tree's python3 folder
// goes first on PATH, which later child processes inherit. RunCommand passes its text through
// ThroughPythonPeer before the shell gets it, while PythonHttpServer spawns its interpreter
// directly and learns the port from a file the script writes. The environment is shared by the
// whole process, so a scoped change affects whatever is started until the scope ends.
extern char** environ;

namespace testsupport {

namespace paths {
extern const char SystemPythonDir[];
} // namespace paths

namespace {

/// "python3" of every test and of the scripts it starts is the system's, whose packages the tests
/// use: its folder of the build tree goes first on PATH as the test program starts.
[[maybe_unused]] const bool TestSupportSystemPythonFirst = [] {
    const std::string Dir = paths::SystemPythonDir;
    if (::access((Dir + "/python3").c_str(), X_OK) != 0)
        return false;
    const char* Path = std::getenv("PATH");
    // The colon is added just when PATH has content, because an empty entry at the end would make
    // the shell search the current folder.
    const std::string Joined = Dir + (Path && *Path ? ":" + std::string(Path) : std::string());
    return ::setenv("PATH", Joined.c_str(), 1) == 0;
}();

} // namespace

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::random_device Random;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        fs::path Candidate =
            fs::temp_directory_path() /
            ("kestrova-test-" + std::to_string(Random()) + std::to_string(Attempt));
        std::error_code Error;
        // create_directory returns true only when it made the folder itself, so a name that is
        // already taken leads to another try instead of a shared folder.
        if (fs::create_directory(Candidate, Error)) {
            Path_ = Candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    // With an error code, a file that cannot be removed does not throw out of the destructor.
    std::error_code Error;
    fs::remove_all(Path_, Error);
}

ScopedEnv::ScopedEnv(std::string Name, const std::optional<std::string>& Value)
    : Name_(std::move(Name)) {
    // The old value is copied before setenv, which may invalidate the pointer getenv gave. An
    // unset variable leaves Old_ empty, which differs from one set to an empty string, so the
    // destructor can restore either state.
    if (const char* Old = std::getenv(Name_.c_str()))
        Old_ = Old;
    if (Value)
        setenv(Name_.c_str(), Value->c_str(), 1);
    else
        unsetenv(Name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    // Nested scopes on the same name must end in reverse order, or an inner value would be put
    // back last.
    if (Old_)
        setenv(Name_.c_str(), Old_->c_str(), 1);
    else
        unsetenv(Name_.c_str());
}

// Home_ takes its path from Dir_, so Dir_ must be constructed first. With both XDG variables
// unset, programs that follow the XDG convention fall back to folders under HOME and so stay
// inside the temporary folder.
ScopedUserHome::ScopedUserHome()
    : Home_("HOME", Dir_.Path().string()), Data_("XDG_DATA_HOME", std::nullopt),
      Config_("XDG_CONFIG_HOME", std::nullopt) {}

int UnusedLoopbackPort() {
    const int Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, which makes the kernel pick a free port; getsockname
    // then tells which one. Closing the socket gives up the port, so the result is unused but not
    // reserved.
    bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof Address);
    socklen_t Length = sizeof Address;
    getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Length);
    close(Socket);
    return ntohs(Address.sin_port);
}

std::string ReadFile(const std::string& FileName) {
    // Read straight into a string of the file's size: a string stream copied a big file several
    // times over as it grew (most of some tests' time).
    const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw std::runtime_error("cannot read " + FileName);
    struct stat Info {};
    std::string Out;
    if (fstat(Fd, &Info) == 0 && S_ISREG(Info.st_mode))
        Out.resize(static_cast<size_t>(Info.st_size));
    size_t Have = 0;
    for (;;) {
        // A file that grew since, or one without a size (a pipe, /proc), reads on in blocks.
        if (Have == Out.size())
            Out.resize(Have + 65536);
        // When the size was right, the first read fills the string, and the 65536 bytes then added
        // give the next read room to report the end with 0. A read asked for zero bytes would
        // return 0 even in a file that had grown. The resize after the loop cuts the string back
        // to Have.
        const ssize_t Got = read(Fd, Out.data() + Have, Out.size() - Have);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            break;
        Have += static_cast<size_t>(Got);
    }
    close(Fd);
    Out.resize(Have);
    return Out;
}

void WriteFile(const std::string& FileName, const std::string& Bytes) {
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    if (!Out)
        throw std::runtime_error("cannot write " + FileName);
    // The string's full length is written, so NUL bytes inside it reach the file too.
    Out << Bytes;
}

namespace {

/// The tests' python client beside the test programs (tests/common/python_peer.c), when built.
const std::string& PythonPeerClient() {
    static const std::string Client = [] {
        // Two steps up from the program's path and into tests: build/bin/program leads to
        // build/tests/python-peer.
        const fs::path Beside =
            fs::path(paths::CmdProgram).parent_path().parent_path() / "tests" / "python-peer";
        return ::access(Beside.c_str(), X_OK) == 0 ? Beside.string() : std::string();
    }();
    return Client;
}

/// The command with each /usr/bin/python3 it starts (a word of its own outside quotes, where a
/// command begins) started through the python client, which runs it in the python that has the
/// peers' modules imported, or starts /usr/bin/python3 itself.
std::string ThroughPythonPeer(const std::string& Command) {
    static const std::string Python = "/usr/bin/python3";
    const std::string& Client = PythonPeerClient();
    if (Client.empty() || Command.find(Python) == std::string::npos ||
        std::getenv("KESTROVA_PYTHON_PEER_OFF"))
        return Command;
    std::string Result;
    char Quote = 0;
    bool CommandStart = true;
    // CommandStart says whether the next word would be a command. In "cd /tmp && /usr/bin/python3
    // x" the '&' sets it and the space keeps it, so the path is replaced; in "ls /usr/bin/python3"
    // the 'l' has cleared it, so the path is copied. A leading assignment such as A=1 clears it as
    // well.
    for (size_t At = 0; At < Command.size(); ++At) {
        const char Char = Command[At];
        // Separators and python paths inside quotes belong to an argument, so they neither start a
        // command nor get replaced.
        if (Quote) {
            if (Char == Quote)
                Quote = 0;
            else if (Quote == '"' && Char == '\\' && At + 1 < Command.size())
                Result += Command[At++];
            Result += Char;
            continue;
        }
        // The path must be followed by a space or the end, so that a longer name such as
        // /usr/bin/python3.11 is left alone.
        if (CommandStart && Command.compare(At, Python.size(), Python) == 0 &&
            (At + Python.size() == Command.size() || Command[At + Python.size()] == ' ')) {
            Result += Client;
            // This stops on the path's last character, since the loop's own increment steps past
            // it.
            At += Python.size() - 1;
            CommandStart = false;
            continue;
        }
        if (Char == '\'' || Char == '"')
            Quote = Char;
        else if (Char == '\\' && At + 1 < Command.size()) {
            // The escaped character is copied along with its backslash, so that an escaped quote
            // opens no quoted stretch and an escaped ';' starts no command.
            Result += Char;
            Result += Command[++At];
            CommandStart = false;
            continue;
        }
        Result += Char;
        if (Char == ';' || Char == '&' || Char == '|' || Char == '(' || Char == '\n')
            CommandStart = true;
        else if (Char != ' ' && Char != '\t')
            CommandStart = false;
    }
    return Result;
}

} // namespace

std::string RunCommand(const std::string& Command, int* ExitCode) {
    std::string Output;
    FILE* Pipe = popen(ThroughPythonPeer(Command).c_str(), "r");
    if (!Pipe)
        throw std::runtime_error("cannot run " + Command);
    std::array<char, 4096> Buffer;
    size_t Count;
    // The pipe is read to its end before pclose, so a command with much output is not cut off.
    // Appending by count keeps NUL bytes.
    while ((Count = fread(Buffer.data(), 1, Buffer.size(), Pipe)) > 0)
        Output.append(Buffer.data(), Count);
    int Status = pclose(Pipe);
    // -1 means that the shell itself did not exit normally; a program the shell cannot find gives
    // the shell's own status, 127.
    if (ExitCode)
        *ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Output;
}

// Takes the folder to serve and the port file as its arguments. The port goes into a temporary
// name that is then renamed, so a waiting process that sees the port file finds the whole number
// in it, and the server is already bound by then.
const char* const ServeFolderScript = R"PY(
import functools, http.server, os, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                         functools.partial(Handler, directory=sys.argv[1]))
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

std::string HandlerScript(const std::string& DoGet) {
    std::string Script = "import http.server, os, sys, time\n"
                         "folder = sys.argv[1]\n"
                         "class Handler(http.server.BaseHTTPRequestHandler):\n"
                         "    def log_message(self, *args):\n"
                         "        pass\n"
                         "    def do_GET(self):\n";
    std::istringstream Lines(DoGet);
    // Eight more spaces put each line into the body of do_GET, so DoGet is written from column
    // zero with its own relative indentation. It needs at least one statement, because Python
    // rejects a method without a body.
    for (std::string Line; std::getline(Lines, Line);)
        if (!Line.empty())
            Script += "        " + Line + "\n";
    return Script + "server = http.server.ThreadingHTTPServer((\"127.0.0.1\", 0), Handler)\n"
                    "with open(sys.argv[2] + \".tmp\", \"w\") as f:\n"
                    "    f.write(str(server.server_address[1]))\n"
                    "os.rename(sys.argv[2] + \".tmp\", sys.argv[2])\n"
                    "server.serve_forever()\n";
}

namespace {

/// The system's python3 (where the tests' modules are), else the one on PATH: a version manager's
/// shim first on PATH costs about two seconds of CPU time a start, more than a server's own start.
const std::string& Python3() {
    static const std::string Program =
        ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    return Program;
}

} // namespace

PythonHttpServer::PythonHttpServer(const std::string& Script, const std::string& Folder,
                                   const std::string& Scheme) {
    if (Python3() == "python3" && !HaveProgram("python3"))
        return;
    const std::string PortFile = PortDir_.File("port");
    // With -c, sys.argv[0] is "-c" itself, so the script finds the folder in sys.argv[1] and the
    // port file in sys.argv[2].
    const char* Arguments[] = {Python3().c_str(), "-c",   Script.c_str(), Folder.c_str(),
                               PortFile.c_str(),  nullptr};
    pid_t Pid = 0;
    if (posix_spawnp(&Pid, Python3().c_str(), nullptr, nullptr, const_cast<char**>(Arguments),
                     environ) != 0)
        return;
    // Stored before the wait, so that the destructor ends the process even if the port file does
    // not appear within the 400 waits of 50 ms, about 20 seconds.
    Pid_ = Pid;
    // A loaded machine may take seconds to start python; the wait ends as soon as it is up.
    for (int Attempt = 0; Attempt < 400 && !fs::exists(PortFile); ++Attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (fs::exists(PortFile))
        Base_ = Scheme + "://127.0.0.1:" + ReadFile(PortFile);
}

PythonHttpServer::~PythonHttpServer() {
    if (Pid_ > 0) {
        kill(Pid_, SIGTERM);
        // Collects the ended child, which would otherwise remain as a zombie until the test
        // program exits.
        waitpid(Pid_, nullptr, 0);
    }
}

bool WaitsInFifoOpen(int Pid) {
    std::error_code Error;
    const std::string Tasks = "/proc/" + std::to_string(Pid) + "/task";
    // The blocked open may be in a thread other than the main one, so each task is checked for the
    // kernel function in which opening a FIFO sleeps until its other end is opened. If the process
    // is gone, the error code leaves nothing to iterate and the result is false.
    for (const auto& Task : fs::directory_iterator(Tasks, Error)) {
        std::ifstream Wchan(Task.path() / "wchan");
        std::string Where;
        std::getline(Wchan, Where);
        if (Where == "wait_for_partner")
            return true;
    }
    return false;
}

bool WaitFor(const std::function<bool()>& Ready, int Seconds) {
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    // Ready is asked before the deadline is looked at, so even 0 seconds gives one check. The time
    // limit does not interrupt a call to Ready.
    while (!Ready()) {
        if (std::chrono::steady_clock::now() >= Deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool HaveProgram(const std::string& Name) {
    int Code = 0;
    RunCommand("command -v " + Name + " >/dev/null 2>&1", &Code);
    return Code == 0;
}

bool RunningInCi() {
    const char* Value = std::getenv("CI");
    if (!Value)
        return false;
    const std::string Text = Value;
    // Only these spellings count, so CI=false, CI=0 and an empty CI mean a run outside CI.
    return Text == "true" || Text == "TRUE" || Text == "True" || Text == "1";
}

std::string CaseName(const std::string& Description) {
    std::string Name;
    bool WordStart = true;
    for (const char Character : Description) {
        // Characters other than letters and digits are dropped and the next one kept is
        // capitalized: "a link to itself" gives "ALinkToItself". "a b" and "a-b" both give "AB",
        // so descriptions that must yield distinct test names have to differ in more than
        // punctuation. The cast is needed because isalnum is undefined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(Character))) {
            WordStart = true;
            continue;
        }
        Name += WordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(Character)))
                          : Character;
        WordStart = false;
    }
    return Name.empty() ? "Unnamed" : Name;
}

size_t AddressSpaceInUse() {
    std::ifstream Status("/proc/self/status");
    std::string Line;
    // The line reads like "VmSize:   1234 kB": the text after the 7 characters of the label goes
    // to stoull, which skips the blanks and stops at the unit, and 1234 * 1024 gives 1263616
    // bytes.
    while (std::getline(Status, Line))
        if (Line.rfind("VmSize:", 0) == 0)
            return std::stoull(Line.substr(7)) * 1024;
    return 0;
}

int RunInChildWithRoom(size_t Room, const std::function<int()>& Body) {
    // Unflushed output would be copied into the child by fork and could then be printed twice.
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::malloc_trim(0);
        // RLIMIT_AS bounds the whole address space, so Room is added to what the process already
        // uses. Free heap memory is trimmed first, as it would otherwise come on top of Room.
        const rlim_t Limit = AddressSpaceInUse() + Room;
        const rlimit Bound{Limit, Limit};
        ::setrlimit(RLIMIT_AS, &Bound);
        int Code = 125;
        // An exception must not unwind into the test code the child inherited, so it ends here and
        // leaves the code at 125. A Body that returns 125 looks the same to the caller.
        try {
            Code = Body();
        } catch (...) {
        }
        ::_exit(Code);
    }
    int Status = 0;
    while (::waitpid(Child, &Status, 0) < 0)
        if (errno != EINTR)
            return -1;
    // A child ended by a signal gives 128 plus its number, as a shell does: SIGSEGV, 11, becomes
    // 139. Exit codes keep just their low 8 bits, so Body should return 0 to 255.
    return WIFSIGNALED(Status) ? 128 + WTERMSIG(Status) : WEXITSTATUS(Status);
}

} // namespace testsupport
