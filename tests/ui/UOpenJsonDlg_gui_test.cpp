// Guards the JSON source page offscreen: the document tree and the data item path a chosen node
// gives (the preview equal to what the reader gives for that path, jq as a second opinion),
// depth, record-on and array settings changing the preview, a stored "[]^n" resolved against the
// root, the options stored on Next, a task file reopened and saved unchanged, and the page's
// messages. A JSON To Table task is run through the whole wizard on the stand-in.
#include "ui/pages/source/UOpenJsonDlg.h"

#include "ui/pages/source/UOpenTxtDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/session/UConvertSession.h"
#include "files/UFilesRegistration.h"
#include "files/base/UEncodingList.h"
#include "files/json/UJsonObjectReader.h"
#include "files/json/UJsonReader.h"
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

const char* OrdersJson = R"({
  "shop": "north",
  "orders": [
    {"id": 1, "name": "pen", "meta": {"src": "web", "tag": {"x": 1}},
     "items": [{"sku": "a1", "qty": 2}, {"sku": "a2", "qty": 1}]},
    {"id": 2, "name": "ink", "meta": {"src": "shop", "tag": {"x": 2}},
     "items": [{"sku": "b1", "qty": 5}]},
    {"id": 3, "name": "pad", "meta": {"src": "web", "tag": {"x": 3}},
     "items": [{"sku": "c1", "qty": 1}, {"sku": "c2", "qty": 4}, {"sku": "c3", "qty": 7}]}
  ]
}
)";

const char* ListJson = R"([
  {"id": 10, "items": [{"sku": "x1"}]},
  {"id": 11, "items": [{"sku": "y1"}, {"sku": "y2"}]},
  {"id": 12, "items": [{"sku": "z1"}]}
]
)";

class JsonPageTest : public uitest::PageTest<TOpenJsonDlg> {
protected:
    JsonPageTest() : PageTest("JsonToTable") {}

    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        return File;
    }

    /// What a reader of its own gives for the settings, through the same preview filler.
    static TRows ReaderRows(const std::string& File, const std::string& Path, int Sublevel = 1,
                            const std::string& RecordOn = "",
                            const std::string& ArrayMode = "Use First Item",
                            const std::string& ValueMode = "Whole JSON String") {
        TJsonReader Reader;
        Reader.SetFileName(File);
        Reader.SetEncodingName("UTF-8");
        Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.SetRecordOn(RecordOn);
        Reader.SetArrayDataMode(ArrayMode);
        Reader.SetArrayObjectValueMode(ValueMode);
        Reader.Open();
        QTableWidget Grid;
        FillGridFromReader(Grid, Reader, 10);
        return GridRows(Grid);
    }
};

} // namespace

TEST_F(JsonPageTest, TheTreeShowsTheDocumentAndAChosenNodeIsTheSourcesDataItem) {
    const std::string File = Write("orders.json", OrdersJson);
    auto Page = OpenPage();
    ChooseFile(*Page, File);
    // The root object with its keys; the root stays chosen as it has more than one.
    QTreeWidgetItem* Root = Page->tvNodes->topLevelItem(0);
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->text(0).toStdString(), "{}");
    EXPECT_EQ(NodeTexts(*Root), (std::vector<std::string>{"shop", "orders"}));
    EXPECT_EQ(Page->tvNodes->currentItem(), Root);
    EXPECT_EQ(Page->GetDataItemPath(), "{}");
    EXPECT_EQ(Page->cbbEncoding->currentText().toStdString(), "UTF-8");
    EXPECT_EQ(Page->cbbArrayObjectValue->currentText().toStdString(), "Whole JSON String")
        << "a new file starts the settings at their first entries";

    QTreeWidgetItem* Orders = Root->child(1);
    Page->tvNodes->setCurrentItem(Orders);
    EXPECT_EQ(Page->GetDataItemPath(), "{}|orders");
    EXPECT_EQ(Page->lblValueNode->text().toStdString(), "orders");
    EXPECT_EQ(Page->lblRows->text().toStdString(), "3 Rows");
    const TRows Shown = GridRows(*Page->grdData);
    EXPECT_EQ(Shown, ReaderRows(File, "{}|orders"));
    ASSERT_EQ(Shown.size(), 4u);
    EXPECT_EQ(Shown[0], (std::vector<std::string>{"id", "name", "meta", "items"}));
    if (testsupport::HaveProgram("jq")) {
        const std::string Names =
            testsupport::RunCommand("jq -r '.orders[] | \"\\(.id) \\(.name)\"' " + File);
        EXPECT_EQ(Names, Shown[1][0] + " " + Shown[1][1] + "\n" + Shown[2][0] + " " + Shown[2][1] +
                             "\n" + Shown[3][0] + " " + Shown[3][1] + "\n");
    }

    // Opening a node lists its children: an array shows its first element, named by position.
    Orders->setExpanded(true);
    ASSERT_EQ(NodeTexts(*Orders), std::vector<std::string>{"{}"});
    QTreeWidgetItem* First = Orders->child(0);
    EXPECT_EQ(Page->NodePath(*First), "{}|orders^0");
    First->setExpanded(true);
    EXPECT_EQ(Page->tvNodes->currentItem(), First) << "an opened node is chosen";
    EXPECT_EQ(NodeTexts(*First), (std::vector<std::string>{"id", "name", "meta", "items"}));
    Page->tvNodes->setCurrentItem(First->child(3));
    EXPECT_EQ(Page->GetDataItemPath(), "{}|orders^0|items");
    EXPECT_EQ(Page->lblRows->text().toStdString(), "2 Rows");
    EXPECT_EQ(GridRows(*Page->grdData), ReaderRows(File, "{}|orders^0|items"));

    // The file's text is the other view.
    Choose(*Page->cbbShowAs, "File");
    EXPECT_TRUE(Page->tvNodes->isHidden());
    EXPECT_FALSE(Page->edtFileContent->isHidden());
    EXPECT_TRUE(Page->edtFileContent->toPlainText().contains("\"shop\": \"north\""));
    Choose(*Page->cbbShowAs, "Struct");
    EXPECT_FALSE(Page->tvNodes->isHidden());
}

TEST_F(JsonPageTest, DepthRecordOnAndArraySettingsChangeThePreview) {
    const std::string File = Write("orders.json", OrdersJson);
    auto Page = OpenPage();
    ChooseFile(*Page, File);
    Page->tvNodes->setCurrentItem(Page->tvNodes->topLevelItem(0)->child(1));
    EXPECT_EQ(GridRows(*Page->grdData)[1][2], R"({"src":"web","tag":{"x":1}})");

    Choose(*Page->cbbSubLevel, "2");
    TRows Shown = GridRows(*Page->grdData);
    EXPECT_EQ(Shown, ReaderRows(File, "{}|orders", 2));
    EXPECT_EQ(Shown[0][2], "meta/src");
    EXPECT_EQ(Shown[1][2], "web");

    // Record on the items array: one row per item.
    std::vector<std::string> Entries;
    for (int Index = 0; Index < Page->cbbRecordOn->count(); ++Index)
        Entries.push_back(Page->cbbRecordOn->itemText(Index).toStdString());
    ASSERT_GE(Entries.size(), 2u);
    EXPECT_EQ(Entries[0], "") << "no record-on path comes first";
    Choose(*Page->cbbRecordOn, "items");
    Shown = GridRows(*Page->grdData);
    EXPECT_EQ(Shown, ReaderRows(File, "{}|orders", 2, "items"));
    ASSERT_EQ(Shown.size(), 7u) << "six items";
    EXPECT_TRUE(Page->lblRows->text().endsWith(" Rows (estimated)"))
        << Page->lblRows->text().toStdString();
    if (testsupport::HaveProgram("jq")) {
        EXPECT_EQ(testsupport::RunCommand("jq '[.orders[].items[]] | length' " + File), "6\n");
    }
    EXPECT_EQ(Page->cbbRecordOn->toolTip().toStdString(), "items");

    // A new depth keeps the chosen record-on path while it is still offered.
    Choose(*Page->cbbSubLevel, "3");
    EXPECT_EQ(Page->cbbRecordOn->currentText().toStdString(), "items");
    EXPECT_EQ(GridRows(*Page->grdData), ReaderRows(File, "{}|orders", 3, "items"));

    // Numbered array columns leave no room for a record-on path.
    Choose(*Page->cbbArrayDataMode, "Flat Array Items");
    EXPECT_FALSE(Page->cbbRecordOn->isEnabled());
    EXPECT_EQ(Page->cbbRecordOn->currentText().toStdString(), "");
    EXPECT_EQ(GridRows(*Page->grdData), ReaderRows(File, "{}|orders", 3, "", "Flat Array Items"));
    Choose(*Page->cbbArrayObjectValue, "[ARRAY]/{OBJECT}");
    EXPECT_EQ(GridRows(*Page->grdData),
              ReaderRows(File, "{}|orders", 3, "", "Flat Array Items", "[ARRAY]/{OBJECT}"));
}

TEST_F(JsonPageTest, ListFilesStartAtTheirElementsAndAStoredPositionResolvesAgainstTheRoot) {
    struct Case {
        const char* Name;
        std::string Text;
        /// Counts of objects after objects come from the line count.
        std::string Estimated;
    };
    const std::vector<Case> Cases = {
        {"an array document", ListJson, ""},
        {"JSON Lines",
         "{\"id\": 10, \"items\": [{\"sku\": \"x1\"}]}\n"
         "{\"id\": 11, \"items\": [{\"sku\": \"y1\"}, {\"sku\": \"y2\"}]}\n"
         "{\"id\": 12, \"items\": [{\"sku\": \"z1\"}]}\n",
         ""},
        {"one multi-line object after another",
         "{\n  \"id\": 10,\n  \"items\": [{\"sku\": \"x1\"}]\n}\n"
         "{\n  \"id\": 11,\n  \"items\": [{\"sku\": \"y1\"}, {\"sku\": \"y2\"}]\n}\n"
         "{\n  \"id\": 12,\n  \"items\": [{\"sku\": \"z1\"}]\n}\n",
         " (estimated)"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string File = Write("list.json", Item.Text);
        auto Page = OpenPage();
        ChooseFile(*Page, File);
        QTreeWidgetItem* Root = Page->tvNodes->topLevelItem(0);
        ASSERT_NE(Root, nullptr);
        EXPECT_EQ(Root->text(0).toStdString(), "[]");
        EXPECT_EQ(Page->tvNodes->currentItem(), Root) << "the records are the elements";
        ASSERT_EQ(NodeTexts(*Root), std::vector<std::string>{"{}"});
        EXPECT_TRUE(Root->child(0)->isExpanded());
        EXPECT_EQ(NodeTexts(*Root->child(0)), (std::vector<std::string>{"id", "items"}));
        EXPECT_EQ(Page->lblRows->text().toStdString(), "3 Rows" + Item.Estimated);
        EXPECT_EQ(GridRows(*Page->grdData), ReaderRows(File, "[]"));

        // A task storing the second element's items: the root itself carries the position.
        Page->tvNodes->setCurrentItem(Root->child(0)->child(1));
        EXPECT_EQ(Page->GetDataItemPath(), "[]^0|items");
        const std::string Saved = SaveTask(*Page, "first.ldr");
        {
            IniFile Ini(Saved);
            Ini.WriteString("Load", "DataItem", "[]^1|items");
            Ini.UpdateFile();
        }
        auto Reopened = OpenPage(Saved);
        EXPECT_EQ(Reopened->GetDataItemPath(), "[]^1|items");
        QTreeWidgetItem* Current = Reopened->tvNodes->currentItem();
        ASSERT_NE(Current, nullptr);
        EXPECT_EQ(Reopened->NodePath(*Current), "[]^1|items");
        const TRows Shown = GridRows(*Reopened->grdData);
        EXPECT_EQ(Shown, ReaderRows(File, "[]^1|items"));
        ASSERT_EQ(Shown.size(), 3u);
        EXPECT_EQ(Shown[2][0], "y2");
        EXPECT_EQ(Reopened->lblRows->text().toStdString(), "2 Rows" + Item.Estimated);

        // A position the list does not reach is said, and the item stays the whole list.
        Prompt->ExpectMessage("Node \"[]\" child count is 2, index is 7");
        Reopened->SetDataItem("[]^7|items");
        EXPECT_EQ(Reopened->GetDataItemPath(), "[]");
    }
}

TEST_F(JsonPageTest, TheTextViewShowsTheHeadAndTailOfALongFile) {
    std::string Lines;
    for (int Row = 1; Row <= 150; ++Row)
        Lines += "{\"row\": " + std::to_string(Row) + "}\n";
    auto Page = OpenPage();
    ChooseFile(*Page, Write("long.jsonl", Lines));
    Choose(*Page->cbbShowAs, "File");
    const QString Shown = Page->edtFileContent->toPlainText();
    for (int Row : {1, 80, 131, 150})
        EXPECT_TRUE(Shown.contains(QString("{\"row\": %1}").arg(Row))) << Row;
    for (int Row : {81, 100, 130})
        EXPECT_FALSE(Shown.contains(QString("{\"row\": %1}").arg(Row))) << Row;
    EXPECT_TRUE(Shown.contains("..."));
    EXPECT_EQ(Page->lblRows->text().toStdString(), "150 Rows");
}

TEST_F(JsonPageTest, AFilePastTheTreesLimitListsItsMembersAsItStreamsAndShowsItsOwnCount) {
    // Small limits stand for the large ones: past them the file has no tree, and its array of
    // records is read one at a time.
    struct TLimits {
        TLimits() {
            TJsonReader::SetTreeLimit(2048);
            TStreamJsonArrayReader::SetStreamLimits(2048, 512);
        }
        ~TLimits() {
            TJsonReader::SetTreeLimit(TJsonReader::DefaultTreeLimit);
            TStreamJsonArrayReader::SetStreamLimits(TStreamJsonArrayReader::DefaultStreamThreshold,
                                                    TStreamJsonArrayReader::DefaultPiece);
        }
    } Limits;
    std::string Large = "{\"meta\": {\"n\": 1}, \"data\": [";
    for (int Id = 1; Id <= 300; ++Id)
        Large += std::string(Id > 1 ? ", " : "") + "{\"id\": " + std::to_string(Id) +
                 ", \"name\": \"record " + std::to_string(Id) + "\"}";
    Large += "], \"links\": [1, 2], \"meta\": {\"n\": 2}}\n";
    const std::string LargeFile = Write("large.json", Large);
    std::vector<std::string> Problems;
    Prompt->OnProblem = [&](const std::string& Problem) { Problems.push_back(Problem); };

    auto Page = OpenPage();
    ChooseFile(*Page, Write("orders.json", OrdersJson));
    Page->tvNodes->setCurrentItem(Page->tvNodes->topLevelItem(0)->child(1));
    ASSERT_EQ(Page->lblRows->text().toStdString(), "3 Rows");

    // The root object is listed as the file streams by; its preview alone needs the tree, and
    // that is said once; no count or row of the file before is left standing.
    ChooseFile(*Page, LargeFile);
    QTreeWidgetItem* Root = Page->tvNodes->topLevelItem(0);
    ASSERT_NE(Root, nullptr);
    EXPECT_EQ(Root->text(0).toStdString(), "{}");
    EXPECT_EQ(NodeTexts(*Root), (std::vector<std::string>{"meta", "data", "links"}));
    ASSERT_EQ(Problems.size(), 1u) << testing::PrintToString(Problems);
    EXPECT_NE(Problems[0].find("bytes up to which a document is read whole"), std::string::npos)
        << Problems[0];
    EXPECT_EQ(Page->lblRows->text().toStdString(), "");
    for (const std::vector<std::string>& Row : GridRows(*Page->grdData))
        EXPECT_EQ(std::count(Row.begin(), Row.end(), "pen"), 0) << "a row of the earlier file";

    // The records under a member stream: their count is the file's, or said to be an estimate.
    Page->tvNodes->setCurrentItem(Root->child(1));
    EXPECT_EQ(Page->GetDataItemPath(), "{}|data");
    const std::string Rows = Page->lblRows->text().toStdString();
    EXPECT_TRUE(Rows == "300 Rows" || Rows.ends_with(" Rows (estimated)")) << Rows;
    const TRows Shown = GridRows(*Page->grdData);
    ASSERT_GE(Shown.size(), 3u);
    EXPECT_EQ(Shown[0], (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(Shown[2], (std::vector<std::string>{"2", "record 2"}));
    // An object member is listed too.
    Root->child(0)->setExpanded(true);
    EXPECT_EQ(NodeTexts(*Root->child(0)), std::vector<std::string>{"n"});
    EXPECT_EQ(Problems.size(), 2u) << "the preview of the object needs the tree";
}

TEST_F(JsonPageTest, NextStoresTheSettingsAndAReopenedTaskSavesTheSameFile) {
    const std::string File = Write("orders.json", OrdersJson);
    auto Page = OpenPage();
    ChooseFile(*Page, File);
    Page->tvNodes->setCurrentItem(Page->tvNodes->topLevelItem(0)->child(1));
    Choose(*Page->cbbSubLevel, "2");
    Choose(*Page->cbbRecordOn, "items");
    Choose(*Page->cbbArrayObjectValue, "[ARRAY]/{OBJECT}");
    const std::string First = SaveTask(*Page, "first.ldr");
    IniFile Ini(First);
    EXPECT_EQ(Ini.ReadString("Load", "SourceFile", ""), File);
    EXPECT_EQ(Ini.ReadString("Load", "SourceEncodingName", ""), "UTF-8");
    EXPECT_EQ(Ini.ReadString("Load", "DataItem", ""), "{}|orders");
    EXPECT_EQ(Ini.ReadString("Load", "Sublevel", ""), "2");
    EXPECT_EQ(Ini.ReadString("Load", "RecordOn", ""), "items");
    EXPECT_EQ(Ini.ReadString("Load", "ArrayDataMode", ""), "Use First Item");
    EXPECT_EQ(Ini.ReadString("Load", "ArrayObjectValueMode", ""), "[ARRAY]/{OBJECT}");

    auto Reopened = OpenPage(First);
    EXPECT_EQ(Reopened->edtDataFile->text().toStdString(), File);
    EXPECT_EQ(Reopened->cbbSubLevel->currentText().toStdString(), "2");
    EXPECT_EQ(Reopened->cbbRecordOn->currentText().toStdString(), "items");
    EXPECT_EQ(Reopened->cbbArrayObjectValue->currentText().toStdString(), "[ARRAY]/{OBJECT}");
    ASSERT_NE(Reopened->tvNodes->currentItem(), nullptr);
    EXPECT_EQ(Reopened->tvNodes->currentItem()->text(0).toStdString(), "orders");
    EXPECT_EQ(GridRows(*Reopened->grdData),
              ReaderRows(File, "{}|orders", 2, "items", "Use First Item", "[ARRAY]/{OBJECT}"));
    const std::string Second = SaveTask(*Reopened, "second.ldr");
    EXPECT_EQ(testsupport::ReadFile(Second), testsupport::ReadFile(First));

    // A task naming the item without the root marker keeps its path.
    const std::string Task = Dir.File("older.ldr");
    WriteFile(Task, testsupport::ReadFile(First));
    {
        IniFile Older(Task);
        Older.WriteString("Load", "DataItem", "orders");
        Older.UpdateFile();
    }
    auto Old = OpenPage(Task);
    EXPECT_EQ(Old->GetDataItemPath(), "orders");
    EXPECT_EQ(Old->NodePath(*Old->tvNodes->currentItem()), "{}|orders");
    EXPECT_EQ(GridRows(*Old->grdData),
              ReaderRows(File, "orders", 2, "items", "Use First Item", "[ARRAY]/{OBJECT}"));
    const std::string Again = SaveTask(*Old, "again.ldr");
    EXPECT_EQ(uitest::IniKeys(Again), uitest::IniKeys(Task));
}

TEST_F(JsonPageTest, ItsMessagesNameWhatIsWrong) {
    const std::string File = Write("orders.json", OrdersJson);
    auto Page = OpenPage();
    Prompt->ExpectMessage("Please select data file.");
    EXPECT_FALSE(Page->CheckInput());
    const std::string Missing = Dir.File("gone.json");
    Prompt->ExpectMessage("Json File: \"" + Missing + "\" not exists.");
    ChooseFile(*Page, Missing);
    Prompt->ExpectMessage("File: \"" + Missing + "\" not exists.");
    EXPECT_FALSE(Page->CheckInput());
    Prompt->ExpectMessage("Json File: \"" + Dir.Path().string() + "\" is a folder, not a file.");
    ChooseFile(*Page, Dir.Path().string());
    Prompt->ExpectMessage("File: \"" + Dir.Path().string() + "\" is a folder, not a file.");
    EXPECT_FALSE(Page->CheckInput());
    ChooseFile(*Page, File);
    EXPECT_TRUE(Page->CheckInput());
    {
        // After a folder page the file is the set's and cannot be changed here.
        TOpenJsonDlg Later;
        Later.Session = Page->Session;
        Later.LoadPage();
        EXPECT_TRUE(Later.edtDataFile->isReadOnly());
        EXPECT_TRUE(Later.CheckInput());
    }
    Page->tvNodes->setCurrentItem(Page->tvNodes->topLevelItem(0)->child(1));
    const std::string Saved = SaveTask(*Page, "task.ldr");

    // Stored settings the document or the lists no longer offer: each is said, the rest loads.
    struct Case {
        const char* Name;
        std::string Key, Value, Message, Path;
    };
    const std::vector<Case> Cases = {
        {"a depth out of the list", "Sublevel", "0", "Can not set SubLevel to \"0\".", "{}|orders"},
        {"a record-on path not offered", "RecordOn", "parts", "Can not set Record On \"parts\".",
         "{}|orders"},
        {"an array mode unknown", "ArrayDataMode", "Every Item",
         "Can not set Array Data \"Every Item\".", "{}|orders"},
        {"a value mode unknown", "ArrayObjectValueMode", "Text",
         "Can not set Array/Object Value \"Text\".", "{}|orders"},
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
        Prompt->ExpectMessage(Item.Message);
        auto Reopened = OpenPage(Task);
        EXPECT_EQ(Reopened->GetDataItemPath(), Item.Path);
        EXPECT_EQ(GridRows(*Reopened->grdData), ReaderRows(File, Item.Path));
    }

    // An item the document does not have: said, and the tree and the item stay at the node
    // reached, so the preview and the run read what the page shows.
    const std::vector<std::vector<std::string>> Items = {
        {"{}|orders^0|parts", "Node: \"parts\" not exists.", "{}|orders^0"},
        {"{}|orders^7", "Node \"orders\" child count is 1, index is 7", "{}|orders"},
    };
    for (const std::vector<std::string>& Item : Items) {
        SCOPED_TRACE(Item[0]);
        Prompt->ExpectMessage(Item[1]);
        Page->SetDataItem(Item[0]);
        EXPECT_EQ(Page->GetDataItemPath(), Item[2]);
        EXPECT_EQ(Page->NodePath(*Page->tvNodes->currentItem()), Item[2]);
    }
}

namespace {
using JsonToTableWizardTest = uitest::StandinWizardTest;
} // namespace

TEST_F(JsonToTableWizardTest, ATaskBuiltOnThePageLoadsTheRowsItPreviewed) {
    Exec("create table " + Table + " (ID NUMBER(10), NAME VARCHAR2(20), SKU VARCHAR2(10))");
    const std::string File = Dir.File("orders.json");
    WriteFile(File, OrdersJson);
    TRows Previewed;
    RunToTable("JsonToTable",
               [&](TWizardDlg& First) {
                   auto& Page = dynamic_cast<TOpenJsonDlg&>(First);
                   uitest::TypeFileName(Page, File);
                   QTreeWidgetItem* Orders = Page.tvNodes->topLevelItem(0)->child(1);
                   Page.tvNodes->setCurrentItem(Orders);
                   Page.cbbSubLevel->setCurrentText("2");
                   Page.cbbSubLevel->activated(1);
                   Page.cbbRecordOn->setCurrentText("items");
                   Page.cbbRecordOnChange();
                   Previewed = GridRows(*Page.grdData);
               },
               {{"items/sku", "SKU"}});
    // One row per item, each with its order's own values.
    ASSERT_EQ(Previewed.size(), 7u);
    EXPECT_EQ(Previewed[0][0], "id");
    EXPECT_NE(std::find(Previewed[0].begin(), Previewed[0].end(), "items/sku"), Previewed[0].end());
    EXPECT_EQ(Rows("select ID, NAME, SKU from " + Table + " order by SKU"),
              (TRows{{"1", "pen", "a1"},
                     {"1", "pen", "a2"},
                     {"2", "ink", "b1"},
                     {"3", "pad", "c1"},
                     {"3", "pad", "c2"},
                     {"3", "pad", "c3"}}));
    IniFile Saved(SavedFile);
    EXPECT_EQ(Saved.ReadString("Load", "DataItem", ""), "{}|orders");
    EXPECT_EQ(Saved.ReadString("Load", "RecordOn", ""), "items");

    // The task reopened in the wizard shows it again and is saved unchanged.
    EXPECT_EQ(uitest::IniKeys(ReopenAndSave("JsonToTable", SavedFile)), uitest::IniKeys(SavedFile));
}

namespace {

class TxtSourcePageTest : public uitest::PageTest<TOpenTxtDlg> {
protected:
    TxtSourcePageTest() : PageTest("TxtToTable") {}
};

/// The encoding a saved task reads its source in.
std::string StoredEncoding(const std::string& Task) {
    IniFile Ini(Task);
    return Ini.ReadString("Load", "SourceEncodingName", "(missing)");
}

} // namespace

// Issue 109: the encoding box of the text and JSON pages had no "Auto Detect", so a user who chose
// an encoding could not give the choice back to the file's bytes. Each page offers it first; a
// file chosen shows the encoding its bytes tell, and Auto Detect chosen after another encoding is
// saved as the key's default, which the run reads as the bytes tell.
TEST_F(TxtSourcePageTest, AutoDetectCanBeChosenAgainAfterAnEncoding) {
    const std::string File = Dir.File("cafes.txt");
    WriteFile(File, "name,town\ncaf\xC3\xA9,Zo\xC3\xAB\n");
    const std::string Latin = EncodingDisplayName("iso88591");
    for (const char* Kind : {"TxtToTable", "CsvToTable", "TsvToTable"}) {
        SCOPED_TRACE(Kind);
        ConvertType = Kind;
        auto Page = OpenPage();
        ASSERT_GT(Page->cbbEncoding->count(), 1);
        EXPECT_EQ(Page->cbbEncoding->itemText(0).toStdString(), "Auto Detect");
        ChooseFile(*Page, File);
        EXPECT_EQ(Page->cbbEncoding->currentText().toStdString(), DetectFileEncoding(File));
        Choose(*Page->cbbEncoding, Latin);
        EXPECT_EQ(StoredEncoding(SaveTask(*Page, "latin.ldr")), Latin);
        Choose(*Page->cbbEncoding, "Auto Detect");
        EXPECT_NE(Page->memFileData->toPlainText().toStdString().find("caf\xC3\xA9"),
                  std::string::npos)
            << "the preview reads the file as its bytes tell";
        EXPECT_EQ(StoredEncoding(SaveTask(*Page, "auto.ldr")), "Auto Detect");
    }
}

TEST_F(JsonPageTest, AutoDetectCanBeChosenAgainAfterAnEncoding) {
    const std::string File = Write("cafes.json", "[{\"name\": \"caf\xC3\xA9\"}]");
    auto Page = OpenPage();
    ASSERT_GT(Page->cbbEncoding->count(), 1);
    EXPECT_EQ(Page->cbbEncoding->itemText(0).toStdString(), "Auto Detect");
    ChooseFile(*Page, File);
    EXPECT_EQ(Page->cbbEncoding->currentText().toStdString(), DetectFileEncoding(File));
    const std::string Latin = EncodingDisplayName("iso88591");
    Choose(*Page->cbbEncoding, Latin);
    EXPECT_EQ(StoredEncoding(SaveTask(*Page, "latin.ldr")), Latin);
    Choose(*Page->cbbEncoding, "Auto Detect");
    EXPECT_EQ(StoredEncoding(SaveTask(*Page, "auto.ldr")), "Auto Detect");
}
