// Guards logons to the stand-in server: server texts, aliases, Oracle logon errors, current schema,
// tracing.
#include "tests/db/DbLayerTestSupport.h"

#include "tests/common/TestSupport.h"
#include "tests/database/SshTestServer.h"

#include "platform/base/StopRequest.h"

#include <algorithm>
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using dbtest::LoggedOnTest;
using dbtest::OracleTextOf;

namespace {

/// A loopback port that nothing listens on (bound once, then released).
int FreePort() {
    // The port is found by letting the kernel pick one. The socket never listens, so once it is
    // closed a connect to that number is refused, which is what the "no listener" case needs.
    int Socket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in Address{};
    Address.sin_family = AF_INET;
    Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks for an unused ephemeral port; bind() assigns it.
    Address.sin_port = 0;
    bind(Socket, reinterpret_cast<sockaddr*>(&Address), sizeof(Address));
    // getsockname() reads the assigned port back. Size goes in as the buffer's capacity and comes
    // out as the length written, so it has to be set before the call.
    socklen_t Size = sizeof(Address);
    getsockname(Socket, reinterpret_cast<sockaddr*>(&Address), &Size);
    int Port = ntohs(Address.sin_port);
    close(Socket);
    return Port;
}

} // namespace

// The logon itself is under test here, so each test builds its own db::Connection instead of using
// one already logged on.
class LogonTest : public testsupport::StandinDbTest {};

TEST_F(LogonTest, FailedLogonsGiveTheOracleErrorTexts) {
    const testsupport::StandinDb& Db = this->Db();
    // This is only the "host:port" part. The cases append ":SID", ":sid=..." or ":sn=..." to
    // choose how the database is named.
    const std::string Host = Db.Host + ":" + std::to_string(Db.Port);
    struct Case {
        std::string Server;
        std::string User;
        std::string Password;
        std::string Mode;
        std::string Expected;
    };
    // The expected text depends on the form as well as the fault: an unknown name given as a SID,
    // bare or with "sid=", yields ORA-12505, while the same kind of fault with "sn=" yields
    // ORA-12514. A wrong password and an unknown user must read exactly alike.
    const std::vector<Case> Cases = {
        {Db.ServerText(), Db.User, "wrong", "",
         "ORA-01017: invalid username/password; logon denied"},
        {Db.ServerText(), "NO_SUCH_USER", "x", "",
         "ORA-01017: invalid username/password; logon denied"},
        {Db.Host + ":" + std::to_string(FreePort()) + ":" + Db.Sid, Db.User, Db.Password, "",
         "ORA-12541: TNS:no listener"},
        {Host + ":NOSUCHSID", Db.User, Db.Password, "",
         "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor"},
        {Host + ":sid=NOSUCHSID", Db.User, Db.Password, "",
         "ORA-12505: TNS:listener does not currently know of SID given in connect descriptor"},
        {Host + ":sn=NOSUCHSERVICE", Db.User, Db.Password, "",
         "ORA-12514: TNS:listener does not currently know of service requested in connect "
         "descriptor"},
        {Db.ServerText(), Db.User, Db.Password, "cmSYSDBA", "ORA-01031: insufficient privileges"},
        {Db.ServerText(), Db.User, "", "", "ORA-01005: null password given; logon denied"},
        {"no:such:form:at:all", Db.User, Db.Password, "",
         "ORA-12154: TNS:could not resolve the connect identifier specified"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Server + " as " + Item.User + " " + Item.Mode);
        // A fresh connection for each case keeps options such as ConnectMode from carrying over
        // into the next one.
        db::Connection Conn;
        Conn.SetProviderName("Oracle");
        Conn.SetServer(Item.Server);
        Conn.SetUsername(Item.User);
        Conn.SetPassword(Item.Password);
        // With an empty Mode the option is never set, so those cases also cover a connection that
        // has no ConnectMode at all.
        if (!Item.Mode.empty())
            Conn.SetSpecificOption("ConnectMode", Item.Mode);
        EXPECT_EQ(OracleTextOf([&] { Conn.Connect(); }), Item.Expected);
        EXPECT_FALSE(Conn.Connected());
    }
}

TEST_F(LogonTest, ServiceNameAndSidFormsReachTheDatabase) {
    const testsupport::StandinDb& Db = this->Db();
    const std::string Host = Db.Host + ":" + std::to_string(Db.Port);
    // All three forms carry the same name, so the test database has to answer to Db.Sid both as a
    // service and as a SID.
    for (const std::string& Server :
         {Host + ":sn=" + Db.Sid, Host + ":sid=" + Db.Sid, Host + "/" + Db.Sid}) {
        SCOPED_TRACE(Server);
        db::Connection Conn;
        Conn.SetProviderName("Oracle");
        Conn.SetServer(Server);
        Conn.SetUsername(Db.User);
        Conn.SetPassword(Db.Password);
        // Naming the normal mode outright must still log on; the failing cases cover cmSYSDBA and
        // the option left unset.
        Conn.SetSpecificOption("ConnectMode", "cmNormal");
        Conn.Connect();
        EXPECT_TRUE(Conn.Connected());
    }
}

// No server, user or password is set: the provider name alone must decide the refusal. The message
// carries no ORA code, hence ErrorOf in place of OracleTextOf.
TEST_F(LogonTest, AnUnknownProviderIsRefused) {
    db::Connection Conn;
    Conn.SetProviderName("SQL Server");
    EXPECT_EQ(dbtest::ErrorOf([&] { Conn.Connect(); }),
              "Provider \"SQL Server\" is not registered");
}

TEST_F(LogonTest, NetworkAliasResolvesThroughTnsAdmin) {
    const testsupport::StandinDb& Db = this->Db();
    testsupport::TempDir Admin;
    // The two entries differ in shape on purpose of coverage: the first has a comment before it, a
    // domain suffix and line breaks inside the descriptor, the second stands on one line and
    // leaves out PROTOCOL.
    testsupport::WriteFile(Admin.File("tnsnames.ora"),
                           "# stand-in\nKESTROVA_TEST.WORLD =\n (DESCRIPTION =\n  (ADDRESS = "
                           "(PROTOCOL = TCP)(HOST = " +
                               Db.Host + ")(PORT = " + std::to_string(Db.Port) +
                               "))\n  (CONNECT_DATA = (SERVICE_NAME = " + Db.Sid +
                               ")))\nGONE = (DESCRIPTION = (ADDRESS = (HOST = " + Db.Host +
                               ")(PORT = " + std::to_string(Db.Port) +
                               "))(CONNECT_DATA = (SERVICE_NAME = GONE)))\n");
    // This has to be in place before Connect(), which resolves the alias. It is declared after
    // Admin and so is destroyed first, while the directory object still exists.
    testsupport::ScopedEnv TnsAdmin("TNS_ADMIN", Admin.Path().string());
    db::Connection Conn;
    Conn.SetProviderName("Oracle");
    Conn.SetUsername(Db.User);
    Conn.SetPassword(Db.Password);
    // The file says KESTROVA_TEST.WORLD. The lookup must therefore ignore case and match without
    // the domain suffix.
    Conn.SetServer("kestrova_test");
    Conn.Connect();
    EXPECT_TRUE(Conn.Connected());
    Conn.Disconnect();
    // GONE resolves to the live host and port but names a service that is not there. The
    // listener's ORA-12514 thus shows that the alias was found; an identifier that cannot be
    // resolved gives ORA-12154 instead.
    Conn.SetServer("GONE");
    EXPECT_EQ(OracleTextOf([&] { Conn.Connect(); }),
              "ORA-12514: TNS:listener does not currently know of service requested in connect "
              "descriptor");
}

// Issue 98: a logon tried while the server was still starting after a restart (ORA-01033) failed
// the session at once. The logon waits for a starting server, saying so, and a stop ends the wait.
TEST_F(LogonTest, ALogonWaitsForAServerThatIsStartingUp) {
    const testsupport::StandinDb& Db = this->Db();
    std::vector<std::string> Notes;
    // The handler belongs to no single connection and holds a reference to the local Notes, so it
    // is taken away again at the end of the test.
    db::SetLogonNoteHandler([&](const std::string& Note) { Notes.push_back(Note); });
    // Only the port varies, which lets the same logon go through either relay. The connection
    // lives no longer than the call, and its state is read before it is destroyed.
    const auto Logon = [&](int Port) {
        db::Connection Conn;
        Conn.SetProviderName("Oracle");
        Conn.SetServer(Db.Host + ":" + std::to_string(Port) + ":" + Db.Sid);
        Conn.SetUsername(Db.User);
        Conn.SetPassword(Db.Password);
        Conn.Connect();
        return Conn.Connected();
    };
    {
        // The last argument is how many logons are answered with "starting up" before the relay
        // lets one through; -1 means it never does.
        sshtest::RelayServer Starting(Db.Host.c_str(), Db.Port, 3);
        EXPECT_TRUE(Logon(Starting.Port()));
        EXPECT_EQ(Starting.StartingUpAnswered(), 3);
        // Three refusals produce one note: the wait is announced once, not at each new try.
        ASSERT_EQ(Notes.size(), 1u);
        EXPECT_NE(Notes[0].find("is starting up (ORA-01033); the logon is tried again"),
                  std::string::npos)
            << Notes[0];
    }
    {
        // Never up: a stop, sent once the server has refused twice, ends the wait.
        sshtest::RelayServer NeverUp(Db.Host.c_str(), Db.Port, -1);
        // Logon() blocks this thread until the wait ends, so the stop has to come from another.
        // Waiting for two refusals makes sure the stop lands while the logon is already retrying,
        // not before its first try.
        std::thread Stopper([&] {
            while (NeverUp.StartingUpAnswered() < 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The signal number is stored directly and no signal is raised, so the test process
            // itself is not ended.
            ProcessStopSignal().store(SIGTERM);
        });
        EXPECT_EQ(OracleTextOf([&] { Logon(NeverUp.Port()); }),
                  "ORA-01013: user requested cancel of current operation");
        // Joined before the reset below, or a late store could set the stop again. The thread also
        // refers to NeverUp, which goes at the end of this block.
        Stopper.join();
        // The stop request outlives this connection; left at SIGTERM it could end waits in later
        // tests of the same process.
        ProcessStopSignal().store(0);
    }
    db::SetLogonNoteHandler({});
}

// These tests start from the fixture's logged-on Conn, and Exec, Value and Rows work on that
// session. A test that needs another logon opens a second connection.
class SessionTest : public LoggedOnTest {};

TEST_F(SessionTest, ScottSeesItsOwnSchemaAsTheCurrentSchema) {
    db::Connection Lower;
    // The user name is given in lower case, yet the schema must come back as SCOTT.
    Logon(Lower, "scott", Db().Password);
    db::Query Current(&Lower);
    Current.SetSQL("select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual");
    Current.Open();
    EXPECT_EQ(Current.Fields(0).FieldName(), "CURRENT_SCHEMA");
    EXPECT_EQ(Current.FieldByName("current_schema").AsString(), "SCOTT");

    // A table created without a schema lands in the user's own schema.
    DropTable("SESSION_OWN");
    // Created through the second connection and then looked up through Conn. No transaction was
    // started, so the table must be visible to the other session at once.
    Lower.ExecSQL(Sql("create table {session_own} (id number)"));
    EXPECT_EQ(Value("select owner from all_tables where table_name = '{SESSION_OWN}'"), "SCOTT");
    EXPECT_EQ(Value("select count(*) from scott.{SESSION_OWN}"), "0");
    DropTable("SESSION_OWN");

    auto Schemas = Rows("select username from sys.all_users  union all  select 'PUBLIC' username "
                        "from dual  order by 1");
    std::vector<std::string> Names;
    for (const auto& Row : Schemas)
        Names.push_back(Row[0]);
    EXPECT_NE(std::find(Names.begin(), Names.end(), "SCOTT"), Names.end());
    EXPECT_NE(std::find(Names.begin(), Names.end(), "PUBLIC"), Names.end());
}

TEST_F(SessionTest, AlterSessionSetCurrentSchemaMovesUnqualifiedNames) {
    EXPECT_EQ(Value("select sys_context('USERENV','CURRENT_SCHEMA') from dual"), "SCOTT");
    Exec("alter session set current_schema = public");
    EXPECT_EQ(Value("select sys_context('USERENV','CURRENT_SCHEMA') from dual"), "PUBLIC");
    EXPECT_EQ(OracleTextOf([&] { Exec("alter session set current_schema = no_such_user"); }),
              "ORA-01435: user does not exist");
    // Another user's schema that SCOTT may not use: refused rather than silently falling back.
    EXPECT_EQ(OracleTextOf([&] { Exec("alter session set current_schema = " + Db().User2); }),
              "ORA-01031: insufficient privileges");
    // Neither refused statement may have moved the schema: it is still the one set before them,
    // not SCOTT.
    EXPECT_EQ(Value("select sys_context('USERENV','CURRENT_SCHEMA') from dual"), "PUBLIC");
}

// Catalogue readers ask for the current schema again and again; the session keeps it, and what it
// keeps follows every change the server makes, also one a rollback undoes.
TEST_F(SessionTest, TheKeptCurrentSchemaFollowsTheServer) {
    auto Kept = [&] { return Conn.Session().CurrentSchema().value_or("<none>"); };
    auto Server = [&] { return Value("select sys_context('USERENV','CURRENT_SCHEMA') from dual"); };
    EXPECT_EQ(Kept(), "SCOTT");
    Exec("alter session set current_schema = public");
    EXPECT_EQ(Kept(), "PUBLIC");
    // A change the server refuses must not reach the kept value.
    EXPECT_EQ(OracleTextOf([&] { Exec("alter session set current_schema = " + Db().User2); }),
              "ORA-01031: insufficient privileges");
    EXPECT_EQ(Kept(), "PUBLIC");
    Exec("alter session set current_schema = scott");
    Conn.StartTransaction();
    Exec("alter session set current_schema = public");
    EXPECT_EQ(Kept(), "PUBLIC");
    // The server undoes the schema change together with the transaction, so a kept value updated
    // only by "alter session" statements would still say PUBLIC here.
    Conn.Rollback();
    EXPECT_EQ(Server(), "SCOTT");
    EXPECT_EQ(Kept(), "SCOTT");
    Exec("alter session set current_schema = public");
    Conn.Disconnect();
    Conn.Connect();
    // Kept() is asked before the test runs any statement on the new session, so PUBLIC from the
    // old one must not have survived the reconnect.
    EXPECT_EQ(Kept(), "SCOTT");
    EXPECT_EQ(Server(), "SCOTT");
}

// A small result (a catalogue answer) comes whole with its statement: no cursor stays on the
// server, and a failing one inside a transaction leaves the work before it.
TEST_F(SessionTest, ASmallResultComesWholeWithoutACursor) {
    DropTable("SMALL");
    Exec("create table {SMALL} (ID number(10))");
    Exec("insert into {SMALL} values (1)");
    Exec("insert into {SMALL} values (2)");
    // What the count itself opens, then with the small result open.
    const std::string CountCursors = "select count(*) from \"pg_cursors\"";
    // The count may include a cursor of its own, so the later figure is compared with this
    // baseline and not with zero. pg_cursors shows only the asking session's cursors, which is why
    // both counts run on Conn.
    const std::string Alone = Value(CountCursors);
    db::Query Small(&Conn);
    // Set before Open(), since it decides how the result is fetched.
    Small.Options.SmallResult = true;
    Small.SetSQL(Sql("select ID from {SMALL} order by ID"));
    Small.Open();
    EXPECT_EQ(Value(CountCursors), Alone);
    std::vector<std::string> Ids;
    // Another statement has run on the connection since Open(), so these rows have to come from
    // what the client already holds.
    for (; !Small.Eof(); Small.Next())
        Ids.push_back(Small.Fields(0).AsString());
    EXPECT_EQ(Ids, (std::vector<std::string>{"1", "2"}));
    Small.Close();

    Conn.StartTransaction();
    Exec("insert into {SMALL} values (3)");
    db::Query Failing(&Conn);
    Failing.Options.SmallResult = true;
    Failing.SetSQL("select * from NO_SUCH_TABLE_AT_ALL");
    // PostgreSQL by itself refuses further work in a transaction after an error. The commit below
    // must still store row 3, which makes the final count 3.
    EXPECT_EQ(OracleTextOf([&] { Failing.Open(); }), "ORA-00942: table or view does not exist");
    Conn.Commit();
    EXPECT_EQ(Value("select count(*) from {SMALL}"), "3");
    DropTable("SMALL");
}

// A savepoint set again under its name replaces the earlier one, as Oracle keeps one of a name:
// going back to it keeps the work before it, and the session holds no subtransaction (nor the
// locks of one) for each time it was set.
TEST_F(SessionTest, ASavepointSetAgainReplacesTheEarlierOne) {
    DropTable("MARKS");
    Exec("create table {MARKS} (ID number(10))");
    Conn.StartTransaction();
    const std::string Locks =
        "select count(*) from \"pg_locks\" where \"pid\" = \"pg_backend_pid\"()";
    // Odd IDs stay and even ones are undone. Going back to a savepoint leaves it set, so every
    // round after the first sets MARK while an earlier MARK still stands.
    for (int Id = 1; Id <= 300; ++Id) {
        Exec("savepoint \"MARK\"");
        Exec("insert into {MARKS} values (" + std::to_string(Id) + ")");
        if (Id % 2 == 0)
            Exec("rollback to savepoint \"MARK\"");
    }
    // Asked before the commit, because the locks go when the transaction ends. Savepoints piling
    // up over 300 rounds would push the count far past 20, while the locks of the table and of
    // this query stay below it.
    EXPECT_LT(std::stol(Value(Locks)), 20);
    Exec("savepoint \"MARK\"");
    Exec("insert into {MARKS} values (1000)");
    // Only row 1000 may go: the rollback must reach the MARK set just before it, not one from the
    // loop.
    Exec("rollback to savepoint \"MARK\"");
    Conn.Commit();
    // The 150 odd numbers from 1 to 299 remain, and their sum is 150 * 150 = 22500.
    EXPECT_EQ(Value("select count(*) || ':' || sum(ID) from {MARKS}"), "150:22500");
    DropTable("MARKS");
}

// Going back to a savepoint never set fails the server's whole transaction (Oracle keeps it):
// the commit that follows is answered ROLLBACK, which must be told as the rollback it is.
TEST_F(SessionTest, ACommitTheServerAnswersWithARollbackIsAnError) {
    DropTable("LOST");
    Exec("create table {LOST} (ID number(10))");
    // Oracle commits an open transaction before DDL, so a lost transaction can come to light in
    // either of two places. Both must report it.
    for (const bool ByDdl : {false, true}) {
        SCOPED_TRACE(ByDdl ? "committed by DDL" : "committed by COMMIT");
        Conn.StartTransaction();
        Exec("insert into {LOST} values (1)");
        // Any error will do here; the step is only meant to leave the server's transaction failed.
        EXPECT_NE(OracleTextOf([&] { Exec("rollback to savepoint \"NEVER_SET\""); }), "no error");
        const std::string Text = OracleTextOf([&] {
            if (ByDdl)
                Exec("create table {LOST2} (ID number(10))");
            else
                Conn.Commit();
        });
        EXPECT_TRUE(Text.starts_with("ORA-02091: transaction rolled back")) << Text;
        // The error also ends the transaction on the client side, so no Rollback() is needed
        // before going on.
        EXPECT_FALSE(Conn.InTransaction());
        EXPECT_EQ(Value("select count(*) from {LOST}"), "0");
        // The session goes on: the next transaction commits.
        Conn.StartTransaction();
        Exec("insert into {LOST} values (2)");
        Conn.Commit();
        EXPECT_EQ(Value("select count(*) from {LOST}"), "1");
        // Run outside a transaction, so it takes effect at once. The second round needs the empty
        // table for its count of 0.
        Exec("delete from {LOST}");
    }
    DropTable("LOST2");
    DropTable("LOST");
}

TEST_F(SessionTest, VersionDisconnectAndReconnect) {
    EXPECT_FALSE(Conn.ServerVersion().empty());
    db::Query Open(&Conn);
    Open.SetSQL("select 1 from dual");
    Open.Open();
    // Disconnected while the query is still open. The Query object outlives the session and must
    // report itself closed.
    Conn.Disconnect();
    EXPECT_FALSE(Conn.Connected());
    EXPECT_FALSE(Open.Active()) << "queries close with their connection";
    // A statement does not log on again by itself; it fails until Connect() is called.
    EXPECT_EQ(OracleTextOf([&] { Exec("select 1 from dual"); }),
              "ORA-03114: not connected to ORACLE");
    // Nothing is set again first: the connection keeps its server, user and password across
    // Disconnect().
    Conn.Connect();
    EXPECT_EQ(Value("select 2 from dual"), "2");
}

TEST_F(SessionTest, ProviderOptionsAreKeptAndNamesIgnoreCase) {
    Conn.SetSpecificOption("Direct", "True");
    Conn.SetSpecificOption("SomethingNew", "kept");
    EXPECT_EQ(Conn.SpecificOption("direct"), "True");
    EXPECT_EQ(Conn.SpecificOption("SomethingNew"), "kept");
    EXPECT_TRUE(Conn.HasSpecificOption("SOMETHINGNEW"));
    // A missing option reads as an empty string, so only HasSpecificOption() can tell it from one
    // set to empty.
    EXPECT_EQ(Conn.SpecificOption("Missing"), "");
}

TEST_F(SessionTest, TraceNamesUserAndServerButNeverThePassword) {
    db::Connection Traced;
    std::vector<db::TraceEvent> Events;
    // Hooked up before the logon, otherwise the Connect event expected at the front would be
    // missed.
    Traced.SetTraceHook([&](const db::TraceEvent& Event) { Events.push_back(Event); });
    Logon(Traced, Db().User, Db().Password);
    Traced.ExecSQL("select 1 from dual");
    // Disconnected here so that the last event is recorded while Events exists: Events is declared
    // after Traced and is destroyed before it.
    Traced.Disconnect();
    // Connect, the statement and Disconnect make three; the logon may add statements of its own.
    // ASSERT stops the test here because front() and back() need a vector that is not empty.
    ASSERT_GE(Events.size(), 3u);
    EXPECT_EQ(Events.front().EventKind, db::TraceEvent::Kind::Connect);
    EXPECT_EQ(Events.front().Text, "SCOTT@" + Db().ServerText());
    EXPECT_EQ(Events.back().EventKind, db::TraceEvent::Kind::Disconnect);
    for (const db::TraceEvent& Event : Events) {
        EXPECT_EQ(Event.Text.find(Db().Password), std::string::npos) << Event.Text;
        EXPECT_EQ(Event.ServerText.find(Db().Password), std::string::npos) << Event.ServerText;
    }
}
