// Kestrova as a person meets it, on a real X server: the windowed program itself is started, and
// its windows are driven by key and mouse events only. A keyboard user logs on to the stand-in,
// builds a File To Table task with Enter and Tab, creates the table, runs the task, views the rows,
// saves the task, reopens it from the start-task window's recent list, passes through its pages and
// closes it without being asked to save; then double-clicks the new table in the schema tree.
#include "tests/window/RealWindow.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/main/UMainForm.h"
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/pages/task/USummaryDlg.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/wizard/UWizardDlg.h"

#include "app/UKestrovaProgram.h"
#include "app/window/USessionSaveForm.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QCheckBox>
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

class KeyboardUserTest : public StandinWindowTest {
protected:
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (NotStarted())
            return;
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

    /// The start-task window offers the kinds of task: the mouse picks Load From File, then CSV.
    static void ChooseCsvLoad(Driver& Hands) {
        Hands.Expect("StartTaskDlg", [](QWidget& Start) { Click(Find(Start, "lblFormLoadFile")); });
        Hands.Expect("SelectSourceFileTypeDlg", [](QWidget& Type) {
            Click(Find<QRadioButton>(Type, "rgSourceFormat_1")); // CSV
            Key(Qt::Key_Return);
        });
    }

    /// The create-table window names the table Table; its statement is executed.
    void CreateTheTable(Driver& Hands) {
        Hands.Expect("CreateTableDlg", [this](QWidget& Create) {
            TypeInto(Find<QLineEdit>(Create, "edtTableName"), Table);
            Key(Qt::Key_Return);
        });
        // The statement is shown in an editor (Enter there starts a new line): Execute.
        Hands.Expect("TableCreateExecuteForm",
                     [](QWidget& Execute) { Click(Find(Execute, "BitBtn1")); });
        Hands.Expect("Table " + Table + " created.", [](QWidget&) { Key(Qt::Key_Return); });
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

    /// What a user's File To Table run through the new-table button left behind.
    struct TNewTableRun {
        /// Whether "Has Multi-Line Record" was ticked when the file was chosen.
        bool MultiLine = false;
        /// The map of the target page after the table was made: source column, table field.
        std::vector<std::pair<std::string, std::string>> Map;
        std::string LogFile;
        std::string Memo;
        int Exit = -1;
    };

    /// A person builds a File To Table task for the CSV file with mouse and keys: Load From File,
    /// CSV, the file typed, Enter; the new-table button, the table named Table, created; Enter
    /// through the summary, Enter to start; the run's page read; Close (nothing saved).
    TNewTableRun RunIntoNewTable(const std::string& Data) {
        TNewTableRun Run;
        Driver Hands;
        LogOn(Hands);
        ChooseCsvLoad(Hands);
        Hands.Expect("ConvertWizard", [&](QWidget& Wizard) {
            const EndWizardAtExit End{Wizard};
            TWizardDlg* Page = CurrentPage(Wizard);
            ASSERT_NE(Page, nullptr);
            Type(Data);
            Key(Qt::Key_Tab);
            Run.MultiLine = Find<QCheckBox>(*Page, "chkMultiLine").isChecked();
            Key(Qt::Key_Return);
            Page = WaitForPageAfter(Wizard, Page);
            ASSERT_NE(dynamic_cast<TSetTableDlg*>(Page), nullptr);
            Click(Find(*Page, "btnNewTable"));
            const QTableWidget& Grid = Find<QTableWidget>(*Page, "grdFieldMap");
            for (int Row = 0; Row < Grid.rowCount(); ++Row) {
                auto Text = [&](int Column) { return GetCell(Grid, Row, Column); };
                Run.Map.emplace_back(Text(TSetTableDlg::colSource),
                                     Text(TSetTableDlg::colInclude) == "1"
                                         ? Text(TSetTableDlg::colField)
                                         : std::string("<not mapped>"));
            }
            Key(Qt::Key_Return);
            Page = WaitForPageAfter(Wizard, Page);
            auto* Summary = dynamic_cast<TPreviewSummaryDlg*>(Page);
            ASSERT_NE(Summary, nullptr) << "the target page refused Next";
            Run.LogFile = Summary->edtLogFile->text().toStdString();
            Key(Qt::Key_Return);
            Page = WaitForPageAfter(Wizard, Page);
            auto* Output = dynamic_cast<TOutputDlg*>(Page);
            ASSERT_NE(Output, nullptr);
            ASSERT_TRUE(QTest::qWaitFor([&] { return Output->btnView->isEnabled(); }, 30000));
            Run.Memo = Output->memOutput->toPlainText().toStdString();
            Click(*Output->btnClose);
        });
        CreateTheTable(Hands);
        Hands.Expect("Start Converting?", [](QWidget&) { Key(Qt::Key_Return); });
        // The task was not saved: the question is answered No and the program closed.
        Hands.Expect("Save changed session now?", [](QWidget&) { Key(Qt::Key_N); });
        Hands.Expect("MainForm", [](QWidget& Main) { Main.close(); });
        RegisterWindowLayer();
        RegisterWizardSessionSaver();
        Run.Exit = RunKestrovaProgram("Kestrova", {}, true);
        std::string Seen;
        for (const std::string& Name : Hands.Seen())
            Seen += "  " + Name + "\n";
        EXPECT_TRUE(Hands.Done()) << "windows seen:\n" << Seen;
        return Run;
    }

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
        ChooseCsvLoad(Hands);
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
        CreateTheTable(Hands);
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

// A file whose header has names a table cannot take as they are (empty, too long, quotes,
// blanks, letters beyond ASCII, "=", "|", "#", ",", two alike in different case): the table made
// by the new-table button has a column for each, the map takes each file column to its own, and
// every value lands in its column.
TEST_F(KeyboardUserTest, ATableMadeFromAFileGetsEveryColumnOfTheFile) {
    const std::string Long(200, 'H');
    const std::vector<std::string> Header = {
        "ID",    "NAME",          "\"\"",   Long,      "SELECT", "DATE",
        "LEVEL", "\"qu\"\"ote\"", "my col", " lead",   "trail ", "\xC5\x81\xC3\xB3\x64\xC5\xBA",
        "a=b",   "a|b",           "a#b",    "\"a,b\"", "name"};
    std::string Text;
    for (size_t Column = 0; Column < Header.size(); ++Column)
        Text += (Column ? "," : "") + Header[Column];
    Text += "\r\n";
    for (const std::string Row : {"1", "2"}) {
        Text += Row;
        for (size_t Column = 1; Column < Header.size(); ++Column)
            Text += ",v" + Row + "_" + std::to_string(Column);
        Text += "\r\n";
    }
    const std::string Data = Dir.File("odd3.csv");
    testsupport::WriteFile(Data, Text);
    const TNewTableRun Run = RunIntoNewTable(Data);
    EXPECT_EQ(Run.Exit, 0);
    ASSERT_EQ(Run.Map.size(), Header.size());
    std::vector<std::string> Fields;
    for (const auto& [Source, Field] : Run.Map)
        Fields.push_back(Field);
    EXPECT_EQ(Fields, (std::vector<std::string>{
                          "ID", "NAME", "FIELD_3", std::string(30, 'H'), "SELECT", "DATE", "LEVEL",
                          "QUOTE", "MY_COL", "LEAD", "TRAIL", "\xC5\x81\xC3\x93\x44\xC5\xB9", "A_B",
                          "A_B_001", "AB", "A_B_001_001", "NAME_001"}));
    WithDatabase([&](uitest::StandinSides& Sides) {
        std::string List;
        for (const std::string& Field : Fields)
            List += (List.empty() ? "\"" : ", \"") + Field + "\"";
        uitest::TRows Expected;
        for (const char* Row : {"1", "2"}) {
            std::vector<std::string> Values{Row};
            for (size_t Column = 1; Column < Header.size(); ++Column)
                Values.push_back("v" + std::string(Row) + "_" + std::to_string(Column));
            Expected.push_back(Values);
        }
        EXPECT_EQ(Sides.Rows("select " + List + " from \"" + Table + "\" order by 1"), Expected)
            << Run.Memo;
    });
}

// A sample whose quoted value holds a line break ticks "Has Multi-Line Record", so the record is
// loaded whole; the row that has fewer values than the columns is named in the run's log file as
// the command-line run names it.
TEST_F(KeyboardUserTest, AQuotedLineBreakKeepsItsRecordWholeAndAShortRowIsLogged) {
    const std::string Data = Dir.File("notes.csv");
    // The short row is the last: a short row before another would be joined with it, as a record
    // that goes on over lines is.
    testsupport::WriteFile(Data, "id,code,note,qty,price,city\r\n"
                                 "1,A,plain,1,2.5,Oslo\r\n"
                                 "2,B,\"first line\r\nsecond line\",2,3.5,Rome\r\n"
                                 "3,C,last,3,4.5,Lima\r\n"
                                 "4,D,short,4,5.5\r\n");
    const TNewTableRun Run = RunIntoNewTable(Data);
    EXPECT_EQ(Run.Exit, 0);
    EXPECT_TRUE(Run.MultiLine) << "the box was not guessed from the sample";
    WithDatabase([&](uitest::StandinSides& Sides) {
        EXPECT_EQ(Sides.Rows("select ID, CODE, NOTE, CITY from \"" + Table + "\" order by 1"),
                  (uitest::TRows{{"1", "A", "plain", "Oslo"},
                                 {"2", "B", "first line\r\nsecond line", "Rome"},
                                 {"3", "C", "last", "Lima"},
                                 {"4", "D", "short", "<null>"}}))
            << Run.Memo;
    });
    const std::string Log = testsupport::ReadFile(Run.LogFile);
    EXPECT_NE(Log.find("1 rows of " + Data + " had fewer values than its 6 columns"),
              std::string::npos)
        << Run.LogFile << ":\n"
        << Log;
}

} // namespace
