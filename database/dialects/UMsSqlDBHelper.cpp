// The SQL Server dialect (also Azure SQL): bracketed names, TOP limits, convert() parameters and
// sp_rename texts.
#include "database/dialects/UMsSqlDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "tables/UFieldInfo.h"

// Builds SQL Server statement texts from names, types and value expressions; nothing is executed
// and no state is kept. Quoting and TOP limits are handed to the dbtext helpers, while
// BuildUpsertParts, QualifyName and EscapeString come from the base class. The Supports and Can
// methods answer fixed capability questions.
std::string TMsSqlDBHelper::ClassName() const {
    return "TMsSqlDBHelper";
}

std::string TMsSqlDBHelper::QuoteName(const std::string& Name) const {
    return dbtext::QuoteNameWith(Name, '[', ']');
}

int TMsSqlDBHelper::GetCommitCount() const {
    return 100;
}

std::string TMsSqlDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                         const std::string& KeyColumn, const TTextList& ColumnNames,
                                         const TTextList& ValueExprs) const {
    // The one KeyCondition serves both the existence test and the update, so the row looked for is
    // the row changed.
    const TUpsertParts Parts =
        BuildUpsertParts(KeyColumn, ColumnNames, ValueExprs, /*UpdateKeyColumn=*/true);
    const std::string Q = QualifyName(Schema, Table);
    return "if not exists (select 1 from " + Q + " where " + Parts.KeyCondition +
           ")\r\n\tinsert into " + Q + " (" + Parts.ColumnList + ") values (" + Parts.ValueList +
           ")\r\nelse\r\n\tupdate " + Q + " set " + Parts.UpdateList + " where " +
           Parts.KeyCondition;
}

std::string TMsSqlDBHelper::GetParamExpr(const std::string& ParamName,
                                         const std::string& DBType) const {
    // The type goes in as given and the colon marks a named parameter: "p1" with "DATE" gives
    // "convert(DATE,:p1)".
    return "convert(" + DBType + ",:" + ParamName + ")";
}

std::string TMsSqlDBHelper::GetLobParamExpr(const std::string& ParamName,
                                            const std::string& DBType) const {
    return "convert(" + DBType + ",:" + ParamName + ")";
}

bool TMsSqlDBHelper::SupportsStringToDate() const {
    return false;
}

std::string TMsSqlDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    return dbtext::TopLimitSql(Sql, RowCount);
}

std::string TMsSqlDBHelper::GetTextLobTypeName() const {
    return "NVARCHAR(MAX)";
}

std::string TMsSqlDBHelper::GetIdentityClause() const {
    return "IDENTITY";
}

std::string TMsSqlDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    // Numbers are quoted too, so 5 gives " DEFAULT '5' " and the server converts it to the
    // column's type. The outer spaces keep the clause apart from its neighbours.
    return " DEFAULT '" + EscapeString(Field.DefaultValue) + "' ";
}

std::string TMsSqlDBHelper::GetRenameTableSql(const std::string& OldName,
                                              const std::string& NewName) const {
    return "sp_rename " + OldName + ", " + NewName + ";";
}

std::string TMsSqlDBHelper::GetRenameColumnSql(const std::string& Table, const std::string& OldName,
                                               const std::string& NewName) const {
    // The names stand inside string literals here, hence EscapeString and not QuoteName. The new
    // name carries no table, since sp_rename would take a qualified one as the literal column
    // name.
    return "EXEC sp_rename '" + EscapeString(Table) + "." + EscapeString(OldName) + "', '" +
           EscapeString(NewName) + "', 'COLUMN';";
}

std::string TMsSqlDBHelper::GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                              const TFieldInfo& NewField) const {
    // Nullability is written out in both cases because ALTER COLUMN does not carry over the old
    // setting when it is left out. Table and column names go in as given, so quoting is up to the
    // caller.
    return "ALTER TABLE " + Table + " ALTER COLUMN " + NewField.Name + " " + NewField.DataType +
           " " + (NewField.NotNull ? "NOT NULL" : "NULL") + ";";
}

bool TMsSqlDBHelper::CanChangeDefault() const {
    // SQL Server keeps a default as a separate constraint, which ALTER COLUMN cannot change.
    return false;
}

bool TMsSqlDBHelper::CanChangeKey() const {
    return false;
}

std::string TMsSqlDBHelper::GetDropIndexSql(const std::string& Table,
                                            const std::string& IndexName) const {
    // The table goes before the index because index names are unique per table, not per database.
    return "DROP INDEX " + Table + "." + IndexName + ";";
}
