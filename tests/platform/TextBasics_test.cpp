// The text basics every layer shares: which bytes each trim removes, ASCII-only letter case and
// UTF-8 character counts.
#include "platform/text/TextBasics.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TextBasics, EachTrimRemovesItsOwnSetOfBytes) {
    struct Case {
        std::string Text;
        std::string Controls;   // bytes up to ' '
        std::string Whitespace; // " \t\n\v\f\r"
        std::string Blanks;     // " \t\r\n"
    };
    const Case Cases[] = {
        {"", "", "", ""},
        {"   ", "", "", ""},
        {" a b ", "a b", "a b", "a b"},
        {"\t\r\nx\r\n", "x", "x", "x"},
        {"\v\fx\f\v", "x", "x", "\v\fx\f\v"},
        {std::string("\x01x\x1F", 3), "x", std::string("\x01x\x1F", 3),
         std::string("\x01x\x1F", 3)},
        {std::string("\0x\0", 3), "x", std::string("\0x\0", 3), std::string("\0x\0", 3)},
        // Bytes above the blank stay, UTF-8 and DEL included.
        {"\x7F\xC3\xA9 ", "\x7F\xC3\xA9", "\x7F\xC3\xA9", "\x7F\xC3\xA9"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE("[" + Item.Text + "]");
        EXPECT_EQ(TrimControls(Item.Text), Item.Controls);
        EXPECT_EQ(TrimControlsView(Item.Text), Item.Controls);
        EXPECT_EQ(TrimWhitespace(Item.Text), Item.Whitespace);
        EXPECT_EQ(TrimBlanksAndBreaks(Item.Text), Item.Blanks);
    }
}

TEST(TextBasics, RightTrimAndTrimOfChosenBytes) {
    EXPECT_EQ(TrimRightControls(" a \r\n\t"), " a");
    EXPECT_EQ(TrimRightControlsView(" \x01"), "");
    EXPECT_EQ(TrimCharsView("--a-b--", "-"), "a-b");
    EXPECT_EQ(TrimCharsView("----", "-"), "");
    EXPECT_EQ(TrimCharsView("\na\n", " \t"), "\na\n");
}

TEST(TextBasics, OnlyAsciiLettersChangeCase) {
    EXPECT_EQ(AsciiUpper("abc xyz_09 @[`{"), "ABC XYZ_09 @[`{");
    EXPECT_EQ(AsciiLower("ABC XYZ_09 @[`{"), "abc xyz_09 @[`{");
    // é (C3 A9) and É (C3 89), and the Latin-1 bytes of both, stay as they are.
    EXPECT_EQ(AsciiUpper("\xC3\xA9t\xE9"), "\xC3\xA9T\xE9");
    EXPECT_EQ(AsciiLower("\xC3\x89T\xC9"), "\xC3\x89t\xC9");
    EXPECT_TRUE(SameAsciiText("Scott.EMP", "SCOTT.emp"));
    EXPECT_FALSE(SameAsciiText("\xC3\xA9", "\xC3\x89"));
    EXPECT_FALSE(SameAsciiText("ab", "abc"));
}

TEST(TextBasics, Utf8CharCountCountsEveryByteThatStartsACharacter) {
    EXPECT_EQ(Utf8CharCount(""), 0u);
    EXPECT_EQ(Utf8CharCount("abc"), 3u);
    EXPECT_EQ(Utf8CharCount("\xC3\xA9t\xC3\xA9"), 3u);
    EXPECT_EQ(Utf8CharCount("a\xE2\x82\xAC"
                            "b"),
              3u);
    EXPECT_EQ(Utf8CharCount("\xF0\x9F\x98\x80"), 1u);
    // A stray continuation byte adds nothing; a stray lead byte is a character.
    EXPECT_EQ(Utf8CharCount("\x80\x80"
                            "a"),
              1u);
    EXPECT_EQ(Utf8CharCount("a\xC3"), 2u);
}

} // namespace

// Control bytes, C1 control characters and every byte that is no part of a well-formed UTF-8
// character are written as \xNN; characters of UTF-8 (two to four bytes) and printable ASCII stay
// as they are.
TEST(TextBasics, EscapeBytesForMessageShowsControlsAndBytesOfNoUtf8) {
    const std::pair<std::string, std::string> Cases[] = {
        {"plain Name", "plain Name"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"line\r\nbreak\t\x7F", "line\\x0D\\x0Abreak\\x09\\x7F"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\xFF\xFE", "\\xFF\\xFE"},
        {"cut \xC3", "cut \\xC3"},
        {"stray \x80 x", "stray \\x80 x"},
        {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
        {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
        {"past \xF4\x90\x80\x80", "past \\xF4\\x90\\x80\\x80"},
        {"latin1 \xE9t\xE9", "latin1 \\xE9t\\xE9"},
        // C1 controls (NEL, U+0085, in a name a server's message quotes) as their two bytes;
        // U+00A0 past them is a character.
        {"NAME\xC2\x85X \xC2\x80\xC2\x9F \xC2\xA0",
         "NAME\\xC2\\x85X \\xC2\\x80\\xC2\\x9F \xC2\xA0"},
        // Noncharacters (issue 105: a session value holding U+FFFE was logged raw): U+FFFE,
        // U+FFFF, U+FDD0, U+FDEF, U+1FFFE and U+10FFFF as their bytes; their neighbours U+FFFD,
        // U+FDCF, U+FDF0 and U+1FFFD are characters.
        {"a\xEF\xBF\xBE\xEF\xBF\xBF \xEF\xB7\x90\xEF\xB7\xAF \xF0\x9F\xBF\xBE \xF4\x8F\xBF\xBF",
         "a\\xEF\\xBF\\xBE\\xEF\\xBF\\xBF \\xEF\\xB7\\x90\\xEF\\xB7\\xAF \\xF0\\x9F\\xBF\\xBE "
         "\\xF4\\x8F\\xBF\\xBF"},
        {"\xEF\xBF\xBD \xEF\xB7\x8F \xEF\xB7\xB0 \xF0\x9F\xBF\xBD",
         "\xEF\xBF\xBD \xEF\xB7\x8F \xEF\xB7\xB0 \xF0\x9F\xBF\xBD"},
    };
    for (const auto& [Text, Shown] : Cases)
        EXPECT_EQ(EscapeBytesForMessage(Text), Shown) << Text;
}

// Counted sixteen bytes at a time and the rest one by one: every length around the blocks, the
// byte at every third place, and bytes above 0x7F, which compare as negative numbers.
TEST(TextBasics, CountByteCountsAtEveryPlaceAndLength) {
    for (const char Wanted : {'"', '\n', '\xFF'})
        for (size_t Length = 0; Length <= 40; ++Length) {
            std::string Text(Length, 'a');
            size_t Expected = 0;
            for (size_t At = 0; At < Length; At += 3) {
                Text[At] = Wanted;
                ++Expected;
            }
            // A neighbour byte that differs from the one counted by its lowest bit alone.
            if (Length > 1)
                Text[1] = static_cast<char>(Wanted ^ 1);
            EXPECT_EQ(CountByte(Text, Wanted), static_cast<int64_t>(Expected)) << Length;
        }
}

namespace {

TEST(TextBasics, AValueQuotedInAMessageIsCutToItsHeadAndSizeWhenLong) {
    EXPECT_EQ(QuotedValueForMessage("12 apples"), "'12 apples'");
    EXPECT_EQ(QuotedValueForMessage(std::string(200, 'a')), "'" + std::string(200, 'a') + "'");
    EXPECT_EQ(QuotedValueForMessage(std::string(201, 'a')),
              "'" + std::string(100, 'a') + "...' (201 bytes)");
    // A character cut by the head is left out whole.
    const std::string Cut = std::string(99, 'a') + "\xC3\xA9" + std::string(300, 'b');
    EXPECT_EQ(QuotedValueForMessage(Cut), "'" + std::string(99, 'a') + "...' (401 bytes)");
}

} // namespace
