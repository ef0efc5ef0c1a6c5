// Table To SQL File sessions run unattended by the built KestrovaCmd: the script it writes for
// Oracle runs in the stand-in and leaves the source's rows in another table; the one for SQLite
// runs in sqlite3.
#include "app/UStartup.h"
#include "core/app/UApp.h"
#include "database/logon/UDBLogonOptions.h"
#include "platform/db/Query.h"
#include "platform/db/Script.h"
#include "tests/common/TestSupport.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/files/SqlScriptFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

class SqlScriptCmdTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        InitializeModules();
        DropTable("SRC");
        Exec("create table {SRC} (ID NUMBER(20), NAME VARCHAR2(100), HIRED DATE, AMOUNT "
             "NUMBER(30,2))");
        Exec("insert into {SRC} values (1, 'O''Brien \\ ends\\', to_date('2021-03-04 05:06:07', "
             "'YYYY-MM-DD HH24:MI:SS'), 9007199254740993)");
        Exec("insert into {SRC} values (2, 'two' || chr(13) || chr(10) || 'lines '');--', "
             "to_date('1999-12-31', 'YYYY-MM-DD'), -1234.5)");
        Exec("insert into {SRC} values (3, 'Grüße 😀', null, null)");
    }

    /// A Table To SQL File session of SRC with the logon of the fixture's user.
    std::string WriteSession(
        const std::string& Name, const std::string& Kind, const std::string& Schema,
        const std::string& Table, const std::string& Out,
        const std::string& Fields = "ID###|NAME###|HIRED##yyyy-mm-dd hh24:mi:ss#|AMOUNT###") {
        const std::string File = Dir.File(Name);
        WriteFile(File,
                  "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
                  "SourceSchema=" +
                      Db().User + "\nSourceTable=" + Sql("{SRC}") +
                      "\nColumns=1|2|3|4\nSelectedColumnNames=ID|NAME|HIRED|AMOUNT\nDestFile=" +
                      Out + "\nEncoding=utf8\nDestDBType=" + Kind + "\nDestSchema=" + Schema +
                      "\nDestTable=" + Table +
                      "\nDestMode=Replace\nDestUpdateKey=\n"
                      "Fields=" +
                      Fields +
                      "\n"
                      "LoadRowsType=All\nErrorsToAllow=0\n");
        AddLogonSections(File);
        return File;
    }

    /// The fixture user's logon, password saved, as the session's source and target sections.
    void AddLogonSections(const std::string& File) {
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = Db().Password;
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(Db().ServerText());
        Option.SaveToIni(File, "SourceDB");
        Option.SaveToIni(File, "TargetDB");
    }

    /// Writes a SQLite script of SRC with or without a field list and runs it in sqlite3.
    void CheckSqliteScript(bool EmptyFields);

    int RunCmd(const std::string& Session) {
        int Code = -1;
        RunCommand("cd " + Dir.Path().string() + " && " + KESTROVA_CMD_PROGRAM +
                       " session=" + Session + " logfile=" + Log + " >/dev/null 2>&1",
                   &Code);
        return Code;
    }

    ScopedUserHome Home;
    TempDir Dir;
    std::string Log = Dir.File("run.log");
};

} // namespace

TEST_F(SqlScriptCmdTest, AnOracleScriptCopiesTheTableValueByValue) {
    DropTable("DST");
    Exec("create table {DST} (ID NUMBER(20), NAME VARCHAR2(100), HIRED DATE, AMOUNT "
         "NUMBER(30,2))");
    Exec("insert into {DST} values (99, 'replaced', null, null)");
    const std::string Out = Dir.File("out/dst.sql");
    const std::string Session = WriteSession("dst.uld", "Oracle", Db().User, Sql("{DST}"), Out);
    ASSERT_EQ(RunCmd(Session), ExitSucceeded) << ReadFile(Log);
    ASSERT_TRUE(std::filesystem::exists(Out)) << ReadFile(Log);
    EXPECT_NE(ReadFile(Log).find("Total Convert Records: 3"), std::string::npos) << ReadFile(Log);

    const std::string Text = ReadFile(Out);
    // SQL*Plus takes no "&" in a text for a substitution variable.
    EXPECT_EQ(Text.rfind("SET DEFINE OFF\r\ndelete from \"" + Db().User + "\".\"" + Sql("{DST}") +
                             "\";\r\n",
                         0),
              0u)
        << Text;
    db::Script Runner(&Conn);
    Runner.SetSQL(Text);
    ASSERT_NO_THROW(Runner.Execute()) << Text;
    if (Conn.InTransaction())
        Conn.Commit();
    const char* Columns = "select ID, NAME, to_char(HIRED, 'YYYY-MM-DD HH24:MI:SS'), "
                          "to_char(AMOUNT) from ";
    EXPECT_EQ(Rows(std::string(Columns) + "{DST} order by ID"),
              Rows(std::string(Columns) + "{SRC} order by ID"))
        << Text;
    EXPECT_EQ(Rows("select count(*) from {DST}"), (std::vector<std::vector<std::string>>{{"3"}}));
}

// An empty field list takes every source column in order, as the other destinations do; it used
// to give "insert into T () values ()".
TEST_F(SqlScriptCmdTest, ASqliteScriptRunsInSqlite) {
    if (!testsupport::HaveProgram("sqlite3") || !sqlscript::HaveSqliteRunner())
        KESTROVA_SKIP_OR_FAIL_IN_CI("sqlite3 or Python's sqlite3 module is not installed");
    for (const bool EmptyFields : {false, true}) {
        SCOPED_TRACE(EmptyFields ? "empty field list" : "mapped fields");
        CheckSqliteScript(EmptyFields);
    }
}

void SqlScriptCmdTest::CheckSqliteScript(bool EmptyFields) {
    const std::string Out = Dir.File(EmptyFields ? "all.sql" : "emp.sql");
    const std::string Session = EmptyFields
                                    ? WriteSession("all.uld", "SQLite", "ignored", "EMP", Out, "")
                                    : WriteSession("lite.uld", "SQLite", "ignored", "EMP", Out);
    ASSERT_EQ(RunCmd(Session), ExitSucceeded) << ReadFile(Log);
    const std::string Database = Dir.File(EmptyFields ? "all.db" : "t.db");
    int Code = -1;
    std::string Output = RunCommand("sqlite3 -bail " + Database +
                                        " 'create table EMP (ID integer, NAME text, HIRED text, "
                                        "AMOUNT numeric)' 2>&1",
                                    &Code);
    ASSERT_EQ(Code, 0) << Output;
    ASSERT_EQ(sqlscript::RunSqliteScript(Database, Out, Output), 0) << Output << ReadFile(Out);
    Output = RunCommand("sqlite3 " + Database +
                            " \"select ID, hex(NAME), HIRED, AMOUNT from EMP order by ID\" 2>&1",
                        &Code);
    EXPECT_EQ(Output, "1|4F27427269656E205C20656E64735C|2021-03-04 05:06:07|9007199254740993\n"
                      "2|74776F0D0A6C696E65732027293B2D2D|1999-12-31 00:00:00|-1234.5\n"
                      "3|4772C3BCC39F6520F09F9880||\n")
        << ReadFile(Out);
}

// RAW and BLOB values go into an Oracle script as their hexadecimal texts, which Oracle converts
// into those columns and the stand-in's bytea domains would keep as the bytes of the text: the
// script, run by the command line, gives the same bytes back.
TEST_F(SqlScriptCmdTest, AnOracleScriptCopiesRawAndBlobBytes) {
    DropTable("BIN");
    DropTable("BINCOPY");
    for (const char* Name : {"{BIN}", "{BINCOPY}"})
        Exec(std::string("create table ") + Name + " (ID NUMBER(10), R RAW(100), B BLOB)");
    db::Query Insert(&Conn);
    Insert.SetSQL(Sql("insert into {BIN} values (:ID, :R, :B)"));
    const std::vector<std::pair<std::string, std::string>> Values = {
        {std::string("\x00\xFF", 2), std::string("\x00\xFF", 2)},
        {"\xDE\xAD\xBE\xEF", std::string("\x00\x01\x02\x7F\x80\xFE'", 7)}};
    for (size_t Row = 0; Row < Values.size(); ++Row) {
        Insert.ParamByName("ID").SetAsInteger(static_cast<int64_t>(Row + 1));
        Insert.ParamByName("R").SetAsBytes(Values[Row].first);
        Insert.ParamByName("B").SetAsBytes(Values[Row].second);
        Insert.Execute();
    }
    Exec("insert into {BIN} values (3, null, null)");
    if (Conn.InTransaction())
        Conn.Commit();
    const std::string Out = Dir.File("bin.sql");
    const std::string Session = Dir.File("bin.uld");
    WriteFile(Session, "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Sql\n"
                       "SourceSchema=" +
                           Db().User + "\nSourceTable=" + Sql("{BIN}") +
                           "\nColumns=1|2|3\nSelectedColumnNames=ID|R|B\nDestFile=" + Out +
                           "\nEncoding=utf8\nDestDBType=Oracle\nDestSchema=" + Db().User +
                           "\nDestTable=" + Sql("{BINCOPY}") +
                           "\nDestMode=Replace\nDestUpdateKey=\nFields=ID###|R###|B###\n"
                           "LoadRowsType=All\nErrorsToAllow=0\n");
    AddLogonSections(Session);
    ASSERT_EQ(RunCmd(Session), ExitSucceeded) << ReadFile(Log);

    // The script runs as a user runs one: the command line's sql argument.
    int Code = -1;
    const std::string ScriptLog = Dir.File("script.log");
    RunCommand("cd " + Dir.Path().string() + " && " + KESTROVA_CMD_PROGRAM +
                   " oracle_username=" + Db().User + " oracle_password=" + Db().Password +
                   " oracle_database=" + Db().ServerText() + " sql=" + Out +
                   " logfile=" + ScriptLog + " >/dev/null 2>&1",
               &Code);
    ASSERT_EQ(Code, ExitSucceeded) << ReadFile(ScriptLog) << ReadFile(Out);
    const char* Columns = "select ID, R, B from ";
    EXPECT_EQ(Rows(std::string(Columns) + "{BINCOPY} order by ID"),
              (std::vector<std::vector<std::string>>{{"1", "00FF", "00FF"},
                                                     {"2", "DEADBEEF", "0001027F80FE27"},
                                                     {"3", "<null>", "<null>"}}))
        << ReadFile(Out);
}
