// SQL over in-memory tables and other data sets, run by SQLite's in-memory engine.
#pragma once

#include "platform/db/DataSet.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

/// A query whose tables are data sets registered under names ("source data sets"), in SQLite's SQL.
/// At each Open the sources are loaded into a private in-memory SQLite database: an unchanged
/// VirtualTable is not loaded again, and rows appended since the last Open are added alone.
/// Errors of the SQL engine raise EDatabaseError with the engine's message.
class VirtualQuery : public DataSet {
public:
    VirtualQuery();
    ~VirtualQuery() override;

    /// Registers Source (not owned) as the table Name, replacing a source of that name (names
    /// compare ignoring case).
    void AddSourceDataSet(DataSet& Source, const std::string& Name);
    void RemoveSourceDataSet(const std::string& Name);
    void ClearSourceDataSets();
    size_t SourceCount() const { return Sources_.size(); }

    void SetSQL(std::string_view Sql);
    const std::string& SQL() const { return Sql_; }
    /// Binds the text to the statement's parameter Number (1-based, "?" or "?N" in the SQL) at the
    /// next Open; a change closes an open query. Values are never pasted into the SQL text.
    void SetParamText(int Number, std::string_view Text);
    /// Forgets every bound value (unbound parameters are NULL).
    void ClearParams();

    void Open() override;
    void Close() override;
    bool Active() const override { return Statement_ != nullptr; }
    bool Eof() const override { return AtEof_; }
    /// Runs the statement again from its first row.
    void First() override;
    void Next() override;
    int64_t RecNo() const override { return AtEof_ ? 0 : Row_; }
    /// Counts the statement's rows (runs it once more).
    int64_t RecordCount() override;

    bool ValueIsNull(int Column) const override;
    std::string ValueText(int Column) const override;
    std::string ValueBytes(int Column) const override;

private:
    struct Source;
    struct Loaded;

    sqlite3* Database();
    void Exec(const std::string& Sql);
    [[noreturn]] void Fail(const std::string& What);
    void Synchronize();
    void Load(const Source& Item, Loaded& State);
    void Step();
    void BindParams(sqlite3_stmt* Statement);

    sqlite3* Db_ = nullptr;
    std::vector<std::unique_ptr<Source>> Sources_;
    std::vector<std::unique_ptr<Loaded>> Loaded_;
    std::string Sql_;
    std::vector<std::optional<std::string>> Params_;
    sqlite3_stmt* Statement_ = nullptr;
    bool AtEof_ = true;
    int64_t Row_ = 0;
};

} // namespace db
