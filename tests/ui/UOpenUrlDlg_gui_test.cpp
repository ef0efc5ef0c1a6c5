// Guards the URL page offscreen against a local web server: its checks, the proposed file, a
// complete download passing on to the text page, and a failed download refused on Next.
#include "ui/pages/source/UOpenUrlDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/pages/source/UOpenTxtDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "files/UFilesRegistration.h"
#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class OpenUrlPageTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
    }
    testsupport::TempDir Root;
    TKestrovaSessionObjectFactory Factory;
};

} // namespace

TEST_F(OpenUrlPageTest, OnlyACompleteDownloadPassesOnToTheSourcePage) {
    testsupport::WriteFile(Root.File("data.csv"), "id,name\r\n1,pen\r\n2,ink\r\n");
    testsupport::PythonHttpServer Server(testsupport::ServeFolderScript, Root.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
    Options->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        auto& Url = dynamic_cast<TOpenUrlDlg&>(*Wizard->CurrentPage());
        Prompt->ExpectMessage("Please enter URL.");
        Url.btnNext->click();
        Url.edtUrl->setText(QString::fromStdString(Server.Base() + "/data.csv?day=1"));
        Url.edtUrlChange();
        const std::string Local = ProductDataFolder("Kestrova") + "data.csv";
        EXPECT_EQ(Url.edtSaveToFileName->text().toStdString(), Local);
        Prompt->ExpectMessage("File " + Local + " not exists.");
        Url.btnNext->click();
        Url.btnSaveFile->click();
        EXPECT_EQ(Url.pgSaveFile->value(), Url.pgSaveFile->maximum());
        EXPECT_TRUE(Url.btnSaveFile->isEnabled());
        EXPECT_FALSE(Url.btnStopSave->isEnabled());
        Url.btnNext->click();

        auto& Text = dynamic_cast<TOpenTxtDlg&>(*Wizard->CurrentPage());
        EXPECT_TRUE(Text.edtDataFile->isReadOnly()) << "the downloaded file cannot be changed";
        EXPECT_EQ(Text.edtDataFile->text().toStdString(), Local);
        EXPECT_EQ(Text.grdSheet->rowCount(), 2);

        // A download that fails leaves the page refusing Next, though the file is there.
        Text.btnBack->click();
        Url.edtUrl->setText(QString::fromStdString(Server.Base() + "/missing.csv"));
        Url.edtSaveToFileName->setText(QString::fromStdString(Local));
        Url.btnSaveFile->click();
        Prompt->ExpectMessage("Download not complete, please try again.");
        Url.btnNext->click();
        EXPECT_EQ(Wizard->CurrentPage(), &Url);
        Url.btnCancel->click();
        return Window.result();
    });
    Wizard->Execute();
    EXPECT_EQ(Wizard->CurrentPage(), nullptr);
}
