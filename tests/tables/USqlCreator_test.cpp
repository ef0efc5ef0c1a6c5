// Guards the load-statement builder: statement texts, parameter names and expressions, SQL
// literals, and the refusals (keyless update, unchecked numbers, placeholders replaced inside other
// text).
#include "tables/USqlCreator.h"

#include "tables/USqlDialect.h"
#include "tables/UTableStruct.h"

#include "core/records/UDBWriter.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "platform/base/Error.h"
#include "platform/text/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// The Oracle answers of the questions the builder asks a dialect (the real dialect lives in the
// database layer, which this layer cannot see).
class TOracleLikeDialect : public TSqlDialect {
public:
    // A name that already contains a quotation mark is returned unchanged, so a name the user has
    // quoted is not quoted twice.
    std::string QuoteName(const std::string& Name) const override {
        return Name.find('"') != std::string::npos ? Name : "\"" + Name + "\"";
    }
    // Blanks around both names are dropped, and a blank schema leaves out the prefix and its
    // point: schema "  " with table " EMP " gives "EMP" in quotation marks.
    std::string QualifyName(const std::string& Schema, const std::string& Table) const override {
        std::string Result = QuoteName(Trim(Table));
        if (!Trim(Schema).empty())
            Result = QuoteName(Trim(Schema)) + "." + Result;
        return Result;
    }
    // Doubles each single quotation mark, as SQL wants inside a literal: O'Brien becomes O''Brien.
    std::string EscapeString(const std::string& Text) const override {
        std::string Result;
        for (char Char : Text) {
            Result += Char;
            if (Char == '\'')
                Result += '\'';
        }
        return Result;
    }
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyField, const TTextList& FieldNames,
                             const TTextList& ValueExprs) const override {
        // Columns collects every field for the insert branch and Updates every field but the key.
        // FieldNames and ValueExprs run in parallel, so one position serves both. KeyField must be
        // spelled exactly as in FieldNames, because the comparison below respects case.
        std::string Columns;
        std::string Updates;
        for (int64_t Pos = 0; Pos < static_cast<int64_t>(FieldNames.Count()); ++Pos) {
            Columns += (Pos > 0 ? "," : "") + QuoteName(FieldNames[Pos]);
            // Oracle refuses a MERGE that updates a column used in its ON condition, so the key
            // must stay out of the set list.
            if (FieldNames[Pos] == KeyField)
                continue;
            // The comma depends on whether Updates is still empty, not on the position: with the
            // key in first place, position 1 is the first entry and must not begin with a comma.
            Updates +=
                (Updates.empty() ? "" : ",") + QuoteName(FieldNames[Pos]) + "=" + ValueExprs[Pos];
        }
        // The key's value expression is found by the position of its name, which is why the key
        // has to be one of the fields.
        const std::string KeyCondition =
            QuoteName(KeyField) + "=" + ValueExprs[FieldNames.IndexOf(KeyField)];
        // The key expression stands twice, in the ON condition and in VALUES, and other
        // expressions stand in both branches. Putting in a value must therefore reach each place
        // where an expression occurs.
        return "MERGE INTO " + QualifyName(Schema, Table) + " USING dual ON (" + KeyCondition +
               ")\r\n" + "WHEN MATCHED THEN UPDATE SET " + Updates + "\r\n" +
               "WHEN NOT MATCHED THEN INSERT (" + Columns + ")\r\n" + "VALUES (" +
               ValueExprs.Join(",") + ")";
    }
    // The database type goes unused here; TTypedDialect below shows it in its answers, so that
    // tests can see what was passed.
    std::string GetParamExpr(const std::string& ParamName, const std::string&) const override {
        return ":" + ParamName;
    }
    std::string GetLobParamExpr(const std::string& ParamName, const std::string&) const override {
        return ":" + ParamName;
    }
    std::string GetCurrentDateExpr() const override { return "sysdate"; }
    // The builder has to ask this before using the function below; TPlainDialect answers no while
    // still inheriting that function.
    bool SupportsStringToDate() const override { return true; }
    // Returns an empty name for types that are not dates. A pure time also uses to_date, because
    // Oracle has no separate time type.
    std::string GetStringToDateFunction(TFieldType FieldType) const override {
        if (FieldType == TFieldType::ftTimeStamp)
            return "to_timestamp";
        const bool IsDate = FieldType == TFieldType::ftDate || FieldType == TFieldType::ftTime ||
                            FieldType == TFieldType::ftDateTime;
        return IsDate ? "to_date" : "";
    }

private:
    // Removes spaces only; tabs and line ends stay.
    static std::string Trim(const std::string& Text) {
        const auto First = Text.find_first_not_of(' ');
        // A text of nothing but spaces has no first character to start from and becomes empty,
        // which is how QualifyName recognises a blank schema.
        if (First == std::string::npos)
            return "";
        return Text.substr(First, Text.find_last_not_of(' ') - First + 1);
    }
};

// A dialect that writes dates as plain parameters and has no current-date expression.
class TPlainDialect : public TOracleLikeDialect {
public:
    std::string GetCurrentDateExpr() const override { return ""; }
    // GetStringToDateFunction is still inherited and still answers to_date, so this refusal alone
    // must keep the function out of the statement.
    bool SupportsStringToDate() const override { return false; }
};

// A dialect whose parameter expressions show what it was asked.
class TTypedDialect : public TOracleLikeDialect {
public:
    // P marks an ordinary parameter and L a large-object one, each followed by the parameter name
    // and the database type that was handed over.
    std::string GetParamExpr(const std::string& ParamName,
                             const std::string& DBType) const override {
        return "P(" + ParamName + "|" + DBType + ")";
    }
    std::string GetLobParamExpr(const std::string& ParamName,
                                const std::string& DBType) const override {
        return "L(" + ParamName + "|" + DBType + ")";
    }
};

// Kinds other than the three named ones get the Oracle-like dialect, including "PostgreSQL" and
// "SQL Server". Differences the tests see for those two therefore come from the builder, not from
// the dialect.
std::unique_ptr<TSqlDialect> MakeTestDialect(const std::string& Kind) {
    if (Kind == "Plain")
        return std::make_unique<TPlainDialect>();
    if (Kind == "Typed")
        return std::make_unique<TTypedDialect>();
    // A null dialect is how a maker says that it does not know the kind; the builder must turn
    // that into an error of its own.
    if (Kind == "Unknown")
        return nullptr;
    return std::make_unique<TOracleLikeDialect>();
}

// Gives each test an Oracle structure for SCOTT.EMP without columns, bound to a builder. Tests
// change the structure directly and expect the builder to see it, so the two share one object
// rather than a copy.
class SqlCreatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The maker is shared by the whole process. Setting it returns the former one, which
        // TearDown puts back so that other tests are not left with the test dialects.
        PreviousMaker = SetSqlDialectMaker(&MakeTestDialect);
        Table.Clear();
        Table.SetDBType("Oracle");
        Table.FSchema = "SCOTT";
        Table.FTableName = "EMP";
        Creator.SetTableStruct(&Table);
    }
    void TearDown() override { SetSqlDialectMaker(PreviousMaker); }

    /// A selected column with its field type, database type and date format (each when given).
    void AddColumn(const std::string& Name, TFieldType Type, const std::string& DBType = "",
                   const std::string& DateFormat = "") {
        // The column joins both the table's fields and the selected ones. Its index in the
        // builder's calls is its place among the selected fields, that is, the order of the
        // AddColumn calls.
        Table.FFieldNames.Add(Name);
        Table.FSelectedFieldNames.Add(Name);
        // An unknown type leaves no entry at all, which makes the column one the builder has no
        // type for, rather than one whose type is recorded as unknown.
        if (Type != TFieldType::ftUnknown)
            Table.FFieldTypes.Add(Name, Type);
        if (!DBType.empty())
            Table.FFieldDBTypes.SetValue(Name, DBType);
        if (!DateFormat.empty())
            Table.FDateFormats.SetValue(Name, DateFormat);
    }

    /// The four columns of the statement tests: a number key, a text, a date and a timestamp.
    void AddEmployeeColumns() {
        // The order matters: the expected statements below list the columns this way, with the key
        // first.
        AddColumn("ID", TFieldType::ftInteger, "NUMBER");
        AddColumn("Name", TFieldType::ftString, "VARCHAR2(40)");
        AddColumn("Born", TFieldType::ftDate, "DATE", "YYYY-MM-DD");
        AddColumn("At", TFieldType::ftTimeStamp, "TIMESTAMP(6)", "YYYY-MM-DD HH24:MI:SS.FF3");
    }

    /// The prepared parameter names in column order.
    std::vector<std::string> ParamNames() const {
        // The names exist once the builder has prepared, so Prepare or a call that prepares must
        // come before this one.
        std::vector<std::string> Names;
        for (int64_t Index = 0; Index < static_cast<int64_t>(Table.FSelectedFieldNames.Count());
             ++Index)
            Names.push_back(Creator.GetParamName(Index));
        return Names;
    }

    /// The literal statement of one column alone: its expression with the value put in.
    std::string LiteralOf(int64_t Index, const std::string& Value) {
        // A small template around one expression keeps the expected texts short and still goes
        // through the same replacement as a full statement. The column must be prepared, and a
        // number column keeps the layout of its first value until the next Prepare.
        return Creator.ReplaceParamWithValue(
            "values (" + Creator.GetPreparedParamExpression(Index) + ")", Index, Value);
    }

    TSqlDialectMaker PreviousMaker = nullptr;
    // Declared before the creator that holds its address, so it is destroyed after it.
    TTableStruct Table;
    TSqlCreator Creator;
};

// The statement texts below are built from these two expressions when the program starts. Within
// one source file such constants are set in order of declaration, so these must come first.
const std::string BornExpr = "to_date(:p_Born_0,'YYYY-MM-DD')";
const std::string AtExpr = "to_timestamp(:p_At_0,'YYYY-MM-DD HH24:MI:SS.FF3')";
// The spaces before the line break and at the end belong to the expected text, since statements
// are compared character by character.
const std::string EmployeeInsert =
    "insert into \"SCOTT\".\"EMP\" (\"ID\",\"Name\",\"Born\",\"At\") \r\n"
    "  values (:p_ID_0,:p_Name_0," +
    BornExpr + "," + AtExpr + ") ";
// The key column moves from the set list to the condition, so its parameter comes last although
// the column is first.
const std::string EmployeeUpdate =
    "update \"SCOTT\".\"EMP\" set \"Name\"=:p_Name_0,\"Born\"=" + BornExpr + ",\"At\"=" + AtExpr +
    "\r\nwhere \"ID\"=:p_ID_0 ";
// The same date expressions return in both branches, as the dialect writes them from one list of
// value expressions.
const std::string EmployeeMerge =
    "MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"ID\"=:p_ID_0)\r\n"
    "WHEN MATCHED THEN UPDATE SET \"Name\"=:p_Name_0,\"Born\"=" +
    BornExpr + ",\"At\"=" + AtExpr +
    "\r\n"
    "WHEN NOT MATCHED THEN INSERT (\"ID\",\"Name\",\"Born\",\"At\")\r\n"
    "VALUES (:p_ID_0,:p_Name_0," +
    BornExpr + "," + AtExpr + ")";

// --- Statements ---

TEST_F(SqlCreatorTest, WriteSqlFollowsTheWriteModeIgnoringCase) {
    // No Prepare is called here: GetWriteSql has to prepare the columns itself.
    AddEmployeeColumns();
    Table.FKeyField = "ID";
    // Append, Replace and an empty mode all write by plain insert; Update and Upsert are
    // recognised in any case.
    struct Case {
        const char* Mode;
        const std::string& Expected;
    } Cases[] = {
        {"Append", EmployeeInsert}, {"Replace", EmployeeInsert}, {"", EmployeeInsert},
        {"Update", EmployeeUpdate}, {"UPDATE", EmployeeUpdate},  {"UPSERT", EmployeeMerge},
        {"upsert", EmployeeMerge},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Mode);
        Table.FWriteMode = Test.Mode;
        EXPECT_EQ(Creator.GetWriteSql(), Test.Expected);
        // The mode is given back in the spelling it was set with, not in a normalised one.
        EXPECT_EQ(Creator.GetWriteMode(), Test.Mode);
    }
}

// Truncate and delete need no columns and no Prepare, since they use nothing but the table's name.
TEST_F(SqlCreatorTest, TableStatementsUseTheQualifiedName) {
    EXPECT_EQ(Creator.GetQualifiedTableName(), "\"SCOTT\".\"EMP\"");
    EXPECT_EQ(Creator.GetTruncateSql(), "truncate table \"SCOTT\".\"EMP\"");
    EXPECT_EQ(Creator.GetDeleteSql(), "delete from \"SCOTT\".\"EMP\"");
    // Blank names are treated as absent, and the change shows at once because the name is built
    // anew for each statement.
    Table.FSchema = "  ";
    Table.FTableName = " EMP ";
    EXPECT_EQ(Creator.GetTruncateSql(), "truncate table \"EMP\"");
}

TEST_F(SqlCreatorTest, UpdateMatchesTheKeyIgnoringCaseWhereverItStands) {
    // The key is set as "id" while the column is called "ID". The statement must use the column's
    // own spelling, because quoted names respect case in Oracle.
    AddEmployeeColumns();
    Table.FKeyField = "id";
    // GetUpdateSql is called directly here, without the preparing that GetWriteSql does.
    Creator.Prepare();
    EXPECT_EQ(Creator.GetUpdateSql(), EmployeeUpdate);

    // The key last: the set list ends with the column before it, without a trailing comma.
    Table.FKeyField = "AT";
    // The key changed after Prepare and is still followed: it is read when the statement is built.
    // A date key keeps its whole conversion expression in the condition.
    EXPECT_EQ(Creator.GetUpdateSql(),
              "update \"SCOTT\".\"EMP\" set \"ID\"=:p_ID_0,\"Name\"=:p_Name_0,\"Born\"=" +
                  BornExpr + "\r\nwhere \"At\"=" + AtExpr + " ");
}

// The dialect compares the key with the field names exactly. Handed "id" as it was set, it would
// not recognise "ID" and would put the key into the set list, so the builder must pass the
// column's own spelling.
TEST_F(SqlCreatorTest, UpsertHandsTheKeyAsSelectedToTheDialect) {
    AddEmployeeColumns();
    Table.FKeyField = "id";
    Table.FWriteMode = "Upsert";
    EXPECT_EQ(Creator.GetWriteSql(), EmployeeMerge);
}

// With nothing selected both lists are empty, and the statement is still built rather than
// refused. The single and the batch form agree here.
TEST_F(SqlCreatorTest, NoSelectedColumnsGiveAnEmptyInsert) {
    Creator.Prepare();
    EXPECT_EQ(Creator.GetInsertSql(), "insert into \"SCOTT\".\"EMP\" () \r\n  values () ");
    EXPECT_EQ(Creator.GetBatchInsertSql(), "insert into \"SCOTT\".\"EMP\" () \r\n  values () ");
}

// A parameter name cannot hold the space of "Order Date", so the prepared name has an underscore
// instead. For SQL Server the batch form uses the column's own name as the placeholder, space
// included.
TEST_F(SqlCreatorTest, BatchInsertBindsColumnNamesOnlyForSqlServer) {
    AddColumn("Order Date", TFieldType::ftString);
    AddColumn("Qty", TFieldType::ftInteger);
    EXPECT_EQ(Creator.GetBatchInsertSql(), "insert into \"SCOTT\".\"EMP\" (\"Order Date\",\"Qty\") "
                                           "\r\n  values (:p_Order_Date_0,:p_Qty_0) ");
    // Changing the kind between two calls is enough: the form of the placeholders is chosen when
    // the text is built.
    Table.SetDBType("SQL Server");
    EXPECT_EQ(
        Creator.GetBatchInsertSql(),
        "insert into \"SCOTT\".\"EMP\" (\"Order Date\",\"Qty\") \r\n  values (:Order Date,:Qty) ");
    // The prepared name is not affected by the SQL Server form; only the batch text differs.
    EXPECT_EQ(Creator.GetParamName(0), "p_Order_Date_0");
}

// A keyless update or upsert would overwrite every row of the table: both are refused.
TEST_F(SqlCreatorTest, UpdateAndUpsertWithoutASelectedKeyAreRefused) {
    // Two causes have messages of their own: no key is set, or the key is not one of the selected
    // columns. Either way the message names the kind of statement and the table.
    AddEmployeeColumns();
    struct Case {
        const char* Mode;
        const char* Key;
        const char* Message;
    } Cases[] = {
        {"Update", "",
         "The update of table \"SCOTT\".\"EMP\" has no key column (UpdateKey is empty); without "
         "one every row of the table would be overwritten"},
        {"Update", "Salary",
         "The update of table \"SCOTT\".\"EMP\": its key column Salary is not among the columns "
         "written; without it every row of the table would be overwritten"},
        {"Upsert", "",
         "The upsert of table \"SCOTT\".\"EMP\" has no key column (UpdateKey is empty); without "
         "one every row of the table would be overwritten"},
        {"Upsert", "Salary",
         "The upsert of table \"SCOTT\".\"EMP\": its key column Salary is not among the columns "
         "written; without it every row of the table would be overwritten"},
    };
    // The key is put into the trace in quotation marks, so the empty one can be seen.
    for (const auto& Test : Cases) {
        SCOPED_TRACE(std::string(Test.Mode) + " key '" + Test.Key + "'");
        Table.FWriteMode = Test.Mode;
        Table.FKeyField = Test.Key;
        try {
            // Reaching the next line means that a statement was produced; the failure is recorded
            // and the remaining cases still run.
            Creator.GetWriteSql();
            ADD_FAILURE() << "no error raised";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()), Test.Message);
        }
    }
    // The refusal must also hold when the statements are asked for directly, not just on the way
    // through GetWriteSql.
    Table.FKeyField = "";
    Creator.Prepare();
    EXPECT_THROW(Creator.GetUpdateSql(), EKestrova);
    EXPECT_THROW(Creator.GetUpsertSql(), EKestrova);
}

// --- Parameter names ---

TEST_F(SqlCreatorTest, ParameterNamesAreUniqueWithinThirtyCharacters) {
    // Forty letters, longer than a whole parameter name may be, so the cut is exercised.
    const std::string Long40 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";
    // Two characters of prefix and 24 letters make 26, which leaves exactly four for a suffix such
    // as _001 within the limit of 30.
    const std::string First26 = "p_ABCDEFGHIJKLMNOPQRSTUVWX";
    // Signs a name cannot hold become underscores, so different columns can end up alike and later
    // ones get a counter. "a" and "A" collide too, because parameter names are compared without
    // regard to case. "x/y" keeps the part before the slash. A long name is cut to 28 characters
    // before _0, or to 26 before a counter.
    struct Case {
        std::vector<std::string> Columns;
        std::vector<std::string> Expected;
    } Cases[] = {
        {{"Order Date", "Order_Date", "Order.Date"},
         {"p_Order_Date_0", "p_Order_Date_0_001", "p_Order_Date_0_001_001"}},
        {{"A B", "A_B"}, {"p_A_B_0", "p_A_B_0_001"}},
        {{"x/y"}, {"p_x_0"}},
        {{"a", "A"}, {"p_a_0", "p_A_0_001"}},
        {{Long40, Long40 + "2", Long40 + "3"},
         {First26 + "YZ_0", First26 + "_001", First26 + "_002"}},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Columns.front());
        // Assign replaces the former columns, and Prepare then makes the names afresh, so counters
        // do not carry over from one case to the next.
        Table.FSelectedFieldNames.Assign(Test.Columns);
        Creator.Prepare();
        EXPECT_EQ(ParamNames(), Test.Expected);
    }
}

// --- Parameter expressions ---

TEST_F(SqlCreatorTest, DateExpressionsFollowFormatAndFieldType) {
    // Checks the same rules as the date parser's table, but as the builder puts them into a
    // statement, with the real parameter name filled in.
    const std::string ToDateFromStamp =
        "CAST(TO_TIMESTAMP(:p_x_0,'YYYY-MM-DD HH24:MI:SS.FF3') AS DATE)";
    const std::string StampFromZone =
        "CAST(TO_TIMESTAMP_TZ(:p_x_0,'YYYY-MM-DD HH24:MI:SS TZR') AS TIMESTAMP)";
    const std::string DateFromZone =
        "CAST(TO_TIMESTAMP_TZ(:p_x_0,'YYYY-MM-DD HH24:MI:SS TZR') AS DATE)";
    // A format that to_date can read goes into the function chosen by the field type. A fraction
    // in a date column or a zone in the format needs a CAST instead. Auto Detect and an empty
    // format leave the bare parameter, since there is no format to write.
    struct Case {
        const char* Format;
        TFieldType Type;
        std::string Expected;
    } Cases[] = {
        {"YYYY-MM-DD", TFieldType::ftDate, "to_date(:p_x_0,'YYYY-MM-DD')"},
        {"HH24:MI:SS", TFieldType::ftTime, "to_date(:p_x_0,'HH24:MI:SS')"},
        {"YYYY-MM-DD HH24:MI:SS", TFieldType::ftDateTime,
         "to_date(:p_x_0,'YYYY-MM-DD HH24:MI:SS')"},
        {"YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftTimeStamp,
         "to_timestamp(:p_x_0,'YYYY-MM-DD HH24:MI:SS.FF3')"},
        {"YYYY-MM-DD HH24:MI:SS.FF3", TFieldType::ftDateTime, ToDateFromStamp},
        {"YYYY-MM-DD HH24:MI:SS TZH:TZM", TFieldType::ftTimeStamp, StampFromZone},
        {"YYYY-MM-DD HH24:MI:SS TZH:TZM", TFieldType::ftDate, DateFromZone},
        {"EXCEL DATE", TFieldType::ftDate, "to_date(:p_x_0,'YYYY-MM-DD HH24:MI:SS')"},
        {"Auto Detect", TFieldType::ftDate, ":p_x_0"},
        {"", TFieldType::ftDateTime, ":p_x_0"},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Format);
        // Starts again from an empty structure, so that column x is at index 0 in each case and
        // its parameter stays p_x_0.
        Table.Clear();
        AddColumn("x", Test.Type, "", Test.Format);
        Creator.Prepare();
        EXPECT_EQ(Creator.GetPreparedParamExpression(0), Test.Expected);
    }
}

TEST_F(SqlCreatorTest, UntypedStructuresTakeDatesFromFormatsAndNumbersFromLists) {
    // The columns are selected without any field type. A date format then makes a column a date,
    // and the numeric list makes one a number.
    Table.FSelectedFieldNames.Assign({"x", "n", "m"});
    Table.FDateFormats.SetValue("x", "YYYY-MM-DD");
    Table.FNumericFieldNames.Assign({"n"});
    Creator.Prepare();
    EXPECT_EQ(Creator.GetPreparedParamExpression(0), "to_date(:p_x_0,'YYYY-MM-DD')");
    // The column was selected as "x": the lookup ignores case.
    EXPECT_TRUE(Creator.IsDateField("X"));
    EXPECT_TRUE(Creator.IsNumericField("n"));
    EXPECT_FALSE(Creator.IsNumericField("m"));

    // Types handed in by a script destination's source replace the structure's numeric list.
    TFieldTypeDictionary SourceTypes;
    // The source calls n a text although the structure lists it as a number, and m a number
    // although the structure does not. The checks below show that the source wins in both
    // directions.
    SourceTypes.Add("n", TFieldType::ftString);
    SourceTypes.Add("m", TFieldType::ftFloat);
    // k is not a selected column, yet it can be asked about afterwards, because the names come
    // from the list passed in.
    SourceTypes.Add("k", TFieldType::ftLargeint);
    Creator.SetNumericFieldsFromTypes(SourceTypes, TTextList{"n", "m", "k"});
    // Preparing again must not bring the structure's own numeric list back.
    Creator.Prepare();
    EXPECT_FALSE(Creator.IsNumericField("n"));
    EXPECT_TRUE(Creator.IsNumericField("m"));
    EXPECT_TRUE(Creator.IsNumericField("k"));
    try {
        // A name without a type in the source is an error that names the column, not one silently
        // taken as text.
        Creator.SetNumericFieldsFromTypes(SourceTypes, TTextList{"n", "missing"});
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Item not found: missing");
    }
}

TEST_F(SqlCreatorTest, DialectsDecideTypedAndPlainExpressions) {
    // The five columns cover the choices: a number and a large object with a database type, a
    // large object and a text without one, and a date with a format.
    AddColumn("n", TFieldType::ftInteger, "NUMBER");
    AddColumn("c", TFieldType::ftOraClob, "CLOB");
    AddColumn("b", TFieldType::ftBlob);
    AddColumn("s", TFieldType::ftString);
    AddColumn("d", TFieldType::ftDate, "DATE", "YYYY-MM-DD");
    Table.SetDBType("Typed");
    Creator.Prepare();
    // The dialect is asked when a database type is known, and large objects go to the separate
    // call, shown by L. Without a type to name, the builder writes the plain parameter itself,
    // even for a blob. The date goes by its format and not through the typed call.
    EXPECT_EQ(Creator.GetPreparedParamExpression(0), "P(p_n_0|NUMBER)");
    EXPECT_EQ(Creator.GetPreparedParamExpression(1), "L(p_c_0|CLOB)");
    EXPECT_EQ(Creator.GetPreparedParamExpression(2), ":p_b_0");
    EXPECT_EQ(Creator.GetPreparedParamExpression(3), ":p_s_0");
    EXPECT_EQ(Creator.GetPreparedParamExpression(4), "to_date(:p_d_0,'YYYY-MM-DD')");

    // Without a text-to-date function a date column is an ordinary parameter.
    Table.SetDBType("Plain");
    Creator.Prepare();
    EXPECT_EQ(Creator.GetPreparedParamExpression(4), ":p_d_0");
}

TEST_F(SqlCreatorTest, ClassificationFindsLargeObjectsAndBinaryOnes) {
    // A memo is a large object of text, so it counts as a large object but not as a binary one.
    AddColumn("memo", TFieldType::ftMemo);
    AddColumn("n", TFieldType::ftBCD);
    AddColumn("flag", TFieldType::ftBoolean);
    AddColumn("untyped", TFieldType::ftUnknown);
    Creator.Prepare();
    EXPECT_TRUE(Creator.HasLobFields());
    EXPECT_FALSE(Creator.HasBinaryLob());
    EXPECT_TRUE(Creator.IsLobField("MEMO"));
    EXPECT_TRUE(Creator.IsNumericField("n"));
    // A boolean is not numeric, although its literals in a script may be digits.
    EXPECT_FALSE(Creator.IsNumericField("flag"));
    // A column without an entry answers ftUnknown and an empty database type instead of raising an
    // error.
    EXPECT_EQ(Creator.GetFieldType(3), TFieldType::ftUnknown);
    EXPECT_EQ(Creator.GetFieldDBType(3), "");

    // The new column is added after the first Prepare, and the builder prepares again before it is
    // asked about it.
    AddColumn("picture", TFieldType::ftGraphic, "BLOB");
    Creator.Prepare();
    EXPECT_TRUE(Creator.HasBinaryLob());
    EXPECT_EQ(Creator.GetFieldDBType(4), "BLOB");
    EXPECT_TRUE(Creator.HasFieldDBType("BLOB"));
    // Unlike the column lookups, this comparison respects case.
    EXPECT_FALSE(Creator.HasFieldDBType("blob"));
    EXPECT_FALSE(Creator.HasFieldDBType("BFILE"));
}

// --- Column queries ---

TEST_F(SqlCreatorTest, TheDateFormatOfAColumnFollowsEveryChangeOfWhatItComesFrom) {
    // The format is asked for every date value and kept between values: each change of the
    // formats, of the column's type, of the database kind or of the structure must show.
    AddColumn("Born", TFieldType::ftTimeStamp, "DATE", "YYYY-MM-DD");
    // A second structure with another format for the same column: binding it must not leave the
    // first structure's answer behind.
    TTableStruct Other;
    Other.SetDBType("Oracle");
    Other.FDateFormats.SetValue("Born", "DD-MM-YYYY");
    // A zone format whose answer depends on two more things: it is written as TZH:TZM when the
    // kind is PostgreSQL and the column's type is a timestamp with time zone, in any case.
    // Otherwise it is returned as stored.
    const std::string Zoned = "YYYY-MM-DD HH24:MI:SS TZR";
    // The steps build on each other, so their order matters: each one starts from what the one
    // before left. The first changes nothing and sets the starting answer. The next four reach the
    // format list in different ways: by name in another case, by position, by copying a list and
    // by moving one.
    const std::pair<std::function<void()>, std::string> Steps[] = {
        {[] {}, "YYYY-MM-DD"},
        {[&] { Table.FDateFormats.SetValue("BORN", "DD/MM/YYYY"); }, "DD/MM/YYYY"},
        {[&] { Table.FDateFormats[0] = "Born=MM-DD-YYYY"; }, "MM-DD-YYYY"},
        {[&] { Table.FDateFormats = TTextList{"born=YYYY.MM.DD"}; }, "YYYY.MM.DD"},
        {[&] {
             // Moving a list in replaces its contents without going through SetValue, so noticing
             // changes in SetValue alone would miss it.
             TTextList Moved{"Born=DD.MM.YYYY"};
             Table.FDateFormats = std::move(Moved);
         },
         "DD.MM.YYYY"},
        {[&] { Creator.ClearDateFormats(); }, ""},
        {[&] {
             // The format and the column's type are set together. Under Oracle the zone stays TZR;
             // the next step changes just the database kind and must change the answer.
             Table.FDateFormats.SetValue("Born", Zoned);
             Table.FFieldDBTypes.SetValue("Born", "TIMESTAMP WITH TIME ZONE");
         },
         Zoned},
        {[&] { Table.SetDBType("PostgreSQL"); }, "YYYY-MM-DD HH24:MI:SS TZH:TZM"},
        {[&] { Table.FFieldDBTypes.SetValue("Born", "TIMESTAMP"); }, Zoned},
        {[&] { Table.FFieldDBTypes.SetValue("Born", "timestamp with time zone"); },
         "YYYY-MM-DD HH24:MI:SS TZH:TZM"},
        {[&] { Table.SetDBType("Oracle"); }, Zoned},
        {[&] { Creator.SetTableStruct(&Other); }, "DD-MM-YYYY"},
        {[&] { Creator.SetTableStruct(&Table); }, Zoned},
    };
    int Step = 0;
    for (const auto& [Change, Expected] : Steps) {
        SCOPED_TRACE(Step++);
        // Nothing is prepared between the change and the question, so the builder has to notice
        // the change by itself.
        Change();
        // Asked three times on purpose: right after the change, under another spelling of the
        // name, and once more when the answer can come from the kept value.
        EXPECT_EQ(Creator.DateFormatOf("Born"), Expected);
        EXPECT_EQ(Creator.DateFormatOf("BORN"), Expected);
        EXPECT_EQ(Creator.DateFormatOf("Born"), Expected);
    }
}

TEST_F(SqlCreatorTest, ADateIsConvertedWithTheFormatItsColumnHasNow) {
    // The day is a valid leap day in both layouts, so the refusal further down is about the order
    // of the parts and not about the date.
    AddColumn("Born", TFieldType::ftDate, "DATE", "YYYY-MM-DD");
    EXPECT_EQ(Creator.ConvertDateText("Born", "2024-02-29"), "2024-02-29");
    // The same text under a format whose year stands last is refused, and the message names the
    // format the column has now.
    Table.FDateFormats.SetValue("Born", "DD-MM-YYYY");
    try {
        Creator.ConvertDateText("Born", "2024-02-29");
        ADD_FAILURE() << "a year in the place of the day was taken";
    } catch (const EKestrova& Error) {
        // The text of the message is searched for the format rather than compared whole, so its
        // other wording may change.
        EXPECT_NE(std::string(Error.what()).find("DD-MM-YYYY"), std::string::npos) << Error.what();
    }
    EXPECT_EQ(Creator.ConvertDateText("Born", "29-02-2024"), "29-02-2024");
}

TEST_F(SqlCreatorTest, NullDateTextsAreTheListedOnesExactly) {
    // Placeholders, the two zero days and some all-zero dates count as null. The list is narrow:
    // "0000-00-00 00:00:00.0" is on it, but "0000-00-00" is not.
    for (const char* Text :
         {"", "-", "--", "null", "N/A", "n/a", "1899-12-31", "1899-12-31 00:00:00", "1900-01-01",
          "1900-01-01 00:00:00", "0000-00-00 00:00:00.0", "00-00-0000", "0/0/0 0:0:0.0"}) {
        SCOPED_TRACE(Text);
        EXPECT_TRUE(TSqlCreator::IsNullDateText(Text));
    }
    // No trimming, no case folding and no near matches: " " and "NULL" are not null here, and one
    // second past midnight makes a zero day a real time. Callers that want a looser match must
    // prepare the text first.
    for (const char* Text : {"NULL", " ", "na", "1900-01-02", "0000-00-00", "1899-12-30",
                             "00-00-0001", "1900-01-01 00:00:01", "1899-12-31 00:00:0",
                             "2024-01-01", "1899-12-31T00:00:00", "0900-01-01"}) {
        SCOPED_TRACE(Text);
        EXPECT_FALSE(TSqlCreator::IsNullDateText(Text));
    }
}

TEST_F(SqlCreatorTest, ZeroDateTextsAreTheZeroDaysAtMidnightAsAConversionWritesThem) {
    // Two days count, 1899-12-31 and 1900-01-01, alone or with midnight in full. A fraction of
    // zeros may follow, in the length a conversion writes.
    for (const char* Text : {"1899-12-31", "1899-12-31 00:00:00", "1900-01-01 00:00:00.000",
                             "1899-12-31 00:00:00.000000000"}) {
        SCOPED_TRACE(Text);
        EXPECT_TRUE(TSqlCreator::IsZeroDateText(Text));
    }
    // Serial 0's day, 1899-12-30, is a date as the sheet programs read it.
    for (const char* Text :
         {"", "1900-01-02", "1899-12-30", "1899-12-30 00:00:00.000", "1899-12-31 18:00:00",
          "1900-01-01 00:00:00.001", "1900-01-01 00:00:00.", "1900-01-01 00:00", "null",
          "0000-00-00", "1899-12-31T00:00:00"}) {
        SCOPED_TRACE(Text);
        // A time must have its seconds, and a point must be followed by digits, so "00:00" and
        // "00:00:00." fail. The result is not the same as for null texts: "" and "null" are null
        // but are no zero date.
        EXPECT_FALSE(TSqlCreator::IsZeroDateText(Text));
    }
}

TEST_F(SqlCreatorTest, NullTextsNationalTypesAndEncodings) {
    // The null text belongs to one column; both the column name and the text are compared without
    // regard to case.
    Table.FNullTexts.SetValue("Name", "N/A");
    EXPECT_TRUE(Creator.IsNullText("NAME", "n/a"));
    EXPECT_FALSE(Creator.IsNullText("Name", "NA"));
    // A column without a null text has none: the empty value must not match the missing entry.
    EXPECT_FALSE(Creator.IsNullText("Other", ""));

    // National types are recognised with or without a length and in any case. A column with no
    // type recorded is not national.
    Table.FFieldDBTypes.SetValue("a", "NVARCHAR2(10)");
    Table.FFieldDBTypes.SetValue("b", "ntext");
    Table.FFieldDBTypes.SetValue("c", "NCHAR(2)");
    Table.FFieldDBTypes.SetValue("d", "VARCHAR2(10)");
    EXPECT_TRUE(Creator.IsNationalCharField("a"));
    EXPECT_TRUE(Creator.IsNationalCharField("b"));
    EXPECT_TRUE(Creator.IsNationalCharField("c"));
    EXPECT_FALSE(Creator.IsNationalCharField("d"));
    EXPECT_FALSE(Creator.IsNationalCharField("none"));

    // The column's encoding decides whether a literal needs the N prefix. A Latin encoding, an
    // empty one and a missing one all do without it.
    Table.FColumnEncodings.SetValue("a", "Chinese_PRC_CI_AS");
    Table.FColumnEncodings.SetValue("b", "latin1_general_CI_AS");
    Table.FColumnEncodings.SetValue("c", "");
    EXPECT_TRUE(Creator.NeedsNationalLiteral("A"));
    EXPECT_FALSE(Creator.NeedsNationalLiteral("b"));
    EXPECT_FALSE(Creator.NeedsNationalLiteral("c"));
    EXPECT_FALSE(Creator.NeedsNationalLiteral("d"));
}

TEST_F(SqlCreatorTest, PerColumnOperationsCheckTheirIndex) {
    AddColumn("a", TFieldType::ftString);
    Creator.Prepare();
    try {
        (void)Creator.GetParamName(1);
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "List index out of bounds (1)");
    }
    // A negative index must be caught as well as one past the end; with one column only index 0 is
    // valid.
    EXPECT_THROW(Creator.ParseNumber(-1, "1", "DB"), EKestrova);
    EXPECT_THROW(Creator.ReplaceParamWithValue(":p_a_0", 2, "x"), EKestrova);
}

TEST_F(SqlCreatorTest, MissingStructureOrDialectIsAClearError) {
    // A builder that never had a structure bound must say so, rather than fail on a null pointer.
    TSqlCreator Unbound;
    try {
        Unbound.GetDeleteSql();
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "TSqlCreator: no table structure is set");
    }
    // The test maker answers this kind with a null dialect; the message names the kind, so a
    // misspelt setting can be found.
    Table.SetDBType("Unknown");
    try {
        Creator.GetDeleteSql();
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(),
                     "TSqlCreator: there is no SQL dialect for the database kind \"Unknown\"");
    }
    // The dialect follows the structure's kind.
    Table.SetDBType("Oracle");
    // The failed lookup must not stick: once the kind is known, the same builder works again.
    EXPECT_EQ(Creator.GetDeleteSql(), "delete from \"SCOTT\".\"EMP\"");
}

// --- Values ---

TEST_F(SqlCreatorTest, NumberKindIsFixedByTheFirstValueUntilPrepared) {
    AddColumn("Amount", TFieldType::ftFloat);
    Creator.Prepare();
    // A local object that the logger knows by address; it must be taken out again before the test
    // ends.
    TMemoryLogAppender Appender;
    TLog::GetLogger().AddAppender(&Appender);
    // "1,5" can only be a decimal comma, so the column is read that way from here on.
    const std::string First = Creator.ParseNumber(0, "1,5", "DB");
    const std::string Second = Creator.ParseNumber(0, "2,25", "SQL");
    // Preparing again forgets the layout. Under the old one "1,234" would be the fraction 1.234;
    // as a first value it is a grouped number and gives 1234.
    Creator.Prepare();
    const std::string AfterPrepare = Creator.ParseNumber(0, "1,234", "SQL");
    // Removed before the checks, because a failed ASSERT leaves the test at once and the logger
    // would keep the address of a dead object.
    TLog::GetLogger().RemoveAppender(&Appender);

    EXPECT_EQ(First, "1.5");
    EXPECT_EQ(Second, "2.25");
    EXPECT_EQ(AfterPrepare, "1234");
    // Two lines for three values: the layout is reported when a value fixes it, not for each value
    // read. The index checks below need both lines, hence ASSERT.
    ASSERT_EQ(Appender.Lines.size(), 2u);
    // The layout taken from a value is told where a run's log shows it.
    EXPECT_NE(Appender.Lines[0].find("\t[info]\tColumn Amount holds numbers with a decimal comma, "
                                     "as its first value '1,5' shows; its values are read so."),
              std::string::npos)
        << Appender.Lines[0];
    EXPECT_NE(Appender.Lines[1].find("Amount => nfNormal"), std::string::npos) << Appender.Lines[1];
}

// A hexadecimal column refuses digits alone and exponents, which read as decimal numbers as
// well, naming the column and its layout; a number of the source (a sheet's number cell) is the
// number it holds and fixes no layout for the texts after it.
TEST_F(SqlCreatorTest, HexadecimalColumnsRefuseDigitsAndNumberCellsAreTheirNumbers) {
    AddColumn("Code", TFieldType::ftFloat);
    Creator.Prepare();
    // A number cell comes first and must not fix a layout, or "FF" in the next line would be
    // refused.
    EXPECT_EQ(Creator.ParseNumberCell(0, "12", "DB"), "12");
    EXPECT_EQ(Creator.ParseNumber(0, "FF", "DB"), "255");
    // Read as hexadecimal, 12 would be 18. A number cell keeps its own value even after the column
    // has turned hexadecimal.
    EXPECT_EQ(Creator.ParseNumberCell(0, "12", "DB"), "12");
    EXPECT_EQ(Creator.ParseNumber(0, "C0FFEE", "DB"), "12648430");
    // Each of these has two readings: "100" could be 256 and "1e2" could be 482. The column
    // refuses them rather than choosing one without a word.
    for (const char* Value : {"12", "100", "1e2", "1E5"}) {
        SCOPED_TRACE(Value);
        try {
            (void)Creator.ParseNumber(0, Value, "DB");
            ADD_FAILURE() << "no error raised";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      std::string("The value '") + Value +
                          "' of column Code is refused: the column holds hexadecimal numbers (as "
                          "its value 'FF' shows), and the value reads as a decimal number as "
                          "well: it is ambiguous");
        }
    }
    // After Prepare the column is open again: the cell "2.5" fixes nothing, so "1,5" can still set
    // a decimal comma.
    Creator.Prepare();
    EXPECT_EQ(Creator.ParseNumberCell(0, "2.5", "DB"), "2.5");
    EXPECT_EQ(Creator.ParseNumber(0, "1,5", "DB"), "1.5");
}

TEST_F(SqlCreatorTest, DateValuesDetectTheirFormatOncePerColumn) {
    AddColumn("Born", TFieldType::ftDate);
    Creator.Prepare();
    // The column has a date type but no format, so the first value must supply it.
    EXPECT_DOUBLE_EQ(Creator.ParseDateValue(0, "2021-03-04"), EncodeDate(2021, 3, 4));
    // The format found is written into the structure itself, where the statement builder reads it
    // too. The test asks that it is there, not which spelling it has.
    const std::string Stored = Table.FDateFormats.Value("Born");
    EXPECT_FALSE(Stored.empty());
    EXPECT_DOUBLE_EQ(Creator.ParseDateValue(0, "1999-12-31"), EncodeDate(1999, 12, 31));
    // The second value is read with the stored format and does not replace it.
    EXPECT_EQ(Table.FDateFormats.Value("Born"), Stored);
    Creator.ClearDateFormats();
    // Clearing reaches the structure's own list, not just a copy kept by the builder.
    EXPECT_TRUE(Table.FDateFormats.IsEmpty());
}

TEST_F(SqlCreatorTest, SampleRowsDecideDateColumnsOfScripts) {
    // Script columns come without types, so the sample has to show which are dates and which are
    // numbers.
    Table.FSelectedFieldNames.Assign({"When", "Qty", "Name"});
    // Each inner list is one row, with its values in the order of the selected columns.
    Creator.ReadSourceSample({{"2021-03-04", "12", "x"}, {"2021-03-05", "7", "y"}});
    EXPECT_TRUE(Creator.IsDateField("When"));
    Creator.Prepare();
    // The sample also supplies the format, which now stands in the expression although nothing set
    // it by hand.
    EXPECT_EQ(Creator.GetPreparedParamExpression(0), "to_date(:p_When_0,'YYYY-MM-DD')");
    EXPECT_TRUE(Creator.IsNumericField("Qty"));
    // One column is filled in, and the placeholders of the other two must remain for later calls.
    EXPECT_EQ(Creator.ReplaceParamWithValue(Creator.GetInsertSql(), 0, "2021-03-06"),
              "insert into \"SCOTT\".\"EMP\" (\"When\",\"Qty\",\"Name\") \r\n"
              "  values (to_date('2021-03-06','YYYY-MM-DD'),:p_Qty_0,:p_Name_0) ");
}

TEST_F(SqlCreatorTest, LiteralsByColumnKind) {
    // The order of the columns gives the indexes used in the table: 0 date, 1 number, 2 text, 3
    // national text, 4 boolean.
    AddColumn("Born", TFieldType::ftDate, "DATE", "YYYY-MM-DD");
    AddColumn("Amount", TFieldType::ftFloat, "NUMBER");
    AddColumn("Name", TFieldType::ftString, "VARCHAR2(40)");
    AddColumn("Title", TFieldType::ftWideString, "NVARCHAR2(40)");
    AddColumn("Flag", TFieldType::ftBoolean, "NUMBER(1)");
    // It is this encoding that gives Title its N prefix.
    Table.FColumnEncodings.SetValue("Title", "Chinese_PRC_CI_AS");
    Table.FNullTexts.SetValue("Name", "(none)");
    // An empty value is null for a date or a boolean but '' for a text. The word null in any
    // column, and the column's own null text, become a bare null. Numbers stand without quotation
    // marks once cleaned: "(12.5)" gives -12.5 and "1,234.5" gives 1234.5. NaN and infinity become
    // Oracle's named constants. Line breaks in a text stay as they are.
    struct Case {
        int64_t Column;
        const char* Value;
        const char* Expected;
    } Cases[] = {
        {0, "2021-03-04", "values (to_date('2021-03-04','YYYY-MM-DD'))"},
        {0, "SYSDATE", "values (sysdate)"},
        {0, " N/A ", "values (null)"},
        // A file's zero date is no date in its script, as its load stores it.
        {0, "1900-01-01", "values (null)"},
        {0, "", "values (null)"},
        {1, "(12.5)", "values (-12.5)"},
        {1, "NaN", "values (BINARY_DOUBLE_NAN)"},
        {1, "-Infinity", "values (-BINARY_DOUBLE_INFINITY)"},
        {1, "n/a", "values (null)"},
        {1, " 42 ", "values (42)"},
        {1, "-1.5e3", "values (-1.5e3)"},
        {1, "1,234.5", "values (1234.5)"},
        {1, "NumberInt(7)", "values (7)"},
        {2, "O'Brien", "values ('O''Brien')"},
        {2, "a'&b", "values ('a''&b')"},
        {2, "null", "values (null)"},
        {2, "(NONE)", "values (null)"},
        {2, "", "values ('')"},
        {2, "line1\r\nline2", "values ('line1\r\nline2')"},
        {3, "x'y", "values (N'x''y')"},
        {4, "1", "values (1)"},
        {4, "+7", "values (7)"},
        {4, "", "values (null)"},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(std::string(Test.Value));
        // Makes the cases independent: without it the first number would fix the layout for the
        // numbers after it.
        Creator.Prepare();
        EXPECT_EQ(LiteralOf(Test.Column, Test.Value), Test.Expected);
    }
}

TEST_F(SqlCreatorTest, BooleanLiteralsOfPostgresAreWords) {
    // The test maker gives PostgreSQL the Oracle-like dialect, so the words True and False come
    // from the builder's look at the database kind.
    AddColumn("Flag", TFieldType::ftBoolean);
    Table.SetDBType("PostgreSQL");
    struct Case {
        const char* Value;
        const char* Expected;
    } Cases[] = {{"1", "values (True)"},
                 {"0", "values (False)"},
                 {"yes", "values (True)"},
                 {"no", "values (False)"}};
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Value);
        // The texts 1 and yes are of different number kinds, so each must be the first value of a
        // freshly prepared column.
        Creator.Prepare();
        EXPECT_EQ(LiteralOf(0, Test.Value), Test.Expected);
    }
    Creator.Prepare();
    // A number other than zero counts as true.
    EXPECT_EQ(LiteralOf(0, "2"), "values (True)");
    try {
        LiteralOf(0, "maybe");
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "'maybe' is not a valid boolean value");
    }
    // For other kinds a boolean is written as a whole number, so a fraction is refused with the
    // integer message and not the boolean one.
    Table.SetDBType("Oracle");
    Creator.Prepare();
    EXPECT_EQ(LiteralOf(0, "1"), "values (1)");
    try {
        LiteralOf(0, "1.5");
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "'1.5' is not a valid integer value");
    }
}

// A value that is no plain number would stand bare in the statement: the row is refused instead.
TEST_F(SqlCreatorTest, NumericValuesThatAreNoNumbersAreRefused) {
    // Without a database type or a format, the field type alone makes the column numeric and so
    // brings on the check.
    AddColumn("Amount", TFieldType::ftInteger);
    // The values range from trailing text and whole SQL fragments to near misses: a doubled sign,
    // an exponent without digits, a lone point and two points. Cleaning up a number must not
    // quietly turn one of them into a valid one.
    for (const char* Value :
         {"12abc", "1; delete from EMP", "1 or 1=1", "--5", "1e", "0x1F", ".", "1..2"}) {
        SCOPED_TRACE(Value);
        Creator.Prepare();
        EXPECT_THROW(LiteralOf(0, Value), EKestrova);
    }
    // The refusal names the value and the column, so that the row can be found in the source.
    Creator.Prepare();
    try {
        LiteralOf(0, "12abc");
        ADD_FAILURE() << "no error raised";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "The value \"12abc\" of the "
                                   "numeric column Amount is not a number");
    }
}

// Placeholders are replaced as whole names, in the template only: never inside a longer name,
// inside a value pasted for another column, or inside a quoted column name.
TEST_F(SqlCreatorTest, OnlyTheTemplatesOwnPlaceholdersAreReplaced) {
    // The names are chosen to collide. The first two columns differ by one sign and get the same
    // base name, so one placeholder is the beginning of the other; the third column is itself
    // called like the first placeholder.
    AddColumn("A B", TFieldType::ftString);
    AddColumn("A_B", TFieldType::ftString);
    AddColumn(":p_A_B_0", TFieldType::ftString);
    Creator.Prepare();
    // The rest of the test relies on these exact names, so it stops here if they differ.
    ASSERT_EQ(ParamNames(), (std::vector<std::string>{"p_A_B_0", "p_A_B_0_001", "p__p_A_B_0_0"}));
    const std::string Template = Creator.GetInsertSql();
    const std::string Columns = "insert into \"SCOTT\".\"EMP\" (\"A B\",\"A_B\",\":p_A_B_0\") \r\n";

    // Replacing :p_A_B_0 must pass over :p_A_B_0_001, which begins the same way, and over the
    // quoted column name in the list.
    std::string Sql = Creator.ReplaceParamWithValue(Template, 0, "x");
    EXPECT_EQ(Sql, Columns + "  values ('x',:p_A_B_0_001,:p__p_A_B_0_0) ");
    // The values now contain placeholder names themselves. The first is column 0's, already
    // replaced; the second is column 1's. Both have to arrive in the statement as plain text.
    Sql = Creator.ReplaceParamWithValue(Sql, 1, "it's :p_A_B_0");
    Sql = Creator.ReplaceParamWithValue(Sql, 2, ":p_A_B_0_001");
    EXPECT_EQ(Sql, Columns + "  values ('x','it''s :p_A_B_0',':p_A_B_0_001') ");

    // The other order: the first column's value names the second column's placeholder.
    Sql = Creator.ReplaceParamWithValue(Template, 0, ":p_A_B_0_001");
    // The same placeholder now stands twice, once inside the pasted literal and once as column 1's
    // own. Only the one outside the quotation marks may become 'y'.
    Sql = Creator.ReplaceParamWithValue(Sql, 1, "y");
    Sql = Creator.ReplaceParamWithValue(Sql, 2, "z");
    EXPECT_EQ(Sql, Columns + "  values (':p_A_B_0_001','y','z') ");
}

TEST_F(SqlCreatorTest, WholeDateExpressionsAreReplacedEverywhereInAMerge) {
    AddColumn("ID", TFieldType::ftInteger);
    AddColumn("Born", TFieldType::ftDate, "", "YYYY-MM-DD");
    // A date key makes its full to_date expression appear twice in the merge, in the condition and
    // in the values.
    Table.FKeyField = "Born";
    Table.FWriteMode = "Upsert";
    std::string Sql = Creator.GetWriteSql();
    // The number's placeholder also occurs twice, in the update and in the insert branch, and both
    // must become 5.
    Sql = Creator.ReplaceParamWithValue(Sql, 0, "5");
    // For sysdate and null the whole to_date call is replaced, not just the parameter inside it:
    // to_date('sysdate', ...) would try to read the word as a date.
    EXPECT_EQ(Creator.ReplaceParamWithValue(Sql, 1, "sysdate"),
              "MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"Born\"=sysdate)\r\n"
              "WHEN MATCHED THEN UPDATE SET \"ID\"=5\r\n"
              "WHEN NOT MATCHED THEN INSERT (\"ID\",\"Born\")\r\n"
              "VALUES (5,sysdate)");
    EXPECT_EQ(Creator.ReplaceParamWithValue(Sql, 1, "null"),
              "MERGE INTO \"SCOTT\".\"EMP\" USING dual ON (\"Born\"=null)\r\n"
              "WHEN MATCHED THEN UPDATE SET \"ID\"=5\r\n"
              "WHEN NOT MATCHED THEN INSERT (\"ID\",\"Born\")\r\n"
              "VALUES (5,null)");
    // The zero dates a load stores as null are dates in a script of a table, which holds them;
    // in a script of a file they are no date, as its load stores them.
    Creator.SetZeroDatesAreDates(true);
    for (const char* Zero : {"1899-12-30", "1899-12-31", "1900-01-01"})
        EXPECT_NE(Creator.ReplaceParamWithValue(Sql, 1, Zero)
                      .find(std::string("to_date('") + Zero + "','YYYY-MM-DD')"),
                  std::string::npos)
            << Zero;
    // With the setting off, the same texts become null again and the to_date call disappears with
    // them.
    Creator.SetZeroDatesAreDates(false);
    for (const char* Zero : {"1899-12-31", "1900-01-01"})
        EXPECT_NE(Creator.ReplaceParamWithValue(Sql, 1, Zero).find("VALUES (5,null)"),
                  std::string::npos)
            << Zero;
    // Serial 0's day is a date in either.
    EXPECT_NE(Creator.ReplaceParamWithValue(Sql, 1, "1899-12-30")
                  .find("to_date('1899-12-30','YYYY-MM-DD')"),
              std::string::npos);
}

TEST_F(SqlCreatorTest, DateValuesCannotBreakOutOfTheirLiteral) {
    // Seven fraction digits are cut to six: the cut must not split an escaped quotation mark.
    AddColumn("At", TFieldType::ftTimeStamp, "", "yyyy-mm-dd hh24:mi:ss.fffffff");
    Creator.Prepare();
    // A mark at the very end is the hard case: once doubled, the pair lies where the seventh digit
    // is cut away, and losing one half would leave the literal open. Values that are no dates must
    // stay inside their quotation marks too.
    for (const char* Value : {"x'", "2021-03-04 05:06:07.1234567'", "a'b'"}) {
        SCOPED_TRACE(Value);
        const std::string Sql = LiteralOf(0, Value);
        // Marks that open, close or are doubled come in pairs, so an odd number means that one was
        // lost or added.
        EXPECT_EQ(std::count(Sql.begin(), Sql.end(), '\'') % 2, 0) << Sql;
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the statement begins with the conversion call.
        EXPECT_EQ(Sql.rfind("values (to_timestamp('", 0), 0u) << Sql;
    }
}

} // namespace
