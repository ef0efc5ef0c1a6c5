// The main window.
#include "ui/main/UMainForm.h"

#include "ui/tasks/UConvertWizardFactory.h"
#include "ui/tasks/UConvertWizard.h"
#include "ui/schema/UDBObjectView.h"
#include "ui/dialogs/UDialogFactory.h"
#include "ui/main/UFormManager.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/dialogs/UKestrovaOptionDlg.h"
#include "ui/main/ULogViewerForm.h"
#include "ui/base/UPromptService.h"
#include "ui/dialogs/USelectSourceFileTypeDlg.h"

#include "core/app/UUpdateChecker.h"
#include "core/batch/UBatchFileCreator.h"
#include "core/batch/UTaskScheduler.h"
#include "core/model/UConvertTypeOptions.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "support/USettingsFile.h"
#include "support/UStrUtils.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QShowEvent>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>

/// The address of the product's support mail.
static const char* const SupportEmail = "support@kestrova.example";

// --- Making the window ---

TMainForm::TMainForm(TDBObjectFactory* Factory, QWidget* Parent)
    : QMainWindow(Parent), DBObjectFactory(Factory) {
    setObjectName("MainForm");
    setWindowTitle("Kestrova");
    setMinimumSize(952, 682);
    // The order is fixed: the menus and the tool bar are filled with the actions, the tool buttons
    // take the popup menus made in BuildMenus, DisableTaskActions touches both actions and
    // buttons, and FormCreate hands the widgets of the client area to the objects it makes.
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildClientArea();
    DisableTaskActions();
    FormCreate();
}

TMainForm::~TMainForm() {
    // The sink holds a pointer to this window, so it is taken out before the members it writes to
    // are destroyed.
    SetSettingsFileNoteSink({});
}

QAction* TMainForm::NewAction(const char* Name, const char* Caption, void (TMainForm::*Handler)()) {
    // The window is the parent and frees the action. A null Handler leaves the action unconnected,
    // for callers that connect it themselves, as BuildActions does for "Exit" and "Select Task".
    auto* Action = new QAction(Caption, this);
    Action->setObjectName(Name);
    if (Handler)
        connect(Action, &QAction::triggered, this,
                Guarded([this, Handler] { (this->*Handler)(); }));
    return Action;
}

void TMainForm::BuildActions() {
    // Each action is one object shared by the menus, the popup menus and the tool bar, so enabling
    // or disabling it once changes it wherever it is shown.
    actLogon = NewAction("actLogon", "Log On", &TMainForm::actLogonExecute);
    actLogoff = NewAction("actLogoff", "Log Off", &TMainForm::actLogoffExecute);
    actFileToTable =
        NewAction("actFileToTable", "File To Table", &TMainForm::actFileToTableExecute);
    actFilesToTable =
        NewAction("actFilesToTable", "Files To Table", &TMainForm::actFilesToTableExecute);
    actTableToFile =
        NewAction("actTableToFile", "Table To File", &TMainForm::actTableToFileExecute);
    actQueryToFile =
        NewAction("actQueryToFile", "Query To File", &TMainForm::actQueryToFileExecute);
    actTablesToFile =
        NewAction("actTablesToFile", "Similar Tables To File", &TMainForm::actTablesToFileExecute);
    actTablesToFiles =
        NewAction("actTablesToFiles", "Tables To Files", &TMainForm::actTablesToFilesExecute);
    actFileToTableSession = NewAction("actFileToTableSession", "File To Table Session",
                                      &TMainForm::actFileToTableSessionExecute);
    actFilesToTableSession = NewAction("actFilesToTableSession", "Files To Table Session",
                                       &TMainForm::actFilesToTableSessionExecute);
    actTableToFileSession = NewAction("actTableToFileSession", "Table To File Session",
                                      &TMainForm::actTableToFileSessionExecute);
    actQueryToFileSession = NewAction("actQueryToFileSession", "Query To File Session",
                                      &TMainForm::actQueryToFileSessionExecute);
    actTablesToFileSession = NewAction("actTablesToFileSession", "Similar Tables To File Session",
                                       &TMainForm::actTablesToFileSessionExecute);
    actTablesToFilesSession = NewAction("actTablesToFilesSession", "Tables To Files Session",
                                        &TMainForm::actTablesToFilesSessionExecute);
    actOpenSql = NewAction("actOpenSql", "Open Sql file", &TMainForm::actOpenSqlExecute);
    actQuery = NewAction("actQuery", "Query", &TMainForm::actQueryExecute);
    actCreateBatchFile =
        NewAction("actCreateBatchFile", "Create Batch File", &TMainForm::actCreateBatchFileExecute);
    actViewTableData =
        NewAction("actViewTableData", "View Table Data", &TMainForm::actViewTableDataExecute);
    FileExit1 = NewAction("FileExit1", "E&xit", nullptr);
    // Exit closes the window rather than quitting the application, so it passes through closeEvent
    // and its questions about unsaved work.
    connect(FileExit1, &QAction::triggered, this, &QWidget::close);
    mniTaskList = NewAction("mniTaskList", "Select Task", nullptr);
    // The tool bar's "Task List" button runs the same two calls, and FormActivate feeds the start
    // choice to the same RunStartTaskChoice.
    connect(mniTaskList, &QAction::triggered, this,
            Guarded([this] { RunStartTaskChoice(DialogFactory->SelectTask()); }));
}

void TMainForm::BuildMenus() {
    QMenu* File = menuBar()->addMenu("&File");
    File->setObjectName("mnuFile");
    File->addAction(mniTaskList);
    File->addSeparator();
    for (QAction* Action : {actFileToTable, actFilesToTable, actTableToFile, actQueryToFile,
                            actTablesToFile, actTablesToFiles})
        File->addAction(Action);
    QMenu* OpenSession = File->addMenu("Open Session");
    OpenSession->setObjectName("mnuOpenSession");
    for (QAction* Action : {actFileToTableSession, actFilesToTableSession, actTableToFileSession,
                            actQueryToFileSession, actTablesToFileSession, actTablesToFilesSession})
        OpenSession->addAction(Action);
    File->addSeparator();
    File->addAction(actQuery);
    File->addAction(actOpenSql);
    File->addSeparator();
    File->addAction(FileExit1);

    QMenu* Database = menuBar()->addMenu("&Database");
    Database->setObjectName("mnuDatabase");
    Database->addAction(actLogon);
    Database->addAction(actLogoff);

    QMenu* Tools = menuBar()->addMenu("&Tools");
    Tools->setObjectName("mnuTools");
    Tools->addAction(actCreateBatchFile);
    QAction* Scheduled = Tools->addAction("Scheduled Tasks");
    Scheduled->setObjectName("ScheduledTasks1");
    connect(Scheduled, &QAction::triggered, this, Guarded([] {
                // The program is looked up at each click, not once when the menu is built. The
                // error names the setting rather than the result, because the result is empty when
                // nothing was found.
                const std::string Setting = SchedulerProgramSetting();
                const std::string Program = FindSchedulerProgram(Setting);
                // The same error covers a program that was not found and one that did not start. A
                // program started detached goes on running after this window closes.
                if (Program.empty() ||
                    !QProcess::startDetached(QString::fromStdString(Program), {}))
                    GetPrompt().ShowError("The task scheduler program \"" + Setting +
                                          "\" was not found.");
            }));

    QMenu* Options = menuBar()->addMenu("&Options");
    Options->setObjectName("mnuOptions");
    QAction* Settings = Options->addAction("Settings");
    Settings->setObjectName("mniSettings");
    connect(Settings, &QAction::triggered, this, Guarded([this] {
                // Made anew for each showing and destroyed when the handler ends, so no state of
                // the dialog carries over to the next time.
                TKestrovaOptionDlg Dialog(this);
                GetPrompt().ExecDialog(Dialog);
            }));

    QMenu* Help = menuBar()->addMenu("&Help");
    Help->setObjectName("mnuHelp");
    // One handler serves both "Contents" and "HomePage", so the two items open the same page.
    const auto OpenHomePage =
        Guarded([] { QDesktopServices::openUrl(QUrl(QString::fromStdString(MakerPageUrl("")))); });
    QAction* Contents = Help->addAction("&Contents");
    Contents->setObjectName("mniContents");
    connect(Contents, &QAction::triggered, this, OpenHomePage);
    QAction* HomePage = Help->addAction("HomePage");
    HomePage->setObjectName("mniHomepage");
    connect(HomePage, &QAction::triggered, this, OpenHomePage);
    QAction* Email = Help->addAction("Support Email");
    Email->setObjectName("mniEmail");
    connect(Email, &QAction::triggered, this,
            Guarded([] { QDesktopServices::openUrl(QUrl(QString("mailto:") + SupportEmail)); }));
    QAction* ShowLog = Help->addAction("Show Log");
    ShowLog->setObjectName("SowLog1");
    connect(ShowLog, &QAction::triggered, this, Guarded([] { TLogViewerForm::ShowLog(); }));
    QAction* CheckUpdate = Help->addAction("Check Update");
    CheckUpdate->setObjectName("mniCheckUpdate1");
    connect(CheckUpdate, &QAction::triggered, this,
            Guarded([this] { DialogFactory->CheckUpdate(); }));
    QAction* About = Help->addAction("About Kestrova");
    About->setObjectName("mniAbout");
    connect(About, &QAction::triggered, this, Guarded([this] { DialogFactory->ShowAbout(); }));

    // The popup menus only refer to the actions of the main menu. They have to exist before
    // BuildToolBar and BuildClientArea run, since the tool buttons and the tree use them.
    pmLoad = new QMenu(this);
    pmLoad->setObjectName("pmLoad");
    pmLoad->addActions({actFileToTable, actFilesToTable});
    pmUnload = new QMenu(this);
    pmUnload->setObjectName("pmUnload");
    pmUnload->addActions({actTableToFile, actQueryToFile, actTablesToFile, actTablesToFiles});
    pmSession = new QMenu(this);
    pmSession->setObjectName("pmSession");
    pmSession->addActions({actFileToTableSession, actFilesToTableSession, actTableToFileSession,
                           actQueryToFileSession, actTablesToFileSession, actTablesToFilesSession});
    pmTree = new QMenu(this);
    pmTree->setObjectName("pmTree");
    // The tree's menu leaves out "Similar Tables To File", which the File menu and the "Unload"
    // button do offer.
    pmTree->addActions(
        {actFileToTable, actFilesToTable, actTableToFile, actQueryToFile, actTablesToFiles});
}

QToolButton* TMainForm::NewToolButton(const char* Name, const char* Caption, QMenu* Menu) {
    auto* Button = new QToolButton(this);
    Button->setObjectName(Name);
    Button->setText(Caption);
    Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // Without a menu the button is a plain one, and the caller must connect its click, as
    // BuildToolBar does for "Task List".
    if (Menu) {
        Button->setMenu(Menu);
        // A click on the face drops the menu down as well.
        Button->setPopupMode(QToolButton::InstantPopup);
    }
    return Button;
}

void TMainForm::BuildToolBar() {
    QToolBar* Bar = addToolBar("ToolBar1");
    Bar->setObjectName("ToolBar1");
    Bar->setMinimumHeight(42);
    Bar->setMovable(false);
    Bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The icons are set on the actions and not on buttons, so the tool buttons made from them
    // below pick them up, and so can the menu items.
    actLogon->setIcon(style()->standardIcon(QStyle::SP_DriveNetIcon));
    actLogoff->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));
    actQuery->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto AddActionButton = [this, Bar](const char* Name, QAction* Action) {
        auto* Button = new QToolButton(this);
        Button->setObjectName(Name);
        // The default action gives the button its text, icon and enabled state. That is why these
        // buttons are not in the button lists of EnableTaskActions and DisableTaskActions.
        Button->setDefaultAction(Action);
        Button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        Bar->addWidget(Button);
    };
    AddActionButton("tbLogOn", actLogon);
    AddActionButton("tbLogOff", actLogoff);
    // A button that opens a menu has no default action, so its enabled state has to be switched by
    // hand along with the actions in its menu.
    tbLoad = NewToolButton("tbLoad", "Load", pmLoad);
    tbLoad->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    tbLoad->setToolTip("Load Txt, Csv");
    Bar->addWidget(tbLoad);
    tbUnload = NewToolButton("tbUnload", "Unload", pmUnload);
    tbUnload->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    Bar->addWidget(tbUnload);
    AddActionButton("tbQuery", actQuery);
    tbSession = NewToolButton("tbSession", "Session", pmSession);
    tbSession->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    Bar->addWidget(tbSession);
    tbTaskList = NewToolButton("tbTaskList", "Task List", nullptr);
    tbTaskList->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    connect(tbTaskList, &QToolButton::clicked, this,
            Guarded([this] { RunStartTaskChoice(DialogFactory->SelectTask()); }));
    Bar->addWidget(tbTaskList);
}

void TMainForm::BuildClientArea() {
    auto* Splitter = new QSplitter(Qt::Horizontal, this);
    Splitter->setObjectName("Splitter2");
    auto* Background = new QWidget(Splitter);
    Background->setObjectName("pnlBg");
    Background->setMinimumWidth(233);
    auto* BackgroundLayout = new QVBoxLayout(Background);
    BackgroundLayout->setContentsMargins(0, 0, 0, 0);
    auto* SchemaPanel = new QWidget(Background);
    SchemaPanel->setObjectName("pnlSchema");
    auto* SchemaLayout = new QHBoxLayout(SchemaPanel);
    SchemaLayout->setContentsMargins(4, 4, 4, 4);
    lblSchema = new QLabel("Schema", SchemaPanel);
    lblSchema->setObjectName("lblSchema");
    cbbSchema = new QComboBox(SchemaPanel);
    cbbSchema->setObjectName("cbbSchema");
    cbbSchema->setEnabled(false);
    SchemaLayout->addWidget(lblSchema);
    SchemaLayout->addWidget(cbbSchema, 1);
    BackgroundLayout->addWidget(SchemaPanel);
    tvDB = new QTreeWidget(Background);
    tvDB->setObjectName("tvDB");
    tvDB->setHeaderHidden(true);
    tvDB->setRootIsDecorated(true);
    tvDB->setContextMenuPolicy(Qt::CustomContextMenu);
    // For a scrolling widget Qt gives the point in the coordinates of the viewport, so it is the
    // viewport that maps it to the screen. Mapping through the tree itself could shift the menu.
    connect(tvDB, &QWidget::customContextMenuRequested, this, Guarded([this](const QPoint& Point) {
                pmTree->popup(tvDB->viewport()->mapToGlobal(Point));
            }));
    connect(tvDB, &QTreeWidget::itemDoubleClicked, this, Guarded([this](QTreeWidgetItem*, int) {
                // Double-clicking a folder or a column only opens or closes it.
                if (!DBObjectView->GetSelectedObject().empty())
                    actViewTableDataExecute();
            }));
    BackgroundLayout->addWidget(tvDB, 1);
    pgcChild = new QTabWidget(Splitter);
    pgcChild->setObjectName("pgcChild");
    Splitter->addWidget(Background);
    Splitter->addWidget(pgcChild);
    // Only the page area at index 1 has a stretch factor, so it takes the added width when the
    // window grows and the tree keeps its own.
    Splitter->setStretchFactor(1, 1);
    // The two widths add up to 233 + 719 = 952, the minimum width of the window, and the first is
    // the minimum width of the tree's panel.
    Splitter->setSizes({233, 719});
    setCentralWidget(Splitter);
}

void TMainForm::FormCreate() {
    // A settings file set aside at the start or later is told to the user, not only to a log:
    // the notes may come from a run's thread, and are shown from the window's loop.
    SetSettingsFileNoteSink([this](const std::string& Note) {
        bool First = false;
        {
            // The lock covers just the list. It is released before the showing is queued, so no
            // thread holds it while a message box is open.
            const std::lock_guard<std::mutex> Guard(SettingsNotesLock);
            // Only the note that finds the list empty queues a showing. If three notes arrive
            // before the window's loop gets to it, one call is queued and one box shows all three.
            First = SettingsNotes.empty();
            SettingsNotes.push_back(Note);
        }
        // The queued call runs later in the window's own thread, whichever thread brought the
        // note, since widgets may only be used there.
        if (First)
            QMetaObject::invokeMethod(this, Guarded([this] { ShowSettingsNotes(); }),
                                      Qt::QueuedConnection);
    });
    DialogFactory = std::make_unique<TDialogFactory>(this);
    DBFacade = std::make_unique<TDBFacade>();
    // The factory may be null. The window still opens then, and actLogonExecute tells the user
    // that logging on is not available.
    DBFacade->SetDBObjectFactory(DBObjectFactory);
    // Needs the tab widget from BuildClientArea, as the object view below needs the tree, the
    // schema box and the tree's menu.
    FormManager = std::make_unique<TDBConvertFormManager>(this, pgcChild);
    DBObjectView = new TDBObjectView(tvDB, lblSchema, cbbSchema, pmTree, this);
    DBObjectView->OnViewData = [this] { actViewTableDataExecute(); };
    // Both type dialogs are made once and reused for each new task, so a handler must reset their
    // Accepted flag before it shows them.
    SourceTypeDlg = new TSelectSourceFileTypeDlg(this);
    DestTypeDlg = new TSelectDestFileTypeDlg(this);
    DialogFactory->NotifyUpdate();
}

void TMainForm::showEvent(QShowEvent* Event) {
    QMainWindow::showEvent(Event);
    // A window gets a show event each time it is shown again. ActivationQueued covers the time
    // until the timer fires and Activated the time after it, so the activation runs once.
    if (Activated || ActivationQueued)
        return;
    // After the window is on the screen, so the logon dialog appears over it.
    ActivationQueued = true;
    QTimer::singleShot(0, this, Guarded([this] { FormActivate(); }));
}

void TMainForm::closeEvent(QCloseEvent* Event) {
    // A failed save keeps the program open, as Cancel does.
    bool MayClose = false;
    // MayClose starts as false and is set only when both calls have returned, so an exception on
    // the way keeps the window open. The pages are asked first; the wizards are asked to close
    // only once every page may go.
    RunGuarded(
        [&] { MayClose = FormManager->MayCloseAll() && TConvertWizard::CloseRunningWizards(); });
    if (!MayClose) {
        // An ignored close event leaves the window open with its pages.
        Event->ignore();
        return;
    }
    QMainWindow::closeEvent(Event);
}

void TMainForm::FormActivate() {
    if (Activated)
        return;
    // Set first: the logon below runs a modal loop in which this must not run again.
    Activated = true;
    // What was set aside while the program started is said before the logon.
    ShowSettingsNotes();
    // This brings up the logon dialog by itself at the first showing, unless there is a connection
    // already.
    if (!DBFacade->IsConnected())
        actLogonExecute();
    // Asked again, because the logon just above may have been called off or have failed. The start
    // task needs a connection, so without one the window just stays open.
    if (DBFacade->IsConnected())
        RunStartTaskChoice(DialogFactory->GetStartTaskChoice());
}

void TMainForm::ShowSettingsNotes() {
    // Before the first activation the notes wait for it, so the box does not open under the
    // logon dialog.
    if (!Activated)
        return;
    // Notes that came too early are not lost. They stay in the list, so later ones queue no
    // further call, and FormActivate shows them together.
    std::vector<std::string> Notes;
    {
        const std::lock_guard<std::mutex> Guard(SettingsNotesLock);
        // The swap empties the shared list under the lock, so the next note counts as the first
        // again and queues a new showing. The box opens after the lock is released, and a run's
        // thread can add notes meanwhile.
        Notes.swap(SettingsNotes);
    }
    // A queued call can come after FormActivate has already shown its notes; it then finds nothing
    // and opens no box.
    if (Notes.empty())
        return;
    std::string Text;
    // A blank line goes between notes but not before the first: "A" and "B" become "A\n\nB".
    for (const std::string& Note : Notes)
        Text += (Text.empty() ? "" : "\n\n") + Note;
    GetPrompt().ShowMessage(Text);
}

void TMainForm::NotAvailableYet(const std::string& Feature) {
    GetPrompt().ShowMessage(Feature + " is not available yet.");
}

// --- Logon and logoff ---

void TMainForm::actLogonExecute() {
    if (!DBObjectFactory) {
        NotAvailableYet("Logging on");
        return;
    }
    // A logon that does not succeed changes nothing: the task actions, the tree and the title stay
    // as they were.
    if (!DBFacade->Logon())
        return;
    EnableTaskActions();
    DBObjectView->Load(DBObjectFactory);
    setWindowTitle(QString::fromStdString("Kestrova -- " + DBFacade->GetLogonCaption()));
}

void TMainForm::actLogoffExecute() {
    // Unsaved SQL is asked about before anything closes: Cancel keeps the logon and every page.
    if (!FormManager->MayCloseAll())
        return;
    // Logoff can also refuse. Until it has succeeded, the tree, the actions and the pages are left
    // alone, so the window still matches the connection.
    if (!DBFacade->Logoff())
        return;
    DisableTaskActions();
    DBObjectView->Clear();
    setWindowTitle("Kestrova -- Not Logged On");
    // Closes without asking. The questions were all answered at the top of this method, and this
    // is the reason they come first.
    FormManager->CloseAll();
}

void TMainForm::EnableTaskActions() {
    for (QAction* Action :
         {actLogoff, actFileToTable, actFilesToTable, actTableToFile, actQueryToFile,
          actTablesToFile, actTablesToFiles, actFileToTableSession, actFilesToTableSession,
          actTableToFileSession, actQueryToFileSession, actTablesToFileSession,
          actTablesToFilesSession, actOpenSql, actQuery, actCreateBatchFile, mniTaskList})
        Action->setEnabled(true);
    // These buttons have no default action to follow, so they are switched here one by one.
    for (QToolButton* Button : {tbLoad, tbUnload, tbSession, tbTaskList})
        Button->setEnabled(true);
    // Logging on is possible only while logged off: this action always has the opposite state of
    // the task actions, here and in DisableTaskActions.
    actLogon->setEnabled(false);
}

void TMainForm::DisableTaskActions() {
    for (QAction* Action :
         {actLogoff, actFileToTable, actFilesToTable, actTableToFile, actQueryToFile,
          actTablesToFile, actTablesToFiles, actFileToTableSession, actFilesToTableSession,
          actTableToFileSession, actQueryToFileSession, actTablesToFileSession,
          actTablesToFilesSession, actOpenSql, actQuery, actCreateBatchFile, mniTaskList,
          actViewTableData})
        Action->setEnabled(false);
    for (QToolButton* Button : {tbLoad, tbUnload, tbSession, tbTaskList})
        Button->setEnabled(false);
    // The constructor also ends up here, so a new window starts with "Log On" as its way into the
    // tasks.
    actLogon->setEnabled(true);
}

// --- New tasks ---

void TMainForm::actFileToTableExecute() {
    TConvertTypeOptions Options;
    Options.DestType = "Table";
    // The same dialog serves single files and folders. This handler shows its "From" part and
    // reads the store type from it; actFilesToTableExecute hides that part and leaves the store
    // type unset.
    SourceTypeDlg->ShowFrom();
    // Reset because the dialog is reused: without this, closing it by its frame could pass for the
    // OK of an earlier task.
    SourceTypeDlg->Accepted = false;
    GetPrompt().ExecDialog(*SourceTypeDlg);
    if (!SourceTypeDlg->Accepted)
        return;
    Options.SourceType = SourceTypeDlg->GetSourceType();
    Options.SourceStoreType = SourceTypeDlg->GetSourceStoreType();
    // The kind of conversion is put together from its two ends: a source type of "Txt" gives
    // "TxtToTable".
    Options.ConvertType = Options.SourceType + "ToTable";
    TConvertWizardFactory::RunWizard(Options, this);
    // A load can change what the tree should show, so it is refreshed afterwards. The unload tasks
    // only read the database and skip this.
    DBObjectView->Refresh();
}

void TMainForm::actFilesToTableExecute() {
    TConvertTypeOptions Options;
    Options.DestType = "Table";
    SourceTypeDlg->HideFrom();
    SourceTypeDlg->Accepted = false;
    GetPrompt().ExecDialog(*SourceTypeDlg);
    if (!SourceTypeDlg->Accepted)
        return;
    // The "Set" ending marks a task over several files: "Txt" becomes "TxtSet" and the conversion
    // "TxtSetToTable".
    Options.SourceType = SourceTypeDlg->GetSourceType() + "Set";
    Options.ConvertType = Options.SourceType + "ToTable";
    TConvertWizardFactory::RunWizard(Options, this);
    DBObjectView->Refresh();
}

void TMainForm::actTableToFileExecute() {
    // The four unload handlers differ only in this word. "SelectFile" in it stays whatever file
    // type is chosen; the chosen type goes into DestType.
    RunUnloadWizard("TableToSelectFile");
}

void TMainForm::actQueryToFileExecute() {
    RunUnloadWizard("QueryToSelectFile");
}

void TMainForm::actTablesToFileExecute() {
    RunUnloadWizard("TableSetToSelectFile");
}

void TMainForm::actTablesToFilesExecute() {
    RunUnloadWizard("TableSetToSelectFileSet");
}

void TMainForm::RunUnloadWizard(const std::string& ConvertType) {
    TConvertTypeOptions Options;
    Options.ConvertType = ConvertType;
    // The source is the part before "To": "TableToSelectFile" gives "Table" and
    // "TableSetToSelectFileSet" gives "TableSet".
    Options.SourceType = GetStrBefore(ConvertType, "To");
    DestTypeDlg->Accepted = false;
    GetPrompt().ExecDialog(*DestTypeDlg);
    if (!DestTypeDlg->Accepted)
        return;
    Options.DestType = DestTypeDlg->GetDestType();
    // Only the task that writes one file per table has a set as its target: a chosen "Txt" becomes
    // "TxtSet". Similar tables go into a single file and keep the plain type.
    if (ConvertType == "TableSetToSelectFileSet")
        Options.DestType += "Set";
    TConvertWizardFactory::RunWizard(Options, this);
}

// --- Saved tasks ---

std::string TMainForm::AskSessionFile(const std::string& DefaultExt, const std::string& Filter) {
    // An empty result means that the user called the question off. The callers test for it and
    // then do nothing.
    TFileQuestion Question;
    Question.Caption = "Open";
    Question.DefaultExt = DefaultExt;
    Question.Filter = Filter;
    return GetPrompt().AskOpenFileName(Question);
}

void TMainForm::actFileToTableSessionExecute() {
    // The filter is a list of pairs, a text and its patterns, all divided by "|". The first pair
    // offers both kinds of load session at once, the next two offer one each.
    const std::string FileName = AskSessionFile(
        "ldr", "File To Table Session (*.ldr;*.xlf)|*.ldr;*.xlf|Load txt session file "
               "(*.ldr)|*.ldr|Xls load session file (*.xlf)|*.xlf");
    if (!FileName.empty())
        OpenFileToTableSession(FileName);
}

void TMainForm::actFilesToTableSessionExecute() {
    const std::string FileName =
        AskSessionFile("ldm", "Load From Files Session File (*.ldm)|*.ldm");
    if (!FileName.empty())
        OpenFilesToTableSession(FileName);
}

void TMainForm::actTableToFileSessionExecute() {
    const std::string FileName = AskSessionFile("uld", "Unload Table Session File (*.uld)|*.uld");
    // The kind of task follows from the menu item used, not from the file's extension or contents.
    // OpenUnloadSession takes only the target type from the file.
    if (!FileName.empty())
        OpenUnloadSession(FileName, TUnloadSessionKind::Table);
}

void TMainForm::actTablesToFileSessionExecute() {
    const std::string FileName =
        AskSessionFile("uls", "Unload Similar Tables Session File (*.uls)|*.uls");
    if (!FileName.empty())
        OpenUnloadSession(FileName, TUnloadSessionKind::SimilarTables);
}

void TMainForm::actTablesToFilesSessionExecute() {
    const std::string FileName =
        AskSessionFile("ula", "Unload All Tables Session File (*.ula)|*.ula");
    if (!FileName.empty())
        OpenUnloadSession(FileName, TUnloadSessionKind::AllTables);
}

void TMainForm::actQueryToFileSessionExecute() {
    const std::string FileName = AskSessionFile("ulq", "Unload Qeury Session File (*.ulq)|*.ulq");
    if (!FileName.empty())
        OpenUnloadSession(FileName, TUnloadSessionKind::Query);
}

void TMainForm::actOpenSqlExecute() {
    const std::string FileName = AskSessionFile("sql", "Sql File (*.sql)|*.sql");
    if (!FileName.empty())
        FormManager->OpenSqlFile(FileName);
}

void TMainForm::OpenFileToTableSession(const std::string& FileName) {
    // Null does not yet mean a useless file; the section test below tells a file without a task
    // from one that merely lacks the stored kind.
    std::unique_ptr<TConvertTypeOptions> Options =
        TConvertTypeOptions::CreateBySessionFile(FileName);
    if (!Options) {
        // Without a task section there is nothing a wizard could open. A section whose kind is
        // not stored (an older file) still opens: the kind comes from its source file below.
        if (TConvertTypeOptions::GetSessionSection(FileName).empty()) {
            GetPrompt().ShowError("The file " + FileName + " holds no task.");
            return;
        }
        Options = std::make_unique<TConvertTypeOptions>();
    }
    // These three fields are set anew even when the options came from the file, so
    // GetLoadSourceType has the last word on the kind. The other options read from the file are
    // kept.
    Options->SourceType = GetLoadSourceType(FileName);
    Options->DestType = "Table";
    Options->ConvertType = Options->SourceType + "ToTable";
    RunSessionFileWizard(FileName, *Options);
}

void TMainForm::OpenFilesToTableSession(const std::string& FileName) {
    TConvertTypeOptions Options;
    std::string Kind = GetLoadSourceType(FileName);
    // A folder of RDF files is no task the wizards can run; such a file opens as text files.
    if (!IsFolderSourceKind(Kind))
        Kind = "Txt";
    // A file whose kind is "Rdf" has become "Txt" by now, so it runs as "TxtSet" with the
    // conversion "TxtSetToTable".
    Options.SourceType = Kind + "Set";
    Options.DestType = "Table";
    Options.ConvertType = Options.SourceType + "ToTable";
    RunSessionFileWizard(FileName, Options);
}

void TMainForm::OpenUnloadSession(const std::string& FileName, TUnloadSessionKind Kind) {
    TConvertTypeOptions Options;
    std::string DestType = TConvertTypeOptions::ReadUnloadDestType(FileName);
    // The conversion and source words match those that RunUnloadWizard builds for a new task. A
    // kind added to the enumeration needs a case here, or both fields stay unset.
    switch (Kind) {
    case TUnloadSessionKind::Table:
        Options.ConvertType = "TableToSelectFile";
        Options.SourceType = "Table";
        break;
    case TUnloadSessionKind::SimilarTables:
        Options.ConvertType = "TableSetToSelectFile";
        Options.SourceType = "TableSet";
        break;
    case TUnloadSessionKind::AllTables:
        Options.ConvertType = "TableSetToSelectFileSet";
        Options.SourceType = "TableSet";
        // The stored type may or may not carry the ending already: "Txt" becomes "TxtSet", while
        // "TxtSet" is left alone and does not turn into "TxtSetSet".
        if (DestType.find("Set") == std::string::npos)
            DestType += "Set";
        break;
    case TUnloadSessionKind::Query:
        Options.ConvertType = "QueryToSelectFile";
        Options.SourceType = "Query";
        break;
    }
    Options.DestType = DestType;
    RunSessionFileWizard(FileName, Options);
}

void TMainForm::RunSessionFileWizard(const std::string& FileName, TConvertTypeOptions& Options) {
    TConvertWizardFactory::RunSessionWizard(FileName, Options, this);
}

// The kind is taken from the first of these that is filled in: the "SourceType" entry, the "Ext"
// entry, and last the extension of the data file, named by "SourceFile" or else "DataFile". The
// result is one of "Excel", "Xml", "Json", "Rdf" and "Txt", never empty.
std::string GetLoadSourceType(const std::string& FileName) {
    IniFile Ini(FileName);
    std::string Value = Ini.ReadString("Load", "SourceType", "");
    if (Value.empty())
        Value = Ini.ReadString("Load", "Ext", "");
    if (Value.empty()) {
        std::string DataFile = Ini.ReadString("Load", "SourceFile", "");
        if (DataFile.empty())
            DataFile = Ini.ReadString("Load", "DataFile", "");
        Value = ExtractFileExt(DataFile);
        // The words compared below have no dot, so ".xlsx" becomes "xlsx" here, then "XLSX" after
        // the case change, and the answer is "Excel".
        if (!Value.empty() && Value.front() == '.')
            Value.erase(0, 1);
    }
    // A kind word matches in any letter case, as the run reads it.
    std::transform(Value.begin(), Value.end(), Value.begin(),
                   [](unsigned char Character) { return std::toupper(Character); });
    // A folder task stores its kind with the ending, so "TXTSET" is cut to "TXT"; the callers add
    // "Set" again where they need it. The length is tested first because size() - 3 would wrap
    // around for a shorter word.
    if (Value.size() >= 3 && Value.compare(Value.size() - 3, 3, "SET") == 0)
        Value.erase(Value.size() - 3);
    // Both the kind word and the file extensions must be listed, since the value can come from
    // either.
    if (Value == "EXCEL" || Value == "XLS" || Value == "XLSX")
        return "Excel";
    if (Value == "XML")
        return "Xml";
    if (Value == "JSON")
        return "Json";
    // A saved RDF task must reopen in the RDF wizard, not as text over the same file.
    if (Value == "RDF")
        return "Rdf";
    // Everything else opens as text: "CSV", "TXT", an unknown word, and a file that names no
    // source at all.
    return "Txt";
}

// --- Other handlers ---

void TMainForm::actQueryExecute() {
    FormManager->NewQuery();
}

void TMainForm::actViewTableDataExecute() {
    // The name is empty when nothing that holds data is selected, such as a folder or a column.
    // The double click tests this beforehand, so the message below is for the other ways in.
    const std::string Name = DBObjectView->GetSelectedObject();
    if (Name.empty()) {
        GetPrompt().ShowMessage("Please select a table or view.");
        return;
    }
    // Without a factory or its dictionary there is no way to word the query, and the handler ends
    // without a page.
    TDBDictionary* Dictionary = DBObjectFactory ? DBObjectFactory->GetDictionary() : nullptr;
    if (!Dictionary)
        return;
    // The dictionary writes the SELECT, so quoting and naming can follow the database in use. The
    // page's tab then reads this whole text.
    FormManager->ViewTableData(
        Dictionary->GetSelectAllSql(DBObjectView->GetSelectedSchema(), Name));
}

void TMainForm::actCreateBatchFileExecute() {
    // The application object publishes the creator; a window made without it cannot make one.
    TBatchFileCreator* Creator = GetBatchFileCreator();
    if (!Creator) {
        NotAvailableYet("Creating a batch file from the window");
        return;
    }
    Creator->Execute();
}

void TMainForm::RunStartTaskChoice(const std::string& Choice) {
    if (Choice.empty())
        return;
    // A choice is either a bare word or a word, "|" and a path: "SessionFile|/data/a.ldr" gives
    // "/data/a.ldr". The path is used only by the prefix tests at the end.
    const std::string Path = GetStrAfter(Choice, "|");
    using THandler = void (TMainForm::*)();
    // The words must match the choices of the task dialog letter for letter, including the
    // capitals of "ExportALL" beside "SessionAll".
    static const std::pair<const char*, THandler> Exact[] = {
        {"ImportFile", &TMainForm::actFileToTableExecute},
        {"ImportFolder", &TMainForm::actFilesToTableExecute},
        {"ExportTable", &TMainForm::actTableToFileExecute},
        {"ExportQuery", &TMainForm::actQueryToFileExecute},
        {"ExportALL", &TMainForm::actTablesToFilesExecute},
        {"ExportSimilar", &TMainForm::actTablesToFileExecute},
        {"SessionFile", &TMainForm::actFileToTableSessionExecute},
        {"SessionFolder", &TMainForm::actFilesToTableSessionExecute},
        {"SessionTable", &TMainForm::actTableToFileSessionExecute},
        {"SessionQuery", &TMainForm::actQueryToFileSessionExecute},
        {"SessionAll", &TMainForm::actTablesToFilesSessionExecute},
        {"SessionSimilar", &TMainForm::actTablesToFileSessionExecute},
    };
    for (const auto& [Text, Handler] : Exact) {
        // Whole words are tried first. A bare "SessionFile" runs the handler that asks for a file,
        // while one with a path matches nothing here and goes on to be opened directly.
        if (Choice == Text) {
            (this->*Handler)();
            return;
        }
    }
    // Searching backwards from position 0 can only match at the very start, so this is a prefix
    // test that does not scan the rest of the text.
    const auto StartsWith = [&Choice](const char* Prefix) { return Choice.rfind(Prefix, 0) == 0; };
    // None of the six prefixes begins another, "SessionFile" and "SessionFolder" parting after
    // "SessionF", so the order of the tests does not matter. A choice that fits none of them does
    // nothing.
    if (StartsWith("SessionFile"))
        OpenFileToTableSession(Path);
    else if (StartsWith("SessionFolder"))
        OpenFilesToTableSession(Path);
    else if (StartsWith("SessionTable"))
        OpenUnloadSession(Path, TUnloadSessionKind::Table);
    else if (StartsWith("SessionQuery"))
        OpenUnloadSession(Path, TUnloadSessionKind::Query);
    else if (StartsWith("SessionAll"))
        OpenUnloadSession(Path, TUnloadSessionKind::AllTables);
    else if (StartsWith("SessionSimilar"))
        OpenUnloadSession(Path, TUnloadSessionKind::SimilarTables);
}
