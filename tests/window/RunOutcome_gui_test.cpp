// The run page's failure banner and the error box after a run, on a real X server: the banner
// "Error, please see log." shows exactly when KestrovaCmd, run on the same task file, ends with a
// non-zero exit status, and the plain error box names the reason; a failure of the user's (a file,
// the server's error, a refused sheet, a query at Next) never opens the error report.
#include "tests/window/RealWindow.h"

#include "ui/main/UGUIAgent.h"
#include "ui/dialogs/UExceptionReportDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/schema/UEditTableDlg.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"

#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"

#include "core/app/UApp.h"
#include "core/app/UExceptionReport.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace realwindow;

namespace {

class RunOutcomeTest : public StandinWindowTest {
protected:
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (NotStarted())
            return;
        SetWindowedRun(true);
        RegisterWindowLayer();
        // As in the program's window: the errors of a run are watched for the report.
        TExceptionStat::Init();
        // Closing the wizard asks nothing: the tasks are the test's own files.
        PreviousSaver = SetWizardSessionSaver(
            {[](TConvertSession&) { return TYesNoAnswer::No; }, TWizardSessionSaver().Save});
        Factory = std::make_unique<TKestrovaSessionObjectFactory>();
        RegisterItemSetModelMakers(*Factory);
        Sides = std::make_unique<uitest::StandinSides>(Db);
        ASSERT_TRUE(Sides->LoggedOn);
        Table = "RUNOUT_" + uitest::TestNameTag("runout");
    }
    void TearDown() override {
        if (Sides && Sides->LoggedOn)
            Sides->DropTable(Table);
        Sides.reset();
        Factory.reset();
        if (!NotStarted()) {
            SetWizardSessionSaver(PreviousSaver);
            TExceptionStat::Done();
        }
        Home.reset();
        SetWindowedRun(false);
    }

    /// KestrovaCmd's exit status on the task file.
    int CmdExitStatus(const std::string& Task) {
        return testsupport::RunTaskAsFirstUser(Db, KESTROVA_CMD_PROGRAM, Dir.Path().string(), Task,
                                               Task + ".cmd.log");
    }

    struct TOutcome {
        std::string Banner;
        std::string Memo;
        /// The error box's message, when one opened.
        std::vector<std::string> Boxes;
        /// The item's bar at the end, and its percentage.
        bool BarFull = false;
        std::string Percent;
        /// The item's counts line at the end, and whether Stop could still be pressed.
        std::string Counts;
        bool StopEnabled = false;
    };

    /// Runs the task file in its wizard: Next clicked on each page up to the run page, Enter on the
    /// start question, Close once the run has ended. The error box, when it opens, is read and
    /// closed.
    TOutcome RunInTheWindow(const std::string& Task, bool BoxExpected,
                            const std::function<void(TOutputDlg&)>& AtEnd = {}) {
        TOutcome Out;
        auto Options = TConvertTypeOptions::CreateForSessionFile(Task);
        std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
        Driver Hands;
        bool Started = false;
        Hands.Expect("ConvertWizard", [&](QWidget& Window) {
            auto& Stack = *Window.findChild<QStackedWidget*>();
            TOutputDlg* Output = MoveOnToPage<TOutputDlg>(Window, 6);
            if (!Output) {
                ADD_FAILURE() << "the run page was not reached: "
                              << Stack.currentWidget()->objectName().toStdString();
                qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
                return;
            }
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return Started && !Output->IsRunning() && Hands.Done(); }, 60000));
            Out.Banner = Output->lblNotify->text().toStdString();
            Out.Memo = Output->memOutput->toPlainText().toStdString();
            Out.BarFull = Output->pbConvert->value() == Output->pbConvert->maximum();
            Out.Percent = Output->lblPercent->text().toStdString();
            Out.Counts = Output->lblMessage->text().toStdString();
            Out.StopEnabled = Output->btnStop->isEnabled();
            if (AtEnd)
                AtEnd(*Output);
            Click(*Output->btnClose);
            (void)QTest::qWaitFor([&] { return !Window.isVisible(); }, 10000);
            if (Window.isVisible()) {
                ADD_FAILURE() << "the wizard was left open";
                qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
            }
        });
        Hands.Expect("Start Converting?", [&](QWidget&) {
            Started = true;
            Key(Qt::Key_Return);
        });
        // A run that failed for the user's reasons ends with a plain error box, never with the
        // error report: the driver fails on any window it was not told of.
        if (BoxExpected)
            Hands.Expect("The run did not succeed.", [&](QWidget& Box) {
                Out.Boxes.push_back(qobject_cast<QMessageBox*>(&Box)->text().toStdString());
                Key(Qt::Key_Return);
            });
        Wizard->ExecuteSessionFile(Task);
        return Out;
    }

    /// A task file that loads the text of Data (a header id;name) into the test's table.
    std::string TextLoadTask(const std::string& Name, const std::string& Data) {
        const std::string File = Dir.File(Name + ".csv");
        testsupport::WriteFile(File, Data);
        const std::string Task = Dir.File(Name + ".ldr");
        testsupport::WriteFile(Task,
                               "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
                               "SourceStoreType=File\nColumns=1|2\nSelectedColumnNames=id|name\n"
                               "MapColumns=1\nSourceFile=" +
                                   File +
                                   "\nSourceEncodingName=UTF-8\nTxtStartRow=1\nSourceDelimiter=;\n"
                                   "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                                   Db.User + "\nDestTable=" + Table +
                                   "\nLoadType=0\nSaveTo=Database Table\n"
                                   "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(8)##\n"
                                   "LoadRowsType=All\nErrorsToAllow=100\nLogFile=" +
                                   Task + ".log\n");
        return Task;
    }

    /// A folder of JSON files, the second one cut short, loaded into the test's table.
    std::string FolderLoadTask() {
        const std::string In = Dir.File("folder");
        std::filesystem::create_directories(In);
        testsupport::WriteFile(In + "/a.json", R"({"data":[{"id":"1","name":"one"}]})");
        testsupport::WriteFile(In + "/b.json", R"({"data":[{"id":"2","name":"tw)");
        testsupport::WriteFile(In + "/c.json", R"({"data":[{"id":"3","name":"three"}]})");
        const std::string Task = Dir.File("folder.ldm");
        testsupport::WriteFile(
            Task, "[Load]\nConvertType=JsonSetToTable\nSourceType=JsonSet\nDestType=Table\n"
                  "SourceEncodingName=utf8\nDataItem={}|data\nSublevel=1\nColumns=1|2\n"
                  "SelectedColumnNames=id|name\nDataFolder=" +
                      In + "\nRecursive=1\nFilter=*.json\nDestSchema=" + Db.User +
                      "\nDestTable=" + Table +
                      "\nLoadType=0\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(8)##\n"
                      "ErrorsToAllow=0\nLogFile=" +
                      Task + ".log\n");
        return Task;
    }

    /// A query unload whose query fails at its 3000th row, after rows were read.
    std::string FailingQueryTask() {
        const std::string Task = Dir.File("query.ulq");
        testsupport::WriteFile(
            Task, "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
                  "Sql=select g as ID, 1 / (3000 - g) as R from generate_series(1, 5000) g\n"
                  "Columns=1|2\nSelectedColumnNames=ID|R\nFields=ID###|R###\nDestFile=" +
                      Dir.File("query.csv") +
                      "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                      "FileType=csv\nLogFile=" +
                      Task + ".log\n");
        return Task;
    }

    /// A folder of CSV files loaded into the test's table, the second file with other columns.
    std::string OtherColumnsFolderTask() {
        const std::string In = Dir.File("csvs");
        std::filesystem::create_directories(In);
        testsupport::WriteFile(In + "/a.csv", "id,name\n1,one\n");
        testsupport::WriteFile(In + "/b.csv", "code,city\nx,Oslo\n");
        const std::string Task = Dir.File("csvs.ldm");
        testsupport::WriteFile(
            Task, "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                  "Columns=1|2\nSelectedColumnNames=id|name\nMapColumns=0\nDataFolder=" +
                      In +
                      "\nRecursive=0\nFilter=*.csv\nSourceEncodingName=utf8\nTxtStartRow=1\n"
                      "SourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                      Db.User + "\nDestTable=" + Table +
                      "\nLoadType=0\nSaveTo=Database Table\n"
                      "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(8)##\nLoadRowsType=All\n"
                      "ErrorsToAllow=0\nLogFile=" +
                      Task + ".log\n");
        return Task;
    }

    /// An unload of the test's table appended to the sheet of a workbook whose header names
    /// other columns: the workbook is written first by KestrovaCmd.
    std::string RefusedSheetAppendTask() {
        const std::string Book = Dir.File("book.xlsx");
        const auto SheetTask = [&](const std::string& Name, const std::string& Source,
                                   const std::string& SaveType) {
            const std::string Task = Dir.File(Name + ".uld");
            testsupport::WriteFile(
                Task, "[Unload]\nConvertType=" + Source + "\nDestType=Excel\nDestFile=" + Book +
                          "\nEncoding=utf8\nFileType=Xlsx (Excel 2007)\nSheetName=Staff\n"
                          "SaveType=" +
                          SaveType + "\nRecordLimit=1000\nReplaceExistFile=" +
                          (SaveType == "Replace" ? "1" : "0") +
                          "\nLoadRowsType=All\n"
                          "ErrorsToAllow=0\nLogFile=" +
                          Task + ".log\n");
            return Task;
        };
        Sides->Exec("insert into " + Table + " values (1, 'one')");
        const std::string First =
            SheetTask("first",
                      "QueryToSelectFile\nSourceType=Query\nSql=select 'x' as CODE, 'Oslo' as "
                      "CITY from dual\nColumns=1|2\nSelectedColumnNames=CODE|CITY\n"
                      "Fields=CODE###|CITY###",
                      "Replace");
        EXPECT_EQ(CmdExitStatus(First), 0) << "the workbook was not written";
        return SheetTask("append",
                         "TableToSelectFile\nSourceType=Table\nSourceSchema=" + Db.User +
                             "\nSourceTable=" + Table +
                             "\nColumns=1|2\nSelectedColumnNames=ID|NAME\nFields=ID###|NAME###",
                         "Append");
    }

    /// An unload of the test's table into a CSV file in ISO-8859-1, the second row holding a
    /// euro sign, which that encoding lacks.
    std::string EncodingLossTask() {
        Sides->Exec("insert into " + Table + " values (1, 'plain')");
        Sides->Exec("insert into " + Table + " values (2, 'x \xE2\x82\xAC y')");
        const std::string Task = Dir.File("latin.uld");
        testsupport::WriteFile(
            Task, "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
                  "SourceSchema=" +
                      Db.User + "\nSourceTable=" + Table +
                      "\nColumns=1|2\nSelectedColumnNames=ID|NAME\nFields=ID###|NAME###\n"
                      "DestFile=" +
                      Dir.File("latin.csv") +
                      "\nEncoding=iso-8859-1\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                      "FileType=csv\nLogFile=" +
                      Task + ".log\n");
        return Task;
    }

    /// In the table editor, with the mouse and keys: the type of a column that holds a value is
    /// changed, the server refuses it (ORA-01439), the user closes the box and the editor.
    void RefuseATypeChangeInEditTable() {
        const std::string Other = Table + "_E";
        Sides->DropTable(Other);
        Sides->Exec("create table " + Other + " (ID NUMBER(10), NOTE VARCHAR2(8))");
        Sides->Exec("insert into " + Other + " values (1, 'kept')");
        TEditTableDlg Dialog;
        Dialog.SetFactory(Sides->Factory.get());
        Dialog.LoadTable(Db.User, Other);
        QTableWidget& Columns = *Dialog.grdColumns;
        Driver Hands;
        Hands.Expect("EditTableDlg", [&](QWidget& Window) {
            Columns.scrollToItem(Columns.item(0, TTableDesignForm::gcDataType));
            QTest::mouseClick(
                Columns.viewport(), Qt::LeftButton, Qt::NoModifier,
                Columns.visualItemRect(Columns.item(0, TTableDesignForm::gcDataType)).center());
            for (const char C : std::string("date")) {
                QTest::keyClick(KeyboardControl(), C);
                QApplication::processEvents();
            }
            Key(Qt::Key_Return);
            Click(Find(Window, "OKBtn"));
        });
        Hands.Expect("Modify Table?", [](QWidget&) { Key(Qt::Key_Return); });
        Hands.Expect("ORA-01439", [](QWidget&) { Key(Qt::Key_Return); });
        Hands.Expect("EditTableDlg", [&](QWidget& Window) { Click(Find(Window, "CloseBtn")); });
        Dialog.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Hands.Done() && !Dialog.isVisible(); }, 60000))
            << "windows seen: " << ::testing::PrintToString(Hands.Seen());
        Sides->DropTable(Other);
    }

    std::unique_ptr<TKestrovaSessionObjectFactory> Factory;
    std::unique_ptr<uitest::StandinSides> Sides;
    std::string Table;
    testsupport::TempDir Dir;
    TWizardSessionSaver PreviousSaver;
};

} // namespace

// One rule for the banner: a run the command line ends with a non-zero exit status shows it, a
// plain success does not; the error box, when errors were logged, says why. Each failure here is
// the user's to deal with (a file, a server's error, a refused sheet): a plain box, never the error
// report.
TEST_F(RunOutcomeTest, TheBannerShowsExactlyWhenTheCommandLineWouldFailAndTheBoxSaysWhy) {
    if (NotStarted())
        return;
    struct TCase {
        const char* Name;
        std::function<std::string()> Task;
        /// KestrovaCmd's exit status is not 0.
        bool Fails;
        /// The error box opens (errors were logged), naming this.
        const char* BoxSays;
        /// The banner names this after "Error, please see log.".
        const char* BannerSays;
    };
    const TCase Cases[] = {
        {"a plain success", [&] { return TextLoadTask("plain", "id;name\n1;one\n2;two\n"); }, false,
         nullptr, nullptr},
        {"a row rejected",
         [&] { return TextLoadTask("rejected", "id;name\n1;one\n2;far too long\n"); }, true,
         "1 rows can not convert.", ""},
        {"a folder load with a file that failed", [&] { return FolderLoadTask(); }, true, "b.json",
         "b.json"},
        {"a query that failed after rows were read", [&] { return FailingQueryTask(); }, true,
         "division by zero", "division by zero"},
        {"a folder file with other columns", [&] { return OtherColumnsFolderTask(); }, true,
         "b.csv", "b.csv"},
        {"a refused sheet append", [&] { return RefusedSheetAppendTask(); }, true,
         "has the columns", "has the columns"},
        // The box says which value the encoding could not hold, where, and in which encoding.
        {"a value the encoding cannot hold", [&] { return EncodingLossTask(); }, true,
         "is written in ISO-8859-1, which cannot hold 1 character of it: written as \"?\" (the "
         "first at line 3, column 8 of the file; the first value holding one is row 2, column "
         "NAME, with \"\xE2\x82\xAC\" (U+20AC))",
         nullptr},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Sides->DropTable(Table);
        Sides->Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(8))");
        const std::string Task = Case.Task();
        const int Exit = CmdExitStatus(Task);
        ASSERT_EQ(Exit != 0, Case.Fails) << "KestrovaCmd's exit status " << Exit;
        const TOutcome Run = RunInTheWindow(Task, Case.BoxSays != nullptr);
        const bool Banner = Run.Banner.rfind("Error, please see log.", 0) == 0;
        EXPECT_EQ(Banner, Exit != 0) << "banner: " << Run.Banner << "\n" << Run.Memo;
        if (Case.BannerSays)
            EXPECT_NE(Run.Banner.find(Case.BannerSays), std::string::npos) << Run.Banner;
        if (Case.BoxSays) {
            ASSERT_EQ(Run.Boxes.size(), 1u) << Run.Memo;
            EXPECT_EQ(Run.Boxes[0].rfind("The run did not succeed.\r\n", 0), 0u) << Run.Boxes[0];
            EXPECT_NE(Run.Boxes[0].find(Case.BoxSays), std::string::npos) << Run.Boxes[0];
        }
    }
}

// A query that fails when Next leaves its page is the user's to correct: a plain box with the
// server's message, the error report never; the wizard stays on the query page.
TEST_F(RunOutcomeTest, AQueryFailingAtNextIsAPlainError) {
    if (NotStarted())
        return;
    const std::string Task = Dir.File("missing.ulq");
    testsupport::WriteFile(
        Task, "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
              "Sql=select ID from " +
                  Table + "\nDestFile=" + Dir.File("missing.csv") +
                  "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                  "FileType=csv\nLogFile=" +
                  Task + ".log\n");
    auto Options = TConvertTypeOptions::CreateForSessionFile(Task);
    std::unique_ptr<TConvertWizard> Wizard = TConvertWizardFactory::NewWizard(*Options);
    Driver Hands;
    bool Stayed = false;
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(8))");
    Hands.Expect("ConvertWizard", [&](QWidget& Window) {
        auto& Stack = *Window.findChild<QStackedWidget*>();
        QWidget* Page = Stack.currentWidget();
        // The user changes the query to one naming a table that is not there.
        auto& Sql = Find<QPlainTextEdit>(*Page, "edtSql");
        Sql.setPlainText(QString::fromStdString("select ID from " + Table + "_MISSING"));
        Click(Find<QPushButton>(*Page, "btnNext"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Hands.Done(); }, 20000));
        Stayed = Stack.currentWidget() == Page;
        qobject_cast<QDialog*>(&Window)->done(QDialog::Rejected);
    });
    Hands.Expect("ORA-00942", [](QWidget&) { Key(Qt::Key_Return); });
    Wizard->ExecuteSessionFile(Task);
    EXPECT_TRUE(Hands.Done());
    EXPECT_TRUE(Stayed);
    EXPECT_FALSE(TExceptionStat::HasErrors());
}

namespace {

// How a run ends, for the box that follows it.
enum class TRunEnding { Success, RefusedRow, FailedItem, FailedQuery, Stop, LostConnection };

struct TRunEndingCase {
    const char* Name;
    TRunEnding Ending;
    /// What the plain box names; none opens when null.
    const char* BoxSays;
    /// The run read its source to the end: its bar ends full, refused rows or not.
    bool ReadToTheEnd = false;
};

void PrintTo(const TRunEndingCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const TRunEndingCase RunEndingCases[] = {
    {"Success", TRunEnding::Success, nullptr, true},
    {"RefusedRow", TRunEnding::RefusedRow, "3 rows can not convert.", true},
    {"FailedItem", TRunEnding::FailedItem, "b.json"},
    {"FailedQuery", TRunEnding::FailedQuery, "division by zero"},
    // The user presses Stop while the load waits for a table another session holds: a stop is
    // shown as a stop, with no box.
    {"Stop", TRunEnding::Stop, nullptr},
    // The load's server process is ended (pg_terminate_backend) while it waits for that table.
    {"LostConnection", TRunEnding::LostConnection, "ORA-03113"},
};

/// A run held at a point the test controls: the test's table locked by a session of its own, so
/// that the run's first insert waits for it on the server.
class RunOutcomeTableHold {
public:
    RunOutcomeTableHold(const testsupport::StandinDb& Db, const std::string& Table)
        : Db(Db), Table(Table), Factory(std::make_unique<TDBObjectFactory>("Oracle")) {
        db::Connection& Connection = *Factory->GetConnection();
        Connection.SetProviderName("Oracle");
        Connection.SetUsername(Db.User);
        Connection.SetPassword(Db.Password);
        Connection.SetServer(Db.ServerText());
        Connection.Connect();
        Connection.StartTransaction();
        Connection.ExecSQL("lock table " + Table + " in exclusive mode");
        Holder = Pid("select l.pid from pg_locks l join pg_class c on c.oid = l.relation where "
                     "l.granted and l.mode = 'ExclusiveLock' and upper(c.relname) = upper('" +
                     Table + "')");
        // Should the run never reach the hold (a window that cannot be stopped while it waits),
        // the hold ends after a bound, so that the test fails rather than hangs.
        Watchdog = std::thread([this] {
            std::unique_lock<std::mutex> Lock(Mutex);
            if (!Ended.wait_for(Lock, std::chrono::seconds(30), [this] { return Released; }))
                Terminate(Holder);
        });
    }
    ~RunOutcomeTableHold() { Release(); }
    RunOutcomeTableHold(const RunOutcomeTableHold&) = delete;
    RunOutcomeTableHold& operator=(const RunOutcomeTableHold&) = delete;

    /// The server process of the run's session that waits for the table, or empty.
    std::string Waiter() const {
        return Pid("select l.pid from pg_locks l join pg_class c on c.oid = l.relation where not "
                   "l.granted and upper(c.relname) = upper('" +
                   Table + "')");
    }
    void Terminate(const std::string& Pid) const {
        if (!Pid.empty())
            testsupport::StandinPsql(Db, "select pg_terminate_backend(" + Pid + ")");
    }
    void Release() {
        {
            std::lock_guard<std::mutex> Lock(Mutex);
            Released = true;
        }
        Ended.notify_all();
        if (Watchdog.joinable())
            Watchdog.join();
        if (Factory) {
            try {
                Factory->GetConnection()->Rollback();
            } catch (const std::exception&) {
            }
            Factory.reset();
        }
    }

private:
    std::string Pid(const std::string& Sql) const {
        const std::string Text = testsupport::StandinPsql(Db, Sql);
        return !Text.empty() && Text.find_first_not_of("0123456789") == std::string::npos
                   ? Text
                   : std::string();
    }

    const testsupport::StandinDb& Db;
    std::string Table;
    std::unique_ptr<TDBObjectFactory> Factory;
    std::string Holder;
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Released = false;
    std::thread Watchdog;
};

class RunOutcomeEndingTest : public RunOutcomeTest,
                             public testing::WithParamInterface<TRunEndingCase> {};

// A refusal elsewhere in the window before a run (a type change the server refused in the table
// editor) is not the run's: the box after the run follows how the run itself ended.
TEST_P(RunOutcomeEndingTest, AfterARefusalInTheTableEditorTheBoxFollowsTheRunsOwnEnding) {
    if (NotStarted())
        return;
    const TRunEndingCase& Case = GetParam();
    Sides->DropTable(Table);
    Sides->Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(8))");
    std::string Task;
    switch (Case.Ending) {
    case TRunEnding::Success:
    case TRunEnding::Stop:
    case TRunEnding::LostConnection:
        Task = TextLoadTask("fine", "id;name\n1;one\n2;two\n");
        break;
    case TRunEnding::RefusedRow:
        Task = TextLoadTask("refused", "id;name\n1;far too long\n2;far too long\n3;far too "
                                       "long\n4;one\n");
        break;
    case TRunEnding::FailedItem:
        Task = FolderLoadTask();
        break;
    case TRunEnding::FailedQuery:
        Task = FailingQueryTask();
        break;
    }
    RefuseATypeChangeInEditTable();
    if (HasFatalFailure())
        return;
    const bool Held = Case.Ending == TRunEnding::Stop || Case.Ending == TRunEnding::LostConnection;
    std::unique_ptr<RunOutcomeTableHold> Hold;
    std::thread Cutter;
    QTimer Watcher;
    std::atomic<bool> Reached = false;
    std::atomic<bool> RunOver = false;
    // The counts line when the run began to wait, and whether its elapsed time went on during the
    // wait.
    std::string WaitingCounts;
    bool ElapsedTicked = false;
    QElapsedTimer Waiting;
    if (Held) {
        Hold = std::make_unique<RunOutcomeTableHold>(Db, Table);
        if (Case.Ending == TRunEnding::LostConnection) {
            // Cut from a thread of its own: it needs nothing of the window.
            Cutter = std::thread([&] {
                while (!Reached && !RunOver) {
                    const std::string Waiter = Hold->Waiter();
                    if (!Waiter.empty()) {
                        Reached = true;
                        Hold->Terminate(Waiter);
                    }
                }
            });
        } else {
            // The user's Stop, pressed once the run waits for the table and the page's elapsed
            // time has gone on while it waits (or, failing that, after ten seconds of waiting).
            Watcher.setInterval(50);
            QObject::connect(&Watcher, &QTimer::timeout, [&] {
                auto* Page = qobject_cast<TOutputDlg*>(
                    QApplication::activeModalWidget()
                        ? QApplication::activeModalWidget()->findChild<TOutputDlg*>()
                        : nullptr);
                if (Reached || !Page || !Page->IsRunning())
                    return;
                if (!Waiting.isValid()) {
                    if (Hold->Waiter().empty())
                        return;
                    WaitingCounts = Page->lblMessage->text().toStdString();
                    Waiting.start();
                    return;
                }
                ElapsedTicked = Page->lblMessage->text().toStdString() != WaitingCounts;
                if (!ElapsedTicked && Waiting.elapsed() < 10000)
                    return;
                Reached = true;
                Click(*Page->btnStop);
            });
            Watcher.start();
        }
    }
    const TOutcome Run = RunInTheWindow(Task, Case.BoxSays != nullptr);
    RunOver = true;
    Watcher.stop();
    if (Cutter.joinable())
        Cutter.join();
    if (Hold)
        Hold->Release();
    if (Held)
        EXPECT_TRUE(Reached) << "the run never waited for the held table: " << Run.Memo;
    if (Case.ReadToTheEnd) {
        EXPECT_TRUE(Run.BarFull);
        EXPECT_EQ(Run.Percent, "100 %");
    }
    EXPECT_FALSE(Run.StopEnabled) << "the run has ended";
    if (!Case.BoxSays) {
        EXPECT_TRUE(Run.Boxes.empty());
        EXPECT_NE(Run.Memo.find("End Convert"), std::string::npos) << Run.Memo;
    } else {
        ASSERT_EQ(Run.Boxes.size(), 1u) << Run.Memo;
        EXPECT_EQ(Run.Boxes[0].rfind("The run did not succeed.\r\n", 0), 0u) << Run.Boxes[0];
        EXPECT_NE(Run.Boxes[0].find(Case.BoxSays), std::string::npos) << Run.Boxes[0];
        EXPECT_EQ(Run.Boxes[0].find("ORA-01439"), std::string::npos) << Run.Boxes[0];
    }
    if (Case.Ending == TRunEnding::Stop) {
        EXPECT_TRUE(ElapsedTicked) << "the elapsed time stood still while the server held the "
                                      "run: "
                                   << WaitingCounts;
        // The stop's line once, and the page's count is the one it gives.
        const std::regex StopLine("Stopped by the user\\. Rows read: [0-9]+, loaded: ([0-9]+),");
        const auto Lines =
            std::distance(std::sregex_iterator(Run.Memo.begin(), Run.Memo.end(), StopLine),
                          std::sregex_iterator());
        EXPECT_EQ(Lines, 1) << Run.Memo;
        std::smatch Found;
        ASSERT_TRUE(std::regex_search(Run.Memo, Found, StopLine)) << Run.Memo;
        EXPECT_EQ(Run.Counts.rfind(Found[1].str() + " records,", 0), 0u) << Run.Counts << "\n"
                                                                         << Run.Memo;
    }
    if (!Held)
        return;
    // Nothing of the held load is in the table; the lost session's table is dropped here.
    EXPECT_EQ(testsupport::StandinPsql(Db, "select count(*) from \"" + Table + "\""), "0");
    testsupport::StandinPsql(Db, "drop table if exists \"" + Table + "\"");
}

INSTANTIATE_TEST_SUITE_P(RunEndings, RunOutcomeEndingTest, testing::ValuesIn(RunEndingCases),
                         [](const testing::TestParamInfo<TRunEndingCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace

// A query is shown on the run page as the text it is: "<br>" or "<b>" in it is no markup, and
// nothing of it is lost from the line that names the source.
TEST_F(RunOutcomeTest, TheRunPageShowsAQueryAsItsOwnText) {
    if (NotStarted())
        return;
    const std::string Sql = "select 'a<br>b<b>c' as X from dual";
    const std::string Task = Dir.File("markup.ulq");
    testsupport::WriteFile(
        Task, "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
              "Sql=" +
                  Sql + "\nColumns=1\nSelectedColumnNames=X\nFields=X###\nDestFile=" +
                  Dir.File("markup.csv") +
                  "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
                  "FileType=csv\nLogFile=" +
                  Task + ".log\n");
    std::vector<std::string> Shown;
    RunInTheWindow(Task, false, [&](TOutputDlg& Page) {
        for (QLabel* Label : Page.findChildren<QLabel*>()) {
            if (Label->text().indexOf("<br>") < 0)
                continue;
            Shown.push_back(Label->objectName().toStdString());
            EXPECT_EQ(Label->textFormat(), Qt::PlainText)
                << Label->objectName().toStdString() << ": " << Label->text().toStdString();
            EXPECT_NE(Label->text().toStdString().find(Sql), std::string::npos)
                << Label->text().toStdString();
        }
    });
    EXPECT_FALSE(Shown.empty()) << "no label of the run page names the query";
}
