// Tasks run end to end by the built KestrovaCmd against the stand-in: session files saved again by
// the session object factory (which must give the same task) and run with their logon sections.
#pragma once

#include "app/UKestrovaProgram.h"
#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "core/batch/UBatchOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/text/Paths.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace sessioncmd {

/// Runs the program's command line with the arguments as KestrovaCmd does, in Folder, in a child
/// forked from the test rather than in the program started anew: the same code from its arguments
/// on, without the start of a process that loads and binds the program's libraries, which costs
/// more than most runs of the tests. For the rows whose check is the values and the log, not the
/// program's process. The exit status; -1 when the child could not be started or did not exit.
inline int RunProgramForked(const std::string& Folder, const std::vector<std::string>& Args) {
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
        const int Null = ::open("/dev/null", O_RDWR);
        if (Null < 0 || ::chdir(Folder.c_str()) != 0)
            ::_exit(127);
        for (const int Fd : {0, 1, 2})
            ::dup2(Null, Fd);
        // The dispositions a started program has; the program decides on them itself.
        for (const int Signal : {SIGPIPE, SIGXFSZ})
            std::signal(Signal, SIG_DFL);
        sigset_t None;
        sigemptyset(&None);
        ::sigprocmask(SIG_SETMASK, &None, nullptr);
        InstallStopSignalHandlers();
        SetApplicationTitle("KestrovaCmd");
        const int Code = RunKestrovaProgram("KestrovaCmd", Args, /*CanRunWindowed=*/false);
        std::fflush(nullptr);
        ::_exit(Code);
    }
    int Status = 0;
    const bool Waited = Child > 0 && ::waitpid(Child, &Status, 0) == Child;
    return Waited && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

class SessionCmdTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InitializeModules();
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }

    /// The session text saved again by the factory into "<name>.saved<ext>", which must hold the
    /// same task; both files carry the logon sections, and the saved one is the one that runs.
    std::string SaveAgain(const std::string& Name, const std::string& Text) {
        const std::string Original = Dir.File(Name);
        testsupport::WriteFile(Original, Text);
        AddLogonSections(Original);
        const std::filesystem::path Path(Original);
        const std::string Saved =
            (Path.parent_path() / (Path.stem().string() + ".saved" + Path.extension().string()))
                .string();
        {
            // The option models reach the database sides while a session is read; both sides
            // share one logon, as in the program when they are the same database.
            std::optional<onetask::LoggedOnSides> Sides;
            if (!KeepSavesLogon)
                Sides.emplace(Original);
            else if (!SavesLogon)
                SavesLogon = std::make_unique<onetask::LoggedOnSides>(Original);
            const auto Loaded = Factory.NewSession(Original);
            Loaded->SaveToFile(Saved);
            const auto Again = Factory.NewSession(Saved);
            EXPECT_TRUE(Again->SameAs(*Loaded)) << testsupport::ReadFile(Saved);
            EXPECT_TRUE(Loaded->SameAs(*Again)) << testsupport::ReadFile(Saved);
        }
        AddLogonSections(Saved);
        return Saved;
    }

    void AddLogonSections(const std::string& File) {
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = Db().Password;
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(Db().ServerText());
        for (const char* Section : {"SourceDB", "TargetDB"})
            Option.SaveToIni(File, Section);
    }

    /// Runs KestrovaCmd on the session; gives its exit status, the log in *Log.
    /// Further arguments (a logon's) follow the session's.
    int RunCmd(const std::string& Session, std::string* Log,
               const std::vector<std::string>& MoreArgs = {}) {
        const std::string LogFile = Session + ".log";
        std::string More;
        for (const std::string& Arg : MoreArgs)
            More += " " + ShellQuote(Arg);
        int ExitCode = -1;
        testsupport::RunCommand("cd " + ShellQuote(Dir.Path().string()) + " && " +
                                    ShellQuote(KESTROVA_CMD_PROGRAM) + " " +
                                    ShellQuote("session=" + Session) + " " +
                                    ShellQuote("logfile=" + LogFile) + More + " 2>/dev/null",
                                &ExitCode);
        *Log = std::filesystem::exists(LogFile) ? testsupport::ReadFile(LogFile) : "<no log>";
        return ExitCode;
    }

    /// RunCmd's run in a child forked from the test (see RunProgramForked).
    int RunCmdForked(const std::string& Session, std::string* Log,
                     const std::vector<std::string>& MoreArgs = {}) {
        const std::string LogFile = Session + ".log";
        std::vector<std::string> Args = {"session=" + Session, "logfile=" + LogFile};
        Args.insert(Args.end(), MoreArgs.begin(), MoreArgs.end());
        const int Code = RunProgramForked(Dir.Path().string(), Args);
        *Log = std::filesystem::exists(LogFile) ? testsupport::ReadFile(LogFile) : "<no log>";
        return Code;
    }

    testsupport::ScopedUserHome Home;
    testsupport::ScopedEnv NoPasswordVariable{CmdLinePasswordVariable, std::nullopt};
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    /// Whether SaveAgain keeps the logon of its first call for the test's later ones: each logon
    /// is a server process started and warmed anew, and a test saving many sessions of the same
    /// logon sections needs one.
    bool KeepSavesLogon = false;
    std::unique_ptr<onetask::LoggedOnSides> SavesLogon;
};

} // namespace sessioncmd
