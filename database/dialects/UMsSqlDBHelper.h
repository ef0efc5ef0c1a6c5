// The SQL Server dialect (also Azure SQL): bracketed names, TOP limits, convert() parameters and
// sp_rename texts.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of SQL Server and Azure SQL; scripts only. Stateless.
class TMsSqlDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    /// The name in brackets, a "]" inside doubled; a name already bracketed stays as it is.
    std::string QuoteName(const std::string& Name) const override;
    /// 100.
    int GetCommitCount() const override;
    /// "if not exists (select 1 from Q where key) insert ... else update ... where key"; the
    /// update sets every column, the key included.
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override;
    /// "convert(<type>,:<name>)".
    std::string GetParamExpr(const std::string& ParamName,
                             const std::string& DBType) const override;
    /// "convert(<type>,:<name>)".
    std::string GetLobParamExpr(const std::string& ParamName,
                                const std::string& DBType) const override;
    bool SupportsStringToDate() const override;
    /// "select top n" and the text after the first "select" (exact case).
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// "NVARCHAR(MAX)".
    std::string GetTextLobTypeName() const override;
    /// "IDENTITY".
    std::string GetIdentityClause() const override;
    /// " DEFAULT '<d>' ".
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    /// "sp_rename <old>, <new>;".
    std::string GetRenameTableSql(const std::string& OldName,
                                  const std::string& NewName) const override;
    /// "EXEC sp_rename '<table>.<old>', '<new>', 'COLUMN';".
    std::string GetRenameColumnSql(const std::string& Table, const std::string& OldName,
                                   const std::string& NewName) const override;
    /// "ALTER TABLE <table> ALTER COLUMN <name> <type> NOT NULL|NULL;".
    std::string GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                  const TFieldInfo& NewField) const override;
    bool CanChangeDefault() const override;
    bool CanChangeKey() const override;
    /// "DROP INDEX <table>.<index>;".
    std::string GetDropIndexSql(const std::string& Table,
                                const std::string& IndexName) const override;
};
