// CREATE TABLE and CREATE INDEX texts from a table description, and the name rules of created
// tables.
#pragma once

#include "database/dialects/UDBHelper.h"
#include "support/UTextList.h"

#include <memory>
#include <string>
#include <vector>

class TSqlExecutor;
class TTableInfo;

/// Builds the statements that create one table: a CREATE TABLE with its primary-key constraint,
/// then one CREATE INDEX per index; makes names valid for the database, checks typed names, and
/// offers the lists that the create-table dialog shows. The rules shared by every database kind
/// live here; a kind's creator overrides the hooks (types, limits, letter case, dialect).
///
/// A concrete creator's constructor calls Initialize() once, after which the lists are filled.
class TTableCreator {
public:
    virtual ~TTableCreator();
    TTableCreator(const TTableCreator&) = delete;
    TTableCreator& operator=(const TTableCreator&) = delete;

    // --- Building ---

    /// The description to build from; not owned. BuildSql writes the not-null lines of key
    /// columns back into it.
    void SetTableInfo(TTableInfo* TableInfo) { FTableInfo = TableInfo; }
    /// Whether indexes get the names given (the default), or, where index names are per schema,
    /// names after the table: "_<table>" added to a name that does not start with it (for the
    /// indexes of a table copied from another, whose names are taken).
    void SetIndexNamesAsGiven(bool AsGiven) { FIndexNamesAsGiven = AsGiven; }
    TTableInfo* GetTableInfo() const { return FTableInfo; }
    /// Builds the create statement and the index statements from the description:
    /// 1. key columns become not-null in the description;
    /// 2. columns get unique names within the column-name limit ("_2", "_3"... on a clash), and the
    ///    CREATE TABLE text lists them with type, default, not-null and identity clauses, then the
    ///    constraint "pk_<table>" when there are key columns;
    /// 3. each index gets its CREATE INDEX text (see SetIndexNamesAsGiven), except one over
    ///    exactly the key's columns, which the key's own index covers.
    /// Raises EKestrova when no description is set.
    void BuildSql();
    /// The create statement ended by ";", then each index statement after CR LF, ended by ";" (no
    /// ";" is added to a text that already ends with one).
    std::string GetSql() const;
    /// The CREATE TABLE text built last, without ";".
    const std::string& GetCreateSql() const { return FCreateSql; }
    /// The CREATE INDEX texts built last, one per entry, without ";".
    const TTextList& GetIndexSqls() const { return FIndexSqls; }
    /// The column names the statement built last gives the table, in column order.
    const TTextList& GetBuiltColumnNames() const { return FUniqueNames; }
    /// The executor that Execute uses; not owned.
    virtual void SetSqlExecutor(TSqlExecutor* Executor);
    TSqlExecutor* GetSqlExecutor() const { return FSqlExecutor; }
    /// BeforeExecute, the executor's Execute on the whole text, AfterExecute; the executor's
    /// result. The executor's errors pass through; without an executor raises EKestrova.
    bool Execute(const std::string& Sql);

    // --- Names ---

    /// The name trimmed; quotes and brackets, then "(", ")", "'", "#", "$" removed; blanks, tabs,
    /// "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>" and the full-width parentheses
    /// replaced by "_" (entry by entry, in that order); cut to GetMaxTableNameLength characters;
    /// NormalizeName.
    std::string GetValidTableName(const std::string& Name) const;
    /// As GetValidTableName, with the path simplification of nested-source names before the
    /// replacements ("orders.order.id" -> "order.id", "user-info.information.x" ->
    /// "user.information.x") and the GetMaxFieldNameLength limit.
    std::string GetValidFieldName(const std::string& Name) const;
    /// "Table Name length can not > <limit>." for a name longer than the limit; else "Table Name
    /// can not contain char \" <chars> \"." listing each of "(", ")", "'", "#", "$" and then each
    /// of the separators that the name holds, each followed by a blank; else empty.
    [[nodiscard]] std::string CheckTableName(const std::string& Name) const;
    /// As CheckTableName with "Field Name" and the column-name limit.
    [[nodiscard]] std::string CheckFieldName(const std::string& Name) const;
    /// As CheckTableName with "Index Name" and the column-name limit.
    [[nodiscard]] std::string CheckIndexName(const std::string& Name) const;

    // --- Kind facts (overridden per kind) ---

    /// The dialect's QualifyName of the description's schema and table name.
    virtual std::string GetQualifiedTableName() const;
    /// The type as written in the column line (base: unchanged).
    virtual std::string MapColumnType(const std::string& Type) const;
    /// The column line with a blank and the dialect's identity clause, when that is not empty.
    virtual std::string AddIdentityClause(const std::string& ColumnLine) const;
    /// Text after the closing parenthesis of CREATE TABLE (base: empty).
    virtual std::string GetTableOptions() const;
    /// Whether index names are per table (base: true) or per schema.
    virtual bool IndexNamesPerTable() const;
    /// Characters allowed in a table name (base: 255).
    virtual int GetMaxTableNameLength() const;
    /// Characters allowed in column, index and constraint names (base: 255).
    virtual int GetMaxFieldNameLength() const;
    /// The most columns a table of the kind may have; 0 when the kind sets no limit it knows of.
    virtual int GetMaxColumnCount() const;
    /// The name in the kind's letter case (base: unchanged).
    virtual std::string NormalizeName(const std::string& Name) const;
    /// Whether the dialog offers auto-increment columns (false).
    virtual bool SupportsAutoIncrement() const;
    /// Whether the dialog offers defaults, not-null flags and indexes (true).
    virtual bool SupportsDefault() const;
    virtual bool SupportsNotNull() const;
    virtual bool SupportsIndexes() const;

    // --- Lists for the dialogs ---

    /// The data types of the dialog's pick list.
    const TTextList& FieldTypes() const { return FFieldTypes; }
    /// Whole-table type choices: the kind's default type and its long-text type, in lower case.
    const TTextList& FieldTypeModes() const { return FFieldTypeModes; }
    /// Types that cannot be part of a primary key (look them up ignoring case).
    const TTextList& LobTypes() const { return FLobTypes; }
    /// The type of a column that has none: the [DBImport] DefaultFieldType setting when it is set,
    /// else the kind's own default.
    const std::string& DefaultFieldType() const { return FDefaultFieldType; }
    /// The creator's dialect.
    const TDBHelper& GetDBHelper() const { return *FDBHelper; }

protected:
    TTableCreator();
    /// Fills the lists in their order: GetFieldTypes, GetLobTypes, CreateDBHelper, the field-type
    /// modes; then the DefaultFieldType setting replaces the default type when it is set.
    void Initialize();

    /// Empty hooks around Execute.
    virtual void BeforeExecute();
    virtual void AfterExecute();
    /// Makes the kind's dialect into FDBHelper.
    virtual void CreateDBHelper() = 0;
    /// Fills FFieldTypes and sets FDefaultFieldType.
    virtual void GetFieldTypes() = 0;
    /// Fills FLobTypes.
    virtual void GetLobTypes() = 0;

    std::unique_ptr<TDBHelper> FDBHelper;
    TTextList FFieldTypes;
    TTextList FFieldTypeModes;
    TTextList FLobTypes;
    std::string FDefaultFieldType;

private:
    std::string CheckName(const std::string& Name, const std::string& Subject, int Limit) const;
    std::string CleanName(const std::string& Name, bool IsFieldName) const;
    void MarkKeyColumnsNotNull();
    void BuildUniqueNames();
    void BuildCreateSql();
    void BuildIndexSqls();
    std::string UniqueColumnName(const std::string& Name) const;
    std::string SafeName(const std::string& Name) const;

    /// The text built last.
    std::string FCreateSql;
    TTextList FIndexSqls;
    /// Characters removed from names: quotes and brackets, then these.
    std::vector<std::string> FRemovedCharsA;
    std::vector<std::string> FRemovedCharsB;
    /// Separators turned into "_", in this order.
    std::vector<std::string> FUnderscoreCharsC;
    std::vector<std::string> FUnderscoreCharsD;
    /// Not owned.
    TTableInfo* FTableInfo = nullptr;
    /// Not owned.
    TSqlExecutor* FSqlExecutor = nullptr;
    /// Column names as they go into the statement, in FieldNames order.
    TTextList FUniqueNames;
    bool FIndexNamesAsGiven = true;
};
