// Guards the one application object: its accessors, what it publishes while it lives, the choice
// of run mode, a failed start, the tear-down, and the program entry's usage and exit statuses.
#include "app/UKestrova.h"

#include "app/UKestrovaProgram.h"
#include "app/UStartup.h"
#include "app/main/HugePagesTunable.h"
#include "core/batch/UBatchFileCreator.h"
#include "core/batch/UBatchOptions.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "support/UMRUListFileStore.h"
#include "app/USessionManager.h"
#include "core/ports/USourceDBSide.h"
#include "support/USysInfo.h"
#include "core/session/UTaskSession.h"
#include "core/ports/UUIAgent.h"
#include "database/logon/UDBObjectFactory.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedUserHome;
using testsupport::TempDir;

namespace {

/// Reaches the protected publishing of the application base, as a second product would.
class SecondApp : public TApp {
public:
    static void TryToPublish() { Publish(std::unique_ptr<TApp>(new SecondApp())); }
};

/// Remembers what the application offers the user.
class RecordingAgent : public TConsoleUIAgent {
public:
    void Init() override { ++Inits; }
    void Run() override { ++Runs; }
    void ShowExceptionReport(const std::string& Text) override { Reports.push_back(Text); }
    int Inits = 0;
    int Runs = 0;
    std::vector<std::string> Reports;
};

class KestrovaTest : public ::testing::Test {
protected:
    KestrovaTest() {
        InitializeModules();
        Previous = SetUIAgent(&Agent);
        TLog::GetLogger().AddAppender(&GlobalLog);
    }
    ~KestrovaTest() override {
        TLog::GetLogger().RemoveAppender(&GlobalLog);
        SetUIAgent(Previous);
        SetWindowedRun(false);
        TApp::SetCommandLineArgs({});
    }

    /// Runs the application object with the arguments; it is freed afterwards.
    int RunWith(const std::vector<std::string>& Args) {
        TApp::SetCommandLineArgs(Args);
        return TKestrova::GetInstance().Run();
    }

    static void ExpectNothingPublished() {
        EXPECT_FALSE(TApp::HasInstance());
        EXPECT_EQ(GetSessionManager(), nullptr);
        EXPECT_EQ(GetBatchFileCreator(), nullptr);
        EXPECT_EQ(GetSavedTaskStore(), nullptr);
        EXPECT_EQ(TDBGlobalStore::GetSourceFactory(), nullptr);
        EXPECT_EQ(TDBGlobalStore::GetDestFactory(), nullptr);
        EXPECT_EQ(FindSourceDBSide(), nullptr);
        EXPECT_EQ(FindDestDBSide(), nullptr);
    }

    ScopedUserHome Home;
    RecordingAgent Agent;
    TUIAgent* Previous = nullptr;
    TMemoryLogAppender GlobalLog;
};

template <class TFunction> std::string ErrorOf(TFunction Function) {
    try {
        Function();
    } catch (const EKestrova& Error) {
        return Error.what();
    }
    return "(no error)";
}

TEST_F(KestrovaTest, AccessorsBeforeTheInstanceExistsNameTheirClass) {
    EXPECT_EQ(ErrorOf([] { TApp::GetInstance(); }), "TApp not create.");
    EXPECT_EQ(ErrorOf([] { TDataApp::GetInstance(); }), "TDataApp not create.");
    EXPECT_EQ(ErrorOf([] { TDBConvertApp::GetInstance(); }), "TDBConvertApp not create.");
}

TEST_F(KestrovaTest, TheOneInstancePublishesItsObjectsUntilItsRunEnds) {
    TApp::SetCommandLineArgs({});
    TKestrova& App = TKestrova::GetInstance();
    EXPECT_EQ(&TKestrova::GetInstance(), &App);
    EXPECT_EQ(&TApp::GetInstance(), &App);
    EXPECT_EQ(&TDBConvertApp::GetInstance(), &App);
    EXPECT_EQ(Agent.Inits, 1);
    EXPECT_EQ(App.GetProductName(), "Kestrova");

    // Both sides are the one Oracle factory.
    EXPECT_EQ(App.GetSourceDBType(), "Oracle");
    EXPECT_EQ(App.GetDestDBType(), "Oracle");
    ASSERT_NE(App.GetSourceDBObjectFactory(), nullptr);
    EXPECT_EQ(App.GetDestDBObjectFactory(), App.GetSourceDBObjectFactory());
    EXPECT_EQ(TDBGlobalStore::GetSourceFactory(), App.GetSourceDBObjectFactory());
    EXPECT_EQ(TDBGlobalStore::GetDestFactory(), App.GetSourceDBObjectFactory());
    EXPECT_FALSE(TDBGlobalStore::IsDifferentDB());
    EXPECT_EQ(App.GetSourceLogonOption(), App.GetDestLogonOption());
    EXPECT_NE(App.GetSourceLogonOption(), nullptr);
    EXPECT_NE(FindSourceDBSide(), nullptr);
    EXPECT_NE(FindDestDBSide(), nullptr);

    EXPECT_EQ(&GetConvertSessionObjectFactory(), App.GetSessionObjectFactory());
    ASSERT_NE(GetSessionManager(), nullptr);
    EXPECT_EQ(GetSessionManager(), App.GetSessionManager());
    EXPECT_EQ(GetSessionManager()->GetBatchFileCreator(), GetBatchFileCreator());
    EXPECT_EQ(GetSavedTaskStore(), &GetSessionManager()->GetSavedTaskStore());

    // Before any logon the system description has its two lines only.
    EXPECT_EQ(App.GetSystemInfo(), "App Arch Version: " + GetAppArchitecture() + "\r\n" +
                                       "OS Version: " + GetOSVersionText());

    EXPECT_EQ(App.Run(), ExitSucceeded);
    ExpectNothingPublished();
}

TEST_F(KestrovaTest, WithoutArgumentsTheWindowedRunStarts) {
    EXPECT_EQ(RunWith({}), ExitSucceeded);
    EXPECT_EQ(Agent.Runs, 1);
    EXPECT_TRUE(IsWindowedRun());
    EXPECT_NE(GlobalLog.GetText().find("[debug]\tStart Kestrova"), std::string::npos);
}

TEST_F(KestrovaTest, AnyArgumentSelectsTheCommandLine) {
    TempDir Dir;
    const std::string Log = Dir.File("run.log");
    EXPECT_EQ(RunWith({"session=x.ldr", "logfile=" + Log}), ExitRunFailed);
    EXPECT_EQ(Agent.Runs, 0);
    EXPECT_FALSE(IsWindowedRun());
    // A missing session file is named before any logon, which it would make for nothing.
    EXPECT_NE(ReadFile(Log).find("session file: x.ldr not exists."), std::string::npos);
    ExpectNothingPublished();
}

TEST_F(KestrovaTest, SecondInstanceIsRefusedSilently) {
    TApp::SetCommandLineArgs({});
    TKestrova& App = TKestrova::GetInstance();
    EXPECT_THROW(SecondApp::TryToPublish(), EAbort);
    EXPECT_EQ(&TApp::GetInstance(), &App);
    App.Run();
}

TEST_F(KestrovaTest, AnUnreadableSavedTaskListIsSetAsideAndTheStartGoesOn) {
    // Issue 105: a saved-task list that could not be read stopped every start.
    std::filesystem::create_directories(TSessionManager::SavedTaskFileName());
    TApp::SetCommandLineArgs({});
    TKestrova& App = TKestrova::GetInstance();
    EXPECT_TRUE(Agent.Reports.empty());
    EXPECT_TRUE(GetSavedTaskStore()->IsSetAside());
    EXPECT_TRUE(GetSavedTaskStore()->Lines().empty());
    EXPECT_EQ(App.Run(), ExitSucceeded);
    ExpectNothingPublished();
    EXPECT_TRUE(std::filesystem::is_directory(TSessionManager::SavedTaskFileName()));
}

TEST_F(KestrovaTest, ProgramEntryPrintsUsageForHelpAndNoArguments) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunKestrovaProgram("KestrovaCmd", {"--help"}, /*CanRunWindowed=*/false),
              ExitSucceeded);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), KestrovaUsage("KestrovaCmd"));

    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKestrovaProgram("KestrovaCmd", {}, /*CanRunWindowed=*/false), ExitRunFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), KestrovaUsage("KestrovaCmd"));
    EXPECT_FALSE(TApp::HasInstance());
}

TEST_F(KestrovaTest, ProgramEntryPointsAFailedRunAtItsLog) {
    TempDir Dir;
    const std::string Log = Dir.File("run.log");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKestrovaProgram("KestrovaCmd", {"LogFile=" + Log, "session=x.ldr"}, false),
              ExitRunFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "KestrovaCmd: exit status 1, see the log file " + Log + "\n");

    // An argument that means nothing: the error, which is also in the log, and the usage.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKestrovaProgram("KestrovaCmd", {"LogFile=" + Log, "x"}, false), ExitRunFailed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unknown argument: x\n" + KestrovaUsage("KestrovaCmd") +
                  "KestrovaCmd: exit status 1, see the log file " + Log + "\n");
    EXPECT_NE(ReadFile(Log).find("[error]\tUnknown argument: x"), std::string::npos);
}

// Issue 105: the standard error stream printed the log path raw: a control byte in it reached the
// terminal. Every stderr line that quotes the user's text shows control bytes and noncharacters
// as \xNN, as the log does.
TEST_F(KestrovaTest, ProgramEntryEscapesTheUsersTextOnItsErrorStream) {
    TempDir Dir;
    // An escape sequence, a noncharacter (U+FFFE) and a C1 control in the log file's name.
    const std::string Log = Dir.File("run\x1b[31m\xEF\xBF\xBE\xC2\x85.log");
    const std::string Shown = Dir.File("run\\x1B[31m\\xEF\\xBF\\xBE\\xC2\\x85.log");
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    };
    const Case Cases[] = {
        {{"LogFile=" + Log, "session=x.ldr"},
         "KestrovaCmd: exit status 1, see the log file " + Shown + "\n"},
        {{"LogFile=" + Log, "x\x07y"},
         "Unknown argument: x\\x07y\n" + KestrovaUsage("KestrovaCmd") +
             "KestrovaCmd: exit status 1, see the log file " + Shown + "\n"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Err);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunKestrovaProgram("KestrovaCmd", Item.Args, false), ExitRunFailed);
        const std::string Err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(Err, Item.Err);
        EXPECT_EQ(Err.find('\x1b'), std::string::npos);
        EXPECT_EQ(Err.find("\xEF\xBF\xBE"), std::string::npos);
    }
    // A line break, a carriage return or a tab in a name is no layout of the message: a log path
    // that could not be made cannot forge a line of its own.
    testsupport::WriteFile(Dir.File("f"), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunKestrovaProgram("KestrovaCmd",
                                 {"LogFile=" + Dir.File("f/x\nKestrovaCmd: exit status 0\r\t.log"),
                                  "session=x.ldr"},
                                 false),
              ExitRunFailed);
    const std::string Err = testing::internal::GetCapturedStderr();
    EXPECT_NE(Err.find("x\\x0AKestrovaCmd: exit status 0\\x0D\\x09.log"), std::string::npos) << Err;
    EXPECT_EQ(Err.find("\nKestrovaCmd: exit status 0"), std::string::npos) << Err;
    EXPECT_EQ(Err.find('\r'), std::string::npos) << Err;
}

TEST(KestrovaProgramsTest, BothProgramsRunTheCommandLineWithAnyArgument) {
    ScopedUserHome Home;
    TempDir Dir;
    struct Case {
        std::string Program;
        std::vector<std::string> Args;
        int ExitCode;
        std::string LogText; // empty: no log expected
    };
    const Case Cases[] = {
        {KESTROVA_PROGRAM, {}, ExitRunFailed, ""},
        {KESTROVA_CMD_PROGRAM, {}, ExitRunFailed, ""},
        {KESTROVA_CMD_PROGRAM, {"--help"}, ExitSucceeded, ""},
        {KESTROVA_PROGRAM, {"session=x.ldr"}, ExitRunFailed, "session file: x.ldr not exists."},
        // A workspace's sessions log on from their own sections: here there is no workspace.
        {KESTROVA_CMD_PROGRAM,
         {"workspace=w.txt"},
         ExitRunFailed,
         "workspace file: w.txt not exists."},
    };
    for (const auto& Item : Cases) {
        const std::string Log = Dir.File("run.log");
        std::filesystem::remove(Log);
        // Without a display the windowed program says so and gives the usage instead of a window.
        std::string Command =
            Item.Args.empty() && Item.Program == std::string(KESTROVA_PROGRAM)
                ? "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + ShellQuote(Item.Program)
                : ShellQuote(Item.Program);
        for (const auto& Arg : Item.Args)
            Command += " " + ShellQuote(Arg);
        if (!Item.LogText.empty())
            Command += " " + ShellQuote("logfile=" + Log);
        int ExitCode = -1;
        const std::string Output = RunCommand(Command + " 2>&1", &ExitCode);
        SCOPED_TRACE(Command);
        EXPECT_EQ(ExitCode, Item.ExitCode) << Output;
        if (Item.LogText.empty())
            EXPECT_NE(Output.find("Usage: "), std::string::npos) << Output;
        else
            EXPECT_NE(ReadFile(Log).find(Item.LogText), std::string::npos);
    }
}

TEST(KestrovaProgramsTest, CommandLineProgramLinksNoWindowLibrary) {
    if (!testsupport::HaveProgram("ldd"))
        GTEST_SKIP() << "no ldd";
    // KestrovaCmd itself is static (it loads nothing); the program proper beside it is not.
    int ExitCode = -1;
    const std::string Own =
        RunCommand("ldd " + ShellQuote(KESTROVA_CMD_PROGRAM) + " 2>&1", &ExitCode);
    EXPECT_NE(Own.find("not a dynamic executable"), std::string::npos) << Own;
    const std::string Libraries =
        RunCommand("ldd " + ShellQuote(std::string(KESTROVA_CMD_PROGRAM) + "Main"), &ExitCode);
    ASSERT_EQ(ExitCode, 0) << Libraries;
    EXPECT_EQ(Libraries.find("libQt"), std::string::npos) << Libraries;
}

/// KestrovaCmd asks the C library of the program proper for huge pages: the user's own tunables
/// stay as given, and a huge-page setting of the user's is left alone.
TEST(KestrovaProgramsTest, HugePagesAreAskedBesideTheUsersOwnTunables) {
    char Out[128];
    ASSERT_TRUE(ComposeHugePagesTunable(nullptr, Out, sizeof(Out)));
    EXPECT_STREQ(Out, "glibc.malloc.hugetlb=1");
    ASSERT_TRUE(ComposeHugePagesTunable("glibc.malloc.check=3", Out, sizeof(Out)));
    EXPECT_STREQ(Out, "glibc.malloc.check=3:glibc.malloc.hugetlb=1");
    EXPECT_FALSE(ComposeHugePagesTunable("glibc.malloc.hugetlb=0", Out, sizeof(Out)));
    const std::string Long(sizeof(Out), 'x');
    EXPECT_FALSE(ComposeHugePagesTunable(Long.c_str(), Out, sizeof(Out)));
}

} // namespace
