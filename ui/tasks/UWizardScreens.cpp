// Pictures of the task wizards' pages with sample data.
#include "ui/tasks/UWizardScreens.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/pages/task/UItemMapDlg.h"
#include "ui/pages/source/UOpenUrlDlg.h"
#include "ui/pages/task/UOutputDlg.h"
#include "ui/pages/dest/USaveSetDlg.h"
#include "ui/base/UScriptedPrompt.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USchemaChoiceOptions.h"
#include "core/session/UConvertSession.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "core/ports/USourceDBSide.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/USqlExecutor.h"
#include "files/UFilesRegistration.h"
#include "spreadsheet/model/SpreadsheetTypes.h"
#include "spreadsheet/model/Workbook.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>

namespace {

// Pictures the pages of the task wizards, filled with made-up people. Sample files go into a
// temporary folder, task templates get that folder, the schema and the table name filled in, and a
// scripted callback walks the real wizard of each task from page to page. The tasks share one
// database table, so their order matters: loads fill it before the unloads read it. Without a
// database, tasks that need one are skipped and the others show their first page. The target pages
// for sets of files and the item map are drawn apart from the wizards, over sessions that need no
// database.
const char* const Names[] = {"Ada Lovelace",   "Alan Turing",  "Grace Hopper", "Edsger Dijkstra",
                             "Barbara Liskov", "Donald Knuth", "Frances Allen"};
const int SampleRows = 40;

// The 7 is the length of Names and must change with it. Rows count from 1, so row 1 gives Alan
// Turing and row 7 wraps round to Ada Lovelace.
std::string Name(int Row) {
    return Names[Row % 7];
}
// Builds a yyyy-mm-dd date that exists for any positive row: years run from 2010 to 2023, months
// from 01 to 09 and days from 10 to 19. Row 1 gives 2011-02-11 and row 40 gives 2022-05-10. The
// fixed zero before the month holds because Row % 9 + 1 stays a single digit.
std::string Hired(int Row) {
    return "20" + std::to_string(10 + Row % 14) + "-0" + std::to_string(1 + Row % 9) + "-1" +
           std::to_string(Row % 10);
}
// Every third row is in Oslo, so 13 of the 40 sample rows match the query task's condition.
std::string City(int Row) {
    return Row % 3 == 0 ? "Oslo" : "Lyon";
}

// Makes the parent folders first, so callers can name a file in a folder that does not exist yet.
// Binary mode keeps the line ends as given, on Windows too.
void Write(const std::string& File, const std::string& Text) {
    std::filesystem::create_directories(std::filesystem::path(File).parent_path());
    std::ofstream Out(File, std::ios::binary);
    Out << Text;
}

// Both bounds are included, and the result starts with its own header line, so each part of a
// split set can be read alone. Values are not quoted, which works because no name, date or city
// holds a semicolon.
std::string SampleCsv(int First, int Last) {
    std::string Text = "id;name;hired;city\r\n";
    for (int Row = First; Row <= Last; ++Row)
        Text += std::to_string(Row) + ";" + Name(Row) + ";" + Hired(Row) + ";" + City(Row) + "\r\n";
    return Text;
}

/// The sample people in every source format the wizards read, and a folder of two text files.
void WriteSamples(const std::string& Folder) {
    Write(Folder + "/people.csv", SampleCsv(1, SampleRows));
    // The unload tasks write into out and out/tables, and no sample file is written there that
    // would create them.
    std::filesystem::create_directories(Folder + "/out/tables");
    // The halves hold rows 1 to 20 and 21 to 40. Their ids do not overlap, so both files fit into
    // one table whose ID is the primary key.
    Write(Folder + "/set/people-1.csv", SampleCsv(1, SampleRows / 2));
    Write(Folder + "/set/people-2.csv", SampleCsv(SampleRows / 2 + 1, SampleRows));
    std::string Json = "{\"people\": [\n";
    std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<people>\n";
    std::string Triples;
    for (int Row = 1; Row <= SampleRows; ++Row) {
        const std::string Id = std::to_string(Row);
        // The comma goes before each record except the first, since JSON allows none after the
        // last. The closing brackets are added when the file is written.
        Json += std::string(Row > 1 ? ",\n" : "") + "  {\"id\": " + Id + ", \"name\": \"" +
                Name(Row) + "\", \"hired\": \"" + Hired(Row) + "\", \"city\": \"" + City(Row) +
                "\"}";
        Xml += "  <person><id>" + Id + "</id><name>" + Name(Row) + "</name><hired>" + Hired(Row) +
               "</hired><city>" + City(Row) + "</city></person>\n";
        // One line per field: the person as subject, the column as predicate and the value as a
        // quoted literal. Forty people with four fields make 160 lines.
        const std::string Subject = "<http://example.org/people/" + Id + ">";
        const std::string Values[] = {Id, Name(Row), Hired(Row), City(Row)};
        const char* const Terms[] = {"id", "name", "hired", "city"};
        for (int Term = 0; Term < 4; ++Term)
            Triples += Subject + " <http://example.org/terms/" + Terms[Term] + "> \"" +
                       Values[Term] + "\" .\n";
    }
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("People");
    const char* const Titles[] = {"id", "name", "hired", "city"};
    // Titles take row 0, so the person with id 1 lands in sheet row 1 and no offset is needed
    // below.
    for (uint32_t Column = 0; Column < 4; ++Column)
        Sheet->WriteText(0, Column, Titles[Column]);
    for (int Row = 1; Row <= SampleRows; ++Row) {
        const auto At = static_cast<uint32_t>(Row);
        // The id is a real number, while the date stays text in the yyyy-mm-dd form that the load
        // tasks name for HIRED.
        Sheet->WriteNumber(At, 0, Row);
        Sheet->WriteText(At, 1, Name(Row));
        Sheet->WriteText(At, 2, Hired(Row));
        Sheet->WriteText(At, 3, City(Row));
    }
    Book.WriteToFile(Folder + "/people.xlsx", sfidOOXML, true);
    Write(Folder + "/people.json", Json + "\n]}\n");
    Write(Folder + "/people.xml", Xml + "</people>\n");
    Write(Folder + "/people.nt", Triples);
}

// The search goes on behind the inserted text, so a replacement that itself contains the
// placeholder is not replaced again and the loop ends. After {table} becomes SAMPLE_PEOPLE, it
// resumes 13 characters further on. From must not be empty, as an empty text is found at every
// position.
void ReplaceAllPlaceholders(std::string& Text, const std::string& From, const std::string& To) {
    for (size_t At = Text.find(From); At != std::string::npos; At = Text.find(From, At + To.size()))
        Text.replace(At, From.size(), To);
}

/// The keys every load task into the sample table shares.
const char* const LoadIntoTable =
    "DestSchema={schema}\nDestTable={table}\nLoadType=0\nSaveTo=Database Table\n"
    "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#yyyy-mm-dd#|CITY#VARCHAR2(20)##\n"
    "LoadRowsType=All\nErrorsToAllow=10\nLogFile={folder}/load.log\n";
// Shared by the single text file and the set of text files. The delimiter and header keys have to
// agree with what SampleCsv writes.
const char* const TextSource = "Columns=1|2|3|4\nSelectedColumnNames=id|name|hired|city\n"
                               "MapColumns=1\nSourceEncodingName=UTF-8\nTxtStartRow=1\n"
                               "SourceDelimiter=;\nSourceQuotedBy=\"\nSourceHeader=1\n";
// Shared by the four unload tasks. The column names are those of the sample table, and the pattern
// on HIRED gives dates in the same form as the sample files.
const char* const UnloadRows =
    "Columns=1|2|3|4\nSelectedColumnNames=ID|NAME|HIRED|CITY\nMapColumns=1\n"
    "Fields=ID###|NAME###|HIRED##yyyy-mm-dd#|CITY###\n"
    "LoadRowsType=All\nErrorsToAllow=0\nLogFile={folder}/unload.log\n";

TWizardScreenTask LoadTask(const std::string& Kind, const std::string& SourceType,
                           const std::string& Source, const std::string& StoreType = "File") {
    // The convert type is built from SourceType both for the options and for the file text, so the
    // two cannot drift apart: Json gives JsonToTable in both. The closing false keeps load tasks
    // in the run without a database, where their first page can still be shown from the sample
    // file.
    return {Kind,
            SourceType + "ToTable",
            SourceType,
            "Table",
            StoreType,
            "[Load]\nConvertType=" + SourceType + "ToTable\nSourceType=" + SourceType +
                "\nDestType=Table\nSourceStoreType=" + StoreType + "\n" + Source + LoadIntoTable,
            false};
}

} // namespace

const std::vector<TWizardScreenTask>& WizardScreenTasks() {
    // Order matters here. The first two tasks load the table, the next four unload it, and the
    // last four load it again from other formats. The kind names both the task file and the
    // pictures, so it must be unique.
    static const std::vector<TWizardScreenTask> Tasks = {
        // One item into one item, from a file of each format.
        LoadTask("FileToTable", "Txt",
                 std::string("SourceFile={folder}/people.csv\n") + TextSource),
        // A set into one item: the text files of a folder.
        {"FilesToTable", "CsvSetToTable", "CsvSet", "Table", "",
         std::string("[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                     "DataFolder={folder}/set\nFilter=*.csv\nSelectedItems=people-1.csv,"
                     "people-2.csv\n") +
             TextSource + LoadIntoTable,
         false},
        // One table or query into one file.
        {"TableToFile", "TableToSelectFile", "Table", "Excel", "",
         std::string("[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Excel\n"
                     "SourceSchema={schema}\nSourceTable={table}\n"
                     "DestFile={folder}/out/people.xlsx\nEncoding=UTF-8\n"
                     "SheetName=People\n") +
             UnloadRows},
        {"QueryToFile", "QueryToSelectFile", "Query", "Json", "",
         std::string("[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Json\n"
                     "Sql=select ID, NAME, HIRED, CITY{<br>}from {table}{<br>}where CITY = 'Oslo'\n"
                     "DestFile={folder}/out/oslo.json\nEncoding=UTF-8\n"
                     "JsonFormat=Array With Name\nArrayName=people\n") +
             UnloadRows},
        // A set of tables into one file, and into a set of files.
        {"SimilarTablesToFile", "TableSetToSelectFile", "TableSet", "Xml", "",
         std::string("[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\n"
                     "DestType=Xml\nSourceSchema={schema}\nShowViews=0\nSelectedItems={table}\n"
                     "DestFile={folder}/out/people.xml\nEncoding=UTF-8\nRootName=People\n"
                     "RecordName=Person\nFieldNodeType=Child Element\n") +
             UnloadRows},
        {"TablesToFiles", "TableSetToSelectFileSet", "TableSet", "CsvSet", "",
         std::string("[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\n"
                     "DestType=CsvSet\nSourceSchema={schema}\nShowViews=0\n"
                     "SelectedItems={table}\nDestFolder={folder}/out/tables\nEncoding=UTF-8\n"
                     "DestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n") +
             UnloadRows},
        LoadTask("JsonFileToTable", "Json",
                 "SourceFile={folder}/people.json\nSourceEncodingName=UTF-8\nDataItem=people\n"
                 "Sublevel=1\nRecordOn=\nArrayDataMode=Use First Item\n"
                 "ArrayObjectValueMode=Whole JSON String\n"
                 "Columns=1|2|3|4\nSelectedColumnNames=id|name|hired|city\nMapColumns=1\n"),
        LoadTask("XmlFileToTable", "Xml",
                 "SourceFile={folder}/people.xml\nDataItem=<people>|<person>\nSublevel=1\n"
                 "RecordOn=\nColumns=1|2|3|4\nSelectedColumnNames=id|name|hired|city\n"
                 "MapColumns=1\n"),
        LoadTask("RdfFileToTable", "Rdf",
                 "SourceFile={folder}/people.nt\nRdfDataMode=Relational\nRdfClassType=\n"
                 "Columns=2|3|4|5\nSelectedColumnNames=id|name|hired|city\nMapColumns=1\n"),
        LoadTask("ExcelFileToTable", "Excel",
                 "SourceFile={folder}/people.xlsx\nSheet=People\nHeader=1\n"
                 "Columns=1|2|3|4\nSelectedColumnNames=id|name|hired|city\nMapColumns=1\n"),
    };
    return Tasks;
}

namespace {

/// Walks one task's wizard page by page and renders each; false when a picture failed.
bool RenderTask(TScriptedPrompt& Prompt, const TWizardScreenTask& Task, const std::string& TaskFile,
                bool WithDatabase, const TRenderWindow& Render) {
    auto Options = TConvertTypeOptions::CreateByConvertType(Task.ConvertType);
    // A convert type such as TableToSelectFile does not say which file format is meant, so the
    // types are set from the task before the wizard is made.
    Options->SourceType = Task.SourceType;
    Options->DestType = Task.DestType;
    Options->SourceStoreType = Task.SourceStoreType;
    std::unique_ptr<TConvertWizard> Wizard;
    try {
        Wizard = TConvertWizardFactory::NewWizard(*Options);
    } catch (const std::exception& Error) {
        // A kind whose pages are not made yet: what exists is rendered elsewhere.
        std::cout << "left out " << Task.Kind << ": " << Error.what() << '\n';
        // No picture was tried, so this does not count as a failure.
        return true;
    }
    const std::string Prefix = "Wizard-" + Task.Kind + "-";
    bool AllSaved = true;
    // The callback must be registered before the wizard runs, because ExecuteSessionFile does not
    // return until the window closes. It drives the wizard from inside that event loop.
    Prompt.ExpectDialog("ConvertWizard", [&](QDialog& Window) {
        // Without the database only the first page can be shown with its data.
        const int PassedWithNext = WithDatabase ? Wizard->PageCount() - 1 : 0;
        // The loop ends at the output page, at the limit above, or when Next leaves the same page
        // showing. With four pages the limit is 3, so pages 0 to 2 are pictured and passed; with a
        // limit of 0 the first page is pictured and the loop stops.
        for (int Index = 0;; ++Index) {
            TWizardDlg* Page = Wizard->CurrentPage();
            if (dynamic_cast<TOutputDlg*>(Page))
                break;
            AllSaved &= Render(Window, Prefix + Page->objectName().toStdString());
            if (Index >= PassedWithNext)
                break;
            Page->btnNext->click();
            // A page that refuses to go on, or whose Next button is disabled, stays current.
            // Without this check the same page would be pictured again and again.
            if (Wizard->CurrentPage() == Page) {
                std::cerr << "screens: " << Task.Kind << " stops at "
                          << Page->objectName().toStdString() << ": Next did not move on\n";
                break;
            }
        }
        if (auto* Output = dynamic_cast<TOutputDlg*>(Wizard->CurrentPage())) {
            // The yes must be waiting before events are processed, because the question may come
            // up during that call. The picture is taken afterwards.
            Prompt.ExpectConfirm("Start Converting?", true);
            QApplication::processEvents();
            AllSaved &= Render(Window, Prefix + Output->objectName().toStdString());
            Output->btnClose->click();
        } else {
            // Closing the window ends its event loop; without it ExecuteSessionFile would not
            // return.
            Window.reject();
        }
        return Window.result();
    });
    try {
        // Blocks while the callback above walks the pages. A task file that cannot be loaded
        // raises here before any page is shown.
        Wizard->ExecuteSessionFile(TaskFile);
    } catch (const std::exception& Error) {
        // A sample the program refuses would be pictured without its data: a failed picture.
        std::cerr << "screens: " << Task.Kind << " could not be opened: " << Error.what() << '\n';
        return false;
    }
    return AllSaved;
}

} // namespace

bool RenderWizardScreens(TScriptedPrompt& Prompt, TDBObjectFactory* LoggedOn,
                         const TRenderWindow& Render) {
    RegisterDatabaseLayer();
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory Factory;
    RegisterItemSetModelMakers(Factory);
    // The folder and its contents, samples, task files and output alike, are deleted when this
    // object goes out of scope.
    QTemporaryDir Temporary;
    const std::string Folder = Temporary.path().toStdString();
    WriteSamples(Folder);
    bool AllSaved = true;

    {
        auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
        Options->SourceStoreType = "Url";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        // The Url store type is expected to put the address page first; any other page type makes
        // this cast throw.
        auto& Url = dynamic_cast<TOpenUrlDlg&>(Wizard->GetPage(0));
        Url.edtUrl->setText("https://data.example.org/exports/people.csv?day=today");
        // The page's change handler is called directly, so the page has taken in the address
        // before it is shown.
        Url.edtUrlChange();
        Prompt.ExpectDialog("ConvertWizard", [&](QDialog& Window) {
            AllSaved &= Render(Window, "Wizard-Url-" + Url.objectName().toStdString());
            Window.reject();
            return Window.result();
        });
        Wizard->Execute();
    }

    const std::string Table = "SAMPLE_PEOPLE";
    // Stays empty without a database, in which case {schema} is replaced by nothing.
    std::string Schema;
    // Declared before the two sides so that it outlives them: the destination side is built over
    // it.
    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> DestSide;
    std::unique_ptr<TSourceDBSide> SourceSide;
    TDestDBSide* PreviousDest = nullptr;
    TSourceDBSide* PreviousSource = nullptr;
    if (LoggedOn) {
        // The columns match the field list in LoadIntoTable. The primary key makes a second load
        // of the same ids fail unless the table is emptied first.
        LoggedOn->GetSqlExecutor()->Execute(
            "CREATE TABLE " + Table +
            " (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(40), HIRED DATE, CITY VARCHAR2(20))");
        Schema = LoggedOn->GetDictionary()->GetCurrentSchema();
        Convert.SetConnection(LoggedOn->GetConnection());
        DestSide = NewDestDBSide(*LoggedOn, Convert);
        // The former sides are kept so that they can be put back after the last task.
        PreviousDest = SetDestDBSide(DestSide.get());
        SourceSide = NewSourceDBSide(*LoggedOn);
        PreviousSource = SetSourceDBSide(SourceSide.get());
    }
    for (const TWizardScreenTask& Task : WizardScreenTasks()) {
        if (!LoggedOn && Task.NeedsDatabase)
            continue;
        // Works on a copy, because the task list is shared and its placeholders must survive for
        // the next call.
        std::string Text = Task.TaskFile;
        ReplaceAllPlaceholders(Text, "{folder}", Folder);
        ReplaceAllPlaceholders(Text, "{schema}", Schema);
        ReplaceAllPlaceholders(Text, "{table}", Table);
        // Each load starts from an empty table; the unloads read what the first load brought.
        if (LoggedOn && Task.DestType == "Table" && Task.Kind != "FileToTable")
            LoggedOn->GetSqlExecutor()->Execute("DELETE FROM " + Table);
        const std::string TaskFile = Folder + "/" + Task.Kind + ".task";
        Write(TaskFile, Text);
        AllSaved &= RenderTask(Prompt, Task, TaskFile, LoggedOn != nullptr, Render);
    }
    if (LoggedOn) {
        // Both sides are destroyed when this function returns, so the registered pointers have to
        // leave them first. The table is dropped after the last task that uses it.
        SetSourceDBSide(PreviousSource);
        SetDestDBSide(PreviousDest);
        LoggedOn->GetSqlExecutor()->Execute("DROP TABLE " + Table + " PURGE");
    }
    AllSaved &= RenderSetTargetScreens(Factory, Render);
    return AllSaved;
}

bool RenderSetTargetScreens(TKestrovaSessionObjectFactory& Factory, const TRenderWindow& Render) {
    // Adds the page makers alone; the item set model makers must already be registered on the
    // factory, as RenderWizardScreens does before calling.
    RegisterWizardPageMakers(Factory);
    bool AllSaved = true;
    // The target pages of Tables To Files over three sample tables; a set page and the item map
    // need no database.
    for (const char* DestType : {"TxtSet", "ExcelSet", "XmlSet", "JsonSet", "HtmlSet", "SqlSet"}) {
        TConvertTypeOptions Options;
        Options.ConvertType = "TableSetToSelectFileSet";
        Options.SourceType = "TableSet";
        Options.DestType = DestType;
        // The session gets its own copy, so Options stays usable for making the page below.
        auto Session = Factory.NewSession(TConvertTypeOptions::CreateCopy(Options));
        auto& Set = dynamic_cast<TNItemSourceSetOptions&>(Session->GetSourceSetOptions());
        // The three names are plain text in the choice options; no such tables have to exist.
        dynamic_cast<TSchemaChoiceOptions&>(Set.GetChoiceOptions())
            .SetSelectedItems({"EMPLOYEES", "DEPARTMENTS", "SALARY_GRADES"});
        std::unique_ptr<TUIPart> Made = Factory.NewDestSetDlg(Options);
        auto* Page = dynamic_cast<TWizardDlg*>(Made.get());
        // A page of the wrong type ends the whole run, leaving out the remaining formats.
        if (!Page)
            return false;
        Page->Session = Session.get();
        // Steps count from 0, so 1 marks Set Target Set here and 2 marks Map Items further down.
        Page->SetSteps(
            {"Open Source Set", "Set Target Set", "Map Items", "Summary", "Convert Data"}, 1);
        Page->LoadPage();
        Page->resize(720 + 160, 540);
        AllSaved &= Render(*Page, "Wizard-" + Page->objectName().toStdString());
        // The item map is pictured once, with the first format. Its picture has a fixed name, so
        // further rounds would use the same name again.
        if (std::string(DestType) != "TxtSet")
            continue;
        TItemMapDlg Map;
        // The map works over the same session as the target page, so it has the same three
        // selected tables to pair with targets.
        Map.Session = Session.get();
        Map.SetSteps({"Open Source Set", "Set Target Set", "Map Items", "Summary", "Convert Data"},
                     2);
        Map.LoadPage();
        Map.resize(720 + 160, 540);
        AllSaved &= Render(Map, "Wizard-ItemMapDlg");
    }
    return AllSaved;
}
