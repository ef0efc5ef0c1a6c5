// Guards what a command-line run tells when it meets a fault: an output that refuses writes, a
// replace that cannot start, the error limit, a loaded file that cannot be moved, and SIGINT /
// SIGTERM (a session ended by the server has tests of its own, labelled slow). Each case runs
// the built KestrovaCmd and checks the table, the output file, the bad-row file, the log's counts
// (rows read = loaded + rejected + not loaded) and the exit status together.
#include "tests/app/RunFaultsFixture.h"

using namespace runfaults;

namespace {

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
