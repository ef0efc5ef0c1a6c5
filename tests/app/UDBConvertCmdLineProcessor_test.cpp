// Guards the command-line processor without a database: arguments, the log file, the choice of
// logon, the workspace, session and SQL routes with their log lines, and the exit status.
#include "app/UDBConvertCmdLineProcessor.h"
#include "app/UKestrovaProgram.h"

#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/base/StopRequest.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// What a refused session file's extension is told against: the extensions of the task kinds.
const std::string Kinds =
    "a session file's extension, in any letter case, names its kind: .ldr (TxtToTable), .ldm "
    "(TxtSetToTable), .xlf (ExcelToTable), .uld (TableToSelectFile), .ulq (QueryToSelectFile), "
    ".uls (TableSetToSelectFile) and .ula (TableSetToSelectFileSet)";

/// The messages of a log file: each line without its time stamp, in order.
std::vector<std::string> LogMessages(const std::string& FileName) {
    std::vector<std::string> Messages;
    if (!std::filesystem::exists(FileName))
        return Messages;
    std::istringstream Text(ReadFile(FileName));
    std::string Line;
    while (std::getline(Text, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        const size_t Stamp = Line.find("] ");
        Messages.push_back(Line[0] == '[' && Stamp != std::string::npos ? Line.substr(Stamp + 2)
                                                                        : Line);
    }
    return Messages;
}

bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

class CmdLineProcessorTest : public ::testing::Test {
protected:
    CmdLineProcessorTest() {
        InitializeModules();
        RegisterItemSetModelMakers(Factory);
    }

    /// Runs a processor without database sides (the logon then succeeds at once).
    bool RunWithoutDatabase(const std::vector<std::string>& Args) {
        TDBConvertCmdLineProcessor Processor;
        Processor.SetArgs(Args);
        Processor.SetSessionObjectFactory(&Factory);
        const bool Result = Processor.Run();
        ExitCode = Processor.GetExitCode();
        SqlTarget = Processor.GetSqlTarget();
        return Result;
    }

    ScopedUserHome Home;
    TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    std::string Log = Dir.File("run.log");
    int ExitCode = -1;
    std::string SqlTarget;
};

TEST_F(CmdLineProcessorTest, ArgumentNamesIgnoreCaseAndValuesAreTrimmed) {
    TDBConvertCmdLineProcessor Processor;
    Processor.SetArgs({"LOGFILE= " + Log + " ", "Session=\tx.ldr "});
    ASSERT_TRUE(Processor.Run());
    EXPECT_EQ(Processor.GetLogFile(), Log);
    EXPECT_EQ(Processor.GetParam("session"), "x.ldr");
    EXPECT_EQ(Processor.GetParams().Count(), 2u);
    // The session runs (and fails: there is no such file) only after the logon.
    EXPECT_TRUE(Contains(LogMessages(Log), "[error]\tsession file: x.ldr not exists."));
    EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
}

// Issue 16: a misspelt or repeated argument ran nothing and still ended with status 0.
TEST_F(CmdLineProcessorTest, UnknownOrRepeatedArgumentsStopTheRunBeforeAnything) {
    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    };
    const Case Cases[] = {
        {{"sesion=x.ldr"}, "Unknown argument: sesion"},
        {{"session=x.ldr", "SESSION=y.ldr"},
         "The argument session is given more than once: SESSION=y.ldr"},
        {{"session=x.ldr", "not a pair"}, "Unknown argument: not a pair"},
        {{"=x"}, "An argument has no name before its \"=\""},
        // Passwords and the values of unknown arguments are never shown, only the name.
        {{"session=x.ldr", "oracle_password=S3cr3t-X", "Oracle_Password=S3cr3t-X"},
         "The argument oracle_password is given more than once"},
        {{"session=x.ldr", "oracle_passwrd=S3cr3t-Y"}, "Unknown argument: oracle_passwrd"},
        {{"session=x.ldr", " PassWd = S3cr3t-Z"}, "Unknown argument: PassWd"},
        {{"session=x.ldr", "oracle_username=a", "username=b", "Oracle_Mode=normal"}, ""},
        // Two things to run: only one would run, the other dropped without a word.
        {{"session=x.ldr", "sql=a.sql"},
         "The arguments session= and sql= exclude each other: a run carries out a session (or "
         "workspace) or an SQL script, not both. Give one of them."},
        {{"session=x.ldr", "source_sql=a.sql"},
         "The arguments session= and source_sql= exclude each other: a run carries out a session "
         "(or workspace) or an SQL script, not both. Give one of them."},
        {{"dest_sql=b.sql", "session=x.ldr"},
         "The arguments session= and dest_sql= exclude each other: a run carries out a session "
         "(or workspace) or an SQL script, not both. Give one of them."},
        {{"workspace=w.txt", "session=x.ldr", "sql=a.sql"},
         "The arguments workspace= and sql= exclude each other: a run carries out a session (or "
         "workspace) or an SQL script, not both. Give one of them."},
        {{"sql=a.sql", "dest_sql=b.sql"},
         "The arguments dest_sql= and sql= exclude each other: a run carries out one SQL script. "
         "Give one of them."},
        {{"source_sql=b.sql", "sql=a.sql"},
         "The arguments source_sql= and sql= exclude each other: a run carries out one SQL script. "
         "Give one of them."},
        {{"source_sql=b.sql", "dest_sql=a.sql"},
         "The arguments source_sql= and dest_sql= exclude each other: a run carries out one SQL "
         "script. Give one of them."},
        // Words of the logon: one the program does not know would reach the server.
        {{"session=x.ldr", "oracle_mode=bogus"},
         "The argument oracle_mode=bogus is not a word it takes: give one of Normal, SYSOPER, "
         "SYSDBA, SYSASM, SYSBACKUP, SYSDG, SYSKM (in any letter case)."},
        {{"session=x.ldr", "Mode=sysdab"},
         "The argument mode=sysdab is not a word it takes: give one of Normal, SYSOPER, SYSDBA, "
         "SYSASM, SYSBACKUP, SYSDG, SYSKM (in any letter case)."},
        {{"session=x.ldr", "oracle_unicode=maybe"},
         "The argument oracle_unicode=maybe is not a word it takes: give one of True, False (in "
         "any letter case)."},
        {{"session=x.ldr", "unicode=yes"},
         "The argument unicode=yes is not a word it takes: give one of True, False (in any "
         "letter case)."},
        {{"session=x.ldr", "mode=SysDba", "oracle_unicode=TRUE", "unicode=false"}, ""},
        // A control byte in a logon value, at either end (where it was trimmed away unsaid) or
        // inside (where it reached the lookup and the messages as it stands), or in a name.
        {{"session=x.ldr", "oracle_username=SCOTT\t"},
         "The argument oracle_username=SCOTT\\x09 holds the control byte \\x09, which no name "
         "of a server, database or user holds: write the value without it"},
        {{"session=x.ldr", "username=\x01SCOTT"},
         "The argument username=\\x01SCOTT holds the control byte \\x01, which no name of a "
         "server, database or user holds: write the value without it"},
        {{"session=x.ldr", "oracle_database=127.0.0.1:1521:OR\x1b[31mCL"},
         "The argument oracle_database=127.0.0.1:1521:OR\\x1B[31mCL holds the control byte "
         "\\x1B, which no name of a server, database or user holds: write the value without it"},
        {{"session=x.ldr", "database=a\tb"},
         "The argument database=a\\x09b holds the control byte \\x09, which no name of a "
         "server, database or user holds: write the value without it"},
        {{"session=x.ldr", "oracle_mode=sysdba\x01"},
         "The argument oracle_mode=sysdba\\x01 holds the control byte \\x01, which no connect "
         "mode holds: write the value without it"},
        {{"session=x.ldr", "unicode=true\x7f"},
         "The argument unicode=true\\x7F holds the control byte \\x7F, which no Boolean "
         "word holds: write the value without it"},
        {{"session=x.ldr", "bogus\x01=1"}, "Unknown argument: bogus\\x01"},
        {{"session=x.ldr", "oracle_username\x01=SCOTT"}, "Unknown argument: oracle_username\\x01"},
        {{"session=x.ldr", "not\ta pair"}, "Unknown argument: not\\x09a pair"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Args.back());
        std::filesystem::remove(Log);
        TDBConvertCmdLineProcessor Processor;
        std::vector<std::string> Args = Item.Args;
        Args.push_back("logfile=" + Log);
        Processor.SetArgs(Args);
        EXPECT_EQ(Processor.CheckParams(), Item.Error);
        // Without database sides the logon succeeds at once; only the arguments can stop the run.
        EXPECT_EQ(Processor.Run(), Item.Error.empty());
        EXPECT_EQ(Processor.HasArgumentError(), !Item.Error.empty());
        EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
        EXPECT_EQ(ReadFile(Log).find("S3cr3t"), std::string::npos);
        // Nothing ran after a refused argument: the session file was not even looked for.
        EXPECT_EQ(LogMessages(Log),
                  std::vector<std::string>{Item.Error.empty()
                                               ? "[error]\tsession file: x.ldr not exists."
                                               : "[error]\t" + Item.Error});
    }
}

TEST_F(CmdLineProcessorTest, WithoutArgumentsNothingRuns) {
    EXPECT_FALSE(RunWithoutDatabase({}));
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

TEST_F(CmdLineProcessorTest, LogFolderThatDoesNotExistIsCreated) {
    const std::string Nested = Dir.File("logs/2024/run.log");
    RunWithoutDatabase({"logfile=" + Nested, "session=" + Dir.File("none.ldr")});
    EXPECT_TRUE(Contains(LogMessages(Nested),
                         "[error]\tsession file: " + Dir.File("none.ldr") + " not exists."));
}

TEST_F(CmdLineProcessorTest, LogFileThatCannotBeWrittenFailsTheRunWithAClearMessage) {
    WriteFile(Dir.File("plain"), "a file, not a folder");
    struct Case {
        std::string LogFile;
        std::string Message;
    };
    const Case Cases[] = {
        {Dir.Path().string(), "Can not write the log file " + Dir.Path().string()},
        {Dir.File("plain/run.log"),
         "Can not create the folder of the log file " + Dir.File("plain/run.log")},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.LogFile);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(RunWithoutDatabase({"logfile=" + Item.LogFile, "sql=x.sql"}));
        const std::string Errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(Errors.find(Item.Message), std::string::npos) << Errors;
        EXPECT_EQ(ExitCode, ExitRunFailed);
    }
}

TEST_F(CmdLineProcessorTest, WithoutLogFileTheLinesGoToStandardError) {
    testing::internal::CaptureStderr();
    RunWithoutDatabase({"session=" + Dir.File("none.ldr")});
    const std::string Errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(Errors.find("session file: " + Dir.File("none.ldr") + " not exists."),
              std::string::npos)
        << Errors;
}

// ---- Logon -------------------------------------------------------------------------------------

TEST_F(CmdLineProcessorTest, LogonValuesAreRecognisedByDatabaseOrServerInTheArgumentName) {
    struct Case {
        std::vector<std::string> Args;
        bool Expected;
    };
    const Case Cases[] = {
        {{"oracle_database=h:1:S"}, true},
        {{"DATABASE=x"}, true},
        {{"MyServer=x"}, true},
        {{"username=scott", "password=tiger"}, false},
        {{"session=database.ldr"}, false},
        {{"database"}, false},
    };
    for (const auto& Item : Cases) {
        TDBConvertCmdLineProcessor Processor;
        std::vector<std::string> Args = Item.Args;
        Args.push_back("logfile=" + Log);
        Processor.SetArgs(Args);
        Processor.Run(); // no side and nothing to run: only the parsed arguments matter here
        EXPECT_EQ(Processor.HasCmdLogonValues(), Item.Expected) << Item.Args[0];
    }
}

TEST_F(CmdLineProcessorTest, NoLogonValuesAndNoLogonSectionStopsBeforeAnyRun) {
    TDBObjectFactory Shared("Oracle");
    const std::string Session = Dir.File("t.ldr");
    WriteFile(Session, "[Load]\nConvertType=CsvToTable\n");
    const std::string Refused = "[error]\tCan not logon Source DB, no cmd params, no ini values.";
    // The log's first line, the session file, goes out before the logon; a logon with nothing to
    // run stops before it.
    const std::pair<std::vector<std::string>, std::vector<std::string>> Cases[] = {
        {{"logfile=" + Log, "username=scott"},
         {"[error]\tNothing to run: give session=FILE, workspace=FILE or sql=FILE "
          "(source_sql=FILE, dest_sql=FILE)."}},
        {{"logfile=" + Log, "session=" + Session}, {"[info]\t" + Session, Refused}},
    };
    for (const auto& [Args, Expected] : Cases) {
        std::filesystem::remove(Log);
        TDBConvertCmdLineProcessor Processor;
        Processor.SetArgs(Args);
        Processor.SetSourceDBObjectFactory(&Shared);
        Processor.SetDestDBObjectFactory(&Shared);
        Processor.SetSessionObjectFactory(&Factory);
        EXPECT_FALSE(Processor.Run());
        EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
        EXPECT_EQ(LogMessages(Log), Expected);
    }
}

TEST_F(CmdLineProcessorTest, FailedConnectionIsLoggedWithItsStep) {
    TDBObjectFactory Shared("Oracle");
    TDBConvertCmdLineProcessor Processor;
    // Nothing listens on port 1 of the loopback address. The script is read and checked before
    // the logon, so it is one the logon would run.
    WriteFile(Dir.File("x.sql"), "select 1 from dual;\n");
    Processor.SetArgs({"logfile=" + Log, "oracle_username=scott", "oracle_password=tiger",
                       "oracle_database=127.0.0.1:1:ORCL", "sql=" + Dir.File("x.sql")});
    Processor.SetSourceDBObjectFactory(&Shared);
    Processor.SetDestDBObjectFactory(&Shared);
    EXPECT_FALSE(Processor.Run());
    EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
    const auto Messages = LogMessages(Log);
    const auto Step =
        std::find(Messages.begin(), Messages.end(),
                  "[error]\tCan not logon, Step: SourceDBObjectFactory.GetDBLogon.CmdLogon");
    ASSERT_NE(Step, Messages.end()) << testing::PrintToString(Messages);
    // The server's detail may take further lines.
    ASSERT_NE(Step + 1, Messages.end());
    EXPECT_EQ(Step[1].rfind("[error]\tCan not via cmd login database ", 0), 0u) << Step[1];
}

// ---- Sessions and workspaces -------------------------------------------------------------------

TEST_F(CmdLineProcessorTest, SessionFilesAreCheckedBeforeTheyRun) {
    WriteFile(Dir.File("upper.ulm"), "[Load]\nConvertType=CsvToTable\n");
    struct Case {
        std::string Session;
        std::string Message;
    };
    const Case Cases[] = {
        {Dir.File("none.ldr"), "[error]\tsession file: " + Dir.File("none.ldr") + " not exists."},
        {Dir.File("upper.ulm"), "[error]\tinvalid session file: " + Dir.File("upper.ulm") +
                                    " (its extension \".ulm\" names no task kind; " + Kinds + ")"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Session);
        std::filesystem::remove(Log);
        EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "session=" + Item.Session}));
        EXPECT_TRUE(Contains(LogMessages(Log), Item.Message));
        EXPECT_EQ(ExitCode, ExitRunFailed);
    }
}

// Issue 105: a missing session or workspace file was named only after the logon, which went to
// the server for nothing (and, with nothing listening, said a logon failure first).
TEST_F(CmdLineProcessorTest, AMissingRunFileIsNamedBeforeAnyLogon) {
    for (const std::string Kind : {"session", "workspace"}) {
        SCOPED_TRACE(Kind);
        const std::string Missing = Dir.File(Kind == "session" ? "none.ldr" : "none.txt");
        std::filesystem::remove(Log);
        TDBObjectFactory Shared("Oracle");
        TDBConvertCmdLineProcessor Processor;
        // Nothing listens on port 1 of the loopback address.
        Processor.SetArgs({"logfile=" + Log, "oracle_username=scott", "oracle_password=tiger",
                           "oracle_database=127.0.0.1:1:ORCL", Kind + "=" + Missing});
        Processor.SetSessionObjectFactory(&Factory);
        Processor.SetSourceDBObjectFactory(&Shared);
        Processor.SetDestDBObjectFactory(&Shared);
        Processor.Run();
        EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
        EXPECT_EQ(
            LogMessages(Log),
            (std::vector<std::string>{"[error]\t" + Kind + " file: " + Missing + " not exists."}));
    }
}

TEST_F(CmdLineProcessorTest, WorkspaceRunsItsLinesInOrderAndLogsTheMissingOnes) {
    WriteFile(Dir.File("upper.ulm"), "[Load]\n");
    // CR LF line ends, an empty line (which names no session), no line break after the last
    // line.
    WriteFile(Dir.File("all.txt"), Dir.File("gone1.ldr") + "\r\n" + Dir.File("upper.ulm") +
                                       "\r\n\r\n" + Dir.File("gone2.ldr"));
    EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "workspace=" + Dir.File("all.txt"),
                                    "session=" + Dir.File("ignored.ldr")}));
    EXPECT_EQ(LogMessages(Log),
              (std::vector<std::string>{
                  "[info]\t" + Dir.File("all.txt"),
                  "[error]\tsession file: " + Dir.File("gone1.ldr") + " not exists.",
                  "[info]\t" + Dir.File("upper.ulm"),
                  "[error]\tinvalid session file: " + Dir.File("upper.ulm") +
                      " (its extension \".ulm\" names no task kind; " + Kinds + ")",
                  "[error]\tsession file: " + Dir.File("gone2.ldr") + " not exists.",
                  // No session ran: the log names each one.
                  "[error]\tWorkspace " + Dir.File("all.txt") +
                      ": 3 sessions, 0 succeeded, 0 failed in part, 3 failed, 0 not run.",
                  "[error]\tSession failed: " + Dir.File("gone1.ldr"),
                  "[error]\tSession failed: " + Dir.File("upper.ulm"),
                  "[error]\tSession failed: " + Dir.File("gone2.ldr"),
              }));
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

TEST_F(CmdLineProcessorTest, MissingWorkspaceIsLogged) {
    EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "workspace=" + Dir.File("none.txt")}));
    EXPECT_EQ(LogMessages(Log), std::vector<std::string>{"[error]\tworkspace file: " +
                                                         Dir.File("none.txt") + " not exists."});
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

// Issue: a session, SQL or workspace file named /dev/zero was read without end, and a FIFO held
// the run for ever. They are refused, naming the file, before the logon reads the session file;
// a link to a regular file is followed. Each run has 10 s and a bounded address space in a child.
TEST_F(CmdLineProcessorTest, RunFilesThatAreNotRegularFilesOfASoundSizeAreRefused) {
    const std::string Fifo = Dir.File("fifo.ldr");
    ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(Dir.File("folder.ldr"));
    const std::string Huge = Dir.File("huge.sql");
    WriteFile(Huge, "");
    std::filesystem::resize_file(Huge, (uint64_t(64) << 20) + 1); // sparse
    WriteFile(Dir.File("target.txt"), Dir.File("gone.ldr") + "\n");
    std::filesystem::create_symlink(Dir.File("target.txt"), Dir.File("link.txt"));
    WriteFile(Dir.File("target.sql"), "select 1 from dual;\n");
    std::filesystem::create_symlink(Dir.File("target.sql"), Dir.File("link.sql"));
    std::filesystem::create_symlink(Dir.File("target.sql"), Dir.File("link.ulm"));
    WriteFile(Dir.File("list.txt"), Fifo + "\n/dev/zero\n");
    struct Case {
        std::string Arg;
        std::vector<std::string> Messages;
    };
    const Case Cases[] = {
        {"session=/dev/zero",
         {"[error]\tsession file: /dev/zero is a device, not a regular file."}},
        {"session=" + Fifo, {"[error]\tsession file: " + Fifo + " is a FIFO, not a regular file."}},
        {"workspace=/dev/zero",
         {"[error]\tworkspace file: /dev/zero is a device, not a regular file."}},
        {"workspace=" + Dir.File("folder.ldr"),
         {"[error]\tworkspace file: " + Dir.File("folder.ldr") +
          " is a folder, not a regular file."}},
        {"sql=/dev/zero", {"[error]\tsql file: /dev/zero is a device, not a regular file."}},
        {"source_sql=" + Fifo,
         {"[error]\tsource_sql file: " + Fifo + " is a FIFO, not a regular file."}},
        {"dest_sql=" + Huge,
         {"[error]\tdest_sql file: " + Huge + " is larger than 64 MB (67108865 bytes)."}},
        // The lines of a workspace are checked as they run.
        {"workspace=" + Dir.File("list.txt"),
         {"[info]\t" + Dir.File("list.txt"),
          "[error]\tsession file: " + Fifo + " is a FIFO, not a regular file.",
          "[error]\tsession file: /dev/zero is a device, not a regular file.",
          "[error]\tWorkspace " + Dir.File("list.txt") +
              ": 2 sessions, 0 succeeded, 0 failed in part, 2 failed, 0 not run.",
          "[error]\tSession failed: " + Fifo, "[error]\tSession failed: /dev/zero"}},
        // Links to regular files pass the check (an SQL file without a side and a session file
        // of an unknown kind are refused after it, as any file).
        {"sql=" + Dir.File("link.sql"),
         {"[info]\tstart execute sql.",
          "[info]\tThe script " + Dir.File("link.sql") +
              " holds 1 statement on 1 line (20 bytes); splitting it scanned 43 bytes.",
          "[error]\tcan not execute sql file, check your parameter sql/source_sql/dest_sql."}},
        {"session=" + Dir.File("link.ulm"),
         {"[info]\t" + Dir.File("link.ulm"),
          "[error]\tinvalid session file: " + Dir.File("link.ulm") +
              " (its extension \".ulm\" names no task kind; " + Kinds + ")"}},
        {"workspace=" + Dir.File("link.txt"),
         {"[info]\t" + Dir.File("link.txt"),
          "[error]\tsession file: " + Dir.File("gone.ldr") + " not exists.",
          "[error]\tWorkspace " + Dir.File("link.txt") +
              ": 1 sessions, 0 succeeded, 0 failed in part, 1 failed, 0 not run.",
          "[error]\tSession failed: " + Dir.File("gone.ldr")}},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Arg);
        std::filesystem::remove(Log);
        const pid_t Child = ::fork();
        if (Child == 0) {
            const std::string Status = ReadFile("/proc/self/status");
            const rlim_t Limit =
                std::stoul(Status.substr(Status.find("VmSize:") + 7)) * 1024 + (rlim_t(256) << 20);
            const rlimit Bound{Limit, Limit};
            ::setrlimit(RLIMIT_AS, &Bound);
            ::alarm(10);
            try {
                RunWithoutDatabase({"logfile=" + Log, Item.Arg});
            } catch (...) {
                ::_exit(100);
            }
            ::_exit(ExitCode);
        }
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
        EXPECT_EQ(WEXITSTATUS(Status), ExitRunFailed);
        EXPECT_EQ(LogMessages(Log), Item.Messages);
    }
}

/// The messages of the complete lines of a log file (a line the file took in part is left out),
/// and those of the lines on the standard error stream (StdErr) after its note that the log file
/// cannot be written (Note: that note, without its reason).
std::vector<std::string> LogAndStdErrMessages(const std::string& LogFile, const std::string& StdErr,
                                              std::string* Note) {
    std::vector<std::string> Messages;
    const std::string Text = ReadFile(LogFile);
    for (size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos;
         Start = End + 2)
        Messages.push_back(Text.substr(Start + 26, End - Start - 26));
    std::istringstream Errors(StdErr);
    std::string Line;
    bool NoteSeen = false;
    while (std::getline(Errors, Line)) {
        if (!NoteSeen) {
            NoteSeen = Line.rfind("Can not write the log file ", 0) == 0;
            if (NoteSeen)
                *Note = Line;
            continue;
        }
        if (Line.rfind("[", 0) == 0)
            Messages.push_back(Line.substr(26));
    }
    return Messages;
}

// Issue: with the log's folder full, the log stopped at 4,096 bytes without a word, the run's other
// lines were lost and stderr only pointed at the log. The log is cut for real: by a size limit on
// the child's files, and by a full tmpfs where the tests run as root.
TEST_F(CmdLineProcessorTest, LogThatStopsTakingLinesSendsTheRestToStandardError) {
    std::string Workspace;
    std::vector<std::string> Expected = {"[info]\t" + Dir.File("all.txt")};
    for (int Index = 0; Index < 100; ++Index) {
        const std::string Session =
            Dir.File("missing-session-number-" + std::to_string(Index) + ".ldr");
        Workspace += Session + "\n";
        Expected.push_back("[error]\tsession file: " + Session + " not exists.");
    }
    WriteFile(Dir.File("all.txt"), Workspace);
    Expected.push_back("[error]\tWorkspace " + Dir.File("all.txt") +
                       ": 100 sessions, 0 succeeded, 0 failed in part, 100 failed, 0 not run.");
    for (int Index = 0; Index < 100; ++Index)
        Expected.push_back("[error]\tSession failed: " +
                           Dir.File("missing-session-number-" + std::to_string(Index) + ".ldr"));
    struct Case {
        const char* What;
        std::string LogFile;
        std::string Reason;
    };
    const std::string Mounted = Dir.File("full");
    std::filesystem::create_directory(Mounted);
    const bool HaveFullDisk =
        ::geteuid() == 0 && ::mount("tmpfs", Mounted.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (HaveFullDisk) // one page of the sixteen is left for the log
        WriteFile(Mounted + "/filler", std::string(15 * 4096, 'x'));
    const Case Cases[] = {{"file size limit", Dir.File("limited.log"), "File too large"},
                          {"full disk", Mounted + "/run.log", "No space left on device"}};
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.What);
        if (Item.LogFile.rfind(Mounted, 0) == 0 && !HaveFullDisk) {
            std::cout << "Not root or no tmpfs: the full disk is not tried.\n";
            continue;
        }
        // The child's stderr goes into a pipe, which neither the limit nor the disk bounds.
        int Pipe[2];
        ASSERT_EQ(::pipe(Pipe), 0);
        const pid_t Child = ::fork();
        if (Child == 0) {
            ::close(Pipe[0]);
            ::dup2(Pipe[1], STDERR_FILENO);
            // The child starts as the program does (the size limit's signal at its default
            // disposition until the program's start-up decides): the write then fails with EFBIG.
            ::signal(SIGXFSZ, SIG_DFL);
            InstallStopSignalHandlers();
            const rlimit Bound{4096, 4096};
            if (Item.LogFile.rfind(Mounted, 0) != 0)
                ::setrlimit(RLIMIT_FSIZE, &Bound);
            try {
                RunWithoutDatabase({"logfile=" + Item.LogFile, "workspace=" + Dir.File("all.txt")});
            } catch (...) {
                ::_exit(100);
            }
            std::cerr.flush();
            ::_exit(ExitCode);
        }
        ::close(Pipe[1]);
        std::string Errors;
        char Buffer[4096];
        for (ssize_t Count; (Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
            Errors.append(Buffer, static_cast<size_t>(Count));
        ::close(Pipe[0]);
        int Status = 0;
        ::waitpid(Child, &Status, 0);
        ASSERT_TRUE(WIFEXITED(Status)) << "ended by signal " << WTERMSIG(Status);
        EXPECT_EQ(WEXITSTATUS(Status), ExitRunFailed);
        EXPECT_GT(std::filesystem::file_size(Item.LogFile), 0u);
        EXPECT_LE(std::filesystem::file_size(Item.LogFile), 4096u);
        std::string Note;
        EXPECT_EQ(LogAndStdErrMessages(Item.LogFile, Errors, &Note), Expected) << Errors;
        EXPECT_EQ(Note, "Can not write the log file " + Item.LogFile + ": " + Item.Reason +
                            "; its lines follow here.");
    }
    if (HaveFullDisk)
        ::umount2(Mounted.c_str(), MNT_DETACH);
}

// ---- SQL files ---------------------------------------------------------------------------------

TEST_F(CmdLineProcessorTest, EachSqlArgumentRunsOnItsSide) {
    struct Case {
        std::vector<std::string> Args;
        std::string Target;
    };
    const Case Cases[] = {
        {{"source_sql=b.sql"}, "source"},
        {{"dest_sql=b.sql"}, "dest"},
        {{"sql=a.sql"}, "check"},
        {{"dest_sql= ", "sql=a.sql"}, "check"},
    };
    for (const auto& Item : Cases) {
        std::vector<std::string> Args = Item.Args;
        Args.push_back("logfile=" + Log);
        RunWithoutDatabase(Args);
        EXPECT_EQ(SqlTarget, Item.Target) << Item.Args[0];
    }
}

TEST_F(CmdLineProcessorTest, SqlFileWithoutItsSideIsRefused) {
    WriteFile(Dir.File("a.sql"), "select 1 from dual;\n");
    EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "sql=" + Dir.File("a.sql")}));
    // The script is read and checked first, before any logon.
    EXPECT_EQ(LogMessages(Log).back(), "[error]\tcan not execute sql file, check your parameter "
                                       "sql/source_sql/dest_sql.");
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

TEST_F(CmdLineProcessorTest, DestinationSideOfItsOwnNeedsItsOwnLogonValues) {
    TDBObjectFactory Side("Oracle");
    TDBConvertCmdLineProcessor Processor;
    WriteFile(Dir.File("dest.sql"), "select 1 from dual;\n");
    Processor.SetArgs({"logfile=" + Log, "dest_sql=" + Dir.File("dest.sql")});
    Processor.SetDestDBObjectFactory(&Side);
    EXPECT_FALSE(Processor.Run());
    // The script is read and checked first, before any logon.
    EXPECT_EQ(LogMessages(Log).back(),
              "[error]\tCan not logon Target DB, no cmd params, no ini values.");
}

} // namespace

// Issue 105: the checks before the logon listed a folder load's DataFolder five times and looked
// at each of its files about eleven times, saw no stop, and the stop was then said to come
// "during the logon" though none was made. The test's scan is the real one, counted, and gives
// the stop itself once the listing is done: the point the test holds the run at.
TEST_F(CmdLineProcessorTest, AStopWhileTheFolderIsCheckedEndsTheRunNamingThatPhase) {
    const std::string In = Dir.Path().string() + "/in";
    std::filesystem::create_directories(In);
    for (int Index = 0; Index < 20; ++Index)
        WriteFile(In + "/f" + std::to_string(Index) + ".csv", "ID\n1\n");
    const std::string Session = Dir.File("s.ldm");
    WriteFile(Session, "[Load]\nConvertType=CsvSetToTable\nDataFolder=" + In +
                           "\nFilter=*.csv\nDestTable=T\nLoadType=0\nSaveTo=SQL File\n"
                           "SaveToSqlFile=" +
                           Dir.File("out.sql") + "\n");
    const TFolderScanFunction Real = SetFolderScanFunction({});
    struct TRestore {
        TFolderScanFunction Scan;
        ~TRestore() {
            SetFolderScanFunction(Scan);
            ProcessStopSignal().store(0);
        }
    } Restore{Real};
    int Scans = 0;
    SetFolderScanFunction([&](const std::string& Folder, const std::string& Mask, bool Below) {
        ++Scans;
        TFolderScanResult Result = Real(Folder, Mask, Below);
        ProcessStopSignal().store(SIGTERM);
        return Result;
    });
    RunWithoutDatabase({"session=" + Session, "logfile=" + Log});
    EXPECT_EQ(Scans, 1);
    EXPECT_EQ(ExitCode, ExitItemsFailed);
    const std::vector<std::string> Lines = LogMessages(Log);
    EXPECT_TRUE(Contains(Lines, "[info]\tStopped by SIGTERM during the checks of the session's "
                                "files before the logon (no logon was made). Rows read: 0, "
                                "loaded: 0, rejected: 0, not loaded: 0."))
        << ReadFile(Log);
    EXPECT_EQ(ReadFile(Log).find("during the logon."), std::string::npos) << ReadFile(Log);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("out.sql")));
}
