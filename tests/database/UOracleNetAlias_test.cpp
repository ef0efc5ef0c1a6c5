// Guards the alias list of the logon form: which tnsnames.ora is read and which names it gives.
#include "database/logon/UOracleNetAlias.h"

#include "support/UTextList.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Several entries: a default-domain name, a dotted service name, a dash, a commented-out entry,
// a shared descriptor with two names, nested descriptors over many lines, and comments after text.
const char* const TnsNames = R"(# Aliases of the test servers
ORCL.WORLD =
  (DESCRIPTION =
    (ADDRESS_LIST =
      (ADDRESS = (PROTOCOL = TCP)(HOST = db1.example.com)(PORT = 1521))
      (ADDRESS = (PROTOCOL = TCP)(HOST = db2.example.com)(PORT = 1521))
    )
    (CONNECT_DATA =
      (SERVICE_NAME = orcl.example.com)
      (FAILOVER_MODE = (TYPE = SELECT)(METHOD = BASIC))
    )
  )

SALES.EXAMPLE.COM=(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=10.0.0.5)(PORT=1600))(CONNECT_DATA=(SID=SALES)))
   # OLD = (DESCRIPTION = (ADDRESS = (HOST = old)(PORT = 1))(CONNECT_DATA = (SID = OLD)))
MY-DB = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost)(PORT = 1521)) # local
         (CONNECT_DATA = (SID = XE)))
HR, HR2.world = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = hr)(PORT = 1521))(CONNECT_DATA = (SID = HR)))
orcl = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = again)(PORT = 1521))(CONNECT_DATA = (SID = ORCL)))
A.WORLD.COM = (DESCRIPTION = (ADDRESS = (HOST = a)(PORT = 1))(CONNECT_DATA = (SID = A)))
)";

// Points TNS_ADMIN and ORACLE_HOME at temporary folders, or unsets them, and checks which
// tnsnames.ora is found and which names it yields. The list handed to FillAliases already holds an
// entry, so each comparison also proves that old content is removed first.
TTextList Aliases() {
    TTextList Items{"left over"};
    FillAliases(Items);
    return Items;
}

} // namespace

// WORLD is cut out wherever it stands as a domain part, in any case: HR2.world gives HR2 and
// A.WORLD.COM gives A.COM, while SALES.EXAMPLE.COM stays whole. The later orcl is dropped because
// ORCL is already listed. Names keep the file's order, and words inside the parentheses are not
// taken for aliases.
TEST(OracleNetAlias, ListsTheAliasesOfTnsAdminsFile) {
    const TempDir Folder;
    WriteFile(Folder.File("tnsnames.ora"), TnsNames);
    // A folder without a trailing separator.
    const ScopedEnv TnsAdmin("TNS_ADMIN", Folder.Path().string());
    // Unset so that an Oracle installation on the machine cannot supply the file.
    const ScopedEnv Home("ORACLE_HOME", std::nullopt);
    EXPECT_EQ(Folder.Path().string(), GetTnsAdmin());
    EXPECT_EQ(Folder.File("tnsnames.ora"), GetTnsNamesFile());
    EXPECT_EQ((TTextList{"ORCL", "SALES.EXAMPLE.COM", "MY-DB", "HR", "HR2", "A.COM"}), Aliases());
}

TEST(OracleNetAlias, FallsBackToTheOracleHome) {
    // A file there could be picked up and change the names found, so the test runs only without
    // one.
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    const TempDir Home;
    const TempDir EmptyAdmin;
    std::filesystem::create_directories(Home.Path() / "network" / "admin");
    WriteFile(
        (Home.Path() / "network" / "admin" / "tnsnames.ora").string(),
        "HOMEDB = (DESCRIPTION = (ADDRESS = (HOST = h)(PORT = 1521))(CONNECT_DATA = (SID = H)))\n");
    // This folder exists but holds no tnsnames.ora, so the search must go on to network/admin
    // under the Oracle home.
    const ScopedEnv TnsAdmin("TNS_ADMIN", EmptyAdmin.Path().string());
    const ScopedEnv OracleHome("ORACLE_HOME", Home.Path().string());
    EXPECT_EQ(Home.Path().string(), GetOracleHome());
    EXPECT_EQ((TTextList{"HOMEDB"}), Aliases());
}

// Missing settings and a missing file are answered with empty results, not with an exception.
TEST(OracleNetAlias, NoFileGivesAnEmptyList) {
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    const ScopedEnv TnsAdmin("TNS_ADMIN", std::nullopt);
    const ScopedEnv OracleHome("ORACLE_HOME", std::nullopt);
    EXPECT_EQ("", GetTnsAdmin());
    EXPECT_EQ("", GetOracleSetting("ORACLE_HOME"));
    EXPECT_EQ("", GetTnsNamesFile());
    // The entry put in beforehand must go even when there is no file to read.
    EXPECT_TRUE(Aliases().IsEmpty());
}
