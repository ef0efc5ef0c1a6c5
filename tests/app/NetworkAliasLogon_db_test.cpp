// Guards command-line logons to a network alias of the tnsnames.ora under TNS_ADMIN: every address
// of an address list is tried in turn, and an alias or file that cannot be used is named.
#include "tests/app/RunFaultsFixture.h"
#include "tests/database/SshTestServer.h"

#include <sys/stat.h>

namespace {

using namespace runfaults;

class NetworkAliasLogonDbTest : public RunFaultsDbTest {
protected:
    /// Runs a one-row load logging on to the alias, with TNS_ADMIN the test's folder.
    int LoadThrough(const std::string& Alias) {
        WriteFile(Dir.File("one.csv"), "ID,NAME\n1,n\n");
        WriteFile(Dir.File("one.ldr"), LoadSession(Dir.File("one.csv"), "ALIASED", 0));
        std::filesystem::remove(Log);
        return Wait(Start({"session=" + Dir.File("one.ldr"), "logfile=" + Log,
                           "oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                           "oracle_database=" + Alias},
                          "TNS_ADMIN=" + Quote(Admin.Path().string()) + "; export TNS_ADMIN; "));
    }

    testsupport::TempDir Admin;
};

/// Issue: an alias with an address list (failover on) or a description list whose first address is
/// down failed with ORA-12541; the second address was never tried. Now each is tried in order, and
/// the log names the ones that failed.
TEST_F(NetworkAliasLogonDbTest, EachAddressOfAnAliasIsTriedUntilOneAnswers) {
    const std::string Down = std::to_string(sshtest::FreeLoopbackPort());
    const std::string Up = std::to_string(Db().Port);
    WriteFile(Admin.File("tnsnames.ora"),
              "LIST = (DESCRIPTION = (ADDRESS_LIST = (FAILOVER = on)\n"
              "    (ADDRESS = (PROTOCOL = TCP)(HOST = 127.0.0.1)(PORT = " +
                  Down +
                  "))\n"
                  "    (ADDRESS = (PROTOCOL = TCP)(HOST = 127.0.0.1)(PORT = " +
                  Up + ")))\n  (CONNECT_DATA = (SID = " + Db().Sid +
                  ")))\n"
                  "DLIST = (DESCRIPTION_LIST =\n"
                  "  (DESCRIPTION = (ADDRESS = (HOST = 127.0.0.1)(PORT = " +
                  Down + "))(CONNECT_DATA = (SID = " + Db().Sid +
                  ")))\n"
                  "  (DESCRIPTION = (ADDRESS = (HOST = 127.0.0.1)(PORT = " +
                  Up + "))(CONNECT_DATA = (SID = " + Db().Sid + "))))\n");
    for (const std::string Alias : {"LIST", "DLIST"}) {
        SCOPED_TRACE(Alias);
        CreateTable("ALIASED");
        const int Exit = LoadThrough(Alias);
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, ExitSucceeded) << LogText;
        EXPECT_EQ(CountRows("ALIASED"), 1) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "The address 127.0.0.1:" + Down +
                                               " of the network alias " + Alias +
                                               " was not reached (ORA-12541: TNS:no listener"),
                  1)
            << LogText;
    }
}

/// Issue: "PORT = 24527x" became 1521 without a word; a tnsnames.ora that is a FIFO was passed over
/// with the ORA-12154 of a missing file. Both are refused by name now.
TEST_F(NetworkAliasLogonDbTest, ABadPortOrATnsNamesFileThatIsNoFileIsNamed) {
    const std::string File = Admin.File("tnsnames.ora");
    struct Case {
        const char* Name;
        std::function<void()> Make;
        std::string Told;
    };
    const std::vector<Case> Cases = {
        {"port with a letter",
         [&] {
             WriteFile(File, "BAD = (DESCRIPTION =\n  (ADDRESS = (HOST = 127.0.0.1)(PORT = " +
                                 std::to_string(Db().Port) +
                                 "x))\n  (CONNECT_DATA = (SID = " + Db().Sid + ")))\n");
         },
         "The network alias BAD in \"" + File + "\" line 2 has the port \"" +
             std::to_string(Db().Port) + "x\": a port is a number from 1 to 65535."},
        {"FIFO", [&] { ASSERT_EQ(mkfifo(File.c_str(), 0600), 0); },
         "The tnsnames file \"" + File + "\" is not read: it is not a regular file"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        std::filesystem::remove(File);
        Each.Make();
        CreateTable("ALIASED");
        const int Exit = LoadThrough("BAD");
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, ExitRunFailed) << LogText;
        EXPECT_NE(LogText.find(Each.Told), std::string::npos) << LogText;
        EXPECT_EQ(CountRows("ALIASED"), 0);
    }
}

/// Issue: SALES.EAST logged on through SALES.WEST and PROD.EXAMPLE.COM through PROD (names compared
/// with their domains cut), and a description list's later address was used with the first
/// description's SID. An alias with a domain now finds only itself (one without a domain still
/// finds NAME.<domain>), and each description keeps its own SID or service.
TEST_F(NetworkAliasLogonDbTest, AnAliasReachesOnlyTheDatabaseItNames) {
    const std::string Down = std::to_string(sshtest::FreeLoopbackPort());
    const std::string Up = std::to_string(Db().Port);
    const auto Description = [&](const std::string& Port, const std::string& Sid) {
        return "(DESCRIPTION = (ADDRESS = (HOST = 127.0.0.1)(PORT = " + Port +
               "))(CONNECT_DATA = (SID = " + Sid + ")))";
    };
    WriteFile(Admin.File("tnsnames.ora"),
              "SALES.WEST = " + Description(Up, Db().Sid) +
                  "\nPROD = " + Description(Up, Db().Sid) + "\nFIRSTSID = (DESCRIPTION_LIST =\n  " +
                  Description(Down, Db().Sid) + "\n  " + Description(Up, "NOSUCHDB") +
                  ")\nLATERSID = (DESCRIPTION_LIST =\n  " + Description(Down, "NOSUCHDB") + "\n  " +
                  Description(Up, Db().Sid) + ")\nAMBI.EAST = " + Description(Up, Db().Sid) +
                  "\nAMBI.WEST = " + Description(Down, Db().Sid) +
                  "\nNOSID = (DESCRIPTION_LIST =\n  " + Description(Down, Db().Sid) +
                  "\n  (DESCRIPTION = (ADDRESS = (HOST = 127.0.0.1)(PORT = " + Up + "))))\n");
    struct TCase {
        const char* Alias;
        int Exit;
        const char* Told;
    };
    const TCase Cases[] = {
        {"SALES.EAST", ExitRunFailed, "ORA-12154"},
        {"PROD.EXAMPLE.COM", ExitRunFailed, "ORA-12154"},
        {"SALES", ExitSucceeded, ""},
        {"sales.west", ExitSucceeded, ""},
        {"FIRSTSID", ExitRunFailed, "ORA-12505"},
        {"LATERSID", ExitSucceeded, ""},
        // A name two aliases share, and a description naming no database, are refused before
        // any logon (they reached the first alias's, or borrowed the first description's SID).
        {"AMBI", ExitRunFailed, "The network alias AMBI is ambiguous: it matches AMBI.EAST ("},
        {"ambi.east", ExitSucceeded, ""},
        {"NOSID", ExitRunFailed, "has a description without a SID or SERVICE_NAME (the address "},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Alias);
        CreateTable("ALIASED");
        const int Exit = LoadThrough(Case.Alias);
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, Case.Exit) << LogText;
        EXPECT_EQ(CountRows("ALIASED"), Case.Exit == ExitSucceeded ? 1 : 0) << LogText;
        if (*Case.Told)
            EXPECT_NE(LogText.find(Case.Told), std::string::npos) << LogText;
        else
            EXPECT_EQ(LinesContaining(LogText, "(127.0.0.1:" + Up + ":" + Db().Sid + ")."), 1)
                << LogText;
    }
}

} // namespace
