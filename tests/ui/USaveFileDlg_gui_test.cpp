// Guards the pages that name the output file of a one-item task, offscreen against the stand-in:
// for each format a page filled on a new Table To File or Query To File task stores its settings
// and column map, the task file reopened shows the same page and saves the same keys, and the run
// writes a file that a peer reader (python3, jq, xmllint, sqlite3) reads back as the source rows.
// Also each page's checks before Next and the behaviour of its own controls.
#include "ui/pages/dest/USaveExcelDlg.h"
#include "ui/tasks/USaveFileScreens.h"
#include "ui/pages/dest/USaveFileDlg.h"
#include "ui/pages/dest/USaveHtmlDlg.h"
#include "ui/pages/dest/USaveJsonDlg.h"
#include "ui/pages/dest/USaveSqlDlg.h"
#include "ui/pages/dest/USaveTxtDlg.h"
#include "ui/pages/dest/USaveXmlDlg.h"
#include "ui/dialogs/USelectSourceFileTypeDlg.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/wizard/UFieldsMapper.h"

#include "app/UConvertSessionCmdHandler.h"
#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UQuerySourceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextBasics.h"
#include "support/USysInfo.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"
#include "tests/ui/UiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using TKeys = std::map<std::string, std::string>;
using uitest::IniKeys;

/// What the page shows: every named edit, list, box and number, and every map cell (the name and
/// format of a column left out of the map are not kept).
std::map<std::string, std::string> Shown(const QWidget& Page) {
    // All values go into one map keyed by object name, so two pages can be compared with ==
    // whatever order findChildren returns the widgets in. The names share a single key space: if
    // two controls had the same name, the one read later would replace the earlier one. Edits
    // without a name are skipped, since they would all land on the empty key.
    std::map<std::string, std::string> Values;
    for (const QLineEdit* Edit : Page.findChildren<QLineEdit*>())
        if (!Edit->objectName().isEmpty())
            Values[Edit->objectName().toStdString()] = Edit->text().toStdString();
    // The text is kept rather than the index, so a value typed into an editable box, or one that
    // is not in its list, is compared as well.
    for (const QComboBox* Box : Page.findChildren<QComboBox*>())
        Values[Box->objectName().toStdString()] = Box->currentText().toStdString();
    for (const QCheckBox* Box : Page.findChildren<QCheckBox*>())
        Values[Box->objectName().toStdString()] = Box->isChecked() ? "on" : "off";
    for (const QSpinBox* Box : Page.findChildren<QSpinBox*>())
        Values[Box->objectName().toStdString()] = std::to_string(Box->value());
    // The grid is optional: a page without it just gives no "grid" keys. A cell's key holds row
    // and column, for example "grid 3,0". With AMOUNT (row 3) unticked, that row gives just its
    // tick and its source name, because the rest of it is not stored and a reopened page could not
    // match it.
    if (const auto* Grid = Page.findChild<QTableWidget*>("grdFieldMap"))
        for (int Row = 0; Row < Grid->rowCount(); ++Row)
            for (int Column = 0; Column < Grid->columnCount(); ++Column)
                if (GetCell(*Grid, Row, TSaveFileDlg::colInclude) == "1" ||
                    Column == TSaveFileDlg::colInclude || Column == TSaveFileDlg::colSource)
                    Values["grid " + std::to_string(Row) + "," + std::to_string(Column)] =
                        GetCell(*Grid, Row, Column);
    return Values;
}

/// Runs a python3 peer (Debian's, which has the spreadsheet modules) on the file; each further
/// argument is passed quoted.
std::string Python(const TempDir& Dir, const std::string& Script, const std::string& File,
                   const std::vector<std::string>& Args = {}) {
    // The script is written to the same peer.py on every call, so calls sharing a directory must
    // run one after another. The script sees the file as sys.argv[1] and Args from sys.argv[2] on.
    // Single quotes let a tab, a double quote or an empty argument pass the shell unchanged, so
    // neither the file name nor an argument may contain a single quote.
    WriteFile(Dir.File("peer.py"), Script);
    std::string Command = "/usr/bin/python3 " + Dir.File("peer.py") + " '" + File + "'";
    for (const std::string& Arg : Args)
        Command += " '" + Arg + "'";
    // Standard error is joined to the output, so the traceback of a failing script becomes the
    // failure message. The expectation does not stop the caller, which then compares that same
    // text with its expected rows.
    int Code = 0;
    const std::string Out = RunCommand(Command + " 2>&1", &Code);
    EXPECT_EQ(Code, 0) << Out;
    return Out;
}

// Prints the parsed rows joined by tabs, so the expected text has the same shape whatever
// delimiter the file uses. An empty quote argument becomes None with QUOTE_NONE, and quote
// characters in the data are then plain text. newline='' leaves the line ends to the csv module,
// which it needs to tell a break inside a quoted value from the end of a row.
const char* const CsvPeer = R"(import csv, sys
delimiter, quote, encoding = sys.argv[2], sys.argv[3], sys.argv[4]
with open(sys.argv[1], newline='', encoding=encoding) as f:
    for row in csv.reader(f, delimiter=delimiter, quotechar=quote or None,
                          quoting=csv.QUOTE_MINIMAL if quote else csv.QUOTE_NONE):
        print('\t'.join(row))
)";

// The sheet names come first, so a wrong sheet name fails the same comparison as wrong cells. Only
// the first sheet's rows are printed. An empty cell is None in openpyxl and is printed as empty
// text, so the row of nulls reads "2", tab, tab.
const char* const XlsxPeer = R"(import sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
print('sheets', ','.join(book.sheetnames))
for row in book[book.sheetnames[0]].iter_rows(values_only=True):
    print('\t'.join('' if v is None else str(v) for v in row))
)";

// xlrd gives every number cell as a float, so a whole value is turned back into an int before
// printing: ID 1 arrives as 1.0 and is printed as "1", the same as the .xlsx reader prints it.
// Other values are printed as they come.
const char* const XlsPeer = R"(import sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
print('sheets', ','.join(book.sheet_names()))
sheet = book.sheet_by_index(0)
for r in range(sheet.nrows):
    out = []
    for v in sheet.row_values(r):
        if isinstance(v, float) and v.is_integer():
            v = int(v)
        out.append(str(v))
    print('\t'.join(out))
)";

// Attributes and child elements are printed as two parts with a space between them, which shows
// where the writer put the columns. In Attribute mode the second part is empty, so each expected
// record line ends in a space; that space must stay in the expected text.
const char* const XmlPeer = R"(import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
print('root', root.tag)
for record in root:
    print(record.tag, '\t'.join(k + '=' + v for k, v in record.attrib.items()),
          '\t'.join(c.tag + '=' + (c.text or '') for c in record))
)";

// Header and data cells are treated alike, so a header row is simply the first row printed.
// convert_charrefs hands the text over already decoded: a cell written with "&lt;b&gt;" is
// compared as "<b>". Text outside a cell is ignored, and white space around a cell's text is
// stripped, so neither is covered by the comparison.
const char* const HtmlPeer = R"(import sys
from html.parser import HTMLParser
class Rows(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell = [], None
    def handle_starttag(self, tag, attrs):
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell.strip()); self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = Rows()
p.feed(open(sys.argv[1], encoding='utf-8').read())
for row in p.rows:
    print('\t'.join(row))
)";

// The tests use its helpers in one chain: NewTask builds a session over the test's table or a
// query, EnterPage makes and loads the target page over that session, Next presses the button and
// stores the page back into the session, and Run executes a task file saved from it. The page
// holds a plain pointer to the session, so a test declares the task before the page and thereby
// destroys it after the page.
class SaveFileDlgTest : public uitest::StandinWindowTest {
protected:
    SaveFileDlgTest() : StandinWindowTest("destfile.", "DESTFILE_") {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        // A base SetUp that ends early returns only to this point, not out of the test, so the
        // connection must be checked before the statements below use it.
        if (!IsLoggedOn())
            return;
        // EnterPage asks this same factory for its page, so the makers are registered before any
        // test body runs.
        RegisterWizardPageMakers(SessionFactory);
        Exec("create table " + Table +
             " (ID NUMBER(10), NAME VARCHAR2(40), HIRED DATE, AMOUNT NUMBER(10,2))");
        // The rows are chosen for what a writer can get wrong. This name holds a double quote,
        // angle brackets and an ampersand, which need escaping in one format or another; the third
        // row holds a comma and a letter outside ASCII, along with a negative amount. The tests of
        // table tasks expect the rows back in the order 1, 2, 3.
        Exec("insert into " + Table +
             " values (1, 'Ann \"Q\" <b>&', to_date('2021-03-04', 'YYYY-MM-DD'), 12.5)");
        // Everything but the key is null, which shows how each format writes a missing value:
        // empty text in CSV, an empty attribute in XML, null in JSON.
        Exec("insert into " + Table + " values (2, null, null, null)");
        Exec("insert into " + Table +
             " values (3, 'Bö, Ltd', to_date('1999-12-31', 'YYYY-MM-DD'), -3)");
    }
    /// A new task of the kind ("TableToCsv", "QueryToJson", ...) as the main window starts it (an
    /// unload of the source into the chosen file type), whose source is the test's table or, for a
    /// query task, the query; its sample is read as the source page leaves it.
    std::unique_ptr<TConvertSession> NewTask(const std::string& Kind,
                                             const std::string& Query = "") {
        // The kind is resolved first, and only then is ConvertType replaced by the source type
        // followed by "ToSelectFile". The other options set from the kind, the file type among
        // them, stay as they were. With a source type of "Table" the new value is
        // "TableToSelectFile".
        auto Options = TConvertTypeOptions::CreateByConvertType(Kind);
        Options->ConvertType = Options->SourceType + "ToSelectFile";
        auto Session = SessionFactory.NewSession(std::move(Options));
        TSourceOptions& Source = Session->GetSourceSetOptions().GetSourceOptions();
        // The type of the source options decides what is filled in, not the text of Kind. For a
        // table source the Query argument is ignored.
        if (auto* OfTable = dynamic_cast<TTableSourceOptions*>(&Source)) {
            OfTable->SetSchema(Db.User);
            OfTable->SetTableName(Table);
        } else {
            // The cast to a reference throws std::bad_cast for a source that is neither a table
            // nor a query, so a mistaken kind fails at once instead of leaving a task without a
            // source.
            dynamic_cast<TQuerySourceOptions&>(Source).SetQuery(Query);
        }
        // The source has to be named before its sample is loaded. A test that changes the table
        // name afterwards must load the sample again before it enters the page.
        Source.LoadSample();
        return Session;
    }

    /// The "Set Target" page the factory makes for the task, entered as the wizard enters it.
    template <class T = TSaveFileDlg>
    std::unique_ptr<T> EnterPage(TConvertSession& Session, bool FromSession) {
        // T is just the type the caller wants to work with; which page is made depends on the
        // session's convert type options. A null result is handed on, so callers assert the page
        // before they use it.
        std::unique_ptr<T> Made =
            uitest::PartAs<T>(SessionFactory.NewSetTargetDlg(Session.GetConvertTypeOptions()));
        if (!Made)
            return nullptr;
        // Both members are set before LoadPage, which fills the controls from the session.
        // FromSession is false for a new task and true for one read from a task file. The page
        // does not own the session, so the session must outlive it.
        Made->Session = &Session;
        Made->FromSession = FromSession;
        Made->LoadPage();
        return Made;
    }

    /// Next pressed; true when the page let the wizard go on (and stored itself).
    bool Next(TSaveFileDlg& Page) {
        // The handler refers to this call's local variable and stays on the page after the call
        // returns. It is therefore set anew on every call, and the button should be pressed
        // through this helper alone.
        bool Left = false;
        Page.OnNext = [&Left](TWizardDlg& Sender) {
            // SavePage runs inside the handler, so through this helper a page that refuses Next
            // stores nothing in the session. Left turns true after the save, so a save that throws
            // is not taken for a page that was left.
            Sender.SavePage();
            Left = true;
        };
        Page.btnNext->click();
        return Left;
    }

    std::string Run(const std::string& TaskFile) {
        TConvertSessionCmdHandler Handler(SessionFactory);
        const std::string Log = Dir.File("run.log");
        // An earlier log is removed so that the text returned belongs to this run. Nothing is
        // wrong if there is no such file, and the result is ignored.
        std::remove(Log.c_str());
        const TSessionRunResult Result = Handler.Execute(TaskFile, Log);
        // The log is read before the result is checked so that a failed run shows it. It is also
        // returned, which lets the caller print it when the run succeeds but the file's content
        // differs.
        const std::string Text = ReadFile(Log);
        EXPECT_EQ(Result, TSessionRunResult::Succeeded) << Text;
        return Text;
    }
};

/// The map edit of the table tasks: NAME written as FULL_NAME, AMOUNT left out.
void EditTableMap(TSaveFileDlg& Page) {
    QTableWidget& Map = *Page.grdFieldMap;
    // A failed ASSERT leaves this helper, not the test that called it. The rows follow the table's
    // columns: ID is 0, NAME 1, HIRED 2 and AMOUNT 3, so the edits below need a task on the
    // four-column table.
    ASSERT_EQ(Map.rowCount(), 4);
    SetCell(Map, 1, TSaveFileDlg::colDest, "FULL_NAME");
    SetCell(Map, 3, TSaveFileDlg::colInclude, "0");
}

/// The date format of the map's HIRED row, typed into the grid the page names "grdFieldMap".
void DateFormatOfHired(TSaveFileDlg& Page, const char* Format) {
    // The grid is looked up by object name rather than through the member, which also proves the
    // name that Shown and the focus checks rely on. The check of the source cell stops the format
    // from being typed into another column should the order of the rows change.
    auto* Map = Page.findChild<QTableWidget*>("grdFieldMap");
    ASSERT_NE(Map, nullptr);
    ASSERT_EQ(GetCell(*Map, 2, TSaveFileDlg::colSource), "HIRED");
    SetCell(*Map, 2, TSaveFileDlg::colDateFormat, Format);
}

// A page of another type throws std::bad_cast here, which gtest reports as a failure, so a task
// that opens the wrong page does not go on unnoticed.
template <class T> T& As(TSaveFileDlg& Page) {
    return dynamic_cast<T&>(Page);
}

} // namespace

/// One format of the table below per test.
class SaveFileFormatTest : public SaveFileDlgTest,
                           public testing::WithParamInterface<const char*> {};

// One format goes the whole way: the defaults of a new page, the page filled and stored through
// Next, the saved keys, the task reopened and saved again, and at last the run, whose file an
// independent reader turns back into rows. The table of cases is built for every parameter, and
// the one whose ConvertType equals the parameter is used.
TEST_P(SaveFileFormatTest, IsStoredReopenedUnchangedAndWrittenAsThePeerReadsIt) {
    // The source rows without AMOUNT, with nulls as empty text and dates in the format written
    // when the map gives none. The HTML case puts the header row in front of it; the SQL case
    // compares with it as it stands.
    const std::string TableRows = "1\tAnn \"Q\" <b>&\t2021-03-04 00:00:00\n"
                                  "2\t\t\n"
                                  "3\tBö, Ltd\t1999-12-31 00:00:00\n";
    // Leaves out the row of nulls and fixes the order, so the query cases expect two rows of two
    // columns.
    const std::string Query = "select ID, NAME from " + Table + " where ID <> 2 order by ID";
    struct Case {
        // Serves as the key that the parameter is matched with, as the kind handed to NewTask and
        // as part of the file names, so it must be unique among the cases.
        const char* ConvertType;
        bool FromQuery;
        /// The page's own defaults of a new task.
        std::map<std::string, std::string> Defaults;
        std::function<void(TSaveFileDlg&)> Fill;
        // Keys are given without their section, which is found from the saved file. Not every key
        // has to be listed: those left out are still compared when the reopened task is saved
        // again.
        TKeys Stored;
        /// Gives the rows the peer reads from the written file.
        std::function<std::string(const std::string& File)> Peer;
        std::string Rows;
    };
    const std::vector<Case> Cases = {
        {"TableToCsv",
         false,
         {{"cbbDelimiter", ","}, {"cbbQuote", "'"}, {"chkHeader", "on"}, {"cbbEncoding", "UTF-8"}},
         [](TSaveFileDlg& Page) {
             // The quote is changed from the default apostrophe to a double quote, a character the
             // first NAME value itself contains. The file therefore reads back correctly only if
             // the writer escapes it.
             auto& Txt = As<TSaveTxtDlg>(Page);
             Txt.cbbQuote->setCurrentText("\"");
             Txt.cbbEncoding->setCurrentText("UTF-8BOM");
             EditTableMap(Page);
             // Row 2 gets the format, so 2021-03-04 is expected as 04/03/2021. In the stored
             // Fields the format stands in the third place between the # signs, and NAME appears
             // under its new name, while SelectedColumnNames keeps the source name. Columns counts
             // from 1: "1|2|3" are the three ticked columns.
             DateFormatOfHired(Page, "dd/mm/yyyy");
         },
         {{"DestDelimiter", ","},
          {"DestQuotedBy", "\""},
          {"DestHeader", "1"},
          {"DestQuotedNumber", "1"},
          {"DestTrailing", "0"},
          {"DestReplaceCRLF", "1"},
          {"Encoding", "UTF-8BOM"},
          {"Columns", "1|2|3"},
          {"SelectedColumnNames", "ID|NAME|HIRED"},
          {"MapColumns", "1"},
          {"Fields", "ID###|FULL_NAME###|HIRED##dd/mm/yyyy#"}},
         [&](const std::string& File) {
             // utf-8-sig drops the byte order mark that UTF-8BOM puts in front. Read as plain
             // utf-8, the mark would stay attached to the first header, which would no longer
             // equal "ID".
             return Python(Dir, CsvPeer, File, {",", "\"", "utf-8-sig"});
         },
         // The map's date format is the one written.
         "ID\tFULL_NAME\tHIRED\n1\tAnn \"Q\" <b>&\t04/03/2021\n2\t\t\n3\tBö, Ltd\t31/12/1999\n"},
        {"QueryToTsv",
         true,
         {{"cbbDelimiter", "TAB"}, {"cbbQuote", "'"}},
         [](TSaveFileDlg& Page) {
             auto& Txt = As<TSaveTxtDlg>(Page);
             // Without quoting, the quotes in the first name are written as they are. The peer
             // therefore gets an empty quote argument and reads them as text. The header is
             // switched off as well, so the expected rows begin with the data.
             Txt.cbbQuote->setCurrentText("None");
             Txt.cbbEncoding->setCurrentText("CP1252 (Western European)");
             Txt.chkHeader->setChecked(false);
         },
         {{"DestDelimiter", "TAB"},
          {"DestQuotedBy", "None"},
          {"DestHeader", "0"},
          {"SelectedColumnNames", "ID|NAME"},
          {"Fields", "ID###|NAME###"}},
         [&](const std::string& File) {
             return Python(Dir, CsvPeer, File, {"\t", "", "cp1252"});
         },
         "1\tAnn \"Q\" <b>&\n3\tBö, Ltd\n"},
        {"TableToExcel",
         false,
         {{"cbbSheetName", "<item>"}, {"edtRecordsPerSheet", "65536"}, {"chkNewFile", "on"}},
         [&](TSaveFileDlg& Page) {
             auto& Excel = As<TSaveExcelDlg>(Page);
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("out.xlsx")));
             // QLineEdit sends textEdited for a user's typing but not for setText, so the signal
             // is sent by hand. The page answers to the .xlsx name by raising the limit of records
             // per sheet.
             emit Page.edtDataFile->textEdited(Page.edtDataFile->text());
             Excel.cbbSheetName->setCurrentText("Staff");
             // This has to come after the file name. The limit of a new page is 65536 and QSpinBox
             // cuts a larger value down to its maximum, so 1000000 set earlier would be stored as
             // 65536.
             Excel.edtRecordsPerSheet->setValue(1000000);
             EditTableMap(Page);
             DateFormatOfHired(Page, "dd.mm.yyyy hh24:mi:ss");
         },
         {{"SheetName", "Staff"},
          {"RecordLimit", "1000000"},
          {"ReplaceExistFile", "-1"},
          {"Fields", "ID###|FULL_NAME###|HIRED##dd.mm.yyyy hh24:mi:ss#"}},
         [&](const std::string& File) { return Python(Dir, XlsxPeer, File); },
         // A text cell in the map's date format.
         "sheets Staff\nID\tFULL_NAME\tHIRED\n1\tAnn \"Q\" <b>&\t04.03.2021 00:00:00\n2\t\t\n"
         "3\tBö, Ltd\t31.12.1999 00:00:00\n"},
        {"QueryToExcel",
         true,
         {{"cbbSheetName", "Records"}},
         [](TSaveFileDlg& Page) { As<TSaveExcelDlg>(Page).cbbSheetName->setCurrentText("Picked"); },
         {{"SheetName", "Picked"}, {"RecordLimit", "65536"}},
         [&](const std::string& File) { return Python(Dir, XlsPeer, File); },
         "sheets Picked\nID\tNAME\n1\tAnn \"Q\" <b>&\n3\tBö, Ltd\n"},
        {"TableToXml",
         false,
         {{"cbbFieldNodeType", "Child Element"},
          {"edtRecordName", "<item>"},
          {"edtRootName", "<item>S"}},
         [](TSaveFileDlg& Page) {
             auto& Xml = As<TSaveXmlDlg>(Page);
             Xml.edtRootName->setText("Staff");
             Xml.edtRecordName->setText("Person");
             // The values become attributes of each Person element, which is why the expected
             // lines show them in the first part and leave the part for child elements empty.
             Xml.cbbFieldNodeType->setCurrentText("Attribute");
             EditTableMap(Page);
         },
         {{"RootName", "Staff"}, {"RecordName", "Person"}, {"FieldNodeType", "Attribute"}},
         [&](const std::string& File) {
             // xmllint first checks that the file is well formed, printing nothing if it is, and a
             // second parser then reads the values. The exit code decides; the output serves as
             // the failure message.
             int Code = 0;
             const std::string Lint = RunCommand("xmllint --noout '" + File + "' 2>&1", &Code);
             EXPECT_EQ(Code, 0) << Lint;
             return Python(Dir, XmlPeer, File);
         },
         "root Staff\n"
         "Person ID=1\tFULL_NAME=Ann \"Q\" <b>&\tHIRED=2021-03-04 00:00:00 \n"
         "Person ID=2\tFULL_NAME=\tHIRED= \n"
         "Person ID=3\tFULL_NAME=Bö, Ltd\tHIRED=1999-12-31 00:00:00 \n"},
        {"TableToJson",
         false,
         {{"cbbJsonFormat", "Array With Name"}},
         [](TSaveFileDlg& Page) {
             As<TSaveJsonDlg>(Page).edtArrayName->setText("people");
             EditTableMap(Page);
         },
         {{"JsonFormat", "Array With Name"}, {"ArrayName", "people"}},
         [](const std::string& File) {
             int Code = 0;
             // tojson keeps the type of each value visible: a number prints bare, a text in quotes
             // and a missing value as null, so an empty text could not pass for a null. The path
             // .people[] also proves the array name, since jq fails when there is no such array to
             // go through.
             const std::string Out = RunCommand(
                 "jq -r '.people[] | [.ID, .FULL_NAME, .HIRED] | map(tojson) | join(\"\\t\")' '" +
                     File + "' 2>&1",
                 &Code);
             EXPECT_EQ(Code, 0) << Out;
             return Out;
         },
         // The dates in the map's date format; a null text is JSON null.
         "1\t\"Ann \\\"Q\\\" <b>&\"\t\"2021-03-04 00:00:00\"\n"
         "2\tnull\tnull\n"
         "3\t\"Bö, Ltd\"\t\"1999-12-31 00:00:00\"\n"},
        {"QueryToJson",
         true,
         {{"edtArrayName", "<item>"}, {"cbbJsonFormat", "Array With Name"}},
         [](TSaveFileDlg& Page) {
             // JSON Lines has no surrounding array, so the name may be cleared and is stored
             // empty; with "Array With Name" an empty name is refused.
             As<TSaveJsonDlg>(Page).cbbJsonFormat->setCurrentText("JSON Lines");
             As<TSaveJsonDlg>(Page).edtArrayName->clear();
         },
         {{"JsonFormat", "JSON Lines"}, {"ArrayName", ""}},
         [](const std::string& File) {
             int Code = 0;
             // jq applies the filter to each line as a document of its own, so no array is opened
             // first. tostring gives texts without quotes, which suits the plain expected rows.
             const std::string Out = RunCommand(
                 "jq -r '[.ID, .NAME] | map(tostring) | join(\"\\t\")' '" + File + "' 2>&1", &Code);
             EXPECT_EQ(Code, 0) << Out;
             return Out;
         },
         "1\tAnn \"Q\" <b>&\n3\tBö, Ltd\n"},
        {"TableToHtml",
         false,
         {},
         [](TSaveFileDlg& Page) { EditTableMap(Page); },
         {{"Encoding", "UTF-8"}},
         [&](const std::string& File) { return Python(Dir, HtmlPeer, File); },
         "ID\tFULL_NAME\tHIRED\n" + TableRows},
        {"TableToSql",
         false,
         {{"cbbDBType", "Oracle"}, {"edtTable", "<item>"}, {"cbbMode", "Insert"}},
         [](TSaveFileDlg& Page) {
             auto& Sql = As<TSaveSqlDlg>(Page);
             Sql.cbbDBType->setCurrentText("SQLite");
             // setCurrentText does not send the activated signal that a user's pick does, so the
             // page's handler is called directly. The table name is set after it, as the last word
             // on that field.
             Sql.cbbDBTypeChange();
             Sql.edtTable->setText("people");
             EditTableMap(Page);
         },
         {{"DestDBType", "SQLite"}, {"DestTable", "people"}, {"DestMode", "Insert"}},
         [&](const std::string& File) {
             // The written statements are run against a new database: any old file is removed, a
             // table with the mapped names is created and the file is read into it. The columns
             // have no type, so SQLite converts nothing it stores. Nulls are turned into empty
             // text to match the expected rows, and a statement naming a column other than these
             // three would fail.
             const std::string Db = Dir.File("peer.sqlite");
             std::remove(Db.c_str());
             int Code = 0;
             const std::string Out =
                 RunCommand("sqlite3 -separator '\t' '" + Db +
                                "' 'create table people (ID, FULL_NAME, HIRED)' '.read " + File +
                                "' 'select ID, coalesce(FULL_NAME, \"\"), coalesce(HIRED, \"\") "
                                "from people order by ID' 2>&1",
                            &Code);
             EXPECT_EQ(Code, 0) << Out;
             return Out;
         },
         TableRows},
    };
    // One side is made a std::string because comparing two const char* would compare addresses,
    // not text.
    const auto Found = std::find_if(Cases.begin(), Cases.end(), [](const Case& Item) {
        return std::string(Item.ConvertType) == GetParam();
    });
    // Catches a name in the list of instantiated kinds that has no case here. The reverse is not
    // noticed: a case missing from that list is simply not run, so a new format needs an entry in
    // both places.
    ASSERT_NE(Found, Cases.end());
    {
        const Case& Item = *Found;
        auto Task = NewTask(Item.ConvertType, Item.FromQuery ? Query : "");
        auto Page = EnterPage(*Task, false);
        ASSERT_NE(Page, nullptr);
        // A query has no table to take a name from, so its item is called "Records". This name
        // goes into the default file name and into the defaults marked "<item>".
        const std::string ItemName = Item.FromQuery ? "Records" : Table;
        EXPECT_EQ(Page->edtDataFile->text().toStdString(),
                  GetUserDocumentsFolder() + ItemName + "." + Page->GetDefaultExt());
        std::map<std::string, std::string> Defaults = Shown(*Page);
        for (auto [Name, Value] : Item.Defaults) {
            // The marker has six characters and what follows it is kept, so "<item>S" becomes the
            // table's name with an S added. The loop copies each pair, which lets Value be
            // rewritten without touching the case.
            if (Value.rfind("<item>", 0) == 0)
                Value = ItemName + Value.substr(6);
            // A control that is missing from the page reads as an empty string here and so differs
            // from any default that is not empty.
            EXPECT_EQ(Defaults[Name], Value) << Name;
        }
        // A new map takes every source column under its own name.
        for (int Row = 0; Row < Page->grdFieldMap->rowCount(); ++Row) {
            EXPECT_EQ(GetCell(*Page->grdFieldMap, Row, TSaveFileDlg::colInclude), "1");
            EXPECT_EQ(GetCell(*Page->grdFieldMap, Row, TSaveFileDlg::colDest),
                      GetCell(*Page->grdFieldMap, Row, TSaveFileDlg::colSource));
        }
        const std::string Out =
            Dir.File(std::string("out_") + Item.ConvertType + "." + Page->GetDefaultExt());
        Page->edtDataFile->setText(QString::fromStdString(Out));
        Item.Fill(*Page);
        // Read back after Fill, not taken from Out, because the table-to-Excel case gives the file
        // another name with the extension .xlsx.
        const std::string File = Page->edtDataFile->text().toStdString();
        const std::map<std::string, std::string> Filled = Shown(*Page);
        ASSERT_TRUE(Next(*Page));
        const std::string TaskFile = Dir.File(std::string(Item.ConvertType) + ".task");
        Task->SaveToFile(TaskFile);
        TKeys Saved = IniKeys(TaskFile);
        // The task is saved in one of two sections, and the one holding DestFile is used for all
        // further keys. IniKeys names a key as section, slash, key, hence the slash at the end.
        const std::string Section = Saved.count("Convert/DestFile") ? "Convert/" : "Unload/";
        EXPECT_EQ(Saved[Section + "DestFile"], File);
        for (const auto& [Key, Value] : Item.Stored)
            EXPECT_EQ(Saved[Section + Key], Value) << Key;

        // Reopened: the page shows what was filled in and saves the same keys.
        auto Reopened = SessionFactory.NewSession(TaskFile);
        // The second session is built from the task file alone, and nothing is filled in again. A
        // setting the page failed to store, or failed to load, therefore shows up as a difference
        // from Filled.
        auto Again = EnterPage(*Reopened, true);
        ASSERT_NE(Again, nullptr);
        EXPECT_EQ(Shown(*Again), Filled);
        ASSERT_TRUE(Next(*Again));
        const std::string SecondFile = Dir.File(std::string(Item.ConvertType) + ".again.task");
        Reopened->SaveToFile(SecondFile);
        // Compares the complete files, so keys that the case does not list are covered too:
        // opening a task and pressing Next must neither add, drop nor rewrite any of them.
        EXPECT_EQ(IniKeys(SecondFile), Saved);

        // The run writes what the page set up.
        const std::string Log = Run(TaskFile);
        // The peer may run only after Run has written the file. The log is printed with a
        // mismatch, since the run itself has succeeded by then.
        EXPECT_EQ(Item.Peer(File), Item.Rows) << Log;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, SaveFileFormatTest,
                         testing::Values("TableToCsv", "QueryToTsv", "TableToExcel", "QueryToExcel",
                                         "TableToXml", "TableToJson", "QueryToJson", "TableToHtml",
                                         "TableToSql"),
                         [](const testing::TestParamInfo<const char*>& Info) {
                             // The kind becomes part of the test's name, where gtest accepts
                             // letters, digits and underscores and wants each name once. A kind
                             // added to the list must keep to that.
                             return std::string(Info.param);
                         });

/// The workbook settings of the page's task, as a session file read into it sets them.
static TExcelExportOptions& ExcelOptionsOf(TSaveFileDlg& Page) {
    // Both casts throw if the task does not write an Excel file. The result refers to the options
    // inside the session, so a change made through it is seen by the page's check at Next without
    // the page being loaded again, and it is valid only while the session lives.
    auto& Dest =
        dynamic_cast<TFileDestOptions&>(Page.Session->GetDestSetOptions().GetDestOptions());
    return dynamic_cast<TExcelExportOptions&>(Dest.ExportOptions());
}

// Each case enters a fresh page, makes one change and presses Next. A message means that the page
// must refuse and put the focus on the named control; an empty message means that it must go on.
// Cases that go on stand beside refused ones to mark where a rule ends, such as 31 and 32
// characters or 256 and 257 columns.
TEST_F(SaveFileDlgTest, EachPageChecksItsInputBeforeNext) {
    // A source as wide as the old format's column limit and one more.
    const std::string Wide = Table + "_W";
    std::string Columns;
    // Builds "C1 NUMBER, C2 NUMBER" and so on up to C257, with a comma before every column but the
    // first.
    for (int Column = 1; Column <= 257; ++Column)
        Columns += std::string(Column > 1 ? ", " : "") + "C" + std::to_string(Column) + " NUMBER";
    // Dropped before it is created, so that a table left behind by an interrupted run does not
    // make the create statement fail.
    Sides->DropTable(Wide);
    Exec("create table " + Wide + " (" + Columns + ")");
    const std::string Locked = Dir.File("locked.xlsx");
    WriteFile(Locked, "held by another program");
    struct Case {
        const char* Name;
        const char* ConvertType;
        std::function<void(TSaveFileDlg&)> Change;
        /// Empty when Next goes on.
        std::string Message;
        /// The control that has the focus afterwards.
        const char* Focus;
    };
    // Kept outside the cases because the lock must still be held when Next is pressed, after the
    // case's change has returned.
    int LockFd = -1;
    const std::vector<Case> Cases = {
        {"no file name", "TableToTxt", [](TSaveFileDlg& Page) { Page.edtDataFile->clear(); },
         "Please input data file name.", "edtDataFile"},
        {"no column", "TableToCsv", [](TSaveFileDlg& Page) { Page.btnSelectNone->click(); },
         "please select columns.", "grdFieldMap"},
        {"a column twice", "TableToCsv",
         [](TSaveFileDlg& Page) { SetCell(*Page.grdFieldMap, 1, TSaveFileDlg::colDest, "ID"); },
         "column #2 should not same as column #1 please change it.", "grdFieldMap"},
        {"names differing in case only", "TableToCsv",
         [](TSaveFileDlg& Page) { SetCell(*Page.grdFieldMap, 1, TSaveFileDlg::colDest, "id"); }, "",
         nullptr},
        {"a ticked column without name", "TableToHtml",
         [](TSaveFileDlg& Page) { SetCell(*Page.grdFieldMap, 2, TSaveFileDlg::colDest, ""); },
         "please config column #3", "grdFieldMap"},
        {"an unticked column without name", "TableToHtml",
         [](TSaveFileDlg& Page) {
             SetCell(*Page.grdFieldMap, 2, TSaveFileDlg::colDest, "");
             // The name is empty but the column is not written, so the check must pass over it.
             // The same pairing returns below for a name that XML does not allow.
             SetCell(*Page.grdFieldMap, 2, TSaveFileDlg::colInclude, "0");
         },
         "", nullptr},
        {"no root name", "TableToXml",
         [](TSaveFileDlg& Page) { As<TSaveXmlDlg>(Page).edtRootName->clear(); },
         "Please input root node name.", "edtRootName"},
        {"no record name", "TableToXml",
         [](TSaveFileDlg& Page) { As<TSaveXmlDlg>(Page).edtRecordName->clear(); },
         "Please input record node name.", "edtRecordName"},
        // A name no XML reader takes is refused here, not when the run writes the file.
        {"a column name that is no XML name", "TableToXml",
         [](TSaveFileDlg& Page) {
             SetCell(*Page.grdFieldMap, 1, TSaveFileDlg::colDest, "my name");
         },
         "The column name \"my name\" is not a valid XML name: it begins with a letter or \"_\" "
         "and holds only letters, digits, \"_\", \"-\" and \".\".",
         "grdFieldMap"},
        {"an unticked column whose name is no XML name", "TableToXml",
         [](TSaveFileDlg& Page) {
             SetCell(*Page.grdFieldMap, 1, TSaveFileDlg::colDest, "my name");
             SetCell(*Page.grdFieldMap, 1, TSaveFileDlg::colInclude, "0");
         },
         "", nullptr},
        {"a root name that is no XML name", "TableToXml",
         [](TSaveFileDlg& Page) { As<TSaveXmlDlg>(Page).edtRootName->setText("all rows"); },
         "The root name \"all rows\" is not a valid XML name: it begins with a letter or \"_\" and "
         "holds only letters, digits, \"_\", \"-\" and \".\".",
         "edtRootName"},
        {"a record name that is no XML name", "TableToXml",
         [](TSaveFileDlg& Page) { As<TSaveXmlDlg>(Page).edtRecordName->setText("1row"); },
         "The record name \"1row\" is not a valid XML name: it begins with a letter or \"_\" and "
         "holds only letters, digits, \"_\", \"-\" and \".\".",
         "edtRecordName"},
        {"XML names with digits, dots and dashes", "TableToXml",
         [](TSaveFileDlg& Page) {
             SetCell(*Page.grdFieldMap, 1, TSaveFileDlg::colDest, "_my-name.2");
             As<TSaveXmlDlg>(Page).edtRecordName->setText("row.1");
         },
         "", nullptr},
        {"a named array without name", "TableToJson",
         [](TSaveFileDlg& Page) { As<TSaveJsonDlg>(Page).edtArrayName->clear(); },
         "Please input array name.", "edtArrayName"},
        {"JSON lines without array name", "TableToJson",
         [](TSaveFileDlg& Page) {
             As<TSaveJsonDlg>(Page).cbbJsonFormat->setCurrentText("JSON Lines");
             As<TSaveJsonDlg>(Page).edtArrayName->clear();
         },
         "", nullptr},
        {"no table name", "TableToSql",
         [](TSaveFileDlg& Page) { As<TSaveSqlDlg>(Page).edtTable->clear(); },
         "Please input table name.", "edtTable"},
        {"no sheet name", "TableToExcel",
         [](TSaveFileDlg& Page) { As<TSaveExcelDlg>(Page).cbbSheetName->setCurrentText(""); },
         "Choice or input sheet name", "cbbSheetName"},
        {"a sheet name of 32 characters", "TableToExcel",
         [](TSaveFileDlg& Page) {
             As<TSaveExcelDlg>(Page).cbbSheetName->setCurrentText(QString(32, 'x'));
         },
         "Sheet name max length is 31", "cbbSheetName"},
        {"a sheet name of 31 characters, not all of them ASCII", "TableToExcel",
         [](TSaveFileDlg& Page) {
             // Thirty letters and an "ö" are 31 characters but 32 bytes in UTF-8. The case goes on
             // only if the length is counted in characters.
             As<TSaveExcelDlg>(Page).cbbSheetName->setCurrentText(QString(30, 'x') + "ö");
         },
         "", nullptr},
        {"a file another program holds", "TableToExcel",
         [&](TSaveFileDlg& Page) {
             // flock belongs to the open file, not to the process, so another descriptor opened on
             // the same file cannot get a conflicting lock even from within this program. That is
             // how one process can play the other program. LOCK_NB makes a lock that cannot be had
             // fail instead of waiting.
             LockFd = ::open(Locked.c_str(), O_RDWR | O_CLOEXEC);
             ASSERT_GE(LockFd, 0);
             ASSERT_EQ(::flock(LockFd, LOCK_EX | LOCK_NB), 0);
             Page.edtDataFile->setText(QString::fromStdString(Locked));
         },
         "Cannot write \"" + Locked + "\": it is in use by another program.", "edtDataFile"},
        {"257 columns into an .xls file", "TableToExcel",
         [&](TSaveFileDlg& Page) {
             // Proves that the wide table really is the source; with the four-column table the
             // message expected below could not come.
             ASSERT_EQ(Page.grdFieldMap->rowCount(), 257);
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("wide.xls")));
         },
         "Field count is more then XLS file max column count 256, please try XLSX (Excel 2007) "
         "format.",
         "edtDataFile"},
        {"256 of them into an .xls file", "TableToExcel",
         [&](TSaveFileDlg& Page) {
             // One unticked column leaves 256, which shows that the limit applies to the columns
             // written and not to those of the source.
             SetCell(*Page.grdFieldMap, 0, TSaveFileDlg::colInclude, "0");
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("wide.xls")));
         },
         "", nullptr},
        // The format chosen before the wizard is still Excel; the name says JSON.
        {"a JSON name for an Excel file", "QueryToExcel",
         [&](TSaveFileDlg& Page) {
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("q2.json")));
         },
         "The file name \"q2.json\" names the format JSON, but the format chosen is Excel. Give "
         "the file a name ending in .xls, .xlsx, or start the task again choosing "
         "JSON.",
         "edtDataFile"},
        // A task read from a session keeps its workbook format, which the page does not show:
        // the other workbook extension would be written as the name's format, unsaid, and
        // saved beside a FileType the command line refuses.
        {"an .xlsx name for a task of FileType Xls (Excel)", "QueryToExcel",
         [&](TSaveFileDlg& Page) {
             // Set in the session after the page was loaded, because the page has no control for
             // it. The workbook kind named by the extension must then agree with it.
             ExcelOptionsOf(Page).FileType = "Xls (Excel)";
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("e3b.xlsx")));
         },
         "The file name \"e3b.xlsx\" names an Excel 2007 workbook, but the task writes Excel "
         "97-2003 workbooks (its FileType is Xls (Excel)). Give the file a name ending in .xls, "
         "or start a new task to write an Excel 2007 workbook.",
         "edtDataFile"},
        {"an .XLS name for a task of FileType Xlsx (Excel 2007)", "TableToExcel",
         [&](TSaveFileDlg& Page) {
             ExcelOptionsOf(Page).FileType = "Xlsx (Excel 2007)";
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("e3b.XLS")));
         },
         "The file name \"e3b.XLS\" names an Excel 97-2003 workbook, but the task writes Excel "
         "2007 workbooks (its FileType is Xlsx (Excel 2007)). Give the file a name ending in "
         ".xlsx, or start a new task to write an Excel 97-2003 workbook.",
         "edtDataFile"},
        {"an .xlsx name for a task of FileType Xlsx (Excel 2007)", "QueryToExcel",
         [&](TSaveFileDlg& Page) {
             ExcelOptionsOf(Page).FileType = "Xlsx (Excel 2007)";
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("e3b.xlsx")));
         },
         "", nullptr},
        {"an .xlsx name for a task of FileType Excel", "QueryToExcel",
         [&](TSaveFileDlg& Page) {
             // This FileType does not settle on one workbook kind, so the .xlsx name is accepted,
             // unlike with "Xls (Excel)" above.
             ExcelOptionsOf(Page).FileType = "Excel";
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("e3b.xlsx")));
         },
         "", nullptr},
        {"257 columns into an .xlsx file", "TableToExcel",
         [&](TSaveFileDlg& Page) {
             Page.edtDataFile->setText(QString::fromStdString(Dir.File("wide.xlsx")));
         },
         "", nullptr},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // rfind with position 0 tests for a prefix. Query tasks get two columns and table tasks
        // the four of the test's table, on which the row numbers in the cases depend.
        auto Task = std::string(Item.ConvertType).rfind("Query", 0) == 0
                        ? NewTask(Item.ConvertType, "select ID, NAME from " + Table)
                        : NewTask(Item.ConvertType);
        // The cases for the wide table are recognised by words in their names, so renaming one of
        // them would quietly send it back to the four-column table.
        if (std::string(Item.Name).find("columns into") != std::string::npos ||
            std::string(Item.Name).find("256 of them") != std::string::npos) {
            auto& Source =
                dynamic_cast<TTableSourceOptions&>(Task->GetSourceSetOptions().GetSourceOptions());
            Source.SetTableName(Wide);
            // The sample is loaded a second time because NewTask loaded that of the other table,
            // and it must be done before the page is entered and builds its map.
            Source.LoadSample();
        }
        auto Page = EnterPage(*Task, false);
        ASSERT_NE(Page, nullptr);
        // The page is shown, so that the focus can move.
        Page->show();
        Item.Change(*Page);
        // The expected message has to be announced before Next is pressed, since the prompt comes
        // up during the click.
        if (!Item.Message.empty())
            Prompt->ExpectMessage(Item.Message);
        EXPECT_EQ(Next(*Page), Item.Message.empty());
        if (Item.Focus) {
            ASSERT_NE(Page->focusWidget(), nullptr);
            EXPECT_EQ(Page->focusWidget()->objectName().toStdString(), Item.Focus);
        }
        // Closing the descriptor gives up the lock. The variable is reset so that the next case
        // does not close the same number again, which might by then belong to another file.
        if (LockFd >= 0) {
            ::close(LockFd);
            LockFd = -1;
        }
    }
    Sides->DropTable(Wide);
}

// Issue 109: a folder given as the destination file (DestFile=/tmp/x/out/) was taken at Next, and
// the run then failed every table "it is a folder". Every page of a file of each kind the program
// writes refuses, at Next, a folder that exists (with a file's name too) and a name ending in a
// slash.
TEST_F(SaveFileDlgTest, EveryFilePageRefusesAFolderAsItsFileOnNext) {
    // A folder whose name looks like a file's shows that the check asks the file system and not
    // the name. The third name does not exist and is known as a folder by its final slash alone.
    const std::string Existing = Dir.File("existing.csv");
    std::filesystem::create_directories(Existing);
    const std::string Missing = Dir.File("missing") + "/";
    for (const std::string& Kind : TConvertTypeOptions::FileDestKinds())
        for (const std::string& Name : {Existing, Existing + "/", Missing}) {
            SCOPED_TRACE(Kind + " " + Name);
            auto Task = NewTask("TableTo" + Kind);
            auto Page = EnterPage(*Task, false);
            ASSERT_NE(Page, nullptr);
            Page->show();
            Page->edtDataFile->setText(QString::fromStdString(Name));
            Prompt->ExpectMessage(
                "\"" + Name + "\" is a folder, not a file: give the name of the file to write.");
            EXPECT_FALSE(Next(*Page));
            ASSERT_NE(Page->focusWidget(), nullptr);
            EXPECT_EQ(Page->focusWidget()->objectName().toStdString(), "edtDataFile");
        }
    // None of the refused attempts may have created the folder as a side effect, so this is
    // checked once after all kinds.
    EXPECT_FALSE(std::filesystem::exists(Missing)) << "Next made the folder";
}

/// One extension that names an output format per test.
class SaveFileNameFormatTest : public SaveFileDlgTest,
                               public testing::WithParamInterface<std::string> {};

// Every format the chooser offers, named with the extension: Next goes on when the extension
// names the chosen format (any delimited text for a delimited text), and refuses, naming both,
// when it names another; a workbook kind the program does not write (.xlsb, .xlsm) is refused
// for Excel, naming the extension and the ones it writes.
TEST_P(SaveFileNameFormatTest, NextRefusesANameOfAnotherFormat) {
    const std::string Ext = GetParam();
    // The parameter comes from the same list that is searched here, so a kind is found for it.
    std::string Named;
    for (const auto& [Extension, Kind] : DestFileExtensions())
        if (Extension == Ext)
            Named = Kind;
    // Treats the delimited text kinds as one format. With the extension csv on a Tsv page both
    // sides become "Txt" and Next goes on; with json on an Excel page they differ and Next is
    // refused.
    const auto Family = [](const std::string& Kind) {
        return Kind == "Csv" || Kind == "Tsv" ? std::string("Txt") : Kind;
    };
    TSelectDestFileTypeDlg Chooser;
    ASSERT_FALSE(Chooser.FormatGroup->buttons().isEmpty());
    // The kinds are taken from the chooser's own buttons, so a format added there is tested
    // against every extension without a change here. A button text that maps to no kind fails the
    // test instead of being passed over.
    for (QAbstractButton* Button : Chooser.FormatGroup->buttons()) {
        const std::string Kind = DestFormatKind(Button->text().toStdString());
        SCOPED_TRACE(Kind);
        ASSERT_FALSE(Kind.empty());
        auto Task = NewTask("QueryTo" + Kind, "select ID, NAME from " + Table);
        auto Page = EnterPage(*Task, false);
        ASSERT_NE(Page, nullptr);
        Page->show();
        // In upper case too: a name's case does not change what it names.
        Page->edtDataFile->setText(QString::fromStdString(Dir.File("out." + AsciiUpper(Ext))));
        // Comparing families is not enough for these two extensions: they are refused on the Excel
        // page even where the extension list counts them as Excel.
        const bool Unwritten = Family(Kind) == "Excel" && (Ext == "xlsb" || Ext == "xlsm");
        const bool Refused = Family(Named) != Family(Kind) || Unwritten;
        if (Refused)
            Prompt->ExpectMessage(FileNameFormatProblem(Dir.File("out." + AsciiUpper(Ext)), Kind));
        EXPECT_EQ(Next(*Page), !Refused);
        if (Refused) {
            ASSERT_FALSE(Prompt->GetAsked().empty());
            // The expected message was produced by the program's own function, so on its own it
            // would prove little about the wording. The last prompt is therefore also searched for
            // the file name and, for a workbook kind that is not written, for the extension and
            // the ones to use instead.
            const std::string Told = Prompt->GetAsked().back();
            EXPECT_NE(Told.find("\"out." + AsciiUpper(Ext) + "\""), std::string::npos) << Told;
            if (Unwritten) {
                EXPECT_NE(Told.find("." + AsciiUpper(Ext) + " names a"), std::string::npos) << Told;
                EXPECT_NE(Told.find(".xls, .xlsx"), std::string::npos) << Told;
            }
        }
    }
}

// The parameters are the program's own list of extensions, so a new one there gets its test by
// itself. No naming function is given, and gtest numbers the tests.
INSTANTIATE_TEST_SUITE_P(Extensions, SaveFileNameFormatTest, testing::ValuesIn([] {
                             std::vector<std::string> Out;
                             for (const auto& [Extension, Kind] : DestFileExtensions())
                                 Out.push_back(Extension);
                             return Out;
                         }()));

TEST_F(SaveFileDlgTest, ThePagesOwnControlsFollowTheChoices) {
    {
        SCOPED_TRACE("the text kinds");
        // The three kinds share one page and differ in the delimiter and the extension it starts
        // with.
        for (const auto& [Kind, Delimiter] : std::vector<std::pair<std::string, std::string>>{
                 {"Txt", "|"}, {"Csv", ","}, {"Tsv", "TAB"}}) {
            auto Task = NewTask("TableTo" + Kind);
            auto Page = EnterPage<TSaveTxtDlg>(*Task, false);
            ASSERT_NE(Page, nullptr);
            EXPECT_EQ(Page->cbbDelimiter->currentText().toStdString(), Delimiter) << Kind;
            const std::string Ext = QString::fromStdString(Kind).toLower().toStdString();
            EXPECT_TRUE(Page->edtDataFile->text().endsWith(QString::fromStdString("." + Ext)));
            EXPECT_NE(Page->GetFilter().find("*." + Ext), std::string::npos);
        }
    }
    {
        SCOPED_TRACE("the spreadsheet page");
        auto Task = NewTask("TableToExcel");
        auto Page = EnterPage<TSaveExcelDlg>(*Task, false);
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->edtRecordsPerSheet->maximum(), 65536);
        // Stands for typing a name: setText alone would not send textEdited, as in the Excel case
        // of the format test.
        auto TypeFile = [&](const std::string& File) {
            Page->edtDataFile->setText(QString::fromStdString(File));
            emit Page->edtDataFile->textEdited(Page->edtDataFile->text());
        };
        // The value has to follow the limit in both directions. Going down, QSpinBox itself would
        // cut 1048576 to 65536; going up, it would leave the value at 65536, so the rise has to
        // come from the page.
        TypeFile(Dir.File("big.xlsx"));
        EXPECT_EQ(Page->edtRecordsPerSheet->maximum(), 1048576);
        EXPECT_EQ(Page->edtRecordsPerSheet->value(), 1048576);
        TypeFile(Dir.File("big.xls"));
        EXPECT_EQ(Page->edtRecordsPerSheet->maximum(), 65536);
        EXPECT_EQ(Page->edtRecordsPerSheet->value(), 65536);
        // An existing workbook offers its sheets; the typed sheet name stays.
        const std::string Book = Dir.File("book.xlsx");
        Python(Dir,
               "import sys, openpyxl\nb = openpyxl.Workbook()\nb.active.title = 'One'\n"
               "b.create_sheet('Two')\nb.save(sys.argv[1])\n",
               Book);
        Page->cbbSheetName->setCurrentText("Mine");
        TypeFile(Book);
        ASSERT_EQ(Page->cbbSheetName->count(), 2);
        EXPECT_EQ(Page->cbbSheetName->itemText(0).toStdString(), "One");
        EXPECT_EQ(Page->cbbSheetName->itemText(1).toStdString(), "Two");
        EXPECT_EQ(Page->cbbSheetName->currentText().toStdString(), "Mine");
        // A file of that name that is no workbook: the reader's error, and no sheets offered.
        const std::string NoBook = Dir.File("not_a_book.xlsx");
        WriteFile(NoBook, "plain text, no workbook");
        Page->edtDataFile->setText(QString::fromStdString(NoBook));
        // The handler is called directly instead of through the signal, because Qt does not
        // support exceptions passing through a signal's delivery. The list must be empty
        // afterwards, so the two sheets of the workbook named before may not remain.
        EXPECT_ANY_THROW(Page->edtDataFileChange());
        EXPECT_EQ(Page->cbbSheetName->count(), 0);
    }
    {
        SCOPED_TRACE("the JSON page");
        auto Task = NewTask("TableToJson");
        auto Page = EnterPage<TSaveJsonDlg>(*Task, false);
        ASSERT_NE(Page, nullptr);
        // isHidden tells whether the control itself was hidden. isVisible would be no use, as the
        // page is never shown here and all its controls would count as not visible.
        EXPECT_FALSE(Page->edtArrayName->isHidden());
        Page->cbbJsonFormat->setCurrentText("JSON Lines");
        EXPECT_TRUE(Page->edtArrayName->isHidden());
        Page->cbbJsonFormat->setCurrentText("Array With Name");
        EXPECT_FALSE(Page->edtArrayName->isHidden());
    }
    {
        SCOPED_TRACE("the SQL page");
        // The alias holds a slash to show that the map keeps "a/b" as the source name but proposes
        // "a_b" as the name to write. The update key list further down offers the source name.
        auto Task = NewTask("QueryToSql", "select ID as \"a/b\", NAME from " + Table);
        auto Page = EnterPage<TSaveSqlDlg>(*Task, false);
        ASSERT_NE(Page, nullptr);
        EXPECT_EQ(Page->edtTable->text().toStdString(), "Records");
        EXPECT_EQ(GetCell(*Page->grdFieldMap, 0, TSaveFileDlg::colSource), "a/b");
        EXPECT_EQ(GetCell(*Page->grdFieldMap, 0, TSaveFileDlg::colDest), "a_b");
        auto Modes = [&] {
            std::vector<std::string> Items;
            for (int Index = 0; Index < Page->cbbMode->count(); ++Index)
                Items.push_back(Page->cbbMode->itemText(Index).toStdString());
            return Items;
        };
        // The list of statement kinds depends on the database type: DBF offers no Upsert, MySQL
        // does. The list is read anew after each change, since the handler fills it again.
        Page->cbbDBType->setCurrentText("DBF");
        Page->cbbDBTypeChange();
        EXPECT_EQ(Modes(), (std::vector<std::string>{"Insert", "Update"}));
        Page->cbbDBType->setCurrentText("MySQL");
        Page->cbbDBTypeChange();
        EXPECT_EQ(Modes(), (std::vector<std::string>{"Insert", "Update", "Upsert"}));
        EXPECT_TRUE(Page->cbbUpdateKey->isHidden());
        // The update key is shown for Upsert and hidden again for Insert. Its list holds the two
        // columns of the query.
        Page->cbbMode->setCurrentText("Upsert");
        Page->cbbModeChange();
        EXPECT_FALSE(Page->cbbUpdateKey->isHidden());
        EXPECT_FALSE(Page->cbbUpdateKey->isEditable()) << "a source database gives the list";
        ASSERT_EQ(Page->cbbUpdateKey->count(), 2);
        EXPECT_EQ(Page->cbbUpdateKey->itemText(0).toStdString(), "a/b");
        Page->cbbMode->setCurrentText("Insert");
        Page->cbbModeChange();
        EXPECT_TRUE(Page->cbbUpdateKey->isHidden());
    }
    {
        SCOPED_TRACE("select all and none, and a return after Back");
        auto Task = NewTask("TableToHtml");
        auto Page = EnterPage(*Task, false);
        ASSERT_NE(Page, nullptr);
        EXPECT_FALSE(Page->grdFieldMap->verticalHeader()->isHidden()) << "rows are numbered";
        EXPECT_TRUE(Page->grdFieldMap->isColumnHidden(TSaveFileDlg::colNullIf));
        Page->btnSelectNone->click();
        for (int Row = 0; Row < Page->grdFieldMap->rowCount(); ++Row)
            EXPECT_EQ(GetCell(*Page->grdFieldMap, Row, TSaveFileDlg::colInclude), "0");
        Page->btnSelectAll->click();
        for (int Row = 0; Row < Page->grdFieldMap->rowCount(); ++Row)
            EXPECT_EQ(GetCell(*Page->grdFieldMap, Row, TSaveFileDlg::colInclude), "1");
        Page->btnSelectNone->click();
        Page->edtDataFile->setText("elsewhere.html");
        // Loading again without SavePage in between drops what was changed on the page: the
        // session never received it, so every column is ticked and the default file name is back.
        Page->LoadPage();
        EXPECT_EQ(GetCell(*Page->grdFieldMap, 0, TSaveFileDlg::colInclude), "1");
        EXPECT_EQ(Page->edtDataFile->text().toStdString(),
                  GetUserDocumentsFolder() + Table + ".html");
    }
}

TEST_F(SaveFileDlgTest, AnItemNameWithAFolderSeparatorStaysInTheDocumentsFolder) {
    auto Task = NewTask("TableToCsv");
    // Each slash becomes an underscore, while the dots and the space stay: "../up/and away" gives
    // ".._up_and away.csv". Without its slashes the name cannot lead out of the folder. It is set
    // before the page is entered, which is when the file name is proposed.
    Task->GetSourceSetOptions().GetSourceOptions().ItemName = "../up/and away";
    auto Page = EnterPage(*Task, false);
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(Page->edtDataFile->text().toStdString(),
              GetUserDocumentsFolder() + ".._up_and away.csv");
}

// Issue 109: a hand-written unload session without Columns opened with every column unticked,
// where the run writes every column. Each file kind opens it as the run takes it.
TEST_F(SaveFileDlgTest, AReopenedTaskWithoutColumnsShowsEveryColumnTicked) {
    for (const std::string& Kind : TConvertTypeOptions::FileDestKinds()) {
        SCOPED_TRACE(Kind);
        auto Task = NewTask("TableTo" + Kind);
        auto Page = EnterPage(*Task, false);
        if (!Page)
            continue;
        const std::string TaskFile = Dir.File("nocolumns.ini");
        // All kinds use the same file name, so the file of the previous kind is removed and none
        // of its keys can carry over.
        std::remove(TaskFile.c_str());
        Task->SaveToFile(TaskFile);
        const std::string Section =
            IniKeys(TaskFile).count("Convert/DestFile") ? "Convert" : "Unload";
        {
            // The four keys that describe the column map are deleted, which gives a file like one
            // written by hand. The change is written out, and the object gone, before the session
            // reads the file.
            IniFile Ini(TaskFile);
            for (const char* Key : {"Columns", "SelectedColumnNames", "Fields", "MapColumns"})
                Ini.DeleteKey(Section, Key);
            Ini.UpdateFile();
        }
        auto Reopened = SessionFactory.NewSession(TaskFile);
        Reopened->GetSourceSetOptions().GetSourceOptions().LoadSample();
        auto Again = EnterPage(*Reopened, true);
        ASSERT_NE(Again, nullptr);
        QTableWidget& Map = *Again->grdFieldMap;
        ASSERT_EQ(Map.rowCount(), 4);
        // AMOUNT is included: with no stored selection all four columns are ticked and keep their
        // source names.
        for (int Row = 0; Row < 4; ++Row) {
            EXPECT_EQ(GetCell(Map, Row, TSaveFileDlg::colInclude), "1") << Row;
            EXPECT_EQ(GetCell(Map, Row, TSaveFileDlg::colDest),
                      GetCell(Map, Row, TSaveFileDlg::colSource))
                << Row;
        }
    }
}

TEST_F(SaveFileDlgTest, AReopenedTaskKeepsAnEncodingOutsideTheListAndAModeInAnyCase) {
    // A task saved by the page, then edited by hand: an encoding the list does not offer and the
    // statement kind in lower case (both of which the run accepts).
    auto Task = NewTask("TableToSql");
    auto Page = EnterPage<TSaveSqlDlg>(*Task, false);
    ASSERT_NE(Page, nullptr);
    Page->edtDataFile->setText(QString::fromStdString(Dir.File("out.sql")));
    ASSERT_TRUE(Next(*Page));
    const std::string TaskFile = Dir.File("task.ini");
    Task->SaveToFile(TaskFile);
    const std::string Section = IniKeys(TaskFile).count("Convert/DestFile") ? "Convert" : "Unload";
    {
        // The page is saved first and just these three keys are changed, so the rest of the file
        // is what the page itself writes.
        IniFile Ini(TaskFile);
        Ini.WriteString(Section, "Encoding", "gb18030");
        Ini.WriteString(Section, "DestMode", "update");
        Ini.WriteString(Section, "DestUpdateKey", "ID");
        Ini.UpdateFile();
    }
    auto Reopened = SessionFactory.NewSession(TaskFile);
    auto Again = EnterPage<TSaveSqlDlg>(*Reopened, true);
    ASSERT_NE(Again, nullptr);
    EXPECT_EQ(Again->cbbEncoding->currentText().toStdString(), "gb18030");
    // The two values are treated differently. The mode is matched without regard to case and is
    // shown and saved as "Update"; the encoding is kept letter for letter, though the list does
    // not offer it.
    EXPECT_EQ(Again->cbbMode->currentText().toStdString(), "Update");
    EXPECT_FALSE(Again->cbbUpdateKey->isHidden());
    EXPECT_EQ(Again->cbbUpdateKey->currentText().toStdString(), "ID");
    ASSERT_TRUE(Next(*Again));
    const std::string Saved = Dir.File("saved.ini");
    Reopened->SaveToFile(Saved);
    TKeys Keys = IniKeys(Saved);
    EXPECT_EQ(Keys[Section + "/Encoding"], "gb18030");
    EXPECT_EQ(Keys[Section + "/DestMode"], "Update");
    EXPECT_EQ(Keys[Section + "/DestUpdateKey"], "ID");
}

// Issue: a column renamed "xmlns" passed the page's name check in Attribute mode, and every value
// of it became a namespace declaration. On Next the page refuses, with the cell current, a column
// name beginning with "xml" (any letter case) as an attribute and one that is no XML name in both
// modes; as child elements, and as root and record names, names beginning with "xml" go on.
TEST_F(SaveFileDlgTest, XmlPageRefusesReservedAndInvalidNamesOnNext) {
    struct Name {
        const char* Text;
        bool Valid;
        bool Reserved;
    };
    // Valid says whether the page accepts the text as an XML name, Reserved whether it begins with
    // "xml" in any letter case. "_xml" and "NAMExml" contain those letters but do not begin with
    // them, so they go on. "a:b" is refused although XML itself allows a colon in a name.
    const Name Names[] = {{"xmlns", true, true},   {"XMLNS", true, true},
                          {"XmlData", true, true}, {"xml-note", true, true},
                          {"xml", true, true},     {"my name", false, false},
                          {"a:b", false, false},   {"1st", false, false},
                          {"_xml", true, false},   {"NAMExml", true, false}};
    const std::string NoName = "\" is not a valid XML name: it begins with a letter or \"_\" and "
                               "holds only letters, digits, \"_\", \"-\" and \".\".";
    for (const char* Mode : {"Attribute", "Child Element"})
        for (const Name& Item : Names) {
            SCOPED_TRACE(std::string(Item.Text) + ", " + Mode);
            const bool AsAttribute = std::string(Mode) == "Attribute";
            std::string Message;
            // An invalid name is refused in both modes, a reserved one for attributes alone.
            // "xmlns" thus gives a message with "Attribute" and none with "Child Element", while
            // "1st" gives the same message with both.
            if (!Item.Valid)
                Message = "The column name \"" + std::string(Item.Text) + NoName;
            else if (AsAttribute && Item.Reserved)
                Message = "The column name \"" + std::string(Item.Text) +
                          "\" cannot name an attribute: XML keeps names beginning with \"xml\" "
                          "for itself (\"xmlns\" declares a namespace, and readers lose its "
                          "values). Rename the column, or write the columns as child elements.";
            auto Task = NewTask("TableToXml");
            auto Page = EnterPage<TSaveXmlDlg>(*Task, false);
            ASSERT_NE(Page, nullptr);
            Page->show();
            Page->cbbFieldNodeType->setCurrentText(Mode);
            SetCell(*Page->grdFieldMap, 1, TSaveFileDlg::colDest, Item.Text);
            if (!Message.empty())
                Prompt->ExpectMessage(Message);
            EXPECT_EQ(Next(*Page), Message.empty());
            if (Message.empty())
                continue;
            ASSERT_NE(Page->focusWidget(), nullptr);
            EXPECT_EQ(Page->focusWidget()->objectName().toStdString(), "grdFieldMap");
            // The focus on the grid does not yet tell which column is meant, so the current row
            // must be the renamed one, NAME.
            EXPECT_EQ(Page->grdFieldMap->currentRow(), 1);
        }
    // Element names: the root and record names.
    for (const char* Mode : {"Attribute", "Child Element"}) {
        SCOPED_TRACE(Mode);
        auto Task = NewTask("TableToXml");
        auto Page = EnterPage<TSaveXmlDlg>(*Task, false);
        ASSERT_NE(Page, nullptr);
        Page->show();
        Page->cbbFieldNodeType->setCurrentText(Mode);
        // Root and record names are element names in either mode, so the rule for attributes must
        // not reach them, even when the columns are written as attributes.
        Page->edtRootName->setText("XMLROWS");
        Page->edtRecordName->setText("xmlns");
        EXPECT_TRUE(Next(*Page));
    }
}

TEST_F(SaveFileDlgTest, AReopenedXmlTaskShowsTheNodeTypeItsFileIsWrittenWith) {
    auto Task = NewTask("TableToXml");
    auto Page = EnterPage<TSaveXmlDlg>(*Task, false);
    ASSERT_NE(Page, nullptr);
    Page->edtDataFile->setText(QString::fromStdString(Dir.File("out.xml")));
    ASSERT_TRUE(Next(*Page));
    const std::string TaskFile = Dir.File("task.ini");
    Task->SaveToFile(TaskFile);
    const std::string Section = IniKeys(TaskFile).count("Convert/DestFile") ? "Convert" : "Unload";
    EXPECT_EQ(IniKeys(TaskFile)[Section + "/FieldNodeType"], "Child Element") << "a new task";
    struct TCase {
        const char* Stored; // nullptr: the key is missing
        const char* Shown;
        const char* Saved; // nullptr: as stored
    };
    // A word in another letter case is the same word, saved in its own spelling; a missing or
    // empty one is saved as the mode the file is written with, which a run then reads.
    for (const TCase& Case :
         {TCase{nullptr, "Child Element", "Child Element"},
          TCase{"", "Child Element", "Child Element"}, TCase{"Attribute", "Attribute", nullptr},
          TCase{"attribute", "Attribute", "Attribute"},
          TCase{"Child Element", "Child Element", nullptr}}) {
        SCOPED_TRACE(Case.Stored ? Case.Stored : "<missing>");
        {
            // The same task file is edited in every round. Each case sets or deletes the key
            // itself, and the results go to another file, so the rounds do not influence each
            // other.
            IniFile Ini(TaskFile);
            if (Case.Stored)
                Ini.WriteString(Section, "FieldNodeType", Case.Stored);
            else
                Ini.DeleteKey(Section, "FieldNodeType");
            Ini.UpdateFile();
        }
        // Taken after the edit and before the task is opened, as the value to expect in the cases
        // where the key must be saved as it was stored.
        const TKeys Before = IniKeys(TaskFile);
        auto Reopened = SessionFactory.NewSession(TaskFile);
        auto Again = EnterPage<TSaveXmlDlg>(*Reopened, true);
        ASSERT_NE(Again, nullptr);
        EXPECT_EQ(Again->cbbFieldNodeType->currentText().toStdString(), Case.Shown);
        // Passed through unchanged, the task is saved as it was.
        ASSERT_TRUE(Next(*Again));
        const std::string Saved = Dir.File("saved.ini");
        Reopened->SaveToFile(Saved);
        // The case's own value comes first, then the one stored before, and empty text if there
        // was none. "attribute" names the expected spelling "Attribute", whereas "Attribute"
        // leaves it open and is compared with what the file held.
        EXPECT_EQ(IniKeys(Saved)[Section + "/FieldNodeType"],
                  Case.Saved                                 ? Case.Saved
                  : Before.count(Section + "/FieldNodeType") ? Before.at(Section + "/FieldNodeType")
                                                             : "");
        // Another choice is stored as chosen.
        auto Changed = EnterPage<TSaveXmlDlg>(*Reopened, true);
        // Picks the mode the page did not show, so that the save really has something to change.
        // The second page works on the same session, after the first one has stored itself there.
        Changed->cbbFieldNodeType->setCurrentText(
            std::string(Case.Shown) == "Attribute" ? "Child Element" : "Attribute");
        ASSERT_TRUE(Next(*Changed));
        Reopened->SaveToFile(Saved);
        EXPECT_EQ(IniKeys(Saved)[Section + "/FieldNodeType"],
                  Changed->cbbFieldNodeType->currentText().toStdString());
    }
}

TEST_F(SaveFileDlgTest, EachFilePageIsRenderedForTheScreens) {
    std::vector<std::string> Names;
    // The callback receives each rendered page with its name. Here it records the names, checks
    // that the map holds the table's four columns and reports whether a picture could be taken;
    // the combined result must be true.
    const bool AllSaved =
        RenderFileTargetScreens(DBFactory, [&Names](QWidget& Window, const std::string& Name) {
            Names.push_back(Name);
            // Each page comes filled from the sample table.
            const auto* Map = Window.findChild<QTableWidget*>("grdFieldMap");
            EXPECT_TRUE(Map && Map->rowCount() == 4) << Name;
            return !Window.grab().isNull();
        });
    EXPECT_TRUE(AllSaved);
    // The order counts as well as the names. There are six pages although there are more text
    // kinds, since Txt, Csv and Tsv share one page.
    EXPECT_EQ(Names, (std::vector<std::string>{"Wizard-SaveTxtDlg", "Wizard-SaveExcelDlg",
                                               "Wizard-SaveXmlDlg", "Wizard-SaveJsonDlg",
                                               "Wizard-SaveHtmlDlg", "Wizard-SaveSqlDlg"}));
    // Without a database the function must return true and never call back; the callback adds a
    // failure if it is reached at all.
    EXPECT_TRUE(RenderFileTargetScreens(nullptr, [](QWidget&, const std::string&) {
        ADD_FAILURE() << "nothing is rendered without a database";
        return false;
    }));
}
