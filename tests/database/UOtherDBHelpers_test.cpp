// Guards the texts of the nine dialects besides Oracle: quoting, literals, upserts, limits, column
// definitions, ALTER texts, capability answers and the field-type adjustments.
#include "database/dialects/UAccessDBHelper.h"
#include "database/dialects/UDB2DBHelper.h"
#include "database/dialects/UDBFDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UMsSqlDBHelper.h"
#include "database/dialects/UMysqlDBHelper.h"
#include "database/dialects/UODBCDBHelper.h"
#include "database/dialects/UPostgresDBHelper.h"
#include "database/dialects/URedshiftDBHelper.h"
#include "database/dialects/USqliteDBHelper.h"

#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "support/UTextList.h"
#include "tables/UFieldInfo.h"

#include "database/dialects/UDBHelperFactory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Builds small SQL fragments through the dialect helpers and compares them with the exact text
// expected, so blanks, \r\n breaks and trailing spaces are part of what is guarded. The tests get
// a helper by its kind name through Make, call a method on it and check the result, often in a
// loop over a table of cases. No server is reached: where a method asks for a connection, nullptr
// is passed. Columns come from the builder below, whose defaults describe a nullable column
// without default, key or auto-increment. The last test also clears the global destination factory
// before it starts.
TFieldInfo OtherDBHelpersField(const std::string& Name, const std::string& Type,
                               bool NotNull = false, const std::string& Default = "",
                               bool PrimaryKey = false, bool AutoIncrement = false) {
    TFieldInfo Result;
    Result.Name = Name;
    Result.DataType = Type;
    Result.NotNull = NotNull;
    Result.DefaultValue = Default;
    Result.PrimaryKey = PrimaryKey;
    Result.AutoIncrement = AutoIncrement;
    return Result;
}

// Gives the caller a new helper to own. In the form Make(K)->F(...) the temporary lives until the
// end of the full expression, so the helper is still there while its result is compared. A failed
// creation is reported with the kind name, as the tables would otherwise not tell which row it
// was.
std::unique_ptr<TDBHelper> Make(const std::string& Kind) {
    auto Helper = TDBObjectFactory::CreateDBHelper(Kind);
    EXPECT_NE(Helper, nullptr) << Kind;
    return Helper;
}

} // namespace

// Kinds and classes are not one to one: "SQL Server" and "Azure SQL" both give TMsSqlDBHelper, so
// a class name cannot be turned back into the kind it was made from.
TEST(OtherDBHelpers, EveryKindNameMakesItsDialect) {
    struct Case {
        const char* Kind;
        const char* ClassName;
    };
    for (const Case& C : {Case{"Access", "TAccessDBHelper"}, Case{"DB2", "TDB2DBHelper"},
                          Case{"DBF", "TDBFDBHelper"}, Case{"SQL Server", "TMsSqlDBHelper"},
                          Case{"Azure SQL", "TMsSqlDBHelper"}, Case{"MySQL", "TMysqlDBHelper"},
                          Case{"ODBC", "TODBCDBHelper"}, Case{"Oracle", "TOracleDBHelper"},
                          Case{"PostgreSQL", "TPostgresDBHelper"},
                          Case{"SQLite", "TSqliteDBHelper"}, Case{"Redshift", "TRedshiftDBHelper"}})
        EXPECT_EQ(Make(C.Kind)->ClassName(), C.ClassName) << C.Kind;
    // Kind names must match exactly. "mysql" differs from "MySQL" only in case and "SQLServer"
    // only in a blank, yet both give a null pointer and no exception, as does a name that is
    // unknown altogether.
    for (const char* Kind : {"mysql", "Postgres", "SQLServer", "Informix"})
        EXPECT_EQ(TDBObjectFactory::CreateDBHelper(Kind), nullptr) << Kind;
    // The list the script tests walk names exactly the kinds that make a dialect.
    for (const std::string& Kind : TDBHelperFactory::KindNames())
        EXPECT_NE(TDBHelperFactory::CreateDBHelper(Kind), nullptr) << Kind;
}

TEST(OtherDBHelpers, NamesAreQuotedSoThatNoNameCanEndItsQuotes) {
    struct Case {
        const char* Kind;
        const char* Name;
        const char* Quoted;
    };
    // The closing quote mark inside a name is doubled, and only that mark: a"b becomes "a""b" for
    // SQLite, while a]b needs no doubling there because ] does not end a double-quoted name. Names
    // already quoted, also in dotted form, pass unchanged so that quoting twice does no harm.
    // SQLite has no escape for ] within brackets, so [a]]b] is not one quoted name to it and is
    // wrapped as a whole. ODBC adds no marks, even around a blank.
    const Case Cases[] = {
        {"Access", "EMP", "[EMP]"},
        {"SQL Server", "my col", "[my col]"},
        {"SQLite", "a]b", "\"a]b\""},
        {"SQLite", "a\"b", "\"a\"\"b\""},
        {"SQLite", "[main].[t]", "[main].[t]"},
        {"SQLite", "[a]]b]", "\"[a]]b]\""},
        {"SQL Server", "[dbo].[EMP]", "[dbo].[EMP]"},
        // Only a well-formed quoted name stays as it is; a stray opening mark is quoted.
        {"SQL Server", "x[y", "[x[y]"},
        {"SQLite", "[a]; drop table t; --", "\"[a]; drop table t; --\""},
        {"DBF", "EMP", "[EMP]"},
        {"DB2", "EMP", "\"EMP\""},
        {"PostgreSQL", "a\"b", "\"a\"\"b\""},
        {"Redshift", "\"public\".\"t\"", "\"public\".\"t\""},
        {"MySQL", "EMP", "`EMP`"},
        {"MySQL", "a`b", "`a``b`"},
        {"MySQL", "`db`.`t`", "`db`.`t`"},
        {"ODBC", "my col", "my col"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Make(C.Kind)->QuoteName(C.Name), C.Quoted) << C.Kind << " " << C.Name;
}

// The table name is trimmed before it is quoted, so " T " gives [T]. A schema of blanks counts as
// none, which keeps a stray dot or an empty quoted part out of the PostgreSQL name. Schema and
// table are quoted separately and then joined by a dot; ODBC joins them bare.
TEST(OtherDBHelpers, QualifyNameIgnoresTheSchemaOnlyForDbfAndSqlite) {
    EXPECT_EQ(Make("DBF")->QualifyName("S", " T "), "[T]");
    EXPECT_EQ(Make("SQLite")->QualifyName("main", "T"), "\"T\"");
    EXPECT_EQ(Make("SQL Server")->QualifyName("dbo", "T"), "[dbo].[T]");
    EXPECT_EQ(Make("MySQL")->QualifyName("db", "T"), "`db`.`T`");
    EXPECT_EQ(Make("PostgreSQL")->QualifyName("  ", "T"), "\"T\"");
    EXPECT_EQ(Make("ODBC")->QualifyName("S", "T"), "S.T");
}

// The result is the inside of a literal; the outer quotes are not part of it. That explains the
// Redshift text: put between quotes, a\'b reads 'a' || chr(92) || '''b', three joined pieces in
// which no backslash stands within a literal and the quote is doubled.
TEST(OtherDBHelpers, TextLiteralsAreEscapedForTheirDialect) {
    // MySQL doubles backslashes first, so the one added before a quote is not doubled.
    EXPECT_EQ(Make("MySQL")->EscapeString("a'b\\c"), "a\\'b\\\\c");
    // A lone backslash at the end would escape the closing quote of a MySQL literal and let the
    // text run on into the statement, so it has to come out doubled.
    EXPECT_EQ(Make("MySQL")->EscapeString("end\\"), "end\\\\");
    // The length 6 is needed because the input holds a zero byte: built from the bare pointer, the
    // string would stop after "b". The result spells the control characters as backslash
    // sequences, the zero byte as \0.
    EXPECT_EQ(Make("MySQL")->EscapeString(std::string("a\r\nb\0c", 6)), "a\\r\\nb\\0c");
    // These dialects double the quote and leave the backslash alone, since it is an ordinary
    // character to them; doubling it would change the stored text.
    for (const char* Kind : {"Access", "DB2", "DBF", "SQL Server", "ODBC", "PostgreSQL", "SQLite"})
        EXPECT_EQ(Make(Kind)->EscapeString("O'Brien \\ x"), "O''Brien \\ x") << Kind;
    // Redshift may take a backslash for an escape, PostgreSQL never does: the joined form means
    // the same text to both.
    EXPECT_EQ(Make("Redshift")->EscapeString("a\\'b"), "a' || chr(92) || '''b");
}

TEST(OtherDBHelpers, TransactionsCommitCountsAndDateFunctions) {
    struct Case {
        const char* Kind;
        bool UseTransaction;
        int CommitCount;
        bool StringToDate;
        const char* Function;
    };
    // SupportsStringToDate and the function name go together: the name is empty exactly in the
    // rows where the answer is false. A change to one of the two columns needs the matching change
    // in the other.
    const Case Cases[] = {
        {"Access", true, 1000, false, ""},
        {"DB2", true, 1000, true, "TIMESTAMP_FORMAT"},
        {"DBF", false, 1000, false, ""},
        {"SQL Server", true, 100, false, ""},
        {"MySQL", true, 50, true, "str_to_date"},
        {"ODBC", true, 1000, false, ""},
        {"PostgreSQL", false, 1000, true, "to_timestamp"},
        {"SQLite", true, 1000, false, ""},
        {"Redshift", false, 1000, true, "to_timestamp"},
    };
    for (const Case& C : Cases) {
        auto Helper = Make(C.Kind);
        EXPECT_EQ(Helper->UseTransaction(), C.UseTransaction) << C.Kind;
        EXPECT_EQ(Helper->GetCommitCount(), C.CommitCount) << C.Kind;
        EXPECT_EQ(Helper->SupportsStringToDate(), C.StringToDate) << C.Kind;
        // A date, a timestamp and even a string type must give the same function, so the type
        // passed in does not affect the answer for these dialects.
        for (TFieldType Type : {TFieldType::ftDate, TFieldType::ftTimeStamp, TFieldType::ftString})
            EXPECT_EQ(Helper->GetStringToDateFunction(Type), C.Function) << C.Kind;
        EXPECT_EQ(Helper->GetCurrentDateExpr(), "") << C.Kind;
    }
}

// The type text goes into convert as it stands, with its own parentheses, so nvarchar(max) nests
// correctly. The name is passed without a colon and gets one in the result. MySQL ignores the type
// and returns the plain parameter.
TEST(OtherDBHelpers, SqlServerParametersGoThroughConvert) {
    auto Helper = Make("SQL Server");
    EXPECT_EQ(Helper->GetParamExpr("P1", "datetime"), "convert(datetime,:P1)");
    EXPECT_EQ(Helper->GetLobParamExpr("P1", "nvarchar(max)"), "convert(nvarchar(max),:P1)");
    EXPECT_EQ(Make("MySQL")->GetParamExpr("P1", "datetime"), ":P1");
}

TEST(OtherDBHelpers, LimitTextsPerDialect) {
    struct Case {
        const char* Kind;
        const char* Sql;
        const char* Limited;
    };
    // SQL Server and Access take the count right after "select", the others at the end of the
    // statement. DBF and ODBC return the statement unchanged, so a caller cannot count on getting
    // at most 50 rows from them.
    const Case Cases[] = {
        {"SQL Server", "select * from T", "select top 50 * from T"},
        {"Access", "select a from T", "select top 50 a from T"},
        // Only the lower-case word is found; a capital SELECT leaves nothing after the count.
        {"SQL Server", "SELECT * FROM T", "select top 50"},
        {"DB2", "select * from T", "select * from T fetch first 50 rows only"},
        {"MySQL", "select * from T", "select * from T limit 50"},
        {"PostgreSQL", "select * from T", "select * from T limit 50"},
        {"SQLite", "select * from T", "select * from T limit 50"},
        {"Redshift", "select * from T", "select * from T limit 50"},
        {"DBF", "select * from T", "select * from T"},
        {"ODBC", "select * from T", "select * from T"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Make(C.Kind)->GetLimitSql(C.Sql, 50), C.Limited) << C.Kind;
}

// Columns and values are matched by position, so both lists must have the same order, and the key
// is named separately and must be one of the columns. The MySQL and PostgreSQL texts leave the key
// out of the update part when there are other columns to set.
TEST(OtherDBHelpers, UpsertTemplates) {
    const TTextList Columns{"ID", "NAME", "AMT"};
    const TTextList Values{":ID", ":NAME", ":AMT"};
    EXPECT_EQ(Make("MySQL")->GetUpsertSql("db", "T", "ID", Columns, Values),
              "INSERT INTO `db`.`T` (`ID`,`NAME`,`AMT`)\r\nVALUES (:ID,:NAME,:AMT)\r\n"
              "ON DUPLICATE KEY UPDATE `NAME`=:NAME,`AMT`=:AMT");
    // The update runs first and returns the rows it touched; the insert then adds the row only if
    // that result is empty. Both halves are one statement, so the parameters appear twice and must
    // be bound by name or repeated.
    EXPECT_EQ(Make("PostgreSQL")->GetUpsertSql("S", "T", "ID", Columns, Values),
              "WITH upsert AS (UPDATE \"S\".\"T\" SET \"NAME\"=:NAME,\"AMT\"=:AMT WHERE "
              "\"ID\"=:ID RETURNING *)\r\nINSERT INTO \"S\".\"T\" (\"ID\",\"NAME\",\"AMT\") SELECT "
              ":ID,:NAME,:AMT WHERE NOT EXISTS (SELECT * FROM upsert)");
    // Compared with the PostgreSQL result instead of a copied text, so the two dialects have to
    // change together.
    EXPECT_EQ(Make("Redshift")->GetUpsertSql("S", "T", "ID", Columns, Values),
              Make("PostgreSQL")->GetUpsertSql("S", "T", "ID", Columns, Values));
    // The schema "main" is dropped, as in QualifyName. In SQLite, OR REPLACE deletes the
    // conflicting row and inserts a new one, so columns that are not listed do not keep their old
    // values.
    EXPECT_EQ(Make("SQLite")->GetUpsertSql("main", "T", "ID", Columns, Values),
              "INSERT OR REPLACE INTO \"T\" (\"ID\",\"NAME\",\"AMT\")\r\nVALUES (:ID,:NAME,:AMT)");
    // Here the key is also assigned in the update. This changes nothing, because the where clause
    // has already picked the row whose key equals :ID.
    EXPECT_EQ(Make("SQL Server")->GetUpsertSql("dbo", "T", "ID", Columns, Values),
              "if not exists (select 1 from [dbo].[T] where [ID]=:ID)\r\n\tinsert into [dbo].[T] "
              "([ID],[NAME],[AMT]) values (:ID,:NAME,:AMT)\r\nelse\r\n\tupdate [dbo].[T] set "
              "[ID]=:ID,[NAME]=:NAME,[AMT]=:AMT where [ID]=:ID");
    EXPECT_EQ(Make("DB2")->GetUpsertSql("S", "T", "ID", Columns, Values),
              "MERGE INTO \"S\".\"T\" AS tab\r\nUSING (VALUES\r\n\t(:ID,:NAME,:AMT)\r\n) AS merge "
              "(\"ID\",\"NAME\",\"AMT\")\r\nON tab.\"ID\" = merge.\"ID\"\r\nWHEN MATCHED THEN\r\n"
              "\tUPDATE SET tab.\"ID\"=merge.\"ID\",tab.\"NAME\"=merge.\"NAME\",tab.\"AMT\"=merge."
              "\"AMT\"\r\nWHEN NOT MATCHED THEN\r\n\tINSERT (\"ID\",\"NAME\",\"AMT\")\r\n\tVALUES "
              "(merge.\"ID\",merge.\"NAME\",merge.\"AMT\")");
    // A key in last place leaves no trailing comma behind.
    EXPECT_EQ(Make("MySQL")->GetUpsertSql("", "T", "AMT", Columns, Values),
              "INSERT INTO `T` (`ID`,`NAME`,`AMT`)\r\nVALUES (:ID,:NAME,:AMT)\r\n"
              "ON DUPLICATE KEY UPDATE `ID`=:ID,`NAME`=:NAME");
    // A key-only row still gives a statement the server takes.
    EXPECT_EQ(Make("PostgreSQL")->GetUpsertSql("", "T", "ID", TTextList{"ID"}, TTextList{":ID"}),
              "WITH upsert AS (UPDATE \"T\" SET \"ID\"=\"ID\" WHERE \"ID\"=:ID RETURNING *)\r\n"
              "INSERT INTO \"T\" (\"ID\") SELECT :ID WHERE NOT EXISTS (SELECT * FROM upsert)");
    // Dialects without an upsert form throw instead of returning an empty text that might be run
    // as a statement.
    for (const char* Kind : {"Access", "DBF", "ODBC"})
        EXPECT_THROW(Make(Kind)->GetUpsertSql("", "T", "ID", Columns, Values), EKestrova) << Kind;
    // KEY is not among the columns, so no value could be matched to it; this is an error even for
    // a dialect that has an upsert.
    EXPECT_THROW(Make("MySQL")->GetUpsertSql("", "T", "KEY", Columns, Values), EKestrova);
}

// An empty default writes no DEFAULT clause. A written clause ends with a blank, as does "not null
// ", which is why some expected texts end in a space and the SQL Server identity text has two
// blanks before IDENTITY.
TEST(OtherDBHelpers, ColumnDefinitionsWithIdentityAndDefaults) {
    struct Case {
        const char* Kind;
        TFieldInfo Column;
        const char* Definition;
    };
    // The column type decides how a default is written. For date and time types the given text
    // only switches the clause on: "x" becomes now(), NOW() or CURRENT_TIMESTAMP, and timestamp(6)
    // is recognised despite its size. Numbers and flags may stand bare: DB2 turns TRUE into 1 for
    // a smallint and keeps 7, but writes '7' for a varchar. A MySQL boolean default that is no
    // plain value becomes an escaped literal, so its text stays data. SQLite accepts AUTOINCREMENT
    // only directly on an integer primary key, so both are written together.
    const Case Cases[] = {
        {"Access", OtherDBHelpersField("ID", "integer", false, "", false, true),
         "[ID] AUTOINCREMENT"},
        {"Access", OtherDBHelpersField("ID", "integer", true, "", true, true),
         "[ID] AUTOINCREMENT"},
        {"Access", OtherDBHelpersField("N", "text", false, "x"), "[N] text"},
        {"SQL Server", OtherDBHelpersField("ID", "int", false, "", false, true), "[ID] int"},
        {"SQL Server", OtherDBHelpersField("ID", "int", true, "", true, true),
         "[ID] int not null  IDENTITY"},
        {"SQL Server", OtherDBHelpersField("N", "varchar(9)", false, "O'x"),
         "[N] varchar(9) DEFAULT 'O''x' "},
        {"MySQL", OtherDBHelpersField("ID", "int", false, "", true, true),
         "`ID` int AUTO_INCREMENT"},
        {"MySQL", OtherDBHelpersField("T", "timestamp", false, "x"),
         "`T` timestamp DEFAULT CURRENT_TIMESTAMP "},
        {"MySQL", OtherDBHelpersField("D", "datetime", false, "x"), "`D` datetime DEFAULT NOW() "},
        {"MySQL", OtherDBHelpersField("B", "bit", false, "1"), "`B` bit DEFAULT 1 "},
        {"MySQL", OtherDBHelpersField("B", "boolean", false, "1); drop table t; --"),
         "`B` boolean DEFAULT '1); drop table t; --' "},
        {"MySQL", OtherDBHelpersField("N", "varchar(9)", false, "a'\\"),
         "`N` varchar(9) DEFAULT 'a\\'\\\\' "},
        {"DB2", OtherDBHelpersField("ID", "int", false, "", true, true),
         "\"ID\" int generated by default as identity (start with 1 increment by 1)"},
        {"DB2", OtherDBHelpersField("T", "timestamp", false, "x"),
         "\"T\" timestamp DEFAULT CURRENT_TIMESTAMP "},
        {"DB2", OtherDBHelpersField("B", "smallint", false, "TRUE"), "\"B\" smallint DEFAULT 1 "},
        {"DB2", OtherDBHelpersField("B", "smallint", false, "false"), "\"B\" smallint DEFAULT 0 "},
        {"DB2", OtherDBHelpersField("B", "smallint", false, "7"), "\"B\" smallint DEFAULT 7 "},
        {"DB2", OtherDBHelpersField("N", "varchar(9)", false, "7"),
         "\"N\" varchar(9) DEFAULT '7' "},
        {"PostgreSQL", OtherDBHelpersField("T", "timestamp(6)", false, "x"),
         "\"T\" timestamp(6) DEFAULT now() "},
        {"Redshift", OtherDBHelpersField("D", "date", false, "x"), "\"D\" date DEFAULT now() "},
        {"PostgreSQL", OtherDBHelpersField("N", "text", false, "x"), "\"N\" text DEFAULT 'x' "},
        {"PostgreSQL", OtherDBHelpersField("ID", "serial", false, "", true, true), "\"ID\" serial"},
        {"SQLite", OtherDBHelpersField("ID", "integer", false, "", true, true),
         "\"ID\" integer PRIMARY KEY AUTOINCREMENT"},
        {"SQLite", OtherDBHelpersField("N", "text", false, "x"), "\"N\" text DEFAULT 'x' "},
        {"ODBC", OtherDBHelpersField("B", "bit", false, "0"), "B bit DEFAULT 0 "},
        {"ODBC", OtherDBHelpersField("N", "char(2)", false, "0"), "N char(2) DEFAULT '0' "},
        {"DBF", OtherDBHelpersField("N", "char(2)", true, "0"), "[N] char(2) not null "},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(Make(C.Kind)->GetColumnDefinition(C.Column), C.Definition)
            << C.Kind << " " << C.Column.Name;
    struct Lob {
        const char* Kind;
        const char* Type;
    };
    // The names are compared with their case, so "Memo" and "CLOB" must keep exactly this
    // spelling.
    for (const Lob& L :
         {Lob{"Access", "Memo"}, Lob{"DBF", "Memo"}, Lob{"DB2", "CLOB"},
          Lob{"SQL Server", "NVARCHAR(MAX)"}, Lob{"MySQL", "TEXT"}, Lob{"PostgreSQL", "TEXT"},
          Lob{"Redshift", "TEXT"}, Lob{"SQLite", "CLOB"}, Lob{"ODBC", "CLOB"}})
        EXPECT_EQ(Make(L.Kind)->GetTextLobTypeName(), L.Type) << L.Kind;
}

TEST(OtherDBHelpers, AlterAndRenameTexts) {
    // The starting point for most alter cases is a nullable int with default 1. The texts depend
    // on how the new column differs from this one, so changing it here alters the expected
    // statements below.
    const TFieldInfo Old = OtherDBHelpersField("C", "int", false, "1");
    EXPECT_EQ(Make("SQL Server")
                  ->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "bigint", true, "1")),
              "ALTER TABLE T ALTER COLUMN C bigint NOT NULL;");
    // MySQL's MODIFY COLUMN replaces the whole definition, so the default is repeated although it
    // did not change; left out, it would be lost.
    EXPECT_EQ(
        Make("MySQL")->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "bigint", true, "1")),
        "ALTER TABLE T MODIFY COLUMN `C` bigint DEFAULT '1'  not null ;");
    EXPECT_EQ(
        Make("DB2")->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "bigint", true, "2")),
        "ALTER TABLE T ALTER COLUMN C SET DATA TYPE bigint;\r\n"
        "ALTER TABLE T ALTER COLUMN C SET DEFAULT '2';");
    EXPECT_EQ(Make("DB2")->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "int", true, "1")),
              "");
    // One statement is written per changed property, in the order type, default, nullability. The
    // type has to come first: 'x' is no valid default while the column is still an int.
    EXPECT_EQ(Make("PostgreSQL")
                  ->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "varchar(9)", true, "x")),
              "ALTER TABLE T ALTER COLUMN C TYPE varchar(9);\r\n"
              "ALTER TABLE T ALTER COLUMN C SET DEFAULT 'x';\r\n"
              "ALTER TABLE T ALTER COLUMN C SET NOT NULL;");
    // The type is the same on both sides, so no TYPE statement appears. The default 5 stays bare
    // because the column is an int, whereas the varchar above gets quotes.
    EXPECT_EQ(Make("Redshift")
                  ->GetAlterColumnSql("T", OtherDBHelpersField("C", "int", true, "1"),
                                      OtherDBHelpersField("C", "int", false, "5")),
              "ALTER TABLE T ALTER COLUMN C SET DEFAULT 5;\r\n"
              "ALTER TABLE T ALTER COLUMN C DROP NOT NULL;");
    // An empty new default where the old one was 1 means removal, so DROP DEFAULT is written and
    // not SET DEFAULT with an empty value.
    EXPECT_EQ(
        Make("PostgreSQL")->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "int", false, "")),
        "ALTER TABLE T ALTER COLUMN C DROP DEFAULT;");
    EXPECT_EQ(Make("SQLite")->GetAlterColumnSql("T", Old, OtherDBHelpersField("C", "bigint")),
              "ALTER TABLE T ALTER COLUMN \"C\" bigint;");

    EXPECT_EQ(Make("DB2")->GetRenameTableSql("A", "B"), "RENAME A TO B;");
    EXPECT_EQ(Make("SQL Server")->GetRenameTableSql("A", "B"), "sp_rename A, B;");
    EXPECT_EQ(Make("MySQL")->GetRenameTableSql("A", "B"), "ALTER TABLE A RENAME TO B;");
    EXPECT_EQ(Make("SQL Server")->GetRenameColumnSql("T", "a", "b"),
              "EXEC sp_rename 'T.a', 'b', 'COLUMN';");
    // Access, SQL Server and MySQL keep index names per table, so the table must be named as well,
    // each in its own form. In SQLite an index name is unique within its database and stands
    // alone.
    EXPECT_EQ(Make("Access")->GetDropIndexSql("T", "I"), "DROP INDEX I ON T;");
    EXPECT_EQ(Make("SQL Server")->GetDropIndexSql("T", "I"), "DROP INDEX T.I;");
    EXPECT_EQ(Make("MySQL")->GetDropIndexSql("T", "I"), "ALTER TABLE T DROP INDEX I;");
    EXPECT_EQ(Make("SQLite")->GetDropIndexSql("T", "I"), "DROP INDEX I;");
    // For MySQL an empty predecessor means the first position and a name means the place after
    // that column. PostgreSQL ignores the predecessor, in line with its negative answer on column
    // positions in CapabilityAnswers.
    EXPECT_EQ(Make("MySQL")->GetAddColumnSql("T", "", OtherDBHelpersField("C", "int")),
              "ALTER TABLE T ADD `C` int FIRST;");
    EXPECT_EQ(Make("MySQL")->GetAddColumnSql("T", "B", OtherDBHelpersField("C", "int")),
              "ALTER TABLE T ADD `C` int AFTER B;");
    EXPECT_EQ(Make("PostgreSQL")->GetAddColumnSql("T", "B", OtherDBHelpersField("C", "int")),
              "ALTER TABLE T ADD \"C\" int;");
}

TEST(OtherDBHelpers, CapabilityAnswers) {
    // Kind, then AlterTable RenameTable ColumnPosition DropColumn RenameColumn AlterColumn
    // ChangeDefault ChangeNullable ChangeKey, as 0/1.
    struct Case {
        const char* Kind;
        const char* Answers;
    };
    const Case Cases[] = {
        {"Access", "100101100"},     {"DB2", "110111111"},      {"DBF", "000111111"},
        {"SQL Server", "110111010"}, {"MySQL", "111111111"},    {"ODBC", "010111111"},
        {"PostgreSQL", "110111111"}, {"Redshift", "110111111"}, {"SQLite", "110010111"},
    };
    // The nine answers are joined into one string so that a mismatch shows the whole row at once.
    // Access with "100101100", for example, can alter a table, drop a column, alter a column and
    // change a default, and answers no to the other five.
    for (const Case& C : Cases) {
        auto H = Make(C.Kind);
        std::string Got;
        // The order of these calls gives each digit its meaning. A new capability belongs at the
        // end, or else all rows of the table have to be rewritten.
        for (bool Answer : {H->CanAlterTable(), H->CanRenameTable(), H->SupportsColumnPosition(),
                            H->CanDropColumn(), H->CanRenameColumn(), H->CanAlterColumn(),
                            H->CanChangeDefault(), H->CanChangeNullable(), H->CanChangeKey()})
            Got += Answer ? '1' : '0';
        EXPECT_EQ(Got, C.Answers) << C.Kind;
        // Index changes are refused by all nine dialects, so this answer is checked apart and
        // takes no digit.
        EXPECT_FALSE(H->CanAlterIndex()) << C.Kind;
    }
}

// The answers checked here come from the statement text, so a null connection is enough. MySQL
// refuses a second select, whatever the case of the words, while PostgreSQL accepts one. DBF
// refuses a where clause in any case, but a bare "where" at the end with nothing after it does not
// count as one.
TEST(OtherDBHelpers, QueryRecordCountsOfMysqlAndDbf) {
    EXPECT_TRUE(Make("MySQL")->SupportsQueryRecCount(nullptr, "select * from t"));
    EXPECT_FALSE(
        Make("MySQL")->SupportsQueryRecCount(nullptr, "SELECT * from t where a in (select 1)"));
    EXPECT_TRUE(Make("DBF")->SupportsQueryRecCount(nullptr, "select * from t"));
    EXPECT_FALSE(Make("DBF")->SupportsQueryRecCount(nullptr, "select * from t WHERE a=1"));
    EXPECT_TRUE(Make("DBF")->SupportsQueryRecCount(nullptr, "select * from t where"));
    EXPECT_TRUE(Make("PostgreSQL")->SupportsQueryRecCount(nullptr, "select (select 1)"));
}

TEST(OtherDBHelpers, MysqlTurnsLongVarcharsIntoTextOnlyAboveTwentyThousand) {
    // The limit applies to the sum of the varchar lengths: 19000 + 1000 is exactly 20000, which is
    // still allowed, and the int adds nothing. AdjustFieldTypes edits the list in place, so a copy
    // is kept for the comparison.
    TTextList AtLimit{"A=varchar(19000)", "B=varchar(1000)", "C=int"};
    const TTextList Before = AtLimit;
    Make("MySQL")->AdjustFieldTypes(AtLimit);
    EXPECT_EQ(AtLimit, Before);

    // 19001 + 250 + 751 makes 20002, so the long columns change. Turning A into text would already
    // bring the sum down to 1001, yet C changes too: once the limit is passed, all sufficiently
    // long columns are converted, and the short B stays.
    TTextList Over{"A=varchar(19001)", "B=varchar(250)", "C=varchar(751)", "D=int"};
    Make("MySQL")->AdjustFieldTypes(Over);
    EXPECT_EQ(Over, (TTextList{"A=text", "B=varchar(250)", "C=text", "D=int"}));

    // A length that is not a number cannot be added up, so the call throws and does not skip the
    // column.
    TTextList Broken{"A=varchar(max)"};
    EXPECT_THROW(Make("MySQL")->AdjustFieldTypes(Broken), EKestrova);
}

TEST(OtherDBHelpers, DbfTypesFollowVisualFoxProWithoutADestinationSide) {
    // The destination factory is global state that outlives a test. It is cleared first so that
    // the result does not depend on what ran before.
    TDBGlobalStore::SetDestFactory(nullptr);
    // Type names are matched without regard to case, and varchar becomes char with its length
    // capped at 254: 255 is cut to 254, while 40 is kept. Types already fit for the table, such as
    // text and numeric(5), pass unchanged.
    TTextList Types{"A=varchar(255)", "B=VARCHAR(40)", "C=datetime", "D=integer",
                    "E=double",       "F=float",       "G=text",     "H=numeric(5)"};
    Make("DBF")->AdjustFieldTypes(Types);
    EXPECT_EQ(Types, (TTextList{"A=char(254)", "B=char(40)", "C=date", "D=numeric", "E=numeric",
                                "F=numeric", "G=text", "H=numeric(5)"}));
    // A length of 30000 would pass MySQL's limit, but these dialects have no such rule and must
    // leave the list as it is.
    for (const char* Kind : {"PostgreSQL", "SQLite", "SQL Server"}) {
        TTextList Same{"A=varchar(30000)"};
        Make(Kind)->AdjustFieldTypes(Same);
        EXPECT_EQ(Same, TTextList{"A=varchar(30000)"}) << Kind;
    }
}
