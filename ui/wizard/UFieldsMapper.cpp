// Column map grids of the destination pages.
#include "ui/wizard/UFieldsMapper.h"

#include "ui/base/UControlHelpers.h"
#include "ui/base/UPromptService.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UColumnMapRebuild.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/session/UConvertSession.h"
#include "tables/UDateFormatMatcher.h"
#include "tables/UTableStruct.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace {

// Turns the source and destination options of a task into a column map grid and back, and checks
// the map before it is used. What a column is (ticks, or text with a pick list) sits on its header
// item under the two roles below, so cell reads and writes ask the header first. A page therefore
// marks its check columns before filling the grid. Filling goes from the options through SetCell,
// storing goes through GetCell; both rely on the destination's fields lying in the same order as
// the source's selected columns. Replacing a header item drops its marks.
constexpr int CheckRole = Qt::UserRole + 1;
constexpr int PickListRole = Qt::UserRole + 2;

/// Edits the cells of a column with a pick list through a combo box of its items.
class TFieldPickListDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The list is looked up when editing starts, so a later SetPickList takes effect at the next
    // edit. It is found through the delegate's parent, which has to be the grid; with another
    // parent, or a column without a list, the cell gets the plain text editor.
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override {
        const auto* Grid = qobject_cast<const QTableWidget*>(this->parent());
        const std::vector<std::string> Items =
            Grid ? GetPickList(*Grid, Index.column()) : std::vector<std::string>{};
        if (Items.empty())
            return QStyledItemDelegate::createEditor(Parent, Option, Index);
        auto* Box = new QComboBox(Parent);
        // A format that is the start of a listed one (dd/mm/yyyy hh24:mi) stays as typed.
        KeepTypedText(*Box);
        for (const std::string& Item : Items)
            Box->addItem(QString::fromStdString(Item));
        return Box;
    }
    void setEditorData(QWidget* Editor, const QModelIndex& Index) const override {
        if (auto* Box = qobject_cast<QComboBox*>(Editor)) {
            // Adding items to the empty box made the first one current, so the cell's own text is
            // put in its place.
            Box->setCurrentText(Index.data(Qt::EditRole).toString());
            return;
        }
        QStyledItemDelegate::setEditorData(Editor, Index);
    }
    void setModelData(QWidget* Editor, QAbstractItemModel* Model,
                      const QModelIndex& Index) const override {
        if (auto* Box = qobject_cast<QComboBox*>(Editor)) {
            // Takes the text shown and not an item index, so a typed format that is not in the
            // list reaches the cell too.
            Model->setData(Index, Box->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(Editor, Model, Index);
    }
};

// A heading may have no item yet, and the marks need one to live on. The table owns the item once
// it is set; the column must already exist, since the table keeps header items just for columns it
// has.
QTableWidgetItem& HeaderOf(QTableWidget& Grid, int Column) {
    QTableWidgetItem* Header = Grid.horizontalHeaderItem(Column);
    if (!Header) {
        Header = new QTableWidgetItem;
        Grid.setHorizontalHeaderItem(Column, Header);
    }
    return *Header;
}

// A new row of a QTableWidget has no items, so they are made on first use. The row and column must
// lie inside the grid's current size.
QTableWidgetItem& ItemOf(QTableWidget& Grid, int Row, int Column) {
    QTableWidgetItem* Item = Grid.item(Row, Column);
    if (!Item) {
        Item = new QTableWidgetItem;
        Grid.setItem(Row, Column, Item);
    }
    return *Item;
}

// One delegate serves the whole grid and is installed once, however many columns get a list. The
// grid is its parent for two reasons: setItemDelegate does not take ownership, and createEditor
// finds the grid through that parent.
void EnsureDelegate(QTableWidget& Grid) {
    if (!dynamic_cast<TFieldPickListDelegate*>(Grid.itemDelegate()))
        Grid.setItemDelegate(new TFieldPickListDelegate(&Grid));
}

} // namespace

// Mark the column before its cells are filled: a cell written earlier holds its "1" as text
// without a check state, and GetCell would then read it as "0".
void SetCheckColumn(QTableWidget& Grid, int Column) {
    HeaderOf(Grid, Column).setData(CheckRole, true);
}

// A column without a header item, or with one that was not marked, counts as a text column.
bool IsCheckColumn(const QTableWidget& Grid, int Column) {
    const QTableWidgetItem* Header = Grid.horizontalHeaderItem(Column);
    return Header && Header->data(CheckRole).toBool();
}

// Replaces the former list of the column. An empty list gives the column back its plain editor, as
// createEditor falls back when it finds no items.
void SetPickList(QTableWidget& Grid, int Column, const std::vector<std::string>& Items) {
    EnsureDelegate(Grid);
    QStringList List;
    for (const std::string& Item : Items)
        List << QString::fromStdString(Item);
    HeaderOf(Grid, Column).setData(PickListRole, List);
}

std::vector<std::string> GetPickList(const QTableWidget& Grid, int Column) {
    std::vector<std::string> Items;
    if (const QTableWidgetItem* Header = Grid.horizontalHeaderItem(Column))
        for (const QString& Item : Header->data(PickListRole).toStringList())
            Items.push_back(Item.toStdString());
    return Items;
}

// A cell without an item reads as "0" in a check column and as empty text elsewhere, so callers
// need not make items first.
std::string GetCell(const QTableWidget& Grid, int Row, int Column) {
    const QTableWidgetItem* Item = Grid.item(Row, Column);
    if (IsCheckColumn(Grid, Column))
        return Item && Item->checkState() == Qt::Checked ? "1" : "0";
    return Item ? Item->text().toStdString() : std::string();
}

void SetCell(QTableWidget& Grid, int Row, int Column, const std::string& Text) {
    QTableWidgetItem& Item = ItemOf(Grid, Row, Column);
    if (IsCheckColumn(Grid, Column)) {
        // The edit flag goes because a double click would otherwise open a text editor beside the
        // tick.
        Item.setFlags((Item.flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        Item.setCheckState(Text == "1" ? Qt::Checked : Qt::Unchecked);
        return;
    }
    Item.setText(QString::fromStdString(Text));
}

// Takes away just the edit flag, so a tick in a check column can still be changed by the user. A
// later SetCell on a text cell changes its text and leaves it read-only.
void SetCellReadOnly(QTableWidget& Grid, int Row, int Column) {
    QTableWidgetItem& Item = ItemOf(Grid, Row, Column);
    Item.setFlags(Item.flags() & ~Qt::ItemIsEditable);
}

void SetMapGridDateFormats(QTableWidget& Grid, TDestOptions& Dest, int DateCol) {
    TDateFormatMatcher* Matcher = Dest.GetDateFormatMatcher();
    const std::vector<std::string> Formats =
        Matcher ? Matcher->GetFormatList() : std::vector<std::string>{};
    // No matcher and a matcher with an empty list are handled alike. Hiding leaves the cells in
    // place, so GetCell and StoreMapGrid still read the date column.
    if (Formats.empty()) {
        Grid.setColumnHidden(DateCol, true);
        return;
    }
    // Shown again explicitly, as an earlier call for a destination without formats may have hidden
    // it.
    Grid.setColumnHidden(DateCol, false);
    SetPickList(Grid, DateCol, Formats);
}

/// The date formats and one row per source column; gives the column names.
static std::vector<std::string> PrepareMapGrid(QTableWidget& Grid, TSourceOptions& Source,
                                               TDestOptions& Dest, const TMapGridColumns& Cols) {
    SetMapGridDateFormats(Grid, Dest, Cols.Date);
    std::vector<std::string> Names = Source.GetColumnNames();
    // Rows that remain keep their old items when the count changes, so the fill functions write
    // the map cells of every row anew.
    Grid.setRowCount(static_cast<int>(Names.size()));
    return Names;
}

/// A row of the map as a new task has it: the column included under its own name, its date format
/// matched from the sample and its kind of number noted.
static void FillNewTaskMapRow(QTableWidget& Grid, int Row, const std::string& Name,
                              TSourceOptions& Source, TDateFormatMatcher* Matcher,
                              const TMapGridColumns& Cols) {
    SetCell(Grid, Row, Cols.Include, "1");
    SetCell(Grid, Row, Cols.Source, Name);
    SetCell(Grid, Row, Cols.Dest, Name);
    // Row is also the source column's index in the sample rows, which holds because the grid has
    // one row per source column in source order. Without a matcher the format stays empty.
    SetCell(Grid, Row, Cols.Date,
            Matcher ? Matcher->MatchColumnFormat(Name, Row, Source.GetSampleRows()) : "");
    if (Cols.Numeric >= 0)
        SetCell(Grid, Row, Cols.Numeric, IsNumericColumn(Source.GetSampleRows(), Row) ? "1" : "0");
}

// Ignores the selection and the fields held by the options: whatever the grid showed before is
// overwritten with the defaults of a new task.
void FillMapGridBySource(QTableWidget& Grid, TConvertSession& Session,
                         const TMapGridColumns& Cols) {
    TSourceOptions& Source = Session.GetSourceSetOptions().GetSourceOptions();
    TDestOptions& Dest = Session.GetDestSetOptions().GetDestOptions();
    const std::vector<std::string> Names = PrepareMapGrid(Grid, Source, Dest, Cols);
    TDateFormatMatcher* Matcher = Dest.GetDateFormatMatcher();
    for (size_t Index = 0; Index < Names.size(); ++Index)
        FillNewTaskMapRow(Grid, static_cast<int>(Index), Names[Index], Source, Matcher, Cols);
}

void FillMapGridByOptions(QTableWidget& Grid, TConvertSession& Session,
                          const TMapGridColumns& Cols) {
    TSourceOptions& Source = Session.GetSourceSetOptions().GetSourceOptions();
    TDestOptions& Dest = Session.GetDestSetOptions().GetDestOptions();
    // A query changed since its map was saved gives other columns: the map is made again for
    // them, a column of the same name keeping its settings, the others matched as a new task's.
    const TColumnMapRebuild Rebuild = RebuildStaleColumnMap(Source, Dest);
    // Names without numbers (a hand-written session) pick their columns as the run picks them;
    // the sample's read leaves them unresolved when they name every column in its own place.
    if (!Rebuild.Rebuilt && Source.Columns.empty() && !Source.SelectedColumnNames.empty() &&
        Source.HasHeader())
        Source.SelectColumnsByName();
    TDateFormatMatcher* Matcher = Dest.GetDateFormatMatcher();
    const std::vector<std::string> Names = PrepareMapGrid(Grid, Source, Dest, Cols);
    // A session selecting no column (a hand-written one without Columns) runs every column, its
    // fields by their places or else by the columns' names.
    const bool NoneSelected = Source.Columns.empty() && Source.SelectedColumnNames.empty();
    for (size_t Index = 0; Index < Names.size(); ++Index) {
        const int Row = static_cast<int>(Index);
        // Rows marked as kept go on to the normal path below and take their settings from the
        // options. The size test keeps a shorter Kept list from being read past its end.
        if (Rebuild.Rebuilt && Index < Rebuild.Kept.size() && !Rebuild.Kept[Index]) {
            FillNewTaskMapRow(Grid, Row, Names[Index], Source, Matcher, Cols);
            continue;
        }
        // These values stand for a column that is not selected: unticked, without a field name or
        // format.
        std::string Include = "0";
        std::string Field;
        std::string Format;
        std::string Numeric = "0";
        SetCell(Grid, Row, Cols.Source, Names[Index]);
        if (Source.IsColumnSelected(Row)) {
            Include = "1";
            // Row counts source columns, Position counts selected ones, and the fields follow the
            // latter. With columns 1 and 3 selected in that order, row 3 has position 1 and shows
            // field 1. A selected column beyond the last field stays ticked with an empty name,
            // which CheckColumnMapGrid refuses.
            const int Position = Source.IndexOfSelectedColumn(Row);
            if (Position < Dest.GetFieldCount()) {
                Field = Dest.GetFieldName(Position);
                Format = Dest.GetFieldFormat(Position);
                Numeric = Dest.IsFieldMarked(Position) ? "1" : "0";
            }
        } else if (IsFileNameColumn(Source, Names[Index])) {
            Include = "1";
            Field = Dest.GetFieldName(Row);
        } else if (NoneSelected) {
            Include = "1";
            Field = Names[Index];
            // With three columns and two fields, rows 0 and 1 take the names of fields 0 and 1,
            // while row 2 keeps its column's name.
            if (Row < Dest.GetFieldCount()) {
                Field = Dest.GetFieldName(Row);
                Format = Dest.GetFieldFormat(Row);
                Numeric = Dest.IsFieldMarked(Row) ? "1" : "0";
            }
        }
        SetCell(Grid, Row, Cols.Include, Include);
        SetCell(Grid, Row, Cols.Dest, Field);
        SetCell(Grid, Row, Cols.Date, Format);
        if (Cols.Numeric >= 0)
            SetCell(Grid, Row, Cols.Numeric, Numeric);
    }
}

// The name alone is not enough: the source must be a file source with the option switched on, so a
// database column called FileName is treated like its neighbours. Letter case counts.
bool IsFileNameColumn(const TSourceOptions& Source, const std::string& Name) {
    const auto* File = dynamic_cast<const TFileSourceOptions*>(&Source);
    return File && File->FileNameAsColumn && Name == "FileName";
}

void StoreMapGrid(const QTableWidget& Grid, TSourceOptions& Source, TDestOptions& Dest,
                  const TMapGridColumns& Cols, int NullIfCol) {
    Source.MapColumns = true;
    // Both lists are emptied together and then grow in step, so field n belongs to selected column
    // n. With rows 0 and 2 ticked, row 2 becomes the second selected column and gets the second
    // field. Storing twice does not double the entries.
    Source.ClearSelectedColumns();
    Dest.ClearFields();
    for (int Row = 0; Row < Grid.rowCount(); ++Row) {
        // The texts of an unticked row are not stored, so a name typed there is gone from the
        // options.
        if (GetCell(Grid, Row, Cols.Include) != "1")
            continue;
        Source.AddSelectedColumn(Row, GetCell(Grid, Row, Cols.Source));
        TDestItemInfo Field;
        Field.FieldName = GetCell(Grid, Row, Cols.Dest);
        Field.DateFormat = GetCell(Grid, Row, Cols.Date);
        if (NullIfCol >= 0)
            Field.NullIf = GetCell(Grid, Row, NullIfCol);
        Dest.AddField(Field);
    }
    // Called after the loop, so the destination sees the complete field list and not a partly
    // built one.
    Dest.AfterLoad();
}

// Goes through SetCell, so the column has to be marked as a check column; a text column would get
// the text "1".
void CheckAllGridRows(QTableWidget& Grid, int Column) {
    for (int Row = 0; Row < Grid.rowCount(); ++Row)
        SetCell(Grid, Row, Column, "1");
}

void UncheckAllGridRows(QTableWidget& Grid, int Column) {
    for (int Row = 0; Row < Grid.rowCount(); ++Row)
        SetCell(Grid, Row, Column, "0");
}

bool CheckColumnMapGrid(QTableWidget& Grid, int IncludeCol, int DestCol) {
    // Returns false so that a failed check can report and leave in one statement. A row of -1
    // means the message concerns no single row: the grid gets the focus, but its selection stays.
    auto Fail = [&Grid](const std::string& Text, int Row) {
        GetPrompt().ShowMessage(Text);
        SafeSetFocus(&Grid);
        if (Row >= 0) {
            Grid.setCurrentCell(Row, 0);
            Grid.selectRow(Row);
        }
        return false;
    };
    std::vector<int> Chosen;
    for (int Row = 0; Row < Grid.rowCount(); ++Row) {
        // IncludeCol must be a check column: there GetCell gives "0" or "1", so this test picks
        // the same rows as the one in StoreMapGrid.
        if (GetCell(Grid, Row, IncludeCol) == "0")
            continue;
        if (GetCell(Grid, Row, DestCol).empty())
            return Fail("please config column #" + std::to_string(Row + 1), Row);
        Chosen.push_back(Row);
    }
    if (Chosen.empty())
        return Fail("please select columns.", -1);
    // Compares the ticked rows alone, so an unticked row may repeat a name. If rows 0 and 2 are
    // both named ID, the first hit is A = 0 and B = 2: the message names column #3 and column #1,
    // and the later row is selected.
    for (const int A : Chosen)
        for (const int B : Chosen)
            if (A != B && GetCell(Grid, A, DestCol) == GetCell(Grid, B, DestCol))
                return Fail("column #" + std::to_string(B + 1) + " should not same as column #" +
                                std::to_string(A + 1) + " please change it.",
                            B);
    return true;
}
