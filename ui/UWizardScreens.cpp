// Pictures of the task wizard's pages with sample data.
#include "ui/UWizardScreens.h"

#include "ui/UConvertWizard.h"
#include "ui/UConvertWizardFactory.h"
#include "ui/UItemMapDlg.h"
#include "ui/UOpenExcelDlg.h"
#include "ui/UOpenFolderDlg.h"
#include "ui/UOpenJsonDlg.h"
#include "ui/UOpenRdfDlg.h"
#include "ui/UOpenTxtDlg.h"
#include "ui/UOpenUrlDlg.h"
#include "ui/UOutputDlg.h"
#include "ui/USaveSetDlg.h"
#include "ui/UScriptedPrompt.h"
#include "ui/USelectSourceDBSchemaDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/session/UConvertSession.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "database/USqlExecutor.h"
#include "files/UFilesRegistration.h"
#include "platform/text/Paths.h"
#include "spreadsheet/spsTypes.h"
#include "spreadsheet/zuvuruvuzivuz.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Makes each wizard over small sample files in a temporary folder, fills in its controls from a
// handler given to the scripted prompt, and passes the window to Render for its picture. The
// handler is always handed to the prompt before Execute, which opens the window it is meant for.
// Most wizards are rejected after their first page; with a database, one is walked to its output
// page and run against a sample table that is dropped afterwards. A picture that cannot be written
// turns the result false, yet the remaining ones are still attempted. RenderSetTargetScreens needs
// no database and shows pages built straight from a session.
const char* const Names[] = {"Ada Lovelace",   "Alan Turing",  "Grace Hopper", "Edsger Dijkstra",
                             "Barbara Liskov", "Donald Knuth", "Frances Allen"};

// The stream is binary so that "\r\n" reaches the file unchanged on every platform. It is closed
// when the function returns, so the file is complete before the caller uses the path.
std::string WriteSample(const std::string& Folder) {
    const std::string File = Folder + "/people.csv";
    std::ofstream Out(File, std::ios::binary);
    Out << "id;name;hired;city\r\n";
    // The remainders keep each date valid: years 2010 to 2023, months 01 to 09, days 10 to 19. Row
    // 1 becomes "1;Alan Turing;2011-02-11;Lyon". The 7 is the number of entries in Names and has
    // to follow it.
    for (int Row = 1; Row <= 40; ++Row)
        Out << Row << ";" << Names[Row % 7] << ";20" << 10 + Row % 14 << "-0" << 1 + Row % 9 << "-1"
            << Row % 10 << ";" << (Row % 3 == 0 ? "Oslo" : "Lyon") << "\r\n";
    return File;
}

/// The first page of a new File To Table wizard of the kind, the file chosen by Choose.
bool RenderSourcePage(TScriptedPrompt& Prompt, const TRenderWindow& Render, const char* ConvertType,
                      const std::string& Name, const std::function<void(TWizardDlg&)>& Choose) {
    auto Options = TConvertTypeOptions::CreateByConvertType(ConvertType);
    Options->SourceStoreType = "File";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    // Stays false when the handler is never run, so a page that was not shown counts as a failed
    // picture.
    bool Saved = false;
    // The handler holds Wizard, Choose and Saved by reference, so it must run before this function
    // returns. Choose comes before Render because the picture is to show the chosen file.
    Prompt.ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        Choose(*Wizard->CurrentPage());
        Saved = Render(Window, Name);
        // Closes the wizard on its first page, so no conversion is started; the prompt is given
        // the result that the rejected window holds.
        Window.reject();
        return Window.result();
    });
    Wizard->Execute();
    return Saved;
}

/// The same people as a JSON document and as an XML catalogue, for the tree source pages.
std::vector<std::pair<std::string, std::string>> WriteTreeSamples(const std::string& Folder) {
    // Each returned pair holds a convert type and the file to open with it. Both streams are
    // closed on return, before the caller's wizards read the files.
    const std::string Json = Folder + "/people.json";
    const std::string Xml = Folder + "/people.xml";
    std::ofstream JsonOut(Json, std::ios::binary);
    std::ofstream XmlOut(Xml, std::ios::binary);
    JsonOut << "{\"office\": \"north\", \"people\": [\n";
    XmlOut << "<office>\n  <people>\n";
    for (int Row = 1; Row <= 12; ++Row) {
        const std::string City = Row % 3 == 0 ? "Oslo" : "Lyon";
        // JSON allows no comma after the last element, so rows 1 to 11 end with one and row 12
        // does not. The loop's limit and this test must change together.
        JsonOut << "  {\"id\": " << Row << ", \"name\": \"" << Names[Row % 7]
                << "\", \"home\": {\"city\": \"" << City << "\"}}" << (Row < 12 ? ",\n" : "\n");
        XmlOut << "    <person id=\"" << Row << "\"><name>" << Names[Row % 7]
               << "</name><home><city>" << City << "</city></home></person>\n";
    }
    JsonOut << "]}\n";
    XmlOut << "  </people>\n</office>\n";
    return {{"JsonToTable", Json}, {"XmlToTable", Xml}};
}

} // namespace

bool RenderWizardScreens(TScriptedPrompt& Prompt, TDBObjectFactory* LoggedOn,
                         const TRenderWindow& Render) {
    RegisterDatabaseLayer();
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory Factory;
    RegisterItemSetModelMakers(Factory);
    // Holds the sample files, the session file and the log; QTemporaryDir deletes the folder with
    // its contents when this function ends.
    QTemporaryDir Folder;
    const std::string Sample = WriteSample(Folder.path().toStdString());
    // Gathered with &= rather than &&, so Render is still called after an earlier picture has
    // failed.
    bool AllSaved = true;

    {
        auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
        Options->SourceStoreType = "Url";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        // The cast to a reference throws std::bad_cast if the first page for a "Url" store is of
        // another type. This page is filled before its window opens, the file pages from inside
        // their handlers.
        auto& Url = dynamic_cast<TOpenUrlDlg&>(Wizard->GetPage(0));
        Url.edtUrl->setText("https://data.example.org/exports/people.csv?day=today");
        Url.edtUrlChange();
        Prompt.ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            AllSaved &= Render(Window, "Wizard-OpenUrlDlg");
            Window.reject();
            return Window.result();
        });
        Wizard->Execute();
    }

    {
        const std::string Book = Folder.path().toStdString() + "/people.xlsx";
        TsWorkbook Workbook;
        for (const char* SheetName : {"People", "Cities"}) {
            TsWorksheet* Sheet = Workbook.AddWorksheet(SheetName);
            Sheet->WriteText(0, 0, "PERSON_ID");
            Sheet->WriteText(0, 1, "NAME");
            // Row 0 of each sheet holds the headings, so people start at row 1, and row 7 wraps
            // round to Names[0].
            for (uint32_t Row = 1; Row <= 25; ++Row) {
                Sheet->WriteNumber(Row, 0, Row);
                Sheet->WriteText(Row, 1, Names[Row % 7]);
            }
        }
        // The book has to be on disk before the page below is given its path.
        Workbook.WriteToFile(Book, sfidOOXML, true);
        AllSaved &= RenderSourcePage(Prompt, Render, "ExcelToTable", "Wizard-OpenExcelDlg",
                                     [&](TWizardDlg& Page) {
                                         auto& Excel = dynamic_cast<TOpenExcelDlg&>(Page);
                                         Excel.edtDataFile->setText(QString::fromStdString(Book));
                                         Excel.edtDataFileChange();
                                     });
    }
    {
        const std::string Graph = Folder.path().toStdString() + "/people.ttl";
        std::ofstream Out(Graph, std::ios::binary);
        Out << "@prefix ex: <http://example.org/> .\n@prefix foaf: <http://xmlns.com/foaf/0.1/> "
               ".\n";
        // Seven rows use each name once: row 3 is ex:p3, Edsger Dijkstra, Oslo, and row 7 takes
        // Names[0].
        for (int Row = 1; Row <= 7; ++Row)
            Out << "ex:p" << Row << " a foaf:Person ;\n    foaf:name \"" << Names[Row % 7]
                << "\" ;\n    ex:city \"" << (Row % 3 == 0 ? "Oslo" : "Lyon") << "\" .\n";
        // Out lives on to the end of the block, past the rendering, so it is closed here;
        // otherwise the page could read a file whose last text is still in the buffer.
        Out.close();
        AllSaved &= RenderSourcePage(Prompt, Render, "RdfToTable", "Wizard-OpenRdfDlg",
                                     [&](TWizardDlg& Page) {
                                         auto& Rdf = dynamic_cast<TOpenRdfDlg&>(Page);
                                         Rdf.edtDataFile->setText(QString::fromStdString(Graph));
                                         Rdf.edtDataFileChange();
                                         // Chosen after the file has been taken in. click() also
                                         // emits the button's signals, as a user's click would.
                                         Rdf.rbRelational->click();
                                     });
        // The first page of a Files To Table task over the sample's folder, its files counted.
        auto Options = TConvertTypeOptions::CreateByConvertType("CsvSetToTable");
        Options->SourceStoreType = "File";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        auto& Open = dynamic_cast<TOpenFolderDlg&>(Wizard->GetPage(0));
        // At this point the folder holds the CSV, XLSX and Turtle samples; the JSON and XML ones
        // are written further down.
        Open.edtDataFolder->setText(Folder.path());
        Open.chkFileNameAsColumn->setChecked(true);
        Prompt.ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            // Pressed from the handler, once the wizard's window is there, and before the picture
            // is taken.
            Open.btnPreviewClick();
            AllSaved &= Render(Window, "Wizard-OpenFolderDlg");
            Window.reject();
            return Window.result();
        });
        Wizard->Execute();
    }
    // The tree source pages, each the first page of its wizard, showing the file's records.
    for (const auto& [Kind, File] : WriteTreeSamples(Folder.path().toStdString())) {
        auto Options = TConvertTypeOptions::CreateByConvertType(Kind);
        Options->SourceStoreType = "File";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        // File is copied by name because a default capture does not take structured bindings in
        // C++17.
        Prompt.ExpectDialog("ConvertWizard", [&, File = File](QDialog& Window) {
            // One handler serves both kinds, as the JSON and the XML page are each used through
            // TDocumentSourceDlg. The page's object name keeps their pictures apart.
            auto& Page = dynamic_cast<TDocumentSourceDlg&>(*Wizard->CurrentPage());
            Page.edtDataFile->setText(QString::fromStdString(File));
            Page.edtDataFileChange();
            AllSaved &= Render(Window, "Wizard-" + Page.objectName().toStdString());
            Window.reject();
            return Window.result();
        });
        Wizard->Execute();
    }
    if (LoggedOn) {
        // The first page of a many-table task: its wizard needs destination pages still to come,
        // so the page is shown on its own with the steps of a Tables To File task.
        TSelectSourceDBSchemaDlg Schema;
        // The number is the zero-based index of the current step, here "Open Source Set".
        Schema.SetSteps({"Open Source Set", "Set Target", "Summary", "Convert Data"}, 0);
        Schema.HideBackButton();
        Schema.resize(720 + 160, 540);
        AllSaved &= Render(Schema, "Wizard-SelectSourceDBSchemaDlg");
    }

    TDBConvertObjectFactory Convert;
    // Declared outside the block below because SetDestDBSide is given only a raw pointer, which
    // must stay valid while the wizard runs. Side is destroyed before Convert, which it was made
    // with.
    std::unique_ptr<TDestDBSide> Side;
    TDestDBSide* Previous = nullptr;
    const std::string Session = Folder.path().toStdString() + "/people.ldr";
    if (LoggedOn) {
        // The schema must not already hold a table of this name, or the statement fails. The
        // columns are repeated in DestFields of the session file below, so change both together.
        LoggedOn->GetSqlExecutor()->Execute(
            "CREATE TABLE SAMPLE_PEOPLE (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(40), HIRED DATE, "
            "CITY VARCHAR2(20))");
        Convert.SetConnection(LoggedOn->GetConnection());
        Side = NewDestDBSide(*LoggedOn, Convert);
        // Keeps the side that was set before, to be put back after the run.
        Previous = SetDestDBSide(Side.get());
        std::ofstream Out(Session, std::ios::binary);
        // These settings mirror WriteSample: the ";" delimiter, a header line, the four column
        // names and the yyyy-mm-dd mask for dates such as 2011-02-11. Out is closed at the end of
        // this block, before the wizard reads the session.
        Out << "[Load]\nConvertType=TxtToTable\nSourceType=Txt\nDestType=Table\n"
               "SourceStoreType=File\nColumns=1|2|3|4\nSelectedColumnNames=id|name|hired|city\n"
               "MapColumns=1\nSourceFile="
            << Sample
            << "\nSourceEncodingName=UTF-8\nTxtStartRow=1\nSourceDelimiter=;\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema="
            << LoggedOn->GetDictionary()->GetCurrentSchema()
            << "\nDestTable=SAMPLE_PEOPLE\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##N/A|HIRED#DATE#yyyy-mm-dd#|"
               "CITY#VARCHAR2(20)##\nLoadRowsType=All\nErrorsToAllow=10\nLogFile="
            << Folder.path().toStdString() << "/people.log\n";
    }

    auto Options = TConvertTypeOptions::CreateByConvertType("TxtToTable");
    Options->SourceStoreType = "File";
    auto Wizard = TConvertWizardFactory::NewWizard(*Options);
    Prompt.ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        // Without a database only the source page can be shown, so the wizard is closed there.
        if (!LoggedOn) {
            auto& Text = dynamic_cast<TOpenTxtDlg&>(*Wizard->CurrentPage());
            Text.edtDataFile->setText(QString::fromStdString(Sample));
            Text.edtDataFileChange();
            AllSaved &= Render(Window, "Wizard-OpenTxtDlg");
            Window.reject();
            return Window.result();
        }
        // Stops before the last page, which is handled below: with five pages, Index runs from 0
        // to 3 and four clicks on Next lead to the fifth. Each picture is taken before its click.
        for (int Index = 0; Index + 1 < Wizard->PageCount(); ++Index) {
            TWizardDlg* Page = Wizard->CurrentPage();
            AllSaved &= Render(Window, "Wizard-" + Page->objectName().toStdString());
            Page->btnNext->click();
            // The same page after Next means it refused to go on. The walk ends there as a failure
            // instead of picturing that page again.
            if (Wizard->CurrentPage() == Page) {
                AllSaved = false;
                break;
            }
        }
        // Null when the walk did not reach the output page; the run is then skipped.
        if (auto* Output = dynamic_cast<TOutputDlg*>(Wizard->CurrentPage())) {
            // The answer must be in place before events are processed, since the question may come
            // up during that call.
            Prompt.ExpectConfirm("Start Converting?", true);
            QApplication::processEvents();
            AllSaved &= Render(Window, "Wizard-OutputDlg");
            Output->btnClose->click();
        }
        return Window.result();
    });
    if (LoggedOn)
        Wizard->ExecuteSessionFile(Session);
    else
        Wizard->Execute();
    // The wizard is released first, while the destination side and the table it worked with are
    // still there.
    Wizard.reset();
    if (LoggedOn) {
        // Must happen before Side is destroyed at the end of the function, or the registered
        // pointer would dangle.
        SetDestDBSide(Previous);
        LoggedOn->GetSqlExecutor()->Execute("DROP TABLE SAMPLE_PEOPLE PURGE");
    }
    AllSaved &= RenderSetTargetScreens(Factory, Render);
    return AllSaved;
}

// The factory needs its item set model makers already, as RenderWizardScreens registers them; the
// page makers are added here, before the first page is asked for.
bool RenderSetTargetScreens(TKestrovaSessionObjectFactory& Factory, const TRenderWindow& Render) {
    RegisterWizardPageMakers(Factory);
    bool AllSaved = true;
    // The target pages of Tables To Files over three sample tables; a set page and the item map
    // need no database.
    for (const char* DestType : {"TxtSet", "ExcelSet", "XmlSet", "JsonSet", "HtmlSet", "SqlSet"}) {
        TConvertTypeOptions Options;
        Options.ConvertType = "TableSetToSelectFileSet";
        Options.SourceType = "TableSet";
        Options.DestType = DestType;
        // The session is given a copy, so Options can still be used to choose the page below.
        auto Session = Factory.NewSession(TConvertTypeOptions::CreateCopy(Options));
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions())
            .SetSelectedItems({"EMPLOYEES", "DEPARTMENTS", "SALARY_GRADES"});
        std::unique_ptr<TUIPart> Made = Factory.NewDestSetDlg(Options);
        auto* Page = dynamic_cast<TWizardDlg*>(Made.get());
        // Ends the whole function: the formats after this one are not rendered.
        if (!Page)
            return false;
        // A raw pointer. Session is declared before Made, so it is destroyed after the page that
        // uses it.
        Page->Session = Session.get();
        Page->SetSteps(
            {"Open Source Set", "Set Target Set", "Map Items", "Summary", "Convert Data"}, 1);
        // Loaded only once the session and the steps are set, as the page takes its content from
        // them.
        Page->LoadPage();
        Page->resize(720 + 160, 540);
        AllSaved &= Render(*Page, "Wizard-" + Page->objectName().toStdString());
        // The item map is pictured once, with the first format. The std::string makes this a
        // comparison of text rather than of pointers.
        if (std::string(DestType) != "TxtSet")
            continue;
        TItemMapDlg Map;
        // The map works on the same session as the target page just loaded, and is destroyed
        // before it.
        Map.Session = Session.get();
        Map.SetSteps({"Open Source Set", "Set Target Set", "Map Items", "Summary", "Convert Data"},
                     2);
        Map.LoadPage();
        Map.resize(720 + 160, 540);
        AllSaved &= Render(Map, "Wizard-ItemMapDlg");
    }
    return AllSaved;
}
