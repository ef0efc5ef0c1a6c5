// The PostgreSQL SQL dialect: quoted names, WITH ... UPDATE upserts, to_timestamp dates, LIMIT and
// ALTER COLUMN texts.
#include "database/dialects/UPostgresDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "tables/UFieldInfo.h"

// Each method turns names, values or field descriptions into a piece of PostgreSQL text and
// returns it; nothing is run here and no state is kept, so calls may come in any order. The upsert
// takes its lists from BuildUpsertParts and its target from QualifyName. Defaults are written in
// two ways: GetDefaultClause serves a new column, while GetAlterColumnSql compares two
// descriptions of a column and makes its own choice between bare and quoted.
std::string TPostgresDBHelper::ClassName() const {
    return "TPostgresDBHelper";
}

std::string TPostgresDBHelper::QuoteName(const std::string& Name) const {
    return dbtext::QuoteNameWith(Name, '"', '"');
}

bool TPostgresDBHelper::UseTransaction() const {
    return false;
}

std::string TPostgresDBHelper::GetUpsertSql(const std::string& Schema, const std::string& Table,
                                            const std::string& KeyColumn,
                                            const TTextList& ColumnNames,
                                            const TTextList& ValueExprs) const {
    const TUpsertParts Parts =
        BuildUpsertParts(KeyColumn, ColumnNames, ValueExprs, /*UpdateKeyColumn=*/false);
    // A key-only row has nothing else to update, and an empty SET list is not valid.
    const std::string UpdateList = Parts.UpdateList.empty()
                                       ? QuoteName(KeyColumn) + "=" + QuoteName(KeyColumn)
                                       : Parts.UpdateList;
    const std::string Q = QualifyName(Schema, Table);
    // The UPDATE runs first and RETURNING hands its rows to "upsert"; the INSERT adds the row only
    // when that set is empty, that is, when no row had the key.
    return "WITH upsert AS (UPDATE " + Q + " SET " + UpdateList + " WHERE " + Parts.KeyCondition +
           " RETURNING *)\r\nINSERT INTO " + Q + " (" + Parts.ColumnList + ") SELECT " +
           Parts.ValueList + " WHERE NOT EXISTS (SELECT * FROM upsert)";
}

std::string TPostgresDBHelper::GetParamExpr(const std::string& ParamName,
                                            const std::string& DBType) const {
    if (!DBType.starts_with("INTERVAL DAY(") && !DBType.starts_with("INTERVAL YEAR("))
        return ":" + ParamName;
    const std::string Param = ":" + ParamName;
    // "-01 02:03:04.5" loses its sign, is cast as 1 day 02:03:04.5 and is then multiplied by -1,
    // so days and time both turn negative. A null stays null. The parameter appears twice in the
    // text.
    return "(CAST(ltrim(" + Param + ", '+-') AS interval) * CASE WHEN " + Param +
           " LIKE '-%' THEN -1 ELSE 1 END)";
}

bool TPostgresDBHelper::SupportsStringToDate() const {
    return true;
}

std::string TPostgresDBHelper::GetStringToDateFunction(TFieldType FieldType) const {
    return "to_timestamp";
}

std::string TPostgresDBHelper::GetLimitSql(const std::string& Sql, int64_t RowCount) const {
    return Sql + " limit " + std::to_string(RowCount);
}

std::string TPostgresDBHelper::GetTextLobTypeName() const {
    return "TEXT";
}

std::string TPostgresDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    const std::string& Type = Field.DataType;
    // Date and time columns ignore Field.DefaultValue. The match is case-sensitive.
    if (Type.find("timestamp") != std::string::npos || Type == "date")
        return " DEFAULT now() ";
    return " DEFAULT '" + EscapeString(Field.DefaultValue) + "' ";
}

std::string TPostgresDBHelper::GetAlterColumnSql(const std::string& Table,
                                                 const TFieldInfo& OldField,
                                                 const TFieldInfo& NewField) const {
    const std::string Prefix = "\r\nALTER TABLE " + Table + " ALTER COLUMN " + NewField.Name;
    std::string Result;
    // The type changes first, so a default set below meets the new type. Equal descriptions give
    // an empty text.
    if (NewField.DataType != OldField.DataType)
        Result += Prefix + " TYPE " + NewField.DataType + ";";
    if (NewField.DefaultValue != OldField.DefaultValue) {
        const std::string& Value = NewField.DefaultValue;
        // Character types are quoted even when the value could stand bare: 5 becomes '5' for a
        // varchar.
        if (Value.empty())
            Result += Prefix + " DROP DEFAULT;";
        else if (NewField.DataType.find("char") != std::string::npos ||
                 !dbtext::IsBareDefault(Value))
            Result += Prefix + " SET DEFAULT '" + EscapeString(Value) + "';";
        else
            Result += Prefix + " SET DEFAULT " + Value + ";";
    }
    if (NewField.NotNull != OldField.NotNull)
        Result += Prefix + (NewField.NotNull ? " SET NOT NULL;" : " DROP NOT NULL;");
    return TrimControls(Result);
}
