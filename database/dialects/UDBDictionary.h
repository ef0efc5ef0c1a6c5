// The catalogue of the database behind one connection: schemas, tables, views, columns, keys and
// indexes, and the texts of the drop-table and select-all statements.
#pragma once

#include "tables/UDBTableStruct.h"
#include "support/UTextList.h"

#include <memory>
#include <string>
#include <vector>

class TDBHelper;
class TTableInfo;
namespace db {
class Connection;
} // namespace db

/// The base dictionary: the connection, the schema chosen in the schema tree, the dialect of the
/// connection's provider, and the generic readers over the data-access layer's metadata. Every
/// list and table description it returns belongs to the caller.
///
/// It is also the catalogue that table structures of its side read (TDBStructDictionary).
class TDBDictionary : public TDBStructDictionary {
public:
    TDBDictionary();
    ~TDBDictionary() override;
    TDBDictionary(const TDBDictionary&) = delete;
    TDBDictionary& operator=(const TDBDictionary&) = delete;

    /// The schema chosen in the main window's schema tree; empty until then.
    std::string SelectedSchema;

    /// Keeps the connection (not owned) and makes the dialect of its provider name.
    void SetConnection(db::Connection* Connection);
    db::Connection* GetConnection() const { return FConnection; }
    /// The dialect; null when the provider has none.
    const TDBHelper* GetDBHelper() const { return FDBHelper.get(); }

    // --- Generic readers (metadata "Columns", "Indexes", "IndexColumns") ---

    /// Adds the columns of the table to Info: names, types, not-null flags and defaults.
    virtual void GetColumns(const std::string& Schema, const std::string& Table, TTableInfo& Info);
    /// Adds the indexes of the table to Info: kinds, then column lists.
    virtual void GetIndexes(const std::string& Schema, const std::string& Table, TTableInfo& Info);
    /// Adds the primary key; nothing here.
    virtual void GetPrimaryKeys(const std::string& Schema, const std::string& Table,
                                TTableInfo& Info);
    /// The name as the catalogue stores it (unchanged here).
    virtual std::string NormalizeObjectName(const std::string& Name) const;

    // --- Catalogue questions ---

    virtual std::string GetConnectionCaption() const = 0;
    virtual TTextList GetSchemas() = 0;
    virtual std::string GetCurrentSchema() = 0;
    virtual TTextList GetTables(const std::string& Schema) = 0;
    virtual TTextList GetViews(const std::string& Schema) = 0;
    /// "column=type" in column order (generic reader here).
    TTextList GetDBFieldTypes(const std::string& Schema, const std::string& TableName) override;
    /// The program's count of statements sent (db::StatementsSent).
    std::optional<uint64_t> StatementsSent() const override;
    /// Columns, indexes and primary key of the table (generic readers here).
    virtual std::unique_ptr<TTableInfo> GetTableInfo(const std::string& Schema,
                                                     const std::string& Table);
    /// Column name -> text encoding; nothing here.
    virtual void GetColumnEncodings(const std::string& Schema, const std::string& Table,
                                    TTextList& Encodings);
    /// Columns that alone carry a unique index (generic index reader).
    virtual TTextList GetUniqueKeys(const std::string& Schema, const std::string& Table);
    /// "drop table " + the dialect's qualified name.
    virtual std::string GetDropTableSql(const std::string& Schema, const std::string& Table);

    /// False for the providers "access", "sqlite" and "dbf" (any case); true otherwise.
    bool SupportsSchema() const;
    /// "select * from " + the dialect's qualified name.
    std::string GetSelectAllSql(const std::string& Schema, const std::string& TableName) override;

    // --- What table structures read ---

    /// GetColumnEncodings.
    void FetchColumnEncodings(const std::string& Schema, const std::string& TableName,
                              TTextList& Encodings) override;
    /// Opens the query fetching one row and gives its result columns.
    std::vector<TResultColumn> OpenQueryColumns(const std::string& Sql) override;

protected:
    /// The connection; raises EKestrova when none is set.
    db::Connection& Connection() const;
    /// The dialect; raises EKestrova when the provider has none.
    const TDBHelper& DBHelper() const;

private:
    db::Connection* FConnection = nullptr;
    std::unique_ptr<TDBHelper> FDBHelper;
};

/// The default clean-up of a catalogue default text: the text between the first "(" and the next
/// ")" when it begins with "(", then de-quoted when it begins with "'".
std::string CleanCatalogueDefault(const std::string& Default);
