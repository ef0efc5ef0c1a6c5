// Guards the 90 canonical date formats: their verbatim patterns, detection of one value, and the
// date-time parsed from it, under two locales.
#include "tables/UDateFormatDetector.h"

#include "tables/UDateFormatParser.h"
#include "tables/UDateLocaleTranslator.h"
#include "platform/regex/Regex.h"
#include "platform/text/DateTime.h"
#include "platform/text/FormatSettings.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// Checks that a date value is recognised as one of 96 formats and parsed to the right moment, and
// that local month and AM/PM words are understood. FormatCases holds one value per format, in the
// order of DateFormatRows, and drives the table, compile-count and parsing tests. The
// CanonicalFormats tests run twice, under English and German settings, and must give the same
// results. The format settings are shared by the whole program, so a test that depends on the
// locale pins them before it builds a parser, detector or translator. The last tests call the word
// translator directly.
FormatSettings EnglishSettings() {
    return FormatSettings::Defaults();
}

// A decimal comma and local month names and AM/PM words, as a German desktop has them.
FormatSettings GermanSettings() {
    FormatSettings Settings = FormatSettings::Defaults();
    Settings.DecimalSeparator = ',';
    Settings.ThousandSeparator = '.';
    // The names are UTF-8 bytes written as hex escapes. Such an escape runs on as long as hex
    // digits follow; here the next letter is r, which ends it.
    Settings.ShortMonthNames = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                                "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
    Settings.LongMonthNames = {"Januar",    "Februar", "M\xC3\xA4rz", "April",
                               "Mai",       "Juni",    "Juli",        "August",
                               "September", "Oktober", "November",    "Dezember"};
    Settings.TimeAMString = "vorm.";
    Settings.TimePMString = "nachm.";
    return Settings;
}

std::string DetectedStamp(TDateTime Value) {
    // In this format mm is the month and nn the minute. Comparing texts down to the millisecond
    // keeps the tests independent of how TDateTime stores a moment, and shows .123456 as .123.
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Value);
}

// Parsed follows a few fixed rules. A time alone falls on 1900-01-01, but an Excel Time falls on
// 1899-12-30, the day from which Excel numbers count. A missing day or month becomes 1, so "2021"
// is 2021-01-01. Year 21 means 2021 and 99 means 1999. A zone offset is read but not applied.
// Value has to get past the earlier rows: 25/03/2021 reaches dd/mm/yyyy because 25 cannot be a
// month, while 03/04/2021 is taken as mm/dd/yyyy.
struct TFormatCase {
    const char* Format;
    const char* Value;
    const char* Parsed;
};

// One value per canonical format, in table order; each value reaches its own row (earlier rows do
// not match it) and parses to the date-time on the right.
const TFormatCase FormatCases[] = {
    {"ISODate", R"(ISODate("2021-03-04T05:06:07.123Z"))", "2021-03-04 05:06:07.123"},
    {"mm/dd/yyyy", "03/04/2021", "2021-03-04 00:00:00.000"},
    {"yyyy.mm.dd", "2021.03.04", "2021-03-04 00:00:00.000"},
    {"dd/mm/yyyy", "25/03/2021", "2021-03-25 00:00:00.000"},
    {"dd.mm.yyyy", "04.03.2021", "2021-03-04 00:00:00.000"},
    {"dd-mm-yyyy", "04-03-2021", "2021-03-04 00:00:00.000"},
    {"dd mon yyyy", "04 Mar 2021", "2021-03-04 00:00:00.000"},
    {"dd-mon-yyyy", "04-Mar-2021", "2021-03-04 00:00:00.000"},
    {"mon dd, yyyy", "Mar 4, 2021", "2021-03-04 00:00:00.000"},
    {"mm-dd-yyyy", "03-25-2021", "2021-03-25 00:00:00.000"},
    {"yyyy/mm/dd", "2021/03/04", "2021-03-04 00:00:00.000"},
    {"yyyymmdd", "19991231", "1999-12-31 00:00:00.000"},
    {"mm/dd/yy", "03/04/21", "2021-03-04 00:00:00.000"},
    {"yy.mm.dd", "21.03.04", "2021-03-04 00:00:00.000"},
    {"dd/mm/yy", "25/03/21", "2021-03-25 00:00:00.000"},
    {"dd.mm.yy", "25.03.99", "1999-03-25 00:00:00.000"},
    {"dd-mm-yy", "04-03-21", "2021-03-04 00:00:00.000"},
    {"dd mon yy", "04 Mar 21", "2021-03-04 00:00:00.000"},
    {"mon dd, yy", "Mar 4, 21", "2021-03-04 00:00:00.000"},
    {"mm-dd-yy", "03-25-21", "2021-03-25 00:00:00.000"},
    {"yy/mm/dd", "99/03/04", "1999-03-04 00:00:00.000"},
    {"yymmdd", "210304", "2021-03-04 00:00:00.000"},
    {"yyyy-mm-dd", "2021-03-04", "2021-03-04 00:00:00.000"},
    {"dd-mon-yy", "04-Mar-21", "2021-03-04 00:00:00.000"},
    {"dy, dd mon yyyy", "Thu, 04 Mar 2021", "2021-03-04 00:00:00.000"},
    {"dd.mm.yyyy.", "04.03.2021.", "2021-03-04 00:00:00.000"},
    {"yyyy:mm:dd", "2021:03:04", "2021-03-04 00:00:00.000"},
    {"yyyymm", "201912", "2019-12-01 00:00:00.000"},
    {"yyyy-mm", "2021-03", "2021-03-01 00:00:00.000"},
    {"hh24:mi:ss", "05:06:07", "1900-01-01 05:06:07.000"},
    {"yyyymmddhh24miss", "20210304050607", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-dd hh24:mi:ss", "2021-03-04 05:06:07", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-dd hh24:mi", "2021-03-04 05:06", "2021-03-04 05:06:00.000"},
    {"yyyymmdd hh24:mi:ss", "20210304 05:06:07", "2021-03-04 05:06:07.000"},
    {"yyyy mm dd hh24:mi:ss", "2021 03 04 05:06:07", "2021-03-04 05:06:07.000"},
    {"dd/mm/yyyy hh24:mi:ss", "04/03/2021 05:06:07", "2021-03-04 05:06:07.000"},
    {"mm.dd.yyyy hh24.mi.ss", "03.04.2021 05.06.07", "2021-03-04 05:06:07.000"},
    {"yyyy/mm/dd hh24:mi", "2021/03/04 05:06", "2021-03-04 05:06:00.000"},
    {"dd/mm/yyyy hh24:mi", "04/03/2021 05:06", "2021-03-04 05:06:00.000"},
    {"yyyy-mm-ddThh24:mi:ss", "2021-03-04T05:06:07", "2021-03-04 05:06:07.000"},
    {"dd.mm.yyyy. hh24:mi:ss", "04.03.2021. 05:06:07", "2021-03-04 05:06:07.000"},
    {"dd.mm.yyyy hh24:mi:ss", "04.03.2021 05:06:07", "2021-03-04 05:06:07.000"},
    {"yyyy/mm/dd hh24:mi:ss", "2021/03/04 05:06:07", "2021-03-04 05:06:07.000"},
    {"mm/dd/yy hh24:mi:ss", "03/04/21 05:06:07", "2021-03-04 05:06:07.000"},
    {"dd-mm-yy hh24:mi", "25-03-21 10:30", "2021-03-25 10:30:00.000"},
    {"dd/mm/yyyy hh24.mi", "04/03/2021 05.06", "2021-03-04 05:06:00.000"},
    {"yyyy_mm_dd_hh24:mi:ss", "2021_03_04_05:06:07", "2021-03-04 05:06:07.000"},
    {"yyyy_mm_dd hh24:mi:ss", "2021_03_04 05:06:07", "2021-03-04 05:06:07.000"},
    {"yyyy_mm_dd hh24_mi_ss", "2021_03_04 05_06_07", "2021-03-04 05:06:07.000"},
    {"yyyy:mm:dd hh24:mi:ss", "2021:03:04 05:06:07", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-dd hh24:mi:ss.f", "2021-03-04 05:06:07.5", "2021-03-04 05:06:07.500"},
    {"yyyy-mm-dd hh24:mi:ss.ff", "2021-03-04 05:06:07.45", "2021-03-04 05:06:07.450"},
    {"dd mon yyyy hh24:mi:ss:fff", "04 Mar 2021 05:06:07:123", "2021-03-04 05:06:07.123"},
    {"hh24:mi:ss:fff", "05:06:07:123", "1900-01-01 05:06:07.123"},
    {"yyyy-mm-dd hh24:mi:ss.fff", "2021-03-04 05:06:07.123", "2021-03-04 05:06:07.123"},
    {"yyyy-mm-ddThh24:mi:ss.fff", "2021-03-04T05:06:07.123", "2021-03-04 05:06:07.123"},
    {"yyyy.mm.dd hh24:mi:ss.fff", "2021.03.04 05:06:07.123", "2021-03-04 05:06:07.123"},
    {"yyyy-mm-ddThh24:mi:ss.ffffff", "2021-03-04T05:06:07.123456", "2021-03-04 05:06:07.123"},
    {"yyyy-mm-dd-hh24.mi.ss.ffffff", "2021-03-04-05.06.07.123456", "2021-03-04 05:06:07.123"},
    {"yyyy-mm-dd hh24:mi:ss.ffffff", "2021-03-04 05:06:07.123456", "2021-03-04 05:06:07.123"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff", "2021-03-04 05:06:07.9876543", "2021-03-04 05:06:07.987"},
    {"yyyy-mm-dd hh24:mi:ss.fffffffff", "2021-03-04 05:06:07.123456789", "2021-03-04 05:06:07.123"},
    {"mm/dd/yy hh:mi:ss AM", "03/04/21 05:06:07 PM", "2021-03-04 17:06:07.000"},
    {"hh24:mi:ss AM", "05:06:07 PM", "1900-01-01 17:06:07.000"},
    {"mon dd yyyy hh:miAM", "Mar 4 2021 5:06PM", "2021-03-04 17:06:00.000"},
    {"mon dd yyyy hh:mi:ss:fffAM", "Mar 4 2021 5:06:07:123AM", "2021-03-04 05:06:07.123"},
    {"dd-mon-yy hh.mi.ss.ffffff AM", "04-Mar-21 05.06.07.123456 PM", "2021-03-04 17:06:07.123"},
    {"yyyy/mm/dd AM hh:mi:ss", "2021/03/04 PM 05:06:07", "2021-03-04 17:06:07.000"},
    {"yyyy-mm-dd AM hh:mi:ss", "2021-03-04 AM 05:06:07", "2021-03-04 05:06:07.000"},
    {"mm/dd/yyyy hh:mi:ss AM", "03/04/2021 05:06:07 PM", "2021-03-04 17:06:07.000"},
    {"dd/mm/yyyy hh:mi:ss AM", "25/03/2021 05:06:07 PM", "2021-03-25 17:06:07.000"},
    {"mm/dd/yy hh:mi AM", "03/04/21 05:06 PM", "2021-03-04 17:06:00.000"},
    {"yyyy-mm-dd hh24:mi:ssZ", "2021-03-04 05:06:07Z", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-ddThh24:mi:ssZ", "2021-03-04T05:06:07Z", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-ddThh24:mi:ss.fffZ", "2021-03-04T05:06:07.123Z", "2021-03-04 05:06:07.123"},
    {"yyyy-mm-ddThh24:mi:ss.ffffffZ", "2021-03-04T05:06:07.123456Z", "2021-03-04 05:06:07.123"},
    {"dd/mon/yyyy:hh24:mi:ss TZR", "10/Oct/2000:13:55:36 -0700", "2000-10-10 13:55:36.000"},
    {"yyyy-mm-dd hh24:mi:ss.fffffff TZR", "2021-03-04 05:06:07.1234567 +02:00",
     "2021-03-04 05:06:07.123"},
    {"yyyy-mm-dd hh24:mi:ss.ffffffTZR", "2021-03-04 05:06:07.123456+02:00",
     "2021-03-04 05:06:07.123"},
    {"dy, dd mon yyyy hh24:mi:ss TZR", "Thu, 04 Mar 2021 05:06:07 +0200",
     "2021-03-04 05:06:07.000"},
    {"dy mon dd yyyy hh24:mi:ss GMTTZR", "Thu Mar 04 2021 05:06:07 GMT+0200",
     "2021-03-04 05:06:07.000"},
    {"dy mon dd hh24:mi:ss TZR yyyy", "Thu Mar 04 05:06:07 +0200 2021", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-dd hh24:mi:ssTZR", "2021-03-04 05:06:07+02:00", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-ddThh24:mi:ssTZR", "2021-03-04T05:06:07+02:00", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-ddThh24:mi:ss.fffTZR", "2021-03-04T05:06:07.123+02:00", "2021-03-04 05:06:07.123"},
    {"yyyy:mm:dd hh24:mi:ssTZR", "2021:03:04 05:06:07+02:00", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-dd hh24:mi:ss UTC", "2021-03-04 05:06:07 UTC", "2021-03-04 05:06:07.000"},
    {"yyyy-mm-dd hh24:mi:ss TZR", "2021-03-04 05:06:07 America/New_York",
     "2021-03-04 05:06:07.000"},
    {"mm/dd/yyyy hh:mi AM", "03/04/2021 01:30 PM", "2021-03-04 13:30:00.000"},
    {"dd/mm/yyyy hh:mi AM", "13/04/2021 01:30 AM", "2021-04-13 01:30:00.000"},
    {"yyyy-mm-dd hh:mi AM", "2021-03-04 12:05 AM", "2021-03-04 00:05:00.000"},
    {"mon yyyy", "Mar 2021", "2021-03-01 00:00:00.000"},
    {"yyyy", "2021", "2021-01-01 00:00:00.000"},
    {"Excel Time", "0.5", "1899-12-30 12:00:00.000"},
    {"Excel Date", "44259", "2021-03-04 00:00:00.000"},
    {"Excel DateTime", "44259.25", "2021-03-04 06:00:00.000"},
};

// The parameter is the name of a locale. The fixture only chooses the settings; each test has to
// pin them itself, or it runs under whatever is active.
class CanonicalFormats : public ::testing::TestWithParam<const char*> {
protected:
    FormatSettings Settings() const {
        return std::string(GetParam()) == "German" ? GermanSettings() : EnglishSettings();
    }
};

} // namespace

TEST(DateFormatTable, HoldsItsRowsInTableOrderWithTheFragmentsSubstitutedVerbatim) {
    const std::vector<TDateFormatRow>& Rows = DateFormatRows();
    // A wrong row count must stop the test here, because the loop below uses one index for both
    // tables.
    ASSERT_EQ(Rows.size(), 96u);
    ASSERT_EQ(std::size(FormatCases), 96u);
    std::set<std::string> Formats;
    for (std::size_t Index = 0; Index < Rows.size(); ++Index) {
        SCOPED_TRACE(Index + 1);
        EXPECT_EQ(Rows[Index].Format, FormatCases[Index].Format);
        // The finished patterns may hold no equals sign and no brace followed by a capital letter,
        // the mark of a fragment that was not filled in. Quantifiers such as {4} pass because a
        // digit follows the brace.
        EXPECT_EQ(Rows[Index].Pattern.find('='), std::string::npos);
        EXPECT_FALSE(Regex::Compile(R"(\{[A-Z])").IsMatch(Rows[Index].Pattern))
            << Rows[Index].Pattern;
        Formats.insert(Rows[Index].Format);
    }
    // The set drops duplicates, so 96 entries prove that no format name occurs twice.
    EXPECT_EQ(Formats.size(), 96u);

    struct TPatternCase {
        std::size_t Row;
        const char* Pattern;
    };
    // Row counts from 1, as in the trace above. Small differences in these patterns decide what is
    // detected: row 1 has no end anchor, so text may follow the word; row 12 accepts only years
    // that begin with 19 or 20; rows 95 and 96 allow at most five digits before the end or the
    // point.
    const TPatternCase Patterns[] = {
        {1, R"(^ISODATE)"},
        {2, R"(^(1[0-2]|0?[0-9])/([1|2][0-9]|3[0-1]|0?[0-9])/(\d{4})$)"},
        {12, R"(^(19|20)(\d{2})(1[0-2]|0[0-9])([1|2][0-9]|3[0-1]|0[0-9])$)"},
        {45,
         R"(^(\d{2})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])$)"},
        {52,
         R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{2})$)"},
        {57,
         R"(^(\d{4}).(1[0-2]|0?[0-9]).([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\.(\d{3})$)"},
        {65,
         R"(^([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9])([^\d\s]*)$)"},
        {81,
         R"(^\w{3}\s+([^\d\s\-\\]*)\s+([1|2][0-9]|3[0-1]|0?[0-9])\s+(\d{4})\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s+(GMT)[+|-]?(2[0-4]|1[0-9]|0?[0-9]):?([0-5]?[0-9])?$)"},
        {88,
         R"(^(\d{4})-(1[0-2]|0?[0-9])-([1|2][0-9]|3[0-1]|0?[0-9])\s+(2[0-4]|1[0-9]|0?[0-9]):([0-5]?[0-9]):(0?[0-9]|[1-5][0-9])\s*([+-][0-9]{1,2}:?[0-9]{0,2}|Z|UTC|GMT|[A-Z][A-Z_]*/[A-Z0-9_+/-]+)$)"},
        {93, R"(^(\d{4})$)"},
        {94, R"(^0\.(\d*)$)"},
        {95, R"(^(\d{1,5})$)"},
        {96, R"(^(\d{1,5})\.(\d*)$)"},
    };
    for (const TPatternCase& Case : Patterns) {
        SCOPED_TRACE(Case.Row);
        // Rows is indexed from 0, so row 1 is found at index 0.
        EXPECT_EQ(Rows[Case.Row - 1].Pattern, Case.Pattern);
    }
}

TEST(DateFormatTable, CompilesEachPatternOnlyOnce) {
    // One detection has to be enough to compile every pattern, although its value matches an early
    // row. The count is read only afterwards, so that this first work is not held against the
    // second detector.
    TDateFormatDetector First;
    (void)First.Detect("2021-03-04");
    std::size_t Compiled = Regex::CompileCount();
    TDateFormatDetector Second;
    // These values reach every row down to the last, so a pattern compiled late or again for the
    // new detector would raise the count.
    for (const TFormatCase& Case : FormatCases)
        (void)Second.Detect(Case.Value);
    EXPECT_EQ(Regex::CompileCount(), Compiled);
}

TEST_P(CanonicalFormats, EachValueIsDetectedAsItsFormatAndParsesToItsDateTime) {
    // Pinned before the parser and the detector exist, so it does not matter whether they read the
    // settings when built or when used.
    ScopedFormatSettings Pinned(Settings());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    TDateFormatDetector Detector;
    // The same values must work in both locales. Under German settings "Mar" and "Oct" are not the
    // local names and the decimal separator is a comma, yet "04 Mar 2021" and 44259.25 still have
    // to be read.
    for (const TFormatCase& Case : FormatCases) {
        SCOPED_TRACE(std::string(Case.Format) + " <- " + Case.Value);
        // The detector and the parser's own detection are two ways to the same answer and must
        // agree.
        EXPECT_EQ(Detector.Detect(Case.Value), Case.Format);
        EXPECT_EQ(Parser->DetectRawFormat(Case.Value), Case.Format);
        TDateTime Parsed = 0;
        // On failure Parsed has no meaningful value, so the test stops here instead of comparing
        // it.
        ASSERT_TRUE(Parser->TryParseDateTime(Case.Value, Case.Format, Parsed));
        EXPECT_EQ(DetectedStamp(Parsed), Case.Parsed);
        // ParseDateTime must return the same moment as the variant that reports success.
        EXPECT_EQ(DetectedStamp(Parser->ParseDateTime(Case.Value, Case.Format)), Case.Parsed);
    }
}

TEST_P(CanonicalFormats, DetectionEdgeCases) {
    ScopedFormatSettings Pinned(Settings());
    TDateFormatDetector Detector;
    struct TCase {
        const char* Value;
        const char* Format;
    };
    // Blanks and quotes around a value are ignored, and so is letter case. Bare digits depend on
    // length and row order: 200304 fits yymmdd, which comes before yyyymm, while 201912 would need
    // month 19 there and so falls through to yyyymm. 123456 fits neither and is too long for an
    // Excel Date, which takes one to five digits. 30210304 fails because its year starts with 30.
    // The number of fraction digits selects the format too, so .1 and .123 give different names.
    const TCase Cases[] = {
        {"  \"2021-03-04\" ", "yyyy-mm-dd"},
        {"'2021-03-04'", "yyyy-mm-dd"},
        {"\t2021-03-04\r\n", "yyyy-mm-dd"},
        {"2021-03-04 05:06:07.123", "yyyy-mm-dd hh24:mi:ss.fff"},
        {"2021-03-04 05:06:07.1", "yyyy-mm-dd hh24:mi:ss.f"},
        {"Tue, 09 Mar 2021 14:05:00 +0100", "dy, dd mon yyyy hh24:mi:ss TZR"},
        {"20210304", "yyyymmdd"},
        {"19991231", "yyyymmdd"},
        {"30210304", "Cannot Detect"},
        {"210304", "yymmdd"},
        {"200304", "yymmdd"},
        {"190512", "yymmdd"},
        {"201912", "yyyymm"},
        {"12345", "Excel Date"},
        {"7", "Excel Date"},
        {"123456", "Cannot Detect"},
        {"44259.5", "Excel DateTime"},
        {"0.25", "Excel Time"},
        {"", "Cannot Detect"},
        {"   ", "Cannot Detect"},
        {"\"\"", "Cannot Detect"},
        {"hello", "Cannot Detect"},
        {"isodate(\"2021\")", "ISODate"},
        {"ISODATEWHATEVER", "ISODate"},
        {"2021-03-04t05:06:07z", "yyyy-mm-ddThh24:mi:ssZ"},
        {"2021-03-04 05:06:07 utc", "yyyy-mm-dd hh24:mi:ss UTC"},
        {"04 mar 2021", "dd mon yyyy"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(Detector.Detect(Case.Value), Case.Format);
    }
}

TEST_P(CanonicalFormats, LocalMonthNamesAndAmPmWordsParse) {
    ScopedFormatSettings Pinned(Settings());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    // The words come from the active settings, so one test body covers both locales.
    const FormatSettings& Active = GetFormatSettings();
    // Month names are indexed from 0, so index 2 is March, and index 9 below is October.
    std::string LocalMarch = Active.ShortMonthNames[2];
    std::string Value = "04 " + LocalMarch + " 2021";
    EXPECT_EQ(Parser->DetectRawFormat(Value), "dd mon yyyy");
    EXPECT_EQ(DetectedStamp(Parser->ParseDateTime(Value, "dd mon yyyy")),
              "2021-03-04 00:00:00.000");
    // A full month name is read under "mon" as well, not only the short one.
    EXPECT_EQ(DetectedStamp(
                  Parser->ParseDateTime("04 " + Active.LongMonthNames[9] + " 2021", "dd mon yyyy")),
              "2021-10-04 00:00:00.000");
    // In German this ends in "nachm.", which must still be detected as AM in the format name and
    // add twelve hours: 5 + 12 = 17.
    std::string Evening = "03/04/2021 05:06:07 " + Active.TimePMString;
    EXPECT_EQ(Parser->DetectRawFormat(Evening), "mm/dd/yyyy hh:mi:ss AM");
    EXPECT_EQ(DetectedStamp(Parser->ParseDateTime(Evening, "mm/dd/yyyy hh:mi:ss AM")),
              "2021-03-04 17:06:07.000");
}

INSTANTIATE_TEST_SUITE_P(Locales, CanonicalFormats, ::testing::Values("English", "German"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             // The returned text becomes the end of each test's name, which
                             // GoogleTest requires to be unique and made of letters, digits or
                             // underscores.
                             return std::string(Info.param);
                         });

TEST(DateLocaleTranslator, TranslatesLocalWordsCaseSensitivelyFirstOccurrenceOnly) {
    ScopedFormatSettings Pinned(GermanSettings());
    TDateLocaleTranslator Translator;
    EXPECT_TRUE(Translator.HasLocalAmPm("5:06 nachm."));
    EXPECT_FALSE(Translator.HasLocalAmPm("5:06 NACHM."));
    // Only the first match is replaced, so the second "nachm." stays. The same holds for the
    // second "Dez" below.
    EXPECT_EQ(Translator.TranslateAmPm("5:06 nachm. nachm."), "5:06 PM nachm.");
    EXPECT_EQ(Translator.TranslateAmPm("vorm. 5:06"), "AM 5:06");
    EXPECT_TRUE(Translator.HasLocalMonthName("04 Okt 2021"));
    EXPECT_FALSE(Translator.HasLocalMonthName("04 OKT 2021"));
    EXPECT_EQ(Translator.TranslateMonthNames("04 Dez 2021 Dez"), "04 dec 2021 Dez");
    EXPECT_EQ(Translator.TranslateMonthNames("M\xC3\xA4r"), "mar");
    // The number is written without a leading zero, so March gives 3 and not 03.
    EXPECT_EQ(Translator.MonthNameToNumber("04 M\xC3\xA4r 2021"), "04 3 2021");
}

TEST(DateLocaleTranslator, MonthNameToNumberReplacesTheAbbreviationInsideLongerWords) {
    ScopedFormatSettings Pinned(EnglishSettings());
    TDateLocaleTranslator Translator;
    EXPECT_EQ(Translator.MonthNameToNumber("JAN"), "1");
    // Only the three letters of the short name are replaced, so "June" keeps its e. Unlike the
    // search for local words, this replacement accepts any letter case, as "JAN" shows.
    EXPECT_EQ(Translator.MonthNameToNumber("June"), "6e");
    EXPECT_EQ(Translator.MonthNameToNumber("2021-Dec-04"), "2021-12-04");
    EXPECT_EQ(Translator.MonthNumberOfName("september"), 9);
    EXPECT_EQ(Translator.MonthNumberOfName("Sep"), 9);
    // Months count from 1, which leaves 0 free to mean that the name is unknown.
    EXPECT_EQ(Translator.MonthNumberOfName("Foo"), 0);
}

TEST(DateLocaleTranslator, EmptyLocalWordsNeverCount) {
    FormatSettings Settings = EnglishSettings();
    // Searching for an empty text succeeds at the start of any string. Without a guard, each value
    // would seem to hold a local word, and a translation would put AM or a month name in front of
    // it.
    Settings.TimeAMString.clear();
    Settings.TimePMString.clear();
    // Only January is emptied, so a single blank entry must be skipped without disturbing the
    // search for the other months.
    Settings.ShortMonthNames[0].clear();
    ScopedFormatSettings Pinned(Settings);
    TDateLocaleTranslator Translator;
    EXPECT_FALSE(Translator.HasLocalAmPm("05:06"));
    EXPECT_EQ(Translator.TranslateAmPm("05:06"), "05:06");
    EXPECT_FALSE(Translator.HasLocalMonthName("2021"));
    EXPECT_EQ(Translator.TranslateMonthNames("2021"), "2021");
}
