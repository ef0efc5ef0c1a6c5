// Table descriptions, database kind names, field-type classes and value-text tests.
#include "tables/UTableInfo.h"

#include "platform/text/TextBasics.h"

#include <algorithm>

// Answers small questions about database kinds, field types and value texts, with functions that
// share no state and need no order of calls. Kind names are translated in both directions, one way
// by exact match and the other by substring search. The large-object and date tests are layered,
// so a type added to a narrow class also reaches the wider one. The rest turns field values,
// column names and connection parts into text.
static bool InfoContains(const std::string& Text, std::string_view Part) {
    return Text.find(Part) != std::string::npos;
}

std::string DBKindToDBType(const std::string& Kind) {
    if (Kind == "MsSql")
        return "SQL Server";
    if (Kind == "Mysql")
        return "MySQL";
    if (Kind == "Postgres")
        return "PostgreSQL";
    if (Kind == "Sqlite")
        return "SQLite";
    if (Kind == "Dbf")
        return "DBF";
    return Kind;
}

std::string DBTypeToDBKind(const std::string& DBType) {
    // Only the search uses the lower-cased copy; the fallback returns the text as it came.
    // "PostgreSQL" is found through "postgres" and gives "Postgres".
    const std::string Lower = AsciiLower(DBType);
    if (InfoContains(Lower, "postgres"))
        return "Postgres";
    if (InfoContains(Lower, "sql server"))
        return "MsSql";
    if (InfoContains(Lower, "mysql"))
        return "Mysql";
    if (InfoContains(Lower, "sqlite"))
        return "Sqlite";
    // The result is "DBF", not the "Dbf" that DBKindToDBType compares with; that function passes
    // "DBF" through unchanged, so both directions still agree.
    if (InfoContains(Lower, "dbf"))
        return "DBF";
    return DBType;
}

bool IsBinaryLobFieldType(TFieldType Type) {
    return Type == TFieldType::ftVarBytes || Type == TFieldType::ftBlob ||
           Type == TFieldType::ftGraphic || Type == TFieldType::ftOraBlob;
}

bool IsTextLobFieldType(TFieldType Type) {
    return Type == TFieldType::ftMemo || Type == TFieldType::ftFmtMemo ||
           Type == TFieldType::ftOraClob || Type == TFieldType::ftWideMemo;
}

bool IsLobFieldType(TFieldType Type) {
    return IsBinaryLobFieldType(Type) || IsTextLobFieldType(Type);
}

bool IsDateTimeFieldType(TFieldType Type) {
    return Type == TFieldType::ftDate || Type == TFieldType::ftTime ||
           Type == TFieldType::ftDateTime;
}

bool IsDateTimeOrTimeStampFieldType(TFieldType Type) {
    return IsDateTimeFieldType(Type) || Type == TFieldType::ftTimeStamp ||
           Type == TFieldType::ftTimeStampOffset;
}

bool IsNumericFieldType(TFieldType Type) {
    // ftBoolean and ftFMTBcd are deliberately not numeric here.
    return Type == TFieldType::ftSmallint || Type == TFieldType::ftInteger ||
           Type == TFieldType::ftWord || Type == TFieldType::ftFloat ||
           Type == TFieldType::ftCurrency || Type == TFieldType::ftBCD ||
           Type == TFieldType::ftAutoInc || Type == TFieldType::ftLargeint;
}

bool IsStringFieldType(TFieldType Type) {
    return Type == TFieldType::ftString || Type == TFieldType::ftFixedChar ||
           Type == TFieldType::ftWideString;
}

// The three parts are looked for independently, in no required order: "varchar2(255)" passes, a
// bare "varchar" does not.
bool IsVarcharWithLength(const std::string& TypeText) {
    return InfoContains(TypeText, "varchar") && InfoContains(TypeText, "(") &&
           InfoContains(TypeText, ")");
}

bool IsNotNullText(const std::string& Value) {
    // Asked for every value of a load: the length rules out most at once.
    switch (Value.size()) {
    case 4:
        // The comparison is case-sensitive, so "NULL" counts as a value.
        return Value != "null";
    case 6:
        return Value != "(null)";
    default:
        return true;
    }
}

bool HasRealValue(const std::string& Value) {
    switch (Value.size()) {
    case 0:
        return false;
    case 1:
        return Value[0] != '-';
    case 2:
        return Value != "--" && !SameAsciiText(Value, "NA");
    case 3:
        return !SameAsciiText(Value, "N/A");
    default:
        return true;
    }
}

bool HasRealValueText(const std::string& Value) {
    return HasRealValue(Value);
}

std::string FieldValueToText(TFieldType Type, TDateTime Value, const std::string& FieldText) {
    if (Type == TFieldType::ftDate)
        return FormatDateTime("yyyy-mm-dd", Value);
    // Minutes are "nn" because "mm" already stands for the month.
    if (Type == TFieldType::ftTime)
        return FormatDateTime("hh:nn:ss", Value);
    if (Type == TFieldType::ftDateTime)
        return FormatDateTime("yyyy-mm-dd hh:nn:ss", Value);
    // Time stamps keep their own text, fractions included.
    return FieldText;
}

std::string ColumnNameToParamName(const std::string& Name) {
    // A bind name ends at the first byte that is no letter, digit or "_", so every other ASCII
    // character becomes "_" (a column named "A=B" must not bind as ":p_A").
    std::string Result;
    Result.reserve(Name.size() + 4);
    for (const char C : Name) {
        if (C == '\n' || C == '\r')
            continue;
        // Plain char may be signed, and a UTF-8 byte would then be negative and fail the test
        // against 0x80.
        const auto Byte = static_cast<unsigned char>(C);
        // The "/" is kept only so that the search after the loop can find where to cut: "Order
        // No/Year" becomes "Order_No/Year", then "Order_No", and finally "p_Order_No_0".
        const bool Kept = Byte >= 0x80 || (C >= '0' && C <= '9') || (C >= 'A' && C <= 'Z') ||
                          (C >= 'a' && C <= 'z') || C == '_' || C == '/';
        Result.push_back(Kept ? C : '_');
    }
    const auto Slash = Result.find('/');
    if (Slash != std::string::npos)
        Result.erase(Slash);
    Result.insert(0, "p_");
    // The limit counts the "p_" already inserted, which leaves 26 bytes for the name; "_0" then
    // brings the total to at most 30.
    Result.resize(Utf8CutLength(Result, 28));
    Result.append("_0");
    return Result;
}

std::string GetLogonDescription(const std::string& UserName, const std::string& Server, int Port,
                                const std::string& Database) {
    std::string Result;
    if (!UserName.empty())
        Result.append(UserName).append("@");
    if (!Server.empty())
        Result.append(Server).append(":");
    if (Port > 0)
        Result.append(std::to_string(Port)).append(":");
    if (!Database.empty())
        Result.append(Database);
    // Without a database the last part leaves its separator behind: "scott", "db1" and 1521 build
    // "scott@db1:1521:", which becomes "scott@db1:1521". A user name alone keeps its "@".
    if (!Result.empty() && Result.back() == ':')
        Result.pop_back();
    return Result;
}

std::optional<std::string> NumericDisplayFormat(TFieldType Type, int Size) {
    if (Type == TFieldType::ftSmallint || Type == TFieldType::ftInteger ||
        Type == TFieldType::ftWord || Type == TFieldType::ftAutoInc)
        return std::string("#0");
    if (Type == TFieldType::ftFloat)
        return "#0." + std::string(14, '#');
    // A negative Size cast to size_t would ask for an enormous string, so it is raised to 0 first.
    // Size 2 gives "#0.##".
    if (Type == TFieldType::ftBCD)
        return "#0." + std::string(static_cast<size_t>(std::max(Size, 0)), '#');
    return std::nullopt;
}
