// Guards what a command-line run tells when the server ends its database session in the middle of a
// load or an unload: the item fails at once with one clear line, the committed rows stay and are
// counted, and an unload keeps the previous output. Each case waits for the run to get under way,
// so these take several seconds.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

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
        if (Case.LoadType == 1) {
            EXPECT_NE(LogText.find("was emptied (load type replace) before the load failed; it "
                                   "now holds " +
                                   std::to_string(CountRows("DROPPED")) + " rows."),
                      std::string::npos)
                << LogText;
        }
    }
}

// A session that ends while its commit is under way leaves the commit's outcome unknown: its rows
// used to be counted as not loaded, so that a user who loaded the "not loaded" rows again might
// have them twice. They are told apart, and counted neither way.
TEST_F(RunFaultsDbTest, EndedSessionDuringACommitTellsItsRowsMayOrMayNotBeLoaded) {
    const std::pair<const char*, int> Cases[] = {{"append in batches", 0},
                                                 {"upsert row by row", 3}};
    WriteFile(Dir.File("c.csv"), NumberedCsv(30000));
    for (const auto& [Name, LoadType] : Cases) {
        SCOPED_TRACE(Name);
        CreateTable("COMMITTING");
        std::filesystem::remove(Log);
        WriteFile(Dir.File("c.ldr"), LoadSession(Dir.File("c.csv"), "COMMITTING", LoadType));
        // The commit of the transaction that holds row 15,000 waits on the server.
        const long Stall = StallInsertOf("COMMITTING", 15000, /*AtCommit=*/true);
        HoldStall(Stall);
        const pid_t Child = Start(Args("c.ldr"));
        const bool Held = WaitUntil(Child, [&] { return WaitsInStall(Stall); });
        if (Held)
            TerminateSessionsOf(Child);
        ReleaseStall(Stall);
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        ASSERT_TRUE(Held) << LogText;
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        ExpectTrueCounts(LogText, "COMMITTING");
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_GT(Counts.Uncertain, 0) << LogText;
        EXPECT_LT(Counts.Loaded, 15000) << LogText;
        EXPECT_GE(Counts.Loaded + Counts.Uncertain, 15000) << LogText;
        EXPECT_NE(LogText.find("rows may or may not be in the table: the connection ended before "
                               "the server answered their commit."),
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
