// The Oracle SQL dialect: quoted names, MERGE upserts, ROWNUM limits, Oracle DEFAULT and MODIFY
// texts.
#include "database/dialects/UOracleDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"

#include "tables/UFieldInfo.h"

#include <cctype>

std::string TOracleDBHelper::ClassName() const {
    return "TOracleDBHelper";
}

std::string TOracleDBHelper::QuoteName(const std::string& Name) const {
    // Callers pass names they have quoted already; anything else with a quote in it is a name that
    // holds one, and must not end the quoted name early.
    if (Name.find('"') != std::string::npos && dbtext::IsQuotedNameChain(Name))
        return Name;
    return "\"" + dbtext::ReplaceAll(Name, "\"", "\"\"") + "\"";
}

std::string TOracleDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                          const std::string& KeyColumn,
                                          const TTextList& ColumnNames,
                                          const TTextList& ValueExprs) const {
    const TUpsertParts Parts =
        BuildUpsertParts(KeyColumn, ColumnNames, ValueExprs, /*UpdateKeyColumn=*/false);
    std::string Sql =
        "MERGE INTO " + QualifyName(Schema, Table) + " USING dual ON (" + Parts.KeyCondition + ")";
    // A key-only row has nothing to update, and an empty SET list is not valid.
    if (!Parts.UpdateList.empty())
        Sql += "\r\nWHEN MATCHED THEN UPDATE SET " + Parts.UpdateList;
    Sql += "\r\nWHEN NOT MATCHED THEN INSERT (" + Parts.ColumnList + ")";
    Sql += "\r\nVALUES (" + Parts.ValueList + ")";
    return Sql;
}

std::string TOracleDBHelper::GetCurrentDateExpr() const {
    return "sysdate";
}

bool TOracleDBHelper::SupportsStringToDate() const {
    return true;
}

std::string TOracleDBHelper::GetStringToDateFunction(TFieldType FieldType) const {
    if (FieldType == TFieldType::ftDate || FieldType == TFieldType::ftTime ||
        FieldType == TFieldType::ftDateTime)
        return "to_date";
    if (FieldType == TFieldType::ftTimeStamp)
        return "to_timestamp";
    return {};
}

std::string TOracleDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    const std::string Condition = " ROWNUM <= " + std::to_string(RowCount);
    if (AsciiLower(Sql).find("where") == std::string::npos)
        return Sql + " where" + Condition;
    // The statement may have its own WHERE (or a name holding those letters): limit it from
    // outside so that an OR in its condition cannot swallow the limit.
    return "select * from (" + Sql + ") where" + Condition;
}

static bool HasWordAfterWhiteSpace(const std::string& LowerSql, const std::string& Word) {
    for (size_t Pos = LowerSql.find(Word); Pos != std::string::npos;
         Pos = LowerSql.find(Word, Pos + 1))
        if (Pos > 0 && std::isspace(static_cast<unsigned char>(LowerSql[Pos - 1])))
            return true;
    return false;
}

bool TOracleDBHelper::SupportsQueryRecCount(db::Connection* Connection,
                                            const std::string& Sql) const {
    const std::string Lower = AsciiLower(Sql);
    return !HasWordAfterWhiteSpace(Lower, "pivot") && !HasWordAfterWhiteSpace(Lower, "unpivot");
}

std::string TOracleDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    const std::string& Type = Field.DataType;
    const std::string& Value = Field.DefaultValue;
    if (Type == "date")
        return " DEFAULT sysdate ";
    if (Type.find("timestamp") != std::string::npos)
        return " DEFAULT CURRENT_TIMESTAMP ";
    if (Type == "number(1)") {
        const std::string Lower = AsciiLower(Value);
        if (Lower == "false")
            return " DEFAULT 0 ";
        if (Lower == "true")
            return " DEFAULT 1 ";
        // Only a number goes in bare; any other text stays a literal.
        if (dbtext::IsNumberLiteral(Value))
            return " DEFAULT " + Value + " ";
    }
    return " DEFAULT '" + EscapeString(Value) + "' ";
}

std::string TOracleDBHelper::GetRenameTableSql(const std::string& OldName,
                                               const std::string& NewName) const {
    return "RENAME " + OldName + " TO " + NewName + ";";
}

std::string TOracleDBHelper::GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                               const TFieldInfo& NewField) const {
    std::string Spec = NewField.DataType;
    if (NewField.DefaultValue != OldField.DefaultValue)
        Spec += " DEFAULT '" + EscapeString(NewField.DefaultValue) + "'";
    if (NewField.NotNull != OldField.NotNull)
        Spec += NewField.NotNull ? " NOT NULL" : " NULL";
    const std::string Name =
        dbtext::IsPlainIdentifier(NewField.Name) ? NewField.Name : QuoteName(NewField.Name);
    return "ALTER TABLE " + Table + " MODIFY (" + Name + " " + Spec + ");";
}
