// Guards the XML source page offscreen: the element tree and the data item path a chosen node gives
// (the preview equal to what the reader gives for that path, xmllint as a second opinion), depth
// and record-on changing the preview, the options stored on Next, a task file reopened and saved
// unchanged (also one naming its elements without brackets), and the page's messages. An XML To
// Table task is run through the whole wizard on the stand-in.
#include "ui/pages/source/UOpenXmlDlg.h"

#include "ui/pages/source/UOpenTxtDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/session/UConvertSession.h"
#include "files/UFilesRegistration.h"
#include "files/xml/UXmlReader.h"
#include "platform/ini/IniFile.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using testsupport::WriteFile;
using uitest::GridRows;
using uitest::NodeTexts;
using uitest::TRows;

namespace {

// Drives the XML source page over a small catalogue of three books, which SetUp writes to a fresh
// file. The tests choose a file, a tree node, a depth and a record-on path, then compare the
// preview grid with ReaderRows, which gives the same settings to a TXmlReader of its own. Saved
// task files carry the settings from one page to a reopened one, where they must give the same
// node and rows. The last test takes a task through the wizard and compares the loaded table with
// the catalogue.
const char* CatalogXml = R"(<?xml version="1.0"?>
<catalog>
  <info>books of the north</info>
  <books>
    <book id="1"><title>Alpha</title><shelf><row>3</row></shelf>
      <authors><author><name>x</name></author><author><name>y</name></author></authors></book>
    <book id="2"><title>Beta</title><shelf><row>4</row></shelf>
      <authors><author><name>z</name></author></authors></book>
    <book id="3"><title>Gamma</title><shelf><row>5</row></shelf>
      <authors><author><name>p</name></author><author><name>q</name></author>
        <author><name>r</name></author></authors></book>
  </books>
</catalog>
)";

// The page's form of a path: each element name in angle brackets, from the root down, joined by
// bars. In XPath this is /catalog/books/book.
const char* BookPath = "<catalog>|<books>|<book>";

// The base class is told the convert type whose source page is opened. ReaderRows and Xmllint both
// read the member File, so their results can be compared with the preview only while the page
// shows that file too.
class XmlPageTest : public uitest::PageTest<TOpenXmlDlg> {
protected:
    XmlPageTest() : PageTest("XmlToTable") {}
    void SetUp() override {
        PageTest::SetUp();
        File = Dir.File("catalog.xml");
        WriteFile(File, CatalogXml);
    }

    /// Opens <books> and chooses <book>.
    static void ChooseBooks(TOpenXmlDlg& Page) {
        // Child 0 of the root is <info>, child 1 is <books>.
        QTreeWidgetItem* Books = Page.tvNodes->topLevelItem(0)->child(1);
        Books->setExpanded(true);
        // Three book elements give one tree node, as a node stands for a path and not for a single
        // element. The check also guards child(0) below; when it fails it leaves only this helper,
        // and the calling test runs on.
        ASSERT_EQ(NodeTexts(*Books), std::vector<std::string>{"<book>"});
        Page.tvNodes->setCurrentItem(Books->child(0));
    }

    // The defaults, depth 1 and no record-on, match a page where only a node was chosen. The
    // settings are made before OpenPreview, which reads by them. The result begins with the row of
    // column names, so three books give four rows.
    TRows ReaderRows(const std::string& Path, int Sublevel = 1, const std::string& RecordOn = "") {
        TXmlReader Reader;
        Reader.SetFileName(File);
        Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.SetRecordOn(RecordOn);
        Reader.OpenPreview();
        QTableWidget Grid;
        FillGridFromReader(Grid, Reader, 10);
        return GridRows(Grid);
    }

    // The expression stands in single quotes on the command line and so must hold none itself. The
    // output keeps its closing line break, which is why expected values end in "\n".
    std::string Xmllint(const std::string& XPath) {
        return testsupport::RunCommand("xmllint --xpath '" + XPath + "' " + File);
    }

    std::string File;
};

} // namespace

TEST_F(XmlPageTest, TheTreeShowsTheElementsAndAChosenNodeIsTheSourcesDataItem) {
    auto Page = OpenPage();
    EXPECT_EQ(Page->lblValueNode->text().toStdString(), "node");
    EXPECT_EQ(Page->lblRows->text().toStdString(), "rows");
    ChooseFile(*Page, File);
    QTreeWidgetItem* Root = Page->tvNodes->topLevelItem(0);
    // topLevelItem gives null for an empty tree, so the test must stop here before Root is used.
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Page->tvNodes->topLevelItemCount(), 1);
    EXPECT_EQ(Root->text(0).toStdString(), "<catalog>");
    EXPECT_TRUE(Root->isExpanded());
    EXPECT_EQ(Page->tvNodes->currentItem(), Root);
    EXPECT_EQ(NodeTexts(*Root), (std::vector<std::string>{"<info>", "<books>"}));
    EXPECT_EQ(Page->GetDataItemPath(), "<catalog>");
    EXPECT_EQ(Page->lblRows->text().toStdString(), "1 Rows") << "the whole document";

    ChooseBooks(*Page);
    EXPECT_EQ(Page->GetDataItemPath(), BookPath);
    EXPECT_EQ(Page->lblValueNode->text().toStdString(), "<book>");
    EXPECT_EQ(Page->lblRows->text().toStdString(), "3 Rows");
    const TRows Shown = GridRows(*Page->grdData);
    EXPECT_EQ(Shown, ReaderRows(BookPath));
    // One row of column names and three books; the check also makes Shown[3] below valid.
    ASSERT_EQ(Shown.size(), 4u);
    // The second opinion is optional: without xmllint on the machine only the comparison with the
    // reader is made.
    if (testsupport::HaveProgram("xmllint")) {
        EXPECT_EQ(Xmllint("count(/catalog/books/book)"), "3\n");
        // The column is looked up by name, so its position may change. Row 0 holds the names, so
        // Shown[3] is the third book, the same one as book[3] in XPath, which counts from 1:
        // "Gamma".
        const auto Title = std::find(Shown[0].begin(), Shown[0].end(), "title");
        ASSERT_NE(Title, Shown[0].end());
        EXPECT_EQ(Xmllint("string(/catalog/books/book[3]/title)"),
                  Shown[3][static_cast<size_t>(Title - Shown[0].begin())] + "\n");
    }

    // What a record holds is listed from the first of them, down to its own repeated elements;
    // a node below a record, chosen by opening it, is no data item a read can take (which book
    // holds the rows cannot be told), and the preview says so.
    std::vector<std::string> Problems;
    // Problems are gathered and matched further down, because opening several nodes may report
    // more than one.
    Prompt->OnProblem = [&](const std::string& Problem) { Problems.push_back(Problem); };
    QTreeWidgetItem* Book = Root->child(1)->child(0);
    Book->setExpanded(true);
    EXPECT_EQ(NodeTexts(*Book), (std::vector<std::string>{"<title>", "<shelf>", "<authors>"}));
    Book->child(2)->setExpanded(true);
    EXPECT_EQ(NodeTexts(*Book->child(2)), std::vector<std::string>{"<author>"});
    Book->child(2)->child(0)->setExpanded(true);
    EXPECT_EQ(NodeTexts(*Book->child(2)->child(0)), std::vector<std::string>{"<name>"});
    ASSERT_FALSE(Problems.empty());
    // Every gathered problem must be this one, so an unrelated error raised while the nodes are
    // opened fails the test too.
    for (const std::string& Problem : Problems)
        EXPECT_NE(Problem.find("The element book on the path to the records occurs more than once"),
                  std::string::npos)
            << Problem;

    Choose(*Page->cbbShowAs, "File");
    EXPECT_TRUE(Page->tvNodes->isHidden());
    EXPECT_TRUE(Page->edtFileContent->toPlainText().contains("<info>books of the north</info>"));
}

TEST_F(XmlPageTest, DepthAndRecordOnChangeThePreviewAndANewFileKeepsTheDepth) {
    auto Page = OpenPage();
    ChooseFile(*Page, File);
    ChooseBooks(*Page);
    Choose(*Page->cbbSubLevel, "2");
    TRows Shown = GridRows(*Page->grdData);
    EXPECT_EQ(Shown, ReaderRows(BookPath, 2));
    // Depth 2 reaches the row element inside shelf, two levels below the book; its column is named
    // by the path from the record, joined by a slash.
    EXPECT_NE(std::find(Shown[0].begin(), Shown[0].end(), "shelf/row"), Shown[0].end());

    // The first entry is the empty one, for no record-on, so at least two entries mean that the
    // page offers a path as well.
    ASSERT_GE(Page->cbbRecordOn->count(), 2);
    EXPECT_EQ(Page->cbbRecordOn->itemText(0).toStdString(), "");
    Choose(*Page->cbbRecordOn, "authors/author");
    Shown = GridRows(*Page->grdData);
    EXPECT_EQ(Shown, ReaderRows(BookPath, 2, "authors/author"));
    // The record is now an author, not a book: 2 + 1 + 3 authors in the three books give 6 rows.
    EXPECT_EQ(Page->lblRows->text().toStdString(), "6 Rows");
    if (testsupport::HaveProgram("xmllint")) {
        EXPECT_EQ(Xmllint("count(/catalog/books/book/authors/author)"), "6\n");
    }

    // Another file: a new tree, the depth as it was.
    const std::string Other = Dir.File("other.xml");
    WriteFile(Other, "<shop><item><a>1</a></item><item><a>2</a></item></shop>");
    ChooseFile(*Page, Other);
    EXPECT_EQ(Page->tvNodes->topLevelItem(0)->text(0).toStdString(), "<shop>");
    EXPECT_EQ(Page->cbbSubLevel->currentText().toStdString(), "2");
}

TEST_F(XmlPageTest, ACountFromThePartReadIsSaidToBeAnEstimateAndAnotherFileShowsItsOwn) {
    // A small streaming size stands for the large one: the count of a streamed file comes from
    // the records read so far.
    struct TLimits {
        // The limits are static in the reader and would carry over into later tests. The
        // destructor puts the defaults back even when an ASSERT leaves the test early, and as
        // Limits is declared before the page it outlives it.
        TLimits() { TXmlReader::SetStreamLimits(4096, 1024); }
        ~TLimits() {
            TXmlReader::SetStreamLimits(TXmlReader::DefaultStreamThreshold,
                                        TXmlReader::DefaultStreamPiece);
        }
    } Limits;
    std::string Large = "<catalog><info>i</info><books>";
    // Each book takes at least 36 characters, so 2000 of them give over 72000, far above the limit
    // of 4096 set above.
    for (int Id = 1; Id <= 2000; ++Id)
        Large += "<book id=\"" + std::to_string(Id) + "\"><title>t</title></book>";
    const std::string LargeFile = Dir.File("large.xml");
    WriteFile(LargeFile, Large + "</books></catalog>\n");
    std::vector<std::string> Problems;
    Prompt->OnProblem = [&](const std::string& Problem) { Problems.push_back(Problem); };

    auto Page = OpenPage();
    ChooseFile(*Page, LargeFile);
    ChooseBooks(*Page);
    EXPECT_EQ(Page->GetDataItemPath(), BookPath);
    const std::string Rows = Page->lblRows->text().toStdString();
    // Only the ending is checked, because the estimated number depends on how much of the file was
    // read.
    EXPECT_TRUE(Rows.ends_with(" Rows (estimated)")) << Rows;

    // Another file shows its own count, and one whose preview fails shows none.
    ChooseFile(*Page, File);
    // The catalogue is below the streaming limit, and a new file starts at its root element, so
    // the count is exact and carries no "(estimated)".
    EXPECT_EQ(Page->lblRows->text().toStdString(), "1 Rows");
    const std::string Broken = Dir.File("broken.xml");
    // The elements are never closed, so the preview fails; the label must then be empty and not
    // keep the "1 Rows" of the file before.
    WriteFile(Broken, "<catalog><books><book>");
    ChooseFile(*Page, Broken);
    EXPECT_FALSE(Problems.empty());
    EXPECT_EQ(Page->lblRows->text().toStdString(), "");
}

TEST_F(XmlPageTest, NextStoresTheSettingsAndAReopenedTaskSavesTheSameFile) {
    auto Page = OpenPage();
    ChooseFile(*Page, File);
    ChooseBooks(*Page);
    Choose(*Page->cbbSubLevel, "3");
    Choose(*Page->cbbRecordOn, "authors/author");
    const std::string First = SaveTask(*Page, "first.ldr");
    // The file is read back by key, apart from the page, so a setting that the page saves and
    // loads under the same wrong key would still be noticed.
    IniFile Ini(First);
    EXPECT_EQ(Ini.ReadString("Load", "SourceFile", ""), File);
    EXPECT_EQ(Ini.ReadString("Load", "DataItem", ""), BookPath);
    EXPECT_EQ(Ini.ReadString("Load", "Sublevel", ""), "3");
    EXPECT_EQ(Ini.ReadString("Load", "RecordOn", ""), "authors/author");

    // No file or node is chosen on this page: all it shows must come from the task file.
    auto Reopened = OpenPage(First);
    EXPECT_EQ(Reopened->cbbSubLevel->currentText().toStdString(), "3");
    EXPECT_EQ(Reopened->cbbRecordOn->currentText().toStdString(), "authors/author");
    ASSERT_NE(Reopened->tvNodes->currentItem(), nullptr);
    EXPECT_EQ(Reopened->NodePath(*Reopened->tvNodes->currentItem()), BookPath);
    EXPECT_EQ(GridRows(*Reopened->grdData), ReaderRows(BookPath, 3, "authors/author"));
    const std::string Second = SaveTask(*Reopened, "second.ldr");
    // Compared byte for byte: opening and saving may not add, drop or reorder anything in the task
    // file.
    EXPECT_EQ(testsupport::ReadFile(Second), testsupport::ReadFile(First));

    // A path written without brackets finds the same node and is kept as written.
    const std::string Bare = Dir.File("bare.ldr");
    WriteFile(Bare, testsupport::ReadFile(First));
    {
        // Only DataItem is changed in the copy. UpdateFile has to run before the page is opened,
        // since the page reads the file from disk.
        IniFile Task(Bare);
        Task.WriteString("Load", "DataItem", "catalog|books|book");
        Task.UpdateFile();
    }
    auto Plain = OpenPage(Bare);
    // NodePath gives the tree's own form with brackets, whichever form the task file uses.
    EXPECT_EQ(Plain->NodePath(*Plain->tvNodes->currentItem()), BookPath);
    EXPECT_EQ(GridRows(*Plain->grdData), ReaderRows(BookPath, 3, "authors/author"));
    const std::string Again = SaveTask(*Plain, "again.ldr");
    // Bare was last written by IniFile and not by the page, so the two files are compared by their
    // keys, not their bytes.
    EXPECT_EQ(uitest::IniKeys(Again), uitest::IniKeys(Bare));
}

TEST_F(XmlPageTest, ItsMessagesNameWhatIsWrong) {
    auto Page = OpenPage();
    Prompt->ExpectMessage("Please select data file.");
    EXPECT_FALSE(Page->CheckInput());
    const std::string Missing = Dir.File("gone.xml");
    // The same missing file is reported in two wordings: "XML File:" when it is chosen, "File:"
    // when CheckInput runs.
    Prompt->ExpectMessage("XML File: \"" + Missing + "\" not exists.");
    ChooseFile(*Page, Missing);
    Prompt->ExpectMessage("File: \"" + Missing + "\" not exists.");
    EXPECT_FALSE(Page->CheckInput());
    ChooseFile(*Page, File);
    ChooseBooks(*Page);
    // A valid task serves as the base; each case below copies it afresh and spoils one key, so
    // that a message can come from that key alone.
    const std::string Saved = SaveTask(*Page, "task.ldr");

    // Path is the data item expected after the refusal: a bad depth or record-on must not lose the
    // chosen node.
    struct Case {
        const char* Name;
        std::string Key, Value, Message, Path;
    };
    const std::vector<Case> Cases = {
        {"a depth out of the list", "Sublevel", "11", "Can not set SubLevel to \"11\".", BookPath},
        {"a record-on path not offered", "RecordOn", "pages/p",
         "Can not set Record On \"pages/p\".", BookPath},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string Task = Dir.File("changed.ldr");
        WriteFile(Task, testsupport::ReadFile(Saved));
        {
            IniFile Ini(Task);
            Ini.WriteString("Load", Item.Key, Item.Value);
            Ini.UpdateFile();
        }
        // Announced before OpenPage, because the message comes while the task is being loaded.
        Prompt->ExpectMessage(Item.Message);
        auto Reopened = OpenPage(Task);
        EXPECT_EQ(Reopened->GetDataItemPath(), Item.Path);
        // ReaderRows is called with its defaults, so a refused value must leave the preview at
        // depth 1 with no record-on.
        EXPECT_EQ(GridRows(*Reopened->grdData), ReaderRows(Item.Path));
    }

    // An element the document does not have: said, and the tree and the item stay at the element
    // reached, so the preview and the run read what the page shows.
    Prompt->ExpectMessage("Node: \"<shelves>\" not exists.");
    // The walk finds <catalog>, fails at <shelves> and goes no further, so there is one message
    // and none about <shelf>. The <book> chosen earlier is given up for the element reached.
    Page->SetDataItem("catalog|shelves|shelf");
    EXPECT_EQ(Page->GetDataItemPath(), "<catalog>");
    EXPECT_EQ(Page->tvNodes->currentItem(), Page->tvNodes->topLevelItem(0));
}

namespace {
using XmlToTableWizardTest = uitest::StandinWizardTest;
} // namespace

TEST_F(XmlToTableWizardTest, ATaskBuiltOnThePageLoadsTheRowsItPreviewed) {
    Exec("create table " + Table + " (ID NUMBER(10), TITLE VARCHAR2(20), TAG VARCHAR2(10))");
    const std::string File = Dir.File("catalog.xml");
    WriteFile(File, CatalogXml);
    TRows Previewed;
    // The lambda sets up the source page as a user would. Only the author's name is mapped by
    // hand, to TAG; ID and TITLE must be filled without an entry here.
    RunToTable("XmlToTable",
               [&](TWizardDlg& First) {
                   auto& Page = dynamic_cast<TOpenXmlDlg&>(First);
                   uitest::TypeFileName(Page, File);
                   QTreeWidgetItem* Books = Page.tvNodes->topLevelItem(0)->child(1);
                   Books->setExpanded(true);
                   Page.tvNodes->setCurrentItem(Books->child(0));
                   Page.cbbSubLevel->setCurrentIndex(1);
                   // Setting a combo box from code does not emit QComboBox::activated, so the
                   // handlers for depth and record-on are called directly.
                   Page.cbbSubLevelChange();
                   Page.cbbRecordOn->setCurrentText("authors/author");
                   Page.cbbRecordOnChange();
                   // Copied while the page is open, since the grid cannot be relied on after the
                   // wizard has run.
                   Previewed = GridRows(*Page.grdData);
               },
               {{"authors/author/name", "TAG"}});
    // One row of column names and six authors, so six records are expected in the table.
    ASSERT_EQ(Previewed.size(), 7u);
    // The author names are unique across the books, so ordering by TAG gives a fixed order. ID and
    // TITLE repeat for each author of a book: Gamma three times, Alpha twice, Beta once.
    EXPECT_EQ(Rows("select ID, TITLE, TAG from " + Table + " order by TAG"),
              (TRows{{"3", "Gamma", "p"},
                     {"3", "Gamma", "q"},
                     {"3", "Gamma", "r"},
                     {"1", "Alpha", "x"},
                     {"1", "Alpha", "y"},
                     {"2", "Beta", "z"}}));
    IniFile Saved(SavedFile);
    // The task file saved in the wizard run must hold the path and record-on chosen on the page,
    // not only have loaded the right rows.
    EXPECT_EQ(Saved.ReadString("Load", "DataItem", ""), BookPath);
    EXPECT_EQ(Saved.ReadString("Load", "RecordOn", ""), "authors/author");

    // The task reopened in the wizard shows it again and is saved unchanged.
    EXPECT_EQ(uitest::IniKeys(ReopenAndSave("XmlToTable", SavedFile)), uitest::IniKeys(SavedFile));
}
