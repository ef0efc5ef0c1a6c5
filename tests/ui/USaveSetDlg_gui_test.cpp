// Guards the destination pages of "Tables To Files" offscreen against the stand-in: for each file
// format a new task is built through its page and the item map, the stored keys are checked, the
// task file reopened shows its values and saves the same keys again, and the saved task is run as
// a command-line run does, each table's file read back by a real reader of the format. Also the
// folder and map checks of Next and the optional column map.
#include "ui/pages/dest/USaveSetDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/pages/task/UItemMapDlg.h"
#include "ui/pages/dest/USaveExcelSetDlg.h"
#include "ui/pages/dest/USaveFileSetDlg.h"
#include "ui/pages/dest/USaveJsonSetDlg.h"
#include "ui/pages/dest/USaveSqlSetDlg.h"
#include "ui/pages/dest/USaveTxtSetDlg.h"
#include "ui/pages/dest/USaveXmlSetDlg.h"

#include "core/engine/UConvertSessionExecutor.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UDestFolderOptions.h"
#include "core/options/sets/UExcelDestSetContainOptions.h"
#include "core/options/sets/UNItemDestSetOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/db/Connection.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::RunCommand;
using testsupport::TempDir;

namespace {

/// Stands in for the schema page: a new task gets the fixture's tables, and their first table
/// becomes the current item as the real page leaves it.
class TStubSourceSetDlg : public TWizardDlg {
public:
    // The list is copied into the page when it is built, so a test that wants other tables must
    // change them before the wizard makes this page.
    TStubSourceSetDlg(std::string Schema, std::vector<std::string> Tables)
        : TWizardDlg("StubSourceSetDlg"), FSchema(std::move(Schema)), FTables(std::move(Tables)) {}
    void SavePage() override {
        // A reopened task already holds its schema and tables. Writing the fixture's list over
        // them would hide a task file that failed to keep its own, so the page leaves the session
        // alone here.
        if (FromSession)
            return;
        // Casting to a reference throws std::bad_cast when the task's source is of another kind,
        // so a wrong set-up stops here instead of going on with a bad pointer.
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        auto& Choice = dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions());
        Choice.SetSchema(FSchema);
        Choice.SetSelectedItems(FTables);
        // The index counts in the list given on the line before, so the selection has to be stored
        // first; 0 is the table ending in _A in the fixture's usual list.
        Set.SelectItem(0);
    }

private:
    std::string FSchema;
    std::vector<std::string> FTables;
};

using uitest::IniKeys;

// Works on its own copy and cuts from the end only: "3\n" becomes "3", while leading blanks and
// inner line breaks stay. Empty text is returned as it is.
std::string Trimmed(std::string Text) {
    while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r' || Text.back() == ' '))
        Text.pop_back();
    return Text;
}

/// Runs a program of the system's python3 (the one with the spreadsheet modules) over the file and
/// gives its trimmed output.
std::string SaveSetDlgPython(const std::string& Program, const std::string& File) {
    // The script lives in a folder of its own, and the command has finished and its output been
    // taken before Dir goes out of scope at the return.
    TempDir Dir;
    const std::string Script = Dir.File("peer.py");
    testsupport::WriteFile(Script, Program);
    // Error output is joined to the normal output, so a Python traceback lands in the compared
    // text and shows up in the failure message. The single quotes keep a file name with spaces one
    // argument.
    return Trimmed(RunCommand("/usr/bin/python3 " + Script + " '" + File + "' 2>&1"));
}

class SaveSetDlgTest : public uitest::StandinWindowTest {
protected:
    SaveSetDlgTest() : StandinWindowTest("destset.") {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        // Without a logon nothing below is done: Tables stays empty and Registered stays false.
        // TearDown tests for both situations, so it can still run after this early return.
        if (!IsLoggedOn())
            return;
        // The order matters to the tests: the position in this list decides how many rows a table
        // gets below, and the tests look up files and row counts by the same position.
        for (const char* Suffix : {"_A", "_B", "_C"})
            Tables.push_back("DSET_" + Tag + Suffix);
        // The usual pages are registered first, so that the next call replaces the schema page. In
        // the other order the real page would take the stub's place again.
        RegisterWizardPageMakers(SessionFactory);
        // Register hands back the maker it replaced, which is kept for TearDown. The lambda reads
        // Tables when the page is made, not now, so a test may still change the list after SetUp.
        PreviousSourcePage = SessionFactory.UIPartMakers().Register(
            "TSelectSourceDBSchemaDlg", [this](const TFactoryMakeArgs&) {
                return std::unique_ptr<TUIPart>(
                    std::make_unique<TStubSourceSetDlg>(Db.User, Tables));
            });
        // Set only once PreviousSourcePage holds a maker; TearDown relies on this so as not to
        // register an empty one.
        Registered = true;
        // Tables left under these names by an earlier run would make the create statements below
        // fail.
        DropTables();
        // Three tables of one layout with 3, 1 and 2 rows; one value holds the delimiter.
        int Id = 0;
        // Id runs on across the tables: the first gets 1 to 3, the second 4 and the third 5 and 6.
        // That makes a row's content tell which table it came from.
        for (size_t Index = 0; Index < Tables.size(); ++Index) {
            Exec("create table " + Tables[Index] +
                 " (ID NUMBER(10), NAME VARCHAR2(40), PRICE NUMBER(8,2))");
            // Needs one entry for each name in Tables, and must agree with RowsOf in the format
            // test, which expects these counts in the written files.
            const int Rows[] = {3, 1, 2};
            for (int Row = 0; Row < Rows[Index]; ++Row) {
                ++Id;
                // Row 4, for example, is (4, 'name4', 4.5). Id 2 falls in the first table only, so
                // the name with a comma is looked for just where three rows are expected.
                Exec("insert into " + Tables[Index] + " values (" + std::to_string(Id) + ", '" +
                     (Id == 2 ? std::string("Ann, Jr.") : "name" + std::to_string(Id)) + "', " +
                     std::to_string(Id) + ".5)");
            }
        }
    }
    void TearDown() override {
        // The drop goes through Sides, so it is done before the base class's TearDown.
        if (IsLoggedOn())
            DropTables();
        // The stub's maker holds a pointer to this fixture. Left registered, it would be called on
        // a destroyed object by the next wizard that asks for the page.
        if (Registered)
            SessionFactory.UIPartMakers().Register("TSelectSourceDBSchemaDlg", PreviousSourcePage);
        StandinWindowTest::TearDown();
    }

    void DropTables() {
        // Goes by the list as it stands now: a test that puts further tables into Tables gets them
        // dropped by TearDown too.
        for (const std::string& Table : Tables)
            Sides->DropTable(Table);
    }

    /// Runs the wizard of Tables To Files with the destination kind; Walk plays the user on the
    /// pages after the source page, up to the summary, where the task is saved into SavedAs.
    void RunWizard(const std::string& DestType, const std::string& SessionFile,
                   const std::string& SavedAs,
                   const std::function<void(TConvertWizard&, TSaveSetDlg&)>& Fill,
                   const std::function<void(TItemMapDlg&)>& Map = {}) {
        // The source kind and the conversion are the same for the file formats tested here;
        // DestType alone decides which destination page the wizard shows.
        TConvertTypeOptions Options;
        Options.ConvertType = "TableSetToSelectFileSet";
        Options.SourceType = "TableSet";
        Options.DestType = DestType;
        uitest::RunWizard(*Prompt, Options, SessionFile, [&](TConvertWizard& W) {
            // The positions count as well: the summary is fourth, and is looked up below as page
            // 3.
            EXPECT_EQ(W.GetStepNames(),
                      (std::vector<std::string>{"Open Source Set", "Set Target Set", "Map Items",
                                                "Summary", "Convert Data"}));
            Click(*W.CurrentPage(), "btnNext");
            auto* Dest = dynamic_cast<TSaveSetDlg*>(W.CurrentPage());
            EXPECT_NE(Dest, nullptr);
            // A return here leaves the callback, not the test. The code after RunWizard in the
            // test still runs, so a failure at this point is usually followed by others.
            if (!Dest)
                return;
            Fill(W, *Dest);
            // Fill may press Next itself, as the tests of the page's checks do. Once it has moved
            // on, the rest of the walk no longer fits the current page and is skipped.
            if (W.CurrentPage() != Dest)
                return;
            Click(*Dest, "btnNext");
            auto* Items = dynamic_cast<TItemMapDlg*>(W.CurrentPage());
            EXPECT_NE(Items, nullptr);
            if (!Items)
                return;
            // Map is optional, and calling an empty std::function would throw.
            if (Map)
                Map(*Items);
            Click(*Items, "btnNext");
            EXPECT_EQ(W.CurrentPage(), &W.GetPage(3)) << "the summary follows";
            // Saved at the summary, before the conversion step, so the file holds what the pages
            // stored and nothing a run may have changed. An empty name means that the test needs
            // no file.
            if (!SavedAs.empty())
                W.GetSession().SaveToFile(SavedAs);
            Click(*W.CurrentPage(), "btnCancel");
        });
    }

    /// Runs a task file as the command line does; true when the run ended well.
    bool RunTask(const std::string& File) {
        // The executor gets a bare pointer while Session stays the owner. Being declared first,
        // Session is destroyed last and so outlives the executor.
        auto Session = SessionFactory.NewSession(File);
        TConvertSessionExecutor Executor;
        Executor.SetSession(Session.get());
        return Executor.Execute();
    }

    static void Click(QWidget& Page, const char* Button) { uitest::ClickButton(Page, Button); }
    /// A hand-written task of one workbook for the fixture's tables, without a folder or a log
    /// file.
    std::string OneWorkbookTask(const std::string& Book, const std::string& FileType) {
        // Joins the names with commas and no blank, in the order of Tables; that order is also the
        // sheet order expected in the workbook test.
        std::string Items;
        for (const std::string& Table : Tables)
            Items += (Items.empty() ? "" : ",") + Table;
        // The name is fixed, so a test can have one such task at a time in its folder.
        const std::string Task = Dir.File("one-book.ula");
        testsupport::WriteFile(Task, "[Unload]\nConvertType=TableSetToSelectFileSet\n"
                                     "SourceType=TableSet\nDestType=ExcelSet\nSourceSchema=" +
                                         Db.User + "\nSelectedItems=" + Items +
                                         "\nDestFile=" + Book + "\nFileType=" + FileType +
                                         "\nStoreType=1 Table 1 Sheet\nRecordLimit=65536\n");
        return Task;
    }
    /// The user types the workbook's name.
    static void TypeWorkbook(TSaveExcelSetDlg& Page, const std::string& File) {
        Page.edtDataFile->setText(QString::fromStdString(File));
        // QLineEdit::setText sends textChanged but not textEdited, which Qt keeps for typing.
        // Sending it by hand makes the page react as it does to a user's input.
        emit Page.edtDataFile->textEdited(Page.edtDataFile->text());
    }
    static void SetFolder(TSaveSetDlg& Page, const std::string& Folder) {
        // Unlike TypeWorkbook this sends no textEdited; the tests then rely on Next reading the
        // folder from the box.
        Page.edtDataFolder->setText(QString::fromStdString(Folder));
    }

    std::vector<std::string> Tables;
    TFactoryRegistry<TUIPart>::TMaker PreviousSourcePage;
    // True while the stub stands in the registry and PreviousSourcePage has to be put back.
    bool Registered = false;
};

/// The peer's answer for a file of the table with Rows rows whose second row, when there is one,
/// is "Ann, Jr.".
using TPeer = std::function<void(const std::string& File, int Rows)>;

// Dialect is Python text placed into the call of csv.reader, such as quotechar="'". The script
// prints the row count, the first row and the second column of the rows. With a header, the
// three-row table gives 4, then ID|NAME|PRICE, then NAME|name1|Ann, Jr.|name3.
void ExpectCsv(const std::string& File, int Rows, const std::string& Dialect, bool Header) {
    const std::string Lines = SaveSetDlgPython(
        "import csv, sys\n"
        "rows = list(csv.reader(open(sys.argv[1], newline='', encoding='utf-8'), " +
            Dialect +
            "))\n"
            "print(len(rows))\n"
            "print('|'.join(rows[0]))\n"
            "print('|'.join(r[1] for r in rows))\n",
        File);
    const int Expected = Rows + (Header ? 1 : 0);
    // If Python failed with a single line, find gives npos and the whole text is compared, which
    // then fails and is shown.
    EXPECT_EQ(Lines.substr(0, Lines.find('\n')), std::to_string(Expected)) << Lines;
    if (Header) {
        EXPECT_NE(Lines.find("ID|NAME|PRICE"), std::string::npos) << Lines;
    }
    // Only the three-row table holds this name. In a comma file written without quotes the reader
    // would split it, and the second column would be just "Ann".
    if (Rows == 3) {
        EXPECT_NE(Lines.find("Ann, Jr."), std::string::npos) << Lines;
    }
}

/// One file format of the target-set page: how the page is filled, the keys it stores and how a
/// real reader of the format reads each table's file back.
struct FormatCase {
    const char* Name;
    // Together with Ext this names the test. ExcelSet occurs twice in the list, so the kind alone
    // would not be unique.
    const char* DestType;
    // Serves as the ending of the written files and also marks the output folder and the task
    // files of the case.
    const char* Ext;
    // Called after the folder has been set. Several cases check the page's defaults here before
    // changing them, so the order inside a Fill matters.
    std::function<void(TSaveSetDlg&)> Fill;
    // Keys without their section, which the test puts in front. The list need not be complete:
    // other stored keys are not compared against it.
    std::map<std::string, std::string> Keys;
    TPeer Peer;
};

// Built at the first call and kept to the end of the program, so references into it stay valid.
// The test names and the range are worked out from it before a test runs, so a case cannot use
// anything of the fixture.
const std::vector<FormatCase>& FormatCases() {
    // Static, so the lambdas below can use it without capturing it. It must not be used for Excel,
    // whose page has no encoding box and leaves cbbEncoding null.
    static const auto Utf8 = [](TSaveSetDlg& Page) { Page.cbbEncoding->setCurrentText("UTF-8"); };
    static const std::vector<FormatCase> Cases = {
        {"csv with the page's defaults",
         "CsvSet",
         "csv",
         [](TSaveSetDlg& Page) {
             auto& Txt = dynamic_cast<TSaveTxtSetDlg&>(Page);
             EXPECT_EQ(Txt.cbbDelimiter->currentText().toStdString(), ",");
             // The page's default is the single quote, whereas Python's csv expects the double
             // one. That is why the reader of this case has to be told its quotechar.
             EXPECT_EQ(Txt.cbbQuote->currentText().toStdString(), "'");
             EXPECT_TRUE(Txt.chkHeader->isChecked());
             EXPECT_TRUE(Txt.grdFields->isHidden()) << "no map grid until the box is ticked";
             Utf8(Page);
         },
         {{"DestDelimiter", ","},
          {"DestQuotedBy", "'"},
          {"DestHeader", "1"},
          {"FileType", "csv"},
          {"Encoding", "UTF-8"},
          {"MapColumns", "0"}},
         [](const std::string& File, int Rows) { ExpectCsv(File, Rows, "quotechar=\"'\"", true); }},
        {"tsv with double quotes",
         "TsvSet",
         "tsv",
         [](TSaveSetDlg& Page) {
             auto& Txt = dynamic_cast<TSaveTxtSetDlg&>(Page);
             // The page shows and stores the word TAB, while the file has to hold a real tab,
             // which the reader is given as '\t'. Double quotes are the reader's own default and
             // need no mention.
             EXPECT_EQ(Txt.cbbDelimiter->currentText().toStdString(), "TAB");
             Txt.cbbQuote->setCurrentText("\"");
             Utf8(Page);
         },
         {{"DestDelimiter", "TAB"}, {"DestQuotedBy", "\""}, {"FileType", "tsv"}},
         [](const std::string& File, int Rows) { ExpectCsv(File, Rows, "delimiter='\\t'", true); }},
        {"txt without a header or quotes",
         "TxtSet",
         "txt",
         [](TSaveSetDlg& Page) {
             auto& Txt = dynamic_cast<TSaveTxtSetDlg&>(Page);
             EXPECT_EQ(Txt.cbbDelimiter->currentText().toStdString(), "|");
             // Quotes can be left out because no fixture value holds the '|' delimiter; "Ann, Jr."
             // stays one field. The reader is set to QUOTE_NONE to match.
             Txt.cbbQuote->setCurrentText("None");
             Txt.chkHeader->setChecked(false);
             Txt.chkReplaceCRLF->setChecked(false);
             Utf8(Page);
         },
         {{"DestDelimiter", "|"},
          {"DestQuotedBy", "None"},
          {"DestHeader", "0"},
          {"DestReplaceCRLF", "0"},
          {"FileType", "txt"}},
         [](const std::string& File, int Rows) {
             ExpectCsv(File, Rows, "delimiter='|', quoting=csv.QUOTE_NONE", false);
         }},
        {"json lines",
         "JsonSet",
         "json",
         [](TSaveSetDlg& Page) {
             auto& Json = dynamic_cast<TSaveJsonSetDlg&>(Page);
             EXPECT_EQ(Json.Label3->text().toStdString(), "Data Folder");
             // The default is checked before it is changed, which shows that the stored "JSON
             // Lines" comes from the choice made here.
             EXPECT_EQ(Json.cbbJsonFormat->currentText().toStdString(), "Array With Name");
             Json.cbbJsonFormat->setCurrentText("JSON Lines");
             Utf8(Page);
         },
         {{"JsonFormat", "JSON Lines"}},
         [](const std::string& File, int Rows) {
             // With -s, jq gathers the separate values of the file into one array, so its length
             // is the number of records. A file holding one single array would give 1 instead of 3
             // for the first table.
             EXPECT_EQ(Trimmed(RunCommand("jq -s 'length' '" + File + "'")), std::to_string(Rows));
             if (Rows == 3) {
                 // jq counts from 0, so .[1] is the second record.
                 EXPECT_EQ(Trimmed(RunCommand("jq -r -s '.[1].NAME' '" + File + "'")), "Ann, Jr.");
             }
         }},
        {"xml with attributes",
         "XmlSet",
         "xml",
         [](TSaveSetDlg& Page) {
             auto& Xml = dynamic_cast<TSaveXmlSetDlg&>(Page);
             Xml.cbbFieldNodeType->setCurrentText("Attribute");
             Utf8(Page);
         },
         {{"FieldNodeType", "Attribute"}},
         [](const std::string& File, int Rows) {
             // Counts the elements below the root that carry a NAME attribute. Fields written as
             // child elements instead would give 0.
             EXPECT_EQ(
                 Trimmed(RunCommand("xmllint --xpath 'count(/*/*[@NAME])' '" + File + "' 2>&1")),
                 std::to_string(Rows));
         }},
        {"html",
         "HtmlSet",
         "html",
         Utf8,
         {{"Encoding", "UTF-8"}},
         [](const std::string& File, int Rows) {
             // A heading row, then one row per record.
             EXPECT_EQ(Trimmed(RunCommand("xmllint --html --xpath 'count(//tr)' '" + File +
                                          "' 2>/dev/null")),
                       std::to_string(Rows + 1));
             // XPath counts from 1: the second cell of the first row is the heading NAME. The *
             // accepts both th and td cells.
             EXPECT_EQ(Trimmed(RunCommand("xmllint --html --xpath 'string(//tr[1]/*[2])' '" + File +
                                          "' 2>/dev/null")),
                       "NAME");
         }},
        {"sql for sqlite",
         "SqlSet",
         "sql",
         [](TSaveSetDlg& Page) {
             auto& Sql = dynamic_cast<TSaveSqlSetDlg&>(Page);
             EXPECT_EQ(Sql.cbbDBType->currentText().toStdString(), "Oracle")
                 << "the source database's kind comes first";
             // Changed from the source's kind so that the script is written in a dialect the
             // sqlite3 program can run.
             Sql.cbbDBType->setCurrentText("SQLite");
             Utf8(Page);
         },
         {{"DestDBType", "SQLite"}},
         [](const std::string& File, int Rows) {
             TempDir Scratch;
             // The file is named after its table. The same name is used to create the table before
             // the script is read and to count its rows afterwards; an error message of sqlite3
             // would join the output and break the comparison.
             const std::string Base = std::filesystem::path(File).stem().string();
             EXPECT_EQ(
                 Trimmed(RunCommand("sqlite3 '" + Scratch.File("t.db") + "' 'create table \"" +
                                    Base + "\" (ID, NAME, PRICE);' '.read " + File +
                                    "' 'select count(*) from \"" + Base + "\";' 2>&1")),
                 std::to_string(Rows));
         }},
        {"xls workbooks",
         "ExcelSet",
         "xls",
         [](TSaveSetDlg& Page) {
             auto& Excel = dynamic_cast<TSaveExcelSetDlg&>(Page);
             EXPECT_EQ(Excel.cbbEncoding, nullptr);
             EXPECT_TRUE(Excel.rbXls->isChecked());
             // 65536 rows is the most an xls sheet can hold.
             EXPECT_EQ(Excel.edtRecordsPerSheet->maximum(), 65536);
             // Well above the three rows of the largest table, so the records still fit on the
             // first sheet, the one the reader opens. It also differs from the maximum, so the
             // stored key shows the value typed.
             Excel.edtRecordsPerSheet->setValue(1000);
         },
         {{"FileType", "Xls (Excel)"}, {"RecordLimit", "1000"}},
         [](const std::string& File, int Rows) {
             // One row is taken off for the heading, giving "3 NAME" for the first table. xlrd
             // counts from 0, so cell (0, 1) is the second heading.
             EXPECT_EQ(SaveSetDlgPython("import sys, xlrd\n"
                                        "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                        "print(s.nrows - 1, s.cell_value(0, 1))\n",
                                        File),
                       std::to_string(Rows) + " NAME");
         }},
        {"xlsx workbooks",
         "ExcelSet",
         "xlsx",
         [](TSaveSetDlg& Page) {
             auto& Excel = dynamic_cast<TSaveExcelSetDlg&>(Page);
             // The click has to raise the limit and carry the value along: both are expected at
             // 1048576, the row limit of an xlsx sheet.
             Excel.rbXlsx->click();
             EXPECT_EQ(Excel.edtRecordsPerSheet->maximum(), 1048576);
             EXPECT_EQ(Excel.edtRecordsPerSheet->value(), 1048576);
         },
         {{"FileType", "Xlsx (Excel 2007)"}, {"RecordLimit", "1048576"}},
         [](const std::string& File, int Rows) {
             // openpyxl counts from 1, so cell (1, 2) is the same heading that xlrd finds at (0,
             // 1).
             EXPECT_EQ(SaveSetDlgPython("import sys, openpyxl\n"
                                        "s = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                        "print(s.max_row - 1, s.cell(1, 2).value)\n",
                                        File),
                       std::to_string(Rows) + " NAME");
         }},
    };
    return Cases;
}

// The parameter is a position in FormatCases(), through which the test and the name generator look
// up the case.
class SaveSetFormatTest : public SaveSetDlgTest, public testing::WithParamInterface<size_t> {};

} // namespace

TEST_P(SaveSetFormatTest, IsBuiltReopenedUnchangedAndRunIntoOneFilePerTable) {
    // Mirrors the row counts given in SetUp, table by table.
    const int RowsOf[] = {3, 1, 2};
    const FormatCase& Item = FormatCases()[GetParam()];
    {
        const std::string Out = Dir.File(std::string("out_") + Item.Ext);
        // The folder has to be there before Next is pressed, because the page refuses a missing
        // folder that the user chose.
        std::filesystem::create_directories(Out);
        const std::string First = Dir.File(std::string("first_") + Item.Ext + ".ula");
        const std::string Second = Dir.File(std::string("second_") + Item.Ext + ".ula");
        RunWizard(
            Item.DestType, "", First,
            [&](TConvertWizard&, TSaveSetDlg& Page) {
                SetFolder(Page, Out);
                Item.Fill(Page);
            },
            [&](TItemMapDlg& Map) {
                // Fatal, since the loop below reads three rows. It leaves just this callback; the
                // walk through the wizard goes on.
                ASSERT_EQ(Map.grdItems->rowCount(), 3);
                EXPECT_TRUE(Map.grdItems->isColumnHidden(TItemMapDlg::colInclude));
                EXPECT_TRUE(Map.grdItems->isColumnHidden(TItemMapDlg::colDest));
                EXPECT_TRUE(Map.pnlWorkBottom->isHidden());
                for (int Row = 0; Row < 3; ++Row) {
                    EXPECT_EQ(GetCell(*Map.grdItems, Row, TItemMapDlg::colSource),
                              Tables[static_cast<size_t>(Row)]);
                    // The column is hidden, yet its cells still say that the tables are included,
                    // in line with IncludeAllSourceItems=1 checked in the file below.
                    EXPECT_EQ(GetCell(*Map.grdItems, Row, TItemMapDlg::colInclude), "1");
                }
            });
        const std::map<std::string, std::string> Stored = IniKeys(First);
        const std::string Section = IniFile(First).ReadSections().front();
        EXPECT_EQ(Stored.at(Section + "/DestFolder"), Out);
        EXPECT_EQ(Stored.at(Section + "/IncludeAllSourceItems"), "1");
        for (const auto& [Key, Value] : Item.Keys) {
            // Checked first because at() throws on a missing key; this way the failure names the
            // key.
            ASSERT_TRUE(Stored.count(Section + "/" + Key)) << Key;
            EXPECT_EQ(Stored.at(Section + "/" + Key), Value) << Key;
        }

        // Reopened and passed through unchanged, the task is saved as it was.
        RunWizard(Item.DestType, First, Second, [&](TConvertWizard&, TSaveSetDlg& Page) {
            // Nothing is set on the page this time. The keys in Second can therefore come only
            // from what the pages loaded from First and stored again.
            EXPECT_EQ(Page.edtDataFolder->text().toStdString(), Out);
        });
        EXPECT_EQ(IniKeys(Second), Stored);

        // Runs the file saved second, so a value lost in reopening would show in the output as
        // well as in the comparison of keys.
        ASSERT_TRUE(RunTask(Second));
        for (size_t Index = 0; Index < Tables.size(); ++Index) {
            const std::string File = Out + "/" + Tables[Index] + "." + Item.Ext;
            ASSERT_TRUE(std::filesystem::exists(File)) << File;
            Item.Peer(File, RowsOf[Index]);
        }
        // Counts the folder's entries, so a stray file beside the three expected ones fails the
        // test too.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Out),
                                std::filesystem::directory_iterator{}),
                  3);
    }
}

// Range leaves out its end, so the positions run from 0 to size() - 1 and a new case in the list
// is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Formats, SaveSetFormatTest,
                         testing::Range<size_t>(0, FormatCases().size()),
                         [](const testing::TestParamInfo<size_t>& Info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // which rules out the descriptive Name with its blanks. The two
                             // workbook cases become ExcelSetxls and ExcelSetxlsx.
                             return std::string(FormatCases()[Info.param].DestType) +
                                    FormatCases()[Info.param].Ext;
                         });

TEST_F(SaveSetDlgTest, NextMakesTheFolderOfferedAtFirstWhenItIsMissing) {
    const std::string Offered = TDestFolderOptions::DefaultDestFolder();
    // If the folder were already there, its existence after Next would prove nothing, so the test
    // stops here.
    ASSERT_FALSE(std::filesystem::exists(Offered)) << "a new user's home";
    RunWizard("CsvSet", "", "", [&](TConvertWizard& Wizard, TSaveSetDlg& Page) {
        EXPECT_EQ(Page.edtDataFolder->text().toStdString(), Offered);
        Click(Page, "btnNext");
        EXPECT_TRUE(std::filesystem::is_directory(Offered));
        EXPECT_NE(Wizard.CurrentPage(), &Page);
    });
}

TEST_F(SaveSetDlgTest, NextChecksTheFolderAndATickedMap) {
    // This folder is not created anywhere in the test. Unlike the offered one, Next must not make
    // it but has to refuse it.
    const std::string Missing = Dir.File("missing");
    RunWizard("CsvSet", "", "", [&](TConvertWizard& Wizard, TSaveSetDlg& Page) {
        EXPECT_TRUE(Page.edtDataFolder->text().endsWith("export_tables"));
        SetFolder(Page, "");
        // The expected message is announced before the click, because the page shows it while the
        // click is still being handled.
        Prompt->ExpectMessage("Please choice data file folder.");
        Click(Page, "btnNext");
        SetFolder(Page, Missing);
        Prompt->ExpectMessage("The folder \"" + Missing +
                              "\" does not exist: choose a folder, or make it first.");
        Click(Page, "btnNext");
        EXPECT_EQ(Wizard.CurrentPage(), &Page);

        // The map is checked only while the box is ticked.
        Page.cbMapColumns->click();
        EXPECT_FALSE(Page.grdFields->isHidden());
        EXPECT_FALSE(Page.btnSelectAll->isHidden());
        QTableWidget& Map = *Page.grdFields;
        // One row for each column of the current table: ID, NAME and PRICE. Rows count from 0, but
        // the messages count from 1, so row 1 is "column #2".
        ASSERT_EQ(Map.rowCount(), 3);
        EXPECT_EQ(GetCell(Map, 1, TSaveSetDlg::colDest), "NAME");
        EXPECT_EQ(GetCell(Map, 0, TSaveSetDlg::colNumeric), "1");
        EXPECT_EQ(GetCell(Map, 1, TSaveSetDlg::colNumeric), "0") << "a text sample";
        // A folder that exists, so that from here on only the map can hold Next back.
        SetFolder(Page, Dir.Path());
        SetCell(Map, 1, TSaveSetDlg::colDest, "");
        Prompt->ExpectMessage("please config column #2");
        Click(Page, "btnNext");
        // Repeats the output name of row 0, which is still ID.
        SetCell(Map, 1, TSaveSetDlg::colDest, "ID");
        Prompt->ExpectMessage("column #2 should not same as column #1 please change it.");
        Click(Page, "btnNext");
        // Row 1 still repeats ID, yet the message expected is the one about the empty selection.
        Page.btnSelectNone->click();
        Prompt->ExpectMessage("please select columns.");
        Click(Page, "btnNext");
        EXPECT_EQ(Wizard.CurrentPage(), &Page);

        // Unticked, a broken map no longer holds Next.
        Page.cbMapColumns->click();
        // The map stays broken, with no column selected, so passing Next below shows that it is
        // not looked at.
        EXPECT_TRUE(Page.grdFields->isHidden());
        Click(Page, "btnNext");
        EXPECT_NE(Wizard.CurrentPage(), &Page);
        // The wizard has left the page, so RunWizard stops after this callback and does not
        // cancel; that has to be done here.
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

// Issue 109: the workbook of all tables named with the other workbook extension than the File
// Type chosen passed Next, where the other save pages and the command line refuse it. Each File
// Type beside each kind of name the rule tells apart.
TEST_F(SaveSetDlgTest, OneWorkbookOfAllTablesNamedAsAnotherFormatIsRefusedOnNext) {
    struct TCase {
        const char* Button;
        const char* File;
        std::string Message;
    };
    // The cases run one after another on the same page, so the one that passes must come last: its
    // Next leaves the page. "all.XLS" shows that the case of the extension does not matter.
    const std::vector<TCase> Cases = {
        {"rbXls", "", "Please input the workbook file that every table goes into."},
        {"rbXls", "all.xlsx",
         "The workbook \"all.xlsx\" that every table goes into names an Excel 2007 workbook, but "
         "the File Type chosen is Xls (Excel). Choose Xlsx (Excel 2007), or give its DestFile the "
         "extension of Xls (Excel)."},
        {"rbXlsx", "all.XLS",
         "The workbook \"all.XLS\" that every table goes into names an Excel 97-2003 workbook, "
         "but the File Type chosen is Xlsx (Excel 2007). Choose Xls (Excel), or give its DestFile "
         "the extension of Xlsx (Excel 2007)."},
        {"rbXlsx", "all.json",
         "The workbook \"all.json\" that every table goes into names the format JSON, but the "
         "task writes Excel workbooks. Give its DestFile a name ending in .xls, .xlsx."},
        // Issue 109: a folder was taken for the workbook, and the run failed every table.
        {"rbXls", "books.xls",
         "\"" + Dir.File("books.xls") +
             "\" is a folder, not a file: give the name of the file to write."},
        {"rbXls", "out/",
         "\"" + Dir.File("out/") +
             "\" is a folder, not a file: give the name of the file to write."},
        {"rbXls", "all.xls", ""},
    };
    // A real folder with a workbook's name. "out/" in the list is not created: there the closing
    // slash alone marks it as a folder.
    std::filesystem::create_directories(Dir.File("books.xls"));
    const std::string Task = OneWorkbookTask(Dir.File("all.xls"), "Xls (Excel)");
    RunWizard("ExcelSet", Task, "", [&](TConvertWizard& Wizard, TSaveSetDlg& Page) {
        auto& Excel = dynamic_cast<TSaveExcelSetDlg&>(Page);
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(Case.File);
            // An empty name is typed as empty, since Dir.File would turn it into a path inside the
            // folder and miss the check for missing input.
            TypeWorkbook(Excel, *Case.File ? Dir.File(Case.File) : "");
            Page.findChild<QRadioButton*>(Case.Button)->click();
            if (!Case.Message.empty())
                Prompt->ExpectMessage(Case.Message);
            Click(Page, "btnNext");
            if (!Case.Message.empty())
                EXPECT_EQ(Wizard.CurrentPage(), &Page);
        }
        EXPECT_NE(Wizard.CurrentPage(), &Page);
        // The earlier cases switched to Xlsx and back, so this shows that the last button pressed
        // is the type in force.
        EXPECT_EQ(Excel.FileTypeText(), "Xls (Excel)");
        Click(*Wizard.CurrentPage(), "btnCancel");
    });
}

// Issue 109: a task of one workbook for all tables (StoreType=1 Table 1 Sheet) opened on a page
// with no place for its workbook, which demanded a Data Folder the run never uses. The page shows
// the workbook's file instead of the folder, asks for nothing else, and saves, reopens and runs
// the task with it.
TEST_F(SaveSetDlgTest, OneWorkbookOfAllTablesShowsItsFileAndIsSavedReopenedAndRun) {
    const std::string Book = Dir.File("every table.xlsx");
    const std::string Task = OneWorkbookTask(Book, "Xlsx (Excel 2007)");
    const std::string Saved = Dir.File("saved.ula");
    const std::string Moved = Dir.File("moved.xlsx");
    // isVisibleTo asks whether a widget would show if the page did, so the answer does not depend
    // on the page itself being on screen.
    const auto ShowsTheWorkbook = [](TSaveExcelSetDlg& Excel, const std::string& File) {
        EXPECT_TRUE(Excel.IsOneWorkbook());
        EXPECT_TRUE(Excel.edtDataFile->isVisibleTo(&Excel));
        EXPECT_TRUE(Excel.lblDataFile->isVisibleTo(&Excel));
        EXPECT_FALSE(Excel.edtDataFolder->isVisibleTo(&Excel)) << "a folder the run never uses";
        EXPECT_FALSE(Excel.Label3->isVisibleTo(&Excel));
        EXPECT_EQ(Excel.edtDataFile->text().toStdString(), File);
        EXPECT_TRUE(Excel.rbXlsx->isChecked());
    };
    RunWizard("ExcelSet", Task, Saved, [&](TConvertWizard&, TSaveSetDlg& Page) {
        auto& Excel = dynamic_cast<TSaveExcelSetDlg&>(Page);
        ShowsTheWorkbook(Excel, Book);
        // The user names another workbook; no folder is asked for.
        TypeWorkbook(Excel, Moved);
    });
    IniFile Stored(Saved);
    const std::string Section = Stored.ReadSections().front();
    EXPECT_EQ(Stored.ReadString(Section, "StoreType", ""), "1 Table 1 Sheet");
    EXPECT_EQ(Stored.ReadString(Section, "DestFile", ""), Moved);
    // The default is the empty text, so a missing key and an empty one both pass.
    EXPECT_EQ(Stored.ReadString(Section, "DestFolder", ""), "");
    EXPECT_EQ(Stored.ReadString(Section, "FileType", ""), "Xlsx (Excel 2007)");
    // No file name is given for saving, so Saved stays as the first walk left it for the run
    // below.
    RunWizard("ExcelSet", Saved, "", [&](TConvertWizard&, TSaveSetDlg& Page) {
        ShowsTheWorkbook(dynamic_cast<TSaveExcelSetDlg&>(Page), Moved);
    });
    ASSERT_TRUE(RunTask(Saved));
    // The task first named this file; its absence shows that the run wrote to the name typed on
    // the page.
    EXPECT_FALSE(std::filesystem::exists(Book));
    // Each table a sheet of the one workbook, as openpyxl reads it.
    std::string Expected;
    // Sheets are expected in the order of Tables, joined with semicolons as the script prints
    // them.
    for (const std::string& Table : Tables)
        Expected += (Expected.empty() ? "" : ";") + Table;
    EXPECT_EQ(SaveSetDlgPython("import sys, openpyxl\n"
                               "print(';'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\n",
                               Moved),
              Expected);
}

TEST_F(SaveSetDlgTest, AMapForSimilarTablesIsStoredReopenedAndRun) {
    const std::string Out = Dir.File("mapped");
    std::filesystem::create_directories(Out);
    const std::string First = Dir.File("first.ula");
    const std::string Second = Dir.File("second.ula");
    RunWizard("CsvSet", "", First, [&](TConvertWizard&, TSaveSetDlg& Page) {
        SetFolder(Page, Out);
        Page.cbbEncoding->setCurrentText("UTF-8");
        Page.cbMapColumns->click();
        QTableWidget& Map = *Page.grdFields;
        // Row 2 is PRICE. Left out here, it must be missing from both stored lists and from the
        // written file.
        SetCell(Map, 2, TSaveSetDlg::colInclude, "0");
        // The output name and the null text of a column are kept with the task.
        SetCell(Map, 1, TSaveSetDlg::colDest, "FULL_NAME");
        // The third row's name is this very text, yet the file read at the end still holds name3
        // there: the check is that the setting is kept, not that it changes the output.
        SetCell(Map, 1, TSaveSetDlg::colNullIf, "name3");
    });
    IniFile Saved(First);
    const std::string Section = Saved.ReadSections().front();
    EXPECT_EQ(Saved.ReadString(Section, "MapColumns", ""), "1");
    // Holds the source names, so NAME stays here although its output name was changed.
    EXPECT_EQ(Saved.ReadString(Section, "SelectedColumnNames", ""), "ID|NAME");
    // Each included column gives its output name, ### and its null text, and the columns are
    // joined with '|'. An empty null text leaves the ### at the end, as in "ID###".
    EXPECT_EQ(Saved.ReadString(Section, "Fields", ""), "ID###|FULL_NAME###name3");

    RunWizard("CsvSet", First, Second, [&](TConvertWizard&, TSaveSetDlg& Page) {
        EXPECT_TRUE(Page.cbMapColumns->isChecked());
        EXPECT_FALSE(Page.grdFields->isHidden());
        QTableWidget& Map = *Page.grdFields;
        EXPECT_EQ(GetCell(Map, 0, TSaveSetDlg::colInclude), "1");
        EXPECT_EQ(GetCell(Map, 1, TSaveSetDlg::colDest), "FULL_NAME");
        EXPECT_EQ(GetCell(Map, 1, TSaveSetDlg::colNullIf), "name3");
        EXPECT_EQ(GetCell(Map, 2, TSaveSetDlg::colInclude), "0");
    });
    EXPECT_EQ(IniKeys(Second), IniKeys(First));
    ASSERT_TRUE(RunTask(Second));
    const std::string File = Out + "/" + Tables[0] + ".csv";
    // The script joins fields with plain commas, so "2,Ann, Jr." stands for two fields, 2 and
    // "Ann, Jr.".
    EXPECT_EQ(
        SaveSetDlgPython("import csv, sys\n"
                         "rows = list(csv.reader(open(sys.argv[1], newline=''), quotechar=\"'\"))\n"
                         "print(';'.join(','.join(r) for r in rows))\n",
                         File),
        "ID,FULL_NAME;1,name1;2,Ann, Jr.;3,name3");
}

// A map run over a table lacking one of its columns: the table is refused alone, the tables after
// it are written with the map's names (one of them with its columns in another order), and the
// task saved after the run keeps the map as the user gave it. The run replaced the map's columns
// with the lacking table's, the later tables failed, and the saved task held that table's columns
// beside the map's fields.
TEST_F(SaveSetDlgTest, AMapRunOverATableLackingAColumnIsSavedAsTheUserGaveIt) {
    const std::string Lacking = "DSET_" + Tag + "_M";
    const std::string Reordered = "DSET_" + Tag + "_R";
    // NAME is the missing column, and it is the one the map renames below.
    Exec("create table " + Lacking + " (PRICE NUMBER(8,2), ID NUMBER(10))");
    Exec("insert into " + Lacking + " values (7.5, 7)");
    Exec("create table " + Reordered + " (PRICE NUMBER(8,2), NAME VARCHAR2(40), ID NUMBER(10))");
    Exec("insert into " + Reordered + " values (8.5, 'name8', 8)");
    // Putting both tables into the list makes the stub page offer them and TearDown drop them. The
    // lacking one comes second, so that tables follow it, and the fixture's table ending in _B
    // moves to index 2.
    Tables = {Tables[0], Lacking, Tables[1], Reordered, Tables[2]};
    const std::string Out = Dir.File("mapped-run");
    std::filesystem::create_directories(Out);
    const std::string Saved = Dir.File("after-run.ula");
    TConvertTypeOptions Options;
    Options.ConvertType = "TableSetToSelectFileSet";
    Options.SourceType = "TableSet";
    Options.DestType = "CsvSet";
    // The fixture's own RunWizard saves before any run. Here the task has to be run between the
    // item map and the saving, so the steps are written out.
    uitest::RunWizard(*Prompt, Options, "", [&](TConvertWizard& W) {
        Click(*W.CurrentPage(), "btnNext");
        auto* Page = dynamic_cast<TSaveSetDlg*>(W.CurrentPage());
        ASSERT_NE(Page, nullptr);
        SetFolder(*Page, Out);
        Page->cbbEncoding->setCurrentText("UTF-8");
        Page->cbMapColumns->click();
        SetCell(*Page->grdFields, 1, TSaveSetDlg::colDest, "FULL_NAME");
        Click(*Page, "btnNext");
        ASSERT_NE(dynamic_cast<TItemMapDlg*>(W.CurrentPage()), nullptr);
        Click(*W.CurrentPage(), "btnNext");
        // The run the window's last step makes, on the wizard's own task.
        TConvertSessionExecutor Executor;
        // The executor works on the wizard's own session, not on a copy read from a file, so
        // whatever the run does to the map would show in the file saved next.
        Executor.SetSession(&W.GetSession());
        // The lacking table fails alone: the run ends, telling the user so.
        Prompt->ExpectError("");
        // True although one table was refused. The result alone does not tell that the tables were
        // written, which is why the files are checked below.
        EXPECT_TRUE(Executor.Execute());
        W.GetSession().SaveToFile(Saved);
        Click(*W.CurrentPage(), "btnCancel");
    });
    IniFile Stored(Saved);
    const std::string Section = Stored.ReadSections().front();
    EXPECT_EQ(Stored.ReadString(Section, "SelectedColumnNames", ""), "ID|NAME|PRICE");
    // Positions counted from 1, in the order ID, NAME, PRICE that the map was made with.
    EXPECT_EQ(Stored.ReadString(Section, "Columns", ""), "1|2|3");
    EXPECT_EQ(Stored.ReadString(Section, "Fields", ""), "ID###|FULL_NAME###|PRICE###");
    EXPECT_FALSE(std::filesystem::exists(Out + "/" + Lacking + ".csv"));
    const std::string Rows = "import csv, sys\n"
                             "rows = list(csv.reader(open(sys.argv[1], newline=''), "
                             "quotechar=\"'\"))\n"
                             "print(';'.join(','.join(r) for r in rows))\n";
    // This is the fixture's table ending in _B, whose only row has Id 4; it comes right after the
    // refused one.
    EXPECT_EQ(SaveSetDlgPython(Rows, Out + "/" + Tables[2] + ".csv"),
              "ID,FULL_NAME,PRICE;4,name4,4.5");
    // The table's own order is PRICE, NAME, ID. Matched by position, 8.5 would stand under ID; the
    // expected line needs the columns to be found by name.
    EXPECT_EQ(SaveSetDlgPython(Rows, Out + "/" + Reordered + ".csv"),
              "ID,FULL_NAME,PRICE;8,name8,8.5");
}
