// Guards every task kind and every source format through the whole wizard, offscreen against the
// stand-in: a new task is built page by page (the pages' controls found by objectName), saved at
// the run page, reopened in a new wizard and walked with Next, saved again (the two task files hold
// the same keys and values), then run; the rows or files it produced are checked.
#include "ui/tasks/UConvertWizard.h"

#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/wizard/UFieldsMapper.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/wizard/UWizardDlg.h"

#include "app/window/USessionSaveForm.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "core/session/UConvertSession.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "files/UFilesRegistration.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ini/IniFile.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include "tests/ui/UiTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"
#include "tests/ui/WizardDbTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// ---- Playing the user on a page, by the controls' objectNames ----------------------------------

template <class T> T& Control(QWidget& Page, const char* Name) {
    T* Found = Page.findChild<T*>(Name);
    if (!Found)
        throw std::runtime_error(Page.objectName().toStdString() + " has no " + Name);
    return *Found;
}

/// The line edit of the name, or the one inside the composite control of the name.
QLineEdit& LineEdit(QWidget& Page, const char* Name) {
    if (auto* Edit = Page.findChild<QLineEdit*>(Name))
        return *Edit;
    if (auto* Composite = Page.findChild<QWidget*>(Name))
        if (auto* Inner = Composite->findChild<QLineEdit*>())
            return *Inner;
    throw std::runtime_error(Page.objectName().toStdString() + " has no " + Name);
}

/// Types the text into the line edit and leaves it, as a user does.
void Type(QWidget& Page, const char* Name, const std::string& Text) {
    QLineEdit& Edit = LineEdit(Page, Name);
    Edit.setText(QString::fromStdString(Text));
    Edit.setModified(true);
    emit Edit.textEdited(Edit.text());
    emit Edit.editingFinished();
}

/// Types the text into a multi-line editor.
void TypeMemo(QWidget& Page, const char* Name, const std::string& Text) {
    if (auto* Plain = Page.findChild<QPlainTextEdit*>(Name)) {
        Plain->setPlainText(QString::fromStdString(Text));
        return;
    }
    Control<QTextEdit>(Page, Name).setPlainText(QString::fromStdString(Text));
}

/// Picks the item of the combo box whose text is Text (letter case ignored), as a user does.
void Pick(QWidget& Page, const char* Name, const std::string& Text) {
    auto& Box = Control<QComboBox>(Page, Name);
    const int Index =
        Box.findText(QString::fromStdString(Text), Qt::MatchFixedString | Qt::MatchCaseSensitive);
    const int Found = Index >= 0 ? Index : Box.findText(QString::fromStdString(Text));
    if (Found < 0) {
        if (!Box.isEditable())
            throw std::runtime_error(std::string(Name) + " does not offer " + Text);
        Box.setEditText(QString::fromStdString(Text));
    } else {
        Box.setCurrentIndex(Found);
    }
    emit Box.activated(Box.currentIndex());
    emit Box.textActivated(Box.currentText());
}

/// Opens the tree along the node texts from its top and selects the last node, as a user clicks.
void ChooseNode(QWidget& Page, const char* Name, const std::vector<std::string>& Texts) {
    auto& Tree = Control<QTreeWidget>(Page, Name);
    QTreeWidgetItem* Node = nullptr;
    for (const std::string& Text : Texts) {
        const int Count = Node ? Node->childCount() : Tree.topLevelItemCount();
        QTreeWidgetItem* Found = nullptr;
        for (int Index = 0; Index < Count && !Found; ++Index) {
            QTreeWidgetItem* Child = Node ? Node->child(Index) : Tree.topLevelItem(Index);
            if (Child->text(0).toStdString() == Text)
                Found = Child;
        }
        if (!Found)
            throw std::runtime_error(std::string(Name) + " has no node " + Text);
        Found->setExpanded(true);
        Node = Found;
    }
    Tree.setCurrentItem(Node);
}

void Tick(QWidget& Page, const char* Name, bool On) {
    auto& Button = Control<QAbstractButton>(Page, Name);
    if (Button.isChecked() != On)
        Button.click();
}

void Press(QWidget& Page, const char* Name) {
    auto& Button = Control<QAbstractButton>(Page, Name);
    if (!Button.isEnabled())
        throw std::runtime_error(std::string(Name) + " is not enabled");
    Button.click();
}

/// The column of the grid whose title is one of the titles.
int GridColumn(const QTableWidget& Grid, std::initializer_list<const char*> Titles) {
    for (int Column = 0; Column < Grid.columnCount(); ++Column)
        if (const QTableWidgetItem* Header = Grid.horizontalHeaderItem(Column))
            for (const char* Title : Titles)
                if (Header->text() == Title)
                    return Column;
    throw std::runtime_error("the grid has no column " + std::string(*Titles.begin()));
}

/// Ticks exactly the rows of the grid whose item is one of the names (the schema is shared).
void TickOnly(QWidget& Page, const char* GridName, const std::vector<std::string>& Names) {
    auto& Grid = Control<QTableWidget>(Page, GridName);
    const int Include = GridColumn(Grid, {"Include"});
    const int Item = GridColumn(Grid, {"Table", "Table/View", "Source Item"});
    int Ticked = 0;
    for (int Row = 0; Row < Grid.rowCount(); ++Row) {
        const std::string Text = GetCell(Grid, Row, Item);
        const bool Mine = std::find(Names.begin(), Names.end(), Text) != Names.end();
        SetCell(Grid, Row, Include, Mine ? "1" : "0");
        Ticked += Mine;
    }
    if (Ticked != static_cast<int>(Names.size()))
        throw std::runtime_error(std::string(GridName) + " does not list every table of the case");
}

/// The ticked items of the grid.
std::vector<std::string> Ticked(QWidget& Page, const char* GridName) {
    auto& Grid = Control<QTableWidget>(Page, GridName);
    const int Include = GridColumn(Grid, {"Include"});
    const int Item = GridColumn(Grid, {"Table", "Table/View", "Source Item"});
    std::vector<std::string> Out;
    for (int Row = 0; Row < Grid.rowCount(); ++Row)
        if (GetCell(Grid, Row, Include) == "1")
            Out.push_back(GetCell(Grid, Row, Item));
    return Out;
}

/// Runs a peer that prints one "id|name|price" line per record of the file.
std::vector<std::string> PeerRows(const std::string& Python, const std::string& Script,
                                  const std::string& File) {
    TempDir Scratch;
    const std::string ScriptFile = Scratch.File("peer.py");
    WriteFile(ScriptFile, Script);
    int Exit = 0;
    const std::string Out =
        testsupport::RunCommand(Python + " " + ScriptFile + " '" + File + "'", &Exit);
    EXPECT_EQ(Exit, 0) << Out;
    std::vector<std::string> Lines;
    for (const QString& Line : QString::fromStdString(Out).split('\n', Qt::SkipEmptyParts))
        Lines.push_back(Line.trimmed().toStdString());
    return Lines;
}

/// The record "id|name|price" with the price to two places, for any text of the three.
const char* const PeerRecord = R"PY(
def record(values):
    values = [str(v) if v is not None else "" for v in values]
    id, name, price = values[0], values[1], values[2]
    try:
        id = str(int(float(id)))
    except ValueError:
        pass
    try:
        price = "%.2f" % float(price)
    except ValueError:
        pass
    return "|".join([id, name, price])
)PY";

const std::string WizardRoundTripCsvPeer = std::string("import csv, sys\n") + PeerRecord + R"PY(
rows = list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8-sig")))
for row in rows[1:]:
    print(record(row))
)PY";

const std::string JsonPeer = std::string("import json, sys\n") + PeerRecord + R"PY(
text = open(sys.argv[1], encoding="utf-8-sig").read()
try:
    data = json.loads(text)
except ValueError:
    data = [json.loads(line) for line in text.splitlines() if line.strip()]
if isinstance(data, dict):
    data = [v for v in data.values() if isinstance(v, list)][0]
for item in data:
    lower = {k.lower(): v for k, v in item.items()}
    print(record([lower["id"], lower["name"], lower["price"]]))
)PY";

const std::string WizardRoundTripXmlPeer =
    std::string("import sys, xml.etree.ElementTree as ET\n") + PeerRecord +
    R"PY(
root = ET.parse(sys.argv[1]).getroot()
for node in root.iter():
    fields = {c.tag.lower(): c.text for c in node}
    fields.update({k.lower(): v for k, v in node.attrib.items()})
    if "id" in fields and "name" in fields:
        print(record([fields["id"], fields["name"], fields.get("price")]))
)PY";

// ---- The cases ---------------------------------------------------------------------------------

/// What the user does on a page (by the page's objectName); Reopened tells the walk over a task
/// opened from its file from the first build.
using TPageFill = std::function<void(QWidget& Page, bool Reopened)>;

struct TRoundTripCase {
    std::string ConvertType;
    std::string SourceType;
    std::string DestType;
    std::string SourceStoreType = "File";
    /// The task file's extension.
    std::string Ext;
    std::map<std::string, TPageFill> Fill;
    /// Checks what the run produced.
    std::function<void()> Check;
    /// Set while the case cannot be built: why.
    std::string Skip;
    /// The skip is a missing peer (a CI run fails on it).
    bool PeerMissing = false;
};

using uitest::IniKeys;

/// The keys whose values differ (or that only one side has), one line each.
std::string KeyDifferences(const std::map<std::string, std::string>& First,
                           const std::map<std::string, std::string>& Second) {
    std::string Out;
    for (const auto& [Key, Value] : First) {
        const auto Found = Second.find(Key);
        if (Found == Second.end())
            Out += "  " + Key + " only in the first: " + Value + "\n";
        else if (Found->second != Value)
            Out += "  " + Key + ": " + Value + " -> " + Found->second + "\n";
    }
    for (const auto& [Key, Value] : Second)
        if (!First.count(Key))
            Out += "  " + Key + " only in the second: " + Value + "\n";
    return Out;
}

class WizardRoundTripTest : public uitest::StandinWindowTest,
                            public testing::WithParamInterface<std::string> {
protected:
    WizardRoundTripTest() : StandinWindowTest("roundtrip.", "WRT_") {}
    void SetUp() override {
        StandinWindowTest::SetUp();
        if (!IsLoggedOn())
            return;
        // The program's own save question and save dialog: a task equal to its file is closed
        // without a question, and any other question fails the test where it is asked.
        PreviousSaver = GetWizardSessionSaver();
        RegisterWizardSessionSaver();
    }
    void TearDown() override {
        if (IsLoggedOn()) {
            for (const std::string& Name : Tables)
                TryExec("drop table " + Name + " purge");
            SetWizardSessionSaver(PreviousSaver);
        }
        StandinWindowTest::TearDown();
    }

    /// A table of this case, dropped again when the test ends.
    std::string CaseTable(const std::string& Suffix) {
        const std::string Name = Table + "_" + Suffix;
        for (const std::string& Made : Tables)
            if (Made == Name)
                return Name;
        Tables.push_back(Name);
        // Left over from a run that was killed.
        TryExec("drop table " + Name + " purge");
        return Name;
    }

    /// The table the load tasks fill: ID, NAME, PRICE.
    std::string MakeTargetTable() {
        const std::string Name = CaseTable("DEST");
        Exec("create table " + Name +
             " (ID NUMBER(10) primary key, NAME VARCHAR2(40), PRICE NUMBER(10,2))");
        return Name;
    }
    /// A source table of the unload tasks with Count rows: ID, NAME, PRICE.
    std::string MakeSourceTable(const std::string& Suffix, int Count) {
        const std::string Name = CaseTable(Suffix);
        Exec("create table " + Name +
             " (ID NUMBER(10) primary key, NAME VARCHAR2(40), PRICE NUMBER(10,2))");
        for (int Row = 1; Row <= Count; ++Row)
            Exec("insert into " + Name + " values (" + std::to_string(Row) + ", 'item " +
                 std::to_string(Row) + "', " + std::to_string(Row) + ".5)");
        return Name;
    }
    /// The rows of the target table, in ID order, as "id|name|price".
    std::vector<std::string> TargetRows(const std::string& Name) {
        std::vector<std::string> Out;
        for (const auto& Row :
             Rows("select ID, NAME, to_char(PRICE, 'FM990.00') from " + Name + " order by ID"))
            Out.push_back(Row[0] + "|" + Row[1] + "|" + Row[2]);
        return Out;
    }
    static std::vector<std::string> ExpectedRows(int Count) {
        std::vector<std::string> Out;
        for (int Row = 1; Row <= Count; ++Row)
            Out.push_back(std::to_string(Row) + "|item " + std::to_string(Row) + "|" +
                          std::to_string(Row) + ".50");
        return Out;
    }

    /// The target page of the load tasks: the prepared table, its columns mapped by name.
    TPageFill ChooseTargetTable(const std::string& Name) {
        return [Name](QWidget& Page, bool Reopened) {
            if (!Reopened)
                Pick(Page, "cbbDestTable", Name);
        };
    }

    TRoundTripCase MakeCase(const std::string& Name);

    /// Save Session on the run page: the save dialog gets the file name SaveTo, then Save.
    void SaveThroughTheDialog(TOutputDlg& Output) {
        Prompt->ExpectDialog("SessionSaveDlg", [this](QDialog& Dialog) {
            auto& Form = dynamic_cast<TSessionSaveForm&>(Dialog);
            Form.edtSessionFile->setText(QString::fromStdString(SaveTo));
            Form.BtnSave->click();
            return Dialog.result();
        });
        Output.btnSaveConfig->click();
    }

    /// Walks the wizard from its first page to the run page, playing Fill on each page, and
    /// checks each Next moved on. At the run page the start is declined.
    void WalkToTheRunPage(TConvertWizard& Wizard, const TRoundTripCase& Case, bool Reopened,
                          const std::function<void(TWizardDlg&)>& OnPage = {}) {
        for (int Index = 0; Index + 1 < Wizard.PageCount(); ++Index) {
            TWizardDlg* Page = Wizard.CurrentPage();
            ASSERT_EQ(Page, &Wizard.GetPage(Index));
            const std::string PageName = Page->objectName().toStdString();
            SCOPED_TRACE("page " + PageName);
            if (OnPage)
                OnPage(*Page);
            const auto Fill = Case.Fill.find(PageName);
            if (Fill != Case.Fill.end()) {
                try {
                    Fill->second(*Page, Reopened);
                } catch (const std::exception& Error) {
                    FAIL() << Error.what();
                }
            }
            ASSERT_TRUE(Page->btnNext->isEnabled());
            Page->btnNext->click();
            ASSERT_NE(Wizard.CurrentPage(), Page) << "Next did not leave the page";
        }
        Prompt->ExpectConfirm("Start Converting?", false);
        QApplication::processEvents();
    }

    /// Runs a wizard of the case's kind, from the file when one is given.
    void RunWizard(const TRoundTripCase& Case, const std::string& SessionFile,
                   const std::function<void(TConvertWizard&)>& Walk) {
        std::unique_ptr<TConvertTypeOptions> Options = NewOptions(Case);
        uitest::RunWizard(*Prompt, *Options, SessionFile, Walk);
    }
    static std::unique_ptr<TConvertTypeOptions> NewOptions(const TRoundTripCase& Case) {
        auto Options = TConvertTypeOptions::CreateByConvertType(Case.ConvertType);
        Options->SourceType = Case.SourceType;
        Options->DestType = Case.DestType;
        Options->SourceStoreType = Case.SourceStoreType;
        return Options;
    }

    std::vector<std::string> Tables;
    TempDir Dir;
    std::string SaveTo;
    TWizardSessionSaver PreviousSaver;
    std::unique_ptr<testsupport::PythonHttpServer> Server;
};

/// A delimited text of the three columns with Count rows.
std::string PriceCsv(int Count, char Delimiter = ',') {
    const std::string D(1, Delimiter);
    std::string Text = "id" + D + "name" + D + "price\r\n";
    for (int Row = 1; Row <= Count; ++Row)
        Text += std::to_string(Row) + D + "item " + std::to_string(Row) + D + std::to_string(Row) +
                ".5\r\n";
    return Text;
}

TRoundTripCase WizardRoundTripTest::MakeCase(const std::string& Name) {
    TRoundTripCase Case;
    const auto Load = [&](const std::string& SourceType, const std::string& Ext) {
        Case.ConvertType = SourceType + "ToTable";
        Case.SourceType = SourceType;
        Case.DestType = "Table";
        Case.Ext = Ext;
        const std::string Target = MakeTargetTable();
        Case.Fill["SetTableDlg"] = ChooseTargetTable(Target);
        Case.Check = [this, Target] { EXPECT_EQ(TargetRows(Target), ExpectedRows(12)); };
    };
    // The first page of a file source: the file typed in (a reopened task shows it).
    const auto OpenFile = [&](const char* Page, const std::string& Data) {
        Case.Fill[Page] = [Data](QWidget& Shown, bool Reopened) {
            if (!Reopened)
                Type(Shown, "edtDataFile", Data);
        };
    };
    const auto Unload = [&](const std::string& ConvertType, const std::string& SourceType,
                            const std::string& DestType, const std::string& Ext) {
        Case.ConvertType = ConvertType;
        Case.SourceType = SourceType;
        Case.DestType = DestType;
        Case.Ext = Ext;
    };
    // The schema page of a set of tables: only this case's tables, in a schema others share.
    const auto ChooseTables = [&](std::vector<std::string> Names) {
        Case.Fill["SelectSourceDBSchemaDlg"] = [Names](QWidget& Page, bool Reopened) {
            if (!Reopened)
                TickOnly(Page, "grdTableList", Names);
            else if (Ticked(Page, "grdTableList") != Names)
                throw std::runtime_error("the reopened task ticks other tables");
        };
    };

    if (Name == "TextFileToTable") {
        Load("Txt", ".ldr");
        const std::string Data = Dir.File("prices.csv");
        WriteFile(Data, PriceCsv(12, ';'));
        OpenFile("OpenTxtDlg", Data);
    } else if (Name == "WebAddressFileToTable") {
        Load("Csv", ".ldr");
        Case.SourceStoreType = "Url";
        const std::string Served = Dir.File("served");
        std::filesystem::create_directories(Served);
        WriteFile(Served + "/prices.csv", PriceCsv(12));
        Server =
            std::make_unique<testsupport::PythonHttpServer>(testsupport::ServeFolderScript, Served);
        if (Server->Base().empty()) {
            Case.Skip = "no python3 HTTP server";
            Case.PeerMissing = true;
        }
        const std::string Url = Server->Base() + "/prices.csv?day=1";
        const std::string Local = Dir.File("downloaded.csv");
        Case.Fill["OpenUrlDlg"] = [Url, Local](QWidget& Page, bool Reopened) {
            if (!Reopened) {
                Type(Page, "edtUrl", Url);
                Type(Page, "edtSaveToFileName", Local);
            }
            // The download is the user's own step, on a reopened task too.
            Press(Page, "btnSaveFile");
        };
    } else if (Name == "JsonFileToTable") {
        Load("Json", ".ldr");
        std::string Text = "{\"items\": [";
        for (int Row = 1; Row <= 12; ++Row)
            Text += std::string(Row > 1 ? ", " : "") + "{\"id\": " + std::to_string(Row) +
                    ", \"name\": \"item " + std::to_string(Row) +
                    "\", \"price\": " + std::to_string(Row) + ".5}";
        const std::string Data = Dir.File("prices.json");
        WriteFile(Data, Text + "]}\n");
        OpenFile("OpenJsonDlg", Data);
    } else if (Name == "XmlFileToTable") {
        Load("Xml", ".ldr");
        std::string Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items>\n";
        for (int Row = 1; Row <= 12; ++Row)
            Text += "  <item><id>" + std::to_string(Row) + "</id><name>item " +
                    std::to_string(Row) + "</name><price>" + std::to_string(Row) +
                    ".5</price></item>\n";
        const std::string Data = Dir.File("prices.xml");
        WriteFile(Data, Text + "</items>\n");
        // The records are the <item> elements: the user picks that node.
        Case.Fill["OpenXmlDlg"] = [Data](QWidget& Page, bool Reopened) {
            if (Reopened)
                return;
            Type(Page, "edtDataFile", Data);
            ChooseNode(Page, "tvNodes", {"<items>", "<item>"});
        };
    } else if (Name == "RdfFileToTable") {
        // Statement by statement into a table of the three parts.
        Case.ConvertType = "RdfToTable";
        Case.SourceType = "Rdf";
        Case.DestType = "Table";
        Case.Ext = ".ldr";
        const std::string Target = CaseTable("SPO");
        Exec("create table " + Target +
             " (SUBJECT VARCHAR2(200), PREDICATE VARCHAR2(200), OBJECT VARCHAR2(200))");
        Case.Fill["SetTableDlg"] = ChooseTargetTable(Target);
        std::string Text;
        std::vector<std::string> Expected;
        for (int Row = 1; Row <= 12; ++Row) {
            const std::string Subject = "http://example.org/item/" + std::to_string(Row);
            Text += "<" + Subject + "> <http://example.org/terms/name> \"item " +
                    std::to_string(Row) + "\" .\n";
            // A predicate is kept as its whole IRI, in every syntax.
            Expected.push_back(Subject + "|http://example.org/terms/name|item " +
                               std::to_string(Row));
        }
        std::sort(Expected.begin(), Expected.end());
        const std::string Data = Dir.File("prices.nt");
        WriteFile(Data, Text);
        OpenFile("OpenRdfDlg", Data);
        Case.Check = [this, Target, Expected] {
            std::vector<std::string> Got;
            for (const auto& Row : Rows("select SUBJECT, PREDICATE, OBJECT from " + Target))
                Got.push_back(Row[0] + "|" + Row[1] + "|" + Row[2]);
            std::sort(Got.begin(), Got.end());
            EXPECT_EQ(Got, Expected);
        };
    } else if (Name == "XlsFileToTable" || Name == "XlsxFileToTable") {
        Load("Excel", ".ldr");
        const bool Xls = Name == "XlsFileToTable";
        const std::string Data = Dir.File(Xls ? "prices.xls" : "prices.xlsx");
        // The workbook is written by the system's own spreadsheet modules.
        const std::string Script =
            Xls ? "import sys, xlwt\n"
                  "book = xlwt.Workbook(); sheet = book.add_sheet('Prices')\n"
                  "for c, t in enumerate(['id', 'name', 'price']): sheet.write(0, c, t)\n"
                  "for r in range(1, 13):\n"
                  "    for c, v in enumerate([r, 'item %d' % r, r + 0.5]): sheet.write(r, c, v)\n"
                  "book.save(sys.argv[1])\n"
                : "import sys, openpyxl\n"
                  "book = openpyxl.Workbook(); sheet = book.active; sheet.title = 'Prices'\n"
                  "sheet.append(['id', 'name', 'price'])\n"
                  "for r in range(1, 13): sheet.append([r, 'item %d' % r, r + 0.5])\n"
                  "book.save(sys.argv[1])\n";
        WriteFile(Dir.File("make_book.py"), Script);
        int Exit = 0;
        const std::string Out = testsupport::RunCommand(
            "/usr/bin/python3 " + Dir.File("make_book.py") + " " + Data + " 2>&1", &Exit);
        if (Exit != 0) {
            Case.Skip = "the workbook could not be written: " + Out;
            Case.PeerMissing = true;
        }
        Case.Fill["OpenExcelDlg"] = [Data](QWidget& Page, bool Reopened) {
            if (Reopened)
                return;
            Type(Page, "edtDataFile", Data);
            Tick(Page, "chkHeader", true);
        };
    } else if (Name == "FilesToTable") {
        Load("CsvSet", ".ldm");
        const std::string Folder = Dir.File("folder");
        std::filesystem::create_directories(Folder);
        const std::string All = PriceCsv(12);
        // The header and the first six rows, then the header and the last six.
        const size_t Header = All.find('\n') + 1;
        size_t Half = Header;
        for (int Row = 0; Row < 6; ++Row)
            Half = All.find('\n', Half) + 1;
        WriteFile(Folder + "/a.csv", All.substr(0, Half));
        WriteFile(Folder + "/b.csv", All.substr(0, Header) + All.substr(Half));
        WriteFile(Folder + "/notes.txt", "not a price list\n");
        Case.Fill["OpenFolderDlg"] = [Folder](QWidget& Page, bool Reopened) {
            if (Reopened)
                return;
            Type(Page, "edtDataFolder", Folder);
            Pick(Page, "cbbFilter", "*.csv");
        };
    } else if (Name == "TableToFile") {
        Unload("TableToSelectFile", "Table", "Csv", ".uld");
        const std::string Source = MakeSourceTable("SRC", 12);
        const std::string Out = Dir.File("out.csv");
        Case.Fill["OpenTableDlg"] = [Source](QWidget& Page, bool Reopened) {
            if (!Reopened)
                Pick(Page, "cbbSourceTable", Source);
        };
        // The quote the peer reads: the page starts at the single quote.
        Case.Fill["SaveTxtDlg"] = [Out](QWidget& Page, bool Reopened) {
            if (Reopened)
                return;
            Type(Page, "edtDataFile", Out);
            Pick(Page, "cbbQuote", "\"");
        };
        Case.Check = [Out] {
            EXPECT_EQ(PeerRows("python3", WizardRoundTripCsvPeer, Out), ExpectedRows(12));
        };
    } else if (Name == "QueryToFile") {
        Unload("QueryToSelectFile", "Query", "Json", ".ulq");
        const std::string Source = MakeSourceTable("SRC", 12);
        const std::string Out = Dir.File("out.json");
        const std::string Sql =
            "select ID, NAME, PRICE\nfrom " + Source + "\nwhere ID <= 6\norder by ID";
        Case.Fill["OpenQueryDlg"] = [Sql](QWidget& Page, bool Reopened) {
            if (!Reopened)
                TypeMemo(Page, "edtSql", Sql);
        };
        OpenFile("SaveJsonDlg", Out);
        Case.Check = [Out] { EXPECT_EQ(PeerRows("python3", JsonPeer, Out), ExpectedRows(6)); };
    } else if (Name == "SimilarTablesToFile") {
        Unload("TableSetToSelectFile", "TableSet", "Xml", ".uls");
        const std::string First = MakeSourceTable("SRCA", 6);
        const std::string Second = CaseTable("SRCB");
        Exec("create table " + Second + " as select * from " + First + " where 1 = 0");
        for (int Row = 7; Row <= 12; ++Row)
            Exec("insert into " + Second + " values (" + std::to_string(Row) + ", 'item " +
                 std::to_string(Row) + "', " + std::to_string(Row) + ".5)");
        ChooseTables({First, Second});
        const std::string Out = Dir.File("out.xml");
        OpenFile("SaveXmlDlg", Out);
        Case.Check = [Out] {
            std::vector<std::string> Got = PeerRows("python3", WizardRoundTripXmlPeer, Out);
            std::sort(Got.begin(), Got.end(), [](const std::string& A, const std::string& B) {
                return std::stoi(A) < std::stoi(B);
            });
            EXPECT_EQ(Got, ExpectedRows(12));
        };
    } else if (Name == "TablesToFiles") {
        Unload("TableSetToSelectFileSet", "TableSet", "CsvSet", ".ula");
        const std::string First = MakeSourceTable("SRCA", 12);
        const std::string Second = MakeSourceTable("SRCB", 6);
        ChooseTables({First, Second});
        const std::string Folder = Dir.File("out");
        std::filesystem::create_directories(Folder);
        Case.Fill["SaveTxtSetDlg"] = [Folder](QWidget& Page, bool Reopened) {
            if (Reopened)
                return;
            Type(Page, "edtDataFolder", Folder);
            Pick(Page, "cbbQuote", "\"");
        };
        Case.Check = [Folder, First, Second] {
            std::vector<std::string> Files;
            for (const auto& Entry : std::filesystem::directory_iterator(Folder))
                Files.push_back(Entry.path().filename().string());
            std::sort(Files.begin(), Files.end());
            // A run over files of an earlier one keeps them as backups.
            std::erase_if(Files, [](const std::string& Name) { return Name.ends_with(".bak"); });
            ASSERT_EQ(Files, (std::vector<std::string>{First + ".csv", Second + ".csv"}));
            EXPECT_EQ(PeerRows("python3", WizardRoundTripCsvPeer, Folder + "/" + First + ".csv"),
                      ExpectedRows(12));
            EXPECT_EQ(PeerRows("python3", WizardRoundTripCsvPeer, Folder + "/" + Second + ".csv"),
                      ExpectedRows(6));
        };
    } else {
        Case.Skip = "no case of that name";
    }
    return Case;
}

} // namespace

TEST_P(WizardRoundTripTest, IsBuiltSavedReopenedSavedAgainUnchangedAndRun) {
    TRoundTripCase Case = MakeCase(GetParam());
    if (Case.PeerMissing)
        KESTROVA_SKIP_OR_FAIL_IN_CI(Case.Skip);
    if (!Case.Skip.empty())
        GTEST_SKIP() << Case.Skip;
    // Every page of the kind is made, and each of its editable boxes keeps a typed text as typed.
    try {
        const auto Options = NewOptions(Case);
        const auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        EXPECT_EQ(uitest::BoxesCompletingTypedText(), std::vector<std::string>());
    } catch (const std::exception& Error) {
        FAIL() << "no wizard of the kind: " << Error.what();
    }

    const std::string First = Dir.File("first" + Case.Ext);
    const std::string Second = Dir.File("second" + Case.Ext);
    SaveTo = First;
    RunWizard(Case, "", [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, false);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        auto& Output = dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage());
        // A new task: Close asks to save it, and Yes saves it through the save dialog.
        Prompt->ExpectYesNo("Confirm", "", TYesNoAnswer::Yes);
        Prompt->ExpectDialog("SessionSaveDlg", [this](QDialog& Dialog) {
            auto& Form = dynamic_cast<TSessionSaveForm&>(Dialog);
            Form.edtSessionFile->setText(QString::fromStdString(SaveTo));
            Form.BtnSave->click();
            return Dialog.result();
        });
        Output.btnClose->click();
    });
    ASSERT_FALSE(Prompt->GetAsked().empty());
    bool AskedToSave = false;
    for (const std::string& Asked : Prompt->GetAsked())
        AskedToSave |= Asked.find("Save changed session now?") != std::string::npos;
    EXPECT_TRUE(AskedToSave) << "Close of a new task did not ask to save it";
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(std::filesystem::exists(First)) << "the new task was not saved";
    // Issue 109: every key the window saves is one the run reads (KestrovaCmd warned that
    // IncludeAllSourceItems, written for every Tables To Files task, was read by no setting).
    try {
        TKestrovaSessionObjectFactory SessionFactory;
        RegisterItemSetModelMakers(SessionFactory);
        const auto Saved = SessionFactory.NewSession(First);
        for (const std::string& Warning : Saved->GetLoadWarnings())
            EXPECT_EQ(Warning.find("read by no"), std::string::npos) << Warning;
    } catch (const std::exception& Error) {
        ADD_FAILURE() << "the command line refuses the saved task: " << Error.what();
    }

    SaveTo = Second;
    std::string Memo;
    RunWizard(Case, First, [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, true);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        auto& Output = dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage());
        SaveThroughTheDialog(Output);
        // Back and Next again offer the start; this time the run goes.
        Output.btnBack->click();
        Wizard.CurrentPage()->btnNext->click();
        Prompt->ExpectConfirm("Start Converting?", true);
        QApplication::processEvents();
        Memo = Output.memOutput->toPlainText().toStdString();
        Output.btnClose->click();
    });
    ASSERT_FALSE(HasFailure());

    // Opened and passed through page by page with nothing changed: Close asks nothing.
    RunWizard(Case, Second, [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, true);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage()).btnClose->click();
    });
    EXPECT_TRUE(Prompt->IsDone());
    const auto FirstKeys = IniKeys(First);
    const auto SecondKeys = IniKeys(Second);
    EXPECT_EQ(FirstKeys, SecondKeys) << "the reopened task saved differently:\n"
                                     << KeyDifferences(FirstKeys, SecondKeys);
    SCOPED_TRACE("run output:\n" + Memo);
    Case.Check();

    // Issue 109 and 107: a hand-written task without LogFile and without its encodings, each
    // taking its default as KestrovaCmd runs it. Every encoding box shows the encoding the run
    // takes (it was empty without SourceEncodingName), the summary lets it on to the run (an
    // unload of many tables stopped there), and opened and closed with nothing changed it asks
    // nothing (it asked to save) and its file stays as written; a setting changed is asked about.
    const std::string Hand = Dir.File("hand" + Case.Ext);
    std::filesystem::copy_file(Second, Hand);
    {
        IniFile Ini(Hand);
        for (const auto& [Key, Value] : SecondKeys)
            for (const char* Left : {"/LogFile", "/SourceEncodingName", "/Encoding"})
                if (Key.ends_with(Left))
                    Ini.DeleteKey(Key.substr(0, Key.find('/')), Left + 1);
        Ini.UpdateFile();
    }
    const auto HandKeys = IniKeys(Hand);
    ASSERT_FALSE(HandKeys.empty());
    std::vector<std::string> EmptyEncodings;
    const auto CheckEncoding = [&](TWizardDlg& Page) {
        auto* Box = Page.findChild<QComboBox*>("cbbEncoding");
        if (Box && Box->isVisibleTo(&Page) && Box->isEnabled() && Box->currentText().isEmpty())
            EmptyEncodings.push_back(Page.objectName().toStdString());
    };
    const bool Unload = Case.DestType != "Table";
    RunWizard(Case, Hand, [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, true, CheckEncoding);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        auto& Output = dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage());
        if (Unload) {
            // Run as the command line runs it: the same files again.
            Output.btnBack->click();
            Wizard.CurrentPage()->btnNext->click();
            Prompt->ExpectConfirm("Start Converting?", true);
            QApplication::processEvents();
            Memo = Output.memOutput->toPlainText().toStdString();
        }
        Output.btnClose->click();
    });
    EXPECT_TRUE(Prompt->IsDone()) << "a task opened and closed unchanged was asked about";
    EXPECT_EQ(EmptyEncodings, std::vector<std::string>());
    EXPECT_EQ(IniKeys(Hand), HandKeys);
    if (Unload) {
        SCOPED_TRACE("run output:\n" + Memo);
        Case.Check();
    }
    RunWizard(Case, Hand, [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, true);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        auto& Output = dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage());
        Output.btnBack->click();
        auto* Errors = Wizard.CurrentPage()->findChild<QSpinBox*>("edtErrorsToAllow");
        ASSERT_NE(Errors, nullptr);
        Errors->setValue(Errors->value() + 1);
        Wizard.CurrentPage()->btnNext->click();
        Prompt->ExpectConfirm("Start Converting?", false);
        QApplication::processEvents();
        Prompt->ExpectYesNo("Confirm", "", TYesNoAnswer::No);
        Output.btnClose->click();
    });
    EXPECT_TRUE(Prompt->IsDone()) << "a changed setting was not asked about";
    ASSERT_FALSE(Prompt->GetAsked().empty());
    EXPECT_NE(Prompt->GetAsked().back().find("Save changed session now?"), std::string::npos)
        << testing::PrintToString(Prompt->GetAsked());
    EXPECT_EQ(IniKeys(Hand), HandKeys) << "No saved the task";

    // Without LoadRowsType (a hand-written session) the run converts every row: Convert Rows
    // shows All, not nothing.
    const std::string Third = Dir.File("third" + Case.Ext);
    std::filesystem::copy_file(Second, Third);
    {
        IniFile Ini(Third);
        for (const auto& [Key, Value] : SecondKeys)
            if (Key.ends_with("/LoadRowsType"))
                Ini.DeleteKey(Key.substr(0, Key.find('/')), "LoadRowsType");
        Ini.UpdateFile();
    }
    ASSERT_EQ(IniKeys(Third).size() + 1, SecondKeys.size()) << "no LoadRowsType to leave out";
    RunWizard(Case, Third, [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, true);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        auto* Rows = Wizard.GetWindow().findChild<QComboBox*>("cbbConvertRows");
        EXPECT_NE(Rows, nullptr);
        if (Rows)
            EXPECT_EQ(Rows->currentText().toStdString(), "All");
        dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage()).btnClose->click();
    });
    EXPECT_TRUE(Prompt->IsDone());

    // Without Columns (a hand-written session selecting by name, or not at all) the task opens
    // as the run takes it and is saved as the one that had them.
    if (!SecondKeys.count(SecondKeys.begin()->first.substr(0, SecondKeys.begin()->first.find('/')) +
                          "/Columns"))
        return;
    const std::string Fourth = Dir.File("fourth" + Case.Ext);
    std::filesystem::copy_file(Second, Fourth);
    {
        IniFile Ini(Fourth);
        for (const auto& [Key, Value] : SecondKeys)
            if (Key.ends_with("/Columns"))
                Ini.DeleteKey(Key.substr(0, Key.find('/')), "Columns");
        Ini.UpdateFile();
    }
    SaveTo = Dir.File("fifth" + Case.Ext);
    RunWizard(Case, Fourth, [&](TConvertWizard& Wizard) {
        WalkToTheRunPage(Wizard, Case, true);
        if (HasFailure())
            return Wizard.GetWindow().reject();
        auto& Output = dynamic_cast<TOutputDlg&>(*Wizard.CurrentPage());
        SaveThroughTheDialog(Output);
        Output.btnClose->click();
    });
    const auto FifthKeys = IniKeys(SaveTo);
    EXPECT_EQ(FifthKeys, SecondKeys) << "a task without Columns opened as another:\n"
                                     << KeyDifferences(SecondKeys, FifthKeys);
}

INSTANTIATE_TEST_SUITE_P(EveryKindAndFormat, WizardRoundTripTest,
                         testing::Values("TextFileToTable", "JsonFileToTable", "XmlFileToTable",
                                         "RdfFileToTable", "XlsFileToTable", "XlsxFileToTable",
                                         "WebAddressFileToTable", "FilesToTable", "TableToFile",
                                         "QueryToFile", "SimilarTablesToFile", "TablesToFiles"),
                         [](const testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });
