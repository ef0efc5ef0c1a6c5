// Guards the URL page offscreen against a local web server: its checks, the proposed file, a
// complete download passing on to the text page, a failed download refused on Next, and the
// counts line of each download in bytes with its own elapsed time.
#include "ui/pages/source/UOpenUrlDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/pages/source/UOpenExcelDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "files/UFilesRegistration.h"
#include "spreadsheet/model/Workbook.h"
#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Drives the URL page through its own widgets against a Python HTTP server that serves the
// temporary folder Root. Each test writes its file into Root, starts the server and stops early
// when the server has no base address. Two tests open the page inside the convert wizard: the
// lambda given to ExpectDialog plays the user while Execute shows the window, and has to end the
// dialog by Cancel. The third builds the page alone, because it needs only the download and its
// labels.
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
    // The header and two records matter later: the text page must show exactly 2 grid rows for
    // this file.
    testsupport::WriteFile(Root.File("data.csv"), "id,name\r\n1,pen\r\n2,ink\r\n");
    testsupport::PythonHttpServer Server(testsupport::ServeFolderScript, Root.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
    // With this store type the wizard begins on the URL page; the reference cast in the dialog
    // throws std::bad_cast if it begins on any other.
    Options->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        auto& Url = dynamic_cast<TOpenUrlDlg&>(*Wizard->CurrentPage());
        // An expected message is announced before the click that raises it, since the click
        // handles the message before it returns.
        Prompt->ExpectMessage("Please enter URL.");
        Url.btnNext->click();
        Url.edtUrl->setText(QString::fromStdString(Server.Base() + "/data.csv?day=1"));
        // QLineEdit::setText does not emit textEdited, so the change handler is called by hand
        // here.
        Url.edtUrlChange();
        // The proposal drops the query: "/data.csv?day=1" gives data.csv in the product's data
        // folder.
        const std::string Local = ProductDataFolder("Kestrova") + "data.csv";
        EXPECT_EQ(Url.edtSaveToFileName->text().toStdString(), Local);
        Prompt->ExpectMessage("The file " + Local +
                              " is not downloaded yet. Please click \"Save File\" to download "
                              "it first.");
        Url.btnNext->click();
        Url.btnSaveFile->click();
        // These checks follow the click with no wait between, so the click must return only when
        // the download has ended: bar full, Save File enabled again, Stop disabled.
        EXPECT_EQ(Url.pgSaveFile->value(), Url.pgSaveFile->maximum());
        EXPECT_TRUE(Url.btnSaveFile->isEnabled());
        EXPECT_FALSE(Url.btnStopSave->isEnabled());
        Url.btnNext->click();

        // The reference cast doubles as a check that Next moved on to the text page.
        auto& Text = dynamic_cast<TOpenTxtDlg&>(*Wizard->CurrentPage());
        EXPECT_TRUE(Text.edtDataFile->isReadOnly()) << "the downloaded file cannot be changed";
        EXPECT_EQ(Text.edtDataFile->text().toStdString(), Local);
        EXPECT_EQ(Text.grdSheet->rowCount(), 2);

        // A download that fails leaves the page refusing Next, though the file is there.
        Text.btnBack->click();
        Url.edtUrl->setText(QString::fromStdString(Server.Base() + "/missing.csv"));
        // The target is the name the first download was saved under, so a check that merely looked
        // for a file on disk would let Next pass.
        Url.edtSaveToFileName->setText(QString::fromStdString(Local));
        Url.btnSaveFile->click();
        Prompt->ExpectMessage("Download not complete, please try again.");
        Url.btnNext->click();
        // The same page object must still be current: a refused Next neither moves on nor rebuilds
        // the page.
        EXPECT_EQ(Wizard->CurrentPage(), &Url);
        Url.btnCancel->click();
        return Window.result();
    });
    Wizard->Execute();
    // After Execute there is no current page, so page references may be used only inside the
    // dialog's lambda.
    EXPECT_EQ(Wizard->CurrentPage(), nullptr);
}

// A downloaded XLSX workbook was proposed as ".xls", the older kind's name.
TEST_F(OpenUrlPageTest, ADownloadedWorkbookKeepsItsOwnKindAndOpensOnTheSheetPage) {
    {
        // Rows and columns count from 0: the heading "ID" is in row 0 and the number 7 in row 1,
        // which makes one data row in the grid later.
        TsWorkbook Book;
        TsWorksheet* Sheet = Book.AddWorksheet("Types");
        Sheet->WriteText(0, 0, "ID");
        Sheet->WriteNumber(1, 0, 7);
        Book.WriteToFile(Root.File("types2.xlsx"), sfidOOXML, /*AOverwriteExisting=*/true);
    }
    testsupport::PythonHttpServer Server(testsupport::ServeFolderScript, Root.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    auto Options = TConvertTypeOptions::CreateByConvertType("ExcelToTable");
    Options->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        auto& Url = dynamic_cast<TOpenUrlDlg&>(*Wizard->CurrentPage());
        // Typing key by key goes through the page's own signals, so no handler is called here; the
        // name must be right after the last key, whatever was proposed for the unfinished URL.
        QTest::keyClicks(Url.edtUrl, QString::fromStdString(Server.Base() + "/types2.xlsx"));
        const std::string Local = ProductDataFolder("Kestrova") + "types2.xlsx";
        EXPECT_EQ(Url.edtSaveToFileName->text().toStdString(), Local);
        Url.btnSaveFile->click();
        Url.btnNext->click();
        // A pointer cast gives null on a wrong page instead of throwing, so the failure is
        // recorded and the dialog is still cancelled below through whichever page is current.
        auto* Sheet = dynamic_cast<TOpenExcelDlg*>(Wizard->CurrentPage());
        EXPECT_NE(Sheet, nullptr);
        if (Sheet) {
            EXPECT_EQ(Sheet->edtDataFile->text().toStdString(), Local);
            EXPECT_EQ(Sheet->cbbSheet->currentText().toStdString(), "Types");
            EXPECT_EQ(Sheet->grdSheet->rowCount(), 1);
        }
        Wizard->CurrentPage()->btnCancel->click();
        return Window.result();
    });
    Wizard->Execute();
}

TEST_F(OpenUrlPageTest, EachDownloadCountsItsBytesAndItsOwnTime) {
    // 221 letters plus CR and LF make 223 bytes, the figure the counts line must show unscaled.
    const std::string Body = std::string(221, 'x') + "\r\n";
    ASSERT_EQ(Body.size(), 223u);
    testsupport::WriteFile(Root.File("small.txt"), Body);
    testsupport::PythonHttpServer Server(testsupport::ServeFolderScript, Root.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    TOpenUrlDlg Page;
    Page.SourceType = "Txt";
    Page.edtUrl->setText(QString::fromStdString(Server.Base() + "/small.txt"));
    Page.edtSaveToFileName->setText(QString::fromStdString(Root.File("local.txt")));
    for (int Download = 1; Download <= 2; ++Download) {
        SCOPED_TRACE(Download);
        // Time passes on the page before each download; it is not the download's.
        QTest::qWait(1500);
        QElapsedTimer Took;
        Took.start();
        Page.btnSaveFile->click();
        // Read right after the click returns, so it covers the whole download and is an upper
        // bound for the time shown.
        const qint64 TookMs = Took.elapsed();
        const std::string Line = Page.lblMessage->text().toStdString();
        EXPECT_EQ(Line.rfind("223 bytes / 223 bytes    Elapsed: ", 0), 0u) << Line;
        EXPECT_EQ(Page.lblNotify->text().toStdString(), "Download Complete.");
        EXPECT_EQ(Page.lblPercent->text().toStdString(), "100 %");
        EXPECT_EQ(Page.pgSaveFile->value(), Page.pgSaveFile->maximum());
        // "Elapsed: hh:mm:ss", rounded to the second.
        const size_t At = Line.find("Elapsed: ");
        ASSERT_NE(At, std::string::npos);
        // "Elapsed: " is 9 characters long and the time takes the next 8; "00:01:05" becomes 0 *
        // 3600 + 1 * 60 + 5 = 65 seconds.
        const std::string Shown = Line.substr(At + 9, 8);
        const int Seconds = std::stoi(Shown.substr(0, 2)) * 3600 +
                            std::stoi(Shown.substr(3, 2)) * 60 + std::stoi(Shown.substr(6, 2));
        // The 500 ms allow for rounding up. A download of 20 ms shows 0 seconds, and 0 <= 520
        // holds; with the 1500 ms wait counted in, 1520 ms would round to 2 seconds, and 2000 <=
        // 520 fails.
        EXPECT_LE(Seconds * 1000, TookMs + 500)
            << Shown << " for a download of " << TookMs << " ms";
    }
    // Checked after the second download to the same name: the file must hold 223 bytes, not 446,
    // so a repeat replaces the content and does not append to it.
    EXPECT_EQ(testsupport::ReadFile(Root.File("local.txt")), Body);
}
