// The questions that guard work from being lost, on a real X server and answered with keys: the
// "Save changed session now?" question of the run page, whichever way a finished wizard is closed,
// and unsaved SQL text when a SQL tab closes, at Log Off and when the program closes. Also the SQL
// grid's column widths, fitted to the rows in view after Last, keys, the wheel and a scroll-bar
// drag. And the SQL window's own questions and editors, checked with psql: Cancel on a parameter
// question, the date editor over timestamps, a grid edit the server rounds.
#include "tests/window/RealWindow.h"

#include "ui/base/UControlHelpers.h"
#include "ui/main/UGUIAgent.h"
#include "ui/main/UMainForm.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/sql/UFieldEditForm.h"
#include "ui/sql/USqlForm.h"
#include "ui/sql/USqlResultModel.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UWizardDlg.h"

#include "app/UKestrovaProgram.h"
#include "app/window/USessionSaveForm.h"
#include "core/app/UExceptionReport.h"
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
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QWheelEvent>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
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

class RunAndSqlQuestionsTest : public StandinWindowTest {
protected:
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (NotStarted())
            return;
        // As in the program's windowed run: the run keeps its log file.
        SetWindowedRun(true);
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
        // The kind the task file names, as the program opens it.
        auto Options = TConvertTypeOptions::CreateForSessionFile(Task);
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
        return MoveOnToPage<TOutputDlg>(Window, 3, [](QWidget&) { Key(Qt::Key_Return); });
    }

    /// The program's logon window: a direct logon to the stand-in, typed, then Enter.
    void ExpectLogOn(Driver& Hands) {
        Hands.Expect("LogonDlg", [this](QWidget& Logon) {
            TypeDirectLogon(Logon, Db);
            TypeInto(Find<QLineEdit>(Logon, "edtPassword"), Db.Password);
            Key(Qt::Key_Return);
        });
    }

    /// Expects the question about the unsaved text of the SQL tab "Query" (titled Save, with
    /// Yes, No and Cancel), answered with the key.
    static void ExpectSaveQueryQuestion(Driver& Hands, Qt::Key Answer) {
        Hands.Expect("Save changes to \"Query\"?", [Answer](QWidget& Box) {
            EXPECT_EQ(Box.windowTitle().toStdString(), "Save");
            EXPECT_EQ(VisibleButtons(Box), (std::vector<std::string>{"Cancel", "No", "Yes"}));
            Key(Answer);
        });
    }

    /// Waits until the driver has seen Count windows and no question box is open any more; a
    /// window under it (a wizard) may stay modal.
    static void WaitForAnswers(const Driver& Hands, size_t Count) {
        (void)QTest::qWaitFor(
            [&] {
                return Hands.Seen().size() >= Count &&
                       !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            },
            10000);
        QApplication::processEvents();
    }

    /// A new SQL tab of the main window with the SQL typed into its editor; null when no tab
    /// opened.
    static TSqlForm* TypeIntoANewQuery(QWidget& Main, const std::string& Sql) {
        auto& Pages = Find<QTabWidget>(Main, "pgcChild");
        Click(Find(Main, "tbQuery"));
        auto* Form = dynamic_cast<TSqlForm*>(Pages.currentWidget());
        if (!Form)
            return nullptr;
        Click(Find<QPlainTextEdit>(*Form, "edtSql"));
        Type(Sql);
        return Form;
    }

    /// F8 in the editor, then waits for the rows.
    static void RunForRows(TSqlForm& Form) {
        Click(Find<QPlainTextEdit>(Form, "edtSql"));
        Key(Qt::Key_F8);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !Form.IsRunning() && Form.GetResultModel().rowCount() > 0; }, 20000))
            << Form.GetInfoText();
    }

    /// The mouse on the grid's cell (left, or right for the grid's menu), through the window.
    static void ClickCell(QWidget& Main, QTableView& Grid, int Row, int Column,
                          Qt::MouseButton Button = Qt::LeftButton) {
        const QRect Cell = Grid.visualRect(Grid.model()->index(Row, Column));
        QTest::mouseClick(Main.windowHandle(), Button, Qt::NoModifier,
                          Grid.viewport()->mapTo(&Main, Cell.center()));
        QApplication::processEvents();
    }

    /// Logs on in the program's window and plays Play in its main window, which closes
    /// afterwards; Then expects the windows that open over it in turn. The SQL typed into the
    /// query tab is dropped when the program closes.
    void InTheMainWindow(const std::function<void(QWidget&)>& Play,
                         const std::function<void(Driver&)>& Then) {
        Driver Hands;
        ExpectLogOn(Hands);
        Hands.Expect("MainForm", [&](QWidget& Main) {
            struct TCloseAtEnd {
                QWidget& Window;
                ~TCloseAtEnd() { Window.close(); }
            } CloseAtEnd{Main};
            Play(Main);
        });
        Then(Hands);
        ExpectSaveQueryQuestion(Hands, Qt::Key_N);
        (void)RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done());
    }

    /// What psql reads from the test's table.
    std::string Psql(const std::string& Sql) const { return testsupport::StandinPsql(Db, Sql); }

    /// The page's text and the log both say that the Replace emptied the table and what it now
    /// holds, and the rows read, loaded and not loaded, as a stopped command-line run says them.
    void ExpectStopTold(const std::string& Memo, const std::string& Logged, int64_t Loaded) {
        const std::string Emptied = "The table \"" + Db.User + "\".\"" + Table + "\"" +
                                    " was emptied (load type replace) before the user stopped "
                                    "the load; it now holds " +
                                    std::to_string(Loaded) + " rows.";
        const std::regex Counts("Stopped by the user\\. Rows read: ([0-9]+), loaded: ([0-9]+), "
                                "rejected: 0, not loaded: ([0-9]+)\\.");
        for (const std::string* Text : {&Memo, &Logged}) {
            EXPECT_NE(Text->find(Emptied), std::string::npos) << *Text;
            std::smatch Found;
            ASSERT_TRUE(std::regex_search(*Text, Found, Counts)) << *Text;
            EXPECT_EQ(std::stoll(Found[2]), Loaded) << *Text;
            EXPECT_EQ(std::stoll(Found[1]), Loaded + std::stoll(Found[3])) << *Text;
        }
    }

    int64_t RowsInTable() {
        return std::stoll(Sides->Rows("select count(*) from " + Table).at(0).at(0));
    }

    /// Runs Task from its run page and clicks Stop through its window, as the mouse does, at the
    /// run's row StopAt: the run lets the window's events in once a second of its clock, from that
    /// row on at every row. AfterStart answers the questions that follow the start's. The page's
    /// text once the run has ended.
    std::string RunAndClickStopAt(const std::string& Task, int64_t StopAt,
                                  const std::function<void(Driver&)>& AfterStart = {}) {
        std::string Memo;
        bool Ran = false;
        Driver Hands;
        RunTask(
            Hands, Task,
            [&](QWidget& Window, TConvertWizard&) {
                TOutputDlg* Output = EnterToTheRunPage(Window);
                ASSERT_NE(Output, nullptr);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Ran && !Output->IsRunning(); }, 20000));
                Memo = Output->memOutput->toPlainText().toStdString();
                EXPECT_FALSE(Output->btnStop->isEnabled());
                Click(*Output->btnClose);
                (void)QTest::qWaitFor([&] { return !Window.isVisible(); }, 10000);
            },
            [&] {
                Hands.Expect("Start Converting?", [&](QWidget&) {
                    TOutputDlg* Output = RunPage();
                    ASSERT_NE(Output, nullptr);
                    QPushButton* Stop = Output->btnStop;
                    int64_t Ticks = 0;
                    Output->GetExecutor().GetConverter().SetClock([Ticks, Stop, StopAt]() mutable {
                        ++Ticks;
                        if (Ticks == StopAt)
                            QTest::mouseClick(Stop->window()->windowHandle(), Qt::LeftButton,
                                              Qt::NoModifier,
                                              Stop->mapTo(Stop->window(), Stop->rect().center()));
                        return Ticks < StopAt ? 0.0 : static_cast<double>(Ticks) * 2000.0;
                    });
                    Ran = true;
                    Key(Qt::Key_Return);
                });
                if (AfterStart)
                    AfterStart(Hands);
            });
        return Memo;
    }

    /// Runs Task from its run page and has the window's close button clicked (the window
    /// manager's message through the X server) at the run's row CloseAt, with the clock of
    /// RunAndClickStopAt. Yes answers "A task is running. Stop it and close?", after OnQuestion
    /// has seen the row it came at; AfterQuestion expects what follows. The page's text once the
    /// wizard has closed.
    std::string RunAndCloseAt(const std::string& Task, int64_t CloseAt,
                              const std::function<void(int64_t)>& OnQuestion,
                              const std::function<void(Driver&)>& AfterQuestion = {}) {
        std::string Memo;
        int64_t Ticks = 0;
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
                    Output->GetExecutor().GetConverter().SetClock([&Ticks, &Window, CloseAt] {
                        ++Ticks;
                        if (Ticks == CloseAt)
                            SendWindowClose(Window.windowHandle()->winId());
                        return Ticks < CloseAt ? 0.0 : static_cast<double>(Ticks) * 2000.0;
                    });
                    Key(Qt::Key_Return);
                });
                Hands.Expect("A task is running. Stop it and close?", [&](QWidget&) {
                    if (OnQuestion)
                        OnQuestion(Ticks);
                    Key(Qt::Key_Return);
                });
                if (AfterQuestion)
                    AfterQuestion(Hands);
            });
        EXPECT_TRUE(Hands.Done()) << "a window that was expected did not come";
        return Memo;
    }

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
    bool WasRunning = false;
    int64_t AskedAt = 0;
    // The stopped run ends as a stop, with no box (the driver fails on any window it was not told
    // of).
    const std::string Memo = RunAndCloseAt(Task, CloseAt, [&](int64_t Ticks) {
        WasRunning = RunPage() && RunPage()->IsRunning();
        AskedAt = Ticks;
    });
    EXPECT_TRUE(WasRunning) << "the close was not asked about during the run";
    EXPECT_GE(AskedAt, CloseAt);
    const int64_t Loaded = RowsInTable();
    EXPECT_GT(Loaded, 0);
    EXPECT_LT(Loaded, Rows) << "the run was not stopped";
    // As after the Stop button: the page and the run's log say it stopped and what it loaded.
    const std::string Logged = testsupport::ReadFile(Log);
    for (const std::string* Text : {&std::as_const(Memo), &std::as_const(Logged)}) {
        EXPECT_NE(Text->find("Stopped"), std::string::npos) << *Text;
        EXPECT_NE(Text->find("Total Convert Records: " + std::to_string(Loaded)), std::string::npos)
            << *Text;
    }
    ExpectStopTold(Memo, Logged, Loaded);
}

// The Stop button in the middle of a Replace load, clicked with the mouse: the page and the
// log say, as the command line does, that the table was emptied and what it now holds, and the
// rows read, loaded and not loaded.
TEST_F(RunAndSqlQuestionsTest, TheStopButtonSaysWhatTheReplacedTableNowHolds) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    constexpr int Rows = 20000;
    constexpr int64_t StopAt = 2000;
    const std::string Log = Dir.File("run.log");
    const std::string Task = WriteLoadTask(Rows, Log);
    Sides->Exec("insert into " + Table + " values (0, 'before', 'x')");
    const std::string Memo = RunAndClickStopAt(Task, StopAt);
    const int64_t Loaded = RowsInTable();
    EXPECT_GT(Loaded, 0);
    EXPECT_LT(Loaded, Rows) << "the run was not stopped";
    const std::string Logged = testsupport::ReadFile(Log);
    ExpectStopTold(Memo, Logged, Loaded);
}

// With the window's error watch on, as in the program: a run the user stops, by the Stop button
// or by the close button's question, is the user's doing. It ends as a stop, with no box at all
// and never the error report (the driver fails on any window it was not told of), and the table
// holds what the page says it loaded.
TEST_F(RunAndSqlQuestionsTest, AStoppedRunNeverOpensTheErrorReport) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    TExceptionStat::Init();
    struct TWatchOff {
        ~TWatchOff() { TExceptionStat::Done(); }
    } WatchOff;
    constexpr int Rows = 20000;
    constexpr int64_t StopAt = 2000;
    const std::string Log = Dir.File("run.log");
    const std::string Task = WriteLoadTask(Rows, Log);
    for (const bool ByClose : {false, true}) {
        SCOPED_TRACE(ByClose ? "the close button's question" : "the Stop button");
        Sides->Exec("delete from " + Table);
        Sides->Exec("insert into " + Table + " values (0, 'before', 'x')");
        TExceptionStat::Clear();
        std::filesystem::remove(Log);
        const std::string Memo =
            ByClose ? RunAndCloseAt(Task, StopAt, {}) : RunAndClickStopAt(Task, StopAt);
        EXPECT_FALSE(TExceptionStat::HasErrors());
        const int64_t Loaded =
            std::stoll(Psql("select count(*) from \"" + Db.User + "\".\"" + Table + "\""));
        EXPECT_GT(Loaded, 0);
        EXPECT_LT(Loaded, Rows) << "the run was not stopped";
        ExpectStopTold(Memo, testsupport::ReadFile(Log), Loaded);
    }
}

// Stop in the middle of an unload to a file that was there before: the earlier file stays as it
// was, no unfinished file is left beside it, and the page and the log say what is on disk.
TEST_F(RunAndSqlQuestionsTest, AStoppedUnloadKeepsTheEarlierFileAndSaysSo) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    constexpr int Rows = 5000;
    constexpr int64_t StopAt = 1000;
    (void)Psql("insert into \"" + Db.User + "\".\"" + Table +
               "\" select g, 'person ' || g, 'x' from generate_series(1, " + std::to_string(Rows) +
               ") g");
    ASSERT_EQ(RowsInTable(), Rows);
    const std::string Log = Dir.File("run.log");
    const std::string Out = Dir.File("out.csv");
    testsupport::WriteFile(Out, "previous\n");
    const std::string Task = Dir.File("unload.uld");
    testsupport::WriteFile(Task, "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\n"
                                 "DestType=Csv\nColumns=1|2|3\nSelectedColumnNames=ID|NAME|HIRED\n"
                                 "Fields=ID###|NAME###|HIRED###\n"
                                 "SourceSchema=" +
                                     Db.User + "\nSourceTable=" + Table + "\nDestFile=" + Out +
                                     "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\n"
                                     "DestHeader=1\nFileType=csv\nLogFile=" +
                                     Log + "\n");
    // The run was stopped: no box, whatever the error watch holds; the page says it stopped. The
    // short task file is closed unasked: the user changed none of its settings.
    const std::string Memo = RunAndClickStopAt(Task, StopAt, [](Driver&) {});
    EXPECT_EQ(testsupport::ReadFile(Out), "previous\n");
    std::vector<std::string> Left;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
        Left.push_back(Entry.path().filename().string());
    std::sort(Left.begin(), Left.end());
    EXPECT_EQ(Left, (std::vector<std::string>{"out.csv", "run.log", "unload.uld"}));
    const std::string Logged = testsupport::ReadFile(Log);
    for (const std::string* Text : {&std::as_const(Memo), &std::as_const(Logged)}) {
        EXPECT_NE(Text->find("The file \"" + Out +
                             "\" was not replaced: it holds what it held before the run."),
                  std::string::npos)
            << *Text;
        EXPECT_NE(Text->find("Stopped by the user. Rows read: "), std::string::npos) << *Text;
    }
    // Nothing claims that the file kept as it was is written.
    EXPECT_EQ(Logged.find(" is written in "), std::string::npos) << Logged;
    EXPECT_NE(Logged.find("Writing the file " + Out + " in the encoding "), std::string::npos)
        << Logged;
}

// Issue 109 and 107, in a real window: a hand-written task of one workbook for all tables,
// without a folder, a log file or an encoding, is passed page by page with Next (its page showed
// no workbook and asked for a folder, its summary took the empty log file for the destination),
// run, and closed through the window's close button without a question (the pages' own spelling
// of what the file leaves out was taken for a change).
TEST_F(RunAndSqlQuestionsTest, AHandWrittenWorkbookOfAllTablesRunsAndClosesUnasked) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->Exec("insert into " + Table + " values (1, 'Ann', 'x')");
    Sides->Exec("insert into " + Table + " values (2, 'Bob', 'y')");
    const std::string Book = Dir.File("all.xlsx");
    const std::string Task = Dir.File("book.ula");
    const std::string Text = "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\n"
                             "DestType=ExcelSet\nSourceSchema=" +
                             Db.User + "\nSelectedItems=" + Table + "\nDestFile=" + Book +
                             "\nFileType=Xlsx (Excel 2007)\nStoreType=1 Table 1 Sheet\n";
    testsupport::WriteFile(Task, Text);
    std::string Shown;
    bool FolderShown = true;
    bool Closed = false;
    std::string Memo;
    {
        Driver Hands;
        RunTask(
            Hands, Task,
            [&](QWidget& Window, TConvertWizard&) {
                TOutputDlg* Output = MoveOnToPage<TOutputDlg>(Window, 4, [&](QWidget& Page) {
                    if (Page.objectName() == "SaveExcelSetDlg") {
                        Shown = Find<QLineEdit>(Page, "edtDataFile").text().toStdString();
                        FolderShown = Find<QLineEdit>(Page, "edtDataFolder").isVisible();
                    }
                    Click(Find<QPushButton>(Page, "btnNext"));
                });
                ASSERT_NE(Output, nullptr) << "the task did not reach its run page, but "
                                           << Window.windowTitle().toStdString();
                ASSERT_TRUE(QTest::qWaitFor(
                    [&] { return !Output->IsStartPending() && !Output->IsRunning(); }, 20000));
                Memo = Output->memOutput->toPlainText().toStdString();
                SendWindowClose(Window.windowHandle()->winId());
                Closed = QTest::qWaitFor([&] { return !Window.isVisible(); }, 10000);
            },
            [&] { Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Return); }); });
        EXPECT_TRUE(Hands.Done());
    }
    EXPECT_EQ(Shown, Book);
    EXPECT_FALSE(FolderShown);
    EXPECT_TRUE(Closed) << "the close button did not close the unchanged task";
    EXPECT_EQ(testsupport::ReadFile(Task), Text);
    EXPECT_NE(Memo.find("Total Convert Records: 2\nEnd Convert"), std::string::npos) << Memo;
    testsupport::WriteFile(Dir.File("read.py"),
                           "import sys, openpyxl\n"
                           "book = openpyxl.load_workbook(sys.argv[1])\n"
                           "for sheet in book:\n"
                           "    print(sheet.title, [[c.value for c in r] for r in sheet.rows])\n");
    EXPECT_EQ(testsupport::RunCommand("/usr/bin/python3 " + Dir.File("read.py") + " " + Book),
              Table + " [['ID', 'NAME', 'HIRED'], [1, 'Ann', 'x'], [2, 'Bob', 'y']]\n");
}

// Issue 109: a workbook-set task with DestFolder and no StoreType opened in a real window on the
// one-workbook page, while KestrovaCmd refuses it. The window reads a task's keys by the command
// line's rule: with each key of such a task left out in turn (of each store type), the window
// opens what KestrovaCmd runs and refuses, in its words, what it refuses.
TEST_F(RunAndSqlQuestionsTest, EachKeyLeftOutOpensInTheWindowAsTheCommandLineRunsIt) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->Exec("insert into " + Table + " values (1, 'Ann', 'x')");
    using TKeys = std::vector<std::pair<std::string, std::string>>;
    const TKeys Common = {{"ConvertType", "TableSetToSelectFileSet"},
                          {"SourceType", "TableSet"},
                          {"DestType", "ExcelSet"},
                          {"SourceSchema", Db.User},
                          {"SelectedItems", Table},
                          {"FileType", "Xlsx (Excel 2007)"}};
    TKeys PerTable = Common, OneBook = Common;
    PerTable.insert(PerTable.end(),
                    {{"DestFolder", Dir.File("books")}, {"StoreType", "1 Table 1 File"}});
    OneBook.insert(OneBook.end(),
                   {{"DestFile", Dir.File("all.xlsx")}, {"StoreType", "1 Table 1 Sheet"}});
    std::filesystem::create_directories(Dir.File("books"));
    int Refused = 0, Ran = 0;
    for (const TKeys* Keys : {&PerTable, &OneBook})
        for (size_t Out = 0; Out <= Keys->size(); ++Out) {
            std::string Text = "[Unload]\n";
            for (size_t Index = 0; Index < Keys->size(); ++Index)
                if (Index != Out)
                    Text += (*Keys)[Index].first + "=" + (*Keys)[Index].second + "\n";
            const std::string Task = Dir.File("each.ula");
            testsupport::WriteFile(Task, Text);
            SCOPED_TRACE(Text);
            const int Exit = testsupport::RunTaskAsFirstUser(
                Db, KESTROVA_CMD_PROGRAM, Dir.Path().string(), Task, Task + ".log");
            const std::string Logged = testsupport::ReadFile(Task + ".log");
            std::filesystem::remove(Task + ".log");
            const bool CmdRefused =
                Logged.find("Invalid setting in session file") != std::string::npos;
            // A run the keys let through may still find nothing to do (no table chosen), which
            // the window asks for: what is compared is the refusal by the keys.
            if (Exit == 0)
                EXPECT_FALSE(CmdRefused) << Logged;
            // The window, opened on the kind the whole task names, as its menu entry opens it.
            TConvertTypeOptions Kind;
            Kind.ConvertType = "TableSetToSelectFileSet";
            Kind.SourceType = "TableSet";
            Kind.DestType = "ExcelSet";
            std::string WindowRefusal;
            bool Opened = false;
            {
                // Whatever opens (the wizard, a box it shows) is noted and closed, so that a
                // window that should not have opened fails the row rather than waits.
                QTimer Closer;
                Closer.setInterval(50);
                QObject::connect(&Closer, &QTimer::timeout, [&Opened] {
                    if (auto* Dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                        Opened = Opened || Dialog->objectName() == "ConvertWizard";
                        Dialog->reject();
                    }
                });
                Closer.start();
                try {
                    TConvertWizardFactory::NewWizard(Kind)->ExecuteSessionFile(Task);
                } catch (const std::exception& Error) {
                    WindowRefusal = Error.what();
                }
            }
            if (CmdRefused) {
                ++Refused;
                EXPECT_FALSE(WindowRefusal.empty()) << Logged;
                EXPECT_NE(Logged.find(WindowRefusal), std::string::npos)
                    << "window: " << WindowRefusal << "\ncommand line: " << Logged;
            } else {
                ++Ran;
                EXPECT_TRUE(Opened) << WindowRefusal;
            }
        }
    // Both outcomes are met: the StoreType left out beside DestFolder among the refused.
    EXPECT_GT(Refused, 0);
    EXPECT_GT(Ran, 0);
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
        ExpectLogOn(Hands);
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
        ExpectSaveQueryQuestion(Hands, Qt::Key_Escape);
        ExpectSaveQueryQuestion(Hands, Qt::Key_Escape);
        ExpectSaveQueryQuestion(Hands, Qt::Key_N);
        Exit = RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done()) << "the program ended before every window was seen";
        Seen = Hands.Seen();
    }
    EXPECT_EQ(Exit, 0);
}

// A new grid row typed and not written is asked about, as unsaved text is: when its tab closes
// (Cancel keeps it, Yes writes it) and when the program closes (No drops it).
TEST_F(RunAndSqlQuestionsTest, ANewGridRowNotWrittenIsAskedAboutWhenItsTabOrTheProgramCloses) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->Exec("insert into " + Table + " values (1, 'old', 'x')");
    int TabsAfterCancel = -1;
    int TabsAfterYes = -1;
    const std::string Asked = "Save the new row of \"Query\"?";
    InTheMainWindow(
        [&](QWidget& Main) {
            TSqlForm* Sql = TypeIntoANewQuery(Main, "select ID, NAME from " + Table);
            ASSERT_NE(Sql, nullptr);
            RunForRows(*Sql);
            auto& Pages = Find<QTabWidget>(Main, "pgcChild");
            auto& Grid = Find<QTableView>(*Sql, "SqlGrid");
            // Insert on the navigator, then a value typed into the new row's first cell and left
            // in its editor.
            const auto TypeANewRow = [&](const std::string& Id) {
                Main.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&Main, 5000));
                Click(Find<QToolButton>(*Sql, "btnInsert"));
                const int Row = Sql->GetResultModel().GetInsertedRow();
                ASSERT_GE(Row, 0);
                ClickCell(Main, Grid, Row, 0);
                Key(Qt::Key_F2);
                Type(Id);
            };
            // The tab's Close of its menu, through the window.
            const auto CloseTheTab = [&] {
                QTabBar& Tabs = *Pages.tabBar();
                QTest::mouseClick(Main.windowHandle(), Qt::RightButton, Qt::NoModifier,
                                  Tabs.mapTo(&Main, Tabs.tabRect(0).center()));
                auto* Menu = Main.findChild<QMenu*>("pmTabs");
                ASSERT_NE(Menu, nullptr);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Menu->isVisible(); }, 5000));
                QTest::keyClick(Menu, Qt::Key_Down);
                QTest::keyClick(Menu, Qt::Key_Return);
                QApplication::processEvents();
            };
            TypeANewRow("7");
            CloseTheTab();
            TabsAfterCancel = Pages.count();
            CloseTheTab();
            TabsAfterYes = Pages.count();
            TypeANewRow("8");
        },
        [&](Driver& Hands) {
            Hands.Expect(Asked, [](QWidget& Box) {
                EXPECT_EQ(VisibleButtons(Box), (std::vector<std::string>{"Cancel", "No", "Yes"}));
                Key(Qt::Key_Escape);
            });
            Hands.Expect(Asked, [](QWidget&) { Key(Qt::Key_Y); });
            ExpectSaveQueryQuestion(Hands, Qt::Key_Escape);
            Hands.Expect(Asked, [](QWidget&) { Key(Qt::Key_N); });
        });
    EXPECT_EQ(TabsAfterCancel, 1) << "Cancel closed the tab";
    EXPECT_EQ(TabsAfterYes, 1) << "Cancel of the text's question closed the tab";
    EXPECT_EQ(Psql("select \"ID\" from \"" + Table + "\" order by 1"), "1\n7");
}

TEST_F(RunAndSqlQuestionsTest, ClosingTheProgramAsksAboutUnsavedSql) {
    int Exit = -1;
    bool OpenAfterCancel = false;
    std::string TextAfterCancel;
    bool OpenAfterNo = true;
    {
        Driver Hands;
        ExpectLogOn(Hands);
        Hands.Expect("MainForm", [&](QWidget& Main) {
            // Whatever failed, the program ends.
            struct TQuitAtEnd {
                QWidget& Window;
                ~TQuitAtEnd() {
                    if (Window.isVisible())
                        QApplication::quit();
                }
            } QuitAtEnd{Main};
            auto& Pages = Find<QTabWidget>(Main, "pgcChild");
            Click(Find(Main, "tbQuery"));
            ASSERT_EQ(Pages.count(), 1);
            Click(Find<QPlainTextEdit>(*Pages.widget(0), "edtSql"));
            Type("select * from dual");
            // The window manager's close button (Alt+F4 alike): Cancel keeps the program and the
            // text.
            SendWindowClose(Main.windowHandle()->winId());
            WaitForAnswers(Hands, 3);
            OpenAfterCancel = Main.isVisible();
            if (auto* Sql = dynamic_cast<TSqlForm*>(Pages.widget(0)))
                TextAfterCancel = Sql->GetSql();
            // File > Exit asks the same; No drops the text and the program ends. (Without a
            // window manager the window takes the keyboard back itself.)
            Main.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Main, 5000));
            Key(Qt::Key_F, Qt::AltModifier);
            auto& File = Find<QMenu>(Main, "mnuFile");
            ASSERT_TRUE(QTest::qWaitFor([&] { return File.isVisible(); }, 5000));
            QTest::keyClick(&File, Qt::Key_X);
            WaitForAnswers(Hands, 4);
            OpenAfterNo = Main.isVisible();
        });
        ExpectSaveQueryQuestion(Hands, Qt::Key_Escape);
        ExpectSaveQueryQuestion(Hands, Qt::Key_N);
        Exit = RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done()) << "the program ended before every window was seen";
    }
    EXPECT_TRUE(OpenAfterCancel) << "Cancel of the question closed the program";
    EXPECT_EQ(TextAfterCancel, "select * from dual");
    EXPECT_FALSE(OpenAfterNo);
    EXPECT_EQ(Exit, 0);
}

TEST_F(RunAndSqlQuestionsTest, EveryWayOfClosingAFinishedWizardAsksToSaveItsTask) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    const std::string Task = WriteLoadTask(3, Dir.File("run.log"));
    std::vector<std::string> StayedOpen;
    bool ClosedAfterNo = false;
    {
        Driver Hands;
        RunTask(
            Hands, Task,
            [&](QWidget& Window, TConvertWizard&) {
                TOutputDlg* Output = EnterToTheRunPage(Window);
                ASSERT_NE(Output, nullptr);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Output->IsStartPending(); }, 10000));
                // The task file went away: the task is changed and not saved.
                std::filesystem::remove(Task);
                const auto Check = [&](const std::string& Way, size_t Answers) {
                    WaitForAnswers(Hands, Answers);
                    if (Window.isVisible() && Output->isVisible())
                        StayedOpen.push_back(Way);
                };
                // Each is answered with Escape (or the box's close button): the wizard stays.
                SendWindowClose(Window.windowHandle()->winId());
                Check("title-bar close", 3);
                Key(Qt::Key_Escape);
                Check("Escape", 4);
                Click(*Output->btnClose);
                Check("Close button", 5);
                // As the main window's close does with the wizards open over it.
                EXPECT_FALSE(TConvertWizard::CloseRunningWizards());
                Check("closing the program", 6);
                // No closes without saving.
                SendWindowClose(Window.windowHandle()->winId());
                WaitForAnswers(Hands, 7);
                ClosedAfterNo = !Window.isVisible();
            },
            [&] {
                Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [](QWidget& Box) {
                    // The box's own close button, through the window manager.
                    SendWindowClose(Box.windowHandle()->winId());
                });
                Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_Escape); });
                Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_N); });
            });
    }
    EXPECT_EQ(StayedOpen, (std::vector<std::string>{"title-bar close", "Escape", "Close button",
                                                    "closing the program"}));
    EXPECT_TRUE(ClosedAfterNo);
    EXPECT_FALSE(std::filesystem::exists(Task)) << "No saved the task";
}

namespace {

/// The main window's SQL tab opened with its Query button, and the tab's grid; the window closes
/// when this goes.
struct TQueryTab {
    explicit TQueryTab(QWidget& AMain)
        : Main(AMain), Sql(OpenedTab(AMain)), Grid(Find<QTableView>(Sql, "SqlGrid")) {}
    ~TQueryTab() { Main.close(); }
    TQueryTab(const TQueryTab&) = delete;
    TQueryTab& operator=(const TQueryTab&) = delete;

    /// Runs the SQL text with F8 as a user does; false when no rows came within 20 s.
    bool RunSql() const {
        Click(Find<QPlainTextEdit>(Sql, "edtSql"));
        Key(Qt::Key_F8);
        return QTest::qWaitFor([&] { return !Sql.IsRunning() && Grid.model()->rowCount() > 0; },
                               20000);
    }
    /// Keeps what the screen shows of the window as "<Name>.png" in the folder named by
    /// KESTROVA_GRID_SHOTS, when it is set.
    void KeepShot(const std::string& Name) const {
        if (const char* Folder = getenv("KESTROVA_GRID_SHOTS"))
            Main.screen()
                ->grabWindow(Main.winId())
                .save(QString::fromStdString(std::string(Folder) + "/" + Name + ".png"));
    }

    QWidget& Main;
    TSqlForm& Sql;
    QTableView& Grid;

private:
    static TSqlForm& OpenedTab(QWidget& Main) {
        // A failure closes the window too, so the program's run ends.
        try {
            auto& Pages = Find<QTabWidget>(Main, "pgcChild");
            Click(Find(Main, "tbQuery"));
            auto* Tab = Pages.count() == 1 ? dynamic_cast<TSqlForm*>(Pages.widget(0)) : nullptr;
            if (!Tab)
                throw std::runtime_error("the Query button opened no single SQL tab");
            return *Tab;
        } catch (...) {
            Main.close();
            throw;
        }
    }
};

/// The cells of the rows in view whose text their column cuts short ("row 120, ID: 100000000120"),
/// and every column wider than the 300 px a fitted column may take.
std::vector<std::string> CutCellsInView(QTableView& Grid) {
    std::vector<std::string> Cut;
    QAbstractItemModel& Model = *Grid.model();
    const int First = std::max(Grid.rowAt(0), 0);
    int Last = Grid.rowAt(Grid.viewport()->height() - 1);
    if (Last < 0)
        Last = Model.rowCount() - 1;
    for (int Column = 0; Column < Model.columnCount(); ++Column) {
        const std::string Name = Model.headerData(Column, Qt::Horizontal).toString().toStdString();
        const int Width = Grid.columnWidth(Column);
        if (Width > 300)
            Cut.push_back(Name + " is " + std::to_string(Width) + " px wide");
        for (int Row = First; Row <= Last; ++Row) {
            const QString Text = Model.index(Row, Column).data().toString();
            if (Width < 300 && GridCellTextWidth(Grid, Text) > Width)
                Cut.push_back("row " + std::to_string(Row + 1) + ", " + Name + ": " +
                              Text.toStdString());
        }
    }
    return Cut;
}

/// Whether the row numbers in view are drawn level with their rows: the number of each row in view
/// at the height of its row's cells.
std::vector<std::string> RowNumbersOffLevel(QTableView& Grid) {
    std::vector<std::string> Off;
    QHeaderView& Numbers = *Grid.verticalHeader();
    for (int Y = 0; Y < Grid.viewport()->height(); Y += 7) {
        const int Row = Grid.rowAt(Y);
        const int Numbered = Numbers.logicalIndexAt(
            Numbers.viewport()->mapFromGlobal(Grid.viewport()->mapToGlobal(QPoint(0, Y))));
        if (Row != Numbered)
            Off.push_back("at " + std::to_string(Y) + " px row " + std::to_string(Row + 1) +
                          " is numbered " + std::to_string(Numbered + 1));
    }
    return Off;
}

/// The first and last pixel rows of [Top, Bottom) whose strip [Left, Right) of the image holds
/// text: dark pixels, as black text has and no background, grid line or selection colour has.
/// {-1, -1} when none does.
std::pair<int, int> InkRows(const QImage& Shot, int Left, int Right, int Top, int Bottom) {
    std::pair<int, int> Ink{-1, -1};
    for (int Y = Top; Y < Bottom; ++Y)
        for (int X = Left; X < Right; ++X)
            if (qGray(Shot.pixel(X, Y)) < 100) {
                if (Ink.first < 0)
                    Ink.first = Y;
                Ink.second = Y;
                break;
            }
    return Ink;
}

/// Whether the row numbers are drawn level with their rows on the screen, as the X server shows
/// the window: within the pixel rows of each row wholly in view, the text of its number lies as
/// high as the text of its first cell (within 2 px). A row whose first cell shows no dark text
/// (the selected cell) is passed over.
std::vector<std::string> RowNumbersOffTheirRowsOnScreen(QWidget& Main, QTableView& Grid) {
    QApplication::processEvents();
    const QImage Shot = Main.screen()->grabWindow(Main.winId()).toImage();
    QWidget& Cells = *Grid.viewport();
    QHeaderView& Numbers = *Grid.verticalHeader();
    const QPoint CellsAt = Cells.mapTo(&Main, QPoint(0, 0));
    const QPoint NumbersAt = Numbers.viewport()->mapTo(&Main, QPoint(0, 0));
    const int CellLeft = CellsAt.x() + Grid.columnViewportPosition(0) + 2;
    const int CellRight = CellLeft + Grid.columnWidth(0) - 4;
    const int NumberLeft = NumbersAt.x() + 2;
    const int NumberRight = NumbersAt.x() + Numbers.viewport()->width() - 2;
    std::vector<std::string> Off;
    int Compared = 0;
    for (int Row = std::max(Grid.rowAt(0), 0); Row < Grid.model()->rowCount(); ++Row) {
        const int Y = Grid.rowViewportPosition(Row);
        const int Height = Grid.rowHeight(Row);
        if (Y + Height > Cells.height())
            break;
        if (Y < 0)
            continue;
        // The row's pixel rows without the grid line under it.
        const int Top = CellsAt.y() + Y;
        const int Bottom = Top + Height - 1;
        const auto Text = InkRows(Shot, CellLeft, CellRight, Top, Bottom);
        if (Text.first < 0)
            continue;
        ++Compared;
        const auto Number = InkRows(Shot, NumberLeft, NumberRight, Top, Bottom);
        if (Number.first < 0 || std::abs(Number.first - Text.first) > 2 ||
            std::abs(Number.second - Text.second) > 2)
            Off.push_back("row " + std::to_string(Row + 1) + " at " + std::to_string(Y) +
                          " px: its text on pixel rows " + std::to_string(Text.first - Top) + "-" +
                          std::to_string(Text.second - Top) + ", the number's " +
                          (Number.first < 0 ? std::string("none")
                                            : std::to_string(Number.first - Top) + "-" +
                                                  std::to_string(Number.second - Top)));
    }
    if (Compared < 5)
        Off.push_back("only " + std::to_string(Compared) + " rows in view could be compared");
    return Off;
}

} // namespace

// The row numbers of the SQL grid are drawn level with their rows, as the screen shows them,
// after any way of scrolling: the scroll bar's slider dragged down while rows are read on the
// way, the wheel, the keys and a click on a row.
TEST_F(RunAndSqlQuestionsTest, TheSqlGridsRowNumbersAreDrawnLevelWithTheirRowsAfterEveryScroll) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    constexpr int Total = 5000;
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(20))");
    Sides->Exec("insert into " + Table + " select g, 'n' || g from generate_series(1, " +
                std::to_string(Total) + ") g");
    std::vector<std::pair<std::string, std::vector<std::string>>> OffLevel;
    // The first row in view after each step (0-based).
    std::map<std::string, int> TopRow;
    {
        Driver Hands;
        ExpectLogOn(Hands);
        Hands.Expect("MainForm", [&](QWidget& Main) {
            const TQueryTab Tab(Main);
            TSqlForm& Sql = Tab.Sql;
            QTableView& Grid = Tab.Grid;
            const auto Look = [&](const std::string& After) {
                // What the window shows once the events of the step have been handled.
                QTest::qWait(100);
                OffLevel.emplace_back(After, RowNumbersOffTheirRowsOnScreen(Main, Grid));
                TopRow[After] = Grid.rowAt(0);
                Tab.KeepShot(After);
            };
            const auto Run = [&] {
                ASSERT_TRUE(Tab.RunSql());
                Look("the run");
            };
            // Places on the grid are taken once it shows, after the first run.
            // Notches down (up when below 0), as a wheel turned towards the user.
            const auto Wheel = [&](int Notches) {
                const QPoint Over = Grid.viewport()->mapTo(&Main, Grid.viewport()->rect().center());
                for (int Turn = 0; Turn < std::abs(Notches); ++Turn) {
                    QWheelEvent Notch(Over, Main.mapToGlobal(Over), QPoint(),
                                      QPoint(0, Notches > 0 ? -120 : 120), Qt::NoButton,
                                      Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(Main.windowHandle(), &Notch);
                    QApplication::processEvents();
                }
            };
            QScrollBar& Bar = *Grid.verticalScrollBar();
            const auto OnBar = [&](int Y) { return Bar.mapTo(&Main, QPoint(Bar.width() / 2, Y)); };
            const auto Drag = [&](int From, int To, int Step) {
                QTest::mousePress(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(From));
                for (int Y = From; Step > 0 ? Y <= To : Y >= To; Y += Step) {
                    QTest::mouseMove(Main.windowHandle(), OnBar(Y));
                    QApplication::processEvents();
                }
                QTest::mouseRelease(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(To));
            };
            const auto ClickRow = [&](int Y) {
                QTest::mouseClick(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                  Grid.viewport()->mapTo(&Main, QPoint(20, Y)));
            };

            Click(Find<QPlainTextEdit>(Sql, "edtSql"));
            Type("select ID, NAME from " + Table + " order by ID");
            Run();
            const int BarTop = Bar.width() + 3;
            const int BarBottom = Bar.height() - Bar.width() - 3;
            // The wheel down over rows read on the way, then the keys.
            for (int Turn = 0; Turn < 200 && Grid.rowAt(0) < 150; ++Turn)
                Wheel(1);
            Look("the wheel down over rows read on the way");
            ClickRow(10);
            Look("a click on a row after the wheel");
            for (int Press = 0; Press < 7; ++Press)
                Key(Qt::Key_PageDown);
            Look("Page Down");
            for (int Press = 0; Press < 5; ++Press)
                Key(Qt::Key_Down);
            Look("Down");
            Key(Qt::Key_PageUp);
            Look("Page Up");
            Key(Qt::Key_End, Qt::ControlModifier);
            Look("Ctrl+End");
            Key(Qt::Key_Up);
            Look("Up at the end");
            Key(Qt::Key_Home, Qt::ControlModifier);
            Look("Ctrl+Home");

            // A fresh result: the slider dragged from the top to the bottom in one go, rows
            // read on the way.
            Run();
            Drag(BarTop, BarBottom, 8);
            Look("the drag to the bottom");
            ClickRow(Grid.viewport()->height() / 2);
            Look("a click on a row after the drag");
            Wheel(-3);
            Look("the wheel up");
            Wheel(2);
            Look("the wheel down");
            Drag(BarBottom, (BarTop + BarBottom) / 2, -5);
            Look("the drag half way up");

            // A fresh result: the slider held at the bottom while rows are read under it.
            Run();
            QTest::mousePress(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(BarTop));
            for (int Pass = 0; Pass < 8; ++Pass)
                for (int Y = Pass == 0 ? BarTop : BarBottom - 30; Y <= BarBottom; Y += 6) {
                    QTest::mouseMove(Main.windowHandle(), OnBar(Y));
                    QApplication::processEvents();
                }
            Look("the slider held at the bottom");
            QTest::mouseMove(Main.windowHandle(), OnBar((BarTop + BarBottom) / 3));
            Look("the slider held a third of the way down");
            QTest::mouseRelease(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                OnBar((BarTop + BarBottom) / 3));
            Look("the slider let go");

            // A fresh result: the slider dragged down a little at a time while rows are read.
            Run();
            for (int Pass = 0; Pass < 6; ++Pass)
                Drag(BarBottom - 40, BarBottom, 4);
            Look("short drags at the bottom");
            Wheel(7);
            Look("the wheel after the short drags");
        });
        Hands.Expect("Save changes to \"Query\"?", [](QWidget&) { Key(Qt::Key_N); });
        (void)RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done());
    }
    ASSERT_FALSE(OffLevel.empty());
    for (const auto& [After, Rows] : OffLevel)
        EXPECT_EQ(Rows, std::vector<std::string>{}) << "row numbers off their rows after " << After;
    // Each way of scrolling moved the rows.
    EXPECT_GT(TopRow["the drag to the bottom"], Total - 50);
    EXPECT_GT(TopRow["the drag half way up"], Total / 4);
    EXPECT_LT(TopRow["the drag half way up"], Total * 3 / 4);
    EXPECT_GE(TopRow["the wheel down over rows read on the way"], 150);
    EXPECT_GT(TopRow["Page Down"], TopRow["a click on a row after the wheel"]);
    EXPECT_GT(TopRow["Ctrl+End"], Total - 50);
    EXPECT_EQ(TopRow["Ctrl+Home"], 0);
    EXPECT_GT(TopRow["the slider held at the bottom"], 100);
    EXPECT_GE(TopRow["short drags at the bottom"], 100);
    EXPECT_LT(TopRow["the wheel up"], TopRow["a click on a row after the drag"]);
    EXPECT_GT(TopRow["the wheel down"], TopRow["the wheel up"]);
}

TEST_F(RunAndSqlQuestionsTest, TheSqlGridFitsItsColumnsToTheRowsInView) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    // The first rows are short; from row 100 on the IDs have 12 digits, the names are longer and
    // the notes longer than a column may be.
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table +
                " (ID NUMBER(14), NAME VARCHAR2(60), NOTE VARCHAR2(200))");
    for (int Row = 1; Row <= 300; ++Row) {
        if (Row < 100)
            Sides->Exec("insert into " + Table + " values (" + std::to_string(Row) + ", 'n" +
                        std::to_string(Row) + "', 'x')");
        else
            Sides->Exec("insert into " + Table + " values (" + std::to_string(100000000000 + Row) +
                        ", 'a longer name of the person in row " + std::to_string(Row) + "', '" +
                        std::string(150, 'w') + "')");
    }
    std::vector<std::pair<std::string, std::vector<std::string>>> Cut;
    std::vector<std::pair<std::string, std::vector<std::string>>> OffLevel;
    int IdAtTheEnd = 0;
    int IdAtTheTop = 0;
    {
        Driver Hands;
        ExpectLogOn(Hands);
        Hands.Expect("MainForm", [&](QWidget& Main) {
            const TQueryTab Tab(Main);
            TSqlForm& Sql = Tab.Sql;
            QTableView& Grid = Tab.Grid;
            const auto Look = [&](const std::string& After) {
                // The refit comes from the event loop, after the view has laid the rows out.
                QTest::qWait(100);
                Cut.emplace_back(After, CutCellsInView(Grid));
                OffLevel.emplace_back(After, RowNumbersOffLevel(Grid));
                Tab.KeepShot(After);
            };
            const auto Run = [&] {
                ASSERT_TRUE(Tab.RunSql());
                Look("the run");
            };
            Click(Find<QPlainTextEdit>(Sql, "edtSql"));
            Type("select ID, NAME, NOTE from " + Table + " order by ID");
            Run();
            // Last, on the navigator.
            Click(Find(Sql, "btnLast"));
            Look("Last");
            IdAtTheEnd = Grid.columnWidth(0);
            // Ctrl+Home and Ctrl+End in the grid.
            QTest::mouseClick(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              Grid.viewport()->mapTo(&Main, QPoint(20, 10)));
            Key(Qt::Key_Home, Qt::ControlModifier);
            Look("Ctrl+Home");
            IdAtTheTop = Grid.columnWidth(0);
            Key(Qt::Key_End, Qt::ControlModifier);
            Look("Ctrl+End");

            // The mouse wheel over a fresh result, down to rows read on the way.
            Run();
            const QPoint Over = Grid.viewport()->mapTo(&Main, Grid.viewport()->rect().center());
            for (int Turn = 0; Turn < 200 && Grid.rowAt(0) < 150; ++Turn) {
                // To the window, which passes it on to the control under the mouse.
                QWheelEvent Notch(Over, Main.mapToGlobal(Over), QPoint(), QPoint(0, -120),
                                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                QApplication::sendEvent(Main.windowHandle(), &Notch);
                QApplication::processEvents();
            }
            EXPECT_GE(Grid.rowAt(0), 150) << "the wheel did not reach row 150";
            Look("the wheel");

            // The scroll bar's slider dragged down over a fresh result: rows are read each time
            // it reaches the end, and it is dragged on to the end of those.
            Run();
            QScrollBar& Bar = *Grid.verticalScrollBar();
            const auto OnBar = [&](int Y) { return Bar.mapTo(&Main, QPoint(Bar.width() / 2, Y)); };
            const int Top = Bar.width() + 3;
            const int Bottom = Bar.height() - Bar.width() - 3;
            QTest::mousePress(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(Top));
            for (int Y = Top; Y <= Bottom; Y += 4) {
                QTest::mouseMove(Main.windowHandle(), OnBar(Y));
                QApplication::processEvents();
            }
            for (int Pass = 0; Pass < 12 && Grid.model()->canFetchMore(QModelIndex()); ++Pass) {
                QTest::mouseMove(Main.windowHandle(), OnBar(Bottom - 30));
                QApplication::processEvents();
                for (int Y = Bottom - 30; Y <= Bottom; Y += 3) {
                    QTest::mouseMove(Main.windowHandle(), OnBar(Y));
                    QApplication::processEvents();
                }
            }
            Look("the drag");
            QTest::mouseRelease(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(Bottom));
            Look("the release");
            EXPECT_GT(Grid.rowAt(0), 100) << "the drag did not reach the wide rows";
        });
        // The typed query is not kept when the program closes.
        Hands.Expect("Save changes to \"Query\"?", [](QWidget&) { Key(Qt::Key_N); });
        (void)RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done());
    }
    for (const auto& [After, Cells] : Cut)
        EXPECT_EQ(Cells, std::vector<std::string>{}) << "cut short after " << After;
    for (const auto& [After, Rows] : OffLevel)
        EXPECT_EQ(Rows, std::vector<std::string>{}) << "row numbers off level after " << After;
    EXPECT_GT(IdAtTheEnd, IdAtTheTop) << "the widths did not follow the rows in view";
}

// Ctrl+End in the SQL grid and the scroll bar's slider let go at the bottom both go to the last
// row of the whole result, as the Last button does, not to the last row read so far; the row
// numbers stay level with their rows.
TEST_F(RunAndSqlQuestionsTest, CtrlEndAndADragToTheBottomReachTheLastRowOfTheResult) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    constexpr int Total = 1000;
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(20))");
    Sides->Exec("insert into " + Table + " select g, 'n' || g from generate_series(1, " +
                std::to_string(Total) + ") g");
    int RowAfterCtrlEnd = -1;
    int RowsAfterDrag = -1;
    int LastRowInView = -1;
    std::vector<std::string> OffLevel;
    {
        Driver Hands;
        ExpectLogOn(Hands);
        Hands.Expect("MainForm", [&](QWidget& Main) {
            const TQueryTab Tab(Main);
            TSqlForm& Sql = Tab.Sql;
            QTableView& Grid = Tab.Grid;
            const auto Run = [&] { ASSERT_TRUE(Tab.RunSql()); };
            Click(Find<QPlainTextEdit>(Sql, "edtSql"));
            Type("select ID, NAME from " + Table + " order by ID");
            Run();
            ASSERT_LT(Grid.model()->rowCount(), Total) << "the first page holds every row";
            QTest::mouseClick(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                              Grid.viewport()->mapTo(&Main, QPoint(20, 10)));
            Key(Qt::Key_End, Qt::ControlModifier);
            RowAfterCtrlEnd = Grid.currentIndex().row();

            // A fresh result; the slider dragged from the top to the bottom in one go.
            Run();
            QScrollBar& Bar = *Grid.verticalScrollBar();
            const auto OnBar = [&](int Y) { return Bar.mapTo(&Main, QPoint(Bar.width() / 2, Y)); };
            const int Top = Bar.width() + 3;
            const int Bottom = Bar.height() - Bar.width() - 3;
            QTest::mousePress(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(Top));
            for (int Y = Top; Y <= Bottom; Y += 8) {
                QTest::mouseMove(Main.windowHandle(), OnBar(Y));
                QApplication::processEvents();
            }
            QTest::mouseRelease(Main.windowHandle(), Qt::LeftButton, Qt::NoModifier, OnBar(Bottom));
            QTest::qWait(100);
            RowsAfterDrag = Grid.model()->rowCount();
            LastRowInView = Grid.rowAt(Grid.viewport()->height() - 1);
            if (LastRowInView < 0)
                LastRowInView = Grid.model()->rowCount() - 1;
            OffLevel = RowNumbersOffLevel(Grid);
        });
        Hands.Expect("Save changes to \"Query\"?", [](QWidget&) { Key(Qt::Key_N); });
        (void)RunKestrovaProgram("Kestrova", {}, true);
        EXPECT_TRUE(Hands.Done());
    }
    EXPECT_EQ(RowAfterCtrlEnd, Total - 1);
    EXPECT_EQ(RowsAfterDrag, Total);
    EXPECT_EQ(LastRowInView, Total - 1);
    EXPECT_EQ(OffLevel, std::vector<std::string>{});
}

// Cancel on the "Set Value" question of a parameter ends the run with nothing sent: the row keeps
// its value.
TEST_F(RunAndSqlQuestionsTest, CancelOfAParameterQuestionSendsNothing) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->Exec("insert into " + Table + " values (2, 'two', 'x')");
    std::string Info;
    bool Red = true;
    InTheMainWindow(
        [&](QWidget& Main) {
            TSqlForm* Sql =
                TypeIntoANewQuery(Main, "update " + Table + " set NAME = :newval where ID = 2");
            ASSERT_NE(Sql, nullptr);
            Key(Qt::Key_F8);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Sql->IsRunning(); }, 20000));
            Info = Sql->GetInfoText();
            Red = Sql->IsInfoRed();
        },
        [](Driver& Hands) {
            // A value typed, then Esc.
            Hands.Expect("SetValueDlg", [](QWidget&) {
                Type("three");
                Key(Qt::Key_Escape);
            });
        });
    EXPECT_EQ(Info, "The run was cancelled at the value of \"newval\": nothing was sent to the "
                    "database.");
    EXPECT_FALSE(Red);
    EXPECT_EQ(Psql("select \"NAME\" from \"" + Table + "\" where \"ID\" = 2"), "two");
}

// The date editor shows and keeps the fraction of a TIMESTAMP and the zone of a TIMESTAMP WITH
// TIME ZONE when the year is typed over.
TEST_F(RunAndSqlQuestionsTest, TheDateEditorKeepsATimestampsFractionAndZone) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table +
                " (ID NUMBER(10), TS TIMESTAMP(6), TSZ TIMESTAMP(6) WITH TIME ZONE)");
    Psql("insert into \"" + Table +
         "\" values (1, '2024-03-15 13:45:10.123456', '2024-03-15 13:45:10.123456+02')");
    std::vector<std::string> Fractions;
    std::vector<std::string> Zones;
    InTheMainWindow(
        [&](QWidget& Main) {
            TSqlForm* Sql = TypeIntoANewQuery(Main, "select ID, TS, TSZ from " + Table);
            ASSERT_NE(Sql, nullptr);
            RunForRows(*Sql);
            auto& Grid = Find<QTableView>(*Sql, "SqlGrid");
            auto* Menu = Sql->findChild<QMenu*>("pmGrid");
            ASSERT_NE(Menu, nullptr);
            for (int Column : {1, 2}) {
                // Edit Cell, the first entry of the grid's menu.
                ClickCell(Main, Grid, 0, Column);
                ClickCell(Main, Grid, 0, Column, Qt::RightButton);
                ASSERT_TRUE(QTest::qWaitFor([&] { return Menu->isVisible(); }, 5000));
                QTest::keyClick(Menu, Qt::Key_Down);
                QTest::keyClick(Menu, Qt::Key_Return);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !Menu->isVisible(); }, 5000));
            }
        },
        [&](Driver& Hands) {
            for (int Column = 0; Column < 2; ++Column) {
                Hands.Expect("CommonFieldEditForm", [&](QWidget& Window) {
                    auto& Fraction = Find<QLineEdit>(Window, "edtFraction");
                    auto& Zone = Find<QLineEdit>(Window, "edtZone");
                    Fractions.push_back(Fraction.isVisible() ? Fraction.text().toStdString() : "-");
                    Zones.push_back(Zone.isVisible() ? Zone.text().toStdString() : "-");
                    ClickTheYear(Find<QDateTimeEdit>(Window, "DateTimePicker"));
                    Type("2025");
                    Key(Qt::Key_Escape);
                });
                // OK.
                Hands.Expect("Save Changes?", [](QWidget&) { Key(Qt::Key_Return); });
            }
        });
    EXPECT_EQ(Fractions, (std::vector<std::string>{"123456", "123456"}));
    ASSERT_EQ(Zones.size(), 2u);
    EXPECT_EQ(Zones[0], "-") << "a TIMESTAMP has no zone";
    EXPECT_NE(Zones[1], "-");
    EXPECT_FALSE(Zones[1].empty());
    EXPECT_EQ(
        Psql("select \"TS\"::text, (\"TSZ\" at time zone 'UTC')::text from \"" + Table + "\""),
        "2025-03-15 13:45:10.123456|2025-03-15 11:45:10.123456");
}

// A value the server rounds is shown as stored and said to differ from the typed one; the row can
// be edited again at once.
TEST_F(RunAndSqlQuestionsTest, AnEditTheServerRoundsShowsTheStoredValueAndSaysSo) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table +
                " (ID NUMBER(10), PRICE NUMBER(12,2), NOTE VARCHAR2(20))");
    Sides->Exec("insert into " + Table + " values (1, 10, 'a')");
    Sides->Exec("insert into " + Table + " values (2, 10, 'a')");
    std::string Said;
    std::string Shown;
    std::string ShownNote;
    InTheMainWindow(
        [&](QWidget& Main) {
            TSqlForm* Sql =
                TypeIntoANewQuery(Main, "select ID, PRICE, NOTE from " + Table + " order by ID");
            ASSERT_NE(Sql, nullptr);
            RunForRows(*Sql);
            auto& Grid = Find<QTableView>(*Sql, "SqlGrid");
            // F2 on the cell, the value typed over, Enter.
            const auto TypeInto = [&](int Column, const std::string& Text) {
                // Without a window manager the window takes the keyboard back itself after a
                // message.
                Main.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&Main, 5000));
                ClickCell(Main, Grid, 0, Column);
                Key(Qt::Key_F2);
                Type(Text);
                Key(Qt::Key_Return);
            };
            TypeInto(1, "99.999");
            Shown = Grid.model()->index(0, 1).data().toString().toStdString();
            // The next edit of the row finds it as stored.
            TypeInto(2, "b");
            ShownNote = Grid.model()->index(0, 2).data().toString().toStdString();
        },
        [&](Driver& Hands) {
            Hands.Expect("The changes were saved, but", [&](QWidget& Box) {
                Said = qobject_cast<QMessageBox*>(&Box)->text().toStdString();
                Key(Qt::Key_Return);
            });
        });
    EXPECT_EQ(Said, "The changes were saved, but the database stored other values than typed:\r\n"
                    "Row 1, PRICE: stored 100, typed 99.999");
    EXPECT_EQ(Shown, "100");
    EXPECT_EQ(ShownNote, "b");
    EXPECT_EQ(Psql("select \"ID\", \"PRICE\", \"NOTE\" from \"" + Table + "\" order by 1"),
              "1|100.00|b\n2|10.00|a");
}

// The text editor behind Edit Cell keeps every character and line end of a CLOB and of a
// VARCHAR2 when a key is typed, and its Load and Save move the text byte for byte.
TEST_F(RunAndSqlQuestionsTest, TheTextEditorKeepsEveryCharacterAndLineEnd) {
    LogOnWithATable();
    if (HasFatalFailure())
        return;
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table + " (ID NUMBER(10), BODY CLOB, NOTE VARCHAR2(40))");
    Psql("insert into \"" + Table +
         "\" values (1, E'a\\r\\nb\\u00A0c\\rd', E'a\\r\\nb\\u00A0c\\rd'), (2, 'old', 'old')");
    // A CR LF file of 5,060 bytes with a no-break space.
    std::string Loaded = "first\xC2\xA0line\r\n";
    for (int Line = 0; Loaded.size() + 16 <= 5060; ++Line)
        Loaded += "line " + std::to_string(100000 + Line) + "...\r\n";
    Loaded += std::string(5060 - Loaded.size() - 2, 'z') + "\r\n";
    ASSERT_EQ(Loaded.size(), 5060u);
    const std::string LoadFile = Dir.File("load.txt");
    testsupport::WriteFile(LoadFile, Loaded);
    const std::string SaveFile = Dir.File("saved.txt");
    std::vector<std::string> Titles;

    // Edit Cell of the grid's menu on the row's cell.
    const auto EditCell = [](QWidget& Main, TSqlForm& Sql, int Row, int Column) {
        auto& Grid = Find<QTableView>(Sql, "SqlGrid");
        Grid.scrollTo(Grid.model()->index(Row, Column));
        Main.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main, 5000));
        const QModelIndex Cell = Grid.model()->index(Row, Column);
        // The cell made current without a click: two clicks in a row would be a double click,
        // which opens the editor too.
        Grid.setCurrentIndex(Cell);
        // The grid menu's Edit Cell (the menu's own opening is another test's matter).
        Sql.findChild<QAction*>("mniEditCell")->trigger();
    };
    // The form's tool button; returns when the windows it opened are closed and the form is in
    // front again.
    const auto ClickTool = [](QWidget& Window, QAction* Action) {
        QWidget* Button = Find<QToolBar>(Window, "ToolBar1").widgetForAction(Action);
        ASSERT_NE(Button, nullptr);
        Click(*Button);
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return QApplication::activeModalWidget() == &Window &&
                       QApplication::activeWindow() == &Window;
            },
            5000));
    };
    // The file dialog: the path typed into its name box, then Enter.
    const auto ExpectFile = [](Driver& Hands, const std::string& Path) {
        Hands.Expect("", [Path](QWidget&) {
            Type(Path);
            Key(Qt::Key_Return);
        });
    };
    InTheMainWindow(
        [&](QWidget& Main) {
            TSqlForm* Sql =
                TypeIntoANewQuery(Main, "select ID, BODY, NOTE from " + Table + " order by ID");
            ASSERT_NE(Sql, nullptr);
            RunForRows(*Sql);
            EditCell(Main, *Sql, 1, 1);
            EditCell(Main, *Sql, 0, 1);
            EditCell(Main, *Sql, 0, 2);
        },
        [&](Driver& Hands) {
            // Load of the file into the second row, Save of it to another file, OK.
            Hands.Expect("CommonFieldEditForm", [&](QWidget& Window) {
                auto& Form = static_cast<TCommonFieldEditForm&>(Window);
                ClickTool(Window, Form.acLoad);
                ClickTool(Window, Form.acSave);
                Key(Qt::Key_Escape);
            });
            ExpectFile(Hands, LoadFile);
            ExpectFile(Hands, SaveFile);
            Hands.Expect("File " + SaveFile + " saved.", [](QWidget&) { Key(Qt::Key_Return); });
            Hands.Expect("Save Changes?", [](QWidget&) { Key(Qt::Key_Return); });
            // An X typed at the end of each, then Esc and OK.
            for (int Column = 0; Column < 2; ++Column) {
                Hands.Expect("CommonFieldEditForm", [&Titles](QWidget& Window) {
                    Titles.push_back(Window.windowTitle().toStdString());
                    Click(Find<QPlainTextEdit>(Window, "DBMemo"));
                    Key(Qt::Key_End, Qt::ControlModifier);
                    Type("X");
                    Key(Qt::Key_Escape);
                });
                Hands.Expect("Save Changes?", [](QWidget&) { Key(Qt::Key_Return); });
            }
        });
    EXPECT_EQ(Titles, (std::vector<std::string>{"Column: BODY", "Column: NOTE"}));
    const std::string Typed = "a\r\nb\xC2\xA0"
                              "c\rdX";
    EXPECT_EQ(Psql("select encode(convert_to(\"BODY\", 'UTF8'), 'hex'), "
                   "encode(convert_to(\"NOTE\", 'UTF8'), 'hex') from \"" +
                   Table + "\" where \"ID\" = 1"),
              Hex(Typed) + "|" + Hex(Typed));
    EXPECT_EQ(Psql("select octet_length(\"BODY\"), md5(\"BODY\") = md5(convert_from(decode('" +
                   Hex(Loaded) + "', 'hex'), 'UTF8')) from \"" + Table + "\" where \"ID\" = 2"),
              "5060|t");
    EXPECT_EQ(testsupport::ReadFile(SaveFile), Loaded);
}
