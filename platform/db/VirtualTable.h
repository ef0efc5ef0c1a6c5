// An in-memory table: field definitions, appended rows, reading, emptying and copying from a data
// set.
#pragma once

#include "platform/db/DataSet.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

/// Rows held in memory. Define the fields, Open, then Append / set values / Post for each row.
/// Values are texts (NULL when never set); nothing is cut to a field's Size. Close discards the
/// rows.
class VirtualTable : public DataSet {
public:
    VirtualTable();
    ~VirtualTable() override;

    /// Adds a field; only while closed (throws EDatabaseError when open).
    void AddField(std::string Name, TFieldType Type, int Size = 0);
    void ClearFields();

    /// Opens an empty table; throws EDatabaseError when it has no fields.
    void Open() override;
    void Close() override;
    bool Active() const override { return Active_; }

    /// Starts a new row (every value NULL) that becomes the current row until Post or Cancel.
    void Append();
    void SetFieldValue(int Column, std::string_view Text);
    /// SetFieldValue that takes the text over instead of copying it (Text is left empty).
    void TakeFieldValue(int Column, std::string& Text);
    void SetFieldValue(std::string_view Name, std::string_view Text);
    void SetFieldNull(int Column);
    /// Stores the appended row at the end of the table; it stays the current row.
    void Post();
    /// Drops the appended row.
    void Cancel();
    /// Append, one value per field in order (missing ones NULL), Post.
    void AppendRecord(const std::vector<std::optional<std::string>>& Values);
    /// Removes every row; the table stays open.
    void Empty();
    /// Takes Source's fields (when CopyFields, or when this table has none) and all its rows from
    /// its first row; the table is opened and its old rows are dropped. Source is opened when
    /// closed.
    void CopyFrom(DataSet& Source, bool CopyFields = true);

    bool Eof() const override;
    void First() override;
    void Next() override;
    int64_t RecNo() const override;
    int64_t RecordCount() override { return static_cast<int64_t>(Rows_.size()); }

    bool ValueIsNull(int Column) const override;
    std::string ValueText(int Column) const override;

    // --- For VirtualQuery ---
    /// Distinct for every table object ever made in the process.
    uint64_t Identity() const { return Identity_; }
    /// Changes whenever rows change other than by appending, or the fields change.
    uint64_t Version() const { return Version_; }
    int64_t StoredRows() const { return static_cast<int64_t>(Rows_.size()); }
    const std::optional<std::string>& Cell(int64_t Row, int Column) const {
        return Rows_[static_cast<size_t>(Row)][static_cast<size_t>(Column)];
    }

private:
    using Row = std::vector<std::optional<std::string>>;
    void CheckOpen() const;
    Row& EditRow();
    const Row& CurrentRow() const;

    std::vector<FieldDef> PendingDefs_;
    std::vector<Row> Rows_;
    Row Appending_;
    bool Inserting_ = false;
    bool Active_ = false;
    size_t Current_ = 0;
    uint64_t Identity_;
    uint64_t Version_ = 0;
};

} // namespace db
