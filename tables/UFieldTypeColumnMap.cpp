// Column types of created tables for the field types of file sources, per database kind.
#include "tables/UFieldTypeColumnMap.h"

#include "tables/UDBImportSettings.h"
#include "tables/UFieldTypeMapInternal.h"
#include "tables/UValueFormatInternal.h"

namespace {

// One field type's column type per kind, in slot order; nullptr where the kind has none.
struct TColumnTypeRow {
    // The lookup key in the form MapKey produces: lower case and without "ft". A key spelled any
    // other way would never be found.
    const char* FieldType;
    // Indexed by the slot KindSlot returns, so a row's texts must keep that order; a swapped pair
    // would give one database the other's types.
    const char* Types[fieldtypemap::KindCount];
};

// clang-format off
// Kinds:                 Access        SQL Server        Oracle            MySQL           DB2                PostgreSQL      SQLite             DBF
const TColumnTypeRow ColumnTypeRows[] = {
    {"integer",    {"integer",    "int",              "number",         "bigint",       "integer",         "integer",      "integer",         "integer"}},
    {"largeint",   {"number",     "bigint",           "number",         "bigint",       "bigint",          "bigint",       "bigint",          "numeric"}},
    {"float",      {"number",     "float",            "number",         "float",        "double",          "numeric",      "double",          "numeric(15,4)"}},
    {"boolean",    {"yesno",      "bit",              "number(1)",      "boolean",      "smallint",        "boolean",      "boolean",         "logical"}},
    {"string",     {"text(255)",  "varchar(255)",     "varchar2(255)",  "varchar(255)", "varchar(255)",    "varchar(255)", "varchar(255)",    "varchar(254)"}},
    {"widestring", {"text(255)",  "nvarchar(255)",    "nvarchar2(255)", "varchar(255)", "vargraphic(255)", "varchar(255)", "vargraphic(255)", "varchar(254)"}},
    {"memo",       {"memo",       "varchar(MAX)",     "clob",           "longtext",     "blob",            "text",         "text",            "memo"}},
    {"bytes",      {"longbinary", "binary",           "blob",           "binary",       "graphic(127)",    "bit(127)",     "string",          "varchar(254)"}},
    {"blob",       {"longbinary", "varbinary(MAX)",   "blob",           "longblob",     "blob",            "bytea",        "blob",            "blob"}},
    {"date",       {"date",       "datetime",         "date",           "date",         "date",            "date",         "date",            "date"}},
    {"time",       {"time",       "datetime",         "date",           "time",         "time",            "time",         "time",            "datetime"}},
    {"datetime",   {"datetime",   "datetime",         "date",           "datetime",     "date",            "timestamp",    "datetime",        "datetime"}},
    {"timestamp",  {"timestamp",  "datetime",         "timestamp",      "timestamp",    "timestamp",       "timestamp",    "timestamp",       "datetime"}},
    {"timestampoffset", {"timestamp", "datetimeoffset", "timestamp with time zone", "timestamp", "timestamp", "timestamptz", "timestamp", "datetime"}},
    {"guid",       {nullptr,      "uniqueidentifier", nullptr,          nullptr,        nullptr,           nullptr,        nullptr,           nullptr}},
    {"unknown",    {"text(255)",  "varchar(255)",     "varchar2(255)",  "varchar(255)", "varchar(255)",    "varchar(255)", "varchar(255)",    "varchar(254)"}},
};
// clang-format on

} // namespace

// Turns the table of rows into one list per kind. A nullptr cell adds no entry, so the kind's
// "unknown" type answers for it later: "guid" gives "uniqueidentifier" on SQL Server but
// "varchar(255)" on MySQL.
TFieldTypeColumnMap::TFieldTypeColumnMap() {
    for (const TColumnTypeRow& Row : ColumnTypeRows)
        for (int Slot = 0; Slot < fieldtypemap::KindCount; ++Slot)
            if (Row.Types[Slot])
                FMaps[Slot].SetValue(Row.FieldType, Row.Types[Slot]);
}

// FCurrent points into this object's own FMaps. An unknown name leaves it alone, so the stored
// name and the map in use can differ.
void TFieldTypeColumnMap::SetDBType(const std::string& DBType) {
    FDBType = DBType;
    if (const auto Slot = fieldtypemap::KindSlot(DBType))
        FCurrent = &FMaps[*Slot];
}

// Builds the lookup key by dropping every "ft", not just a leading one: "ftWideString" becomes
// "widestring".
static std::string MapKey(const std::string& FieldTypeName) {
    const std::string Lower = AsciiLower(FieldTypeName);
    std::string Key;
    for (size_t Pos = 0; Pos < Lower.size(); ++Pos) {
        if (Lower.compare(Pos, 2, "ft") == 0) {
            // Steps over the "f"; the loop's own increment then steps over the "t".
            ++Pos;
            continue;
        }
        Key += Lower[Pos];
    }
    return Key;
}

// Tries the setting, then the kind's own entry, then its "unknown" entry; the first that is not
// empty wins.
std::string TFieldTypeColumnMap::GetColumnType(const std::string& FieldTypeName) const {
    // Tested before the setting, so even a configured default type is not given until a kind has
    // been chosen.
    if (!FCurrent)
        return {};
    const std::string Key = MapKey(FieldTypeName);
    // The setting replaces the type of "string" alone, for whichever kind is chosen. "widestring",
    // "memo" and names that fall back to "unknown" do not use it.
    if (Key == "string" && !TDBImportSettings::DefaultFieldType.empty())
        return TDBImportSettings::DefaultFieldType;
    const std::string Type = FCurrent->Value(Key);
    if (!Type.empty())
        return Type;
    // Reached by names outside the table and by the kinds that have no type for the field, such as
    // "guid" on Oracle.
    return FCurrent->Value("unknown");
}

// Goes through the name, so both overloads share the setting and the fallback.
std::string TFieldTypeColumnMap::GetColumnType(TFieldType FieldType) const {
    return GetColumnType(std::string(FieldTypeName(FieldType)));
}
