// Guards the column types that the target page's new-table action proposes for a file source,
// offscreen against the stand-in: a type fits every sample value, so codes with a leading zero or
// "+", eight-digit numbers and version strings are not taken for numbers or dates.
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/tasks/UConvertWizard.h"

#include "database/create/UCreateTableDialog.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QComboBox>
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
