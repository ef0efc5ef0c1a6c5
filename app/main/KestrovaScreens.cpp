// Renders every window of the windowed program into PNG files, so a person can look at
// them without running the program: kestrova_screens DIR. With KESTROVA_DB_HOST, _PORT, _SID,
// _USER and _PASSWORD set (a private stand-in) the main window is also shown logged on, with a
// sample table in its tree and a query page open.
#include "ui/dialogs/UAboutBoxDialog.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UDBObjectView.h"
#include "ui/schema/UEditTableDlg.h"
#include "ui/dialogs/UExceptionReportDlg.h"
#include "ui/main/UFormManager.h"
#include "ui/main/UGUIAgent.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UGUIProgressMonitor.h"
#include "ui/dialogs/UKestrovaOptionDlg.h"
#include "ui/main/ULogViewerForm.h"
#include "ui/main/UMDIPager.h"
#include "ui/main/UMainForm.h"
#include "ui/dialogs/UNotifyUpdateDlg.h"
#include "ui/logon/UOracleLogonForm.h"
#include "ui/tasks/USaveFileScreens.h"
#include "ui/base/UScriptedPrompt.h"
#include "ui/dialogs/USelectSourceFileTypeDlg.h"
#include "ui/sql/USqlForm.h"
#include "ui/dialogs/UStartTaskDlg.h"
#include "ui/tasks/UWizardScreens.h"

#include "app/UStartup.h"
#include "app/main/KestrovaScreensSql.h"
#include "core/app/UExceptionReport.h"
#include "core/app/UUpdateChecker.h"
#include "core/engine/UConvertStatus.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UOracleTableCreator.h"
#include "database/dialects/USqlExecutor.h"
#include "platform/db/Connection.h"
#include "support/UConf.h"
#include "support/UTextList.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

// An unset variable and one set to nothing both come back as the empty text, so a caller needs one
// test only, and no std::string is built from the null pointer that getenv returns for an unset
// name.
static std::string Env(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? Value : "";
}

/// Shows the window at the size it opens with for a user, grabs it and writes DIR/<Name>.png. A
/// window smaller than its contents shows them cut, as the user would see them.
static bool Render(QWidget& Window, const std::string& Dir, const std::string& Name) {
    // Showing a window leaves work such as layout in the event queue; it is run here, before the
    // grab, or the picture could miss it.
    Window.show();
    QApplication::processEvents();
    const std::string File = Dir + "/" + Name + ".png";
    // grab() has the widget draw itself into a pixmap instead of copying the screen, so this also
    // works on the offscreen platform. A file that cannot be written gives false, not an
    // exception, and the run goes on with the next picture.
    const bool Saved = Window.grab().save(QString::fromStdString(File), "PNG");
    Window.hide();
    std::cout << (Saved ? "wrote " : "could not write ") << File << '\n';
    return Saved;
}

// Takes the pictures in one run: first the main window and the task screens, which share Factory
// and its connection, then the dialogs that are filled by hand. Each group has its own block, so
// its windows are destroyed before the next group is built.
int main(int argc, char** argv) {
    // The count is checked before Qt can take its own options out of argv, so "DIR -platform
    // offscreen" (argc 4) ends here with 2; the platform has to come from QT_QPA_PLATFORM.
    if (argc != 2) {
        std::cerr << "usage: kestrova_screens DIR\n";
        return 2;
    }
    const std::string Dir = argv[1];
    // Makes missing parent folders too and accepts a folder that is already there. A failure
    // throws and is not caught here, so it ends the run before the first picture.
    std::filesystem::create_directories(Dir);
    // Qt needs the application object before the first widget; declared ahead of the windows, it
    // also outlives them.
    TKestrovaApplication Application(argc, argv);
    InitializeModules();
    RegisterWindowLayer();
    // No question to the maker's web site while rendering.
    WriteConf("NotNotifyUpdate", "-1");
    WriteConf("ShowTaskListOnLaunch", "0");
    // Stands in for the user: an answer is queued under the dialog's object name before the call
    // that opens the dialog. What it finds wrong is listed at the end and makes the run fail.
    TScriptedPrompt Prompt;
    // Results are joined with &=, which still evaluates its right side after a failure; with &&
    // the first unwritten picture would leave out those after it.
    bool AllSaved = true;

    // Declared outside the block of the main window, which keeps using its address, so that it is
    // destroyed after that window.
    TDBObjectFactory Factory("Oracle");
    TDBGlobalStore::SetSourceFactory(&Factory);
    TDBGlobalStore::SetDestFactory(&Factory);
    {
        TMainForm MainForm(&Factory);
        // The first showing asks for the logon; the picture is of the window before it.
        Prompt.ExpectDialog("LogonDlg", [](QDialog& Dialog) { return QDialog::Rejected; });
        AllSaved &= Render(MainForm, Dir, "MainForm");
        // The host alone decides whether a logon is tried; the other variables are read only while
        // the dialog is filled. Without a host the logged-on pictures are left out, and that does
        // not count as a failure.
        const std::string Host = Env("KESTROVA_DB_HOST");
        if (!Host.empty()) {
            Prompt.ExpectDialog("LogonDlg", [](QDialog& Dialog) {
                auto& Form = dynamic_cast<TOracleLogonForm&>(Dialog);
                // click() sends the clicked signal as a user's press does, which setChecked()
                // would not, so the form's own handler runs before the boxes are filled.
                Form.rbTcpIpConnect->click();
                Form.edtServer->setText(QString::fromStdString(Env("KESTROVA_DB_HOST")));
                Form.edtPort->setText(QString::fromStdString(Env("KESTROVA_DB_PORT")));
                Form.edtDatabase->setText(QString::fromStdString(Env("KESTROVA_DB_SID")));
                Form.edtUsername->setText(QString::fromStdString(Env("KESTROVA_DB_USER")));
                Form.edtPassword->setText(QString::fromStdString(Env("KESTROVA_DB_PASSWORD")));
                Form.btnConnect->click();
                // The click on Connect has already ended the dialog or left it open; passing its
                // own result on keeps the script from claiming a logon that did not happen.
                return Dialog.result();
            });
            MainForm.actLogonExecute();
            // A logon that failed skips the sample table and its pictures without clearing
            // AllSaved.
            if (Factory.GetConnection()->Connected()) {
                // Sample data for the tree; it stays in the private stand-in.
                Factory.GetSqlExecutor()->Execute(
                    "CREATE TABLE SAMPLE_CITIES (ID NUMBER(10), NAME VARCHAR2(50))");
                Factory.GetSqlExecutor()->Execute(
                    "CREATE INDEX IX_CITY_NAME ON SAMPLE_CITIES (NAME)");
                // The table and index were made through the executor, not through the tree, so the
                // tree has to be read again before the loop below can find the table.
                MainForm.GetObjectView().Refresh();
                // The tree with a table's columns read.
                QTreeWidgetItem* Tables = MainForm.tvDB->topLevelItem(0)->child(0);
                // The statement above gave the name without quotes, so Oracle's rules store it in
                // capitals and the comparison is with capitals. Expanding the item is what has its
                // columns read; without a match the tree simply stays closed.
                for (int Index = 0; Index < Tables->childCount(); ++Index)
                    if (Tables->child(Index)->text(0) == "SAMPLE_CITIES")
                        Tables->child(Index)->setExpanded(true);
                MainForm.GetFormManager().NewQuery()->SetSql(
                    "SELECT ID, NAME\nFROM SAMPLE_CITIES\nORDER BY NAME");
                AllSaved &= Render(MainForm, Dir, "MainForm-LoggedOn");
                // The alter-table dialog on the sample table, with a column being added.
                TEditTableDlg Edit;
                Edit.SetFactory(&Factory);
                // CREATE TABLE named no schema, so the table belongs to the user who logged on,
                // and that user is given as the owner.
                Edit.LoadTable(Env("KESTROVA_DB_USER"), "SAMPLE_CITIES");
                // Row 1 is NAME, as rows count from 0 and ID comes first. After the insert the
                // code asks for currentRow() again instead of assuming where the new row went.
                Edit.grdColumns->setCurrentCell(1, 0);
                Edit.btnInsertColumn->click();
                Edit.grdColumns->item(Edit.grdColumns->currentRow(), 0)->setText("POPULATION");
                Edit.grdColumns->item(Edit.grdColumns->currentRow(), 1)->setText("number");
                AllSaved &= Render(Edit, Dir, "EditTableDlg");
                // The POPULATION column above was only typed into the dialog, which is rendered
                // and never confirmed. The table still has two columns, as these inserts without a
                // column list need.
                Factory.GetSqlExecutor()->Execute(
                    "INSERT INTO SAMPLE_CITIES VALUES (1, 'Harbour');\n"
                    "INSERT INTO SAMPLE_CITIES VALUES (2, 'Hill Town');\n"
                    "INSERT INTO SAMPLE_CITIES VALUES (3, 'Riverside')");
                AllSaved &= RenderSqlResultScreen(
                    MainForm, "SELECT ID, NAME FROM SAMPLE_CITIES ORDER BY NAME",
                    [&](QWidget& Window, const std::string& Name) {
                        return Render(Window, Dir, Name);
                    });
            }
        }
        // The task wizard's pages; those after the source page need the logged-on stand-in.
        AllSaved &= RenderWizardScreens(
            Prompt,
            Factory.GetConnection() && Factory.GetConnection()->Connected() ? &Factory : nullptr,
            [&Dir](QWidget& Window, const std::string& Name) { return Render(Window, Dir, Name); });
        // Takes the factory under the same condition as the wizard pages: the connection pointer
        // is tested before Connected() is called on it, and null tells the screens that there is
        // no logon.
        AllSaved &= RenderFileTargetScreens(
            Factory.GetConnection() && Factory.GetConnection()->Connected() ? &Factory : nullptr,
            [&Dir](QWidget& Window, const std::string& Name) { return Render(Window, Dir, Name); });
    }
    // The global stores hold plain pointers to Factory; they are cleared so that the dialogs below
    // do not work on its connection and no address is left behind when main ends.
    TDBGlobalStore::SetSourceFactory(nullptr);
    TDBGlobalStore::SetDestFactory(nullptr);

    {
        TOracleLogonForm Logon;
        Logon.rbTcpIpConnect->click();
        Logon.edtDatabase->setText("ORCL");
        Logon.edtUsername->setText("SCOTT");
        Logon.edtPassword->setText("tiger");
        // Render shows the dialog directly, not through the prompt service, so no answer is queued
        // for it; the same goes for the other dialogs of this block.
        AllSaved &= Render(Logon, Dir, "LogonDlg");
        // The create-table dialog with a few columns, as a new table starts.
        TOracleTableCreator Creator;
        TCreateTableDlg Create;
        Create.SetTableCreator(&Creator);
        Create.SetTableName("sample cities");
        // Each entry is a column name and its type joined by "=". The creator, the table name and
        // these fields are set before LoadSourceFields, which fills the dialog from them.
        Create.SetSourceFields(TTextList{"ID=number", "NAME=nvarchar2(255)", "FOUNDED=date"});
        Create.LoadSourceFields();
        AllSaved &= Render(Create, Dir, "CreateTableDlg");
        TStartTaskDlg StartTask;
        AllSaved &= Render(StartTask, Dir, "StartTaskDlg");
        TSelectSourceFileTypeDlg SourceType;
        AllSaved &= Render(SourceType, Dir, "SelectSourceFileTypeDlg");
        TSelectDestFileTypeDlg DestType;
        AllSaved &= Render(DestType, Dir, "SelectDestFileTypeDlg");
        TAboutBoxDialog About;
        AllSaved &= Render(About, Dir, "AboutBoxDialog");
        TKestrovaOptionDlg Options;
        AllSaved &= Render(Options, Dir, "KestrovaOptionDlg");
        TTabRenameDlg Rename;
        Rename.lblCurrentName->setText("Query");
        Rename.edtNewName->setText("Cities & towns");
        AllSaved &= Render(Rename, Dir, "TabRenameDlg");
    }
    {
        // Logged before the viewer is made, so that LoadLog finds lines to show.
        TLog::GetLogger().Debug("Start Kestrova");
        TLog::GetLogger().Info("Logged on as SCOTT@127.0.0.1:1521:ORCL");
        TLogViewerForm Log;
        Log.LoadLog();
        AllSaved &= Render(Log, Dir, "LogViewerForm");
    }
    {
        TProgressForm Progress;
        TProgressConvertOutputer Outputer;
        Outputer.Bind(Progress.ProgressBar, Progress.lblProgress, Progress.lblMessage,
                      Progress.lblPercent, Progress.memLog);
        TConvertStatus Status;
        Outputer.AttachStatus(Status);
        Outputer.WriteLine("Converting...");
        Status.TotalRows = 10000;
        Status.Reset();
        // Set after Reset, so that Reset cannot clear it. No conversion runs here: 4200 of 10000
        // rows makes the form show a task at 42 percent once DoProgress passes the numbers on.
        Status.Succeeded = 4200;
        Status.DoProgress();
        AllSaved &= Render(Progress, Dir, "ProgressForm");
    }
    {
        TWindowExceptionReportPresenter Presenter;
        // The report refers to the presenter and the dialog to the report, so they are declared in
        // this order and destroyed in the opposite one. Message and Prepare come before the dialog
        // is built on the report.
        TExceptionReport Report(Presenter);
        Report.SetMessage("ORA-00942: table or view does not exist");
        Report.Prepare();
        TExceptionReportDlg Dialog(Report);
        AllSaved &= Render(Dialog, Dir, "ExceptionReportDlg");
    }
    {
        TNotifyUpdateDlg Notice;
        // The texts are given by hand, so this picture needs no update check.
        Notice.SetTexts({"Upgrade Notify", "Updates are available for Kestrova, version 7.5",
                         "Please download and install latest version from ", MakerPageUrl("")});
        AllSaved &= Render(Notice, Dir, "NotifyUpdateDlg");
    }
    AllSaved &= RenderSqlWindowScreens(
        [&](QWidget& Window, const std::string& Name) { return Render(Window, Dir, Name); });
    for (const std::string& Problem : Prompt.GetProblems())
        std::cerr << "kestrova_screens: " << Problem << '\n';
    // Both conditions count: a run that wrote all its pictures still ends with 1 if the prompt
    // noted a single problem.
    return AllSaved && Prompt.GetProblems().empty() ? 0 : 1;
}
