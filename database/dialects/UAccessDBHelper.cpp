// The Access SQL dialect: bracketed names, TOP limits, Memo texts and AUTOINCREMENT columns.
#include "database/dialects/UAccessDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "tables/UFieldInfo.h"

// Overrides the points where Access SQL departs from the base dialect and leaves the rest to
// TDBHelper. Name quoting and row limits are handed to shared text functions, and the column
// definition reuses the quoting and identity clause given here.
std::string TAccessDBHelper::ClassName() const {
    return "TAccessDBHelper";
}

std::string TAccessDBHelper::QuoteName(const std::string& Name) const {
    return dbtext::QuoteNameWith(Name, '[', ']');
}

bool TAccessDBHelper::SupportsStringToDate() const {
    return false;
}

std::string TAccessDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    return dbtext::TopLimitSql(Sql, RowCount);
}

std::string TAccessDBHelper::GetTextLobTypeName() const {
    return "Memo";
}

std::string TAccessDBHelper::GetIdentityClause() const {
    return "AUTOINCREMENT";
}

std::string TAccessDBHelper::GetColumnDefinition(const TFieldInfo& Field) const {
    // AUTOINCREMENT stands in the place of the type in Access, so no type may precede it: "[Id]
    // AUTOINCREMENT".
    if (Field.AutoIncrement)
        return QuoteName(Field.Name) + " " + GetIdentityClause();
    return TDBHelper::GetColumnDefinition(Field);
}

bool TAccessDBHelper::CanRenameTable() const {
    return false;
}

bool TAccessDBHelper::CanRenameColumn() const {
    return false;
}

bool TAccessDBHelper::CanChangeNullable() const {
    return false;
}

bool TAccessDBHelper::CanChangeKey() const {
    return false;
}

// Both names go in as given, so one that needs brackets must arrive quoted.
std::string TAccessDBHelper::GetDropIndexSql(const std::string& Table,
                                             const std::string& IndexName) const {
    return "DROP INDEX " + IndexName + " ON " + Table + ";";
}
