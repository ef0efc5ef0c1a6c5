// Pictures of the pages that name the output file of a one-item task.
#include "ui/tasks/USaveFileScreens.h"

#include "ui/tasks/UConvertWizard.h"
#include "ui/wizard/UWizardDlg.h"

#include "core/factory/UItemSetModelMakers.h"
#include "core/factory/UKestrovaSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "core/ports/USourceDBSide.h"
#include "core/session/UConvertSession.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/UDatabaseRegistration.h"
#include "database/dialects/USqlExecutor.h"
#include "files/UFilesRegistration.h"

#include <memory>

// Pictures the page that names the output file, in six file formats, with a small table of the
// logged-on database as the source. It creates the table, puts its own source side in place of the
// registered one, and for each format fills a session from the table and shows the factory's page
// over it. Afterwards the former side comes back and the table is dropped.
bool RenderFileTargetScreens(TDBObjectFactory* LoggedOn, const TRenderWindow& Render) {
    if (!LoggedOn)
        return true;
    RegisterDatabaseLayer();
    RegisterFilesLayer();
    TKestrovaSessionObjectFactory Factory;
    RegisterItemSetModelMakers(Factory);
    RegisterWizardPageMakers(Factory);
    LoggedOn->GetSqlExecutor()->Execute(
        "CREATE TABLE SAMPLE_STAFF (ID NUMBER(10), NAME VARCHAR2(40), HIRED DATE, CITY "
        "VARCHAR2(20));\n"
        "INSERT INTO SAMPLE_STAFF VALUES (1, 'Ada Lovelace', DATE '2015-12-10', 'Lyon');\n"
        "INSERT INTO SAMPLE_STAFF VALUES (2, 'Alan Turing', DATE '2012-06-23', 'Oslo')");
    std::unique_ptr<TSourceDBSide> Side = NewSourceDBSide(*LoggedOn);
    TSourceDBSide* Previous = SetSourceDBSide(Side.get());
    bool AllSaved = true;
    for (const char* Kind : {"Txt", "Excel", "Xml", "Json", "Html", "Sql"}) {
        auto Options = TConvertTypeOptions::CreateByConvertType(std::string("TableTo") + Kind);
        // The name that made the options differs by format, such as TableToTxt; from here on the
        // six tasks share one convert type.
        Options->ConvertType = "TableToSelectFile";
        auto Session = Factory.NewSession(std::move(Options));
        auto& Source =
            dynamic_cast<TTableSourceOptions&>(Session->GetSourceSetOptions().GetSourceOptions());
        Source.SetSchema(LoggedOn->GetDictionary()->GetCurrentSchema());
        Source.SetTableName("SAMPLE_STAFF");
        Source.LoadSample();
        // Declared after Session, so the page is destroyed first and its plain pointer to the
        // session stays valid.
        std::unique_ptr<TUIPart> Part = Factory.NewSetTargetDlg(Session->GetConvertTypeOptions());
        auto* Page = dynamic_cast<TWizardDlg*>(Part.get());
        if (!Page) {
            AllSaved = false;
            continue;
        }
        Page->Session = Session.get();
        Page->SetSteps({"Open Source", "Set Target", "Summary", "Convert Data"}, 1);
        Page->resize(720 + 160, 540);
        Page->LoadPage();
        // The &= still calls Render after an earlier failure, so one bad picture does not stop the
        // others.
        AllSaved &= Render(*Page, "Wizard-" + Page->objectName().toStdString());
    }
    // Side dies when the function returns, so the registered pointer must go back to the former
    // side before that.
    SetSourceDBSide(Previous);
    LoggedOn->GetSqlExecutor()->Execute("DROP TABLE SAMPLE_STAFF PURGE");
    return AllSaved;
}
