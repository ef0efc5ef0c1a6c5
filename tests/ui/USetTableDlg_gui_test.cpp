// Guards the target page's new-table button offscreen on the stand-in: the table made from a file
// has a valid, distinct column for every column of the file, whatever the header calls it (odd
// characters, reserved words, two alike, none at all), each file column is mapped to the column
// made for it, and the run puts every value where it belongs.
#include "ui/pages/dest/USetTableDlg.h"

#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/wizard/UFieldsMapper.h"

#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class NewTableFromFileTest : public uitest::SourcePageTest {
protected:
    /// The file's header and two rows whose values name their column (C1 .. Cn, then D1 .. Dn).
    std::string WriteFile(const std::string& Header, size_t Columns) {
        std::string Text = Header + "\r\n";
        for (const char* Row : {"C", "D"}) {
            for (size_t Column = 1; Column <= Columns; ++Column)
                Text += (Column > 1 ? "," : "") + std::string(Row) + std::to_string(Column);
            Text += "\r\n";
        }
        const std::string File = Dir.File("odd.csv");
        testsupport::WriteFile(File, Text);
        return File;
    }

    /// Builds the task in the wizard: the file, then a new table made by the new-table button
    /// with the create-table window's own names; Columns gets the map the page shows (source
    /// column, included, table field); the task is saved into SavedFile and run.
    void BuildAndRun(const std::string& File, uitest::TRows& Map) {
        RunWizard("CsvToTable", "", [&](TConvertWizard& Wizard) {
            auto& Source = PageAs<TOpenTxtDlg>(Wizard);
            ChooseFile(Source, File);
            Click(Source, "btnNext");
            auto& Target = PageAs<TSetTableDlg>(Wizard);
            Prompt->ExpectDialog("CreateTableDlg", [&](QDialog& Dialog) {
                auto& Create = dynamic_cast<TCreateTableDlg&>(Dialog);
                Create.edtTableName->setText(QString::fromStdString(Table));
                Prompt->ExpectDialog("TableCreateExecuteForm", uitest::Click("BitBtn1"));
                Prompt->ExpectMessage("Table " + Table + " created.");
                Create.OKBtn->click();
                return Dialog.result();
            });
            Target.btnNewTable->click();
            Map = MapOf(*Target.grdFieldMap);
            Click(Target, "btnNext");
            Click(*Wizard.CurrentPage(), "btnNext");
            auto& Output = PageAs<TOutputDlg>(Wizard);
            Click(Output, "btnSaveConfig");
            Prompt->ExpectConfirm("Start Converting?", true);
            QApplication::processEvents();
            RunMemo = Output.memOutput->toPlainText().toStdString();
            Click(Output, "btnClose");
        });
    }

    /// Each row of the page's map: source column, included, table field.
    static uitest::TRows MapOf(const QTableWidget& Grid) {
        uitest::TRows Map;
        for (int Row = 0; Row < Grid.rowCount(); ++Row)
            Map.push_back({GetCell(Grid, Row, TSetTableDlg::colSource),
                           GetCell(Grid, Row, TSetTableDlg::colInclude),
                           GetCell(Grid, Row, TSetTableDlg::colField)});
        return Map;
    }

    /// The map the table page shows for the saved task, reopened.
    uitest::TRows ReopenedMap() {
        uitest::TRows Map;
        RunWizard("CsvToTable", SavedFile, [&](TConvertWizard& Wizard) {
            Click(*Wizard.CurrentPage(), "btnNext");
            auto& Target = PageAs<TSetTableDlg>(Wizard);
            Map = MapOf(*Target.grdFieldMap);
            Click(Target, "btnNext");
            Click(*Wizard.CurrentPage(), "btnNext");
            auto& Output = PageAs<TOutputDlg>(Wizard);
            Prompt->ExpectConfirm("Start Converting?", false);
            QApplication::processEvents();
            Click(Output, "btnClose");
        });
        return Map;
    }

    /// The new table's column names in their order.
    std::vector<std::string> TableColumns() {
        std::vector<std::string> Names;
        for (const std::vector<std::string>& Row :
             Rows("select column_name from all_tab_columns where owner = '" + Db.User +
                  "' and table_name = '" + Table + "' order by column_id"))
            Names.push_back(Row[0]);
        return Names;
    }

    /// The table's rows, each value in the order of the table's columns.
    uitest::TRows TableRows(const std::vector<std::string>& Columns) {
        std::string List;
        for (const std::string& Column : Columns)
            List += (List.empty() ? "\"" : ", \"") + Column + "\"";
        return Rows("select " + List + " from \"" + Table + "\" order by 1");
    }
};

} // namespace

TEST_F(NewTableFromFileTest, EveryFileColumnGetsAColumnOfItsOwnAndItsValues) {
    SOURCE_PAGE_NEEDS_DB();
    const std::string Long(200, 'H');
    const std::string Header = "ID,NAME,\"\"," + Long +
                               ",SELECT,DATE,LEVEL,\"qu\"\"ote\",my col, lead,trail ,"
                               "\xC5\x81\xC3\xB3\x64\xC5\xBA,a=b,a|b,a#b,\"a,b\",name";
    const std::vector<std::string> Made = {"ID",
                                           "NAME",
                                           "FIELD_3",
                                           std::string(30, 'H'),
                                           "SELECT",
                                           "DATE",
                                           "LEVEL",
                                           "QUOTE",
                                           "MY_COL",
                                           "LEAD",
                                           "TRAIL",
                                           "\xC5\x81\xC3\x93\x44\xC5\xB9", // ŁÓDŹ
                                           "A_B",
                                           "A_B_001",
                                           "AB",
                                           "A_B_001_001",
                                           "NAME_001"};
    uitest::TRows Map;
    BuildAndRun(WriteFile(Header, Made.size()), Map);
    EXPECT_EQ(TableColumns(), Made);
    ASSERT_EQ(Map.size(), Made.size());
    for (size_t Row = 0; Row < Made.size(); ++Row) {
        SCOPED_TRACE("file column " + std::to_string(Row + 1) + " " + Map[Row][0]);
        EXPECT_EQ(Map[Row][1], "1");
        EXPECT_EQ(Map[Row][2], Made[Row]);
    }
    uitest::TRows Expected(2);
    for (size_t Column = 1; Column <= Made.size(); ++Column) {
        Expected[0].push_back("C" + std::to_string(Column));
        Expected[1].push_back("D" + std::to_string(Column));
    }
    EXPECT_EQ(TableRows(Made), Expected) << RunMemo;
    // The task keeps the names holding "|" and "#" and reads back with the same map.
    EXPECT_EQ(ReopenedMap(), Map);
}

TEST_F(NewTableFromFileTest, TwoColumnsOfOneNameOrNoneGetNamesOfTheirOwn) {
    SOURCE_PAGE_NEEDS_DB();
    const std::vector<std::string> Made = {"FIELD_1", "NAME", "FIELD_3", "NAME_2"};
    uitest::TRows Map;
    BuildAndRun(WriteFile(",NAME,,NAME", Made.size()), Map);
    EXPECT_EQ(TableColumns(), Made);
    ASSERT_EQ(Map.size(), Made.size());
    for (size_t Row = 0; Row < Made.size(); ++Row)
        EXPECT_EQ(Map[Row][2], Made[Row]) << "file column " << Row + 1;
    EXPECT_EQ(TableRows(Made), (uitest::TRows{{"C1", "C2", "C3", "C4"}, {"D1", "D2", "D3", "D4"}}))
        << RunMemo;
}
