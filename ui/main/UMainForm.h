// The main window: logon state, the task actions, the schema tree on the left and the SQL pages on
// the right. It holds no task logic: every action builds a task kind and hands it to the wizards,
// or calls another object.
#pragma once

#include <QMainWindow>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class TConvertTypeOptions;
class TDBConvertFormManager;
class TDBFacade;
class TDBObjectView;
class TDBObjectFactory;
class TDialogFactory;
class TSelectDestFileTypeDlg;
class TSelectSourceFileTypeDlg;

/// The four kinds of unload task file.
enum class TUnloadSessionKind { Table, SimilarTables, AllTables, Query };

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    /// The source side's factory (not owned; may be null, which leaves logon unusable).
    explicit TMainForm(TDBObjectFactory* Factory, QWidget* Parent = nullptr);
    ~TMainForm() override;

    /// The first activation: log on when not connected, then, when connected, offer the start-task
    /// dialog. Later calls do nothing.
    void FormActivate();

    // --- Actions ---
    void actLogonExecute();
    void actLogoffExecute();
    void actFileToTableExecute();
    void actFilesToTableExecute();
    void actTableToFileExecute();
    void actQueryToFileExecute();
    void actTablesToFileExecute();
    void actTablesToFilesExecute();
    void actFileToTableSessionExecute();
    void actFilesToTableSessionExecute();
    void actTableToFileSessionExecute();
    void actQueryToFileSessionExecute();
    void actTablesToFileSessionExecute();
    void actTablesToFilesSessionExecute();
    void actOpenSqlExecute();
    void actQueryExecute();
    void actCreateBatchFileExecute();
    void actViewTableDataExecute();

    void EnableTaskActions();
    void DisableTaskActions();
    void RunUnloadWizard(const std::string& ConvertType);
    void OpenFileToTableSession(const std::string& FileName);
    void OpenFilesToTableSession(const std::string& FileName);
    void OpenUnloadSession(const std::string& FileName, TUnloadSessionKind Kind);
    void RunSessionFileWizard(const std::string& FileName, TConvertTypeOptions& Options);
    /// Carries out a start-task choice ("ImportFile", "SessionTable|<file>", ...); nothing for an
    /// empty or unknown one.
    void RunStartTaskChoice(const std::string& Choice);

    TDBConvertFormManager& GetFormManager() const { return *FormManager; }
    TDBObjectView& GetObjectView() const { return *DBObjectView; }
    TSelectSourceFileTypeDlg& GetSourceTypeDlg() const { return *SourceTypeDlg; }
    TSelectDestFileTypeDlg& GetDestTypeDlg() const { return *DestTypeDlg; }
    bool IsActivated() const { return Activated; }

    QAction* actLogon;
    QAction* actLogoff;
    QAction* actFileToTable;
    QAction* actFilesToTable;
    QAction* actTableToFile;
    QAction* actQueryToFile;
    QAction* actTablesToFile;
    QAction* actTablesToFiles;
    QAction* actFileToTableSession;
    QAction* actFilesToTableSession;
    QAction* actTableToFileSession;
    QAction* actQueryToFileSession;
    QAction* actTablesToFileSession;
    QAction* actTablesToFilesSession;
    QAction* actOpenSql;
    QAction* actQuery;
    QAction* actCreateBatchFile;
    QAction* actViewTableData;
    QAction* FileExit1;
    QAction* mniTaskList;
    QToolButton* tbLoad;
    QToolButton* tbUnload;
    QToolButton* tbSession;
    QToolButton* tbTaskList;
    QComboBox* cbbSchema;
    QTreeWidget* tvDB;
    QTabWidget* pgcChild;

protected:
    void showEvent(QShowEvent* Event) override;
    /// Every way of closing the window (its frame, File > Exit) first asks about each changed SQL
    /// page and each open wizard's changed task; Cancel keeps the program open.
    void closeEvent(QCloseEvent* Event) override;

private:
    QAction* NewAction(const char* Name, const char* Caption, void (TMainForm::*Handler)());
    QToolButton* NewToolButton(const char* Name, const char* Caption, QMenu* Menu);
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildClientArea();
    /// Shows the open-file question; empty when cancelled.
    std::string AskSessionFile(const std::string& DefaultExt, const std::string& Filter);
    void FormCreate();
    /// Says that the window of a feature comes later.
    void NotAvailableYet(const std::string& Feature);
    /// Once the window is activated: the warnings of set-aside settings files noted so far, in
    /// one message box.
    void ShowSettingsNotes();

    std::unique_ptr<TDialogFactory> DialogFactory;
    TDBObjectFactory* DBObjectFactory;
    std::unique_ptr<TDBFacade> DBFacade;
    std::unique_ptr<TDBConvertFormManager> FormManager;
    TDBObjectView* DBObjectView = nullptr;
    TSelectSourceFileTypeDlg* SourceTypeDlg = nullptr;
    TSelectDestFileTypeDlg* DestTypeDlg = nullptr;
    QLabel* lblSchema = nullptr;
    QMenu* pmLoad = nullptr;
    QMenu* pmUnload = nullptr;
    QMenu* pmSession = nullptr;
    QMenu* pmTree = nullptr;
    bool Activated = false;
    bool ActivationQueued = false;
    std::mutex SettingsNotesLock;
    std::vector<std::string> SettingsNotes;
};

/// The load kind of a task file, read from its [Load] section: SourceType, else Ext, else the
/// extension of SourceFile (or DataFile); a trailing "Set" dropped; "CSV", "TSV", "TXT" give "Txt",
/// "EXCEL", "XLS", "XLSX" give "Excel", "XML" "Xml", "JSON" "Json", "RDF" "Rdf", anything else
/// "Txt".
std::string GetLoadSourceType(const std::string& FileName);
