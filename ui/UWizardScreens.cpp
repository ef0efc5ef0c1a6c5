// Pictures of the task wizard's pages with sample data.
#include "ui/UWizardScreens.h"

#include "ui/UConvertWizard.h"
#include "ui/UConvertWizardFactory.h"
#include "ui/UOpenJsonDlg.h"
#include "ui/UOpenTxtDlg.h"
#include "ui/UOpenUrlDlg.h"
#include "ui/UOutputDlg.h"
#include "ui/UScriptedPrompt.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/ports/UDBConvertObjectFactory.h"
#include "core/ports/UDestDBSide.h"
#include "database/UDBDictionary.h"
#include "database/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "database/USqlExecutor.h"
#include "files/UFilesRegistration.h"
#include "platform/text/Paths.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const Names[] = {"Ada Lovelace",   "Alan Turing",  "Grace Hopper", "Edsger Dijkstra",
                             "Barbara Liskov", "Donald Knuth", "Frances Allen"};

std::string WriteSample(const std::string& Folder) {
    const std::string File = Folder + "/people.csv";
    std::ofstream Out(File, std::ios::binary);
    Out << "id;name;hired;city\r\n";
    for (int Row = 1; Row <= 40; ++Row)
        Out << Row << ";" << Names[Row % 7] << ";20" << 10 + Row % 14 << "-0" << 1 + Row % 9 << "-1"
            << Row % 10 << ";" << (Row % 3 == 0 ? "Oslo" : "Lyon") << "\r\n";
    return File;
}

/// The same people as a JSON document and as an XML catalogue, for the tree source pages.
std::vector<std::pair<std::string, std::string>> WriteTreeSamples(const std::string& Folder) {
    const std::string Json = Folder + "/people.json";
    const std::string Xml = Folder + "/people.xml";
    std::ofstream JsonOut(Json, std::ios::binary);
    std::ofstream XmlOut(Xml, std::ios::binary);
    JsonOut << "{\"office\": \"north\", \"people\": [\n";
    XmlOut << "<office>\n  <people>\n";
    for (int Row = 1; Row <= 12; ++Row) {
        const std::string City = Row % 3 == 0 ? "Oslo" : "Lyon";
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
    QTemporaryDir Folder;
    const std::string Sample = WriteSample(Folder.path().toStdString());
    bool AllSaved = true;

    {
        auto Options = TConvertTypeOptions::CreateByConvertType("CsvToTable");
        Options->SourceStoreType = "Url";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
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

    // The tree source pages, each the first page of its wizard, showing the file's records.
    for (const auto& [Kind, File] : WriteTreeSamples(Folder.path().toStdString())) {
        auto Options = TConvertTypeOptions::CreateByConvertType(Kind);
        Options->SourceStoreType = "File";
        auto Wizard = TConvertWizardFactory::NewWizard(*Options);
        Prompt.ExpectDialog("ConvertWizard", [&, File = File](QDialog& Window) {
            auto& Page = dynamic_cast<TDocumentSourceDlg&>(*Wizard->CurrentPage());
            Page.edtDataFile->setText(QString::fromStdString(File));
            Page.edtDataFileChange();
            AllSaved &= Render(Window, "Wizard-" + Page.objectName().toStdString());
            Window.reject();
            return Window.result();
        });
        Wizard->Execute();
    }

    TDBConvertObjectFactory Convert;
    std::unique_ptr<TDestDBSide> Side;
    TDestDBSide* Previous = nullptr;
    const std::string Session = Folder.path().toStdString() + "/people.ldr";
    if (LoggedOn) {
        LoggedOn->GetSqlExecutor()->Execute(
            "CREATE TABLE SAMPLE_PEOPLE (ID NUMBER(10) PRIMARY KEY, NAME VARCHAR2(40), HIRED DATE, "
            "CITY VARCHAR2(20))");
        Convert.SetConnection(LoggedOn->GetConnection());
        Side = NewDestDBSide(*LoggedOn, Convert);
        Previous = SetDestDBSide(Side.get());
        std::ofstream Out(Session, std::ios::binary);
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
        if (!LoggedOn) {
            auto& Text = dynamic_cast<TOpenTxtDlg&>(*Wizard->CurrentPage());
            Text.edtDataFile->setText(QString::fromStdString(Sample));
            Text.edtDataFileChange();
            AllSaved &= Render(Window, "Wizard-OpenTxtDlg");
            Window.reject();
            return Window.result();
        }
        for (int Index = 0; Index + 1 < Wizard->PageCount(); ++Index) {
            TWizardDlg* Page = Wizard->CurrentPage();
            AllSaved &= Render(Window, "Wizard-" + Page->objectName().toStdString());
            Page->btnNext->click();
            if (Wizard->CurrentPage() == Page) {
                AllSaved = false;
                break;
            }
        }
        if (auto* Output = dynamic_cast<TOutputDlg*>(Wizard->CurrentPage())) {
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
    Wizard.reset();
    if (LoggedOn) {
        SetDestDBSide(Previous);
        LoggedOn->GetSqlExecutor()->Execute("DROP TABLE SAMPLE_PEOPLE PURGE");
    }
    return AllSaved;
}
