// Guards that a stop signal takes effect in every phase of a command-line run, also where the
// program waits: a logon to a listener that never answers, an insert waiting on a lock another
// session holds, a long statement on the server. Each case sends a real signal to the built
// KestrovaCmd and checks the exit status, the log's "Stopped by" line and counts, the table and
// that no unfinished file is left; the one timing bound is how long the stop takes (generous).
#include "tests/app/RunFaultsFixture.h"

#include "platform/zip/ZipWriter.h"

#include <algorithm>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/fanotify.h>

using namespace runfaults;

namespace {

using Clock = std::chrono::steady_clock;

/// A stop may take about a second; this leaves room for a loaded machine.
constexpr auto StopBound = std::chrono::seconds(6);

class RunStopsDbTest : public RunFaultsDbTest {
protected:
    /// Runs Session with the run's first open of File held until Signal is sent there: the stop is
    /// asked after every earlier phase and before the file is read. Whether the open was held; the
    /// exit status in *Exit, the log in *LogText.
    bool StopAtFirstOpen(const std::string& File, const std::string& Session, int Signal, int* Exit,
                         std::string* LogText) {
        const int Opens = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (Opens < 0)
            return false;
        if (fanotify_mark(Opens, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, File.c_str()) != 0) {
            close(Opens);
            return false;
        }
        const pid_t Child = Start(Args(Session));
        pollfd Asked{Opens, POLLIN, 0};
        const bool Held = poll(&Asked, 1, 30000) == 1;
        if (Held)
            kill(Child, Signal);
        // Closed, the group lets every open it holds go on.
        close(Opens);
        *Exit = Wait(Child);
        *LogText = ReadFile(Log);
        return Held;
    }

    /// Whether this process may hold another's opens (fanotify's permission events).
    static bool MayHoldOpens() {
        const int Opens = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (Opens < 0)
            return false;
        close(Opens);
        return true;
    }
};

// A logon to a listener that takes the connection and never answers used to end only at the
// connect timeout (15 s), with exit status 1 and no word of the signal.
TEST_F(RunStopsDbTest, StopDuringALogonToAMuteListenerGivesTheLogonUp) {
    const int Listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(Listener, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(Listener, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ASSERT_EQ(listen(Listener, 4), 0);
    socklen_t Length = sizeof Address;
    ASSERT_EQ(getsockname(Listener, reinterpret_cast<sockaddr*>(&Address), &Length), 0);
    const std::string Mute = "127.0.0.1:" + std::to_string(ntohs(Address.sin_port)) + ":XE";

    CreateTable("NOLOGON");
    WriteFile(Dir.File("in.csv"), NumberedCsv(10));
    WriteFile(Dir.File("n.ldr"), LoadSession(Dir.File("in.csv"), "NOLOGON", 0));
    std::vector<std::string> Arguments = Args("n.ldr");
    Arguments.back() = "oracle_database=" + Mute;
    const pid_t Child = Start(Arguments);
    // The kernel takes the connection into the backlog; nobody ever accepts or answers it.
    pollfd Pending{Listener, POLLIN, 0};
    ASSERT_EQ(poll(&Pending, 1, 30000), 1) << ReadFile(Log);
    Clock::duration Taken{};
    const int Exit = StopAndWait(Child, SIGTERM, Taken);
    close(Listener);
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_LT(Taken, StopBound);
    EXPECT_NE(LogText.find("Stopped by SIGTERM during the logon. Rows read: 0, loaded: 0, "
                           "rejected: 0, not loaded: 0."),
              std::string::npos)
        << LogText;
    EXPECT_EQ(CountRows("NOLOGON"), 0);
}

// An insert waiting for a row another session has not committed went on until that session
// ended; the stop cancels it on the server, and the rows not committed count as not loaded.
TEST_F(RunStopsDbTest, StopCancelsAnInsertWaitingOnALockOfAnotherSession) {
    for (const int Signal : {SIGTERM, SIGHUP}) {
        const std::string Name = Signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        SCOPED_TRACE(Name);
        DropTable("LOCKED");
        Exec("create table {LOCKED} (ID NUMBER(10) primary key, NAME VARCHAR2(10))");
        WriteFile(Dir.File("locked.csv"), NumberedCsv(200));
        WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("locked.csv"), "LOCKED", 0));
        std::filesystem::remove(Log);
        // The test's session holds row 50's key: the load's insert of it waits for this session.
        Conn.StartTransaction();
        Exec("insert into {LOCKED} values (50, 'held')");
        const pid_t Child = Start(Args("l.ldr"));
        const bool Waiting = WaitUntil(
            Child, [&] { return ChildWaitsOnLock(Child); }, HeldPointPause);
        if (!Waiting) {
            Conn.Rollback();
            FAIL() << ReadFile(Log);
        }
        Clock::duration Taken{};
        const int Exit = StopAndWait(Child, Signal, Taken);
        Conn.Rollback();
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_LT(Taken, StopBound);
        EXPECT_NE(LogText.find("Stopped by " + Name + ". Rows read: "), std::string::npos)
            << LogText;
        ExpectTrueCounts(LogText, "LOCKED");
        EXPECT_LT(CountsIn(LogText).Loaded, 50) << LogText;
    }
}

// A load whose table another session holds in EXCLUSIVE mode: the rows fill the socket while the
// server waits for the lock, and the run, blocked in its send, did not see a stop until the lock
// was freed.
TEST_F(RunStopsDbTest, StopEndsALoadWhoseRowsFillTheSocketOfAWaitingServer) {
    CreateTable("FULLSOCKET");
    WriteFile(Dir.File("full.csv"), NumberedCsv(1000000));
    WriteFile(Dir.File("f.ldr"), LoadSession(Dir.File("full.csv"), "FULLSOCKET", 0));
    Conn.StartTransaction();
    Exec("lock table {FULLSOCKET} in exclusive mode");
    const pid_t Child = Start(Args("f.ldr"));
    // The load's statement waits for the lock; what it sends meanwhile backs up in the socket.
    const bool Backed = WaitUntil(Child, [&] {
        return ServerValue("select count(*) from pg_locks where not granted and relation = '\"" +
                           Db().User + "\".\"" + Sql("{FULLSOCKET}") + "\"'::regclass") != "0";
    });
    Clock::duration Taken{};
    if (!Backed)
        kill(Child, SIGKILL);
    const int Exit = Backed ? StopAndWait(Child, SIGTERM, Taken) : Wait(Child);
    Conn.Rollback();
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Backed) << LogText;
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_LT(Taken, StopBound);
    EXPECT_NE(LogText.find("Stopped by SIGTERM"), std::string::npos) << LogText;
    ExpectTrueCounts(LogText, "FULLSOCKET");
    EXPECT_EQ(CountRows("FULLSOCKET"), 0);
}

// A server process that stops answering mid-load (frozen): the run waited until it woke, and its
// cancel request was never answered either. The stop gives the cancel a moment, then closes the
// connection; the rows not committed count as not loaded.
TEST_F(RunStopsDbTest, StopEndsALoadWhoseServerProcessStoppedAnswering) {
    CreateTable("FROZEN");
    WriteFile(Dir.File("frozen.csv"), NumberedCsv(1000000));
    WriteFile(Dir.File("z.ldr"), LoadSession(Dir.File("frozen.csv"), "FROZEN", 0));
    // The load is held on the server at a row of its second span (the first span's rows
    // committed before it), with far more rows behind it than the socket takes, and its server
    // process is frozen there.
    constexpr long HeldRow = 25000;
    const long Stall = StallInsertOf("FROZEN", HeldRow);
    HoldStall(Stall);
    const pid_t Child = Start(Args("z.ldr"));
    const bool Held = WaitUntil(
        Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
    std::vector<pid_t> Backends = Held ? BackendsOf(Child) : std::vector<pid_t>{};
    for (const pid_t Backend : Backends)
        kill(Backend, SIGSTOP);
    ReleaseStall(Stall);
    Clock::duration Taken{};
    const int Exit = Held && !Backends.empty() ? StopAndWait(Child, SIGTERM, Taken) : Wait(Child);
    for (const pid_t Backend : Backends)
        kill(Backend, SIGCONT);
    // Woken, the server process finds its client gone and undoes the open transaction.
    for (const pid_t Backend : Backends)
        WaitUntil(Child, [&] { return !BackendRuns(Backend); });
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Held) << LogText;
    ASSERT_FALSE(Backends.empty());
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_LT(Taken, StopBound);
    EXPECT_NE(LogText.find("Stopped by SIGTERM"), std::string::npos) << LogText;
    ExpectTrueCounts(LogText, "FROZEN");
    EXPECT_LT(CountRows("FROZEN"), HeldRow);
}

// A statement running long on the server (an unload's query) is cancelled; the unload drops its
// unfinished file and keeps the earlier one.
TEST_F(RunStopsDbTest, StopCancelsALongQueryOfAnUnload) {
    CreateTable("SLEEPY");
    FillTable("SLEEPY", 10);
    const std::string Out = Dir.File("out.csv");
    WriteFile(Out, "previous\n");
    WriteFile(Dir.File("q.uld"),
              "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSql=" +
                  Sql("select ID, NAME from {SLEEPY} where (select count(*) from (select "
                      "pg_sleep(120)) s) = 1") +
                  "\nDestFile=" + Out +
                  "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                  "FileType=csv\n");
    // The query runs when its cursor is first fetched from, so the statement the server shows
    // may be the fetch: the sleep itself tells that the query is running.
    const pid_t Child = Start(Args("q.uld"));
    ASSERT_TRUE(WaitUntil(Child, [&] {
        std::string Ports;
        for (const int Port : ServerConnectionPorts(Child))
            Ports += (Ports.empty() ? "" : ",") + std::to_string(Port);
        if (Ports.empty())
            return false;
        // Only the child's sessions: other tests share the server.
        const std::string Running = ServerValue(
            "select count(*) from pg_stat_activity where state = 'active' and wait_event = "
            "'PgSleep' and client_port in (" +
            Ports + ")");
        return Running != "0" && Running != "<failed>";
    })) << ReadFile(Log);
    std::string Backends;
    for (const pid_t Backend : BackendsOf(Child))
        Backends += (Backends.empty() ? "" : ",") + std::to_string(Backend);
    Clock::duration Taken{};
    const int Exit = StopAndWait(Child, SIGINT, Taken);
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_LT(Taken, StopBound);
    EXPECT_NE(LogText.find("Stopped by SIGINT"), std::string::npos) << LogText;
    EXPECT_EQ(ReadFile(Out), "previous\n");
    ExpectNoUnfinishedFiles(Dir.Path().string());
    // The stop cancelled the query: none of the run's sessions still sleeps in it.
    EXPECT_EQ(ServerValue("select count(*) from pg_stat_activity where wait_event = 'PgSleep' "
                          "and pid in (" +
                          Backends + ")"),
              "0");
}

// A workbook that lists a great many sheets (all of one part) takes long to open; a stop there
// had no effect until the list was read.
TEST_F(RunStopsDbTest, StopWhileAWorkbooksSheetListIsRead) {
    constexpr int Sheets = 10000;
    std::string Workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
    for (int Sheet = 1; Sheet <= Sheets; ++Sheet)
        Workbook += "<sheet name=\"S" + std::to_string(Sheet) + "\" sheetId=\"" +
                    std::to_string(Sheet) + "\" r:id=\"rId1\"/>";
    Workbook += "</sheets></workbook>";
    ZipWriter Zip;
    Zip.AddEntry("[Content_Types].xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types "
                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                 "<Default Extension=\"rels\" "
                 "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                 "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                 "<Override PartName=\"/xl/workbook.xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                 "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                 "ContentType=\"application/"
                 "vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>");
    Zip.AddEntry("_rels/.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                 "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    Zip.AddEntry("xl/workbook.xml", Workbook);
    Zip.AddEntry("xl/_rels/workbook.xml.rels",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships "
                 "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                 "<Relationship Id=\"rId1\" "
                 "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                 "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>");
    Zip.AddEntry("xl/worksheets/sheet1.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<worksheet "
                 "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
                 "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ID</t></is></c>"
                 "<c r=\"B1\" t=\"inlineStr\"><is><t>NAME</t></is></c></row>"
                 "<row r=\"2\"><c r=\"A2\"><v>1</v></c>"
                 "<c r=\"B2\" t=\"inlineStr\"><is><t>n1</t></is></c></row>"
                 "</sheetData></worksheet>");
    const std::string Book = Dir.File("many.xlsx");
    WriteFile(Book, Zip.Finish());

    CreateTable("SHEETS");
    WriteFile(Dir.File("x.ldr"),
              "[Load]\nConvertType=ExcelToTable\nSourceType=Excel\nDestType=Table\n"
              "SourceStoreType=File\nSourceFile=" +
                  Book + "\nSheet=S1\nHeader=1\nDestSchema=" + Db().User +
                  "\nDestTable=" + Sql("{SHEETS}") +
                  "\nLoadType=0\nSaveTo=Database Table\n"
                  "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\nErrorsToAllow=0\n");
    // The stop is asked at the run's first open of the workbook, before the sheet list is read.
    if (!MayHoldOpens())
        KESTROVA_SKIP_OR_FAIL_IN_CI("holding an open of a file needs the administrator's rights");
    int Exit = -1;
    std::string LogText;
    ASSERT_TRUE(StopAtFirstOpen(Book, "x.ldr", SIGTERM, &Exit, &LogText)) << LogText;
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_NE(LogText.find("Stopped by SIGTERM"), std::string::npos) << LogText;
    // Seen while the list's part is unpacked or while its entries are read.
    EXPECT_TRUE(LogText.find("Reading the workbook's sheet list was given up") !=
                    std::string::npos ||
                LogText.find("Unpacking a part of the workbook was given up") != std::string::npos)
        << LogText;
    ExpectTrueCounts(LogText, "SHEETS");
    EXPECT_EQ(CountRows("SHEETS"), 0);
}

// A Replace stopped before its first row, as one that the error limit ends there: the table keeps
// its rows, and the log gives the counts. The stop is asked at the run's first open of its file.
TEST_F(RunStopsDbTest, AReplaceStoppedBeforeItsFirstRowKeepsTheTable) {
    CreateTable("KEPT");
    FillTable("KEPT", 3);
    const std::string Source = Dir.File("kept.csv");
    WriteFile(Source, "ID,NAME\n10,new1\n11,new2\n");
    WriteFile(Dir.File("k.ldr"), LoadSession(Source, "KEPT", 1));
    if (!MayHoldOpens())
        KESTROVA_SKIP_OR_FAIL_IN_CI("holding an open of a file needs the administrator's rights");
    int Exit = -1;
    std::string LogText;
    ASSERT_TRUE(StopAtFirstOpen(Source, "k.ldr", SIGINT, &Exit, &LogText)) << LogText;
    EXPECT_NE(Exit, 0) << LogText;
    EXPECT_NE(LogText.find("Stopped by SIGINT"), std::string::npos) << LogText;
    EXPECT_EQ(LogText.find("the source gave no rows"), std::string::npos) << LogText;
    EXPECT_EQ(CountRows("KEPT"), 3) << LogText;
}

} // namespace

namespace {

// Issue: a stop that cancelled the commit of a load's first 10,000 rows still sent the next
// buffered rows 7-14 ms after the cancel, and committed them: rows 10001-11000 in the table,
// 1-10000 missing. Nothing is sent after the stop has cancelled a statement: the table holds what
// the log says was loaded, and none of the rows read after the cancelled commit's.
TEST_F(RunStopsDbTest, NothingIsSentAfterAStopCancelledACommit) {
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string Name = Signal == SIGINT    ? "SIGINT"
                                 : Signal == SIGTERM ? "SIGTERM"
                                                     : "SIGHUP";
        SCOPED_TRACE(Name);
        CreateTable("AFTERSTOP");
        const long Stall = StallInsertOf("AFTERSTOP", 5000, /*AtCommit=*/true);
        WriteFile(Dir.File("after.csv"), NumberedCsv(11000));
        WriteFile(Dir.File("a.ldr"), LoadSession(Dir.File("after.csv"), "AFTERSTOP", 0));
        std::filesystem::remove(Log);
        HoldStall(Stall);
        const pid_t Child = Start(Args("a.ldr"));
        if (!WaitUntil(
                Child, [&] { return WaitsInStall(Stall); }, HeldPointPause)) {
            ReleaseStall(Stall);
            FAIL() << ReadFile(Log);
        }
        Clock::duration Taken{};
        const int Exit = StopAndWait(Child, Signal, Taken);
        ReleaseStall(Stall);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_LT(Taken, StopBound);
        EXPECT_NE(LogText.find("Stopped by " + Name + ". Rows read: "), std::string::npos)
            << LogText;
        ExpectTrueCounts(LogText, "AFTERSTOP");
        EXPECT_EQ(Value("select count(*) from {AFTERSTOP} where ID > 10000"), "0") << LogText;
    }
}

} // namespace

namespace {

// Issue: a second Ctrl-C while the stop waited on a frozen server killed the run with no count
// line (exit 130), though a million rows had been committed. A second stop now ends the wait at
// once, and the run still writes its stop line and counts. The two signals differ, so that the
// second is never merged into the first while it is pending.
TEST_F(RunStopsDbTest, ASecondStopEndsTheWaitAndStillWritesTheCounts) {
    const std::vector<std::pair<int, int>> Pairs = {
        {SIGINT, SIGTERM}, {SIGTERM, SIGHUP}, {SIGHUP, SIGINT}};
    for (const auto& [First, Second] : Pairs) {
        const auto NameOf = [](int Signal) {
            return std::string(Signal == SIGINT    ? "SIGINT"
                               : Signal == SIGTERM ? "SIGTERM"
                                                   : "SIGHUP");
        };
        const std::string Name = NameOf(First), SecondName = NameOf(Second);
        SCOPED_TRACE(Name + " then " + SecondName);
        CreateTable("TWICE");
        // The first 10,000 rows are committed; the commit of the next ones waits on the server,
        // whose process is then frozen.
        const long Stall = StallInsertOf("TWICE", 15000, /*AtCommit=*/true);
        WriteFile(Dir.File("twice.csv"), NumberedCsv(21000));
        WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("twice.csv"), "TWICE", 0));
        std::filesystem::remove(Log);
        HoldStall(Stall);
        const pid_t Child = Start(Args("t.ldr"));
        const bool Held = WaitUntil(
            Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
        const std::vector<pid_t> Backends = Held ? BackendsOf(Child) : std::vector<pid_t>{};
        for (const pid_t Backend : Backends)
            kill(Backend, SIGSTOP);
        ReleaseStall(Stall);
        int Exit = -1;
        Clock::duration Taken{};
        if (Held && !Backends.empty()) {
            kill(Child, First);
            Exit = StopAndWait(Child, Second, Taken);
        } else {
            Exit = Wait(Child);
        }
        for (const pid_t Backend : Backends)
            kill(Backend, SIGCONT);
        for (const pid_t Backend : Backends)
            WaitUntil(Child, [&] { return !BackendRuns(Backend); });
        const std::string LogText = ReadFile(Log);

        ASSERT_TRUE(Held) << LogText;
        ASSERT_FALSE(Backends.empty());
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
        // Both signals may be pending together: either one names the stop, in the one line of
        // the one item's counts and the run's total.
        EXPECT_EQ(LinesContaining(LogText, "Stopped by " + Name + ". Rows read: ") +
                      LinesContaining(LogText, "Stopped by " + SecondName + ". Rows read: "),
                  1)
            << LogText;
        ExpectTrueCounts(LogText, "TWICE");
        EXPECT_GE(CountsIn(LogText).Loaded, 10000) << LogText;
    }
}

} // namespace
