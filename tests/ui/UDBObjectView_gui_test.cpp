// Guards the schema tree and the table dialogs offscreen against the stand-in, in the logged-on
// main window: schemas, tables, views and (on expanding) columns of the user's own schema and of a
// second user's; the popup commands by selection; dropping, showing, creating a table with every
// field type, and altering it (add, drop, rename, change a type) so that the table really changes,
// also in the second user's schema.
#include "ui/schema/UDBObjectView.h"

#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UEditTableDlg.h"
#include "ui/main/UMainForm.h"

#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/common/StandinDb.h"
#include "tests/ui/LogonTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

/// Turns the model tester's complaints (warnings of category "qt.modeltest") into test failures.
void FailOnModelWarnings(QtMsgType Type, const QMessageLogContext& Context, const QString& Text) {
    // Debug and info messages are let through without a failure, and the category is tested for
    // null before a string is built from it. Messages that do not match are dropped here, not
    // passed on to the handler that was installed before.
    if (Type != QtDebugMsg && Type != QtInfoMsg && Context.category &&
        std::string(Context.category) == "qt.modeltest")
        ADD_FAILURE() << Text.toStdString();
}

using TRows = std::vector<std::vector<std::string>>;

// The fixture keeps two direct sessions, Own and Other, beside the one the main window opens.
// Tests prepare tables and read the catalogue through them, so a result is checked against the
// database and not just against what the tree shows.
class DBObjectViewTest : public uitest::WindowTest {
protected:
    // The order matters: the direct sessions come first, then the global factories, then the
    // window and its logon, and last the model tester, which needs the tree's model. An early stop
    // leaves the later members at their initial values, which TearDown has to cope with.
    void SetUp() override {
        uitest::WindowTest::SetUp();
        Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
        // Tests run in parallel on one server: each names its tables after itself.
        const auto* Info = testing::UnitTest::GetInstance()->current_test_info();
        char Tag[16];
        // The mask keeps 24 bits, so the tag is six upper-case hex digits: a hash ending in 00ab12
        // gives "00AB12", and Name("LVT") becomes "LVT_00AB12". Upper case matters because Oracle
        // folds unquoted names to it, and the tests compare these names letter by letter with the
        // tree and the catalogue.
        std::snprintf(Tag, sizeof(Tag), "%06zX",
                      std::hash<std::string>{}(std::string(Info->name())) & 0xFFFFFF);
        Suffix = std::string("_") + Tag;
        Logon(Own, Db().User, Db().Password);
        Logon(Other, Db().User2, Db().Password2);
        // Written before the window is made, so the setting is in place whenever the window reads
        // it.
        WriteConf("ShowTaskListOnLaunch", "0");
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        // The global store is given a raw pointer while the fixture keeps ownership, so TearDown
        // sets both entries to null before it frees the factory.
        TDBGlobalStore::SetSourceFactory(Factory.get());
        TDBGlobalStore::SetDestFactory(Factory.get());
        Form = std::make_unique<TMainForm>(Factory.get());
        // The answer to the logon dialog has to be queued before FormActivate, which does not
        // return until the logon is over.
        Prompt->ExpectDialog("LogonDlg", logontest::ConnectAs(Db(), Db().User, Db().Password));
        Form->FormActivate();
        ASSERT_TRUE(Factory->GetConnection()->Connected());
        View = &Form->GetObjectView();
        // The handler applies to the whole process, so the one it replaces is kept and put back in
        // TearDown.
        PreviousHandler = qInstallMessageHandler(FailOnModelWarnings);
        HandlerInstalled = true;
        // In Warning mode the tester logs a broken model rule and goes on, and FailOnModelWarnings
        // turns that log line into a test failure. It keeps listening to the model, so each later
        // refresh, expansion and schema change in a test is checked as well.
        Tester = std::make_unique<QAbstractItemModelTester>(
            Form->tvDB->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    // GoogleTest runs this even when SetUp stopped early, so nothing here may assume that the
    // database was found, the handler installed or the window made.
    void TearDown() override {
        if (Found && Own.Connected()) {
            // A test may have dropped its table itself, or failed before creating it, so errors
            // are ignored. The second user's table is dropped after every test, also where none
            // was made.
            for (const std::string& Table : Dropped)
                Quietly(Own, "drop table " + Table);
            Quietly(Other, "drop table " + Name("LVO"));
        }
        // The tester watches the model of the window's tree, so it goes before the window, and
        // while its messages still reach the handler.
        Tester.reset();
        // The flag tells whether SetUp got as far as the handler. Without it an early stop would
        // pass the null initial value, which makes Qt install its default handler in place of the
        // one in use.
        if (HandlerInstalled)
            qInstallMessageHandler(PreviousHandler);
        HandlerInstalled = false;
        // The window was built on the factory's pointer, so it goes first, then the global
        // entries, then the factory. View points into the window and is invalid from here on.
        Form.reset();
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
        Factory.reset();
        uitest::WindowTest::TearDown();
    }

    const testsupport::StandinDb& Db() const { return *Found; }
    void Logon(db::Connection& Connection, const std::string& User, const std::string& Password) {
        Connection.SetProviderName("Oracle");
        Connection.SetUsername(User);
        Connection.SetPassword(Password);
        Connection.SetServer(Db().ServerText());
        Connection.Connect();
    }
    // For clean-up statements whose object may not exist. Just database errors are swallowed;
    // other exceptions still reach the test.
    static void Quietly(db::Connection& Connection, const std::string& Sql) {
        try {
            Connection.ExecSQL(Sql);
        } catch (const db::EDatabaseError&) {
        }
    }
    /// This test's name of a table: Base + "_" + its tag.
    std::string Name(const std::string& Base) const { return Base + Suffix; }
    /// Creates a table of the logged-on user that the test drops again.
    void MakeOwnTable(const std::string& Table, const std::string& Columns) {
        // Removes a leftover of the same name from a run that ended before its TearDown. The name
        // goes into the SQL as given, so a caller that needs lower case or spaces passes it with
        // its double quotes, and the same text serves for the later drop.
        Quietly(Own, "drop table " + Table);
        Dropped.push_back(Table);
        Own.ExecSQL("create table " + Table + " (" + Columns + ")");
    }
    /// A table of the second user that the first one may read and alter.
    void MakeOtherTable(const std::string& Columns) {
        Quietly(Other, "drop table " + Name("LVO"));
        Other.ExecSQL("create table " + Name("LVO") + " (" + Columns + ")");
        // Oracle's ALL_ catalogue views list what the session's user may access, so the grant is
        // what lets the first user's session see this table there.
        Other.ExecSQL("grant select on " + Name("LVO") + " to " + Db().User);
    }
    TRows Rows(db::Connection& Connection, const std::string& Sql) {
        db::Query Query(&Connection);
        Query.SetSQL(Sql);
        return db::ReadAllRows(Query, "<null>");
    }
    /// "column type" of each column in order, as the catalogue reports them.
    TRows Columns(db::Connection& Connection, const std::string& Owner, const std::string& Table) {
        // Owner and table are compared as text, so they must be spelled as the catalogue stores
        // them, without quotes. Ordering by COLUMN_ID lets tests address a column by its position,
        // and an unknown table gives an empty result instead of an error.
        return Rows(Connection,
                    "select COLUMN_NAME, DATA_TYPE from ALL_TAB_COLUMNS where OWNER = '" + Owner +
                        "' and TABLE_NAME = '" + Table + "' order by COLUMN_ID");
    }

    // Null while the tree is empty, as after logging off; Branch and Node dereference it and so
    // need a loaded tree.
    QTreeWidgetItem* Root() const { return Form->tvDB->topLevelItem(0); }
    // Index 0 is the Tables branch and 1 the Views branch, the numbers that Node takes too.
    QTreeWidgetItem* Branch(int Index) const { return Root()->child(Index); }
    /// The node of the object under the branch; null when it is not listed.
    QTreeWidgetItem* Node(int BranchIndex, const std::string& Object) const {
        QTreeWidgetItem* Parent = Branch(BranchIndex);
        for (int Index = 0; Index < Parent->childCount(); ++Index)
            if (Parent->child(Index)->text(0).toStdString() == Object)
                return Parent->child(Index);
        return nullptr;
    }
    static std::vector<std::string> Texts(QTreeWidgetItem* Parent) {
        std::vector<std::string> Result;
        for (int Index = 0; Index < Parent->childCount(); ++Index)
            Result.push_back(Parent->child(Index)->text(0).toStdString());
        return Result;
    }
    // An item without this data gives 0, since toInt of an empty variant is 0.
    static int ImageOf(QTreeWidgetItem* Item) {
        return Item->data(0, TDBObjectView::ImageRole).toInt();
    }
    // What the current item selects depends on the tree's selection mode, so the item is also
    // selected explicitly. It must not be null: tests whose node might be missing assert it first.
    void Select(QTreeWidgetItem* Item) {
        Form->tvDB->setCurrentItem(Item);
        Item->setSelected(true);
    }
    // The change of index is what makes the view load the other schema, so choosing the current
    // one again does nothing. A schema that is not listed gives index -1, which leaves the box
    // without a choice.
    void ChooseSchema(const std::string& Schema) {
        Form->cbbSchema->setCurrentIndex(Form->cbbSchema->findText(QString::fromStdString(Schema)));
    }

    std::optional<testsupport::StandinDb> Found;
    std::string Suffix;
    db::Connection Own;
    db::Connection Other;
    // Names as they are written in SQL, quotes included, all belonging to the logged-on user
    // because TearDown drops them through Own.
    std::vector<std::string> Dropped;
    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TMainForm> Form;
    // Borrowed from Form, not owned.
    TDBObjectView* View = nullptr;
    std::unique_ptr<QAbstractItemModelTester> Tester;
    QtMessageHandler PreviousHandler = nullptr;
    bool HandlerInstalled = false;
};

TEST_F(DBObjectViewTest, TheTreeListsTablesViewsAndColumnsOfEachSchema) {
    MakeOwnTable(Name("LVT"), "ID number(10), NAME varchar2(40)");
    Own.ExecSQL("create or replace view " + Name("LVV") + " as select ID from " + Name("LVT"));
    MakeOtherTable("ID number(10), NOTE varchar2(20)");
    // The tree was loaded during the logon in SetUp, before these tables existed.
    View->Refresh();

    std::vector<std::string> Schemas;
    for (int Index = 0; Index < Form->cbbSchema->count(); ++Index)
        Schemas.push_back(Form->cbbSchema->itemText(Index).toStdString());
    EXPECT_NE(std::find(Schemas.begin(), Schemas.end(), Db().User2), Schemas.end());
    EXPECT_EQ(View->GetSelectedSchema(), Db().User);
    EXPECT_EQ(Factory->GetDictionary()->SelectedSchema, Db().User);

    ASSERT_EQ(Form->tvDB->topLevelItemCount(), 1);
    // For the user's own schema the root shows the database's SID; for another schema it shows
    // that schema's name, as checked further down.
    EXPECT_EQ(Root()->text(0).toStdString(), Db().Sid);
    EXPECT_EQ(ImageOf(Root()), TDBObjectView::imgDatabase);
    EXPECT_EQ(Texts(Root()), (std::vector<std::string>{"Tables", "Views"}));
    EXPECT_EQ(ImageOf(Branch(0)), TDBObjectView::imgTables);
    EXPECT_EQ(ImageOf(Branch(1)), TDBObjectView::imgViews);
    QTreeWidgetItem* Table = Node(0, Name("LVT"));
    ASSERT_NE(Table, nullptr);
    EXPECT_EQ(ImageOf(Table), TDBObjectView::imgTable);
    QTreeWidgetItem* ViewNode = Node(1, Name("LVV"));
    ASSERT_NE(ViewNode, nullptr);
    EXPECT_EQ(ImageOf(ViewNode), TDBObjectView::imgView);
    // The select grant alone must not bring the second user's table into the first user's schema.
    EXPECT_EQ(Node(0, Name("LVO")), nullptr);

    // Columns are read when a node first expands, once.
    EXPECT_EQ(Table->childCount(), 1);
    // The single child with an empty text is a placeholder: it gives the node something to expand
    // before its columns have been read.
    EXPECT_EQ(Table->child(0)->text(0).toStdString(), "");
    Table->setExpanded(true);
    EXPECT_EQ(Texts(Table), (std::vector<std::string>{"ID (NUMBER)", "NAME (VARCHAR2)"}));
    EXPECT_EQ(ImageOf(Table->child(0)), TDBObjectView::imgColumn);
    // Expanding a second time must not read the columns again and append them, which would raise
    // the count above 2.
    Table->setExpanded(false);
    Table->setExpanded(true);
    EXPECT_EQ(Table->childCount(), 2);
    ViewNode->setExpanded(true);
    EXPECT_EQ(Texts(ViewNode), std::vector<std::string>{"ID (NUMBER)"});

    // The second user's schema: its tables and their columns.
    ChooseSchema(Db().User2);
    EXPECT_EQ(Root()->text(0).toStdString(), Db().User2);
    EXPECT_EQ(Factory->GetDictionary()->SelectedSchema, Db().User2);
    QTreeWidgetItem* OtherTable = Node(0, Name("LVO"));
    ASSERT_NE(OtherTable, nullptr);
    EXPECT_EQ(Node(0, Name("LVT")), nullptr);
    OtherTable->setExpanded(true);
    EXPECT_EQ(Texts(OtherTable), (std::vector<std::string>{"ID (NUMBER)", "NOTE (VARCHAR2)"}));
    // TearDown drops tables alone, so the view is removed here, while its table still exists.
    Own.ExecSQL("drop view " + Name("LVV"));
}

TEST_F(DBObjectViewTest, PopupCommandsFollowTheSelectionAndAreAddedOnce) {
    MakeOwnTable(Name("LVT"), "ID number(10)");
    Own.ExecSQL("create or replace view " + Name("LVV") + " as select ID from " + Name("LVT"));
    View->Refresh();
    QMenu* Popup = Form->findChild<QMenu*>("pmTree");
    ASSERT_NE(Popup, nullptr);
    // The same order as the menu from the top. The lists of expected states below follow it:
    // refresh, create, drop, show structure, edit structure, view data.
    const std::vector<QAction*> Commands = {View->actRefresh,         View->actCreateTable,
                                            View->actDropTable,       View->actViewTableStruct,
                                            View->actEditTableStruct, View->actViewData};
    auto Enabled = [&Commands] {
        std::vector<bool> Result;
        for (QAction* Action : Commands)
            Result.push_back(Action->isEnabled());
        return Result;
    };
    // The menu may hold further entries after these six. Being an assertion, it also keeps the
    // loop from indexing past the end.
    ASSERT_GE(Popup->actions().size(), 6);
    for (size_t Index = 0; Index < Commands.size(); ++Index)
        EXPECT_EQ(Popup->actions()[static_cast<int>(Index)], Commands[Index]);
    EXPECT_EQ(View->actCreateTable->toolTip().toStdString(), "Create New Table");
    EXPECT_TRUE(View->actEditTableStruct->isVisible());

    Select(Branch(0));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, false, false, false}));
    Select(Node(1, Name("LVV")));
    // A view can have its data shown but cannot be dropped, shown as a structure or altered, and
    // it does not count as a selected table.
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, false, false, true}));
    EXPECT_EQ(View->GetSelectedTable(), "");
    Select(Node(0, Name("LVT")));
    EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true, true, true}));
    EXPECT_EQ(View->GetSelectedTable(), Name("LVT"));

    // Logging on again adds no second set of commands.
    const int Count = static_cast<int>(Popup->actions().size());
    // Logging off empties the tree, so node pointers taken earlier must not be used after this.
    Form->actLogoffExecute();
    EXPECT_FALSE(View->actRefresh->isEnabled());
    EXPECT_EQ(Form->tvDB->topLevelItemCount(), 0);
    Prompt->ExpectDialog("LogonDlg", logontest::ConnectAs(Db(), Db().User, Db().Password));
    Form->actLogonExecute();
    EXPECT_EQ(Popup->actions().size(), Count);
    Own.ExecSQL("drop view " + Name("LVV"));
}

TEST_F(DBObjectViewTest, DropTableAsksFirstAndQuotesTheName) {
    // Lower case and a space survive only in a quoted name, so the drop fails unless the command
    // quotes it. The tree and the prompts show the name without the quotes.
    const std::string Quoted = "\"lv drop" + Suffix + "\"";
    MakeOwnTable(Quoted, "ID number(10)");
    View->Refresh();
    Form->tvDB->setCurrentItem(nullptr);
    Form->tvDB->clearSelection();
    EXPECT_FALSE(View->actDropTable->isEnabled());
    Prompt->ExpectMessage("Please select a table.");
    // Called directly because triggering a disabled action does nothing; this reaches the method's
    // own check for a missing selection.
    View->DropTableExecute();

    Select(Node(0, "lv drop" + Suffix));
    // The first answer is no, and the table must still be listed; the second is yes.
    Prompt->ExpectConfirm("Drop table lv drop" + Suffix + "?", false);
    View->actDropTable->trigger();
    ASSERT_NE(Node(0, "lv drop" + Suffix), nullptr);
    Select(Node(0, "lv drop" + Suffix));
    Prompt->ExpectConfirm("Drop table lv drop" + Suffix + "?", true);
    View->actDropTable->trigger();
    EXPECT_EQ(Node(0, "lv drop" + Suffix), nullptr);
    // The tree could lose the node without the table being gone, so the catalogue is asked as
    // well.
    EXPECT_TRUE(Columns(Own, Db().User, "lv drop" + Suffix).empty());
}

TEST_F(DBObjectViewTest, ViewTableStructShowsTheTableReadOnly) {
    MakeOwnTable(Name("LVS"), "ID number(10) primary key, NAME varchar2(40) not null");
    View->Refresh();
    Select(Node(0, Name("LVS")));
    // The callback runs while the dialog is open inside trigger(), so capturing the test's locals
    // by reference is sound.
    Prompt->ExpectDialog("CreateTableDlg", [&](QDialog& Dialog) {
        auto& Struct = dynamic_cast<TCreateTableDlg&>(Dialog);
        EXPECT_TRUE(Struct.IsViewOnly());
        EXPECT_FALSE(Struct.edtTableName->isEnabled());
        EXPECT_TRUE(Struct.CancelBtn->isHidden());
        EXPECT_EQ(Struct.edtTableName->text().toStdString(), Name("LVS"));
        EXPECT_EQ(Struct.cbbSchema->currentText().toStdString(), Db().User);
        const TDesignGrids Grids = Struct.ReadGrids();
        // An ASSERT macro returns without a value and would not compile in a lambda that returns
        // the dialog's result. The expectation is therefore repeated as a condition that guards
        // the indexing.
        EXPECT_EQ(Grids.Columns.size(), 2u);
        if (Grids.Columns.size() == 2) {
            EXPECT_EQ(Grids.Columns[0].Name, "ID");
            // The type is rebuilt from the catalogue, where number(10) has scale 0, hence
            // "number(10,0)".
            EXPECT_EQ(Grids.Columns[0].DataType, "number(10,0)");
            EXPECT_EQ(Grids.Columns[0].PrimaryKey, "1");
            EXPECT_EQ(Grids.Columns[1].DataType, "varchar2(40)");
            EXPECT_EQ(Grids.Columns[1].NotNull, "1");
        }
        Struct.OKBtn->click();
        return Dialog.result();
    });
    View->actViewTableStruct->trigger();
}

/// Puts one row of the column grid: name, type, and the Not Null and Primary Key boxes.
void SetColumnRow(QTableWidget& Grid, int Row, const std::string& Name, const std::string& Type,
                  bool NotNull = false, bool Key = false) {
    // The cells must already hold items, since item() gives null for a cell that was never filled;
    // the tests insert the row with the dialog's button first.
    Grid.item(Row, TTableDesignForm::gcName)->setText(QString::fromStdString(Name));
    Grid.item(Row, TTableDesignForm::gcDataType)->setText(QString::fromStdString(Type));
    Grid.item(Row, TTableDesignForm::gcNotNull)
        ->setCheckState(NotNull ? Qt::Checked : Qt::Unchecked);
    Grid.item(Row, TTableDesignForm::gcPrimaryKey)
        ->setCheckState(Key ? Qt::Checked : Qt::Unchecked);
}

TEST_F(DBObjectViewTest, CreatingATableWithEveryFieldTypeAndAlteringIt) {
    const std::string Table = Name("LVC");
    // The dialog creates this table, not MakeOwnTable, so the leftover is removed and the name
    // recorded for TearDown by hand.
    Quietly(Own, "drop table " + Table);
    Dropped.push_back(Table);
    // Every type the dialog offers, one column each; LONG RAW stays out, since a table takes one
    // LONG column at most.
    const std::vector<std::pair<std::string, std::string>> Types = {
        {"ID", "number"},
        {"F_BINARY_DOUBLE", "binary_double"},
        {"F_BINARY_FLOAT", "binary_float"},
        {"F_BLOB", "blob"},
        {"F_CLOB", "clob"},
        {"F_CHAR", "char(255)"},
        {"F_DATE", "date"},
        {"F_LONG", "long"},
        {"F_NCLOB", "nclob"},
        {"F_NVARCHAR2", "nvarchar2(255)"},
        {"F_RAW", "raw(2000)"},
        {"F_TIMESTAMP", "timestamp"},
        {"F_TS_LTZ", "timestamp with local time zone"},
        {"F_TS_TZ", "timestamp with time zone"},
        {"F_VARCHAR2", "varchar2(255)"}};
    std::string Sql;
    Prompt->ExpectDialog("CreateTableDlg", [&](QDialog& Dialog) {
        auto& Create = dynamic_cast<TCreateTableDlg&>(Dialog);
        EXPECT_EQ(Create.cbbSchema->currentText().toStdString(), Db().User);
        EXPECT_TRUE(Create.grdColumns->isColumnHidden(TTableDesignForm::gcAutoIncrement));
        Create.edtTableName->setText(QString::fromStdString(Table));
        // OK without a column is refused with this message and leaves the dialog open, so the test
        // can go on filling it.
        Prompt->ExpectMessage("No Field, Please add");
        Create.OKBtn->click();
        for (size_t Row = 0; Row < Types.size(); ++Row) {
            // The button inserts below the cursor, so the cursor is put on the row before: for Row
            // 3 it stands on 2 and the new row becomes 3. For Row 0 it is -1, no cursor at all,
            // and the first row goes into the empty grid.
            Create.grdColumns->setCurrentCell(static_cast<int>(Row) - 1, 0);
            Create.btnInsertColumn->click();
            SetColumnRow(*Create.grdColumns, static_cast<int>(Row), Types[Row].first,
                         Types[Row].second, Row == 0, Row == 0);
        }
        // A row inserted directly has no items, so they are made here; the grid takes ownership of
        // them.
        Create.grdIndexes->insertRow(0);
        for (int Column = 0; Column < 3; ++Column)
            Create.grdIndexes->setItem(0, Column, new QTableWidgetItem);
        Create.grdIndexes->item(0, 0)->setText(QString::fromStdString("IX" + Suffix));
        // Typed in lower case on purpose: the statement must name the column as "F_DATE".
        Create.grdIndexes->item(0, 1)->setText("f_date");
        Create.grdIndexes->item(0, 2)->setText("NON_UNIQUE");
        // Both answers are queued before the click, in the order they are needed: the form that
        // shows and runs the statement, then the message.
        Prompt->ExpectDialog("TableCreateExecuteForm", uitest::ExecuteShownStatement(Sql));
        Prompt->ExpectMessage("Table " + Table + " created.");
        Create.OKBtn->click();
        EXPECT_TRUE(Create.IsCreated());
        return Dialog.result();
    });
    View->actCreateTable->trigger();
    const std::string Q = "\"" + Db().User + "\".\"" + Table + "\"";
    EXPECT_EQ(Sql, "create table " + Q +
                       " (\n\"ID\" number not null ,\n\"F_BINARY_DOUBLE\" binary_double,\n"
                       "\"F_BINARY_FLOAT\" binary_float,\n\"F_BLOB\" blob,\n\"F_CLOB\" clob,\n"
                       "\"F_CHAR\" char(255),\n\"F_DATE\" date,\n\"F_LONG\" long,\n"
                       "\"F_NCLOB\" nclob,\n\"F_NVARCHAR2\" nvarchar2(255),\n\"F_RAW\" "
                       "raw(2000),\n\"F_TIMESTAMP\" timestamp,\n\"F_TS_LTZ\" timestamp with "
                       "local time zone,\n\"F_TS_TZ\" timestamp with time zone,\n\"F_VARCHAR2\" "
                       "varchar2(255),\nCONSTRAINT pk_" +
                       Table + " PRIMARY KEY(\"ID\")\n);\ncreate index IX" + Suffix + " on " + Q +
                       " (\"F_DATE\");");
    // The new table must be listed without a call to Refresh here.
    ASSERT_NE(Node(0, Table), nullptr);
    const TRows Created = Columns(Own, Db().User, Table);
    ASSERT_EQ(Created.size(), Types.size());
    EXPECT_EQ(Created[0], (std::vector<std::string>{"ID", "NUMBER"}));
    EXPECT_EQ(Created[3], (std::vector<std::string>{"F_BLOB", "BLOB"}));
    EXPECT_EQ(Created[13], (std::vector<std::string>{"F_TS_TZ", "TIMESTAMP(6) WITH TIME ZONE"}));

    // Alter it: add a column after ID, drop F_LONG, rename F_CHAR, widen F_VARCHAR2.
    Select(Node(0, Table));
    std::string Script;
    Prompt->ExpectDialog("EditTableDlg", [&](QDialog& Dialog) {
        auto& Edit = dynamic_cast<TEditTableDlg&>(Dialog);
        QTableWidget& Grid = *Edit.grdColumns;
        EXPECT_EQ(Edit.OKBtn->text().toStdString(), "Apply");
        EXPECT_EQ(Grid.rowCount(), static_cast<int>(Types.size()));
        // Row numbers follow Types: F_LONG is row 7 and F_CHAR row 5. Deleting row 7 moves
        // F_VARCHAR2 from 14 to 13, so the edits below depend on the deletion coming first.
        Grid.setCurrentCell(7, 0);
        EXPECT_EQ(Grid.item(7, 0)->text().toStdString(), "F_LONG");
        Edit.btnDeleteColumn->click();
        Grid.item(5, 0)->setText("F_CHARACTER");
        Grid.item(13, 1)->setText("varchar2(400)");
        Grid.setCurrentCell(0, 0);
        Edit.btnInsertColumn->click();
        // The cursor moves to the new row.
        SetColumnRow(Grid, Grid.currentRow(), "ADDED", "varchar2(30)");
        // Switching to the statement view fills synSql with the script for the edits made so far,
        // which is captured before they are applied.
        Edit.cbbChangeView->setCurrentIndex(1);
        Edit.cbbChangeViewChange();
        Script = Edit.synSql->toPlainText().toStdString();
        Prompt->ExpectConfirm("Modify Table?", true);
        Prompt->ExpectMessage("Modify Successful.");
        Edit.OKBtn->click();
        EXPECT_TRUE(Edit.IsChanged());
        // Loaded again: the grids show the altered table.
        EXPECT_EQ(Grid.rowCount(), static_cast<int>(Types.size()));
        Edit.CloseBtn->click();
        return Dialog.result();
    });
    View->actEditTableStruct->trigger();
    // The statements come grouped as add, drop, rename and modify, not in the order of the edits.
    // A table of the logged-on user's own schema is named without its owner.
    EXPECT_EQ(Script, "ALTER TABLE " + Table +
                          " ADD \"ADDED\" varchar2(30);\n"
                          "ALTER TABLE " +
                          Table +
                          " DROP COLUMN F_LONG;\n"
                          "ALTER TABLE " +
                          Table +
                          " RENAME COLUMN F_CHAR TO F_CHARACTER;\n"
                          "ALTER TABLE " +
                          Table + " MODIFY (F_VARCHAR2 varchar2(400));");
    const TRows Altered = Columns(Own, Db().User, Table);
    std::vector<std::string> Names;
    for (const auto& Row : Altered)
        Names.push_back(Row[0]);
    // Names are counted instead of compared by position, because ADD appends the column at the end
    // of the table although its row stood below ID.
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "ADDED"), 1);
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "F_LONG"), 0);
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "F_CHAR"), 0);
    EXPECT_EQ(std::count(Names.begin(), Names.end(), "F_CHARACTER"), 1);
    // Columns reports the bare type name, which is the same before and after, so the new width is
    // read separately.
    EXPECT_EQ(Rows(Own, "select DATA_LENGTH from USER_TAB_COLUMNS where TABLE_NAME = '" + Table +
                            "' and COLUMN_NAME = 'F_VARCHAR2'"),
              TRows{{"400"}});
}

// Issue 33: altering a table of another user's schema changes that table, not the logged-on
// user's table of the same name.
TEST_F(DBObjectViewTest, AlteringATableOfAnotherSchemaChangesThatTable) {
    // A user of this test alone, whose tables the logged-on user may alter (as a member of its
    // role); no other test sees the membership.
    const std::string Owner = "KESTROVA_LOGON";
    int Code = 0;
    // The script's exit code arrives in Code, and the test stops if it is not 0, since everything
    // below needs this user.
    testsupport::RunCommand(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db create-user '" +
                                Db().Dir + "' " + Owner + " logon 2>&1",
                            &Code);
    ASSERT_EQ(Code, 0);
    db::Connection Third;
    Logon(Third, Owner, "logon");
    const std::string Table = Name("LVA");
    Quietly(Third, "drop table " + Table);
    // Both users get a table of the same name and columns, so a statement that reached the wrong
    // one would show in the comparison at the end.
    Third.ExecSQL("create table " + Table + " (ID number(10), NOTE varchar2(20))");
    testsupport::RunCommand(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db psql '" +
                                Db().Dir + "' -q -c 'GRANT \"" + Owner + "\" TO \"" + Db().User +
                                "\"' 2>&1",
                            &Code);
    ASSERT_EQ(Code, 0);
    MakeOwnTable(Table, "ID number(10), NOTE varchar2(20)");
    // The window logged on before this user was sure to exist, so the view is loaded again;
    // ChooseSchema needs the name in the list.
    View->Load(Factory.get());
    ChooseSchema(Owner);
    ASSERT_NE(Node(0, Table), nullptr);
    Select(Node(0, Table));
    std::string Script;
    Prompt->ExpectDialog("EditTableDlg", [&](QDialog& Dialog) {
        auto& Edit = dynamic_cast<TEditTableDlg&>(Dialog);
        EXPECT_EQ(Edit.cbbSchema->currentText().toStdString(), Owner);
        // Renaming and retyping the same row tests the order of the script: MODIFY has to use the
        // new name REMARK, so RENAME must come first.
        Edit.grdColumns->item(1, 0)->setText("REMARK");
        Edit.grdColumns->item(1, 1)->setText("varchar2(60)");
        Prompt->ExpectConfirm("Modify Table?", true);
        Prompt->ExpectMessage("Modify Successful.");
        Edit.OKBtn->click();
        // The statement box still holds the script that was applied, even though this test never
        // switches to that view.
        Script = Edit.synSql->toPlainText().toStdString();
        Edit.CloseBtn->click();
        return Dialog.result();
    });
    View->actEditTableStruct->trigger();
    // For another user's schema the owner is put before the table name; without it the statements
    // would reach the logged-on user's table.
    const std::string T = Owner + "." + Table;
    EXPECT_EQ(Script, "ALTER TABLE " + T + " RENAME COLUMN NOTE TO REMARK;\nALTER TABLE " + T +
                          " MODIFY (REMARK varchar2(60));");
    EXPECT_EQ(Columns(Third, Owner, Table), (TRows{{"ID", "NUMBER"}, {"REMARK", "VARCHAR2"}}));
    // The table of the same name in the logged-on user's schema must still have its NOTE column.
    EXPECT_EQ(Columns(Own, Db().User, Table), (TRows{{"ID", "NUMBER"}, {"NOTE", "VARCHAR2"}}));
    // Dropped through its owner's session, as TearDown works through Own and Other and does not
    // know this table.
    Quietly(Third, "drop table " + Table);
}

} // namespace
