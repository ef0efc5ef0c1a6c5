// The schema tree at the left of the main window.
#include "ui/schema/UDBObjectView.h"

#include "ui/schema/UCreateTableDlg.h"
#include "ui/schema/UEditTableDlg.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/create/UNewTableCreator.h"
#include "database/dialects/UTableCreator.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "support/UStrUtils.h"
#include "tables/UTableInfo.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

// Shows a connected database as a tree of root, Tables and Views branches, objects and their
// columns, and runs the table commands on the selected node. Load takes a factory, fills the
// schema box and then the branches through Refresh; Clear drops the factory, whose absence makes
// most handlers return early. Columns are read only when an object is expanded, and a timer tries
// again while the connection is busy. The schema box decides what is listed, so changing it
// switches the connection's database and rebuilds the branches.
static QString ViewQ(const std::string& Text) {
    return QString::fromStdString(Text);
}

/// How long a column reading waits before it looks at the connection again.
static constexpr int ColumnRetryMilliseconds = 50;

/// Marks a node whose columns have not been read: a child without text that expanding replaces.
static constexpr int UnloadedRole = Qt::UserRole + 3;

TDBObjectView::TDBObjectView(QTreeWidget* Tree, QLabel* SchemaLabel, QComboBox* SchemaBox,
                             QMenu* Popup, QObject* Parent)
    : QObject(Parent), FTree(Tree), FSchemaLabel(SchemaLabel), FSchemaBox(SchemaBox),
      FPopup(Popup) {
    setObjectName("DBObjectView");
    FSqlExecutor = std::make_unique<TUniSqlExecutor>();
    // One read-only dialog is kept for the life of the view and reused by ViewTableStructExecute.
    // It has no parent widget, so the unique_ptr alone owns it.
    FStructDialog = std::make_unique<TCreateTableDlg>();
    FStructDialog->SetViewOnly();
    actRefresh = NewAction("dboRefresh", "Refresh Database Objects", nullptr,
                           &TDBObjectView::RefreshExecute);
    actCreateTable = NewAction("dboCreateTable", "Create Table", "Create New Table",
                               &TDBObjectView::CreateTableExecute);
    actDropTable =
        NewAction("dboDropTable", "Drop Table", nullptr, &TDBObjectView::DropTableExecute);
    actViewTableStruct = NewAction("dboViewTableStruct", "View Table Struct", nullptr,
                                   &TDBObjectView::ViewTableStructExecute);
    actEditTableStruct = NewAction("dboEditTableStruct", "Edit Table Struct", nullptr,
                                   &TDBObjectView::EditTableStructExecute);
    actViewData = NewAction("dboViewTableData", "View Table Data", nullptr,
                            &TDBObjectView::ViewTableDataExecute);
    // There is nothing to act on until Load has succeeded.
    EnableActions(false);
    connect(FTree, &QTreeWidget::itemExpanded, this,
            Guarded([this](QTreeWidgetItem* Item) { LoadColumns(Item); }));
    connect(FTree, &QTreeWidget::itemSelectionChanged, this,
            Guarded([this] { SelectionChange(); }));
    // Without a factory there is no logon to switch, so text changes are ignored then.
    connect(FSchemaBox, &QComboBox::currentTextChanged, this, Guarded([this](const QString&) {
                if (FFactory)
                    SchemaChange();
            }));
}

TDBObjectView::~TDBObjectView() = default;

QAction* TDBObjectView::NewAction(const char* Name, const char* Caption, const char* Hint,
                                  void (TDBObjectView::*Handler)()) {
    // The view is the parent and deletes the action. Without a hint the caption serves as the tool
    // tip.
    auto* Action = new QAction(Caption, this);
    Action->setObjectName(Name);
    Action->setToolTip(Hint ? Hint : Caption);
    connect(Action, &QAction::triggered, this, Guarded([this, Handler] { (this->*Handler)(); }));
    return Action;
}

QIcon TDBObjectView::Image(TImage Index) {
    QStyle* Style = QApplication::style();
    switch (Index) {
    case imgDatabase:
        return Style->standardIcon(QStyle::SP_DriveNetIcon);
    case imgTables:
        return Style->standardIcon(QStyle::SP_DirIcon);
    case imgViews:
        return Style->standardIcon(QStyle::SP_DirLinkIcon);
    case imgTable:
        return Style->standardIcon(QStyle::SP_FileIcon);
    case imgView:
        return Style->standardIcon(QStyle::SP_FileLinkIcon);
    case imgColumn:
        return Style->standardIcon(QStyle::SP_ArrowRight);
    }
    return QIcon();
}

void TDBObjectView::EnableActions(bool Enabled) {
    for (QAction* Action : {actRefresh, actCreateTable, actDropTable, actViewTableStruct,
                            actEditTableStruct, actViewData})
        Action->setEnabled(Enabled);
}

// --- Load and clear ---

void TDBObjectView::Load(TDBObjectFactory* Factory) {
    FFactory = Factory;
    // The dictionary belongs to the factory and is only borrowed here. The tree cannot list
    // anything without one, so a kind that has none is refused.
    FDictionary = Factory->GetDictionary();
    if (!FDictionary)
        throw EKestrova("The database of kind \"" + Factory->GetDBType() + "\" has no catalogue.");
    FDBHelper = TDBObjectFactory::CreateDBHelper(Factory->GetDBType());
    FSqlExecutor->SetConnection(Factory->GetConnection());
    // Comes before Refresh, which asks for the tables of the schema selected in the box.
    FillSchemas();

    FTree->clear();
    FTree->setIconSize(QSize(16, 16));
    std::string Database = Factory->GetConnection()->Database();
    if (Database.empty()) {
        // A direct logon keeps the SID as the last part of its server text.
        const std::string& Server = Factory->GetConnection()->Server();
        // Takes what follows the last colon: "host:1521:ORCL" gives "ORCL". Without a colon rfind
        // returns npos, adding 1 wraps to 0, and the whole server text is used.
        Database = Server.substr(Server.rfind(':') + 1);
    }
    FRoot = NewNode(Database, imgDatabase, Image(imgDatabase));
    FTables = NewNode("Tables", imgTables, Image(imgTables));
    FViews = NewNode("Views", imgViews, Image(imgViews));
    FRoot->addChildren({FTables, FViews});
    FTree->addTopLevelItem(FRoot);
    BuildPopup();
    Refresh();
    // Switches everything on first; SelectionChange then turns off the actions that need a
    // selected object, which leaves Refresh and Create Table available.
    EnableActions(true);
    SelectionChange();
}

void TDBObjectView::FillSchemas() {
    // Filling the box changes its current text. Unblocked, that would run SchemaChange, which
    // switches the database and refreshes a tree that is still being loaded.
    const QSignalBlocker Blocker(FSchemaBox);
    FSchemaBox->clear();
    const bool HasSchemas = FDictionary->SupportsSchema();
    FSchemaLabel->setVisible(HasSchemas);
    FSchemaBox->setVisible(HasSchemas);
    if (HasSchemas) {
        for (const std::string& Schema : FDictionary->GetSchemas())
            FSchemaBox->addItem(ViewQ(Schema));
        // The match is on the whole name and case-sensitive. If the current schema is not in the
        // list, findText returns -1, no entry is selected and the selected schema is an empty
        // string.
        FSchemaBox->setCurrentIndex(FSchemaBox->findText(
            ViewQ(FDictionary->GetCurrentSchema()), Qt::MatchFixedString | Qt::MatchCaseSensitive));
        FSchemaBox->setEnabled(true);
    }
    // Also set where schemas are not supported; the box is empty then and so is the name.
    FDictionary->SelectedSchema = GetSelectedSchema();
}

void TDBObjectView::BuildPopup() {
    const QList<QAction*> Present = FPopup->actions();
    // The menu outlives a connection. Finding actRefresh in first place means an earlier Load
    // already inserted the actions, so they are not added again.
    if (Present.isEmpty() || Present.first() != actRefresh) {
        // The actions go above whatever the menu held already, with a separator between; in an
        // empty menu a null position simply appends them.
        QAction* Before = Present.isEmpty() ? nullptr : Present.first();
        FPopup->insertActions(Before, {actRefresh, actCreateTable, actDropTable, actViewTableStruct,
                                       actEditTableStruct, actViewData});
        if (Before)
            FPopup->insertSeparator(Before);
    }
    // Visibility is set on each Load because it depends on the connected database, unlike the menu
    // entries themselves.
    actEditTableStruct->setVisible(FDBHelper && FDBHelper->CanAlterTable());
    const bool NotOdbc = FFactory->GetConnection()->ProviderName() != "ODBC";
    for (QAction* Action : {actCreateTable, actDropTable, actViewTableStruct})
        Action->setVisible(NotOdbc);
}

void TDBObjectView::Clear() {
    // Reset before the tree is cleared, so that a selection change signalled by the clearing finds
    // no factory and returns at once.
    FFactory = nullptr;
    FDictionary = nullptr;
    {
        const QSignalBlocker Blocker(FSchemaBox);
        FSchemaBox->clear();
        FSchemaBox->setEnabled(false);
    }
    FTree->clear();
    // Clearing the tree deleted these nodes; Refresh and LoadWaitingColumns test the pointers for
    // null.
    FRoot = FTables = FViews = nullptr;
    EnableActions(false);
}

// --- Nodes ---

QTreeWidgetItem* TDBObjectView::NewNode(const std::string& Text, TImage Image, const QIcon& Icon) {
    auto* Item = new QTreeWidgetItem;
    Item->setText(0, ViewQ(Text));
    Item->setIcon(0, Icon);
    Item->setData(0, ImageRole, static_cast<int>(Image));
    // The bare name is stored apart from the text, because the text can change: columns get their
    // type appended and the root takes the schema's name. Lookups read this role.
    Item->setData(0, NameRole, ViewQ(Text));
    return Item;
}

QTreeWidgetItem* TDBObjectView::NewObjectNode(const std::string& Name, TImage Image,
                                              const QIcon& Icon) {
    QTreeWidgetItem* Item = NewNode(Name, Image, Icon);
    // Columns are read when the node is first expanded.
    auto* Unloaded = new QTreeWidgetItem(Item);
    // The child also gives the node its expand arrow. The mark tells it from a real column, so an
    // object with a single column is not read again.
    Unloaded->setData(0, UnloadedRole, true);
    return Item;
}

void TDBObjectView::Refresh() {
    if (!FFactory || !FRoot)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // Both lists are read before any node is removed, so a failing query leaves the old tree
        // standing.
        const std::string Schema = GetSelectedSchema();
        const TTextList Tables = FDictionary->GetTables(Schema);
        const TTextList Views = FDictionary->GetViews(Schema);
        for (QTreeWidgetItem* Branch : {FTables, FViews})
            qDeleteAll(Branch->takeChildren());
        // Each branch takes its nodes at once: one by one, the tree lays itself out again for
        // each of them, which a schema of some thousand tables waits for (minutes).
        auto Fill = [this](QTreeWidgetItem* Branch, const TTextList& Names, TImage Kind) {
            const QIcon Icon = Image(Kind);
            QList<QTreeWidgetItem*> Nodes;
            Nodes.reserve(static_cast<qsizetype>(Names.Count()));
            for (const std::string& Name : Names)
                Nodes.append(NewObjectNode(Name, Kind, Icon));
            Branch->addChildren(Nodes);
        };
        Fill(FTables, Tables, imgTable);
        Fill(FViews, Views, imgView);
        FRoot->setExpanded(true);
        FTables->setExpanded(true);
        FViews->setExpanded(true);
    } catch (...) {
        // Override cursors stack up, so each one set must be restored once, also when an error
        // leaves this method.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
}

bool TDBObjectView::ConnectionBusy() const {
    if (!FFactory || !FFactory->GetConnection())
        return false;
    try {
        // CheckAvailable reports by throwing, and any database error counts as busy here. Other
        // exceptions pass through to the caller.
        FFactory->GetConnection()->CheckAvailable();
        return false;
    } catch (const db::EDatabaseError&) {
        return true;
    }
}

void TDBObjectView::LoadColumns(QTreeWidgetItem* Item) {
    // Only an object node not yet read passes. The count is tested first, so child(0) exists when
    // its mark is read. A Tables branch holding a single table is expanded too, but its child
    // carries no mark.
    if (!FDictionary || Item->childCount() != 1 || !Item->child(0)->data(0, UnloadedRole).toBool())
        return;
    // A data page opened by the same double-click may be reading on the connection: the columns
    // are read once it is free rather than refused.
    if (ConnectionBusy()) {
        Item->child(0)->setText(0, "Reading columns...");
        // One timer serves all waiting nodes, however many are expanded meanwhile.
        if (!FColumnsWaiting) {
            FColumnsWaiting = true;
            QTimer::singleShot(ColumnRetryMilliseconds, this,
                               Guarded([this] { LoadWaitingColumns(); }));
        }
        return;
    }
    const std::string Object = Item->data(0, NameRole).toString().toStdString();
    // Read while the placeholder is still in place: if this throws, the node stays marked and
    // expanding it again makes another attempt.
    const TTextList Columns = FDictionary->GetDBFieldTypes(GetSelectedSchema(), Object);
    delete Item->takeChild(0);
    const QIcon Icon = Image(imgColumn);
    QList<QTreeWidgetItem*> Nodes;
    for (int64_t Index = 0; Index < static_cast<int64_t>(Columns.Count()); ++Index) {
        const std::string Name = Columns.Name(Index);
        QTreeWidgetItem* Column = NewNode(Name, imgColumn, Icon);
        const std::string Type = Columns.ValueFromIndex(Index);
        // A column ID of type NUMBER is shown as "ID (NUMBER)", while its stored name remains
        // "ID". Without a type only the name is shown.
        if (!Type.empty())
            Column->setText(0, ViewQ(Name + " (" + Type + ")"));
        Nodes.append(Column);
    }
    Item->addChildren(Nodes);
}

void TDBObjectView::LoadWaitingColumns() {
    // Cleared before the loop, so that LoadColumns can start the next timer if the connection is
    // still busy.
    FColumnsWaiting = false;
    if (!FFactory)
        return;
    for (QTreeWidgetItem* Branch : {FTables, FViews}) {
        if (!Branch)
            continue;
        for (int Index = 0; Index < Branch->childCount(); ++Index) {
            QTreeWidgetItem* Item = Branch->child(Index);
            // A node collapsed in the meantime is skipped and keeps its placeholder for the next
            // expansion. Nodes already read are turned away by LoadColumns itself.
            if (Item->isExpanded())
                LoadColumns(Item);
        }
    }
}

// --- Selection ---

int TDBObjectView::SelectedLevel() const {
    // The level is the number of parents: 0 for the root, 1 for Tables and Views, 2 for a table or
    // view, 3 for a column. The current item can be unselected, and that counts as no selection,
    // -1.
    const QTreeWidgetItem* Item = FTree->currentItem();
    if (!Item || !Item->isSelected())
        return -1;
    int Level = 0;
    for (const QTreeWidgetItem* Up = Item->parent(); Up; Up = Up->parent())
        ++Level;
    return Level;
}

std::string TDBObjectView::GetSelectedSchema() const {
    return FSchemaBox->currentText().toStdString();
}

std::string TDBObjectView::GetSelectedObject() const {
    if (SelectedLevel() != 2)
        return "";
    return FTree->currentItem()->data(0, NameRole).toString().toStdString();
}

std::string TDBObjectView::GetSelectedTable() const {
    // Views sit on the same level as tables, so the parent branch tells them apart; for a view the
    // result is empty.
    if (SelectedLevel() != 2 || FTree->currentItem()->parent() != FTables)
        return "";
    return FTree->currentItem()->data(0, NameRole).toString().toStdString();
}

void TDBObjectView::SelectionChange() {
    if (!FFactory)
        return;
    // Data can be viewed for tables and views alike, whereas the structure and drop actions need a
    // table.
    actViewData->setEnabled(!GetSelectedObject().empty());
    const bool Table = !GetSelectedTable().empty();
    for (QAction* Action : {actDropTable, actViewTableStruct, actEditTableStruct})
        Action->setEnabled(Table);
}

void TDBObjectView::SchemaChange() {
    // From here on the root shows the schema in place of the database name. The logon is switched
    // before Refresh, so the lists are read on the new database.
    const std::string Schema = GetSelectedSchema();
    if (FRoot)
        FRoot->setText(0, ViewQ(Schema));
    FFactory->GetLogon()->ChangeDatabase(Schema);
    Refresh();
    FDictionary->SelectedSchema = Schema;
}

// --- Commands ---

void TDBObjectView::RefreshExecute() {
    Refresh();
}

void TDBObjectView::CreateTableExecute() {
    TNewTableCreator Creator;
    Creator.Factory = FFactory;
    Creator.Execute();
    // The tree is read again whatever the outcome, since the dialog's result is not reported here.
    Refresh();
}

void TDBObjectView::DropTableExecute() {
    const std::string Table = GetSelectedTable();
    // Checked again although the action is disabled without a table, because an empty name must
    // not reach the DROP statement.
    if (Table.empty()) {
        GetPrompt().ShowMessage("Please select a table.");
        return;
    }
    if (!GetPrompt().Confirm("Drop table " + Table + "?"))
        return;
    try {
        FSqlExecutor->Execute(FDictionary->GetDropTableSql(GetSelectedSchema(), Table));
    } catch (...) {
        // The tree shows what is there, also after a failed drop.
        Refresh();
        throw;
    }
    Refresh();
}

void TDBObjectView::ViewTableStructExecute() {
    const std::string Table = GetSelectedTable();
    if (Table.empty()) {
        GetPrompt().ShowMessage("Please select a table.");
        return;
    }
    std::unique_ptr<TTableInfo> Info = FDictionary->GetTableInfo(GetSelectedSchema(), Table);
    std::unique_ptr<TTableCreator> Creator =
        TDBObjectFactory::CreateTableCreator(FFactory->GetDBType());
    if (!Creator)
        throw EKestrova("Tables of kind \"" + FFactory->GetDBType() + "\" cannot be shown.");
    // LoadTableInfo converts through the creator, so that is set first. The creator lives only for
    // this call, and the next call hands over its own before loading.
    FStructDialog->SetTableCreator(Creator.get());
    FStructDialog->InitSchemas(FDictionary);
    FStructDialog->LoadTableInfo(*Info);
    FStructDialog->ShowModal();
    // The dialog is reused, so it is put back to the grids in case the user left it on the SQL
    // view.
    FStructDialog->ShowDesignView();
}

void TDBObjectView::EditTableStructExecute() {
    const std::string Table = GetSelectedTable();
    if (Table.empty()) {
        GetPrompt().ShowMessage("Please select a table.");
        return;
    }
    TTableStructEditor Editor;
    Editor.Factory = FFactory;
    Editor.EditTable(GetSelectedSchema(), Table);
    Refresh();
}

void TDBObjectView::ViewTableDataExecute() {
    // Showing the data is left to whoever set this callback; while it is unset the command does
    // nothing.
    if (OnViewData)
        OnViewData();
}
