// Tasks run end to end by the built KestrovaCmd against the stand-in: session files saved again by
// the session object factory (which must give the same task) and run with their logon sections.
#pragma once

#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "core/batch/UBatchOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/app/OneItemTaskFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace sessioncmd {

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
            onetask::LoggedOnSides Sides(Original);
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

    testsupport::ScopedUserHome Home;
    testsupport::ScopedEnv NoPasswordVariable{CmdLinePasswordVariable, std::nullopt};
    testsupport::TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
};

} // namespace sessioncmd
