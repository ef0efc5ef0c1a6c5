// Guards the conversion of column types between database kinds: lists, suffixes, length rules,
// hooks.
#include "tables/UDBFieldTypeMap.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

namespace {

// Installs hooks for one test and restores the ones before.
class ScopedHooks {
public:
    // RegisterHooks hands back the hooks it replaces, and keeping them is what makes the restore
    // possible.
    explicit ScopedHooks(TDBFieldTypeMapHooks Hooks)
        : Old_(TDBFieldTypeMap::RegisterHooks(std::move(Hooks))) {}
    // Restoring in the destructor also covers a test that leaves early through a failed ASSERT or
    // an exception. Nested scopes unwind in reverse order, so each puts back what it found.
    ~ScopedHooks() { TDBFieldTypeMap::RegisterHooks(std::move(Old_)); }

private:
    TDBFieldTypeMapHooks Old_;
};

// Sets only the version hook. The text is captured by value, so the hook stays usable after this
// function returns; nullopt plays a server whose version is not known.
TDBFieldTypeMapHooks VersionHooks(std::optional<std::string> Text) {
    TDBFieldTypeMapHooks Hooks;
    Hooks.DestServerVersionText = [Text] { return Text; };
    return Hooks;
}

TDBFieldTypeMap Map(const std::string& Source, const std::string& Dest) {
    TDBFieldTypeMap Result;
    Result.SetSourceDBType(Source);
    Result.SetDestDBType(Dest);
    return Result;
}

struct TypeCase {
    const char* Native;
    const char* Dest;
};

// EXPECT lets the loop go on after a mismatch, and the streamed text names the pair of kinds and
// the type, which the shared line number would not reveal.
void ExpectConversions(const TDBFieldTypeMap& TypeMap, std::initializer_list<TypeCase> Cases) {
    for (const TypeCase& Item : Cases)
        EXPECT_EQ(Item.Dest, TypeMap.ConvertType(Item.Native))
            << TypeMap.GetSourceDBType() << " " << Item.Native << " => " << TypeMap.GetDestDBType();
}

} // namespace

TEST(TDBFieldTypeMap, NothingUntilBothKindsAreChosen) {
    TDBFieldTypeMap TypeMap;
    EXPECT_EQ("", TypeMap.ConvertType("varchar2(10)"));
    TypeMap.SetSourceDBType("Oracle");
    EXPECT_EQ("", TypeMap.ConvertType("varchar2(10)"));
    // A destination kind without a conversion gives an empty result and no error.
    TypeMap.SetDestDBType("Informix");
    EXPECT_EQ("", TypeMap.ConvertType("varchar2(10)"));
    TypeMap.SetDestDBType("MySQL");
    // Choosing the same kind again in lower case must leave the conversion working: kinds are
    // matched without regard to case.
    TypeMap.SetDestDBType("mysql");
    EXPECT_EQ("varchar(10)", TypeMap.ConvertType("varchar2(10)"));
}

TEST(TDBFieldTypeMap, OracleToMySql) {
    // The base name picks the new type and the suffix is then carried over or judged:
    // varchar2(100) becomes varchar(100). For number the scale decides, so (10,0) gives bigint and
    // (10,2) gives decimal(10,2). A char length that is absent or 0 becomes 255, and
    // varchar2(30000) exceeds the MySQL limit of 21845 and turns into text.
    ExpectConversions(Map("Oracle", "MySQL"),
                      {
                          // The suffix follows the base name as written: capitals keep none.
                          {"VARCHAR2(100)", "varchar(255)"},
                          {"varchar2(100)", "varchar(100)"},
                          {"nvarchar2(40)", "nvarchar(40)"},
                          {"number(10,0)", "bigint"},
                          {"number(,)", "bigint"},
                          {"number(10,2)", "decimal(10,2)"},
                          {"number", "decimal"},
                          {"date", "datetime"},
                          {"timestamp(6)", "timestamp"},
                          {"binary_double", "double"},
                          // FLOAT keeps the decimal kind of NUMBER; its binary digits go.
                          {"float", "decimal"},
                          {"float(20)", "decimal"},
                          {"integer", "bigint"},
                          {"nchar(2)", "char(2)"},
                          {"raw(16)", "binary(16)"},
                          {"char", "char(255)"},
                          {"char(0)", "char(255)"},
                          {"varchar2(30000)", "text"},
                          // Unknown types take the destination's "other" type.
                          {"xmltype", "varchar(255)"},
                          {"interval day(2)", "varchar(2)"},
                      });
}

// The two-word name has to be looked up whole. If it were cut at the blank, long raw would be
// taken for long and its bytes would land in a text column.
TEST(TDBFieldTypeMap, OracleLongTypesKeepTheirKindOfContent) {
    // LONG is text and LONG RAW is bytes.
    ExpectConversions(Map("Oracle", "MySQL"), {{"long", "longtext"}, {"long raw", "longblob"}});
    ExpectConversions(Map("Oracle", "PostgreSQL"),
                      {{"long", "text"}, {"long raw", "bytea"}, {"LONG RAW", "bytea"}});
    ExpectConversions(Map("Oracle", "SQL Server"),
                      {{"long", "varchar(MAX)"}, {"long raw", "varbinary(MAX)"}});
}

TEST(TDBFieldTypeMap, SqlServerToOracle) {
    // The length is judged after the type is mapped, against the Oracle limit of 2000:
    // varchar(2000) fits and stays varchar2(2000), while 3000 becomes clob, or nclob for the
    // national type. A scale of 0 drops the whole suffix, so decimal(18,0) is plain number. A
    // length that is absent or not a number, as in varchar(abc), becomes 255.
    ExpectConversions(Map("SQL Server", "Oracle"), {
                                                       {"varchar(3000)", "clob"},
                                                       {"nvarchar(3000)", "nclob"},
                                                       {"varchar(2000)", "varchar2(2000)"},
                                                       {"varchar(100)", "varchar2(100)"},
                                                       {"decimal(18,0)", "number"},
                                                       {"decimal(18,2)", "number(18,2)"},
                                                       {"nvarchar(MAX)", "nclob"},
                                                       {"varchar(abc)", "varchar2(255)"},
                                                       {"varchar", "varchar2(255)"},
                                                       {"bit", "number(1)"},
                                                       {"sql_variant", "varchar2(255)"},
                                                       {"geography", "varchar2(255)"},
                                                   });
}

TEST(TDBFieldTypeMap, OldSqlServerDestinationsGetTheirLongTypes) {
    {
        // The version is the number before the first dot, so 8.00.194 gives 8, and the two blanks
        // in front of it must not matter. The inner block ends the hooks' life before the second
        // half of the test.
        const ScopedHooks Hooks(VersionHooks("Microsoft SQL Server  8.00.194"));
        const TDBFieldTypeMap TypeMap = Map("Oracle", "SQL Server");
        EXPECT_EQ(8, TypeMap.GetSqlServerVersion());
        // Version 8 takes TEXT, NTEXT and IMAGE where version 12 takes the MAX types; a short
        // varchar is the same for both.
        ExpectConversions(TypeMap, {{"clob", "TEXT"},
                                    {"nclob", "NTEXT"},
                                    {"blob", "IMAGE"},
                                    {"varchar2(5000)", "TEXT"},
                                    {"varchar2(10)", "varchar(10)"}});
    }
    // The earlier hooks are back here and the version reads as 12, so the same source types now
    // give varchar(MAX).
    const TDBFieldTypeMap TypeMap = Map("Oracle", "SQL Server");
    EXPECT_EQ(12, TypeMap.GetSqlServerVersion());
    ExpectConversions(TypeMap, {{"clob", "varchar(MAX)"}, {"varchar2(5000)", "varchar(MAX)"}});
}

TEST(TDBFieldTypeMap, SqlServerVersionText) {
    struct Case {
        std::optional<std::string> Text;
        int Version;
    };
    // Without a text the version is 12. Otherwise only the leading part counts: 10.50.1600.1 gives
    // 10, and a 9 with no dot after it is accepted too.
    const Case Cases[] = {
        {std::nullopt, 12},
        {"Microsoft SQL Server 10.50.1600.1", 10},
        {"Microsoft SQL Server 9", 9},
    };
    for (const Case& Item : Cases) {
        // Installed inside the loop so that each turn restores the hooks before the next one
        // registers its own.
        const ScopedHooks Hooks(VersionHooks(Item.Text));
        EXPECT_EQ(Item.Version, TDBFieldTypeMap().GetSqlServerVersion())
            << Item.Text.value_or("(none)");
    }
    // A text that is there but yields no SQL Server version raises, unlike an absent one, which
    // falls back to 12. The 15 of another product must not pass for a version.
    const ScopedHooks Hooks(VersionHooks("PostgreSQL 15.3"));
    try {
        (void)TDBFieldTypeMap().GetSqlServerVersion();
        FAIL() << "a version text without a number must raise";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("'' is not a valid integer value", Error.what());
    }
}

TEST(TDBFieldTypeMap, SameKindCopiesWithRepairs) {
    // An empty precision such as number(,) loses its brackets. The Oracle repair looks at the case
    // of the letters, so NUMBER(,) is copied as it stands.
    const TTextList Oracle{"ID=number(,)", "NAME=varchar2(100)", "BIG=NUMBER(,)", "DOC=clob"};
    EXPECT_EQ((TTextList{"ID=number", "NAME=varchar2(100)", "BIG=NUMBER(,)", "DOC=clob"}),
              Map("Oracle", "Oracle").ConvertFieldTypes(Oracle));
    // PostgreSQL character types without a length gain 255, whether the brackets are empty or
    // absent; text is left alone.
    EXPECT_EQ((TTextList{"A=numeric", "B=character varying(255)", "C=character(255)", "D=text"}),
              Map("PostgreSQL", "PostgreSQL")
                  .ConvertFieldTypes(
                      TTextList{"A=numeric(,)", "B=character varying()", "C=character", "D=text"}));
    EXPECT_EQ((TTextList{"A=numeric"}),
              Map("SQLite", "SQLite").ConvertFieldTypes(TTextList{"A=numeric(,)"}));

    // At version 8 even a copy between SQL Server databases has to replace the MAX types, here
    // without regard to case, so NVARCHAR(MAX) becomes NTEXT.
    const ScopedHooks Hooks(VersionHooks("Microsoft SQL Server 8.0"));
    EXPECT_EQ((TTextList{"A=TEXT", "B=NTEXT", "C=IMAGE", "D=int"}),
              Map("SQL Server", "SQL Server")
                  .ConvertFieldTypes(
                      TTextList{"A=varchar(max)", "B=NVARCHAR(MAX)", "C=varbinary(MAX)", "D=int"}));
}

TEST(TDBFieldTypeMap, OtherKindsConvertEachColumnThenAdjust) {
    TDBFieldTypeMapHooks Hooks;
    // Records each kind an adjuster is asked for. The hook holds a reference to it, so it must be
    // declared before Scoped and thereby outlive the registration.
    std::vector<std::string> MadeFor;
    Hooks.MakeAdjuster = [&MadeFor](const std::string& Kind) -> TFieldTypeAdjuster {
        MadeFor.push_back(Kind);
        if (Kind != "MySQL")
            return nullptr;
        // The adjuster receives the list after the columns are converted, which is why its extra
        // line is expected last.
        return [](TTextList& Types) { Types.Add("ADJUSTED=yes"); };
    };
    const ScopedHooks Scoped(std::move(Hooks));
    const TTextList Source{"ID=number(10,0)", "NAME=varchar2(40)", "NOTE=long"};
    EXPECT_EQ((TTextList{"ID=bigint", "NAME=varchar(40)", "NOTE=longtext", "ADJUSTED=yes"}),
              Map("Oracle", "MySQL").ConvertFieldTypes(Source));
    // A kind without a dialect adjustment converts all the same.
    EXPECT_EQ((TTextList{"ID=bigint", "NAME=varchar(40)", "NOTE=text"}),
              Map("Oracle", "PostgreSQL").ConvertFieldTypes(Source));
    // Same kinds are only copied.
    EXPECT_EQ((TTextList{"ID=bigint"}),
              Map("MySQL", "MySQL").ConvertFieldTypes(TTextList{"ID=bigint"}));
    // The third entry comes from the MySQL to MySQL copy: an adjuster is requested there as well,
    // but it is not applied, since that result has no ADJUSTED line.
    EXPECT_EQ((std::vector<std::string>{"MySQL", "PostgreSQL", "MySQL"}), MadeFor);
}

TEST(TDBFieldTypeMap, LengthRulesPerDestination) {
    struct Case {
        const char* Dest;
        const char* Type;
        const char* Result;
    };
    // The limits are inclusive: 21845 stays varchar in MySQL and 21846 becomes text; 255 and 256
    // do the same for Access, 2000 and 2001 for Oracle. DB2 turns varchar into clob but leaves
    // vargraphic alone, and SQLite keeps any of the lengths tried. A length that is not a plain
    // number, such as 10 CHAR, or that has too many digits for an integer, counts as absent and
    // gives 255.
    const Case Cases[] = {
        {"Access", "numeric(10,2)", "numeric"},
        {"Access", "varchar(256)", "longchar"},
        {"Access", "varchar(255)", "varchar(255)"},
        {"DB2", "varchar(4001)", "clob"},
        {"DB2", "vargraphic(5000)", "vargraphic(5000)"},
        {"SQL Server", "nvarchar(4001)", "nvarchar(MAX)"},
        {"SQL Server", "varchar(MAX)", "varchar(MAX)"},
        {"MySQL", "varchar(21846)", "text"},
        {"MySQL", "varchar(21845)", "varchar(21845)"},
        {"Oracle", "varchar2(2001)", "clob"},
        {"Oracle", "nvarchar2(2001)", "nclob"},
        {"Oracle", "varchar2(2000)", "varchar2(2000)"},
        {"Oracle", "varchar2(10 CHAR)", "varchar2(255)"},
        {"Oracle", "nvarchar2", "nvarchar2(255)"},
        {"PostgreSQL", "bytea(10)", "bytea"},
        {"SQLite", "varchar(99999)", "varchar(99999)"},
        {"Oracle", "varchar2(99999999999999999999)", "varchar2(255)"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.Dest) + " " + Item.Type);
        TDBFieldTypeMap TypeMap;
        // Only the destination is set, because the length rules do not need a source kind.
        TypeMap.SetDestDBType(Item.Dest);
        EXPECT_EQ(Item.Result, TypeMap.NormalizeTypeLength(Item.Type));
    }
    // The base name is trimmed, lower-cased and cut at the bracket. (MAX) is the exception and
    // stays part of the name, and a blank inside the name does not end it.
    EXPECT_EQ("varchar2", TDBFieldTypeMap::GetBaseTypeName(" VARCHAR2(100) "));
    EXPECT_EQ("nvarchar(max)", TDBFieldTypeMap::GetBaseTypeName("nvarchar(MAX)"));
    EXPECT_EQ("long raw", TDBFieldTypeMap::GetBaseTypeName("long raw"));
}

TEST(TDBFieldTypeMap, ConversionsAreLoggedAtDebugLevel) {
    TMemoryLogAppender Appender;
    TLog::GetLogger().AddAppender(&Appender);
    const std::string Result = Map("SQL Server", "Oracle").ConvertType("varchar(3000)");
    // The logger holds the address of a local object, so it is removed before the first ASSERT,
    // which could otherwise leave the test with the appender still registered.
    TLog::GetLogger().RemoveAppender(&Appender);
    ASSERT_EQ("clob", Result);
    // One conversion writes one line; the ASSERT also guards the access to Lines[0] below.
    ASSERT_EQ(1u, Appender.Lines.size());
    EXPECT_NE(std::string::npos,
              Appender.Lines[0].find(
                  "TDBFieldTypeMap.ConvertType: SQL Server varchar(3000) => Oracle clob"));
}
