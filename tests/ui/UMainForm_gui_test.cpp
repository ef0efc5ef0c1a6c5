// Guards the main window offscreen: logon through the scripted prompt against the stand-in, which
// actions are usable in each state, the task kinds handed to the wizards, saved tasks and
// start-task choices, SQL pages, and an error thrown in a handler.
#include "ui/main/UMainForm.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/main/UFormManager.h"
#include "ui/main/UMDIPager.h"
#include "ui/dialogs/USelectSourceFileTypeDlg.h"
#include "ui/sql/USqlForm.h"
#include "ui/dialogs/UStartTaskDlg.h"

#include "core/app/UApp.h"
#include "core/app/UExceptionReport.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/model/UDataConvertModel.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/base/Error.h"
#include "platform/base/ProgramFault.h"
#include "platform/base/StopRequest.h"
#include "platform/db/DbError.h"
#include "platform/db/Connection.h"
#include "platform/text/TextBasics.h"
#include "support/UDebugHelper.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/LogonTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// What the wizard runner was handed.
struct TWizardCall {
    std::string SessionFile;
    std::string ConvertType;
    std::string SourceType;
    std::string DestType;
    std::string SourceStoreType;
};

class MainFormTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        Factory = std::make_unique<TDBObjectFactory>("Oracle");
        TDBGlobalStore::SetSourceFactory(Factory.get());
        TDBGlobalStore::SetDestFactory(Factory.get());
        TConvertWizardFactory::SetRunner(
            [this](const std::string& File, TConvertTypeOptions& Options, QWidget*) {
                Calls.push_back({File, Options.ConvertType, Options.SourceType, Options.DestType,
                                 Options.SourceStoreType});
                if (ThrowInWizard)
                    ThrowInWizard();
            });
        Form = std::make_unique<TMainForm>(Factory.get());
    }
    void TearDown() override {
        Form.reset();
        TConvertWizardFactory::SetRunner(nullptr);
        TDBGlobalStore::SetSourceFactory(nullptr);
        TDBGlobalStore::SetDestFactory(nullptr);
        Factory.reset();
        uitest::WindowTest::TearDown();
    }

    /// Scripts the logon dialog: a direct logon to the stand-in as its first user.
    void ExpectLogon(const testsupport::StandinDb& Db) {
        Prompt->ExpectDialog("LogonDlg", logontest::ConnectAs(Db, Db.User, Db.Password));
    }

    /// Scripts a radio choice of a type dialog, then OK.
    void ExpectTypeChoice(const char* DialogName, std::vector<std::string> Buttons) {
        Prompt->ExpectDialog(DialogName, [Buttons](QDialog& Dialog) {
            for (const std::string& Name : Buttons)
                Dialog.findChild<QRadioButton*>(QString::fromStdString(Name))->setChecked(true);
            Dialog.findChild<QPushButton*>("btnNext")->click();
            return Dialog.result();
        });
    }

    /// Every task kind offered for a new task (defined below).
    std::vector<TWizardCall> OfferedKinds();

    std::vector<std::string> EnabledActions() const {
        std::vector<std::string> Names;
        // The window's own actions; SQL pages hold actions of their own.
        for (const QAction* Action :
             Form->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly))
            if (Action->isEnabled() && Action->objectName().startsWith("act"))
                Names.push_back(Action->objectName().toStdString());
        std::sort(Names.begin(), Names.end());
        return Names;
    }

    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TMainForm> Form;
    std::vector<TWizardCall> Calls;
    /// What the wizard raises, when set.
    std::function<void()> ThrowInWizard;
};

const std::vector<std::string> LoggedOnActions = {"actCreateBatchFile",
                                                  "actFileToTable",
                                                  "actFileToTableSession",
                                                  "actFilesToTable",
                                                  "actFilesToTableSession",
                                                  "actLogoff",
                                                  "actOpenSql",
                                                  "actQuery",
                                                  "actQueryToFile",
                                                  "actQueryToFileSession",
                                                  "actTableToFile",
                                                  "actTableToFileSession",
                                                  "actTablesToFile",
                                                  "actTablesToFileSession",
                                                  "actTablesToFiles",
                                                  "actTablesToFilesSession"};

TEST_F(MainFormTest, OnlyLogOnAndExitAreUsableBeforeLogon) {
    EXPECT_EQ(Form->windowTitle().toStdString(), "Kestrova");
    EXPECT_EQ(EnabledActions(), std::vector<std::string>{"actLogon"});
    EXPECT_TRUE(Form->FileExit1->isEnabled());
    for (const QToolButton* Button :
         {Form->tbLoad, Form->tbUnload, Form->tbSession, Form->tbTaskList})
        EXPECT_FALSE(Button->isEnabled()) << Button->objectName().toStdString();
    EXPECT_FALSE(Form->mniTaskList->isEnabled());
    EXPECT_FALSE(Form->cbbSchema->isEnabled());
    EXPECT_EQ(Form->tbLoad->toolTip().toStdString(), "Load Txt, Csv");
}

TEST_F(MainFormTest, ToolBarButtonsShowAnIconOverTheirCaption) {
    ASSERT_NE(Form->findChild<QToolBar*>("ToolBar1"), nullptr);
    int Checked = 0;
    for (const QToolButton* Button : Form->findChildren<QToolButton*>()) {
        if (!Button->objectName().startsWith("tb"))
            continue;
        ++Checked;
        EXPECT_FALSE(Button->icon().isNull()) << Button->objectName().toStdString();
        EXPECT_FALSE(Button->text().isEmpty()) << Button->objectName().toStdString();
        EXPECT_EQ(Button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon)
            << Button->objectName().toStdString();
    }
    EXPECT_EQ(Checked, 7) << "log on, log off, load, unload, query, session, task list";
}

TEST_F(MainFormTest, FirstActivationLogsOnOffersTheTaskListOnceAndLogoffReturns) {
    KESTROVA_STANDIN_DB_OR_SKIP(Db);
    ExpectLogon(Db);
    // Closing the start-task dialog without a choice runs nothing.
    Prompt->ExpectDialog("StartTaskDlg", uitest::Click("btnClose"));
    Form->FormActivate();
    Form->FormActivate();

    EXPECT_TRUE(Factory->GetConnection()->Connected());
    EXPECT_EQ(Form->windowTitle().toStdString(),
              "Kestrova -- " + Factory->GetDBLogon()->GetConnectionCaption());
    EXPECT_EQ(EnabledActions(), LoggedOnActions);
    for (const QToolButton* Button :
         {Form->tbLoad, Form->tbUnload, Form->tbSession, Form->tbTaskList})
        EXPECT_TRUE(Button->isEnabled()) << Button->objectName().toStdString();
    EXPECT_TRUE(Form->cbbSchema->isEnabled());
    EXPECT_EQ(Form->cbbSchema->currentText().toStdString(), Db.User);
    EXPECT_TRUE(Calls.empty());

    // Logoff closes every page, the last first, and returns to the first state.
    for (int Index = 0; Index < 3; ++Index)
        Form->actQuery->trigger();
    ASSERT_EQ(Form->pgcChild->count(), 3);
    Form->actLogoff->trigger();
    EXPECT_FALSE(Factory->GetConnection()->Connected());
    EXPECT_EQ(Form->pgcChild->count(), 0);
    EXPECT_EQ(Form->windowTitle().toStdString(), "Kestrova -- Not Logged On");
    EXPECT_EQ(EnabledActions(), std::vector<std::string>{"actLogon"});
    EXPECT_FALSE(Form->cbbSchema->isEnabled());
    EXPECT_EQ(Form->tvDB->topLevelItemCount(), 0);
}

TEST_F(MainFormTest, AFailedLogonLeavesTheWindowLoggedOffAndOffersNoTaskList) {
    KESTROVA_STANDIN_DB_OR_SKIP(Db);
    // Wrong password: a message over the dialog, which stays open; the user then cancels.
    std::string Shown;
    Prompt->ExpectDialog("LogonDlg", [&](QDialog& Dialog) {
        auto& Logon = dynamic_cast<TOracleLogonForm&>(Dialog);
        logontest::FillTcpIp(Logon, Db.Host, Db.Port, Db.Sid, Db.User, "wrong");
        Prompt->ExpectError("");
        Logon.btnConnect->click();
        Shown = logontest::LastError(*Prompt);
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        Logon.btnCancel->click();
        return Dialog.result();
    });
    Form->FormActivate();
    ASSERT_EQ(Prompt->GetAsked().size(), 2u);
    EXPECT_NE(Shown.find("ORA-01017"), std::string::npos) << Shown;
    EXPECT_TRUE(Form->IsActivated());
    EXPECT_EQ(Form->windowTitle().toStdString(), "Kestrova");
    EXPECT_EQ(EnabledActions(), std::vector<std::string>{"actLogon"});
}

/// The radio buttons a type dialog shows, by objectName, group by group.
std::vector<std::vector<std::string>> OfferedRadios(QDialog& Dialog) {
    std::vector<std::vector<std::string>> Groups;
    for (const char* Group : {"rgSourceFrom", "rgSourceFormat", "rgTargetFormat"}) {
        const QWidget* Box = Dialog.findChild<QWidget*>(Group);
        if (!Box || Box->isHidden())
            continue;
        std::vector<std::string> Names;
        for (const QRadioButton* Button : Box->findChildren<QRadioButton*>())
            if (!Button->isHidden())
                Names.push_back(Button->objectName().toStdString());
        Groups.push_back(Names);
    }
    return Groups;
}

/// Every combination of one button from each group.
std::vector<std::vector<std::string>>
Combinations(const std::vector<std::vector<std::string>>& Groups) {
    std::vector<std::vector<std::string>> All = {{}};
    for (const auto& Group : Groups) {
        std::vector<std::vector<std::string>> Next;
        for (const auto& Partial : All)
            for (const std::string& Name : Group) {
                Next.push_back(Partial);
                Next.back().push_back(Name);
            }
        All = Next;
    }
    return All;
}

/// Every task kind the start-task dialog and its type dialogs offer, as handed to the wizard.
std::vector<TWizardCall> MainFormTest::OfferedKinds() {
    // The new-task entries of the start-task dialog, as the user clicks them.
    std::vector<std::string> Choices;
    {
        TStartTaskDlg Start;
        for (QLabel* Label : Start.findChildren<QLabel*>()) {
            if (!Label->objectName().startsWith("lblForm"))
                continue;
            TStartTaskDlg Dialog;
            auto* Entry = Dialog.findChild<QLabel*>(Label->objectName());
            const QPointF Point(2, 2);
            QMouseEvent Release(QEvent::MouseButtonRelease, Point, Entry->mapToGlobal(Point),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(Entry, &Release);
            Choices.push_back(Dialog.Choice);
        }
    }
    EXPECT_EQ(Choices.size(), 6u);
    std::vector<TWizardCall> Offered;
    for (const std::string& Choice : Choices) {
        // First look at what the type dialog offers for this task, then take each offer in turn.
        std::vector<std::vector<std::string>> Groups;
        std::string DialogName;
        Prompt->ExpectDialog("", [&](QDialog& Dialog) {
            DialogName = Dialog.objectName().toStdString();
            Groups = OfferedRadios(Dialog);
            return QDialog::Rejected;
        });
        Form->RunStartTaskChoice(Choice);
        EXPECT_FALSE(Groups.empty()) << Choice;
        for (const std::vector<std::string>& Picks : Combinations(Groups)) {
            std::string Picked = Choice;
            for (const std::string& Name : Picks)
                Picked += " " + Name;
            SCOPED_TRACE(Picked);
            ExpectTypeChoice(DialogName.c_str(), Picks);
            Calls.clear();
            Form->RunStartTaskChoice(Choice);
            EXPECT_EQ(Calls.size(), 1u);
            if (Calls.size() == 1)
                Offered.push_back(Calls[0]);
        }
    }
    Calls.clear();
    return Offered;
}

/// The wizard of the kind, made as the window makes it; the factory's refusal when it has none.
std::string WizardProblem(const TWizardCall& Call) {
    auto Options = TConvertTypeOptions::CreateByConvertType(Call.ConvertType);
    Options->SourceType = Call.SourceType;
    Options->DestType = Call.DestType;
    Options->SourceStoreType = Call.SourceStoreType;
    try {
        TConvertWizardFactory::NewWizard(*Options);
    } catch (const std::exception& Error) {
        return Error.what();
    }
    return "";
}

TEST_F(MainFormTest, EveryTaskKindOfferedIsOneTheFactoryCanMakeAWizardFor) {
    RegisterDatabaseLayer();
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory SessionFactory;
    RegisterItemSetModelMakers(SessionFactory);
    const std::vector<TWizardCall> Offered = OfferedKinds();
    for (const TWizardCall& Call : Offered) {
        // Every page the factory chooses is made: no kind it lists lacks its page.
        EXPECT_EQ(WizardProblem(Call), "")
            << Call.ConvertType << " (" << Call.SourceType << " into " << Call.DestType << ")";
    }
    // Seven formats from a file or a web address, six from a folder, four unloads of eight.
    EXPECT_EQ(Offered.size(), 14u + 6 + 4 * 8);

    // A saved RDF task reopens as one; a folder task naming RDF files opens as text files.
    TempDir Dir;
    const std::string Rdf = Dir.File("triples.ldr");
    WriteFile(Rdf, "[Load]\r\nSourceType=Rdf\r\nDestType=Table\r\n");
    const std::string RdfSet = Dir.File("triples.ldm");
    WriteFile(RdfSet, "[Load]\r\nSourceType=RdfSet\r\n");
    Calls.clear();
    Form->RunStartTaskChoice("SessionFile|" + Rdf);
    Form->RunStartTaskChoice("SessionFolder|" + RdfSet);
    ASSERT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls[0].ConvertType, "RdfToTable");
    EXPECT_EQ(Calls[1].ConvertType, "TxtSetToTable");
}

/// The start-task choice that opens a saved task of the kind.
std::string SessionChoiceOf(const TWizardCall& Call) {
    if (Call.SourceType == "Table")
        return "SessionTable";
    if (Call.SourceType == "Query")
        return "SessionQuery";
    if (Call.SourceType == "TableSet")
        return Call.ConvertType.ends_with("Set") ? "SessionAll" : "SessionSimilar";
    return IsSetKind(Call.SourceType) ? "SessionFolder" : "SessionFile";
}

/// What the command line makes of the task file: its kinds, or its refusal.
std::string CommandLineKinds(TKestrovaSessionObjectFactory& Factory, const std::string& File) {
    try {
        auto Session = Factory.NewSession(File);
        const TConvertTypeOptions& Kind = Session->GetConvertTypeOptions();
        return Kind.ConvertType + " " + Kind.SourceType + " " + Kind.DestType;
    } catch (const std::exception& Error) {
        return std::string("refused: ") + Error.what();
    }
}

// Issue 109: a task file whose kind words are spelt in another letter case (DestType=excelset)
// did not open in the window (the factory matched them as written) while KestrovaCmd ran it.
// Every kind offered, saved with its every kind word in lower and in upper case, opens the same
// wizard as the file spelt as the window writes it, and the command line reads the same kinds.
TEST_F(MainFormTest, EveryTaskKindOpensWithItsKindWordsInAnyLetterCase) {
    RegisterDatabaseLayer();
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory SessionFactory;
    RegisterItemSetModelMakers(SessionFactory);
    TempDir Dir;
    const std::vector<TWizardCall> Offered = OfferedKinds();
    ASSERT_FALSE(Offered.empty());
    for (const TWizardCall& Call : Offered) {
        const bool Load = Call.DestType == "Table";
        std::string Ext = Load ? (IsSetKind(Call.SourceType) ? ".ldm" : ".ldr") : "";
        for (const auto& Entry : KnownSessionFileExts())
            if (Entry.ConvertType == Call.ConvertType)
                Ext = Entry.Ext;
        ASSERT_FALSE(Ext.empty()) << Call.ConvertType;
        const std::string Section = Load ? "Load" : "Unload";
        // The words as the window writes them; an unload names its kind of file in FileType too.
        std::vector<std::pair<std::string, std::string>> Words = {{"ConvertType", Call.ConvertType},
                                                                  {"SourceType", Call.SourceType},
                                                                  {"DestType", Call.DestType}};
        if (!Load)
            Words.emplace_back("FileType", GetSetItemKind(Call.DestType));
        if (!Call.SourceStoreType.empty())
            Words.emplace_back("SourceStoreType", Call.SourceStoreType);
        const auto Write = [&](const std::string& File, auto Spell) {
            std::string Text = "[" + Section + "]\r\n";
            for (const auto& [Key, Value] : Words)
                Text += Key + "=" + Spell(Value) + "\r\n";
            WriteFile(File, Text);
        };
        const auto Open = [&](const std::string& File) {
            Calls.clear();
            Form->RunStartTaskChoice(SessionChoiceOf(Call) + "|" + File);
            return Calls.size() == 1 ? Calls[0] : TWizardCall{};
        };
        const std::string AsWritten = Dir.File("as-written" + Ext);
        Write(AsWritten, [](const std::string& Value) { return Value; });
        const TWizardCall Expected = Open(AsWritten);
        ASSERT_FALSE(Expected.ConvertType.empty()) << Call.ConvertType;
        const std::string ExpectedRun = CommandLineKinds(SessionFactory, AsWritten);
        for (const bool Upper : {false, true}) {
            const std::string File = Dir.File(std::string(Upper ? "upper" : "lower") + Ext);
            Write(File, [Upper](const std::string& Value) {
                return Upper ? AsciiUpper(Value) : AsciiLower(Value);
            });
            SCOPED_TRACE(Call.ConvertType + " " + Call.DestType + " spelt in " +
                         (Upper ? "upper" : "lower") + " case:\n" + ReadFile(File));
            const TWizardCall Opened = Open(File);
            EXPECT_EQ(Opened.ConvertType, Expected.ConvertType);
            EXPECT_EQ(Opened.SourceType, Expected.SourceType);
            EXPECT_EQ(Opened.DestType, Expected.DestType);
            EXPECT_EQ(WizardProblem(Opened), "");
            // The command line reads the same kinds (or refuses the file for the same reason).
            const std::string Run = CommandLineKinds(SessionFactory, File);
            if (ExpectedRun.starts_with("refused: "))
                EXPECT_TRUE(Run.starts_with("refused: ")) << Run << "\nas written: " << ExpectedRun;
            else
                EXPECT_EQ(Run, ExpectedRun);
        }
    }
}

/// Logs on with the task list switched off, for the tests of the logged-on window.
class LoggedOnMainFormTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        Db = testsupport::FindStandinDb();
        if (!Db)
            KESTROVA_SKIP_OR_FAIL_IN_CI("no stand-in database");
        WriteConf("ShowTaskListOnLaunch", "0");
        ExpectLogon(*Db);
        Form->FormActivate();
        ASSERT_TRUE(Factory->GetConnection()->Connected());
    }
    std::optional<testsupport::StandinDb> Db;
};

TEST_F(LoggedOnMainFormTest, TaskActionsHandTheChosenKindToTheWizard) {
    ExpectTypeChoice("SelectSourceFileTypeDlg", {"rgSourceFrom_1", "rgSourceFormat_1"});
    Form->actFileToTable->trigger();
    // The folder task hides "From" and keeps the last format.
    Prompt->ExpectDialog("SelectSourceFileTypeDlg", [](QDialog& Dialog) {
        EXPECT_TRUE(Dialog.findChild<QWidget*>("rgSourceFrom")->isHidden());
        Dialog.findChild<QPushButton*>("btnNext")->click();
        return Dialog.result();
    });
    Form->actFilesToTable->trigger();
    ExpectTypeChoice("SelectDestFileTypeDlg", {"rgTargetFormat_6"});
    Form->actTablesToFiles->trigger();
    ExpectTypeChoice("SelectDestFileTypeDlg", {"rgTargetFormat_0"});
    Form->actQueryToFile->trigger();
    // Closing the type dialog without OK runs nothing.
    Prompt->ExpectDialog("SelectDestFileTypeDlg", [](QDialog& Dialog) { return 0; });
    Form->actTableToFile->trigger();

    ASSERT_EQ(Calls.size(), 4u);
    const TWizardCall Expected[] = {{"", "CsvToTable", "Csv", "Table", "Url"},
                                    {"", "CsvSetToTable", "CsvSet", "Table", ""},
                                    {"", "TableSetToSelectFileSet", "TableSet", "JsonSet", ""},
                                    {"", "QueryToSelectFile", "Query", "Sql", ""}};
    for (size_t Index = 0; Index < Calls.size(); ++Index) {
        SCOPED_TRACE(Index);
        EXPECT_EQ(Calls[Index].ConvertType, Expected[Index].ConvertType);
        EXPECT_EQ(Calls[Index].SourceType, Expected[Index].SourceType);
        EXPECT_EQ(Calls[Index].DestType, Expected[Index].DestType);
        EXPECT_EQ(Calls[Index].SourceStoreType, Expected[Index].SourceStoreType);
    }
}

TEST_F(LoggedOnMainFormTest, SavedTasksAndStartChoicesOpenTheRightKind) {
    TempDir Dir;
    const std::string CsvSet = Dir.File("folder.ldm");
    WriteFile(CsvSet, "[Load]\r\nSourceType=CsvSet\r\n");
    const std::string Xlsx = Dir.File("sheet.ldr");
    WriteFile(Xlsx, "[Load]\r\nSourceType=\r\nSourceFile=/data/data.XLSX\r\nDestType=Table\r\n");
    const std::string AllTables = Dir.File("all.ula");
    WriteFile(AllTables, "[Unload]\r\nDestType=Json\r\n");
    const std::string AllTablesSet = Dir.File("allset.ula");
    WriteFile(AllTablesSet, "[Unload]\r\nDestType=JsonSet\r\n");

    Form->RunStartTaskChoice("SessionFolder|" + CsvSet);
    Prompt->ExpectOpenFile("Load From Files Session File (*.ldm)|*.ldm", CsvSet);
    Form->actFilesToTableSession->trigger();
    Form->RunStartTaskChoice("SessionFile|" + Xlsx);
    Form->RunStartTaskChoice("SessionAll|" + AllTables);
    Form->RunStartTaskChoice("SessionAll|" + AllTablesSet);
    // "SessionFile" alone asks for the file; cancelling runs nothing. Unknown choices do nothing.
    Prompt->ExpectOpenFile("", "");
    Form->RunStartTaskChoice("SessionFile");
    Form->RunStartTaskChoice("sessionfile|" + Xlsx);
    Form->RunStartTaskChoice("");

    ASSERT_EQ(Calls.size(), 5u);
    const TWizardCall Expected[] = {
        {CsvSet, "TxtSetToTable", "TxtSet", "Table", ""},
        {CsvSet, "TxtSetToTable", "TxtSet", "Table", ""},
        {Xlsx, "ExcelToTable", "Excel", "Table", ""},
        {AllTables, "TableSetToSelectFileSet", "TableSet", "JsonSet", ""},
        {AllTablesSet, "TableSetToSelectFileSet", "TableSet", "JsonSet", ""}};
    for (size_t Index = 0; Index < Calls.size(); ++Index) {
        SCOPED_TRACE(Index);
        EXPECT_EQ(Calls[Index].SessionFile, Expected[Index].SessionFile);
        EXPECT_EQ(Calls[Index].ConvertType, Expected[Index].ConvertType);
        EXPECT_EQ(Calls[Index].SourceType, Expected[Index].SourceType);
        EXPECT_EQ(Calls[Index].DestType, Expected[Index].DestType);
    }
}

TEST_F(LoggedOnMainFormTest, ALoadTaskFileWithoutATaskIsNotOpened) {
    TempDir Dir;
    const std::string Empty = Dir.File("empty.ldr");
    WriteFile(Empty, "; nothing here\r\n");
    Prompt->ExpectError("The file " + Empty + " holds no task.");
    Form->RunStartTaskChoice("SessionFile|" + Empty);
    EXPECT_TRUE(Calls.empty());
}

TEST_F(LoggedOnMainFormTest, PagesOpenRenameAndCloseWithTheirCaptions) {
    TempDir Dir;
    const std::string SqlFile = Dir.File("a&b.sql");
    WriteFile(SqlFile, "SELECT 1 FROM dual");
    Form->actQuery->trigger();
    Prompt->ExpectOpenFile("Sql File (*.sql)|*.sql", SqlFile);
    Form->actOpenSql->trigger();
    TMDIPager& Pager = Form->GetFormManager().GetPager();
    ASSERT_EQ(Form->pgcChild->count(), 2);
    EXPECT_EQ(Pager.GetCaption(0), "Query");
    // The "&" is shown as itself, not as a mnemonic.
    EXPECT_EQ(Pager.GetCaption(1), "a&b.sql");
    EXPECT_EQ(Form->pgcChild->tabText(1).toStdString(), "a&&b.sql");
    auto* Page = static_cast<TSqlForm*>(Form->pgcChild->widget(1));
    EXPECT_EQ(Page->GetSql(), "SELECT 1 FROM dual");
    EXPECT_EQ(Page->GetDBObjectFactory(), Factory.get());

    // A right click selects the tab under the mouse; Rename with blanks keeps the caption.
    Form->show();
    QApplication::processEvents();
    Form->pgcChild->setCurrentIndex(1);
    Pager.TabMouseDown(Form->pgcChild->tabBar()->tabRect(0).center());
    EXPECT_EQ(Form->pgcChild->currentIndex(), 0);
    const auto Rename = [](const char* Name) {
        return [Name](QDialog& Dialog) {
            Dialog.findChild<QLineEdit*>("edtNewName")->setText(Name);
            Dialog.findChild<QPushButton*>("OKBtn")->click();
            return Dialog.result();
        };
    };
    Prompt->ExpectDialog("TabRenameDlg", Rename("   "));
    Pager.RenameClick();
    EXPECT_EQ(Pager.GetCaption(0), "Query");
    Prompt->ExpectDialog("TabRenameDlg", Rename(" Cities & towns"));
    Pager.RenameClick();
    EXPECT_EQ(Pager.GetCaption(0), " Cities & towns");
    Pager.CloseClick();
    ASSERT_EQ(Form->pgcChild->count(), 1);
    EXPECT_EQ(Pager.GetCaption(0), "a&b.sql");
    // Where no tab lies, Close does nothing.
    Pager.TabMouseDown(QPoint(-5, -5));
    Pager.CloseClick();
    EXPECT_EQ(Form->pgcChild->count(), 1);

    // A file that cannot be read leaves no empty page behind; a plain error names it.
    Prompt->ExpectOpenFile("", Dir.File("missing.sql"));
    Prompt->ExpectError("");
    Form->actOpenSql->trigger();
    EXPECT_NE(Prompt->GetAsked().back().find("missing.sql"), std::string::npos)
        << Prompt->GetAsked().back();
    EXPECT_EQ(Form->pgcChild->count(), 1);
}

TEST_F(LoggedOnMainFormTest, AFaultInAHandlerIsReportedOnceAndTheWindowGoesOn) {
    ThrowInWizard = [] { throw EProgramFault("NewWizard Error"); };
    std::string Shown;
    ExpectTypeChoice("SelectDestFileTypeDlg", {"rgTargetFormat_1"});
    Prompt->ExpectDialog("ExceptionReportDlg", [&Shown](QDialog& Dialog) {
        Shown = Dialog.findChild<QPlainTextEdit*>("memMessage")->toPlainText().toStdString();
        Dialog.findChild<QPushButton*>("CancelBtn")->click();
        return Dialog.result();
    });
    Form->actTableToFile->trigger();
    EXPECT_EQ(Shown, "NewWizard Error");
    EXPECT_NE(TDebugHelper::GetLog().find("[error]\tNewWizard Error"), std::string::npos);
    // The error watch was cleared with the report: a later run's check offers nothing.
    EXPECT_FALSE(TExceptionStat::HasErrors());

    // The window goes on: the next action runs normally.
    ThrowInWizard = nullptr;
    ExpectTypeChoice("SelectDestFileTypeDlg", {"rgTargetFormat_1"});
    Form->actTableToFile->trigger();
    EXPECT_EQ(Calls.size(), 2u);
    EXPECT_EQ(Calls.back().DestType, "Txt");
    size_t Reports = 0;
    for (const std::string& Asked : Prompt->GetAsked())
        Reports += Asked == "dialog: ExceptionReportDlg";
    EXPECT_EQ(Reports, 1u);
}

// What a handler raises decides the box: a failure of what the user asked for (a file, a stop, the
// server's error, a refused setting) is a plain error naming it; only a fault of the program opens
// the error report. Either way the error watch is cleared, so a later run offers nothing.
TEST_F(LoggedOnMainFormTest, OnlyAFaultOfTheProgramOpensTheErrorReport) {
    struct TCase {
        const char* What;
        std::function<void()> Throw;
        /// "report", "error" or "" (nothing shown).
        const char* Shows;
    };
    const TCase Cases[] = {
        {"a file", [] { throw EInOutError("Cannot open file \"a.csv\"."); }, "error"},
        {"the server's error",
         [] { throw db::EDatabaseError("ORA-00942: table or view does not exist", "ORA-00942"); },
         "error"},
        {"a stop", [] { throw EStopRequested("Stopped by the user"); }, "error"},
        {"a refused setting", [] { throw EKestrova("The sheet \"S\" is already written."); },
         "error"},
        {"the silent abort", [] { throw EAbort(); }, ""},
        {"a broken invariant", [] { throw EProgramFault("no writer is set"); }, "report"},
        {"an index out of range", [] { throw std::out_of_range("vector::_M_range_check"); },
         "report"},
        {"out of memory", [] { throw std::bad_alloc(); }, "report"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.What);
        ThrowInWizard = Case.Throw;
        std::string Text;
        try {
            Case.Throw();
        } catch (const std::exception& Error) {
            Text = Error.what();
        }
        const size_t Before = Prompt->GetAsked().size();
        ExpectTypeChoice("SelectDestFileTypeDlg", {"rgTargetFormat_1"});
        if (std::string(Case.Shows) == "error")
            Prompt->ExpectError(Text);
        else if (std::string(Case.Shows) == "report")
            Prompt->ExpectDialog("ExceptionReportDlg", uitest::Click("CancelBtn"));
        Form->actTableToFile->trigger();
        EXPECT_TRUE(Prompt->IsDone());
        EXPECT_EQ(Prompt->GetAsked().size(), Before + (*Case.Shows ? 2u : 1u));
        EXPECT_FALSE(TExceptionStat::HasErrors());
    }
}

TEST_F(LoggedOnMainFormTest, ViewTableDataWantsASelectedTable) {
    Prompt->ExpectMessage("Please select a table or view.");
    Form->actViewTableDataExecute();
}

TEST(GetLoadSourceTypeTest, ReadsTheKindFromTheLoadSection) {
    testsupport::ScopedUserHome Home;
    TempDir Dir;
    struct Case {
        const char* Text;
        const char* Kind;
    };
    const Case Cases[] = {
        {"[Load]\nSourceType=CsvSet\n", "Txt"},
        {"[Load]\nSourceType=ExcelSet\n", "Excel"},
        {"[Load]\nExt=xlsx\n", "Excel"},
        {"[Load]\nSourceFile=/d/data.XLSX\n", "Excel"},
        {"[Load]\nDataFile=/d/a.json\n", "Json"},
        {"[Load]\nSourceType=Xml\nExt=json\n", "Xml"},
        {"[Load]\nSourceType=Rdf\n", "Rdf"},
        {"[Unload]\nSourceType=Json\n", "Txt"},
        {"[Load]\nSourceFile=/d/triples.rdf\n", "Rdf"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        const std::string File = Dir.File("t.ldr");
        WriteFile(File, Item.Text);
        EXPECT_EQ(GetLoadSourceType(File), Item.Kind);
    }
}

} // namespace
