// Guards the date-format parsers of Access, DB2, DBF, SQL Server, MySQL, PostgreSQL, Redshift and
// SQLite, and the choice of parser by kind name.
#include "tables/UAccessDateFormatParser.h"
#include "tables/UDB2DateFormatParser.h"
#include "tables/UDBFDateFormatParser.h"
#include "tables/UMsSqlDateFormatParser.h"
#include "tables/UMysqlDateFormatParser.h"
#include "tables/UOracleDateFormatParser.h"
#include "tables/UPostgresDateFormatParser.h"
#include "tables/URedshiftDateFormatParser.h"
#include "tables/USqliteDateFormatParser.h"

#include "platform/text/FormatSettings.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <typeinfo>
#include <utility>

namespace {

// Checks how date formats and date values are rewritten for the database or file type that a kind
// names. CreateDateFormatParser picks the parser; TranslateFormat respells a format,
// GetDateParamExpression gives the format used for a date parameter, and NormalizeDateText
// reshapes a value to suit. The three helpers below run a list of cases through one parser, and
// most tests only supply the tables. Preparing values depends on month names and AM/PM words, so
// ExpectPreparedValues pins the default settings first. The last test hands prepared texts to the
// sqlite3 program.
struct TTranslateCase {
    const char* Format;
    const char* Translated;
};

struct TValueCase {
    const char* Value;
    const char* Format;
    const char* Prepared;
};

// One parser serves the whole list, so a result must not depend on the formats translated before
// it.
void ExpectTranslations(const char* Kind, std::initializer_list<TTranslateCase> Cases) {
    std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Kind);
    for (const TTranslateCase& Case : Cases) {
        SCOPED_TRACE(std::string(Kind) + ": " + Case.Format);
        EXPECT_EQ(Parser->TranslateFormat(Case.Format), Case.Translated);
    }
}

// Each format is asked for both as ftDateTime and as ftTimeStamp, and the two field types must
// give the same expression.
void ExpectExpressions(const char* Kind, std::initializer_list<TTranslateCase> Cases) {
    std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Kind);
    for (const TTranslateCase& Case : Cases) {
        SCOPED_TRACE(std::string(Kind) + ": " + Case.Format);
        EXPECT_EQ(Parser->GetDateParamExpression(Case.Format, TFieldType::ftDateTime),
                  Case.Translated);
        EXPECT_EQ(Parser->GetDateParamExpression(Case.Format, TFieldType::ftTimeStamp),
                  Case.Translated);
    }
}

void ExpectPreparedValues(const char* Kind, std::initializer_list<TValueCase> Cases) {
    // Without the pin, a test machine's own month names or AM/PM words could change the prepared
    // texts.
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Kind);
    for (const TValueCase& Case : Cases) {
        SCOPED_TRACE(std::string(Kind) + ": " + Case.Value + " as " + Case.Format);
        EXPECT_EQ(Parser->NormalizeDateText(Case.Value, Case.Format), Case.Prepared);
    }
}

} // namespace

TEST(DateFormatParserKinds, KindNamesChooseTheirParserExactly) {
    struct TCase {
        const char* Kind;
        const std::type_info& Type;
    };
    // The match is exact, including case: "Oracle" has its own parser, while "oracle", an unknown
    // name and an empty name all get the plain base parser.
    const TCase Cases[] = {
        {"Access", typeid(TAccessDateFormatParser)},
        {"DB2", typeid(TDB2DateFormatParser)},
        {"DBF", typeid(TDBFDateFormatParser)},
        {"MySQL", typeid(TMysqlDateFormatParser)},
        {"Oracle", typeid(TOracleDateFormatParser)},
        {"PostgreSQL", typeid(TPostgresDateFormatParser)},
        {"SQL Server", typeid(TMsSqlDateFormatParser)},
        {"SQLite", typeid(TSqliteDateFormatParser)},
        {"Redshift", typeid(TRedshiftDateFormatParser)},
        {"ODBC", typeid(TDateFormatParser)},
        {"oracle", typeid(TDateFormatParser)},
        {"Azure SQL", typeid(TDateFormatParser)},
        {"", typeid(TDateFormatParser)},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Case.Kind);
        // typeid of the dereferenced pointer gives the dynamic type, and equality accepts no
        // derived or base class. Redshift therefore has to return its own class, not the
        // PostgreSQL one.
        EXPECT_EQ(typeid(*Parser), Case.Type);
    }
    // The base parser hands everything back as it came, even the blanks around a value.
    std::unique_ptr<TDateFormatParser> Plain = CreateDateFormatParser("ODBC");
    EXPECT_TRUE(Plain->GetSpecialFormats().empty());
    EXPECT_EQ(Plain->TranslateFormat("yyyy-mm-dd hh24:mi:ss.fff"), "yyyy-mm-dd hh24:mi:ss.fff");
    EXPECT_EQ(Plain->GetDateParamExpression("dd.mm.yyyy", TFieldType::ftDate), "dd.mm.yyyy");
    EXPECT_EQ(Plain->NormalizeDateText(" 04.03.2021 ", "dd.mm.yyyy"), " 04.03.2021 ");
}

TEST(DateFormatParserKinds, SpecialFormatListsPerKind) {
    struct TCase {
        const char* Kind;
        std::size_t Count;
    };
    // A count of 0 does not mean that values stay untouched: DB2, PostgreSQL and Redshift still
    // cut zone offsets in the tests below.
    const TCase Cases[] = {{"Access", 31}, {"DBF", 27}, {"SQL Server", 44}, {"SQLite", 92},
                           {"MySQL", 15},  {"DB2", 0},  {"PostgreSQL", 0},  {"Redshift", 0}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Kind);
        EXPECT_EQ(CreateDateFormatParser(Case.Kind)->GetSpecialFormats().size(), Case.Count);
    }
}

TEST(DateFormatParserKinds, PostgresAndRedshift) {
    for (const char* Kind : {"PostgreSQL", "Redshift"}) {
        // Two or three fraction digits become MS and six become US, whether written as repeated
        // letters or as a count such as ff6. The T between date and time is put in double quotes,
        // which marks literal text in a PostgreSQL template.
        ExpectTranslations(Kind,
                           {
                               {"hh24:mi:ss.ffffff", "HH24:MI:SS.US"},
                               {"ss.ff", "SS.MS"},
                               // A count of fraction digits as a format model writes it.
                               {"hh24:mi:ss.ff6", "HH24:MI:SS.US"},
                               {"ss.ff3", "SS.MS"},
                               {"yyyy-mm-dd hh24:mi:ss.fff", "YYYY-MM-DD HH24:MI:SS.MS"},
                               {"yyyy-mm-ddThh24:mi:ss", "YYYY-MM-DD\"T\"HH24:MI:SS"},
                               {"yyyy-mm-dd hh24:mi:ss.ffffff TZR", "YYYY-MM-DD HH24:MI:SS.US TZR"},
                               {"Excel DateTime", "EXCEL DATETIME"},
                           });
        // Unlike a translation, the expression drops the zone and replaces the ISODate and Excel
        // names with real patterns. A format already in the target spelling is accepted as well,
        // and "Auto Detect" is only upper-cased.
        ExpectExpressions(Kind,
                          {
                              {"YYYY-MM-DD HH24:MI:SS.US TZR", "YYYY-MM-DD HH24:MI:SS.US"},
                              {"yyyy-mm-ddThh24:mi:ss.fffTZR", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
                              {"ISODate", "YYYY-MM-DD\"T\"HH24:MI:SS.MS"},
                              {"EXCEL DATETIME", "YYYY-MM-DD HH24:MI:SS"},
                              {"Excel Date", "YYYY-MM-DD"},
                              {"Auto Detect", "AUTO DETECT"},
                          });
        // The offset is cut, not applied: 05:06:07 with +02:00 stays 05:06:07. The ISODate wrapper
        // and its quotes go as well.
        ExpectPreparedValues(Kind,
                             {
                                 {"2021-03-04T05:06:07.123+02:00",
                                  "YYYY-MM-DD\"T\"HH24:MI:SS.MSTZR", "2021-03-04T05:06:07.123"},
                                 {R"(ISODate("2021-03-04T05:06:07.123-0500"))", "ISODate",
                                  "2021-03-04T05:06:07.123"},
                                 {"2021-03-04", "YYYY-MM-DD", "2021-03-04"},
                             });
    }
}

TEST(DateFormatParserKinds, Mysql) {
    ExpectTranslations("MySQL", {
                                    {"dd/mm/yyyy hh24:mi:ss", "%d/%m/%Y %H:%i:%s"},
                                    {"ss.fff", "%s.%f"},
                                    {"ss.ff6", "%s.%f"},
                                    {"yyyy-mm-dd hh24:mi:ss.ffffff", "%Y-%m-%d %H:%i:%s.%f"},
                                    {"mon dd yyyy hh:miAM", "%M %d %Y %h:%i%p"},
                                    {"dy, dd mon yy", "%w, %d %M %y"},
                                });
    // The expression has to fit the values prepared below. AM moves behind the time, and the
    // weekday and zone disappear, even when the zone stands before the year.
    ExpectExpressions("MySQL", {
                                   {"yyyy/mm/dd AM hh:mi:ss", "%Y/%m/%d %h:%i:%s %p"},
                                   {"dy, dd mon yyyy hh24:mi:ss TZR", "%d %M %Y %H:%i:%s"},
                                   {"dy mon dd hh24:mi:ss TZR yyyy", "%M %d %H:%i:%s %Y"},
                                   {"Excel DateTime", "%Y-%m-%d %H:%i:%s"},
                                   {"Excel Date", "%Y-%m-%d"},
                                   {"Excel Time", "%H:%i:%s"},
                                   {"ISODate", "%Y-%m-%dT%H:%i:%s.%f"},
                               });
    // Values follow the same moves as the expressions: PM goes to the end, weekday and offset go
    // away, and month names turn to lower case. Seven fraction digits are cut to six, the most
    // that MySQL's %f reads, so .1234567 becomes .123456 without rounding. The second row shows
    // that the format may already be in MySQL spelling.
    ExpectPreparedValues(
        "MySQL", {
                     {"2021/03/04 PM 05:06:07", "yyyy/mm/dd AM hh:mi:ss", "2021/03/04 05:06:07 PM"},
                     {"2021-03-04 AM 05:06:07", "%Y-%m-%d %p %h:%i:%s", "2021-03-04 05:06:07 AM"},
                     {"2021-03-04 05:06:07.1234567", "yyyy-mm-dd hh24:mi:ss.fffffff",
                      "2021-03-04 05:06:07.123456"},
                     {"2021-03-04 05:06:07.1234567 +02:00", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
                      "2021-03-04 05:06:07.123456"},
                     {"Thu Mar 04 05:06:07 +0200 2021", "dy mon dd hh24:mi:ss TZR yyyy",
                      "mar 04 05:06:07 2021"},
                     {"Thu, 04 Mar 2021", "dy, dd mon yyyy", "04 mar 2021"},
                     {"Thu, 04 Mar 2021 05:06:07 +0200", "dy, dd mon yyyy hh24:mi:ss TZR",
                      "04 mar 2021 05:06:07"},
                 });
}

TEST(DateFormatParserKinds, SqlServer) {
    // The translation writes hh for hh24 and n for a fraction digit, whereas the expression in the
    // next check keeps the format unchanged.
    ExpectTranslations("SQL Server", {{"yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh:mi:ss.nnn"}});
    ExpectExpressions("SQL Server", {{"yyyy-mm-dd hh24:mi:ss", "yyyy-mm-dd hh24:mi:ss"}});
    // Parts are reordered, not parsed, so 4.3.2021 becomes 2021-3-4 without zeros, and Mar becomes
    // a bare 3. Two-digit years get 20 in front, and a value without a day gets 01, so 201912
    // becomes 2019-12-01. Date-only values with a two-digit year come out month first, but with a
    // time most come out year first. Blanks are compared exactly: some rows keep the blank that
    // stood before a removed zone, and the moved PM leaves three blanks behind.
    ExpectPreparedValues(
        "SQL Server",
        {
            {"31.12.99", "dd.mm.yy", "12-31-2099"},
            {"2021_03_04 05_06_07", "yyyy_mm_dd hh24_mi_ss", "2021-03-04 05:06:07"},
            {"2021_03_04_05:06:07", "yyyy_mm_dd_hh24:mi:ss", "2021-03-04 05:06:07"},
            {"2021_03_04 05:06:07", "yyyy_mm_dd hh24:mi:ss", "2021-03-04 05:06:07"},
            {"25/03/2021", "dd/mm/yyyy", "2021-03-25"},
            {"4.3.2021", "dd.mm.yyyy", "2021-3-4"},
            {"25-03-2021", "dd-mm-yyyy", "2021-03-25"},
            {"04.03.2021.", "dd.mm.yyyy.", "2021-03-04"},
            {"21.03.04", "yy.mm.dd", "03-04-2021"},
            {"99/03/04", "yy/mm/dd", "03-04-2099"},
            {"25/03/21", "dd/mm/yy", "03-25-2021"},
            {"03/25/21", "mm/dd/yy", "03-25-2021"},
            {"03-25-21", "mm-dd-yy", "03-25-2021"},
            {"03.04.2021 05.06.07", "mm.dd.yyyy hh24.mi.ss", "03/04/2021 05:06:07"},
            {"04.03.2021 05:06:07", "dd.mm.yyyy hh24:mi:ss", "2021-03-04 05:06:07"},
            {"04.03.2021. 05:06:07", "dd.mm.yyyy. hh24:mi:ss", "2021-03-04 05:06:07"},
            {"04/03/2021 05.06", "dd/mm/yyyy hh24.mi", "2021-03-04 05:06"},
            {"25-03-21 10:30", "dd-mm-yy hh24:mi", "2021-03-25 10:30"},
            {"2021 03 04 05:06:07", "yyyy mm dd hh24:mi:ss", "2021-03-04 05:06:07"},
            {"20210304050607", "yyyymmddhh24miss", "2021-03-04 05:06:07"},
            {"201912", "yyyymm", "2019-12-01"},
            {"2021-03", "yyyy-mm", "2021-03-01"},
            {"2021:03:04", "yyyy:mm:dd", "2021-03-04"},
            {"2021:03:04 05:06:07", "yyyy:mm:dd hh24:mi:ss", "2021-03-04 05:06:07"},
            {"2021:03:04 05:06:07+02:00", "yyyy:mm:dd hh24:mi:ssTZR", "2021-03-04 05:06:07"},
            {"2021-03-04-05.06.07.123456", "yyyy-mm-dd-hh24.mi.ss.ffffff",
             "2021-03-04 05:06:07.123456"},
            {"2021/03/04 PM 05:06:07", "yyyy/mm/dd AM hh:mi:ss", "2021/03/04   05:06:07 PM"},
            {"25/03/2021 05:06:07 PM", "dd/mm/yyyy hh:mi:ss AM", "2021-03-25 05:06:07 PM"},
            {"03/04/21 05:06 PM", "mm/dd/yy hh:mi AM", "2021-03-04 05:06 PM"},
            {"03/04/21 05:06:07", "mm/dd/yy hh24:mi:ss", "2021-03-04 05:06:07"},
            {"04 Mar 21", "dd mon yy", "2021-3-04"},
            {"04-Mar-2021", "dd-mon-yyyy", "2021-3-04"},
            {"04 Mar 2021 05:06:07:123", "dd mon yyyy hh24:mi:ss:fff", "2021-3-04 05:06:07:123"},
            {"04-Mar-21 05.06.07.123456 PM", "dd-mon-yy hh.mi.ss.ffffff AM",
             "2021-3-04 05:06:07.123456 pm"},
            {"Thu, 04 Mar 2021", "dy, dd mon yyyy", "2021-3-04"},
            {"Thu, 04 Mar 2021 05:06:07 +0200", "dy, dd mon yyyy hh24:mi:ss TZR",
             "2021-3-04 05:06:07"},
            {"Thu Mar 04 2021 05:06:07 GMT+0200", "dy mon dd yyyy hh24:mi:ss GMTTZR",
             "2021-3-04 05:06:07"},
            {"Thu Mar 04 05:06:07 +0200 2021", "dy mon dd hh24:mi:ss TZR yyyy",
             "2021-3-04 05:06:07"},
            {"10/Oct/2000:13:55:36 -0700", "dd/mon/yyyy:hh24:mi:ss TZR", "10/10/2000 13:55:36 "},
            {"2021-03-04 05:06:07 UTC", "yyyy-mm-dd hh24:mi:ss UTC", "2021-03-04 05:06:07 "},
            {R"(ISODate("2021-03-04T05:06:07.123+02:00"))", "ISODate", "2021-03-04T05:06:07.123"},
        });
}

TEST(DateFormatParserKinds, AccessAndDbf) {
    for (const char* Kind : {"Access", "DBF"}) {
        ExpectTranslations(Kind, {{"yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh:mi:ss.nnn"}});
        // Both kinds lose the fraction of a second, and two-digit years stay two digits but move
        // to the front, so 04/03/21 becomes 21-03-04. The unpadded 4/3/21 stays as it is. Month
        // names are kept in lower case instead of becoming numbers. When the year stands last,
        // after the zone, it is moved before the time, which leaves two blanks after the day.
        ExpectPreparedValues(
            Kind,
            {
                {"2021.03.04", "yyyy.mm.dd", "2021-03-04"},
                {"04.03.2021", "dd.mm.yyyy", "04-03-2021"},
                {"20210304", "yyyymmdd", "2021-03-04"},
                {"201912", "yyyymm", "2019-12-01"},
                {"210304", "yymmdd", "21-03-04"},
                {"04/03/21", "dd/mm/yy", "21-03-04"},
                {"4/3/21", "dd/mm/yy", "4/3/21"},
                {"21/03/04", "yy/mm/dd", "21-03-04"},
                {"04 Mar 21", "dd mon yy", "21 mar 04"},
                {"Mar 04, 21", "mon dd, yy", "21 mar 04"},
                {"2021-03-04T05:06:07.123", "yyyy-mm-ddThh24:mi:ss.fff", "2021-03-04 05:06:07"},
                {"03.04.2021 05.06.07", "mm.dd.yyyy hh24.mi.ss", "03/04/2021 05:06:07"},
                {"04.03.2021 05:06:07", "dd.mm.yyyy hh24:mi:ss", "2021-03-04 05:06:07"},
                {"20210304 05:06:07", "yyyymmdd hh24:mi:ss", "2021-03-04 05:06:07"},
                {"2021_03_04_05:06:07", "yyyy_mm_dd_hh24:mi:ss", "2021-03-04 05:06:07"},
                {"2021-03-04-05.06.07.123456", "yyyy-mm-dd-hh24.mi.ss.ffffff",
                 "2021-03-04 05.06.07"},
                {"2021.03.04 05:06:07.123", "yyyy.mm.dd hh24:mi:ss.fff", "2021-03-04 05:06:07"},
                {"20210304050607", "yyyymmddhh24miss", "2021-03-04 05:06:07"},
                {"04.03.2021.", "dd.mm.yyyy.", "2021-03-04"},
                {"2021:03:04", "yyyy:mm:dd", "2021-03-04"},
                {"2021:03:04 05:06:07+02:00", "yyyy:mm:dd hh24:mi:ssTZR", "2021-03-04 05:06:07"},
                {"Thu Mar 04 05:06:07 +0200 2021", "dy mon dd hh24:mi:ss TZR yyyy",
                 "mar 04  2021 05:06:07"},
                {"Mar 4 2021 5:06:07:123PM", "mon dd yyyy hh:mi:ss:fffAM", "mar 4 2021 5:06:07PM"},
                {R"(ISODate("2021-03-04T05:06:07.123Z"))", "ISODate", "2021-03-04 05:06:07"},
                {"Thu, 04 Mar 2021 05:06:07 +0200", "dy, dd mon yyyy hh24:mi:ss TZR",
                 "04 mar 2021 05:06:07"},
            });
    }
    // These rows are kept out of the shared loop because the two kinds differ: Access rewrites the
    // underscores and removes UTC.
    ExpectPreparedValues(
        "Access",
        {
            {"2021_03_04 05_06_07", "yyyy_mm_dd hh24_mi_ss", "2021-03-04 05:06:07"},
            {"2021_03_04 05:06:07", "yyyy_mm_dd hh24:mi:ss", "2021-03-04 05:06:07"},
            {"10/Oct/2000:13:55:36 -0700", "dd/mon/yyyy:hh24:mi:ss TZR", "10/oct/2000 13:55:36 "},
            {"2021-03-04 05:06:07 UTC", "yyyy-mm-dd hh24:mi:ss UTC", "2021-03-04 05:06:07"},
        });
    // DBF returns the same two values unchanged.
    ExpectPreparedValues(
        "DBF",
        {
            {"2021_03_04 05_06_07", "yyyy_mm_dd hh24_mi_ss", "2021_03_04 05_06_07"},
            {"2021-03-04 05:06:07 UTC", "yyyy-mm-dd hh24:mi:ss UTC", "2021-03-04 05:06:07 UTC"},
        });
}

TEST(DateFormatParserKinds, Db2) {
    // The fraction is written as FF plus its digit count, so ffffff and ff6 both give FF6.
    ExpectTranslations("DB2", {
                                  {"yyyy-mm-dd hh24:mi:ss.ffffff", "YYYY-MM-DD HH24:MI:SS.FF6"},
                                  {"yyyy-mm-dd hh24:mi:ss.ff6", "YYYY-MM-DD HH24:MI:SS.FF6"},
                                  {"yyyy-mm-ddThh24:mi:ss", "YYYY-MM-DDTHH24:MI:SS"},
                              });
    // The expression turns T into a blank and drops Z and TZR, but a literal UTC stays.
    ExpectExpressions("DB2", {
                                 {"yyyy-mm-ddThh24:mi:ss.fffZ", "YYYY-MM-DD HH24:MI:SS.FF3"},
                                 {"yyyy-mm-dd hh24:mi:ss.ffffff TZR", "YYYY-MM-DD HH24:MI:SS.FF6"},
                                 {"yyyy-mm-dd hh24:mi:ss UTC", "YYYY-MM-DD HH24:MI:SS UTC"},
                                 {"ISODate", "YYYY-MM-DD HH24:MI:SS.FF3"},
                                 {"Excel Date", "YYYY-MM-DD"},
                             });
    // The value loses its T and its zone just as the expression does, so the two still fit
    // together. In the last row the weekday stays and only the month changes case.
    ExpectPreparedValues(
        "DB2",
        {
            {"2021-03-04T05:06:07.123Z", "yyyy-mm-ddThh24:mi:ss.fffZ", "2021-03-04 05:06:07.123"},
            {"2021-03-04T05:06:07+02:00", "yyyy-mm-ddThh24:mi:ssTZR", "2021-03-04 05:06:07"},
            {"Tue, 02 Mar 2021", "dy, dd mon yyyy", "Tue, 02 mar 2021"},
        });
}

TEST(DateFormatParserKinds, SqliteRewritesValuesAsPaddedIsoTexts) {
    ExpectTranslations("SQLite", {{"yyyy-mm-dd hh24:mi:ss.fff", "yyyy-mm-dd hh24:mi:ss.fff"}});
    // Recognised values are rebuilt with padded parts and a 24-hour clock: 5:06PM is 5 + 12 =
    // 17:06, 12:06 PM stays 12:06 and 12:06 AM becomes 00:06. No seconds are added when the format
    // has none. Excel Date counts days, so 44259 becomes 2021-03-04. A value that does not fit its
    // format, such as "garbage", is only trimmed.
    ExpectPreparedValues(
        "SQLite",
        {
            {"Mar 4 2021 5:06PM", "mon dd yyyy hh:miAM", "2021-03-04 17:06"},
            {"03/04/21 12:06 PM", "mm/dd/yy hh:mi AM", "2021-03-04 12:06"},
            {"03/04/21 12:06 AM", "mm/dd/yy hh:mi AM", "2021-03-04 00:06"},
            {"19991231", "yyyymmdd", "1999-12-31"},
            {"25-03-21 10:30", "dd-mm-yy hh24:mi", "2021-03-25 10:30"},
            {"05:06:07", "hh24:mi:ss", "05:06:07"},
            {"2021-03-04 05:06:07.123456", "yyyy-mm-dd hh24:mi:ss.ffffff",
             "2021-03-04 05:06:07.123456"},
            {"  2021-3-4 ", "yyyy-mm-dd", "2021-03-04"},
            {"10/Oct/2000:13:55:36 -0700", "dd/mon/yyyy:hh24:mi:ss TZR", "2000-10-10 13:55:36"},
            {"201912", "yyyymm", "201912"},
            {"44259", "Excel Date", "2021-03-04"},
            {" garbage ", "yyyy-mm-dd", "garbage"},
            {R"( ISODate("2021-03-04") )", "ISODate", R"(ISODate("2021-03-04"))"},
        });
}

// A year before the year 1 comes signed ("-0044" is 45 BC); the format's pattern reads the digits
// after the sign. No kind may give the date of the year after the sign: SQLite keeps the sign,
// for the script to refuse the row, the others leave the value as it is.
TEST(DateFormatParserKinds, SignedYearsKeepTheirSignInEveryKind) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    for (const char* Kind : {"Access", "DB2", "DBF", "MySQL", "Oracle", "PostgreSQL", "SQL Server",
                             "SQLite", "Redshift", "ODBC"}) {
        std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Kind);
        // Naming the pair type in the first entry fixes the type of the whole list, so the others
        // can use plain braces. The comparison below takes 11 characters: the sign plus the ten of
        // yyyy-mm-dd.
        for (const auto& [Value, Format] :
             {std::pair<const char*, const char*>{"-0044-03-15 12:30:00", "yyyy-mm-dd hh24:mi:ss"},
              {"-4712-01-01", "yyyy-mm-dd"},
              {"-0001-12-31 23:59:59.5", "yyyy-mm-dd hh24:mi:ss.ff"}}) {
            SCOPED_TRACE(std::string(Kind) + ": " + Value + " as " + Format);
            // The signed date itself; a kind may still reshape the time after it.
            EXPECT_EQ(Parser->NormalizeDateText(Value, Format).substr(0, 11),
                      std::string(Value).substr(0, 11));
        }
    }
}

TEST(DateFormatParserKinds, SqliteTextsAreReadBySqlitesOwnDateFunctions) {
    // The test needs the real program, so a machine without it skips the test instead of failing.
    if (!testsupport::HaveProgram("sqlite3"))
        GTEST_SKIP() << "sqlite3 is not installed";
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser("SQLite");
    struct TCase {
        const char* Value;
        const char* Format;
        const char* Expected;
    };
    // The expected texts come from SQLite's datetime(), which fills in missing seconds: the
    // prepared "2021-03-04 17:06" comes back with ":00".
    const TCase Cases[] = {
        {"Mar 4 2021 5:06PM", "mon dd yyyy hh:miAM", "2021-03-04 17:06:00"},
        {"4/3/2021 7:08:09", "dd/mm/yyyy hh24:mi:ss", "2021-03-04 07:08:09"},
        {"Thu, 04 Mar 2021 05:06:07 +0200", "dy, dd mon yyyy hh24:mi:ss TZR",
         "2021-03-04 05:06:07"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        std::string Text = Parser->NormalizeDateText(Case.Value, Case.Format);
        // For a text that it cannot read, datetime() gives NULL, which prints as an empty line, so
        // an unpadded value would fail the comparison.
        std::string Output =
            testsupport::RunCommand("sqlite3 :memory: \"select datetime('" + Text + "');\"");
        EXPECT_EQ(Output, std::string(Case.Expected) + "\n");
    }
}
