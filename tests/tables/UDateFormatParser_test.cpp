// Guards the date-format language engine: column detection, format lists, value preparation steps,
// spreadsheet serials and ParseDateTime's edge cases.
#include "tables/UDateFormatParser.h"

#include "tables/UDateFormatDetector.h"
#include "tables/UOracleDateFormatParser.h"
#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>

// Outside the anonymous namespace so that the parser maker can be its friend.
// Exposes the value being prepared, so each value step can be run on its own, and counts hooks.
class TProbeParser : public TDateFormatParser {
public:
    // Writes both fields directly and so skips the format lookup NormalizeDateText does. The
    // format must therefore be given in the exact form a step expects to find; "YYYYMM" would stay
    // in upper case here.
    void Set(const std::string& Value, const std::string& Format) {
        FValue = Value;
        FFormat = Format;
    }
    // Both counters run on for the life of the parser and nothing resets them, so the tests
    // compare running totals rather than the calls of a single conversion.
    int AdjustCalls = 0;
    int PrepareCalls = 0;
    // Holds FFormat as it stood when the hook ran. That shows whether the hook sees the format the
    // caller typed or the one it was resolved to.
    std::string AdjustedFormat;

protected:
    // Construction goes through MakeDateFormatParser, which the friend line below lets in. The
    // friend declaration names a global function template, which is why this class has to stand at
    // global scope as well.
    TProbeParser() = default;
    template <class T> friend std::unique_ptr<T> MakeDateFormatParser();

    // Gives the probe a format of its own, to be told apart from the common ones. "201912" suits
    // it because the value cannot pass as yymmdd: its middle pair, 19, is no month.
    void AddSpecialFormats() override { FSpecialFormats.push_back("yyyymm"); }
    // Records the format and leaves FValue alone, so a test's expected text shows no effect of
    // this hook.
    void AdjustSpecialValue() override {
        ++AdjustCalls;
        AdjustedFormat = FFormat;
    }
    // Counts only. It neither touches FValue nor calls the inherited version, so the texts
    // NormalizeDateText returns for a probe contain no change made at this point.
    void PrepareValue() override { ++PrepareCalls; }
};

namespace {

// Turns a date into text down to the millisecond, "nn" being the minutes. Comparing texts avoids a
// tolerance for floating-point dates and makes a failure readable.
std::string Stamp(TDateTime Value) {
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", Value);
}

// Settings that differ from the defaults in just the places translation depends on: decimal
// separator, meridian words and one month name. The month array starts at 0, so index 9 is
// October. The other month names stay as the defaults have them.
FormatSettings CommaSettings() {
    FormatSettings Settings = FormatSettings::Defaults();
    Settings.DecimalSeparator = ',';
    Settings.TimeAMString = "vorm.";
    Settings.TimePMString = "nachm.";
    Settings.ShortMonthNames[9] = "Okt";
    return Settings;
}

// Compares with the case as written. This matters for MySQL, where "%d/%m/%Y" and "%d/%m/%y" are
// two different entries.
bool ListHas(const std::vector<std::string>& List, const std::string& Item) {
    return std::find(List.begin(), List.end(), Item) != List.end();
}

} // namespace

// Runs both detections over the same rows. The lenient one gives a usable format in each of these
// cases, falling back to the default, while the strict one answers with a marker text or nothing
// when the column does not settle on a format.
TEST(DateFormatParserColumns, LenientAndStrictDetectionOfSampleColumns) {
    // Fixes the format settings for this scope, so that the expected texts do not depend on the
    // locale of the machine that runs the tests.
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    struct TCase {
        const char* Name;
        TSampleRows Rows;
        // Zero-based and signed, so that -1 can be passed; it is treated like a column past the
        // end of the first row.
        int64_t Column;
        const char* Lenient;
        // Three different answers mean no format. "Cannot Detect" comes when some value defeats
        // detection, "CANNOT DETECT" when there was no value to look at, and an empty text when
        // the layout is known but the year, such as 1850, is implausible.
        const char* Strict;
    };
    // The six-digit cases show how the month decides: "210304" splits into 21, 03, 04 and is
    // yymmdd, while "210004" has month 00, so the lenient call falls back to the default format.
    // Of the skipped values, "N/A" in either case is passed over by the lenient call alone, but an
    // empty value by both.
    const TCase Cases[] = {
        {"date then undetectable", {{"2021-03-04"}, {"hello"}}, 0, "yyyy-mm-dd", "Cannot Detect"},
        {"undetectable then date", {{"hello"}, {"2021-03-04"}}, 0, "yyyy-mm-dd", "Cannot Detect"},
        {"years 19xx and 20xx", {{"1999-01-02"}, {"2021-05-06"}}, 0, "yyyy-mm-dd", "yyyy-mm-dd"},
        {"year 1850 is implausible", {{"1850-01-02"}}, 0, "yyyy-mm-dd", ""},
        {"yyyy.mm.dd year 1850", {{"1850.01.02"}}, 0, "yyyy.mm.dd", ""},
        {"yymmdd month 00 is no date", {{"210004"}}, 0, "yyyy-mm-dd hh24:mi:ss", "Cannot Detect"},
        {"yymmdd month 01-12", {{"210304"}, {"211231"}}, 0, "yymmdd", "yymmdd"},
        {"N/A skipped only leniently", {{"2021-03-04"}, {"N/A"}}, 0, "yyyy-mm-dd", "Cannot Detect"},
        {"n/a any case", {{"2021-03-04"}, {"n/a"}}, 0, "yyyy-mm-dd", "Cannot Detect"},
        {"empty values skipped", {{"2021-03-04"}, {""}}, 0, "yyyy-mm-dd", "yyyy-mm-dd"},
        {"only empty values", {{""}, {""}}, 0, "yyyy-mm-dd hh24:mi:ss", "CANNOT DETECT"},
        {"no rows", {}, 0, "yyyy-mm-dd hh24:mi:ss", "CANNOT DETECT"},
        {"column beyond first row", {{"2021-03-04"}}, 1, "yyyy-mm-dd hh24:mi:ss", "CANNOT DETECT"},
        {"negative column", {{"2021-03-04"}}, -1, "yyyy-mm-dd hh24:mi:ss", "CANNOT DETECT"},
        {"second column", {{"x", "04.03.2021"}}, 1, "dd.mm.yyyy", "dd.mm.yyyy"},
        {"quoted year-first value", {{"\"1999-01-02\""}}, 0, "yyyy-mm-dd", "yyyy-mm-dd"},
        {"month-first not tested", {{"03/04/2021"}}, 0, "mm/dd/yyyy", "mm/dd/yyyy"},
        {"spreadsheet serials", {{"44259"}}, 0, "Excel Date", "Excel Date"},
    };
    // One parser serves the whole table, so a result must not depend on the columns examined
    // before it.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(Parser->DetectColumnFormat(Case.Rows, Case.Column), Case.Lenient);
        EXPECT_EQ(Parser->DetectColumnFormatStrict(Case.Rows, Case.Column), Case.Strict);
    }
}

// A column of many values: the format is chosen from all of them, however late the value that
// decides stands; the sheet's number cells among texts are serial days, which choose nothing.
TEST(DateFormatParserColumns, ManyValuesChooseTheFormatThatReadsThemAll) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    struct TCase {
        const char* Name;
        std::vector<std::string> Values;
        // Runs parallel to Values, true marking a cell the sheet stores as a number. An empty list
        // means that no cell is marked.
        std::vector<bool> NumberCells;
        const char* Format;
        // False when at least one counted value cannot be read in the chosen format; those values
        // are then listed in the choice's Unread.
        bool ReadsEvery;
        // Counts the values that took part in the choice. With "1999" between two number cells it
        // is 1, since the serials are left out; when the column holds number cells alone they do
        // count, giving 2.
        int64_t Count;
    };
    std::vector<std::string> Seconds;
    std::vector<std::string> Days;
    for (int Row = 0; Row < 5000; ++Row) {
        // Runs through 1 to 28, so each text is a real day of January: row 27 gives 28 and row 28
        // starts again at 1.
        const int Day = Row % 28 + 1;
        const std::string Date =
            std::string("2024-01-") + (Day < 10 ? "0" : "") + std::to_string(Day);
        // The minute runs from 10 to 59 and so needs no padding: row 49 gives 59, row 50 gives 10
        // again.
        Seconds.push_back(Date + " 10:" + std::to_string(Row % 50 + 10) + ":00");
        // Keeps the first number within 1 to 12 and the second within 1 to 9, so both month-first
        // and day-first read each value. Row 9 gives "10/01/2024", which is either 1 October or 10
        // January.
        const int First = Row % 12 + 1;
        Days.push_back((First < 10 ? "0" : "") + std::to_string(First) + "/0" +
                       std::to_string(Row % 9 + 1) + "/2024");
    }
    // The deciding value goes in last, at index 5000. A choice made from only a leading part of
    // the column would miss it and settle on whole seconds.
    std::vector<std::string> SecondsThenFraction = Seconds;
    SecondsThenFraction.push_back("2024-01-20 10:00:00.250");
    // 13 cannot be a month, so this single value rules out month-first for the whole column.
    std::vector<std::string> DaysThen13 = Days;
    DaysThen13.push_back("13/02/2024");
    // No format that reads the 5000 timestamps reads this value too, so the majority format must
    // win and the odd value must be reported.
    std::vector<std::string> SecondsThenOther = Seconds;
    SecondsThenOther.push_back("20/01/2024");
    const TCase Cases[] = {
        {"whole seconds", Seconds, {}, "yyyy-mm-dd hh24:mi:ss", true, 5000},
        {"a fraction after 5000 whole seconds",
         SecondsThenFraction,
         {},
         "yyyy-mm-dd hh24:mi:ss.fff",
         true,
         5001},
        {"a day above 12 after 5000 ambiguous days", DaysThen13, {}, "dd/mm/yyyy", true, 5001},
        {"another layout after 5000 values",
         SecondsThenOther,
         {},
         "yyyy-mm-dd hh24:mi:ss",
         false,
         5001},
        {"number cells beside years",
         {"45356", "1999", "45357"},
         {true, false, true},
         "yyyy",
         true,
         1},
        {"number cells alone", {"2024", "2023"}, {true, true}, "Excel Date", true, 2},
        {"times of day", {"01:03:00", "02:06:00"}, {}, "hh24:mi:ss", true, 2},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TDateFormatParser::TColumnFormatChoice Choice =
            Parser->ChooseFormatOfValues(Case.Values, Case.NumberCells);
        EXPECT_EQ(Choice.Format, Case.Format);
        EXPECT_EQ(Choice.ReadsEvery, Case.ReadsEvery);
        EXPECT_EQ(Choice.ValueCount, Case.Count);
        // The expected list is fixed because a single case in the table leaves a value unread.
        // Another such case would need a list of its own in TCase.
        if (!Case.ReadsEvery)
            EXPECT_EQ(Choice.Unread, (std::vector<std::string>{"20/01/2024"}));
    }
}

// A sheet's serial day written in a column's format, so that the format reads that day again; a
// format that cannot say it (a year alone, a date without the serial's time) gives none.
TEST(DateFormatParserColumns, SerialDaysAreWrittenInFormatsThatCanSayThem) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    // Made by class rather than through CreateDateFormatParser, yet the formats may be given in
    // the parser's own lower-case notation or in upper case, as the first two cases show.
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TOracleDateFormatParser>();
    struct TCase {
        const char* Serial;
        const char* Format;
        const char* Text; // empty: the format cannot say it
    };
    // The fraction of a serial is the part of the day gone by: .75 is 18:00, written as 06:00 PM,
    // and .50000289352 is noon plus 0.00000289352 × 86400 = 0.25 seconds. A two-digit year is
    // accepted as able to say the day, but a month name is refused even for a whole day.
    const TCase Cases[] = {
        {"45356", "dd/mm/yyyy", "05/03/2024"},
        {"45356", "DD/MM/YYYY", "05/03/2024"},
        {"45356", "yyyy-mm-dd hh24:mi:ss", "2024-03-05 00:00:00"},
        {"45356.75", "mm/dd/yy hh:mi:ss AM", "03/05/24 06:00:00 PM"},
        {"45356.50000289352", "yyyy-mm-dd hh24:mi:ss.fff", "2024-03-05 12:00:00.250"},
        {"45356", "yyyy", ""},
        {"45356.5", "yyyy-mm-dd", ""},
        {"45356", "dd mon yyyy", ""},
        {"text", "yyyy-mm-dd", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Serial) + " in " + Case.Format);
        std::string Text;
        // An empty expected text stands for a refusal, so the same field gives both the expected
        // return value and the text.
        EXPECT_EQ(Parser->WriteSerialInFormat(Case.Serial, Case.Format, Text), *Case.Text != 0);
        // The output is compared only after success; this test sets no rule for what Text holds
        // after a refusal.
        if (*Case.Text)
            EXPECT_EQ(Text, Case.Text);
    }
}

// A sheet's date cell as its reader writes it is read as the day and time it holds, and written
// in a format that can say them; a time alone or a duration is no day.
TEST(DateFormatParserColumns, SheetDateCellsAreReadAsTheirDays) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TOracleDateFormatParser>();
    struct TCase {
        const char* Cell;
        const char* Written; // in yyyy-mm-dd hh24:mi:ss.fff; empty: no day
    };
    // A value is refused when it names no day at all, as a time, a duration or a year alone does,
    // and also when its day does not exist, such as 30 February.
    const TCase Cases[] = {
        {"2024-03-05", "2024-03-05 00:00:00.000"},
        {"2024-03-05 10:30:00", "2024-03-05 10:30:00.000"},
        {"2024-01-20 10:00:00.250", "2024-01-20 10:00:00.250"},
        {"01:03:00", ""},
        {"36:00:00", ""},
        {"2024-02-30", ""},
        {"1999", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Cell);
        TDateTime Day = 0;
        // ASSERT rather than EXPECT: if the reading goes wrong, Day means nothing and the checks
        // below would only add misleading failures. It ends the whole test, not just this case.
        ASSERT_EQ(Parser->ReadSheetDate(Case.Cell, Day), *Case.Written != 0);
        if (!*Case.Written)
            continue;
        std::string Text;
        EXPECT_TRUE(Parser->WriteDateTimeInFormat(Day, "yyyy-mm-dd hh24:mi:ss.fff", Text));
        EXPECT_EQ(Text, Case.Written);
        // The same day must be refused by a year-only format, even when its time is midnight,
        // because the month and day would be lost.
        EXPECT_FALSE(Parser->WriteDateTimeInFormat(Day, "yyyy", Text));
    }
}

// The first row decides whether the column exists: a column beyond it gives the fallback results
// of the table test. Here row 0 does have column 1, so detection goes on and meets a later row
// that is too short, which raises an error instead of counting as an empty value.
TEST(DateFormatParserColumns, ShortRowRaisesTheIndexError) {
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    TSampleRows Rows = {{"a", "2021-03-04"}, {"b"}};
    try {
        (void)Parser->DetectColumnFormat(Rows, 1);
        // FAIL leaves the test at once, so reaching this line means that no error was raised.
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        // The number in the message is the requested column, not the row that lacks it.
        EXPECT_STREQ(Error.what(), "List index out of bounds (1)");
    }
    EXPECT_THROW((void)Parser->DetectColumnFormatStrict(Rows, 1), EKestrova);
}

TEST(DateFormatParserColumns, ZoneValuesAsServersWriteThemTakeOneFormatThatReadsEach) {
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    // Fractions of any length or none, offsets of hours alone, "Z".
    const TSampleRows Rows = {{"2024-03-10 12:34:56.5-04"},
                              {"2024-11-10 12:34:56-05"},
                              {"2024-11-10 12:34:56.123456+05:45"},
                              {"2024-11-10 12:34:56Z"}};
    // The chosen format has to cover the longest fraction, .123456, which takes six f's. It must
    // still read the shorter fraction, the values with none, and each way the zone is written.
    const TDateFormatParser::TColumnFormatChoice Choice = Oracle->ChooseColumnFormat(Rows, 0);
    EXPECT_EQ(Choice.Format, "yyyy-mm-dd hh24:mi:ss.ffffffTZR");
    EXPECT_TRUE(Choice.ReadsEvery);
    // The lenient call returns the same choice in Oracle's notation: ffffff becomes FF6 and TZR
    // becomes TZH:TZM. The strict call keeps the parser's own notation.
    EXPECT_EQ(Oracle->DetectColumnFormat(Rows, 0), "YYYY-MM-DD HH24:MI:SS.FF6TZH:TZM");
    EXPECT_EQ(Oracle->DetectColumnFormatStrict(Rows, 0), "yyyy-mm-dd hh24:mi:ss.ffffffTZR");
}

// A meridian beside hh24 (as the server's TO_CHAR writes both) is read past, and one beside a
// 12-hour clock is kept, whatever format the value before had: one parser prepares the values of
// every date column of a load in turn.
TEST(DateFormatParserValues, OracleReadsPastAMeridianBesideHh24ForEachFormatInTurn) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    struct TCase {
        const char* Value;
        const char* Format;
        const char* Expected;
    };
    // Neighbouring cases differ in whether the meridian goes or stays. "23:59:59 PM" under hh24
    // loses it, as the hour already says it, while "11:59:59 PM" under hh must keep it or the time
    // would turn into the morning.
    const TCase Cases[] = {
        {"2021-03-04 23:59:59 PM", "yyyy-mm-dd hh24:mi:ss AM", "2021-03-04 23:59:59"},
        {"2021-03-04", "yyyy-mm-dd", "2021-03-04"},
        {"2021-03-04 11:59:59 PM", "yyyy-mm-dd hh:mi:ss AM", "2021-03-04 11:59:59 PM"},
        {"2021-03-04 23:59:59 p.m.", "yyyy-mm-dd hh24:mi:ss a.m.", "2021-03-04 23:59:59"},
        {"2021-03-04 23:59:59", "yyyy-mm-dd hh24:mi:ss", "2021-03-04 23:59:59"},
    };
    // In the second round each format comes back after all the others have been used, so anything
    // remembered from one format and wrongly applied to the next would change a result.
    for (int Round = 0; Round < 2; ++Round)
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(std::string(Case.Value) + " / " + Case.Format);
            EXPECT_EQ(Oracle->NormalizeDateText(Case.Value, Case.Format), Case.Expected);
        }
}

// Callers that show or send a format use the lenient result, which is in the server's notation;
// the strict result stays in the notation the parser works with. The two texts are therefore not
// interchangeable for Oracle.
TEST(DateFormatParserColumns, LenientDetectionTranslatesStrictDetectionDoesNot) {
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    TSampleRows Rows = {{"2021-03-04 05:06:07.123"}};
    EXPECT_EQ(Oracle->DetectColumnFormat(Rows, 0), "YYYY-MM-DD HH24:MI:SS.FF3");
    EXPECT_EQ(Oracle->DetectColumnFormatStrict(Rows, 0), "yyyy-mm-dd hh24:mi:ss.fff");
    // When nothing is detected, the lenient call gives the translated default, the same text
    // GetDefaultFormat returns further down.
    EXPECT_EQ(Oracle->DetectColumnFormat({{"what"}}, 0), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(Oracle->DetectValueFormat("2021-03-04"), "YYYY-MM-DD");
    EXPECT_EQ(Oracle->DetectValueFormat("what"), "YYYY-MM-DD HH24:MI:SS");
    EXPECT_EQ(Oracle->GetDefaultFormat(), "YYYY-MM-DD HH24:MI:SS");
}

TEST(DateFormatParserFormats, FormatListOffersAutoDetectThenEveryTranslatedFormat) {
    std::unique_ptr<TDateFormatParser> Base = MakeDateFormatParser<TDateFormatParser>();
    const std::vector<std::string>& List = Base->GetFormatList();
    // The count is exact, "Auto Detect" included, so offering one format more or less means
    // changing this number too.
    ASSERT_EQ(List.size(), 97u);
    EXPECT_EQ(List.front(), "Auto Detect");
    EXPECT_EQ(List[1], "ISODate");
    EXPECT_EQ(List.back(), "Excel DateTime");

    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    EXPECT_TRUE(ListHas(Oracle->GetFormatList(), "YYYY-MM-DD\"T\"HH24:MI:SS"));
    EXPECT_TRUE(ListHas(Oracle->GetFormatList(), "EXCEL DATETIME"));
    // The lookup returns a pointer, checked here before the next line dereferences it. The
    // lower-case "t" also shows that Oracle formats are found whatever their case.
    ASSERT_NE(Oracle->GetCanonicalFormat("yyyy-mm-dd\"t\"hh24:mi:ss"), nullptr);
    // The result is the parser's own notation: lower case, with the T standing bare instead of in
    // Oracle's quotes.
    EXPECT_EQ(*Oracle->GetCanonicalFormat("YYYY-MM-DD\"T\"HH24:MI:SS"), "yyyy-mm-ddThh24:mi:ss");

    // MySQL specifiers differ by case only ("%y"/"%Y", "%m"/"%M"): both stay choices of their own.
    std::unique_ptr<TDateFormatParser> Mysql = CreateDateFormatParser("MySQL");
    EXPECT_TRUE(ListHas(Mysql->GetFormatList(), "%d/%m/%Y"));
    EXPECT_TRUE(ListHas(Mysql->GetFormatList(), "%d/%m/%y"));
    // These lookups tell the cases apart: if they folded case, the four-digit and two-digit year
    // formats would share one key and one of them would come back wrong. %M gives "mon", a month
    // name, where %m gives "mm".
    EXPECT_EQ(*Mysql->GetCanonicalFormat("%d/%m/%Y"), "dd/mm/yyyy");
    EXPECT_EQ(*Mysql->GetCanonicalFormat("%d/%m/%y"), "dd/mm/yy");
    EXPECT_EQ(*Mysql->GetCanonicalFormat("%d-%M-%Y"), "dd-mon-yyyy");

    // ISODate is a name, not a pattern. This call replaces it, in any case, with the full pattern
    // it stands for, written in the notation of the parser's database.
    EXPECT_EQ(Base->TranslateIsoFormat("isodate"), "yyyy-mm-ddThh24:mi:ss.fffTZR");
    EXPECT_EQ(Oracle->TranslateIsoFormat("ISODate"), "YYYY-MM-DD\"T\"HH24:MI:SS.FF3TZH:TZM");
}

TEST(DateFormatParserValues, NormalizeDateTextResolvesTheFormatAndRunsTheHooks) {
    std::unique_ptr<TProbeParser> Parser = MakeDateFormatParser<TProbeParser>();
    EXPECT_EQ(Parser->NormalizeDateText("", "yyyymm"), "");
    // An empty value must return before either hook runs. Counters only go up, so a sum of 0
    // proves that both are still 0.
    EXPECT_EQ(Parser->AdjustCalls + Parser->PrepareCalls, 0);

    EXPECT_EQ(Parser->NormalizeDateText("201912", "YYYYMM"), "201912");
    EXPECT_EQ(Parser->AdjustCalls, 1);
    // The caller passed "YYYYMM", but the hook sees "yyyymm": the format is resolved before the
    // hooks run, so an override may compare it in lower case.
    EXPECT_EQ(Parser->AdjustedFormat, "yyyymm");
    EXPECT_EQ(Parser->PrepareCalls, 1);

    // With this name the format is worked out afresh for each value, and Format() then tells which
    // one was found. The two calls here end with different formats on the same parser.
    EXPECT_EQ(Parser->NormalizeDateText("2021-03-04", "detect per record"), "2021-03-04");
    EXPECT_EQ(Parser->Format(), "yyyy-mm-dd");
    EXPECT_EQ(Parser->NormalizeDateText("201912", "Detect Per Record"), "201912");
    EXPECT_EQ(Parser->Format(), "yyyymm");
    // Of the three values converted so far only the two "201912" had the special format, so the
    // hook ran twice: it is not called for "2021-03-04".
    EXPECT_EQ(Parser->AdjustCalls, 2);

    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    (void)Oracle->NormalizeDateText("2021-03-04 05:06:07.123", "YYYY-MM-DD HH24:MI:SS.FF3");
    // A format given in Oracle's notation is held in the parser's own notation, FF3 becoming fff,
    // so the later steps need to know only one notation.
    EXPECT_EQ(Oracle->Format(), "yyyy-mm-dd hh24:mi:ss.fff");
}

TEST(DateFormatParserValues, SpreadsheetSerialsBecomeDateAndTimeTexts) {
    // The same table runs under a point and under a comma as decimal separator. Serials written
    // with a point must be read under both, since the separator of the settings is not the only
    // one accepted.
    for (const FormatSettings& Settings : {FormatSettings::Defaults(), CommaSettings()}) {
        ScopedFormatSettings Pinned(Settings);
        SCOPED_TRACE(std::string("separator ") + Settings.DecimalSeparator);
        std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
        struct TCase {
            const char* Value;
            const char* Format;
            const char* Expected;
        };
        // "Excel Date" writes a date alone for a whole serial and adds the time when there is a
        // fraction, whereas "Excel DateTime" writes time and milliseconds regardless. As an
        // example, 0.999 of a day is 86313.6 seconds, or 23:58:33.600. Texts that are not numbers
        // come back unchanged rather than raising.
        const TCase Cases[] = {
            {"0.5", "Excel Time", "12:00:00"},
            // Serials count from 1 as 1900-01-01: below 1 a date format's serial is the day before
            // at that time (as xlrd reads it), a time format's a time of day.
            {"0.75", "Excel DateTime", "1899-12-31 18:00:00.000"},
            {"0.75", "Excel Date", "1899-12-31 18:00:00"},
            {"0.75", "Excel Time", "18:00:00"},
            {"0.999", "Excel DateTime", "1899-12-31 23:58:33.600"},
            {"1.001", "Excel DateTime", "1900-01-01 00:01:26.400"},
            {"1.5", "Excel Date", "1900-01-01 12:00:00"},
            // Serial 0 is 31 December 1899 at midnight, the zero date.
            {"0", "Excel DateTime", "1899-12-31 00:00:00.000"},
            {"0", "Excel Date", "1899-12-31"},
            {"44259", "Excel Date", "2021-03-04"},
            {"44259.5", "Excel DateTime", "2021-03-04 12:00:00.000"},
            {"44259.5", "detect per record", "2021-03-04 12:00:00.000"},
            {"EXCEL DATE", "Excel Date", "EXCEL DATE"},
            {"abc", "Excel Date", "abc"},
        };
        for (const TCase& Case : Cases) {
            SCOPED_TRACE(Case.Value);
            EXPECT_EQ(Parser->NormalizeDateText(Case.Value, Case.Format), Case.Expected);
        }
        // The serial written with the separator of the current settings: "44259.25" in one round
        // and "44259,25" in the other. A quarter of a day is 06:00.
        std::string LocalSerial = std::string("44259") + Settings.DecimalSeparator + "25";
        EXPECT_EQ(Parser->NormalizeDateText(LocalSerial, "Excel DateTime"),
                  "2021-03-04 06:00:00.000");
        // Read as days, this number lies more than 270,000 years after 1900, far beyond a
        // four-digit year, so it must raise instead of giving some date.
        EXPECT_THROW((void)Parser->NormalizeDateText("99999999", "Excel Date"), EKestrova);
    }
}

TEST(DateFormatParserSteps, EachStepActsOnlyWhenTheFormatCallsForIt) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TProbeParser> Parser = MakeDateFormatParser<TProbeParser>();
    struct TCase {
        // Names the method to run. The chain of comparisons below turns it into a call, so a new
        // step needs a branch there before its cases mean anything.
        const char* Step;
        const char* Value;
        const char* Format;
        const char* Expected;
    };
    // Each step takes out its own part and no more. Removing a fraction keeps the meridian behind
    // it, removing a zone leaves the blank that stood before it, and a month number gets no
    // leading zero. Several cases pair a value with a format that lacks the part, and there the
    // value must stay whole even if it looks like a match.
    const TCase Cases[] = {
        {"RemoveFraction", "2021-03-04 05:06:07.123", "yyyy-mm-dd hh24:mi:ss.fff",
         "2021-03-04 05:06:07"},
        {"RemoveFraction", "05:06:07:123", "hh24:mi:ss:fff", "05:06:07"},
        {"RemoveFraction", "Mar 4 2021 5:06:07:123PM", "mon dd yyyy hh:mi:ss:fffAM",
         "Mar 4 2021 5:06:07PM"},
        {"RemoveFraction", "04-Mar-21 05.06.07.123456 PM", "dd-mon-yy hh.mi.ss.ffffff AM",
         "04-Mar-21 05.06.07 PM"},
        {"RemoveFraction", "2021-03-04T05:06:07", "ISODate", "2021-03-04T05:06:07"},
        {"RemoveFraction", "2021-03-04 05:06:07.123", "yyyy-mm-dd hh24:mi:ss",
         "2021-03-04 05:06:07.123"},
        {"RemoveTimeZone", "2021-03-04T05:06:07+02:00", "ISODate", "2021-03-04T05:06:07"},
        {"RemoveTimeZone", "2021-03-04 05:06:07.1234567 -0530", "yyyy-mm-dd hh24:mi:ss.fffffff TZR",
         "2021-03-04 05:06:07.1234567 "},
        {"RemoveTimeZone", "2021-03-04", "ISODate", "2021-03-04"},
        {"RemoveTimeZone", "2021-03-04T05:06:07", "ISODate", "2021-03-04T05:06:07"},
        {"RemoveTimeZone", "Thu Mar 04 2021 05:06:07 GMT+0200", "dy mon dd yyyy hh24:mi:ss GMTTZR",
         "Thu Mar 04 2021 05:06:07 "},
        {"RemoveTimeZone", "2021-03-04 05:06:07 UTC", "ISODate", "2021-03-04 05:06:07 "},
        {"RemoveTimeZone", "2021-03-04 05:06:07+02:00", "yyyy-mm-dd hh24:mi:ss",
         "2021-03-04 05:06:07+02:00"},
        {"RemoveISODateWrapper", R"(ISODate("2021-03-04T05:06:07Z"))", "ISODate",
         "2021-03-04T05:06:07Z"},
        {"RemoveISODateWrapper", R"(isodate('2021-03-04'))", "ISODate", "2021-03-04"},
        {"RemoveISODateWrapper", "2021-03-04", "ISODate", "2021-03-04"},
        {"RemoveISODateWrapper", R"(ISODate("2021-03-04"))", "yyyy-mm-dd",
         R"(ISODate("2021-03-04"))"},
        {"ReplaceTSeparator", "2021-03-04T05:06:07", "yyyy-mm-ddThh24:mi:ss",
         "2021-03-04 05:06:07"},
        {"ReplaceTSeparator", "Thu Mar 04 05:06:07", "dy mon dd hh24:mi:ss TZR yyyy",
         "Thu Mar 04 05:06:07"},
        {"RemoveTrailingZ", "2021-03-04T05:06:07Z", "yyyy-mm-ddThh24:mi:ssZ",
         "2021-03-04T05:06:07"},
        {"RemoveDayName", "Thu, 04 Mar 2021", "dy, dd mon yyyy", "04 Mar 2021"},
        {"RemoveDayName", "thu 2021-3-04", "dy, dd mon yyyy", "2021-3-04"},
        {"RemoveDayName", "Thu Mar 04 2021", "dy mon dd yyyy hh24:mi:ss GMTTZR", "Mar 04 2021"},
        {"RemoveDayName", "Thu", "dy, dd mon yyyy", "Thu"},
        {"RemoveDayName", "04 Mar 2021", "dd mon yyyy", "04 Mar 2021"},
        {"MonthNamesToNumbers", "04 Mar 2021", "dd mon yyyy", "04 3 2021"},
        {"MonthNamesToNumbers", "04 Mar 2021", "dd.mm.yyyy", "04 Mar 2021"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string(Case.Step) + " " + Case.Value);
        // Sets value and format anew for each case, so a step starts from the table's text and not
        // from what the step before left behind.
        Parser->Set(Case.Value, Case.Format);
        std::string Step = Case.Step;
        if (Step == "RemoveFraction")
            Parser->RemoveFraction();
        else if (Step == "RemoveTimeZone")
            Parser->RemoveTimeZone();
        else if (Step == "RemoveISODateWrapper")
            Parser->RemoveISODateWrapper();
        else if (Step == "ReplaceTSeparator")
            Parser->ReplaceTSeparator();
        else if (Step == "RemoveTrailingZ")
            Parser->RemoveTrailingZ();
        else if (Step == "RemoveDayName")
            Parser->RemoveDayName();
        else if (Step == "MonthNamesToNumbers")
            Parser->MonthNamesToNumbers();
        EXPECT_EQ(Parser->Value(), Case.Expected);
    }
}

TEST(DateFormatParserSteps, TranslationCachesRememberFormatsUntilCleared) {
    // The comma settings are needed here: with the default names there would be no "nachm." or
    // "Okt" to translate.
    ScopedFormatSettings Pinned(CommaSettings());
    std::unique_ptr<TProbeParser> Parser = MakeDateFormatParser<TProbeParser>();
    Parser->Set("05:06:07 nachm.", "hh24:mi:ss AM");
    Parser->TranslateAmPm();
    EXPECT_EQ(Parser->Value(), "05:06:07 PM");
    // The format is remembered, so a later value is translated without testing it again.
    Parser->Set("05:06:07 PM", "hh24:mi:ss AM");
    // This value already has the English "PM" and would not call for translation by itself. A true
    // answer can come only from the format remembered above, and after clearing, the same value
    // gives false.
    EXPECT_TRUE(Parser->NeedsAmPmTranslation());
    Parser->ClearTranslationCaches();
    EXPECT_FALSE(Parser->NeedsAmPmTranslation());

    Parser->Set("04 Okt 2021", "dd mon yyyy");
    Parser->TranslateMonthNames();
    // Month names are translated to lower-case English, while the meridian above becomes
    // upper-case "PM".
    EXPECT_EQ(Parser->Value(), "04 oct 2021");
    Parser->Set("04 OCT 2021", "dd mon yyyy");
    // The same check for months: "OCT" is English already, so only the remembered format makes
    // this true.
    EXPECT_TRUE(Parser->NeedsMonthTranslation());
    (void)Parser->DetectRawFormat("2021-03-04");
    // Detecting a format also forgets the remembered month formats, with no call to
    // ClearTranslationCaches, so a new detection starts from a clean state.
    EXPECT_FALSE(Parser->NeedsMonthTranslation());
    Parser->Set("04 Okt 2021", "dd.mm.yyyy");
    // The value does hold a local month name, but the format has digits for the month, so there is
    // nothing to translate.
    EXPECT_FALSE(Parser->NeedsMonthTranslation());
}

TEST(DateFormatParserParse, TwelveHourClockAndFractions) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    struct TCase {
        const char* Value;
        const char* Format;
        const char* Expected;
    };
    // On a 12-hour clock 12 PM stays 12 and 12 AM becomes 0, while 11 PM becomes 23; under hh24
    // the meridian adds nothing, so 13 PM stays 13. Fractions are decimal places, so ".05" is 50
    // milliseconds, and extra places are cut, not rounded: .999999 gives 999 and does not spill
    // into the next second. A time without a date falls on 1 January 1900.
    const TCase Cases[] = {
        {"03/04/2021 12:06:07 PM", "mm/dd/yyyy hh:mi:ss AM", "2021-03-04 12:06:07.000"},
        {"03/04/2021 12:06:07 AM", "mm/dd/yyyy hh:mi:ss AM", "2021-03-04 00:06:07.000"},
        {"03/04/2021 11:06:07 PM", "mm/dd/yyyy hh:mi:ss AM", "2021-03-04 23:06:07.000"},
        {"03/04/2021 11:06:07 AM", "mm/dd/yyyy hh:mi:ss AM", "2021-03-04 11:06:07.000"},
        {"13:00:00 PM", "hh24:mi:ss AM", "1900-01-01 13:00:00.000"},
        {"2021/03/04 pm 12:00:00", "yyyy/mm/dd AM hh:mi:ss", "2021-03-04 12:00:00.000"},
        {"2021-03-04 05:06:07.123", "yyyy-mm-dd hh24:mi:ss.fff", "2021-03-04 05:06:07.123"},
        {"2021-03-04 05:06:07.999999", "yyyy-mm-dd hh24:mi:ss.ffffff", "2021-03-04 05:06:07.999"},
        {"2021-03-04 05:06:07.05", "yyyy-mm-dd hh24:mi:ss.ff", "2021-03-04 05:06:07.050"},
        {"19991231", "yyyymmdd", "1999-12-31 00:00:00.000"},
        {"20211231", "yyyymmdd", "2021-12-31 00:00:00.000"},
        {" \"2021-03-04\" ", "yyyy-mm-dd", "2021-03-04 00:00:00.000"},
        {"2021-03-04", "YYYY-MM-DD", "2021-03-04 00:00:00.000"},
        {"2021-03-04 05:06", "Auto Detect", "2021-03-04 05:06:00.000"},
        {"04 SEPT 2021", "dd mon yyyy", "2021-09-04 00:00:00.000"},
        {"04 june 2021", "dd mon yyyy", "2021-06-04 00:00:00.000"},
        {"ISODate(\"2021-03-04 05:06:07\")", "ISODate", "2021-03-04 05:06:07.000"},
        {"2021-03-04T05:06:07Z", "ISODate", "2021-03-04 05:06:07.000"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        EXPECT_EQ(Stamp(Parser->ParseDateTime(Case.Value, Case.Format)), Case.Expected);
    }
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    EXPECT_EQ(Stamp(Oracle->ParseDateTime("2021-03-04 05:06:07.123", "YYYY-MM-DD HH24:MI:SS.FF3")),
              "2021-03-04 05:06:07.123");
}

TEST(DateFormatParserParse, NoMatchGivesTheFirstOfJanuary1900AndBadPartsRaise) {
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    EXPECT_EQ(Stamp(Parser->ParseDateTime("", "yyyy-mm-dd")), "1900-01-01 00:00:00.000");
    // An empty value is settled before the format is looked up, so even an unknown format raises
    // nothing here.
    EXPECT_EQ(Stamp(Parser->ParseDateTime("", "no such format")), "1900-01-01 00:00:00.000");
    // A value that does not fit the format gives the same date as an empty one. A caller who must
    // tell this from a real 1 January 1900 has to use TryParseDateTime.
    EXPECT_EQ(Stamp(Parser->ParseDateTime("04.03.2021", "yyyy-mm-dd")), "1900-01-01 00:00:00.000");
    // A recognisable starting value, to show that a failed try leaves the caller's variable as it
    // was.
    TDateTime Untouched = 7;
    EXPECT_FALSE(Parser->TryParseDateTime("04.03.2021", "yyyy-mm-dd", Untouched));
    EXPECT_FALSE(Parser->TryParseDateTime("", "yyyy-mm-dd", Untouched));
    EXPECT_EQ(Untouched, 7);

    try {
        (void)Parser->ParseDateTime("2021-03-04", "no such format");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Unknown date format: no such format");
    }
    try {
        (void)Parser->ParseDateTime("04 Foo 2021", "dd mon yyyy");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        // The message quotes the name as it was typed, capital letter included, although month
        // names are matched in any case.
        EXPECT_STREQ(Error.what(), "'Foo' is not a valid month name");
    }
    try {
        (void)Parser->ParseDateTime("soon", "Auto Detect");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Cannot detect the date format of 'soon'");
    }
    // The marker text that strict detection returns is not taken as a harmless default when handed
    // back as a format: it raises.
    EXPECT_THROW((void)Parser->ParseDateTime("soon", "Cannot Detect"), EKestrova);
    // The value fits the layout, but its parts make no date. That raises, unlike a value of
    // another layout, which gives 1 January 1900.
    EXPECT_THROW((void)Parser->ParseDateTime("31/02/2021", "dd/mm/yyyy"), EKestrova);
    EXPECT_THROW((void)Parser->ParseDateTime("2021-03-04 24:00:00", "yyyy-mm-dd hh24:mi:ss"),
                 EKestrova);
}

TEST(DateFormatParserColumns, ColumnFormatReadsEverySampleValueAndNamesAmbiguity) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    // Makes one single-cell row of each value. The list is taken by value, so its strings can be
    // moved out.
    const auto Column = [](std::vector<std::string> Values) {
        TSampleRows Rows;
        for (std::string& Value : Values)
            Rows.push_back({std::move(Value)});
        return Rows;
    };
    // Appends the days after the values passed in, so those stay first in the column. The fixed
    // "0" in front allows days 1 to 9 only.
    const auto DaysOfMarch = [](std::vector<std::string> Values, int First, int Last) {
        for (int Day = First; Day <= Last; ++Day)
            Values.push_back("0" + std::to_string(Day) + "/03/2024");
        return Values;
    };
    struct TCase {
        const char* Name;
        TSampleRows Rows;
        const char* Format;
        bool ReadsEvery;
        // Other formats that read the whole column but give different dates. "05/05/2024" is the
        // same day in either order, so a column of such values lists none.
        std::vector<std::string> Alternatives;
        std::vector<std::string> Unread;
        // In this table it equals Format when every value is read and "Cannot Detect" otherwise,
        // so one stray value is enough to make the strict call refuse.
        const char* Strict;
    };
    // Format names the best candidate even when it fails some values, so ReadsEvery must be
    // checked before it is trusted. In "17320508" month 05 and day 08 would do, and it is the year
    // 1732 that rules the value out; in "24.10.0" it is the day 0.
    const std::vector<TCase> Cases = {
        {"a day above 12 first decides day-first",
         Column(DaysOfMarch({"13/02/2024"}, 1, 9)),
         "dd/mm/yyyy",
         true,
         {},
         {},
         "dd/mm/yyyy"},
        {"days up to 12 only: ambiguous, month-first by the detection order",
         Column(DaysOfMarch({}, 1, 9)),
         "mm/dd/yyyy",
         true,
         {"dd/mm/yyyy"},
         {},
         "mm/dd/yyyy"},
        {"the same day and month read alike: not ambiguous",
         Column({"05/05/2024", "07/07/2024"}),
         "mm/dd/yyyy",
         true,
         {},
         {},
         "mm/dd/yyyy"},
        {"one value of another layout: the most read, the other named",
         Column({"2024-01-02", "2024-01-03", "2024-01-04", "03/04/2024"}),
         "yyyy-mm-dd",
         false,
         {},
         {"03/04/2024"},
         "Cannot Detect"},
        {"dates, seconds and milliseconds: the longest format reads all",
         Column({"2024-02-01", "2024-02-01 13:45:30", "2024-02-01 13:45:30.123"}),
         "yyyy-mm-dd hh24:mi:ss.fff",
         true,
         {},
         {},
         "yyyy-mm-dd hh24:mi:ss.fff"},
        {"times in UTC written with Z and one with an offset",
         Column({"2024-01-02T10:00:00Z", "2024-01-03T10:00:00Z", "2024-01-04T10:00:00+02:00"}),
         "yyyy-mm-ddThh24:mi:ssTZR",
         true,
         {},
         {},
         "yyyy-mm-ddThh24:mi:ssTZR"},
        {"offsets, a region's name, Z and UTC in one column",
         Column({"2024-03-10 12:10:00 +05:45", "2024-03-10 12:11:00+05:45",
                 "2024-03-10 12:34:56 America/New_York", "2024-03-10 12:34:56Z",
                 "2024-03-10 12:34:56 UTC"}),
         "yyyy-mm-dd hh24:mi:ss TZR",
         true,
         {},
         {},
         "yyyy-mm-dd hh24:mi:ss TZR"},
        {"a word that is no zone's name",
         Column({"2024-03-10 12:10:00 +05:45", "2024-03-10 12:34:56 soon"}),
         "yyyy-mm-dd hh24:mi:ss TZR",
         false,
         {},
         {"2024-03-10 12:34:56 soon"},
         "Cannot Detect"},
        {"a serial with a fraction before whole ones",
         Column({"45355.5", "45356", "45357"}),
         "Excel DateTime",
         true,
         {},
         {},
         "Excel DateTime"},
        {"version strings are no dates",
         Column({"1.2.3", "24.1.15"}),
         "yy.mm.dd",
         false,
         {},
         {"1.2.3"},
         "Cannot Detect"},
        {"eight-digit numbers are no dates",
         Column({"17320508", "20240131"}),
         "yyyymmdd",
         false,
         {},
         {"17320508"},
         "Cannot Detect"},
        {"a day 0 is no date",
         Column({"24.10.0", "24.01.15"}),
         "yy.mm.dd",
         false,
         {},
         {"24.10.0"},
         "Cannot Detect"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TDateFormatParser::TColumnFormatChoice Choice =
            Parser->ChooseColumnFormat(Case.Rows, 0);
        EXPECT_EQ(Choice.Format, Case.Format);
        EXPECT_EQ(Choice.ReadsEvery, Case.ReadsEvery);
        EXPECT_EQ(Choice.Alternatives, Case.Alternatives);
        EXPECT_EQ(Choice.Unread, Case.Unread);
        // No case here has an empty value, so each row counts, including those that end up in
        // Unread.
        EXPECT_EQ(Choice.ValueCount, static_cast<int64_t>(Case.Rows.size()));
        EXPECT_EQ(Parser->DetectColumnFormatStrict(Case.Rows, 0), Case.Strict);
    }
}

TEST(DateFormatParserValues, TwoDigitYearsTakeTheNearerCentury) {
    // The century turns on which half of a hundred the numbers lie in, not on the distance in
    // years. If both are below 50, or both are 50 or more, the current century stays: 49 in 2026
    // is 2049. Otherwise 50 to 99 fall in the century before, so 50 in 2026 is 1950, and 0 to 49
    // in the next one, so 40 in 2060 is 2140.
    const struct {
        int TwoDigits;
        int CurrentYear;
        int Year;
    } Cases[] = {{69, 2026, 1969}, {99, 2026, 1999}, {50, 2026, 1950}, {49, 2026, 2049},
                 {0, 2026, 2000},  {24, 2026, 2024}, {40, 2060, 2140}, {70, 2060, 2070},
                 {99, 1999, 1999}, {5, 1999, 2005}};
    for (const auto& Case : Cases)
        EXPECT_EQ(TDateFormatParser::TwoDigitYear(Case.TwoDigits, Case.CurrentYear), Case.Year)
            << Case.TwoDigits << " in " << Case.CurrentYear;

    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    int Year = 0;
    int Month = 0;
    int Day = 0;
    // Parsing a two-digit year depends on today's date, so the expected century is worked out from
    // the current year and the test stays right as years pass. Month and Day are only there
    // because DecodeDate fills them.
    DecodeDate(Now(), Year, Month, Day);
    EXPECT_EQ(Stamp(Parser->ParseDateTime("01/01/99", "dd/mm/yy")),
              std::to_string(TDateFormatParser::TwoDigitYear(99, Year)) + "-01-01 00:00:00.000");
    EXPECT_EQ(Stamp(Parser->ParseDateTime("31/12/69", "dd/mm/yy")),
              std::to_string(TDateFormatParser::TwoDigitYear(69, Year)) + "-12-31 00:00:00.000");
    // Oracle reads them with RR, which takes the nearer century as well; four digits stay YYYY.
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    EXPECT_EQ(Oracle->TranslateFormat("dd/mm/yy"), "DD/MM/RR");
    EXPECT_EQ(Oracle->TranslateFormat("yymmdd"), "RRMMDD");
    EXPECT_EQ(Oracle->TranslateFormat("dd/mm/yyyy"), "DD/MM/YYYY");
    // The way back must work as well: a format offered as RR has to lead to the yy pattern that
    // the parser reads by.
    EXPECT_EQ(*Oracle->GetCanonicalFormat("DD/MM/RR"), "dd/mm/yy");
}

TEST(DateFormatParserValues, OracleReadsAZAsTheOffsetZero) {
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    // Taken from the translation instead of being written out, so the test uses exactly the text a
    // caller would get for this pattern.
    const std::string Format = Oracle->TranslateFormat("yyyy-mm-ddThh24:mi:ssTZR");
    // The translated format expects a numeric offset, hence the Z is rewritten as +00:00. A value
    // that already has an offset passes unchanged, and so does a Z that the format itself names as
    // a letter.
    EXPECT_EQ(Oracle->NormalizeDateText("2024-01-02T10:00:00Z", Format),
              "2024-01-02T10:00:00+00:00");
    EXPECT_EQ(Oracle->NormalizeDateText("2024-01-02T10:00:00+02:00", Format),
              "2024-01-02T10:00:00+02:00");
    EXPECT_EQ(Oracle->NormalizeDateText("2024-01-02T10:00:00Z", "yyyy-mm-ddThh24:mi:ssZ"),
              "2024-01-02T10:00:00Z");
}

TEST(DateFormatParserValues, SerialsBelowSixtyAreTheDaysTheSheetsShow) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    std::unique_ptr<TDateFormatParser> Parser = MakeDateFormatParser<TDateFormatParser>();
    // The sheets count a 29 February 1900, which the calendar does not have. Serial 59 is 28
    // February, 60 that extra day and 61 is 1 March, so the days from 61 on lie one less from the
    // start than their number suggests.
    const struct {
        const char* Serial;
        const char* Format;
        const char* Text;
    } Cases[] = {{"1", "Excel Date", "1900-01-01"},
                 {"59", "Excel Date", "1900-02-28"},
                 {"60", "Excel Date", "1900-02-29"},
                 {"61", "Excel Date", "1900-03-01"},
                 {"1.5", "Excel DateTime", "1900-01-01 12:00:00.000"},
                 {"45355.5", "Excel DateTime", "2024-03-04 12:00:00.000"},
                 {"45356", "Excel DateTime", "2024-03-05 00:00:00.000"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(Parser->NormalizeDateText(Case.Serial, Case.Format), Case.Text) << Case.Serial;
    EXPECT_EQ(Stamp(Parser->ParseDateTime("1", "Excel Date")), "1900-01-01 00:00:00.000");
    EXPECT_EQ(Stamp(Parser->ParseDateTime("45356", "Excel DateTime")), "2024-03-05 00:00:00.000");
    // Serial 60 can be written as the text the sheet shows, but no real date matches it, so
    // parsing raises instead of choosing a neighbouring day.
    EXPECT_THROW((void)Parser->ParseDateTime("60", "Excel Date"), EKestrova);
}

// The check by digits alone is a shortcut of the full reading: every value it takes must be one the
// full reading takes, for every format of the detection table in every database kind's parser.
// Each format's value is written with each of its digits turned into every other digit, which
// reaches months, days, hours, minutes and seconds out of range and the 29th of February of a
// year that has none.
TEST(DateFormatParserDigits, AValueTakenByItsDigitsIsOneTheFullReadingReads) {
    ScopedFormatSettings Pinned(FormatSettings::Defaults());
    // Counts the values the digit check accepted over all parsers and formats, for the closing
    // check.
    std::size_t Shortcuts = 0;
    for (const char* Kind : {"Oracle", "MySQL", "PostgreSQL", "SQL Server", "SQLite", "DB2",
                             "Access", "DBF", "Redshift", "ODBC"}) {
        std::unique_ptr<TDateFormatParser> Parser = CreateDateFormatParser(Kind);
        for (const TDateFormatRow& Row : DateFormatRows()) {
            std::string Seed;
            // A lower-case copy used only to find the pattern words. Other characters are taken
            // from Row.Format itself, so a literal such as T keeps its case in the value.
            const std::string Lower = [&] {
                std::string Text = Row.Format;
                for (char& C : Text)
                    C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
                return Text;
            }();
            // Walks through the format from left to right and replaces each known word with sample
            // digits. Each turn moves on by a whole word or by one character, so the loop comes to
            // an end.
            for (std::size_t Pos = 0; Pos < Lower.size();) {
                bool Matched = false;
                // The sample date is 29 February 2024, a valid leap day, so changing one digit of
                // the year, as in 2023, makes it invalid. Words missing from this list, such as
                // "mon" or a two-digit "yy", stay in the value as letters.
                for (const auto& [Word, Digits] :
                     {std::pair{"yyyy", "2024"}, std::pair{"hh24", "13"}, std::pair{"mm", "02"},
                      std::pair{"dd", "29"}, std::pair{"mi", "45"}, std::pair{"nn", "45"},
                      std::pair{"ss", "59"}})
                    if (Lower.compare(Pos, std::strlen(Word), Word) == 0) {
                        Seed += Digits;
                        Pos += std::strlen(Word);
                        Matched = true;
                        break;
                    }
                if (!Matched)
                    Seed += Row.Format[Pos++];
            }
            // The unchanged value goes in first, followed by ten variants for each digit position.
            // Each variant differs from the seed in one place at most, so "13" yields "93" as well
            // as "19" but not "99".
            std::vector<std::string> Values{Seed};
            for (std::size_t At = 0; At < Seed.size(); ++At)
                if (std::isdigit(static_cast<unsigned char>(Seed[At])))
                    for (char Digit = '0'; Digit <= '9'; ++Digit) {
                        std::string Value = Seed;
                        Value[At] = Digit;
                        Values.push_back(Value);
                    }
            for (const std::string& Value : Values) {
                // The rule goes one way only. A value the digit check turns down may still be
                // readable in full, so it is skipped and not counted as an error.
                if (!TDateFormatParser::ReadsAsDigits(Value, Row.Format))
                    continue;
                ++Shortcuts;
                TDateTime Read = 0;
                bool FullyRead = false;
                // The full reading may fail by returning false or by raising. Catching the error
                // leaves FullyRead false, so both end in the same reported failure, and the
                // remaining values are still tried.
                try {
                    FullyRead = Parser->TryParseDateTime(Value, Row.Format, Read);
                } catch (const EKestrova&) {
                }
                EXPECT_TRUE(FullyRead) << Kind << ": '" << Value << "' in " << Row.Format;
            }
        }
    }
    // The shortcut is taken at all (else the check above says nothing).
    EXPECT_GT(Shortcuts, 100u);
}
