// Guards the number-format parser: the elements and sections that format strings scan into,
// the analysis of each section (kinds, digits, predefined kind), the refusal of malformed
// strings, the rebuilt strings, the currency symbols and the list of distinct formats.
#include "spreadsheet/model/NumberFormats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Parses format strings and compares the outcome with expectations written by hand, for the most
// part in tables. KindName and DescribeSections flatten parsed sections into one line of text, so
// a whole scan can be checked with a single string comparison. Later tests read the analysis
// stored in each section, the rebuilt string, or the index that TsNumFormatList gives a format.
// Several hand the parser's sections to TsNumFormatParams as well, because the two classes answer
// some questions differently. The currency symbols sit behind free functions rather than in a
// parser, so a symbol added once is seen by parsers built afterwards.
const char* KindName(TsFormatElementKind Kind) {
    // Kind is used directly as the index, so the names have to stand in the order of the
    // enumerators. One name left out in the middle would shift every later one and make correct
    // scans look wrong.
    static const char* const Names[] = {
        "General",    "Literal",    "ThousandSep", "DecimalSep",   "Year",      "Month",
        "Day",        "Hour",       "Minute",      "Second",       "Ms",        "AmPm",
        "MonthOrMin", "DTSep",      "Sign",        "Paren",        "IntHash",   "IntZero",
        "IntSpace",   "IntGrouped", "DecZero",     "DecHash",      "DecSpace",  "ExpChar",
        "ExpSign",    "ExpDigits",  "Percent",     "Scale",        "FracSlash", "NumHash",
        "NumSpace",   "NumZero",    "DenHash",     "DenSpace",     "DenZero",   "DenFixed",
        "Currency",   "Locale",     "Color",       "CompareValue", "CompareOp", "Space",
        "Escaped",    "Fill",       "CharWidth",   "Text",         "Era",       "EraYear",
        "Numerals"};
    return Names[Kind];
}

// "IntZero1 DecimalSep'.' DecZero2 | ..." : kind, IntValue when not 0, TextValue when not empty,
// sections joined by " | ".
std::string DescribeSections(const TsFormatSections& Sections) {
    std::string Result;
    for (size_t SectionIdx = 0; SectionIdx < Sections.size(); ++SectionIdx) {
        // The bar is written before the elements of the new section, so a section without elements
        // still shows up as a trailing bar. The failed parse of 0.00 followed by an unclosed quote
        // relies on this.
        if (SectionIdx > 0)
            Result += " |";
        for (const auto& Element : Sections[SectionIdx].Elements) {
            // Both branches add the same blank; it is left out only while Result is still empty,
            // so the text never starts with one.
            if (!Result.empty() && Result.back() != '|')
                Result += ' ';
            else if (!Result.empty())
                Result += ' ';
            Result += KindName(Element.Token);
            // Zero is left out, which is why the grouped format #,### reads IntGrouped',' while
            // #,##0 reads IntGrouped1','. FloatValue is not printed at all, so two comparisons
            // that differ only in their number describe the same.
            if (Element.IntValue != 0)
                Result += std::to_string(Element.IntValue);
            if (!Element.TextValue.empty())
                Result += "'" + Element.TextValue + "'";
        }
    }
    return Result;
}

TFormatSettings EnglishSettings() {
    return TFormatSettings{};
}

struct TScanCase {
    const char* Format;
    const char* Elements;
};

// For digit elements the number is a count: 0.00 gives IntZero1 and DecZero2. After a grouping it
// counts the zeros in the last three places, so #,000 gives 3. A fixed denominator keeps its
// value, as in DenFixed16, and a bracketed interval such as [hh] keeps its letter count negated,
// -2.
TEST(NumFormatParser, ScansFormatStringsIntoSectionsAndElements) {
    // The letter m depends on its neighbours: in dd/mm/yyyy it is a month, beside an hour or a
    // second it is a minute. The text keeps the letter typed, m or n. An hour carries the text AM
    // once the section has an AM/PM or a/p marker. In the fraction rows one question mark is
    // escaped because two of them followed by a slash form a trigraph, which older language modes
    // turn into a backslash.
    const TScanCase Cases[] = {
        {"", "General"},
        {"General", "General"},
        {"gEnErAl", "General"},
        {"0", "IntZero1"},
        {"0.00", "IntZero1 DecimalSep'.' DecZero2"},
        {"[DBNum1][$-804]0", "Numerals1 Locale'804' IntZero1"},
        {"[dbnum2]General", "Numerals2 General"},
        {"#,##0", "IntGrouped1','"},
        {"#,###", "IntGrouped','"},
        {"#,#00", "IntGrouped2','"},
        {"#,000", "IntGrouped3','"},
        {"#,##0.00", "IntGrouped1',' DecimalSep'.' DecZero2"},
        {"#,##0,,", "IntGrouped1',' Scale2','"},
        // A "#," that starts no grouping of three digits is dropped.
        {"#,#0", "IntHash1 IntZero1"},
        {"#,0000,", "IntZero4 Scale1','"},
        {"##,##0", "IntHash2 ThousandSep',' IntHash2 IntZero1"},
        {"0.0,", "IntZero1 DecimalSep'.' DecZero1 Scale1','"},
        {"0.0#", "IntZero1 DecimalSep'.' DecZero1 DecHash1"},
        {"??0.0?", "IntSpace2 IntZero1 DecimalSep'.' DecZero1 DecSpace1"},
        {"0%", "IntZero1 Percent'%'"},
        {"0.00E+00", "IntZero1 DecimalSep'.' DecZero2 ExpChar'E' ExpSign'+' ExpDigits2"},
        {"##0.0e-0", "IntHash2 IntZero1 DecimalSep'.' DecZero1 ExpChar'e' ExpSign'-' ExpDigits1"},
        {"# ?/?", "IntHash1 Space' ' NumSpace1 FracSlash'/' DenSpace1"},
        {"# ?\?/??", "IntHash1 Space' ' NumSpace2 FracSlash'/' DenSpace2"},
        {"?/?", "NumSpace1 FracSlash'/' DenSpace1"},
        {"# ?/16", "IntHash1 Space' ' NumSpace1 FracSlash'/' DenFixed16"},
        {"# ?/4;# ?/2",
         "IntHash1 Space' ' NumSpace1 FracSlash'/' DenFixed4 | IntHash1 Space' ' NumSpace1 "
         "FracSlash'/' DenFixed2"},
        {"0 0/00", "IntZero1 Space' ' NumZero1 FracSlash'/' DenZero2"},
        {"@", "Text'@'"},
        {"dd/mm/yyyy", "Day2 DTSep'/' Month2'm' DTSep'/' Year4"},
        {"d/m/yy", "Day1 DTSep'/' Month1'm' DTSep'/' Year2"},
        {"hh:mm", "Hour2 DTSep':' Minute2'm'"},
        {"mm:ss", "Minute2'm' DTSep':' Second2"},
        {"hh:nn:ss", "Hour2 DTSep':' Minute2'n' DTSep':' Second2"},
        {"mmm", "Month3'm'"},
        {"dddd, mmmm d, yyyy",
         "Day4 Literal',' Space' ' Month4'm' Space' ' Day1 Literal',' Space' ' Year4"},
        {"[h]:mm:ss", "Hour-1 DTSep':' Minute2'm' DTSep':' Second2"},
        {"[hh]", "Hour-2"},
        {"[mm]:ss", "Minute-2 DTSep':' Second2"},
        {"[ss]", "Second-2"},
        {"h:mm AM/PM", "Hour1'AM' DTSep':' Minute2'm' Space' ' AmPm'AM/PM'"},
        {"h:mm a/p", "Hour1'AM' DTSep':' Minute2'm' Space' ' AmPm'a/p'"},
        {"hh:mm:ss.000", "Hour2 DTSep':' Minute2'm' DTSep':' Second2 DecimalSep'.' Ms3"},
        {"nn:ss.z", "Minute2'n' DTSep':' Second2 DecimalSep'.' Ms1"},
        {"dd.mm.yyyy", "Day2 DTSep'.' Month2'm' DTSep'.' Year4"},
        {"yyyy\\-mm", "Year4 Escaped'-' Month2'm'"},
        {"[Red]0.00;[Blue]-0.00",
         "Color255 IntZero1 DecimalSep'.' DecZero2 | Color16711680 Sign'-' IntZero1 "
         "DecimalSep'.' DecZero2"},
        {"[Magenta]0", "Color16711935 IntZero1"},
        {"[Color10]0", "Color10 IntZero1"},
        {"[color 3 ]0", "Color3 IntZero1"},
        {"[$€-407] #,##0.00",
         "Currency'€' Locale'407' Space' ' IntGrouped1',' DecimalSep'.' DecZero2"},
        {"[$-409]0", "Locale'409' IntZero1"},
        {"[$€]#,##0;[Red]-[$€]#,##0",
         "Currency'€' IntGrouped1',' | Color255 Sign'-' Currency'€' IntGrouped1','"},
        {"[<100]0;0.00", "CompareValue'<' IntZero1 | IntZero1 DecimalSep'.' DecZero2"},
        {"\"km\" 0", "Literal'km' Space' ' IntZero1"},
        {"0\" kg\"", "IntZero1 Literal' kg'"},
        {"\"$\"0", "Currency'$' IntZero1"},
        {"\"usd\"0", "Currency'usd' IntZero1"},
        {"\\x0", "Literal'x' IntZero1"},
        {"_(0_)", "CharWidth'(' IntZero1 CharWidth')'"},
        {"_€0", "CharWidth'€' IntZero1"},
        {"*-0", "Fill'-' IntZero1"},
        {"0 €", "IntZero1 Space' ' Literal'€'"},
        {"(0)", "Paren'(' IntZero1 Paren')'"},
        {"+0;-0;0", "Literal'+' IntZero1 | Sign'-' IntZero1 | IntZero1"},
        {"0:0", "IntZero1 Literal':' IntZero1"},
        {"0 5", "IntZero1 Space' ' Literal'5'"},
        {"E0", "Literal'E' IntZero1"},
        {"0[Red", "IntZero1"}, // an unclosed colour adds nothing and is no error
    };
    for (const TScanCase& Case : Cases) {
        // The brackets make blanks at either end of the format, and the empty format, visible in a
        // failure message.
        SCOPED_TRACE(std::string("[") + Case.Format + "]");
        TsNumFormatParser Parser(Case.Format, EnglishSettings());
        EXPECT_EQ(Parser.Status(), psOK);
        // Runs even if the status check above failed, so a broken case reports both its status and
        // the elements that were read.
        EXPECT_EQ(DescribeSections(Parser.Sections()), Case.Elements);
    }
}

// The number of a condition lives in FloatValue, which DescribeSections does not print, so it is
// read here from the element itself. The operator is in TextValue, and the number may be negative
// and have decimals, as -2.5 shows.
TEST(NumFormatParser, CompareValueKeepsTheNumber) {
    TsNumFormatParser Parser("[<100]0;[>=-2.5]0.00", EnglishSettings());
    // Stops the test here on failure, since the lines below index into sections and elements that
    // a failed parse need not have produced.
    ASSERT_EQ(Parser.Status(), psOK);
    ASSERT_EQ(Parser.GetParsedSectionCount(), 2);
    EXPECT_EQ(Parser.GetSection(0).Elements[0].FloatValue, 100);
    EXPECT_EQ(Parser.GetSection(1).Elements[0].FloatValue, -2.5);
}

struct TStatusCase {
    const char* Format;
    int32_t Status;
};

// Which status comes out depends on how far a token was recognised. [Colour] is no known bracket
// and gives psErrBracket, while [Color] and [Colorx] are taken as colours whose index is missing
// or unreadable and give psErrColorIndex. For [DBNum], 0 and 10 are refused, although 1 and 2 scan
// well in the table further up.
TEST(NumFormatParser, RefusesMalformedFormatsWithTheirStatus) {
    // The mixing rows put a date or time part next to a digit, percent, exponent, fraction or
    // currency part within one section. The same parts in separate sections are accepted, as
    // 0;dd/mm/yyyy shows in a later test.
    const TStatusCase Cases[] = {
        {"Genral", psErrGeneral},
        {"0 G", psErrGeneral},
        {"\"abc", psErrQuote},
        {"0\"abc", psErrQuote},
        {"yyyy 0%", psErrMixedDateNumber},
        {"hh:mm 0.00E+00", psErrMixedDateNumber},
        {"[$€]dd/mm/yyyy", psErrMixedDateNumber},
        {"d # ?/?", psErrMixedDateNumber},
        {"0E+0E+0", psErrDoubleExponent},
        {"# ?/? ?/?", psErrDoubleFraction},
        {"[$€]0[$$]", psErrDoubleCurrency},
        {"[Colour]0", psErrBracket},
        {"[DBNum0]0", psErrBracket},
        {"[DBNum10]0", psErrBracket},
        {"[$€0", psErrBracket},
        {"[<abc]0", psErrBracket},
        {"[<100", psErrBracket},
        {"[Colorx]0", psErrColorIndex},
        {"[Color]0", psErrColorIndex},
    };
    for (const TStatusCase& Case : Cases) {
        SCOPED_TRACE(std::string("[") + Case.Format + "]");
        TsNumFormatParser Parser(Case.Format, EnglishSettings());
        EXPECT_EQ(Parser.Status(), Case.Status);
    }
}

// Sections() is not emptied by an error, so callers have to look at Status() before they use it.
// The semicolon had already opened a second section when the unclosed quote was met, hence the bar
// at the end of the description.
TEST(NumFormatParser, AFailedParseKeepsTheElementsReadAndSkipsTheAnalysis) {
    TsNumFormatParser Parser("0.00;\"abc", EnglishSettings());
    EXPECT_EQ(Parser.Status(), psErrQuote);
    EXPECT_EQ(DescribeSections(Parser.Sections()), "IntZero1 DecimalSep'.' DecZero2 |");
    // The first section is complete and would be nfFixed with two decimals on its own. It still
    // has the defaults because the analysis does not run after an error.
    EXPECT_EQ(Parser.GetSection(0).NumFormat, nfGeneral);
    EXPECT_TRUE(Parser.GetSection(0).Kinds.Empty());
    EXPECT_EQ(Parser.GetSection(0).Decimals, 0);
}

// SectionKind, Kinds and Decimals belong to the first section, WholeKind to the format as a whole.
// The two kinds part for currencies: [$€-407] #,##0.00 is nfCurrency as a section but nfCustom as
// a format.
struct TAnalysisCase {
    const char* Format;
    TsNumberFormat SectionKind;
    uint32_t Kinds;
    int Decimals;
    TsNumberFormat WholeKind;
};

// Builds the mask that ToBits() returns, where a kind's enumerator value is its bit position.
// Kinds are joined with a bitwise or, as in Bit(skDate) | Bit(skTime) for a date with a time.
constexpr uint32_t Bit(TsSectionKind Kind) {
    return uint32_t{1} << Kind;
}

// A predefined kind needs an exact match, and small additions lose it: 0.0 followed by # is
// nfCustom, and so is @ with a colour in front. Letter case does not matter, and m and n are alike
// for minutes. Decimals counts the zeros after the point, so 0.0# has 1, and for times the digits
// of the fractional seconds, so ss.000 has 3.
TEST(NumFormatParser, AnalysesSectionsIntoKindsAndPredefinedFormats) {
    // A section's kind can depend on the one after it. In [$€]#,##0;[Red]-[$€]#,##0 the first
    // section has no colour and its mask lacks skColor, yet it is nfCurrencyRed because the
    // negative section is red.
    const TAnalysisCase Cases[] = {
        {"", nfGeneral, 0, 0, nfGeneral},
        {"General", nfGeneral, 0, 0, nfGeneral},
        {"0", nfFixed, 0, 0, nfFixed},
        {"0.00", nfFixed, 0, 2, nfFixed},
        {"0.0#", nfCustom, 0, 1, nfCustom},
        {"#,##0", nfFixedTh, Bit(skThousands), 0, nfFixedTh},
        {"#,##0.00", nfFixedTh, Bit(skThousands), 2, nfFixedTh},
        {"#,###", nfCustom, Bit(skThousands), 0, nfCustom},
        {"#,##0,,", nfCustom, Bit(skThousands) | Bit(skScaled), 0, nfCustom},
        {"0%", nfPercentage, Bit(skPercent), 0, nfPercentage},
        {"0.00%", nfPercentage, Bit(skPercent), 2, nfPercentage},
        {"0.00E+00", nfExp, Bit(skExponent), 2, nfExp},
        {"##0.0E+00", nfCustom, Bit(skExponent), 1, nfCustom},
        {"# ?/?", nfFraction, Bit(skFraction), 0, nfFraction},
        {"# ?\?/??", nfFraction, Bit(skFraction), 0, nfFraction},
        {"?/?", nfFraction, Bit(skFraction), 0, nfFraction},
        {"# ?/8", nfFraction, Bit(skFraction), 0, nfFraction},
        {"@", nfText, Bit(skText), 0, nfText},
        {"[Red]@", nfCustom, Bit(skText) | Bit(skColor), 0, nfCustom},
        {"m/d/yyyy", nfShortDate, Bit(skDate), 0, nfShortDate},
        {"M/D/YYYY", nfShortDate, Bit(skDate), 0, nfShortDate},
        // Rebuilt, the commas are quoted literals, so the long date never matches its kind.
        {"dddd, mmmm d, yyyy", nfCustom, Bit(skDate), 0, nfCustom},
        {"m/d/yyyy h:mm AM/PM", nfShortDateTime, Bit(skDate) | Bit(skTime), 0, nfShortDateTime},
        // The English short time "h:nn AM/PM" without its marker keeps the blank before it.
        {"h:mm ", nfShortTime, Bit(skTime), 0, nfShortTime},
        {"h:mm:ss ", nfLongTime, Bit(skTime), 0, nfLongTime},
        {"h:mm", nfCustom, Bit(skTime), 0, nfCustom},
        {"h:mm AM/PM", nfShortTimeAM, Bit(skTime), 0, nfShortTimeAM},
        {"h:nn:ss AM/PM", nfLongTimeAM, Bit(skTime), 0, nfLongTimeAM},
        {"mmm/d", nfDayMonth, Bit(skDate), 0, nfDayMonth},
        {"mmm//yyyy", nfMonthYear, Bit(skDate), 0, nfMonthYear},
        {"mmm/yyyy", nfCustom, Bit(skDate), 0, nfCustom},
        {"dd/mm/yyyy", nfCustom, Bit(skDate), 0, nfCustom},
        {"mmm", nfCustom, Bit(skDate), 0, nfCustom},
        {"mm:ss", nfCustom, Bit(skTime), 0, nfCustom},
        {"[h]:mm:ss", nfTimeInterval, Bit(skTime) | Bit(skInterval), 0, nfTimeInterval},
        {"hh:mm:ss.000", nfCustom, Bit(skTime), 3, nfCustom},
        {"[Red]0.00;[Blue]-0.00", nfCustom, Bit(skColor), 2, nfCustom},
        {"[$€-407] #,##0.00", nfCurrency, Bit(skCurrency) | Bit(skThousands), 2, nfCustom},
        {"[$€]#,##0;[Red]-[$€]#,##0", nfCurrencyRed, Bit(skCurrency) | Bit(skThousands), 0,
         nfCustom},
        {"[<100]0;0.00", nfCustom, 0, 0, nfCustom},
    };
    for (const TAnalysisCase& Case : Cases) {
        SCOPED_TRACE(std::string("[") + Case.Format + "]");
        TsNumFormatParser Parser(Case.Format, EnglishSettings());
        // An assertion, unlike the expectations below, leaves the whole test on failure. The
        // defaults of an unanalysed section would otherwise be compared with the table, and some
        // rows expect just those defaults.
        ASSERT_EQ(Parser.Status(), psOK);
        TsFormatSection Section = Parser.GetSection(0);
        EXPECT_EQ(Section.NumFormat, Case.SectionKind);
        EXPECT_EQ(Section.Kinds.ToBits(), Case.Kinds);
        EXPECT_EQ(Section.Decimals, Case.Decimals);
        EXPECT_EQ(Parser.GetNumFormat(), Case.WholeKind);
    }
}

// Covers the results of the analysis that the table above has no column for. Each block has its
// own parser, so nothing carries over from one format to the next.
TEST(NumFormatParser, AnalysisKeepsDigitCountsColoursAndSymbols) {
    TFormatSettings Settings = EnglishSettings();
    {
        TsNumFormatParser Parser("0.00", Settings);
        EXPECT_EQ(Parser.GetSection(0).MinIntDigits, 1);
    }
    {
        TsNumFormatParser Parser("#,##0,,", Settings);
        TsFormatSection Section = Parser.GetSection(0);
        // Each trailing comma divides by 1000, so two commas give 1/1000 * 1/1000 = 0.000001. The
        // same factor is stored in the Scale element, which is Elements[1] because the grouped
        // digits come first.
        EXPECT_DOUBLE_EQ(Section.Factor, 0.000001);
        EXPECT_DOUBLE_EQ(Section.Elements[1].FloatValue, 0.000001);
    }
    {
        TsNumFormatParser Parser("# ?/16", Settings);
        TsFormatSection Section = Parser.GetSection(0);
        EXPECT_EQ(Section.FracIntDigits, 1);
        EXPECT_EQ(Section.FracNumDigits, 1);
        EXPECT_EQ(Section.FracDenomDigits, -16);
    }
    {
        TsNumFormatParser Parser("?/??", Settings);
        TsFormatSection Section = Parser.GetSection(0);
        // Zero means the fraction has no integer part, so the whole value goes into the numerator.
        EXPECT_EQ(Section.FracIntDigits, 0);
        EXPECT_EQ(Section.FracDenomDigits, 2);
    }
    {
        TsNumFormatParser Parser("[Red]0.00;[Blue]-0.00", Settings);
        // Colours hold red in the lowest byte and blue in the third, so red is 0x0000FF and blue
        // 0xFF0000, the reverse of the usual web notation.
        EXPECT_EQ(Parser.GetSection(0).Color, 0x0000FFu);
        EXPECT_EQ(Parser.GetSection(1).Color, 0xFF0000u);
        EXPECT_EQ(Parser.GetSection(1).NumFormat, nfCustom);
    }
    {
        TsNumFormatParser Parser("[$€-407] #,##0.00", Settings);
        // The symbol ends at the hyphen; the 407 behind it goes into a Locale element of its own.
        EXPECT_EQ(Parser.GetSection(0).CurrencySymbol, "€");
    }
}

// The parser answers for all sections, so a date in second place is enough. IsDateTimeFormatParams
// looks at the first section only and says no to the same 0;dd/mm/yyyy, so the two tests cannot
// replace each other.
TEST(NumFormatParser, DateAndTimeTestsLookAtEverySection) {
    TFormatSettings Settings = EnglishSettings();
    TsNumFormatParser Date("0;dd/mm/yyyy", Settings);
    EXPECT_TRUE(Date.IsDateTimeFormat());
    // A date alone is not a time format, whereas hh:mm below passes both tests.
    EXPECT_FALSE(Date.IsTimeFormat());
    TsNumFormatParser Time("0;hh:mm", Settings);
    EXPECT_TRUE(Time.IsDateTimeFormat());
    EXPECT_TRUE(Time.IsTimeFormat());
    TsNumFormatParser Number("0.00", Settings);
    EXPECT_FALSE(Number.IsDateTimeFormat());
}

// The format strings the spreadsheet files predefine, with the English settings.
TEST(NumFormatParser, ReadsEveryBuiltInFormat) {
    TFormatSettings Settings = EnglishSettings();
    // Kind: of the whole format by the parser; ParamsKind, when it differs, by the parsed params
    // (a red negative section makes every currency section red, and the parser then answers
    // nfCustom).
    struct TBuiltIn {
        // An owning string, because several entries are joined together at run time from the
        // currency string. A plain pointer into such a temporary would dangle by the time the loop
        // reads it.
        std::string Format;
        TsNumberFormat Kind;
        // nfGeneral here means that the params are expected to agree with Kind, so most rows can
        // leave the field out.
        TsNumberFormat ParamsKind = nfGeneral;
    };
    // The builders and the accounting formats below take the currency string from the same
    // settings as the parser, so the quoted symbol in them is the one those settings name.
    const std::string C = Settings.CurrencyString;
    const std::vector<TBuiltIn> BuiltIns = {
        {"", nfGeneral},
        {"0", nfFixed},
        {"0.00", nfFixed},
        {"#,##0", nfFixedTh},
        {"#,##0.00", nfFixedTh},
        {BuildCurrencyFormatString(nfCurrency, Settings, 0, Settings.CurrencyFormat,
                                   Settings.NegCurrFormat, C),
         nfCurrency},
        {BuildCurrencyFormatString(nfCurrencyRed, Settings, 0, Settings.CurrencyFormat,
                                   Settings.NegCurrFormat, C),
         nfCustom, nfCurrencyRed},
        {BuildCurrencyFormatString(nfCurrency, Settings, 2, Settings.CurrencyFormat,
                                   Settings.NegCurrFormat, C),
         nfCurrency},
        {BuildCurrencyFormatString(nfCurrencyRed, Settings, 2, Settings.CurrencyFormat,
                                   Settings.NegCurrFormat, C),
         nfCustom, nfCurrencyRed},
        {"0%", nfPercentage},
        {"0.00%", nfPercentage},
        {"0.00E+00", nfExp},
        {"# ?/?", nfFraction},
        {"# ?\?/??", nfFraction},
        {BuildDateTimeFormatString(nfShortDate, Settings), nfShortDate},
        {BuildDateTimeFormatString(nfLongDate, Settings), nfCustom},
        {BuildDateTimeFormatString(nfDayMonth, Settings), nfDayMonth},
        {BuildDateTimeFormatString(nfMonthYear, Settings), nfMonthYear},
        {BuildDateTimeFormatString(nfShortTimeAM, Settings), nfShortTimeAM},
        {BuildDateTimeFormatString(nfLongTimeAM, Settings), nfLongTimeAM},
        {BuildDateTimeFormatString(nfShortTime, Settings), nfShortTime},
        {BuildDateTimeFormatString(nfLongTime, Settings), nfLongTime},
        {BuildDateTimeFormatString(nfShortDateTime, Settings), nfShortDateTime},
        {"_(#,##0_);(#,##0)", nfCustom},
        {"_(#,##0_);[Red](#,##0)", nfCustom},
        {"_(#,##0.00_);(#,##0.00)", nfCustom},
        {"_(#,##0.00_);[Red](#,##0.00)", nfCustom},
        {"_(\"" + C + "\"* #,##0_);_(\"" + C + "\"* (#,##0);_(\"" + C + "\"* \"-\"_);_(@_)",
         nfCustom},
        {"_(* #,##0_);_(* (#,##0);_(* \"-\"_);_(@_)", nfCustom},
        {"_(\"" + C + "\"* #,##0.00_);_(\"" + C + "\"* (#,##0.00);_(\"" + C + "\"* \"-\"??_);_(@_)",
         nfCustom},
        {"_(* #,##0.00_);_(* (#,##0.00);_(* \"-\"??_);_(@_)", nfCustom},
        {"nn:ss", nfCustom},
        {"[h]:nn:ss", nfTimeInterval},
        {"nn:ss.z", nfCustom},
        {"##0.0E+00", nfCustom},
        {"@", nfText},
    };
    for (const TBuiltIn& BuiltIn : BuiltIns) {
        SCOPED_TRACE("[" + BuiltIn.Format + "]");
        TsNumFormatParser Parser(BuiltIn.Format, Settings);
        EXPECT_EQ(Parser.Status(), psOK);
        EXPECT_EQ(Parser.GetNumFormat(), BuiltIn.Kind);
        // Only the sections are handed over, so the kind that Params reports is worked out from
        // them and not taken from the parser.
        TsNumFormatParams Params;
        Params.Sections = Parser.Sections();
        EXPECT_EQ(Params.GetNumFormat(),
                  BuiltIn.ParamsKind == nfGeneral ? BuiltIn.Kind : BuiltIn.ParamsKind);
    }
}

// The parser gives nfCurrency here only to the pair with the same symbol in both sections and no
// red. TsNumFormatParams is more lenient: it also takes a lone section, and a pair with different
// symbols, and reports a red negative section as nfCurrencyRed. Both answer nfCustom for four
// sections, or when the second one has no currency.
TEST(NumFormatParser, CurrencyKindsOfTheWholeFormat) {
    TFormatSettings Settings = EnglishSettings();
    struct TCase {
        const char* Format;
        TsNumberFormat Parser;
        TsNumberFormat Params;
    };
    const TCase Cases[] = {
        {"[$€-407] #,##0.00", nfCustom, nfCurrency},
        {"[$€]#,##0;[Red]-[$€]#,##0", nfCustom, nfCurrencyRed},
        {"[$€]#,##0;-[$€]#,##0", nfCurrency, nfCurrency},
        {"[$€]#,##0;-[$$]#,##0", nfCustom, nfCurrency},
        {"[$€]#,##0;-[$€]#,##0;[$€]0;[$€]0", nfCustom, nfCustom},
        {"[$€]#,##0;0", nfCustom, nfCustom},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string("[") + Case.Format + "]");
        TsNumFormatParser Parser(Case.Format, Settings);
        ASSERT_EQ(Parser.Status(), psOK);
        // Case.Parser is the kind expected from the parser, not a parser itself; the local object
        // of that name is the one under test.
        EXPECT_EQ(Parser.GetNumFormat(), Case.Parser);
        TsNumFormatParams Params;
        Params.Sections = Parser.Sections();
        EXPECT_EQ(Params.GetNumFormat(), Case.Params);
    }
}

// The rebuilt string has the same sections but not always the same characters. Minutes come out as
// m, named colours in lower case, ampm as AM/PM, and the empty format as General. The locale
// behind a currency symbol and the width characters of _( and _) are gone, so _(0_) returns as 0.
// Fill characters, escapes and conditions stay.
TEST(NumFormatParser, RebuildsTheFormatString) {
    TFormatSettings Settings = EnglishSettings();
    struct TCase {
        const char* Format;
        const char* Rebuilt;
    };
    const TCase Cases[] = {
        {"", "General"},
        {"dd/mm/yyyy", "dd/mm/yyyy"},
        {"hh:nn", "hh:mm"},
        {"[h]:mm", "[h]:mm"},
        {"[RED]0", "[red]0"},
        {"[Color10]0", "[Color10]0"},
        {"\"km\" 0", "\"km\" 0"},
        {"#,##0.00;[Red]-#,##0.00", "#,##0.00;[red]-#,##0.00"},
        {"[$€-407] #,##0.00", "[$€] #,##0.00"},
        {"h:mm ampm", "h:mm AM/PM"},
        {"h:mm a/p", "h:mm a/p"},
        {"# ?/16", "# ?/16"},
        {"#,##0,,", "#,##0,,"},
        {"0.00E-00", "0.00E-00"},
        {"hh:mm:ss.000", "hh:mm:ss.000"},
        {"[<100]0;0.00", "[<100]0;0.00"},
        {"[<=-2.5]0;[<>0]0.0;0", "[<=-2.5]0;[<>0]0.0;0"},
        {"_(0_)", "0"},
        {"*-0", "*-0"},
        {"yyyy\\-mm", "yyyy\\-mm"},
        {"@", "@"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(std::string("[") + Case.Format + "]");
        TsNumFormatParser Parser(Case.Format, Settings);
        EXPECT_EQ(Parser.GetFormatString(), Case.Rebuilt);
        TsNumFormatParams Params;
        Params.Sections = Parser.Sections();
        // The string can be had from the sections alone, and both classes have to build the same
        // one.
        EXPECT_EQ(Params.GetNumFormatStr(), Case.Rebuilt);
    }
}

TEST(NumFormatParser, TestsOnParsedFormatsLookAtTheFirstSection) {
    TFormatSettings Settings = EnglishSettings();
    // The parser ends with the lambda, so the sections are handed to Result, which outlives it.
    auto Params = [&](const char* Format) {
        TsNumFormatParser Parser(Format, Settings);
        TsNumFormatParams Result;
        Result.Sections = Parser.Sections();
        return Result;
    };
    // The address of a temporary cannot be taken directly, so the cast turns it into something
    // that has one. The object lives until the call is over, which is long enough for this test;
    // the cases below need named variables only for repeated or clearer use.
    EXPECT_TRUE(IsTextFormatParams(&static_cast<const TsNumFormatParams&>(Params("@"))));
    TsNumFormatParams TwoText = Params("@;@");
    EXPECT_TRUE(IsTextFormatParams(&TwoText));
    TsNumFormatParams RedText = Params("[Red]@");
    // The colour makes the section nfCustom, and that is enough for it not to count as text,
    // although @ is still in it.
    EXPECT_FALSE(IsTextFormatParams(&RedText));
    TsNumFormatParams DateTime = Params("yyyy-mm-dd hh:mm");
    EXPECT_TRUE(IsDateTimeFormatParams(&DateTime));
    EXPECT_FALSE(IsTimeIntervalFormatParams(&DateTime));
    TsNumFormatParams Interval = Params("[h]:mm");
    EXPECT_TRUE(IsDateTimeFormatParams(&Interval));
    EXPECT_TRUE(IsTimeIntervalFormatParams(&Interval));
    TsNumFormatParams NumberThenDate = Params("0;dd/mm/yyyy");
    // The first section is a plain number, and the date behind it is not looked at.
    EXPECT_FALSE(IsDateTimeFormatParams(&NumberThenDate));
    // A null pointer is a permitted argument and gives false in all three functions, so callers
    // need no check of their own.
    EXPECT_FALSE(IsDateTimeFormatParams(nullptr));
    EXPECT_FALSE(IsTimeIntervalFormatParams(nullptr));
    EXPECT_FALSE(IsTextFormatParams(nullptr));
}

TEST(NumFormatParser, QuotedRegisteredSymbolsAreCurrency) {
    TFormatSettings Settings = EnglishSettings();
    EXPECT_TRUE(IsCurrencySymbolRegistered("usd"));
    EXPECT_TRUE(IsCurrencySymbolRegistered("$"));
    // Has to come before the symbol is added further down, since the list keeps it from then on.
    EXPECT_FALSE(IsCurrencySymbolRegistered("Kestrel"));
    // Taken before the two calls that must change nothing: a symbol already in the list and an
    // empty one are both ignored, so the size stays the same.
    size_t Count = CurrencySymbolList().size();
    AddCurrencySymbol("$");
    AddCurrencySymbol("");
    EXPECT_EQ(CurrencySymbolList().size(), Count);
    AddCurrencySymbol("Kestrel");
    // Lookup ignores case, while the list keeps the spelling it was given, as the next line shows.
    EXPECT_TRUE(IsCurrencySymbolRegistered("KESTREL"));
    EXPECT_EQ(CurrencySymbolList().back(), "Kestrel");

    TsNumFormatParser Quoted("\"kestrel\" 0", Settings);
    // The quoted text becomes a currency only through the symbol list. Written in lower case here,
    // it still matches the entry added as Kestrel, and the section is then classed as nfCurrency.
    EXPECT_EQ(Quoted.GetSection(0).Elements[0].Token, fekCurrency);
    EXPECT_EQ(Quoted.GetSection(0).NumFormat, nfCurrency);
    // Without a currency string in the settings a quoted symbol stays a literal.
    TFormatSettings NoCurrency = Settings;
    // The symbol $ is still registered; only the empty currency string in the settings turns the
    // recognition off.
    NoCurrency.CurrencyString.clear();
    TsNumFormatParser Plain("\"$\"0", NoCurrency);
    EXPECT_EQ(Plain.GetSection(0).Elements[0].Token, fekLiteral);
}

// AddFormat returns the index of an equal entry if there is one and otherwise that of a new entry.
// The indexes are positions, so they hold only until something before them is deleted.
TEST(NumFormatList, KeepsEachFormatOnce) {
    TFormatSettings Settings = EnglishSettings();
    TsNumFormatList List(Settings);
    int32_t First = List.AddFormat("0.00");
    EXPECT_EQ(List.AddFormat("0.00"), First);
    int32_t Second = List.AddFormat("0.0");
    EXPECT_NE(Second, First);
    EXPECT_EQ(List.Count(), 2);
    // Different strings that parse the same are one format.
    EXPECT_EQ(List.AddFormat("hh:nn"), List.AddFormat("hh:mm"));
    EXPECT_NE(List.AddFormat("[Red]0"), List.AddFormat("[Blue]0"));
    EXPECT_NE(List.AddFormat("\"a\"0"), List.AddFormat("\"b\"0"));
    // These two differ in nothing but FloatValue, so the comparison has to include that field.
    EXPECT_NE(List.AddFormat("[<100]0"), List.AddFormat("[<200]0"));
    // A format not understood enters as General, not with the sections read so far (which
    // would show a value as nothing).
    int32_t Broken = List.AddFormat("0.00;\"abc");
    ASSERT_NE(List.GetItem(Broken), nullptr);
    EXPECT_EQ(Broken, List.AddFormat("General"));
    EXPECT_EQ(List.AddFormat("[Foo]0"), List.AddFormat("General"));
    // Indexes just outside either end give a null pointer and no exception, so the result has to
    // be checked before use.
    EXPECT_EQ(List.GetItem(-1), nullptr);
    EXPECT_EQ(List.GetItem(List.Count()), nullptr);
    TsNumFormatParser Parser("0.0", Settings);
    // Finds by content: these sections come from a separate parser and still lead to the entry
    // added as 0.0. They do not belong to the list, so they serve again after Delete and Clear.
    EXPECT_EQ(List.Find(Parser.Sections()), Second);
    List.Delete(First);
    // Deleting an entry moves the later ones down by one, so the index kept in Second is now out
    // of date.
    EXPECT_EQ(List.Find(Parser.Sections()), Second - 1);
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Find(Parser.Sections()), -1);
}

} // namespace
