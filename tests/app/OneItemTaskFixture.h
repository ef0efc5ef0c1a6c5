// A one-item task run end to end against the stand-in the way the command line runs it: session
// files written with a logon section, a side logged on from that section for the run, and the
// database and file layers registered.
#pragma once

#include "app/UConvertSessionCmdHandler.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "core/records/UDBWriter.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace onetask {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

/// One command-line style run: a side logged on from the session file's section and published to
/// the option models for as long as the run lasts. BothSides: both sides on one logon from the
/// section, as the program has them when both are the same database (one server connection where
/// two sides make two).
class LoggedOnSide {
public:
    LoggedOnSide(const std::string& SessionFile, const std::string& Section, bool BothSides = false)
        : Factory_("Oracle") {
        Factory_.GetDBLogon()->IniLogon(SessionFile, Section);
        if (BothSides || Section == "SourceDB") {
            TDBGlobalStore::SetSourceFactory(&Factory_);
            Source_ = NewSourceDBSide(Factory_);
            SetSourceDBSide(Source_.get());
        }
        if (BothSides || Section != "SourceDB") {
            TDBGlobalStore::SetDestFactory(&Factory_);
            Convert_.SetConnection(Factory_.GetConnection());
            Dest_ = NewDestDBSide(Factory_, Convert_);
            SetDestDBSide(Dest_.get());
        }
    }
    ~LoggedOnSide() {
        SetDestDBSide(nullptr);
        SetSourceDBSide(nullptr);
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
        Dest_.reset();
        Source_.reset();
        Factory_.GetDBLogon()->Disconnect();
    }
    LoggedOnSide(const LoggedOnSide&) = delete;
    LoggedOnSide& operator=(const LoggedOnSide&) = delete;

    /// The logon's connection, for a test's own statements on the same server session.
    db::Connection* Connection() const { return Factory_.GetConnection(); }

private:
    TDBObjectFactory Factory_;
    TDBConvertObjectFactory Convert_;
    std::unique_ptr<TSourceDBSide> Source_;
    std::unique_ptr<TDestDBSide> Dest_;
};

/// Both sides on one logon from the session file's "SourceDB" section.
class LoggedOnSides : public LoggedOnSide {
public:
    explicit LoggedOnSides(const std::string& SessionFile)
        : LoggedOnSide(SessionFile, "SourceDB", /*BothSides=*/true) {}
};

class OneItemTaskTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        RegisterDatabaseLayer();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }

    /// A session file of the section's keys (lines "Key=Value") and a logon section for the
    /// database side; the first user's password is kept in it as the program saves it.
    std::string WriteSession(const std::string& Name, const std::string& Section,
                             const std::string& Keys, const std::string& LogonSection) {
        const std::string File = Dir.File(Name);
        WriteFile(File, "[" + Section + "]\n" + Keys);
        TOracleDBLogonOption Logon;
        Logon.Username = Db().User;
        Logon.Password = Db().Password;
        Logon.SavePassword = true;
        Logon.SetServerText(Db().ServerText());
        Logon.SaveToIni(File, LogonSection);
        return File;
    }

    /// Logs on from the session file and runs it as the command line does.
    TSessionRunResult RunSession(const std::string& SessionFile, const std::string& LogonSection) {
        LoggedOnSide Side(SessionFile, LogonSection);
        TConvertSessionCmdHandler Handler(Factory);
        return Handler.Execute(SessionFile, LogFile);
    }

    /// Exit codes of RunSessionInChild.
    enum : int { Loaded = 0, RunFailed = 3, OutOfMemory = 4, OtherError = 5, ItemsFailed = 6 };

    /// RunSession in a forked child whose address space may grow by Ceiling bytes beyond what it
    /// uses at the fork: its exit code (above), 128 + N when signal N ended it, -1 when it could
    /// not be started or waited for.
    int RunSessionInChild(const std::string& SessionFile, const std::string& LogonSection,
                          size_t Ceiling) {
        std::fflush(nullptr);
        const pid_t Child = ::fork();
        if (Child < 0)
            return -1;
        if (Child == 0) {
            int Code = OtherError;
            try {
                // A helper thread would reserve a heap of its own: address space, not memory,
                // that the limit is not about.
                ::mallopt(M_ARENA_MAX, 1);
                const rlimit Limit{testsupport::AddressSpaceInUse() + Ceiling, RLIM_INFINITY};
                if (::setrlimit(RLIMIT_AS, &Limit) == 0) {
                    const TSessionRunResult Result = RunSession(SessionFile, LogonSection);
                    Code = Result == TSessionRunResult::Succeeded     ? Loaded
                           : Result == TSessionRunResult::ItemsFailed ? ItemsFailed
                                                                      : RunFailed;
                }
            } catch (const std::bad_alloc&) {
                Code = OutOfMemory;
            } catch (...) {
                Code = OtherError;
            }
            ::_exit(Code);
        }
        int Status = 0;
        if (::waitpid(Child, &Status, 0) != Child)
            return -1;
        return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    }

    std::string LogText() const {
        return std::filesystem::exists(LogFile) ? ReadFile(LogFile) : "<no log>";
    }

    void CreateEmpTable() {
        DropTable("EMP");
        Exec("create table {EMP} (ID NUMBER(10) primary key, NAME VARCHAR2(40), HIRED DATE, AMOUNT "
             "NUMBER(10,2))");
    }

    TRows EmpRows() {
        return Rows("select ID, NAME, to_char(HIRED, 'YYYY-MM-DD HH24:MI:SS'), AMOUNT from {EMP} "
                    "order by ID");
    }

    testsupport::ScopedUserHome Home;
    TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    std::string LogFile = Dir.File("run.log");
};

} // namespace onetask
