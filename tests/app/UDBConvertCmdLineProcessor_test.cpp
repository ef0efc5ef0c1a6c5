// Guards the command-line processor without a database: arguments, the log file, the choice of
// logon, the workspace, session and SQL routes with their log lines, and the exit status.
#include "app/UDBConvertCmdLineProcessor.h"

#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "database/logon/UDBObjectFactory.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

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
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"logfile=" + Log, "username=scott"},
          std::vector<std::string>{"logfile=" + Log, "session=" + Session}}) {
        std::filesystem::remove(Log);
        TDBConvertCmdLineProcessor Processor;
        Processor.SetArgs(Args);
        Processor.SetSourceDBObjectFactory(&Shared);
        Processor.SetDestDBObjectFactory(&Shared);
        Processor.SetSessionObjectFactory(&Factory);
        EXPECT_FALSE(Processor.Run());
        EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
        const auto Messages = LogMessages(Log);
        EXPECT_EQ(Messages, std::vector<std::string>{
                                "[error]\tCan not logon Source DB, no cmd params, no ini values."});
    }
}

TEST_F(CmdLineProcessorTest, FailedConnectionIsLoggedWithItsStep) {
    TDBObjectFactory Shared("Oracle");
    TDBConvertCmdLineProcessor Processor;
    // Nothing listens on port 1 of the loopback address.
    Processor.SetArgs({"logfile=" + Log, "oracle_username=scott", "oracle_password=tiger",
                       "oracle_database=127.0.0.1:1:ORCL", "sql=" + Dir.File("x.sql")});
    Processor.SetSourceDBObjectFactory(&Shared);
    Processor.SetDestDBObjectFactory(&Shared);
    EXPECT_FALSE(Processor.Run());
    EXPECT_EQ(Processor.GetExitCode(), ExitRunFailed);
    const auto Messages = LogMessages(Log);
    ASSERT_GE(Messages.size(), 2u); // the server's detail may take further lines
    EXPECT_EQ(Messages[0],
              "[error]\tCan not logon, Step: SourceDBObjectFactory.GetDBLogon.CmdLogon");
    EXPECT_EQ(Messages[1].rfind("[error]\tCan not via cmd login database ", 0), 0u) << Messages[1];
}

// ---- Sessions and workspaces -------------------------------------------------------------------

TEST_F(CmdLineProcessorTest, SessionFilesAreCheckedBeforeTheyRun) {
    WriteFile(Dir.File("upper.LDR"), "[Load]\nConvertType=CsvToTable\n");
    struct Case {
        std::string Session;
        std::string Message;
    };
    const Case Cases[] = {
        {Dir.File("none.ldr"), "[error]\tsession file: " + Dir.File("none.ldr") + " not exists."},
        {Dir.File("upper.LDR"), "[error]\tinvalid session file: " + Dir.File("upper.LDR")},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Session);
        std::filesystem::remove(Log);
        EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "session=" + Item.Session}));
        EXPECT_TRUE(Contains(LogMessages(Log), Item.Message));
        EXPECT_EQ(ExitCode, ExitRunFailed);
    }
}

TEST_F(CmdLineProcessorTest, WorkspaceRunsItsLinesInOrderAndLogsTheMissingOnes) {
    WriteFile(Dir.File("upper.LDR"), "[Load]\n");
    // CR LF line ends, an empty line, no line break after the last line.
    WriteFile(Dir.File("all.txt"), Dir.File("gone1.ldr") + "\r\n" + Dir.File("upper.LDR") +
                                       "\r\n\r\n" + Dir.File("gone2.ldr"));
    EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "workspace=" + Dir.File("all.txt"),
                                    "session=" + Dir.File("ignored.ldr")}));
    EXPECT_EQ(LogMessages(Log),
              (std::vector<std::string>{
                  "[info]\t" + Dir.File("all.txt"),
                  "[error]\tsession file: " + Dir.File("gone1.ldr") + " not exists.",
                  "[info]\t" + Dir.File("upper.LDR"),
                  "[error]\tinvalid session file: " + Dir.File("upper.LDR"),
                  "[error]\tsession file:  not exists.",
                  "[error]\tsession file: " + Dir.File("gone2.ldr") + " not exists.",
              }));
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

TEST_F(CmdLineProcessorTest, MissingWorkspaceIsLogged) {
    EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "workspace=" + Dir.File("none.txt")}));
    EXPECT_EQ(LogMessages(Log), std::vector<std::string>{"[error]\tworkspace file: " +
                                                         Dir.File("none.txt") + " not exists."});
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

// ---- SQL files ---------------------------------------------------------------------------------

TEST_F(CmdLineProcessorTest, OnlyTheFirstSqlArgumentRuns) {
    struct Case {
        std::vector<std::string> Args;
        std::string Target;
    };
    const Case Cases[] = {
        {{"sql=a.sql", "source_sql=b.sql"}, "source"},
        {{"sql=a.sql", "dest_sql=b.sql"}, "dest"},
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
    EXPECT_TRUE(RunWithoutDatabase({"logfile=" + Log, "sql=" + Dir.File("a.sql")}));
    EXPECT_EQ(LogMessages(Log),
              std::vector<std::string>{"[error]\tcan not execute sql file, check your parameter "
                                       "sql/source_sql/dest_sql."});
    EXPECT_EQ(ExitCode, ExitRunFailed);
}

TEST_F(CmdLineProcessorTest, DestinationSideOfItsOwnNeedsItsOwnLogonValues) {
    TDBObjectFactory Side("Oracle");
    TDBConvertCmdLineProcessor Processor;
    Processor.SetArgs({"logfile=" + Log, "dest_sql=" + Dir.File("none.sql")});
    Processor.SetDestDBObjectFactory(&Side);
    EXPECT_FALSE(Processor.Run());
    EXPECT_EQ(LogMessages(Log),
              std::vector<std::string>{
                  "[error]\tCan not logon Target DB, no cmd params, no ini values."});
}

} // namespace
