// Guards the save-session and batch-file windows: saving a task through the window, the batch file
// that follows with the logon written into the session file (and what its run needs when the
// password is not saved), no backup of a new session, the name checks that keep a dialog open, and
// the main window's batch-file action.
#include "app/window/USessionSaveForm.h"

#include "ui/main/UMainForm.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/dialogs/USimpleBatchFileCreateDlg.h"
#include "ui/base/UTextViewerForm.h"

#include "app/USessionManager.h"
#include "app/UStartup.h"
#include "core/batch/UBatchFileCreateDlg.h"
#include "core/batch/UBatchFileCreator.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/session/UConvertSession.h"
#include "core/session/UTaskSession.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/ULogonBatchOptions.h"
#include "platform/text/Paths.h"
#include "support/USysInfo.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using testsupport::ReadFile;
using testsupport::TempDir;

namespace {

// Used by both the creator below and ExpectedScript, so the script under test and the expected one
// name the same program.
constexpr const char* Program = "/opt/kestrova/KestrovaCmd";

/// The program's creator, with a logon of its own instead of the application object's.
class TestBatchFileCreator : public TBatchFileCreator {
public:
    // Keeps a reference and no copy: the logon must outlive the creator, and a test that changes
    // the fixture's Logon later changes what the next dialog works with.
    explicit TestBatchFileCreator(TOracleDBLogonOption& Logon) : FLogon(Logon) {}
    // Makes the real window and hands it options filled here. Source and destination point to the
    // same logon, which is why the session file ends up with SCOTT in both [SourceDB] and
    // [TargetDB]. The options go to the dialog, while the logon stays with the fixture.
    std::unique_ptr<TBatchFileCreateDlg> NewBatchFileCreateDlg() override {
        std::unique_ptr<TBatchFileCreateDlg> Dialog = NewBatchFileCreateDlgWindow();
        auto Options = std::make_unique<TLogonBatchOptions>();
        Options->SourceLogonOption = &FLogon;
        Options->DestLogonOption = &FLogon;
        Options->ProgramFile = Program;
        Dialog->SetBatchOptions(std::move(Options));
        Dialog->SetSessionArgName(SessionArgName);
        return Dialog;
    }

private:
    TOracleDBLogonOption& FLogon;
};

// Wires a session manager to the test creator and to a logon with a saved password. The tests
// queue their answers in Prompt first and then call the manager or the creator, which opens the
// windows in turn.
class SessionSaveFormTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        InitializeModules();
        RegisterSessionSaveWindow();
        RegisterItemSetModelMakers(Factory);
        Manager = std::make_unique<TSessionManager>();
        Manager->SetBatchFileCreator(&Creator);
        // This registers a store that lives inside Manager, so TearDown has to unregister it
        // before Manager is destroyed.
        SetSavedTaskStore(&Manager->GetSavedTaskStore());
        Logon.Username = "SCOTT";
        Logon.Password = "tiger";
        Logon.SavePassword = true;
        Logon.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Logon.SetServerText("127.0.0.1:1521:ORCL");
    }
    // The store pointer is cleared first; the other way round it would point into a destroyed
    // manager for a moment.
    void TearDown() override {
        SetSavedTaskStore(nullptr);
        Manager.reset();
        uitest::WindowTest::TearDown();
    }

    // Sessions of this type are saved with the extension .uld, which the file names in the tests
    // rely on.
    std::unique_ptr<TConvertSession> NewUnloadSession() {
        auto Options = TConvertTypeOptions::CreateByConvertType("TableToSelectFile");
        Options->DestType = "Csv";
        return Factory.NewSession(std::move(Options));
    }

    /// The script the batch options write for these names.
    std::string ExpectedScript(const std::string& Session, const std::string& Log,
                               const std::string& Batch) {
        // No logon is given here, so the text carries no password notice and fits only runs with a
        // saved password. It comes from the same GetBatchFileText, so a match shows that the names
        // and the program arrived where they belong.
        TLogonBatchOptions Options;
        Options.ProgramFile = Program;
        Options.SessionFile = Session;
        Options.LogFile = Log;
        Options.BatchFile = Batch;
        return Options.GetBatchFileText();
    }

    TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    TOracleDBLogonOption Logon;
    // Declared after Logon because it binds to it, and before Manager, which holds a pointer to
    // it.
    TestBatchFileCreator Creator{Logon};
    std::unique_ptr<TSessionManager> Manager;
};

// One press of the batch button leads through four windows: the save dialog, the batch dialog, the
// message and the viewer. All are expected up front because SaveSession returns only when the last
// one has closed.
TEST_F(SessionSaveFormTest, SaveAndMakeBatchFileWritesTheSessionTheScriptAndTheLogons) {
    auto Session = NewUnloadSession();
    const std::string SessionFile = Dir.File("nightly.uld");
    // The handler runs later, inside SaveSession, so the locals it captures by reference must
    // still be alive then.
    Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle().toStdString(), "Save Session");
        // Qt takes a single ampersand in a button text as the mark of a shortcut key, so a visible
        // one is written twice.
        EXPECT_EQ(Dialog.findChild<QPushButton*>("BtnBatch")->text().toStdString(),
                  "Save && Make Batch File");
        // Typed without an extension; the next dialog must already show nightly.uld.
        Dialog.findChild<QLineEdit*>("edtSessionFile")
            ->setText(QString::fromStdString(Dir.File("nightly")));
        Dialog.findChild<QPushButton*>("BtnBatch")->click();
        return Dialog.result();
    });
    Prompt->ExpectDialog("SimpleBatchFileCreateDlg", [&](QDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle().toStdString(), "Create Batch File");
        EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtSessionFile")->text().toStdString(),
                  SessionFile);
        // Log and script names are derived from the session file by changing its extension:
        // nightly.uld gives nightly.log and nightly.sh in the same folder.
        EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtLogFile")->text().toStdString(),
                  Dir.File("nightly.log"));
        EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtBatchFile")->text().toStdString(),
                  Dir.File("nightly.sh"));
        Dialog.findChild<QPushButton*>("BtnOK")->click();
        return Dialog.result();
    });
    Prompt->ExpectMessage("File " + Dir.File("nightly.sh") + " Created.");
    const std::string Script =
        ExpectedScript(SessionFile, Dir.File("nightly.log"), Dir.File("nightly.sh"));
    Prompt->ExpectDialog("TextViewerForm", [&](QDialog& Dialog) {
        EXPECT_EQ(Dialog.windowTitle().toStdString(), Dir.File("nightly.sh"));
        std::string Shown =
            Dialog.findChild<QPlainTextEdit*>("memLog")->toPlainText().toStdString();
        std::string Expected = Script;
        // The text box does not keep carriage returns as the script has them, so they are dropped
        // on both sides. The file itself is compared in full further down.
        std::erase(Expected, '\r');
        std::erase(Shown, '\r');
        EXPECT_EQ(Shown, Expected);
        return int(QDialog::Rejected);
    });
    EXPECT_TRUE(Manager->SaveSession(*Session));

    EXPECT_EQ(Session->GetFileName(), SessionFile);
    const std::string Saved = ReadFile(SessionFile);
    EXPECT_NE(Saved.find("ConvertType=TableToSelectFile"), std::string::npos) << Saved;
    for (const char* Section : {"[SourceDB]", "[TargetDB]"}) {
        // Searching from the section's own position keeps a user name that stands before it from
        // counting.
        const size_t At = Saved.find(Section);
        ASSERT_NE(At, std::string::npos) << Section << "\n" << Saved;
        EXPECT_NE(Saved.find("SCOTT", At), std::string::npos) << Saved;
    }
    EXPECT_EQ(ReadFile(Dir.File("nightly.sh")), Script);
    // The search starts at 1 to pass the # of the shebang line at position 0; any further # would
    // be a comment.
    EXPECT_EQ(Script.find('#', 1), std::string::npos) << "a comment for a saved password";
    // Only the owner's execute bit is tested, since the other permission bits can vary with the
    // user's umask.
    EXPECT_EQ(std::filesystem::status(Dir.File("nightly.sh")).permissions() &
                  std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    // A new session had nothing to back up.
    EXPECT_FALSE(std::filesystem::exists(SessionFile + ".bak"));
}

TEST_F(SessionSaveFormTest, ABatchFileForALogonWithoutASavedPasswordSaysWhatItsRunNeeds) {
    // Creator refers to this very object, so the change reaches the batch dialog without any
    // further call.
    Logon.SavePassword = false;
    auto Session = NewUnloadSession();
    const std::string SessionFile = Dir.File("nightly.uld");
    // The same text must appear twice: as a message after the script is created, and as a comment
    // inside the script.
    const std::string Notice =
        "The logon password is not saved in the session file: the run needs it saved (log on "
        "with Save Password and make the batch file again) or the environment variable "
        "KESTROVA_ORACLE_PASSWORD set to it.";
    Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
        Dialog.findChild<QLineEdit*>("edtSessionFile")
            ->setText(QString::fromStdString(SessionFile));
        Dialog.findChild<QPushButton*>("BtnBatch")->click();
        return Dialog.result();
    });
    Prompt->ExpectDialog("SimpleBatchFileCreateDlg", uitest::Click("BtnOK"));
    Prompt->ExpectMessage("File " + Dir.File("nightly.sh") + " Created.");
    Prompt->ExpectMessage(Notice);
    Prompt->ExpectDialog("TextViewerForm", [](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(Manager->SaveSession(*Session));

    const std::string Script = ReadFile(Dir.File("nightly.sh"));
    // Searching backwards from position 0 can match only at the start, so 0 means the script
    // begins with the shebang, the notice on a single comment line, and then the cd. The folder
    // behind cd is left open.
    EXPECT_EQ(Script.rfind("#!/bin/sh\n# " + Notice + "\ncd ", 0), 0u) << Script;
    // Writing the logons into the file just saved must not count as replacing an older session.
    EXPECT_FALSE(std::filesystem::exists(SessionFile + ".bak"));

    // Saved again over the file it made, the session keeps its last content as the backup.
    const std::string Before = ReadFile(SessionFile);
    // Called on the session directly, with no dialog, so the backup is shown to come from saving
    // itself.
    Session->SaveToFile(SessionFile);
    EXPECT_EQ(ReadFile(SessionFile + ".bak"), Before);
}

// Covers both windows: a refused name leaves the dialog unaccepted, so the same handler can go on
// to correct it or cancel.
TEST_F(SessionSaveFormTest, RefusedNamesKeepTheDialogsOpenAndWriteNothing) {
    auto Session = NewUnloadSession();
    // An empty name is refused; a name without a folder goes into the product folder.
    Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
        auto* Box = Dialog.findChild<QLineEdit*>("edtSessionFile");
        // Blanks alone count as no name.
        Box->setText("  ");
        Dialog.findChild<QPushButton*>("BtnSave")->click();
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        // Three changes are expected in one name: the blank becomes an underscore, .uld is added,
        // and the product folder goes in front, giving my_task.uld there.
        Box->setText("my task");
        Dialog.findChild<QPushButton*>("BtnSave")->click();
        return Dialog.result();
    });
    Prompt->ExpectMessage("Please choose/enter Sessoin file.");
    EXPECT_TRUE(Manager->SaveSession(*Session));
    EXPECT_EQ(Session->GetFileName(), ProductDataFolder("Kestrova") + "my_task.uld");

    // The batch dialog with an empty log box says so and writes neither file nor logons.
    Prompt->ExpectDialog("SimpleBatchFileCreateDlg", [&](QDialog& Dialog) {
        Dialog.findChild<QLineEdit*>("edtLogFile")->clear();
        Dialog.findChild<QPushButton*>("BtnOK")->click();
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        // The refused dialog is still open, so it has to be cancelled; that is what makes
        // ExecuteForSessionFile return false.
        Dialog.findChild<QPushButton*>("BtnCancel")->click();
        return Dialog.result();
    });
    Prompt->ExpectMessage("Please enter log file name.");
    EXPECT_FALSE(Creator.ExecuteForSessionFile(Session->GetFileName()));
    EXPECT_FALSE(std::filesystem::exists(ProductDataFolder("Kestrova") + "my_task.sh"));
    // The session was saved with the plain save button, and only a completed batch dialog adds the
    // logon sections.
    EXPECT_EQ(ReadFile(Session->GetFileName()).find("[SourceDB]"), std::string::npos);
}

// Issue 105: a name typed with an extension no task kind has ("tf.ulm") was saved as it stood,
// and the command line then refused the file. The dialog gives the kind's extension to any name
// that lacks one of the kind's, and keeps one in any letter case.
TEST_F(SessionSaveFormTest, ATypedNameGetsTheExtensionOfTheTasksKind) {
    struct Case {
        const char* Typed;
        const char* Saved;
    };
    // An extension is added behind the typed name and never replaces part of it: tf.ulm becomes
    // tf.ulm.uld. Names that already end in uld, in whatever case, stay exactly as typed.
    const Case Cases[] = {
        {"tf.ulm", "tf.ulm.uld"}, {"tf.ULD", "tf.ULD"}, {"plain", "plain.uld"},
        {"tf.ldr", "tf.ldr.uld"}, {"tf.Uld", "tf.Uld"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Typed);
        // A new session for each case, so that no file name from the case before carries over.
        auto Session = NewUnloadSession();
        Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
            Dialog.findChild<QLineEdit*>("edtSessionFile")
                ->setText(QString::fromStdString(Dir.File(Item.Typed)));
            Dialog.findChild<QPushButton*>("BtnSave")->click();
            // Read after the click: the dialog writes the completed name back into its box, and
            // the session must get the same one.
            EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtSessionFile")->text().toStdString(),
                      Dir.File(Item.Saved));
            return Dialog.result();
        });
        ASSERT_TRUE(Manager->SaveSession(*Session));
        EXPECT_EQ(Session->GetFileName(), Dir.File(Item.Saved));
        EXPECT_TRUE(Factory.IsSessionFileExt(Session->GetFileName()));
        // The way back, as needed when the file is opened by its name alone: the extension must
        // lead to the task type again, for .ULD and .Uld as well.
        EXPECT_EQ(Factory.GetConvertTypeByExt(ExtractFileExt(Session->GetFileName())),
                  "TableToSelectFile");
    }
}

TEST_F(SessionSaveFormTest, TheBatchFileDialogOpensAnExistingSessionAndSavesTheOthers) {
    auto Session = NewUnloadSession();
    const std::string SessionFile = Dir.File("nightly.uld");
    Session->SaveToFile(SessionFile);
    // Asked with no session, as the main window's action does: "..." opens the session (no
    // question about replacing it), the other names come from save questions, and an empty
    // session name is told.
    std::vector<std::string> Saved = {Dir.File("typed.log"), Dir.File("typed.sh")};
    // The asker is shared by the whole program and this one refers to the local Saved, so the
    // previous one is put back before the test ends.
    TSaveFileAsker Previous = SetSaveFileAsker([&](const TFileQuestion&) {
        std::string Next = Saved.front();
        Saved.erase(Saved.begin());
        return Next;
    });
    Prompt->ExpectDialog("SimpleBatchFileCreateDlg", [&](QDialog& Dialog) {
        auto& SessionBox = *Dialog.findChild<QLineEdit*>("edtSessionFile");
        auto& LogBox = *Dialog.findChild<QLineEdit*>("edtLogFile");
        // The boxes are read-only for typing, which leaves the buttons as the user's way to set a
        // name. The test can still change them, because setText is not bound by that.
        for (const char* Name : {"edtSessionFile", "edtLogFile", "edtBatchFile"})
            EXPECT_TRUE(Dialog.findChild<QLineEdit*>(Name)->isReadOnly()) << Name;
        Dialog.findChild<QToolButton*>("btnSessionFile")->click();
        EXPECT_EQ(SessionBox.text().toStdString(), SessionFile);
        EXPECT_EQ(LogBox.text().toStdString(), Dir.File("nightly.log"));
        // Kept so that the name can be restored after the refusal without a second open question.
        const QString Chosen = SessionBox.text();
        SessionBox.clear();
        Dialog.findChild<QPushButton*>("BtnOK")->click();
        EXPECT_NE(Dialog.result(), QDialog::Accepted);
        SessionBox.setText(Chosen);
        // Replaces the suggested nightly.log by typed.log; the script name is replaced the same
        // way, and the final script must carry both.
        Dialog.findChild<QToolButton*>("btnLogFile")->click();
        Dialog.findChild<QToolButton*>("btnBatchFile")->click();
        Dialog.findChild<QPushButton*>("BtnOK")->click();
        return Dialog.result();
    });
    Prompt->ExpectOpenFile("", SessionFile);
    Prompt->ExpectMessage("Please enter sessoin file name.");
    Prompt->ExpectMessage("File " + Dir.File("typed.sh") + " Created.");
    Prompt->ExpectDialog("TextViewerForm", [](QDialog&) { return int(QDialog::Rejected); });
    EXPECT_TRUE(Creator.Execute());
    EXPECT_EQ(ReadFile(Dir.File("typed.sh")),
              ExpectedScript(SessionFile, Dir.File("typed.log"), Dir.File("typed.sh")));
    SetSaveFileAsker(std::move(Previous));
    // The open question offers every kind of session, by a filter the file dialog shows whole.
    std::string Filter;
    for (const std::string& Asked : Prompt->GetAsked())
        if (Asked.rfind("open file: ", 0) == 0)
            Filter = Asked.substr(11);
    const std::string Shown = QtFileFilter(Filter);
    // Empty brackets would mean a filter entry shown without its patterns.
    EXPECT_EQ(Shown.find("()"), std::string::npos) << Shown;
    for (const TSessionFileExt& Known : KnownSessionFileExts())
        EXPECT_NE(Shown.find("*" + Known.Ext), std::string::npos) << Shown;
}

TEST_F(SessionSaveFormTest, ASecondTaskUnderTheOfferedNameIsSavedOnlyAfterYes) {
    auto First = NewUnloadSession();
    // The offered name is made of the convert type and this item name, giving
    // TableToSelectFile_NOTES.uld.
    First->GetSourceSetOptions().GetSourceOptions().ItemName = "NOTES";
    const std::string FileName = ProductDataFolder("Kestrova") + "TableToSelectFile_NOTES.uld";
    // The first task takes the offered name, with its batch file.
    Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
        // The box shows the bare name with no folder; the saved file then lands in the product
        // folder.
        EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtSessionFile")->text().toStdString(),
                  "TableToSelectFile_NOTES.uld");
        Dialog.findChild<QPushButton*>("BtnBatch")->click();
        return Dialog.result();
    });
    Prompt->ExpectDialog("SimpleBatchFileCreateDlg", uitest::Click("BtnOK"));
    Prompt->ExpectMessage("");
    Prompt->ExpectDialog("TextViewerForm", [](QDialog&) { return int(QDialog::Rejected); });
    ASSERT_TRUE(Manager->SaveSession(*First));
    ASSERT_EQ(First->GetFileName(), FileName);
    // Kept as the reference for the refusals below: after each No the file must still hold exactly
    // this text.
    const std::string FirstTask = ReadFile(FileName);
    ASSERT_NE(FirstTask.find("DestType=Csv"), std::string::npos) << FirstTask;

    // The second, an Excel unload of the same table, is offered the same name: each button asks,
    // No keeps the dialog open and the first task's file as it was.
    auto Options = TConvertTypeOptions::CreateByConvertType("TableToSelectFile");
    // The destination is not part of the offered name, so both tasks collide on it. It also tells
    // later which of the two the file holds.
    Options->DestType = "Excel";
    auto Second = Factory.NewSession(std::move(Options));
    Second->GetSourceSetOptions().GetSourceOptions().ItemName = "NOTES";
    // Taken from the dialog's own function, so the test follows its wording and checks that it
    // names the right file.
    const std::string Question = TSessionSaveDlg::ReplaceQuestion(FileName);
    for (const char* Button : {"BtnSave", "BtnBatch"}) {
        SCOPED_TRACE(Button);
        Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
            EXPECT_EQ(Dialog.findChild<QLineEdit*>("edtSessionFile")->text().toStdString(),
                      "TableToSelectFile_NOTES.uld");
            Dialog.findChild<QPushButton*>(Button)->click();
            EXPECT_NE(Dialog.result(), QDialog::Accepted);
            // After No the dialog stays open, so the handler leaves through Cancel and SaveSession
            // returns false.
            Dialog.findChild<QPushButton*>("BtnCancel")->click();
            return Dialog.result();
        });
        Prompt->ExpectYesNo("Confirm", Question, TYesNoAnswer::No);
        EXPECT_FALSE(Manager->SaveSession(*Second));
        EXPECT_EQ(ReadFile(FileName), FirstTask);
        // A refused save must not give the session a file name, or the next round would treat the
        // file as the session's own and ask nothing.
        EXPECT_TRUE(Second->GetFileName().empty());
    }
    // Yes replaces it, as the user chose.
    Prompt->ExpectDialog("SessionSaveDlg", uitest::Click("BtnSave"));
    Prompt->ExpectYesNo("Confirm", Question, TYesNoAnswer::Yes);
    EXPECT_TRUE(Manager->SaveSession(*Second));
    EXPECT_NE(ReadFile(FileName).find("DestType=Excel"), std::string::npos);

    // A file chosen through "..." was asked about by the file dialog: no second question. Saving
    // a task over its own file asks nothing either.
    TSaveFileAsker Previous = SetSaveFileAsker([&](const TFileQuestion&) { return FileName; });
    Prompt->ExpectDialog("SessionSaveDlg", [&](QDialog& Dialog) {
        // Emptied first, so that the name can only come from the browse button.
        Dialog.findChild<QLineEdit*>("edtSessionFile")->clear();
        Dialog.findChild<QToolButton*>("btnBrowse")->click();
        Dialog.findChild<QPushButton*>("BtnSave")->click();
        return Dialog.result();
    });
    EXPECT_TRUE(Manager->SaveSession(*First));
    SetSaveFileAsker(std::move(Previous));
    // No yes/no answer is queued: First already has this file name, so saving over it raises no
    // question.
    Prompt->ExpectDialog("SessionSaveDlg", uitest::Click("BtnSave"));
    EXPECT_TRUE(Manager->SaveSession(*First));
    // First was saved last, so its Csv destination has taken the place of the Excel one.
    EXPECT_NE(ReadFile(FileName).find("DestType=Csv"), std::string::npos);
}

TEST_F(SessionSaveFormTest, MainWindowActionOpensTheBatchFileDialog) {
    // The main window uses the program-wide creator. It is swapped for the fixture's and restored
    // at the end, because Creator is gone once the test is over.
    TBatchFileCreator* Previous = GetBatchFileCreator();
    SetBatchFileCreator(&Creator);
    TMainForm Form(nullptr);
    Prompt->ExpectDialog("SimpleBatchFileCreateDlg", [](QDialog& Dialog) {
        // The action passes no session, so the dialog starts with an empty session box.
        EXPECT_TRUE(Dialog.findChild<QLineEdit*>("edtSessionFile")->text().isEmpty());
        Dialog.findChild<QPushButton*>("BtnCancel")->click();
        return Dialog.result();
    });
    Form.actCreateBatchFileExecute();
    SetBatchFileCreator(Previous);
}

} // namespace
