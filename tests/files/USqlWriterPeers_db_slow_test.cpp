// Scripts of the SQL-script destination run by the databases they are written for: PostgreSQL and
// Redshift scripts by psql in the stand-in's cluster, Oracle scripts through the stand-in, MySQL
// scripts in a private MariaDB server. Each leaves exactly the rows written, value by value.
#include "platform/db/Script.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/files/SqlScriptFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

using namespace sqlscript;
using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

std::string Quoted(const std::string& Text) {
    return testsupport::ShellQuoted(Text);
}

/// The four write modes in turn, each checked against what the table must hold afterwards.
/// RunScript(Mode, Rows) writes and runs a script; Stored() reads the table.
template <class TRun, class TRead> void CheckEveryWriteMode(TRun&& RunScript, TRead&& Stored) {
    // The modes build on each other: each starts from the rows the one before left, and Expected
    // is carried along in step. Changing the order or a single step therefore changes what all
    // later checks must expect.
    RunScript("Insert", SampleRows());
    TRows Expected = SampleRowsStored();
    // Both sides pass through WithTrimmedAmounts, so they are compared in the same form.
    ASSERT_EQ(WithTrimmedAmounts(Stored()), WithTrimmedAmounts(Expected)) << "after Insert";

    // Rows 1 and 3 are updated; rows 0 and 2 are not in the script and must stay as they were.
    TRows Changed = {SampleRows()[1], SampleRows()[3]};
    // The apostrophes must be escaped, and the backslash stands right before the closing quote:
    // MySQL reads it as an escape by default, so an unescaped one would swallow that quote.
    Changed[0][1] = "changed 'by' update \\";
    Changed[0][4] = "2001-02-03 04:05:06";
    // The text "null" is written as a database null, which the reader gives back as "<null>".
    Changed[1][2] = "null";
    RunScript("Update", Changed);
    Expected[1][1] = "changed 'by' update \\";
    Expected[1][4] = "2001-02-03 04:05:06";
    Expected[3][2] = "<null>";
    ASSERT_EQ(WithTrimmedAmounts(Stored()), WithTrimmedAmounts(Expected)) << "after Update";

    // Two copies of row 0: the first keeps its key and must change the row that is there, the
    // second gets the new key 5 and must be inserted.
    TRows Upserted = {SampleRows()[0], SampleRows()[0]};
    Upserted[0][1] = "upserted \\'";
    Upserted[1][0] = "5";
    RunScript("Upsert", Upserted);
    Expected[0][1] = "upserted \\'";
    // Added at the end because the tables are read in order of ID, so 5 has to be the highest key.
    Expected.push_back(SampleRowsStored()[0]);
    Expected.back()[0] = "5";
    ASSERT_EQ(WithTrimmedAmounts(Stored()), WithTrimmedAmounts(Expected)) << "after Upsert";

    // Replace must leave nothing but its own rows. They are given as 2, 1 and expected as 1, 2,
    // since the table is read in key order.
    RunScript("Replace", {SampleRows()[2], SampleRows()[1]});
    ASSERT_EQ(WithTrimmedAmounts(Stored()),
              WithTrimmedAmounts(TRows{SampleRowsStored()[1], SampleRowsStored()[2]}))
        << "after Replace";
}

class SqlScriptPeersTest : public dbtest::LoggedOnTest {
protected:
    /// psql as the fixture's first user on the stand-in's SID database.
    int Psql(const std::string& Args, std::string& Output) {
        // ON_ERROR_STOP makes psql stop at the first failing statement and return a non-zero
        // status; without it a script with errors could still end in 0. -X keeps the user's own
        // psqlrc out, and PGCLIENTENCODING has the script's bytes read as UTF-8 whatever the
        // locale. Args goes to the shell as it is, so callers quote what needs it.
        int Code = -1;
        Output = RunCommand("PGPASSWORD=" + Quoted(Db().Password) + " PGCLIENTENCODING=UTF8 " +
                                testsupport::PsqlProgram() + " -X -q -v ON_ERROR_STOP=1 -h " +
                                Db().Host + " -p " + std::to_string(Db().Port) + " -U " +
                                Db().User + " -d " + Db().Sid + " " + Args + " 2>&1",
                            &Code);
        return Code;
    }

    TempDir Dir;
};

} // namespace

TEST_F(SqlScriptPeersTest, PostgresqlAndRedshiftScriptsRunInPostgresql) {
    if (!testsupport::HaveProgram("psql"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("psql is not installed");
    for (const std::string Kind : {"PostgreSQL", "Redshift"}) {
        SCOPED_TRACE(Kind);
        const std::string Table = Sql("{PGT}");
        std::string Out;
        // Both kinds use the same table name, so the table is dropped and made anew in each round.
        // It is created without a schema, while the script and the query name the user's schema,
        // so that schema must be where psql creates tables for this user. The primary key makes a
        // second insert of the same ID an error.
        ASSERT_EQ(
            Psql("-c " + Quoted("drop table if exists \"" + Table + "\"; create table \"" + Table +
                                "\" (\"ID\" numeric primary key, \"NAME\" text, \"NOTE\" "
                                "text, \"D\" date, \"TS\" timestamp, \"AMOUNT\" numeric)"),
                 Out),
            0)
            << Out;
        auto RunScript = [&](const std::string& Mode, const TRows& Rows) {
            ScriptSettings Setup;
            Setup.Kind = Kind;
            Setup.Schema = Db().User;
            Setup.Table = Table;
            Setup.Mode = Mode;
            Setup.Key = "ID";
            const std::string File = Dir.File(Kind + Mode + ".sql");
            WriteScript(File, Setup, Rows);
            std::string Output;
            // An ASSERT in a lambda leaves only the lambda. The caller goes on to compare the
            // table and reports a second failure there. The script's text is put into the message,
            // as the folder is a temporary one.
            ASSERT_EQ(Psql("-f " + File, Output), 0) << Output << ReadFile(File);
        };
        auto Stored = [&]() {
            // Gives the UTF-8 bytes of a value as hex, so that a "|" or a line break inside it
            // cannot be taken for the end of a field or row: "hi" becomes 6869. A null becomes N,
            // which is no hex digit, and an empty text stays empty, so the two remain apart.
            auto Hex = [](const std::string& Expr) {
                return "coalesce(encode(convert_to((" + Expr + ")::text,'UTF8'),'hex'),'N')";
            };
            // concat_ws leaves out null arguments, which would shift the fields; Hex turns them
            // into N first, so each row keeps its six. The dates go through to_char, so their form
            // does not depend on the session's settings.
            const std::string Query =
                "select concat_ws('|'," + Hex("\"ID\"") + "," + Hex("\"NAME\"") + "," +
                Hex("\"NOTE\"") + "," + Hex("to_char(\"D\",'YYYY-MM-DD')") + "," +
                Hex("to_char(\"TS\",'YYYY-MM-DD HH24:MI:SS')") + "," + Hex("\"AMOUNT\"") +
                ") from \"" + Db().User + "\".\"" + Table + "\" order by \"ID\"";
            std::string Output;
            // -A and -t leave only the rows, without alignment, headings or a row count.
            EXPECT_EQ(Psql("-A -t -c " + Quoted(Query), Output), 0) << Output;
            return ParseHexRows(Output);
        };
        CheckEveryWriteMode(RunScript, Stored);
        // Also reached after a failed check, since the ASSERTs above leave only their own
        // function. The result is ignored because the drop is just cleaning up.
        std::string Ignored;
        Psql("-c " + Quoted("drop table \"" + Table + "\""), Ignored);
    }
}

TEST_F(SqlScriptPeersTest, OracleScriptsRunInTheStandin) {
    DropTable("ORT");
    Exec("create table {ORT} (ID NUMBER(20) primary key, NAME VARCHAR2(200), NOTE VARCHAR2(200), "
         "D DATE, TS DATE, AMOUNT NUMBER(30,4))");
    auto RunScript = [&](const std::string& Mode, const TRows& Rows) {
        ScriptSettings Setup;
        Setup.Kind = "Oracle";
        Setup.Schema = Db().User;
        Setup.Table = Sql("{ORT}");
        Setup.Mode = Mode;
        Setup.Key = "ID";
        const std::string File = Dir.File("oracle" + Mode + ".sql");
        WriteScript(File, Setup, Rows);
        // The script runs on the connection of the test itself, so the rows can be read back
        // through the same one.
        db::Script Runner(&Conn);
        Runner.SetSQL(ReadFile(File));
        try {
            Runner.Execute();
            // A script may already have ended its own transaction, so a commit is made only if one
            // is still open.
            if (Conn.InTransaction())
                Conn.Commit();
        } catch (const std::exception& Error) {
            // Turns the exception into a test failure that shows the script.
            FAIL() << Error.what() << "\n" << ReadFile(File);
        }
    };
    auto Stored = [&]() {
        // No hex is needed here: the values come back through the connection field by field and
        // not as lines of text to be cut apart.
        return Rows("select ID, NAME, NOTE, to_char(D, 'YYYY-MM-DD'), "
                    "to_char(TS, 'YYYY-MM-DD HH24:MI:SS'), AMOUNT from {ORT} order by ID");
    };
    CheckEveryWriteMode(RunScript, Stored);
}

// Names holding "]", a double quote, an apostrophe, ";" and a line break, quoted by each dialect.
TEST_F(SqlScriptPeersTest, OddNamesRunInPostgresqlAndTheStandin) {
    if (!testsupport::HaveProgram("psql"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("psql is not installed");
    const std::string Prefix = Sql("{ODD}");
    const std::string Table = OddTableName(Prefix);
    // The same name as OddTableName(Prefix), written by hand for psql: in double quotes with the
    // inner double quote doubled. The two must be kept in step, or the script would look for
    // another table than the one created.
    const std::string Qualified = "\"" + Db().User + "\".\"" + Prefix + "]\"\"';\nT\"";
    // Called before each kind, so each script starts with an empty table. The statements go
    // through a file, which spares the names with quotes and a line break from being quoted for
    // the shell as well.
    auto Create = [&] {
        testsupport::WriteFile(
            Dir.File("create.sql"),
            "drop table if exists " + Qualified + "; create table " + Qualified +
                " (\"BR]K\" numeric primary key, \"DQ\"\"X\" text, \"SQ'X\" text, \"SEMI;X\" "
                "text, \"LINE\nBREAK\" text);\n");
        std::string Out;
        ASSERT_EQ(Psql("-f " + Dir.File("create.sql"), Out), 0) << Out;
    };
    // "order by 1" sorts by the first column without having to name it.
    auto Stored = [&] {
        testsupport::WriteFile(Dir.File("q.sql"), "select * from " + Qualified + " order by 1;\n");
        std::string Out;
        EXPECT_EQ(Psql("-A -t -F '|' -f " + Dir.File("q.sql"), Out), 0) << Out;
        return Out;
    };
    for (const std::string Kind : {"PostgreSQL", "Redshift"}) {
        Create();
        ScriptSettings Setup = OddNameSettings(Kind, Table);
        Setup.Schema = Db().User;
        CheckOddNames(
            Setup, Dir.Path().string(),
            [&](const std::string& File) {
                std::string Out;
                ASSERT_EQ(Psql("-f " + File, Out), 0) << Out << ReadFile(File);
            },
            Stored);
    }
    // Oracle scripts go through the stand-in's own statement runner.
    Create();
    ScriptSettings Setup = OddNameSettings("Oracle", Table);
    Setup.Schema = Db().User;
    CheckOddNames(
        Setup, Dir.Path().string(),
        [&](const std::string& File) {
            // The runner has to find the end of each statement itself, so a ";" or a line break
            // inside a quoted name must not be taken for one.
            db::Script Runner(&Conn);
            Runner.SetSQL(ReadFile(File));
            try {
                Runner.Execute();
                if (Conn.InTransaction())
                    Conn.Commit();
            } catch (const std::exception& Error) {
                FAIL() << Error.what() << "\n" << ReadFile(File);
            }
        },
        Stored);
    std::string Ignored;
    testsupport::WriteFile(Dir.File("drop.sql"), "drop table " + Qualified + ";\n");
    Psql("-f " + Dir.File("drop.sql"), Ignored);
}

// ---- MySQL in a private MariaDB server --------------------------------------------------------

namespace {

/// A MariaDB server of its own in a temporary folder, reached over a socket there; stopped at the
/// end of the suite.
class MariaDbServer {
public:
    // Gives true only after a client has had an answer from the server. Otherwise Why holds the
    // reason, for the message of the tests that cannot run.
    bool Start(std::string& Why) {
        // The server often lies in /usr/sbin, which need not be on the PATH of an ordinary user,
        // so that place is looked at too.
        if (!testsupport::HaveProgram("mariadbd") &&
            !std::filesystem::exists("/usr/sbin/mariadbd")) {
            Why = "mariadbd is not installed";
            return false;
        }
        // The name is kept to one letter because the whole path of a Unix socket is limited to
        // about a hundred bytes.
        Socket_ = Dir_.File("s");
        // The server refuses to run as root unless it is told to by name.
        const std::string UserArg = geteuid() == 0 ? " --user=root" : "";
        int Code = -1;
        // Its own temporary folder: the server's temporary tables must not meet other programs'
        // clean-ups of the shared one.
        std::filesystem::create_directories(Dir_.File("tmp"));
        const std::string TmpArg = " --tmpdir=" + Dir_.File("tmp");
        // --no-defaults keeps the machine's own option files out and has to be the first option.
        // The normal authentication gives a root account without a password, which is how Client
        // logs on.
        const std::string Out =
            RunCommand("mariadb-install-db --no-defaults --datadir=" + Dir_.File("data") + TmpArg +
                           " --auth-root-authentication-method=normal --skip-test-db" + UserArg +
                           " >" + Dir_.File("install.log") + " 2>&1",
                       &Code);
        if (Code != 0) {
            Why = "mariadb-install-db failed: " + ReadFile(Dir_.File("install.log"));
            return false;
        }
        const std::string Server =
            std::filesystem::exists("/usr/sbin/mariadbd") ? "/usr/sbin/mariadbd" : "mariadbd";
        // Runs in the background with its output sent away, so that RunCommand can return while
        // the server lives on. $! is the pid of that background job, kept for Stop. With
        // --skip-networking the server opens no port and cannot clash with another one on the
        // machine.
        RunCommand(Server + " --no-defaults --datadir=" + Dir_.File("data") + " --socket=" +
                       Socket_ + " --skip-networking --pid-file=" + Dir_.File("pid") +
                       " --log-error=" + Dir_.File("error.log") + TmpArg + UserArg +
                       " >/dev/null 2>&1 & echo $! >" + Dir_.File("shell.pid"),
                   &Code);
        // Tries up to 300 times with a tenth of a second between, so about 30 seconds plus the
        // time of the client calls.
        for (int Attempt = 0; Attempt < 300; ++Attempt) {
            std::string Ignored;
            if (Client("-e 'select 1'", Ignored) == 0) {
                Started_ = true;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        Why = "mariadbd did not start: " + ReadFile(Dir_.File("error.log"));
        // The process may still be running although it never answered, so it is stopped here as
        // well.
        Stop();
        return false;
    }

    void Stop() {
        // The server's own pid, written by it; the shell's when it died before.
        for (const char* File : {"pid", "shell.pid"}) {
            if (!std::filesystem::exists(Dir_.File(File)))
                continue;
            const std::string Pid = ReadFile(Dir_.File(File));
            // strtol stops at the line break after the digits and gives 0 for an empty file.
            const long Number = std::strtol(Pid.c_str(), nullptr, 10);
            // Such numbers must not reach kill, where 0 and negative ones mean a whole process
            // group. The next file is tried instead.
            if (Number <= 0)
                continue;
            RunCommand("kill " + std::to_string(Number) + " 2>/dev/null");
            // kill -0 sends no signal and only tells whether the process exists. The wait lasts up
            // to about 10 seconds, so that the server has normally ended before the caller goes
            // on.
            for (int Attempt = 0; Attempt < 100; ++Attempt) {
                int Code = -1;
                RunCommand("kill -0 " + std::to_string(Number) + " 2>/dev/null", &Code);
                if (Code != 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // One usable pid is enough; the second file is only for when the first is absent or
            // has no number.
            break;
        }
        Started_ = false;
    }

    /// The client as root with its arguments; gives its exit status.
    int Client(const std::string& Args, std::string& Output) {
        int Code = -1;
        // Args is put into the shell command as it is, so callers can add "< file" to feed a
        // script. The utf8mb4 setting has the script's bytes read as UTF-8.
        Output = RunCommand("mariadb --no-defaults --socket=" + Socket_ +
                                " -u root --default-character-set=utf8mb4 " + Args + " 2>&1",
                            &Code);
        return Code;
    }

    bool Started() const { return Started_; }

private:
    TempDir Dir_;
    std::string Socket_;
    bool Started_ = false;
};

class MysqlScriptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One server serves all tests of the suite, as setting one up takes long. Tests therefore
        // share the database and each uses a table name of its own.
        Server = new MariaDbServer;
        // A failed start is not reported here. Server stays set but not started, and SetUp then
        // passes Why on for each test.
        if (!Server->Start(Why))
            return;
        std::string Out;
        Server->Client("-e 'create database kestrova character set utf8mb4'", Out);
    }
    static void TearDownTestSuite() {
        if (Server)
            Server->Stop();
        delete Server;
        Server = nullptr;
    }
    void SetUp() override {
        if (!Server || !Server->Started())
            KESTROVA_SKIP_OR_FAIL_IN_CI(Why);
    }

    static MariaDbServer* Server;
    static std::string Why;
    // Unlike the server, this folder is made anew for each test.
    TempDir Dir;
};

MariaDbServer* MysqlScriptTest::Server = nullptr;
std::string MysqlScriptTest::Why;

} // namespace

TEST_F(MysqlScriptTest, MysqlScriptsRunInMariadb) {
    std::string Out;
    ASSERT_EQ(Server->Client("kestrova -e 'create table T (ID decimal(20) primary key, NAME text, "
                             "NOTE text, D date, TS datetime, AMOUNT decimal(30,4))'",
                             Out),
              0)
        << Out;
    auto RunScript = [&](const std::string& Mode, const TRows& Rows) {
        // Table is not set, so the default of ScriptSettings has to be the T created above.
        ScriptSettings Setup;
        Setup.Kind = "MySQL";
        Setup.Schema = "kestrova";
        Setup.Mode = Mode;
        Setup.Key = "ID";
        const std::string File = Dir.File("mysql" + Mode + ".sql");
        WriteScript(File, Setup, Rows);
        std::string Output;
        // Fed by redirection, the client stops at the first error and returns a non-zero status.
        ASSERT_EQ(Server->Client("kestrova < " + File, Output), 0) << Output << ReadFile(File);
    };
    auto Stored = [&]() {
        // The cast to char matters for the numbers: hex(10) is A, the number in base 16, while
        // hex('10') is 3130, the bytes of its text. As in the PostgreSQL test, N stands for null.
        auto Hex = [](const std::string& Expr) {
            return "ifnull(hex(cast(" + Expr + " as char)),'N')";
        };
        const std::string Query = "select concat_ws('|'," + Hex("ID") + "," + Hex("NAME") + "," +
                                  Hex("NOTE") + "," + Hex("date_format(D,'%Y-%m-%d')") + "," +
                                  Hex("date_format(TS,'%Y-%m-%d %H:%i:%s')") + "," + Hex("AMOUNT") +
                                  ") from T order by ID";
        // The query contains apostrophes, and through a file they need no quoting for the shell.
        testsupport::WriteFile(Dir.File("q.sql"), Query + ";\n");
        std::string Output;
        EXPECT_EQ(Server->Client("-N -B kestrova < " + Dir.File("q.sql"), Output), 0) << Output;
        return ParseHexRows(Output);
    };
    CheckEveryWriteMode(RunScript, Stored);
}

// A floating-point negative zero is written as the literal the server reads as one: a bare -0 is
// the integer 0 there. (MariaDB's DOUBLE column keeps no sign on a zero; the script runs and stores
// 0 there, where a server that keeps the sign keeps -0.)
TEST_F(MysqlScriptTest, NegativeZeroIsWrittenAsTheServerReadsANegativeZero) {
    std::string Out;
    ASSERT_EQ(
        Server->Client("kestrova -e 'create table Z (ID decimal(20) primary key, X double)'", Out),
        0)
        << Out;
    ScriptSettings Setup;
    Setup.Kind = "MySQL";
    Setup.Schema = "kestrova";
    Setup.Table = "Z";
    Setup.Columns = {"ID", "X"};
    // This table has no date columns, so the default formats are emptied.
    Setup.DateFormats = {};
    Setup.NumericColumns = {"ID", "X"};
    const std::string File = Dir.File("zero.sql");
    // -1.5 is the plain case beside the two zeros: its sign must come through the same check.
    WriteScript(File, Setup, {{"1", "-0"}, {"2", "-0.0"}, {"3", "-1.5"}});
    const std::string Script = ReadFile(File);
    ASSERT_EQ(Server->Client("kestrova < " + File, Out), 0) << Out << Script;
    // Each literal of X as the server reads it: the sign of a zero shows in atan2(x, -1).
    std::vector<std::string> Literals;
    // Looks for each "values (", goes past the comma after the ID, skips blanks and takes the text
    // up to the closing bracket: "values (3, -1.5)" gives -1.5. This relies on the script's
    // lower-case keyword and on a literal without a bracket of its own.
    for (size_t At = 0; (At = Script.find("values (", At)) != std::string::npos;) {
        At = Script.find(',', At) + 1;
        while (Script[At] == ' ')
            ++At;
        Literals.push_back(Script.substr(At, Script.find(')', At) - At));
    }
    // Makes sure that the search found one literal for each row; with none the loop below would
    // check nothing.
    ASSERT_EQ(Literals.size(), 3u) << Script;
    for (const std::string& Literal : Literals) {
        SCOPED_TRACE(Literal);
        // atan2(-0.0, -1) is minus pi and atan2(0, -1) is plus pi, so "< 0" gives 1 only if the
        // server kept the sign. A plain comparison cannot tell, since -0 equals 0.
        testsupport::WriteFile(Dir.File("sign.sql"), "select atan2(" + Literal + ", -1) < 0;\n");
        ASSERT_EQ(Server->Client("-N -B < " + Dir.File("sign.sql"), Out), 0) << Out;
        EXPECT_EQ(Out, "1\n") << Script;
    }
}

TEST_F(MysqlScriptTest, OddNamesRunInMariadb) {
    // In backticks the bracket, both kinds of quote, the semicolon and the line break all stand
    // for themselves. The table name must equal OddTableName("ODD").
    testsupport::WriteFile(Dir.File("create.sql"),
                           "create table `ODD]\"';\nT` (`BR]K` decimal(20) primary key, `DQ\"X` "
                           "text, `SQ'X` text, `SEMI;X` text, `LINE\nBREAK` text);\n");
    std::string Out;
    ASSERT_EQ(Server->Client("kestrova < " + Dir.File("create.sql"), Out), 0) << Out;
    ScriptSettings Setup = OddNameSettings("MySQL", OddTableName("ODD"));
    Setup.Schema = "kestrova";
    CheckOddNames(
        Setup, Dir.Path().string(),
        [&](const std::string& File) {
            std::string Output;
            ASSERT_EQ(Server->Client("kestrova < " + File, Output), 0) << Output << ReadFile(File);
        },
        [&] {
            // concat_ws puts "|" between the columns, the same form that psql gives with -F, so
            // CheckOddNames can compare both in one way.
            testsupport::WriteFile(Dir.File("q.sql"),
                                   "select concat_ws('|', `BR]K`, `DQ\"X`, `SQ'X`, `SEMI;X`, "
                                   "`LINE\nBREAK`) from `ODD]\"';\nT` order by 1;\n");
            std::string Output;
            EXPECT_EQ(Server->Client("-N -B kestrova < " + Dir.File("q.sql"), Output), 0) << Output;
            return Output;
        });
}
