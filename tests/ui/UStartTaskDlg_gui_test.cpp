// Guards the start-task dialog and the dialog factory: choices, recent task files by extension,
// "Do not show on start" written at once, and the dialog offered at most once at start.
#include "ui/dialogs/UStartTaskDlg.h"

#include "ui/dialogs/UAboutBoxDialog.h"
#include "ui/dialogs/UDialogFactory.h"
#include "ui/dialogs/USelectSourceFileTypeDlg.h"

#include "platform/base/Error.h"
#include "support/UConf.h"
#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using StartTaskDlgTest = uitest::WindowTest;

// Reads each action's data instead of its text. Qt takes a single ampersand in action text as a
// mnemonic mark, so a path such as /tasks/e&f.ldr can be compared exactly through the data.
std::vector<std::string> MenuCaptions(const QMenu* Menu) {
    std::vector<std::string> Captions;
    for (const QAction* Item : Menu->actions())
        Captions.push_back(Item->data().toString().toStdString());
    return Captions;
}

// A release without a press is enough to trigger these labels. sendEvent delivers it before
// returning and takes no ownership, so the event can live on the stack and the caller can check
// the dialog at once.
void ClickLabel(QWidget* Label) {
    const QPointF Point(2, 2);
    QMouseEvent Release(QEvent::MouseButtonRelease, Point, Label->mapToGlobal(Point),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Label, &Release);
}

TEST_F(StartTaskDlgTest, EveryEntryAnswersItsChoice) {
    struct Case {
        const char* Control;
        const char* Choice;
    };
    // The control strings are object names and findChild matches them letter for letter, so a
    // widget renamed in the dialog must be renamed here too.
    const Case Cases[] = {
        {"lblFormLoadFile", "ImportFile"},         {"imgFormLoadFolder", "ImportFolder"},
        {"lblFormUnloadTable", "ExportTable"},     {"lblFormUnloadQuery", "ExportQuery"},
        {"lblFormUnloadAll", "ExportALL"},         {"lblFormUnloadSimilar", "ExportSimilar"},
        {"lblSessionLoadFile", "SessionFile"},     {"lblSessionLoadFolder", "SessionFolder"},
        {"lblSessionUnloadTable", "SessionTable"}, {"lblSessoinUnloadQuery", "SessionQuery"},
        {"lblSessionUnloadAll", "SessionAll"},     {"lblSessionUnloadSimilar", "SessionSimilar"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Control);
        // A fresh dialog for each entry keeps the choice and result of one click from satisfying
        // the next case.
        TStartTaskDlg Dialog;
        EXPECT_EQ(Dialog.windowTitle().toStdString(), "Start a task - Kestrova");
        QWidget* Control = Dialog.findChild<QWidget*>(Item.Control);
        // Stops the whole test, not just this case, because ClickLabel would dereference the null
        // pointer.
        ASSERT_NE(Control, nullptr);
        ClickLabel(Control);
        EXPECT_EQ(Dialog.Choice, Item.Choice);
        EXPECT_EQ(Dialog.result(), QDialog::Accepted);
    }
    // Closing leaves Choice empty, which sets a dismissed dialog apart from the twelve answers
    // above.
    TStartTaskDlg Closed;
    Closed.findChild<QPushButton*>("btnClose")->click();
    EXPECT_EQ(Closed.Choice, "");
}

TEST_F(StartTaskDlgTest, TheLinksUnderlineTheirWordsOnly) {
    TStartTaskDlg Dialog;
    int Links = 0;
    for (const QLabel* Label : Dialog.findChildren<QLabel*>()) {
        if (!Label->styleSheet().contains("underline"))
            continue;
        ++Links;
        // A space at either end of the text would be underlined along with the words.
        EXPECT_EQ(Label->text(), Label->text().trimmed())
            << Label->objectName().toStdString() << ": \"" << Label->text().toStdString() << "\"";
    }
    // Without this count the test would pass with nothing checked if the style sheets stopped
    // mentioning "underline".
    EXPECT_EQ(Links, 12);
}

TEST_F(StartTaskDlgTest, RecentTaskFilesAreListedByTheirExactExtension) {
    // The list has to exist before the dialog is built, since the menus are read right after
    // construction. Lines end in CRLF, so a stray carriage return would show up in the paths.
    // Neither a.LDR, which differs from a.ldr in case alone, nor b.xlf turns up in the four menus
    // checked below.
    testsupport::WriteFile(ProductDataFolder("Kestrova") + "saved_tasks.txt",
                           "/tasks/a.ldr\r\n/tasks/a.LDR\r\n/tasks/b.xlf\r\n/tasks/c.ula\r\n"
                           "/tasks/d.uls\r\n/tasks/e&f.ldr\r\n");
    TStartTaskDlg Dialog;
    EXPECT_EQ(MenuCaptions(Dialog.pmFileSessions),
              (std::vector<std::string>{"/tasks/a.ldr", "/tasks/e&f.ldr"}));
    EXPECT_EQ(MenuCaptions(Dialog.pmAllTablesSessions), std::vector<std::string>{"/tasks/c.ula"});
    EXPECT_EQ(MenuCaptions(Dialog.pmSimilarTablesSessions),
              std::vector<std::string>{"/tasks/d.uls"});
    EXPECT_TRUE(Dialog.pmFolderSessions->actions().isEmpty());
    // Entries keep the file's order, so index 1 is /tasks/e&f.ldr. Choice then joins the kind and
    // the path with a bar: "SessionFile" and that path give "SessionFile|/tasks/e&f.ldr".
    Dialog.pmFileSessions->actions().at(1)->trigger();
    EXPECT_EQ(Dialog.Choice, "SessionFile|/tasks/e&f.ldr");
}

TEST_F(StartTaskDlgTest, AnUnreadableTaskListLeavesTheMenusEmpty) {
    // A directory at the file's own path makes the list exist and yet fail to read as a file,
    // without depending on the permissions of the user running the test.
    std::filesystem::create_directories(ProductDataFolder("Kestrova") + "saved_tasks.txt");
    TStartTaskDlg Dialog;
    EXPECT_TRUE(Dialog.pmFileSessions->actions().isEmpty());
}

TEST_F(StartTaskDlgTest, DoNotShowOnStartIsWrittenAtEachClick) {
    TStartTaskDlg Dialog;
    EXPECT_FALSE(Dialog.chkNotShow->isChecked());
    // An empty value means the setting has not been written yet, and the box then starts clear.
    EXPECT_EQ(ReadConf("ShowTaskListOnLaunch"), "");
    Dialog.chkNotShow->click();
    // The stored value is the reverse of the box: ticked writes "0", cleared writes "-1". Both are
    // read while the dialog is still open, so saving on close would fail here.
    EXPECT_EQ(ReadConf("ShowTaskListOnLaunch"), "0");
    Dialog.chkNotShow->click();
    EXPECT_EQ(ReadConf("ShowTaskListOnLaunch"), "-1");
    WriteConf("ShowTaskListOnLaunch", "0");
    // The first dialog's box is clear by now, so a ticked box here must come from the stored "0".
    TStartTaskDlg Again;
    EXPECT_TRUE(Again.chkNotShow->isChecked());
}

TEST_F(StartTaskDlgTest, TheTaskListIsOfferedAtStartOnlyOnceAndOnlyWhenWanted) {
    TDialogFactory Factory;
    // The expectation must be set before the call that opens the dialog. The handler stands in for
    // the user, and its cast relies on the name "StartTaskDlg" belonging to a TStartTaskDlg.
    Prompt->ExpectDialog("StartTaskDlg", [](QDialog& Dialog) {
        static_cast<TStartTaskDlg&>(Dialog).Choose("ExportQuery");
        return Dialog.result();
    });
    EXPECT_EQ(Factory.GetStartTaskChoice(), "ExportQuery");
    // No further dialog is expected here, so the second request has to answer empty without
    // opening one.
    EXPECT_EQ(Factory.GetStartTaskChoice(), "");

    WriteConf("ShowTaskListOnLaunch", "0");
    // This factory has not been asked before, so its empty answer tests the stored "0" and not a
    // repeated request.
    TDialogFactory Quiet;
    EXPECT_EQ(Quiet.GetStartTaskChoice(), "");
    // Task List still shows it.
    Prompt->ExpectDialog("StartTaskDlg", uitest::Click("btnClose"));
    EXPECT_EQ(Quiet.SelectTask(), "");
}

TEST_F(StartTaskDlgTest, FileTypeDialogsNameTheKindOfEachFormat) {
    TSelectSourceFileTypeDlg Source;
    // Array positions are button ids in the group, so the order must follow the dialog's. The
    // target list below starts with Sql, which moves Txt from id 0 to id 1.
    const char* const SourceKinds[] = {"Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Rdf"};
    for (int Index = 0; Index < 7; ++Index) {
        Source.FormatGroup->button(Index)->setChecked(true);
        EXPECT_EQ(Source.GetSourceType(), SourceKinds[Index]);
    }
    EXPECT_EQ(Source.GetSourceStoreType(), "File");
    TSelectDestFileTypeDlg Dest;
    const char* const DestKinds[] = {"Sql", "Txt", "Csv", "Tsv", "Excel", "Xml", "Json", "Html"};
    for (int Index = 0; Index < 8; ++Index) {
        Dest.FormatGroup->button(Index)->setChecked(true);
        EXPECT_EQ(Dest.GetDestType(), DestKinds[Index]);
    }
    // The kind comes from the button's caption, not its id: button 0 gave "Sql" in the loop, and
    // relabelled "PDF" it raises an error quoting that text. It is checked again because the loop
    // ended on Html.
    Dest.FormatGroup->button(0)->setText("PDF");
    Dest.FormatGroup->button(0)->setChecked(true);
    try {
        (void)Dest.GetDestType();
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Wrong Export File Type: PDF");
    }
}

TEST_F(StartTaskDlgTest, FileTypeDialogsTitleTheChoicesTheyName) {
    // Each side's caption frames its choices; no caption stands alone with nothing under it.
    TSelectSourceFileTypeDlg Source;
    TSelectDestFileTypeDlg Dest;
    const struct {
        QDialog* Dialog;
        const char* Frame;
        const char* Title;
        std::vector<const char*> Groups;
    } Cases[] = {
        {&Source, "gbSourceType", "Source Type", {"rgSourceFrom", "rgSourceFormat"}},
        {&Dest, "gbTargetType", "Target Type", {"rgTargetFormat"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Frame);
        // isVisible is true only once the window holding the widget is shown, so the visibility
        // checks below depend on this.
        Case.Dialog->show();
        QApplication::processEvents();
        auto* Frame = Case.Dialog->findChild<QGroupBox*>(Case.Frame);
        ASSERT_NE(Frame, nullptr);
        EXPECT_EQ(Frame->title().toStdString(), Case.Title);
        EXPECT_TRUE(Frame->isVisible());
        for (const char* Name : Case.Groups) {
            auto* Group = Case.Dialog->findChild<QGroupBox*>(Name);
            ASSERT_NE(Group, nullptr) << Name;
            EXPECT_TRUE(Frame->isAncestorOf(Group)) << Name;
            EXPECT_TRUE(Group->isVisible()) << Name;
        }
        for (const QLabel* Label : Case.Dialog->findChildren<QLabel*>())
            EXPECT_NE(Label->text().toStdString(), Case.Title) << "a caption standing alone";
        Case.Dialog->hide();
    }
}

} // namespace

namespace {

using AboutBoxTest = uitest::WindowTest;

TEST_F(AboutBoxTest, ShowsTheArchitectureAndTheFourPartsOfTheVersion) {
    EXPECT_EQ(AboutVersionText("7.4.3.221028"), "Version 7.4 (Release 3 Build 221028)");
    // Missing parts leave their places blank, hence the two spaces after "Release" and the one
    // before the bracket.
    EXPECT_EQ(AboutVersionText("7.4"), "Version 7.4 (Release  Build )");
    // These outlive the handler, which copies the label texts while the dialog is open; they are
    // compared after ShowAbout returns.
    std::string Product;
    std::string Version;
    Prompt->ExpectDialog("AboutBoxDialog", [&](QDialog& Dialog) {
        auto& About = static_cast<TAboutBoxDialog&>(Dialog);
        Product = About.ProductName->text().toStdString();
        Version = About.VersionLabel->text().toStdString();
        Dialog.findChild<QPushButton*>("OKButton")->click();
        return Dialog.result();
    });
    TDialogFactory Factory;
    Factory.ShowAbout();
    EXPECT_EQ(Product, "Kestrova (" + GetAppArchitecture() + ")");
    // Unlike the architecture, which is asked for at run time, this version is a literal and must
    // change along with the one the dialog shows.
    EXPECT_EQ(Version, "Version 7.4 (Release 3 Build 221028)");
}

} // namespace
