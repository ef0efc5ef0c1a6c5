// The schema tree at the left of the main window: the schema box, the logged-on database with its
// "Tables" and "Views" branches (each table's or view's columns read when it is first expanded),
// and the popup commands that refresh, create, drop, show, alter and open tables.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QComboBox;
class QIcon;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TCreateTableDlg;
class TDBDictionary;
class TDBHelper;
class TDBObjectFactory;
class TUniSqlExecutor;

/// Drives the main window's tree, label, schema box and popup menu (none owned).
class TDBObjectView : public QObject {
    Q_OBJECT
public:
    /// Images of the tree's nodes, by index.
    enum TImage { imgDatabase = 0, imgTables, imgViews, imgTable, imgView, imgColumn };
    /// The item data role that holds a node's image index.
    static constexpr int ImageRole = Qt::UserRole + 1;
    /// The item data role that holds an object's or column's own name.
    static constexpr int NameRole = Qt::UserRole + 2;

    TDBObjectView(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* SchemaBox, QMenu* Popup,
                  QObject* Parent = nullptr);
    ~TDBObjectView() override;

    /// Run by View Table Data and by a double-click on the tree.
    std::function<void()> OnViewData;

    /// After a logon: the schemas, the tree and the popup's commands for the factory (not owned).
    void Load(TDBObjectFactory* Factory);
    /// After a logoff: empty box and tree, commands disabled.
    void Clear();
    /// Lists the chosen schema's tables and views again (their columns are read on expanding).
    void Refresh();

    std::string GetSelectedSchema() const;
    /// The selected table or view; empty when another node (or none) is selected.
    std::string GetSelectedObject() const;
    /// The selected table; empty when the selection is no table.
    std::string GetSelectedTable() const;
    /// The icon of an image index.
    static QIcon Image(TImage Index);

    // --- The popup's commands ---
    void RefreshExecute();
    void CreateTableExecute();
    void DropTableExecute();
    void ViewTableStructExecute();
    void EditTableStructExecute();
    void ViewTableDataExecute();

    QAction* actRefresh;
    QAction* actCreateTable;
    QAction* actDropTable;
    QAction* actViewTableStruct;
    QAction* actEditTableStruct;
    QAction* actViewData;
    /// The view-only create-table dialog of View Table Struct.
    TCreateTableDlg& GetStructDialog() const { return *FStructDialog; }

private:
    QAction* NewAction(const char* Name, const char* Caption, const char* Hint,
                       void (TDBObjectView::*Handler)());
    void FillSchemas();
    void BuildPopup();
    void SchemaChange();
    void SelectionChange();
    void EnableActions(bool Enabled);
    /// Reads the columns of a table or view node the first time it expands.
    void LoadColumns(QTreeWidgetItem* Item);
    /// Reads the columns of the opened nodes whose reading waited for the connection.
    void LoadWaitingColumns();
    /// Whether a statement of a data page runs on the connection now.
    bool ConnectionBusy() const;
    /// A node of no tree yet, added with its siblings so that the tree hears of them at once.
    static QTreeWidgetItem* NewNode(const std::string& Text, TImage Image, const QIcon& Icon);
    static QTreeWidgetItem* NewObjectNode(const std::string& Name, TImage Image, const QIcon& Icon);
    /// The level of the selected node (root 0); -1 without a selection.
    int SelectedLevel() const;

    QTreeWidget* FTree;
    QLabel* FSchemaLabel;
    QComboBox* FSchemaBox;
    QMenu* FPopup;
    TDBObjectFactory* FFactory = nullptr;
    TDBDictionary* FDictionary = nullptr;
    std::unique_ptr<TDBHelper> FDBHelper;
    std::unique_ptr<TUniSqlExecutor> FSqlExecutor;
    /// A retry of the column reading is queued.
    bool FColumnsWaiting = false;
    std::unique_ptr<TCreateTableDlg> FStructDialog;
    QTreeWidgetItem* FRoot = nullptr;
    QTreeWidgetItem* FTables = nullptr;
    QTreeWidgetItem* FViews = nullptr;
};
