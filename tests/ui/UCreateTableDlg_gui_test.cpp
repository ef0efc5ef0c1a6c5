// Guards the create-table dialog's own behaviour offscreen, without a database: the whole-table
// type choice and its way back to the detected types, the statement view, the row buttons, and
// the read-only use.
#include "ui/schema/UCreateTableDlg.h"

#include "database/dialects/UOracleTableCreator.h"
#include "tables/UTableInfo.h"
#include "tests/ui/UiTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace {

class CreateTableDlgTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        Dlg = std::make_unique<TCreateTableDlg>();
        Dlg->SetTableCreator(&Creator);
        Dlg->SetTableName("new table");
        Dlg->SetSourceFields(TTextList{"ID=number", "NAME=", "NOTE=clob"});
        Dlg->LoadSourceFields();
    }
    std::vector<std::string> Types() const {
        std::vector<std::string> Result;
        for (const TColumnRow& Row : Dlg->ReadGrids().Columns)
            Result.push_back(Row.DataType);
        return Result;
    }
    void ChooseMode(const char* Mode) {
        Dlg->cbbFieldTypeMode->setCurrentText(Mode);
        Dlg->cbbFieldTypeModeChange();
    }

    void TearDown() override {
        Dlg.reset();
        uitest::WindowTest::TearDown();
    }

    TOracleTableCreator Creator;
    // Made once the application object exists.
    std::unique_ptr<TCreateTableDlg> Dlg;
};

TEST_F(CreateTableDlgTest, TheWholeTableTypeComesAndGoesBackToTheDetectedTypes) {
    EXPECT_EQ(Dlg->edtTableName->text().toStdString(), "NEW_TABLE");
    std::vector<std::string> Modes;
    for (int Index = 0; Index < Dlg->cbbFieldTypeMode->count(); ++Index)
        Modes.push_back(Dlg->cbbFieldTypeMode->itemText(Index).toStdString());
    EXPECT_EQ(Modes, (std::vector<std::string>{"Auto Detect", "nvarchar2(255)", "clob"}));
    EXPECT_EQ(Types(), (std::vector<std::string>{"number", "nvarchar2(255)", "clob"}));
    ChooseMode("clob");
    EXPECT_EQ(Types(), (std::vector<std::string>{"clob", "clob", "clob"}));
    // A row renamed in between has no detected type.
    Dlg->grdColumns->item(1, TTableDesignForm::gcName)->setText("FULL_NAME");
    ChooseMode("Auto Detect");
    EXPECT_EQ(Types(), (std::vector<std::string>{"number", "", "clob"}));
}

TEST_F(CreateTableDlgTest, TheStatementViewShowsTheBuildersText) {
    Dlg->cbbChangeView->setCurrentIndex(1);
    Dlg->cbbChangeViewChange();
    EXPECT_TRUE(Dlg->pnlDesign->isHidden());
    EXPECT_EQ(Dlg->synSql->toPlainText().toStdString(),
              "create table \"NEW_TABLE\" (\n\"ID\" number,\n\"NAME\" nvarchar2(255),\n\"NOTE\" "
              "clob\n);");
    Dlg->cbbChangeView->setCurrentIndex(0);
    Dlg->cbbChangeViewChange();
    EXPECT_TRUE(Dlg->pnlSql->isHidden());
}

TEST_F(CreateTableDlgTest, RowButtonsInsertBelowTheCursorAndDeleteIt) {
    QTableWidget& Grid = *Dlg->grdColumns;
    Grid.setCurrentCell(0, 0);
    Dlg->btnInsertColumn->click();
    ASSERT_EQ(Grid.rowCount(), 4);
    EXPECT_EQ(Grid.item(1, 0)->text().toStdString(), "");
    EXPECT_EQ(Grid.currentRow(), 0);
    Dlg->btnDeleteColumn->click();
    EXPECT_EQ(Grid.item(0, 0)->text().toStdString(), "");
    // Without a cursor row the user is asked to choose one.
    Grid.setCurrentCell(-1, -1);
    Prompt->ExpectMessage("Please select the COLUMN you want to delete.");
    Dlg->btnDeleteColumn->click();
    EXPECT_EQ(Grid.rowCount(), 3);
    // An empty index grid: nothing happens.
    Dlg->btnDeleteIndex->click();
    // OK checks first: the empty name row.
    Prompt->ExpectMessage("Please input Field Name, Row: 1");
    Dlg->OKBtn->click();
    EXPECT_FALSE(Dlg->IsCreated());
}

TEST_F(CreateTableDlgTest, ReadOnlyUseOnlyCloses) {
    Dlg->SetViewOnly();
    EXPECT_TRUE(Dlg->CancelBtn->isHidden());
    EXPECT_TRUE(Dlg->btnInsertColumn->isHidden());
    EXPECT_FALSE(Dlg->cbbFieldTypeMode->isEnabled());
    EXPECT_EQ(Dlg->grdColumns->editTriggers(), QAbstractItemView::NoEditTriggers);
    Dlg->OKBtn->click();
    EXPECT_EQ(Dlg->result(), QDialog::Accepted);
    EXPECT_FALSE(Dlg->IsCreated());
}

} // namespace

// Typing into a cell that is not being edited starts editing with what is typed: the Data Type
// pick list replaces the text as the name cells do, instead of adding to it.
TEST_F(CreateTableDlgTest, TypingOverACellReplacesItsText) {
    Dlg->show();
    // An active window: its editors take the focus, where a completion would act.
    Dlg->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Dlg.get(), 5000));
    QTableWidget& Grid = *Dlg->grdColumns;
    Grid.setFocus();
    // Enter ends the edit as a user does; a type that starts a listed one stays as typed.
    const struct {
        int Column;
        const char* Typed;
        bool Enter;
    } Cases[] = {{TTableDesignForm::gcDataType, "varchar2(50)", false},
                 {TTableDesignForm::gcName, "CODE", false},
                 {TTableDesignForm::gcDataType, "number", false},
                 {TTableDesignForm::gcDataType, "varchar", true},
                 {TTableDesignForm::gcDataType, "raw", true},
                 {TTableDesignForm::gcDataType, "VARCHAR2", true}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        Grid.setCurrentCell(0, Case.Column);
        // The first key opens the cell's editor; the rest go to it; leaving the cell keeps it.
        const std::string Typed = Case.Typed;
        QTest::keyClick(&Grid, Typed[0]);
        QWidget* Editor = Dlg->focusWidget();
        ASSERT_NE(Editor, nullptr);
        ASSERT_NE(Editor, &Grid);
        QTest::keyClicks(Editor, QString::fromStdString(Typed.substr(1)));
        if (Case.Enter)
            QTest::keyClick(Dlg->focusWidget(), Qt::Key_Return);
        Grid.setCurrentCell(1, Case.Column);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Grid.item(0, Case.Column)->text().toStdString(), Typed);
    }
}
