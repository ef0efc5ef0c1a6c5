// The ODBC SQL dialect: the base texts, with defaults and no table changes.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of ODBC data sources; scripts only. Stateless. ODBC has no upsert statement.
class TODBCDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    bool SupportsStringToDate() const override;
    /// "boolean" and "bit": the value bare when it is a number or true/false; else a quoted
    /// literal.
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    bool CanAlterTable() const override;
};
