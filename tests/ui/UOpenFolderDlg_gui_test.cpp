// Guards the folder page of the many-file tasks offscreen: the masks each set kind offers, files
// found by mask and recursion, every check before Next, the options it stores; and, against the
// stand-in, a Files To Table task built through the wizard, run (rows, file-name column, moved
// files), reopened and saved unchanged.
#include "ui/pages/source/UOpenFolderDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/pages/source/UOpenTxtDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/pages/dest/USetTableDlg.h"
#include "ui/pages/task/USummaryDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "files/UFilesRegistration.h"
#include "files/UFolderScanner.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using uitest::FileTaskOptions;

// Fixture that drives the folder page without a wizard around it. Each test gets its own small
// tree of files below Dir, and NewPage builds a page on Session, making that session only when
// there is none yet. A test that wants a fresh start must therefore reset Session first, and one
// that wants a stored task puts its own session there.
class FolderPageTest : public uitest::WindowTest {
protected:
    void SetUp() override {
        uitest::WindowTest::SetUp();
        // The file layer and both sets of makers are registered before any test body runs, because
        // NewPage asks this Factory for sessions and pages straight away.
        RegisterFilesLayer();
        RegisterItemSetModelMakers(Factory);
        RegisterWizardPageMakers(Factory);
        // Making data/sub creates data on the way, so the parent needs no call of its own.
        std::filesystem::create_directories(Dir.File("data/sub"));
        std::filesystem::create_directories(Dir.File("done"));
        // Name order: the empty file comes first but is never the first file shown.
        WriteFile(Dir.File("data/0empty.csv"), "");
        WriteFile(Dir.File("data/a.csv"), "id,name\r\n1,pen\r\n");
        WriteFile(Dir.File("data/b.txt"), "id,name\r\n2,ink\r\n");
        // The upper-case extension is on purpose: this file shows whether a mask minds letter
        // case, so the counts in the tests depend on its spelling.
        WriteFile(Dir.File("data/c.CSV"), "id,name\r\n3,cap\r\n");
        // The one file below a subfolder; it is found only when the search is recursive.
        WriteFile(Dir.File("data/sub/d.csv"), "id,name\r\n4,nib\r\n");
    }

    /// The page the factory makes for the set kind, entered as a wizard's first page.
    std::unique_ptr<TOpenFolderDlg> NewPage(const std::string& ConvertType, bool FromFile = false) {
        // An existing Session is kept, whatever ConvertType says, so the caller must see that the
        // two agree. The new session receives a copy of the options because the originals are
        // still needed to pick the page below.
        auto Options = FileTaskOptions(ConvertType);
        if (!Session)
            Session = Factory.NewSession(TConvertTypeOptions::CreateCopy(*Options));
        auto Page = uitest::PartAs<TOpenFolderDlg>(Factory.NewSourceSetDlg(*Options));
        if (!Page)
            return nullptr;
        // Stands in for the wizard's own step forward: it saves the page and counts the call.
        // NextCount therefore stays at 0 when the page's checks hold the user back, which is how
        // the tests tell a refusal from a pass.
        Page->OnNext = [this](TWizardDlg& Sender) {
            Sender.SavePage();
            ++NextCount;
        };
        uitest::EnterFirstPage(*Page, *Session, FromFile);
        return Page;
    }
    static void SetFolder(TOpenFolderDlg& Page, const std::string& Folder) {
        Page.edtDataFolder->setText(QString::fromStdString(Folder));
    }
    // Reads the folder choice back out of the session, not out of the page's controls, so a test
    // sees what was really stored. Both casts are to references: a wrong type throws std::bad_cast
    // instead of giving a null pointer. Session must exist, so call it after NewPage.
    TFolderChoiceOptions& Choice() {
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        return dynamic_cast<TFolderChoiceOptions&>(Set.GetChoiceOptions());
    }

    TempDir Dir;
    // Members are destroyed in reverse order, so Session goes before the Factory that made it, and
    // the temporary folder goes last.
    TKestrovaSessionObjectFactory Factory;
    std::unique_ptr<TConvertSession> Session;
    int NextCount = 0;
};

} // namespace

// Needs no session and no files: the pages come straight from the factory and are looked at before
// anything is entered in them.
TEST_F(FolderPageTest, EachSetKindOffersItsMasksTheFirstShown) {
    const struct {
        const char* ConvertType;
        std::vector<std::string> Masks;
    } Cases[] = {
        {"TxtSetToTable", {"*.txt", "*.dat", "*.*"}},
        {"CsvSetToTable", {"*.csv", "*.*"}},
        {"TsvSetToTable", {"*.tsv", "*.*"}},
        {"ExcelSetToTable", {"*.xls", "*.xlsx", "*.xlsb", "*.xlsm", "*.*"}},
        {"XmlSetToTable", {"*.xml", "*.*"}},
        {"JsonSetToTable", {"*.json", "*.jsonld", "*.dat", "*.*"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.ConvertType);
        // Held by its base type so that the part is still owned and destroyed when the cast below
        // yields null and the assertion leaves the test.
        std::unique_ptr<TUIPart> Part = Factory.NewSourceSetDlg(*FileTaskOptions(Case.ConvertType));
        auto* Page = dynamic_cast<TOpenFolderDlg*>(Part.get());
        ASSERT_NE(Page, nullptr);
        std::vector<std::string> Masks;
        for (int Index = 0; Index < Page->cbbFilter->count(); ++Index)
            Masks.push_back(Page->cbbFilter->itemText(Index).toStdString());
        // Comparing whole vectors checks the order as well as the content; the order matters
        // because the first mask is the one the page starts with.
        EXPECT_EQ(Masks, Case.Masks);
        EXPECT_EQ(Page->cbbFilter->currentText().toStdString(), Case.Masks.front());
        EXPECT_FALSE(Page->chkRecursive->isChecked());
        // Both controls depend on a check box that starts unticked: the extension choice on the
        // file-name column, the move-to folder on moving files.
        EXPECT_FALSE(Page->chkWithoutExt->isEnabled());
        EXPECT_FALSE(Page->edtMoveToFolder->isEnabled());
    }
}

// The counts follow from the fixture's tree. Directly in data, "*.csv" fits 0empty.csv and a.csv,
// so 2, and sub/d.csv makes 3 with recursion; "*.*" fits all four files there, 5 with the
// subfolder. The empty file is counted though it is not named as the first. "d*" finds sub/d.csv,
// so a mask is held against the file's name and not its path below the folder.
TEST_F(FolderPageTest, PreviewFindsTheFilesOfTheMaskAndTheSubFolders) {
    auto Page = NewPage("CsvSetToTable");
    SetFolder(*Page, Dir.File("data"));
    const struct {
        const char* Mask;
        bool Recursive;
        int Count;
        const char* First;
    } Cases[] = {
        // The extension of a mask counts with its letter case: c.CSV is no "*.csv" file.
        {"*.csv", false, 2, "data/a.csv"}, {"*.csv", true, 3, "data/a.csv"},
        {"*.*", false, 4, "data/a.csv"},   {"*.*", true, 5, "data/a.csv"},
        {"*.txt", true, 1, "data/b.txt"},  {"d*", true, 1, "data/sub/d.csv"},
    };
    // One page serves all the cases, so each must set both the mask and the recursion, or it would
    // inherit those of the case before.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Mask) + (Case.Recursive ? " recursive" : ""));
        Page->cbbFilter->setCurrentText(Case.Mask);
        Page->chkRecursive->setChecked(Case.Recursive);
        Page->btnPreview->click();
        EXPECT_EQ(Page->lblFileCount->text().toStdString(),
                  "Files : " + std::to_string(Case.Count));
        EXPECT_EQ(Page->lblFirstFile->text().toStdString(), "First File : " + Dir.File(Case.First));
    }
    // The recursion box is still ticked from the last case, so the subfolder holds no such file
    // either. The expected message is announced before the click because it comes up during the
    // click. The count must fall back to 0 and not keep the former result.
    Page->cbbFilter->setCurrentText("*.xml");
    Prompt->ExpectMessage("No *.xml file in this folder.");
    Page->btnPreview->click();
    EXPECT_EQ(Page->lblFileCount->text().toStdString(), "Files : 0");
    SetFolder(*Page, Dir.File("missing"));
    Prompt->ExpectMessage("Folder " + Dir.File("missing") + " not exits.");
    Page->btnPreview->click();
}

// Some cases are wrong in more than one way to pin the order of the checks: "a missing folder"
// also lacks its move-to folder, yet only the data folder is complained about. An empty Message
// means that Next must go through.
TEST_F(FolderPageTest, NextChecksTheFoldersAndTheFilesInOrder) {
    // Data is made beside data for the letter-case case below. This needs a file system that tells
    // the two names apart; elsewhere the call would just find the folder already there.
    std::filesystem::create_directories(Dir.File("Data"));
    const std::string Data = Dir.File("data");
    const struct {
        const char* Name;
        std::string Folder;
        std::string Mask;
        bool Move;
        std::string MoveTo;
        std::string Message;
    } Cases[] = {
        {"no folder", "", "*.csv", false, "", "Please select data folder."},
        {"a missing folder", Dir.File("missing"), "*.csv", true, "",
         "Folder " + Dir.File("missing") + " not exits."},
        {"no move-to folder", Data, "*.csv", true, "", "Please select Move To Folder."},
        {"a missing move-to folder", Data, "*.csv", true, Dir.File("gone"),
         "The Move To Folder \"" + Dir.File("gone") + "\" not exists."},
        {"the data folder itself", Data, "*.csv", true, Data,
         "The Move To Folder can not same to Data Folder."},
        {"no file of the mask", Data, "*.xml", true, Dir.File("done"), "No *.xml files in " + Data},
        // A folder differing only in letter case is another folder here.
        {"a folder differing in case", Data, "*.csv", true, Dir.File("Data"), ""},
        {"no move", Data, "*.csv", false, "", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Without a new session a folder or mask stored by an earlier case could show up in the
        // next one. The earlier page is already gone here, as it lives only inside one pass of the
        // loop.
        Session.reset();
        NextCount = 0;
        auto Page = NewPage("CsvSetToTable");
        SetFolder(*Page, Case.Folder);
        Page->cbbFilter->setCurrentText(QString::fromStdString(Case.Mask));
        Page->chkMoveFiles->setChecked(Case.Move);
        // Ticking the move box must by itself open the folder field, and leaving it unticked must
        // keep the field closed.
        EXPECT_EQ(Page->edtMoveToFolder->isEnabled(), Case.Move);
        Page->edtMoveToFolder->setText(QString::fromStdString(Case.MoveTo));
        if (!Case.Message.empty())
            Prompt->ExpectMessage(Case.Message);
        Page->btnNext->click();
        // One call of OnNext for a case without a message, none for a refused one; a page that
        // showed its message and still went on would fail here.
        EXPECT_EQ(NextCount, Case.Message.empty() ? 1 : 0);
    }
}

// Next has to search again with the settings and the disk as they are at the click. Relying on the
// preview's result would let both halves of this test through.
TEST_F(FolderPageTest, APreviewOfOtherSettingsDoesNotPassTheCheck) {
    auto Page = NewPage("CsvSetToTable");
    SetFolder(*Page, Dir.File("data"));
    Page->cbbFilter->setCurrentText("*.*");
    Page->btnPreview->click();
    EXPECT_EQ(Page->lblFileCount->text().toStdString(), "Files : 4");
    // The mask changed after the preview: the files of the new mask decide.
    Page->cbbFilter->setCurrentText("*.xml");
    Prompt->ExpectMessage("No *.xml files in " + Dir.File("data"));
    Page->btnNext->click();
    EXPECT_EQ(NextCount, 0);
    // The folder of the preview disappeared.
    Page->cbbFilter->setCurrentText("*.csv");
    Page->btnPreview->click();
    // Renamed after a successful preview, so the page's last result speaks of files that are no
    // longer at that path. The folder check must notice it before any file is looked for.
    std::filesystem::rename(Dir.File("data"), Dir.File("moved"));
    Prompt->ExpectMessage("Folder " + Dir.File("data") + " not exits.");
    Page->btnNext->click();
    EXPECT_EQ(NextCount, 0);
}

// Follows one set of choices through three places: the session's options, the saved task file, and
// a page opened again from that file. The mask is never set here, so "*.csv" is the page's own
// first entry.
TEST_F(FolderPageTest, NextStoresTheFolderChoiceAndTheFirstFile) {
    auto Page = NewPage("CsvSetToTable");
    EXPECT_FALSE(Page->chkWithoutExt->isEnabled());
    Page->chkFileNameAsColumn->setChecked(true);
    EXPECT_TRUE(Page->chkWithoutExt->isEnabled());
    Page->chkWithoutExt->setChecked(true);
    SetFolder(*Page, Dir.File("data"));
    Page->chkRecursive->setChecked(true);
    Page->chkMoveFiles->setChecked(true);
    Page->edtMoveToFolder->setText(QString::fromStdString(Dir.File("done")));
    Page->btnNext->click();
    ASSERT_EQ(NextCount, 1);
    TFolderChoiceOptions& Folder = Choice();
    EXPECT_EQ(Folder.DataFolder, Dir.File("data"));
    EXPECT_EQ(Folder.Filter, "*.csv");
    EXPECT_TRUE(Folder.Recursive);
    EXPECT_TRUE(Folder.FileNameAsColumn);
    EXPECT_TRUE(Folder.WithoutFileExt);
    EXPECT_TRUE(Folder.MoveFiles);
    EXPECT_EQ(Folder.MoveToFolder, Dir.File("done"));
    // The items are paths relative to the data folder, in name order and with the subfolder kept.
    // The empty file is among them, while the source file below is a.csv, the first one with
    // content to configure the reading on.
    EXPECT_EQ(Folder.GetItems(), (std::vector<std::string>{"0empty.csv", "a.csv", "sub/d.csv"}));
    auto& Source =
        dynamic_cast<TFileSourceOptions&>(Session->GetSourceSetOptions().GetSourceOptions());
    EXPECT_EQ(Source.GetFileName(), Dir.File("data/a.csv"));
    // The choice is stored twice, in the folder options and in the source's own options, and the
    // two must agree.
    EXPECT_TRUE(Source.FileNameAsColumn);

    const std::string File = Dir.File("task.ldm");
    Session->SaveToFile(File);
    IniFile Ini(File);
    const std::map<std::string, std::string> Expected = {
        {"DataFolder", Dir.File("data")}, {"Filter", "*.csv"}, {"Recursive", "1"},
        {"FileNameAsColumn", "1"},        {"MoveFiles", "1"},  {"MoveToFolder", Dir.File("done")},
    };
    for (const auto& [Key, Value] : Expected)
        EXPECT_EQ(Ini.ReadString("Load", Key, "<none>"), Value) << Key;

    // A page of a task opened from a file shows what the file holds and what it finds.
    Session.reset();
    // With Session already set, NewPage makes no new one, so the page below shows the options
    // loaded from the file.
    Session = Factory.NewSession(File);
    auto Reopened = NewPage("CsvSetToTable", true);
    EXPECT_EQ(Reopened->edtDataFolder->text().toStdString(), Dir.File("data"));
    EXPECT_EQ(Reopened->cbbFilter->currentText().toStdString(), "*.csv");
    EXPECT_TRUE(Reopened->chkRecursive->isChecked());
    EXPECT_TRUE(Reopened->chkFileNameAsColumn->isChecked());
    EXPECT_TRUE(Reopened->chkWithoutExt->isEnabled());
    EXPECT_TRUE(Reopened->chkMoveFiles->isChecked());
    EXPECT_TRUE(Reopened->edtMoveToFolder->isEnabled());
    EXPECT_EQ(Reopened->edtMoveToFolder->text().toStdString(), Dir.File("done"));
    // Nobody clicked Preview on this page: entering it from a file does the search. The 3 files
    // are 0empty.csv, a.csv and sub/d.csv; c.CSV does not fit the mask.
    EXPECT_EQ(Reopened->lblFileCount->text().toStdString(), "Files : 3");
    EXPECT_EQ(Reopened->lblFirstFile->text().toStdString(),
              "First File : " + Dir.File("data/a.csv"));
}

namespace {

/// The folder page in a whole Files To Table wizard on the stand-in.
class FilesToTableTest : public FolderPageTest {
protected:
    void SetUp() override {
        FolderPageTest::SetUp();
        KESTROVA_STANDIN_DB_OR_SKIP(Found);
        Table = "SRCSET_" + uitest::TestNameTag("srcset.");
        Sides = std::make_unique<uitest::StandinSides>(Found);
        ASSERT_TRUE(Sides->LoggedOn);
        Capture = std::make_unique<uitest::SavedTaskCapture>(SavedFile);
        // A table of this name left by a run that broke off would make the create below fail.
        Sides->DropTable(Table);
        Sides->Exec("create table " + Table +
                    " (ID NUMBER(10), NAME VARCHAR2(20), FILENAME VARCHAR2(100))");
    }
    // The table is dropped while the connection is still there, and only if the logon worked.
    // Resetting a null pointer is harmless, so a skipped test passes through here too.
    void TearDown() override {
        if (Sides && Sides->LoggedOn)
            Sides->DropTable(Table);
        Capture.reset();
        Sides.reset();
        FolderPageTest::TearDown();
    }

    // An empty SessionFile starts a new task, a path opens a saved one. The call inside must keep
    // its uitest:: prefix: the bare name would find this member.
    void RunWizard(const std::string& SessionFile,
                   const std::function<void(TConvertWizard&)>& Walk) {
        uitest::RunWizard(*Prompt, *FileTaskOptions("CsvSetToTable"), SessionFile, Walk);
    }

    std::string Table;
    // May use Dir in its initializer because the base class, with its members, is constructed
    // before this one.
    std::string SavedFile = Dir.File("saved.ldm");
    std::unique_ptr<uitest::StandinSides> Sides;
    std::unique_ptr<uitest::SavedTaskCapture> Capture;
};

} // namespace

// Goes through the wizard twice: first to build, save and run the task, then to open the saved
// task and save it again without running it.
TEST_F(FilesToTableTest, AFolderOfCsvFilesIsLoadedWithTheFileNamesAndMovedAway) {
    // Leaves a.csv and sub/d.csv as the only files of the mask, hence exactly two rows in the
    // table at the end.
    std::filesystem::remove(Dir.File("data/0empty.csv"));
    std::string Memo;
    RunWizard("", [&](TConvertWizard& Wizard) {
        EXPECT_EQ(Wizard.GetStepNames(),
                  (std::vector<std::string>{"Open Source Set", "Config Source", "Set Target",
                                            "Summary", "Convert Data"}));
        auto& Folder = uitest::CurrentPageAs<TOpenFolderDlg>(Wizard);
        // isHidden asks whether the button itself was hidden; isVisible would also be false merely
        // because a parent is not shown.
        EXPECT_TRUE(Folder.btnBack->isHidden());
        SetFolder(Folder, Dir.File("data"));
        Folder.chkRecursive->setChecked(true);
        Folder.chkFileNameAsColumn->setChecked(true);
        Folder.chkWithoutExt->setChecked(true);
        Folder.chkMoveFiles->setChecked(true);
        Folder.edtMoveToFolder->setText(QString::fromStdString(Dir.File("done")));
        uitest::ClickButton(Folder, "btnNext");

        // The text page configures the reading on the first file, which it cannot change.
        auto& Text = uitest::CurrentPageAs<TOpenTxtDlg>(Wizard);
        EXPECT_EQ(Text.edtDataFile->text().toStdString(), Dir.File("data/a.csv"));
        EXPECT_TRUE(Text.edtDataFile->isReadOnly());
        EXPECT_EQ(Text.cbbDelimiter->currentText().toStdString(), ",");
        EXPECT_TRUE(Text.chkHeader->isChecked());
        // The cell read next exists only if there is a row. A failed ASSERT inside this lambda
        // leaves the lambda alone, so the checks after RunWizard still run.
        ASSERT_GE(Text.grdSheet->rowCount(), 1);
        EXPECT_EQ(Text.grdSheet->item(0, 1)->text().toStdString(), "pen");
        uitest::ClickButton(Text, "btnNext");

        auto& Target = uitest::CurrentPageAs<TSetTableDlg>(Wizard);
        // MatchFixedString ignores letter case, so the table is found however the list spells it.
        // A name that is not listed gives -1, which the assertion below stops.
        const int Index =
            Target.cbbDestTable->findText(QString::fromStdString(Table), Qt::MatchFixedString);
        ASSERT_GE(Index, 0);
        Target.cbbDestTable->setCurrentIndex(Index);
        // Called by hand to stand for the user's choice, as setCurrentIndex does not emit the
        // activated signal that a real pick would. The field map read next must belong to the
        // chosen table.
        Target.cbbDestTableChange();
        QTableWidget& Map = *Target.grdFieldMap;
        // One row for each table column: ID, NAME and FILENAME. The third is paired with the
        // source's extra FileName column although the two differ in letter case.
        ASSERT_EQ(Map.rowCount(), 3);
        EXPECT_EQ(GetCell(Map, 2, TSetTableDlg::colSource), "FileName");
        EXPECT_EQ(GetCell(Map, 2, TSetTableDlg::colField), "FILENAME");
        uitest::ClickButton(Target, "btnNext");

        // Taken as a plain page, with the log field looked up by its object name. The log is
        // directed into the temporary folder so that the run leaves nothing elsewhere.
        auto& Summary = *Wizard.CurrentPage();
        Summary.findChild<QLineEdit*>("edtLogFile")
            ->setText(QString::fromStdString(Dir.File("run.log")));
        uitest::ClickButton(Summary, "btnNext");

        auto& Output = uitest::CurrentPageAs<TOutputDlg>(Wizard);
        uitest::ClickButton(Output, "btnSaveConfig");
        // The question appears while events are processed, so its answer must be lined up
        // beforehand. Yes starts the run, and its output is copied before the page closes, to
        // explain a failure in the later checks.
        Prompt->ExpectConfirm("Start Converting?", true);
        QApplication::processEvents();
        Memo = Output.memOutput->toPlainText().toStdString();
        uitest::ClickButton(Output, "btnClose");
    });

    // The file-name column holds the path below the folder, so same-named files stay apart.
    EXPECT_EQ(Sides->Rows("select ID, NAME, FILENAME from " + Table + " order by ID"),
              (std::vector<std::vector<std::string>>{{"1", "pen", "a"}, {"4", "nib", "sub/d"}}))
        << Memo;
    // The loaded files went to the move-to folder; a file of another mask stayed.
    for (const char* Moved : {"done/a.csv", "done/d.csv"})
        EXPECT_TRUE(std::filesystem::exists(Dir.File(Moved))) << Moved;
    // The move does not keep subfolders: data/sub/d.csv arrives as done/d.csv, directly in the
    // target.
    for (const char* Gone : {"data/a.csv", "data/sub/d.csv"})
        EXPECT_FALSE(std::filesystem::exists(Dir.File(Gone))) << Gone;
    EXPECT_TRUE(std::filesystem::exists(Dir.File("data/c.CSV")));

    IniFile Saved(SavedFile);
    EXPECT_EQ(Saved.ReadString("Load", "ConvertType", ""), "CsvSetToTable");
    EXPECT_EQ(Saved.ReadString("Load", "DataFolder", ""), Dir.File("data"));
    EXPECT_EQ(Saved.ReadString("Load", "Filter", ""), "*.csv");
    EXPECT_EQ(Saved.ReadString("Load", "FileNameAsColumn", ""), "1");
    EXPECT_EQ(Saved.ReadString("Load", "MoveToFolder", ""), Dir.File("done"));

    // The files back in place, the saved task reopened and passed through unchanged.
    std::filesystem::rename(Dir.File("done/a.csv"), Dir.File("data/a.csv"));
    // The subfolder has to be named again here, since the move dropped it from the path.
    std::filesystem::rename(Dir.File("done/d.csv"), Dir.File("data/sub/d.csv"));
    const std::string Original = Dir.File("original.ldm");
    std::filesystem::copy_file(SavedFile, Original);
    // Removed so that the second pass must write the file anew; a leftover from the first pass
    // would make the final comparison succeed without any saving.
    std::filesystem::remove(SavedFile);
    RunWizard(Original, [&](TConvertWizard& Wizard) {
        auto& Folder = uitest::CurrentPageAs<TOpenFolderDlg>(Wizard);
        EXPECT_EQ(Folder.lblFileCount->text().toStdString(), "Files : 2");
        EXPECT_TRUE(Folder.chkMoveFiles->isChecked());
        // Clicks Next once less than there are pages, so five pages take four clicks and end on
        // the last one. The current page is asked for afresh each time because every click changes
        // it.
        for (int Index = 0; Index + 1 < Wizard.PageCount(); ++Index)
            uitest::ClickButton(*Wizard.CurrentPage(), "btnNext");
        auto& Output = uitest::CurrentPageAs<TOutputDlg>(Wizard);
        // Answering no keeps the second pass from loading rows or moving files; only the saving is
        // of interest.
        Prompt->ExpectConfirm("Start Converting?", false);
        QApplication::processEvents();
        uitest::ClickButton(Output, "btnSaveConfig");
        uitest::ClickButton(Output, "btnClose");
    });
    EXPECT_EQ(uitest::IniKeys(SavedFile), uitest::IniKeys(Original));
}
