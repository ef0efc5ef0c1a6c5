// The SQLite SQL dialect: double-quoted names without schema, INSERT OR REPLACE upserts and LIMIT.
#include "database/dialects/USqliteDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "tables/UFieldInfo.h"

std::string TSqliteDBHelper::ClassName() const {
    return "TSqliteDBHelper";
}

std::string TSqliteDBHelper::QuoteName(const std::string& Name) const {
    // Brackets cannot hold a "]" in SQLite, double quotes can hold any character (doubled '"').
    // A name already in brackets stays, as long as SQLite can read it that way.
    if (!Name.empty() && Name.front() == '[' && Name.find("]]") == std::string::npos &&
        dbtext::IsQuotedNameChain(Name, '[', ']'))
        return Name;
    return dbtext::QuoteNameWith(Name, '"', '"');
}

std::string TSqliteDBHelper::QualifyName(const std::string& Schema,
                                         const std::string& Table) const {
    return QuoteName(TrimControls(Table));
}

std::string TSqliteDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                          const std::string& KeyColumn,
                                          const TTextList& ColumnNames,
                                          const TTextList& ValueExprs) const {
    const TUpsertParts Parts =
        BuildUpsertParts(KeyColumn, ColumnNames, ValueExprs, /*UpdateKeyColumn=*/true);
    return "INSERT OR REPLACE INTO " + QualifyName(Schema, Table) + " (" + Parts.ColumnList +
           ")\r\nVALUES (" + Parts.ValueList + ")";
}

bool TSqliteDBHelper::SupportsStringToDate() const {
    return false;
}

std::string TSqliteDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    return Sql + " limit " + std::to_string(RowCount);
}

std::string TSqliteDBHelper::GetIdentityClause() const {
    return "PRIMARY KEY AUTOINCREMENT";
}

std::string TSqliteDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    return " DEFAULT '" + EscapeString(Field.DefaultValue) + "' ";
}

bool TSqliteDBHelper::CanDropColumn() const {
    return false;
}

bool TSqliteDBHelper::CanAlterColumn() const {
    return false;
}
