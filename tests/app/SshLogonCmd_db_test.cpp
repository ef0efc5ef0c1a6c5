// Guards command-line runs whose sessions log on through SSH (an sshd of the test's own on a
// loopback port): the forwarding goes to the database host the logon names, several runs at once
// each take a local port of their own, and the messages name the database as written, the SSH host
// and the known_hosts file.
#include "support/UCommonUtils.h"
#include "tests/app/CuttingProxy.h"
#include "tests/app/SshLogonFixture.h"

#include <sys/stat.h>

namespace {

using namespace runfaults;

/// Issue: the tunnel forwarded to the SSH server's own address, never to the database host of the
/// logon; a fourth run through SSH at the same time failed binding one of the ports 4217-4219; a
/// workspace of sessions with their own logon sections did not log on at all. Four workspaces run
/// at once now, each session logging on from its sections through the tunnel to the database host,
/// all four holding their tunnels while the table is locked.
TEST_F(SshLogonCmdDbTest, FourRunsAtOnceReachTheDatabaseHostTheLogonNames) {
    CreateTable("THROUGH");
    db::Connection Locker;
    Logon(Locker, Db().User, Db().Password);
    Locker.StartTransaction();
    Locker.ExecSQL(Sql("lock table {THROUGH} in exclusive mode"));
    std::vector<pid_t> Children;
    for (int Run = 1; Run <= 4; ++Run) {
        const std::string Name = "run" + std::to_string(Run);
        const std::string Session = SshSession(Name, Run, "THROUGH", Db().Password);
        WriteFile(Dir.File(Name + ".txt"), Session + "\n");
        Children.push_back(
            Start({"workspace=" + Dir.File(Name + ".txt"), "logfile=" + Dir.File(Name + ".log")}));
    }
    const bool AllWait = WaitUntil(Children[3], [&] { return LockWaitersOn("THROUGH") == 4; });
    Locker.Commit();
    std::vector<int> Exits;
    for (const pid_t Child : Children)
        Exits.push_back(Wait(Child));
    EXPECT_TRUE(AllWait);
    for (int Run = 1; Run <= 4; ++Run) {
        SCOPED_TRACE("run " + std::to_string(Run));
        const std::string LogText = ReadFile(Dir.File("run" + std::to_string(Run) + ".log"));
        EXPECT_EQ(Exits[static_cast<size_t>(Run - 1)], ExitSucceeded) << LogText;
        EXPECT_EQ(LinesContaining(LogText,
                                  "Logged on to " + Db().User + "@" + DbText + " " + Route() + "."),
                  1)
            << LogText;
    }
    EXPECT_EQ(Rows("select ID from {THROUGH} order by ID"),
              (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}, {"4"}}));
}

/// Through the tunnel only the first address of a network alias was tried (ORA-12560) where the
/// same alias used directly went on to the next. Each address is now tried through the tunnel in
/// turn, with its own description's SID, and one the SSH server cannot reach is named; a database
/// that answers and refuses the logon is not passed over.
TEST_F(SshLogonCmdDbTest, EachAddressOfAnAliasIsTriedThroughTheTunnel) {
    testsupport::TempDir Admin;
    const std::string Down = "127.0.0.1:" + std::to_string(sshtest::FreeLoopbackPort());
    const std::string Up = "127.0.0.2:" + std::to_string(Relay->Port());
    const auto Address = [](const std::string& HostPort) {
        const size_t Colon = HostPort.find(':');
        return "(ADDRESS = (PROTOCOL = TCP)(HOST = " + HostPort.substr(0, Colon) +
               ")(PORT = " + HostPort.substr(Colon + 1) + "))";
    };
    const auto Description = [&](const std::string& HostPort, const std::string& Sid) {
        return "(DESCRIPTION = " + Address(HostPort) + "(CONNECT_DATA = (SID = " + Sid + ")))";
    };
    WriteFile(Admin.File("tnsnames.ora"),
              "LIST = (DESCRIPTION = (ADDRESS_LIST = (FAILOVER = on)\n  " + Address(Down) + "\n  " +
                  Address(Up) + ")\n  (CONNECT_DATA = (SID = " + Db().Sid +
                  ")))\nLATERSID = (DESCRIPTION_LIST =\n  " + Description(Down, "NOSUCHDB") +
                  "\n  " + Description(Up, Db().Sid) + ")\nFIRSTSID = (DESCRIPTION_LIST =\n  " +
                  Description(Down, Db().Sid) + "\n  " + Description(Up, "NOSUCHDB") +
                  ")\nANSWERS = (DESCRIPTION_LIST =\n  " + Description(Up, "NOSUCHDB") + "\n  " +
                  Description(Up, Db().Sid) + ")\n");
    struct TCase {
        const char* Alias;
        int Exit;
        const char* Told;
        int DownNamed;
    };
    const TCase Cases[] = {
        {"LIST", ExitSucceeded, "", 1},
        {"LATERSID", ExitSucceeded, "", 1},
        {"FIRSTSID", ExitRunFailed, "ORA-12505", 1},
        {"ANSWERS", ExitRunFailed, "ORA-12505", 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Alias);
        CreateTable("THROUGH");
        std::filesystem::remove(Log);
        DbText = Case.Alias;
        const std::string Session = SshSession("alias", 1, "THROUGH", Db().Password);
        const int Exit =
            Wait(Start({"session=" + Session, "logfile=" + Log},
                       "TNS_ADMIN=" + Quote(Admin.Path().string()) + "; export TNS_ADMIN; "));
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, Case.Exit) << LogText;
        EXPECT_EQ(CountRows("THROUGH"), Case.Exit == ExitSucceeded ? 1 : 0) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "The address " + Down + " of the network alias " +
                                               Case.Alias +
                                               " was not reached through SSH host "
                                               "127.0.0.1 (the SSH server could not "
                                               "forward to it"),
                  Case.DownNamed)
            << LogText;
        if (*Case.Told)
            EXPECT_NE(LogText.find(Case.Told), std::string::npos) << LogText;
        else
            EXPECT_EQ(LinesContaining(LogText, "Logged on to " + Db().User + "@" + Case.Alias +
                                                   " through SSH host 127.0.0.1:" +
                                                   std::to_string(Sshd.Server->Port()) + " to " +
                                                   Up + "."),
                      1)
                << LogText;
    }
}

/// Issue: through the tunnel, database errors named the tunnel's local end and never SSH; an
/// unknown host key named neither the known_hosts file nor why an unattended run cannot take it; a
/// wrong pass phrase was reported as a failed SSH authentication; a known_hosts file that is a FIFO
/// held the logon for ever; a key marked @revoked was accepted beside a plain line for it.
TEST_F(SshLogonCmdDbTest, LogonFailuresNameTheDatabaseTheSSHHostAndTheCause) {
    CreateTable("THROUGH");
    const std::string Known = KnownHosts();
    const std::string Trusted = ReadFile(Known);
    struct Case {
        const char* Name;
        std::string DbPassword;
        std::function<void()> Prepare;
        std::string Prefix;
        std::vector<std::string> Told;
    };
    const std::string Database = "Can not via ini login database " + DbText;
    const std::vector<Case> Cases = {
        {"wrong database password",
         "not-the-password",
         {},
         "",
         {Database + " " + Route() + ". ORA-01017: invalid username/password"}},
        {"another pass phrase",
         Db().Password,
         {},
         "KESTROVA_PASS_PHRASE=another; export KESTROVA_PASS_PHRASE; ",
         {Database + ". The saved password in [SourceDB] of ",
          " could not be deciphered with the pass phrase in use (KESTROVA_PASS_PHRASE)"}},
        {"unknown host key",
         Db().Password,
         [&] { WriteFile(Known, ""); },
         "",
         {Database + " through SSH host 127.0.0.1. At SSH connect: The host key of SSH server",
          "it is not in the known_hosts file " + Known,
          "a run without a window cannot accept a new key", "ssh-keyscan -p "}},
        // A revoked key is refused even beside a plain line that accepts it, for any host
        // pattern of the revoking line.
        {"revoked host key beside a plain line",
         Db().Password,
         [&] { WriteFile(Known, "@revoked * " + Sshd.Server->PublicKey() + "\n" + Trusted); },
         "",
         {"REVOKED HOST KEY: the host key of SSH server 127.0.0.1:",
          "is marked @revoked in the known_hosts file " + Known + " (line 1)"}},
        {"revoked host key after the plain line",
         Db().Password,
         [&] {
             WriteFile(Known, Trusted + "# kept for the record\n@revoked " +
                                  Sshd.Server->KnownHostsName() + " " + Sshd.Server->PublicKey() +
                                  " old key\n");
         },
         "",
         {"is marked @revoked in the known_hosts file " + Known + " (line 3)"}},
        {"known_hosts is a FIFO",
         Db().Password,
         [&] {
             std::filesystem::remove(Known);
             ASSERT_EQ(mkfifo(Known.c_str(), 0600), 0);
         },
         "",
         {"the known_hosts file " + Known + " is not a regular file."}},
    };
    for (const Case& Each : Cases) {
        SCOPED_TRACE(Each.Name);
        std::filesystem::remove(Known);
        WriteFile(Known, Trusted);
        if (Each.Prepare)
            Each.Prepare();
        std::filesystem::remove(Log);
        const std::string Session = SshSession("fails", 1, "THROUGH", Each.DbPassword);
        const int Exit = Wait(Start({"session=" + Session, "logfile=" + Log}, Each.Prefix));
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(Exit, ExitRunFailed) << LogText;
        for (const std::string& Part : Each.Told)
            EXPECT_NE(LogText.find(Part), std::string::npos) << Part << "\n" << LogText;
        // Never the tunnel's local end.
        EXPECT_FALSE(std::regex_search(LogText, std::regex("127\\.0\\.0\\.1:[0-9]+:" + Db().Sid)))
            << LogText;
        EXPECT_EQ(LogText.find("SSH authentication"), std::string::npos) << LogText;
    }
    std::filesystem::remove(Known);
    EXPECT_EQ(CountRows("THROUGH"), 0);
}

/// Issue: with the SSH session killed mid-run, the errors named the tunnel's local end and never
/// SSH. The log now says that the tunnel closed, naming the database as written and the SSH host.
TEST_F(SshLogonCmdDbTest, ATunnelLostMidRunIsNamedInTheLog) {
    CreateTable("THROUGH");
    db::Connection Locker;
    Logon(Locker, Db().User, Db().Password);
    Locker.StartTransaction();
    Locker.ExecSQL(Sql("lock table {THROUGH} in exclusive mode"));
    const std::string Session = SshSession("cut", 1, "THROUGH", Db().Password);
    const pid_t Child = Start({"session=" + Session, "logfile=" + Log});
    const bool Waits = WaitUntil(Child, [&] { return WaitsOnLockOf("THROUGH"); });
    // The SSH server's side of the session goes, as when its machine goes away; again until the
    // run has ended (it is left for Wait to reap).
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Waits && std::chrono::steady_clock::now() < Deadline) {
        Sshd.Server->KillSessions();
        siginfo_t Ended{};
        if (waitid(P_PID, static_cast<id_t>(Child), &Ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            Ended.si_pid == Child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Locker.Rollback();
    const int Exit = Wait(Child);
    const std::string LogText = ReadFile(Log);
    ASSERT_TRUE(Waits) << LogText;
    EXPECT_NE(Exit, ExitSucceeded) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "The SSH tunnel closed during the session: the database "
                                       "connection to " +
                                           Db().User + "@" + DbText + " " + Route() +
                                           " ended with it"),
              1)
        << LogText;
    EXPECT_EQ(CountRows("THROUGH"), 0);
}

/// Issue: with the SSH server's processes of the session frozen mid-load, SIGTERM had no effect
/// until they woke, and the cancel sent through the tunnel was never answered. The stop now gives
/// the cancel a moment, closes the connection and ends the run; the row not committed counts as
/// not loaded.
TEST_F(SshLogonCmdDbTest, StopEndsALoadWhoseSshServerStoppedAnswering) {
    CreateTable("THROUGH");
    db::Connection Locker;
    Logon(Locker, Db().User, Db().Password);
    Locker.StartTransaction();
    Locker.ExecSQL(Sql("lock table {THROUGH} in exclusive mode"));
    const std::string Session = SshSession("frozen", 1, "THROUGH", Db().Password);
    const pid_t Child = Start({"session=" + Session, "logfile=" + Log});
    const bool Waits = WaitUntil(Child, [&] { return WaitsOnLockOf("THROUGH"); });
    const int Frozen = Waits ? Sshd.Server->FreezeSessions(true) : 0;
    std::chrono::steady_clock::duration Taken{};
    const int Exit = StopAndWait(Child, Waits ? SIGTERM : SIGKILL, Taken);
    Sshd.Server->FreezeSessions(false);
    Locker.Rollback();
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Waits) << LogText;
    ASSERT_GT(Frozen, 0);
    // A stop takes under two seconds here (the cancel is given one); this leaves room for a
    // busy machine, and not for a wait on the silent server's own timeout (15 s).
    EXPECT_LT(Taken, std::chrono::seconds(10)) << LogText;
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_NE(LogText.find("Stopped by SIGTERM"), std::string::npos) << LogText;
    ExpectTrueCounts(LogText, "THROUGH");
    EXPECT_EQ(CountRows("THROUGH"), 0);
}

/// Issue: an SSH server gone without a word (a host switched off, a route dropped) held the run
/// for ever. A proxy of the test between the run and the SSH server stops reading and passing
/// bytes mid-load and keeps the connection open; the rows the SSH socket cannot send end the
/// connection after the network timeout (lowered here to 3 seconds), and the run ends with a
/// lost connection.
TEST_F(SshLogonCmdDbTest, ASilentSshServerEndsTheRunWithALostTunnel) {
    CuttingProxy Proxy(Sshd.Server->Port(), /*Database=*/false);
    WriteFile(KnownHosts(), "[127.0.0.1]:" + std::to_string(Proxy.Port()) + " " +
                                Sshd.Server->PublicKey() + "\n");
    // Well inside the first commit point's 30 MB.
    Proxy.FreezeAfter(int64_t{2} << 20);
    const std::string Session =
        SshSession("silent", 1, "SILENT", Db().Password, Proxy.Port(), WideLoad("SILENT", 12000));
    const pid_t Child = Start({"session=" + Session, "logfile=" + Log},
                              "KESTROVA_NETWORK_TIMEOUT=3; export KESTROVA_NETWORK_TIMEOUT; ");
    const int Exit = ExitSoonAfterTheFreeze(Child, [&] { return Proxy.Frozen(); });
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitRunFailed) << LogText; // no row was committed
    // The lost connection is told once; the closed tunnel too where the SSH socket's
    // unacknowledged data ended it (rather than the SSH server's window that never opened again).
    EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost while writing"), 1)
        << LogText;
    EXPECT_LE(LinesContaining(LogText, "The SSH tunnel closed during the session"), 1) << LogText;
    EXPECT_EQ(CountRows("SILENT"), 0);
}

} // namespace
