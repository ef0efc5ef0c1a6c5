// The ODBC SQL dialect: the base texts, with defaults and no table changes.
#include "database/dialects/UODBCDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "tables/UFieldInfo.h"

// Answers for ODBC sources where they differ from the base dialect: no string-to-date function, no
// table changes, and defaults quoted unless a boolean or bit column has a bare value, so bit with
// 1 gives " DEFAULT 1 ".
std::string TODBCDBHelper::ClassName() const {
    return "TODBCDBHelper";
}

bool TODBCDBHelper::SupportsStringToDate() const {
    return false;
}

std::string TODBCDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    const std::string& Type = Field.DataType;
    const std::string& Value = Field.DefaultValue;
    if ((Type == "boolean" || Type == "bit") && dbtext::IsBareDefault(Value))
        return " DEFAULT " + Value + " ";
    return " DEFAULT '" + EscapeString(Value) + "' ";
}

bool TODBCDBHelper::CanAlterTable() const {
    return false;
}
