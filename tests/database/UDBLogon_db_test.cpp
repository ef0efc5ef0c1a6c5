// Guards the database logon against the stand-in: task-file and command-line logons, aliases, the
// SSH route, errors.
#include "database/logon/UDBLogon.h"

#include "support/UCommonUtils.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/logon/USSHTunnel.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// What the fake tunnels of one test saw.
struct TTunnelLog {
    // Counts attempts, not successes, since the tunnel raises this before it decides whether to
    // fail.
    int Connects = 0;
    std::string DestHost;
    int DestPort = 0;
};

/// Stands in for the SSH layer: "forwards" by giving the stand-in's own port as the local port, so
/// a connection routed through it reaches the server only when the route is right.
class TLoopbackTunnel : public TSSHTunnel {
public:
    // The log is borrowed, not owned. Tests declare it before the ScopedTunnel and the logon, so
    // it is destroyed after them and the pointer stays valid.
    TLoopbackTunnel(TTunnelLog* Log, int ServerPort, std::string Failure)
        : Log_(Log), ServerPort_(ServerPort), Failure_(std::move(Failure)) {}
    // Records the destination first, so even a failing attempt leaves its trace. On failure it
    // throws before LocalPort and Open_ are set, and the tunnel stays closed.
    void Connect() override {
        ++Log_->Connects;
        Log_->DestHost = DestHost;
        Log_->DestPort = DestPort;
        if (!Failure_.empty())
            throw EKestrova(Failure_);
        LocalPort = ServerPort_;
        Open_ = true;
    }
    void Disconnect() override { Open_ = false; }
    bool Connected() const override { return Open_; }

private:
    TTunnelLog* Log_;
    int ServerPort_;
    std::string Failure_;
    bool Open_ = false;
};

/// Registers a loopback tunnel maker for one test.
class ScopedTunnel {
public:
    // The lambda captures by copy, so the maker keeps its own failure text after the constructor's
    // arguments are gone, and each call builds a new tunnel. The maker is global state, hence the
    // previous one is kept for the destructor.
    ScopedTunnel(TTunnelLog* Log, int ServerPort, const std::string& Failure = {}) {
        Previous_ = SetSSHTunnelMaker(
            [=] { return std::make_unique<TLoopbackTunnel>(Log, ServerPort, Failure); });
    }
    ~ScopedTunnel() { SetSSHTunnelMaker(Previous_); }

private:
    TSSHTunnelMaker Previous_;
};

// Returns "no error" when nothing is thrown, so a missing exception shows up as a readable
// mismatch in the caller's comparison.
std::string MessageOf(const std::function<void()>& Run) {
    try {
        Run();
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return "no error";
}

// Asks the server who is logged on. This proves a working session for the right user, which
// Connected() alone would not.
std::string CurrentUser(db::Connection& Connection) {
    db::Query Statement(&Connection);
    Statement.SetSQL("select user from dual");
    Statement.Open();
    return Statement.Fields(0).AsString();
}

// WriteTaskFile uses one fixed file name in the test's own folder, so a second call in the same
// test overwrites the section of the first.
class DBLogonTest : public testsupport::StandinDbTest {
protected:
    /// A [SourceDB] section for a direct logon with a saved password.
    std::string WriteTaskFile(const std::string& Password, bool UseSSH = false) {
        const std::string File = Dir.File("task.ldr");
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = Password;
        Option.SavePassword = true;
        Option.SetServerText(Db().ServerText());
        Option.UseSSH = UseSSH;
        // Set regardless of UseSSH, but SaveToIni writes the SSH keys only when UseSSH is on, so
        // direct logons get a file without the host.
        Option.SSHOption().SSHHost = "gate.example";
        Option.SaveToIni(File, "SourceDB");
        return File;
    }

    TempDir Dir;
};

} // namespace

TEST_F(DBLogonTest, IniLogonOfASourceSectionConnects) {
    TDBLogon Logon("Oracle");
    EXPECT_TRUE(Logon.IniLogon(WriteTaskFile(Db().Password), "SourceDB"));
    EXPECT_TRUE(Logon.GetConnection()->Connected());
    EXPECT_EQ(CurrentUser(*Logon.GetConnection()), Db().User);
    EXPECT_EQ(Logon.GetConnectionCaption(), Db().User + "@" + Db().ServerText());
    EXPECT_EQ(Logon.GetConnection()->SpecificOption("Direct"), "True");

    Logon.Disconnect();
    EXPECT_FALSE(Logon.GetConnection()->Connected());
    // A second Disconnect on a closed connection must pass quietly, so callers need not check the
    // state first.
    Logon.Disconnect();
}

TEST_F(DBLogonTest, IniLogonWithoutASavedPasswordTakesItFromTheEnvironment) {
    // WriteTaskFile with an empty password stores no password at all.
    const std::string File = WriteTaskFile("");
    {
        // The inner block limits the variable to the first logon; the second must not find the
        // password there.
        ScopedEnv Password("KESTROVA_ORACLE_PASSWORD", Db().Password);
        TDBLogon Logon("Oracle");
        EXPECT_TRUE(Logon.IniLogon(File, "SourceDB"));
        EXPECT_EQ(CurrentUser(*Logon.GetConnection()), Db().User);
    }
    ScopedEnv NoPassword("KESTROVA_ORACLE_PASSWORD", std::nullopt);
    TDBLogon Logon("Oracle");
    // With no password in the file or in the environment, the logon must fail by throwing, not by
    // returning false.
    EXPECT_THROW(Logon.IniLogon(File, "SourceDB"), EKestrova);
}

TEST_F(DBLogonTest, IniLogonFailureCarriesTheOracleText) {
    TDBLogon Logon("Oracle");
    const std::string File = WriteTaskFile("wrong");
    const std::string Message = MessageOf([&] { Logon.IniLogon(File, "SourceDB"); });
    // Only the beginning is compared, so text after the Oracle message may vary. The server name
    // is read from the connection after the failure, which means a failed logon must leave it set.
    EXPECT_EQ(Message.rfind("Can not via ini login database " + Logon.GetConnection()->Server() +
                                ". ORA-01017: invalid username/password; logon denied",
                            0),
              0u)
        << Message;
    EXPECT_FALSE(Logon.GetConnection()->Connected());
}

TEST_F(DBLogonTest, CmdLogonWithDirectServerTextConnects) {
    TDBLogon Logon("Oracle");
    // The session value has nothing to do with the logon and is there to show that unrelated
    // command-line values do not disturb it.
    const TTextList Values{"session=x.ldr", "oracle_username=" + Db().User,
                           "oracle_password=" + Db().Password,
                           "oracle_database=" + Db().ServerText()};
    EXPECT_TRUE(Logon.CmdLogon(Values));
    EXPECT_EQ(Logon.GetConnection()->Server(), Db().ServerText());
    EXPECT_EQ(CurrentUser(*Logon.GetConnection()), Db().User);
}

TEST_F(DBLogonTest, CmdLogonFailuresCarryTheOracleText) {
    struct Case {
        const char* Name;
        TTextList Values;
        std::string Expected;
    };
    // The expected texts for the unknown SID and alias stop after the error number, so the wording
    // that follows is left open. The server text before it must be the one given on the command
    // line.
    const std::vector<Case> Cases = {
        {"bad password",
         {"oracle_username=" + Db().User, "oracle_password=nope",
          "oracle_database=" + Db().ServerText()},
         "Can not via cmd login database " + Db().ServerText() +
             ". ORA-01017: invalid username/password; logon denied"},
        {"unknown SID",
         {"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
          "oracle_database=" + Db().Host + ":" + std::to_string(Db().Port) + ":NOSUCH"},
         "Can not via cmd login database " + Db().Host + ":" + std::to_string(Db().Port) +
             ":NOSUCH. ORA-12505"},
        {"unknown alias",
         {"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
          "oracle_database=NO_SUCH_ALIAS"},
         "Can not via cmd login database NO_SUCH_ALIAS. ORA-12154"},
    };
    // An empty folder as TNS_ADMIN keeps a tnsnames.ora on the machine from resolving the alias by
    // chance.
    TempDir TnsAdmin;
    ScopedEnv Admin("TNS_ADMIN", TnsAdmin.Path().string());
    for (const Case& Item : Cases) {
        TDBLogon Logon("Oracle");
        const std::string Message = MessageOf([&] { Logon.CmdLogon(Item.Values); });
        EXPECT_EQ(Message.rfind(Item.Expected, 0), 0u) << Item.Name << ": " << Message;
    }
}

TEST_F(DBLogonTest, NetworkAliasFromTnsAdminConnects) {
    TempDir TnsAdmin;
    // The entry is called STANDIN.WORLD while both logons below ask for STANDIN, so the lookup
    // must also match a name that carries a domain.
    WriteFile(TnsAdmin.File("tnsnames.ora"),
              "STANDIN.WORLD =\n  (DESCRIPTION =\n    (ADDRESS = (PROTOCOL = TCP)(HOST = " +
                  Db().Host + ")(PORT = " + std::to_string(Db().Port) +
                  "))\n    (CONNECT_DATA = (SID = " + Db().Sid + "))\n  )\n");
    ScopedEnv Admin("TNS_ADMIN", TnsAdmin.Path().string());

    // From the command line: a value without ":" reaches the connection as the alias.
    TDBLogon Logon("Oracle");
    EXPECT_TRUE(Logon.CmdLogon(
        TTextList{"username=" + Db().User, "password=" + Db().Password, "database=STANDIN"}));
    EXPECT_EQ(Logon.GetConnection()->Server(), "STANDIN");
    EXPECT_EQ(Logon.GetConnection()->SpecificOption("Direct"), "False");
    EXPECT_EQ(CurrentUser(*Logon.GetConnection()), Db().User);
    Logon.Disconnect();

    // From a task file written by the logon dialog's alias choice.
    const std::string File = Dir.File("alias.ldr");
    TOracleDBLogonOption Option;
    // The second user makes the last check meaningful: the same TDBLogon is reused, and a session
    // left from the command-line logon would still report the first user.
    Option.Username = Db().User2;
    Option.Password = Db().Password2;
    Option.SavePassword = true;
    Option.Protocol = TOracleDBLogonOption::OciConnect;
    Option.Database = "STANDIN";
    Option.SaveToIni(File, "TargetDB");
    EXPECT_TRUE(Logon.IniLogon(File, "TargetDB"));
    EXPECT_EQ(CurrentUser(*Logon.GetConnection()), Db().User2);
}

TEST_F(DBLogonTest, IniLogonThroughTheTunnelGoesToItsLocalPortWithTheSid) {
    TTunnelLog Log;
    ScopedTunnel Tunnel(&Log, Db().Port);
    TDBLogon Logon("Oracle");
    EXPECT_TRUE(Logon.IniLogon(WriteTaskFile(Db().Password, /*UseSSH=*/true), "SourceDB"));
    EXPECT_EQ(Log.Connects, 1);
    // The forwarding reaches the database host and port of the logon's own server text, not the
    // SSH host.
    EXPECT_EQ(Log.DestHost, Db().Host);
    EXPECT_EQ(Log.DestPort, Db().Port);
    EXPECT_EQ(Logon.GetTunnel()->Host, "gate.example");
    EXPECT_EQ(Logon.GetConnection()->Server(),
              "127.0.0.1:" + std::to_string(Db().Port) + ":" + Db().Sid);
    EXPECT_EQ(CurrentUser(*Logon.GetConnection()), Db().User);

    Logon.Disconnect();
    // Disconnecting the logon must close the tunnel too, not just the database connection.
    EXPECT_FALSE(Logon.GetTunnel()->Connected());
}

TEST_F(DBLogonTest, TunnelFailureIsReportedAsAnSSHConnectError) {
    TTunnelLog Log;
    ScopedTunnel Tunnel(&Log, Db().Port, "Connection refused");
    TDBLogon Logon("Oracle");
    const std::string File = WriteTaskFile(Db().Password, /*UseSSH=*/true);
    const std::string Message = MessageOf([&] { Logon.IniLogon(File, "SourceDB"); });
    // The database as the logon names it, and the SSH host.
    EXPECT_EQ(Message, "Can not via ini login database " + Db().ServerText() +
                           " through SSH host gate.example. At SSH connect: Connection refused");
    EXPECT_FALSE(Logon.GetConnection()->Connected());
}

TEST_F(DBLogonTest, CmdLogonIgnoresTheSSHSettings) {
    TTunnelLog Log;
    // Port 1 is a trap: a logon that went through the tunnel would be sent there and not to the
    // server.
    ScopedTunnel Tunnel(&Log, 1);
    TDBLogon Logon("Oracle");
    Logon.GetLogonOption()->UseSSH = true;
    EXPECT_TRUE(
        Logon.CmdLogon(TTextList{"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                                 "oracle_database=" + Db().ServerText()}));
    EXPECT_EQ(Log.Connects, 0);
    EXPECT_EQ(Logon.GetConnection()->Server(), Db().ServerText());
}

TEST_F(DBLogonTest, ChangeDatabaseLeavesAnOracleConnectionAlone) {
    TDBLogon Logon("Oracle");
    Logon.CmdLogon(TTextList{"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                             "oracle_database=" + Db().ServerText()});
    Logon.ChangeDatabase("OTHER");
    // The whole address is held in the server text, so Database is empty from the start and
    // ChangeDatabase must neither fill it nor drop the session.
    EXPECT_EQ(Logon.GetConnection()->Database(), "");
    EXPECT_TRUE(Logon.GetConnection()->Connected());
}

TEST_F(DBLogonTest, SqlExecutorRunsScriptsAndRaisesTheFailingStatementsError) {
    TDBObjectFactory Factory("Oracle");
    Factory.GetDBLogon()->CmdLogon(TTextList{"oracle_username=" + Db().User2,
                                             "oracle_password=" + Db().Password2,
                                             "oracle_database=" + Db().ServerText()});
    TSqlExecutor& Executor = *Factory.GetSqlExecutor();
    // Removes a table left by an earlier run that stopped before its final drop. On a first run
    // the drop fails because there is no such table, and that error is ignored.
    try {
        Factory.GetConnection()->ExecSQL("drop table H14_EXEC purge");
    } catch (const db::EDatabaseError&) {
    }
    // Two statements in one text, parted by a semicolon and a CRLF. The count of 1 below shows
    // that the second one ran as well.
    EXPECT_TRUE(Executor.Execute(
        "create table H14_EXEC (ID number(10));\r\ninsert into H14_EXEC values (1);"));
    db::Query Count(Factory.GetConnection());
    Count.SetSQL("select count(*) from H14_EXEC");
    Count.Open();
    EXPECT_EQ(Count.Fields(0).AsString(), "1");
    Count.Close();

    const std::string Message = MessageOf([&] {
        Executor.Execute("insert into H14_EXEC values (2);\r\ninsert into H14_NO_SUCH values (3);");
    });
    // The server's message must come first, without a prefix like the one the logon errors carry.
    // The first insert is valid, so the error belongs to the second statement.
    EXPECT_EQ(Message.rfind("ORA-00942: table or view does not exist", 0), 0u) << Message;
    Factory.GetConnection()->ExecSQL("drop table H14_EXEC purge");
}
