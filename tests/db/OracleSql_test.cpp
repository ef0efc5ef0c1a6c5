// Guards the rewriting of Oracle SQL into the stand-in server's dialect (no server needed).
#include "platform/db/OracleSql.h"

#include "platform/db/DbError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using db::OracleStatementKind;
using db::RewriteOracleSql;

namespace {

// Holds one input and the exact text expected for it. The comparison covers the whole string, so
// spaces, line breaks and letter case in Server matter as much as the words.
struct RewriteCase {
    const char* Oracle;
    const char* Server;
};

// Runs each pair through its own RewriteOracleSql call, so numbering of binds and generated names
// starts afresh per case. EXPECT_EQ rather than an ASSERT lets the remaining cases run after a
// mismatch.
void ExpectRewrites(const std::vector<RewriteCase>& Cases) {
    for (const RewriteCase& Case : Cases) {
        // All cases fail on the same source line, so the trace is what tells which Oracle
        // statement was being rewritten.
        SCOPED_TRACE(Case.Oracle);
        EXPECT_EQ(RewriteOracleSql(Case.Oracle).ServerSql, Case.Server);
    }
}

// Expects one particular failure: error code ORA-03001 and a two-line message that ends in Reason.
// Callers pass only that tail, because the first line and the "not supported" lead-in are the same
// for each refused construct.
void ExpectUnsupported(const char* Sql, const char* Reason) {
    SCOPED_TRACE(Sql);
    try {
        // The result is dropped because only the throw matters. If the call returns, ADD_FAILURE
        // marks the test failed; without it a statement that was quietly accepted would pass. An
        // exception of another type leaves this helper and is reported by the test framework.
        RewriteOracleSql(Sql);
        ADD_FAILURE() << "no error";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.Code, "ORA-03001");
        EXPECT_EQ(std::string(Error.what()),
                  std::string("ORA-03001: unimplemented feature\nnot supported by this server: ") +
                      Reason);
    }
}

} // namespace

// Unquoted names come out in upper case and in double quotes, since Oracle folds bare names to
// upper case while PostgreSQL folds them to lower. String literals are left alone:
// TABLE_NAME='emp' becomes "TABLE_NAME"='emp', with the literal still in lower case. DUAL turns
// into a one-row subquery that keeps DUAL as its alias, and the doubled spaces of the input
// survive.
TEST(OracleSqlRewrite, CatalogueQueriesOfTheDictionaryKeepLiteralsAndQuoteNames) {
    ExpectRewrites({
        {"select username from sys.all_users  union all  select 'PUBLIC' username from dual  order "
         "by 1",
         "select \"USERNAME\" from \"SYS\".\"ALL_USERS\"  union all  select 'PUBLIC' \"USERNAME\" "
         "from (SELECT 'X' AS \"DUMMY\") \"DUAL\"  order by 1"},
        {"select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual",
         "select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') \"CURRENT_SCHEMA\" from (SELECT 'X' AS "
         "\"DUMMY\") \"DUAL\""},
        {"SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='emp'  and "
         "OWNER='SCOTT'  order by COLUMN_ID",
         "SELECT \"COLUMN_NAME\",\"DATA_TYPE\" FROM \"ALL_TAB_COLUMNS\" WHERE \"TABLE_NAME\"='emp' "
         " and \"OWNER\"='SCOTT'  order by \"COLUMN_ID\""},
        {"SELECT c.column_name, i.index_name FROM user_ind_columns c, user_indexes i where "
         "c.index_name=i.index_name",
         "SELECT \"C\".\"COLUMN_NAME\", \"I\".\"INDEX_NAME\" FROM \"USER_IND_COLUMNS\" \"C\", "
         "\"USER_INDEXES\" \"I\" where \"C\".\"INDEX_NAME\"=\"I\".\"INDEX_NAME\""},
    });
}

// A selected expression without an alias gets one that spells the Oracle heading: upper case, with
// blanks outside literals removed. So extract(year from d) is labelled "EXTRACT(YEARFROMD)", while
// a plain column such as x needs no label. The same word can be a name or a keyword by position:
// year and timestamp are quoted as columns, but year stays bare inside extract, and timestamp
// before a literal starts a typed literal.
TEST(OracleSqlRewrite, IdentifiersFoldButQuotedNamesCommentsKeywordsAndFunctionsStay) {
    // For a zoned TIMESTAMP literal the format mask follows the literal's own shape. '2024-06-01
    // 12:00:00 +05:30' has seconds and an offset, so its mask ends in HH24:MI:SS TZH:TZM;
    // '2024-06-01 12:00 UTC' has neither, so its mask ends in HH24:MI TZR. The literal without a
    // zone stays a plain timestamp literal. CONSTRAINTS and DEFERRED are left bare only in a SET
    // CONSTRAINTS statement; selected from a table they are quoted like other columns.
    ExpectRewrites({
        {"select t.*, \"Mixed\".Col, count(*) from t join \"Mixed\" on t.id = \"Mixed\".id -- keep "
         "me",
         "select \"T\".*, \"Mixed\".\"COL\", count(*) AS \"COUNT(*)\" from \"T\" join \"Mixed\" on "
         "\"T\".\"ID\" = \"Mixed\".\"ID\" -- keep me"},
        {"select key, name, value, type, year, timestamp /* a, b */ from data",
         "select \"KEY\", \"NAME\", \"VALUE\", \"TYPE\", \"YEAR\", \"TIMESTAMP\" /* a, b */ from "
         "\"DATA\""},
        // A TIMESTAMP literal naming a zone is one with a time zone.
        {"select timestamp '2024-06-01 12:00:00 +05:30', timestamp '2024-06-01 12:00 UTC', "
         "timestamp '2024-06-01 12:00:00.5' from dual",
         "select \"SYS\".to_timestamp_tz('2024-06-01 12:00:00 +05:30', 'YYYY-MM-DD HH24:MI:SS "
         "TZH:TZM') AS \"TIMESTAMP'2024-06-01 12:00:00 +05:30'\", "
         "\"SYS\".to_timestamp_tz('2024-06-01 12:00 UTC', 'YYYY-MM-DD HH24:MI TZR') AS "
         "\"TIMESTAMP'2024-06-01 12:00 UTC'\", timestamp '2024-06-01 12:00:00.5' AS "
         "\"TIMESTAMP'2024-06-01 12:00:00.5'\" from (SELECT 'X' AS \"DUMMY\") \"DUAL\""},
        {"select extract(year from d), interval '1' day, timestamp '2020-01-01 00:00:00' from t",
         "select extract(year from \"D\") AS \"EXTRACT(YEARFROMD)\", \"SYS\".ora_interval( '1' , "
         "'DAY', 2, NULL, 6) AS \"INTERVAL'1'DAY\", timestamp '2020-01-01 00:00:00' AS "
         "\"TIMESTAMP'2020-01-01 "
         "00:00:00'\" from \"T\""},
        {"insert into emp (id, name) values (1, 'it''s')",
         "insert into \"EMP\" (\"ID\", \"NAME\") values (1, 'it''s')"},
        {"with q (a, b) as (select 1, 2 from dual), r as (select * from q) select * from r",
         "with \"Q\" (\"A\", \"B\") as (select 1 AS \"1\", 2 AS \"2\" from (SELECT 'X' AS "
         "\"DUMMY\") \"DUAL\"), \"R\" as (select * from \"Q\") select * from \"R\""},
        {"select x from t left outer join u on u.id = t.id order by x nulls first",
         "select \"X\" from \"T\" left outer join \"U\" on \"U\".\"ID\" = \"T\".\"ID\" order by "
         "\"X\" nulls first"},
        {"select dbms_lob.getlength(c), listagg(n, ',') within group (order by n) from t",
         "select dbms_lob.getlength(\"C\") AS \"DBMS_LOB.GETLENGTH(C)\", listagg(\"N\", ',') "
         "within group (order by \"N\") AS \"LISTAGG(N,',')WITHINGROUP(ORDERBYN)\" from \"T\""},
        // Keys checked at each row, not at the commit.
        {"SET CONSTRAINTS ALL IMMEDIATE", "SET CONSTRAINTS ALL IMMEDIATE"},
        {"set constraints all deferred", "set constraints all deferred"},
        // A list of checks, as written: the names are the server's own.
        {"SET CONSTRAINTS \"S\".\"keeps_sum\", \"S\".\"T_MGR_fkey\" DEFERRED",
         "SET CONSTRAINTS \"S\".\"keeps_sum\", \"S\".\"T_MGR_fkey\" DEFERRED"},
        {"select constraints, deferred from t", "select \"CONSTRAINTS\", \"DEFERRED\" from \"T\""},
    });
}

// Numbers are handed out in order of first appearance, and a later use of the same name takes the
// number it already has. In the MERGE, :p_ID_0 and :p_NAME_0 each occur twice, yet the server text
// needs just $1 and $2.
TEST(OracleSqlRewrite, NamedBindsBecomeNumberedAndRepeatsShareANumber) {
    db::OracleStatement Statement =
        RewriteOracleSql("MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"ID\"=:p_ID_0)\r\nWHEN "
                         "MATCHED THEN UPDATE SET \"NAME\"=:p_NAME_0\r\nWHEN NOT MATCHED THEN "
                         "INSERT (\"ID\",\"NAME\")\r\nVALUES (:p_ID_0,:p_NAME_0)");
    EXPECT_EQ(Statement.ServerSql,
              "MERGE INTO \"SCOTT\".\"EMP\" USING (SELECT 'X' AS \"DUMMY\") \"DUAL\" ON "
              "(\"ID\"=$1)\r\nWHEN MATCHED THEN UPDATE SET \"NAME\"=$2\r\nWHEN NOT MATCHED THEN "
              "INSERT (\"ID\",\"NAME\")\r\nVALUES ($1,$2)");
    // ParamNames has one entry per number, in number order: index 0 names $1, index 1 names $2. A
    // caller that supplies values by position depends on this order.
    EXPECT_EQ(Statement.ParamNames, (std::vector<std::string>{"p_ID_0", "p_NAME_0"}));
    EXPECT_EQ(Statement.Kind, OracleStatementKind::Dml);

    // Bind names match without regard to case, so :a and :A share $1. The bind :1 is a name like
    // the others, not a position, and gets $3 as the third distinct one. A colon in a :: cast, in
    // the literal ':no' or in the comment starts no bind.
    db::OracleStatement Mixed =
        RewriteOracleSql("select :a, :B, :A, :1, x::text from t where s = ':no' -- :c");
    EXPECT_EQ(Mixed.ServerSql, "select $1 AS \":A\", $2 AS \":B\", $1 AS \":A\", $3 AS \":1\", "
                               "\"X\"::text AS \"X::TEXT\" from \"T\" where \"S\" = ':no' -- :c");
    // The spelling of the first occurrence is the one kept, hence "a" although :A follows, and "B"
    // in upper case.
    EXPECT_EQ(Mixed.ParamNames, (std::vector<std::string>{"a", "B", "1"}));
    // FindBindNames lists names by the same rules without rewriting. The :MI inside the quoted
    // date format and the :x in the comment are skipped, and :P_a_0 repeats :p_A_0, which leaves
    // two names.
    EXPECT_EQ(db::FindBindNames(
                  "insert into t values (:p_A_0, to_date(:p_B_0,'HH24:MI'), :P_a_0) /* :x */"),
              (std::vector<std::string>{"p_A_0", "p_B_0"}));
}

// The ROWNUM condition is taken out of WHERE together with its AND, and WHERE itself goes when
// nothing else is left. The bound moves into a LIMIT of the same query block, so nested queries
// each carry their own. FOR UPDATE stays behind the LIMIT. A limited branch of a UNION is put in
// parentheses, because a bare LIMIT there could not belong to that branch alone.
TEST(OracleSqlRewrite, RownumConditionsBecomeLimits) {
    // The comparison decides the count. rownum < 3 lets two rows through, so LIMIT 2; rownum = 1
    // gives LIMIT 1. rownum = 2 gives LIMIT 0, because Oracle counts only rows that pass: the
    // first candidate is always number 1, fails the test, and no row ever becomes number 2. With
    // the operands swapped, 10 >= rownum is read as rownum <= 10. A bind is passed on as LIMIT $1.
    ExpectRewrites({
        {"select * from \"SCOTT\".\"EMP\" where ROWNUM <= 50",
         "select * from \"SCOTT\".\"EMP\" LIMIT 50"},
        {"select * from emp where id > 5 and ROWNUM <= 50 order by id",
         "select * from \"EMP\" where \"ID\" > 5 order by \"ID\" LIMIT 50"},
        {"select * from emp where ROWNUM <= 5 and id > 3",
         "select * from \"EMP\" where \"ID\" > 3 LIMIT 5"},
        {"select * from emp where rownum < 3", "select * from \"EMP\" LIMIT 2"},
        {"select * from emp where rownum = 1", "select * from \"EMP\" LIMIT 1"},
        {"select * from emp where rownum = 2", "select * from \"EMP\" LIMIT 0"},
        {"select * from emp where 10 >= rownum", "select * from \"EMP\" LIMIT 10"},
        {"select * from emp where rownum <= :n", "select * from \"EMP\" LIMIT $1"},
        {"select * from (select * from emp where rownum < 3) a where rownum <= 1",
         "select * from (select * from \"EMP\" LIMIT 2) \"A\" LIMIT 1"},
        {"select a from t where rownum <= 2 union all select b from u",
         "(select \"A\" from \"T\" LIMIT 2) union all select \"B\" from \"U\""},
        {"select 1 from dual where exists (select 1 from emp where rownum = 1)",
         "select 1 AS \"1\" from (SELECT 'X' AS \"DUMMY\") \"DUAL\" where exists (select 1 AS "
         "\"1\" from \"EMP\" LIMIT 1)"},
        {"select * from emp where rownum <= 3 for update",
         "select * from \"EMP\" LIMIT 3 for update"},
        {"select * from (select id from emp order by id desc) where rownum <= 2",
         "select * from (select \"ID\" from \"EMP\" order by \"ID\" desc) \"KESTROVA_SUBQUERY_1\" "
         "LIMIT 2"},
    });
    // As a selected value ROWNUM numbers the rows, which a LIMIT cannot express, so the statement
    // is refused instead of being run with another meaning.
    ExpectUnsupported("select rownum, x from t", "ROWNUM other than in a condition ROWNUM <= n");
    // With OR, rows where a = 1 would qualify beyond the fifth, so no single LIMIT gives the same
    // result.
    ExpectUnsupported("select * from t where a = 1 or rownum <= 5", "ROWNUM in an OR condition");
    // PostgreSQL's DELETE takes no LIMIT clause, so there is no place to move the bound to.
    ExpectUnsupported("delete from t where rownum <= 5", "ROWNUM in DELETE");
}

// Functions and literals are replaced, but the generated labels still use the Oracle wording:
// sysdate - 1 becomes a cast of statement_timestamp() labelled "SYSDATE-1". The quoting forms
// q'[it's]' and N'x' end up as ordinary literals, 'it''s' and 'x'. Clauses with no counterpart,
// such as REUSE STORAGE, are dropped, as is a closing semicolon.
TEST(OracleSqlRewrite, OracleOnlyFormsAreTranslated) {
    // Only unnamed subqueries in FROM use up a generated number. Of the three in the join case the
    // middle one is already called b, so the others get 1 and 2, and a subquery after IN gets no
    // name. In -0d the minus stays outside the cast: PostgreSQL applies :: first, so the zero is
    // already floating point when it is negated and can keep its sign.
    ExpectRewrites({
        {"select sysdate - 1, trunc(sysdate), systimestamp, current_date from dual",
         "select CAST(statement_timestamp() AS oracle.date) - 1 AS \"SYSDATE-1\", "
         "trunc(CAST(statement_timestamp() AS oracle.date)) AS \"TRUNC(SYSDATE)\", "
         "statement_timestamp() AS \"SYSTIMESTAMP\", CAST(statement_timestamp() AS oracle.date) AS "
         "\"CURRENT_DATE\" from (SELECT 'X' AS \"DUMMY\") \"DUAL\""},
        {"select * from a minus select * from b", "select * from \"A\" EXCEPT select * from \"B\""},
        {"select 1 from sys.dual d", "select 1 AS \"1\" from (SELECT 'X' AS \"DUMMY\") \"D\""},
        // Oracle stores '' as NULL; a concatenation with '' keeps its empty text.
        {"update t set a = '', b = nvl(c, '') || '' where d = q'[it's]' and e = N'x'",
         "update \"T\" set \"A\" = NULL, \"B\" = nvl(\"C\", NULL) OPERATOR(\"SYS\".||) '' where "
         "\"D\" = 'it''s' and "
         "\"E\" = 'x'"},
        {"select cast(x as varchar2(10)), cast(y as date), cast(z as number(5,2)) from t",
         "select cast(\"X\" as oracle.varchar2(10)) AS \"CAST(XASVARCHAR2(10))\", cast(\"Y\" as "
         "oracle.date) AS \"CAST(YASDATE)\", cast(\"Z\" as numeric(5,2)) AS "
         "\"CAST(ZASNUMBER(5,2))\" from \"T\""},
        {"truncate table \"SCOTT\".\"EMP\" reuse storage", "truncate table \"SCOTT\".\"EMP\""},
        {"select count(1) from (select * from \"SCOTT\".\"EMP\") a",
         "select count(1) AS \"COUNT(1)\" from (select * from \"SCOTT\".\"EMP\") \"A\""},
        {"delete from emp;", "delete from \"EMP\""},
        // Subqueries in FROM get the name the server asks for.
        {"select * from (select 1 from dual), (select 2 from dual) b join (select 3 x from dual) "
         "on 1=1",
         "select * from (select 1 AS \"1\" from (SELECT 'X' AS \"DUMMY\") \"DUAL\") "
         "\"KESTROVA_SUBQUERY_1\", (select 2 AS \"2\" from (SELECT 'X' AS \"DUMMY\") \"DUAL\") "
         "\"B\" join (select 3 \"X\" from (SELECT 'X' AS \"DUMMY\") \"DUAL\") "
         "\"KESTROVA_SUBQUERY_2\" on 1=1"},
        {"select * from t where a in (select b from u)",
         "select * from \"T\" where \"A\" in (select \"B\" from \"U\")"},
        // Binary floating-point literals; a word after the digits stays a word.
        {"insert into t values (-0d, 1.5D, 2f, 3e2d, 4 days)",
         "insert into \"T\" values (-0::float8, 1.5::float8, 2::float4, 3e2::float8, 4 \"DAYS\")"},
    });
}

// NUMBER with digits maps to numeric, with the missing parts filled in: number(9) gives
// numeric(9,0), number(*,2) gives numeric(38,2), and integer gives numeric(38,0). NUMBER without
// digits maps to the separate type "SYS".number. A length in CHAR units picks varchar(30) instead
// of oracle.varchar2. Storage clauses such as TABLESPACE and PCTFREE are left out.
TEST(OracleSqlRewrite, CreateTableMapsEveryOracleTypeToTheCompatibilityTypes) {
    // When something must be noted, the statement is wrapped in a DO block. CREATE TABLE runs
    // first, because the cast to regclass in the notes can resolve only a table that exists.
    // Inside EXECUTE each quote is doubled, so default 'a' appears as ''a''; the note gets
    // '''a''', which is the text 'a' with its quotes. The column uses the translated default while
    // the note keeps the Oracle one, as with systimestamp.
    ExpectRewrites({
        {"create table \"SCOTT\".\"ALLTYPES\" (\r\n\"A\" varchar2(255),\r\n\"B\" "
         "nvarchar2(255),\r\n\"C\" number(10,2),\r\n\"D\" number,\r\n\"E\" date,\r\n\"F\" "
         "timestamp,\r\n\"G\" timestamp with time zone,\r\n\"H\" timestamp with local time "
         "zone,\r\n\"I\" clob,\r\n\"J\" nclob,\r\n\"K\" blob,\r\n\"L\" raw(2000),\r\n\"M\" "
         "long,\r\n\"N\" char(255),\r\n\"O\" binary_float,\r\n\"P\" binary_double,\r\n\"Q\" long "
         "raw,\r\nCONSTRAINT pk_alltypes PRIMARY KEY(\"A\"))",
         "create table \"SCOTT\".\"ALLTYPES\" (\r\n\"A\" oracle.varchar2(255),\r\n\"B\" "
         "oracle.nvarchar2(255),\r\n\"C\" numeric(10,2),\r\n\"D\" \"SYS\".number,\r\n\"E\" "
         "oracle.date,\r\n\"F\" timestamp(6),\r\n\"G\" \"SYS\".timestamp_tz(6),\r\n\"H\" "
         "\"SYS\".timestamp_ltz,\r\n\"I\" \"SYS\".clob,\r\n\"J\" \"SYS\".nclob,\r\n\"K\" "
         "\"SYS\".blob,\r\n\"L\" \"SYS\".raw,\r\n\"M\" \"SYS\".long,\r\n\"N\" char(255),\r\n\"O\" "
         "real,\r\n\"P\" double precision,\r\n\"Q\" \"SYS\".long_raw,\r\nCONSTRAINT "
         "\"PK_ALLTYPES\" PRIMARY KEY(\"A\"))"},
        {"create table t2 (x varchar2(30 char) default 'a' not null, z number(*,2), w timestamp(3) "
         "default systimestamp, v date default sysdate, n number(9) primary key) tablespace users "
         "pctfree 10 nologging",
         // The declared type where the server's stands for several, and each default as written,
         // noted once the table is there.
         "DO $kestrova$BEGIN EXECUTE 'create table \"T2\" (\"X\" varchar(30) default ''a'' not "
         "null, \"Z\" numeric(38,2), \"W\" timestamp(3) default statement_timestamp(), \"V\" "
         "oracle.date default CAST(statement_timestamp() AS oracle.date), \"N\" numeric(9,0) "
         "primary key)'; PERFORM \"SYS\".ora_note_default('\"T2\"'::regclass, 'X', '''a'''); "
         "PERFORM \"SYS\".ora_note_type('\"T2\"'::regclass, 'Z', 'NUMBER', 22, NULL, 2, 0, NULL); "
         "PERFORM \"SYS\".ora_note_default('\"T2\"'::regclass, 'W', 'systimestamp'); PERFORM "
         "\"SYS\".ora_note_default('\"T2\"'::regclass, 'V', 'sysdate'); END$kestrova$"},
        {"create table t3 (id integer references other(id), f float, b bfile)",
         "DO $kestrova$BEGIN EXECUTE 'create table \"T3\" (\"ID\" numeric(38,0) references "
         "\"OTHER\"(\"ID\"), \"F\" \"SYS\".number, \"B\" \"SYS\".bfile)'; PERFORM "
         "\"SYS\".ora_note_type('\"T3\"'::regclass, 'ID', 'NUMBER', 22, NULL, 0, 0, NULL); PERFORM "
         "\"SYS\".ora_note_type('\"T3\"'::regclass, 'F', 'FLOAT', 22, 126, NULL, 0, NULL); "
         "END$kestrova$"},
        {"create table t4 (a nchar(3), b float(20), c varchar2(5) default null not null)",
         "DO $kestrova$BEGIN EXECUTE 'create table \"T4\" (\"A\" char(3), \"B\" \"SYS\".number, "
         "\"C\" "
         "oracle.varchar2(5) default null not null)'; PERFORM "
         "\"SYS\".ora_note_type('\"T4\"'::regclass, 'A', 'NCHAR', 6, NULL, NULL, 3, 'C'); PERFORM "
         "\"SYS\".ora_note_type('\"T4\"'::regclass, 'B', 'FLOAT', 22, 20, NULL, 0, NULL); PERFORM "
         "\"SYS\".ora_note_default('\"T4\"'::regclass, 'C', 'null'); END$kestrova$"},
        // Nothing to note: the statement runs as it is.
        {"create table t5 (a number(5), b varchar2(5) not null)",
         "create table \"T5\" (\"A\" numeric(5,0), \"B\" oracle.varchar2(5) not null)"},
    });
}

// MODIFY is split into separate ALTER COLUMN actions for type, default and nullability, all within
// a single ALTER TABLE. The surrounding DO block keeps a fixed order: the refusal checks for all
// columns, then the change, then the notes. The checks have to come first, since they look at the
// column as it was before the change.
TEST(OracleSqlRewrite, AlterRenameDropAndIndexStatementsTakeTheServerForms) {
    // Quoting is applied in layers: the name "it's" is written \"it''s\" inside the EXECUTE string
    // and in the regclass literal, and the column a'b is passed as 'a''b'. ADD with a list repeats
    // ADD for each column. An index name loses its schema, because PostgreSQL creates an index in
    // the schema of its table and accepts no qualified name there. CASCADE CONSTRAINTS PURGE
    // shrinks to cascade.
    ExpectRewrites({
        // A type is checked first for a change of datatype on a column that holds values.
        {"ALTER TABLE \"SCOTT\".\"EMP\" MODIFY (NAME varchar2(50) DEFAULT 'x' NOT NULL);",
         "DO $kestrova$BEGIN PERFORM \"SYS\".ora_refuse_type_change('\"SCOTT\".\"EMP\"'::regclass, "
         "'NAME', 'oracle.varchar2(50)'); EXECUTE 'ALTER TABLE \"SCOTT\".\"EMP\" ALTER COLUMN "
         "\"NAME\" TYPE oracle.varchar2(50) USING \"NAME\"::text , ALTER COLUMN \"NAME\" SET "
         "DEFAULT ''x'' , ALTER COLUMN \"NAME\" SET NOT NULL'; PERFORM "
         "\"SYS\".ora_note_type('\"SCOTT\".\"EMP\"'::regclass, 'NAME', NULL, NULL, NULL, NULL, "
         "NULL, NULL); PERFORM \"SYS\".ora_note_default('\"SCOTT\".\"EMP\"'::regclass, 'NAME', "
         "'''x'''); PERFORM "
         "\"SYS\".ora_note_interval_precisions('\"SCOTT\".\"EMP\"'::regclass); END$kestrova$"},
        // A default alone keeps the type; NULL is the default, not the nullability.
        {"ALTER TABLE emp MODIFY (nc DEFAULT NULL)",
         "DO $kestrova$BEGIN EXECUTE 'ALTER TABLE \"EMP\" ALTER COLUMN \"NC\" SET DEFAULT NULL'; "
         "PERFORM \"SYS\".ora_note_default('\"EMP\"'::regclass, 'NC', 'NULL'); END$kestrova$"},
        {"ALTER TABLE emp MODIFY (nc DEFAULT 'zz' NULL)",
         "DO $kestrova$BEGIN EXECUTE 'ALTER TABLE \"EMP\" ALTER COLUMN \"NC\" SET DEFAULT ''zz'' , "
         "ALTER COLUMN \"NC\" DROP NOT NULL'; PERFORM "
         "\"SYS\".ora_note_default('\"EMP\"'::regclass, 'NC', '''zz'''); END$kestrova$"},
        // A number or timestamp type is checked also for digits it would take from values.
        {"ALTER TABLE emp MODIFY (name number(5) NULL)",
         "DO $kestrova$BEGIN PERFORM \"SYS\".ora_refuse_narrowing('\"EMP\"'::regclass, 'NAME', "
         "'numeric', 5, 0); PERFORM \"SYS\".ora_refuse_type_change('\"EMP\"'::regclass, 'NAME', "
         "'numeric(5,0)'); EXECUTE 'ALTER TABLE \"EMP\" ALTER COLUMN \"NAME\" TYPE numeric(5,0) "
         "USING \"NAME\"::text::numeric(5,0) , ALTER COLUMN \"NAME\" DROP NOT NULL'; PERFORM "
         "\"SYS\".ora_note_type('\"EMP\"'::regclass, 'NAME', NULL, NULL, NULL, NULL, NULL, NULL); "
         "PERFORM \"SYS\".ora_note_interval_precisions('\"EMP\"'::regclass); END$kestrova$"},
        {"ALTER TABLE \"it's\" MODIFY (\"a'b\" timestamp(3), n number)",
         "DO $kestrova$BEGIN PERFORM \"SYS\".ora_refuse_narrowing('\"it''s\"'::regclass, 'a''b', "
         "'timestamp', 3, NULL); PERFORM \"SYS\".ora_refuse_type_change('\"it''s\"'::regclass, "
         "'a''b', 'timestamp(3)'); PERFORM \"SYS\".ora_refuse_type_change('\"it''s\"'::regclass, "
         "'N', '\"SYS\".number'); EXECUTE 'ALTER TABLE \"it''s\" ALTER COLUMN \"a''b\" TYPE "
         "timestamp(3) "
         "USING \"a''b\"::text::timestamp(3), ALTER COLUMN \"N\" TYPE \"SYS\".number USING "
         "\"N\"::text::\"SYS\".number'; PERFORM \"SYS\".ora_note_type('\"it''s\"'::regclass, "
         "'a''b', "
         "NULL, NULL, NULL, NULL, NULL, NULL); PERFORM "
         "\"SYS\".ora_note_type('\"it''s\"'::regclass, 'N', NULL, NULL, NULL, NULL, NULL, NULL); "
         "PERFORM \"SYS\".ora_note_interval_precisions('\"it''s\"'::regclass); END$kestrova$"},
        {"ALTER TABLE emp ADD (c1 number(5), c2 varchar2(10) default 'a')",
         "DO $kestrova$BEGIN EXECUTE 'ALTER TABLE \"EMP\" ADD \"C1\" numeric(5,0), ADD \"C2\" "
         "oracle.varchar2(10) default ''a'''; PERFORM "
         "\"SYS\".ora_note_default('\"EMP\"'::regclass, 'C2', '''a'''); END$kestrova$"},
        {"ALTER TABLE emp ADD c3 clob", "ALTER TABLE \"EMP\" ADD \"C3\" \"SYS\".clob"},
        {"ALTER TABLE emp RENAME COLUMN a TO b",
         "ALTER TABLE \"EMP\" RENAME COLUMN \"A\" TO \"B\""},
        {"RENAME \"EMP\" TO \"EMP2\";", "ALTER TABLE \"EMP\" RENAME TO \"EMP2\""},
        {"drop table emp cascade constraints purge", "drop table \"EMP\" cascade"},
        {"create index SCOTT.IX_EMP on \"SCOTT\".\"EMP\" (\"A\",\"B\") tablespace users",
         "create index \"IX_EMP\" on \"SCOTT\".\"EMP\" (\"A\",\"B\")"},
        {"create unique index ix on emp (a)", "create unique index \"IX\" on \"EMP\" (\"A\")"},
        {"DROP INDEX IX_EMP;", "DROP INDEX \"IX_EMP\""},
    });
}

// The kind is found past leading blanks and an opening parenthesis, and a WITH query counts as a
// Query. ROLLBACK TO SAVEPOINT must not be classed as Rollback: it undoes part of the work but
// leaves the transaction open, so it is Other.
TEST(OracleSqlRewrite, StatementKindsDecideHowTheConnectionRunsThem) {
    struct KindCase {
        const char* Sql;
        OracleStatementKind Kind;
    };
    const KindCase Cases[] = {
        {"select 1 from dual", OracleStatementKind::Query},
        {"  (select 1 from dual)", OracleStatementKind::Query},
        {"with a as (select 1 x from dual) select x from a", OracleStatementKind::Query},
        {"insert into t values (1)", OracleStatementKind::Dml},
        {"truncate table t", OracleStatementKind::Ddl},
        {"create table t (a number)", OracleStatementKind::Ddl},
        {"commit", OracleStatementKind::Commit},
        {"ROLLBACK WORK", OracleStatementKind::Rollback},
        {"rollback to savepoint a", OracleStatementKind::Other},
        {"alter session set current_schema = hr", OracleStatementKind::SetCurrentSchema},
    };
    for (const KindCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        EXPECT_EQ(RewriteOracleSql(Case.Sql).Kind, Case.Kind);
    }
    // Schema holds the bare name after Oracle's folding, without quotes: hr becomes HR, while the
    // quoted "Hr" keeps its case.
    EXPECT_EQ(RewriteOracleSql("alter session set current_schema = hr").Schema, "HR");
    EXPECT_EQ(RewriteOracleSql("alter session set current_schema = \"Hr\"").Schema, "Hr");
    // ALTER TABLE is marked by a flag of its own, beside Kind.
    EXPECT_TRUE(RewriteOracleSql("ALTER TABLE t ADD x number").IsAlterTable);
}

// Constructs without a translation must raise an error that names them, so that no half-rewritten
// text reaches the server. The reason gives the construct in short form: CREATE OR REPLACE
// PROCEDURE is reported as CREATE PROCEDURE.
TEST(OracleSqlRewrite, WhatTheServerCannotRunFailsWithAnOracleError) {
    ExpectUnsupported("select * from emp e, dept d where e.deptno = d.deptno(+)",
                      "the outer-join operator (+)");
    ExpectUnsupported("select level from dual connect by level < 5", "CONNECT BY");
    ExpectUnsupported("begin null; end;", "PL/SQL blocks");
    ExpectUnsupported("create or replace procedure p as begin null; end;", "CREATE PROCEDURE");
    ExpectUnsupported("alter session set nls_date_format = 'YYYY'",
                      "ALTER SESSION other than SET CURRENT_SCHEMA");

    // These errors carry their own ORA codes, so ExpectUnsupported, which insists on ORA-03001,
    // cannot check them and the full message is given instead.
    struct LexCase {
        const char* Sql;
        const char* Message;
    };
    // An unclosed single quote and an unclosed double quote are told apart, because one breaks a
    // string and the other a name. A statement of only blanks and a semicolon counts as empty.
    const LexCase Cases[] = {
        {"select 'abc from dual", "ORA-01756: quoted string not properly terminated"},
        {"select \"abc from dual", "ORA-01740: missing double quote in identifier"},
        {"   ;", "ORA-00900: invalid SQL statement\nthe statement is empty"},
    };
    for (const LexCase& Case : Cases) {
        SCOPED_TRACE(Case.Sql);
        try {
            RewriteOracleSql(Case.Sql);
            ADD_FAILURE() << "no error";
        } catch (const db::EDatabaseError& Error) {
            EXPECT_EQ(std::string(Error.what()), Case.Message);
        }
    }
}

// Only the secret is replaced by ***, along with its quotes, so the trace still shows the user and
// the clauses after it. Double-quoted, bare and single-quoted secrets are covered, and the
// keywords match in either case.
TEST(OracleSqlRewrite, SecretsAreHiddenFromTraces) {
    EXPECT_EQ(db::RedactSecrets("create user x identified by \"s3cret\" default tablespace users"),
              "create user x identified by *** default tablespace users");
    EXPECT_EQ(db::RedactSecrets("ALTER USER x IDENTIFIED BY s3cret"),
              "ALTER USER x IDENTIFIED BY ***");
    EXPECT_EQ(db::RedactSecrets("create role r password 'pw'"), "create role r password ***");
    // BY alone must not trigger the masking: an ORDER BY comes through unchanged.
    EXPECT_EQ(db::RedactSecrets("select * from t order by a"), "select * from t order by a");
}

// Issue 18: parentheses were matched by scanning the rest of the statement once per subquery, so
// 20,000 nested subqueries took half a minute. The rewrite must stay right at that depth.
TEST(OracleSqlRewrite, DeeplyNestedSubqueriesAreNamedAndLimitedAtEveryLevel) {
    // No time limit is checked here; a return to repeated scanning would show only as a much
    // longer run.
    const int Levels = 20000;
    std::string Oracle;
    std::string Server;
    for (int Level = 0; Level < Levels; ++Level) {
        Oracle += "select * from (";
        Server += "select * from (";
    }
    // The innermost query reads a table, so it needs no generated name. Its limit of 1 differs
    // from the 2 used at the outer levels, so a LIMIT attached to the wrong level changes the
    // text.
    Oracle += "select * from t where rownum <= 1";
    Server += "select * from \"T\" LIMIT 1";
    // Counts down because numbers are given out where a subquery opens, from the outside in, while
    // the names are written where it closes, from the inside out. The first closing parenthesis
    // therefore gets 20000 and the last one gets 1.
    for (int Level = Levels; Level >= 1; --Level) {
        Oracle += ") where rownum <= 2";
        Server += ") \"KESTROVA_SUBQUERY_" + std::to_string(Level) + "\" LIMIT 2";
    }
    EXPECT_EQ(RewriteOracleSql(Oracle).ServerSql, Server);

    // Many subqueries side by side in one FROM list: each comma looks back to its FROM.
    std::string Siblings = "select * from t";
    std::string Named = "select * from \"T\"";
    // Side by side the subqueries open and close in turn, so here the numbers rise from left to
    // right. The leading table t takes none, and the first subquery is number 1.
    for (int Index = 1; Index <= Levels; ++Index) {
        Siblings += ", (select 1 from u)";
        Named +=
            ", (select 1 AS \"1\" from \"U\") \"KESTROVA_SUBQUERY_" + std::to_string(Index) + "\"";
    }
    EXPECT_EQ(RewriteOracleSql(Siblings).ServerSql, Named);
}
