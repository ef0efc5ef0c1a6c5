// The Access SQL dialect: bracketed names, TOP limits, Memo texts and AUTOINCREMENT columns.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of Access databases; scripts only. Stateless. Access has no upsert statement.
class TAccessDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    /// The name in brackets, a "]" inside doubled; a name already bracketed stays as it is.
    std::string QuoteName(const std::string& Name) const override;
    /// False: dates are written as plain literals.
    bool SupportsStringToDate() const override;
    /// "select top n" and the text after the first "select" (exact case).
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// "Memo".
    std::string GetTextLobTypeName() const override;
    /// "AUTOINCREMENT".
    std::string GetIdentityClause() const override;
    /// As the base, except that an auto-increment column is its quoted name and "AUTOINCREMENT"
    /// alone, whether or not it is the primary key.
    std::string GetColumnDefinition(const TFieldInfo& Field) const override;
    bool CanRenameTable() const override;
    bool CanRenameColumn() const override;
    bool CanChangeNullable() const override;
    bool CanChangeKey() const override;
    /// "DROP INDEX <index> ON <table>;".
    std::string GetDropIndexSql(const std::string& Table,
                                const std::string& IndexName) const override;
};
