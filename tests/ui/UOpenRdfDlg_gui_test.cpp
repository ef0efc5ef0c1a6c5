// Guards the RDF source page offscreen: the file's text, the S-P-O and relational previews from
// the file's cached triple store, the preview sizes, its checks, the options it stores, and an
// RDF task built, run into the stand-in (rows counted against rapper), reopened and saved
// unchanged.
#include "ui/pages/source/UOpenRdfDlg.h"

#include "core/options/source/URdfSourceOptions.h"
#include "core/records/UDataReader.h"
#include "files/rdf/URdfFileStructCache.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using uitest::IniKeys;

namespace {

// Ends in a slash, so a file name can be appended directly.
const std::string RdfData = std::string(KESTROVA_TEST_DATA) + "/rdf/";

/// The statements rapper counts in the file, -1 without rapper.
int64_t RapperCount(const std::string& File, const char* Syntax) {
    // The order of the redirections matters: stderr is first pointed at the pipe, then stdout is
    // thrown away. The other way round both would go to /dev/null and the count, which rapper
    // prints on stderr, would be lost.
    const std::string Command =
        std::string("rapper -c -i ") + Syntax + " '" + File + "' 2>&1 >/dev/null";
    // popen starts a shell, so a machine without rapper does not fail here. The shell then ends
    // with a non-zero status, which pclose reports below.
    FILE* Pipe = popen(Command.c_str(), "r");
    if (!Pipe)
        return -1;
    std::string Out;
    char Buffer[256];
    // fgets hands over at most 255 characters at a time; appending the pieces joins longer lines
    // again.
    while (fgets(Buffer, sizeof(Buffer), Pipe))
        Out += Buffer;
    // A non-zero status covers both a missing rapper and a file it could not parse. Neither gives
    // a count that can be compared.
    if (pclose(Pipe) != 0)
        return -1;
    // "rapper: Parsing returned N triples"
    const size_t Found = Out.find("returned ");
    // "returned " is 9 characters long, and stoll stops at the first character that is not a
    // digit: "returned 8 triples" gives 8.
    return Found == std::string::npos ? -1 : std::stoll(Out.substr(Found + 9));
}

// Walks the RDF page inside a real wizard. OnPage covers tests that stay on this page and need no
// database; tests that go on to later pages use RunWizard and start with SOURCE_PAGE_NEEDS_DB().
class OpenRdfPageTest : public uitest::SourcePageTest {
protected:
    void SetUp() override {
        uitest::SourcePageTest::SetUp();
        // The cache is static and outlives a test, so it is emptied to keep files parsed by an
        // earlier test from serving this one.
        TRdfFileStructCache::Clear();
    }
    static void ChooseClass(TOpenRdfDlg& Page, int Index) {
        Page.cbbRdfClassType->setCurrentIndex(Index);
        emit Page.cbbRdfClassType->activated(Index);
    }
    static std::vector<std::string> Headings(const QTableWidget& Grid) {
        std::vector<std::string> Names;
        for (int Column = 0; Column < Grid.columnCount(); ++Column)
            Names.push_back(Grid.horizontalHeaderItem(Column)
                                ? Grid.horizontalHeaderItem(Column)->text().toStdString()
                                : "<none>");
        return Names;
    }
    /// Runs the page alone in a new RDF To Table wizard.
    void OnPage(const std::function<void(TOpenRdfDlg&, TConvertWizard&)>& Walk) {
        auto Wizard = TConvertWizardFactory::NewWizard(*uitest::FileTaskOptions("RdfToTable"));
        // The walk is registered before Execute, because Execute opens the dialog and the
        // registered function runs while it is open. It captures by reference, which holds because
        // Execute returns before this function does.
        Prompt->ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            Walk(dynamic_cast<TOpenRdfDlg&>(*Wizard->CurrentPage()), *Wizard);
            // A failed ASSERT inside Walk returns from Walk only, so control still arrives here
            // and the dialog is closed. If the walk itself ended the wizard there is no current
            // page left to cancel.
            if (Wizard->CurrentPage())
                Wizard->CurrentPage()->btnCancel->click();
            return Window.result();
        });
        Wizard->Execute();
    }
};

} // namespace

TEST_F(OpenRdfPageTest, TheViewsPreviewTheStatementsOrTheSubjectsOfAClass) {
    OnPage([&](TOpenRdfDlg& Page, TConvertWizard&) {
        EXPECT_TRUE(Page.rbSPO->isChecked());
        EXPECT_TRUE(Page.cbbRdfClassType->isHidden());
        ChooseFile(Page, RdfData + "people.ttl");
        EXPECT_TRUE(Page.memFileContent->toPlainText().startsWith("@prefix ex:"));
        EXPECT_EQ(Page.GetPreviewRows(), 20);
        EXPECT_TRUE(Page.rgDataViewAs->isEnabled());
        EXPECT_EQ(Headings(*Page.grdData),
                  (std::vector<std::string>{"subject", "predicate", "object"}));
        // The file has nine statements, below the limit of 20, so all of them are shown. The row
        // headings count from 1, which puts "9" at index 8.
        EXPECT_EQ(Page.grdData->rowCount(), 9);
        EXPECT_EQ(Page.grdData->verticalHeaderItem(8)->text().toStdString(), "9");
        EXPECT_TRUE(Page.cbbRdfClassType->isHidden());

        // Relational: the class choice with its first class, one row per subject of it.
        Page.rbRelational->click();
        EXPECT_FALSE(Page.cbbRdfClassType->isHidden());
        EXPECT_FALSE(Page.lblRdfClassType->isHidden());
        ASSERT_GE(Page.cbbRdfClassType->count(), 1);
        EXPECT_EQ(Page.cbbRdfClassType->currentIndex(), 0);
        EXPECT_EQ(Page.cbbRdfClassType->currentText().toStdString(),
                  "http://xmlns.com/foaf/0.1/Person");
        // The same nine statements fold into two rows here, because the relational view has one
        // row for each subject of the chosen class.
        EXPECT_EQ(Page.grdData->rowCount(), 2) << "alice and bob";
        EXPECT_EQ(Headings(*Page.grdData)[0], "subject");

        // Another file: back to S-P-O with the class list emptied before it is read.
        ChooseFile(Page, RdfData + "people.jsonld");
        EXPECT_TRUE(Page.rbSPO->isChecked());
        EXPECT_TRUE(Page.cbbRdfClassType->isHidden());
        // The preview size is not fixed: it was 20 for the Turtle file and is 100 for this JSON-LD
        // file.
        EXPECT_EQ(Page.GetPreviewRows(), 100);
        // If the entries of the first file had stayed, there would be at least two. Index -1 means
        // the class is listed but not chosen, since the page is back in the statement view.
        EXPECT_EQ(Page.cbbRdfClassType->count(), 1);
        EXPECT_EQ(Page.cbbRdfClassType->currentIndex(), -1);
        EXPECT_EQ(Page.grdData->rowCount(), 7);
    });
}

TEST_F(OpenRdfPageTest, ThePreviewIsCutToItsRowsAndLongLiteralsToTheirHead) {
    std::string Text = "@prefix ex: <http://example.org/> .\n";
    for (int Row = 0; Row < 1000; ++Row)
        Text += "ex:s" + std::to_string(Row) + " ex:p \"v" + std::to_string(Row) + "\" .\n";
    // One more statement after the 1000 of the loop, which gives the 1001 records the reader has
    // to count below.
    Text += "ex:long ex:p \"" + std::string(700, 'x') + "\" .\n";
    const std::string Big = Dir.File("many.ttl");
    testsupport::WriteFile(Big, Text);
    const std::string Long = Dir.File("long.nt");
    // The two literals sit on either side of the limit of 600: the one of 601 characters loses its
    // last, the one of exactly 600 stays whole.
    testsupport::WriteFile(Long, "<http://e.org/a> <http://e.org/p> \"" + std::string(601, 'y') +
                                     "\" .\n<http://e.org/b> <http://e.org/p> \"" +
                                     std::string(600, 'z') + "\" .\n");
    OnPage([&](TOpenRdfDlg& Page, TConvertWizard& Wizard) {
        ChooseFile(Page, Big);
        EXPECT_EQ(Page.grdData->rowCount(), 20);
        // The run reads every statement, through the same cached struct.
        TDataReader& Reader = *SourceOptions(Wizard).GetDataReader();
        // The counter is read after the preview has loaded the file and compared again after the
        // run. An unchanged value means that the reader took the struct the page had already made.
        const int64_t Made = TRdfFileStructCache::StructsMade();
        auto& Source = dynamic_cast<TRdfSourceOptions&>(SourceOptions(Wizard));
        // Next is not clicked in this test, so the options are filled by hand with the file and
        // view that the page shows.
        Source.SetFileName(Big);
        Source.RdfDataMode = "S-P-O";
        Source.AfterLoad();
        Reader.Open();
        EXPECT_EQ(Reader.GetRecordCount(), 1001);
        Reader.Close();
        EXPECT_EQ(TRdfFileStructCache::StructsMade(), Made) << "the file was parsed again";

        ChooseFile(Page, Long);
        ASSERT_EQ(Page.grdData->rowCount(), 2);
        EXPECT_EQ(Cell(*Page.grdData, 0, 2), std::string(600, 'y'));
        EXPECT_EQ(Cell(*Page.grdData, 1, 2), std::string(600, 'z'));
    });
}

TEST_F(OpenRdfPageTest, AFileChangedAndReadAgainByTheRunIsPreviewedAnew) {
    const std::string File = Dir.File("people.ttl");
    const std::string Head = "@prefix ex: <http://example.org/> .\n";
    testsupport::WriteFile(File, Head + "ex:a a ex:Person .\nex:b a ex:Person .\n");
    OnPage([&](TOpenRdfDlg& Page, TConvertWizard& Wizard) {
        ChooseFile(Page, File);
        EXPECT_EQ(Page.grdData->rowCount(), 2);
        // The file changes; the run's reader loads it again, which replaces the cached struct
        // the page previewed.
        testsupport::WriteFile(File, Head + "ex:a a ex:Person .\nex:b a ex:Person .\n"
                                            "ex:c a ex:Person .\n");
        // The file time is moved on by five seconds, because two writes in quick succession can
        // carry the same time on a file system with coarse stamps, and the change could then go
        // unnoticed.
        std::filesystem::last_write_time(File, std::filesystem::last_write_time(File) +
                                                   std::chrono::seconds(5));
        auto& Source = dynamic_cast<TRdfSourceOptions&>(SourceOptions(Wizard));
        Source.SetFileName(File);
        Source.RdfDataMode = "S-P-O";
        Source.AfterLoad();
        TDataReader& Reader = *Source.GetDataReader();
        Reader.Open();
        // A reader served from the old cached struct would count 2.
        EXPECT_EQ(Reader.GetRecordCount(), 3);
        Reader.Close();
        // Only the view is switched; the file is not chosen again. The page therefore has to fetch
        // the current struct itself, and the third subject shows that it did.
        Page.rbRelational->click();
        EXPECT_EQ(Page.grdData->rowCount(), 3) << "the page showed the struct it had before";
    });
}

TEST_F(OpenRdfPageTest, AFileAboveTheSmallFileSizeStaysInStatements) {
    // Just above 20 MiB of statements; only its first chunk is read for the preview.
    const std::string File = Dir.File("big.nt");
    {
        // Each statement its own: a repeated one is passed over, as a graph holds it once.
        std::string Text;
        // With 200 characters of literal a statement takes about 240 bytes, so the file passes the
        // limit without needing millions of statements.
        const std::string Object = " <http://e.org/p> \"" + std::string(200, 'v') + "\" .\n";
        // The length is tested before each append, so the loop ends with the first text longer
        // than 20971520 (20 * 1024 * 1024) bytes, at most one statement above it.
        for (int64_t Subject = 0; Text.size() <= 20971520; ++Subject)
            Text += "<http://e.org/s" + std::to_string(Subject) + ">" + Object;
        testsupport::WriteFile(File, Text);
    }
    OnPage([&](TOpenRdfDlg& Page, TConvertWizard&) {
        ChooseFile(Page, File);
        // For a file of this size the choice of view is locked, so the page cannot leave the
        // statement view.
        EXPECT_FALSE(Page.rgDataViewAs->isEnabled());
        EXPECT_TRUE(Page.rbSPO->isChecked());
        EXPECT_EQ(Page.grdData->rowCount(), 20);
    });
}

TEST_F(OpenRdfPageTest, TheFileIsCheckedWhenChosenAndOnNext) {
    OnPage([&](TOpenRdfDlg& Page, TConvertWizard& Wizard) {
        Prompt->ExpectMessage("Please select data file.");
        Page.btnNext->click();
        const std::string Missing = Dir.File("none.ttl");
        // The two checks word the missing file differently: choosing it says "Rdf File:", Next
        // says "File:". Each expectation has to match its own step.
        Prompt->ExpectMessage("Rdf File: \"" + Missing + "\" not exists.");
        ChooseFile(Page, Missing);
        EXPECT_EQ(Page.grdData->rowCount(), 1);
        EXPECT_EQ(Page.grdData->columnCount(), 1);
        Prompt->ExpectMessage("File: \"" + Missing + "\" not exists.");
        Page.btnNext->click();
        // A refused Next must leave the wizard on the same page object.
        EXPECT_EQ(Wizard.CurrentPage(), &Page);
    });
}

TEST(FillGridFromRowsTest, RowsBeyondTheLimitOrTheNamesAreLeftOut) {
    // Qt needs an application object before any widget is made, and this test has no fixture to
    // create one.
    uitest::Application();
    QTableWidget Grid;
    // The limit of 2 drops the third row, and "extra" has no column name to stand under. The row
    // {"3"} is shorter than the names, so its second cell gets no item at all.
    FillGridFromRows(Grid, {"a", "b"}, {{"1", "2", "extra"}, {"3"}, {"5", "6"}}, 2);
    ASSERT_EQ(Grid.rowCount(), 2);
    ASSERT_EQ(Grid.columnCount(), 2);
    EXPECT_EQ(Grid.item(0, 1)->text().toStdString(), "2");
    EXPECT_EQ(Grid.item(1, 1), nullptr);
    EXPECT_EQ(Grid.horizontalHeaderItem(1)->text().toStdString(), "b");
    // Filling with no rows must clear what the grid held before.
    FillGridFromRows(Grid, {"a"}, {}, 20);
    EXPECT_EQ(Grid.rowCount(), 0);
}

TEST_F(OpenRdfPageTest, NextStoresTheViewAndClass) {
    SOURCE_PAGE_NEEDS_DB();
    RunWizard("RdfToTable", "", [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenRdfDlg>(Wizard);
        ChooseFile(Page, RdfData + "people.ttl");
        Click(Page, "btnNext");
        // This reference is kept over Back and the second Next, so the later checks read the same
        // options object after it has been stored into twice.
        auto& Source = dynamic_cast<TRdfSourceOptions&>(SourceOptions(Wizard));
        EXPECT_EQ(Source.RdfDataMode, "S-P-O");
        // The statement view has no class, so none is stored, although the file does contain one.
        EXPECT_EQ(Source.RdfClassType, "");
        EXPECT_EQ(Source.GetFileName(), RdfData + "people.ttl");
        Click(*Wizard.CurrentPage(), "btnBack");
        Page.rbRelational->click();
        Click(Page, "btnNext");
        EXPECT_EQ(Source.RdfDataMode, "Relational");
        EXPECT_EQ(Source.RdfClassType, "http://xmlns.com/foaf/0.1/Person");
        EXPECT_EQ(Source.DataSetName, "Person");
        EXPECT_EQ(Source.ColumnNames.front(), "subject");
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

TEST_F(OpenRdfPageTest, AnRdfTaskRunsIntoATableAndReopensUnchanged) {
    SOURCE_PAGE_NEEDS_DB();
    // One column for each part of a statement, matching the three columns of the S-P-O view.
    Exec("create table " + Table +
         " (SUBJECT VARCHAR2(200), PREDICATE VARCHAR2(200), OBJECT VARCHAR2(200))");
    const std::string File = RdfData + "people.nt";
    RunWizard("RdfToTable", "", [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenRdfDlg>(Wizard);
        ChooseFile(Page, File);
        EXPECT_EQ(Page.grdData->rowCount(), 8);
        Click(Page, "btnNext");
        FinishIntoTable(Wizard, true, true);
    });
    const int64_t Expected = RapperCount(File, "ntriples");
    // Without rapper the count is -1 and only this cross-check is left out. The table's row count
    // is compared with 8 either way.
    if (Expected >= 0) {
        EXPECT_EQ(Expected, 8);
    }
    EXPECT_EQ(Rows("select count(*) from " + Table), (std::vector<std::vector<std::string>>{{"8"}}))
        << RunMemo;
    // The values arrive without N-Triples marks: addresses without angle brackets and the literal
    // without its quotes.
    EXPECT_EQ(Rows("select OBJECT from " + Table +
                   " where SUBJECT = 'http://example.org/alice' and "
                   "PREDICATE = 'http://xmlns.com/foaf/0.1/name'"),
              (std::vector<std::vector<std::string>>{{"Alice Smith"}}));
    IniFile Built(SavedFile);
    EXPECT_EQ(Built.ReadString("Load", "RdfDataMode", ""), "S-P-O");

    const std::string First = SavedFile;
    // The second run must save under another name; otherwise it would overwrite the first file and
    // the comparison at the end would compare a file with itself.
    SavedFile = Dir.File("again.task");
    RunWizard("RdfToTable", First, [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenRdfDlg>(Wizard);
        EXPECT_EQ(Page.edtDataFile->text().toStdString(), File);
        EXPECT_TRUE(Page.rbSPO->isChecked());
        Click(Page, "btnNext");
        FinishIntoTable(Wizard, false);
    });
    EXPECT_EQ(IniKeys(SavedFile), IniKeys(First));
}

TEST_F(OpenRdfPageTest, ARelationalTaskReopensWithItsClass) {
    SOURCE_PAGE_NEEDS_DB();
    // One column is enough, because the wizard is cancelled after the source page and no row is
    // loaded.
    Exec("create table " + Table + " (SUBJECT VARCHAR2(200))");
    const std::string Task = Dir.File("task.task");
    testsupport::WriteFile(
        Task,
        "[Load]\nConvertType=RdfToTable\nSourceType=Rdf\nDestType=Table\n"
        "SourceStoreType=File\nSourceFile=" +
            RdfData +
            "people.ttl\nRdfDataMode=Relational\nRdfClassType=http://xmlns.com/foaf/0.1/Person\n"
            "DestSchema=" +
            Db.User + "\nDestTable=" + Table +
            "\nLoadType=0\nSaveTo=Database Table\nLoadRowsType=All\n");
    RunWizard("RdfToTable", Task, [&](TConvertWizard& Wizard) {
        auto& Page = PageAs<TOpenRdfDlg>(Wizard);
        // Nothing has been clicked yet: the view, the class and the two preview rows all come from
        // the task file.
        EXPECT_TRUE(Page.rbRelational->isChecked());
        EXPECT_FALSE(Page.cbbRdfClassType->isHidden());
        EXPECT_EQ(Page.cbbRdfClassType->currentText().toStdString(),
                  "http://xmlns.com/foaf/0.1/Person");
        EXPECT_EQ(Page.grdData->rowCount(), 2);
        Click(Page, "btnNext");
        auto& Source = dynamic_cast<TRdfSourceOptions&>(SourceOptions(Wizard));
        EXPECT_EQ(Source.RdfDataMode, "Relational");
        EXPECT_EQ(Source.RdfClassType, "http://xmlns.com/foaf/0.1/Person");
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

TEST_F(OpenRdfPageTest, AfterAWebAddressTheFileIsFixedAndNotChecked) {
    auto Options = TConvertTypeOptions::CreateByConvertType("RdfToTable");
    Options->SourceStoreType = "Url";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    // The cast holds only while the source page is at index 1; any other page there would throw
    // std::bad_cast.
    auto& Page = dynamic_cast<TOpenRdfDlg&>(Wizard->GetPage(1));
    // The wizard is never executed here, so the page is loaded by hand.
    Page.LoadPage();
    EXPECT_TRUE(Page.edtDataFile->isReadOnly());
    // No file has been chosen, which makes Next ask for one in a file task. With the Url store
    // type the check passes.
    EXPECT_TRUE(Page.CheckInput());
}
