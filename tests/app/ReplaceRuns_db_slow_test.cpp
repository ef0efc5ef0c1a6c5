// Guards two command-line runs that replace one table at the same time: the second waits for the
// first to end, so that when both succeed the table holds the rows of one file only. The first
// run is held on the server (an insert waiting on a lock the test holds) while the second starts.
// The held emptying of a Replace keeps the old rows whatever ends it.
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
    const bool Held = WaitUntil(
        First, [&] { return WaitsInStall(Stall); }, HeldPointPause);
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

namespace {

// The faults of a Replace's held emptying: the delete of the old rows, in the load's
// transaction, waits at an old row on a lock the test holds (a trigger of the table), then its
// session is ended or it is stopped; or the database refuses the commit for the deletion (a
// deferred check of an old row). Each keeps the old rows, says so and fails the run, and the
// counts are what the table holds.
enum class THeldEmptyingFault { SessionEnded, Stop, RefusedAtCommit };

class ReplaceHeldEmptyingFaultsDbTest : public RunFaultsDbTest,
                                        public ::testing::WithParamInterface<THeldEmptyingFault> {};

TEST_P(ReplaceHeldEmptyingFaultsDbTest, TheTableKeepsItsOldRows) {
    const THeldEmptyingFault Fault = GetParam();
    const std::string Table = "HELDEMPTY";
    CreateTable(Table);
    FillTable(Table, 5);
    WriteFile(Dir.File("a.csv"), TaggedCsv(20, "a"));
    WriteFile(Dir.File("a.ldr"), LoadSession(Dir.File("a.csv"), Table, 1));
    const std::string Name = "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
    const std::string Function = "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "_HOLD\"";
    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF) + 3;
    if (Fault == THeldEmptyingFault::RefusedAtCommit)
        RunAsAdministrator("create or replace function " + Function +
                           "() returns trigger language plpgsql as $f$ begin raise exception "
                           "'old row % must stay', old.\"ID\"; end $f$; create constraint trigger "
                           "keep after delete on " +
                           Name +
                           " deferrable initially deferred for each row when (old.\"ID\" = "
                           "1) execute function " +
                           Function + "()");
    else
        RunAsAdministrator(
            "create or replace function " + Function +
            "() returns trigger language plpgsql as $f$ begin perform "
            "pg_advisory_lock(" +
            std::to_string(Key) + "); perform pg_advisory_unlock(" + std::to_string(Key) +
            "); return old; end $f$; create trigger held "
            "before delete on " +
            Name + " for each row when (old.\"ID\" = 1) execute function " + Function + "()");
    int Exit = -1;
    std::chrono::steady_clock::duration Taken{};
    bool Held = true;
    if (Fault == THeldEmptyingFault::RefusedAtCommit) {
        Exit = Wait(Start(Args("a.ldr")));
    } else {
        HoldStall(Key);
        const pid_t Run = Start(Args("a.ldr"));
        Held = WaitUntil(Run, [&] { return ChildWaitsOnLock(Run, "advisory"); });
        Exit = EndHeldRun(Run, Held, Key,
                          Fault == THeldEmptyingFault::SessionEnded ? THeldRunEnd::SessionEnded
                                                                    : THeldRunEnd::Stop,
                          Taken);
    }
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Held) << LogText;
    EXPECT_NE(Exit, ExitSucceeded) << LogText;
    EXPECT_EQ(Value("select count(*) from {" + Table + "} where NAME like 'n%'"), "5") << LogText;
    EXPECT_EQ(CountRows(Table), 5) << LogText;
    EXPECT_FALSE(LastCommitLine(LogText, true).Found) << LogText;
    const TLoggedCounts Counts = CountsIn(LogText);
    if (Counts.Found)
        EXPECT_EQ(Counts.Loaded, 0) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: 20"), 0) << LogText;
    if (Fault == THeldEmptyingFault::SessionEnded)
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost"), 1)
            << LogText;
    if (Fault == THeldEmptyingFault::Stop)
        EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
    if (Fault == THeldEmptyingFault::RefusedAtCommit)
        EXPECT_EQ(LinesContaining(LogText, "could not be emptied (load type replace); it keeps its "
                                           "rows and no row was loaded"),
                  1)
            << LogText;
}

INSTANTIATE_TEST_SUITE_P(Faults, ReplaceHeldEmptyingFaultsDbTest,
                         ::testing::Values(THeldEmptyingFault::SessionEnded,
                                           THeldEmptyingFault::Stop,
                                           THeldEmptyingFault::RefusedAtCommit),
                         [](const ::testing::TestParamInfo<THeldEmptyingFault>& Info) {
                             switch (Info.param) {
                             case THeldEmptyingFault::SessionEnded:
                                 return std::string("SessionEnded");
                             case THeldEmptyingFault::Stop:
                                 return std::string("Stop");
                             default:
                                 return std::string("RefusedAtCommit");
                             }
                         });

} // namespace
