// The result grid's model: the rows of a data set of the database layer, read forward a page at a
// time as the view scrolls, and kept here so that the view can go back to any row.
#pragma once

#include <QAbstractTableModel>
#include <QByteArray>

#include "platform/base/FieldType.h"

#include <cstdint>
#include <map>
#include <string>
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
    /// Writes every edited row in one transaction: an UPDATE of the changed columns that finds the
    /// row by the values it was read with (long texts and binary values left out). A row that
    /// fails, or that no longer holds those values, is reported as "Row <n>: <reason>"; when any
    /// row fails the whole transaction is rolled back and the edits stay pending. An empty list
    /// means every row was written (and committed, unless the caller's transaction was open).
    std::vector<std::string> ApplyUpdates(db::Connection& Connection);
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
    };
    struct TCell {
        bool Null = true;
        std::string Value;
    };

    /// Reads up to FetchPageRows rows into Rows; the end of the data set sets FAtEnd.
    void ReadPage(std::vector<std::vector<TCell>>& Rows);
    void AppendRows(std::vector<std::vector<TCell>>&& Rows);
    void EndReset();

    db::DataSet* FSource = nullptr;
    std::vector<TColumn> FColumns;
    std::vector<std::vector<TCell>> FRows;
    std::string FUpdateTable;
    /// The cells of each edited row as they were read.
    std::map<int, std::vector<TCell>> FOriginals;
    bool FAtEnd = true;
    /// A reset or an insertion is being reported.
    bool FResetting = false;
    std::string FFetchError;
};

/// Whether values of the field type are shown as "(BLOB)" and read as bytes.
bool IsBinaryFieldType(TFieldType Type);
