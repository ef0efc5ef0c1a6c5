// Kestrova as a person meets it, on a real X server: the windowed program itself is started, and
// its windows are driven by key and mouse events only. A keyboard user logs on to the stand-in,
// builds a File To Table task with Enter and Tab, creates the table, runs the task, views the rows,
// saves the task, reopens it from the start-task window's recent list, passes through its pages and
// closes it without being asked to save; then double-clicks the new table in the schema tree.
#include "tests/window/RealWindow.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/main/UMainForm.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include "app/UKestrovaProgram.h"
#include "app/window/USessionSaveForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <iostream>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace realwindow;

namespace {

class KeyboardUserTest : public testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Problem().empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(XServer::Problem());
        const std::optional<testsupport::StandinDb> Found = testsupport::FindStandinDb();
        if (!Found)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database (" + testsupport::StandinDbEnvFile() +
                                        " is missing)");
        Db = *Found;
        Application();
        Home = std::make_unique<testsupport::ScopedUserHome>();
        WriteConf("NotNotifyUpdate", "-1");
        Table = "KBU_" + uitest::TestNameTag("kbu");
        WithDatabase([this](uitest::StandinSides& Sides) { Sides.DropTable(Table); });
    }
    void TearDown() override {
        if (!Table.empty() && !Db.Host.empty())
            WithDatabase([this](uitest::StandinSides& Sides) { Sides.DropTable(Table); });
        Home.reset();
    }

    /// A connection of its own to the stand-in, outside the program's run.
    void WithDatabase(const std::function<void(uitest::StandinSides&)>& Use) {
        uitest::StandinSides Sides(Db);
        ASSERT_TRUE(Sides.LoggedOn);
        Use(Sides);
    }

    /// Every window as it opens: on the screen, and no text of it cut short.
    void CheckEachWindow(Driver& Hands) {
        Hands.OnOpened = [](QWidget& Window, const std::string& Name) {
            if (qobject_cast<QMessageBox*>(&Window))
                return;
            EXPECT_TRUE(FitsTheScreen(Window))
                << Name << " lies off the 1280x800 screen: " << Window.frameGeometry().x() << ","
                << Window.frameGeometry().y() << " " << Window.frameGeometry().width() << "x"
                << Window.frameGeometry().height();
            for (const std::string& Cut : ClippedTexts(Window))
                ADD_FAILURE() << Name << " cuts a text short: " << Cut;
        };
    }

    /// The logon window: a direct logon to the stand-in, typed, then Enter.
    void LogOn(Driver& Hands) {
        Hands.Expect("LogonDlg", [this](QWidget& Logon) {
            TypeDirectLogon(Logon, Db);
            TypeInto(Find<QLineEdit>(Logon, "edtPassword"), Db.Password);
            Key(Qt::Key_Return);
        });
    }

    /// Waits until the wizard shows another page than Page (Enter or a click moved it on).
    static TWizardDlg* WaitForPageAfter(QWidget& Wizard, QWidget* Page) {
        auto& Stack = *Wizard.findChild<QStackedWidget*>();
        (void)QTest::qWaitFor([&] { return Stack.currentWidget() != Page; }, 10000);
        return dynamic_cast<TWizardDlg*>(Stack.currentWidget());
    }
    static TWizardDlg* CurrentPage(QWidget& Wizard) {
        return dynamic_cast<TWizardDlg*>(Wizard.findChild<QStackedWidget*>()->currentWidget());
    }

    /// A wizard a failed step left open is closed, so the program still ends.
    struct EndWizardAtExit {
        QWidget& Wizard;
        ~EndWizardAtExit() {
            if (Wizard.isVisible())
                if (auto* Window = qobject_cast<QDialog*>(&Wizard)) {
                    ADD_FAILURE() << "the wizard was left open";
                    Window->reject();
                }
        }
    };

    testsupport::StandinDb Db;
    std::unique_ptr<testsupport::ScopedUserHome> Home;
    std::string Table;
    testsupport::TempDir Dir;
};

TEST_F(KeyboardUserTest, BuildsRunsSavesReopensAndClosesATaskWithTheKeyboard) {
    const std::string Data = Dir.File("people.csv");
    testsupport::WriteFile(Data,
                           "id,name\r\n1,Edsger Dijkstra\r\n2,Grace Hopper\r\n3,Alan Kay\r\n");
    const std::string Task = Dir.File("people.ldr");
    std::vector<std::string> PagesByEnter;
    std::string MainTitle;
    int Exit = -1;
    {
        Driver Hands;
        CheckEachWindow(Hands);
        LogOn(Hands);
        // The start-task window offers the kinds of task: the mouse picks Load From File.
        Hands.Expect("StartTaskDlg", [](QWidget& Start) { Click(Find(Start, "lblFormLoadFile")); });
        Hands.Expect("SelectSourceFileTypeDlg", [](QWidget& Type) {
            Click(Find<QRadioButton>(Type, "rgSourceFormat_1")); // CSV
            Key(Qt::Key_Return);
        });
        Hands.Expect("ConvertWizard", [&](QWidget& Wizard) {
            const EndWizardAtExit End{Wizard};
            // The source page has the keyboard in its first control, the file name.
            TWizardDlg* Page = CurrentPage(Wizard);
            ASSERT_NE(Page, nullptr);
            PagesByEnter.push_back(Page->objectName().toStdString());
            Type(Data);
            Key(Qt::Key_Tab);
            Key(Qt::Key_Return);
            Page = WaitForPageAfter(Wizard, Page);
            PagesByEnter.push_back(Page->objectName().toStdString());
            if (Page->objectName() != "SetTableDlg")
                return;
            // A new table for the file, made by the create-table window.
            Click(Find(*Page, "btnNewTable"));
            auto& Target = Find<QComboBox>(*Page, "cbbDestTable");
            EXPECT_EQ(Target.currentText().toUpper().toStdString(), Table);
            Key(Qt::Key_Return);
            Page = WaitForPageAfter(Wizard, Page);
            PagesByEnter.push_back(Page->objectName().toStdString());
            Key(Qt::Key_Return);
            Page = WaitForPageAfter(Wizard, Page);
            PagesByEnter.push_back(Page->objectName().toStdString());
            auto* Output = dynamic_cast<TOutputDlg*>(Page);
            ASSERT_NE(Output, nullptr);
            // "Start Converting?" is answered with Enter; the run ends with View usable.
            ASSERT_TRUE(QTest::qWaitFor([&] { return Output->btnView->isEnabled(); }, 30000));
            Click(*Output->btnView);
            Click(*Output->btnSaveConfig);
            // Close is the default: Enter ends the wizard, and asks nothing for a saved task.
            Key(Qt::Key_Return);
        });
        Hands.Expect("CreateTableDlg", [this](QWidget& Create) {
            std::cerr << "schema of the new table: "
                      << Find<QComboBox>(Create, "cbbSchema").currentText().toStdString() << "\n";
            TypeInto(Find<QLineEdit>(Create, "edtTableName"), Table);
            Key(Qt::Key_Return);
        });
        // The statement is shown in an editor (Enter there starts a new line): Execute.
        Hands.Expect("TableCreateExecuteForm",
                     [](QWidget& Execute) { Click(Find(Execute, "BitBtn1")); });
        Hands.Expect("Table " + Table + " created.", [](QWidget&) { Key(Qt::Key_Return); });
        Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Return); });
        Hands.Expect("ViewDataForm", [](QWidget& View) {
            auto& Grid = Find<QTableView>(View, "grdData");
            ASSERT_NE(Grid.model(), nullptr);
            EXPECT_EQ(Grid.model()->rowCount(), 3);
            Key(Qt::Key_Escape);
        });
        Hands.Expect("SessionSaveDlg", [&](QWidget& Save) {
            TypeInto(Find<QLineEdit>(Save, "edtSessionFile"), Task);
            Key(Qt::Key_Return);
        });
        // The main window again: the task list, and the saved task from its recent list.
        Hands.Expect("MainForm", [&](QWidget& Main) {
            MainTitle = Main.windowTitle().toStdString();
            if (getenv("KESTROVA_DRIVER_LOG"))
                for (QTreeWidgetItemIterator It(&Find<QTreeWidget>(Main, "tvDB")); *It; ++It)
                    std::cerr << "tree: " << (*It)->text(0).toStdString() << "\n";
            // The title the window system shows names the program once.
            const std::string Shown = testsupport::RunCommand(
                "xprop -id " + std::to_string(Main.winId()) + " _NET_WM_NAME 2>&1");
            size_t Names = 0;
            for (size_t At = Shown.find("Kestrova"); At != std::string::npos;
                 At = Shown.find("Kestrova", At + 1))
                ++Names;
            EXPECT_EQ(Names, 1u) << Shown;
            Click(Find(Main, "tbTaskList"));
        });
        Hands.Expect("StartTaskDlg", [](QWidget& Start) {
            Click(Find(Start, "cbbFileSessions"));
            QMenu* Recent = Start.findChild<QMenu*>("pmFileSessions");
            ASSERT_NE(Recent, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Recent->isVisible(); }, 5000));
            QTest::keyClick(Recent, Qt::Key_Down);
            QTest::keyClick(Recent, Qt::Key_Return);
        });
        Hands.Expect("ConvertWizard", [&](QWidget& Wizard) {
            const EndWizardAtExit End{Wizard};
            // Nothing changed on any page: Enter to the run page, no start, Enter closes.
            TWizardDlg* Page = CurrentPage(Wizard);
            for (int Step = 0; Step < 3 && Page; ++Step) {
                Key(Qt::Key_Return);
                Page = WaitForPageAfter(Wizard, Page);
            }
            ASSERT_NE(dynamic_cast<TOutputDlg*>(Page), nullptr);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return !dynamic_cast<TOutputDlg*>(Page)->IsStartPending(); }, 10000));
            Key(Qt::Key_Return);
        });
        Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Escape); });
        // The tree: a double-click on the new table opens its data and lists its columns.
        Hands.Expect("MainForm", [&](QWidget& Main) {
            auto& Tree = Find<QTreeWidget>(Main, "tvDB");
            QTreeWidgetItem* Node = nullptr;
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    const auto Found = Tree.findItems(QString::fromStdString(Table),
                                                      Qt::MatchFixedString | Qt::MatchRecursive);
                    Node = Found.isEmpty() ? nullptr : Found.first();
                    return Node != nullptr;
                },
                5000))
                << "the tree does not list " << Table << " in "
                << Find<QComboBox>(Main, "cbbSchema").currentText().toStdString() << ": " << [&] {
                       std::string Names;
                       for (QTreeWidgetItemIterator It(&Tree); *It; ++It)
                           Names += (*It)->text(0).toStdString() + " ";
                       return Names;
                   }();
            Tree.scrollToItem(Node);
            const QPoint At = Tree.visualItemRect(Node).center();
            // Whatever fails below, the program ends.
            struct TCloseAtEnd {
                QWidget& Window;
                ~TCloseAtEnd() { Window.close(); }
            } CloseAtEnd{Main};
            QTest::mouseClick(Tree.viewport(), Qt::LeftButton, Qt::NoModifier, At);
            QTest::mouseDClick(Tree.viewport(), Qt::LeftButton, Qt::NoModifier, At);
            auto& Pages = Find<QTabWidget>(Main, "pgcChild");
            EXPECT_TRUE(QTest::qWaitFor([&] { return Pages.count() == 1; }, 10000))
                << "at " << At.x() << "," << At.y() << " current "
                << (Tree.currentItem() ? Tree.currentItem()->text(0).toStdString() : "none")
                << " selected " << Tree.selectedItems().size();
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Node->childCount() == 2 && Node->child(0)->text(0).startsWith("ID"); },
                10000))
                << "the columns were not read: "
                << (Node->childCount() ? Node->child(0)->text(0).toStdString() : "none");
            // The grid of the data page shows the three rows.
            auto* Grid =
                Pages.currentWidget() ? Pages.currentWidget()->findChild<QTableView*>() : nullptr;
            ASSERT_NE(Grid, nullptr);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Grid->model() && Grid->model()->rowCount() == 3; }, 10000));
        });
        // As the program's main does for a windowed run.
        RegisterWindowLayer();
        RegisterWizardSessionSaver();
        Exit = RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done()) << "the program ended before every window was seen";
        std::string Seen;
        for (const std::string& Name : Hands.Seen())
            Seen += "  " + Name + "\n";
        SCOPED_TRACE("windows seen:\n" + Seen);
    }
    EXPECT_EQ(Exit, 0);
    EXPECT_EQ(PagesByEnter, (std::vector<std::string>{"OpenTxtDlg", "SetTableDlg",
                                                      "PreviewSummaryDlg", "OutputDlg"}));
    EXPECT_EQ(MainTitle.find("Kestrova -- "), 0u) << MainTitle;
    WithDatabase([this](uitest::StandinSides& Sides) {
        EXPECT_EQ(
            Sides.Rows("select ID, NAME from " + Table + " order by ID"),
            (uitest::TRows{{"1", "Edsger Dijkstra"}, {"2", "Grace Hopper"}, {"3", "Alan Kay"}}));
    });
    EXPECT_TRUE(std::filesystem::exists(Task));
}

} // namespace
