// The fixture of command-line runs that log on through SSH: an sshd of the test's own on a
// loopback port, the database reachable under a second loopback name only, and sessions whose
// logon sections go through that sshd.
#pragma once

#include "tests/app/RunFaultsFixture.h"
#include "tests/database/SshTestServer.h"

namespace runfaults {

class SshLogonCmdDbTest : public RunFaultsDbTest {
protected:
    static void SetUpTestSuite() { Sshd.StartForSuite(); }
    static void TearDownTestSuite() { Sshd.StopForSuite(); }

    void SetUp() override {
        RunFaultsDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        if (!Sshd.Skip.empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(Sshd.Skip);
        ASSERT_EQ(Sshd.StartError, "");
        // The database answers under a second loopback name only: 127.0.0.1, the SSH host, has
        // nothing at its port.
        Relay = std::make_unique<sshtest::RelayServer>("127.0.0.2", Db().Port);
        ASSERT_LT(sshtest::ConnectLoopback(Relay->Port()), 0);
        DbText = "127.0.0.2:" + std::to_string(Relay->Port()) + ":" + Db().Sid;
        const std::filesystem::path Known = KnownHosts();
        std::filesystem::create_directories(Known.parent_path());
        WriteFile(Known.string(),
                  Sshd.Server->KnownHostsName() + " " + Sshd.Server->PublicKey() + "\n");
    }

    /// A session loading the row Id into the table, logging on from its sections through SSH
    /// (at SshPort, the test's sshd when 0). Load, when given, is the session's load section.
    std::string SshSession(const std::string& Name, long Id, const std::string& Table,
                           const std::string& DbPassword, int SshPort = 0,
                           const std::string& Load = "") {
        WriteFile(Dir.File(Name + ".csv"), "ID,NAME\n" + std::to_string(Id) + ",n\n");
        const std::string Session = Dir.File(Name + ".ldr");
        WriteFile(Session, Load.empty() ? LoadSession(Dir.File(Name + ".csv"), Table, 0) : Load);
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = DbPassword;
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(DbText);
        Option.UseSSH = true;
        Option.SSHOption().SSHHost = "127.0.0.1";
        Option.SSHOption().SSHPort = SshPort != 0 ? SshPort : Sshd.Server->Port();
        Option.SSHOption().SSHUserName = sshtest::TestUser;
        Option.SSHOption().SSHPassword = Sshd.Password;
        Option.SSHOption().SSHSavePassword = true;
        for (const char* Section : {"SourceDB", "TargetDB"})
            Option.SaveToIni(Session, Section);
        return Session;
    }

    /// The known_hosts file of the program run (its product folder, not the test's).
    std::string KnownHosts() const {
        return (Home.DataHome() / "Kestrova" / "known_hosts").string();
    }

    std::string Route() const {
        return "through SSH host 127.0.0.1:" + std::to_string(Sshd.Server->Port()) +
               " to 127.0.0.2:" + std::to_string(Relay->Port());
    }

    static inline sshtest::SuiteSshd Sshd;
    std::unique_ptr<sshtest::RelayServer> Relay;
    std::string DbText;
};

} // namespace runfaults
