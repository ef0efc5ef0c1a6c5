// Guards the name of a value too large for its column (ORA-12899): every way a statement reaches
// the server names the column as Oracle does, with the value's size in the column's own measure,
// even where other columns of the table hold the same size.
#include "tests/db/DbLayerTestSupport.h"

#include <functional>
#include <string>
#include <vector>

using dbtest::LoggedOnTest;

namespace {

/// How the too large value reaches the server.
enum class TooLargePath {
    InsertBinds,
    UpdateBinds,
    MergeBinds,
    InsertLiterals,
    UpdateLiterals,
    Array,
    Each
};

struct TooLargeCase {
    const char* Label;
    TooLargePath Path;
    /// The column the value is too large for; every text column holds 6.
    const char* Column;
    /// Its size as Oracle counts it: bytes for VARCHAR2 of bytes, else characters.
    int Actual;
};

void PrintTo(const TooLargeCase& Case, std::ostream* Out) {
    *Out << Case.Label;
}

const char* const TooLargeColumns[] = {"BYTES", "CHARS", "WIDE", "FIXED", "SPARE"};
// Seven characters, fourteen bytes.
const char* const TooLargeValue = "ééééééé";

std::vector<TooLargeCase> TooLargeCases() {
    struct PathName {
        TooLargePath Path;
        const char* Name;
    };
    static const PathName Paths[] = {
        {TooLargePath::InsertBinds, "InsertBinds"},
        {TooLargePath::UpdateBinds, "UpdateBinds"},
        {TooLargePath::MergeBinds, "MergeBinds"},
        {TooLargePath::InsertLiterals, "InsertLiterals"},
        {TooLargePath::UpdateLiterals, "UpdateLiterals"},
        {TooLargePath::Array, "ArrayInsert"},
        {TooLargePath::Each, "EachRowInsert"},
    };
    static std::vector<std::string> Labels;
    std::vector<TooLargeCase> Cases;
    Labels.reserve(std::size(Paths) * 4);
    for (const PathName& Path : Paths)
        for (const char* Column : {"BYTES", "CHARS", "WIDE", "FIXED"}) {
            Labels.push_back(std::string(Path.Name) + "_" + Column);
            Cases.push_back({Labels.back().c_str(), Path.Path, Column,
                             std::string(Column) == "BYTES" ? 14 : 7});
        }
    return Cases;
}

class ValueTooLargeTest : public LoggedOnTest, public ::testing::WithParamInterface<TooLargeCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("TOO_LARGE");
        Exec("create table {TOO_LARGE} (ID number(9), BYTES varchar2(6 byte), CHARS varchar2(6 "
             "char), WIDE nvarchar2(6), FIXED char(6), SPARE varchar2(6))");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("TOO_LARGE");
        LoggedOnTest::TearDown();
    }

    /// The value of Column in the row the case writes.
    static std::string ValueOf(const char* Column) {
        return Column == std::string(GetParam().Column) ? TooLargeValue : "ok";
    }
    /// "insert into T (ID, BYTES, ...) values (" + each value + ")".
    std::string InsertSql(const std::function<std::string(const char*)>& Value) {
        std::string Names = "ID";
        std::string Values = ":ID";
        if (!Value("ID").empty())
            Values = Value("ID");
        for (const char* Column : TooLargeColumns) {
            Names += std::string(", ") + Column;
            Values += ", " + Value(Column);
        }
        return Sql("insert into {TOO_LARGE} (" + Names + ") values (" + Values + ")");
    }
    /// The upsert of a load: an update of row 1 when it is there, else its insert.
    std::string MergeSql() {
        std::string Sets;
        std::string Names = "ID";
        std::string Values = ":ID";
        for (const char* Column : TooLargeColumns) {
            Sets += std::string(Sets.empty() ? "" : ", ") + Column + " = :" + Column;
            Names += std::string(", ") + Column;
            Values += std::string(", :") + Column;
        }
        return Sql("merge into {TOO_LARGE} using dual on (ID = :ID) when matched then update set " +
                   Sets + " when not matched then insert (" + Names + ") values (" + Values + ")");
    }
    std::string UpdateSql(const std::function<std::string(const char*)>& Value) {
        std::string Sets;
        for (const char* Column : TooLargeColumns)
            Sets += std::string(Sets.empty() ? "" : ", ") + Column + " = " + Value(Column);
        return Sql("update {TOO_LARGE} set " + Sets + " where ID = 1");
    }
    static std::string BindOf(const char* Column) {
        return std::string(Column) == "ID" ? "" : std::string(":") + Column;
    }
    static std::string LiteralOf(const char* Column) {
        return std::string(Column) == "ID" ? "1" : "'" + ValueOf(Column) + "'";
    }
    /// Binds every text column of element Element: the bad value at BadElement only.
    static void BindRow(db::Query& Statement, int64_t Element, bool Bad) {
        Statement.GetParams().ParamByName("ID").SetIntegerAt(Element, Element + 1);
        for (const char* Column : TooLargeColumns)
            Statement.GetParams().ParamByName(Column).SetStringAt(Element, Bad ? ValueOf(Column)
                                                                               : std::string("ok"));
    }
};

class ValueTooLargeSizesTest : public LoggedOnTest {};

} // namespace

TEST_P(ValueTooLargeTest, NamesTheColumnAndTheSizes) {
    const TooLargeCase& Case = GetParam();
    const std::string Expected =
        Sql("ORA-12899: value too large for column \"SCOTT\".\"{TOO_LARGE}\".\"") + Case.Column +
        "\" (actual: " + std::to_string(Case.Actual) + ", maximum: 6)";
    db::Query Statement;
    Statement.SetConnection(&Conn);
    std::string Told;
    int64_t Index = -1;
    switch (Case.Path) {
    case TooLargePath::InsertBinds:
    case TooLargePath::UpdateBinds:
    case TooLargePath::MergeBinds:
        if (Case.Path == TooLargePath::UpdateBinds)
            Exec("insert into {TOO_LARGE} (ID) values (1)");
        Statement.SetSQL(Case.Path == TooLargePath::InsertBinds   ? InsertSql(BindOf)
                         : Case.Path == TooLargePath::UpdateBinds ? UpdateSql(BindOf)
                                                                  : MergeSql());
        if (Case.Path != TooLargePath::UpdateBinds)
            Statement.GetParams().ParamByName("ID").SetIntegerAt(0, 1);
        for (const char* Column : TooLargeColumns)
            Statement.GetParams().ParamByName(Column).SetStringAt(0, ValueOf(Column));
        Told = dbtest::ErrorOf([&] { Statement.Execute(); });
        break;
    case TooLargePath::InsertLiterals:
    case TooLargePath::UpdateLiterals:
        if (Case.Path == TooLargePath::UpdateLiterals)
            Exec("insert into {TOO_LARGE} (ID) values (1)");
        Told = dbtest::ErrorOf([&] {
            Exec(Case.Path == TooLargePath::InsertLiterals ? InsertSql(LiteralOf)
                                                           : UpdateSql(LiteralOf));
        });
        break;
    case TooLargePath::Array:
    case TooLargePath::Each: {
        Statement.SetSQL(InsertSql(BindOf));
        Statement.GetParams().SetArraySize(3);
        for (int64_t Element = 0; Element < 3; ++Element)
            BindRow(Statement, Element, Element == 1);
        Statement.Prepare();
        Conn.StartTransaction();
        if (Case.Path == TooLargePath::Array) {
            try {
                Statement.Execute(3);
            } catch (const db::EDatabaseError& Error) {
                Told = Error.what();
                Index = Error.ErrorIndex;
            }
        } else {
            std::vector<db::RowFailure> Failures;
            Statement.ExecuteEach(3, 0, -1, Failures);
            ASSERT_EQ(Failures.size(), 1u);
            Index = Failures[0].Element;
            Told = dbtest::ErrorOf([&] { std::rethrow_exception(Failures[0].Error); });
        }
        EXPECT_EQ(Index, 1);
        // The transaction goes on: asking for the column's name left it as it was.
        Exec("insert into {TOO_LARGE} (ID, SPARE) values (9, 'after')");
        Conn.Commit();
        EXPECT_EQ(Value("select count(*) from {TOO_LARGE} where ID = 9"), "1");
        break;
    }
    }
    EXPECT_EQ(Told.substr(0, Told.find('\n')), Expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, ValueTooLargeTest, ::testing::ValuesIn(TooLargeCases()),
                         [](const ::testing::TestParamInfo<TooLargeCase>& Info) {
                             return std::string(Info.param.Label);
                         });

// Where no single value is the statement's (an expression), the column of the reported size is
// named when it is the only one of that size.
TEST_F(ValueTooLargeSizesTest, AnExpressionNamesTheOnlyColumnOfItsSize) {
    DropTable("TOO_LARGE_SIZES");
    Exec("create table {TOO_LARGE_SIZES} (ID number(9), SHORT varchar2(4), LONGER varchar2(8 "
         "char), SAME varchar2(8 char))");
    Exec("insert into {TOO_LARGE_SIZES} (ID) values (1)");
    EXPECT_EQ(dbtest::OracleTextOf(
                  [&] { Exec("update {TOO_LARGE_SIZES} set SHORT = rpad('x', 5, 'x')"); }),
              Sql("ORA-12899: value too large for column \"SCOTT\".\"{TOO_LARGE_SIZES}\".\"SHORT\" "
                  "(actual: 5, maximum: 4)"));
    // Two columns of that size: the server's words stay.
    EXPECT_EQ(dbtest::OracleTextOf(
                  [&] { Exec("update {TOO_LARGE_SIZES} set LONGER = rpad('x', 9, 'x')"); }),
              "ORA-12899: value too large for column (maximum: 8)");
    DropTable("TOO_LARGE_SIZES");
}

// A column added with a default the table's rows cannot take (Edit Table's ADD) is named as a
// value too large for it is, also beside another added column.
TEST_F(ValueTooLargeSizesTest, AColumnAddedWithADefaultTooLargeForItIsNamed) {
    DropTable("TOO_LARGE_ADD");
    Exec("create table {TOO_LARGE_ADD} (ID number(9))");
    Exec("insert into {TOO_LARGE_ADD} (ID) values (1)");
    const std::string Named =
        Sql("ORA-12899: value too large for column \"SCOTT\".\"{TOO_LARGE_ADD}\".\"NOTE\" "
            "(actual: 6, maximum: 3)");
    EXPECT_EQ(dbtest::OracleTextOf([&] {
                  Exec("alter table {TOO_LARGE_ADD} add NOTE varchar2(3) default 'abcdef'");
              }),
              Named);
    EXPECT_EQ(dbtest::OracleTextOf([&] {
                  Exec("alter table {TOO_LARGE_ADD} add (FIRST varchar2(8) default 'ok', NOTE "
                       "varchar2(3) default 'abcdef', LAST number(3))");
              }),
              Named);
    // Nothing was added.
    EXPECT_EQ(Value("select count(*) from all_tab_columns where table_name = '{TOO_LARGE_ADD}'"),
              "1");
    DropTable("TOO_LARGE_ADD");
}
