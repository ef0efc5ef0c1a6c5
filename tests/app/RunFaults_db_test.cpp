// Guards what a command-line run tells when it meets a fault: an output that refuses writes, a
// replace that cannot start, the error limit, a loaded file that cannot be moved, SIGINT /
// SIGTERM / SIGHUP, a log file that stops taking lines (a session ended by the server has tests of
// its own, labelled slow). Each case runs the built KestrovaCmd and checks the table, the output
// file, the bad-row file, the log's counts (rows read = loaded + rejected + not loaded) and the
// exit status together.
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
    const int Exit = Wait(Start(Args("u.uld"), "ulimit -f 1024; "));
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

// A name taken in MoveToFolder before the run is refused before any row; one taken while the run
// loads (here while its insert waits on the table) leaves the file where it was and fails the run,
// its rows kept.
TEST_F(RunFaultsDbTest, FileThatCannotBeMovedAfterLoadingFailsTheRun) {
    CreateTable("MOVED");
    const std::string In = Dir.File("in");
    const std::string Done = Dir.File("done");
    std::filesystem::create_directories(In);
    std::filesystem::create_directories(Done);
    WriteFile(In + "/a.csv", "ID,NAME\n1,a\n");
    WriteFile(In + "/b.csv", "ID,NAME\n2,b\n");
    WriteFile(Dir.File("m.ldm"),
              "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\nDataFolder=" +
                  In + "\nFilter=*.csv\nMoveFiles=1\nMoveToFolder=" + Done +
                  "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                  "SourceHeader=1\nDestSchema=" +
                  Db().User + "\nDestTable=" + Sql("{MOVED}") +
                  "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\n");
    Conn.StartTransaction();
    Exec("lock table {MOVED} in exclusive mode");
    const pid_t Child = Start(Args("m.ldm"));
    const bool Held = WaitUntil(
        Child, [&] { return ChildWaitsOnLock(Child); }, HeldPointPause);
    WriteFile(Done + "/b.csv", "already here\n"); // a move never replaces a file
    Conn.Rollback();
    const int Exit = Held ? Wait(Child) : -1;
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Held) << LogText;
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(CountRows("MOVED"), 2);
    EXPECT_TRUE(std::filesystem::exists(Done + "/a.csv"));
    EXPECT_TRUE(std::filesystem::exists(In + "/b.csv"));
    EXPECT_EQ(ReadFile(Done + "/b.csv"), "already here\n");
    EXPECT_NE(LogText.find("Cannot move file " + In + "/b.csv"), std::string::npos) << LogText;
}

// ---- Signals ------------------------------------------------------------------------------------

TEST_F(RunFaultsDbTest, SignalStopsTheRunAtTheNextRowWithEveryLoadedRowCommitted) {
    // Rows enough that a load which missed the signal would still be reading when it came: the
    // signal comes after the first commit, at a hundredth of them.
    constexpr long FileRows = 1000000;
    WriteFile(Dir.File("big.csv"), NumberedCsv(FileRows));
    // SIGHUP (a closed terminal, a dropped remote session) used to end the process at once.
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        const std::string Name =
            Signal == SIGINT ? "SIGINT" : (Signal == SIGTERM ? "SIGTERM" : "SIGHUP");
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
        EXPECT_LT(Counts.Read, FileRows);
        EXPECT_EQ(Counts.Read, Counts.Loaded) << "the open batch is committed";
        EXPECT_EQ(LastLine(LogText).substr(LastLine(LogText).find("] ") + 2, 11 + Name.size()),
                  "Stopped by " + Name)
            << LogText;
    }
}

// A stopped unload drops its unfinished file and keeps the earlier one; it used to put the part
// of the rows read so far in its place.
TEST_F(RunFaultsDbTest, SignalStopsAnUnloadAndKeepsTheEarlierFile) {
    CreateTable("STOPPED");
    FillTable("STOPPED", 400000);
    const std::pair<std::string, int> Cases[] = {
        {"Csv", SIGTERM}, {"Csv", SIGHUP}, {"Excel", SIGTERM}};
    for (const auto& [Kind, Signal] : Cases) {
        const std::string Name = Signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        SCOPED_TRACE(Kind + " " + Name);
        const std::string Out = Dir.File(Kind == "Csv" ? "out.csv" : "out.xlsx");
        WriteFile(Out, "previous\n");
        WriteFile(Dir.File("u.uld"), UnloadSession("STOPPED", Kind, Out));
        std::filesystem::remove(Log);
        const pid_t Child = Start(Args("u.uld"));
        // Under way: the text file has rows in its temporary file, the workbook its packed rows in
        // memory.
        long MemoryAtStart = 0;
        const auto UnderWay = [&] {
            if (Kind == "Excel")
                return WorkbookUnderWay(Child, MemoryAtStart);
            for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
                if (Entry.path().extension() == ".tmp" && Entry.file_size() > 0)
                    return true;
            return false;
        };
        ASSERT_TRUE(WaitUntil(Child, UnderWay)) << ReadFile(Log);
        kill(Child, Signal);
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_EQ(ReadFile(Out), "previous\n");
        EXPECT_FALSE(std::filesystem::exists(Out + ".bak"));
        ExpectNoUnfinishedFiles(Dir.Path().string());
        const TLoggedCounts Counts = CountsIn(LogText);
        ASSERT_TRUE(Counts.Found) << LogText;
        EXPECT_GT(Counts.Read, 0);
        EXPECT_LT(Counts.Read, 400000);
        EXPECT_EQ(Counts.Loaded, 0);
        EXPECT_EQ(Counts.Read, Counts.NotLoaded);
        EXPECT_NE(LogText.find("Stopped by " + Name), std::string::npos) << LogText;
    }
}

// A workbook unload that adds to an existing file which is no workbook is refused before any row,
// and the file stays as it was; it used to leave "<file>.bak" beside it (a second name of the
// untouched file), which a refused run has no reason to make.
TEST_F(RunFaultsDbTest, RefusedWorkbookUnloadLeavesNoBackup) {
    CreateTable("NOBOOK");
    FillTable("NOBOOK", 10);
    for (const std::string Ext : {"xlsx", "xls"}) {
        SCOPED_TRACE(Ext);
        const std::string Out = Dir.File("out." + Ext);
        WriteFile(Out, "previous\n");
        std::filesystem::remove(Out + ".bak");
        std::string Session = UnloadSession("NOBOOK", "Excel", Out);
        Session.replace(Session.find("ReplaceExistFile=-1"), 19, "ReplaceExistFile=0");
        WriteFile(Dir.File("u.uld"), Session);
        std::filesystem::remove(Log);
        const int Exit = Wait(Start(Args("u.uld")));
        const std::string LogText = ReadFile(Log);

        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_GE(LinesContaining(LogText, "is not a valid spreadsheet file"), 1) << LogText;
        EXPECT_EQ(ReadFile(Out), "previous\n");
        EXPECT_FALSE(std::filesystem::exists(Out + ".bak"));
        ExpectNoUnfinishedFiles(Dir.Path().string());
    }
}

// A stop asked before the program could install its handler (held back, so pending when it
// starts) ends the run with its own status, not with the signal's default end (143).
TEST_F(RunFaultsDbTest, SignalBeforeTheProgramIsReadyStopsTheRunWithItsStatus) {
    CreateTable("EARLY");
    WriteFile(Dir.File("early.csv"), NumberedCsv(10));
    WriteFile(Dir.File("e.ldr"), LoadSession(Dir.File("early.csv"), "EARLY", 0));
    for (const int Signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(Signal);
        std::filesystem::remove(Log);
        const std::vector<std::string> Arguments = Args("e.ldr");
        const pid_t Child = fork();
        if (Child == 0) {
            sigset_t Held;
            sigemptyset(&Held);
            sigaddset(&Held, Signal);
            sigprocmask(SIG_BLOCK, &Held, nullptr);
            kill(getpid(), Signal);
            BecomeCmd(Arguments);
        }
        const int Exit = Wait(Child);
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        const std::string Name =
            Signal == SIGINT ? "SIGINT" : (Signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        EXPECT_NE(LogText.find("Stopped by " + Name), std::string::npos) << LogText;
        EXPECT_EQ(CountRows("EARLY"), 0);
    }
}

// Issue 105: SIGTERM in the first 50 ms of a run (while the program's libraries were still being
// loaded, before any of its code ran) ended it with 143 and no log. From the moment the program
// runs, a stop is held back until its handler takes it: the test waits until the started program
// holds SIGTERM back or handles it, and stops it there; the run ends with its stop line and 2.
TEST_F(RunFaultsDbTest, SignalWhileTheProgramIsLoadingStopsTheRunWithItsStatus) {
    CreateTable("LOADING");
    WriteFile(Dir.File("loading.csv"), NumberedCsv(10));
    WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("loading.csv"), "LOADING", 0));
    const std::vector<std::string> Arguments = Args("l.ldr");
    std::filesystem::remove(Log);
    const pid_t Child = fork();
    if (Child == 0)
        BecomeCmd(Arguments);
    // The masks of the started program (this process's own until the child runs the program).
    const std::string Status = "/proc/" + std::to_string(Child) + "/status";
    const std::string Exe = "/proc/" + std::to_string(Child) + "/exe";
    const unsigned long long Term = 1ULL << (SIGTERM - 1);
    const auto Mask = [](const std::string& Text, const std::string& Name) {
        const size_t At = Text.find("\n" + Name + ":");
        return At == std::string::npos
                   ? 0ULL
                   : std::stoull(Text.substr(At + Name.size() + 2), nullptr, 16);
    };
    bool HeldBack = false;
    bool Handled = false;
    while (!HeldBack && !Handled) {
        std::error_code Error;
        const std::string Running = std::filesystem::read_symlink(Exe, Error).filename().string();
        if (Error)
            break; // the child ended
        if (!Running.starts_with("KestrovaCmd"))
            continue;
        const std::string Text = ReadFile(Status);
        HeldBack = (Mask(Text, "SigBlk") & Term) != 0;
        Handled = (Mask(Text, "SigCgt") & Term) != 0;
    }
    // Held back before the program's first own code ran: never a moment of the default end.
    EXPECT_TRUE(HeldBack) << "the program ran unguarded until its handler was installed";
    kill(Child, SIGTERM);
    const int Exit = Wait(Child);
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_NE(LogText.find("Stopped by SIGTERM"), std::string::npos) << LogText;
    EXPECT_EQ(CountRows("LOADING"), 0);
}

// A workbook replaced whole stays in place until the new one is complete: a full disk (a file
// size limit) leaves it as it was, for one file and for a file per table.
TEST_F(RunFaultsDbTest, FullDiskKeepsTheEarlierWorkbook) {
    CreateTable("WIDE");
    FillTable("WIDE", 60000);
    std::filesystem::create_directories(Dir.File("each"));
    const std::string Single = Dir.File("single.xlsx");
    const std::string PerTable = Dir.File("each/" + Sql("{WIDE}") + ".xlsx");
    struct Case {
        const char* Name;
        std::string Session;
        std::string Out;
    };
    const Case Cases[] = {
        {"table to a workbook", UnloadSession("WIDE", "Excel", Single), Single},
        {"tables to a workbook each",
         "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=ExcelSet\n"
         "SourceSchema=" +
             Db().User + "\nSelectedItems=" + Sql("{WIDE}") + "\nDestFolder=" + Dir.File("each") +
             "/\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 File\nRecordLimit=1048576\n",
         PerTable},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        WriteFile(Item.Out, "previous workbook\n");
        WriteFile(Dir.File("w.uld"), Item.Session);
        std::filesystem::remove(Log);
        // The workbook needs far more than 128 KiB; the log far less.
        const int Exit = Wait(Start(Args("w.uld"), "ulimit -f 256; "));
        const std::string LogText = ReadFile(Log);

        EXPECT_NE(Exit, ExitSucceeded) << LogText;
        EXPECT_EQ(ReadFile(Item.Out), "previous workbook\n") << LogText;
        ExpectNoUnfinishedFiles(Dir.Path().string());
        EXPECT_NE(LogText.find("File too large"), std::string::npos) << LogText;
    }
}

// A log that could not be written was silent: it stopped where the disk was full, and stderr said
// only "exit status 1, see the log file". Then a log that could not take even its first line let
// the whole load run and only the exit status told, so a scheduler that retried loaded the rows
// twice. Now the first line goes out before the logon; a log that cannot take it ends the run
// there, with the reason on stderr and no row read or written. (A log that fails later goes on on
// stderr: the unit tests of the command line cut a log partway, on a full tmpfs as well.)
TEST_F(RunFaultsDbTest, LogThatCannotTakeItsFirstLineEndsTheRunBeforeAnyData) {
    struct TCase {
        const char* Name;
        std::string LogFile;
        std::string Prefix;
        std::string Reason;
    };
    const TCase Cases[] = {
        // No file of the process may grow at all: the log, created empty before the run, takes
        // no line. Stderr goes into a pipe, which the limit does not bound.
        {"a file size limit", Log, "ulimit -f 0 && ", "File too large"},
        {"a full device", "/dev/full", "", "No space left on device"},
    };
    WriteFile(Dir.File("in.csv"), NumberedCsv(50));
    WriteFile(Dir.File("l.ldr"), LoadSession(Dir.File("in.csv"), "LOGGED", 0));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateTable("LOGGED");
        std::filesystem::remove(Log);
        std::string Command = "cd " + Quote(Dir.Path().string()) + " && " + Case.Prefix + "exec " +
                              Quote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Args("l.ldr"))
            Command += " " + Quote(Arg.rfind("logfile=", 0) == 0 ? "logfile=" + Case.LogFile : Arg);
        int Exit = -1;
        const std::string Errors = RunCommand(Command + " 2>&1 >/dev/null", &Exit);

        EXPECT_EQ(Exit, ExitRunFailed) << Errors;
        EXPECT_EQ(CountRows("LOGGED"), 0) << Errors;
        EXPECT_EQ(Errors.rfind("Can not write the log file " + Case.LogFile + ": " + Case.Reason +
                                   "; its lines follow here.\n",
                               0),
                  0u)
            << Errors;
        EXPECT_EQ(LinesContaining(Errors, "] [info]\tl.ldr"), 1) << Errors;
        EXPECT_NE(Errors.find("The log file " + Case.LogFile +
                              " cannot take the run's first line: the run stops before it logs "
                              "on.\n"),
                  std::string::npos)
            << Errors;
        for (const char* Line : {"Converting...", "Start Convert", "End Convert"})
            EXPECT_EQ(LinesContaining(Errors, Line), 0) << Line << "\n" << Errors;
        EXPECT_NE(Errors.find("KestrovaCmd: exit status 1, the log file " + Case.LogFile +
                              " could not take every line; the rest is above\n"),
                  std::string::npos)
            << Errors;
    }
    EXPECT_FALSE(std::filesystem::exists(Log) && !ReadFile(Log).empty());
}

// A log file that is the unload's destination used to end with exit status 0 and the log's lines
// after the data in the file. It is refused as one that is the source is, also through a link or
// by another name of a file that does not exist yet; the destination stays as it was.
TEST_F(RunFaultsDbTest, LogFileThatIsTheDestinationIsRefused) {
    CreateTable("DEST");
    FillTable("DEST", 20);
    const std::string Out = Dir.File("out.csv");
    std::filesystem::create_directories(Dir.File("sub"));
    std::filesystem::create_symlink(Out, Dir.File("link.log"));
    struct TCase {
        const char* Name;
        std::string LogFile;
        bool OutExists;
    };
    const TCase Cases[] = {
        {"the same name", Out, true},
        {"a symbolic link to it", Dir.File("link.log"), true},
        {"another name of a file not there yet", Dir.File("sub/../out.csv"), false},
        {"a link to a file not there yet", Dir.File("link.log"), false},
    };
    WriteFile(Dir.File("u.uld"), UnloadSession("DEST", "Csv", Out));
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::filesystem::remove(Out);
        if (Case.OutExists)
            WriteFile(Out, "previous\n");
        std::string Command =
            "cd " + Quote(Dir.Path().string()) + " && exec " + Quote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Args("u.uld"))
            Command += " " + Quote(Arg.rfind("logfile=", 0) == 0 ? "logfile=" + Case.LogFile : Arg);
        int Exit = -1;
        const std::string Errors = RunCommand(Command + " 2>&1 >/dev/null", &Exit);

        EXPECT_EQ(Exit, ExitRunFailed) << Errors;
        EXPECT_NE(Errors.find("Log File can not set to Destination Data File. (logfile=" +
                              Case.LogFile + ", session file u.uld)"),
                  std::string::npos)
            << Errors;
        if (Case.OutExists)
            EXPECT_EQ(ReadFile(Out), "previous\n");
        else
            EXPECT_FALSE(std::filesystem::exists(Out));
        ExpectNoUnfinishedFiles(Dir.Path().string());
    }
}

} // namespace
