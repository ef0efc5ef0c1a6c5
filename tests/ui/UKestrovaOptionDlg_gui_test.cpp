// Guards the options dialog: it shows the settings classes, OK stores every control in config.ini
// through them, and Cancel stores nothing.
#include "ui/dialogs/UKestrovaOptionDlg.h"

#include "database/readwrite/UDBExportSettings.h"
#include "database/readwrite/UDBReadSettings.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// The settings are static members shared by the whole test program, so SetUp gives them known
// values before each test. A test builds the dialog, which fills its controls on construction,
// changes some of them and presses a button without ever showing the window. Reload then separates
// what reached config.ini from what merely stayed in memory.
class OptionDlgTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        TDBReadSettings::ReadBuffer = 50;
        TOracleSettings::NlsDateLanguage = "AMERICAN";
        TDBImportSettings::DefaultFieldType = "";
        TDBImportSettings::DecimalSeparator = '.';
        TDBExportSettings::NotCreateEmptyExportFile = false;
    }
    /// Forgets the in-memory values and reads config.ini again.
    static void Reload() {
        // These values are ones no test stores, so a setting that Load fails to read shows up as
        // wrong instead of passing with its old value.
        TDBReadSettings::ReadBuffer = -7;
        TOracleSettings::NlsDateLanguage = "x";
        TDBImportSettings::DefaultFieldType = "x";
        TDBImportSettings::DecimalSeparator = 'x';
        // A flag has no third value to spoil it with. False suits the OK test, which expects true
        // after loading.
        TDBExportSettings::NotCreateEmptyExportFile = false;
        TDBReadSettings::Load();
        TOracleSettings::Load();
        TDBImportSettings::Load();
        TDBExportSettings::Load();
    }
};

TEST_F(OptionDlgTest, OkStoresEveryControlThroughTheSettingsClasses) {
    TKestrovaOptionDlg Dialog;
    EXPECT_EQ(Dialog.windowTitle().toStdString(), "Options");
    EXPECT_EQ(Dialog.edtReadBuffer->value(), 50);
    EXPECT_EQ(Dialog.cbbNLS_DATE_LANGUAGE->currentText().toStdString(), "AMERICAN");
    EXPECT_GT(Dialog.cbbDefaultFieldType->count(), 3);
    EXPECT_GE(Dialog.cbbDefaultFieldType->currentIndex(), 0);

    // A size above the spin box's usual range comes through whole.
    Dialog.edtReadBuffer->setValue(5000);
    Dialog.cbbNLS_DATE_LANGUAGE->setEditText("SIMPLIFIED CHINESE");
    Dialog.cbbDefaultFieldType->setEditText("VARCHAR2(4000)");
    Dialog.cbbDecimalSeparator->setCurrentText(",");
    Dialog.chkNotCreateEmptyFile->setChecked(true);
    Dialog.findChild<QPushButton*>("btnOKBtn")->click();
    // A dialog that was never run starts with the result Rejected, so Accepted proves that the
    // click reached the OK handler.
    EXPECT_EQ(Dialog.result(), QDialog::Accepted);

    // Without this the checks below would pass on the values OK left in memory, even if nothing
    // had been written to the file.
    Reload();
    EXPECT_EQ(TDBReadSettings::ReadBuffer, 5000);
    EXPECT_EQ(TOracleSettings::NlsDateLanguage, "SIMPLIFIED CHINESE");
    EXPECT_EQ(TDBImportSettings::DefaultFieldType, "VARCHAR2(4000)");
    EXPECT_EQ(TDBImportSettings::DecimalSeparator, ',');
    EXPECT_TRUE(TDBExportSettings::NotCreateEmptyExportFile);

    // The stored type is chosen when the dialog opens again.
    TKestrovaOptionDlg Again;
    EXPECT_EQ(Again.cbbDefaultFieldType->currentText().toStdString(), "VARCHAR2(4000)");
    EXPECT_EQ(Again.cbbDecimalSeparator->currentText().toStdString(), ",");
    EXPECT_TRUE(Again.chkNotCreateEmptyFile->isChecked());
}

TEST_F(OptionDlgTest, CancelStoresNothing) {
    TKestrovaOptionDlg Dialog;
    Dialog.edtReadBuffer->setValue(77);
    Dialog.chkNotCreateEmptyFile->setChecked(true);
    Dialog.findChild<QPushButton*>("btnCancelBtn")->click();
    // Memory is checked before Reload, because Reload overwrites it; the file is checked
    // afterwards.
    EXPECT_EQ(TDBReadSettings::ReadBuffer, 50);
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);
    Reload();
    // Only 77 is ruled out: the 50 from SetUp was set in memory and not stored, so the file need
    // not give it back.
    EXPECT_NE(TDBReadSettings::ReadBuffer, 77);
    EXPECT_FALSE(TDBExportSettings::NotCreateEmptyExportFile);
}

TEST_F(OptionDlgTest, ALanguageOutsideTheListAndAnEmptySeparatorSurviveOk) {
    TOracleSettings::NlsDateLanguage = "BRAZILIAN PORTUGUESE";
    TKestrovaOptionDlg Dialog;
    // Index -1 means that no list entry is chosen; the language lives only in the edit text, which
    // is what OK has to store.
    EXPECT_EQ(Dialog.cbbNLS_DATE_LANGUAGE->currentIndex(), -1);
    EXPECT_EQ(Dialog.cbbNLS_DATE_LANGUAGE->currentText().toStdString(), "BRAZILIAN PORTUGUESE");
    Dialog.cbbDecimalSeparator->setEditText("");
    Dialog.btnOKBtnClick();
    Reload();
    EXPECT_EQ(TOracleSettings::NlsDateLanguage, "BRAZILIAN PORTUGUESE");
    // Reload had put 'x' here, so the point is what loading yields after OK with an emptied box.
    EXPECT_EQ(TDBImportSettings::DecimalSeparator, '.');
}

} // namespace
