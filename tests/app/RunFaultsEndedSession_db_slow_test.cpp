// Guards what a command-line run tells when the server ends its database session in the middle of a
// load or an unload: the item fails at once with one clear line, the committed rows stay and are
// counted, and an unload keeps the previous output. Each case waits for the run to get under way,
// so these take several seconds.
#include "tests/app/CuttingProxy.h"
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

// ---- A session ended by the server --------------------------------------------------------------

// The writer's batches shrink as the row's columns weigh more: ID and NAME and this many dates (2
// each) weigh 50, which takes batches of 100 rows, so groups of 1,000 rows and spans of 1,000 then
// 64,000 rows. A held load reads no further than the end of the span it is in (its commit waits
// for the server), so a file a little longer than the second span is never read to its end.
constexpr int EndedSessionDates = 24;

std::string EndedSessionDateList(const std::string& Separator, const std::string& After) {
    std::string List;
    for (int Date = 1; Date <= EndedSessionDates; ++Date)
        List += Separator + "D" + std::to_string(Date) + After;
    return List;
}

struct TDropCase {
    const char* Name;
    int LoadType;
    long OldRows;
    /// The row the load is held at, after some commits (a few for a load row by row, which
    /// takes longer to reach it).
    long StallRow;
};

TEST_F(RunFaultsDbTest, EndedSessionFailsTheLoadAtOnceAndTellsWhatWasCommitted) {
    const TDropCase Cases[] = {
        {"append in batches", 0, 0, 25000},
        {"replace in batches", 1, 5, 25000},
        {"upsert row by row", 3, 0, 2500},
    };
    // More rows than a held load reads: past the end of the second span, where it waits.
    constexpr long FileRows = 70000;
    {
        const std::string NoDates(EndedSessionDates, ',');
        std::string Csv = "ID,NAME" + EndedSessionDateList(",", "") + "\n";
        Csv.reserve(static_cast<size_t>(FileRows) * 40);
        for (long Row = 1; Row <= FileRows; ++Row)
            Csv += std::to_string(Row) + ",n" + std::to_string(Row) + NoDates + "\n";
        WriteFile(Dir.File("big.csv"), Csv);
    }
    for (const TDropCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        DropTable("DROPPED");
        Exec("create table {DROPPED} (ID NUMBER(10), NAME VARCHAR2(10)" +
             EndedSessionDateList(", ", " DATE") + ")");
        for (long Row = 1; Row <= Case.OldRows; ++Row)
            Exec("insert into {DROPPED} (ID, NAME) values (" + std::to_string(-Row) + ", 'old')");
        std::filesystem::remove(Log);
        std::string Session = LoadSession(Dir.File("big.csv"), "DROPPED", Case.LoadType);
        Session.insert(Session.find('\n', Session.find("DestFields=")),
                       EndedSessionDateList("|", "#DATE#YYYY-MM-DD#"));
        WriteFile(Dir.File("t.ldr"), Session);
        // The load is held on the server at the stall's row until its session has ended: however
        // fast the machine, the rest of the rows are not loaded meanwhile.
        const long Stall = StallInsertOf("DROPPED", Case.StallRow);
        HoldStall(Stall);
        const pid_t Child = Start(Args("t.ldr"));
        const bool Held = WaitUntil(
            Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
        if (Held)
            TerminateSessionsOf(Child);
        else
            kill(Child, SIGKILL);
        ReleaseStall(Stall);
        const int Exit = Wait(Child);
        ASSERT_TRUE(Held) << ReadFile(Log);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        ExpectTrueCounts(LogText, "DROPPED");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_EQ(Counts.Rejected, 0);
        EXPECT_LT(Counts.Read, FileRows) << "no row may be attempted after the session ended";
        // The rows committed before the stall stay, and none after it was written.
        EXPECT_GT(CountRows("DROPPED"), 0);
        EXPECT_LT(CountRows("DROPPED"), Case.StallRow);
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
        if (Case.LoadType == 1) {
            EXPECT_NE(LogText.find("was emptied (load type replace) before the load failed; it "
                                   "now holds " +
                                   std::to_string(CountRows("DROPPED")) + " rows."),
                      std::string::npos)
                << LogText;
        }
    }
}

// A connection that ends while its commit is under way leaves the commit's outcome unknown: its
// rows used to be counted as not loaded, so that a user who loaded the "not loaded" rows again
// might have them twice. They are told apart, and counted neither way. The connection ends either
// with the session, while the commit waits on the server (the server undoes it), or after the
// server made the commit and before its answer reached the run (a proxy of the test keeps the
// answer and cuts the connection: the rows are in the table).
TEST_F(RunFaultsDbTest, EndedSessionDuringACommitTellsItsRowsMayOrMayNotBeLoaded) {
    struct TCommitCase {
        const char* Name;
        int LoadType;
        /// The row whose transaction's commit waits on the server (reached sooner row by row,
        /// which takes longer).
        long StallRow;
        bool AnswerCut;
    };
    const TCommitCase Cases[] = {
        {"append in batches, session ended", 0, 15000, false},
        {"upsert row by row, session ended", 3, 2500, false},
        {"append in batches, answer cut after the commit", 0, 15000, true},
        {"upsert row by row, answer cut after the commit", 3, 2500, true},
    };
    WriteFile(Dir.File("c.csv"), NumberedCsv(30000));
    for (const TCommitCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("COMMITTING");
        std::filesystem::remove(Log);
        WriteFile(Dir.File("c.ldr"), LoadSession(Dir.File("c.csv"), "COMMITTING", Case.LoadType));
        CuttingProxy Proxy(Db().Port, /*Database=*/true);
        // Through the proxy only where it cuts: the session ended is found by its port.
        std::vector<std::string> Arguments = Args("c.ldr");
        if (Case.AnswerCut)
            Arguments.back() =
                "oracle_database=127.0.0.1:" + std::to_string(Proxy.Port()) + ":" + Db().Sid;
        const long Stall = StallInsertOf("COMMITTING", Case.StallRow, /*AtCommit=*/true);
        HoldStall(Stall);
        const pid_t Child = Start(Arguments);
        const bool Held = WaitUntil(
            Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
        if (!Held)
            kill(Child, SIGKILL);
        else if (Case.AnswerCut)
            Proxy.CutAtAnswer("COMMIT"); // the answer of the waiting commit is the next one
        else
            TerminateSessionsOf(Child);
        ReleaseStall(Stall);
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        ASSERT_TRUE(Held) << LogText;
        ASSERT_EQ(Proxy.HasCut(), Case.AnswerCut) << LogText;
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        ExpectTrueCounts(LogText, "COMMITTING");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_GT(Counts.Uncertain, 0) << LogText;
        EXPECT_LT(Counts.Loaded, Case.StallRow) << LogText;
        EXPECT_GE(Counts.Loaded + Counts.Uncertain, Case.StallRow) << LogText;
        EXPECT_EQ(CountRows("COMMITTING"),
                  Case.AnswerCut ? Counts.Loaded + Counts.Uncertain : Counts.Loaded)
            << LogText;
        EXPECT_NE(LogText.find("rows may or may not be in the table: the connection ended before "
                               "the server answered their commit."),
                  std::string::npos)
            << LogText;
    }
}

// The connection ended after a replace sent the emptying of its table and before the answer (the
// proxy keeps it). With rows to load the emptying is a delete in the load's transaction, which the
// server undoes with the session: the table keeps its rows, and the run says so. A source without
// rows empties the table at once: the server may have emptied it, and the run used to say only
// that the connection was lost, as if the old rows were surely still there.
TEST_F(RunFaultsDbTest, EmptyingAnswerLostTellsWhatTheTableHolds) {
    struct TCase {
        const char* Name;
        long SourceRows;
        /// The answer the proxy keeps.
        const char* Tag;
        long After;
        const char* Said;
        /// No row committed before a lost connection ends the run; the truncate's item alone.
        int Exit;
    };
    const TCase Cases[] = {
        {"rows to load", 100, "DELETE", 5,
         " (load type replace); the emptying was not committed and the table keeps its rows: ",
         ExitRunFailed},
        {"no rows", 0, "TRUNCATE TABLE", 0,
         " (load type replace), before the server answered: the table may or may not have been "
         "emptied.",
         ExitItemsFailed},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Dir.File("r.csv"), NumberedCsv(Case.SourceRows));
        CreateTable("UNANSWERED");
        FillTable("UNANSWERED", 5);
        std::filesystem::remove(Log);
        WriteFile(Dir.File("r.ldr"), LoadSession(Dir.File("r.csv"), "UNANSWERED", 1));
        CuttingProxy Proxy(Db().Port, /*Database=*/true);
        Proxy.CutAtAnswer(Case.Tag);
        std::vector<std::string> Arguments = Args("r.ldr");
        Arguments.back() =
            "oracle_database=127.0.0.1:" + std::to_string(Proxy.Port()) + ":" + Db().Sid;
        const int Exit = Wait(Start(Arguments));
        const std::string LogText = ReadFile(Log);

        ASSERT_TRUE(Proxy.HasCut()) << LogText;
        EXPECT_EQ(Exit, Case.Exit) << LogText;
        EXPECT_EQ(CountRows("UNANSWERED"), Case.After) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost while "
                                           "emptying the table \"" +
                                               Db().User + "\".\"" + Sql("{UNANSWERED}") + "\"" +
                                               Case.Said),
                  1)
            << LogText;
        EXPECT_EQ(CountsIn(LogText).Loaded, 0) << LogText;
    }
}

// A database server that is gone without a word (the proxy stops reading and passing bytes and
// keeps the connection open, as a host switched off does): the run used to wait for ever. The
// unacknowledged rows end the connection after the network timeout, lowered here to 3 seconds.
TEST_F(RunFaultsDbTest, ASilentServerEndsTheLoadWithALostConnection) {
    WriteFile(Dir.File("s.ldr"), WideLoad("SILENT", 12000));
    CuttingProxy Proxy(Db().Port, /*Database=*/true);
    // Well inside the first commit point's 30 MB.
    Proxy.FreezeAfter(int64_t{2} << 20);
    std::vector<std::string> Arguments = Args("s.ldr");
    Arguments.back() = "oracle_database=127.0.0.1:" + std::to_string(Proxy.Port()) + ":" + Db().Sid;
    const pid_t Child =
        Start(Arguments, "KESTROVA_NETWORK_TIMEOUT=3; export KESTROVA_NETWORK_TIMEOUT; ");
    const int Exit = ExitSoonAfterTheFreeze(Child, [&] { return Proxy.Frozen(); });
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitRunFailed) << LogText; // no row was committed
    EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost while writing to "
                                       "the table \""),
              1)
        << LogText;
    const TLoggedCounts Counts = CountsIn(LogText);
    ASSERT_TRUE(Counts.Found) << LogText;
    EXPECT_EQ(Counts.Loaded, 0) << LogText;
    EXPECT_EQ(Counts.Read, Counts.NotLoaded) << LogText;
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

// A workbook replaced whole used to be moved aside before the run, so an ended session left
// nothing at its place.
TEST_F(RunFaultsDbTest, EndedSessionKeepsTheEarlierWorkbookReplacedWhole) {
    CreateTable("BOOKED");
    FillTable("BOOKED", 400000);
    const std::string Out = Dir.File("out.xlsx");
    WriteFile(Out, "previous workbook\n");
    WriteFile(Dir.File("u.uld"), UnloadSession("BOOKED", "Excel", Out));
    const pid_t Child = Start(Args("u.uld"));
    long MemoryAtStart = 0;
    const auto UnderWay = [&] { return WorkbookUnderWay(Child, MemoryAtStart); };
    ASSERT_TRUE(WaitUntil(Child, UnderWay)) << ReadFile(Log);
    TerminateSessionsOf(Child);
    const int Exit = Wait(Child);
    const std::string LogText = ReadFile(Log);

    EXPECT_NE(Exit, ExitSucceeded) << LogText;
    EXPECT_EQ(ReadFile(Out), "previous workbook\n");
    ExpectNoUnfinishedFiles(Dir.Path().string());
    EXPECT_NE(LogText.find("ORA-03113"), std::string::npos) << LogText;
}

} // namespace
