// Guards what a command-line run tells when it meets a fault: a database session ended by the
// server in the middle of a load or an unload, an output that refuses writes, a replace that cannot
// start, the error limit, a loaded file that cannot be moved, and SIGINT / SIGTERM. Each case runs
// the built KestrovaCmd and checks the table, the output file, the bad-row file, the log's counts
// (rows read = loaded + rejected + not loaded) and the exit status together.
#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "database/UDBLogonOptions.h"
#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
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

namespace {

std::string Quote(const std::string& Text) {
    std::string Quoted = "'";
    for (const char C : Text)
        Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Quoted + "'";
}

/// The counts of the log's "Rows read: ..." line.
struct TLoggedCounts {
    bool Found = false;
    long Read = -1, Loaded = -1, Rejected = -1, NotLoaded = -1;
};

TLoggedCounts CountsIn(const std::string& Log) {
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
    return Counts;
}

int LinesContaining(const std::string& Text, const std::string& Part) {
    int Count = 0;
    std::istringstream Lines(Text);
    std::string Line;
    while (std::getline(Lines, Line))
        Count += Line.find(Part) != std::string::npos ? 1 : 0;
    return Count;
}

std::string LastLine(const std::string& Text) {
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
std::string NumberedCsv(long Count, const std::function<bool(long)>& BadName = {}) {
    std::string Text = "ID,NAME\n";
    Text.reserve(static_cast<size_t>(Count) * 16);
    for (long Row = 1; Row <= Count; ++Row)
        Text += std::to_string(Row) + "," +
                (BadName && BadName(Row) ? std::string("much-too-long-name")
                                         : "n" + std::to_string(Row)) +
                "\n";
    return Text;
}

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

    /// Starts KestrovaCmd in the test's folder; Prefix runs in the shell first (limits, traps).
    pid_t Start(const std::vector<std::string>& Arguments, const std::string& Prefix = "") {
        std::string Command = Prefix + "exec " + Quote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Arguments)
            Command += " " + Quote(Arg);
        const pid_t Child = fork();
        if (Child == 0) {
            if (chdir(Dir.Path().c_str()) != 0)
                _exit(127);
            const int Null = open("/dev/null", O_WRONLY);
            dup2(Null, 1);
            dup2(Null, 2);
            execl("/bin/sh", "sh", "-c", Command.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        return Child;
    }

    static int Wait(pid_t Child) {
        int Status = 0;
        waitpid(Child, &Status, 0);
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

    /// Waits (at most 30 s) until Ready holds; false when the child ended first.
    static bool WaitUntil(pid_t Child, const std::function<bool()>& Ready) {
        const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < Deadline) {
            if (Ready())
                return true;
            int Status = 0;
            if (waitpid(Child, &Status, WNOHANG) == Child)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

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
        int ExitCode = -1;
        RunCommand(Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") + " psql " +
                       Quote(Db().Dir) + " -d " + Quote(Db().Sid) + " -v ON_ERROR_STOP=1 -c " +
                       Quote(Script) + " >/dev/null 2>&1",
                   &ExitCode);
        kill(Child, SIGCONT);
        ASSERT_EQ(ExitCode, 0);
    }

    /// Fills the table with Count rows on the server side.
    void FillTable(const std::string& Table, long Count) {
        const std::string Script = "insert into \"" + Db().User + "\".\"" + Sql("{" + Table + "}") +
                                   "\" select g, 'n' || g from generate_series(1, " +
                                   std::to_string(Count) + ") g";
        int ExitCode = -1;
        RunCommand(Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") + " psql " +
                       Quote(Db().Dir) + " -d " + Quote(Db().Sid) + " -v ON_ERROR_STOP=1 -c " +
                       Quote(Script) + " >/dev/null 2>&1",
                   &ExitCode);
        ASSERT_EQ(ExitCode, 0);
        ASSERT_EQ(CountRows(Table), Count);
    }

    /// The bad-row file goes to the user's data folder; a ".csv" source's one ends in ".txt".
    std::string BadFile(const std::string& SourceBase) const {
        return (Home.DataHome() / "Kestrova" / (SourceBase + "_bad.txt")).string();
    }

    /// The log's counts add up and are what the table holds.
    void ExpectTrueCounts(const std::string& LogText, const std::string& Table) {
        const TLoggedCounts Counts = CountsIn(LogText);
        ASSERT_TRUE(Counts.Found) << LogText;
        EXPECT_EQ(Counts.Read, Counts.Loaded + Counts.Rejected + Counts.NotLoaded) << LogText;
        EXPECT_EQ(Counts.Loaded, CountRows(Table)) << LogText;
    }

    ScopedUserHome Home;
    ScopedEnv NoPasswordVariable{CmdLinePasswordVariable, std::nullopt};
    TempDir Dir;
    std::string Log = Dir.File("run.log");
};

// ---- A session ended by the server --------------------------------------------------------------

struct TDropCase {
    const char* Name;
    int LoadType;
    long OldRows;
};

TEST_F(RunFaultsDbTest, EndedSessionFailsTheLoadAtOnceAndTellsWhatWasCommitted) {
    const TDropCase Cases[] = {
        {"append in batches", 0, 0},
        {"replace in batches", 1, 5},
        {"upsert row by row", 3, 0},
    };
    WriteFile(Dir.File("big.csv"), NumberedCsv(300000));
    for (const TDropCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("DROPPED");
        for (long Row = 1; Row <= Case.OldRows; ++Row)
            Exec("insert into {DROPPED} values (" + std::to_string(-Row) + ", 'old')");
        std::filesystem::remove(Log);
        WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("big.csv"), "DROPPED", Case.LoadType));
        const pid_t Child = Start(Args("t.ldr"));
        ASSERT_TRUE(WaitUntil(Child, [&] { return CountRows("DROPPED") >= 1000; }))
            << ReadFile(Log);
        TerminateSessionsOf(Child);
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        ExpectTrueCounts(LogText, "DROPPED");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_EQ(Counts.Rejected, 0);
        EXPECT_LT(Counts.Read, 300000) << "no row may be attempted after the session ended";
        // Told once, on one line that names the table and what stays in it.
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost"), 1)
            << LogText;
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost while "
                                           "writing to the table \"" +
                                               Db().User + "\".\"" + Sql("{DROPPED}") +
                                               "\": ORA-03113: end-of-file on communication "
                                               "channel. Rows committed before: " +
                                               std::to_string(CountRows("DROPPED")) + "."),
                  1)
            << LogText;
        EXPECT_LE(LinesContaining(LogText, "ORA-0311"), 2) << LogText;
        EXPECT_FALSE(std::filesystem::exists(BadFile("big")));
        if (Case.LoadType == 1)
            EXPECT_NE(LogText.find("was emptied (load type replace) before the load failed; it "
                                   "now holds " +
                                   std::to_string(CountRows("DROPPED")) + " rows."),
                      std::string::npos)
                << LogText;
    }
}

TEST_F(RunFaultsDbTest, EndedSessionFailsTheUnloadAndKeepsThePreviousOutput) {
    CreateTable("UNLOADED");
    FillTable("UNLOADED", 400000);
    const std::string Out = Dir.File("out.csv");
    WriteFile(Out, "previous\n");
    WriteFile(
        Dir.File("u.uld"),
        "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
        "SourceSchema=" +
            Db().User + "\nSourceTable=" + Sql("{UNLOADED}") + "\nDestFile=" + Out +
            "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n");
    const pid_t Child = Start(Args("u.uld"));
    const auto Partial = [&] {
        for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
            if (Entry.path().extension() == ".tmp" && Entry.file_size() > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(Child, Partial)) << ReadFile(Log);
    TerminateSessionsOf(Child);
    const int Exit = Wait(Child);
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitRunFailed) << LogText; // nothing was unloaded
    EXPECT_EQ(ReadFile(Out), "previous\n");
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_NE(Entry.path().extension(), ".tmp") << Entry.path();
    const TLoggedCounts Counts = CountsIn(LogText);
    ASSERT_TRUE(Counts.Found) << LogText;
    EXPECT_GT(Counts.Read, 0);
    EXPECT_EQ(Counts.Loaded, 0);
    EXPECT_EQ(Counts.Read, Counts.NotLoaded);
}

TEST_F(RunFaultsDbTest, OutputThatRefusesWritesFailsTheUnloadAndKeepsThePreviousOutput) {
    CreateTable("FULL");
    FillTable("FULL", 100000);
    const std::string Out = Dir.File("out.csv");
    WriteFile(Out, "previous\n");
    WriteFile(
        Dir.File("u.uld"),
        "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
        "SourceSchema=" +
            Db().User + "\nSourceTable=" + Sql("{FULL}") + "\nDestFile=" + Out +
            "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n");
    // No file of the process may grow past 512 KiB (the output needs more; the log far less):
    // the write fails with EFBIG as on a full disk.
    const int Exit = Wait(Start(Args("u.uld"), "trap '' XFSZ; ulimit -f 1024; "));
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(ReadFile(Out), "previous\n");
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        EXPECT_NE(Entry.path().extension(), ".tmp") << Entry.path();
    EXPECT_NE(LogText.find("Cannot write the file \"" + Out + "\""), std::string::npos) << LogText;
    const TLoggedCounts Counts = CountsIn(LogText);
    ASSERT_TRUE(Counts.Found) << LogText;
    EXPECT_GT(Counts.Read, 0);
    EXPECT_LT(Counts.Read, 100000);
    EXPECT_EQ(Counts.Loaded, 0);
    EXPECT_EQ(Counts.Read, Counts.NotLoaded);
}

// ---- Replace ------------------------------------------------------------------------------------

TEST_F(RunFaultsDbTest, ReplaceKeepsTheOldRowsWhenTheLoadCannotStart) {
    struct TCase {
        const char* Name;
        std::string Fields;
        bool BadFileBlocked;
    };
    const TCase Cases[] = {
        {"misspelt column", "ID|NAMEX", false},
        {"bad-row file impossible", "ID|NAME", true},
    };
    WriteFile(Dir.File("rep.csv"), NumberedCsv(50));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("KEPT");
        Exec("insert into {KEPT} values (-1, 'old')");
        Exec("insert into {KEPT} values (-2, 'old')");
        std::filesystem::remove_all(BadFile("rep"));
        if (Case.BadFileBlocked)
            std::filesystem::create_directories(BadFile("rep"));
        WriteFile(Dir.File("r.ldr"), LoadSession(Dir.File("rep.csv"), "KEPT", 1, 0, Case.Fields));
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args("r.ldr")));
        EXPECT_NE(Exit, ExitSucceeded) << ReadFile(Log);
        EXPECT_EQ(CountRows("KEPT"), 2) << ReadFile(Log);
        std::filesystem::remove_all(BadFile("rep"));
    }
}

// ---- The error limit ----------------------------------------------------------------------------

TEST_F(RunFaultsDbTest, ErrorLimitCountsOverTheItemAndStopsAsSoonAsItIsPassed) {
    struct TCase {
        const char* Name;
        long Rows;
        std::function<bool(long)> Bad;
        long Loaded;
    };
    const TCase Cases[] = {
        // One batch: the 4th bad row (40) passes the limit; rows 41-200 are not attempted.
        {"200 rows, every 10th bad", 200, [](long Row) { return Row % 10 == 0; }, 36},
        // The second batch holds the bad rows 1500-1800; the run ends with it.
        {"20,000 rows", 20000, [](long Row) { return Row >= 1500 && Row % 100 == 0; }, 1796},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("LIMITED");
        WriteFile(Dir.File("lim.csv"), NumberedCsv(Case.Rows, Case.Bad));
        WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("lim.csv"), "LIMITED", 0, 3));
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args("l.ldr")));
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_EQ(CountRows("LIMITED"), Case.Loaded) << LogText;
        ExpectTrueCounts(LogText, "LIMITED");
        EXPECT_EQ(CountsIn(LogText).Rejected, 4) << LogText;
        EXPECT_NE(LogText.find("The error limit (ErrorsToAllow=3) stopped the item."),
                  std::string::npos)
            << LogText;
        // The header and the four rejected rows.
        EXPECT_EQ(LinesContaining(ReadFile(BadFile("lim")), "much-too-long-name"), 4);
    }
}

// ---- Files moved after loading ------------------------------------------------------------------

TEST_F(RunFaultsDbTest, FileThatCannotBeMovedAfterLoadingFailsTheRun) {
    CreateTable("MOVED");
    const std::string In = Dir.File("in");
    const std::string Done = Dir.File("done");
    std::filesystem::create_directories(In);
    std::filesystem::create_directories(Done);
    WriteFile(In + "/a.csv", "ID,NAME\n1,a\n");
    WriteFile(In + "/b.csv", "ID,NAME\n2,b\n");
    WriteFile(Done + "/b.csv", "already here\n"); // a move never replaces a file
    WriteFile(Dir.File("m.ldm"),
              "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\nDataFolder=" +
                  In + "\nFilter=*.csv\nMoveFiles=1\nMoveToFolder=" + Done +
                  "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                  "SourceHeader=1\nDestSchema=" +
                  Db().User + "\nDestTable=" + Sql("{MOVED}") +
                  "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\n");
    const int Exit = Wait(Start(Args("m.ldm")));
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(CountRows("MOVED"), 2);
    EXPECT_TRUE(std::filesystem::exists(Done + "/a.csv"));
    EXPECT_TRUE(std::filesystem::exists(In + "/b.csv"));
    EXPECT_NE(LogText.find("Cannot move file " + In + "/b.csv"), std::string::npos) << LogText;
}

// ---- Signals ------------------------------------------------------------------------------------

TEST_F(RunFaultsDbTest, SignalStopsTheRunAtTheNextRowWithEveryLoadedRowCommitted) {
    WriteFile(Dir.File("big.csv"), NumberedCsv(300000));
    for (const int Signal : {SIGINT, SIGTERM}) {
        const std::string Name = Signal == SIGINT ? "SIGINT" : "SIGTERM";
        SCOPED_TRACE(Name);
        CreateTable("SIGNALLED");
        WriteFile(Dir.File("s.ldr"), LoadSession(Dir.File("big.csv"), "SIGNALLED", 0));
        std::filesystem::remove(Log);
        const pid_t Child = Start(Args("s.ldr"));
        ASSERT_TRUE(WaitUntil(Child, [&] { return CountRows("SIGNALLED") >= 1000; }))
            << ReadFile(Log);
        kill(Child, Signal);
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        ExpectTrueCounts(LogText, "SIGNALLED");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_LT(Counts.Read, 300000);
        EXPECT_EQ(Counts.Read, Counts.Loaded) << "the open batch is committed";
        EXPECT_EQ(LastLine(LogText).substr(LastLine(LogText).find("] ") + 2, 11 + Name.size()),
                  "Stopped by " + Name)
            << LogText;
    }
}

} // namespace
