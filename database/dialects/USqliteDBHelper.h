// The SQLite SQL dialect: bracketed names without schema, INSERT OR REPLACE upserts and LIMIT.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of SQLite; scripts only. Stateless.
class TSqliteDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    /// The name in brackets, a "]" inside doubled; a name already bracketed stays as it is.
    std::string QuoteName(const std::string& Name) const override;
    /// QuoteName of the trimmed table; the schema is ignored.
    std::string QualifyName(const std::string& Schema, const std::string& Table) const override;
    /// "INSERT OR REPLACE INTO Q (cols)" CR LF "VALUES (values)".
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override;
    bool SupportsStringToDate() const override;
    /// The statement followed by " limit n".
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// "PRIMARY KEY AUTOINCREMENT".
    std::string GetIdentityClause() const override;
    /// " DEFAULT '<d>' ".
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    bool CanDropColumn() const override;
    bool CanAlterColumn() const override;
};
