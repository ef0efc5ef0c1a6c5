// Guards the Oracle dialect's texts: quoting, qualifying, MERGE, ROWNUM, DEFAULT, MODIFY, RENAME.
#include "database/dialects/UOracleDBHelper.h"

#include "platform/base/Error.h"
#include "tables/UFieldInfo.h"
#include "tables/UIndexInfo.h"
#include "support/UTextList.h"

#include <gtest/gtest.h>

namespace {

// Checks SQL text and yes/no answers of the Oracle helper against exact strings, blanks and line
// ends included, so no server is needed. Each test makes its own helper and shares no state with
// the others; longer lists of cases run in a loop that names the failing case. Column cases are
// built here from name, type, not-null, default and key, and every other field stays as TFieldInfo
// sets it up. The default goes in just as a user would type it, so literals and bare words reach
// the helper unprepared.
TFieldInfo OracleField(const std::string& Name, const std::string& Type, bool NotNull = false,
                       const std::string& Default = "", bool PrimaryKey = false) {
    TFieldInfo Result;
    Result.Name = Name;
    Result.DataType = Type;
    Result.NotNull = NotNull;
    Result.DefaultValue = Default;
    Result.PrimaryKey = PrimaryKey;
    return Result;
}

} // namespace

// Text that as a whole is a quoted name, or a dotted chain with quoted parts, is kept; other text
// is wrapped and each quote inside it doubled. So A"B becomes "A""B". In the case with "EMP"
// followed by a semicolon, the start alone would pass as a quoted name, but the rest does not
// belong to it, so the whole text is wrapped and stays a single identifier.
TEST(TOracleDBHelper, QuoteNameWrapsOnceAndKeepsQuotesInside) {
    const TOracleDBHelper Helper;
    struct Case {
        const char* Name;
        const char* Quoted;
    };
    const Case Cases[] = {
        {"EMP", "\"EMP\""},
        {"my col", "\"my col\""},
        {"", "\"\""},
        // Already quoted names come back unchanged.
        {"\"EMP\"", "\"EMP\""},
        {"\"SCOTT\".\"EMP\"", "\"SCOTT\".\"EMP\""},
        {"SCOTT.\"Emp\"", "SCOTT.\"Emp\""},
        {"\"a\"\"b\"", "\"a\"\"b\""},
        // A quote that does not form a quoted name cannot end the name early.
        {"A\"B", "\"A\"\"B\""},
        {"x\" number, y \"z", "\"x\"\" number, y \"\"z\""},
        {"\"EMP\" ; drop table x", "\"\"\"EMP\"\" ; drop table x\""},
        {"\"open", "\"\"\"open\""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        EXPECT_EQ(Item.Quoted, Helper.QuoteName(Item.Name));
    }
}

// Both parts are trimmed before quoting, and a schema of blanks drops out together with its dot.
// Parts that come already quoted are not quoted a second time, so callers may pass either form.
TEST(TOracleDBHelper, QualifyNameQuotesBothParts) {
    const TOracleDBHelper Helper;
    EXPECT_EQ("\"SCOTT\".\"EMP\"", Helper.QualifyName("SCOTT", "EMP"));
    EXPECT_EQ("\"EMP\"", Helper.QualifyName("  ", " EMP "));
    EXPECT_EQ("\"SCOTT\".\"EMP\"", Helper.QualifyName("\"SCOTT\"", "\"EMP\""));
    EXPECT_EQ("\"SCOTT\",\"\",'',\"EMP\"",
              Helper.GetQuotedNameList(TTextList{"SCOTT", "\"\"", "", "EMP"}));
}

TEST(TOracleDBHelper, Answers) {
    const TOracleDBHelper Helper;
    EXPECT_EQ("TOracleDBHelper", Helper.ClassName());
    EXPECT_EQ("it''s", Helper.EscapeString("it's"));
    EXPECT_TRUE(Helper.UseTransaction());
    EXPECT_EQ(1000, Helper.GetCommitCount());
    // The placeholder is the name with a colon in front, whatever the type: neither DATE nor CLOB
    // adds a conversion here. A date conversion has to be part of the value text, as in the second
    // MERGE below.
    EXPECT_EQ(":p_A_0", Helper.GetParamExpr("p_A_0", "DATE"));
    EXPECT_EQ(":p_A_0", Helper.GetLobParamExpr("p_A_0", "CLOB"));
    EXPECT_EQ("sysdate", Helper.GetCurrentDateExpr());
    EXPECT_TRUE(Helper.SupportsStringToDate());
    EXPECT_EQ("CLOB", Helper.GetTextLobTypeName());
    EXPECT_EQ("", Helper.GetIdentityClause());
    EXPECT_FALSE(Helper.SupportsColumnPosition());
    EXPECT_FALSE(Helper.CanAlterIndex());
    // Eight answers joined in one check, which fails as soon as one of them turns false.
    EXPECT_TRUE(Helper.CanAlterTable() && Helper.CanRenameTable() && Helper.CanDropColumn() &&
                Helper.CanRenameColumn() && Helper.CanAlterColumn() && Helper.CanChangeDefault() &&
                Helper.CanChangeNullable() && Helper.CanChangeKey());
}

// Only ftTimeStamp gets to_timestamp, since an Oracle DATE, which to_date returns, holds no
// fractions of a second. ftOraTimeStamp gets no function, just like the text and number types.
TEST(TOracleDBHelper, StringToDateFunctionByFieldType) {
    const TOracleDBHelper Helper;
    const std::pair<TFieldType, const char*> Cases[] = {
        {TFieldType::ftDate, "to_date"},     {TFieldType::ftTime, "to_date"},
        {TFieldType::ftDateTime, "to_date"}, {TFieldType::ftTimeStamp, "to_timestamp"},
        {TFieldType::ftString, ""},          {TFieldType::ftInteger, ""},
        {TFieldType::ftFloat, ""},           {TFieldType::ftOraTimeStamp, ""},
    };
    for (const auto& [Type, Function] : Cases)
        EXPECT_EQ(Function, Helper.GetStringToDateFunction(Type)) << FieldTypeName(Type);
}

// Columns and values are paired by position, so both lists must have the same order. Names are
// quoted by the helper, while values go in as written, which lets a caller pass a whole to_date
// call.
TEST(TOracleDBHelper, MergeStatement) {
    const TOracleDBHelper Helper;
    // The key ID stands in the ON condition and in the insert list but not in the SET list,
    // because Oracle refuses to update a column that the ON clause uses. Its placeholder therefore
    // appears twice under one name. Selecting from dual gives exactly one source row, so one call
    // either updates or inserts.
    EXPECT_EQ("MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"ID\"=:p_ID_0)\r\n"
              "WHEN MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0,\"SAL\"=:p_SAL_0\r\n"
              "WHEN NOT MATCHED THEN INSERT (\"ID\",\"NAME\",\"SAL\")\r\n"
              "VALUES (:p_ID_0,:p_NAME_0,:p_SAL_0)",
              Helper.GetUpsertSql("SCOTT", "EMP", "ID", TTextList{"ID", "NAME", "SAL"},
                                  TTextList{":p_ID_0", ":p_NAME_0", ":p_SAL_0"}));
    // Key column last: the update list ends with the column before it.
    EXPECT_EQ("MERGE INTO \"EMP\" USING dual ON (\"ID\"=to_date(:p_ID_0,'yyyy-mm-dd'))\r\n"
              "WHEN MATCHED THEN UPDATE SET \"A\"=:a,\"B\"=:b\r\n"
              "WHEN NOT MATCHED THEN INSERT (\"A\",\"B\",\"ID\")\r\n"
              "VALUES (:a,:b,to_date(:p_ID_0,'yyyy-mm-dd'))",
              Helper.GetUpsertSql("", "EMP", "ID", TTextList{"A", "B", "ID"},
                                  TTextList{":a", ":b", "to_date(:p_ID_0,'yyyy-mm-dd')"}));
}

// With the key as the only column nothing is left to set, and an UPDATE without assignments is not
// valid SQL, so the WHEN MATCHED branch is left out. A row that exists already is then left as it
// is.
TEST(TOracleDBHelper, MergeOfAKeyOnlyRowOnlyInserts) {
    const TOracleDBHelper Helper;
    EXPECT_EQ("MERGE INTO \"T\" USING dual ON (\"ID\"=:id)\r\n"
              "WHEN NOT MATCHED THEN INSERT (\"ID\")\r\n"
              "VALUES (:id)",
              Helper.GetUpsertSql("", "T", "ID", TTextList{"ID"}, TTextList{":id"}));
    // The key must match a listed column in case too: "id" is not found among {"ID"}. Without a
    // match there is no value for the ON condition, so the call throws instead of returning a
    // statement.
    EXPECT_THROW((void)Helper.GetUpsertSql("", "T", "id", TTextList{"ID"}, TTextList{":id"}),
                 EKestrova);
}

// A plain statement gets the condition appended; one that contains "where" is wrapped as a
// subquery. Appending to "A=1 or B=2" would bind the limit to B=2 alone, as AND goes before OR,
// and rows with A=1 would come back unlimited.
TEST(TOracleDBHelper, LimitSqlAddsRownum) {
    const TOracleDBHelper Helper;
    EXPECT_EQ("select * from \"SCOTT\".\"EMP\" where ROWNUM <= 50",
              Helper.GetLimitSql("select * from \"SCOTT\".\"EMP\"", 50));
    // A statement with the letters "where" keeps its own condition intact.
    EXPECT_EQ("select * from (select * from T where A=1 or B=2) where ROWNUM <= 10",
              Helper.GetLimitSql("select * from T where A=1 or B=2", 10));
    // The letters count even inside a name: NOWHERE contains "where", so the statement is wrapped
    // although it has no condition. The extra level does not change which rows qualify.
    EXPECT_EQ("select * from (select * from \"NOWHERE\") where ROWNUM <= 5",
              Helper.GetLimitSql("select * from \"NOWHERE\"", 5));
    // The search for the letters ignores case.
    EXPECT_EQ("select * from (SELECT * FROM T WHERE X=1) where ROWNUM <= 1",
              Helper.GetLimitSql("SELECT * FROM T WHERE X=1", 1));
}

// Counting is refused when pivot or unpivot, in any case, follows a blank or a line break. In
// colpivot a letter comes before the word and in t.unpivoted a dot, so both are allowed.
TEST(TOracleDBHelper, QueryRecCountRefusesPivotQueries) {
    const TOracleDBHelper Helper;
    const std::pair<const char*, bool> Cases[] = {
        {"select * from t", true},
        {"select * from t PIVOT (sum(x) for y in (1, 2))", false},
        {"select * from t Unpivot (x for y in (a, b))", false},
        {"select * from t\npivot (sum(x) for y in (1))", false},
        // The test reads the text only: a column whose name starts with pivot after a blank counts.
        {"select pivot_total from t", false},
        {"select colpivot from t", true},
        {"select t.unpivoted from t", true},
    };
    // The first argument is null because these answers depend on the statement's text alone.
    for (const auto& [Sql, Allowed] : Cases)
        EXPECT_EQ(Allowed, Helper.SupportsQueryRecCount(nullptr, Sql)) << Sql;
}

// The clause has a blank at each end, so it can be joined to a column definition as it is. The
// column type decides whether the value becomes a typed date, a bare number or a quoted literal.
TEST(TOracleDBHelper, DefaultClauseByColumnType) {
    const TOracleDBHelper Helper;
    struct Case {
        const char* Type;
        const char* Default;
        const char* Clause;
    };
    // A date without a time becomes a DATE literal; with a time it needs TO_DATE, as that literal
    // has no time part, and missing digits are filled in: 2020-1-2 7:05 gives 2020-01-02 07:05:00.
    // The text 'a'b' is not one literal, because its middle quote is not doubled, so all three
    // quotes are doubled and a new pair is put around them.
    const Case Cases[] = {
        // A date or time stamp gets the value typed; the current time only when chosen.
        {"date", "2020-01-01", " DEFAULT DATE '2020-01-01' "},
        {"date", "2020-1-2 7:05",
         " DEFAULT TO_DATE('2020-01-02 07:05:00','YYYY-MM-DD HH24:MI:SS') "},
        {"date", "'2020-01-01 10:00:00'",
         " DEFAULT TO_DATE('2020-01-01 10:00:00','YYYY-MM-DD HH24:MI:SS') "},
        {"date", "sysdate", " DEFAULT sysdate "},
        {"DATE", "SYSDATE", " DEFAULT SYSDATE "},
        {"date", "to_date('2020-01-01','YYYY-MM-DD')",
         " DEFAULT to_date('2020-01-01','YYYY-MM-DD') "},
        {"timestamp(6)", "2020-01-01 10:00:00.25", " DEFAULT TIMESTAMP '2020-01-01 10:00:00.25' "},
        {"timestamp", "2020-01-01", " DEFAULT TIMESTAMP '2020-01-01 00:00:00' "},
        {"timestamp with time zone", "systimestamp", " DEFAULT systimestamp "},
        {"timestamp(6)", "current_timestamp(3)", " DEFAULT current_timestamp(3) "},
        {"number(1)", "TRUE", " DEFAULT 1 "},
        {"number(1)", "false", " DEFAULT 0 "},
        {"number(1)", "5", " DEFAULT 5 "},
        {"number(1)", "-1", " DEFAULT -1 "},
        // Only numbers go in bare; other text stays inside a literal.
        {"number(1)", "1); drop table x; --", " DEFAULT '1); drop table x; --' "},
        {"number(10)", "5", " DEFAULT '5' "},
        {"varchar2(20)", "n/a", " DEFAULT 'n/a' "},
        {"varchar2(20)", "it's", " DEFAULT 'it''s' "},
        // The type comparison of number(1) is exact.
        {"NUMBER(1)", "true", " DEFAULT 'true' "},
        // A default already written as one literal is that literal, not quoted again.
        {"varchar2(20)", "'ab'", " DEFAULT 'ab' "},
        {"varchar2(20)", " 'it''s' ", " DEFAULT 'it''s' "},
        {"varchar2(20)", "''", " DEFAULT '' "},
        {"varchar2(20)", "'a'b'", " DEFAULT '''a''b''' "},
        {"varchar2(20)", "'a' || 'b'", " DEFAULT '''a'' || ''b''' "},
        {"varchar2(20)", "'a'); drop table x; --'", " DEFAULT '''a''); drop table x; --''' "},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.Type) + " / " + Item.Default);
        EXPECT_EQ(Item.Clause,
                  Helper.GetDefaultClause(OracleField("C", Item.Type, false, Item.Default)));
    }
    // Nothing else stands in for a date that does not read as one.
    for (const char* Default : {"today", "2020-01-01'); drop table x; --", "x"}) {
        SCOPED_TRACE(Default);
        // Caught by hand rather than with EXPECT_THROW, because the message is compared too: it
        // must repeat the default as typed and name the column.
        try {
            Helper.GetDefaultClause(OracleField("HIRED", "date", false, Default));
            // Reached only when the call returns instead of throwing.
            ADD_FAILURE() << "taken";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      std::string("The default \"") + Default +
                          "\" of column HIRED is not a date: type it as yyyy-mm-dd or yyyy-mm-dd "
                          "hh24:mi:ss, or sysdate.");
        }
    }
}

TEST(TOracleDBHelper, ColumnDefinitionsAndAddColumn) {
    const TOracleDBHelper Helper;
    // The two blanks before "not null" are the end of the default clause and the start of the null
    // clause.
    EXPECT_EQ("\"NAME\" varchar2(20) DEFAULT 'x'  not null ",
              Helper.GetColumnDefinition(OracleField("NAME", "varchar2(20)", true, "x")));
    // The table name goes in as passed, so the caller quotes it. The second argument, another
    // column's name, leaves no trace in the text, in line with SupportsColumnPosition being false.
    EXPECT_EQ("ALTER TABLE \"EMP\" ADD \"HIRED\" date DEFAULT DATE '2020-01-01' ;",
              Helper.GetAddColumnSql("\"EMP\"", "NAME",
                                     OracleField("HIRED", "date", false, "2020-01-01")));
}

// These texts take their names as given and add no quotes, so a name that needs them must arrive
// quoted.
TEST(TOracleDBHelper, RenameAndDropTexts) {
    const TOracleDBHelper Helper;
    EXPECT_EQ("RENAME EMP TO EMP2;", Helper.GetRenameTableSql("EMP", "EMP2"));
    EXPECT_EQ("ALTER TABLE EMP RENAME COLUMN A TO B;", Helper.GetRenameColumnSql("EMP", "A", "B"));
    EXPECT_EQ("ALTER TABLE EMP DROP COLUMN A;", Helper.GetDropColumnSql("EMP", "A"));
    // The table is not mentioned: Oracle drops an index by its own name.
    EXPECT_EQ("DROP INDEX IX_EMP;", Helper.GetDropIndexSql("EMP", "IX_EMP"));
    TIndexInfo Index;
    Index.Name = "IX_EMP";
    Index.IndexType = "NON_UNIQUE";
    Index.ColumnList = "\"A\",\"B\"";
    // NON_UNIQUE puts no keyword between CREATE and INDEX, which leaves two blanks. ColumnList is
    // copied between the parentheses, so its names must be quoted and separated beforehand.
    EXPECT_EQ("CREATE  INDEX IX_EMP ON \"EMP\" (\"A\",\"B\");",
              Helper.GetCreateIndexSql("\"EMP\"", Index));
}

// Old and new column are compared, and the differing parts follow in the order type, default, null
// rule. Leaving out the unchanged ones matters: Oracle raises an error when NOT NULL is set on a
// column that already has it.
TEST(TOracleDBHelper, ModifyColumnCarriesOnlyWhatChanged) {
    const TOracleDBHelper Helper;
    struct Case {
        const char* Title;
        TFieldInfo Old;
        TFieldInfo New;
        const char* Sql;
    };
    // A change of the key flag alone still states the type, so the MODIFY is not left without
    // content. A removed default is written as DEFAULT NULL. Unlike in the column definitions
    // above, a plain name such as C stays unquoted here.
    const Case Cases[] = {
        {"to nullable", OracleField("C", "varchar2(10)", true),
         OracleField("C", "varchar2(10)", false), "ALTER TABLE EMP MODIFY (C NULL);"},
        {"to not null", OracleField("C", "varchar2(10)", false),
         OracleField("C", "varchar2(10)", true), "ALTER TABLE EMP MODIFY (C NOT NULL);"},
        {"key only", OracleField("C", "varchar2(10)"),
         OracleField("C", "varchar2(10)", false, "", true),
         "ALTER TABLE EMP MODIFY (C varchar2(10));"},
        {"type", OracleField("C", "varchar2(10)"), OracleField("C", "varchar2(20)"),
         "ALTER TABLE EMP MODIFY (C varchar2(20));"},
        {"default", OracleField("C", "varchar2(10)"),
         OracleField("C", "varchar2(10)", false, "abc"),
         "ALTER TABLE EMP MODIFY (C DEFAULT 'abc');"},
        {"default dropped", OracleField("C", "varchar2(10)", false, "abc"),
         OracleField("C", "varchar2(10)"), "ALTER TABLE EMP MODIFY (C DEFAULT NULL);"},
        {"default and not null", OracleField("C", "number"), OracleField("C", "number", true, "0"),
         "ALTER TABLE EMP MODIFY (C DEFAULT '0' NOT NULL);"},
        {"default with a quote", OracleField("C", "varchar2(10)"),
         OracleField("C", "varchar2(10)", false, "it's"),
         "ALTER TABLE EMP MODIFY (C DEFAULT 'it''s');"},
        // A name that is no plain identifier is quoted so it stays one name.
        {"odd name", OracleField("my col", "number"), OracleField("my col", "number", true),
         "ALTER TABLE EMP MODIFY (\"my col\" NOT NULL);"},
        // A default alone leaves the type unsaid.
        {"default of an nchar", OracleField("NC", "nchar(2)"),
         OracleField("NC", "nchar(2)", false, "zz"), "ALTER TABLE EMP MODIFY (NC DEFAULT 'zz');"},
        {"type and default", OracleField("C", "varchar2(10)"),
         OracleField("C", "varchar2(20)", false, "x"),
         "ALTER TABLE EMP MODIFY (C varchar2(20) DEFAULT 'x');"},
        {"default written as a literal", OracleField("C", "varchar2(10)"),
         OracleField("C", "varchar2(10)", false, "'ab'"),
         "ALTER TABLE EMP MODIFY (C DEFAULT 'ab');"},
        {"date default dropped", OracleField("D", "date", false, "2024-01-01"),
         OracleField("D", "date"), "ALTER TABLE EMP MODIFY (D DEFAULT NULL);"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Title);
        EXPECT_EQ(Item.Sql, Helper.GetAlterColumnSql("EMP", Item.Old, Item.New));
    }
}
