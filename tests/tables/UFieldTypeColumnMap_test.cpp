// Guards the column type chosen for a file source's field type, per database kind.
#include "tables/UFieldTypeColumnMap.h"

#include "tables/UDBImportSettings.h"

#include <gtest/gtest.h>

namespace {

// Checks which column type text a map returns for a field type once a database kind is set. Tests
// that depend on the shared static TDBImportSettings::DefaultFieldType replace it through a scoped
// guard, which saves the old value on construction and puts it back on destruction, so a test
// leaves nothing behind for the next one. Each test then sets the kind first and asks for column
// types after, since a map without a known kind answers with empty text.
class ScopedDefaultFieldType {
public:
    explicit ScopedDefaultFieldType(const std::string& Type)
        : Old_(TDBImportSettings::DefaultFieldType) {
        // Old_ has its copy by now, because the initializer list runs before this body; saving
        // after this assignment would restore the test's own value.
        TDBImportSettings::DefaultFieldType = Type;
    }
    ~ScopedDefaultFieldType() { TDBImportSettings::DefaultFieldType = Old_; }

private:
    std::string Old_;
};

} // namespace

TEST(TFieldTypeColumnMap, NoKindGivesNothing) {
    TFieldTypeColumnMap Map;
    EXPECT_EQ("", Map.GetColumnType("ftString"));
    Map.SetDBType("Informix");
    EXPECT_EQ("", Map.GetColumnType("ftString"));
}

TEST(TFieldTypeColumnMap, OracleTypes) {
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, restoring the setting before any check. With the setting empty, ftString shows
    // the map's own varchar2(255).
    const ScopedDefaultFieldType Setting("");
    TFieldTypeColumnMap Map;
    Map.SetDBType("Oracle");
    const std::pair<TFieldType, const char*> Cases[] = {
        {TFieldType::ftInteger, "number"},
        {TFieldType::ftLargeint, "number"},
        {TFieldType::ftFloat, "number"},
        {TFieldType::ftBoolean, "number(1)"},
        {TFieldType::ftString, "varchar2(255)"},
        {TFieldType::ftWideString, "nvarchar2(255)"},
        {TFieldType::ftMemo, "clob"},
        {TFieldType::ftBytes, "blob"},
        {TFieldType::ftBlob, "blob"},
        {TFieldType::ftDate, "date"},
        {TFieldType::ftTime, "date"},
        {TFieldType::ftDateTime, "date"},
        {TFieldType::ftTimeStamp, "timestamp"},
        // Values read with their offset keep it.
        {TFieldType::ftTimeStampOffset, "timestamp with time zone"},
        // Types the map does not name take its "unknown" type.
        {TFieldType::ftGuid, "varchar2(255)"},
        {TFieldType::ftVariant, "varchar2(255)"},
        {TFieldType::ftSmallint, "varchar2(255)"},
    };
    for (const auto& [Type, Column] : Cases)
        EXPECT_EQ(Column, Map.GetColumnType(Type)) << FieldTypeName(Type);
    // The key is the name in lower case without "ft".
    EXPECT_EQ("nvarchar2(255)", Map.GetColumnType("FTWIDESTRING"));
    // The "ft" prefix is optional, so this finds the same entry as the line before.
    EXPECT_EQ("nvarchar2(255)", Map.GetColumnType("WideString"));
}

TEST(TFieldTypeColumnMap, OtherKindsAndTheirAliases) {
    const ScopedDefaultFieldType Setting("");
    struct Case {
        const char* Kind;
        const char* FieldType;
        const char* Column;
    };
    const Case Cases[] = {
        {"Access", "ftBoolean", "yesno"},        {"SQL Server", "ftGuid", "uniqueidentifier"},
        {"Azure SQL", "ftMemo", "varchar(MAX)"}, {"MySQL", "ftInteger", "bigint"},
        {"DB2", "ftBytes", "graphic(127)"},      {"PostgreSQL", "ftFloat", "numeric"},
        {"Redshift", "ftBlob", "bytea"},         {"SQLite", "ftWideString", "vargraphic(255)"},
        {"DBF", "ftFloat", "numeric(15,4)"},     {"DBF", "ftGuid", "varchar(254)"},
        {"Access", "ftGuid", "text(255)"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.Kind) + " " + Item.FieldType);
        TFieldTypeColumnMap Map;
        Map.SetDBType(Item.Kind);
        EXPECT_EQ(Item.Column, Map.GetColumnType(Item.FieldType));
    }
}

TEST(TFieldTypeColumnMap, UnknownKindKeepsTheMapChosenBefore) {
    const ScopedDefaultFieldType Setting("");
    TFieldTypeColumnMap Map;
    Map.SetDBType("Oracle");
    // The lower-case "oracle" selects no map of its own: GetDBType returns the new text, yet
    // ftBoolean still gives Oracle's number(1). A later known kind, MySQL, does replace the map
    // and gives boolean.
    Map.SetDBType("oracle");
    EXPECT_EQ("oracle", Map.GetDBType());
    EXPECT_EQ("number(1)", Map.GetColumnType("ftBoolean"));
    Map.SetDBType("MySQL");
    EXPECT_EQ("boolean", Map.GetColumnType("ftBoolean"));
}

TEST(TFieldTypeColumnMap, StringTakesTheDefaultFieldTypeSettingForEveryKind) {
    const ScopedDefaultFieldType Setting("nvarchar2(100)");
    for (const char* Kind : {"Oracle", "MySQL", "DBF", "SQL Server"}) {
        SCOPED_TRACE(Kind);
        TFieldTypeColumnMap Map;
        Map.SetDBType(Kind);
        EXPECT_EQ("nvarchar2(100)", Map.GetColumnType("ftString"));
        // The setting reaches ftString alone; ftWideString keeps the type of its kind, such as
        // nvarchar2(255) for Oracle.
        EXPECT_NE("nvarchar2(100)", Map.GetColumnType("ftWideString"));
    }
}
