// The run-fault tests' shared fixture: a logged-on stand-in session, the built KestrovaCmd run in
// a private home, and the counts of its log.
#pragma once

#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "database/logon/UDBLogonOptions.h"
#include "platform/db/OracleSql.h"
#include "support/USysInfo.h"
#include "tests/common/KeptPsql.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <pwd.h>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace runfaults {

inline std::string Quote(const std::string& Text) {
    return testsupport::ShellQuoted(Text);
}

/// The counts of the log's "Rows read: ..." line.
struct TLoggedCounts {
    bool Found = false;
    long Read = -1, Loaded = -1, Rejected = -1, NotLoaded = -1;
    /// Rows of a commit whose outcome is unknown: neither loaded nor not loaded.
    long Uncertain = 0;
};

inline TLoggedCounts CountsIn(const std::string& Log) {
    static const std::regex Pattern(
        "Rows read: ([0-9]+), loaded: ([0-9]+), rejected: ([0-9]+), not loaded: ([0-9]+)\\.");
    TLoggedCounts Counts;
    std::smatch Match;
    if (!std::regex_search(Log, Match, Pattern))
        return Counts;
    Counts.Found = true;
    Counts.Read = std::stol(Match[1]);
    Counts.Loaded = std::stol(Match[2]);
    Counts.Rejected = std::stol(Match[3]);
    Counts.NotLoaded = std::stol(Match[4]);
    static const std::regex UncertainPattern(
        "The last ([0-9]+) rows may or may not be in the table");
    if (std::regex_search(Log, Match, UncertainPattern))
        Counts.Uncertain = std::stol(Match[1]);
    return Counts;
}

/// The last commit line of a log: "Committing rows up to record R ...: N rows in all." before a
/// commit, or "Committed: N rows in all ..." once the server confirmed it; a folder load's name
/// the file and count its rows.
struct TCommitLine {
    bool Found = false;
    /// The line is "Committing ...": the commit was under way.
    bool Committing = false;
    long InAll = -1;
    /// The rows of the named file (-1: no file named), and the record of the file (or the
    /// source) that every row up to is in the table or refused (before the first row carried to
    /// the next commit).
    long OfFile = -1;
    long Record = -1;
    std::string File;
};

/// Committed: the last "Committed" line, a "Committing" line after it left aside (a commit that a
/// stop cut, which the server undid).
inline TCommitLine LastCommitLine(const std::string& Log, bool Committed = false) {
    // Rows carried to the next commit: ", but for the row of (its) record R, which waits ..." or
    // ", but for the N rows from (its) record R on that wait ...".
    static const std::string Carried =
        "(?:, but for (?:the row of|the [0-9]+ rows from) (?:its )?record ([0-9]+)"
        "(?:, which waits| on that wait) for the next commit)?";
    static const std::regex CommittingLine(
        "Committing rows up to record ([0-9]+)(?: of the file (.*?)" + Carried +
        ": ([0-9]+) rows of it,|" + Carried + ":) ([0-9]+) rows in all\\.");
    static const std::regex CommittedLine(
        "Committed: ([0-9]+) rows in all(?:; ([0-9]+) rows of the file (.*), up to its record "
        "([0-9]+)" +
        Carried + "|, up to record ([0-9]+)" + Carried + ")\\.");
    // With rows carried, every row up to the record before the first of them is settled.
    const auto Settled = [](const std::ssub_match& Reach, const std::ssub_match& From) {
        return From.matched ? std::stol(From) - 1 : std::stol(Reach);
    };
    TCommitLine Last;
    std::istringstream Lines(Log);
    std::string Line;
    std::smatch Match;
    while (std::getline(Lines, Line)) {
        if (!Committed && std::regex_search(Line, Match, CommittingLine)) {
            Last = {true,
                    true,
                    std::stol(Match[6]),
                    Match[4].matched ? std::stol(Match[4]) : -1,
                    Settled(Match[1], Match[3].matched ? Match[3] : Match[5]),
                    Match[2]};
        } else if (std::regex_search(Line, Match, CommittedLine)) {
            const bool OfFile = Match[2].matched;
            Last = {true,
                    false,
                    std::stol(Match[1]),
                    OfFile ? std::stol(Match[2]) : -1,
                    OfFile ? Settled(Match[4], Match[5]) : Settled(Match[6], Match[7]),
                    Match[3]};
        }
    }
    return Last;
}

inline int LinesContaining(const std::string& Text, const std::string& Part) {
    int Count = 0;
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line))
        Count += Line.find(Part) != std::string::npos ? 1 : 0;
    return Count;
}

/// How many lines of Text start with Start (a row's first value and its delimiter).
inline int LinesStartingWith(const std::string& Text, const std::string& Start) {
    int Count = 0;
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line))
        Count += Line.starts_with(Start) ? 1 : 0;
    return Count;
}

inline std::string LastLine(const std::string& Text) {
    std::istringstream Lines(Text);
    std::string Line, Last;
    while (std::getline(Lines, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (!Line.empty())
            Last = Line;
    }
    return Last;
}

/// "ID,NAME" and Count rows; the rows whose number BadName picks get a name too long for
/// VARCHAR2(10), which only the server refuses.
inline std::string NumberedCsv(long Count, const std::function<bool(long)>& BadName = {}) {
    std::string Text = "ID,NAME\n";
    Text.reserve(static_cast<size_t>(Count) * 16);
    for (long Row = 1; Row <= Count; ++Row)
        Text += std::to_string(Row) + "," +
                (BadName && BadName(Row) ? std::string("much-too-long-name")
                                         : "n" + std::to_string(Row)) +
                "\n";
    return Text;
}

/// Writes Count pieces made by Piece(i), joined by Between, between Before and After, a mebibyte
/// at a time: files of hundreds of megabytes are never held whole.
inline void WriteJoined(const std::string& File, const std::string& Before, long Count,
                        const std::function<std::string(long)>& Piece, const std::string& Between,
                        const std::string& After) {
    std::FILE* Out = std::fopen(File.c_str(), "wb");
    ASSERT_NE(Out, nullptr);
    std::string Chunk = Before;
    for (long Index = 0; Index < Count; ++Index) {
        if (Index > 0)
            Chunk += Between;
        Chunk += Piece(Index);
        if (Chunk.size() >= (1u << 20)) {
            std::fwrite(Chunk.data(), 1, Chunk.size(), Out);
            Chunk.clear();
        }
    }
    Chunk += After;
    std::fwrite(Chunk.data(), 1, Chunk.size(), Out);
    ASSERT_EQ(std::fclose(Out), 0);
}

inline bool IsFifo(const std::string& Path) {
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0 && S_ISFIFO(Info.st_mode);
}

inline bool IsCharDevice(const std::string& Path) {
    struct stat Info {};
    return ::lstat(Path.c_str(), &Info) == 0 && S_ISCHR(Info.st_mode);
}

/// Reads a descriptor to its end and closes it.
inline std::string ReadToEnd(int Fd) {
    std::string Bytes;
    char Buffer[65536];
    ssize_t Got = 0;
    while ((Got = ::read(Fd, Buffer, sizeof Buffer)) > 0)
        Bytes.append(Buffer, static_cast<size_t>(Got));
    ::close(Fd);
    return Bytes;
}

/// Reads a FIFO to its end, as a program reading it would.
inline std::string ReadAll(const std::string& Pipe) {
    const int Fd = ::open(Pipe.c_str(), O_RDONLY);
    return Fd < 0 ? std::string("<cannot open>") : ReadToEnd(Fd);
}

/// A tmpfs the test mounts (as root) and takes away however the test ends.
class TMountedFolder {
public:
    TMountedFolder(const std::string& Folder, unsigned long Flags, const std::string& Options)
        : FFolder(Folder) {
        std::filesystem::create_directories(Folder);
        FMounted = ::geteuid() == 0 &&
                   ::mount("tmpfs", Folder.c_str(), "tmpfs", Flags, Options.c_str()) == 0;
    }
    ~TMountedFolder() {
        if (FMounted)
            ::umount2(FFolder.c_str(), MNT_DETACH);
    }
    TMountedFolder(const TMountedFolder&) = delete;
    TMountedFolder& operator=(const TMountedFolder&) = delete;
    bool Mounted() const { return FMounted; }

private:
    std::string FFolder;
    bool FMounted = false;
};

class RunFaultsDbTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped())
            return;
        InitializeModules();
    }

    void CreateTable(const std::string& Name) {
        DropTable(Name);
        Exec("create table {" + Name + "} (ID NUMBER(10), NAME VARCHAR2(10))");
    }

    long CountRows(const std::string& Name) {
        return std::stol(Value("select count(*) from {" + Name + "}"));
    }

    /// A "File To Table" session of a CSV file with the columns ID and NAME.
    std::string LoadSession(const std::string& Source, const std::string& Table, int LoadType,
                            int ErrorsToAllow = 0, const std::string& Fields = "ID|NAME") {
        std::string DestFields;
        for (const std::string& Name : {std::string("ID"), std::string("NAME")}) {
            const std::string Used = Name == "NAME" && Fields.find("NAMEX") != std::string::npos
                                         ? std::string("NAMEX")
                                         : Name;
            if (!DestFields.empty())
                DestFields += "|";
            DestFields += Used + (Name == "ID" ? "#NUMBER(10)##" : "#VARCHAR2(10)##");
        }
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Source +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=" + std::to_string(LoadType) +
               "\nUpdateKey=ID\nSaveTo=Database Table\nDestFields=" + DestFields +
               "\nErrorsToAllow=" + std::to_string(ErrorsToAllow) + "\n";
    }

    std::vector<std::string> Args(const std::string& Session) const {
        return {"session=" + Session, "logfile=" + Log, "oracle_username=" + Db().User,
                "oracle_password=" + Db().Password, "oracle_database=" + Db().ServerText()};
    }

    /// Starts KestrovaCmd in the test's folder, with the default dispositions of the signals a
    /// failed write raises (the program decides on them itself); Prefix runs in the shell first
    /// (limits, variables). The standard error stream goes to ErrorsTo when it is open (a pipe's
    /// end: no file size limit bounds it), else nowhere.
    pid_t Start(const std::vector<std::string>& Arguments, const std::string& Prefix = "",
                int ErrorsTo = -1) {
        std::string Command = Prefix + "exec " + Quote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Arguments)
            Command += " " + Quote(Arg);
        const pid_t Child = fork();
        if (Child == 0) {
            if (chdir(Dir.Path().c_str()) != 0)
                _exit(127);
            for (const int Signal : {SIGXFSZ, SIGPIPE})
                std::signal(Signal, SIG_DFL);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            dup2(ErrorsTo >= 0 ? ErrorsTo : Null, 2);
            execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return Child;
    }

    /// In a forked child: goes to the test's folder, sends the output streams nowhere and becomes
    /// KestrovaCmd itself, with no shell between, so the signal mask the child set is the
    /// program's at its first instruction.
    [[noreturn]] void BecomeCmd(const std::vector<std::string>& Arguments) const {
        if (chdir(Dir.Path().c_str()) != 0)
            _exit(127);
        const int Null = open("/dev/null", O_WRONLY);
        dup2(Null, 1);
        dup2(Null, 2);
        std::vector<char*> Argv = {const_cast<char*>(KESTROVA_CMD_PROGRAM)};
        for (const std::string& Arg : Arguments)
            Argv.push_back(const_cast<char*>(Arg.c_str()));
        Argv.push_back(nullptr);
        execv(KESTROVA_CMD_PROGRAM, Argv.data());
        _exit(127);
    }

    /// Runs KestrovaCmd to its end as Start does; Errors gets its standard error stream. Gives
    /// the exit status (128 + N when signal N ended it).
    int RunCapturingErrors(const std::vector<std::string>& Arguments, const std::string& Prefix,
                           std::string& Errors) {
        int Pipe[2];
        if (pipe(Pipe) != 0)
            return -1;
        const pid_t Child = Start(Arguments, Prefix, Pipe[1]);
        close(Pipe[1]);
        Errors.clear();
        char Buffer[4096];
        for (ssize_t Count; (Count = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
            Errors.append(Buffer, static_cast<size_t>(Count));
        close(Pipe[0]);
        return Wait(Child);
    }

    static int Wait(pid_t Child) {
        int Status = 0;
        waitpid(Child, &Status, 0);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

    /// The run's shell prefix: at most 512 MB of address space, one malloc arena (the others'
    /// reservations are address space that holds no memory).
    static std::string Within512MB() {
        return "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v 524288; ";
    }

    /// The CPU time the running child has taken so far, all its threads (0 once it is gone).
    static std::chrono::milliseconds CpuTime(pid_t Child) {
        std::ifstream Stat("/proc/" + std::to_string(Child) + "/stat");
        const std::string Text((std::istreambuf_iterator<char>(Stat)),
                               std::istreambuf_iterator<char>());
        const size_t Close = Text.rfind(')');
        if (Close == std::string::npos)
            return {};
        std::istringstream Fields(Text.substr(Close + 2));
        std::string Field;
        long long Ticks = 0;
        // After the name: state (3) ... utime (14), stime (15).
        for (int Index = 3; Index <= 15 && Fields >> Field; ++Index)
            if (Index >= 14)
                Ticks += std::stoll(Field);
        return std::chrono::milliseconds(Ticks * 1000 / sysconf(_SC_CLK_TCK));
    }

    /// Sends Signal (none when 0) and waits for the child; Taken gets how long it took to end,
    /// CpuAfter (when given) the CPU time it took after the signal, which a busy machine does not
    /// stretch. A child still running KillAfter later is killed (status -1), so that a run that
    /// does not end fails the test rather than holding it.
    static int StopAndWait(pid_t Child, int Signal, std::chrono::steady_clock::duration& Taken,
                           std::chrono::seconds KillAfter = std::chrono::seconds(30),
                           std::chrono::milliseconds* CpuAfter = nullptr) {
        const std::chrono::milliseconds CpuBefore =
            CpuAfter ? CpuTime(Child) : std::chrono::milliseconds{};
        const auto Sent = std::chrono::steady_clock::now();
        if (Signal != 0)
            kill(Child, Signal);
        int Status = 0;
        rusage Usage{};
        while (wait4(Child, &Status, WNOHANG, &Usage) == 0) {
            if (std::chrono::steady_clock::now() - Sent > KillAfter) {
                kill(Child, SIGKILL);
                Wait(Child);
                Taken = std::chrono::steady_clock::now() - Sent;
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Taken = std::chrono::steady_clock::now() - Sent;
        if (CpuAfter) {
            const auto Millis = [](const timeval& Time) {
                return std::chrono::milliseconds(Time.tv_sec * 1000 + Time.tv_usec / 1000);
            };
            *CpuAfter = Millis(Usage.ru_utime) + Millis(Usage.ru_stime) - CpuBefore;
        }
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

    /// Waits for Frozen (a proxy between the run and its server stopped passing bytes), then for
    /// the run to end by itself, which it must within 60 s (it is killed after 120 s). Gives the
    /// exit status.
    int ExitSoonAfterTheFreeze(pid_t Child, const std::function<bool()>& Frozen) {
        const bool Held = WaitUntil(Child, Frozen);
        std::chrono::steady_clock::duration Taken{};
        const int Exit = StopAndWait(Child, 0, Taken, std::chrono::seconds(120));
        EXPECT_TRUE(Held) << ReadFile(Log);
        EXPECT_LT(Taken, std::chrono::seconds(60)) << ReadFile(Log);
        return Exit;
    }

    /// A table whose names take 4,000 characters, a CSV of Count rows with 3,000-character names
    /// (a commit point's rows, 10,000, make some 30 MB) and a session loading it in batches: rows
    /// that keep a socket full.
    std::string WideLoad(const std::string& Table, long Count) {
        DropTable(Table);
        Exec("create table {" + Table + "} (ID NUMBER(10), NAME VARCHAR2(4000))");
        const std::string Name(3000, 'w');
        std::string Text = "ID,NAME\n";
        Text.reserve(static_cast<size_t>(Count) * 3010);
        for (long Row = 1; Row <= Count; ++Row)
            Text += std::to_string(Row) + "," + Name + "\n";
        const std::string Source = Dir.File(Table + ".csv");
        WriteFile(Source, Text);
        std::string Session = LoadSession(Source, Table, 0);
        const size_t Type = Session.find("VARCHAR2(10)");
        return Session.replace(Type, 12, "VARCHAR2(4000)");
    }

    /// Waits (at most 120 s: a busy machine may be slow to reach the point) until Ready holds;
    /// false when the child ended first. Ready is asked every 5 ms, or, for a point the run stays
    /// at once there (a lock the test holds), at pauses that double up to MostPause: each ask of
    /// the server costs it a query.
    static bool WaitUntil(pid_t Child, const std::function<bool()>& Ready,
                          std::chrono::milliseconds MostPause = std::chrono::milliseconds(5)) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        std::chrono::milliseconds Pause(5);
        while (std::chrono::steady_clock::now() < Deadline) {
            if (Ready())
                return true;
            int Status = 0;
            if (waitpid(Child, &Status, WNOHANG) == Child)
                return false;
            std::this_thread::sleep_for(Pause);
            Pause = std::min(Pause * 2, std::max(MostPause, std::chrono::milliseconds(5)));
        }
        return false;
    }

    /// The longest pause between two asks of a wait for a held point (WaitUntil).
    static constexpr std::chrono::milliseconds HeldPointPause{80};

    /// The local ports of the child's TCP connections to the stand-in.
    std::vector<int> ServerConnectionPorts(pid_t Child) const {
        std::set<std::string> Sockets;
        const std::string Fds = "/proc/" + std::to_string(Child) + "/fd";
        std::error_code Error;
        for (const auto& Entry : std::filesystem::directory_iterator(Fds, Error)) {
            const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
            if (Target.rfind("socket:[", 0) == 0)
                Sockets.insert(Target.substr(8, Target.size() - 9));
        }
        std::vector<int> Ports;
        for (const char* Table : {"/net/tcp", "/net/tcp6"}) {
            std::ifstream Lines("/proc/" + std::to_string(Child) + Table);
            std::string Line;
            std::getline(Lines, Line); // the heading
            while (std::getline(Lines, Line)) {
                // sl local_address rem_address st tx_queue:rx_queue tr:when retrnsmt uid timeout
                // inode
                std::istringstream Fields(Line);
                std::string Slot, Local, Remote, State, Queues, Timer, Retransmits, Uid, Timeout,
                    Inode;
                Fields >> Slot >> Local >> Remote >> State >> Queues >> Timer >> Retransmits >>
                    Uid >> Timeout >> Inode;
                const auto PortOf = [](const std::string& Address) {
                    return std::stoi(Address.substr(Address.find(':') + 1), nullptr, 16);
                };
                if (Sockets.contains(Inode) && PortOf(Remote) == Db().Port)
                    Ports.push_back(PortOf(Local));
            }
        }
        return Ports;
    }

    /// Ends, as the server's administrator, the database sessions of the child (found by the
    /// ports it connects from). The child is held stopped meanwhile, so that it cannot finish its
    /// work between the moment the test chose and the end of its session.
    void TerminateSessionsOf(pid_t Child) {
        kill(Child, SIGSTOP);
        std::string Ports;
        for (const int Port : ServerConnectionPorts(Child))
            Ports += (Ports.empty() ? "" : ",") + std::to_string(Port);
        if (Ports.empty()) {
            kill(Child, SIGCONT);
            FAIL() << "the child holds no connection to the stand-in";
        }
        const std::string Script =
            "select pg_terminate_backend(pid) from pg_stat_activity where client_port in (" +
            Ports + ")";
        std::string Output;
        const bool Done = Admin().Run(Script, &Output);
        kill(Child, SIGCONT);
        ASSERT_TRUE(Done) << Output;
    }

    /// The query of the server processes of the child's sessions; empty when it has none.
    std::string BackendsQuery(pid_t Child) const {
        std::string Ports;
        for (const int Port : ServerConnectionPorts(Child))
            Ports += (Ports.empty() ? "" : ",") + std::to_string(Port);
        return Ports.empty()
                   ? std::string()
                   : "select \"pid\" from \"pg_stat_activity\" where \"client_port\" in (" + Ports +
                         ")";
    }

    /// The server processes of the child's sessions.
    std::vector<pid_t> BackendsOf(pid_t Child) {
        const std::string Query = BackendsQuery(Child);
        std::vector<pid_t> Pids;
        if (Query.empty())
            return Pids;
        std::istringstream Lines(ServerValue(Query));
        for (std::string Line; std::getline(Lines, Line);)
            if (!Line.empty() && Line.find_first_not_of("0123456789") == std::string::npos)
                Pids.push_back(static_cast<pid_t>(std::stol(Line)));
        return Pids;
    }

    /// Whether one of the child's own sessions waits for a lock (of that kind, when given). Other
    /// tests share the server and hold locks of their own, so the count is kept to the child's.
    bool ChildWaitsOnLock(pid_t Child, const std::string& LockType = {}) {
        std::string Ports;
        for (const int Port : ServerConnectionPorts(Child))
            Ports += (Ports.empty() ? "" : ",") + std::to_string(Port);
        if (Ports.empty())
            return false;
        const std::string Count = ServerValue(
            "select count(*) from pg_locks l join pg_stat_activity a on a.pid = l.pid where not "
            "l.granted and a.client_port in (" +
            Ports + ")" + (LockType.empty() ? "" : " and l.locktype = '" + LockType + "'"));
        return Count != "0" && Count != "<failed>";
    }

    /// Whether a server process still runs (a frozen one ends once woken and sees its client
    /// gone).
    bool BackendRuns(pid_t Backend) {
        return ServerValue("select count(*) from pg_stat_activity where pid = " +
                           std::to_string(Backend)) != "0";
    }

    /// How many sessions of the server wait on a lock, in a statement that names the table.
    int LockWaitersOn(const std::string& Table) {
        const std::string Script = "select count(*) from pg_stat_activity where wait_event_type = "
                                   "'Lock' and upper(query) like '%" +
                                   Sql("{" + Table + "}") + "%'";
        std::string Count;
        return Admin().Run(Script, &Count) && !Count.empty() &&
                       std::isdigit(static_cast<unsigned char>(Count[0]))
                   ? std::stoi(Count)
                   : 0;
    }

    /// Whether a session of the server waits on a lock, in a statement that names the table.
    bool WaitsOnLockOf(const std::string& Table) { return LockWaitersOn(Table) > 0; }

    /// The child's resident memory in KiB (0 when it is gone).
    static long ResidentKiB(pid_t Child) {
        std::ifstream Status("/proc/" + std::to_string(Child) + "/status");
        std::string Line;
        while (std::getline(Status, Line))
            if (Line.rfind("VmRSS:", 0) == 0)
                return std::stol(Line.substr(6));
        return 0;
    }

    /// Whether an unload into a workbook is under way: since the conversion started (its log
    /// line), the child, which keeps the packed rows in memory until it saves them, has grown by
    /// some 3 MB. MemoryAtStart starts at 0 and is kept between calls.
    bool WorkbookUnderWay(pid_t Child, long& MemoryAtStart) {
        if (MemoryAtStart == 0 && std::filesystem::exists(Log) &&
            ReadFile(Log).find("Start Convert") != std::string::npos)
            MemoryAtStart = ResidentKiB(Child);
        return MemoryAtStart > 0 && ResidentKiB(Child) > MemoryAtStart + 3000;
    }

    /// A session that unloads the table into Out: "Csv", or "Excel" replacing the file whole.
    std::string UnloadSession(const std::string& Table, const std::string& Kind,
                              const std::string& Out) {
        std::string Text =
            "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=" + Kind +
            "\nSourceSchema=" + Db().User + "\nSourceTable=" + Sql("{" + Table + "}") +
            "\nDestFile=" + Out + "\n";
        if (Kind == "Csv")
            return Text + "Encoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                          "FileType=csv\n";
        return Text + "SheetName=Rows\nRecordLimit=1048576\nReplaceExistFile=-1\n";
    }

    /// No file of the test's folder is an unfinished output (a writer's ".tmp", or a workbook's
    /// hidden temporary ".<name>.XXXXXX").
    void ExpectNoUnfinishedFiles(const std::string& Folder) {
        for (const auto& Entry : std::filesystem::recursive_directory_iterator(Folder)) {
            const std::string Name = Entry.path().filename().string();
            EXPECT_NE(Entry.path().extension(), ".tmp") << Entry.path();
            EXPECT_FALSE(Name.size() > 1 && Name[0] == '.' &&
                         Name.find(".xlsx.") != std::string::npos)
                << Entry.path();
        }
    }

    /// psql as the server's administrator, as "standin-db psql DIR -d SID" runs it (the cluster's
    /// owner over its socket) without the script's own start-up, which a test that reads the server
    /// many times pays on each read. Root takes the owner's identity with setpriv, which opens no
    /// login session (runuser's costs each read a few tenths of a second on a busy machine).
    std::string AdminPsql() const {
        struct stat Data {};
        const passwd* Owner =
            ::stat((Db().Dir + "/data").c_str(), &Data) == 0 ? ::getpwuid(Data.st_uid) : nullptr;
        std::ifstream PortFile(Db().Dir + "/port");
        std::string Port;
        std::getline(PortFile, Port);
        while (!Port.empty() && std::isspace(static_cast<unsigned char>(Port.back())))
            Port.pop_back();
        if (Owner == nullptr || Port.empty())
            return Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") + " psql " +
                   Quote(Db().Dir) + " -d " + Quote(Db().Sid);
        const std::string User = Owner->pw_name;
        const std::string Psql = testsupport::PsqlProgram() + " -X -h " +
                                 Quote(Db().Dir + "/socket") + " -p " + Quote(Port) + " -U " +
                                 Quote(User) + " -d " + Quote(Db().Sid);
        return ::geteuid() == 0 && Data.st_uid != 0
                   ? "cd / && setpriv --reuid=" + Quote(User) +
                         " --regid=" + std::to_string(Owner->pw_gid) +
                         " --init-groups --reset-env " + Psql
                   : "cd / && " + Psql;
    }

    /// The administrator's psql session of the test (AdminPsql's), started by its first step and
    /// kept for the others.
    testsupport::TKeptPsql& Admin() const {
        if (!Admin_)
            Admin_ = std::make_unique<testsupport::TKeptPsql>(AdminPsql());
        return *Admin_;
    }

    /// The first value of a query run on the server by its administrator (the server's own SQL
    /// and catalogue), read by psql.
    std::string ServerValue(const std::string& Query) const {
        std::string Text;
        if (!Admin().Run(Query, &Text))
            return "<failed>";
        while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' '))
            Text.pop_back();
        return Text;
    }

    /// Runs the script on the server as its administrator (the server's own SQL).
    void RunServerScript(const std::string& Script) {
        std::string Output;
        ASSERT_TRUE(Admin().RunScript(Script, &Output)) << Script << "\n" << Output;
    }

    /// Fills the table with Count rows on the server side.
    void FillTable(const std::string& Table, long Count) {
        RunServerScript("insert into \"" + Db().User + "\".\"" + Sql("{" + Table + "}") +
                        "\" select g, 'n' || g from generate_series(1, " + std::to_string(Count) +
                        ") g");
        ASSERT_EQ(CountRows(Table), Count);
    }

    /// Runs the script as the stand-in's administrator; the test fails when psql does.
    void RunAsAdministrator(const std::string& Script) {
        std::string Output;
        ASSERT_TRUE(Admin().RunScript(Script, &Output)) << Output;
    }

    /// A server-side stall: the insert of Table's row whose ID is Id waits, within the load's
    /// statement (or, AtCommit, within the commit of its transaction), for the advisory lock that
    /// HoldStall takes in the test's session, until ReleaseStall. Gives the lock's key.
    long StallInsertOf(const std::string& Table, long Id, bool AtCommit = false) {
        const long Key =
            static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF);
        const std::string Name = "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
        const std::string Function =
            "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "_STALL\"";
        RunAsAdministrator("create or replace function " + Function +
                           "() returns trigger language plpgsql as $f$ begin perform "
                           "pg_advisory_lock(" +
                           std::to_string(Key) + "); perform pg_advisory_unlock(" +
                           std::to_string(Key) + "); return new; end $f$; " +
                           (AtCommit ? "create constraint trigger stall after insert on " + Name +
                                           " deferrable initially deferred"
                                     : "create trigger stall before insert on " + Name) +
                           " for each row when (new.\"ID\" = " + std::to_string(Id) +
                           ") execute function " + Function + "()");
        return Key;
    }
    void HoldStall(long Key) {
        if (AdministratorHoldsStalls) {
            ASSERT_EQ(ServerValue("select pg_try_advisory_lock(" + std::to_string(Key) + ")"), "t");
            return;
        }
        ASSERT_EQ(Value("select case when \"pg_try_advisory_lock\"(" + std::to_string(Key) +
                        ") then 1 else 0 end from dual"),
                  "1");
    }
    void ReleaseStall(long Key) {
        if (AdministratorHoldsStalls) {
            ServerValue("select pg_advisory_unlock(" + std::to_string(Key) + ")");
            return;
        }
        Value("select case when \"pg_advisory_unlock\"(" + std::to_string(Key) +
              ") then 1 else 0 end from dual");
    }
    /// Whether the stalls are held, and looked at, in the administrator's session rather than the
    /// test's own: a suite whose rows need no session of the test's user saves its logon.
    bool AdministratorHoldsStalls = false;
    /// How a test ends a run it holds at a stall: SIGKILL, its database sessions ended, a stop
    /// (SIGINT) or an act of the test's own.
    enum class THeldRunEnd { Kill, SessionEnded, Stop, Act };

    /// Ends Run, held at the stall of Key (or not held: then killed), as End says, and releases
    /// the stall: after the kill has ended the run, after the sessions were ended or Act done so
    /// that the run meets that at once, and after a stop's end, which must not wait for the
    /// stall. Taken gets how long a stop took. Gives the exit status.
    int EndHeldRun(pid_t Run, bool Held, long Key, THeldRunEnd End,
                   std::chrono::steady_clock::duration& Taken,
                   const std::function<void()>& Act = {}) {
        if (!Held || End == THeldRunEnd::Kill) {
            kill(Run, SIGKILL);
            const int Exit = Wait(Run);
            ReleaseStall(Key);
            return Exit;
        }
        if (End == THeldRunEnd::Stop) {
            const int Exit = StopAndWait(Run, SIGINT, Taken);
            ReleaseStall(Key);
            return Exit;
        }
        if (End == THeldRunEnd::SessionEnded)
            TerminateSessionsOf(Run);
        else
            Act();
        ReleaseStall(Key);
        return Wait(Run);
    }

    /// Whether a session waits in the stall of that key.
    bool WaitsInStall(long Key) {
        const std::string Query =
            "select count(*) from \"pg_locks\" where \"locktype\" = 'advisory' and not "
            "\"granted\" and \"objid\" = " +
            std::to_string(Key);
        if (AdministratorHoldsStalls) {
            const std::string Count = ServerValue(Query);
            return Count != "0" && Count != "<failed>";
        }
        return Value(Query) != "0";
    }

    /// The user's table made by the server's administrator, as the user's own session would
    /// make it (the Oracle statement rewritten as the connection rewrites it), after the table of
    /// that name is dropped, and given to the user; Then runs in the same script. One psql
    /// statement for a table a test would otherwise make, fill and arm over a logon of its own.
    void MakeTableAsAdministrator(const std::string& Table, const std::string& Columns,
                                  const std::string& Then = "") {
        const std::string Name = "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
        RunAsAdministrator(
            "drop table if exists " + Name + " cascade; " +
            db::RewriteOracleSql("create table " + Name + " (" + Columns + ")").ServerSql +
            "; alter table " + Name + " owner to \"" + Db().User + "\"; " + Then);
    }

    /// The bad-row file goes to the user's data folder; a ".csv" source's one ends in ".txt".
    std::string BadFile(const std::string& SourceBase) const {
        return (Home.DataHome() / "Kestrova" / (SourceBase + "_bad.txt")).string();
    }

    /// The log's counts add up and are what the table holds.
    void ExpectTrueCounts(const std::string& LogText, const std::string& Table) {
        const TLoggedCounts Counts = CountsIn(LogText);
        ASSERT_TRUE(Counts.Found) << LogText;
        EXPECT_EQ(Counts.Read,
                  Counts.Loaded + Counts.Rejected + Counts.NotLoaded + Counts.Uncertain)
            << LogText;
        // Rows of a commit with an unknown outcome are in the table, or not, all together.
        const long Held = CountRows(Table);
        EXPECT_TRUE(Held == Counts.Loaded || Held == Counts.Loaded + Counts.Uncertain)
            << Held << " rows in the table\n"
            << LogText;
    }

    ScopedUserHome Home;
    ScopedEnv NoPasswordVariable{CmdLinePasswordVariable, std::nullopt};
    TempDir Dir;
    std::string Log = Dir.File("run.log");
    mutable std::unique_ptr<testsupport::TKeptPsql> Admin_;
};

} // namespace runfaults
