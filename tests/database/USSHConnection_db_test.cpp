// Guards task-file logons through a real SSH tunnel to the stand-in database: rows load through the
// forwarded port, and SSH failures (password, unreachable server, changed host key) end the logon
// with the tunnel's message.
#include "database/logon/USSHConnection.h"

#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonOptions.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/database/SshTestServer.h"
#include "tests/common/StandinDb.h"

#include <gtest/gtest.h>

namespace {

using namespace sshtest;

// One SSH server runs for the whole suite, while the port lock, the scoped home, the accepted host
// key and the task-file folder belong to a single test. A test can therefore overwrite known_hosts
// or the task file without disturbing the next one.
class SSHTunnelLogonTest : public testsupport::StandinDbTest {
protected:
    static void SetUpTestSuite() { Sshd.StartForSuite(); }
    static void TearDownTestSuite() { Sshd.StopForSuite(); }

    void SetUp() override {
        StandinDbTest::SetUp();
        // A skip or a failed ASSERT in the base SetUp only returns from that function, so it has
        // to be checked here before the SSH setup goes on.
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!Sshd.Skip.empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(Sshd.Skip);
        ASSERT_EQ(Sshd.StartError, "");
        PortLock = LockTunnelPorts();
        Home = std::make_unique<testsupport::ScopedUserHome>();
        TrustServerKey(Sshd.Server->PublicKey());
        // Passing null is also how the maker in place is fetched: the call hands it back for
        // TearDown to restore. The registration has to follow, or the logon would find no SSH
        // maker.
        PreviousMaker = SetSSHTunnelMaker(nullptr);
        RegisterSSHConnection();
    }

    void TearDown() override { SetSSHTunnelMaker(std::move(PreviousMaker)); }

    static void TrustServerKey(const std::string& Key) {
        std::filesystem::path File = TSSHConnection::KnownHostsFile();
        std::filesystem::create_directories(File.parent_path());
        // The entry goes under the suite server's name whatever key is passed, so a foreign key
        // makes the running server look as if its key had changed. Key holds the type and the
        // data, separated by a space.
        testsupport::WriteFile(File.string(), Sshd.Server->KnownHostsName() + " " + Key + "\n");
    }

    // A task file whose [SourceDB] logs on to the stand-in through the SSH server.
    std::string WriteTaskFile(int SSHPort, const std::string& Password) {
        const std::string File = Dir.File("task.ini");
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = Db().Password;
        // IniLogon is given nothing but the file, so both passwords have to be stored in it; hence
        // this flag and SSHSavePassword below.
        Option.SavePassword = true;
        Option.SetServerText(Db().ServerText());
        Option.UseSSH = true;
        Option.SSHOption().SSHHost = "127.0.0.1";
        Option.SSHOption().SSHPort = SSHPort;
        Option.SSHOption().SSHUserName = TestUser;
        Option.SSHOption().SSHPassword = Password;
        Option.SSHOption().SSHSavePassword = true;
        Option.SaveToIni(File, "SourceDB");
        return File;
    }

    // Creates a table, fills it and reads it back over the connection.
    static std::vector<std::vector<std::string>> LoadRows(db::Connection& Connection) {
        // The process id keeps test processes that share the database apart: process 4242 uses
        // SSH_TUNNEL_ROWS_4242.
        const std::string Table = "SSH_TUNNEL_ROWS_" + std::to_string(getpid());
        try {
            Connection.ExecSQL("drop table " + Table + " purge");
        } catch (const std::exception&) {
        }
        Connection.ExecSQL("create table " + Table + " (ID number(5), NAME varchar2(20))");
        Connection.ExecSQL("insert into " + Table + " values (1, 'through')");
        Connection.ExecSQL("insert into " + Table + " values (2, 'the tunnel')");
        db::Query Select(&Connection);
        Select.SetSQL("select ID, NAME from " + Table + " order by ID");
        auto Rows = db::ReadAllRows(Select, "<null>");
        Connection.ExecSQL("drop table " + Table + " purge");
        return Rows;
    }

    static inline sshtest::SuiteSshd Sshd;

    // Declared before the other per-test members and so destroyed after them: the lock is released
    // only once the scoped home and the folder are gone.
    std::unique_ptr<FileLock> PortLock;
    std::unique_ptr<testsupport::ScopedUserHome> Home;
    TSSHTunnelMaker PreviousMaker;
    testsupport::TempDir Dir;
};

TEST_F(SSHTunnelLogonTest, TunnelledConnectionLoadsRows) {
    TSSHConnection Tunnel;
    Tunnel.Host = "127.0.0.1";
    Tunnel.Port = Sshd.Server->Port();
    Tunnel.UserName = TestUser;
    Tunnel.Password = Sshd.Password;
    db::Connection Connection;
    Connection.SetProviderName("Oracle");
    Connection.SetUsername(Db().User);
    Connection.SetPassword(Db().Password);
    Connection.SetServer(Db().ServerText());
    ConnectThroughSSHTunnel(Tunnel, Connection, Db().ServerText());
    ASSERT_GT(Tunnel.LocalPort, 0);
    EXPECT_EQ(Connection.Server(),
              "127.0.0.1:" + std::to_string(Tunnel.LocalPort) + ":" + Db().Sid);
    Connection.Connect();
    EXPECT_EQ(LoadRows(Connection),
              (std::vector<std::vector<std::string>>{{"1", "through"}, {"2", "the tunnel"}}));

    // The database connection dies with the tunnel.
    Tunnel.Disconnect();
    EXPECT_THROW(Connection.ExecSQL("select 1 from dual"), EKestrova);
}

TEST_F(SSHTunnelLogonTest, IniLogonWithUseSSHLoadsRowsThroughTheTunnel) {
    TDBLogon Logon("Oracle");
    ASSERT_TRUE(Logon.IniLogon(WriteTaskFile(Sshd.Server->Port(), Sshd.Password), "SourceDB"));
    TSSHTunnel* Tunnel = Logon.GetTunnel();
    ASSERT_NE(dynamic_cast<TSSHConnection*>(Tunnel), nullptr);
    EXPECT_TRUE(Tunnel->Connected());
    ASSERT_GT(Tunnel->LocalPort, 0);
    EXPECT_EQ(Tunnel->DestHost, Db().Host);
    EXPECT_EQ(Tunnel->DestPort, Db().Port);
    // Routed to the tunnel's end.
    db::Connection& Connection = *Logon.GetConnection();
    EXPECT_EQ(Connection.Server(),
              "127.0.0.1:" + std::to_string(Tunnel->LocalPort) + ":" + Db().Sid);
    EXPECT_EQ(LoadRows(Connection),
              (std::vector<std::vector<std::string>>{{"1", "through"}, {"2", "the tunnel"}}));
    // The stored logon still names the database itself, also when read back from the connection.
    auto* Option = static_cast<TOracleDBLogonOption*>(Logon.GetLogonOption());
    EXPECT_EQ(Option->GetServerText(), Db().ServerText());
    Option->ReadFromConnection(Connection, *Tunnel);
    EXPECT_EQ(Option->GetServerText(), Db().ServerText());

    // Tunnel and Connection are still read after this call, which works because Disconnect closes
    // both but keeps the objects in Logon.
    Logon.Disconnect();
    EXPECT_FALSE(Tunnel->Connected());
    EXPECT_FALSE(Connection.Connected());
}

TEST_F(SSHTunnelLogonTest, SSHFailuresEndTheIniLogonWithTheTunnelMessage) {
    const int ClosedPort = FreeLoopbackPort();
    struct Case {
        const char* Name;
        int SSHPort;
        std::string Password;
        bool ChangeKey;
        std::string Reason;
    };
    const std::vector<Case> Cases = {
        {"wrong SSH password", Sshd.Server->Port(), "not-the-password", false,
         std::string("SSH authentication of user \"") + TestUser + "\""},
        {"unreachable SSH server", ClosedPort, Sshd.Password, false,
         "Can not connect to SSH server 127.0.0.1:" + std::to_string(ClosedPort) + ": "},
        {"changed host key", Sshd.Server->Port(), Sshd.Password, true,
         " has changed since it was accepted"},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        // This case has to come last: it replaces the known_hosts entry, and nothing puts the
        // right key back before the next test's SetUp.
        if (Each.ChangeKey) {
            testsupport::TempDir Keys;
            testsupport::RunCommand("ssh-keygen -q -N '' -t ed25519 -f '" + Keys.File("other") +
                                    "'");
            std::string Line = testsupport::ReadFile(Keys.File("other.pub"));
            // Cuts the key's comment off at the second space: "ssh-ed25519 DATA user@host" becomes
            // "ssh-ed25519 DATA", the form TrustServerKey expects.
            TrustServerKey(Line.substr(0, Line.find(' ', Line.find(' ') + 1)));
        }
        TDBLogon Logon("Oracle");
        std::string Error;
        try {
            Logon.IniLogon(WriteTaskFile(Each.SSHPort, Each.Password), "SourceDB");
            Error = "<no error>";
        } catch (const EKestrova& Raised) {
            Error = Raised.what();
        }
        EXPECT_EQ(Error.rfind("Can not via ini login database ", 0), 0u) << Error;
        size_t Step = Error.find(". At SSH connect: ");
        ASSERT_NE(Step, std::string::npos) << Error;
        // The reason is searched from the step marker on, so text in front of it, such as the
        // database name, cannot satisfy the check.
        EXPECT_NE(Error.find(Each.Reason, Step), std::string::npos) << Error;
        EXPECT_FALSE(Logon.GetTunnel()->Connected());
        EXPECT_FALSE(Logon.GetConnection()->Connected());
    }
}

} // namespace
