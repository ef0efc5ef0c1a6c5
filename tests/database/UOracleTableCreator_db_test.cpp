// Guards the Oracle texts on the stand-in server: created tables, keys, indexes and defaults,
// MERGE, ROWNUM limits and the ALTER statements of the dialect.
#include "database/dialects/UOracleDBHelper.h"
#include "database/dialects/UOracleTableCreator.h"
#include "database/dialects/USqlExecutor.h"

#include "platform/db/Script.h"
#include "platform/text/TextBasics.h"
#include "tables/UFieldInfo.h"
#include "tables/UIndexInfo.h"
#include "tables/UTableInfo.h"
#include "tests/db/DbLayerTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using dbtest::LoggedOnTest;

namespace {

using TRows = std::vector<std::vector<std::string>>;

// Runs the creator's text as a script, as the side's executor does.
class TScriptExecutor : public TSqlExecutor {
public:
    // Conn must outlive the executor; both uses pass the fixture's connection to an executor local
    // to one test.
    explicit TScriptExecutor(db::Connection* Conn) : Script_(Conn) {}
    // The result is true whenever this returns, so a refused statement can reach the caller only
    // as an exception. That is why AlterStatementsRun can ignore the result.
    bool Execute(const std::string& Sql) override {
        Script_.SetSQL(Sql);
        Script_.Execute();
        return true;
    }

private:
    db::Script Script_;
};

} // namespace

// Gives each test a logged-on connection and a clean set of CT_ tables. A name in braces stands
// for the run's own table or index name, which Sql() yields where a plain string is needed.
class OracleTextsOnServer : public LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked before the connection is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        // Oracle keeps unquoted user names in upper case, and a quoted name or a dictionary lookup
        // must match that letter for letter.
        Schema = AsciiUpper(Db().User);
        // Clears what an interrupted run may have left. CT_RENAMED is listed because
        // AlterStatementsRun ends with its table under that name.
        for (const char* Name : {"CT_EMP", "CT_MERGE", "CT_KEY", "CT_ALTER", "CT_RENAMED"})
            DropTable(Name);
    }
    void TearDown() override {
        // GoogleTest calls TearDown after a skipped SetUp too. The drops come before the base
        // TearDown, while the fixture is still up.
        if (!IsSkipped())
            for (const char* Name : {"CT_EMP", "CT_MERGE", "CT_KEY", "CT_ALTER", "CT_RENAMED"})
                DropTable(Name);
        LoggedOnTest::TearDown();
    }

    // Builds and runs the creator's statements for the description.
    void Create(TTableInfo& Info) {
        TScriptExecutor Executor(&Conn);
        TOracleTableCreator Creator;
        Creator.SetSqlExecutor(&Executor);
        Creator.SetTableInfo(&Info);
        // The text is built from the description, so SetTableInfo has to come first and GetSql
        // afterwards.
        Creator.BuildSql();
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(Creator.Execute(Creator.GetSql())) << Creator.GetSql();
    }

    // Runs a statement with ":name" parameters set to texts.
    void ExecWith(const std::string& Sql,
                  const std::vector<std::pair<std::string, std::string>>& Values) {
        // Names come without the colon: "p_ID_0" fills ":p_ID_0". Numbers are bound as text too,
        // so "20.5" is converted on its way into the number column.
        db::Query Statement(&Conn);
        Statement.SetSQL(Sql);
        for (const auto& [Name, Value] : Values)
            Statement.ParamByName(Name).SetAsString(Value);
        Statement.Execute();
    }

    std::string Schema;
    const TOracleDBHelper Helper;
};

TEST_F(OracleTextsOnServer, CreatedTableHasItsColumnsKeyIndexesAndDefaults) {
    TTableInfo Info;
    Info.Schema = Schema;
    Info.TableName = Sql("{CT_EMP}");
    Info.FieldNames = TTextList{"ID", "NAME", "HIRED", "ACTIVE", "CREATED", "DEPT", "NOTE"};
    // DEPT has no type here on purpose: the column must still be created, in its sixth place.
    Info.FieldTypes = TTextList{"ID=number(10)",    "NAME=varchar2(50)", "HIRED=date",
                                "ACTIVE=number(1)", "CREATED=timestamp", "NOTE=clob"};
    Info.PrimaryKeys = TTextList{"ID=-1"};
    // The values are plain texts, not SQL. The creator must double the apostrophe, turn "true"
    // into 1 for a number column and make date literals of the last two.
    Info.DefaultValues = TTextList{"NAME=it's new", "HIRED=2020-01-01", "ACTIVE=true",
                                   "CREATED=2020-01-02 10:30:00"};
    // Index names live in the schema: each run names its own.
    Info.Indexes = TTextList{Sql("{CT_PK_IX}=ID"), Sql("{CT_IX_NAME}=NAME"),
                             Sql("{CT_IX}=DEPT,NAME"), Sql("{CT_IX_KEY}=ID,DEPT")};
    // Oracle refuses a second index over the same column list, so {CT_PK_IX} on ID alone gives way
    // to the key's own index. {CT_IX_KEY} also starts with ID but adds DEPT, so it stays.
    Info.IndexTypes = TTextList{Sql("{CT_PK_IX}=UNIQUE"), Sql("{CT_IX_NAME}=UNIQUE"),
                                Sql("{CT_IX}=NON_UNIQUE"), Sql("{CT_IX_KEY}=NON_UNIQUE")};
    Create(Info);

    // Only the key makes its column NOT NULL; a unique index does not.
    EXPECT_EQ(
        Rows("select COLUMN_NAME, NULLABLE from USER_TAB_COLUMNS where TABLE_NAME = '{CT_EMP}' "
             "order by COLUMN_ID"),
        (TRows{{"ID", "N"},
               {"NAME", "Y"},
               {"HIRED", "Y"},
               {"ACTIVE", "Y"},
               {"CREATED", "Y"},
               {"DEPT", "Y"},
               {"NOTE", "Y"}}));
    EXPECT_EQ(Rows("select c.CONSTRAINT_NAME, cc.COLUMN_NAME from USER_CONSTRAINTS c join "
                   "USER_CONS_COLUMNS cc "
                   "on cc.CONSTRAINT_NAME = c.CONSTRAINT_NAME and cc.TABLE_NAME = c.TABLE_NAME "
                   "where c.TABLE_NAME = '{CT_EMP}' and c.CONSTRAINT_TYPE = 'P'"),
              (TRows{{Sql("PK_{CT_EMP}"), "ID"}}));
    // Every index asked for under its own name, the one over the key's column alone excepted.
    EXPECT_EQ(Rows("select INDEX_NAME, UNIQUENESS from USER_INDEXES where TABLE_NAME = '{CT_EMP}' "
                   "and CONSTRAINT_INDEX = 'NO' order by INDEX_NAME"),
              (TRows{{Sql("{CT_IX}"), "NONUNIQUE"},
                     {Sql("{CT_IX_KEY}"), "NONUNIQUE"},
                     {Sql("{CT_IX_NAME}"), "UNIQUE"}}));

    // Defaults fill a row that names only its key; dates are the ones typed.
    Exec("insert into {CT_EMP} (ID) values (1)");
    // Explicit formats keep the comparison independent of the session's date settings.
    EXPECT_EQ(Rows("select NAME, ACTIVE, to_char(HIRED, 'YYYY-MM-DD HH24:MI:SS'), "
                   "to_char(CREATED, 'YYYY-MM-DD HH24:MI:SS') from {CT_EMP}"),
              (TRows{{"it's new", "1", "2020-01-01 00:00:00", "2020-01-02 10:30:00"}}));
    // Rows without a NAME share the unique index.
    Exec("insert into {CT_EMP} (ID, NAME) values (3, null)");
    // NULL is written out because leaving NAME away would bring in its default. This second such
    // row is the one that would collide if NULLs counted as equal.
    Exec("insert into {CT_EMP} (ID, NAME) values (4, null)");
    // The unique index holds.
    EXPECT_EQ("ORA-00001", dbtest::OracleTextOf([&] {
                               // ID 2 is new, but the omitted NAME takes the default "it's new",
                               // which row 1 already holds.
                               Exec("insert into {CT_EMP} (ID) values (2)");
                           }).substr(0, 9));
}

TEST_F(OracleTextsOnServer, MergeInsertsThenUpdatesByKey) {
    TTableInfo Info;
    Info.Schema = Schema;
    Info.TableName = Sql("{CT_MERGE}");
    // The key stands last, so a MERGE that took the first column for the key would fail here.
    Info.FieldNames = TTextList{"NAME", "SAL", "ID"};
    Info.FieldTypes = TTextList{"NAME=varchar2(20)", "SAL=number(10,2)", "ID=number(10)"};
    Info.PrimaryKeys = TTextList{"ID=-1"};
    Create(Info);

    // Columns and placeholders pair up by position, so both lists need the same order.
    const std::string Merge =
        Helper.GetUpsertSql(Schema, Info.TableName, "ID", TTextList{"NAME", "SAL", "ID"},
                            TTextList{":p_NAME_0", ":p_SAL_0", ":p_ID_0"});
    ExecWith(Merge, {{"p_NAME_0", "a"}, {"p_SAL_0", "10"}, {"p_ID_0", "1"}});
    // Key 1 exists by now, so this run must overwrite "a" and 10 instead of adding a row.
    ExecWith(Merge, {{"p_NAME_0", "b"}, {"p_SAL_0", "20.5"}, {"p_ID_0", "1"}});
    ExecWith(Merge, {{"p_NAME_0", "it's"}, {"p_SAL_0", "30"}, {"p_ID_0", "2"}});
    EXPECT_EQ(Rows("select ID, NAME, SAL from {CT_MERGE} order by ID"),
              (TRows{{"1", "b", "20.5"}, {"2", "it's", "30"}}));
}

// With no column besides the key, a match leaves nothing to update; the second run must neither
// fail nor add a second 7.
TEST_F(OracleTextsOnServer, MergeOfAKeyOnlyTableRuns) {
    TTableInfo Info;
    Info.Schema = Schema;
    Info.TableName = Sql("{CT_KEY}");
    Info.FieldNames = TTextList{"ID"};
    Info.FieldTypes = TTextList{"ID=number"};
    Info.PrimaryKeys = TTextList{"ID=-1"};
    Create(Info);
    const std::string Merge =
        Helper.GetUpsertSql(Schema, Info.TableName, "ID", TTextList{"ID"}, TTextList{":id"});
    ExecWith(Merge, {{"id", "7"}});
    ExecWith(Merge, {{"id", "7"}});
    EXPECT_EQ(Rows("select ID from {CT_KEY}"), (TRows{{"7"}}));
}

TEST_F(OracleTextsOnServer, RownumLimitsKeepTheStatementsOwnCondition) {
    Exec("create table {CT_EMP} (ID number, KIND varchar2(5))");
    for (int Id = 1; Id <= 6; ++Id)
        Exec("insert into {CT_EMP} values (" + std::to_string(Id) + ", '" +
             (Id % 2 ? "odd" : "even") + "')");
    const std::string Table = Helper.QualifyName(Schema, Sql("{CT_EMP}"));
    EXPECT_EQ(Rows(Helper.GetLimitSql("select * from " + Table, 4)).size(), 4u);
    // IDs 1, 3 and 5 are odd and ID 2 is named, which makes four rows, all under the limit of 10.
    const TRows Limited =
        Rows(Helper.GetLimitSql("select ID from " + Table + " where KIND = 'odd' or ID = 2", 10));
    EXPECT_EQ(Limited.size(), 4u);
    // The statement's condition needs brackets before the limit is added. With a bare "and", the
    // limit would bind to ID = 2 alone and the three odd rows would all come back.
    EXPECT_EQ(
        Rows(Helper.GetLimitSql("select ID from " + Table + " where KIND = 'odd' or ID = 2", 2))
            .size(),
        2u);
}

TEST_F(OracleTextsOnServer, AlterStatementsRun) {
    TTableInfo Info;
    Info.Schema = Schema;
    Info.TableName = Sql("{CT_ALTER}");
    Info.FieldNames = TTextList{"ID", "NOTE"};
    Info.FieldTypes = TTextList{"ID=number", "NOTE=varchar2(10)"};
    Create(Info);
    const std::string Table = Helper.QualifyName(Schema, Info.TableName);

    TFieldInfo Old;
    Old.Name = "NOTE";
    Old.DataType = "varchar2(10)";
    TFieldInfo New = Old;
    New.DataType = "varchar2(40)";
    New.DefaultValue = "n'a";
    // The change runs while the table is empty; Oracle would refuse NOT NULL over rows holding a
    // NULL.
    New.NotNull = true;
    TFieldInfo Added;
    Added.Name = "EXTRA";
    Added.DataType = "number(1)";
    Added.DefaultValue = "false";
    TIndexInfo Index;
    Index.Name = Sql("IX_{CT_ALTER}");
    Index.IndexType = "UNIQUE";
    // The column list is SQL text that the caller has already quoted, while Name is given bare.
    Index.ColumnList = "\"ID\"";

    TScriptExecutor Executor(&Conn);
    Executor.Execute(Helper.GetAlterColumnSql(Table, Old, New));
    Executor.Execute(Helper.GetAddColumnSql(Table, "", Added));
    // Only ID is named, so NOTE and EXTRA show their defaults: the apostrophe survives and "false"
    // is stored as 0.
    Exec("insert into {CT_ALTER} (ID) values (1)");
    EXPECT_EQ(Rows("select ID, NOTE, EXTRA from {CT_ALTER}"), (TRows{{"1", "n'a", "0"}}));
    EXPECT_EQ(Rows("select NULLABLE from USER_TAB_COLUMNS where TABLE_NAME = '{CT_ALTER}' and "
                   "COLUMN_NAME = 'NOTE'"),
              (TRows{{"N"}}));

    Executor.Execute(Helper.GetCreateIndexSql(Table, Index));
    // An index belongs to the schema, not to the table, so its own name is qualified for the drop.
    Executor.Execute(Helper.GetDropIndexSql(Table, Helper.QualifyName(Schema, Index.Name)));
    Executor.Execute(Helper.GetRenameColumnSql(Table, "\"EXTRA\"", "\"FLAG\""));
    // Dropping FLAG also proves the rename before it, since the column began as EXTRA.
    Executor.Execute(Helper.GetDropColumnSql(Table, "\"FLAG\""));
    // Both names go without the schema; Oracle accepts no schema in front of a table's new name.
    Executor.Execute(Helper.GetRenameTableSql(Helper.QuoteName(Info.TableName),
                                              Helper.QuoteName(Sql("{CT_RENAMED}"))));
    // The row inserted before the index, column and table changes must still be there under the
    // new name.
    EXPECT_EQ(Rows("select ID, NOTE from {CT_RENAMED}"), (TRows{{"1", "n'a"}}));
}
