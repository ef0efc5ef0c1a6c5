// Guards the error-report window, the update notice window and the log viewer: what they show,
// the JPEG picture of the program's window, and the settings their check boxes write at once.
#include "ui/dialogs/UExceptionReportDlg.h"

#include "ui/main/ULogViewerForm.h"
#include "ui/dialogs/UDialogFactory.h"
#include "ui/dialogs/UNotifyUpdateDlg.h"

#include "core/app/UUpdateChecker.h"
#include "core/ports/UWebDownload.h"
#include "files/UFileDownloader.h"
#include "support/UConf.h"
#include "support/UDebugHelper.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/USysInfo.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using ReportWindowsTest = uitest::WindowTest;

TEST_F(ReportWindowsTest, TheReportShowsAJpegPictureOfTheMainWindowAndTheClassifiedMessage) {
    QMainWindow Main;
    Main.setObjectName("MainForm");
    Main.resize(300, 200);
    Main.show();
    QApplication::processEvents();
    TLog::GetLogger().Error("Access violation at address 0040A1B2");
    std::string Shown;
    bool PictureShown = false;
    Prompt->ExpectDialog("ExceptionReportDlg", [&](QDialog& Dialog) {
        auto& Report = static_cast<TExceptionReportDlg&>(Dialog);
        Shown = Report.memMessage->toPlainText().toStdString();
        PictureShown = Report.ChkScreenshot->isChecked() && !Report.ImgScreenshot->isHidden() &&
                       !Report.ImgScreenshot->pixmap().isNull();
        // Clearing "Include Log" hides the log.
        Report.ChkLog->click();
        EXPECT_TRUE(Report.MemLog->isHidden());
        Report.CancelBtn->click();
        return Dialog.result();
    });
    GetUIAgent().ReportIfErrors("Convert Has Exception.");
    EXPECT_EQ(Shown, "Convert Has Exception.");
    EXPECT_TRUE(PictureShown);
    const std::string Picture =
        testsupport::ReadFile(ProductDataFolder("Kestrova") + "screenshot.jpg");
    ASSERT_GT(Picture.size(), 3u);
    EXPECT_EQ(Picture.substr(0, 3), std::string("\xFF\xD8\xFF"));
    // Reported once: the watch is clear, so nothing more is offered.
    GetUIAgent().ReportIfErrors("Convert Has Exception.");
}

TEST_F(ReportWindowsTest, AMessageIsShownByItsKind) {
    struct Case {
        const char* Message;
        const char* Shown;
    };
    const Case Cases[] = {
        {"Access violation at address 0040A1B2", "Memory Error"},
        {"Assertion failure (x.cpp, line 3)", "Assertion failure"},
        {"DbPack: lost connection", "Database Error"},
        {"ORA-00942: table or view does not exist", "ORA-00942: table or view does not exist"}};
    TWindowExceptionReportPresenter Presenter;
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Message);
        TExceptionReport Report(Presenter);
        Report.SetMessage(Item.Message);
        Report.Prepare();
        TExceptionReportDlg Dialog(Report);
        EXPECT_EQ(Dialog.memMessage->toPlainText().toStdString(), Item.Shown);
        EXPECT_TRUE(Dialog.LblLink->isHidden());
        EXPECT_FALSE(Dialog.ChkScreenshot->isChecked());
    }
}

TEST_F(ReportWindowsTest, TheUpdateNoticeWritesItsTickAtOnceAndAFailedCheckIsSaid) {
    TNotifyUpdateDlg Notice;
    EXPECT_FALSE(Notice.chkNotShow->isChecked());
    Notice.chkNotShow->click();
    EXPECT_EQ(ReadConf("NotNotifyUpdate"), "-1");
    Notice.chkNotShow->click();
    EXPECT_EQ(ReadConf("NotNotifyUpdate"), "0");
    Notice.SetTexts(UpdateTexts(TUpdateChecker::GetInstance(), "Check Update"));
    EXPECT_EQ(Notice.windowTitle().toStdString(), "Check Update");

    // The web site cannot be reached: the manual check says so in an error box.
    WriteConf("WebSite",
              "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/");
    Prompt->ExpectError("");
    TNotifyUpdateDlg::CheckUpdate();
    // The automatic check stays silent on the same failure.
    WriteConf("NotNotifyUpdate", "");
    TUpdateChecker::GetInstance().Reset();
    TNotifyUpdateDlg::NotifyUpdate();
}

// Issue 98: a silent update server held the start, and so the logon window, for its timeout. The
// start's check asks on a thread of its own: the factory returns while the server still holds the
// question (it answers only once the test lets it), and the notice comes when the answer does.
TEST_F(ReportWindowsTest, TheStartsUpdateCheckNeverWaitsForTheWebSite) {
    testsupport::TempDir Root;
    const std::string Asked = Root.File("asked");
    const std::string Release = Root.File("release");
    testsupport::PythonHttpServer Server(testsupport::HandlerScript(R"PY(
open(os.path.join(folder, "asked"), "w").close()
while not os.path.exists(os.path.join(folder, "release")):
    time.sleep(0.02)
self.send_response(200)
self.send_header("Content-Length", "3")
self.end_headers()
self.wfile.write(b"7.5")
)PY"),
                                         Root.Path().string());
    if (Server.Base().empty())
        GTEST_SKIP() << "no python3 HTTP server";
    const TWebTextGetter Previous =
        SetWebTextGetter([](const std::string& Url) { return HttpGetText(Url); });
    WriteConf("WebSite", Server.Base() + "/");
    WriteConf("NotNotifyUpdate", "");
    TUpdateChecker::GetInstance().Reset();
    std::string Shown;
    Prompt->ExpectDialog("NotifyUpdateDlg", [&](QDialog& Dialog) {
        Shown = Dialog.windowTitle().toStdString();
        return static_cast<int>(QDialog::Accepted);
    });
    {
        TDialogFactory Factory;
        Factory.NotifyUpdate();
        // Returned with the question still held by the server.
        for (int Wait = 0; !std::filesystem::exists(Asked) && Wait < 6000; ++Wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(Asked));
        EXPECT_EQ(Shown, "");
        testsupport::WriteFile(Release, "");
        for (int Wait = 0; Shown.empty() && Wait < 6000; ++Wait) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    SetWebTextGetter(Previous);
    EXPECT_EQ(Shown, "Upgrade Notify");
}

TEST_F(ReportWindowsTest, TheLogViewerShowsTheDebugLog) {
    TLog::GetLogger().Debug("a line for the viewer");
    TLogViewerForm Viewer;
    Viewer.LoadLog();
    EXPECT_EQ(Viewer.windowTitle().toStdString(), "Log");
    const std::string Text = Viewer.memLog->toPlainText().toStdString();
    EXPECT_NE(Text.find("[debug]\ta line for the viewer\n"), std::string::npos);
    EXPECT_EQ(Text.find('\r'), std::string::npos);
    EXPECT_TRUE(Viewer.memLog->isReadOnly());
}

} // namespace
