// Guards the texts of numbers and dates shown through number formats, the general text, and the
// format strings built for the predefined kinds.
#include "spreadsheet/model/NumberFormats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Checks the text that numbers and dates turn into, and the format strings made for the predefined
// kinds. The display tests go through one path: a table row is parsed as a format, its sections
// are put into the parameters, and the value is formatted with them and compared letter by letter.
// General texts and the building functions are called directly, without the parser. Separators,
// month names and currency come from the settings passed along, so a test for another locale
// changes those and leaves the format text as it is.
std::string Shown(const std::string& Format, double Value,
                  const TFormatSettings& Settings = TFormatSettings{}) {
    TsNumFormatParser Parser(Format, Settings);
    // A format that does not parse is reported but not fatal, so the row's text is still compared
    // and both results appear.
    EXPECT_EQ(Parser.Status(), psOK) << Format;
    TsNumFormatParams Params;
    Params.Sections = Parser.Sections();
    return FormatValueWithParams(Value, &Params, Settings);
}

struct TShownCase {
    const char* Format;
    double Value;
    // The exact text, with the blanks that placeholders leave, so spaces at either end matter.
    const char* Text;
};

void CheckShown(std::initializer_list<TShownCase> Cases,
                const TFormatSettings& Settings = TFormatSettings{}) {
    for (const TShownCase& Case : Cases) {
        // The value is printed with six decimals, so a tiny one such as 1e-10 appears as 0.000000
        // in the trace; the format in brackets helps to find the row.
        SCOPED_TRACE(std::string("[") + Case.Format + "] " + std::to_string(Case.Value));
        EXPECT_EQ(Shown(Case.Format, Case.Value, Settings), Case.Text);
    }
}

TEST(NumFormatValue, GeneralTextHasFifteenSignificantDigits) {
    TFormatSettings Settings;
    struct TCase {
        double Value;
        const char* Text;
    };
    // Fifteen digits turn 0.1 + 0.2, stored as 0.30000000000000004, into 0.3. The switch to an
    // exponent lies between 0.00001 and 0.000001 at the small end and at 1e15 at the large end,
    // where 987654321098765 with its fifteen digits is still written out. Negative zero loses its
    // sign, and the exponent has at least two digits.
    const TCase Cases[] = {
        {1234.5, "1234.5"},
        {0.1 + 0.2, "0.3"},
        {1.0 / 3, "0.333333333333333"},
        {0.00001, "0.00001"},
        {0.000001, "1E-06"},
        {1e15, "1E+15"},
        {987654321098765, "987654321098765"},
        {-2.5, "-2.5"},
        {-0.25, "-0.25"},
        {0, "0"},
        {-0.0, "0"},
        {100, "100"},
        {1.5e-10, "1.5E-10"},
        {-1.23456789e20, "-1.23456789E+20"},
        {123456789012345678.0, "1.23456789012346E+17"},
        {0.1234567890123456, "0.123456789012346"},
        {9.9999999999999999e14, "1E+15"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(FormatGeneralValue(Case.Value, Settings), Case.Text);
    }
    // The decimal separator of the settings applies to the plain form and to the form with an
    // exponent.
    TFormatSettings Comma;
    Comma.DecimalSeparator = ',';
    EXPECT_EQ(FormatGeneralValue(1234.5, Comma), "1234,5");
    EXPECT_EQ(FormatGeneralValue(2.5e-7, Comma), "2,5E-07");
}

// Values from files can be beyond what 64-bit integers hold, or infinite: they still show.
TEST(NumFormatValue, HugeAndInfiniteValuesStillShow) {
    const double Infinity = std::numeric_limits<double>::infinity();
    // 1e20 is beyond a 64-bit integer, so whole parts and numerators cannot go through one: 1e19
    // in eighths needs 80000000000000000000. A percentage multiplies by 100 first, which takes
    // 1e308 past the largest double and shows INF. For the elapsed hours, 1e12 days times 24 are
    // written out in full.
    CheckShown({
        {"?/?", 1e20, "100000000000000000000/1"},
        {"# ?/8", 1e19, "10000000000000000000   "},
        {"?/8", 1e19, "80000000000000000000/8"},
        {"0", -1e19, "-10000000000000000000"},
        {"0.00", Infinity, "INF"},
        {"0.00", -Infinity, "-INF"},
        {"dd/mm/yyyy", Infinity, "INF"},
        {"0%", 1e308, "INF"},
        {"0%", -1e308, "-INF"},
        {"[h]:mm", 1e12, "24000000000000:00"},
    });
}

TEST(NumFormatValue, WithoutParamsOrForNaN) {
    TFormatSettings Settings;
    // Without parameters the value gets its general text. NaN gives an empty text with or without
    // a format, unlike infinity above.
    EXPECT_EQ(FormatValueWithParams(1234.5, nullptr, Settings), "1234.5");
    EXPECT_EQ(FormatValueWithParams(-0.25, nullptr, Settings), "-0.25");
    EXPECT_EQ(FormatValueWithParams(std::nan(""), nullptr, Settings), "");
    EXPECT_EQ(Shown("0.00", std::nan("")), "");
}

TEST(NumFormatValue, FixedDecimalsAndDigitPlaceholders) {
    // A value that rounds to zero loses its minus, as -0.001 does under two decimals. For a
    // missing digit 0 writes a zero, ? a blank and # nothing, so 0 under # is empty. Each comma at
    // the end divides by 1000: 7654321 becomes 7654.321 and shows 7,654, and with two commas 7.65
    // shows 8. An underscore leaves one blank for the character after it, and a star with its fill
    // character leaves nothing.
    CheckShown({
        {"0.00", 3.14159, "3.14"},
        {"0.00", -3.14159, "-3.14"},
        {"0.00", -0.001, "0.00"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.4, "0"},
        {"0", -0.4, "0"},
        {"#,##0", 7654321, "7,654,321"},
        {"#,##0", 0, "0"},
        {"#,##0", 999, "999"},
        {"#,##0.00", 1234.5, "1,234.50"},
        {"#,##0.00", -1234567.891, "-1,234,567.89"},
        {"#,000", 7, "007"},
        {"0.0#", 1.5, "1.5"},
        {"0.0#", 1, "1.0"},
        {"0.0#", 1.25, "1.25"},
        {"0.0?", 1.5, "1.5 "},
        {"#", 0, ""},
        {"#", 12, "12"},
        {"?", 0, " "},
        {"000", 7, "007"},
        {"???", 7, "  7"},
        {"#.##", 0.5, ".5"},
        {"#.##", 1, "1"},
        {"00.000", 1.5, "01.500"},
        {"0%", 0.125, "13%"},
        {"0.0%", 0.125, "12.5%"},
        {"0.00%", -0.5, "-50.00%"},
        {"#,##0,", 7654321, "7,654"},
        {"#,##0,,", 7654321, "8"},
        {"0.0,,", 7654321, "7.7"},
        {"\"Total: \"0.00", 5, "Total: 5.00"},
        {"0\" kg\"", 12, "12 kg"},
        {"0 \\x", 3, "3 x"},
        {"_(0_)", 5, " 5 "},
        {"*-0", 5, "5"},
        {"[Red]0.00", 5, "5.00"},
        {"[<100]0;0.00", 5, "5"},
        {"+0", 5, "+5"},
        {"(0)", 5, "(5)"},
    });
}

// Decimals come from the value's 15 significant digits, rounded half up at the last shown
// decimal, as the sheet program shows them: 0.125 is exact and rounds up, 2.675 (stored as
// 2.67499999999999982) reads 2.67500000000000 and rounds up too.
TEST(NumFormatValue, FixedDecimalsRoundTheFifteenDigitValueHalfUp) {
    // The row with 2.4999999999999996 guards against rounding twice: going to fifteen digits first
    // would give 2.50000000000000 and then 3, but 2 is expected. The row with 123.38499999999996
    // does the same for two decimals. Digits after the fifteenth show as zeros, as in
    // 12345678901234600000.00.
    CheckShown({
        {"0.00", 0.125, "0.13"},
        {"0.00", 2.675, "2.68"},
        {"0.00", 1.005, "1.01"},
        {"0.0", 0.25, "0.3"},
        {"0.0", 0.35, "0.4"},
        {"0.00", 0.995, "1.00"},
        {"0.00", 9.995, "10.00"},
        {"0.00", 9.9949, "9.99"},
        {"0", 2.4999999999999996, "2"},
        {"0.00", 123.38499999999996, "123.38"},
        {"0.00000000000000000", 0.1 + 0.2, "0.30000000000000000"},
        {"0.000", 1e-10, "0.000"},
        {"0.00", 1e20, "100000000000000000000.00"},
        {"0", 1e20, "100000000000000000000"},
        {"#,##0", 1e20, "100,000,000,000,000,000,000"},
        {"0.00", 123456789.125, "123456789.13"},
        {"0.00", 1.2345678901234567e19, "12345678901234600000.00"},
        {"0.00E+00", 1.005, "1.01E+00"},
    });
}

TEST(NumFormatValue, SectionsForNegativeAndZeroValues) {
    // The second section gets the value without its sign, so a minus must be written in the
    // section itself: -5 shows 5.00 under a plain second section. With two sections, zero uses the
    // first one.
    CheckShown({
        {"0.00;(0.00)", -5, "(5.00)"},
        {"0.00;(0.00)", 5, "5.00"},
        {"0.00;0.00;\"zero\"", 0, "zero"},
        {"0.00;0.00;\"zero\"", -5, "5.00"},
        {"0.00;0.00", 0, "0.00"},
        {"#,##0;[Red]-#,##0", -1234, "-1,234"},
        {"General;-General", -5, "-5"},
        {"General", -5, "-5"},
        {"General", 1e-7, "1E-07"},
    });
}

TEST(NumFormatValue, Scientific) {
    // E+ writes the sign of every exponent, E- just a negative one. Rounding can carry the
    // mantissa to ten, which then moves into the exponent: 9.999 gives 10.00 and is shown as
    // 1.00E+01. Zero has exponent 0.
    CheckShown({
        {"0.00E+00", 98765, "9.88E+04"},
        {"0.00E-00", 98765, "9.88E04"},
        {"0.00E+00", 0.000123, "1.23E-04"},
        {"0.00E-00", 0.000123, "1.23E-04"},
        {"0.00E+00", -98765, "-9.88E+04"},
        {"0.00E+00", 0, "0.00E+00"},
        {"0.00E+00", 9.999, "1.00E+01"},
        {"0E+00", 98765, "1E+05"},
        {"0E+0", 0.05, "5E-2"},
        {"0.0E+000", 12345, "1.2E+004"},
        {"0.0#E+00", 12000, "1.2E+04"},
    });
}

TEST(NumFormatValue, Fractions) {
    // With a whole part in the format, a zero whole part under # vanishes, while under 0 it stays.
    // Without one, the fraction may exceed 1, so 1.75 is 7/4. A fixed denominator is not reduced:
    // 0.3 times 8 is 2.4, shown as 2/8. Double placeholders pad both sides, giving 1/7 as " 1/ 7".
    // The backslash in the format breaks up a trigraph and is not part of the text.
    CheckShown({
        {"# ?/?", 1.5, "1 1/2"},
        {"# ?/?", 0.5, "1/2"},
        {"# ?/?", -1.5, "-1 1/2"},
        {"?/?", 0.75, "3/4"},
        {"?/?", 1.75, "7/4"},
        {"# ?/8", 1.3, "1 2/8"},
        {"# ?/16", 0.5, "8/16"},
        {"# ?\?/??", 3.14159, "3  1/ 7"},
        {"#,##0 ?/?", 1234.5, "1,234 1/2"},
        {"0 ?/?", 0.25, "0 1/4"},
    });
    // The fraction of a whole number is left blank. How many blanks follow is left open here; the
    // check is that nothing else comes after the 2.
    std::string Whole = Shown("# ?/?", 2);
    EXPECT_EQ(Whole.substr(0, 1), "2");
    EXPECT_EQ(Whole.find_first_not_of(' ', 1), std::string::npos) << "[" << Whole << "]";
}

TEST(NumFormatValue, DatesAndTimes) {
    TFormatSettings Settings;
    // The code mm is the month beside days or years and the minutes beside hours or seconds.
    // Brackets count on past the usual limit: 1.5 days are 36 hours and half a day is 720 minutes.
    // Day 0 is 30 December 1899, hence the year in the last row. A fraction of a second rounds
    // half up, so 1.25 seconds show 01.3.
    CheckShown(
        {
            {"dd/mm/yyyy", 45000, "15/03/2023"},
            {"d/m/yy", 45000, "15/3/23"},
            {"yyyy-mm-dd", 45000, "2023-03-15"},
            {"mmm", 45000, "Mar"},
            {"mmmm", 45000, "March"},
            {"ddd", 45000, "Wed"},
            {"dddd", 45000, "Wednesday"},
            {"dd/mm/yyyy hh:mm", 45000.75, "15/03/2023 18:00"},
            {"hh:mm:ss", 0.5, "12:00:00"},
            {"h:mm AM/PM", 0.75, "6:00 PM"},
            {"h:mm AM/PM", 0.0, "12:00 AM"},
            {"h:mm a/p", 0.25, "6:00 a"},
            {"h:mm ampm", 0.75, "6:00 PM"},
            {"[h]:mm", 1.5, "36:00"},
            {"[mm]:ss", 0.5, "720:00"},
            {"[ss]", 1.0 / 1440, "60"},
            {"mm:ss", 1.0 / 1440 * 2.5, "02:30"},
            {"ss.000", 0.5 + 1.5 / 86400, "01.500"},
            {"ss.0", 1.25 / 86400, "01.3"},
            {"ss.00", 1.25 / 86400, "01.25"},
            {"yyyy", 0, "1899"},
        },
        Settings);
    TFormatSettings Dots;
    Dots.DateSeparator = '.';
    Dots.TimeSeparator = '.';
    // The slash and the colon in a format stand for the separators of the settings, here both a
    // dot.
    CheckShown({{"dd/mm/yyyy", 45000, "15.03.2023"}, {"hh:mm", 0.5, "12.00"}}, Dots);
}

// A clock's shown fraction that would round up to the next second is cut instead, as the sheet
// program shows it: the clock never reads a second the value has not reached (nor "10").
TEST(NumFormatValue, AClocksFractionThatWouldReachTheNextSecondIsCut) {
    // 59.96 seconds would round to 60.0 and so show 59.9. The rule covers just the step to the
    // next second; 1.25 in the test above still rounds up to 01.3.
    CheckShown({
        {"ss.0", 59.96 / 86400, "59.9"},
        {"mm:ss.0", 59.96 / 86400, "00:59.9"},
        {"ss.00", 1.996 / 86400, "01.99"},
        {"ss.000", 1.9996 / 86400, "01.999"},
    });
}

// A number under the text format shows as General would; an empty text helps nobody.
TEST(NumFormatValue, NumberUnderTextFormatShowsAsGeneral) {
    // Fixed text around the @ is kept. With a text section after three number sections, the number
    // uses its own section and not the @.
    CheckShown({
        {"@", 12, "12"},
        {"@", -2.5, "-2.5"},
        {"@", 0.1 + 0.2, "0.3"},
        {"\"Code \"@", 7, "7"},
        {"[Red]@", 7, "7"},
        {"0;-0;0;@", 7, "7"},
    });
}

TEST(NumFormatValue, SettingsSeparatorsAndNames) {
    TFormatSettings German;
    German.DecimalSeparator = ',';
    German.ThousandSeparator = '.';
    // The names are indexed from 0, so 2 is March.
    German.ShortMonthNames[2] = "Mär";
    CheckShown(
        {
            {"#,##0.00", 1234567.891, "1.234.567,89"},
            {"0.00E+00", 98765, "9,88E+04"},
            {"mmm", 45000, "Mär"},
            {"General", 0.5, "0,5"},
        },
        German);
}

TEST(NumFormatValue, BuildsNumberFormatStrings) {
    TFormatSettings Settings;
    EXPECT_EQ(BuildNumberFormatString(nfFixedTh, Settings, 2), "#,##0.00");
    EXPECT_EQ(BuildNumberFormatString(nfFixed, Settings, 0), "0");
    // The fourth argument is the least number of whole digits; with 0 the zero before the point
    // becomes #.
    EXPECT_EQ(BuildNumberFormatString(nfFixed, Settings, 3, 0), "#.000");
    // A negative number of decimals takes the number from the settings, which is 2 by default.
    EXPECT_EQ(BuildNumberFormatString(nfFixed, Settings, -1), "0.00");
    EXPECT_EQ(BuildNumberFormatString(nfExp, Settings, 2), "0.00E+00");
    EXPECT_EQ(BuildNumberFormatString(nfPercentage, Settings, 1), "0.0%");
    // For fractions the number gives the digits of the denominator, and 0 counts as two.
    EXPECT_EQ(BuildNumberFormatString(nfFraction, Settings, 0), "# ?\?/??");
    EXPECT_EQ(BuildNumberFormatString(nfFraction, Settings, 2), "# ?\?/??");
    EXPECT_EQ(BuildNumberFormatString(nfFraction, Settings, 1), "# ?/?");
    EXPECT_EQ(BuildNumberFormatString(nfText, Settings, 0), "@");
    EXPECT_EQ(BuildNumberFormatString(nfGeneral, Settings, 0), "");
    EXPECT_EQ(BuildNumberFormatString(nfCustom, Settings, 0), "");
    EXPECT_EQ(BuildNumberFormatString(nfCurrency, Settings, 2),
              "[$$]#,##0.00;([$$]#,##0.00);[$$]0.00");
    try {
        (void)BuildNumberFormatString(nfShortDate, Settings, 0);
        // This failure does not leave the test, so the check for the time interval after the block
        // still runs.
        ADD_FAILURE() << "no exception for a date kind";
    } catch (const ESpreadsheetError& Error) {
        EXPECT_STREQ(Error.what(), "BuildNumberFormatString: Use BuildDateTimeFormatSstring to "
                                   "create a format string for date/time values.");
    }
    EXPECT_THROW((void)BuildNumberFormatString(nfTimeInterval, Settings, 0), ESpreadsheetError);
}

TEST(NumFormatValue, BuildsCurrencyFormatStrings) {
    TFormatSettings Settings;
    // The numbers after the settings are the decimals, then the layout for positive and for
    // negative values. Layout 3 puts the symbol behind with a space, and 8 adds a minus in front.
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, Settings, 2, 3, 8, "EUR"),
              "#,##0.00 [$EUR];-#,##0.00 [$EUR];0.00 [$EUR]");
    // Without a symbol, its brackets and its space disappear as well.
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, Settings, 2, 0, 0, ""),
              "#,##0.00;(#,##0.00);0.00");
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrencyRed, Settings, 2, 0, 0, "€"),
              "[$€]#,##0.00;[red]([$€]#,##0.00);[$€]0.00");
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrencyRed, Settings, 0, 0, 3, ""),
              "#,##0;[red]#,##0-;0");
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, Settings, 1, 1, 5, ""), "#,##0.0;-#,##0.0;0.0");
    // Each -1 takes its value from the settings, and the question mark stands for their currency
    // symbol.
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, Settings, -1, -1, -1, "?"),
              "[$$]#,##0.00;([$$]#,##0.00);[$$]0.00");
    // The last argument adds room for the parenthesis of the negative form, so that the digits
    // line up: behind the number in this case, and in front of it for negative layout 4 below.
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, Settings, 0, 0, 0, "$", true),
              "[$$]#,##0_);([$$]#,##0);[$$]0_)");
    EXPECT_EQ(BuildCurrencyFormatString(nfCurrency, Settings, 0, 0, 4, "$", true),
              "_([$$]#,##0;(#,##0[$$]);_([$$]0");
}

TEST(NumFormatValue, BuildsDateTimeFormatStrings) {
    TFormatSettings Settings;
    Settings.ShortDateFormat = "dd/mm/yyyy";
    Settings.LongDateFormat = "dddd d mmmm yyyy";
    Settings.ShortTimeFormat = "hh:nn";
    Settings.LongTimeFormat = "hh:nn:ss AM/PM";
    EXPECT_EQ(BuildDateTimeFormatString(nfShortDateTime, Settings), "dd/mm/yyyy hh:nn");
    EXPECT_EQ(BuildDateTimeFormatString(nfShortDate, Settings), "dd/mm/yyyy");
    EXPECT_EQ(BuildDateTimeFormatString(nfLongDate, Settings), "dddd d mmmm yyyy");
    EXPECT_EQ(BuildDateTimeFormatString(nfShortTime, Settings), "hh:nn");
    // Taking out AM/PM leaves the blank before it, so this text ends in a space. When the marker
    // comes first, as further down, no blank stays.
    EXPECT_EQ(BuildDateTimeFormatString(nfLongTime, Settings), "hh:nn:ss ");
    EXPECT_EQ(BuildDateTimeFormatString(nfShortTimeAM, Settings), "hh:nn AM/PM");
    // The setting already has AM/PM, so it is not added a second time.
    EXPECT_EQ(BuildDateTimeFormatString(nfLongTimeAM, Settings), "hh:nn:ss AM/PM");
    // The year and its separator are cut from the short date, and the two-letter month is widened
    // to mmm.
    EXPECT_EQ(BuildDateTimeFormatString(nfDayMonth, Settings), "dd/mmm");
    EXPECT_EQ(BuildDateTimeFormatString(nfMonthYear, Settings), "mmm/yyyy");
    EXPECT_EQ(BuildDateTimeFormatString(nfTimeInterval, Settings), "[h]:nn:ss");
    // The first unit gets the brackets that make it count past its limit; a text that has them
    // already is kept.
    EXPECT_EQ(BuildDateTimeFormatString(nfTimeInterval, Settings, "hh:nn:ss"), "[hh]:nn:ss");
    EXPECT_EQ(BuildDateTimeFormatString(nfTimeInterval, Settings, "[h]:nn"), "[h]:nn");
    EXPECT_EQ(BuildDateTimeFormatString(nfTimeInterval, Settings, "ss"), "[ss]");
    // A kind that is no date gives an empty text here, while BuildNumberFormatString raises for a
    // date kind.
    EXPECT_EQ(BuildDateTimeFormatString(nfFixed, Settings), "");
    Settings.LongTimeFormat = "AM/PM hh:nn";
    EXPECT_EQ(BuildDateTimeFormatString(nfLongTime, Settings), "hh:nn");
    Settings.LongTimeFormat = "hh:nn:ss";
    EXPECT_EQ(BuildDateTimeFormatString(nfLongTimeAM, Settings), "hh:nn:ss AM/PM");
    // A long month run stays as it is; a short date without a month is only trimmed.
    Settings.ShortDateFormat = "d mmmm yyyy";
    EXPECT_EQ(BuildDateTimeFormatString(nfDayMonth, Settings), "d mmmm");
    Settings.ShortDateFormat = "yyyy-dd";
    EXPECT_EQ(BuildDateTimeFormatString(nfDayMonth, Settings), "dd");
}

TEST(NumFormatValue, BuildsFractionFormatStrings) {
    EXPECT_EQ(BuildFractionFormatString(true, 1, 1), "# ?/?");
    // A negative last argument fixes the denominator itself, so -8 means eighths, while a positive
    // one is a count of placeholders. The first argument asks for a separate whole part.
    EXPECT_EQ(BuildFractionFormatString(false, 1, -8), "?/8");
    EXPECT_EQ(BuildFractionFormatString(true, 2, 2), "# ?\?/??");
}

} // namespace
