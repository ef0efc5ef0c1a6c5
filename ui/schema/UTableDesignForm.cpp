// The controls that the create-table and alter-table dialogs share.
#include "ui/schema/UTableDesignForm.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"

#include "database/dialects/UDBDictionary.h"
#include "database/dialects/UTableCreator.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// QString::fromStdString reads UTF-8 and toStdString in CellText writes it, so names and types
// outside ASCII survive the way into a cell and back.
static QString Q(const std::string& Text) {
    return QString::fromStdString(Text);
}

// Returns the widget under its own type, so a control can be created, named and stored in its
// member in one expression.
template <class T> static T* Named(T* Widget, const char* Name) {
    Widget->setObjectName(Name);
    return Widget;
}

namespace {

/// A pick list in a grid cell: an editable drop-down of fixed choices.
class TDesignPickListDelegate : public QStyledItemDelegate {
public:
    // The view does not take ownership of a delegate set for a column, so Parent has to be an
    // object that deletes it; the constructor of the form passes the grid itself.
    TDesignPickListDelegate(QStringList Items, QObject* Parent)
        : QStyledItemDelegate(Parent), FItems(std::move(Items)) {}
    // createEditor copies the list into each new box, so a new list shows from the next editor on;
    // one that is already open keeps the old choices.
    void SetItems(QStringList Items) { FItems = std::move(Items); }

    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                          const QModelIndex&) const override {
        auto* Box = new QComboBox(Parent);
        // A typed type is kept as typed: a completion would turn varchar into varchar2(255).
        KeepTypedText(*Box);
        Box->addItems(FItems);
        return Box;
    }
    // lineEdit() is null for a box that is not editable, so this relies on createEditor handing
    // over an editable one. An editable box also shows a cell text that is not among its items.
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        auto* Box = static_cast<QComboBox*>(Editor);
        Box->setCurrentText(Index.data().toString());
        // Typing over the cell replaces its text, as in the other cells.
        Box->lineEdit()->selectAll();
    }
    // Stores the text and not the index of the choice, so a type such as varchar2(40) that is not
    // in the list reaches the cell as typed.
    void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                      const QModelIndex& Index) const override {
        Model->setData(Index, static_cast<QComboBox*>(Editor)->currentText());
    }

private:
    QStringList FItems;
};

} // namespace

// The number of titles fixes the number of columns, and the gc... constants address them by
// position, so the order of the titles must match those constants. Rows are added later by
// WriteGrids or InsertRowAt.
static QTableWidget* NewGrid(QWidget* Parent, const char* Name, const QStringList& Titles) {
    auto* Grid = Named(new QTableWidget(0, Titles.size(), Parent), Name);
    Grid->setHorizontalHeaderLabels(Titles);
    Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->horizontalHeader()->setStretchLastSection(false);
    Grid->verticalHeader()->setVisible(true);
    return Grid;
}

// Builds two panels that share the space above the buttons: pnlDesign with the grids and pnlSql
// with the script. A hidden panel takes no room in the layout, so showing one and hiding the other
// swaps the views. HasIdentifiers adds a last, hidden column to both grids that ties a row to what
// was loaded.
TTableDesignForm::TTableDesignForm(const char* Name, const char* Caption, bool HasIdentifiers,
                                   QWidget* Parent)
    : QDialog(Parent), FHasIdentifiers(HasIdentifiers) {
    setObjectName(Name);
    setWindowTitle(Caption);
    setFixedSize(720, 560);
    auto* Layout = new QVBoxLayout(this);

    pnlDesign = Named(new QWidget(this), "pnlDesign");
    auto* Design = new QVBoxLayout(pnlDesign);
    Design->setContentsMargins(0, 0, 0, 0);
    // Created without a parent; Design->addLayout below adopts it, and that also makes its
    // deletion follow the panel.
    TopLayout = new QGridLayout;
    lblSchema = Named(new QLabel("Schema", pnlDesign), "lblSchema");
    cbbSchema = Named(new QComboBox(pnlDesign), "cbbSchema");
    edtTableName = Named(new QLineEdit(pnlDesign), "edtTableName");
    TopLayout->addWidget(lblSchema, 0, 0);
    TopLayout->addWidget(cbbSchema, 0, 1);
    TopLayout->addWidget(new QLabel("Table Name", pnlDesign), 0, 2);
    TopLayout->addWidget(edtTableName, 0, 3);
    TopLayout->setColumnStretch(1, 1);
    TopLayout->setColumnStretch(3, 1);
    Design->addLayout(TopLayout);

    pcTable = Named(new QTabWidget(pnlDesign), "pcTable");
    tsColumns = Named(new QWidget(pcTable), "tsColumns");
    tsIndexes = Named(new QWidget(pcTable), "tsIndexes");
    pcTable->addTab(tsColumns, "Columns");
    pcTable->addTab(tsIndexes, "Indexes");
    Design->addWidget(pcTable, 1);

    QStringList ColumnTitles = {"Field Name", "Data Type",   "Default",
                                "Not Null",   "Primary Key", "Auto Increament"};
    QStringList IndexTitles = {"Index Name", "Columns", "Index Type"};
    // The identifier titles go last, so the positions of the other columns are the same with and
    // without them.
    if (HasIdentifiers) {
        ColumnTitles << "ColumnID";
        IndexTitles << "IndexID";
    }
    auto* ColumnsLayout = new QVBoxLayout(tsColumns);
    auto* ColumnButtons = new QHBoxLayout;
    btnInsertColumn = Named(new QToolButton(tsColumns), "btnInsertColumn");
    btnInsertColumn->setText("+");
    btnInsertColumn->setToolTip("Insert Column");
    btnDeleteColumn = Named(new QToolButton(tsColumns), "btnDeleteColumn");
    btnDeleteColumn->setText("-");
    btnDeleteColumn->setToolTip("Delete Column");
    ColumnButtons->addWidget(btnInsertColumn);
    ColumnButtons->addWidget(btnDeleteColumn);
    ColumnButtons->addStretch();
    ColumnsLayout->addLayout(ColumnButtons);
    grdColumns = NewGrid(tsColumns, "grdColumns", ColumnTitles);
    // The type list starts empty because the types depend on the database; ConfigureFromCreator
    // fills it through SetItems.
    grdColumns->setItemDelegateForColumn(gcDataType, new TDesignPickListDelegate({}, grdColumns));
    grdColumns->setColumnWidth(gcName, 170);
    grdColumns->setColumnWidth(gcDataType, 170);
    ColumnsLayout->addWidget(grdColumns, 1);

    auto* IndexesLayout = new QVBoxLayout(tsIndexes);
    auto* IndexButtons = new QHBoxLayout;
    btnInsertIndex = Named(new QToolButton(tsIndexes), "btnInsertIndex");
    btnInsertIndex->setText("+");
    btnInsertIndex->setToolTip("Insert Column");
    btnDeleteIndex = Named(new QToolButton(tsIndexes), "btnDeleteIndex");
    btnDeleteIndex->setText("-");
    btnDeleteIndex->setToolTip("Delete Column");
    IndexButtons->addWidget(btnInsertIndex);
    IndexButtons->addWidget(btnDeleteIndex);
    IndexButtons->addStretch();
    IndexesLayout->addLayout(IndexButtons);
    grdIndexes = NewGrid(tsIndexes, "grdIndexes", IndexTitles);
    // The two kinds are the same texts that GridsToTableInfo puts into a table description, so
    // they are fixed here and do not come from the creator.
    grdIndexes->setItemDelegateForColumn(
        gcIndexType, new TDesignPickListDelegate({"UNIQUE", "NON_UNIQUE"}, grdIndexes));
    grdIndexes->setColumnWidth(gcIndexName, 170);
    grdIndexes->setColumnWidth(gcColumns, 250);
    IndexesLayout->addWidget(grdIndexes, 1);
    // Hidden columns still hold their items, so ReadGrids can return the identifiers that
    // WriteGrids stored although the user never sees them.
    if (HasIdentifiers) {
        grdColumns->setColumnHidden(gcColumnID, true);
        grdIndexes->setColumnHidden(gcIndexID, true);
    }
    Layout->addWidget(pnlDesign, 1);

    pnlSql = Named(new QWidget(this), "pnlSql");
    auto* SqlLayout = new QVBoxLayout(pnlSql);
    SqlLayout->setContentsMargins(0, 0, 0, 0);
    synSql = Named(new QPlainTextEdit(pnlSql), "synSql");
    synSql->setFont(QFont("Monospace"));
    SqlLayout->addWidget(synSql);
    pnlSql->hide();
    Layout->addWidget(pnlSql, 1);

    pnlButtons = Named(new QWidget(this), "pnlButtons");
    auto* Buttons = new QHBoxLayout(pnlButtons);
    Buttons->setContentsMargins(0, 0, 0, 0);
    cbbChangeView = Named(new QComboBox(pnlButtons), "cbbChangeView");
    // The order counts: ShowDesignView selects item 0 and ShowSqlView item 1.
    cbbChangeView->addItems({"View Form", "View SQL"});
    Buttons->addWidget(cbbChangeView);
    Buttons->addStretch();
    OKBtn = Named(new QPushButton("OK", pnlButtons), "OKBtn");
    CancelBtn = Named(new QPushButton("Cancel", pnlButtons), "CancelBtn");
    Buttons->addWidget(OKBtn);
    Buttons->addWidget(CancelBtn);
    Layout->addWidget(pnlButtons);
    ShowBothPages();

    connect(OKBtn, &QPushButton::clicked, this, Guarded([this] { OKBtnClick(); }));
    connect(CancelBtn, &QPushButton::clicked, this, Guarded([this] { CancelBtnClick(); }));
    // The activated signal comes only from a choice by the user. ShowDesignView and ShowSqlView
    // set the index in code, so they do not call this handler again; currentIndexChanged would.
    connect(cbbChangeView, &QComboBox::activated, this,
            Guarded([this](int) { cbbChangeViewChange(); }));
    connect(btnInsertColumn, &QToolButton::clicked, this,
            Guarded([this] { btnInsertColumnClick(); }));
    connect(btnDeleteColumn, &QToolButton::clicked, this,
            Guarded([this] { btnDeleteColumnClick(); }));
    connect(btnInsertIndex, &QToolButton::clicked, this,
            Guarded([this] { btnInsertIndexClick(); }));
    connect(btnDeleteIndex, &QToolButton::clicked, this,
            Guarded([this] { btnDeleteIndexClick(); }));
}

// --- Grids ---

static std::string CellText(const QTableWidget& Grid, int Row, int Column) {
    // item() is null for a cell that was never given an item; such a cell reads as empty text.
    const QTableWidgetItem* Item = Grid.item(Row, Column);
    return Item ? Item->text().toStdString() : std::string();
}

/// A check-box cell: "1" when ticked, "0" otherwise.
static std::string CheckText(const QTableWidget& Grid, int Row, int Column) {
    // A missing item counts as not ticked, and so does a partly checked one.
    const QTableWidgetItem* Item = Grid.item(Row, Column);
    return Item && Item->checkState() == Qt::Checked ? "1" : "0";
}

static void SetCell(QTableWidget& Grid, int Row, int Column, const std::string& Text) {
    // The grid owns the new item and deletes the one it replaces, so a cell may be set again at
    // any time, but a pointer to its old item must not be kept.
    Grid.setItem(Row, Column, new QTableWidgetItem(Q(Text)));
}

// Puts a fresh check-box item into the column grid, whichever grid the caller is working on. Only
// "1" ticks the box: the "-1" that marks true in a table description would show as unticked.
void TTableDesignForm::SetRowCheck(int Row, int Column, const std::string& Flag) {
    auto* Item = new QTableWidgetItem;
    // Clearing the editable flag keeps a text editor from opening over the box; the other default
    // flags, such as enabled and selectable, stay.
    Item->setFlags((Item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    Item->setCheckState(Flag == "1" ? Qt::Checked : Qt::Unchecked);
    grdColumns->setItem(Row, Column, Item);
}

// Copies the cells as they stand, untrimmed and in grid order, so element n is grid row n. Columns
// hidden by ConfigureFromCreator are read as well. Text in a cell editor that is still open is not
// in its item yet and is not seen.
TDesignGrids TTableDesignForm::ReadGrids() const {
    TDesignGrids Grids;
    for (int Row = 0; Row < grdColumns->rowCount(); ++Row) {
        TColumnRow Column;
        Column.Name = CellText(*grdColumns, Row, gcName);
        Column.DataType = CellText(*grdColumns, Row, gcDataType);
        Column.Default = CellText(*grdColumns, Row, gcDefault);
        Column.NotNull = CheckText(*grdColumns, Row, gcNotNull);
        Column.PrimaryKey = CheckText(*grdColumns, Row, gcPrimaryKey);
        Column.AutoIncrement = CheckText(*grdColumns, Row, gcAutoIncrement);
        // Without identifiers the grid has no such column, and the empty ColumnID reads like that
        // of an inserted row.
        if (FHasIdentifiers)
            Column.ColumnID = CellText(*grdColumns, Row, gcColumnID);
        Grids.Columns.push_back(std::move(Column));
    }
    for (int Row = 0; Row < grdIndexes->rowCount(); ++Row) {
        TIndexRow Index;
        Index.Name = CellText(*grdIndexes, Row, gcIndexName);
        Index.Columns = CellText(*grdIndexes, Row, gcColumns);
        Index.IndexType = CellText(*grdIndexes, Row, gcIndexType);
        if (FHasIdentifiers)
            Index.IndexID = CellText(*grdIndexes, Row, gcIndexID);
        Grids.Indexes.push_back(std::move(Index));
    }
    return Grids;
}

// Replaces the whole content of both grids; ReadGrids gives the same rows back, with each mark as
// "1" or "0".
void TTableDesignForm::WriteGrids(const TDesignGrids& Grids) {
    // Going through zero rows drops the old items, the selection and the current cell, so nothing
    // of the former content stays behind when the new one has as many rows.
    grdColumns->setRowCount(0);
    grdColumns->setRowCount(static_cast<int>(Grids.Columns.size()));
    for (int Row = 0; Row < static_cast<int>(Grids.Columns.size()); ++Row) {
        const TColumnRow& Column = Grids.Columns[static_cast<size_t>(Row)];
        SetCell(*grdColumns, Row, gcName, Column.Name);
        SetCell(*grdColumns, Row, gcDataType, Column.DataType);
        SetCell(*grdColumns, Row, gcDefault, Column.Default);
        SetRowCheck(Row, gcNotNull, Column.NotNull);
        SetRowCheck(Row, gcPrimaryKey, Column.PrimaryKey);
        SetRowCheck(Row, gcAutoIncrement, Column.AutoIncrement);
        if (FHasIdentifiers)
            SetCell(*grdColumns, Row, gcColumnID, Column.ColumnID);
    }
    grdIndexes->setRowCount(0);
    grdIndexes->setRowCount(static_cast<int>(Grids.Indexes.size()));
    for (int Row = 0; Row < static_cast<int>(Grids.Indexes.size()); ++Row) {
        const TIndexRow& Index = Grids.Indexes[static_cast<size_t>(Row)];
        SetCell(*grdIndexes, Row, gcIndexName, Index.Name);
        SetCell(*grdIndexes, Row, gcColumns, Index.Columns);
        SetCell(*grdIndexes, Row, gcIndexType, Index.IndexType);
        if (FHasIdentifiers)
            SetCell(*grdIndexes, Row, gcIndexID, Index.IndexID);
    }
}

// Only finds the row to delete and removes nothing. The result is -1 when there is no current cell
// or the grid is empty, so a caller must test it before using it as an index.
int TTableDesignForm::DeleteRowOf(QTableWidget& Grid) {
    int Row = Grid.currentRow();
    if (Row >= Grid.rowCount())
        Row = Grid.rowCount() - 1;
    return Row;
}

int TTableDesignForm::InsertRowBelowCursor(QTableWidget& Grid, bool Top) {
    int Cursor = Grid.currentRow();
    if (Cursor >= Grid.rowCount())
        Cursor = Grid.rowCount() - 1;
    // The whole condition before the question mark decides for row 0: Top, an empty grid or no
    // current cell. Otherwise the row goes below the cursor: with the cursor on row 1 of 3, the
    // new row is 2 and the old row 2 becomes 3.
    return InsertRowAt(Grid, Top || Grid.rowCount() == 0 || Cursor < 0 ? 0 : Cursor + 1);
}

int TTableDesignForm::InsertRowAt(QTableWidget& Grid, int Row) {
    Grid.insertRow(Row);
    // Every cell gets an empty item, the hidden identifier too; its empty text is what marks the
    // row as inserted and not loaded.
    for (int Column = 0; Column < Grid.columnCount(); ++Column)
        Grid.setItem(Row, Column, new QTableWidgetItem);
    // SetRowCheck writes to grdColumns, so the test keeps an insertion into the index grid from
    // changing cells of the other one. The check-box items replace the empty ones just set.
    if (&Grid == grdColumns)
        for (int Column : {gcNotNull, gcPrimaryKey, gcAutoIncrement})
            SetRowCheck(Row, Column, "0");
    return Row;
}

// --- Set-up ---

void TTableDesignForm::ConfigureFromCreator(const TTableCreator& Creator) {
    QStringList Types;
    for (const std::string& Type : Creator.FieldTypes())
        Types << Q(Type);
    // The cast holds because the constructor installed this delegate class for the column; another
    // class there would make it undefined behaviour.
    static_cast<TDesignPickListDelegate*>(grdColumns->itemDelegateForColumn(gcDataType))
        ->SetItems(Types);
    // Hiding leaves the cells and their values in place, so a mark or default already in a hidden
    // column is still returned by ReadGrids. The same goes for index rows when the tab is hidden.
    grdColumns->setColumnHidden(gcAutoIncrement, !Creator.SupportsAutoIncrement());
    grdColumns->setColumnHidden(gcDefault, !Creator.SupportsDefault());
    grdColumns->setColumnHidden(gcNotNull, !Creator.SupportsNotNull());
    pcTable->setTabVisible(pcTable->indexOf(tsIndexes), Creator.SupportsIndexes());
}

void TTableDesignForm::InitSchemas(TDBDictionary* Dictionary) {
    // A null dictionary is treated like a database without schemas: label and box are hidden and
    // the list is left as it is.
    const bool HasSchemas = Dictionary && Dictionary->SupportsSchema();
    lblSchema->setVisible(HasSchemas);
    cbbSchema->setVisible(HasSchemas);
    if (!HasSchemas)
        return;
    // Clearing first lets the method run again without listing the schemas twice. The selection
    // follows the filling, since SelectSchema can only find names that are already in the box.
    cbbSchema->clear();
    for (const std::string& Schema : Dictionary->GetSchemas())
        cbbSchema->addItem(Q(Schema));
    SelectSchema(Dictionary->SelectedSchema.empty() ? Dictionary->GetCurrentSchema()
                                                    : Dictionary->SelectedSchema);
}

// MatchFixedString alone ignores case; with the second flag "sales" does not select "SALES". For a
// name that is not listed findText gives -1, which leaves the box with no selection.
void TTableDesignForm::SelectSchema(const std::string& Schema) {
    cbbSchema->setCurrentIndex(
        cbbSchema->findText(Q(Schema), Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

// --- Views and checks ---

bool TTableDesignForm::ShowCheck(const TDesignCheck& Check) {
    // An empty message means the grids are valid, and the caller may go on. False means the
    // failure was shown and the focus moved to its place.
    if (Check.Message.empty())
        return true;
    GetPrompt().ShowMessage(Check.Message);
    switch (Check.Place) {
    case TDesignPlace::None:
        break;
    case TDesignPlace::TableName:
        edtTableName->setFocus();
        break;
    case TDesignPlace::Columns:
    case TDesignPlace::Indexes: {
        const bool Columns = Check.Place == TDesignPlace::Columns;
        QTableWidget* Grid = Columns ? grdColumns : grdIndexes;
        // The page comes to the front before its grid gets the focus, since a grid on a hidden
        // page cannot take it.
        pcTable->setCurrentWidget(Columns ? tsColumns : tsIndexes);
        Grid->setFocus();
        // The check counts from 1 and the grid from 0: Row 3, Column 2 selects cell (2, 1), the
        // data type of the third column row. Row 0 points at the grid as a whole and leaves the
        // current cell alone.
        if (Check.Row > 0)
            Grid->setCurrentCell(Check.Row - 1, Check.Column - 1);
        break;
    }
    }
    return false;
}

void TTableDesignForm::ShowDesignView() {
    cbbChangeView->setCurrentIndex(0);
    pnlSql->hide();
    pnlDesign->show();
}

void TTableDesignForm::ShowSqlView(const std::string& Sql) {
    // The text is replaced on each call, so the caller has to pass a script built from the current
    // grids.
    synSql->setPlainText(Q(Sql));
    cbbChangeView->setCurrentIndex(1);
    pnlDesign->hide();
    pnlSql->show();
}

void TTableDesignForm::ShowBothPages() {
    // Each page becomes current once, and the order leaves the dialog on the columns page.
    pcTable->setCurrentWidget(tsIndexes);
    pcTable->setCurrentWidget(tsColumns);
}
