// Guards saving a task: the name rules of the save dialog, the save itself with the saved-task
// list, and the batch-file dialog that may follow.
#include "app/USessionManager.h"

#include "app/UStartup.h"
#include "core/batch/UBatchFileCreateDlg.h"
#include "core/batch/UBatchFileCreator.h"
#include "core/session/UConvertSession.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "support/UMRUListFileStore.h"
#include "app/USessionSaveDlg.h"
#include "app/USessionSaver.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/USourceOptions.h"
#include "support/USysInfo.h"
#include "core/session/UTaskSession.h"
#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// The save dialog without a window: "shows" itself by confirming the name set beforehand.
class TestSaveDialog : public TSessionSaveDlg {
public:
    // The manager creates the dialog itself through the registered maker, so a test never holds
    // the instance. Static members carry the answers in and the observations out; they outlive a
    // test, so the fixture resets the answers before each one.
    static inline std::string NextName;
    static inline bool NextBatch = false;
    static inline std::string SeenDescription;
    static inline std::string SeenFileName;
    /// The answer to "Replace it?", and the files it was asked about.
    static inline bool ReplaceAnswer = false;
    static inline std::vector<std::string> AskedToReplace;

    // The name is recorded before the answer is given, so a declined question shows up in the list
    // as well.
    bool ConfirmReplace(const std::string& Name) override {
        AskedToReplace.push_back(Name);
        return ReplaceAnswer;
    }

    // Stands in for the user: notes what the dialog was offered, types NextName over it and
    // presses the save button. An empty NextName plays the cancel button.
    bool Execute() override {
        // Both values are taken before FileName is overwritten; afterwards the offered name would
        // be lost.
        SeenDescription = Description;
        SeenFileName = FileName;
        FileName = NextName;
        std::string Error;
        // With an empty name Validate() is not called at all, so a cancel asks no question and
        // probes no file. Otherwise Validate() may complete FileName and call ConfirmReplace().
        Confirmed = !NextName.empty() && Validate(Error);
        // A batch file is requested only along with a confirmed save, whatever NextBatch says.
        MakeBatchFile = Confirmed && NextBatch;
        return Confirmed;
    }
};

/// Registers the test dialog for one test.
class ScopedSaveDialog {
public:
    ScopedSaveDialog()
        : Previous_(SetSessionSaveDlgMaker([] { return std::make_unique<TestSaveDialog>(); })) {}
    // Puts back the maker that the constructor received from the setter, even if the test has
    // registered another one or none in between.
    ~ScopedSaveDialog() { SetSessionSaveDlgMaker(std::move(Previous_)); }

private:
    TSessionSaveDlgMaker Previous_;
};

/// A TBatchFileCreator whose dialog step is recorded instead of shown.
class RecordingCreator : public TBatchFileCreator {
public:
    // Only declared here, because the body needs the complete RecordingDialog, which in turn
    // refers to this class.
    std::unique_ptr<TBatchFileCreateDlg> NewBatchFileCreateDlg() override;
    std::vector<std::string> Presets;
};

class RecordingDialog : public TBatchFileCreateDlg {
public:
    explicit RecordingDialog(RecordingCreator& Creator) : Creator_(Creator) {}
    void UpdateFilters() override {}
    bool Execute() override {
        // The text is read when the dialog is executed, so it is what was filled in beforehand.
        // Returning true plays a user who confirms.
        Creator_.Presets.push_back(SessionFileText);
        return true;
    }

private:
    // Only a reference: the creator must outlive each dialog it hands out.
    RecordingCreator& Creator_;
};

std::unique_ptr<TBatchFileCreateDlg> RecordingCreator::NewBatchFileCreateDlg() {
    return std::make_unique<RecordingDialog>(*this);
}

class SessionManagerTest : public ::testing::Test {
protected:
    SessionManagerTest() {
        InitializeModules();
        RegisterItemSetModelMakers(Factory);
        // These values are static and would otherwise carry over from the previous test. The
        // starting state is a user who cancels, wants no batch file and declines to replace.
        TestSaveDialog::NextName.clear();
        TestSaveDialog::NextBatch = false;
        TestSaveDialog::ReplaceAnswer = false;
        TestSaveDialog::AskedToReplace.clear();
        Manager.SetBatchFileCreator(&Creator);
        // The registered store belongs to Manager, so the destructor has to unregister it before
        // Manager goes.
        SetSavedTaskStore(&Manager.GetSavedTaskStore());
    }
    ~SessionManagerTest() override { SetSavedTaskStore(nullptr); }

    /// A "Table To File" session writing a CSV file, of the product's factory, not saved yet.
    std::unique_ptr<TConvertSession> NewUnloadSession() {
        // The destination type is set while the options are still at hand; the next step moves
        // them into the session.
        auto Options = TConvertTypeOptions::CreateByConvertType("TableToSelectFile");
        Options->DestType = "Csv";
        return Factory.NewSession(std::move(Options));
    }

    // Members are built in this order and destroyed in reverse, so the home folder is in place
    // before Manager and the others exist and is given back after they are gone.
    ScopedUserHome Home;
    TempDir Dir;
    TKestrovaSessionObjectFactory Factory;
    TSessionManager Manager;
    RecordingCreator Creator;
    // Declared last, so the test dialog is unregistered before Manager and the other members are
    // destroyed.
    ScopedSaveDialog SaveDialog;
};

// Calls Validate() directly, without a manager or a session, to check how a typed name is
// completed, refused and probed.
TEST_F(SessionManagerTest, SaveDialogNameRules) {
    // The folder ends with its separator, since the expected names are appended to it directly.
    const std::string Folder = ProductDataFolder("Kestrova");
    WriteFile(Dir.File("kept.uld"), "[Unload]\nkept=1\n");
    // The user agrees to replace kept.uld (the question itself: ReplacingAnotherFileAsksFirst).
    TestSaveDialog::ReplaceAnswer = true;
    struct Case {
        std::string Typed;
        std::string FileName; // empty: refused
        std::string Error;
    };
    // A bare name goes into the product folder with its space turned into an underscore ("my task"
    // gives "my_task.uld"), while a typed path keeps the space. Blanks alone count as no name. The
    // last case fails because its folder does not exist, and its message quotes the name with the
    // extension already added.
    const Case Cases[] = {
        {"my task", Folder + "my_task.uld", ""},
        {Dir.File("my task"), Dir.File("my task.uld"), ""},
        // Issue 105: a name of an extension no task kind has was kept, and the command line
        // then refused the file: the kind's extension is added, and one of the kind's is kept
        // in any letter case.
        {Dir.File("daily.txt"), Dir.File("daily.txt.uld"), ""},
        {Dir.File("tf.ulm"), Dir.File("tf.ulm.uld"), ""},
        {Dir.File("tf.ldr"), Dir.File("tf.ldr.uld"), ""},
        {Dir.File("upper.ULD"), Dir.File("upper.ULD"), ""},
        {Dir.File("kept.uld"), Dir.File("kept.uld"), ""},
        {" \t", "", "Please choose/enter Sessoin file."},
        {Dir.File("no/such/folder/x"), "",
         "Can not create Session file \"" + Dir.File("no/such/folder/x.uld") +
             "\": No such file or directory, please select another file."},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Typed);
        TestSaveDialog Dialog;
        Dialog.DefaultExt = "uld";
        Dialog.FileName = Item.Typed;
        std::string Error;
        // An empty Error in the table means that the name is accepted, so one field decides both
        // the expected result and the expected text.
        EXPECT_EQ(Dialog.Validate(Error), Item.Error.empty());
        EXPECT_EQ(Error, Item.Error);
        if (Item.Error.empty()) {
            // Validate() writes the completed name back into FileName, which is what a caller then
            // saves under.
            EXPECT_EQ(Dialog.FileName, Item.FileName);
            // No session is saved here, so a file that was not there before can only come from the
            // probe in Validate().
            EXPECT_TRUE(std::filesystem::exists(Item.FileName));
        }
    }
    // The probe never empties a file that exists.
    EXPECT_EQ(ReadFile(Dir.File("kept.uld")), "[Unload]\nkept=1\n");
}

// Covers when the question is asked: for an existing file that is not the task's own. OwnFileName
// names the file the task already has, and empty stands for a task not saved yet.
TEST_F(SessionManagerTest, ReplacingAnotherFileAsksFirst) {
    WriteFile(Dir.File("other.uld"), "[Unload]\nother=1\n");
    WriteFile(Dir.File("own.uld"), "[Unload]\nown=1\n");
    struct Case {
        std::string Typed;
        std::string Own;
        bool Answer;
        bool Asked;
        bool Passes;
    };
    // The second case shows that the extension is added before the check: "other" leads to the
    // question about other.uld. The sixth spells the task's own file with "/./" and must still be
    // recognised, so comparing the plain texts would not do. The last names a file that does not
    // exist, so there is nothing to ask.
    const Case Cases[] = {
        {Dir.File("other.uld"), "", false, true, false},
        {Dir.File("other"), "", false, true, false},
        {Dir.File("other.uld"), "", true, true, true},
        {Dir.File("other.uld"), Dir.File("own.uld"), false, true, false},
        {Dir.File("own.uld"), Dir.File("own.uld"), false, false, true},
        {Dir.Path().string() + "/./own.uld", Dir.File("own.uld"), false, false, true},
        {Dir.File("new.uld"), Dir.File("own.uld"), false, false, true},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Typed + " own " + Item.Own + (Item.Answer ? " Yes" : " No"));
        TestSaveDialog Dialog;
        Dialog.DefaultExt = "uld";
        Dialog.FileName = Item.Typed;
        Dialog.OwnFileName = Item.Own;
        TestSaveDialog::ReplaceAnswer = Item.Answer;
        // Cleared in each round, or the questions of earlier cases would be counted again.
        TestSaveDialog::AskedToReplace.clear();
        std::string Error;
        EXPECT_EQ(Dialog.Validate(Error), Item.Passes);
        EXPECT_EQ(Error, "") << "a declined replace is the user's answer, not a fault";
        EXPECT_EQ(TestSaveDialog::AskedToReplace,
                  Item.Asked ? std::vector<std::string>{Dir.File("other.uld")}
                             : std::vector<std::string>{});
    }
    // One case agreed to the replacement, yet the content is unchanged: Validate() only asks, and
    // writing is left to the save.
    EXPECT_EQ(ReadFile(Dir.File("other.uld")), "[Unload]\nother=1\n");
}

TEST_F(SessionManagerTest, ASecondTaskUnderTheOfferedNameAsksBeforeReplacingTheFirst) {
    // A CSV and then an Excel unload of one table are offered the same name.
    auto First = NewUnloadSession();
    First->GetSourceSetOptions().GetSourceOptions().ItemName = "NOTES";
    // The proposal is a bare file name, as if the user had accepted the offered text unchanged.
    TestSaveDialog::NextName = TSessionSaver::ProposedFileName(*First);
    TestSaveDialog::NextBatch = true;
    ASSERT_TRUE(Manager.SaveSession(*First));
    const std::string FileName = First->GetFileName();
    EXPECT_EQ(FileName, ProductDataFolder("Kestrova") + "TableToSelectFile_NOTES.uld");
    // Kept to tell later whether the file still holds the first task or already the second.
    const std::string FirstTask = ReadFile(FileName);
    EXPECT_TRUE(TestSaveDialog::AskedToReplace.empty());

    auto Options = TConvertTypeOptions::CreateByConvertType("TableToSelectFile");
    // Only the destination type differs. It is not part of the proposed name, so both tasks end up
    // with the same one.
    Options->DestType = "Excel";
    auto Second = Factory.NewSession(std::move(Options));
    Second->GetSourceSetOptions().GetSourceOptions().ItemName = "NOTES";
    TestSaveDialog::NextName = TSessionSaver::ProposedFileName(*Second);
    EXPECT_EQ(TestSaveDialog::NextName, "TableToSelectFile_NOTES.uld");
    TestSaveDialog::NextBatch = false;
    // Declined: nothing saved, the first task's file as it was.
    EXPECT_FALSE(Manager.SaveSession(*Second));
    // The question names the full path in the product folder, although only the bare name was
    // typed.
    EXPECT_EQ(TestSaveDialog::AskedToReplace, std::vector<std::string>{FileName});
    EXPECT_EQ(ReadFile(FileName), FirstTask);
    // A declined save must not give the session a file name; otherwise the next save would take
    // the first task's file for its own and not ask.
    EXPECT_TRUE(Second->GetFileName().empty());
    // Agreed: replaced, as the user asked.
    TestSaveDialog::ReplaceAnswer = true;
    EXPECT_TRUE(Manager.SaveSession(*Second));
    EXPECT_EQ(Second->GetFileName(), FileName);
    // The contents differ because the second task has another destination type.
    EXPECT_NE(ReadFile(FileName), FirstTask);
    // The first task saved again over its own file asks nothing.
    TestSaveDialog::AskedToReplace.clear();
    // The session is still bound to this file, even though the second task has replaced its
    // content. ReplaceAnswer is still true, so the successful save alone proves nothing; the empty
    // list shows that no question came.
    TestSaveDialog::NextName = FileName;
    EXPECT_TRUE(Manager.SaveSession(*First));
    EXPECT_TRUE(TestSaveDialog::AskedToReplace.empty());
}

TEST_F(SessionManagerTest, SaveWritesTheSessionAndRecordsItOnce) {
    auto Session = NewUnloadSession();
    TestSaveDialog::NextName = Dir.File("daily");
    EXPECT_TRUE(Manager.SaveSession(*Session));
    EXPECT_EQ(Session->GetFileName(), Dir.File("daily.uld"));
    EXPECT_NE(ReadFile(Dir.File("daily.uld")).find("ConvertType=TableToSelectFile"),
              std::string::npos);
    EXPECT_EQ(TestSaveDialog::SeenDescription,
              TSessionSaver::SaveDescription(Session->GetDescription()));
    // Saved again under the same name: still one entry.
    TestSaveDialog::NextName = Dir.File("daily.uld");
    EXPECT_TRUE(Manager.SaveSession(*Session));
    // On the second save the dialog is offered the session's own file instead of a proposal.
    EXPECT_EQ(TestSaveDialog::SeenFileName, Dir.File("daily.uld"));
    // A second store reads the list back from disk, so the check covers what was written and not
    // just what Manager holds in memory.
    TMRUListFileStore Reloaded(TSessionManager::SavedTaskFileName(), 5);
    EXPECT_EQ(Reloaded.Lines(), std::vector<std::string>{Dir.File("daily.uld")});
    EXPECT_TRUE(Creator.Presets.empty());
    // Cancelled, while its file is there: not saved (the wizard stays open on it).
    TestSaveDialog::NextName.clear();
    // The result is false even though the file from the earlier saves exists: it tells about this
    // save, not about the file.
    EXPECT_FALSE(Manager.SaveSession(*Session));
}

TEST_F(SessionManagerTest, ANewSessionIsOfferedANameAfterItsKindAndItem) {
    struct Case {
        std::string Item;
        std::string Proposed;
    };
    // Only the part after the last slash or backslash is used, and dots, blanks and the characters
    // ":", "*" and "?" each become one underscore. So "a:b*c?.txt" gives "a_b_c__txt", with two
    // underscores for "?" and ".". Without an item the kind stands alone.
    const Case Cases[] = {
        {"", "TableToSelectFile.uld"},
        {"SCOTT.EMP", "TableToSelectFile_SCOTT_EMP.uld"},
        {"/data/in/my people.csv", "TableToSelectFile_my_people_csv.uld"},
        {"C:\\in\\a:b*c?.txt", "TableToSelectFile_a_b_c__txt.uld"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Item);
        auto Session = NewUnloadSession();
        Session->GetSourceSetOptions().GetSourceOptions().ItemName = Item.Item;
        // NextName is empty, so each save is cancelled; the dialog has noted the offered name by
        // then, and no file is left for the next case.
        EXPECT_FALSE(Manager.SaveSession(*Session)) << "cancelled";
        EXPECT_EQ(TestSaveDialog::SeenFileName, Item.Proposed);
    }
    // A session with its file is offered that file; the proposal goes into the product folder.
    auto Session = NewUnloadSession();
    Session->GetSourceSetOptions().GetSourceOptions().ItemName = "EMP";
    TestSaveDialog::NextName = TSessionSaver::ProposedFileName(*Session);
    EXPECT_TRUE(Manager.SaveSession(*Session));
    EXPECT_EQ(Session->GetFileName(), ProductDataFolder("Kestrova") + "TableToSelectFile_EMP.uld");
    // Once saved, the session proposes its full path and no longer a name built from kind and
    // item.
    EXPECT_EQ(TSessionSaver::ProposedFileName(*Session), Session->GetFileName());
}

TEST_F(SessionManagerTest, ASetOfFilesIsProposedUnderItsFirstFilesName) {
    // The set has read its last file (its current item), as after a run or a preview.
    const std::string In = Dir.File("in");
    std::filesystem::create_directories(In);
    for (const char* Name : {"a.csv", "b.csv", "c.csv"})
        WriteFile(In + "/" + Name, "ID\n1\n");
    auto Options = TConvertTypeOptions::CreateByConvertType("CsvSetToTable");
    auto Session = Factory.NewSession(std::move(Options));
    // The casts are to references, so an unexpected options type throws and fails the test instead
    // of yielding a null pointer.
    auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
    auto& Folder = dynamic_cast<TFolderChoiceOptions&>(Set.GetChoiceOptions());
    Folder.DataFolder = In;
    Folder.Filter = "*.csv";
    // Called once folder and mask are both set; the item count checked next depends on them.
    Folder.AfterLoad();
    ASSERT_EQ(Set.GetItemCount(), 3);
    // Items count from zero, so 2 selects c.csv. A proposal built from the current item would then
    // end in "_c".
    Set.SelectItem(2);
    ASSERT_EQ(Set.GetSourceOptions().ItemName, "c");
    // The item name of a file in a set has no extension, so the result is "_a" and not "_a_csv".
    // This load task gets the extension "ldm" where the unload tasks above get "uld".
    EXPECT_EQ(TSessionSaver::ProposedFileName(*Session), "CsvSetToTable_a.ldm");
}

TEST_F(SessionManagerTest, BatchButtonOpensTheBatchDialogForTheSavedFile) {
    auto Session = NewUnloadSession();
    TestSaveDialog::NextName = Dir.File("nightly");
    TestSaveDialog::NextBatch = true;
    EXPECT_TRUE(Manager.SaveSession(*Session));
    // The batch dialog receives the completed name with its extension, not the "nightly" that was
    // typed.
    EXPECT_EQ(Creator.Presets, std::vector<std::string>{Dir.File("nightly.uld")});
}

TEST_F(SessionManagerTest, CancelledSaveReportsWhetherTheOldFileExists) {
    auto Session = NewUnloadSession();
    // NextName is still empty from the fixture, which means cancel. The session has never been
    // saved, so there is no earlier file either.
    EXPECT_FALSE(Manager.SaveSession(*Session));
    EXPECT_TRUE(Session->GetFileName().empty());
    EXPECT_TRUE(Creator.Presets.empty());
}

TEST_F(SessionManagerTest, WithoutWindowLayerThereIsNoSaveDialog) {
    auto Session = NewUnloadSession();
    // An empty maker replaces the test dialog for this test; the destructor of SaveDialog still
    // restores the one registered before the fixture.
    SetSessionSaveDlgMaker({});
    try {
        Manager.SaveSession(*Session);
        // Reached only when SaveSession() returns normally, so a silent result, true or false,
        // fails the test too.
        FAIL() << "saved without a dialog";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "No session save dialog is available.");
    }
}

} // namespace
