// The result grid's model.
#include "ui/USqlResultModel.h"

#include "platform/db/DataSet.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/text/TextBasics.h"
#include "support/UStrUtils.h"
#include "tables/UTableInfo.h"

#include <QRegularExpression>

// Presents a data set as an editable table that is read page by page. Attach takes the columns and
// the first page; after that views pull pages through canFetchMore and fetchMore, or callers
// through FetchUpTo, and both end in ReadPage and AppendRows. Edits change FRows at once, while
// FOriginals keeps each edited row as it was read, keyed by row index. ApplyUpdates turns those
// pairs into UPDATE statements and CancelUpdates copies the originals back. Row indexes stay valid
// as keys because rows are only appended until Attach or Detach clears everything.
bool IsBinaryFieldType(TFieldType Type) {
    return IsBinaryLobFieldType(Type) || Type == TFieldType::ftBytes;
}

TSqlResultModel::TSqlResultModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TSqlResultModel::Attach(db::DataSet* Source) {
    // The first page comes with the reset, so that views see the columns and rows at once.
    beginResetModel();
    // A null or closed data set gives an empty model rather than an error.
    FSource = Source && Source->Active() ? Source : nullptr;
    FColumns.clear();
    FRows.clear();
    FOriginals.clear();
    FFetchError.clear();
    // Set before anything can raise, so a failure while reading the columns leaves no further page
    // to ask for.
    FAtEnd = true;
    try {
        if (FSource) {
            for (const db::FieldDef& Def : FSource->FieldDefs())
                FColumns.push_back({Def.Name, Def.DataType, IsBinaryFieldType(Def.DataType)});
            FAtEnd = FSource->Eof();
            if (!FAtEnd)
                ReadPage(FRows);
        }
    } catch (const EKestrova&) {
        // The reset must be ended before the exception leaves, or the views would wait for its
        // end. Rows read before the failure stay in the model.
        FAtEnd = true;
        EndReset();
        throw;
    }
    EndReset();
    emit PageFetched();
}

void TSqlResultModel::EndReset() {
    // Views (and the model tester) look at the model while a reset or an insertion is reported; a
    // page read then would start an insertion inside it.
    FResetting = true;
    endResetModel();
    FResetting = false;
}

void TSqlResultModel::Detach() {
    beginResetModel();
    // The model holds a bare pointer to the data set, so detach before the data set is destroyed.
    // Pending edits are dropped too.
    FSource = nullptr;
    FColumns.clear();
    FRows.clear();
    FOriginals.clear();
    FAtEnd = true;
    FFetchError.clear();
    EndReset();
}

void TSqlResultModel::ReadPage(std::vector<std::vector<TCell>>& Rows) {
    const int Columns = static_cast<int>(FColumns.size());
    // The data set stands on the first row not read yet.
    while (static_cast<int>(Rows.size()) < FetchPageRows && !FSource->Eof()) {
        std::vector<TCell> Row(static_cast<size_t>(Columns));
        for (int Column = 0; Column < Columns; ++Column) {
            db::Field& Item = FSource->Fields(Column);
            TCell& Cell = Row[static_cast<size_t>(Column)];
            Cell.Null = Item.IsNull();
            if (!Cell.Null)
                Cell.Value =
                    FColumns[static_cast<size_t>(Column)].Binary ? Item.AsBytes() : Item.AsString();
        }
        Rows.push_back(std::move(Row));
        FSource->Next();
    }
    // Checked again after the loop, so a page that ends exactly on the last row marks the end now
    // and the view does not ask for an empty page.
    if (FSource->Eof())
        FAtEnd = true;
}

void TSqlResultModel::AppendRows(std::vector<std::vector<TCell>>&& Rows) {
    if (!Rows.empty()) {
        const int First = static_cast<int>(FRows.size());
        // No page is read while the insertion is reported (FResetting covers both).
        FResetting = true;
        // The last index is inclusive: with 100 rows held and 50 new ones the range is 100 to 149.
        beginInsertRows(QModelIndex(), First, First + static_cast<int>(Rows.size()) - 1);
        for (auto& Row : Rows)
            FRows.push_back(std::move(Row));
        endInsertRows();
        FResetting = false;
    }
    // Sent even when the page brought no rows, so listeners learn that the fetch is over.
    emit PageFetched();
}

int TSqlResultModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TSqlResultModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

/// The grid's text of a value: the first line, cut at DisplayTextLimit characters.
static QString GridText(const std::string& Value) {
    // A value of two lines, "ab" and "cd", is shown as "ab..."; the dots are added after the cut,
    // so the result can be three characters longer than the limit.
    QString Text = QString::fromStdString(Value);
    const qsizetype LineEnd = Text.indexOf(QRegularExpression("[\r\n]"));
    bool Cut = LineEnd >= 0;
    if (Cut)
        Text.truncate(LineEnd);
    if (Text.size() > TSqlResultModel::DisplayTextLimit) {
        Text.truncate(TSqlResultModel::DisplayTextLimit);
        Cut = true;
    }
    return Cut ? Text + "..." : Text;
}

QVariant TSqlResultModel::data(const QModelIndex& Index, int Role) const {
    if (!Index.isValid() || Index.row() >= rowCount() || Index.column() >= columnCount())
        return QVariant();
    const TColumn& Column = FColumns[static_cast<size_t>(Index.column())];
    const TCell& Cell =
        FRows[static_cast<size_t>(Index.row())][static_cast<size_t>(Index.column())];
    switch (Role) {
    case Qt::DisplayRole:
        if (Cell.Null)
            return QVariant();
        // This test must stay ahead of the Binary one: ftBytes is binary as well and would
        // otherwise show as "(BLOB)" instead of its hex digits.
        if (Column.Type == TFieldType::ftVarBytes || Column.Type == TFieldType::ftBytes)
            return GridText(StrToHex(Cell.Value));
        if (Column.Binary)
            return QStringLiteral("(BLOB)");
        return GridText(Cell.Value);
    case Qt::EditRole:
        if (Column.Binary || Cell.Null)
            return QString();
        return QString::fromStdString(Cell.Value);
    case Qt::TextAlignmentRole:
        if (IsNumericFieldType(Column.Type))
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    case RawValueRole:
        if (Cell.Null)
            return QVariant();
        // The whole value, uncut; passing the size keeps zero bytes inside it. NULL gives an
        // invalid variant above, so it differs from an empty value.
        return QByteArray(Cell.Value.data(), static_cast<qsizetype>(Cell.Value.size()));
    default:
        return QVariant();
    }
}

QVariant TSqlResultModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Role != Qt::DisplayRole || Section < 0)
        return QVariant();
    if (Orientation == Qt::Horizontal)
        return Section < columnCount() ? QString::fromStdString(FColumns[Section].Name)
                                       : QVariant();
    // Row headings count from 1, as do the row numbers in the messages of ApplyUpdates.
    return Section < rowCount() ? QVariant(Section + 1) : QVariant();
}

Qt::ItemFlags TSqlResultModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    const Qt::ItemFlags Flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    return IsColumnEditable(Index.column()) ? Flags | Qt::ItemIsEditable : Flags;
}

// --- Cached updates ------------------------------------------------------------------------------

bool TSqlResultModel::IsColumnEditable(int Column) const {
    return IsEditable() && Column >= 0 && Column < columnCount() &&
           !FColumns[static_cast<size_t>(Column)].Binary;
}

bool TSqlResultModel::setData(const QModelIndex& Index, const QVariant& Value, int Role) {
    if (Role != Qt::EditRole || !Index.isValid() || Index.row() >= rowCount() ||
        !IsColumnEditable(Index.column()))
        return false;
    std::vector<TCell>& Row = FRows[static_cast<size_t>(Index.row())];
    TCell& Cell = Row[static_cast<size_t>(Index.column())];
    const std::string Text = Value.toString().toStdString();
    // Oracle keeps no empty text: an empty value is NULL.
    if ((Text.empty() && Cell.Null) || (!Cell.Null && Cell.Value == Text))
        return false;
    // try_emplace copies the row only on its first edit: after A becomes B and then C, the
    // original is still A. It must run before the cell is changed, because it copies the row as it
    // stands.
    FOriginals.try_emplace(Index.row(), Row);
    Cell.Null = Text.empty();
    Cell.Value = Text;
    emit dataChanged(Index, Index);
    emit RowEdited(Index.row());
    return true;
}

/// A name as it stands in the database's catalogue, quoted.
static std::string QuotedName(const std::string& Name) {
    // A quote inside the name is doubled, so A"B becomes "A""B".
    std::string Text = "\"";
    for (const char Ch : Name)
        Text += Ch == '"' ? std::string("\"\"") : std::string(1, Ch);
    return Text + "\"";
}

std::vector<std::string> TSqlResultModel::ApplyUpdates(db::Connection& Connection) {
    // Each edited row gets its own UPDATE, which sets the changed columns and finds the row by the
    // values it was read with. A failed row does not stop the loop, so the result lists the
    // problems of all edited rows, and an empty result means success.
    std::vector<std::string> Failures;
    if (FOriginals.empty())
        return Failures;
    // Asked before StartTransaction, since afterwards the answer would no longer tell whose
    // transaction it is. A transaction the caller had open is neither committed nor rolled back
    // here.
    const bool OwnTransaction = !Connection.InTransaction();
    Connection.StartTransaction();
    for (const auto& [Row, Original] : FOriginals) {
        const std::vector<TCell>& Current = FRows[static_cast<size_t>(Row)];
        std::string Set;
        std::string Where;
        // The pointers lead into FRows and FOriginals, so neither may change before the statement
        // has run.
        std::vector<std::pair<std::string, const TCell*>> Values;
        for (size_t Column = 0; Column < FColumns.size(); ++Column) {
            const TColumn& Item = FColumns[Column];
            const std::string Name = QuotedName(Item.Name);
            if (Current[Column].Null != Original[Column].Null ||
                Current[Column].Value != Original[Column].Value) {
                // Parameters are named by column position, n for new and o for old values, so odd
                // column names cannot upset them. For columns ID and NAME with NAME edited, the
                // text is SET "NAME" = :n1 WHERE "ID" = :o0 AND "NAME" = :o1.
                const std::string Param = "n" + std::to_string(Column);
                Set += (Set.empty() ? "" : ", ") + Name + " = :" + Param;
                Values.emplace_back(Param, &Current[Column]);
            }
            // Long texts and binary values cannot be compared by the server.
            if (Item.Binary || IsTextLobFieldType(Item.Type))
                continue;
            Where += Where.empty() ? " WHERE " : " AND ";
            // In SQL a comparison with NULL is never true, so a NULL original needs IS NULL and
            // takes no parameter.
            if (Original[Column].Null) {
                Where += Name + " IS NULL";
            } else {
                const std::string Param = "o" + std::to_string(Column);
                Where += Name + " = :" + Param;
                Values.emplace_back(Param, &Original[Column]);
            }
        }
        const std::string RowText = "Row " + std::to_string(Row + 1) + ": ";
        // A row edited back to its original values is still in FOriginals but has nothing to set.
        if (Set.empty())
            continue;
        try {
            db::Query Update(&Connection);
            Update.SetSQL("UPDATE " + FUpdateTable + " SET " + Set + Where);
            for (const auto& [Param, Cell] : Values) {
                if (Cell->Null)
                    Update.ParamByName(Param).Clear();
                else
                    Update.ParamByName(Param).SetAsString(Cell->Value);
            }
            Update.Execute();
            // Exactly one row must match. None means that the old values are no longer there;
            // several mean that the compared columns do not single out the row.
            if (Update.RowsAffected() != 1)
                Failures.push_back(RowText +
                                   (Update.RowsAffected() == 0
                                        ? "the row was changed or deleted in the "
                                          "database since it was read."
                                        : "its values are not unique in " + FUpdateTable + "; " +
                                              std::to_string(Update.RowsAffected()) +
                                              " rows would change."));
        } catch (const db::EDatabaseError& Error) {
            Failures.push_back(RowText + Error.what());
        }
    }
    // FOriginals is kept on failure, so the edits stay pending and can be corrected and applied
    // again, or cancelled.
    if (!Failures.empty()) {
        if (OwnTransaction)
            Connection.Rollback();
        return Failures;
    }
    if (OwnTransaction)
        Connection.Commit();
    // The current cells now count as the stored ones, and the next edit of a row takes a fresh
    // original from them.
    FOriginals.clear();
    return Failures;
}

void TSqlResultModel::CancelUpdates() {
    for (auto& [Row, Original] : FOriginals) {
        FRows[static_cast<size_t>(Row)] = Original;
        // The whole row is reported, since the original may differ in several columns.
        emit dataChanged(index(Row, 0), index(Row, columnCount() - 1));
    }
    FOriginals.clear();
}

bool TSqlResultModel::canFetchMore(const QModelIndex& Parent) const {
    // FResetting keeps a view from starting a page while a reset or insertion is still being
    // reported.
    return !Parent.isValid() && FSource != nullptr && !FAtEnd && !FResetting;
}

void TSqlResultModel::fetchMore(const QModelIndex& Parent) {
    if (!canFetchMore(Parent))
        return;
    std::vector<std::vector<TCell>> Rows;
    try {
        // ReadPage fills Rows in place, so the rows completed before an exception are still there
        // for AppendRows.
        ReadPage(Rows);
    } catch (const EKestrova& Error) {
        // The view asked; nobody above it could take the exception. Keep what was read.
        FFetchError = Error.what();
        FAtEnd = true;
    }
    AppendRows(std::move(Rows));
    // Reported after the rows are in, so a listener already sees what could be read.
    if (!FFetchError.empty())
        emit FetchFailed(QString::fromStdString(FFetchError));
}

void TSqlResultModel::FetchUpTo(int64_t Rows) {
    // Whole pages are read, so the model may end up with more rows than asked for, or fewer when
    // the source ends first. Unlike in fetchMore, an exception goes on to the caller.
    while (rowCount() < Rows && canFetchMore(QModelIndex())) {
        std::vector<std::vector<TCell>> Page;
        ReadPage(Page);
        AppendRows(std::move(Page));
    }
}

int TSqlResultModel::FindColumn(const std::string& Name) const {
    // With duplicate column names the first one wins.
    for (size_t Column = 0; Column < FColumns.size(); ++Column)
        if (SameAsciiText(FColumns[Column].Name, Name))
            return static_cast<int>(Column);
    return -1;
}

bool TSqlResultModel::IsNull(int Row, int Column) const {
    // Covers only the rows fetched so far; at() raises std::out_of_range for an index beyond them.
    return FRows.at(static_cast<size_t>(Row)).at(static_cast<size_t>(Column)).Null;
}

const std::string& TSqlResultModel::Value(int Row, int Column) const {
    // Gives a reference into the model, so copy the text if it must outlive an edit or a reset.
    // Ask IsNull to recognise NULL.
    return FRows.at(static_cast<size_t>(Row)).at(static_cast<size_t>(Column)).Value;
}
