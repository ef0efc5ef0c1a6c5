// The result grid's model: the rows of a data set of the database layer, read forward a page at a
// time as the view scrolls, and kept here so that the view can go back to any row.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>

#include "platform/base/FieldType.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace db {
class Connection;
class DataSet;
} // namespace db

/// A table model over an open data set (not owned). The data set is only read forward: Attach takes
/// the first page, fetchMore the next one, each page FetchPageRows rows. Values are copied out of
/// the data set, so the data set may read with UniDirectional and hold no rows of its own.
///
/// Qt::DisplayRole gives the grid's text (a binary large object reads "(BLOB)", long text its first
/// line); RawValueRole gives the whole value (QByteArray: the bytes of binary fields, UTF-8 text of
/// the others), or an invalid QVariant for NULL.
class TSqlResultModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int FetchPageRows = 50;
    static constexpr int RawValueRole = Qt::UserRole + 1;
    /// Texts longer than this are cut in the grid (the cell viewers show them whole).
    static constexpr int DisplayTextLimit = 200;

    /// A value of a row as read: NULL, or its text (the bytes of a binary value).
    struct TCell {
        bool Null = true;
        std::string Value;
    };

    explicit TSqlResultModel(QObject* Parent = nullptr);

    /// Takes the data set's columns and its first page; a closed data set (or null) empties the
    /// model. An error of reading the first page passes on.
    void Attach(db::DataSet* Source);
    /// Forgets the data set and every row.
    void Detach();
    db::DataSet* GetDataSet() const { return FSource; }

    int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    bool canFetchMore(const QModelIndex& Parent) const override;
    /// Reads the next page. A read error ends the reading (no further page is offered), is kept
    /// in GetFetchError and reported by FetchFailed, since no exception may leave the view's call.
    void fetchMore(const QModelIndex& Parent) override;

    /// Reads pages until Rows rows are here or the data set ends.
    void FetchUpTo(int64_t Rows);
    /// Whether every row of the data set has been read.
    bool AllFetched() const { return FAtEnd; }
    const std::string& GetFetchError() const { return FFetchError; }

    // --- Fields, for the cell viewers ---
    const std::string& FieldName(int Column) const { return FColumns[Column].Name; }
    TFieldType FieldType(int Column) const { return FColumns[Column].Type; }
    /// The column of that name (ignoring case); -1 when there is none.
    int FindColumn(const std::string& Name) const;
    bool IsNull(int Row, int Column) const;
    /// The whole value: bytes of a binary field, text of the others; empty for NULL.
    const std::string& Value(int Row, int Column) const;

    // --- Cached updates ---
    // A result of one table can be edited in the grid. Edited rows are kept with the values they
    // were read with until ApplyUpdates writes them.

    /// The table the rows come from (as written in the query); empty makes the model read-only.
    /// Takes effect for the rows attached from now on.
    void SetUpdateTable(const std::string& Table) { FUpdateTable = Table; }
    const std::string& GetUpdateTable() const { return FUpdateTable; }
    bool IsEditable() const { return !FUpdateTable.empty(); }
    /// Whether the column's values can be edited: an editable model and no binary value.
    bool IsColumnEditable(int Column) const;
    /// Edits a cell (Qt::EditRole, text; an empty text is NULL); emits RowEdited.
    bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
    bool HasPendingUpdates() const { return !FOriginals.empty(); }

    // --- A new row and the removal of a row ---

    /// Puts an empty row (every value NULL) before Row (at the end for rowCount()) and gives its
    /// index; its values are edited like any other row's, but it is written only by PostInsert.
    /// -1 when the model is read-only or another new row is waiting.
    int InsertRow(int Row);
    /// The new row waiting for PostInsert; -1 when there is none.
    int GetInsertedRow() const { return FInsertedRow; }
    /// Writes the new row (its non-NULL values; every editable column as NULL when all are) in one
    /// transaction. Empty when it was written (the row is then an ordinary row, read back as the
    /// database stored it; GetStoredDifferences tells each typed value stored otherwise), else the
    /// reason; the row then stays new.
    std::string PostInsert(db::Connection& Connection);
    /// Removes the new row without writing it.
    void CancelInsert();
    /// Deletes the row from the table, found by the values it was read with, in one transaction;
    /// a row that no other row matches is removed from the model too. Empty when it was deleted,
    /// else the reason (the row then stays). The new row is only removed.
    std::string DeleteRow(db::Connection& Connection, int Row);

    // --- Display formats of numbers ---

    /// Gives the numeric columns their display formats (NumericDisplayFormat): "#0" for small,
    /// normal, word and auto-increment integers, "#0." and 14 "#" for floating-point numbers,
    /// "#0." and one "#" per decimal for BCD numbers; other columns show their values as read.
    /// Attach and Detach take them off again.
    void SetNumericDisplayFormats();
    /// The display format of the column; empty when it has none.
    const std::string& DisplayFormat(int Column) const;
    /// Writes every edited row in one transaction: an UPDATE of the changed columns that finds the
    /// row by the values it was read with (long texts and binary values left out). A row that
    /// fails, or that no longer holds those values, is reported as "Row <n>: <reason>"; when any
    /// row fails the whole transaction is rolled back and the edits stay pending. An empty list
    /// means every row was written (and committed, unless the caller's transaction was open).
    /// A written row is read back and shows what the database stored (a number rounded to its
    /// column's scale, say); GetStoredDifferences then tells each value stored otherwise than
    /// typed.
    std::vector<std::string> ApplyUpdates(db::Connection& Connection);
    /// What the last ApplyUpdates or PostInsert found stored otherwise than typed, one line each:
    /// "Row <n>, <column>: stored <value>, typed <value>", or that a row could not be read back.
    const std::vector<std::string>& GetStoredDifferences() const { return FStoredDifferences; }
    /// The last ApplyUpdates found a row changed or deleted in the database since it was read.
    bool FoundRowChangedSinceRead() const { return FRowChangedSinceRead; }
    /// The text Copy puts on the clipboard: the whole value as read (every character of a text,
    /// every digit of a number), binary values (BLOB, RAW) as upper-case hexadecimal text, two
    /// digits a byte; empty for NULL.
    QString CopyText(const QModelIndex& Index) const;
    /// Puts the edited rows back to the values they were read with.
    void CancelUpdates();

signals:
    /// A page was read (after the rows were inserted).
    void PageFetched();
    /// A cell of the row was edited.
    void RowEdited(int Row);
    /// Reading a page failed; no further page is read (the text is GetFetchError's).
    void FetchFailed(const QString& Error);

private:
    struct TColumn {
        std::string Name;
        TFieldType Type = TFieldType::ftString;
        bool Binary = false;
        /// Decimals of the number (the scale of a declared one, the size of a BCD field).
        int Decimals = 0;
        /// The display format; empty shows the value as read.
        std::string Format;
        /// An interval in Oracle's text (FieldDef::Interval).
        bool Interval = false;
    };
    /// The expression of parameter Param holding Cell's value for column Column: an interval's
    /// text through to_dsinterval or to_yminterval, else the parameter itself.
    std::string BindOf(size_t Column, const std::string& Param, const TCell& Cell) const;
    /// Reads up to FetchPageRows rows into Rows; the end of the data set sets FAtEnd.
    void ReadPage(std::vector<std::vector<TCell>>& Rows);
    void AppendRows(std::vector<std::vector<TCell>>&& Rows);
    void EndReset();
    /// " WHERE " and the conditions that find the row by its cells as read (long texts and
    /// binary values left out); their parameters "o<column>" are added to Values.
    std::string WhereOf(const std::vector<TCell>& Original,
                        std::vector<std::pair<std::string, const TCell*>>& Values,
                        const std::vector<bool>& Skip = {}) const;
    /// The cells of the data set's current row.
    std::vector<TCell> ReadCells(db::DataSet& Source) const;
    /// The rows of the update table that the condition finds (at most Limit + 1 of them).
    std::vector<std::vector<TCell>>
    ReadRows(db::Connection& Connection, const std::string& Where,
             const std::vector<std::pair<std::string, const TCell*>>& Values, size_t Limit) const;
    /// Whether a stored value reads as the typed one (numbers by value, dates by their fields).
    bool IsStoredAsTyped(const TColumn& Column, const TCell& Stored, const TCell& Typed) const;
    /// The model's rows from Row on moved one place down (Shift 1) or up (Shift -1) in the list
    /// of edited rows.
    void ShiftOriginals(int Row, int Shift);

    db::DataSet* FSource = nullptr;
    std::vector<TColumn> FColumns;
    std::vector<std::vector<TCell>> FRows;
    std::string FUpdateTable;
    /// The cells of each edited row as they were read.
    std::map<int, std::vector<TCell>> FOriginals;
    int FInsertedRow = -1;
    bool FAtEnd = true;
    /// A reset or an insertion is being reported.
    bool FResetting = false;
    std::string FFetchError;
    std::vector<std::string> FStoredDifferences;
    bool FRowChangedSinceRead = false;
};

/// Whether values of the field type are shown as "(BLOB)" and read as bytes.
bool IsBinaryFieldType(TFieldType Type);

/// A number's text in a display format "#0" or "#0." followed by "#"s: rounded half away from zero
/// to at most that many decimals, without trailing zeros or a lone decimal point, without
/// thousands separators. The value's own digits are used, so no digit is lost to a binary
/// fraction. A text that is no number, and any other format, leave the text as it is.
std::string FormatNumberText(const std::string& Value, const std::string& Format);

/// The grid's text of a date and time: only the date when the time is midnight (as a date shows),
/// else the value as read.
std::string DateTimeDisplayText(const std::string& Value);
