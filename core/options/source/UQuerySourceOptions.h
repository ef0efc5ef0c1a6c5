// Source options of a query on the logged-on source database ("Query To File").
#pragma once

#include "core/options/source/USourceOptions.h"
#include "core/options/source/USourceQueryOptions.h"

#include <memory>
#include <string>

class TDBReader;
class TDBTableStruct;

/// A query written by the user, read through a database record source of the registered source
/// database. The item is called "Records".
class TQuerySourceOptions : public TSourceOptions {
public:
    TQuerySourceOptions();
    ~TQuerySourceOptions() override;

    /// The query text (owned).
    const std::unique_ptr<TSourceQueryOptions> QueryOptions;

    /// The base keys, then Sql.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The query texts, then the base comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The query's checks, then the source checks.
    [[nodiscard]] std::string Validate() const override;
    /// The base description, then the field types of the result columns.
    std::string GetDescription() const override;
    /// Refuses an empty query (key Sql) before the destination is touched.
    void BeforePrepareConvert() override;
    /// A table structure of the source database.
    std::unique_ptr<TTableStruct> CreateTableStruct() const override;
    /// A new record source of the source database.
    void CreateDataReader() override;
    /// Source kind "Query" and the statement (GetStatement).
    void ConfigDataReader() override;
    /// The result columns as the server describes the statement, which it does not run.
    void DescribeColumnsUnread() override;
    /// The result columns of the statement with their field types; the selected columns as the
    /// structure's selected names.
    void UpdateTableStruct() override;
    /// The query when it has at most 84 characters, else its first 80 and " ...".
    std::string ColumnSettingsText() const override { return "the query of the key Sql"; }
    /// The query's text names its columns: a map made for another text is made again.
    bool RebuildsStaleSelection() const override { return true; }
    std::string GetSourceName() const override;
    /// "Records".
    std::string GetItemShortName() const override;

    const std::string& GetQuery() const { return QueryOptions->Sql; }
    void SetQuery(const std::string& Sql) { QueryOptions->Sql = Sql; }
    /// What reaches the database: the query trimmed at both ends, without one final ";".
    std::string GetStatement() const;

protected:
    TDBReader& DBReader();
    TDBTableStruct& DBTableStruct() const;

private:
    TDBReader* FDBReader = nullptr;
};
