// Conversion of column types between database kinds through a generic type vocabulary.
#include "tables/UDBFieldTypeMap.h"

#include "tables/UFieldTypeMapInternal.h"
#include "tables/UTableInfo.h"
#include "tables/UValueFormatInternal.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <charconv>
#include <initializer_list>
#include <utility>

namespace {

using TTypePairs = std::initializer_list<std::pair<const char*, const char*>>;

// Native -> generic, one list per kind in slot order.
const TTypePairs AccessToGeneric = {
    {"varchar", "nvarchar"}, {"longchar", "nclob"},      {"byte", "int"},
    {"integer", "bigint"},   {"counter", "bigint"},      {"real", "real"},
    {"double", "double"},    {"numeric", "numeric"},     {"currency", "money"},
    {"guid", "varchar"},     {"datetime", "datetime"},   {"date", "date"},
    {"time", "time"},        {"timestamp", "timestamp"}, {"bit", "bit"},
    {"longbinary", "blob"},  {"binary", "raw"}};
// The "(MAX)" names need entries of their own, because GetBaseTypeName leaves "(max)" on the name
// while it cuts any other length: "varchar(MAX)" becomes clob, "varchar(50)" becomes varchar. The
// timestamp of SQL Server is a row version and not a point in time, so it does not map to the
// generic timestamp.
const TTypePairs SqlServerToGeneric = {{"bigint", "bigint"},
                                       {"binary", "raw"},
                                       {"bit", "bit"},
                                       {"char", "char"},
                                       {"date", "date"},
                                       {"datetime", "datetime"},
                                       {"decimal", "decimal"},
                                       {"float", "float"},
                                       {"image", "blob"},
                                       {"int", "int"},
                                       {"money", "money"},
                                       {"nchar", "nchar"},
                                       {"ntext", "nclob"},
                                       {"numeric", "numeric"},
                                       {"nvarchar", "nvarchar"},
                                       {"nvarchar(MAX)", "nclob"},
                                       {"real", "real"},
                                       {"smalldatetime", "datetime"},
                                       {"smallint", "int"},
                                       {"smallmoney", "money"},
                                       {"sql_variant", "other"},
                                       {"text", "clob"},
                                       {"timestamp", "varchar"},
                                       {"tinyint", "int"},
                                       {"uniqueidentifier", "varchar"},
                                       {"varbinary", "blob"},
                                       {"varbinary(MAX)", "blob"},
                                       {"varchar", "varchar"},
                                       {"varchar(MAX)", "clob"},
                                       {"xml", "xml"}};
// LONG holds text and LONG RAW bytes, so they map to the text and binary kinds.
const TTypePairs OracleToGeneric = {
    {"binary_double", "double"}, {"binary_float", "float"}, {"long", "clob"},
    {"long raw", "blob"},        {"blob", "blob"},          {"clob", "clob"},
    {"nclob", "nclob"},          {"char", "char"},          {"nchar", "nchar"},
    {"varchar2", "varchar"},     {"nvarchar2", "nvarchar"}, {"date", "datetime"},
    {"timestamp", "timestamp"},  {"number", "decimal"},     {"raw", "raw"},
    {"float", "decimal"},        {"integer", "bigint"}};
// Character types map to the national kinds, so a MySQL varchar reaches SQL Server as nvarchar and
// Oracle as nvarchar2. The text types go to nclob for the same effect.
const TTypePairs MySqlToGeneric = {{"bigint", "bigint"},     {"binary", "raw"},
                                   {"bit", "bit"},           {"blob", "blob"},
                                   {"bool", "bit"},          {"boolean", "bit"},
                                   {"char", "nchar"},        {"date", "date"},
                                   {"datetime", "datetime"}, {"decimal", "decimal"},
                                   {"double", "double"},     {"enum", "nvarchar"},
                                   {"float", "float"},       {"int", "int"},
                                   {"longblob", "blob"},     {"longtext", "nclob"},
                                   {"mediumblob", "blob"},   {"mediumint", "int"},
                                   {"mediumtext", "nclob"},  {"numeric", "numeric"},
                                   {"real", "real"},         {"set", "int"},
                                   {"smallint", "int"},      {"text", "nclob"},
                                   {"time", "time"},         {"timestamp", "timestamp"},
                                   {"tinyblob", "blob"},     {"tinyint", "int"},
                                   {"tinytext", "nclob"},    {"varbinary", "raw"},
                                   {"varchar", "nvarchar"},  {"year", "int"}};
// Names of two words work as keys because GetBaseTypeName cuts only at a parenthesis, never at a
// blank.
const TTypePairs DB2ToGeneric = {
    {"smallint", "int"},        {"integer", "int"},        {"bigint", "bigint"},
    {"decimal", "decimal"},     {"real", "real"},          {"double", "double"},
    {"character", "char"},      {"varchar", "varchar"},    {"graphic", "nvarchar"},
    {"vargraphic", "nvarchar"}, {"date", "date"},          {"time", "time"},
    {"timestamp", "timestamp"}, {"blob", "blob"},          {"clob", "clob"},
    {"dbclob", "nclob"},        {"long varchar", "nclob"}, {"long vargraphic", "nclob"}};
// Here bit is a string of bits and goes to raw; the truth value is boolean, which goes to the
// generic bit. Both long timestamp names end in the same generic type, so the difference in zone
// handling is not carried over.
const TTypePairs PostgresToGeneric = {{"smallint", "int"},
                                      {"integer", "int"},
                                      {"bigint", "bigint"},
                                      {"serial", "int"},
                                      {"bigserial", "bigint"},
                                      {"decimal", "decimal"},
                                      {"numeric", "numeric"},
                                      {"real", "real"},
                                      {"double", "double"},
                                      {"char", "nchar"},
                                      {"varchar", "nvarchar"},
                                      {"character varying", "nvarchar"},
                                      {"interval", "varchar"},
                                      {"date", "date"},
                                      {"time", "time"},
                                      {"timestamp", "timestamp"},
                                      {"timestamp without time zone", "timestamp"},
                                      {"timestamp with time zone", "timestamp"},
                                      {"boolean", "bit"},
                                      {"bit", "raw"},
                                      {"bit varying", "raw"},
                                      {"xml", "xml"},
                                      {"text", "clob"},
                                      {"bytea", "blob"},
                                      {"cidr", "varchar"},
                                      {"inet", "varchar"},
                                      {"macaddr", "varchar"}};
// SQLite and DBF share one list.
const TTypePairs SqliteToGeneric = {{"integer", "bigint"},
                                    {"int", "bigint"},
                                    {"tinyint", "int"},
                                    {"numeric", "numeric"},
                                    {"real", "real"},
                                    {"float", "float"},
                                    {"decimal", "decimal"},
                                    {"nvarchar", "nvarchar"},
                                    {"nchar", "nchar"},
                                    {"varchar", "varchar"},
                                    {"char", "char"},
                                    {"date", "date"},
                                    {"datetime", "datetime"},
                                    {"text", "clob"},
                                    {"ntext", "nclob"},
                                    {"clob", "clob"},
                                    {"blob", "blob"},
                                    {"boolean", "bit"},
                                    {"bit", "bit"}};

// Generic -> native: one row per generic name, the kinds in slot order.
struct TNativeTypeRow {
    // The name that the native lists give as their result. A generic name used there but lacking a
    // row here would end as "other" in ConvertType.
    const char* Generic;
    // Indexed by slot, so a new column or a changed order must be matched in KindSlot and in the
    // constructor's list of sources. An entry may carry its own length, as "number(1)" does for an
    // Oracle bit.
    const char* Types[fieldtypemap::KindCount];
};

// clang-format off
// Kinds:              Access        SQL Server        Oracle        MySQL         DB2           PostgreSQL   SQLite         DBF
const TNativeTypeRow GenericToNativeRows[] = {
    {"char",      {"varchar",    "char",           "char",       "char",       "character",  "char",      "char",        "char"}},
    {"nchar",     {"varchar",    "nchar",          "nchar",      "char",       "character",  "char",      "nchar",       "char"}},
    {"varchar",   {"varchar",    "varchar",        "varchar2",   "varchar",    "varchar",    "varchar",   "varchar",     "varchar"}},
    {"nvarchar",  {"varchar",    "nvarchar",       "nvarchar2",  "nvarchar",   "vargraphic", "varchar",   "nvarchar",    "varchar"}},
    {"blob",      {"longbinary", "varbinary(MAX)", "blob",       "longblob",   "blob",       "bytea",     "blob",        "blob"}},
    {"clob",      {"longchar",   "varchar(MAX)",   "clob",       "longtext",   "clob",       "text",      "clob",        "varchar"}},
    {"nclob",     {"longchar",   "nvarchar(MAX)",  "nclob",      "longtext",   "dbclob",     "text",      "ntext",       "varchar"}},
    {"raw",       {"binary",     "binary",         "raw",        "binary",     "blob",       "bytea",     "bit varying", "blob"}},
    {"bigint",    {"numeric",    "bigint",         "number",     "bigint",     "bigint",     "bigint",    "integer",     "integer"}},
    {"int",       {"integer",    "int",            "number",     "int",        "integer",    "bigint",    "integer",     "integer"}},
    {"bit",       {"bit",        "bit",            "number(1)",  "boolean",    "smallint",   "boolean",   "boolean",     "logical"}},
    {"xml",       {"longchar",   "xml",            "nclob",      "longtext",   "clob",       "xml",       "xml",         "varchar"}},
    {"date",      {"date",       "datetime",       "date",       "date",       "date",       "date",      "date",        "date"}},
    {"time",      {"time",       "datetime",       "date",       "time",       "time",       "time",      "datetime",    "datetime"}},
    {"datetime",  {"datetime",   "datetime",       "date",       "datetime",   "timestamp",  "timestamp", "datetime",    "datetime"}},
    {"timestamp", {"timestamp",  "datetime",       "timestamp",  "timestamp",  "timestamp",  "timestamp", "datetime",    "datetime"}},
    {"real",      {"real",       "real",           "number",     "real",       "real",       "real",      "real",        "double"}},
    {"double",    {"double",     "float",          "number",     "double",     "double",     "decimal",   "real",        "double"}},
    {"decimal",   {"numeric",    "decimal",        "number",     "decimal",    "decimal",    "decimal",   "numeric",     "numeric"}},
    {"float",     {"numeric",    "float",          "number",     "float",      "real",       "real",      "real",        "float"}},
    {"numeric",   {"numeric",    "numeric",        "number",     "numeric",    "decimal",    "numeric",   "numeric",     "numeric"}},
    {"money",     {"currency",   "money",          "number",     "decimal",    "double",     "decimal",   "numeric",     "currency"}},
    {"other",     {"varchar",    "varchar",        "varchar2",   "varchar",    "varchar",    "varchar",   "varchar",     "varchar"}},
};
// clang-format on

TDBFieldTypeMapHooks& RegisteredHooks() {
    // A function-local static is built on the first call, so hooks can be registered even while
    // other statics are still being initialized. Until then both functions are empty, and callers
    // test them before use.
    static TDBFieldTypeMapHooks Hooks;
    return Hooks;
}

// Minds letter case, unlike the look-ups in the type lists, so the part must be written as the
// tested text spells it.
bool TypeNameContains(const std::string& Text, const char* Part) {
    return Text.find(Part) != std::string::npos;
}

// A whole decimal number without sign; nullopt for anything else, overflow included.
std::optional<int64_t> WholeNumber(const std::string& Text) {
    if (Text.empty())
        return std::nullopt;
    int64_t Value = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
    // Parsing stops without an error at the first character that is no digit, so the end must be
    // checked too: "20 char" would otherwise pass as 20, and "10,2" as 10.
    if (Error != std::errc() || End != Text.data() + Text.size() || Value < 0)
        return std::nullopt;
    return Value;
}

// Old SQL Server versions know no (MAX) types.
std::string OldSqlServerType(const std::string& Type) {
    // The upper-case copy serves only the comparison. "nvarchar(max)" gives "NTEXT", while
    // "nvarchar(50)" comes back in its own spelling.
    const std::string Upper = AsciiUpper(Type);
    if (Upper == "VARCHAR(MAX)")
        return "TEXT";
    if (Upper == "NVARCHAR(MAX)")
        return "NTEXT";
    if (Upper == "VARBINARY(MAX)")
        return "IMAGE";
    return Type;
}

} // namespace

TDBFieldTypeMap::TDBFieldTypeMap() {
    // The position in this array is the slot, so it must follow the order KindSlot uses. The last
    // two slots, SQLite and DBF, point to the same pairs but still get separate lists.
    const TTypePairs* const NativeLists[fieldtypemap::KindCount] = {
        &AccessToGeneric, &SqlServerToGeneric, &OracleToGeneric, &MySqlToGeneric,
        &DB2ToGeneric,    &PostgresToGeneric,  &SqliteToGeneric, &SqliteToGeneric};
    // Each pair becomes one "name=value" line, such as "varbinary(MAX)=blob", so that the text
    // list can look it up by name. A type name must therefore hold no "=".
    for (int Slot = 0; Slot < fieldtypemap::KindCount; ++Slot)
        for (const auto& [Native, Generic] : *NativeLists[Slot])
            FNativeToGenericLists[Slot].Add(std::string(Native) + "=" + Generic);
    // Turns the rows into one list per kind: the "bit" row adds "bit=number(1)" to Oracle's list
    // and "bit=boolean" to MySQL's.
    for (const TNativeTypeRow& Row : GenericToNativeRows)
        for (int Slot = 0; Slot < fieldtypemap::KindCount; ++Slot)
            FGenericToNativeLists[Slot].Add(std::string(Row.Generic) + "=" + Row.Types[Slot]);
}

TDBFieldTypeMapHooks TDBFieldTypeMap::RegisterHooks(TDBFieldTypeMapHooks Hooks) {
    // Handing back the old hooks lets a caller put them in place again later. A map that already
    // has its destination keeps the adjuster it took then, whereas the version hook is looked up
    // afresh on each call.
    return std::exchange(RegisteredHooks(), std::move(Hooks));
}

void TDBFieldTypeMap::SetSourceDBType(const std::string& DBType) {
    // The name is stored even when it has no slot. ConvertType compares this text exactly for its
    // special cases, apart from the list chosen below.
    FSourceDBType = DBType;
    // Points into this object's own array, so the pointer is valid only as long as the map itself.
    if (const auto Slot = fieldtypemap::KindSlot(DBType))
        FNativeToGeneric = &FNativeToGenericLists[*Slot];
}

void TDBFieldTypeMap::SetDestDBType(const std::string& DBType) {
    FDestDBType = DBType;
    if (const auto Slot = fieldtypemap::KindSlot(DBType))
        FGenericToNative = &FGenericToNativeLists[*Slot];
    // Cleared first, so that the adjuster of an earlier destination does not stay in force when no
    // hook is registered. Hooks must be in place before this call, as they are not asked again
    // later.
    FDestAdjuster = nullptr;
    if (const auto& MakeAdjuster = RegisteredHooks().MakeAdjuster)
        FDestAdjuster = MakeAdjuster(DBType);
}

std::string TDBFieldTypeMap::GetBaseTypeName(const std::string& Type) {
    std::string Base = AsciiLower(TrimControls(Type));
    // The text is already in lower case here, so one spelling of "(max)" is enough.
    // "Decimal(10,2)" becomes "decimal", and "VARCHAR(MAX)" becomes "varchar(max)", which finds
    // its own list entry.
    if (TypeNameContains(Base, "(") && !TypeNameContains(Base, "(max)"))
        Base = Base.substr(0, Base.find('('));
    return Base;
}

int TDBFieldTypeMap::GetSqlServerVersion() const {
    // The hook is asked on every call and nothing is cached, so callers with many columns should
    // fetch the number once, as ConvertFieldTypes does for equal kinds.
    const auto& VersionText = RegisteredHooks().DestServerVersionText;
    if (!VersionText)
        return 12;
    const std::optional<std::string> Text = VersionText();
    if (!Text)
        return 12;
    std::string Major = TrimControls(GetStrAfter(*Text, "Microsoft SQL Server"));
    // Without a dot the find gives npos and the whole text is kept. " 9.0" is trimmed to "9.0" and
    // cut to "9".
    Major = Major.substr(0, Major.find('.'));
    int Version = 0;
    const auto [End, Error] = std::from_chars(Major.data(), Major.data() + Major.size(), Version);
    // The end is compared so that a number followed by other text is refused instead of being read
    // in part. The empty text, left when nothing follows the product name, is refused as well.
    if (Major.empty() || Error != std::errc() || End != Major.data() + Major.size())
        throw EKestrova("'" + EscapeBytesForMessage(Major) + "' is not a valid integer value");
    return Version;
}

std::string TDBFieldTypeMap::NormalizeTypeLength(const std::string& Type) const {
    // Only the exact lower-case names match, which is how the native lists write them. The return
    // comes before the kind rules; 255 exceeds none of their limits.
    for (const char* Bare : {"varchar", "varchar2", "nvarchar", "nvarchar2", "char", "nchar"})
        if (Type == Bare)
            return Type + "(255)";
    const bool IsVarchar = IsVarcharWithLength(Type);
    // Stays empty for types other than varchar and for MAX, which keeps the limits below from
    // applying to them.
    std::optional<int64_t> Length;
    if (IsVarchar) {
        const size_t Open = Type.find('(');
        const size_t Close = Type.find(')', Open);
        const std::string LengthText =
            Close == std::string::npos ? std::string() : Type.substr(Open + 1, Close - Open - 1);
        // A missing closing parenthesis leaves the text empty, which is no number and so ends in
        // "(255)" too. "varchar2(20 char)" becomes "varchar2(255)", while MAX passes on unchanged.
        Length = WholeNumber(LengthText);
        if (!Length && AsciiUpper(LengthText) != "MAX")
            return Type.substr(0, Open) + "(255)";
    }
    // The limit itself still fits: with 255, "varchar(255)" is kept and "varchar(256)" is
    // replaced.
    auto VarcharLongerThan = [&](int64_t Limit) { return IsVarchar && Length && *Length > Limit; };
    if (FDestDBType == "Access") {
        // Drops precision and scale, so "numeric(10,2)" becomes plain "numeric".
        if (TypeNameContains(Type, "numeric"))
            return "numeric";
        if (VarcharLongerThan(255))
            return "longchar";
    } else if (FDestDBType == "DB2") {
        if (VarcharLongerThan(4000))
            return "clob";
    } else if (FDestDBType == "SQL Server") {
        // Keeps the name before the parenthesis, so the national type survives: "nvarchar(5000)"
        // becomes "nvarchar(MAX)".
        if (VarcharLongerThan(4000))
            return Type.substr(0, Type.find('(')) + "(MAX)";
    } else if (FDestDBType == "MySQL") {
        if (VarcharLongerThan(21845))
            return "text";
    } else if (FDestDBType == "Oracle") {
        // The national type is tested for because its long form differs: "nvarchar2(3000)" becomes
        // "nclob", "varchar2(3000)" becomes "clob".
        if (VarcharLongerThan(2000))
            return TypeNameContains(Type, "nvarchar2") ? "nclob" : "clob";
    } else if (FDestDBType == "PostgreSQL") {
        // The bytea type takes no length, but ConvertType appends the source's: SQL Server's
        // "binary(16)" arrives here as "bytea(16)" and leaves as "bytea".
        if (TypeNameContains(Type, "bytea"))
            return "bytea";
    }
    return Type;
}

std::string TDBFieldTypeMap::ConvertType(const std::string& NativeType) const {
    if (!FNativeToGeneric || !FGenericToNative)
        return {};
    const std::string Base = GetBaseTypeName(NativeType);
    // The suffix (length, precision) follows the base name as written; a type written in
    // capitals does not hold the lower-case base name, so it keeps no suffix.
    const size_t BasePos = NativeType.find(Base);
    // For "varchar(50)" the base is "varchar" and the suffix "(50)". For "nvarchar(max)" the base
    // already holds the parenthesis, so the suffix is empty.
    std::string Suffix =
        BasePos == std::string::npos ? std::string() : NativeType.substr(BasePos + Base.size());

    std::string Generic;
    // An unlisted type becomes a varchar in the destination and keeps its suffix. SQL Server's
    // "geography" has none, so for MySQL it turns into "varchar" and then, by the length rules,
    // "varchar(255)".
    if (FNativeToGeneric->IndexOfName(Base) < 0) {
        Generic = "other";
    } else if (FSourceDBType == "PostgreSQL" && NativeType == "numeric(,)") {
        Generic = "numeric";
        Suffix.clear();
    } else if (FSourceDBType == "SQLite" && NativeType == "numeric(,)") {
        // A numeric without precision or scale sets no fixed number of decimals, so it is taken as
        // floating point here, unlike the PostgreSQL case above.
        Generic = "double";
        Suffix.clear();
    } else if (FSourceDBType == "SQL Server" && NativeType == "decimal(18,0)") {
        // Scale 0 means whole numbers, and 18 digits fit into 64 bits, whose signed maximum is
        // about 9.2 * 10^18. The whole text is compared, so other precisions take the general
        // path.
        Generic = "bigint";
        Suffix.clear();
    } else if (FSourceDBType == "Oracle" && Base == "number" &&
               (TypeNameContains(Suffix, ",0") || Suffix == "(,)")) {
        // "number(10,0)" has the suffix "(10,0)", which holds ",0", so the column counts as whole
        // numbers. The suffix must go, or the result would be "bigint(10,0)". A bare "number"
        // takes the general path and becomes decimal.
        Generic = "bigint";
        Suffix.clear();
    } else {
        Generic = FNativeToGeneric->Value(Base);
        // FLOAT(b) counts binary digits, which no decimal type takes as its precision.
        if (FSourceDBType == "Oracle" && (Base == "timestamp" || Base == "float"))
            Suffix.clear();
    }

    std::string Result = FGenericToNative->Value(Generic);
    // Each generic name in the present lists has a row, so this catches only a name added to a
    // native list without one.
    if (Result.empty())
        Result = FGenericToNative->Value("other");
    // "(,)" stands where neither precision nor scale is given, and no destination could read it.
    // "(0)" has to be replaced before NormalizeTypeLength, which takes 0 as a valid length and
    // would let "varchar(0)" through.
    if (Suffix == "(,)")
        Suffix.clear();
    else if (Suffix == "(0)")
        Suffix = "(255)";
    // The suffix is joined before the length rules run, because they judge the destination's type
    // together with the source's length. MySQL's "varchar(3000)" becomes nvarchar, then
    // "nvarchar2(3000)" for Oracle, and leaves as "nclob".
    Result = NormalizeTypeLength(TrimControls(Result + Suffix));
    TLog::GetLogger().Debug("TDBFieldTypeMap.ConvertType: " + FSourceDBType + " " + NativeType +
                            " => " + FDestDBType + " " + Result);

    if (FDestDBType == "SQL Server") {
        const int Version = GetSqlServerVersion();
        // Must follow the length rules, since they can produce a (MAX) type themselves:
        // "varchar(5000)" first becomes "varchar(MAX)" and then "TEXT". The log line above shows
        // the type before this step, so a second one records the final type.
        if (Version < 9) {
            Result = OldSqlServerType(Result);
            TLog::GetLogger().Debug("For SQL Server version : " + std::to_string(Version) + " => " +
                                    Result);
        }
    }
    return Result;
}

// Repairs type texts within one kind, comparing whole texts exactly; whatever matches no case is
// returned unchanged. The version is passed in so that one reading serves a whole list.
std::string TDBFieldTypeMap::SameKindType(const std::string& Type, int SqlServerVersion) const {
    if (FDestDBType == "SQL Server")
        return SqlServerVersion < 9 ? OldSqlServerType(Type) : Type;
    if (FDestDBType == "Oracle")
        return Type == "number(,)" ? "number" : Type;
    if (FDestDBType == "SQLite")
        return Type == "numeric(,)" ? "numeric" : Type;
    if (FDestDBType == "PostgreSQL") {
        if (Type == "numeric(,)")
            return "numeric";
        if (Type == "character varying()")
            return "character varying(255)";
        // A bare "character" means a length of 1 in PostgreSQL, so the length is written out to
        // hold longer texts.
        if (Type == "character")
            return "character(255)";
    }
    return Type;
}

TTextList TDBFieldTypeMap::ConvertFieldTypes(const TTextList& FieldTypes) const {
    TTextList Result;
    // Two kinds that were never set are equal too, so the list then comes back unchanged. Neither
    // ConvertType nor the adjuster runs on this path.
    if (FSourceDBType == FDestDBType) {
        // Read once before the loop, so an unreadable version raises the error before any column
        // is handled. The 12 for other kinds has no effect, as SameKindType uses the number only
        // for SQL Server.
        const int SqlServerVersion = FDestDBType == "SQL Server" ? GetSqlServerVersion() : 12;
        for (size_t Index = 0; Index < FieldTypes.Count(); ++Index) {
            const auto Position = static_cast<int64_t>(Index);
            // A line without "=" has no type to repair and is copied whole, which keeps the result
            // in step with the input.
            if (FieldTypes[Position].find('=') == std::string::npos) {
                Result.Add(FieldTypes[Position]);
                continue;
            }
            Result.Add(FieldTypes.Name(Position) + "=" +
                       SameKindType(FieldTypes.ValueFromIndex(Position), SqlServerVersion));
        }
        return Result;
    }
    for (size_t Index = 0; Index < FieldTypes.Count(); ++Index) {
        const auto Position = static_cast<int64_t>(Index);
        // Until both kinds have a list, ConvertType gives an empty text and the line ends after
        // its "=".
        Result.Add(FieldTypes.Name(Position) + "=" +
                   ConvertType(FieldTypes.ValueFromIndex(Position)));
    }
    // Runs once, after all columns are converted, because it takes the whole list and rewrites it
    // in place.
    if (FDestAdjuster)
        FDestAdjuster(Result);
    return Result;
}
