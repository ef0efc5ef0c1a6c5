// Connection facts of the stand-in database that the CTest fixture "kestrova_standin_db" starts.
#pragma once

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace testsupport {

/// What the fixture wrote into its env file (KEY=VALUE lines).
struct StandinDb {
    /// Loopback address the server listens on (KESTROVA_DB_HOST).
    std::string Host;
    /// TCP port (KESTROVA_DB_PORT).
    int Port = 0;
    /// Database name that logons use as the SID (KESTROVA_DB_SID), e.g. ORCL.
    std::string Sid;
    /// The cluster folder (KESTROVA_DB_DIR), for scripts/standin-db.
    std::string Dir;
    /// First Oracle user and its password (KESTROVA_DB_USER / KESTROVA_DB_PASSWORD): SCOTT / tiger.
    std::string User;
    std::string Password;
    /// Second Oracle user (KESTROVA_DB_USER2 / KESTROVA_DB_PASSWORD2).
    std::string User2;
    std::string Password2;

    /// The direct logon server text "host:port:SID".
    std::string ServerText() const;
};

/// The env file: $KESTROVA_STANDIN_DB_ENV when set, else the build tree's standin-db.env.
std::string StandinDbEnvFile();

/// Reads the env file. Empty when there is none (no stand-in running); throws std::runtime_error
/// when it exists but lacks the host, port or SID.
std::optional<StandinDb> FindStandinDb();

/// The text as one word of a shell command: in single quotes, a quote inside written '\''.
std::string ShellQuoted(const std::string& Text);

/// The exit status of the program (KestrovaCmd) run from the folder on the task file as the first
/// user of the stand-in, its log into the log file; its output is dropped.
int RunTaskAsFirstUser(const StandinDb& Db, const std::string& Program, const std::string& Folder,
                       const std::string& Task, const std::string& LogFile);

/// psql as a shell word: the server's own client where the stand-in finds its server programs
/// ($STANDIN_DB_PG_BIN, then PostgreSQL 15's folder), else "psql" from the path. The one on the
/// path is a wrapper script that picks a version first, which costs each call a Perl start.
std::string PsqlProgram();

/// What psql prints for the SQL, run as the first user on a connection of its own (the server's
/// own client, beside the program's layer): fields joined by "|", one row a line, the last line
/// break left out. Throws std::runtime_error with psql's message when it fails.
std::string StandinPsql(const StandinDb& Db, const std::string& Sql);

/// Base of tests that talk to the stand-in: skips the test when the fixture did not run (fails it
/// in a CI run).
class StandinDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    const StandinDb& Db() const { return Db_; }

private:
    StandinDb Db_;
};

} // namespace testsupport

/// In a test body: `KESTROVA_STANDIN_DB_OR_SKIP(Db);` declares `const StandinDb& Db` or skips the
/// test (fails it in a CI run).
#define KESTROVA_STANDIN_DB_OR_SKIP(Name)                                                          \
    const std::optional<::testsupport::StandinDb> Name##Found_ = ::testsupport::FindStandinDb();   \
    if (!Name##Found_)                                                                             \
        KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + ::testsupport::StandinDbEnvFile() + \
                                    " is missing)");                                               \
    const ::testsupport::StandinDb& Name = *Name##Found_
