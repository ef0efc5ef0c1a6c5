// Guards two command-line runs that replace one table at the same time: the second waits for the
// first to end, so that when both succeed the table holds the rows of one file only. The first
// run is held on the server (an insert waiting on a lock the test holds) while the second starts.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

/// "ID,NAME" and Count rows named "<Tag><row>".
std::string TaggedCsv(long Count, const std::string& Tag) {
    std::string Text = "ID,NAME\n";
    for (long Row = 1; Row <= Count; ++Row)
        Text += std::to_string(Row) + "," + Tag + std::to_string(Row) + "\n";
    return Text;
}

TEST_F(RunFaultsDbTest, TwoReplaceRunsOfOneTableNeverLeaveTheRowsOfBothFiles) {
    CreateTable("REPLACED");
    FillTable("REPLACED", 5);
    WriteFile(Dir.File("a.csv"), TaggedCsv(100000, "a"));
    WriteFile(Dir.File("b.csv"), TaggedCsv(70000, "b"));
    WriteFile(Dir.File("a.ldr"), LoadSession(Dir.File("a.csv"), "REPLACED", 1));
    WriteFile(Dir.File("b.ldr"), LoadSession(Dir.File("b.csv"), "REPLACED", 1));
    const auto ArgsLogging = [&](const std::string& Session, const std::string& LogFile) {
        std::vector<std::string> All = Args(Session);
        All[1] = "logfile=" + LogFile;
        return All;
    };
    const std::string LogA = Dir.File("a.log");
    const std::string LogB = Dir.File("b.log");

    // The first run has emptied the table and committed some of its rows: it is held on the
    // server at its row 50,000.
    const long Stall = StallInsertOf("REPLACED", 50000);
    HoldStall(Stall);
    const pid_t First = Start(ArgsLogging("a.ldr", LogA));
    const bool Held = WaitUntil(First, [&] { return WaitsInStall(Stall); });
    const long HeldAt = CountRows("REPLACED");
    const bool OldRowsGone = Value("select count(*) from {REPLACED} where NAME = 'n1'") == "0";

    // The second run gets to its replace meanwhile: it must not empty the table under the first.
    const pid_t Second = Start(ArgsLogging("b.ldr", LogB));
    const bool SecondWaits = WaitUntil(Second, [&] {
        return std::filesystem::exists(LogB) &&
               ReadFile(LogB).find("is being replaced by another run") != std::string::npos;
    });
    ReleaseStall(Stall);
    const int FirstExit = Wait(First);
    const int SecondExit = Wait(Second);
    const std::string TextA = ReadFile(LogA);
    const std::string TextB = ReadFile(LogB);

    EXPECT_EQ(FirstExit, ExitSucceeded) << TextA;
    EXPECT_EQ(SecondExit, ExitSucceeded) << TextB;
    ASSERT_TRUE(Held) << TextA;
    EXPECT_TRUE(SecondWaits) << TextB;
    EXPECT_TRUE(OldRowsGone);
    EXPECT_GT(HeldAt, 0);
    EXPECT_NE(TextA.find("Total Convert Records: 100000"), std::string::npos) << TextA;
    EXPECT_NE(TextB.find("Total Convert Records: 70000"), std::string::npos) << TextB;
    EXPECT_NE(
        TextB.find(
            "The table \"" + Db().User + "\".\"" + Sql("{REPLACED}") +
            "\" is being replaced by another run; this run waits up to 300 seconds for it to end."),
        std::string::npos)
        << TextB;
    // The second run replaced the table whole: its 70,000 rows, none of the first file's.
    EXPECT_EQ(Rows("select count(*), count(distinct ID), min(ID), max(ID) from {REPLACED} where "
                   "NAME = 'b' || ID"),
              (std::vector<std::vector<std::string>>{{"70000", "70000", "1", "70000"}}));
    EXPECT_EQ(CountRows("REPLACED"), 70000);
}

} // namespace
