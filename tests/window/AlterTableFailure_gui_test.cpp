// The alter-table dialog on a real X server, driven with the mouse and the keyboard: a change
// whose fourth statement fails says which statements ran and which did not, shows the table as it
// now is under what is left of the edits, and a second Apply runs only that.
#include "tests/window/RealWindow.h"

#include "ui/schema/UEditTableDlg.h"

#include "database/logon/UDBObjectFactory.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace realwindow;

namespace {

class AlterTableFailureTest : public StandinWindowTest {
protected:
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (NotStarted())
            return;
        Sides = std::make_unique<uitest::StandinSides>(Db);
        ASSERT_TRUE(Sides->LoggedOn);
        Tag = uitest::TestNameTag("atf");
        Table = "ATF_" + Tag;
        Sides->DropTable(Table);
    }
    void TearDown() override {
        if (Sides && Sides->LoggedOn)
            Sides->DropTable(Table);
        Sides.reset();
        Home.reset();
    }

    /// Clicks the middle of the grid's cell.
    static void ClickCell(QTableWidget& Grid, int Row, int Column) {
        Grid.scrollToItem(Grid.item(Row, Column));
        QTest::mouseClick(Grid.viewport(), Qt::LeftButton, Qt::NoModifier,
                          Grid.visualItemRect(Grid.item(Row, Column)).center());
        QApplication::processEvents();
    }
    /// Types the text key by key into whatever has the keyboard (the first key opens the cell's
    /// editor, the others go to it).
    static void TypeKeys(const std::string& Text) {
        for (const char C : Text) {
            QWidget* Control = KeyboardControl();
            ASSERT_NE(Control, nullptr);
            QTest::keyClick(Control, C);
            QApplication::processEvents();
        }
    }
    /// Clicks the cell, types over it and presses Enter.
    static void TypeIntoCell(QTableWidget& Grid, int Row, int Column, const std::string& Text) {
        ClickCell(Grid, Row, Column);
        TypeKeys(Text);
        Key(Qt::Key_Return);
    }
    static int RowOf(QTableWidget& Grid, const std::string& Name) {
        for (int Row = 0; Row < Grid.rowCount(); ++Row)
            if (Grid.item(Row, 0) && Grid.item(Row, 0)->text().toStdString() == Name)
                return Row;
        throw std::runtime_error("no row " + Name);
    }
    /// Switches the check box of the row's cell with the space bar.
    static void ToggleCell(QTableWidget& Grid, const std::string& Name, int Column) {
        ClickCell(Grid, RowOf(Grid, Name), Column);
        Key(Qt::Key_Space);
    }
    static bool Checked(QTableWidget& Grid, const std::string& Name, int Column) {
        return Grid.item(RowOf(Grid, Name), Column)->checkState() == Qt::Checked;
    }

    std::unique_ptr<uitest::StandinSides> Sides;
    std::string Tag;
    std::string Table;
};

TEST_F(AlterTableFailureTest, AFailedChangeSaysWhatRanAndTheSecondApplyRunsWhatIsLeft) {
    Sides->Exec("create table " + Table +
                " (ID number(10) primary key, NOTE varchar2(20), HIRED date, NAME varchar2(10))");
    Sides->Exec("insert into " + Table + " (ID, NOTE, NAME) values (1, 'kept', null)");
    const std::string IndexName = "IX_HD_" + Tag;

    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    QTableWidget& Columns = *Dialog.grdColumns;
    QTableWidget& Indexes = *Dialog.grdIndexes;
    std::string Told;

    Driver Hands;
    // Add X1, delete NOTE, rename HIRED, make NAME not null (its row holds a null), and index the
    // renamed column; then Apply.
    Hands.Expect("EditTableDlg", [&](QWidget& Window) {
        ClickCell(Columns, RowOf(Columns, "NOTE"), TTableDesignForm::gcName);
        Click(Find(Window, "btnDeleteColumn"));
        ClickCell(Columns, RowOf(Columns, "NAME"), TTableDesignForm::gcName);
        Click(Find(Window, "btnInsertColumn"));
        const int Added = Columns.currentRow();
        TypeIntoCell(Columns, Added, TTableDesignForm::gcName, "X1");
        TypeIntoCell(Columns, Added, TTableDesignForm::gcDataType, "number");
        TypeIntoCell(Columns, RowOf(Columns, "HIRED"), TTableDesignForm::gcName, "HIRE_DATE");
        ToggleCell(Columns, "NAME", TTableDesignForm::gcNotNull);
        auto& Pages = Find<QTabWidget>(Window, "pcTable");
        QTabBar* Tabs = Pages.tabBar();
        QTest::mouseClick(Tabs, Qt::LeftButton, Qt::NoModifier,
                          Tabs->tabRect(Pages.indexOf(Dialog.tsIndexes)).center());
        Click(Find(Window, "btnInsertIndex"));
        TypeIntoCell(Indexes, 0, TTableDesignForm::gcIndexName, IndexName);
        TypeIntoCell(Indexes, 0, TTableDesignForm::gcColumns, "HIRE_DATE");
        TypeIntoCell(Indexes, 0, TTableDesignForm::gcIndexType, "NON_UNIQUE");
        Click(Find(Window, "OKBtn"));
    });
    Hands.Expect("Modify Table?", [](QWidget&) { Key(Qt::Key_Return); });
    Hands.Expect("ORA-02296", [&](QWidget& Box) {
        Told = qobject_cast<QMessageBox*>(&Box)->text().toStdString();
        Key(Qt::Key_Return);
    });
    // Back in the dialog: the table as it is now, with the failed change still ticked; unticking
    // it leaves the index, which the second Apply makes.
    Hands.Expect("EditTableDlg", [&](QWidget& Window) {
        EXPECT_THROW(RowOf(Columns, "NOTE"), std::runtime_error);
        EXPECT_NO_THROW(RowOf(Columns, "HIRE_DATE"));
        EXPECT_NO_THROW(RowOf(Columns, "X1"));
        EXPECT_TRUE(Checked(Columns, "NAME", TTableDesignForm::gcNotNull));
        auto& Pages = Find<QTabWidget>(Window, "pcTable");
        QTabBar* Tabs = Pages.tabBar();
        QTest::mouseClick(Tabs, Qt::LeftButton, Qt::NoModifier,
                          Tabs->tabRect(Pages.indexOf(Dialog.tsColumns)).center());
        ToggleCell(Columns, "NAME", TTableDesignForm::gcNotNull);
        EXPECT_FALSE(Checked(Columns, "NAME", TTableDesignForm::gcNotNull));
        Click(Find(Window, "OKBtn"));
    });
    Hands.Expect("Modify Table?", [](QWidget&) { Key(Qt::Key_Return); });
    Hands.Expect("Modify Successful.", [](QWidget&) { Key(Qt::Key_Return); });
    Hands.Expect("EditTableDlg", [&](QWidget& Window) { Click(Find(Window, "CloseBtn")); });

    Dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Hands.Done() && !Dialog.isVisible(); }, 120000))
        << "windows seen: " << ::testing::PrintToString(Hands.Seen());

    const std::string Ran = "Statement 4 of 5 failed. These ran and changed the table:\n  ALTER "
                            "TABLE " +
                            Table + " ADD \"X1\" number;\n  ALTER TABLE " + Table +
                            " DROP COLUMN NOTE;\n  ALTER TABLE " + Table +
                            " RENAME COLUMN HIRED TO HIRE_DATE;\nThese did not run:\n  ALTER "
                            "TABLE " +
                            Table + " MODIFY (NAME NOT NULL);\n  CREATE  INDEX " + IndexName +
                            " ON " + Table + " (HIRE_DATE);";
    EXPECT_NE(Told.find(Ran), std::string::npos) << Told;
    EXPECT_EQ(Dialog.synSql->toPlainText().toStdString(),
              "CREATE  INDEX " + IndexName + " ON " + Table + " (HIRE_DATE);");
    EXPECT_EQ(
        Sides->Rows("select COLUMN_NAME, NULLABLE from USER_TAB_COLUMNS where TABLE_NAME = '" +
                    Table + "' order by COLUMN_ID"),
        (uitest::TRows{{"ID", "N"}, {"HIRE_DATE", "Y"}, {"NAME", "Y"}, {"X1", "Y"}}));
    EXPECT_EQ(Sides->Rows("select INDEX_NAME from USER_INDEXES where TABLE_NAME = '" + Table +
                          "' and CONSTRAINT_INDEX = 'NO'"),
              (uitest::TRows{{IndexName}}));
}

// The key moved off a column and a column narrowed below its value: the key's drop runs, the
// narrowing fails. The key's index went with it, so the dialog no longer shows it and the second
// Apply makes the new key alone, no index in the old key's place.
TEST_F(AlterTableFailureTest, AKeyDroppedBeforeAFailureIsNotMadeAgainAsAnIndex) {
    Sides->Exec("create table " + Table +
                " (ID number(10), K2 number(5), NAME varchar2(10), constraint PK_" + Table +
                " primary key (ID, K2))");
    Sides->Exec("insert into " + Table + " (ID, K2, NAME) values (1, 2, 'toolong')");
    const std::string KeyName = "PK_" + Table;

    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    QTableWidget& Columns = *Dialog.grdColumns;
    QTableWidget& Indexes = *Dialog.grdIndexes;
    std::string Told;
    std::string SecondScript;
    auto IndexNames = [&] {
        std::vector<std::string> Names;
        for (int Row = 0; Row < Indexes.rowCount(); ++Row)
            Names.push_back(Indexes.item(Row, 0) ? Indexes.item(Row, 0)->text().toStdString()
                                                 : std::string());
        return Names;
    };
    EXPECT_EQ(IndexNames(), std::vector<std::string>{KeyName});

    Driver Hands;
    Hands.Expect("EditTableDlg", [&](QWidget& Window) {
        ToggleCell(Columns, "K2", TTableDesignForm::gcPrimaryKey);
        TypeIntoCell(Columns, RowOf(Columns, "NAME"), TTableDesignForm::gcDataType, "varchar2(3)");
        Click(Find(Window, "OKBtn"));
    });
    Hands.Expect("Modify Table?", [](QWidget&) { Key(Qt::Key_Return); });
    Hands.Expect("ORA-01441", [&](QWidget& Box) {
        Told = qobject_cast<QMessageBox*>(&Box)->text().toStdString();
        Key(Qt::Key_Return);
    });
    // The size goes back to what fits; the key is still to be made on ID alone.
    Hands.Expect("EditTableDlg", [&](QWidget& Window) {
        EXPECT_EQ(IndexNames(), std::vector<std::string>{});
        EXPECT_TRUE(Checked(Columns, "ID", TTableDesignForm::gcPrimaryKey));
        EXPECT_FALSE(Checked(Columns, "K2", TTableDesignForm::gcPrimaryKey));
        TypeIntoCell(Columns, RowOf(Columns, "NAME"), TTableDesignForm::gcDataType, "varchar2(20)");
        Click(Find(Window, "OKBtn"));
    });
    Hands.Expect("Modify Table?", [&](QWidget&) {
        SecondScript = Dialog.synSql->toPlainText().toStdString();
        Key(Qt::Key_Return);
    });
    Hands.Expect("Modify Successful.", [](QWidget&) { Key(Qt::Key_Return); });
    Hands.Expect("EditTableDlg", [&](QWidget& Window) { Click(Find(Window, "CloseBtn")); });

    Dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Hands.Done() && !Dialog.isVisible(); }, 120000))
        << "windows seen: " << ::testing::PrintToString(Hands.Seen());

    EXPECT_NE(Told.find("These ran and changed the table:\n  ALTER TABLE " + Table +
                        " DROP PRIMARY KEY;"),
              std::string::npos)
        << Told;
    EXPECT_EQ(SecondScript.find("INDEX"), std::string::npos) << SecondScript;
    EXPECT_EQ(Sides->Rows("select INDEX_NAME from USER_INDEXES where TABLE_NAME = '" + Table +
                          "' and CONSTRAINT_INDEX = 'NO'"),
              uitest::TRows{});
    EXPECT_EQ(Sides->Rows("select c.COLUMN_NAME from USER_CONSTRAINTS k, USER_CONS_COLUMNS c "
                          "where k.TABLE_NAME = '" +
                          Table +
                          "' and k.CONSTRAINT_TYPE = 'P' and c.CONSTRAINT_NAME = "
                          "k.CONSTRAINT_NAME order by c.POSITION"),
              (uitest::TRows{{"ID"}}));
    EXPECT_EQ(Sides->Rows("select NAME from " + Table), (uitest::TRows{{"toolong"}}));
}

} // namespace

// A column added with a default the table's row cannot take: the refusal names the column as
// the server's own message does, and nothing is added.
TEST_F(AlterTableFailureTest, AnAddedColumnsDefaultTooLargeForItIsRefusedNamingTheColumn) {
    Sides->Exec("create table " + Table + " (ID number(10) primary key)");
    Sides->Exec("insert into " + Table + " (ID) values (1)");

    TEditTableDlg Dialog;
    Dialog.SetFactory(Sides->Factory.get());
    Dialog.LoadTable(Db.User, Table);
    QTableWidget& Columns = *Dialog.grdColumns;
    std::string Told;

    Driver Hands;
    Hands.Expect("EditTableDlg", [&](QWidget& Window) {
        ClickCell(Columns, RowOf(Columns, "ID"), TTableDesignForm::gcName);
        Click(Find(Window, "btnInsertColumn"));
        const int Added = Columns.currentRow();
        TypeIntoCell(Columns, Added, TTableDesignForm::gcName, "NOTE");
        TypeIntoCell(Columns, Added, TTableDesignForm::gcDataType, "varchar2(3)");
        TypeIntoCell(Columns, Added, TTableDesignForm::gcDefault, "abcdef");
        Click(Find(Window, "OKBtn"));
    });
    Hands.Expect("Modify Table?", [](QWidget&) { Key(Qt::Key_Return); });
    Hands.Expect("ORA-12899", [&](QWidget& Box) {
        Told = qobject_cast<QMessageBox*>(&Box)->text().toStdString();
        Key(Qt::Key_Return);
    });
    Hands.Expect("EditTableDlg", [&](QWidget& Window) { Click(Find(Window, "CloseBtn")); });

    Dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Hands.Done() && !Dialog.isVisible(); }, 120000))
        << "windows seen: " << ::testing::PrintToString(Hands.Seen());
    EXPECT_EQ(Told.substr(0, Told.find('\n')), "ORA-12899: value too large for column \"" +
                                                   Db.User + "\".\"" + Table +
                                                   "\".\"NOTE\" (actual: 6, maximum: 3)");
    EXPECT_EQ(Sides->Rows("select COLUMN_NAME from USER_TAB_COLUMNS where TABLE_NAME = '" + Table +
                          "' order by COLUMN_ID"),
              (uitest::TRows{{"ID"}}));
}
