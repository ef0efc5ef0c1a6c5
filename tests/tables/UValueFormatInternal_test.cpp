// Guards the text helpers of the value-format modules: character counts that never split a UTF-8
// character, quoting and splitting.
#include "tables/UValueFormatInternal.h"

#include "tables/UDateFormatParser.h"

#include <gtest/gtest.h>

using namespace ValueFormatInternal;

TEST(ValueFormatText, CharacterPositionsNeverSplitUtf8Characters) {
    // Thirteen characters in sixteen bytes, as ä takes two and € three, so a helper counting bytes
    // would fail the checks below.
    const std::string Text = "04 M\xC3\xA4r 2021 \xE2\x82\xAC"; // "04 Mär 2021 €"
    EXPECT_EQ(Utf8Length(Text), 13u);
    // Positions start at 1: character 4 is M, and three characters from there span four bytes.
    EXPECT_EQ(Utf8Copy(Text, 4, 3), "M\xC3\xA4r");
    EXPECT_EQ(Utf8Copy(Text, 5, 1), "\xC3\xA4");
    EXPECT_EQ(Utf8Left(Text, 5), "04 M\xC3\xA4");
    EXPECT_EQ(Utf8Right(Text, 1), "\xE2\x82\xAC");
    EXPECT_EQ(Utf8DropRight(Text, 1), "04 M\xC3\xA4r 2021 ");
    // A count past the end is cut to what is left, here characters 12 and 13; a start past the end
    // gives an empty string.
    EXPECT_EQ(Utf8Copy(Text, 12, 99), " \xE2\x82\xAC");
    EXPECT_EQ(Utf8Copy(Text, 40, 2), "");
    EXPECT_EQ(Utf8DropRight("ab", 5), "");
}

TEST(ValueFormatText, SevenDigitFractionCutDropsAWholeCharacter) {
    std::unique_ptr<TDateFormatParser> Oracle = CreateDateFormatParser("Oracle");
    // The fraction has seven characters, 123456 and €; the seventh goes with all three of its
    // bytes.
    EXPECT_EQ(Oracle->NormalizeDateText("2021-03-04 05:06:07.123456\xE2\x82\xAC",
                                        "yyyy-mm-dd hh24:mi:ss.fffffff"),
              "2021-03-04 05:06:07.123456");
    // Byte seven of this fraction is the second half of the first ä, so a cut by bytes would leave
    // a broken character. The zone after the fraction must survive.
    EXPECT_EQ(Oracle->NormalizeDateText("2021-03-04 05:06:07.12345\xC3\xA4\xC3\xA4 +02:00",
                                        "yyyy-mm-dd hh24:mi:ss.fffffff TZR"),
              "2021-03-04 05:06:07.12345\xC3\xA4 +02:00");
}

TEST(ValueFormatText, DequotingAndSplitting) {
    struct TCase {
        const char* Text;
        char Quote;
        const char* Expected;
    };
    // A doubled quote becomes one and text after the closing quote is dropped, but without an
    // opening or closing quote the text stays as it is.
    const TCase Cases[] = {
        {"\"abc\"", '"', "abc"},   {"\"a\"\"b\"", '"', "a\"b"}, {"\"abc\"tail", '"', "abc"},
        {"\"abc", '"', "\"abc"},   {"abc", '"', "abc"},         {"''", '\'', ""},
        {"'it''s'", '\'', "it's"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(Dequoted(Case.Text, Case.Quote), Case.Expected);
    }
    // Adjacent separators keep the empty piece between them.
    EXPECT_EQ(SplitAny("04..2021", "."), (std::vector<std::string>{"04", "", "2021"}));
    EXPECT_EQ(TrimControls("\t \x01 x y\r\n"), "x y");
    EXPECT_EQ(ReplaceFirst("a_b_c", "_", "-"), "a-b_c");
    EXPECT_EQ(ReplaceAll("a_b_c", "_", ""), "abc");
    EXPECT_EQ(ReplaceAll("Mar mar", "MAR", "x"), "Mar mar");
    // Without case, the untouched parts keep their bytes (UTF-8 included) and their case.
    EXPECT_EQ(ReplaceAll("Mar M\xC3\xA4r mAR", "MAR", "x", true), "x M\xC3\xA4r x");
    // An empty search text matches nothing, so the text comes back unchanged.
    EXPECT_EQ(ReplaceAll("abc", "", "x", true), "abc");
}
