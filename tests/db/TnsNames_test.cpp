// Guards how server texts and tnsnames.ora aliases resolve to host, port and database.
#include "platform/db/TnsNames.h"

#include "platform/db/DbError.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using db::ResolveServerText;
using db::ServerAddress;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

const char* const TnsFile = R"(# Test aliases
ORCL.WORLD =
  (DESCRIPTION =
    (ADDRESS_LIST =
      (ADDRESS = (PROTOCOL = TCP)(HOST = db1.example.com)(PORT = 1522))
    )
    (CONNECT_DATA = (SID = ORCL))
  )
SALES.EXAMPLE.COM, SALES2=(DESCRIPTION=(ADDRESS=(PROTOCOL=TCP)(HOST=10.0.0.5)(PORT=1600))
  (CONNECT_DATA=(SERVICE_NAME=sales.example.com)))
# OLD = (DESCRIPTION = (ADDRESS = (HOST = old)(PORT = 1))(CONNECT_DATA = (SID = OLD)))
MY-DB = (DESCRIPTION = (ADDRESS = (PROTOCOL = TCP)(HOST = localhost))(CONNECT_DATA = (SID = XE)))
)";

void ExpectAddress(const ServerAddress& Address, const char* Host, int Port, const char* Database,
                   bool ByService) {
    EXPECT_EQ(Address.Host, Host);
    EXPECT_EQ(Address.Port, Port);
    EXPECT_EQ(Address.Database, Database);
    EXPECT_EQ(Address.ByServiceName, ByService);
}

} // namespace

TEST(ServerText, DirectFormsGiveHostPortAndDatabase) {
    struct Case {
        const char* Text;
        const char* Host;
        int Port;
        const char* Database;
        bool ByService;
    };
    const Case Cases[] = {
        {"127.0.0.1:1521:ORCL", "127.0.0.1", 1521, "ORCL", false},
        {"db.example.com:1522:sn=SALES", "db.example.com", 1522, "SALES", true},
        {"db:1522:SN=SALES", "db", 1522, "SALES", true},
        {"db:1523:sid=XE", "db", 1523, "XE", false},
        {"db:1524/svc.example", "db", 1524, "svc.example", true},
        {" host:1:A ", "host", 1, "A", false},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        ExpectAddress(ResolveServerText(Item.Text, 0, ""), Item.Host, Item.Port, Item.Database,
                      Item.ByService);
    }
    // A bare host with the connection's own port and database (the form an SSH tunnel leaves).
    ExpectAddress(ResolveServerText("127.0.0.1", 4217, "ORCL"), "127.0.0.1", 4217, "ORCL", false);
}

TEST(ServerText, UnresolvableTextsFailWithOra12154) {
    ScopedEnv NoAdmin("TNS_ADMIN", std::nullopt);
    ScopedEnv NoHome("ORACLE_HOME", std::nullopt);
    for (const char* Text :
         {"host:port:ORCL", "host:70000:ORCL", ":1521:ORCL", "host:1521:", "", "NOSUCHALIAS_X1"}) {
        SCOPED_TRACE(Text);
        try {
            ResolveServerText(Text, 0, "");
            if (std::filesystem::exists("/etc/tnsnames.ora") &&
                std::string(Text) == "NOSUCHALIAS_X1")
                continue;
            ADD_FAILURE() << "resolved";
        } catch (const db::EDatabaseError& Error) {
            EXPECT_EQ(Error.Code, "ORA-12154");
            EXPECT_EQ(
                std::string(Error.what())
                    .rfind("ORA-12154: TNS:could not resolve the connect identifier specified\n",
                           0),
                0u);
        }
    }
}

TEST(TnsNamesFile, AliasesResolveIgnoringCaseAndDomain) {
    TempDir Folder;
    WriteFile(Folder.File("tnsnames.ora"), TnsFile);
    const std::string File = Folder.File("tnsnames.ora");
    EXPECT_EQ(db::ListTnsAliases(File),
              (std::vector<std::string>{"ORCL.WORLD", "SALES.EXAMPLE.COM", "SALES2", "MY-DB"}));

    auto Orcl = db::LookupTnsAlias(File, "orcl");
    ASSERT_TRUE(Orcl);
    ExpectAddress(*Orcl, "db1.example.com", 1522, "ORCL", false);
    auto Sales = db::LookupTnsAlias(File, "Sales2");
    ASSERT_TRUE(Sales);
    ExpectAddress(*Sales, "10.0.0.5", 1600, "sales.example.com", true);
    auto Dashed = db::LookupTnsAlias(File, "my-db");
    ASSERT_TRUE(Dashed);
    ExpectAddress(*Dashed, "localhost", 1521, "XE", false);
    EXPECT_FALSE(db::LookupTnsAlias(File, "OLD"));
    EXPECT_FALSE(db::LookupTnsAlias(Folder.File("missing.ora"), "ORCL"));
}

TEST(TnsNamesFile, IncludedFilesAddTheirAliasesOnceAndNeverSwallowTheNextName) {
    TempDir Folder;
    WriteFile(Folder.File("tnsnames.ora"), "IFILE = extra.ora\n"
                                           "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db1)(PORT = "
                                           "1522))(CONNECT_DATA = (SID = ORCL)))\n");
    // The included file includes the first one back: each file is read once.
    WriteFile(Folder.File("extra.ora"), "IFILE = " + Folder.File("tnsnames.ora") +
                                            "\n"
                                            "EXTRA = (DESCRIPTION = (ADDRESS = (HOST = db2)(PORT = "
                                            "1600))(CONNECT_DATA = (SID = EX)))\n");
    const std::string File = Folder.File("tnsnames.ora");
    EXPECT_EQ(db::ListTnsAliases(File), (std::vector<std::string>{"EXTRA", "ORCL"}));
    auto Orcl = db::LookupTnsAlias(File, "ORCL");
    ASSERT_TRUE(Orcl);
    ExpectAddress(*Orcl, "db1", 1522, "ORCL", false);
    auto Extra = db::LookupTnsAlias(File, "extra");
    ASSERT_TRUE(Extra);
    ExpectAddress(*Extra, "db2", 1600, "EX", false);
}

TEST(TnsNamesFile, TnsAdminComesBeforeOracleHome) {
    TempDir Admin;
    TempDir Home;
    std::filesystem::create_directories(Home.Path() / "network" / "admin");
    WriteFile(Admin.File("tnsnames.ora"),
              "A = (DESCRIPTION=(ADDRESS=(HOST=from-admin)(PORT=1))(CONNECT_DATA=(SID=S)))");
    WriteFile((Home.Path() / "network" / "admin" / "tnsnames.ora").string(),
              "A = (DESCRIPTION=(ADDRESS=(HOST=from-home)(PORT=2))(CONNECT_DATA=(SID=S)))");
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    {
        ScopedEnv AdminVar("TNS_ADMIN", Admin.Path().string());
        ScopedEnv HomeVar("ORACLE_HOME", Home.Path().string());
        EXPECT_EQ(db::FindTnsNamesFile(), Admin.File("tnsnames.ora"));
        EXPECT_EQ(ResolveServerText("a", 0, "").Host, "from-admin");
    }
    {
        ScopedEnv AdminVar("TNS_ADMIN", std::nullopt);
        ScopedEnv HomeVar("ORACLE_HOME", Home.Path().string());
        EXPECT_EQ(ResolveServerText("A", 0, "").Host, "from-home");
    }
    {
        ScopedEnv AdminVar("TNS_ADMIN", std::nullopt);
        ScopedEnv HomeVar("ORACLE_HOME", std::nullopt);
        EXPECT_EQ(db::FindTnsNamesFile(), "");
    }
}

// Under the Oracle home the current admin folder comes first, the old net80 one after it.
TEST(TnsNamesFile, OracleHomeFoldersInTheirOrder) {
    if (std::filesystem::exists("/etc/tnsnames.ora"))
        GTEST_SKIP() << "/etc/tnsnames.ora exists on this machine";
    struct Case {
        std::vector<std::string> Folders; // admin folders under the home that hold a file
        std::string Expected;             // folder whose file is read, empty for none
    };
    const std::vector<Case> Cases = {
        {{"network"}, "network"},
        {{"net80"}, "net80"},
        {{"network", "net80"}, "network"},
        {{}, ""},
    };
    for (const Case& Each : Cases) {
        TempDir Home;
        for (const std::string& Folder : Each.Folders) {
            std::filesystem::create_directories(Home.Path() / Folder / "admin");
            WriteFile((Home.Path() / Folder / "admin" / "tnsnames.ora").string(),
                      "A = (DESCRIPTION=(ADDRESS=(HOST=" + Folder +
                          ")(PORT=1))(CONNECT_DATA=(SID=S)))");
        }
        ScopedEnv AdminVar("TNS_ADMIN", std::nullopt);
        ScopedEnv HomeVar("ORACLE_HOME", Home.Path().string());
        const std::string Expected =
            Each.Expected.empty()
                ? std::string()
                : (Home.Path() / Each.Expected / "admin" / "tnsnames.ora").string();
        EXPECT_EQ(db::FindTnsNamesFile(), Expected) << Each.Expected;
        if (!Each.Expected.empty()) {
            EXPECT_EQ(ResolveServerText("A", 0, "").Host, Each.Expected);
        }
    }
}

// Issue 18: every "(" used to cost one level of recursion, so 50,000 of them overflowed the stack.
TEST(TnsNamesFile, DeeplyNestedParenthesesAreReadWithoutRecursion) {
    TempDir Folder;
    const int Depth = 50000;
    std::string Text = "DEEP = (DESCRIPTION = ";
    for (int Level = 0; Level < Depth; ++Level)
        Text += "(A = ";
    Text += "(HOST = deep.example.com)(PORT = 1700)";
    Text += std::string(Depth, ')');
    Text += "(CONNECT_DATA = (SID = DS)))\n";
    // Never closed: the file ends inside the nesting.
    Text += "OPEN = " + std::string(Depth, '(') + "\n";
    const std::string File = Folder.File("tnsnames.ora");
    WriteFile(File, "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db1)(PORT = 1522))"
                    "(CONNECT_DATA = (SID = ORCL)))\n" +
                        Text);
    EXPECT_EQ(db::ListTnsAliases(File), (std::vector<std::string>{"ORCL", "DEEP", "OPEN"}));
    auto Deep = db::LookupTnsAlias(File, "deep");
    ASSERT_TRUE(Deep);
    ExpectAddress(*Deep, "deep.example.com", 1700, "DS", false);
    auto Orcl = db::LookupTnsAlias(File, "ORCL");
    ASSERT_TRUE(Orcl);
    ExpectAddress(*Orcl, "db1", 1522, "ORCL", false);
    EXPECT_FALSE(db::LookupTnsAlias(File, "OPEN"));
}

// Issue 18: "IFILE=/dev/zero" was read whole, without end. Only regular files of a sane size are
// read, and the refusal names the include and where it was written.
TEST(TnsNamesFile, IncludesOfDevicesFoldersAndHugeFilesAreRefusedByName) {
    TempDir Folder;
    const std::string Huge = Folder.File("huge.ora");
    std::filesystem::create_directory(Folder.File("folder.ora"));
    {
        std::ofstream Sparse(Huge, std::ios::binary);
        Sparse << "HUGE = (DESCRIPTION = (ADDRESS = (HOST = h)))\n";
    }
    std::filesystem::resize_file(Huge, 17 * 1024 * 1024);
    struct Case {
        std::string Include;
        std::string Reason;
    };
    const Case Cases[] = {
        {"/dev/zero", "it is not a regular file"},
        {Folder.File("folder.ora"), "it is not a regular file"},
        {Huge, "it is larger than 16777216 bytes"},
    };
    const std::string File = Folder.File("tnsnames.ora");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Include);
        WriteFile(File, "ORCL = (DESCRIPTION = (ADDRESS = (HOST = db1)))\n"
                        "IFILE = " +
                            Item.Include + "\n");
        const std::string Expected = "The tnsnames file \"" + Item.Include + "\" (IFILE in \"" +
                                     File + "\" line 2) is not read: " + Item.Reason;
        for (int Call = 0; Call < 2; ++Call) {
            try {
                if (Call == 0)
                    db::LookupTnsAlias(File, "ORCL");
                else
                    db::ListTnsAliases(File);
                ADD_FAILURE() << "the include was read";
            } catch (const db::EDatabaseError& Error) {
                EXPECT_EQ(std::string(Error.what()), Expected);
            }
        }
    }
}
