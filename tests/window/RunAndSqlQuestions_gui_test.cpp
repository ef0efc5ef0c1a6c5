// The questions that guard work from being lost, on a real X server and answered with keys: the
// "Save changed session now?" question of the run page, and unsaved SQL text when a SQL tab closes
// and at Log Off.
#include "tests/window/RealWindow.h"

#include "ui/main/UGUIAgent.h"
#include "ui/main/UMainForm.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/sql/USqlForm.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UWizardDlg.h"

#include "app/UKestrovaProgram.h"
#include "app/window/USessionSaveForm.h"
#include "core/engine/UConvertSessionExecutor.h"
#include "core/engine/UGridDataConverter.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/ports/UUIAgent.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using namespace realwindow;

namespace {

/// The texts of the visible buttons of a message box, "&" left out, in alphabetical order.
std::vector<std::string> VisibleButtons(QWidget& Window) {
    std::vector<std::string> Texts;
    if (auto* Box = qobject_cast<QMessageBox*>(&Window))
        for (QAbstractButton* Button : Box->buttons())
            if (Button->isVisible())
                Texts.push_back(Button->text().remove('&').toStdString());
    std::sort(Texts.begin(), Texts.end());
    return Texts;
}

/// What a window manager sends when the user clicks a window's close button: WM_DELETE_WINDOW
/// from another client, through the X server.
void SendWindowClose(WId Window) {
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(Connection)) {
        xcb_disconnect(Connection);
        ADD_FAILURE() << "no second connection to the X server";
        return;
    }
    const auto Atom = [Connection](const char* Name) {
        xcb_intern_atom_reply_t* Reply = xcb_intern_atom_reply(
            Connection, xcb_intern_atom(Connection, 0, static_cast<uint16_t>(strlen(Name)), Name),
            nullptr);
        const xcb_atom_t Found = Reply ? Reply->atom : XCB_ATOM_NONE;
        free(Reply);
        return Found;
    };
    xcb_client_message_event_t Event{};
    Event.response_type = XCB_CLIENT_MESSAGE;
    Event.format = 32;
    Event.window = static_cast<xcb_window_t>(Window);
    Event.type = Atom("WM_PROTOCOLS");
    Event.data.data32[0] = Atom("WM_DELETE_WINDOW");
    Event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(Connection, 0, Event.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&Event));
    // A round trip before leaving: the server may drop what a client that hangs up at once has
    // sent (the close then never arrived, in about one run of ten).
    free(xcb_get_input_focus_reply(Connection, xcb_get_input_focus(Connection), nullptr));
    xcb_disconnect(Connection);
}

class RunAndSqlQuestionsTest : public testing::Test {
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
        // As in the program's windowed run: the run keeps its log file.
        SetWindowedRun(true);
        Home = std::make_unique<testsupport::ScopedUserHome>();
        WriteConf("NotNotifyUpdate", "-1");
        WriteConf("ShowTaskListOnLaunch", "0");
        Table = "RSQ_" + uitest::TestNameTag("rsq");
        RegisterWindowLayer();
        RegisterWizardSessionSaver();
    }
    void TearDown() override {
        Sides.reset();
        Factory.reset();
        Home.reset();
        SetWindowedRun(false);
    }

    /// A logon of the test's own to the stand-in, registered as both sides (as after the
    /// program's logon), and a fresh table of three columns.
    void LogOnWithATable() {
        Factory = std::make_unique<TKestrovaSessionObjectFactory>();
        RegisterItemSetModelMakers(*Factory);
        Sides = std::make_unique<uitest::StandinSides>(Db);
        ASSERT_TRUE(Sides->LoggedOn);
        Sides->DropTable(Table);
        Sides->Exec("create table " + Table +
                    " (ID NUMBER(10), NAME VARCHAR2(40), HIRED VARCHAR2(20))");
    }

    /// A task file that loads Rows rows of a file into the table, replacing what it holds, and
    /// keeps its run's log in Log.
    std::string WriteLoadTask(int Rows, const std::string& Log) {
        const std::string Data = Dir.File("emp.csv");
        {
            std::ofstream Out(Data, std::ios::binary);
            Out << "id;name;hired\r\n";
            for (int Row = 1; Row <= Rows; ++Row)
                Out << Row << ";person " << Row << ";2024-01-" << (Row % 28 + 1) << "\r\n";
        }
        const std::string Task = Dir.File("task.ldr");
        testsupport::WriteFile(
            Task, "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                  "SourceStoreType=File\nColumns=1|2|3\nSelectedColumnNames=id|name|hired\n"
                  "MapColumns=1\nSourceFile=" +
                      Data +
                      "\nSourceEncodingName=UTF-8\nTxtStartRow=1\nSourceDelimiter=;\n"
                      "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                      Db.User + "\nDestTable=" + Table +
                      "\nLoadType=1\nSaveTo=Database Table\n"
                      "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#VARCHAR2(20)##\n"
                      "LoadRowsType=All\nErrorsToAllow=0\nLogFile=" +
                      Log + "\n");
        return Task;
    }

    /// Runs the wizard of the task file until it closes; Walk plays the user in its window, and
    /// Then expects the windows that open over it.
    void RunTask(Driver& Hands, const std::string& Task,
                 const std::function<void(QWidget&, TConvertWizard&)>& Walk,
                 const std::function<void()>& Then) {
        auto Options = TConvertTypeOptions::CreateByConvertType("TxtToTable");
        std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
        TConvertWizard* Running = Wizard.get();
        Current = Wizard.get();
        Hands.Expect("ConvertWizard", [Running, &Walk](QWidget& Window) {
            Walk(Window, *Running);
            // Whatever failed, the wizard ends.
            if (Window.isVisible()) {
                ADD_FAILURE() << "the wizard was left open";
                qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
            }
        });
        Then();
        Wizard->ExecuteSessionFile(Task);
        EXPECT_EQ(Wizard->CurrentPage(), nullptr) << "the wizard has ended";
        Current = nullptr;
    }

    /// The run page of the running wizard.
    TOutputDlg* RunPage() const {
        return Current ? dynamic_cast<TOutputDlg*>(Current->CurrentPage()) : nullptr;
    }

    /// Enter on each page up to the run page.
    static TOutputDlg* EnterToTheRunPage(QWidget& Window) {
        auto& Stack = *Window.findChild<QStackedWidget*>();
        for (int Step = 0; Step < 3; ++Step) {
            QWidget* Page = Stack.currentWidget();
            Key(Qt::Key_Return);
            (void)QTest::qWaitFor([&] { return Stack.currentWidget() != Page; }, 10000);
        }
        return dynamic_cast<TOutputDlg*>(Stack.currentWidget());
    }

    int64_t RowsInTable() {
        return std::stoll(Sides->Rows("select count(*) from " + Table).at(0).at(0));
    }

    testsupport::StandinDb Db;
    std::unique_ptr<testsupport::ScopedUserHome> Home;
    std::unique_ptr<TKestrovaSessionObjectFactory> Factory;
    std::unique_ptr<uitest::StandinSides> Sides;
    std::string Table;
    testsupport::TempDir Dir;
    TConvertWizard* Current = nullptr;
};

} // namespace

TEST_F(RunAndSqlQuestionsTest, CancelOfTheSaveQuestionKeepsTheTaskOpen) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    const std::string Task = WriteLoadTask(3, Dir.File("run.log"));
    bool OpenAfterCancel = false;
    const auto CheckBox = [](QWidget& Box) {
        EXPECT_EQ(Box.windowTitle().toStdString(), "Confirm");
        EXPECT_EQ(VisibleButtons(Box), (std::vector<std::string>{"No", "Yes"}));
    };
    {
        Driver Hands;
        RunTask(
            Hands, Task,
            [&](QWidget& Window, TConvertWizard&) {
                TOutputDlg* Output = EnterToTheRunPage(Window);
                ASSERT_NE(Output, nullptr);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Output->IsStartPending(); }, 10000));
                // The task file went away: the task is changed, and closing asks to save it.
                std::filesystem::remove(Task);
                Key(Qt::Key_Return);
                OpenAfterCancel = Window.isVisible() && Output->isVisible();
                // Asked again, No closes without saving.
                Key(Qt::Key_Return);
            },
            [&] {
                Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [&](QWidget& Box) {
                    CheckBox(Box);
                    Key(Qt::Key_Escape);
                });
                Hands.Expect("Save changed session now?", [&](QWidget& Box) {
                    CheckBox(Box);
                    Key(Qt::Key_N);
                });
            });
    }
    EXPECT_TRUE(OpenAfterCancel) << "Cancel of the save question closed the wizard";
    EXPECT_FALSE(std::filesystem::exists(Task)) << "No saved the task";
}

TEST_F(RunAndSqlQuestionsTest, TheCloseButtonDuringARunAsksStopsTheRunAndSaysWhatWasLoaded) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    constexpr int Rows = 20000;
    constexpr int64_t CloseAt = 2000;
    const std::string Log = Dir.File("run.log");
    const std::string Task = WriteLoadTask(Rows, Log);
    // A row the table held before: the Replace load empties it first.
    Sides->Exec("insert into " + Table + " values (0, 'before', 'x')");
    std::string Memo;
    bool WasRunning = false;
    int64_t Ticks = 0;
    int64_t AskedAt = 0;
    {
        Driver Hands;
        RunTask(
            Hands, Task,
            [&](QWidget& Window, TConvertWizard&) {
                TOutputDlg* Output = EnterToTheRunPage(Window);
                ASSERT_NE(Output, nullptr);
                (void)QTest::qWaitFor([&] { return !Window.isVisible(); }, 20000);
                Memo = Output->memOutput->toPlainText().toStdString();
            },
            [&] {
                Hands.Expect("Start Converting?", [&](QWidget&) {
                    TOutputDlg* Output = RunPage();
                    ASSERT_NE(Output, nullptr);
                    QWidget& Window = *Output->window();
                    // The load takes well under a second here, and the window's events are
                    // handled once a second of the run's clock: this clock has the close button
                    // clicked at a row (the window manager's message through the X server), and
                    // a second pass at each row after it.
                    Output->GetExecutor().GetConverter().SetClock([&Ticks, &Window] {
                        ++Ticks;
                        if (Ticks == CloseAt)
                            SendWindowClose(Window.windowHandle()->winId());
                        return Ticks < CloseAt ? 0.0 : static_cast<double>(Ticks) * 2000.0;
                    });
                    Key(Qt::Key_Return);
                });
                Hands.Expect("A task is running. Stop it and close?", [&](QWidget&) {
                    WasRunning = RunPage() && RunPage()->IsRunning();
                    AskedAt = Ticks;
                    Key(Qt::Key_Return);
                });
            });
    }
    EXPECT_TRUE(WasRunning) << "the close was not asked about during the run";
    EXPECT_GE(AskedAt, CloseAt);
    const int64_t Loaded = RowsInTable();
    EXPECT_GT(Loaded, 0);
    EXPECT_LT(Loaded, Rows) << "the run was not stopped";
    // As after the Stop button: the page and the run's log say it stopped and what it loaded.
    std::ifstream In(Log);
    const std::string Logged((std::istreambuf_iterator<char>(In)),
                             std::istreambuf_iterator<char>());
    for (const std::string* Text : {&std::as_const(Memo), &std::as_const(Logged)}) {
        EXPECT_NE(Text->find("Stopped"), std::string::npos) << *Text;
        EXPECT_NE(Text->find("Total Convert Records: " + std::to_string(Loaded)), std::string::npos)
            << *Text;
    }
}

TEST_F(RunAndSqlQuestionsTest, CancelOfTheSaveDialogAfterYesKeepsTheTaskOpen) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    const std::string Task = WriteLoadTask(3, Dir.File("run.log"));
    bool OpenAfterCancel = false;
    {
        Driver Hands;
        RunTask(
            Hands, Task,
            [&](QWidget& Window, TConvertWizard&) {
                TOutputDlg* Output = EnterToTheRunPage(Window);
                ASSERT_NE(Output, nullptr);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Output->IsStartPending(); }, 10000));
                std::filesystem::remove(Task);
                // Close, Yes, and Esc in the save dialog: nothing saved, the wizard stays.
                Key(Qt::Key_Return);
                OpenAfterCancel = Window.isVisible() && Output->isVisible();
                Key(Qt::Key_Return);
            },
            [&] {
                Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_Y); });
                Hands.Expect("SessionSaveDlg", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_N); });
            });
    }
    EXPECT_TRUE(OpenAfterCancel) << "Cancel of the save dialog closed the wizard";
    EXPECT_FALSE(std::filesystem::exists(Task)) << "the cancelled dialog saved the task";
}

TEST_F(RunAndSqlQuestionsTest, UnsavedSqlIsAskedAboutWhenItsTabClosesAndAtLogOff) {
    int Exit = -1;
    std::vector<std::string> Seen;
    {
        Driver Hands;
        Hands.Expect("LogonDlg", [this](QWidget& Logon) {
            Click(Find<QRadioButton>(Logon, "rgProtocol_1"));
            TypeInto(Find<QLineEdit>(Logon, "edtServer"), Db.Host);
            TypeInto(Find<QLineEdit>(Logon, "edtPort"), std::to_string(Db.Port));
            TypeInto(Find<QLineEdit>(Logon, "edtDatabase"), Db.Sid);
            TypeInto(Find<QLineEdit>(Logon, "edtUsername"), Db.User);
            TypeInto(Find<QLineEdit>(Logon, "edtPassword"), Db.Password);
            Key(Qt::Key_Return);
        });
        Hands.Expect("MainForm", [&](QWidget& Main) {
            struct TCloseAtEnd {
                QWidget& Window;
                ~TCloseAtEnd() { Window.close(); }
            } CloseAtEnd{Main};
            auto& Pages = Find<QTabWidget>(Main, "pgcChild");
            auto& LogOff = Find<QAbstractButton>(Main, "tbLogOff");
            // Two SQL tabs; the SQL typed into the first is not saved.
            Click(Find(Main, "tbQuery"));
            ASSERT_EQ(Pages.count(), 1);
            Click(Find<QPlainTextEdit>(*Pages.widget(0), "edtSql"));
            Type("select * from dual");
            Click(Find(Main, "tbQuery"));
            ASSERT_EQ(Pages.count(), 2);

            // The tab's Close asks; Cancel keeps it with its text.
            QTabBar& Tabs = *Pages.tabBar();
            const QPoint First = Tabs.tabRect(0).center();
            // Through the window, as the X server delivers it: the press also opens the menu.
            QTest::mouseClick(Main.windowHandle(), Qt::RightButton, Qt::NoModifier,
                              Tabs.mapTo(&Main, First));
            auto* Menu = Main.findChild<QMenu*>("pmTabs");
            ASSERT_NE(Menu, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Menu->isVisible(); }, 5000));
            QTest::keyClick(Menu, Qt::Key_Down);
            QTest::keyClick(Menu, Qt::Key_Return);
            (void)QTest::qWaitFor([&] { return Hands.Seen().size() >= 1; }, 5000);
            QApplication::processEvents();
            EXPECT_EQ(Pages.count(), 2) << "Cancel closed the tab";

            // Log Off asks the same; Cancel keeps the logon and both tabs.
            Click(LogOff);
            EXPECT_EQ(Pages.count(), 2) << "Cancel closed the tabs";
            EXPECT_TRUE(LogOff.isEnabled()) << "Cancel logged off";
            auto* Sql = dynamic_cast<TSqlForm*>(Pages.widget(0));
            ASSERT_NE(Sql, nullptr);
            EXPECT_EQ(Sql->GetSql(), "select * from dual");
            // No drops the text: logged off, the tabs closed.
            Click(LogOff);
            EXPECT_EQ(Pages.count(), 0);
            EXPECT_FALSE(LogOff.isEnabled());
        });
        const auto CheckBox = [](QWidget& Box) {
            EXPECT_EQ(Box.windowTitle().toStdString(), "Save");
            EXPECT_EQ(VisibleButtons(Box), (std::vector<std::string>{"Cancel", "No", "Yes"}));
        };
        Hands.Expect("Save changes to \"Query\"?", [&](QWidget& Box) {
            CheckBox(Box);
            Key(Qt::Key_Escape);
        });
        Hands.Expect("Save changes to \"Query\"?", [&](QWidget& Box) {
            CheckBox(Box);
            Key(Qt::Key_Escape);
        });
        Hands.Expect("Save changes to \"Query\"?", [&](QWidget& Box) {
            CheckBox(Box);
            Key(Qt::Key_N);
        });
        Exit = RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done()) << "the program ended before every window was seen";
        Seen = Hands.Seen();
    }
    EXPECT_EQ(Exit, 0);
}
