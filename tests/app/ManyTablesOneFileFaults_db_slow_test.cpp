// Guards what a "Similar Tables To File" run tells when its one file is dropped unfinished: a stop
// while a later table is prepared or read, a full disk. Each case runs the built KestrovaCmd, holds
// it where the test controls (a table lock, an advisory lock a view's row waits for), and checks
// the file, the exit status and the log's counts together.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

/// Whether a line of the log says exactly Text after its time stamp.
bool HasLogLine(const std::string& Log, const std::string& Text) {
    std::istringstream Lines(Log);
    for (std::string Line; std::getline(Lines, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.size() >= Text.size() + 2 && Line.ends_with("] " + Text))
            return true;
    }
    return false;
}

// The one file is put in place when the last table is written; a file dropped unfinished holds
// none of the rows the tables before wrote into it. The log said "Succeeded 1 tables" and counted
// those rows as converted; a stop while the last table was prepared put the file in place with no
// stop line.
TEST_F(RunFaultsDbTest, ManyTablesFileDroppedUnfinishedCountsNoneOfItsRows) {
    const std::string Owner = "\"" + Db().User + "\"";
    const std::string View = Owner + ".\"" + Sql("{HELDVIEW}") + "\"";
    RunAsAdministrator("drop view if exists " + View);
    CreateTable("FIRST");
    FillTable("FIRST", 1000);
    CreateTable("NEXT");
    FillTable("NEXT", 1000);
    const std::string Function = Owner + ".\"" + Sql("{HELDROW}") + "\"";
    const long Key = static_cast<long>(std::hash<std::string>{}(Sql("{HELDROW}")) & 0x3FFFFFFF);
    // Its 900th row waits for the test's advisory lock: the table is being read, well after it
    // was prepared.
    RunAsAdministrator("create or replace function " + Function +
                       "(id numeric) returns boolean language plpgsql as $f$ begin if id = 900 "
                       "then perform pg_advisory_lock(" +
                       std::to_string(Key) + "); perform pg_advisory_unlock(" +
                       std::to_string(Key) + "); end if; return true; end $f$; create view " +
                       View + " as select * from " + Owner + ".\"" + Sql("{NEXT}") + "\" where " +
                       Function + "(\"ID\"); grant select on " + View + " to " + Owner);
    struct TCase {
        const char* Name;
        std::string Second;
        /// Holds the run at its point; gives whether it got there.
        std::function<bool(pid_t)> Hold;
        std::function<void()> Release;
        int Signal;
        const char* Prefix;
    };
    const auto WaitsOnLock = [&](pid_t Child, const std::string& Kind) {
        return WaitUntil(Child, [&] { return ChildWaitsOnLock(Child, Kind); });
    };
    const TCase Cases[] = {
        {"a stop while the next table is prepared", Sql("{NEXT}"),
         [&](pid_t Child) {
             Conn.StartTransaction();
             Exec("lock table {NEXT} in access exclusive mode");
             return WaitsOnLock(Child, "relation");
         },
         [&] { Conn.Rollback(); }, SIGTERM, ""},
        {"a stop while the next table is read", Sql("{HELDVIEW}"),
         [&](pid_t Child) {
             HoldStall(Key);
             return WaitsOnLock(Child, "advisory");
         },
         [&] { ReleaseStall(Key); }, SIGINT, ""},
        // No file of the process may grow past 8 KiB: the rows of both tables need more.
        {"a full disk", Sql("{NEXT}"), {}, {}, 0, "ulimit -f 16; "},
    };
    const std::string Out = Dir.File("similar.csv");
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        WriteFile(Out, "previous\n");
        WriteFile(Dir.File("m.uls"),
                  "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=Csv\n"
                  "SourceSchema=" +
                      Db().User + "\nSelectedItems=" + Sql("{FIRST}") + "," + Case.Second +
                      "\nDestFile=" + Out +
                      "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\nFileType=csv\n");
        std::filesystem::remove(Log);
        const pid_t Child = Start(Args("m.uls"), Case.Prefix);
        int Exit = -1;
        if (Case.Hold) {
            const bool Held = Case.Hold(Child);
            if (Held)
                kill(Child, Case.Signal);
            Exit = Wait(Child);
            Case.Release();
            ASSERT_TRUE(Held) << ReadFile(Log);
        } else {
            Exit = Wait(Child);
        }
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_EQ(ReadFile(Out).substr(0, 40), "previous\n");
        EXPECT_FALSE(std::filesystem::exists(Out + ".bak"));
        ExpectNoUnfinishedFiles(Dir.Path().string());
        EXPECT_NE(LogText.find("The destination was dropped unfinished: the 1000 rows written "
                               "into it are in no file."),
                  std::string::npos)
            << LogText;
        for (const char* Line :
             {"Total Convert Records: 0", "Succeeded 0 tables", "Failed 2 tables"})
            EXPECT_TRUE(HasLogLine(LogText, Line)) << Line << "\n" << LogText;
        if (Case.Signal == 0)
            continue;
        const std::string Name = Case.Signal == SIGINT ? "SIGINT" : "SIGTERM";
        EXPECT_NE(LastLine(LogText).find("] Stopped by " + Name +
                                         ". Rows read: 1000, loaded: 0, "
                                         "rejected: 0, not loaded: 1000. Total Convert Records: "
                                         "0."),
                  std::string::npos)
            << LogText;
    }
}

} // namespace
