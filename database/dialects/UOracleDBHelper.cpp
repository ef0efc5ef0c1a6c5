// The Oracle SQL dialect: quoted names, MERGE upserts, ROWNUM limits, Oracle DEFAULT and MODIFY
// texts.
#include "database/dialects/UOracleDBHelper.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"

#include "tables/UFieldInfo.h"

#include "platform/base/Error.h"

#include <cctype>
#include <optional>
#include <string_view>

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

std::string TOracleDBHelper::GetParamExpr(const std::string& ParamName,
                                          const std::string& DBType) const {
    const std::string Type = AsciiUpper(TrimControls(DBType));
    if (Type.starts_with("INTERVAL DAY"))
        return "to_dsinterval(:" + ParamName + ")";
    if (Type.starts_with("INTERVAL YEAR"))
        return "to_yminterval(:" + ParamName + ")";
    return ":" + ParamName;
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

static bool IsDefaultSpace(char C) {
    return C == ' ' || (C >= '\t' && C <= '\r');
}

// The digits of Text from At on, at most Most of them: how many there are.
static size_t DefaultDigits(const std::string& Text, size_t At, size_t Most) {
    size_t K = At;
    while (K < Text.size() && K - At < Most && Text[K] >= '0' && Text[K] <= '9')
        ++K;
    return K - At;
}

// Where the quoted text '...' (without a quote inside) at At ends, or npos when none starts there.
static size_t QuotedDefaultEnd(const std::string& Text, size_t At) {
    if (At >= Text.size() || Text[At] != '\'')
        return std::string::npos;
    const size_t Close = Text.find('\'', At + 1);
    return Close == std::string::npos ? Close : Close + 1;
}

static size_t SkipDefaultSpace(const std::string& Text, size_t At) {
    while (At < Text.size() && IsDefaultSpace(Text[At]))
        ++At;
    return At;
}

// The current-time words: sysdate, current_date, or systimestamp, current_timestamp and
// localtimestamp with an optional precision of one digit in parentheses.
static bool IsCurrentTimeWords(const std::string& Lower) {
    if (Lower == "sysdate" || Lower == "current_date")
        return true;
    for (const std::string_view Word : {"systimestamp", "current_timestamp", "localtimestamp"}) {
        if (Lower.compare(0, Word.size(), Word) != 0)
            continue;
        const size_t Rest = Lower.size() - Word.size();
        if (Rest == 0 || (Rest == 3 && Lower[Word.size()] == '(' &&
                          DefaultDigits(Lower, Word.size() + 1, 1) == 1 && Lower.back() == ')'))
            return true;
    }
    return false;
}

// The literal forms the catalogue reports: DATE '...', TIMESTAMP '...', and to_date, to_timestamp
// or to_timestamp_tz of a quoted text and an optional quoted format.
static bool IsCatalogueDateLiteral(const std::string& Lower) {
    for (const std::string_view Word : {"date", "timestamp"})
        if (Lower.compare(0, Word.size(), Word) == 0 &&
            QuotedDefaultEnd(Lower, SkipDefaultSpace(Lower, Word.size())) == Lower.size())
            return true;
    const size_t Open = Lower.find('(');
    if (Open == std::string::npos)
        return false;
    const std::string_view Name(Lower.data(), Open);
    if (Name != "to_date" && Name != "to_timestamp" && Name != "to_timestamp_tz")
        return false;
    size_t K = QuotedDefaultEnd(Lower, Open + 1);
    if (K == std::string::npos)
        return false;
    if (K + 1 == Lower.size() && Lower[K] == ')')
        return true;
    K = SkipDefaultSpace(Lower, K);
    if (K == Lower.size() || Lower[K] != ',')
        return false;
    K = QuotedDefaultEnd(Lower, SkipDefaultSpace(Lower, K + 1));
    return K != std::string::npos && K + 1 == Lower.size() && Lower[K] == ')';
}

// A date or time typed yyyy-mm-dd (or with slashes) [hh24:mi[:ss[.f{1,9}]] [zone]]: its parts as
// typed, each empty when it is left out; nullopt for any other text.
struct TTypedDefault {
    std::string Year, Month, Day, Hour, Minute, Second, Fraction, Zone;
};

static std::optional<TTypedDefault> ParseTypedDefault(const std::string& Value) {
    TTypedDefault Part;
    const size_t Size = Value.size();
    auto IsSeparator = [&](size_t At) {
        return At < Size && (Value[At] == '-' || Value[At] == '/');
    };
    // Takes the next run of digits when it has Least to Most of them (and no more).
    size_t K = 0;
    auto Take = [&](std::string& Into, size_t Least, size_t Most) {
        const size_t Digits = DefaultDigits(Value, K, Most + 1);
        if (Digits < Least || Digits > Most)
            return false;
        Into = Value.substr(K, Digits);
        K += Digits;
        return true;
    };
    if (!Take(Part.Year, 4, 4) || !IsSeparator(K++) || !Take(Part.Month, 1, 2) ||
        !IsSeparator(K++) || !Take(Part.Day, 1, 2))
        return std::nullopt;
    if (K == Size)
        return Part;
    if ((Value[K] != ' ' && Value[K] != 'T') || !(++K, Take(Part.Hour, 1, 2)) || K == Size ||
        Value[K++] != ':' || !Take(Part.Minute, 2, 2))
        return std::nullopt;
    if (K < Size && Value[K] == ':') {
        ++K;
        if (!Take(Part.Second, 2, 2))
            return std::nullopt;
        if (K < Size && Value[K] == '.') {
            const size_t Dot = K++;
            if (!Take(Part.Fraction, 1, 9))
                return std::nullopt;
            Part.Fraction.insert(0, 1, Value[Dot]);
        }
    }
    if (K == Size)
        return Part;
    // The zone: +hh:mm (or +h:mm), or a region's name.
    K = SkipDefaultSpace(Value, K);
    const size_t ZoneStart = K;
    if (K < Size && (Value[K] == '+' || Value[K] == '-')) {
        std::string Digits;
        ++K;
        if (!Take(Digits, 1, 2) || K == Size || Value[K++] != ':' || !Take(Digits, 2, 2) ||
            K != Size)
            return std::nullopt;
    } else {
        auto IsLetter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
        if (K == Size || !IsLetter(Value[K]))
            return std::nullopt;
        for (++K; K < Size; ++K)
            if (!IsLetter(Value[K]) && !(Value[K] >= '0' && Value[K] <= '9') &&
                std::string_view("_/+-").find(Value[K]) == std::string_view::npos)
                return std::nullopt;
    }
    Part.Zone = Value.substr(ZoneStart);
    return Part;
}

/// The default of a date or time-stamp column as an expression: the current-time words as typed,
/// a date or time written yyyy-mm-dd [hh24:mi[:ss[.ff]]] as a literal of the column's kind (a
/// column with a time zone also takes a zone after the time: +hh:mm or a region), and the literal
/// forms the catalogue reports as they stand. Anything else is refused, so that no typed value is
/// replaced by another.
static std::string DateDefaultExpr(const TFieldInfo& Field, bool IsDate) {
    std::string Value = TrimControls(Field.DefaultValue);
    const bool Zoned = AsciiLower(Field.DataType).find("time zone") != std::string::npos;
    const std::string Lower = AsciiLower(Value);
    if (IsCurrentTimeWords(Lower) || IsCatalogueDateLiteral(Lower))
        return Value;
    if (Value.size() >= 2 && Value.front() == '\'' && Value.back() == '\'')
        Value = Value.substr(1, Value.size() - 2);
    const std::optional<TTypedDefault> Part = ParseTypedDefault(Value);
    if (!Part)
        throw EKestrova("The default \"" + Field.DefaultValue + "\" of column " + Field.Name +
                        " is not a " + (IsDate ? "date" : "time stamp") +
                        ": type it as yyyy-mm-dd or yyyy-mm-dd hh24:mi:ss" +
                        (Zoned ? " and a zone (+hh:mm or a region)" : "") + ", or sysdate.");
    if (!Part->Zone.empty() && !Zoned)
        throw EKestrova("The default \"" + Field.DefaultValue + "\" of column " + Field.Name +
                        " names a time zone, which a column of type " + Field.DataType +
                        " does not keep: type it without the zone.");
    auto Two = [](const std::string& Digits) { return Digits.size() == 1 ? "0" + Digits : Digits; };
    const std::string Day = Part->Year + "-" + Two(Part->Month) + "-" + Two(Part->Day);
    if (Part->Hour.empty())
        return (IsDate ? "DATE '" : "TIMESTAMP '") + Day + (IsDate ? "'" : " 00:00:00'");
    const std::string Time = Two(Part->Hour) + ":" + Part->Minute + ":" +
                             (Part->Second.empty() ? std::string("00") : Part->Second);
    if (!IsDate) {
        std::string Zone = Part->Zone;
        if (Zone.size() == 5 && (Zone[0] == '+' || Zone[0] == '-'))
            Zone.insert(1, "0");
        return "TIMESTAMP '" + Day + " " + Time + Part->Fraction +
               (Zone.empty() ? "" : " " + Zone) + "'";
    }
    if (!Part->Fraction.empty())
        throw EKestrova("The default \"" + Field.DefaultValue + "\" of column " + Field.Name +
                        " has fractions of a second, which a date cannot hold.");
    return "TO_DATE('" + Day + " " + Time + "','YYYY-MM-DD HH24:MI:SS')";
}

/// The default of a text column as a literal: a value already written as one whole literal
/// ('ab', 'it''s') is that literal, as in SQL; any other text is Quoted, the value quoted.
static std::string TextDefaultLiteral(const std::string& Value, const std::string& Quoted) {
    const std::string Text = TrimControls(Value);
    bool Whole = Text.size() >= 2 && Text.front() == '\'' && Text.back() == '\'';
    for (size_t K = 1; Whole && K + 1 < Text.size(); ++K)
        if (Text[K] == '\'') {
            Whole = K + 2 < Text.size() && Text[K + 1] == '\'';
            ++K;
        }
    return Whole ? Text : Quoted;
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
    return " DEFAULT " + TextDefaultLiteral(Value, "'" + EscapeString(Value) + "'") + " ";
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
            Spec +=
                " DEFAULT " + TextDefaultLiteral(NewField.DefaultValue,
                                                 "'" + EscapeString(NewField.DefaultValue) + "'");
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
