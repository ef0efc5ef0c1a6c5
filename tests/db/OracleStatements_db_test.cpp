// Guards every SQL form the system sends to Oracle, run through the layer against the stand-in
// server: catalogue queries, load statements with binds and date expressions, truncate, counts,
// ROWNUM, DDL types.
#include "tests/db/DbLayerTestSupport.h"

using dbtest::LoggedOnTest;
using dbtest::OracleTextOf;

namespace {

using Table = std::vector<std::vector<std::string>>;

} // namespace

// Each test gets its own empty STMT_EMP, made in SetUp and dropped in TearDown, so tests can reuse
// the same ids. The catalogue tests spell out its columns, key and index, so a change to the DDL
// must be matched in their expected rows. Exec, Value and Rows are given names in braces as they
// stand, while text for SetSQL and expected texts that hold such a name go through Sql() first;
// DropTable takes the bare name.
class OracleStatementsTest : public LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // tested here again; otherwise the DDL below would run without a usable logon.
        if (IsSkipped() || HasFatalFailure())
            return;
        // A run that broke off may have left the table behind, and the create below would then
        // fail with ORA-00955.
        DropTable("STMT_EMP");
        // The default of SALARY is a quoted '5' on a number column, so a test can tell the text as
        // written from the value it stands for. The primary key has a name because index rows and
        // the ORA-00001 text quote it.
        Exec("create table \"SCOTT\".\"{STMT_EMP}\" (\r\n\"ID\" number(9) not null ,\r\n\"NAME\" "
             "nvarchar2(255),\r\n\"BORN\" date,\r\n\"AT\" timestamp,\r\n\"SALARY\" number(10,2) "
             "DEFAULT "
             "'5' ,\r\n\"NOTE\" varchar2(30 char),\r\nCONSTRAINT {PK_STMT_EMP} PRIMARY "
             "KEY(\"ID\"))");
        // Two columns in one index let the catalogue test check the order within an index as well
        // as the order of indexes.
        Exec("create index {IX_STMT_EMP} on \"SCOTT\".\"{STMT_EMP}\" (\"NAME\",\"BORN\")");
    }
    void TearDown() override {
        // A skipped test made no table. The drop comes before the base TearDown, because it still
        // needs what the base class set up.
        if (!IsSkipped())
            DropTable("STMT_EMP");
        LoggedOnTest::TearDown();
    }

    // Adds one row through named binds. Born must be text in the form YYYY-MM-DD; AT and NOTE stay
    // null and SALARY takes its default. When the server refuses the row, Execute throws and the
    // row count is not checked; the transaction test relies on that exception to read the error of
    // a duplicate id.
    void Insert(int Id, const char* Name, const char* Born) {
        db::Query Statement(&Conn);
        Statement.SetSQL(
            Sql("insert into \"SCOTT\".\"{STMT_EMP}\" (\"ID\",\"NAME\",\"BORN\") \r\n  values "
                "(:p_ID_0,:p_NAME_0,to_date(:p_BORN_0,'YYYY-MM-DD')) "));
        Statement.ParamByName("p_ID_0").SetAsInteger(Id);
        Statement.ParamByName("p_NAME_0").SetAsString(Name);
        Statement.ParamByName("p_BORN_0").SetAsString(Born);
        Statement.Execute();
        EXPECT_EQ(Statement.RowsAffected(), 1);
    }
};

// The texts keep their double blanks, trailing blanks and mixed case on purpose of the test:
// tidying them would mean that another statement is checked than the one named verbatim.
TEST_F(OracleStatementsTest, CatalogueQueriesOfTheDictionaryRunVerbatim) {
    EXPECT_EQ(Value("select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual"),
              "SCOTT");
    // Sorting by COLUMN_ID gives the order of the CREATE TABLE, so the expected rows follow the
    // fixture's column list. A timestamp declared without a precision reports as TIMESTAMP(6).
    EXPECT_EQ(
        Rows("SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE TABLE_NAME='{STMT_EMP}'  and "
             "OWNER='SCOTT'  order by COLUMN_ID"),
        (Table{{"ID", "NUMBER"},
               {"NAME", "NVARCHAR2"},
               {"BORN", "DATE"},
               {"AT", "TIMESTAMP(6)"},
               {"SALARY", "NUMBER"},
               {"NOTE", "VARCHAR2"}}));
    // A number fills precision and scale: number(9) gives 9 and 0, number(10,2) gives 10 and 2. A
    // timestamp has its fraction digits in the scale and no precision. Only text columns have a
    // CHAR_LENGTH above 0, and a column without a default reads as null, while SALARY keeps the
    // quotes of '5'.
    EXPECT_EQ(
        Rows(
            "SELECT COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, "
            "DATA_DEFAULT FROM "
            "ALL_TAB_COLUMNS WHERE TABLE_NAME='{STMT_EMP}'  and OWNER='SCOTT'  order by COLUMN_ID"),
        (Table{{"ID", "NUMBER", "0", "9", "0", "N", "<null>"},
               {"NAME", "NVARCHAR2", "255", "<null>", "<null>", "Y", "<null>"},
               {"BORN", "DATE", "0", "<null>", "<null>", "Y", "<null>"},
               {"AT", "TIMESTAMP(6)", "0", "<null>", "6", "Y", "<null>"},
               {"SALARY", "NUMBER", "0", "10", "2", "Y", "'5'"},
               {"NOTE", "VARCHAR2", "30", "<null>", "<null>", "Y", "<null>"}}));
    // The sort by the second column, the index name, puts IX_ before PK_; column_position then
    // keeps NAME before BORN. The primary key appears here through the unique index behind it.
    EXPECT_EQ(Rows("SELECT c.column_name, i.index_name, i.uniqueness FROM user_ind_columns c, "
                   "user_indexes i where "
                   "c.index_name=i.index_name and c.table_name=i.table_name and "
                   "i.TABLE_NAME='{STMT_EMP}'  and "
                   "i.TABLE_OWNER='SCOTT' order by 2, c.column_position"),
              (Table{{"NAME", Sql("{IX_STMT_EMP}"), "NONUNIQUE"},
                     {"BORN", Sql("{IX_STMT_EMP}"), "NONUNIQUE"},
                     {"ID", Sql("{PK_STMT_EMP}"), "UNIQUE"}}));
    EXPECT_EQ(
        Rows("SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols WHERE "
             "cons.constraint_type = 'P' AND cons.constraint_name = cols.constraint_name AND "
             "cons.table_name = "
             "cols.table_name AND cons.owner = cols.owner AND cons.table_name='{STMT_EMP}' AND "
             "cons.owner='SCOTT' "),
        (Table{{"ID"}}));
    // An empty result reads as "<no row>", which keeps it apart from a row whose value is null,
    // shown as "<null>".
    EXPECT_EQ(Value("select * from \"SCOTT\".\"{STMT_EMP}\""), "<no row>");
}

// Makes one table with a column for each type and checks it twice: by the catalogue's type texts
// and by the field types of an open query. Types, the expected rows and FieldTypes are matched by
// position, and columns are named C1 to C16 from that position. A type put in the middle shifts
// the names C5, C11 and C16 used further down.
TEST_F(OracleStatementsTest, CreateTableWithEveryOracleTypeReportsTheOracleTypeTexts) {
    DropTable("STMT_TYPES");
    // The data types the create-table dialog offers, in its order.
    const std::vector<std::pair<std::string, std::string>> Types = {
        {"binary_double", "BINARY_DOUBLE"},
        {"binary_float", "BINARY_FLOAT"},
        {"blob", "BLOB"},
        {"clob", "CLOB"},
        {"char(255)", "CHAR"},
        {"date", "DATE"},
        {"long", "LONG"},
        {"long raw", "LONG RAW"},
        {"nclob", "NCLOB"},
        {"number", "NUMBER"},
        {"nvarchar2(255)", "NVARCHAR2"},
        {"raw(2000)", "RAW"},
        {"timestamp", "TIMESTAMP(6)"},
        {"timestamp with local time zone", "TIMESTAMP(6) WITH LOCAL TIME ZONE"},
        {"timestamp with time zone", "TIMESTAMP(6) WITH TIME ZONE"},
        {"varchar2(255)", "VARCHAR2"},
    };
    std::string Create = "create table \"SCOTT\".\"{STMT_TYPES}\" (\r\n";
    for (size_t Index = 0; Index < Types.size(); ++Index)
        Create += "\"C" + std::to_string(Index + 1) + "\" " + Types[Index].first + ",\r\n";
    // Removes the comma and line break after the last column, three characters, since a comma
    // before the closing bracket is a syntax error.
    Create.resize(Create.size() - 3);
    Create += "\r\n)";
    Exec(Create);

    Table Expected;
    for (size_t Index = 0; Index < Types.size(); ++Index)
        Expected.push_back({"C" + std::to_string(Index + 1), Types[Index].second});
    EXPECT_EQ(Rows("SELECT COLUMN_NAME,DATA_TYPE FROM ALL_TAB_COLUMNS WHERE "
                   "TABLE_NAME='{STMT_TYPES}'  and "
                   "OWNER='SCOTT'  order by COLUMN_ID"),
              Expected);

    // The data set's field types follow the Oracle types.
    db::Query All(&Conn);
    All.SetSQL(Sql("select * from \"SCOTT\".\"{STMT_TYPES}\""));
    All.Open();
    // Same order as Types. Several Oracle types share one field type: number and both binary
    // floats read as ftFloat, clob and nclob as ftOraClob, and the three timestamps as
    // ftTimeStamp. long and long raw, however, differ from the LOB types and give ftMemo and
    // ftBlob.
    const std::vector<TFieldType> FieldTypes = {
        TFieldType::ftFloat,     TFieldType::ftFloat,      TFieldType::ftOraBlob,
        TFieldType::ftOraClob,   TFieldType::ftFixedChar,  TFieldType::ftDateTime,
        TFieldType::ftMemo,      TFieldType::ftBlob,       TFieldType::ftOraClob,
        TFieldType::ftFloat,     TFieldType::ftWideString, TFieldType::ftVarBytes,
        TFieldType::ftTimeStamp, TFieldType::ftTimeStamp,  TFieldType::ftTimeStamp,
        TFieldType::ftString};
    // This has to stop the test on a mismatch, because the loop uses the column number as an index
    // into FieldTypes and Types.
    ASSERT_EQ(All.FieldCount(), static_cast<int>(FieldTypes.size()));
    for (int Column = 0; Column < All.FieldCount(); ++Column) {
        SCOPED_TRACE(Types[static_cast<size_t>(Column)].first);
        EXPECT_EQ(FieldTypeName(All.Fields(Column).DataType()),
                  FieldTypeName(FieldTypes[static_cast<size_t>(Column)]));
    }
    // C11 is nvarchar2(255), so the size counts characters and not the bytes they take.
    EXPECT_EQ(All.FieldByName("C11").Size(), 255);
    All.Close();

    // With the provider option UseUnicode, text columns read as wide strings.
    db::Connection Unicode;
    // Set before the logon, and on a second connection, so that Conn keeps the narrow field types
    // checked above.
    Unicode.SetSpecificOption("UseUnicode", "True");
    Logon(Unicode, Db().User, Db().Password);
    db::Query Wide(&Unicode);
    // C16 is varchar2(255) and C5 is char(255); without the option they read as ftString and
    // ftFixedChar.
    Wide.SetSQL(Sql("select C16, C5 from {STMT_TYPES}"));
    Wide.Open();
    EXPECT_EQ(FieldTypeName(Wide.Fields(0).DataType()), "ftWideString");
    EXPECT_EQ(FieldTypeName(Wide.Fields(1).DataType()), "ftFixedWideChar");
    Wide.Close();
    // TearDown drops STMT_EMP only, so a test has to remove the other tables it makes.
    DropTable("STMT_TYPES");
}

// The catalogue gives the type a column was declared with, where the server type stands for
// several, and the default's text as written, through CREATE TABLE, ADD and MODIFY; a type or
// default changed later, also around the layer, reads as it now is.
TEST_F(OracleStatementsTest, DeclaredTypesAndDefaultsReadBackAsWritten) {
    // Facts is a table of one row, so it can be compared directly with what Rows returns for a
    // single column.
    struct TypeCase {
        const char* Declared;
        Table Facts; // DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, CHAR_USED
    };
    // Column names come from the position, T0 for nchar(2) and T4 for float, and the MODIFY checks
    // below use T0 and T4 with Types[0] and Types[4], so new cases belong at the end. Some rows
    // differ in one value only: char(3) and char(3 char) in CHAR_USED, B against C, and float and
    // real in the binary precision, 126 against 63. An nchar(2) has length 4 because each
    // character takes two bytes.
    const TypeCase Types[] = {
        {"nchar(2)", {{"NCHAR", "4", "<null>", "<null>", "2", "C"}}},
        {"nchar", {{"NCHAR", "2", "<null>", "<null>", "1", "C"}}},
        {"char(3 char)", {{"CHAR", "3", "<null>", "<null>", "3", "C"}}},
        {"char(3)", {{"CHAR", "3", "<null>", "<null>", "3", "B"}}},
        {"float", {{"FLOAT", "22", "126", "<null>", "0", "<null>"}}},
        {"float(20)", {{"FLOAT", "22", "20", "<null>", "0", "<null>"}}},
        {"real", {{"FLOAT", "22", "63", "<null>", "0", "<null>"}}},
        {"double precision", {{"FLOAT", "22", "126", "<null>", "0", "<null>"}}},
        {"integer", {{"NUMBER", "22", "<null>", "0", "0", "<null>"}}},
        {"smallint", {{"NUMBER", "22", "<null>", "0", "0", "<null>"}}},
        {"number(*,2)", {{"NUMBER", "22", "<null>", "2", "0", "<null>"}}},
        {"number(10,2)", {{"NUMBER", "22", "10", "2", "0", "<null>"}}},
        {"raw(16)", {{"RAW", "16", "<null>", "<null>", "0", "<null>"}}},
        {"timestamp(3) with local time zone",
         {{"TIMESTAMP(3) WITH LOCAL TIME ZONE", "11", "<null>", "3", "0", "<null>"}}},
        {"interval year to month", {{"INTERVAL YEAR(2) TO MONTH", "5", "2", "0", "0", "<null>"}}},
        {"interval day(3) to second(2)",
         {{"INTERVAL DAY(3) TO SECOND(2)", "11", "3", "2", "0", "<null>"}}},
    };
    // Reads the six facts of one STMT_EMP column, in the order of TypeCase. The name is compared
    // with the dictionary's text, so it must be given in upper case.
    auto Facts = [&](const std::string& Column) {
        return Rows("select DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, "
                    "CHAR_USED from USER_TAB_COLUMNS where TABLE_NAME = '{STMT_EMP}' and "
                    "COLUMN_NAME = '" +
                    Column + "'");
    };
    auto DefaultOf = [&](const std::string& Column) {
        return Value("select DATA_DEFAULT from USER_TAB_COLUMNS where TABLE_NAME = '{STMT_EMP}' "
                     "and COLUMN_NAME = '" +
                     Column + "'");
    };
    // Made with the table, and added to it.
    DropTable("STMT_DECL");
    std::string Create = "create table {STMT_DECL} (ID number";
    for (size_t Index = 0; Index < std::size(Types); ++Index)
        Create += ", T" + std::to_string(Index) + " " + Types[Index].Declared;
    Exec(Create + ")");
    // Runs each declaration both ways, through ADD on STMT_EMP and through the CREATE TABLE of
    // STMT_DECL, and expects the same facts. The T columns stay in STMT_EMP for the MODIFY steps
    // below.
    for (size_t Index = 0; Index < std::size(Types); ++Index) {
        SCOPED_TRACE(Types[Index].Declared);
        const std::string Column = "T" + std::to_string(Index);
        Exec("ALTER TABLE {STMT_EMP} ADD (" + Column + " " + Types[Index].Declared + ")");
        EXPECT_EQ(Facts(Column), Types[Index].Facts);
        EXPECT_EQ(Rows("select DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, CHAR_LENGTH, "
                       "CHAR_USED from USER_TAB_COLUMNS where TABLE_NAME = '{STMT_DECL}' and "
                       "COLUMN_NAME = '" +
                       Column + "'"),
                  Types[Index].Facts);
    }
    DropTable("STMT_DECL");

    // Defaults as written, however the server keeps them.
    const std::vector<std::pair<std::string, std::string>> Defaults = {
        {"varchar2(10)", "'zz'"},
        {"nchar(2)", "'zz'"},
        {"date", "sysdate"},
        {"date", "to_date('2024-01-01','YYYY-MM-DD')"},
        {"date", "DATE '2024-01-02'"},
        {"timestamp", "TIMESTAMP '2024-01-02 03:04:05'"},
        {"number", "-1"},
        {"number", "'5'"},
        {"varchar2(10)", "'it''s'"},
        {"varchar2(10)", "NULL"},
        {"number", "( 1 +  2 )"},
    };
    for (size_t Index = 0; Index < Defaults.size(); ++Index) {
        SCOPED_TRACE(Defaults[Index].second);
        const std::string Column = "D" + std::to_string(Index);
        // The NULL after the default is the column's null clause and not part of the default, so
        // "DEFAULT -1 NULL" must read back as -1. For the case whose default is NULL the statement
        // ends in "DEFAULT NULL NULL".
        Exec("ALTER TABLE {STMT_EMP} ADD " + Column + " " + Defaults[Index].first + " DEFAULT " +
             Defaults[Index].second + " NULL");
        EXPECT_EQ(DefaultOf(Column), Defaults[Index].second);
    }
    // The SALARY of the fixture's CREATE TABLE.
    EXPECT_EQ(DefaultOf("SALARY"), "'5'");

    // A default alone keeps the type declared; a type alone keeps the default's text.
    Exec("ALTER TABLE {STMT_EMP} MODIFY (T0 DEFAULT 'ab')");
    EXPECT_EQ(Facts("T0"), Types[0].Facts);
    EXPECT_EQ(DefaultOf("T0"), "'ab'");
    // A default set to NULL reads back as the written word NULL, unlike a column that was never
    // given one, which reads as null.
    Exec("ALTER TABLE {STMT_EMP} MODIFY (T0 DEFAULT NULL)");
    EXPECT_EQ(Facts("T0"), Types[0].Facts);
    EXPECT_EQ(DefaultOf("T0"), "NULL");
    // From here on T0 no longer matches Types[0]: nchar(2) has become char(2), which counts in
    // bytes.
    Exec("ALTER TABLE {STMT_EMP} MODIFY (T0 char(2))");
    EXPECT_EQ(Facts("T0"), (Table{{"CHAR", "2", "<null>", "<null>", "2", "B"}}));
    // T4 is the float column. A default and NOT NULL given together, without a type, must leave
    // its FLOAT with precision 126 alone.
    Exec("ALTER TABLE {STMT_EMP} MODIFY (T4 DEFAULT 1.5 NOT NULL)");
    EXPECT_EQ(Facts("T4"), Types[4].Facts);
    // D3 was added as a date with a to_date default. The new type shows, and the default keeps its
    // text although it yields a date and the column now holds a timestamp.
    Exec("ALTER TABLE {STMT_EMP} MODIFY (D3 timestamp)");
    EXPECT_EQ(Value("select DATA_TYPE from USER_TAB_COLUMNS where TABLE_NAME = '{STMT_EMP}' and "
                    "COLUMN_NAME = 'D3'"),
              "TIMESTAMP(6)");
    EXPECT_EQ(DefaultOf("D3"), "to_date('2024-01-01','YYYY-MM-DD')");

    // Changed around the layer: the server's own default shows.
    testsupport::StandinPsql(Db(), Sql("alter table \"" + Db().User +
                                       "\".\"{STMT_EMP}\" alter column \"D0\" set default 'q'"));
    EXPECT_EQ(DefaultOf("D0"), "'q'");
}

// Sends an insert, an update and a merge, each with its own date expressions, and reads the
// outcome once at the end. Row 1 shows the update, row 2 the insert's AT with the merge's NAME and
// BORN, and row 3 the merge's insert.
TEST_F(OracleStatementsTest, LoadStatementsBindNamedParametersAndConvertDates) {
    Insert(1, "Ann", "1990-02-03");
    // The date expressions of the load statements, with a parameter used twice in a MERGE.
    db::Query Load(&Conn);
    // BORN takes a text with milliseconds into a date: it is read as a timestamp, written out
    // without the fraction and read again as a date, so 23:59:58.123 becomes 23:59:58. AT keeps
    // its fraction, .456.
    Load.SetSQL(Sql("insert into \"SCOTT\".\"{STMT_EMP}\" (\"ID\",\"NAME\",\"BORN\",\"AT\") \r\n  "
                    "values (:p_ID_0,:p_NAME_0,"
                    "TO_DATE(to_char(TO_TIMESTAMP(:p_BORN_0,'YYYY-MM-DD "
                    "HH24:MI:SS.FF3'),'YYYY-MM-DD HH24:MI:SS'),'YYYY-MM-DD "
                    "HH24:MI:SS'),to_timestamp(:p_AT_0,'YYYY-MM-DD HH24:MI:SS.FF3')) "));
    Load.ParamByName("p_ID_0").SetAsInteger(2);
    Load.ParamByName("p_NAME_0").SetAsString("Bob ünïcode");
    Load.ParamByName("p_BORN_0").SetAsString("1985-12-31 23:59:58.123");
    Load.ParamByName("p_AT_0").SetAsString("2021-06-07 08:09:10.456");
    Load.Execute();

    db::Query Update(&Conn);
    // AT goes through text without the zone, so the wall time is what gets stored: 05:06:07 +02:00
    // ends up as 05:06:07. The values are set in another order than the text names them, as
    // binding goes by name.
    Update.SetSQL(Sql("update \"SCOTT\".\"{STMT_EMP}\" set "
                      "\"NAME\"=:p_NAME_0,\"BORN\"=to_date(:p_BORN_0,'YYYY-MM-DD'),"
                      "\"AT\"=TO_TIMESTAMP(to_char(TO_TIMESTAMP_TZ(:p_AT_0,'YYYY-MM-DD HH24:MI:SS "
                      "TZH:TZM'),'YYYY-MM-DD "
                      "HH24:MI:SS.FF6'),'YYYY-MM-DD HH24:MI:SS.FF6')\r\nwhere \"ID\"=:p_ID_0 "));
    Update.ParamByName("p_ID_0").SetAsInteger(1);
    Update.ParamByName("p_NAME_0").SetAsString("Anne");
    Update.ParamByName("p_BORN_0").SetAsString("1990-02-04");
    Update.ParamByName("p_AT_0").SetAsString("2022-03-04 05:06:07 +02:00");
    Update.Execute();
    EXPECT_EQ(Update.RowsAffected(), 1);

    db::Query Merge(&Conn);
    // Each of the three parameters stands in the text twice. dual supplies exactly one source row,
    // so a run either updates or inserts a single row.
    Merge.SetSQL(Sql("MERGE INTO \"SCOTT\".\"{STMT_EMP}\" USING dual ON (\"ID\"=:p_ID_0)\r\nWHEN "
                     "MATCHED THEN UPDATE SET "
                     "\"NAME\"=:p_NAME_0,\"BORN\"=to_date(:p_BORN_0,'YYYY-MM-DD')\r\nWHEN NOT "
                     "MATCHED THEN INSERT "
                     "(\"ID\",\"NAME\",\"BORN\")\r\nVALUES "
                     "(:p_ID_0,:p_NAME_0,to_date(:p_BORN_0,'YYYY-MM-DD'))"));
    // Two places with the same name make one parameter; a count of 6 would mean that they were
    // listed by place, and setting a name once would not fill both.
    ASSERT_EQ(Merge.GetParams().Count(), 3u);
    Merge.Prepare();
    // One prepared statement takes both branches: id 2 exists and is updated, id 3 does not and is
    // inserted. The date is built by appending the id to "2000-01-0", which holds for ids of one
    // digit.
    for (auto [Id, Name] : {std::pair{2, "Bobby"}, std::pair{3, "Cid"}}) {
        Merge.ParamByName("p_ID_0").SetAsInteger(Id);
        Merge.ParamByName("p_NAME_0").SetAsString(Name);
        Merge.ParamByName("p_BORN_0").SetAsString("2000-01-0" + std::to_string(Id));
        Merge.Execute();
        EXPECT_EQ(Merge.RowsAffected(), 1);
    }
    EXPECT_TRUE(Merge.Prepared());
    // Row 3 has no AT because the merge never sets it. A fraction is shown only where there is
    // one: .456 in row 2, nothing in row 1.
    EXPECT_EQ(Rows("select ID, NAME, BORN, AT from {STMT_EMP} order by ID"),
              (Table{{"1", "Anne", "1990-02-04 00:00:00", "2022-03-04 05:06:07"},
                     {"2", "Bobby", "2000-01-02 00:00:00", "2021-06-07 08:09:10.456"},
                     {"3", "Cid", "2000-01-03 00:00:00", "<null>"}}));
}

TEST_F(OracleStatementsTest, TruncateCountAndRownumLimits) {
    for (int Id = 1; Id <= 7; ++Id)
        Insert(Id, ("N" + std::to_string(Id)).c_str(), "2001-01-01");
    EXPECT_EQ(Value("select count(1) from (select * from \"SCOTT\".\"{STMT_EMP}\") a"), "7");
    EXPECT_EQ(Rows("select \"ID\" from \"SCOTT\".\"{STMT_EMP}\" where ROWNUM <= 3").size(), 3u);
    // ROWNUM counts rows as they pass the filter, before the sort. The ids were inserted in rising
    // order, so the first two above 2 are 3 and 4.
    EXPECT_EQ(Rows("select ID from {STMT_EMP} where ID > 2 and ROWNUM <= 2 order by ID"),
              (Table{{"3"}, {"4"}}));
    // With the sort inside the subquery the limit applies to sorted rows, which gives the two
    // highest ids, 7 and 6.
    EXPECT_EQ(Rows("select * from (select ID from {STMT_EMP} order by ID desc) where rownum <= 2"),
              (Table{{"7"}, {"6"}}));

    // The limit may also be a bind, whose value is not yet known when the statement is translated.
    db::Query Limited(&Conn);
    Limited.SetSQL(Sql("select ID from {STMT_EMP} where ROWNUM <= :n"));
    Limited.ParamByName("n").SetAsInteger(4);
    EXPECT_EQ(db::ReadAllRows(Limited).size(), 4u);

    db::Query Truncate(&Conn);
    Truncate.SetSQL(Sql("truncate table \"SCOTT\".\"{STMT_EMP}\""));
    Truncate.Execute();
    EXPECT_EQ(Value("select count(1) from (select * from \"SCOTT\".\"{STMT_EMP}\") a"), "0");
}

TEST_F(OracleStatementsTest, EmptyTextIsNullAsInOracle) {
    db::Query Statement(&Conn);
    // NAME gets its empty text from a bind and NOTE from a literal, two separate ways that must
    // both store null.
    Statement.SetSQL(Sql("insert into {STMT_EMP} (ID, NAME, NOTE) values (:id, :name, '')"));
    Statement.ParamByName("id").SetAsInteger(1);
    Statement.ParamByName("name").SetAsString("");
    Statement.Execute();
    // In a concatenation a null counts as empty text, so 'a' || '' stays 'a' and does not turn
    // null.
    EXPECT_EQ(Rows("select NAME, NOTE, 'a' || '' from {STMT_EMP}"),
              (Table{{"<null>", "<null>", "a"}}));
    EXPECT_EQ(Value("select count(*) from {STMT_EMP} where NAME is null and NOTE is null"), "1");

    // The same statement runs again with an empty text for a number column. It must count as null
    // and fail on the NOT NULL key, not as an invalid number.
    Statement.ParamByName("id").SetAsString("");
    EXPECT_EQ(OracleTextOf([&] { Statement.Execute(); }),
              Sql("ORA-01400: cannot insert NULL into (\"SCOTT\".\"{STMT_EMP}\".\"ID\")"));
}

TEST_F(OracleStatementsTest, FailingStatementsGiveOracleErrorTexts) {
    Insert(1, "Ann", "1990-02-03");
    // The member Sql is reached only through Item, so Sql(Item.Expected) in the loop still calls
    // the fixture's helper.
    struct Case {
        const char* Sql;
        const char* Expected;
    };
    // The row inserted above matters: it makes ID 1 a duplicate and gives the update of NOTE a row
    // to fail on, as 31 characters exceed the limit of 30. The outer join with (+) must be refused
    // as a form, before the tables emp and dept are looked up, and concat is refused with three
    // arguments as well as with one.
    const Case Cases[] = {
        {"select * from NO_SUCH_TABLE", "ORA-00942: table or view does not exist"},
        {"insert into {STMT_EMP} (ID) values (1)",
         "ORA-00001: unique constraint (SCOTT.{PK_STMT_EMP}) violated"},
        {"insert into {STMT_EMP} (NAME) values ('x')",
         "ORA-01400: cannot insert NULL into (\"SCOTT\".\"{STMT_EMP}\".\"ID\")"},
        {"update {STMT_EMP} set NOTE = rpad('x', 31, 'x')",
         "ORA-12899: value too large for column \"SCOTT\".\"{STMT_EMP}\".\"NOTE\" (maximum: 30)"},
        {"insert into {STMT_EMP} (ID) values ('abc')", "ORA-01722: invalid number"},
        {"select NO_SUCH_COLUMN from {STMT_EMP}",
         "ORA-00904: \"NO_SUCH_COLUMN\": invalid identifier"},
        {"insert into {STMT_EMP} (ID, BORN) values (5, to_date('2020-13-01','YYYY-MM-DD'))",
         "ORA-01843: not a valid month"},
        {"select 1/0 from dual", "ORA-01476: divisor is equal to zero"},
        {"create table {STMT_EMP} (x number)",
         "ORA-00955: name is already used by an existing object"},
        {"select * from emp e, dept d where e.deptno = d.deptno(+)",
         "ORA-03001: unimplemented feature"},
        {"select concat('a', 'b', 'c') from dual", "ORA-00909: invalid number of arguments"},
        {"select concat('a') from dual", "ORA-00909: invalid number of arguments"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Sql);
        EXPECT_EQ(OracleTextOf([&] { Exec(Item.Sql); }), Sql(Item.Expected));
    }
    // The server's own detail follows the Oracle text.
    std::string Full = dbtest::ErrorOf([&] { Exec("select * from NO_SUCH_TABLE"); });
    EXPECT_NE(Full.find("\nrelation \"NO_SUCH_TABLE\" does not exist"), std::string::npos) << Full;
    // A value too large is Oracle's one line, naming the column, with no second wording of the
    // sizes.
    EXPECT_EQ(dbtest::ErrorOf([&] { Exec("update {STMT_EMP} set NOTE = rpad('x', 31, 'x')"); }),
              Sql("ORA-12899: value too large for column \"SCOTT\".\"{STMT_EMP}\".\"NOTE\" "
                  "(maximum: 30)"));
}

// As Oracle, a MODIFY that would cut a value short is refused and cuts nothing; a NOT NULL that
// rows refuse names the column.
TEST_F(OracleStatementsTest, ModifyRefusesToCutValuesAndNamesTheColumnThatHoldsNulls) {
    // 'first' and 'second' are both longer than the 3 characters asked for below, and the null
    // NOTE of row 1 is what the NOT NULL cases run into.
    Exec("insert into {STMT_EMP} (ID, NAME, NOTE) values (1, 'first', null)");
    Exec("insert into {STMT_EMP} (ID, NAME, NOTE) values (2, 'second', 'x')");
    struct Case {
        const char* Sql;
        const char* Expected;
    };
    // The length is refused alike for varchar2, nvarchar2 and char, counted in bytes or
    // characters. In the last case the type itself fits, and the null alone stops the statement.
    const Case Cases[] = {
        {"ALTER TABLE {STMT_EMP} MODIFY (NAME varchar2(3))",
         "ORA-01441: cannot decrease column length because some value is too big"},
        {"ALTER TABLE {STMT_EMP} MODIFY (NAME nvarchar2(3))",
         "ORA-01441: cannot decrease column length because some value is too big"},
        {"ALTER TABLE {STMT_EMP} MODIFY (NAME varchar2(3 char))",
         "ORA-01441: cannot decrease column length because some value is too big"},
        {"ALTER TABLE {STMT_EMP} MODIFY (NAME char(3))",
         "ORA-01441: cannot decrease column length because some value is too big"},
        {"ALTER TABLE {STMT_EMP} MODIFY (NOTE NOT NULL)",
         "ORA-02296: cannot enable (\"SCOTT\".\"{STMT_EMP}\".\"NOTE\") - null values found"},
        {"ALTER TABLE {STMT_EMP} MODIFY (NOTE varchar2(30) NOT NULL)",
         "ORA-02296: cannot enable (\"SCOTT\".\"{STMT_EMP}\".\"NOTE\") - null values found"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Sql);
        EXPECT_EQ(OracleTextOf([&] { Exec(Item.Sql); }), Sql(Item.Expected));
    }
    // The refusals must leave both the text and the declared type behind unchanged, still
    // nvarchar2 with 255 characters.
    EXPECT_EQ(Value("select NAME from {STMT_EMP} where ID = 1"), "first");
    EXPECT_EQ(Value("select DATA_TYPE || ' ' || CHAR_LENGTH from USER_TAB_COLUMNS where "
                    "TABLE_NAME = '{STMT_EMP}' and COLUMN_NAME = 'NAME'"),
              "NVARCHAR2 255");
    // Values that fit keep their text; a number column that holds values keeps its datatype.
    Exec("ALTER TABLE {STMT_EMP} MODIFY (NAME varchar2(6))");
    EXPECT_EQ(OracleTextOf([&] { Exec("ALTER TABLE {STMT_EMP} MODIFY (ID varchar2(9))"); }),
              "ORA-01439: column to be modified must be empty to change datatype");
    EXPECT_EQ(Value("select NAME || '/' || ID from {STMT_EMP} where ID = 2"), "second/2");
}

// Issue 98: the stand-in converted a column that holds values to another datatype (a fraction
// rounded away, a zone dropped, '0012' made 12, a CLOB made VARCHAR2) and the window said
// "Modify Successful.". As Oracle, a change of datatype needs an empty column (ORA-01439), a LOB
// never becomes another datatype (ORA-22859), and a DATE may become a TIMESTAMP.
TEST_F(OracleStatementsTest, ModifyRefusesAnotherDatatypeOnAColumnThatHoldsValues) {
    Exec("ALTER TABLE {STMT_EMP} ADD (AT6 timestamp(6), ATZ timestamp with time zone, CODE "
         "varchar2(10), BODY clob, EMPTYCODE varchar2(10), EMPTYBODY clob, FIXED char(4), DAY "
         "date)");
    // EMPTYCODE and EMPTYBODY are left out and stay null, as the empty counterparts of CODE and
    // BODY.
    Exec("insert into {STMT_EMP} (ID, AT6, ATZ, CODE, BODY, FIXED, DAY) values (1, timestamp "
         "'2024-03-01 10:00:00.987654', to_timestamp_tz('2024-03-01 10:00:00 +05:30', "
         "'YYYY-MM-DD HH24:MI:SS TZH:TZM'), '0012', 'text', 'ab', date '2024-03-01')");
    const char* Empty = "ORA-01439: column to be modified must be empty to change datatype";
    const char* Lob = "ORA-22859: invalid modification of columns";
    // Change is what goes between the brackets of MODIFY. The LOB rule does not look at values, so
    // EMPTYBODY is refused just as BODY is. In the last case EMPTYCODE number would be taken
    // alone, as the list further down shows, and fails only because of CODE beside it.
    const struct {
        const char* Change;
        const char* Refusal;
    } Refused[] = {
        {"AT6 date", Empty},
        {"ATZ timestamp", Empty},
        {"CODE number", Empty},
        {"DAY varchar2(20)", Empty},
        {"BODY varchar2(4000)", Lob},
        {"EMPTYBODY varchar2(4000)", Lob},
        // The whole statement is refused, its other changes too.
        {"EMPTYCODE number, CODE number(10)", Empty},
    };
    for (const auto& Item : Refused) {
        SCOPED_TRACE(Item.Change);
        EXPECT_EQ(OracleTextOf([&] {
                      Exec(std::string("ALTER TABLE {STMT_EMP} MODIFY (") + Item.Change + ")");
                  }),
                  Item.Refusal);
    }
    // Shows the parts that a conversion would lose: the six fraction digits, the zone, the leading
    // zeros of 0012 and the CLOB's text.
    const std::string Values =
        "select to_char(AT6, 'HH24:MI:SS.FF6') || ' ' || to_char(ATZ, 'HH24:MI TZH:TZM') || ' ' || "
        "CODE || ' ' || BODY from {STMT_EMP} where ID = 1";
    EXPECT_EQ(Value(Values), "10:00:00.987654 10:00 +05:30 0012 text");
    // An empty column, a change of size, CHAR to VARCHAR2 and DATE to TIMESTAMP are taken.
    for (const char* Change :
         {"EMPTYCODE number", "CODE varchar2(20)", "FIXED varchar2(4)", "DAY timestamp"}) {
        SCOPED_TRACE(Change);
        EXPECT_NO_THROW(Exec(std::string("ALTER TABLE {STMT_EMP} MODIFY (") + Change + ")"));
    }
    // CODE has only grown and keeps its zeros; DAY, now a timestamp, has midnight as its time.
    EXPECT_EQ(Value("select CODE || '/' || to_char(DAY, 'YYYY-MM-DD HH24:MI') from {STMT_EMP} "
                    "where ID = 1"),
              "0012/2024-03-01 00:00");
}

// As Oracle, a MODIFY that would take digits from a number or fraction digits from a timestamp is
// refused while the column holds a value, whatever the values; nothing of the statement runs and
// every value stays as it was. An empty column, or one that only grows, takes the new type.
TEST_F(OracleStatementsTest, ModifyRefusesFewerDigitsOnAColumnThatHoldsValues) {
    // NONE and NONE_AT never get a value and serve for the narrowing that is allowed at the end.
    Exec("ALTER TABLE {STMT_EMP} ADD (AMOUNT number(5,2), WHOLE number, STAMPZ timestamp(6) with "
         "time zone, NONE number(5,2), NONE_AT timestamp)");
    Exec("insert into {STMT_EMP} (ID, AMOUNT, WHOLE, AT, STAMPZ, NOTE) values (1, 1.55, 123.456, "
         "timestamp '2024-03-01 10:00:00.987654', timestamp '2024-03-01 10:00:00.987654 +02:00', "
         "'n')");
    // Row 2 has only an ID, so the other columns hold a value in one row and null in the other.
    // One value is enough for a refusal.
    Exec("insert into {STMT_EMP} (ID) values (2)");
    const char* Scale = "ORA-01440: column to be modified must be empty to decrease precision or "
                        "scale";
    const char* Fraction = "ORA-30082: datetime/interval column to be modified must be empty to "
                           "decrease fractional second or leading field precision";
    struct Case {
        const char* Change;
        const char* Refusal;
    };
    // Digits before and after the point are judged separately. AMOUNT has 3 and 2: number(4,2)
    // leaves only 2 before it, and number(6,1) loses one after it although the precision grows.
    // WHOLE has no limit, so any precision narrows it. ID number(8) is refused although 1 and 2
    // would fit. In the two combined cases the first change would be allowed alone.
    const Case Refused[] = {
        {"AMOUNT number(5,1)", Scale},
        {"AMOUNT number(4,2)", Scale},
        {"AMOUNT number(6,1)", Scale},
        {"AMOUNT number(5)", Scale},
        {"AMOUNT integer", Scale},
        {"WHOLE number(38,10)", Scale},
        {"WHOLE number(10)", Scale},
        {"ID number(8)", Scale},
        {"AT timestamp(0)", Fraction},
        {"AT timestamp(3)", Fraction},
        {"STAMPZ timestamp(0) with time zone", Fraction},
        // The whole statement is refused, its other changes too.
        {"NOTE varchar2(40 char), AMOUNT number(5,1)", Scale},
        {"AMOUNT number(7,2), AT timestamp(2)", Fraction},
    };
    for (const Case& Item : Refused) {
        SCOPED_TRACE(Item.Change);
        EXPECT_EQ(OracleTextOf([&] {
                      Exec(std::string("ALTER TABLE {STMT_EMP} MODIFY (") + Item.Change + ")");
                  }),
                  Item.Refusal);
    }
    // NOTE still has 30 characters and AMOUNT still 5 and 2, which shows that the allowed halves
    // of the combined statements did not run either.
    EXPECT_EQ(Rows("select COLUMN_NAME, DATA_TYPE, CHAR_LENGTH, DATA_PRECISION, DATA_SCALE from "
                   "USER_TAB_COLUMNS where TABLE_NAME = '{STMT_EMP}' and COLUMN_NAME in ('AMOUNT', "
                   "'WHOLE', 'AT', 'STAMPZ', 'NOTE', 'ID') order by COLUMN_ID"),
              (Table{{"ID", "NUMBER", "0", "9", "0"},
                     {"AT", "TIMESTAMP(6)", "0", "<null>", "6"},
                     {"NOTE", "VARCHAR2", "30", "<null>", "<null>"},
                     {"AMOUNT", "NUMBER", "0", "5", "2"},
                     {"WHOLE", "NUMBER", "0", "<null>", "<null>"},
                     {"STAMPZ", "TIMESTAMP(6) WITH TIME ZONE", "0", "<null>", "6"}}));
    const std::string Values =
        "select to_char(AMOUNT) || ' ' || to_char(WHOLE) || ' ' || to_char(AT, 'HH24:MI:SS.FF6') "
        "|| ' ' || to_char(STAMPZ, 'HH24:MI:SS.FF6') from {STMT_EMP} where ID = 1";
    EXPECT_EQ(Value(Values), "1.55 123.456 10:00:00.987654 10:00:00.987654");

    // Growing, keeping, and narrowing a column that holds no value are taken.
    for (const char* Change : {"AMOUNT number(7,2)", "AMOUNT number(9,4)", "WHOLE number",
                               "AT timestamp(6)", "AT timestamp", "STAMPZ timestamp with time zone",
                               "NONE number(3,1)", "NONE_AT timestamp(0)"}) {
        SCOPED_TRACE(Change);
        EXPECT_NO_THROW(Exec(std::string("ALTER TABLE {STMT_EMP} MODIFY (") + Change + ")"));
    }
    EXPECT_EQ(Value(Values), "1.55 123.456 10:00:00.987654 10:00:00.987654");
    EXPECT_EQ(Value("select DATA_PRECISION || ',' || DATA_SCALE from USER_TAB_COLUMNS where "
                    "TABLE_NAME = '{STMT_EMP}' and COLUMN_NAME = 'AMOUNT'"),
              "9,4");
}

// Issue 98: a TIMESTAMP literal's zone was dropped (12:00 +05:30 stored as 12:00 UTC).
TEST_F(OracleStatementsTest, ATimestampLiteralKeepsItsZone) {
    Exec("ALTER TABLE {STMT_EMP} ADD (ATZ timestamp with time zone)");
    Exec("insert into {STMT_EMP} (ID, ATZ) values (1, timestamp '2024-06-01 12:00:00 +05:30')");
    // Zoned timestamps compare as points in time. 12:00 +05:30 is 06:30 UTC, so a literal that had
    // lost its zone would be another instant and the count would be 0.
    EXPECT_EQ(Value("select count(*) from {STMT_EMP} where ATZ = to_timestamp_tz('2024-06-01 "
                    "12:00:00 +05:30', 'YYYY-MM-DD HH24:MI:SS TZH:TZM')"),
              "1");
}

// A refused statement undoes only itself: the transaction stays open, takes more work and commits
// what came before and after the failure.
TEST_F(OracleStatementsTest, AFailingStatementInATransactionKeepsTheWorkBeforeIt) {
    Conn.StartTransaction();
    Insert(1, "Ann", "1990-02-03");
    EXPECT_EQ(OracleTextOf([&] { Insert(1, "Dup", "1990-02-03"); }),
              Sql("ORA-00001: unique constraint (SCOTT.{PK_STMT_EMP}) violated"));
    EXPECT_TRUE(Conn.InTransaction());
    Insert(2, "Bob", "1990-02-03");
    Conn.Commit();
    EXPECT_FALSE(Conn.InTransaction());
    // Ann and Bob; the refused duplicate left nothing.
    EXPECT_EQ(Value("select count(*) from {STMT_EMP}"), "2");

    Conn.StartTransaction();
    Insert(3, "Cid", "1990-02-03");
    Conn.Rollback();
    EXPECT_EQ(Value("select count(*) from {STMT_EMP}"), "2");
    EXPECT_GE(CountEvents(db::TraceEvent::Kind::Commit), 1);
    EXPECT_GE(CountEvents(db::TraceEvent::Kind::Rollback), 1);

    // COMMIT and ROLLBACK as statements act on the connection's transaction.
    Conn.StartTransaction();
    Insert(4, "Dee", "1990-02-03");
    // The connection has to notice a commit sent as plain text, or InTransaction would still
    // report an open transaction. The 3 rows are Ann, Bob and Dee, as Cid was rolled back.
    Exec("commit");
    EXPECT_FALSE(Conn.InTransaction());
    EXPECT_EQ(Value("select count(*) from {STMT_EMP}"), "3");
}

TEST_F(OracleStatementsTest, DdlCommitsTheOpenWorkFirstAsOracleDoes) {
    // A second session sees only committed rows, so it can tell when the work of the first is
    // committed without ending that transaction.
    db::Connection Other;
    Logon(Other, Db().User, Db().Password);
    Conn.StartTransaction();
    Insert(1, "Ann", "1990-02-03");
    EXPECT_EQ(Rows("select count(*) from {STMT_EMP}", &Other), (Table{{"0"}}));
    DropTable("STMT_DDL");
    Exec("create table {STMT_DDL} (x number)");
    // The DDL commits the earlier work, yet the connection still counts as in a transaction, so
    // the caller's own Commit or Rollback stays valid.
    EXPECT_TRUE(Conn.InTransaction());
    EXPECT_EQ(Rows("select count(*) from {STMT_EMP}", &Other), (Table{{"1"}}))
        << "committed by the DDL";
    // Comes too late for the insert, which the DDL has already made permanent, so one row remains.
    Conn.Rollback();
    EXPECT_EQ(Value("select count(*) from {STMT_EMP}"), "1");
    DropTable("STMT_DDL");
}

// A forward-only reader fetches 45 rows in blocks of 10 while a writer on the same connection ends
// a transaction after each row. The blocks still to come must be readable although the transaction
// they would otherwise depend on is gone.
TEST_F(OracleStatementsTest,
       AnOpenResultSurvivesTheCommitsAndRollbacksOfWritesOnTheSameConnection) {
    for (int Id = 1; Id <= 45; ++Id)
        Insert(Id, "N", "2001-01-01");
    DropTable("STMT_COPY");
    Exec("create table {STMT_COPY} (ID number(9))");
    db::Query Reader(&Conn);
    Reader.SetFetchRows(10);
    Reader.Options.UniDirectional = true;
    Reader.SetSQL(Sql("select ID from {STMT_EMP} order by ID"));
    Reader.Open();
    db::Query Writer(&Conn);
    Writer.SetSQL(Sql("insert into {STMT_COPY} (ID) values (:id)"));
    int Read = 0;
    for (; !Reader.Eof(); Reader.Next()) {
        ++Read;
        Conn.StartTransaction();
        Writer.ParamByName("id").SetAsInteger(Reader.Fields(0).AsInteger());
        Writer.Execute();
        // Rolls back at rows 7, 14, 21, 28, 35 and 42. These 6 copies are lost, and 45 - 6 leaves
        // the 39 expected below, while the reader still has to deliver its 45 rows.
        if (Read % 7 == 0)
            Conn.Rollback();
        else
            Conn.Commit();
    }
    EXPECT_EQ(Read, 45);
    EXPECT_EQ(Reader.RecordCount(), 45);
    EXPECT_EQ(Value("select count(*) from {STMT_COPY}"), "39");
    Reader.Close();
    DropTable("STMT_COPY");
}

TEST_F(OracleStatementsTest, RowsArriveInBlocksOfFetchRows) {
    for (int Id = 1; Id <= 23; ++Id)
        Insert(Id, "N", "2001-01-01");
    db::Query Reader(&Conn);
    Reader.SetFetchRows(10);
    Reader.SetSQL(Sql("select ID from {STMT_EMP} order by ID"));
    Reader.Open();
    // Open reads only the first block, so the count is 10 of the 23 rows. It reaches 23 once the
    // loop has fetched the blocks of 10 and 3 that are left.
    EXPECT_EQ(Reader.RecordCount(), 10) << "rows read so far";
    int Last = 0;
    for (; !Reader.Eof(); Reader.Next())
        Last = static_cast<int>(Reader.Fields(0).AsInteger());
    EXPECT_EQ(Last, 23);
    EXPECT_EQ(Reader.RecordCount(), 23);
    // This result is not forward-only, so it can go back to its first row after the end was
    // reached.
    Reader.First();
    EXPECT_EQ(Reader.Fields(0).AsInteger(), 1);
    EXPECT_EQ(Reader.RecNo(), 1);

    // With QueryRecCount the total is known at Open, although only 5 rows are fetched at a time:
    // ids 4 to 23 make 20.
    db::Query Counted(&Conn);
    Counted.Options.QueryRecCount = true;
    Counted.Options.UniDirectional = true;
    Counted.SetFetchRows(5);
    Counted.SetSQL(Sql("select ID from {STMT_EMP} where ID > :low"));
    Counted.ParamByName("low").SetAsInteger(3);
    Counted.Open();
    EXPECT_EQ(Counted.RecordCount(), 20) << "counted on the server at Open";
    // Twelve steps lead to row 13, in the third block of 5, so First cannot be answered from the
    // block at hand.
    for (int Step = 0; Step < 12; ++Step)
        Counted.Next();
    Counted.First();
    EXPECT_EQ(Counted.RecNo(), 1) << "a forward-only result reads again from its start";
}

TEST_F(OracleStatementsTest, FieldValuesReadAsOracleShowsThem) {
    DropTable("STMT_VALUES");
    Exec("create table {STMT_VALUES} (N number(10,2), F binary_double, B blob, R raw(16), C clob, "
         "W nvarchar2(20), D date, T timestamp(3), K char(5))");
    // This local query hides the fixture's Insert helper for the rest of the test.
    db::Query Insert(&Conn);
    // Without a column list the values go by position, so their order must match the CREATE TABLE
    // above.
    Insert.SetSQL(Sql("insert into {STMT_VALUES} values (:n, :f, :b, :r, :c, :w, "
                      "to_date(:d,'YYYY-MM-DD HH24:MI:SS'), "
                      "to_timestamp(:t,'YYYY-MM-DD HH24:MI:SS.FF3'), :k)"));
    // The length is given because the first byte is zero and would otherwise end the string at
    // once. The bytes FE FF are not valid UTF-8, so they would not survive being handled as text.
    const std::string Binary("\x00\x01\xfe\xff", 4);
    const std::string LongText(100000, 'x');
    Insert.ParamByName("n").SetAsFloat(12.5);
    Insert.ParamByName("f").SetAsFloat(0.25);
    Insert.ParamByName("b").SetAsBytes(Binary);
    Insert.ParamByName("r").SetAsBytes(Binary);
    Insert.ParamByName("c").SetAsMemo(LongText);
    Insert.ParamByName("w").SetAsString("Grüße 日本");
    Insert.ParamByName("d").SetAsString("2020-02-29 13:14:15");
    Insert.ParamByName("t").SetAsString("2020-02-29 13:14:15.125");
    Insert.ParamByName("k").SetAsString("ab");
    Insert.Execute();

    db::Query Read(&Conn);
    Read.SetSQL(Sql("select * from {STMT_VALUES}"));
    Read.Open();
    EXPECT_EQ(Read.FieldByName("N").AsString(), "12.5");
    EXPECT_DOUBLE_EQ(Read.FieldByName("N").AsFloat(), 12.5);
    EXPECT_EQ(Read.FieldByName("F").AsString(), "0.25");
    // The same field gives the raw bytes through AsBytes and two upper-case hex digits per byte
    // through AsString.
    EXPECT_EQ(Read.FieldByName("B").AsBytes(), Binary);
    EXPECT_EQ(Read.FieldByName("B").AsString(), "0001FEFF");
    EXPECT_EQ(Read.FieldByName("R").AsBytes(), Binary);
    EXPECT_EQ(Read.FieldByName("C").AsString(), LongText);
    EXPECT_EQ(Read.FieldByName("W").AsString(), "Grüße 日本");
    EXPECT_EQ(Read.FieldByName("D").AsString(), "2020-02-29 13:14:15");
    EXPECT_DOUBLE_EQ(Read.FieldByName("D").AsDateTime(),
                     EncodeDateTime(2020, 2, 29, 13, 14, 15, 0));
    EXPECT_EQ(Read.FieldByName("T").AsString(), "2020-02-29 13:14:15.125");
    // char(5) is stored padded with blanks, which reading removes by default; the second Open
    // below, with TrimFixedChar off, gets "ab" and three blanks.
    EXPECT_EQ(Read.FieldByName("K").AsString(), "ab");
    db::Query Zoned(&Conn);
    Zoned.SetSQL("select TO_TIMESTAMP_TZ('2020-01-02 03:04:05 +05:30','YYYY-MM-DD HH24:MI:SS "
                 "TZH:TZM') from dual");
    Zoned.Open();
    EXPECT_EQ(FieldTypeName(Zoned.Fields(0).DataType()), "ftTimeStamp");
    // The zone is not applied: the field gives 03:04:05 and not 21:34:05 of the day before, which
    // would be the time in UTC.
    EXPECT_DOUBLE_EQ(Zoned.Fields(0).AsDateTime(), EncodeDateTime(2020, 1, 2, 3, 4, 5, 0))
        << "the wall time as written";
    EXPECT_FALSE(Read.FieldByName("K").IsNull());
    Read.Close();
    // The option is changed while the query is closed and the query is opened again, so that the
    // rows are read under the new setting.
    Read.Options.TrimFixedChar = false;
    Read.Open();
    EXPECT_EQ(Read.FieldByName("K").AsString(), "ab   ");
    Read.Close();
    DropTable("STMT_VALUES");
}

// In ":x is null" nothing tells the server a type for x, whereas id is compared with a number
// column. The statement runs with x null, then with text, then with id as text, and has to work
// without the types of one parameter spoiling the other.
TEST_F(OracleStatementsTest, ParametersTheServerCannotTypeTravelAsText) {
    db::Query Statement(&Conn);
    Statement.SetSQL(Sql("select count(*) from {STMT_EMP} where :x is null or ID = :id"));
    Insert(1, "Ann", "1990-02-03");
    Statement.ParamByName("x").Clear();
    Statement.ParamByName("id").SetAsInteger(2);
    Statement.Open();
    // A null x makes the condition true for the one row, although no row has the id 2.
    EXPECT_EQ(Statement.Fields(0).AsString(), "1");
    Statement.Close();
    // Now x is not null, so only the comparison of ID with 2 decides and finds nothing.
    Statement.ParamByName("x").SetAsString("b");
    Statement.Prepare();
    Statement.Open();
    EXPECT_EQ(Statement.Fields(0).AsString(), "0") << "the number parameter kept its number type";
    Statement.Close();
    // A number given as text must still match the number column, so "1" finds the row.
    Statement.ParamByName("id").SetAsString("1");
    Statement.Open();
    EXPECT_EQ(Statement.Fields(0).AsString(), "1");
}
