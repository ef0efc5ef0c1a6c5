// Oracle literals run through the layer store what Oracle stores, and a query's expression column
// is named as Oracle names it.
#include "tests/db/DbLayerTestSupport.h"

#include "platform/db/Query.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

using dbtest::LoggedOnTest;

namespace {

struct OracleLiteralCase {
    const char* Label;
    /// The column's Oracle type.
    const char* ColumnType;
    /// The literal inserted into it.
    const char* Literal;
    /// What reads the stored value back: C is the column.
    const char* ReadBack;
    /// What Oracle gives for ReadBack.
    const char* Oracle;
};

void PrintTo(const OracleLiteralCase& Case, std::ostream* Out) {
    *Out << Case.ColumnType << " <- " << Case.Literal;
}

constexpr const char* OracleLiteralStamp = "to_char(C, 'YYYY-MM-DD HH24:MI:SS.FF6')";
constexpr const char* OracleLiteralDate = "to_char(C, 'YYYY-MM-DD HH24:MI:SS')";

// A zoned TIMESTAMP literal keeps its written time in a column without a zone (Oracle drops the
// zone) and its instant in one with a zone, as to_timestamp_tz does, and so does every zoned
// expression; binary floating-point literals and constants are values.
const OracleLiteralCase OracleLiteralCases[] = {
    {"StampMinusThree", "timestamp", "timestamp '2024-06-01 12:00:00.25 -03:00'",
     OracleLiteralStamp, "2024-06-01 12:00:00.250000"},
    {"StampPlusFiveThirty", "timestamp(3)", "timestamp '2024-06-01 12:00:00 +05:30'",
     OracleLiteralStamp, "2024-06-01 12:00:00.000000"},
    {"StampRegion", "timestamp", "timestamp '2024-01-15 23:30:00 Europe/Paris'", OracleLiteralStamp,
     "2024-01-15 23:30:00.000000"},
    {"StampShortOffset", "timestamp", "TIMESTAMP '2024-06-01 08:05:01.5 +5:30'", OracleLiteralStamp,
     "2024-06-01 08:05:01.500000"},
    {"DatePlusFiveThirty", "date", "timestamp '2024-06-01 12:00:00 +05:30'", OracleLiteralDate,
     "2024-06-01 12:00:00"},
    {"DateMinusThree", "date", "timestamp '2024-06-01 23:59:59 -03:00'", OracleLiteralDate,
     "2024-06-01 23:59:59"},
    {"StampFromToTimestampTz", "timestamp",
     "to_timestamp_tz('2024-06-01 12:00:00.25 -03:00', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM')",
     OracleLiteralStamp, "2024-06-01 12:00:00.250000"},
    {"StampWithoutZone", "timestamp", "timestamp '2024-06-01 12:00:00.25'", OracleLiteralStamp,
     "2024-06-01 12:00:00.250000"},
    {"ZonedColumnKeepsTheInstant", "timestamp with time zone",
     "timestamp '2024-06-01 12:00:00 +05:30'",
     "to_char(C at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')", "2024-06-01 06:30:00"},
    {"ZonedColumnRegion", "timestamp with time zone",
     "timestamp '2024-01-15 12:00:00 Europe/Paris'",
     "to_char(C at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')", "2024-01-15 11:00:00"},
    // A fraction stops at its digits: the zone after the seconds is read by its own word.
    {"FractionAbsentBeforeAnOffset", "timestamp with time zone",
     "to_timestamp_tz('2024-01-01 13:05:09 +02:00', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM')",
     "to_char(C, 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM')", "2024-01-01 13:05:09.000000 +02:00"},
    {"FractionBeforeAnOffset", "timestamp with time zone",
     "to_timestamp_tz('2024-01-01 13:05:09.25 -02:00', 'YYYY-MM-DD HH24:MI:SS.FF TZH:TZM')",
     "to_char(C, 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM')", "2024-01-01 13:05:09.250000 -02:00"},
    {"FractionAbsentBeforeARegion", "timestamp with time zone",
     "to_timestamp_tz('2024-01-01 13:05:09 Europe/Paris', 'YYYY-MM-DD HH24:MI:SS.FF TZR')",
     "to_char(C, 'YYYY-MM-DD HH24:MI:SS.FF6 TZR')", "2024-01-01 13:05:09.000000 Europe/Paris"},
    // The hour summer time ends is twice in the region: taken.
    {"SummerTimeEndTaken", "timestamp with time zone",
     "timestamp '2019-10-27 02:30:00 Europe/Berlin'", "to_char(C, 'YYYY-MM-DD HH24:MI:SS TZR')",
     "2019-10-27 02:30:00 Europe/Berlin"},
    // An interval added to or taken from a zoned value keeps its zone: a column without one takes
    // the written time moved by the interval, one with a zone the instant.
    {"StampPlusInterval", "timestamp", "timestamp '2024-01-02 12:00:00 -03:00' + interval '1' hour",
     OracleLiteralStamp, "2024-01-02 13:00:00.000000"},
    {"StampMinusInterval", "timestamp(3)",
     "timestamp '2024-01-02 00:10:00.5 +05:30' - interval '20' minute", OracleLiteralStamp,
     "2024-01-01 23:50:00.500000"},
    {"DatePlusInterval", "date", "timestamp '2024-01-31 23:00:00 -03:00' + interval '2' hour",
     OracleLiteralDate, "2024-02-01 01:00:00"},
    {"IntervalPlusStamp", "timestamp",
     "interval '1' day + to_timestamp_tz('2024-06-01 12:00:00 -03:00', 'YYYY-MM-DD HH24:MI:SS "
     "TZH:TZM')",
     OracleLiteralStamp, "2024-06-02 12:00:00.000000"},
    // Reckoned on the instant: the day across the change to summer time ends an hour later.
    {"RegionPlusDayAcrossSummerTime", "timestamp",
     "timestamp '2024-03-09 12:00:00 US/Pacific' + interval '1' day", OracleLiteralStamp,
     "2024-03-10 13:00:00.000000"},
    {"ZonedColumnPlusInterval", "timestamp with time zone",
     "timestamp '2024-01-02 12:00:00 -03:00' + interval '1' hour",
     "to_char(C at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')", "2024-01-02 16:00:00"},
    // AT TIME ZONE shows the same instant in the zone named; an offset counts east of UTC.
    {"StampAtPlusOffset", "timestamp",
     "timestamp '2024-06-01 12:00:00 -03:00' at time zone '+05:00'", OracleLiteralStamp,
     "2024-06-01 20:00:00.000000"},
    {"StampAtMinusOffset", "timestamp(3)",
     "timestamp '2024-06-01 12:00:00.5 +01:00' at time zone '-02:30'", OracleLiteralStamp,
     "2024-06-01 08:30:00.500000"},
    {"DateAtRegion", "date",
     "from_tz(timestamp '2024-01-01 00:00:00', '+00:00') at time zone 'Asia/Tokyo'",
     OracleLiteralDate, "2024-01-01 09:00:00"},
    {"AtOffsetKeepsTheZone", "varchar2(30)",
     "to_char(timestamp '2024-06-01 12:00:00 -03:00' at time zone '5:30', 'HH24:MI TZH:TZM')", "C",
     "20:30 +05:30"},
    {"ZonedColumnAtOffset", "timestamp with time zone",
     "timestamp '2024-06-01 12:00:00 -03:00' at time zone '+05:00'",
     "to_char(C at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')", "2024-06-01 15:00:00"},
    // FROM_TZ gives the written time in the zone named.
    {"FromTzOffset", "timestamp", "from_tz(timestamp '2024-06-01 12:00:00.25', '3:00')",
     OracleLiteralStamp, "2024-06-01 12:00:00.250000"},
    {"FromTzZone", "varchar2(30)",
     "to_char(from_tz(timestamp '2024-06-01 12:00:00', '-03:00'), 'HH24:MI TZH:TZM')", "C",
     "12:00 -03:00"},
    {"FromTzRegionIntoZonedColumn", "timestamp with time zone",
     "from_tz(timestamp '2024-01-15 12:00:00', 'Europe/Paris')",
     "to_char(C at time zone 'UTC', 'YYYY-MM-DD HH24:MI:SS')", "2024-01-15 11:00:00"},
    // A number of days is added to the value taken as a DATE: its own wall time.
    {"StampPlusDays", "timestamp", "timestamp '2024-01-02 12:00:00 -03:00' + 1", OracleLiteralStamp,
     "2024-01-03 12:00:00.000000"},
    {"DateMinusDays", "date", "timestamp '2024-01-02 12:00:00 +05:30' - 0.5", OracleLiteralDate,
     "2024-01-02 00:00:00"},
    {"DaysPlusStamp", "date", "2 + from_tz(timestamp '2024-01-31 23:00:00', '-03:00')",
     OracleLiteralDate, "2024-02-02 23:00:00"},
    // GREATEST and LEAST compare the instants and give the value with its own zone.
    {"GreatestOfZoned", "timestamp",
     "greatest(timestamp '2024-06-01 12:00:00 -03:00', timestamp '2024-06-01 14:00:00 +00:00')",
     OracleLiteralStamp, "2024-06-01 12:00:00.000000"},
    {"LeastOfZoned", "timestamp",
     "least(timestamp '2024-06-01 12:00:00 -03:00', timestamp '2024-06-01 14:00:00 +00:00')",
     OracleLiteralStamp, "2024-06-01 14:00:00.000000"},
    {"DoubleNaN", "binary_double", "BINARY_DOUBLE_NAN", "C", "NaN"},
    {"DoubleInfinity", "binary_double", "binary_double_infinity", "C", "Infinity"},
    {"DoubleMinusInfinity", "binary_double", "-BINARY_DOUBLE_INFINITY", "C", "-Infinity"},
    {"FloatNaN", "binary_float", "BINARY_FLOAT_NAN", "C", "NaN"},
    {"FloatInfinity", "binary_float", "BINARY_FLOAT_INFINITY", "C", "Infinity"},
    {"DoubleMinusZero", "binary_double", "-0d", "C", "-0"},
    {"DoubleSuffix", "binary_double", "1.5d", "C", "1.5"},
    {"FloatSuffix", "binary_float", "2f", "C", "2"},
    {"DoubleExponentSuffix", "binary_double", "3e2D", "C", "300"},
    // A number stored in a text column is written as TO_CHAR writes it, whatever its scale.
    {"ScaledNumberIntoVarchar", "varchar2(10)", "cast(1.5 as number(5,2))", "C", "1.5"},
    {"ScaledFractionIntoVarchar", "varchar2(10)", "cast(0.5 as number(5,2))", "C", ".5"},
    {"ScaledNumberIntoNvarchar", "nvarchar2(10)", "cast(2 as number(5,2))", "C", "2"},
};

class OracleLiteralTest : public LoggedOnTest,
                          public ::testing::WithParamInterface<OracleLiteralCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("LIT_VALUE");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("LIT_VALUE");
        LoggedOnTest::TearDown();
    }
};

} // namespace

TEST_P(OracleLiteralTest, StoresWhatOracleStores) {
    const OracleLiteralCase& Case = GetParam();
    Exec(std::string("create table {LIT_VALUE} (C ") + Case.ColumnType + ")");
    Exec(std::string("insert into {LIT_VALUE} (C) values (") + Case.Literal + ")");
    EXPECT_EQ(Value(std::string("select ") + Case.ReadBack + " from {LIT_VALUE}"), Case.Oracle);
    // The same literal read in a query gives the same value.
    EXPECT_EQ(Value(std::string("select count(*) from {LIT_VALUE} where ") + Case.ReadBack +
                    " = (select " +
                    [&] {
                        std::string Expr = Case.ReadBack;
                        const size_t At = Expr.find('C');
                        return Expr.replace(At, 1,
                                            std::string("cast(") + Case.Literal + " as " +
                                                Case.ColumnType + ")");
                    }() +
                    " from dual)"),
              "1");
}

INSTANTIATE_TEST_SUITE_P(Literals, OracleLiteralTest, ::testing::ValuesIn(OracleLiteralCases),
                         [](const ::testing::TestParamInfo<OracleLiteralCase>& Info) {
                             return std::string(Info.param.Label);
                         });

namespace {

struct OracleZoneRefusalCase {
    const char* Label;
    const char* Expression;
    /// The code Oracle refuses it with.
    const char* Oracle;
};

void PrintTo(const OracleZoneRefusalCase& Case, std::ostream* Out) {
    *Out << Case.Expression;
}

const OracleZoneRefusalCase OracleZoneRefusalCases[] = {
    {"AtOffsetPastFifteen", "timestamp '2024-06-01 12:00:00 +00:00' at time zone '+16:00'",
     "ORA-01874"},
    {"AtOffsetMinutes", "timestamp '2024-06-01 12:00:00 +00:00' at time zone '+05:60'",
     "ORA-01875"},
    {"AtUnknownRegion", "timestamp '2024-06-01 12:00:00 +00:00' at time zone 'Mars/Olympus'",
     "ORA-01882"},
    {"FromTzUnknownRegion", "from_tz(timestamp '2024-06-01 12:00:00', 'Mars/Olympus')",
     "ORA-01882"},
    // The hour summer time begins is no time in the region.
    {"SummerTimeGapLiteral", "timestamp '2019-03-31 02:30:00 Europe/Berlin'", "ORA-01878"},
    {"SummerTimeGapToTimestampTz",
     "to_timestamp_tz('2019-03-31 02:30:00 Europe/Berlin', 'YYYY-MM-DD HH24:MI:SS TZR')",
     "ORA-01878"},
    {"SummerTimeGapFromTz", "from_tz(timestamp '2019-03-31 02:59:59', 'Europe/Berlin')",
     "ORA-01878"},
};

class OracleZoneRefusalTest : public LoggedOnTest,
                              public ::testing::WithParamInterface<OracleZoneRefusalCase> {};

} // namespace

TEST_P(OracleZoneRefusalTest, RefusesWhatOracleRefuses) {
    const OracleZoneRefusalCase& Case = GetParam();
    try {
        Value(std::string("select ") + Case.Expression + " from dual");
        FAIL() << "taken";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(Error.Code, Case.Oracle) << Error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, OracleZoneRefusalTest, ::testing::ValuesIn(OracleZoneRefusalCases),
                         [](const ::testing::TestParamInfo<OracleZoneRefusalCase>& Info) {
                             return std::string(Info.param.Label);
                         });

namespace {

struct OracleZonedColumnCase {
    const char* Label;
    /// A query of table ZCOL; its rows are joined with ";", their values with "|".
    const char* Query;
    /// What Oracle gives.
    const char* Oracle;
};

void PrintTo(const OracleZonedColumnCase& Case, std::ostream* Out) {
    *Out << Case.Query;
}

// Row 1 is written on 1 July (+05:00) but falls on 30 June in UTC, row 2 the other way
// round
// (-03:00), row 3 names a region, row 4 is empty: a column that kept the instant alone
// worked in UTC.
const OracleZonedColumnCase OracleZonedColumnCases[] = {
    {"KeepsTheWrittenZone",
     "select to_char(Z, 'YYYY-MM-DD HH24:MI:SS.FF6 TZH:TZM') from {ZCOL} order by ID",
     "2024-07-01 02:30:00.000000 +05:00;2024-06-30 23:00:00.000000 -03:00;"
     "2024-01-31 12:00:00.000000 +01:00;<null>"},
    {"Trunc", "select to_char(trunc(Z), 'YYYY-MM-DD HH24:MI') from {ZCOL} where ID < 3 order by ID",
     "2024-07-01 00:00;2024-06-30 00:00"},
    {"TruncMonth",
     "select to_char(trunc(Z, 'MM'), 'YYYY-MM-DD') from {ZCOL} where ID < 3 order by ID",
     "2024-07-01;2024-06-01"},
    {"LastDay",
     "select to_char(last_day(Z), 'YYYY-MM-DD HH24:MI') from {ZCOL} where ID < 3 order by "
     "ID",
     "2024-07-31 02:30;2024-06-30 23:00"},
    {"Max", "select to_char(max(Z), 'YYYY-MM-DD HH24:MI TZH:TZM') from {ZCOL}",
     "2024-06-30 23:00 -03:00"},
    {"Min", "select to_char(min(Z), 'YYYY-MM-DD HH24:MI TZH:TZM') from {ZCOL}",
     "2024-01-31 12:00 +01:00"},
    {"Nvl",
     "select to_char(nvl(Z, timestamp '2000-01-01 00:00:00 +01:00'), 'YYYY-MM-DD HH24:MI "
     "TZH:TZM') "
     "from {ZCOL} where ID in (1, 4) order by ID",
     "2024-07-01 02:30 +05:00;2000-01-01 00:00 +01:00"},
    {"LaterThanAnInstant", "select ID from {ZCOL} where Z > timestamp '2024-07-01 00:00:00 +00:00'",
     "2"},
    {"EqualToTheSameInstantElsewhere",
     "select ID from {ZCOL} where Z = timestamp '2024-06-30 21:30:00 +00:00'", "1"},
    {"OrderByTheInstant", "select ID from {ZCOL} where Z is not null order by Z", "3;1;2"},
    {"OrderByTheInstantDescending", "select ID from {ZCOL} where Z is not null order by Z desc",
     "2;1;3"},
    {"FractionRoundedToThePrecision",
     "select to_char(P, 'HH24:MI:SS.FF3 TZH:TZM') from {ZCOL} where ID = 1", "12:00:00.124 +05:30"},
    {"Catalogue",
     "select DATA_TYPE || '|' || DATA_SCALE from USER_TAB_COLUMNS where TABLE_NAME = "
     "'{ZCOL}' and "
     "COLUMN_NAME in ('Z', 'P') order by COLUMN_ID",
     "TIMESTAMP(6) WITH TIME ZONE|6;TIMESTAMP(3) WITH TIME ZONE|3"},
    // EXTRACT of a zone field gives the value's own zone (the session's is UTC); a minute west
    // of UTC is negative, an offset has no region nor abbreviation.
    {"ExtractZoneHourAndMinute",
     "select extract(timezone_hour from Z), extract(timezone_minute from Z) from {ZCOL} order by "
     "ID",
     "5|0;-3|0;1|0;<null>|<null>"},
    {"ExtractZoneMinuteOfHalfHour",
     "select extract(TIMEZONE_MINUTE from P), extract(timezone_hour from P) + 1 from {ZCOL} "
     "where ID = 1",
     "30|6"},
    {"ExtractZoneMinuteWest",
     "select extract(timezone_minute from to_timestamp_tz('2024-01-01 10:00 -03:30', "
     "'YYYY-MM-DD HH24:MI TZH:TZM')) from dual",
     "-30"},
    {"ExtractZoneRegionAndAbbreviation",
     "select extract(timezone_region from Z), extract(timezone_abbr from Z) from {ZCOL} where ID "
     "< 4 order by ID",
     "UNKNOWN|UNK;UNKNOWN|UNK;Europe/Paris|CET"},
    {"SysExtractUtc",
     "select to_char(sys_extract_utc(Z), 'YYYY-MM-DD HH24:MI:SS') from {ZCOL} where ID < 4 "
     "order by ID",
     "2024-06-30 21:30:00;2024-07-01 02:00:00;2024-01-31 11:00:00"},
    // CET, EET, WET and MET are tz database zones with summer time (python's zoneinfo, psql with
    // the server's own zone files), not the fixed offsets the same words abbreviate.
    {"ZoneNamesThatAreAlsoAbbreviationsAreRegions",
     "select to_char(sys_extract_utc(to_timestamp_tz('2024-06-15 12:00 CET', 'yyyy-mm-dd hh24:mi "
     "TZR')), 'HH24:MI'), to_char(sys_extract_utc(timestamp '2024-06-15 12:00:00 EET'), "
     "'HH24:MI'), to_char(sys_extract_utc(from_tz(timestamp '2024-06-15 12:00:00', 'wet')), "
     "'HH24:MI'), to_char(sys_extract_utc(to_timestamp_tz('2024-01-15 12:00 MET', 'yyyy-mm-dd "
     "hh24:mi TZR')), 'HH24:MI'), to_char(timestamp '2024-06-15 12:00:00 CET', 'TZH:TZM') from "
     "dual",
     "10:00|09:00|11:00|11:00|+02:00"},
    // Without a format: the written time as a TIMESTAMP's is written, then the zone.
    {"ToCharWithoutFormat", "select to_char(Z), to_char(P) from {ZCOL} where ID < 3 order by ID",
     "2024-07-01 02:30:00 +05:00|2024-06-01 12:00:00.124 +05:30;2024-06-30 23:00:00 "
     "-03:00|<null>"},
};

class OracleZonedColumnTest : public LoggedOnTest,
                              public ::testing::WithParamInterface<OracleZonedColumnCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("ZCOL");
        Exec("create table {ZCOL} (ID number(2), Z timestamp with time zone, P "
             "timestamp(3) with "
             "time zone)");
        Exec("insert into {ZCOL} values (1, timestamp '2024-07-01 02:30:00 +05:00', "
             "timestamp "
             "'2024-06-01 12:00:00.1236 +05:30')");
        Exec("insert into {ZCOL} (ID, Z) values (2, timestamp '2024-06-30 23:00:00 "
             "-03:00')");
        Exec("insert into {ZCOL} (ID, Z) values (3, timestamp '2024-01-31 12:00:00 "
             "Europe/Paris')");
        Exec("insert into {ZCOL} (ID) values (4)");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("ZCOL");
        LoggedOnTest::TearDown();
    }
};

} // namespace

// A TIMESTAMP WITH TIME ZONE column keeps each value's own zone, as Oracle does: the
// functions that work on the written time take the value's own, MAX, MIN and NVL give it
// with its zone, comparisons and ORDER BY take the instant.
TEST_P(OracleZonedColumnTest, WorksOnEachValuesOwnZone) {
    const OracleZonedColumnCase& Case = GetParam();
    std::string Text;
    for (const auto& Row : Rows(Case.Query)) {
        if (!Text.empty())
            Text += ";";
        for (size_t Column = 0; Column < Row.size(); ++Column)
            Text += (Column ? "|" : "") + Row[Column];
    }
    EXPECT_EQ(Text, Case.Oracle);
}

INSTANTIATE_TEST_SUITE_P(Cases, OracleZonedColumnTest, ::testing::ValuesIn(OracleZonedColumnCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// A text that is no time stamp is refused, not stored as it stands: the column's type reads
// any text, so the check is the one its values pass through.
TEST_F(LoggedOnTest, AZonedColumnRefusesATextThatIsNoTimeStamp) {
    DropTable("ZBAD");
    Exec("create table {ZBAD} (Z timestamp with time zone)");
    for (const char* Text : {"junk", "2024-06-01 12:00:00 Mars/Base", "2024-06-01 12:00 +16:00",
                             "2024-13-01 12:00:00 +01:00", "now", "2019-03-31 02:30:00 CET"}) {
        SCOPED_TRACE(Text);
        db::Query Insert(&Conn);
        Insert.SetSQL(Sql("insert into {ZBAD} values (:V)"));
        Insert.ParamByName("V").SetAsString(Text);
        EXPECT_THROW(Insert.Execute(), db::EDatabaseError);
    }
    EXPECT_EQ(Value("select count(*) from {ZBAD}"), "0");
    DropTable("ZBAD");
}

namespace {

struct OracleColumnNameCase {
    const char* Label;
    const char* Query;
    /// The name Oracle gives the first column.
    const char* Oracle;
};

void PrintTo(const OracleColumnNameCase& Case, std::ostream* Out) {
    *Out << Case.Query;
}

// Oracle names a column without an alias by its expression in upper case without blanks.
const OracleColumnNameCase OracleColumnNameCases[] = {
    {"Product", "select amount*2 from {LIT_NAMES}", "AMOUNT*2"},
    {"ProductWithBlanks", "select amount * 2 from {LIT_NAMES}", "AMOUNT*2"},
    {"Count", "select count(*) from {LIT_NAMES}", "COUNT(*)"},
    {"Function", "select upper(name) from {LIT_NAMES}", "UPPER(NAME)"},
    {"Sysdate", "select sysdate from dual", "SYSDATE"},
    {"Literal", "select 'abc' from dual", "'ABC'"},
    {"Number", "select 1 from dual", "1"},
    {"DoubleConstant", "select binary_double_nan from dual", "BINARY_DOUBLE_NAN"},
    {"Concatenation", "select name || 'x' from {LIT_NAMES}", "NAME||'X'"},
    {"SecondItem", "select amount, amount+1 from {LIT_NAMES}", "AMOUNT"},
    {"Distinct", "select distinct amount/2 from {LIT_NAMES}", "AMOUNT/2"},
    {"Inline", "select * from (select amount-1 from {LIT_NAMES})", "AMOUNT-1"},
    // A column or an alias keeps its name.
    {"Column", "select amount from {LIT_NAMES}", "AMOUNT"},
    {"Qualified", "select t.amount from {LIT_NAMES} t", "AMOUNT"},
    {"Alias", "select amount*2 doubled from {LIT_NAMES}", "DOUBLED"},
    {"AsAlias", "select amount*2 as \"Twice\" from {LIT_NAMES}", "Twice"},
    {"AliasAfterFunction", "select count(*) n from {LIT_NAMES}", "N"},
    {"AliasAfterSysdate", "select sysdate now_ from dual", "NOW_"},
    {"CaseExpression", "select case when amount > 1 then 1 end from {LIT_NAMES}",
     "CASEWHENAMOUNT>1THEN1END"},
};

class OracleColumnNameTest : public LoggedOnTest,
                             public ::testing::WithParamInterface<OracleColumnNameCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("LIT_NAMES");
        Exec("create table {LIT_NAMES} (AMOUNT number(10,2), NAME varchar2(20))");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("LIT_NAMES");
        LoggedOnTest::TearDown();
    }
};

} // namespace

TEST_P(OracleColumnNameTest, NamesTheColumnAsOracleDoes) {
    const OracleColumnNameCase& Case = GetParam();
    db::Query Query(&Conn);
    Query.SetSQL(Sql(Case.Query));
    Query.Open();
    ASSERT_GE(Query.FieldCount(), 1);
    EXPECT_EQ(Query.Fields(0).FieldName(), Case.Oracle);
    if (std::string(Case.Label) == "SecondItem") {
        EXPECT_EQ(Query.Fields(1).FieldName(), "AMOUNT+1");
    }
}

INSTANTIATE_TEST_SUITE_P(Names, OracleColumnNameTest, ::testing::ValuesIn(OracleColumnNameCases),
                         [](const ::testing::TestParamInfo<OracleColumnNameCase>& Info) {
                             return std::string(Info.param.Label);
                         });

namespace {

struct OracleFunctionCase {
    const char* Label;
    /// The expression read from the one row of LIT_FUNCS, where NAME is NULL, CODE is 'b' and
    /// SCALED (a NUMBER(5,2)) is 1.5 and ZONED (a TIMESTAMP WITH TIME ZONE) is 2024-01-02 12:00 in
    /// the session's zone.
    const char* Expression;
    /// What Oracle gives.
    const char* Oracle;
};

void PrintTo(const OracleFunctionCase& Case, std::ostream* Out) {
    *Out << Case.Expression;
}

// A text literal or another text column beside a VARCHAR2 in the functions that pick one of their
// arguments and in a concatenation, as Oracle takes them.
const OracleFunctionCase OracleFunctionCases[] = {
    {"NvlLiteral", "nvl(name, 'none')", "none"},
    {"NvlLiteralFirst", "nvl('first', name)", "first"},
    {"NvlNullLiteral", "nvl(name, null)", "<null>"},
    {"NvlTwoColumns", "nvl(name, code)", "b"},
    {"NvlNvarchar", "nvl(wide, 'none')", "none"},
    {"NvlVarcharAndNvarchar", "nvl(name, wide)", "<null>"},
    {"NvlCharColumn", "nvl(name, fixed)", "f  "},
    {"NvlClobColumn", "nvl(name, note)", "clob"},
    {"NvlCharLengthColumn", "nvl(chars, 'none')", "none"},
    {"NvlCharLengthWithVarchar", "nvl(chars, name)", "<null>"},
    {"NvlTwoLiterals", "nvl('a', 'b')", "a"},
    {"NvlInsideConcatenation", "nvl(name, 'x') || '!'", "x!"},
    {"NvlInsideFunction", "upper(nvl(name, 'none'))", "NONE"},
    {"NvlNumberLiteral", "nvl(amount, 5)", "5"},
    {"NvlNumberTextLiteral", "nvl(amount, '7')", "7"},
    {"NvlVarcharAndNumberLiteral", "nvl(name, 5)", "5"},
    {"NvlVarcharAndDecimalLiteral", "nvl(name, 2.5)", "2.5"},
    {"NvlNvarcharAndNumberLiteral", "nvl(wide, 5)", "5"},
    {"NvlVarcharAndNumberColumn", "nvl(code, amount)", "b"},
    {"NvlDateColumn", "to_char(nvl(born, born2), 'YYYY-MM-DD')", "2020-01-02"},
    {"Nvl2Literals", "nvl2(name, 'set', 'unset')", "unset"},
    {"Nvl2ColumnAndLiteral", "nvl2(code, code, 'unset')", "b"},
    {"Nvl2LiteralAndColumn", "nvl2(name, 'set', code)", "b"},
    {"CoalesceLiteral", "coalesce(name, 'none')", "none"},
    {"CoalesceThree", "coalesce(name, code, 'none')", "b"},
    {"CoalesceVarcharAndNvarchar", "coalesce(name, wide, code)", "b"},
    {"CoalesceNvarcharAndVarchar", "coalesce(wide, code)", "b"},
    {"CaseVarcharAndNvarchar", "case when code = 'b' then nvl(wide, 'w') else code end", "w"},
    {"ConcatVarcharAndNvarchar", "code || nvl(wide, 'w')", "bw"},
    {"ConcatNvarcharAndVarchar", "nvl(wide, 'w') || code", "wb"},
    {"ConcatNvarcharAndCharSemantics", "nvl(wide, 'w') || nvl(chars, 'c')", "wc"},
    {"ConcatCharAndNvarchar", "fixed || nvl(wide, 'w')", "f  w"},
    {"DecodeLiteralResult", "decode(code, 'b', 'bee', code)", "bee"},
    {"DecodeColumnResult", "decode(code, 'a', 'ay', code)", "b"},
    {"DecodeNullSearch", "decode(name, null, 'none', name)", "none"},
    {"DecodeDefaultLiteral", "decode(code, 'a', name, 'other')", "other"},
    {"DecodeLiteralFirst", "decode('b', code, 'same', 'other')", "same"},
    // || takes a NULL as empty text, and a number as TO_CHAR writes it, whatever its scale.
    {"ConcatNullColumnRight", "'a' || name", "a"},
    {"ConcatNullColumnLeft", "name || 'b'", "b"},
    {"ConcatNullLiteral", "code || null", "b"},
    {"ConcatTwoNulls", "name || null", "<null>"},
    {"ConcatNullNvarchar", "wide || code", "b"},
    {"ConcatNullClob", "name || note", "clob"},
    {"ConcatChain", "name || code || name || '!'", "b!"},
    {"ConcatScaledNumber", "'n=' || scaled", "n=1.5"},
    {"ConcatScaledNumberFirst", "scaled || '!'", "1.5!"},
    {"ConcatVarcharAndScaledNumber", "code || scaled", "b1.5"},
    {"ConcatFractionLiteral", "'n=' || 0.50", "n=.5"},
    {"ConcatNegativeFraction", "'n=' || -0.5", "n=-.5"},
    {"ConcatWholeNumber", "'n=' || 100.00", "n=100"},
    {"ConcatNullNumber", "'n=' || amount", "n="},
    {"CastScaledNumberToVarchar", "cast(scaled as varchar2(10))", "1.5"},
    {"CastScaledNumberToNvarchar", "cast(scaled as nvarchar2(10))", "1.5"},
    {"NvlVarcharAndScaledNumber", "nvl(name, scaled)", "1.5"},
    // TO_CHAR of a number writes it as || does.
    {"ToCharFraction", "to_char(0.5)", ".5"},
    {"ToCharNegativeFraction", "to_char(-0.5)", "-.5"},
    {"ToCharScaledNumber", "to_char(scaled)", "1.5"},
    {"ToCharWholeNumber", "to_char(100.00)", "100"},
    {"ToCharNullNumber", "to_char(amount)", "<null>"},
    // CONCAT is || of two: a NULL is empty text, a number is written as TO_CHAR writes it.
    {"ConcatFunctionNullRight", "concat('a', name)", "a"},
    {"ConcatFunctionNullLeft", "concat(name, code)", "b"},
    {"ConcatFunctionTwoNulls", "concat(name, null)", "<null>"},
    {"ConcatFunctionEmptyLiteral", "concat('', code)", "b"},
    {"ConcatFunctionNullNvarchar", "concat(wide, code)", "b"},
    {"ConcatFunctionNullClob", "concat(name, note)", "clob"},
    {"ConcatFunctionCharKeepsBlanks", "concat(fixed, code)", "f  b"},
    {"ConcatFunctionScaledNumber", "concat(code, scaled)", "b1.5"},
    {"ConcatFunctionTwoNumbers", "concat(scaled, 0.5)", "1.5.5"},
    {"ConcatFunctionNullNumber", "concat('n=', amount)", "n="},
    {"ConcatFunctionNested", "concat(concat(name, code), nvl(wide, 'w'))", "bw"},
    {"ConcatFunctionOfFunctions", "concat(nvl(name, 'x'), substr(code, 1, 1))", "xb"},
    // GREATEST and LEAST give NULL when any argument is NULL.
    {"GreatestWithNullLiteral", "greatest(1, null)", "<null>"},
    {"LeastWithNullColumn", "least(amount, 5)", "<null>"},
    {"GreatestWithNullDate", "to_char(greatest(born2, born), 'YYYY-MM-DD')", "<null>"},
    {"GreatestOfTexts", "greatest(code, 'a')", "b"},
    {"LeastOfNumbers", "least(scaled, 2, 1.25)", "1.25"},
    {"GreatestNested", "greatest(least(scaled, 3), 1)", "1.5"},
    // A TIMESTAMP WITH TIME ZONE column plus or minus days is a DATE of its own wall time.
    {"ZonedColumnPlusDays", "to_char(zoned + 1, 'YYYY-MM-DD HH24:MI:SS')", "2024-01-03 12:00:00"},
    {"ZonedColumnMinusHalfDay", "to_char(zoned - 0.5, 'YYYY-MM-DD HH24:MI:SS')",
     "2024-01-02 00:00:00"},
    {"DaysPlusZonedColumn", "to_char(2 + zoned, 'YYYY-MM-DD HH24:MI:SS')", "2024-01-04 12:00:00"},
    {"ZonedCastPlusDays",
     "to_char(cast(timestamp '2024-01-02 12:00:00' as timestamp with time zone) + 1, "
     "'YYYY-MM-DD HH24:MI:SS')",
     "2024-01-03 12:00:00"},
};

class OracleFunctionTest : public LoggedOnTest,
                           public ::testing::WithParamInterface<OracleFunctionCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("LIT_FUNCS");
        Exec("create table {LIT_FUNCS} (NAME varchar2(20), CODE varchar2(5), WIDE nvarchar2(10), "
             "FIXED char(3), NOTE clob, CHARS varchar2(10 char), AMOUNT number(10,2), BORN date, "
             "BORN2 date, SCALED number(5,2), ZONED timestamp with time zone)");
        Exec("insert into {LIT_FUNCS} values (null, 'b', null, 'f', 'clob', null, null, null, "
             "to_date('2020-01-02', 'YYYY-MM-DD'), 1.5, "
             "cast(timestamp '2024-01-02 12:00:00' as timestamp with time zone))");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("LIT_FUNCS");
        LoggedOnTest::TearDown();
    }
};

} // namespace

TEST_P(OracleFunctionTest, TakesWhatOracleTakes) {
    const OracleFunctionCase& Case = GetParam();
    EXPECT_EQ(Value(std::string("select ") + Case.Expression + " from {LIT_FUNCS}"), Case.Oracle);
}

INSTANTIATE_TEST_SUITE_P(Functions, OracleFunctionTest, ::testing::ValuesIn(OracleFunctionCases),
                         [](const ::testing::TestParamInfo<OracleFunctionCase>& Info) {
                             return std::string(Info.param.Label);
                         });

namespace {

struct OracleZonedArgumentCase {
    /// The function's name on the server.
    const char* Function;
    /// An expression calling it with V, a zoned value written at 02:30 on 1 July, +05:00 (the
    /// evening of 30 June in UTC, the session's zone).
    const char* Expression;
    /// What Oracle gives.
    const char* Oracle;
};

constexpr const char* ZonedValue = "timestamp '2024-07-01 02:30:00 +05:00'";

// Those that give a DATE take the value's own written time; those that give one of their
// arguments give it with its zone.
const OracleZonedArgumentCase OracleZonedArgumentCases[] = {
    {"add_months", "to_char(add_months(V, 1), 'YYYY-MM-DD HH24:MI:SS')", "2024-08-01 02:30:00"},
    {"decode", "to_char(decode(1, 1, V), 'YYYY-MM-DD HH24:MI TZH:TZM')", "2024-07-01 02:30 +05:00"},
    {"greatest", "to_char(greatest(V, V - interval '1' hour), 'YYYY-MM-DD HH24:MI TZH:TZM')",
     "2024-07-01 02:30 +05:00"},
    {"least", "to_char(least(V, V + interval '1' hour), 'YYYY-MM-DD HH24:MI TZH:TZM')",
     "2024-07-01 02:30 +05:00"},
    {"last_day", "to_char(last_day(V), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-31 02:30:00"},
    {"months_between", "months_between(V, to_date('2024-06-01 02:30:00', 'YYYY-MM-DD HH24:MI:SS'))",
     "1"},
    {"next_day", "to_char(next_day(V, 'MONDAY'), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-08 02:30:00"},
    {"nvl", "to_char(nvl(V, null), 'YYYY-MM-DD HH24:MI TZH:TZM')", "2024-07-01 02:30 +05:00"},
    {"round", "to_char(round(V), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-01 00:00:00"},
    {"sys_extract_utc", "to_char(sys_extract_utc(V), 'YYYY-MM-DD HH24:MI:SS')",
     "2024-06-30 21:30:00"},
    {"to_char", "to_char(V, 'YYYY-MM-DD HH24:MI TZH:TZM')", "2024-07-01 02:30 +05:00"},
    {"trunc", "to_char(trunc(V), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-01 00:00:00"},
    {"max", "to_char(max(V), 'YYYY-MM-DD HH24:MI TZH:TZM')", "2024-07-01 02:30 +05:00"},
    {"min", "to_char(min(V), 'YYYY-MM-DD HH24:MI TZH:TZM')", "2024-07-01 02:30 +05:00"},
};

std::string WithZonedValue(std::string Expression) {
    for (size_t At; (At = Expression.find('V')) != std::string::npos;)
        Expression.replace(At, 1, ZonedValue);
    return Expression;
}

} // namespace

// Every function of the compatibility layer that takes a date (and so, without a form of its own,
// would take a zoned value as its instant in the session's zone), and the aggregates MAX and MIN,
// given a zoned value give what Oracle gives (issue 109). The list is the server's own: a function
// that joins the layer joins the test, and fails it until it has its case.
TEST_F(LoggedOnTest, EveryFunctionTakingADateTakesAZonedValueAsOracleDoes) {
    // The server's own catalogue, named in quotes so that the layer keeps its names' case.
    const std::string Names = Value(
        "select string_agg(distinct p.\"proname\", ',' order by p.\"proname\") from "
        "\"pg_catalog\".\"pg_proc\" p join \"pg_catalog\".\"pg_namespace\" n on n.\"oid\" = "
        "p.\"pronamespace\" where n.\"nspname\" in ('SYS', 'oracle') and p.\"proname\" not like "
        "'ora\\_%' escape '\\' and (select t.\"oid\" from \"pg_catalog\".\"pg_type\" t where "
        "t.\"typname\" = 'timestamptz') = any (p.\"proargtypes\")");
    std::set<std::string> Listed;
    for (const OracleZonedArgumentCase& Case : OracleZonedArgumentCases)
        Listed.insert(Case.Function);
    std::istringstream Found(Names);
    for (std::string Name; std::getline(Found, Name, ',');)
        EXPECT_TRUE(Listed.contains(Name)) << Name << " takes a date and has no case here";
    for (const OracleZonedArgumentCase& Case : OracleZonedArgumentCases) {
        SCOPED_TRACE(Case.Expression);
        try {
            EXPECT_EQ(Value("select " + WithZonedValue(Case.Expression) + " from dual"),
                      Case.Oracle);
        } catch (const db::EDatabaseError& Error) {
            ADD_FAILURE() << Error.what();
        }
    }
}

// TO_CHAR of an interval writes it as Oracle writes one (issue 109).
TEST_F(LoggedOnTest, AnIntervalIsWrittenAsOracleWritesIt) {
    EXPECT_EQ(Value("select to_char(interval '1 02:03:04.5' day to second) from dual"),
              "+01 02:03:04.500000");
    EXPECT_EQ(Value("select to_char(interval '-3' hour) from dual"), "-00 03:00:00.000000");
    EXPECT_EQ(Value("select to_char(interval '1-2' year to month) from dual"), "+01-02");
}

namespace {

struct OracleIntervalCase {
    const char* Literal;
    /// TO_CHAR of the value Oracle keeps, or the Oracle error it gives.
    const char* Oracle;
    /// What a column of three leading digits (INTERVAL DAY(3) TO SECOND(6), YEAR(3) TO MONTH)
    /// keeps of it, where that differs.
    const char* Stored = nullptr;
};

void PrintTo(const OracleIntervalCase& Case, std::ostream* Out) {
    *Out << Case.Literal;
}

// Every field and pair of fields an interval literal names, with and without the leading
// field's precision, signed and not: the sign stands for the whole value, as Oracle reads it.
const OracleIntervalCase OracleIntervalCases[] = {
    {"interval '5' year", "+05-00"},
    {"interval '-123' year(3)", "-123-00"},
    {"interval '7' month", "+00-07"},
    {"interval '-1-2' year to month", "-01-02"},
    {"interval '+100-11' year(3) to month", "+100-11"},
    {"interval '123' day(3)", "+123 00:00:00.000000"},
    {"interval '-4' day", "-04 00:00:00.000000"},
    {"interval '-1 02' day to hour", "-01 02:00:00.000000"},
    {"interval '1 02:03' day to minute", "+01 02:03:00.000000"},
    {"interval '-1 02:03:04.5' day to second", "-01 02:03:04.500000"},
    {"interval '-0 02:00:00' day to second", "-00 02:00:00.000000"},
    {"interval '123 02:03:04.123456' day(3) to second(3)", "+123 02:03:04.123000"},
    {"interval '-30' hour", "-01 06:00:00.000000"},
    {"interval '2:30' hour to minute", "+00 02:30:00.000000"},
    {"interval '-2:30:15.25' hour to second", "-00 02:30:15.250000"},
    {"interval '90' minute", "+00 01:30:00.000000"},
    {"interval '-5:30' minute to second", "-00 00:05:30.000000"},
    {"interval '-1.5' second", "-00 00:00:01.500000"},
    {"interval '12.3456' second(2, 2)", "+00 00:00:12.350000"},
    {"interval '123' day", "ORA-01873"},
    {"interval '1000-0' year(3) to month", "ORA-01873"},
    {"interval '1-12' year to month", "ORA-01843"},
    {"interval '1 24:00:00' day to second", "ORA-01850"},
    {"interval '1 02:60:00' day to second", "ORA-01851"},
    {"interval '1 02:03:60' day to second", "ORA-01852"},
    {"interval '1:2' day to second", "ORA-01867"},
    {"interval '1000 00:00:00' day(4) to second", "+1000 00:00:00.000000", "ORA-01873"},
    {"interval '-1000-0' year(4) to month", "-1000-00", "ORA-01873"},
};

class OracleIntervalTest : public LoggedOnTest,
                           public ::testing::WithParamInterface<OracleIntervalCase> {};

} // namespace

// An INTERVAL literal of every form reads as Oracle reads it, into a column of its kind as into
// TO_CHAR (issue 109): a sign is the whole value's, leading precisions parse.
TEST_P(OracleIntervalTest, ReadsAsOracleReadsIt) {
    const OracleIntervalCase& Case = GetParam();
    const bool Months = std::string(Case.Oracle).find(' ') == std::string::npos &&
                        !std::string(Case.Oracle).starts_with("ORA-");
    try {
        EXPECT_EQ(Value(std::string("select to_char(") + Case.Literal + ") from dual"),
                  Case.Oracle);
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()).substr(0, 9), Case.Oracle) << Error.what();
    }
    // A value the column's leading digits cannot hold, its fraction rounded to the column's, is
    // refused in an INSERT as in an UPDATE.
    const std::string Stored = Case.Stored ? Case.Stored : Case.Oracle;
    try {
        DropTable("LIT_IV");
        Exec(std::string("create table {LIT_IV} (V ") +
             (Months ? "INTERVAL YEAR(3) TO MONTH" : "INTERVAL DAY(3) TO SECOND(6)") + ")");
        if (Case.Stored) {
            Exec(std::string("insert into {LIT_IV} values (") +
                 (Months ? "interval '0-0' year to month" : "interval '0' day") + ")");
            try {
                Exec(std::string("update {LIT_IV} set V = ") + Case.Literal);
                ADD_FAILURE() << "the update was taken";
            } catch (const db::EDatabaseError& Error) {
                EXPECT_EQ(std::string(Error.what()).substr(0, 9), Stored) << Error.what();
            }
            Exec("delete from {LIT_IV}");
        }
        Exec(std::string("insert into {LIT_IV} values (") + Case.Literal + ")");
        EXPECT_EQ(Value("select to_char(V) from {LIT_IV}"), Stored);
        DropTable("LIT_IV");
    } catch (const db::EDatabaseError& Error) {
        EXPECT_EQ(std::string(Error.what()).substr(0, 9), Stored) << Error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Literals, OracleIntervalTest, ::testing::ValuesIn(OracleIntervalCases));

// The server keeps six fraction digits of an interval: a column declared with more, which Oracle
// allows, is refused with the reason rather than made with its values cut (issue 109).
TEST_F(LoggedOnTest, AnIntervalColumnOfMoreFractionDigitsThanKeptIsRefused) {
    DropTable("IV_FRAC");
    for (const char* Statement : {"create table {IV_FRAC} (V INTERVAL DAY(2) TO SECOND(9))",
                                  "create table {IV_FRAC} (V INTERVAL DAY TO SECOND(7))"}) {
        SCOPED_TRACE(Statement);
        try {
            Exec(Statement);
            ADD_FAILURE() << "the table was made";
        } catch (const db::EDatabaseError& Error) {
            EXPECT_NE(std::string(Error.what()).find("at most 6 fraction digits"),
                      std::string::npos)
                << Error.what();
        }
    }
    Exec("create table {IV_FRAC} (V INTERVAL DAY(2) TO SECOND(6))");
    try {
        Exec("alter table {IV_FRAC} add (W INTERVAL DAY TO SECOND(9))");
        ADD_FAILURE() << "the column was added";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_NE(std::string(Error.what()).find("at most 6 fraction digits"), std::string::npos)
            << Error.what();
    }
    DropTable("IV_FRAC");
}

namespace {

struct OracleMixedGreatestCase {
    const char* Label;
    /// GREATEST or LEAST of D (a DATE column, 2024-07-01 00:00:00), Z (a zoned value written at
    /// 02:30 on 1 July, +05:00: the evening of 30 June in the session's UTC), C (a TIMESTAMP WITH
    /// TIME ZONE column holding 02:30 on 1 July in the session's zone), numbers and texts.
    const char* Expression;
    /// What Oracle gives.
    const char* Oracle;
};

// Oracle converts each later argument to the first one's type: a zoned value beside a DATE is
// its written time, a DATE beside a zoned value one in the session's zone; numbers take the
// widest type, and any NULL makes the result NULL.
const OracleMixedGreatestCase OracleMixedGreatestCases[] = {
    {"DateThenZoned", "to_char(greatest(D, @Z), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-01 02:30:00"},
    {"DateThenZonedLeast", "to_char(least(D, @Z), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-01 00:00:00"},
    {"ZonedThenDate", "to_char(greatest(@Z, D), 'YYYY-MM-DD HH24:MI TZH:TZM')",
     "2024-07-01 00:00 +00:00"},
    {"ZonedThenDateLeast", "to_char(least(@Z, D), 'YYYY-MM-DD HH24:MI TZH:TZM')",
     "2024-07-01 02:30 +05:00"},
    {"DateThenZonedColumn", "to_char(greatest(D, C), 'YYYY-MM-DD HH24:MI:SS')",
     "2024-07-01 02:30:00"},
    {"ZonedColumnThenDate", "to_char(least(C, D), 'YYYY-MM-DD HH24:MI:SS')", "2024-07-01 00:00:00"},
    {"DateThenTimestamp",
     "to_char(greatest(D, to_timestamp('2024-07-01 00:00:01', "
     "'YYYY-MM-DD HH24:MI:SS')), 'YYYY-MM-DD HH24:MI:SS')",
     "2024-07-01 00:00:01"},
    {"DateThenZonedThenDate", "to_char(greatest(D, @Z, D - 1), 'YYYY-MM-DD HH24:MI:SS')",
     "2024-07-01 02:30:00"},
    {"DateThenText", "to_char(greatest(D, '2024-07-02 00:00:00'), 'YYYY-MM-DD HH24:MI:SS')",
     "2024-07-02 00:00:00"},
    {"DateThenNull", "nvl(to_char(greatest(D, null), 'YYYY'), 'null')", "null"},
    {"Numbers", "greatest(1, 2.5)", "2.5"},
    {"NumbersLeast", "least(3, 2.5, 4)", "2.5"},
    {"Texts", "greatest('a', 'b')", "b"},
    // A text beside a number is read as a number; a number beside a text is written as a text,
    // and the texts compare as texts.
    {"NumberThenText", "greatest(1, '2.5')", "2.5"},
    {"NumberThenTextLeast", "least(3, ' 2.5 ', 4)", "2.5"},
    {"DecimalThenText", "greatest(0.5, '10')", "10"},
    {"TextThenNumber", "greatest('10', 9)", "9"},
    {"TextThenNumberLeast", "least('10', 9)", "10"},
    {"TextThenDecimal", "least('10', 0.5)", ".5"},
    {"TextOfAColumnThenNumber", "greatest(to_char(D, 'YYYY'), 300)", "300"},
    {"NumberOfAColumnThenText", "greatest(to_number(to_char(D, 'YYYY')), '300')", "2024"},
    {"TextAndColumn", "least('zz', to_char(D, 'YYYY'))", "2024"},
    // The server's words for no number and the infinities are no number to Oracle.
    {"NumberThenNaN", "greatest(1, 'NaN')", "ORA-01722"},
    {"NumberThenInfinity", "least(1, 'Infinity')", "ORA-01722"},
    {"NumberThenMinusInf", "greatest(0.5, ' -inf ')", "ORA-01722"},
};

class OracleMixedGreatestTest : public LoggedOnTest,
                                public ::testing::WithParamInterface<OracleMixedGreatestCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped())
            return;
        DropTable("LIT_MIX");
        Exec("create table {LIT_MIX} (D DATE, C TIMESTAMP WITH TIME ZONE)");
        Exec("insert into {LIT_MIX} values (to_date('2024-07-01 00:00:00', 'YYYY-MM-DD "
             "HH24:MI:SS'), timestamp '2024-07-01 02:30:00 +00:00')");
    }
    void TearDown() override {
        if (!IsSkipped())
            DropTable("LIT_MIX");
        LoggedOnTest::TearDown();
    }
};

} // namespace

// GREATEST and LEAST of a DATE and a zoned value compare them as Oracle does (issue 107), and
// numbers and texts keep working.
TEST_P(OracleMixedGreatestTest, ComparesAsOracleDoes) {
    std::string Expression = GetParam().Expression;
    for (size_t At; (At = Expression.find("@Z")) != std::string::npos;)
        Expression.replace(At, 2, ZonedValue);
    std::string Got;
    try {
        Got = Value("select " + Expression + " from {LIT_MIX}");
    } catch (const db::EDatabaseError& Error) {
        Got = std::string(Error.what()).substr(0, 9);
    }
    EXPECT_EQ(Got, GetParam().Oracle);
}

INSTANTIATE_TEST_SUITE_P(Arguments, OracleMixedGreatestTest,
                         ::testing::ValuesIn(OracleMixedGreatestCases),
                         [](const ::testing::TestParamInfo<OracleMixedGreatestCase>& Info) {
                             return std::string(Info.param.Label);
                         });

// A table made from a query keeps the kind and fraction of each interval column in the catalogue:
// the types' own range says them, where no declaration was noted.
TEST_F(LoggedOnTest, ACopiedTableKeepsTheKindOfItsIntervalColumns) {
    DropTable("LIT_IVSRC");
    DropTable("LIT_IVCOPY");
    Exec("create table {LIT_IVSRC} (DS INTERVAL DAY(3) TO SECOND(2), YM INTERVAL YEAR TO MONTH)");
    Exec("create table {LIT_IVCOPY} as select * from {LIT_IVSRC}");
    EXPECT_EQ(Rows("select COLUMN_NAME, DATA_TYPE from ALL_TAB_COLUMNS where TABLE_NAME = "
                   "'{LIT_IVCOPY}' order by COLUMN_NAME"),
              (std::vector<std::vector<std::string>>{{"DS", "INTERVAL DAY(2) TO SECOND(2)"},
                                                     {"YM", "INTERVAL YEAR(2) TO MONTH"}}));
    DropTable("LIT_IVSRC");
    DropTable("LIT_IVCOPY");
}

namespace {

struct OracleNumberRangeCase {
    const char* Label;
    /// A statement on NUMR (ID NUMBER(2), N NUMBER, F FLOAT; row 1 holds N 10 and F 10).
    const char* Statement;
    /// What the server then holds in N and F of row 2 ("N|F", psql's text), or the Oracle error.
    std::string Oracle;
};

// NUMBER without a precision and FLOAT keep a value under 10^126 in magnitude; Oracle refuses a
// larger one with ORA-01426, whichever statement brings it.
const OracleNumberRangeCase OracleNumberRangeCases[] = {
    {"JustUnder", "insert into {NUMR} values (2, 9.9e125, -9.9e125)",
     "99" + std::string(124, '0') + "|-99" + std::string(124, '0')},
    {"Small", "insert into {NUMR} values (2, 1e-130, 0.5)", "0." + std::string(129, '0') + "1|0.5"},
    {"TenToThe126", "insert into {NUMR} values (2, 1e126, 1)", "ORA-01426"},
    {"NegativePast", "insert into {NUMR} values (2, 1, -1e126)", "ORA-01426"},
    {"FourThousandDigits", "insert into {NUMR} values (2, to_number(rpad('9', 4000, '9')), 1)",
     "ORA-01426"},
    {"Bound", "insert into {NUMR} values (2, :V, 1)", "ORA-01426"},
    {"UpdatePast", "update {NUMR} set N = N * 1e125 where ID = 1", "ORA-01426"},
    {"InsertFromQuery", "insert into {NUMR} select 2, N * N, F * 1e125 from {NUMR}", "ORA-01426"},
    {"ToNumberPast", "update {NUMR} set ID = 3 where to_number('1e126') > 0", "ORA-01426"},
    {"ToNumberWithFormatPast",
     "update {NUMR} set ID = 3 where to_number(rpad('9', 130, '9'), rpad('9', 130, '9')) > 0",
     "ORA-01426"},
    {"NaN", "insert into {NUMR} values (2, 'NaN', 1)", "ORA-01722"},
    {"ToNumberOfInfinity", "insert into {NUMR} values (2, 1, to_number('-Infinity'))", "ORA-01722"},
    // A table made from a query lists its numeric columns as NUMBER and keeps their range.
    {"TableFromQueryPast",
     "create table {NUMC} as select to_number('1e125') X, 1e125 * 100 Y from dual", "ORA-01426"},
    {"TableFromQueryKeepsTheRange",
     "create table {NUMC} as select N * 1 M, sum(N) S from {NUMR} group by N; "
     "insert into {NUMC} values (1e200, 1)",
     "ORA-01426"},
    {"TableFromQueryOfColumnsKeepsTheRange",
     "create table {NUMC} (M, S) as select N, F from {NUMR}; insert into {NUMC} values (1, -1e126)",
     "ORA-01426"},
    {"TableFromQueryTakesWhatFits",
     "create table {NUMC} as select N * 1 M from {NUMR}; insert into {NUMR} select 2, M * 1e124, "
     "9.9e125 from {NUMC}",
     "1" + std::string(125, '0') + "|99" + std::string(124, '0')},
};

class OracleNumberRangeTest : public LoggedOnTest,
                              public ::testing::WithParamInterface<OracleNumberRangeCase> {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("NUMR");
        DropTable("NUMC");
        Exec("create table {NUMR} (ID NUMBER(2), N NUMBER, F FLOAT)");
        Exec("insert into {NUMR} values (1, 10, 10)");
    }
    void TearDown() override {
        if (!IsSkipped()) {
            DropTable("NUMR");
            DropTable("NUMC");
        }
        LoggedOnTest::TearDown();
    }
};

} // namespace

TEST_P(OracleNumberRangeTest, KeepsOraclesRange) {
    const OracleNumberRangeCase& Case = GetParam();
    std::string Error;
    try {
        // Statements one after the other, split at "; ".
        for (std::string_view Rest = Case.Statement; !Rest.empty();) {
            const size_t End = std::min(Rest.find("; "), Rest.size());
            const std::string One(Rest.substr(0, End));
            Rest.remove_prefix(std::min(End + 2, Rest.size()));
            db::Query Statement(&Conn);
            Statement.SetSQL(Sql(One));
            if (One.find(":V") != std::string::npos)
                Statement.ParamByName("V").SetAsString("1" + std::string(200, '0'));
            Statement.Execute();
        }
    } catch (const db::EDatabaseError& Failure) {
        Error = Failure.what();
    }
    const std::string Held = testsupport::StandinPsql(
        Db(), Sql("select \"N\" || '|' || \"F\" from \"" + Db().User +
                  "\".\"{NUMR}\" where \"ID\" = 2 union all select count(*)::text from \"" +
                  Db().User + "\".\"{NUMR}\" where \"ID\" = 1 and \"N\" = 10"));
    if (Case.Oracle.starts_with("ORA-")) {
        EXPECT_EQ(Error.substr(0, 9), Case.Oracle) << Error;
        EXPECT_EQ(Held, "1") << "nothing changed";
    } else {
        EXPECT_EQ(Error, "");
        EXPECT_EQ(Held, Case.Oracle + "\n1");
    }
}

INSTANTIATE_TEST_SUITE_P(Statements, OracleNumberRangeTest,
                         ::testing::ValuesIn(OracleNumberRangeCases),
                         [](const auto& Info) { return std::string(Info.param.Label); });

// A text that is no number beside a number in GREATEST, and a zone field of a value without a
// zone, are refused with Oracle's errors.
TEST_F(LoggedOnTest, RefusedConversionsGiveOraclesErrors) {
    for (const auto& [Query, Code] : {std::pair{"select greatest(1, 'x') from dual", "ORA-01722"},
                                      std::pair{"select extract(timezone_hour from sysdate) from "
                                                "dual",
                                                "ORA-30076"}}) {
        SCOPED_TRACE(Query);
        try {
            Value(Query);
            ADD_FAILURE() << "not refused";
        } catch (const db::EDatabaseError& Error) {
            EXPECT_EQ(std::string(Error.what()).substr(0, 9), Code) << Error.what();
        }
    }
}
