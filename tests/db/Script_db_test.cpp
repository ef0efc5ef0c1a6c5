// Guards scripts on the stand-in server: statements in turn, rows affected, the failing statement,
// error actions.
#include "platform/db/Script.h"

#include "tests/db/DbLayerTestSupport.h"

using dbtest::LoggedOnTest;

// Each test begins and ends without SCRIPT_T, because the scripts create the table themselves and
// a leftover one would make their create table fail.
class ScriptTest : public LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (!IsSkipped())
            DropTable("SCRIPT_T");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("SCRIPT_T");
        // The drop comes first, while the fixture's connection has not yet been torn down by the
        // base class.
        LoggedOnTest::TearDown();
    }
};

TEST_F(ScriptTest, StatementsRunInTurnWithTheirRowsAffected) {
    db::Script Run(&Conn);
    db::Query Result(&Conn);
    Run.SetDataSet(&Result);
    Run.SetSQL(
        Sql("DEFINE tab = {SCRIPT_T}\ncreate table {SCRIPT_T} (ID number, NAME varchar2(10));\n"
            "insert into {SCRIPT_T} values (1, :name);\ninsert into {SCRIPT_T} values (2, :name);\n"
            "insert into {SCRIPT_T} select ID + 10, NAME from {SCRIPT_T};\n"
            "update {SCRIPT_T} set NAME = 'x' where ID > 10\n/\nselect ID, NAME from {SCRIPT_T} "
            "order by ID"));
    // Both inserts name :name, yet the script holds one parameter, so the single value set below
    // reaches both rows.
    ASSERT_EQ(Run.GetParams().Count(), 1u);
    Run.GetParams().ParamByName("name").SetAsString("n");
    std::vector<std::pair<int, int64_t>> After;
    Run.AfterExecute = [&](const db::ScriptStatementResult& Item) {
        After.emplace_back(Item.Index, Item.RowsAffected);
        // Indexes count from 0 and include the DEFINE line, which is statement 0 and is not
        // reported here; the closing select is therefore 6, the only one that leaves the data set
        // open.
        EXPECT_EQ(Item.DataSetOpen, Item.Index == 6);
    };
    Run.Execute();
    EXPECT_EQ(After, (std::vector<std::pair<int, int64_t>>{
                         {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 0}}));
    // The total over the script: 0 + 1 + 1 + 2 + 2 + 0. The insert from select doubles the two
    // rows into IDs 11 and 12, and the update touches just those.
    EXPECT_EQ(Run.RowsAffected(), 6);
    ASSERT_TRUE(Result.Active());
    EXPECT_EQ(db::ReadAllRows(Result), (std::vector<std::vector<std::string>>{
                                           {"1", "n"}, {"2", "n"}, {"11", "x"}, {"12", "x"}}));
}

TEST_F(ScriptTest, AFailingStatementStopsTheScriptAndNamesTheStatement) {
    db::Script Run(&Conn);
    Run.SetSQL(
        Sql("create table {SCRIPT_T} (ID number primary key);\ninsert into {SCRIPT_T} values (1);\n"
            "insert into {SCRIPT_T} values (1);\ninsert into {SCRIPT_T} values (3);"));
    try {
        Run.Execute();
        FAIL() << "the script went through";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.Code, "ORA-00001");
        EXPECT_EQ(Error.Statement, Sql("insert into {SCRIPT_T} values (1)"));
        // Counted from 0: the create is 0, the first insert 1, the repeated key 2.
        EXPECT_EQ(Error.StatementIndex, 2);
    }
    // A count of 1 also shows that the insert of 3, after the failing statement, never ran.
    EXPECT_EQ(Value("select count(*) from {SCRIPT_T}"), "1")
        << "the statements before stay executed";
}

TEST_F(ScriptTest, TheErrorHookChoosesToAbortOrContinue) {
    Exec("create table {SCRIPT_T} (ID number primary key)");
    const std::string Text =
        "insert into {SCRIPT_T} values (1);\ninsert into {SCRIPT_T} values (1);\n"
        "insert into {SCRIPT_T} values (2);";
    db::Script Run(&Conn);
    Run.SetSQL(Sql(Text));
    std::vector<std::string> Errors;
    Run.OnError = [&](const db::EDatabaseError& Error) {
        Errors.push_back(Error.Statement);
        return db::ScriptErrorAction::Abort;
    };
    // With a hook that answers Abort, Execute returns normally instead of throwing, unlike the run
    // without a hook.
    Run.Execute();
    EXPECT_EQ(Errors, std::vector<std::string>{Sql("insert into {SCRIPT_T} values (1)")});
    EXPECT_EQ(Value("select count(*) from {SCRIPT_T}"), "1");

    // Emptying the table lets the first insert succeed again, so the second run fails only on the
    // duplicate.
    Exec("delete from {SCRIPT_T}");
    Run.OnError = [&](const db::EDatabaseError&) { return db::ScriptErrorAction::Continue; };
    Run.Execute();
    // Rows 1 and 2: the duplicate is passed over and the last insert still runs.
    EXPECT_EQ(Value("select count(*) from {SCRIPT_T}"), "2");
}
