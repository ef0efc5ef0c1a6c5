// Guards the number-text kinds: which kind a text is and the plain number text it converts to,
// under both decimal-separator settings.
#include "tables/UNumberFormatParser.h"

#include "tables/UDBImportSettings.h"
#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"

#include <gtest/gtest.h>

namespace {

using enum TNumberFormat;

// One row of a table: the text, the kind it must be recognised as, and the text it converts to for
// the database and for another destination. The two results differ when the locale's separator is
// a comma, because the database gets the locale's separator and a file gets a point.
struct TNumberCase {
    const char* Text;
    TNumberFormat Kind;
    const char* ForDB;
    const char* ForOthers;
};

// A parser made the ordinary way: configured separator from the import settings, the locale's
// from the process format settings.
class NumberTexts : public ::testing::Test {
protected:
    // Builds one parser under the given pair of separators, then sends each text through
    // GetNumberFormat and hands the kind found there to ConvertNumber. A wrongly recognised kind
    // can therefore show up as a wrong conversion too.
    void Check(char Configured, char Locale, std::initializer_list<TNumberCase> Cases) {
        FormatSettings Settings = FormatSettings::Defaults();
        Settings.DecimalSeparator = Locale;
        // Stays alive to the end of the method, so the conversions below run under the same locale
        // separator as the constructor.
        ScopedFormatSettings Pinned(Settings);
        // The configured separator is a static shared by the whole process. It is put back as soon
        // as the parser exists, so the cases below pass only if the parser took its value at
        // construction.
        char Saved = TDBImportSettings::DecimalSeparator;
        TDBImportSettings::DecimalSeparator = Configured;
        TNumberFormatParser Parser;
        TDBImportSettings::DecimalSeparator = Saved;
        for (const TNumberCase& Case : Cases) {
            // The brackets make blank texts and outer spaces visible in a failure message.
            SCOPED_TRACE(std::string("configured ") + Configured + " locale " + Locale + ": [" +
                         Case.Text + "]");
            TNumberFormat Kind = Parser.GetNumberFormat(Case.Text);
            // The kinds are compared by name, so that a failure prints names instead of enum
            // numbers.
            EXPECT_EQ(NumberFormatName(Kind), NumberFormatName(Case.Kind));
            EXPECT_EQ(Parser.ConvertNumber(Case.Text, Kind, "DB"), Case.ForDB);
            EXPECT_EQ(Parser.ConvertNumber(Case.Text, Kind, "File"), Case.ForOthers);
        }
    }
};

} // namespace

// With a point as decimal separator, a comma is judged by the digits around it. In "1,234" three
// digits follow, so it groups thousands and is dropped; in "1,5" they do not, and in "0,123" a
// group cannot follow a lone zero, so both are decimal commas. A trailing minus also selects
// nfNetherlands and moves to the front.
TEST_F(NumberTexts, BothSeparatorsPoint) {
    // Hexadecimal needs capital letters: "1A" is 1*16+10 = 26, while "1a" stays as it is. The
    // three long values cross from fifteen to sixteen decimal digits and end at the largest
    // unsigned 64-bit number, so digits lost to rounding would show. A dollar amount loses its
    // sign but keeps its thousands commas, unlike a normal number.
    Check('.', '.',
          {
              {"1,5", nfNetherlands, "1.5", "1.5"},
              {"0,123", nfNetherlands, "0.123", "0.123"},
              {"1,234", nfNormal, "1234", "1234"},
              {"2,468,013", nfNormal, "2468013", "2468013"},
              {"1.234,56-", nfNetherlands, "-1234.56", "-1234.56"},
              {"12-", nfNetherlands, "-12", "-12"},
              {"1,", nfNormal, "1", "1"},
              {" Yes ", nfBoolean, "1", "1"},
              {"N", nfBoolean, "0", "0"},
              {"TRUE", nfBoolean, "1", "1"},
              {"false", nfBoolean, "0", "0"},
              {"\xE6\x98\xAF", nfBoolean, "1", "1"},
              {"\xE5\x90\xA6", nfBoolean, "0", "0"},
              {"1A", nfHex, "26", "26"},
              // An exponent form explains the letter: no proof of hexadecimal digits.
              {"1E5", nfNormal, "1E5", "1E5"},
              {"1E", nfHex, "30", "30"},
              {"38D7EA4C67FFF", nfHex, "999999999999999", "999999999999999"},
              {"38D7EA4C68000", nfHex, "1000000000000000", "1000000000000000"},
              {"FFFFFFFFFFFFFFFF", nfHex, "18446744073709551615", "18446744073709551615"},
              {"1a", nfNormal, "1a", "1a"},
              {"12", nfNormal, "12", "12"},
              {"-3.25", nfNormal, "-3.25", "-3.25"},
              {"$1,234.50", nfDollar, "1,234.50", "1,234.50"},
              {"1,234.5", nfNormal, "1234.5", "1234.5"},
              {"US$12", nfDollar, "12", "12"},
              {"NumberInt(5)", nfNumberInt, "5", "5"},
              {" NumberInt(5) ", nfNumberInt, "5", "5"},
              {"NumberLong(987)", nfNumberLong, "987", "987"},
              {"", nfUndefined, "", ""},
              {"   ", nfUndefined, "", ""},
              {"'3.5'", nfNormal, "3.5", "3.5"},
              {"\"4.5\"", nfNormal, "4.5", "4.5"},
          });
}

// Words and hexadecimal texts get no kind of their own here: "yes" and "1A" come back unchanged
// because they hold no separator to exchange. A blank text is still nfUndefined, so blankness is
// decided before the separators.
TEST_F(NumberTexts, ConfiguredCommaLocalePoint) {
    // The decimal-comma test answers from the separators alone, so it claims every non-blank text.
    Check(',', '.',
          {
              {"98.765,4", nfNetherlands, "98765.4", "98765.4"},
              {"1,5", nfNetherlands, "1.5", "1.5"},
              {"yes", nfNetherlands, "yes", "yes"},
              {"1A", nfNetherlands, "1A", "1A"},
              {"   ", nfUndefined, "", ""},
          });
}

// Here a comma is taken as a thousands mark whatever follows it, so "1,5" becomes 15, where two
// point separators give 1.5. The trailing minus of "12.5-" is not moved either; the database text
// only exchanges the point for the locale's comma.
TEST_F(NumberTexts, ConfiguredPointLocaleComma) {
    Check('.', ',',
          {
              {"1,234.5", nfNormal, "1234,5", "1234.5"},
              {"1,5", nfNormal, "15", "15"},
              {"12.5-", nfNormal, "12,5-", "12.5-"},
              {" Yes ", nfBoolean, "1", "1"},
              {"1A", nfHex, "26", "26"},
          });
}

// The database text of an nfNetherlands number is left whole, grouping and trailing minus
// included, because the locale already reads it. The file text is rewritten: "1.234,56-" becomes
// -1234.56. Without a comma, "1.5" stays a normal number.
TEST_F(NumberTexts, BothSeparatorsComma) {
    Check(',', ',',
          {
              {"1,234", nfNetherlands, "1,234", "1.234"},
              {"1,5", nfNetherlands, "1,5", "1.5"},
              {"1.234,56-", nfNetherlands, "1.234,56-", "-1234.56"},
              {"1.5", nfNormal, "1.5", "1.5"},
          });
}

// IsHexText wants capital digits with at least one letter and tolerates neither a sign nor a
// space, so a decimal number is not mistaken for hexadecimal.
TEST(NumberFormatParser, HexTextRules) {
    EXPECT_TRUE(IsHexText("1A"));
    EXPECT_TRUE(IsHexText("ABCDEF"));
    EXPECT_FALSE(IsHexText("1a"));
    EXPECT_FALSE(IsHexText("12"));
    EXPECT_FALSE(IsHexText(""));
    EXPECT_FALSE(IsHexText("-1A"));
    EXPECT_FALSE(IsHexText(" 1A"));
    TNumberFormatParser Parser('.', '.');
    // One F digit more than the largest 64-bit value: it must raise an error instead of wrapping
    // round.
    EXPECT_THROW((void)Parser.HexToNumber("1FFFFFFFFFFFFFFFF"), EKestrova);
    // Passing nfHex by hand skips the recognition, so the bad letter reaches the hexadecimal
    // conversion itself.
    try {
        (void)Parser.ConvertNumber("G1", nfHex, "DB");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "'G1' is not a valid hexadecimal number");
    }
}

// IsWrittenAs is stricter than GetNumberFormat: "1," is recognised as normal but does not fit that
// layout. A single group such as "1.234" is refused for nfNetherlands because it also reads as a
// decimal point, while "1.234.567" can only be grouping. Lower-case "1f" fits a hexadecimal column
// although IsHexText denies it.
TEST(NumberFormatParser, ValuesFitTheLayoutOfTheirColumnOrAreNotWrittenInIt) {
    TNumberFormatParser Parser('.', '.');
    struct TFit {
        const char* Text;
        TNumberFormat Kind;
        bool Fits;
    };
    for (const TFit& Case : std::initializer_list<TFit>{
             {"1,234", nfNormal, true},
             {"2,468,013.25", nfNormal, true},
             {"0,123", nfNormal, false},
             {"-1,5", nfNormal, false},
             {"1,2345", nfNormal, false},
             {"1,", nfNormal, false},
             {"1E5", nfNormal, true},
             {"1,5", nfNetherlands, true},
             {"1.234,56-", nfNetherlands, true},
             {"1.234.567", nfNetherlands, true},
             {"7", nfNetherlands, true},
             {"7.5", nfNetherlands, false},
             {"1.234", nfNetherlands, false},
             {"1.23,4", nfNetherlands, false},
             {"-1,5-", nfNetherlands, false},
             {"no", nfBoolean, true},
             {"5", nfBoolean, false},
             // Digits alone, or an exponent, read as decimal numbers as well: never hexadecimal.
             {"10", nfHex, false},
             {"1e2", nfHex, false},
             {"1E5", nfHex, false},
             {"1F", nfHex, true},
             {"1f", nfHex, true},
             {"12.5", nfHex, false},
             {"$1,234.50", nfDollar, true},
             {"$1,5", nfDollar, false},
             {"7", nfDollar, false},
             {"NumberInt(5)", nfNumberInt, true},
             {"NumberInt(5.5)", nfNumberInt, false},
         }) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(Parser.IsWrittenAs(Case.Text, Case.Kind), Case.Fits);
    }
}

// Parentheses stand for the minus sign, so a second sign inside or outside them is an error, as
// are a missing bracket, empty brackets, and text or a second pair beside them. Grouping commas
// survive, and a text without parentheses is returned as it is.
TEST(NumberFormatParser, OnlyANegativeAmountStandsInParentheses) {
    EXPECT_EQ(NumberInParentheses("(5)"), "-5");
    EXPECT_EQ(NumberInParentheses(" (1,234.50) "), "-1,234.50");
    EXPECT_EQ(NumberInParentheses("NumberLong(42)"), "42");
    EXPECT_EQ(NumberInParentheses("12"), "12");
    for (const char* Text : {"-(5)", "(5", "5)", "(-5)", "()", "(5)(6)", "x(5)"})
        EXPECT_THROW((void)NumberInParentheses(Text), EKestrova) << Text;
}

// The opening part decides: "NumberInt 5" has no bracket and is left alone, while "NumberLong(7"
// gives 7 even though its closing bracket is missing.
TEST(NumberFormatParser, WrappersWithoutTheirOpenerStayUnchanged) {
    TNumberFormatParser Parser('.', '.');
    EXPECT_EQ(Parser.NumberIntToNumber("NumberInt 5"), "NumberInt 5");
    EXPECT_EQ(Parser.NumberLongToNumber("NumberLong(7"), "7");
    EXPECT_EQ(Parser.DollarToNumber("12"), "12");
    EXPECT_EQ(Parser.GetNumberFormat("NumberLong(1)"), nfNumberLong);
}
