// Guards the SQL-script destination: the statements of each write mode in each dialect's words,
// literals that no value can end, rows it refuses, and scripts that SQLite itself runs.
#include "files/writers/USqlWriter.h"

#include "tests/common/TestSupport.h"
#include "tests/files/SqlScriptFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace sqlscript;
using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

class SqlWriterTest : public ::testing::Test {
protected:
    std::string Script(const ScriptSettings& Setup, const TRows& Rows,
                       std::vector<std::string>* Failed = nullptr) {
        const std::string File = Dir.File("out.sql");
        WriteScript(File, Setup, Rows, Failed);
        return ReadFile(File);
    }

    TempDir Dir;
};

/// Two rows of the sample: the quote, the trailing backslash, the line breaks and the large
/// number.
TRows TwoRows() {
    return {SampleRows()[0], SampleRows()[1]};
}

} // namespace

// The kinds that cannot be run here are compared with their dialects' texts.
TEST_F(SqlWriterTest, ScriptsOfKindsWithoutAPeerMatchTheirDialects) {
    struct Case {
        const char* Kind;
        const char* Mode;
        const char* Key;
        const char* Expected;
    };
    const Case Cases[] = {
        {"SQL Server", "Replace", "",
         "delete from [dbo].[T];\r\n"
         "insert into [dbo].[T] ([ID],[NAME],[NOTE],[D],[TS],[AMOUNT]) \r\n"
         "  values (1,'O''Brien','ends in a backslash\\','2021-03-04','2021-03-04 05:06:07',"
         "9007199254740993) ;\r\n"
         "insert into [dbo].[T] ([ID],[NAME],[NOTE],[D],[TS],[AMOUNT]) \r\n"
         "  values (2,'it''s \"quoted\" '');drop table x;--','two\r\nlines\nand\ttab',"
         "'1999-12-31','2000-01-01 00:00:00',-1234.5) ;\r\n"},
        {"Azure SQL", "Upsert", "ID",
         "if not exists (select 1 from [dbo].[T] where [ID]=1)\r\n"
         "\tinsert into [dbo].[T] ([ID],[NAME],[NOTE],[D],[TS],[AMOUNT]) values (1,'O''Brien',"
         "'ends in a backslash\\','2021-03-04','2021-03-04 05:06:07',9007199254740993)\r\n"
         "else\r\n"
         "\tupdate [dbo].[T] set [ID]=1,[NAME]='O''Brien',[NOTE]='ends in a backslash\\',"
         "[D]='2021-03-04',[TS]='2021-03-04 05:06:07',[AMOUNT]=9007199254740993 where [ID]=1;\r\n"
         "if not exists (select 1 from [dbo].[T] where [ID]=2)\r\n"
         "\tinsert into [dbo].[T] ([ID],[NAME],[NOTE],[D],[TS],[AMOUNT]) values (2,'it''s "
         "\"quoted\" '');drop table x;--','two\r\nlines\nand\ttab','1999-12-31','2000-01-01 "
         "00:00:00',-1234.5)\r\n"
         "else\r\n"
         "\tupdate [dbo].[T] set [ID]=2,[NAME]='it''s \"quoted\" '');drop table x;--',"
         "[NOTE]='two\r\nlines\nand\ttab',[D]='1999-12-31',[TS]='2000-01-01 00:00:00',"
         "[AMOUNT]=-1234.5 where [ID]=2;\r\n"},
        {"DB2", "Upsert", "ID",
         "MERGE INTO \"S\".\"T\" AS tab\r\n"
         "USING (VALUES\r\n"
         "\t(1,'O''Brien','ends in a backslash\\',TIMESTAMP_FORMAT('2021-03-04','YYYY-MM-DD'),"
         "TIMESTAMP_FORMAT('2021-03-04 05:06:07','YYYY-MM-DD HH24:MI:SS'),9007199254740993)\r\n"
         ") AS merge (\"ID\",\"NAME\",\"NOTE\",\"D\",\"TS\",\"AMOUNT\")\r\n"
         "ON tab.\"ID\" = merge.\"ID\"\r\n"
         "WHEN MATCHED THEN\r\n"
         "\tUPDATE SET tab.\"ID\"=merge.\"ID\",tab.\"NAME\"=merge.\"NAME\",tab.\"NOTE\"=merge."
         "\"NOTE\",tab.\"D\"=merge.\"D\",tab.\"TS\"=merge.\"TS\",tab.\"AMOUNT\"=merge.\"AMOUNT\""
         "\r\n"
         "WHEN NOT MATCHED THEN\r\n"
         "\tINSERT (\"ID\",\"NAME\",\"NOTE\",\"D\",\"TS\",\"AMOUNT\")\r\n"
         "\tVALUES (merge.\"ID\",merge.\"NAME\",merge.\"NOTE\",merge.\"D\",merge.\"TS\",merge."
         "\"AMOUNT\");\r\n"
         "MERGE INTO \"S\".\"T\" AS tab\r\n"
         "USING (VALUES\r\n"
         "\t(2,'it''s \"quoted\" '');drop table x;--','two\r\nlines\nand\ttab',TIMESTAMP_FORMAT("
         "'1999-12-31','YYYY-MM-DD'),TIMESTAMP_FORMAT('2000-01-01 00:00:00','YYYY-MM-DD "
         "HH24:MI:SS'),-1234.5)\r\n"
         ") AS merge (\"ID\",\"NAME\",\"NOTE\",\"D\",\"TS\",\"AMOUNT\")\r\n"
         "ON tab.\"ID\" = merge.\"ID\"\r\n"
         "WHEN MATCHED THEN\r\n"
         "\tUPDATE SET tab.\"ID\"=merge.\"ID\",tab.\"NAME\"=merge.\"NAME\",tab.\"NOTE\"=merge."
         "\"NOTE\",tab.\"D\"=merge.\"D\",tab.\"TS\"=merge.\"TS\",tab.\"AMOUNT\"=merge.\"AMOUNT\""
         "\r\n"
         "WHEN NOT MATCHED THEN\r\n"
         "\tINSERT (\"ID\",\"NAME\",\"NOTE\",\"D\",\"TS\",\"AMOUNT\")\r\n"
         "\tVALUES (merge.\"ID\",merge.\"NAME\",merge.\"NOTE\",merge.\"D\",merge.\"TS\",merge."
         "\"AMOUNT\");\r\n"},
        {"Access", "Insert", "",
         "insert into [S].[T] ([ID],[NAME],[NOTE],[D],[TS],[AMOUNT]) \r\n"
         "  values (1,'O''Brien','ends in a backslash\\','2021-03-04','2021-03-04 05:06:07',"
         "9007199254740993) ;\r\n"
         "insert into [S].[T] ([ID],[NAME],[NOTE],[D],[TS],[AMOUNT]) \r\n"
         "  values (2,'it''s \"quoted\" '');drop table x;--','two\r\nlines\nand\ttab',"
         "'1999-12-31','2000-01-01 00:00:00',-1234.5) ;\r\n"},
        {"DBF", "Update", "ID",
         "update [T] set [NAME]='O''Brien',[NOTE]='ends in a backslash\\',[D]='2021-03-04',"
         "[TS]='2021-03-04 05:06:07',[AMOUNT]=9007199254740993\r\n"
         "where [ID]=1 ;\r\n"
         "update [T] set [NAME]='it''s \"quoted\" '');drop table x;--',[NOTE]='two\r\nlines\n"
         "and\ttab',[D]='1999-12-31',[TS]='2000-01-01 00:00:00',[AMOUNT]=-1234.5\r\n"
         "where [ID]=2 ;\r\n"},
        {"ODBC", "Replace", "",
         "delete from S.T;\r\n"
         "insert into S.T (ID,NAME,NOTE,D,TS,AMOUNT) \r\n"
         "  values (1,'O''Brien','ends in a backslash\\','2021-03-04','2021-03-04 05:06:07',"
         "9007199254740993) ;\r\n"
         "insert into S.T (ID,NAME,NOTE,D,TS,AMOUNT) \r\n"
         "  values (2,'it''s \"quoted\" '');drop table x;--','two\r\nlines\nand\ttab',"
         "'1999-12-31','2000-01-01 00:00:00',-1234.5) ;\r\n"},
    };
    for (const Case& C : Cases) {
        ScriptSettings Setup;
        Setup.Kind = C.Kind;
        Setup.Schema = std::string(C.Kind).find("SQL") != std::string::npos ? "dbo" : "S";
        Setup.Mode = C.Mode;
        Setup.Key = C.Key;
        EXPECT_EQ(Script(Setup, TwoRows()), C.Expected) << C.Kind << " " << C.Mode;
    }
}

// The same rows for MySQL and Oracle differ only where their dialects do: name quoting, the
// escapes of text literals and the date functions; an Oracle script first turns off SQL*Plus's
// substitution variables, so an "&" in a text is inserted as it stands.
TEST_F(SqlWriterTest, MysqlAndOracleScriptsDifferOnlyAsTheirDialects) {
    ScriptSettings Setup;
    Setup.Schema = "S";
    Setup.Kind = "MySQL";
    EXPECT_EQ(Script(Setup, {SampleRows()[0], SampleRows()[3]}),
              "insert into `S`.`T` (`ID`,`NAME`,`NOTE`,`D`,`TS`,`AMOUNT`) \r\n"
              "  values (1,'O\\'Brien','ends in a backslash\\\\',str_to_date('2021-03-04',"
              "'%Y-%m-%d'),str_to_date('2021-03-04 05:06:07','%Y-%m-%d %H:%i:%s'),"
              "9007199254740993) ;\r\n"
              "insert into `S`.`T` (`ID`,`NAME`,`NOTE`,`D`,`TS`,`AMOUNT`) \r\n"
              "  values (4,':P_NAME and :P_NOTE','\\\\\\'; select 1; --',str_to_date('2024-02-29',"
              "'%Y-%m-%d'),str_to_date('2024-02-29 23:59:59','%Y-%m-%d %H:%i:%s'),null) ;\r\n");
    Setup.Kind = "Oracle";
    EXPECT_EQ(Script(Setup, {SampleRows()[0], SampleRows()[3]}),
              "SET DEFINE OFF\r\n"
              "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"NOTE\",\"D\",\"TS\",\"AMOUNT\") \r\n"
              "  values (1,'O''Brien','ends in a backslash\\',to_date('2021-03-04',"
              "'YYYY-MM-DD'),to_date('2021-03-04 05:06:07','YYYY-MM-DD HH24:MI:SS'),"
              "9007199254740993) ;\r\n"
              "insert into \"S\".\"T\" (\"ID\",\"NAME\",\"NOTE\",\"D\",\"TS\",\"AMOUNT\") \r\n"
              "  values (4,':P_NAME and :P_NOTE','\\''; select 1; --',to_date('2024-02-29',"
              "'YYYY-MM-DD'),to_date('2024-02-29 23:59:59','YYYY-MM-DD HH24:MI:SS'),null) ;\r\n");
}

TEST_F(SqlWriterTest, ZeroRowsLeaveOnlyTheDeleteOfAReplaceAfterTheByteOrderMark) {
    ScriptSettings Setup;
    Setup.Kind = "SQLite";
    Setup.Encoding = "utf8bom";
    Setup.Mode = "Replace";
    EXPECT_EQ(Script(Setup, {}), "\xEF\xBB\xBF"
                                 "delete from \"T\";\r\n");
    Setup.Mode = "insert";
    EXPECT_EQ(Script(Setup, {}), "\xEF\xBB\xBF");
    Setup.Encoding = "utf8";
    Setup.Mode = "Update";
    Setup.Key = "ID";
    EXPECT_EQ(Script(Setup, {}), "");
}

TEST_F(SqlWriterTest, ScriptsInUtf16KeepEveryCharacter) {
    ScriptSettings Setup;
    Setup.Kind = "PostgreSQL";
    Setup.Columns = {"NAME"};
    Setup.DateFormats.clear();
    Setup.NumericColumns.clear();
    Setup.Encoding = "ucs2le";
    const std::string Text = Script(Setup, {{"Grüße 😀"}});
    ASSERT_GE(Text.size(), 2u);
    EXPECT_EQ(Text.substr(0, 2), "\xFF\xFE");
    // "ü" as one UTF-16 unit and the emoji as a surrogate pair.
    EXPECT_NE(Text.find(std::string("\xFC\x00", 2)), std::string::npos);
    EXPECT_NE(Text.find(std::string("\x3D\xD8\x00\xDE", 4)), std::string::npos);
}

// A value that is no number cannot stand in a numeric column: the row fails and nothing of it is
// written; the rows around it are.
TEST_F(SqlWriterTest, ARowWhoseNumberIsNoNumberFailsAlone) {
    ScriptSettings Setup;
    Setup.Kind = "PostgreSQL";
    Setup.Columns = {"ID", "NAME"};
    Setup.DateFormats.clear();
    Setup.NumericColumns = {"ID"};
    std::vector<std::string> Failed;
    const std::string Text =
        Script(Setup, {{"1", "a"}, {"1); drop table t; --", "b"}, {"3", "c"}}, &Failed);
    ASSERT_EQ(Failed.size(), 1u);
    EXPECT_NE(Failed[0].find("is not a number"), std::string::npos) << Failed[0];
    EXPECT_EQ(Text, "insert into \"T\" (\"ID\",\"NAME\") \r\n  values (1,'a') ;\r\n"
                    "insert into \"T\" (\"ID\",\"NAME\") \r\n  values (3,'c') ;\r\n");
}

// A large text is written as its literal a block at a time between the statement's parts; the
// script is the one the value pasted into the statement gives, in each dialect and write mode
// (an upsert names a value twice; a national column's literal takes its whole expression; an
// Oracle literal past 4,000 bytes is joined from pieces).
TEST_F(SqlWriterTest, LargeTextsHandedOnAsViewsWriteTheScriptOfPastedOnes) {
    // Past the size from which a value is viewed: quotes, backslashes, line breaks, characters of
    // two to four bytes and a parameter's name, repeated.
    std::string Large;
    while (Large.size() < (size_t{80} << 10))
        Large += "it's \\ \"q\" :P_NOTE\r\n\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80;";
    TRows Rows = TwoRows();
    Rows[0][1] = Large;
    Rows[1][1] = Large + "'";
    Rows[1][2] = "x" + Large;
    for (const char* Kind : {"Oracle", "PostgreSQL", "Redshift", "MySQL", "SQLite", "SQL Server"})
        for (const char* Mode : {"Insert", "Update", "Upsert", "Replace"}) {
            SCOPED_TRACE(std::string(Kind) + " " + Mode);
            ScriptSettings Setup;
            Setup.Kind = Kind;
            Setup.Mode = Mode;
            Setup.Key = "ID";
            // A national column of SQL Server takes N'...' for its whole expression.
            Setup.NationalColumns = {"NAME"};
            std::string Pasted;
            std::string PastedError;
            try {
                Pasted = Script(Setup, Rows);
            } catch (const std::exception& Error) {
                PastedError = Error.what();
            }
            Setup.AsViews = true;
            std::string Viewed;
            std::string ViewedError;
            try {
                Viewed = Script(Setup, Rows);
            } catch (const std::exception& Error) {
                ViewedError = Error.what();
            }
            EXPECT_EQ(ViewedError, PastedError);
            // The cases take the literals they are meant to.
            if (std::string(Kind) == "SQL Server" && PastedError.empty())
                EXPECT_NE(Pasted.find("N'it''s"), std::string::npos);
            if (std::string(Kind) == "Oracle") {
                EXPECT_NE(Pasted.find("to_nclob('it''s"), std::string::npos);
                EXPECT_NE(Pasted.find("to_clob('xit''s"), std::string::npos);
            }
            ASSERT_EQ(Viewed.size(), Pasted.size());
            EXPECT_TRUE(Viewed == Pasted);
        }
}

TEST_F(SqlWriterTest, UpsertIsRefusedAtTheStartForKindsWithoutOne) {
    for (const char* Kind : {"Access", "DBF", "ODBC"}) {
        ScriptSettings Setup;
        Setup.Kind = Kind;
        Setup.Mode = "Upsert";
        Setup.Key = "ID";
        const std::string File = Dir.File(std::string(Kind) + ".sql");
        std::string Message;
        try {
            WriteScript(File, Setup, TwoRows());
        } catch (const std::exception& Error) {
            Message = Error.what();
        }
        EXPECT_NE(Message.find("Cannot write the SQL script \"" + File + "\" of table T for " +
                               Kind + " in write mode Upsert"),
                  std::string::npos)
            << Message;
        // No half script is left behind.
        EXPECT_FALSE(std::filesystem::exists(File)) << Kind;
    }
    // An update without a key would overwrite every row.
    ScriptSettings Setup;
    Setup.Kind = "MySQL";
    Setup.Mode = "Update";
    EXPECT_THROW(Script(Setup, TwoRows()), std::exception);
}

// Column names come from the source; a name that looks like another column's parameter must not
// receive that column's value, whatever the dialect's quotes.
TEST_F(SqlWriterTest, ColumnNamesThatLookLikeParametersStayNames) {
    for (const char* Kind : {"MySQL", "SQL Server", "PostgreSQL", "SQLite"}) {
        ScriptSettings Setup;
        Setup.Kind = Kind;
        Setup.Columns = {"B", "x:B"};
        Setup.DateFormats.clear();
        Setup.NumericColumns.clear();
        const std::string Text = Script(Setup, {{"first", "second"}});
        EXPECT_NE(Text.find("x:B"), std::string::npos) << Kind << "\n" << Text;
        EXPECT_NE(Text.find("('first','second')"), std::string::npos) << Kind << "\n" << Text;
    }
}

// ---- SQLite runs the scripts -----------------------------------------------------------------

namespace {

class SqliteScriptTest : public SqlWriterTest {
protected:
    void SetUp() override {
        if (!testsupport::HaveProgram("sqlite3") || !HaveSqliteRunner())
            KESTROVA_SKIP_OR_FAIL_IN_CI("sqlite3 or Python's sqlite3 module is not installed");
        Run("create table T (ID integer primary key, NAME text, NOTE text, D text, TS text, "
            "AMOUNT numeric);");
    }

    /// Runs SQL text in the database; gives sqlite3's exit status (its errors in Errors).
    int Run(const std::string& Sql) {
        testsupport::WriteFile(Dir.File("in.sql"), Sql);
        return RunFile(Dir.File("in.sql"));
    }

    int RunFile(const std::string& File) { return RunSqliteScript(Dir.File("t.db"), File, Errors); }

    TRows Stored() {
        const char* Query = "select coalesce(hex(ID),'N')||'|'||"
                            "case when NAME is null then 'N' else hex(NAME) end||'|'||"
                            "case when NOTE is null then 'N' else hex(NOTE) end||'|'||"
                            "case when D is null then 'N' else hex(D) end||'|'||"
                            "case when TS is null then 'N' else hex(TS) end||'|'||"
                            "case when AMOUNT is null then 'N' else hex(AMOUNT) end "
                            "from T order by ID;";
        testsupport::WriteFile(Dir.File("q.sql"), Query);
        int Code = -1;
        const std::string Out = testsupport::RunCommand(
            "sqlite3 " + Dir.File("t.db") + " < " + Dir.File("q.sql") + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Out;
        return ParseHexRows(Out);
    }

    /// Writes the script of the mode and runs it.
    void RunScript(const std::string& Mode, const TRows& Rows) {
        ScriptSettings Setup;
        Setup.Kind = "SQLite";
        Setup.Mode = Mode;
        Setup.Key = "ID";
        const std::string File = Dir.File(Mode + ".sql");
        WriteScript(File, Setup, Rows);
        ASSERT_EQ(RunFile(File), 0) << Errors << ReadFile(File);
    }

    std::string Errors;
};

} // namespace

TEST_F(SqliteScriptTest, AppendReplaceUpdateAndUpsertLeaveExactlyTheirRows) {
    RunScript("Insert", SampleRows());
    TRows Expected = SampleRowsStored();
    EXPECT_EQ(Stored(), Expected);

    TRows Changed = {SampleRows()[1], SampleRows()[3]};
    Changed[0][1] = "changed 'by' update \\";
    Changed[1][2] = "null";
    RunScript("Update", Changed);
    Expected[1][1] = "changed 'by' update \\";
    Expected[3][2] = "<null>";
    EXPECT_EQ(Stored(), Expected);

    TRows Upserted = {SampleRows()[0], SampleRows()[0]};
    Upserted[0][1] = "upserted";
    Upserted[1][0] = "5";
    RunScript("Upsert", Upserted);
    Expected[0][1] = "upserted";
    Expected.push_back(SampleRowsStored()[0]);
    Expected.back()[0] = "5";
    EXPECT_EQ(Stored(), Expected);

    RunScript("Replace", {SampleRows()[2]});
    EXPECT_EQ(Stored(), TRows{SampleRowsStored()[2]});
}

// A name holding "]" used to be written in brackets, which SQLite cannot read.
TEST_F(SqliteScriptTest, NamesWithQuotesBracketsSemicolonsAndLineBreaksRun) {
    const std::string Table = OddTableName("ODD");
    ASSERT_EQ(Run("create table \"ODD]\"\"';\nT\" (\"BR]K\" integer primary key, \"DQ\"\"X\" text, "
                  "\"SQ'X\" text, \"SEMI;X\" text, \"LINE\nBREAK\" text);"),
              0)
        << Errors;
    CheckOddNames(
        OddNameSettings("SQLite", Table), Dir.Path().string(),
        [&](const std::string& File) { ASSERT_EQ(RunFile(File), 0) << Errors << ReadFile(File); },
        [&] {
            testsupport::WriteFile(Dir.File("q.sql"),
                                   "select * from \"ODD]\"\"';\nT\" order by 1;\n");
            int Code = -1;
            const std::string Out = testsupport::RunCommand(
                "sqlite3 " + Dir.File("t.db") + " < " + Dir.File("q.sql") + " 2>&1", &Code);
            EXPECT_EQ(Code, 0) << Out;
            return Out;
        });
}
