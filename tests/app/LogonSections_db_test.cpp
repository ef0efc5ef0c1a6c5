// Guards the logon of a run of the built KestrovaCmd from a session file's [SourceDB] and
// [TargetDB] sections: both sides of a run share one logon, so sections naming two databases (or
// two users of one) are refused before anything is read or written, and every run's log names the
// database it logged on to, never a password.
#include "tests/app/RunFaultsFixture.h"
#include "tests/database/SshTestServer.h"
#include "platform/text/TextBasics.h"

namespace {

using namespace runfaults;

class LogonSectionsDbTest : public RunFaultsDbTest {
protected:
    /// Writes one logon section of the session.
    static void AddSection(const std::string& Session, const char* Section, const std::string& User,
                           const std::string& Password, const std::string& Server) {
        TOracleDBLogonOption Option;
        Option.Username = User;
        Option.Password = Password;
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(Server);
        Option.SaveToIni(Session, Section);
    }

    /// The second user's own connection, for its copy of the table.
    void LogonSecond() {
        if (!Second.Connected())
            Logon(Second, Db().User2, Db().Password2);
    }

    /// T1 of both users with three rows each that tell the users apart.
    void CreateBothTables() {
        CreateTable("T1");
        Exec("insert into {T1} values (1, 'a1')");
        Exec("insert into {T1} values (2, 'a2')");
        Exec("insert into {T1} values (3, 'a3')");
        LogonSecond();
        try {
            Second.ExecSQL(Sql("drop table {T1} purge"));
        } catch (const db::EDatabaseError&) {
        }
        Second.ExecSQL(Sql("create table {T1} (ID NUMBER(10), NAME VARCHAR2(10))"));
        for (int Id = 1; Id <= 3; ++Id)
            Second.ExecSQL(Sql("insert into {T1} values (" + std::to_string(Id) + ", 'b" +
                               std::to_string(Id) + "')"));
    }

    std::string NamesOf(db::Connection& Connection) {
        db::Query Statement;
        Statement.SetConnection(&Connection);
        Statement.SetSQL(Sql("select NAME from {T1} order by ID, NAME"));
        std::string Text;
        for (const auto& Row : db::ReadAllRows(Statement, "<null>"))
            Text += (Text.empty() ? "" : ",") + Row[0];
        return Text;
    }

    db::Connection Second;
};

/// Issue: a session whose [SourceDB] and [TargetDB] named two databases ran both sides in the
/// source's database (a table appended to itself, or emptied and refilled), exit 0, and the log
/// never named the database written to. Such a session is now refused before any change, naming
/// both databases; sections naming one database (the user's name in another letter case, another
/// saved password) still run, and the log names where the run logged on.
TEST_F(LogonSectionsDbTest, SectionsNamingTwoDatabasesAreRefusedBeforeAnyChange) {
    const std::string Here = Db().ServerText();
    const std::string OtherSid = Db().Host + ":" + std::to_string(Db().Port) + ":OTHERDB";
    const std::string OtherPort =
        Db().Host + ":" + std::to_string(sshtest::FreeLoopbackPort()) + ":" + Db().Sid;
    struct TCase {
        const char* Name;
        bool TableSource;
        int LoadType;
        std::string TargetUser, TargetPassword, TargetServer;
        bool Refused;
    };
    const std::vector<TCase> Cases = {
        {"table to table, another user, append", true, 0, Db().User2, Db().Password2, Here, true},
        {"table to table, another user, replace", true, 1, Db().User2, Db().Password2, Here, true},
        {"csv to table, another user, append", false, 0, Db().User2, Db().Password2, Here, true},
        {"csv to table, another database", false, 1, Db().User, Db().Password, OtherSid, true},
        {"table to table, another port", true, 0, Db().User, Db().Password, OtherPort, true},
        {"csv to table, the same user in lower case", false, 0, AsciiLower(Db().User),
         Db().Password, Here, false},
        {"csv to table, another saved password", false, 0, Db().User, "not-the-password", Here,
         false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        CreateBothTables();
        const std::string Csv = Dir.File("more.csv");
        WriteFile(Csv, "ID,NAME\n4,c4\n");
        std::string Text;
        if (Case.TableSource)
            Text = "[Convert]\nConvertType=TableToTable\nSourceType=Table\nDestType=Table\n"
                   "SourceSchema=" +
                   Db().User + "\nSourceTable=" + Sql("{T1}") + "\nDestSchema=" + Db().User +
                   "\nDestTable=" + Sql("{T1}") + "\nLoadType=" + std::to_string(Case.LoadType) +
                   "\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(10)##\n";
        else
            Text = LoadSession(Csv, "T1", Case.LoadType);
        const std::string Session = Dir.File("two.ldr");
        std::filesystem::remove(Session);
        WriteFile(Session, Text);
        AddSection(Session, "SourceDB", Db().User, Db().Password, Here);
        AddSection(Session, "TargetDB", Case.TargetUser, Case.TargetPassword, Case.TargetServer);
        std::filesystem::remove(Log);

        const int Exit = Wait(Start({"session=" + Session, "logfile=" + Log}));
        const std::string LogText = ReadFile(Log);
        EXPECT_EQ(LogText.find(Db().Password + "\n"), std::string::npos) << LogText;
        EXPECT_EQ(LogText.find(Db().Password2), std::string::npos) << LogText;
        EXPECT_EQ(NamesOf(Second), "b1,b2,b3") << LogText;
        if (Case.Refused) {
            EXPECT_EQ(Exit, ExitRunFailed) << LogText;
            EXPECT_EQ(NamesOf(Conn), "a1,a2,a3") << LogText;
            EXPECT_EQ(LinesContaining(LogText, "names two databases: " + Db().User + "@" + Here +
                                                   " in [SourceDB] and " + Case.TargetUser + "@" +
                                                   Case.TargetServer + " in [TargetDB]"),
                      1)
                << LogText;
            EXPECT_EQ(LinesContaining(LogText, "Logged on to"), 0) << LogText;
        } else {
            EXPECT_EQ(Exit, ExitSucceeded) << LogText;
            EXPECT_EQ(NamesOf(Conn), "a1,a2,a3,c4") << LogText;
            EXPECT_EQ(LinesContaining(LogText, "Logged on to "), 1) << LogText;
            EXPECT_NE(LogText.find("@" + Here + "."), std::string::npos) << LogText;
        }
    }
}

/// Issue: a run never said which database it wrote to. The log now names it (user, host, port and
/// SID) for a run logged on from the arguments too, without the password.
TEST_F(LogonSectionsDbTest, TheLogNamesTheDatabaseOfEveryRun) {
    CreateTable("T1");
    const std::string Csv = Dir.File("one.csv");
    WriteFile(Csv, "ID,NAME\n1,n1\n");
    const std::string Session = Dir.File("one.ldr");
    WriteFile(Session, LoadSession(Csv, "T1", 0));
    const int Exit = Wait(Start(Args(Session)));
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, ExitSucceeded) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Logged on to " + Db().User + "@" + Db().ServerText() + "."),
              1)
        << LogText;
    EXPECT_EQ(LogText.find(Db().Password + "\n"), std::string::npos) << LogText;
}

} // namespace
