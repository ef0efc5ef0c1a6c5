// Guards that every wait of a command-line run ends on a stop: one table of the points where a run
// of the built KestrovaCmd blocks, each held by a means the test controls (a FIFO it does not
// open, a FIFO it opens and never reads, a lock it holds, a commit that waits on its lock), times
// the three stop signals. Each case checks the end within 2 s of the signal, the exit status, the
// stop line and, for a load, that the table holds what the log says was loaded.
#include "tests/app/CuttingProxy.h"
#include "tests/app/RunFaultsFixture.h"
#include "tests/app/SshLogonFixture.h"

#include <sys/ioctl.h>
#include <sys/stat.h>

#include <optional>
#include <thread>

using namespace runfaults;

namespace {

using Clock = std::chrono::steady_clock;

/// A run held at its point and then stopped by the signal named SignalText ended with Expected
/// within 2 s, and its log says the stop, with no failure beside it.
void ExpectStoppedInTime(int Exit, int Expected, Clock::duration Taken, const std::string& LogText,
                         const std::string& SignalText) {
    EXPECT_EQ(Exit, Expected) << LogText;
    EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
    EXPECT_GE(LinesContaining(LogText, "Stopped by " + SignalText), 1) << LogText;
    // The statement the stop cancelled is the stop itself, not a failure told beside it.
    EXPECT_EQ(LinesContaining(LogText, "ORA-01013"), 0) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "failed while converting"), 0) << LogText;
}

enum class TPoint {
    FifoWithoutReader,
    ReaderThatNeverReads,
    RowLockOfTheTest,
    TableLockOfTheTest,
    CommitWaitingOnALock,
    StalledHttpBody,
    TricklingHttpBody,
    LogFifoWithoutReader,
    LogFifoReaderThatNeverReads,
    LogFifoWithAReader,
    BigValueToASlowServer,
    UpdateCheckAfterTheRun
};

/// Serves /stall (the header and the first rows of a body announced much longer, then nothing)
/// and /trickle (the same, then a byte every tenth of a second), and every path under them; each
/// writes "<first part of the path>.held" into the folder once its first rows are sent. HEAD gets
/// the headers only.
const char* const HoldingServer = R"PY(
import http.server, os, sys, time
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/csv")
        self.send_header("Content-Length", "1000000")
        self.end_headers()
        if self.command == "HEAD":
            return
        self.wfile.write(b"ID,NAME\n1,n1\n2,n2\n")
        self.wfile.flush()
        first = self.path.strip("/").split("/")[0].split("?")[0]
        with open(os.path.join(sys.argv[1], first + ".held"), "w"):
            pass
        try:
            while True:
                time.sleep(0.1)
                if self.path == "/trickle":
                    self.wfile.write(b"3")
                    self.wfile.flush()
        except OSError:
            pass  # the run has gone
    do_HEAD = do_GET
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

class StopBlockingPointsDbTest : public RunFaultsDbTest {
protected:
    /// An unload of Table into Out (CSV).
    std::string UnloadSession(const std::string& Table, const std::string& Out) {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nSourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{" + Table + "}") + "\nDestFile=" + Out +
               "\nDestType=Csv\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
               "FileType=csv\n";
    }

    bool LogSays(const std::string& Text) const {
        return std::filesystem::exists(Log) && ReadFile(Log).find(Text) != std::string::npos;
    }

    /// Starts a load of 21,000 rows into HELD whose 15,000th insert (with AtCommit, the commit
    /// after it) waits on the lock Stall, taken first. Whether the run reached that wait.
    bool StartLoadHeldAtInsert(long& Stall, pid_t& Child, bool AtCommit) {
        Stall = StallInsertOf("HELD", 15000, AtCommit);
        WriteFile(Dir.File("held.csv"), NumberedCsv(21000));
        WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("held.csv"), "HELD", 0));
        HoldStall(Stall);
        Child = Start(Args("l.ldr"));
        return WaitUntil(
            Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
    }
};

namespace {

/// One point where a run blocks, and how the test names it.
struct TStopBlockingPoint {
    TPoint Point;
    const char* Name;
    const char* Said;
};

void PrintTo(const TStopBlockingPoint& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TStopBlockingPoint StopBlockingPoints[] = {
    {TPoint::FifoWithoutReader, "FifoWithoutReader", "a FIFO without a reader"},
    {TPoint::ReaderThatNeverReads, "ReaderThatNeverReads", "a FIFO whose reader never reads"},
    {TPoint::RowLockOfTheTest, "RowLockOfTheTest", "an insert waiting on a row the test holds"},
    {TPoint::TableLockOfTheTest, "TableLockOfTheTest",
     "an unload's first read waiting on a table the test holds"},
    {TPoint::CommitWaitingOnALock, "CommitWaitingOnALock",
     "a commit waiting on a lock the test holds"},
    {TPoint::StalledHttpBody, "StalledHttpBody", "a web source whose server stalls"},
    {TPoint::TricklingHttpBody, "TricklingHttpBody", "a web source whose server trickles"},
    {TPoint::LogFifoWithoutReader, "LogFifoWithoutReader", "a log that is a FIFO without a reader"},
    {TPoint::LogFifoReaderThatNeverReads, "LogFifoReaderThatNeverReads",
     "a log that is a FIFO whose reader never reads"},
    {TPoint::LogFifoWithAReader, "LogFifoWithAReader",
     "an insert waiting on a row the test holds, its log a FIFO read to its end"},
    {TPoint::BigValueToASlowServer, "BigValueToASlowServer",
     "one big value sent to a server that reads slowly"},
    {TPoint::UpdateCheckAfterTheRun, "UpdateCheckAfterTheRun",
     "the update check after the run, its site stalling"},
};

/// One test per point, so that ctest runs them side by side and times each.
class StopBlockingPointDbTest : public StopBlockingPointsDbTest,
                                public testing::WithParamInterface<TStopBlockingPoint> {};

} // namespace

TEST_P(StopBlockingPointDbTest, EveryWaitEndsOnEveryStopSignal) {
    const TPoint Point = GetParam().Point;
    const char* const PointName = GetParam().Said;
    // Only the points that unload or reach the web server need the big table or the server.
    const bool Unloads =
        Point == TPoint::FifoWithoutReader || Point == TPoint::ReaderThatNeverReads ||
        Point == TPoint::TableLockOfTheTest || Point == TPoint::LogFifoWithoutReader ||
        Point == TPoint::LogFifoReaderThatNeverReads || Point == TPoint::UpdateCheckAfterTheRun;
    const bool Serves = Point == TPoint::StalledHttpBody || Point == TPoint::TricklingHttpBody ||
                        Point == TPoint::UpdateCheckAfterTheRun;
    TempDir Served;
    std::optional<testsupport::PythonHttpServer> Web;
    if (Serves) {
        Web.emplace(HoldingServer, Served.Path().string());
        ASSERT_FALSE(Web->Base().empty());
    }
    const std::pair<int, const char*> Signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    // Only a reader that never reads needs rows past what the pipe and the writer's buffers
    // take; the other unloads wait before their rows or unload them whole.
    const long Unloaded = Point == TPoint::ReaderThatNeverReads ? 200000 : 2000;
    if (Unloads) {
        CreateTable("UNLOADED");
        FillTable("UNLOADED", Unloaded);
    }
    for (const auto& [Signal, SignalText] : Signals) {
        SCOPED_TRACE(std::string(PointName) + ", " + SignalText);
        std::filesystem::remove(Log);
        const std::string Pipe = Dir.File("out.csv");
        std::filesystem::remove(Pipe);
        int Reader = -1;
        long Stall = 0;
        bool Load = false;
        pid_t Child = -1;
        bool Held = false;
        // Where the run's lines go: its log, or the standard error stream where the log is
        // the FIFO.
        std::string Lines = Log;
        int Expected = ExitItemsFailed;
        // The test's reader of a log that is a FIFO, reading it to its end as cat would.
        std::string Read;
        std::thread LogReader;
        std::unique_ptr<CuttingProxy> Proxy;
        const std::string Conf = (Home.DataHome() / "Kestrova" / "conf.ini").string();
        switch (Point) {
        case TPoint::FifoWithoutReader:
        case TPoint::ReaderThatNeverReads: {
            ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
            WriteFile(Dir.File("u.uld"), UnloadSession("UNLOADED", Pipe));
            Child = Start(Args("u.uld"));
            Held = WaitUntil(Child, [&] { return LogSays("Waiting for a program to read"); });
            if (Held && Point == TPoint::ReaderThatNeverReads) {
                Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK);
                // Held once the pipe is full: the run's next write has no room.
                const int Capacity = ::fcntl(Reader, F_GETPIPE_SZ);
                Held = Reader >= 0 && WaitUntil(Child, [&] {
                           int Queued = 0;
                           return ::ioctl(Reader, FIONREAD, &Queued) == 0 && Queued >= Capacity;
                       });
            }
            break;
        }
        case TPoint::RowLockOfTheTest:
        case TPoint::LogFifoWithAReader: {
            Load = true;
            DropTable("HELD");
            Exec("create table {HELD} (ID NUMBER(10) primary key, NAME VARCHAR2(10))");
            WriteFile(Dir.File("held.csv"), NumberedCsv(200));
            WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("held.csv"), "HELD", 0));
            Conn.StartTransaction();
            Exec("insert into {HELD} values (50, 'held')");
            std::vector<std::string> Arguments = Args("l.ldr");
            if (Point == TPoint::LogFifoWithAReader) {
                // Each line of the run reaches the reader: a log closed after its first line
                // ended the reader, and the run then waited for another one.
                ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
                Arguments[1] = "logfile=" + Pipe;
                LogReader = std::thread([&Read, Pipe] { Read = ReadAll(Pipe); });
            }
            Child = Start(Arguments);
            // This run's insert, not another test's wait on the shared server.
            Held = WaitUntil(
                Child,
                [&] {
                    const std::string Count =
                        ServerValue("select count(*) from pg_stat_activity where wait_event_type "
                                    "= 'Lock' and position('" +
                                    Sql("{HELD}") + "' in query) > 0");
                    return Count != "0" && Count != "<failed>";
                },
                HeldPointPause);
            break;
        }
        case TPoint::TableLockOfTheTest: {
            // The source is sampled while the item is prepared: the stop comes before the
            // item has its reader.
            WriteFile(Dir.File("u.uld"), UnloadSession("UNLOADED", Dir.File("out3.csv")));
            Conn.StartTransaction();
            Exec("lock table {UNLOADED} in access exclusive mode");
            Child = Start(Args("u.uld"));
            Held = WaitUntil(
                Child, [&] { return ChildWaitsOnLock(Child, "relation"); }, HeldPointPause);
            break;
        }
        case TPoint::CommitWaitingOnALock: {
            Load = true;
            CreateTable("HELD");
            Held = StartLoadHeldAtInsert(Stall, Child, /*AtCommit=*/true);
            break;
        }
        case TPoint::StalledHttpBody:
        case TPoint::TricklingHttpBody: {
            Load = true;
            CreateTable("HELD");
            const std::string Path = Point == TPoint::StalledHttpBody ? "stall" : "trickle";
            const std::string Marker = Served.File(Path + ".held");
            std::filesystem::remove(Marker);
            std::string Session = LoadSession(Dir.File("web.csv"), "HELD", 0);
            Session += "SourceUrl=" + Web->Base() + "/" + Path + "\n";
            WriteFile(Dir.File("l.ldr"), Session);
            Child = Start(Args("l.ldr"));
            Held = WaitUntil(Child, [&] { return std::filesystem::exists(Marker); });
            break;
        }
        case TPoint::BigValueToASlowServer: {
            // A value of many pieces, sent at 2 MB a second: the stop came only once all of it
            // was sent, 13 s for one of 200 MB.
            Load = true;
            DropTable("HELD");
            Exec("create table {HELD} (ID NUMBER(10), NAME CLOB)");
            WriteFile(Dir.File("big.csv"), "ID,NAME\n1," + std::string(12 << 20, 'v') + "\n");
            std::string Session = LoadSession(Dir.File("big.csv"), "HELD", 0);
            Session.replace(Session.find("VARCHAR2(10)"), 12, "CLOB");
            WriteFile(Dir.File("l.ldr"), Session);
            Proxy = std::make_unique<CuttingProxy>(Db().Port, /*Database=*/true);
            Proxy->PaceClient(2 << 20);
            std::vector<std::string> Arguments = Args("l.ldr");
            Arguments.back() =
                "oracle_database=127.0.0.1:" + std::to_string(Proxy->Port()) + ":" + Db().Sid;
            Child = Start(Arguments);
            // Held once the value is on its way.
            Held = WaitUntil(Child, [&] { return Proxy->ClientBytes() > (2 << 20); });
            break;
        }
        case TPoint::UpdateCheckAfterTheRun: {
            // A stop during the check was not seen: the run ended 0, without a stop line,
            // once the check timed out.
            std::filesystem::create_directories(std::filesystem::path(Conf).parent_path());
            WriteFile(Conf, "[App]\nCmdLineCheckUpdate=1\nNotNotifyUpdate=False\n"
                            "CheckUpdateDate=20200101\nWebSite=" +
                                Web->Base() + "/stall/\n");
            const std::string Marker = Served.File("stall.held");
            std::filesystem::remove(Marker);
            WriteFile(Dir.File("u.uld"), UnloadSession("UNLOADED", Dir.File("out4.csv")));
            Child = Start(Args("u.uld"));
            Held = WaitUntil(Child, [&] { return std::filesystem::exists(Marker); });
            break;
        }
        case TPoint::LogFifoWithoutReader:
        case TPoint::LogFifoReaderThatNeverReads: {
            ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
            Lines = Dir.File("stderr.txt");
            std::filesystem::remove(Lines);
            // A log that cannot take every line fails the run, whatever ended it.
            Expected = ExitRunFailed;
            WriteFile(Dir.File("u.uld"), UnloadSession("UNLOADED", Dir.File("out2.csv")));
            std::vector<std::string> Arguments = Args("u.uld");
            Arguments[1] = "logfile=" + Pipe;
            if (Point == TPoint::LogFifoReaderThatNeverReads) {
                // The test's reader, and the pipe filled by the test: no line has room.
                Reader = ::open(Pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                const int Filler = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                ASSERT_GE(Filler, 0);
                const std::string Block(4096, 'x');
                while (::write(Filler, Block.data(), Block.size()) > 0) {
                }
                ::close(Filler);
            }
            Child = Start(Arguments, "exec 2>" + Quote(Lines) + "; ");
            const std::string Fd = "/proc/" + std::to_string(Child) + "/fd";
            Held = WaitUntil(Child, [&] {
                if (Point == TPoint::LogFifoWithoutReader)
                    return std::filesystem::exists(Lines) &&
                           ReadFile(Lines).find("Waiting for a program to read the log") !=
                               std::string::npos;
                // Held while the run (the program itself, not the shell that starts it) has
                // the full pipe open for its line. KestrovaCmd starts the program proper
                // beside it in its place: either is the run.
                std::error_code Error;
                if (std::filesystem::read_symlink("/proc/" + std::to_string(Child) + "/exe", Error)
                        .parent_path() != std::filesystem::path(KESTROVA_CMD_PROGRAM).parent_path())
                    return false;
                for (const auto& Entry : std::filesystem::directory_iterator(Fd, Error))
                    if (std::filesystem::read_symlink(Entry.path(), Error) == Pipe)
                        return true;
                return false;
            });
            break;
        }
        }
        Clock::duration Taken{};
        const int Exit = StopAndWait(Child, Held ? Signal : SIGKILL, Taken);
        if (Reader >= 0)
            ::close(Reader);
        if (LogReader.joinable()) {
            // A reader still waiting (the run killed before it opened the log) is let go.
            const int Unblock = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (Unblock >= 0)
                ::close(Unblock);
            LogReader.join();
        }
        if (Point == TPoint::RowLockOfTheTest || Point == TPoint::TableLockOfTheTest ||
            Point == TPoint::LogFifoWithAReader)
            Conn.Rollback();
        if (Stall != 0)
            ReleaseStall(Stall);
        Proxy.reset();
        std::filesystem::remove(Conf);
        const std::string LogText = Point == TPoint::LogFifoWithAReader ? Read : ReadFile(Lines);

        ASSERT_TRUE(Held) << LogText;
        ExpectStoppedInTime(Exit, Expected, Taken, LogText, SignalText);
        if (Load)
            ExpectTrueCounts(LogText, "HELD");
        else if (Point == TPoint::TableLockOfTheTest)
            EXPECT_FALSE(std::filesystem::exists(Dir.File("out3.csv")));
        else if (Point == TPoint::UpdateCheckAfterTheRun)
            EXPECT_EQ(
                LinesContaining(LogText, "Total Convert Records: " + std::to_string(Unloaded)), 1)
                << LogText;
        else
            EXPECT_TRUE(std::filesystem::is_fifo(Pipe));
        if (Point == TPoint::LogFifoWithAReader)
            EXPECT_TRUE(std::filesystem::is_fifo(Pipe));
    }
}

INSTANTIATE_TEST_SUITE_P(Points, StopBlockingPointDbTest, testing::ValuesIn(StopBlockingPoints),
                         [](const testing::TestParamInfo<TStopBlockingPoint>& Info) {
                             return std::string(Info.param.Name);
                         });

enum class TSshPoint { Connect, Authentication, Transfer, TransferInFlight };

/// Whether a TCP connection of the child to another port than Except has bytes the receiver has
/// no room for: the run's connection to its tunnel, once the tunnel no longer reads it.
bool SendsWithoutRoom(pid_t Child, int Except) {
    std::set<std::string> Sockets;
    std::error_code Error;
    for (const auto& Entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(Child) + "/fd", Error)) {
        const std::string Target = std::filesystem::read_symlink(Entry.path(), Error).string();
        if (Target.rfind("socket:[", 0) == 0)
            Sockets.insert(Target.substr(8, Target.size() - 9));
    }
    std::ifstream Lines("/proc/" + std::to_string(Child) + "/net/tcp");
    std::string Line;
    std::getline(Lines, Line); // the heading
    while (std::getline(Lines, Line)) {
        std::istringstream Fields(Line);
        std::string Slot, Local, Remote, State, Queues, Timer, Retransmits, Uid, Timeout, Inode;
        Fields >> Slot >> Local >> Remote >> State >> Queues >> Timer >> Retransmits >> Uid >>
            Timeout >> Inode;
        if (!Sockets.contains(Inode) ||
            std::stoi(Remote.substr(Remote.find(':') + 1), nullptr, 16) == Except)
            continue;
        // On the loopback, bytes stay unacknowledged only while the receiver's window is shut.
        if (std::stol(Queues.substr(0, Queues.find(':')), nullptr, 16) > 0)
            return true;
    }
    return false;
}

class StopBlockingSshPointsDbTest : public SshLogonCmdDbTest {};

/// The waits of a logon and a load through SSH on a server that stopped answering: its listener
/// frozen (the connection taken by the kernel, never greeted), its answers kept by a proxy of the
/// test once the keys are agreed (the client waiting in its authentication), its session
/// processes frozen while the load's insert waits on a lock the test holds.
TEST_F(StopBlockingSshPointsDbTest, EveryWaitOnAFrozenSshServerEndsOnEveryStopSignal) {
    const std::pair<TSshPoint, const char*> Points[] = {
        {TSshPoint::Connect, "a frozen SSH listener at connect"},
        {TSshPoint::Authentication, "an SSH server silent from its authentication on"},
        {TSshPoint::Transfer, "SSH session processes frozen during the load"},
        {TSshPoint::TransferInFlight,
         "SSH session processes frozen while the load's rows are on their way"},
    };
    const std::pair<int, const char*> Signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    const std::string Trusted =
        Sshd.Server->KnownHostsName() + " " + Sshd.Server->PublicKey() + "\n";
    for (const auto& [Point, PointName] : Points)
        for (const auto& [Signal, SignalText] : Signals) {
            SCOPED_TRACE(std::string(PointName) + ", " + SignalText);
            CreateTable("THROUGH");
            std::filesystem::remove(Log);
            WriteFile(KnownHosts(), Trusted);
            std::unique_ptr<CuttingProxy> Proxy;
            db::Connection Locker;
            pid_t Child = -1;
            bool Held = false;
            long Stall = 0;
            switch (Point) {
            case TSshPoint::Connect:
                Sshd.Server->FreezeListener(true);
                Child = Start({"session=" + SshSession("frozen", 1, "THROUGH", Db().Password),
                               "logfile=" + Log});
                Held = WaitUntil(Child, [&] { return Sshd.Server->WaitingConnections() > 0; });
                break;
            case TSshPoint::Authentication:
                Proxy = std::make_unique<CuttingProxy>(Sshd.Server->Port(), /*Database=*/false);
                Proxy->FreezeAfterKeyExchange();
                WriteFile(KnownHosts(), "[127.0.0.1]:" + std::to_string(Proxy->Port()) + " " +
                                            Sshd.Server->PublicKey() + "\n");
                Child = Start(
                    {"session=" + SshSession("frozen", 1, "THROUGH", Db().Password, Proxy->Port()),
                     "logfile=" + Log});
                Held = WaitUntil(Child, [&] { return Proxy->Frozen(); });
                break;
            case TSshPoint::TransferInFlight: {
                // The server holds the COPY at its first row until the sessions are frozen; then
                // the tunnel's window shuts and the run's own connection to it fills. The tunnel
                // waited in its write for the SSH answer time (10-15 s), and the stop with it.
                const std::string Load = WideLoad("THROUGH", 12000);
                Stall = StallInsertOf("THROUGH", 1);
                HoldStall(Stall);
                Child =
                    Start({"session=" + SshSession("frozen", 1, "THROUGH", Db().Password, 0, Load),
                           "logfile=" + Log});
                Held = WaitUntil(Child, [&] { return WaitsInStall(Stall); }) &&
                       Sshd.Server->FreezeSessions(true) > 0;
                ReleaseStall(Stall);
                Held = Held && WaitUntil(Child, [&] {
                           return SendsWithoutRoom(Child, Sshd.Server->Port());
                       });
                break;
            }
            case TSshPoint::Transfer:
                Logon(Locker, Db().User, Db().Password);
                Locker.StartTransaction();
                Locker.ExecSQL(Sql("lock table {THROUGH} in exclusive mode"));
                Child = Start({"session=" + SshSession("frozen", 1, "THROUGH", Db().Password),
                               "logfile=" + Log});
                Held = WaitUntil(Child, [&] { return WaitsOnLockOf("THROUGH"); }) &&
                       Sshd.Server->FreezeSessions(true) > 0;
                break;
            }
            std::chrono::steady_clock::duration Taken{};
            const int Exit = StopAndWait(Child, Held ? Signal : SIGKILL, Taken);
            Sshd.Server->FreezeListener(false);
            Sshd.Server->FreezeSessions(false);
            if (Locker.Connected())
                Locker.Rollback();
            Proxy.reset();
            const std::string LogText = ReadFile(Log);

            ASSERT_TRUE(Held) << LogText;
            ExpectStoppedInTime(Exit, ExitItemsFailed, Taken, LogText, SignalText);
            ExpectTrueCounts(LogText, "THROUGH");
            EXPECT_EQ(CountRows("THROUGH"), 0);
        }
}

/// How long the SSH server is given for each answer: its own 15 s, or a network timeout the user
/// set below that.
struct TSshAnswerTime {
    const char* Name;
    /// KESTROVA_NETWORK_TIMEOUT for the run; empty: not set.
    const char* NetworkTimeout;
    int Seconds;
};

void PrintTo(const TSshAnswerTime& Row, std::ostream* Out) {
    *Out << Row.Name;
}

const TSshAnswerTime SshAnswerTimes[] = {
    {"Default", "", 15},
    {"NetworkTimeoutBelowIt", "2", 2},
};

class SilentSshAuthenticationDbTest : public StopBlockingSshPointsDbTest,
                                      public testing::WithParamInterface<TSshAnswerTime> {};

/// An SSH server that stops answering once the keys are agreed is, after the SSH answer time,
/// told as a timeout of the authentication, not as a refused password.
TEST_P(SilentSshAuthenticationDbTest, ASilentAuthenticationIsToldAsATimeout) {
    const TSshAnswerTime& Row = GetParam();
    CreateTable("THROUGH");
    CuttingProxy Proxy(Sshd.Server->Port(), /*Database=*/false);
    Proxy.FreezeAfterKeyExchange();
    WriteFile(KnownHosts(), "[127.0.0.1]:" + std::to_string(Proxy.Port()) + " " +
                                Sshd.Server->PublicKey() + "\n");
    const pid_t Child =
        Start({"session=" + SshSession("silent", 1, "THROUGH", Db().Password, Proxy.Port()),
               "logfile=" + Log},
              *Row.NetworkTimeout ? std::string("KESTROVA_NETWORK_TIMEOUT=") + Row.NetworkTimeout +
                                        "; export KESTROVA_NETWORK_TIMEOUT; "
                                  : std::string());
    const int Exit = ExitSoonAfterTheFreeze(Child, [&] { return Proxy.Frozen(); });
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitRunFailed) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "SSH authentication of user \"" +
                                           std::string(sshtest::TestUser) +
                                           "\" at 127.0.0.1:" + std::to_string(Proxy.Port()) +
                                           " timed out: the SSH server gave no answer within " +
                                           std::to_string(Row.Seconds) + " seconds."),
              1)
        << LogText;
    EXPECT_EQ(LogText.find("access denied"), std::string::npos) << LogText;
    EXPECT_EQ(CountRows("THROUGH"), 0);
}

INSTANTIATE_TEST_SUITE_P(AnswerTimes, SilentSshAuthenticationDbTest,
                         testing::ValuesIn(SshAnswerTimes),
                         [](const testing::TestParamInfo<TSshAnswerTime>& Info) {
                             return std::string(Info.param.Name);
                         });

enum class TServerPoint { Logon, Copy, Commit, CursorFetch };

/// The waits on a database server process that stopped answering: at the logon (a proxy of the
/// test passes the start of it and nothing more), and frozen (SIGSTOP) in a COPY of a load, in its
/// commit and in an unload's cursor fetch, each first held by the test on an advisory lock the
/// statement waits for.
TEST_F(StopBlockingPointsDbTest, EveryWaitOnAFrozenServerEndsOnEveryStopSignal) {
    const std::pair<TServerPoint, const char*> Points[] = {
        {TServerPoint::Logon, "a server silent at the logon"},
        {TServerPoint::Copy, "a server process frozen in a COPY"},
        {TServerPoint::Commit, "a server process frozen in a commit"},
        {TServerPoint::CursorFetch, "a server process frozen in a cursor fetch"},
    };
    const std::pair<int, const char*> Signals[] = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    CreateTable("FETCHED");
    FillTable("FETCHED", 30000);
    const long FetchKey =
        static_cast<long>(std::hash<std::string>{}(Sql("{FETCHED}")) & 0x3FFFFFFF);
    for (const auto& [Point, PointName] : Points)
        for (const auto& [Signal, SignalText] : Signals) {
            SCOPED_TRACE(std::string(PointName) + ", " + SignalText);
            std::filesystem::remove(Log);
            std::unique_ptr<CuttingProxy> Proxy;
            long Stall = 0;
            bool Load = true;
            const std::string Out = Dir.File("fetched.csv");
            WriteFile(Out, "earlier\n");
            pid_t Child = -1;
            bool Held = false;
            CreateTable("HELD");
            switch (Point) {
            case TServerPoint::Logon: {
                Proxy = std::make_unique<CuttingProxy>(Db().Port, /*Database=*/true);
                Proxy->FreezeAfter(1);
                WriteFile(Dir.File("held.csv"), NumberedCsv(10));
                WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("held.csv"), "HELD", 0));
                std::vector<std::string> Arguments = Args("l.ldr");
                Arguments.back() =
                    "oracle_database=127.0.0.1:" + std::to_string(Proxy->Port()) + ":" + Db().Sid;
                Child = Start(Arguments);
                Held = WaitUntil(Child, [&] { return Proxy->Frozen(); });
                break;
            }
            case TServerPoint::Copy:
            case TServerPoint::Commit:
                Held = StartLoadHeldAtInsert(Stall, Child,
                                             /*AtCommit=*/Point == TServerPoint::Commit);
                break;
            case TServerPoint::CursorFetch:
                // The row 20,000 waits for the lock, in a fetch after the first.
                Load = false;
                Stall = FetchKey;
                HoldStall(Stall);
                WriteFile(
                    Dir.File("q.uld"),
                    "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
                    "Sql=" +
                        Sql("select ID, NAME from {FETCHED} where ID <> 20000 or (select "
                            "count(*) from (select pg_advisory_lock(" +
                            std::to_string(FetchKey) + ")) s) = 1 order by ID") +
                        "\nDestFile=" + Out +
                        "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                        "FileType=csv\n");
                Child = Start(Args("q.uld"));
                Held = WaitUntil(
                    Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
                break;
            }
            // Frozen where it waits; the lock let go, only the freeze holds it.
            std::vector<pid_t> Backends =
                Held && Point != TServerPoint::Logon ? BackendsOf(Child) : std::vector<pid_t>{};
            for (const pid_t Backend : Backends)
                kill(Backend, SIGSTOP);
            if (Stall != 0)
                ReleaseStall(Stall);
            Clock::duration Taken{};
            const bool Frozen = Point == TServerPoint::Logon || !Backends.empty();
            const int Exit = StopAndWait(Child, Held && Frozen ? Signal : SIGKILL, Taken);
            for (const pid_t Backend : Backends)
                kill(Backend, SIGCONT);
            // Woken, a server process finds its client gone and undoes its transaction.
            for (const pid_t Backend : Backends)
                testsupport::WaitFor([&] { return !BackendRuns(Backend); });
            Proxy.reset();
            const std::string LogText = ReadFile(Log);

            ASSERT_TRUE(Held) << LogText;
            ASSERT_TRUE(Frozen);
            ExpectStoppedInTime(Exit, ExitItemsFailed, Taken, LogText, SignalText);
            if (Load) {
                ExpectTrueCounts(LogText, "HELD");
            } else {
                EXPECT_EQ(ReadFile(Out), "earlier\n");
                ExpectNoUnfinishedFiles(Dir.Path().string());
            }
        }
}

} // namespace
