// The Oracle SQL dialect: quoted names, MERGE upserts, ROWNUM limits, Oracle DEFAULT and MODIFY
// texts.
#include "database/dialects/UOracleDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"

#include "tables/UFieldInfo.h"

#include "platform/base/Error.h"

#include <cctype>
#include <regex>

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

/// The default of a date or time-stamp column as an expression: the current-time words as typed,
/// a date or time written yyyy-mm-dd [hh24:mi[:ss[.ff]]] as a literal of the column's kind (a
/// column with a time zone also takes a zone after the time: +hh:mm or a region), and the literal
/// forms the catalogue reports as they stand. Anything else is refused, so that no typed value is
/// replaced by another.
static std::string DateDefaultExpr(const TFieldInfo& Field, bool IsDate) {
    std::string Value = TrimControls(Field.DefaultValue);
    const bool Zoned = AsciiLower(Field.DataType).find("time zone") != std::string::npos;
    static const std::regex Now(
        R"((sysdate|current_date|(systimestamp|current_timestamp|localtimestamp)(\(\d\))?))",
        std::regex::icase);
    static const std::regex Literal(
        R"(((date|timestamp)\s*'[^']*'|(to_date|to_timestamp|to_timestamp_tz)\('[^']*'(\s*,\s*'[^']*')?\)))",
        std::regex::icase);
    if (std::regex_match(Value, Now) || std::regex_match(Value, Literal))
        return Value;
    if (Value.size() >= 2 && Value.front() == '\'' && Value.back() == '\'')
        Value = Value.substr(1, Value.size() - 2);
    static const std::regex Typed(
        R"((\d{4})[-/](\d{1,2})[-/](\d{1,2})(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(\.\d{1,9})?)?(?:\s*([+-]\d{1,2}:\d{2}|[A-Za-z][A-Za-z0-9_/+-]*))?)?)");
    std::smatch Part;
    if (!std::regex_match(Value, Part, Typed))
        throw EKestrova("The default \"" + Field.DefaultValue + "\" of column " + Field.Name +
                        " is not a " + (IsDate ? "date" : "time stamp") +
                        ": type it as yyyy-mm-dd or yyyy-mm-dd hh24:mi:ss" +
                        (Zoned ? " and a zone (+hh:mm or a region)" : "") + ", or sysdate.");
    if (Part[8].matched && !Zoned)
        throw EKestrova("The default \"" + Field.DefaultValue + "\" of column " + Field.Name +
                        " names a time zone, which a column of type " + Field.DataType +
                        " does not keep: type it without the zone.");
    auto Two = [](const std::string& Digits) { return Digits.size() == 1 ? "0" + Digits : Digits; };
    const std::string Day = Part[1].str() + "-" + Two(Part[2].str()) + "-" + Two(Part[3].str());
    if (!Part[4].matched)
        return (IsDate ? "DATE '" : "TIMESTAMP '") + Day + (IsDate ? "'" : " 00:00:00'");
    const std::string Time = Two(Part[4].str()) + ":" + Part[5].str() + ":" +
                             (Part[6].matched ? Part[6].str() : std::string("00"));
    if (!IsDate) {
        std::string Zone = Part[8].str();
        if (Zone.size() == 5 && (Zone[0] == '+' || Zone[0] == '-'))
            Zone.insert(1, "0");
        return "TIMESTAMP '" + Day + " " + Time + Part[7].str() + (Zone.empty() ? "" : " " + Zone) +
               "'";
    }
    if (Part[7].matched)
        throw EKestrova("The default \"" + Field.DefaultValue + "\" of column " + Field.Name +
                        " has fractions of a second, which a date cannot hold.");
    return "TO_DATE('" + Day + " " + Time + "','YYYY-MM-DD HH24:MI:SS')";
}

std::string TOracleDBHelper::GetDefaultClause(const TFieldInfo& Field) const {
    const std::string& Type = Field.DataType;
    const std::string& Value = Field.DefaultValue;
    const std::string LowerType = AsciiLower(TrimControls(Type));
    if (LowerType == "date")
        return " DEFAULT " + DateDefaultExpr(Field, true) + " ";
    if (LowerType.rfind("timestamp", 0) == 0)
        return " DEFAULT " + DateDefaultExpr(Field, false) + " ";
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
    // Only what changed: restating the type would make an NCHAR a CHAR, or a FLOAT a NUMBER,
    // where the type shown is not the one declared.
    std::string Spec;
    if (NewField.DataType != OldField.DataType)
        Spec += " " + NewField.DataType;
    if (NewField.DefaultValue != OldField.DefaultValue) {
        // A date or time stamp keeps the value typed, as when the column is made.
        const std::string LowerType = AsciiLower(TrimControls(NewField.DataType));
        const bool IsDate = LowerType == "date";
        if (TrimControls(NewField.DefaultValue).empty())
            Spec += " DEFAULT NULL";
        else if (IsDate || LowerType.rfind("timestamp", 0) == 0)
            Spec += " DEFAULT " + DateDefaultExpr(NewField, IsDate);
        else
            Spec += " DEFAULT '" + EscapeString(NewField.DefaultValue) + "'";
    }
    if (NewField.NotNull != OldField.NotNull)
        Spec += NewField.NotNull ? " NOT NULL" : " NULL";
    // A change the key's own statements carry still needs a column change to name.
    if (Spec.empty())
        Spec = " " + NewField.DataType;
    // A lower-case name unquoted would name its upper-case neighbour ("x" beside "X").
    const std::string Name =
        dbtext::IsPlainIdentifier(NewField.Name) && AsciiUpper(NewField.Name) == NewField.Name
            ? NewField.Name
            : QuoteName(NewField.Name);
    return "ALTER TABLE " + Table + " MODIFY (" + Name + Spec + ");";
}
