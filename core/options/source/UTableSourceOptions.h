// Source options of a table (or view) of the logged-on source database.
#pragma once

#include "core/options/source/USourceOptions.h"
#include "core/options/source/USourceSchemaOptions.h"
#include "core/options/source/USourceTableOptions.h"

#include <memory>
#include <string>
#include <vector>

class TDBReader;
class TDBTableStruct;
class TSqlDialect;

/// A table of the registered source database, read through a statement that selects the chosen
/// columns. The schema and the table are kept in models of their own.
///
/// Older unload sessions (section "Unload") without SelectedColumnNames give the selection in
/// SelectedFields, or in UnloadFields: names joined by ",", each possibly in double quotation
/// marks.
class TTableSourceOptions : public TSourceOptions {
public:
    TTableSourceOptions();
    ~TTableSourceOptions() override;

    /// The schema and the show-views flag (owned).
    const std::unique_ptr<TSourceSchemaOptions> SchemaOptions;
    /// The table name (owned).
    const std::unique_ptr<TSourceTableOptions> TableOptions;

    /// The base keys, then the schema keys, then the table key.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The same keys back, and the older unload selections (see the class comment).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Schema, table, then the base comparison.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The base description, the field types and the database types of the columns.
    std::string GetDescription() const override;
    /// A table structure of the source database.
    std::unique_ptr<TTableStruct> CreateTableStruct() const override;
    /// The record source itself: its statement selects the columns; a decorator only where a
    /// destination column takes none of them (BindColumnsByName).
    TDataReader* DataReader() override;
    /// A new record source of the source database.
    void CreateDataReader() override;
    /// Source kind "Table", schema, table and GetSelectSql; ItemName and DataSetName := the table.
    void ConfigDataReader() override;
    /// As ConfigDataReader, with "select * from " and the table, so every column is sampled.
    void PrepareDataReader() override;
    /// The columns of the table from the catalogue, with the selected names.
    void UpdateTableStruct() override;
    /// SelectedColumnNames when not empty, else the base rule.
    std::vector<std::string> GetSelectedColumnNames() const override;
    /// A selection given only by names (older sessions) is first turned into indexes.
    void CheckSelectedColumns() override;
    /// The base binding; a new order is put into the statement, which alone orders the values, and
    /// a place no column takes is left empty by a decorator.
    bool BindColumnsByName(const std::vector<std::string>& Dest) override;
    /// "DB: ", the connection caption, ", Table: " and [schema "."] table, both trimmed.
    std::string ColumnSettingsText() const override {
        return "the table SourceSchema and SourceTable name";
    }
    std::string GetSourceName() const override;
    /// The trimmed table name.
    std::string GetItemShortName() const override;
    /// SetTableName.
    void SetItem(const std::string& Name) override;

    /// "select ", the quoted selected column names joined by ",", " from " and the qualified table;
    /// a place no column takes is not selected.
    std::string GetSelectSql();

    const std::string& GetSchema() const { return SchemaOptions->SourceSchema; }
    /// The schema of both the schema and the table model.
    void SetSchema(const std::string& Schema);
    bool GetShowViews() const { return SchemaOptions->ShowViews; }
    void SetShowViews(bool Value);
    const std::string& GetTableName() const { return TableOptions->SourceTable; }
    /// The table, ItemName and DataSetName.
    void SetTableName(const std::string& Name);
    /// The kind of the registered source database; empty while none is registered.
    std::string GetSourceDBType() const;

protected:
    TDBReader& DBReader();
    TDBTableStruct& DBTableStruct() const;
    /// The SQL dialect of the source database kind, made on first use.
    const TSqlDialect& DBHelper();

private:
    /// The quoted, schema-qualified table name.
    std::string QualifiedTableName();

    TDBReader* FDBReader = nullptr;
    std::unique_ptr<TSqlDialect> FDBHelper;
    /// The bound places over the statement's columns, "-1" for a place no column takes; the
    /// decorator holds them by reference.
    std::vector<std::string> FPlaces;
    std::unique_ptr<TPartColumnDataReader> FPlaceReader;
};

/// The names of an older unload field list: cut at every "," outside double quotation marks,
/// each name trimmed and freed of one enclosing pair of double quotation marks.
std::vector<std::string> SplitOlderFieldList(const std::string& Text);
