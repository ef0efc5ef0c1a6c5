// Guards the column types that the target page's new-table action proposes for a file source,
// offscreen against the stand-in: a type fits every sample value, so codes with a leading zero or
// "+", eight-digit numbers and version strings are not taken for numbers or dates.
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/schema/UTableDesignForm.h"
#include "ui/tasks/UConvertWizard.h"

#include "database/create/UCreateTableDialog.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

/// Keeps the types the dialog is given and creates nothing.
class TTypesCapture : public TCreateTableDialog {
public:
    explicit TTypesCapture(std::vector<std::string>* Types) : FTypes(Types) {}
    void SetTableCreator(TTableCreator*) override {}
    void InitSchemas(TDBDictionary*) override {}
    void SetTableName(const std::string&) override {}
    void SetSourceFields(const TTextList& Fields) override {
        for (int64_t Index = 0; Index < static_cast<int64_t>(Fields.Count()); ++Index)
            FTypes->push_back(Fields.ValueFromIndex(Index));
    }
    void LoadSourceFields() override {}
    void LoadTableInfo(const TTableInfo&) override {}
    bool ShowModal() override { return false; }
    std::string GetTableName() const override { return {}; }

private:
    std::vector<std::string>* FTypes;
};

class NewTableTypesTest : public uitest::SourcePageTest {};

} // namespace

TEST_F(NewTableTypesTest, EveryProposedTypeFitsEverySampleValue) {
    SOURCE_PAGE_NEEDS_DB();
    // The last sample value of each column is the one that used to decide alone.
    const std::string Data = Dir.File("codes.csv");
    testsupport::WriteFile(Data, "id,zip,phone,code,version,hired,amount\n"
                                 "1,00123,+15550100,17320508,1.2.3,2024-01-02,1.5\n"
                                 "2,01234,+15550101,12345678,1.10.0,2024-01-03,2\n"
                                 "3,10115,+15550102,20240131,24.1.15,2024-01-04 10:30:00,-0.25\n");
    std::vector<std::string> Types;
    const TCreateTableDialogMaker Previous =
        SetCreateTableDialogMaker([&Types] { return std::make_unique<TTypesCapture>(&Types); });
    RunWizard("CsvToTable", "", [&](TConvertWizard& Wizard) {
        auto& Source = PageAs<TOpenTxtDlg>(Wizard);
        ChooseFile(Source, Data);
        Click(Source, "btnNext");
        auto& Target = PageAs<TSetTableDlg>(Wizard);
        Target.btnNewTable->click();
        Click(Target, "btnCancel");
    });
    SetCreateTableDialogMaker(Previous);
    ASSERT_EQ(Types.size(), 7u);
    const std::string Text = Types[1];
    EXPECT_NE(Text.find("varchar2"), std::string::npos) << "zip: " << Text;
    EXPECT_EQ(Types[2], Text) << "phone";
    EXPECT_EQ(Types[3], "number") << "code";
    EXPECT_EQ(Types[4], Text) << "version";
    EXPECT_EQ(Types[5], "date") << "hired";
    EXPECT_EQ(Types[6], "number") << "amount";
}

// The dialog itself, as the user sees it: the types fit the rows past the tenth (codes with a
// leading zero or "+", a version, a note longer than a short text takes), and a line says how many
// rows they were read from.
TEST_F(NewTableTypesTest, TheDialogsTypesFitEveryRowAndItSaysHowManyWereRead) {
    SOURCE_PAGE_NEEDS_DB();
    std::string Text = "id,zip,phone,version,note,amount\n";
    for (int Row = 1; Row <= 10; ++Row)
        Text += std::to_string(Row) + "," + std::to_string(10100 + Row) + "," +
                std::to_string(15550100 + Row) + "," + std::to_string(Row) + ",short," +
                std::to_string(Row) + ".5\n";
    Text += "11,00123,+15550011,1.2.3," + std::string(300, 'n') + ",-0.25\n";
    Text += "12,01234,+15550012,24.1.15,x,7\n";
    const std::string Data = Dir.File("late.csv");
    testsupport::WriteFile(Data, Text);
    std::vector<std::string> Types;
    std::string RowsRead;
    bool RowsReadShown = false;
    RunWizard("CsvToTable", "", [&](TConvertWizard& Wizard) {
        auto& Source = PageAs<TOpenTxtDlg>(Wizard);
        ChooseFile(Source, Data);
        Click(Source, "btnNext");
        auto& Target = PageAs<TSetTableDlg>(Wizard);
        Prompt->ExpectDialog("CreateTableDlg", [&](QDialog& Dialog) {
            auto* Grid = Dialog.findChild<QTableWidget*>("grdColumns");
            EXPECT_NE(Grid, nullptr);
            for (int Row = 0; Grid && Row < Grid->rowCount(); ++Row)
                Types.push_back(Cell(*Grid, Row, TTableDesignForm::gcDataType));
            auto* Label = Dialog.findChild<QLabel*>("lblRowsRead");
            EXPECT_NE(Label, nullptr);
            if (Label) {
                RowsRead = Label->text().toStdString();
                RowsReadShown = !Label->isHidden();
            }
            return uitest::Click("CancelBtn")(Dialog);
        });
        Target.btnNewTable->click();
        Click(Target, "btnCancel");
    });
    ASSERT_EQ(Types.size(), 6u) << testing::PrintToString(Types);
    EXPECT_EQ(Types[0], "number") << "id";
    const std::string Short = Types[1];
    EXPECT_NE(Short.find("varchar2"), std::string::npos) << "zip: " << Short;
    EXPECT_EQ(Types[2], Short) << "phone";
    EXPECT_EQ(Types[3], Short) << "version";
    EXPECT_EQ(Types[4], "clob") << "note";
    EXPECT_EQ(Types[5], "number") << "amount";
    EXPECT_EQ(RowsRead, "Types proposed from all 12 rows of the source");
    EXPECT_TRUE(RowsReadShown);
}
