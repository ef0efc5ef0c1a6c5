// Guards the shared text routines: splitting, dequoting, cutting, hex, delimiter guessing and regex
// helpers.
#include "support/UStrUtils.h"

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"

#include <gtest/gtest.h>

using Items = std::vector<std::string>;

TEST(UStrUtils, SplitStringTrimsTheWholeTextButNotThePieces) {
    struct Case {
        std::string Text;
        std::string Delimiter;
        Items Expected;
    };
    // Only the ends of the whole text are trimmed: " a|b| " becomes "a|b|" and then a, b and an
    // empty piece, while "a | b" keeps its inner blanks. An empty text gives one empty piece and
    // not an empty list. An empty delimiter gives the trimmed text as a single piece.
    const Case Cases[] = {
        {" a|b| ", "|", {"a", "b", ""}},
        {"", "|", {""}},
        {"a", "|", {"a"}},
        {"\t a | b \r\n", "|", {"a ", " b"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"  x y  ", "", {"x y"}},
        {"||", "|", {"", "", ""}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE("[" + Item.Text + "] by [" + Item.Delimiter + "]");
        // The old item shows that the list is emptied before it is filled.
        Items List = {"stale"};
        SplitString(Item.Text, Item.Delimiter, List);
        EXPECT_EQ(List, Item.Expected);
    }
}

TEST(UStrUtils, DequoteStr) {
    struct Case {
        std::string Text;
        char Quote;
        std::string Expected;
    };
    // A missing quote at either end is tolerated. Inside a quoted text a doubled quote stands for
    // one, and a single one ends the text, so what follows is lost: "ab"cd gives ab. Five quotes
    // in a row give an empty text, a case worth keeping in mind when changing how pairs are read.
    const Case Cases[] = {
        {"\"\"", '"', ""},       {"\"abc\"", '"', "abc"}, {"\"abc", '"', "abc"},
        {"abc\"", '"', "abc"},   {"abc", '"', "abc"},     {"\"a\"\"b\"", '"', "a\"b"},
        {"\"ab\"cd", '"', "ab"}, {"\"\"\"\"\"", '"', ""}, {"'it''s'", '\'', "it's"},
        {"''", '\'', ""},        {"", '"', ""},           {"\"", '"', ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(DequoteStr(Item.Text, Item.Quote), Item.Expected);
    }
}

TEST(UStrUtils, SearchingRoutines) {
    // Matches do not overlap: "aaaaa" holds "aa" at 0 and 2, which makes 2 and not 4. The sought
    // text comes first here and in LastCharPos, but second in StrContains.
    EXPECT_EQ(CountSubStr("aa", "aaaaa"), 2);
    EXPECT_EQ(CountSubStr("", "abc"), 0);
    EXPECT_EQ(CountSubStr("x", ""), 0);
    // Positions count from zero, and -1 means not found.
    EXPECT_EQ(LastCharPos('/', "a/b/c"), 4);
    EXPECT_EQ(LastCharPos('/', "abc"), -1);
    EXPECT_EQ(LastCharPos('/', ""), -1);
    EXPECT_TRUE(StrContains("abc", "bc"));
    // An empty search text is not contained in anything, unlike with std::string::find, which
    // would report it at 0.
    EXPECT_FALSE(StrContains("abc", ""));
    EXPECT_FALSE(StrContains("abc", "x"));
}

TEST(UStrUtils, CuttingAroundSeparators) {
    struct Case {
        std::string Got;
        std::string Expected;
    };
    // When a separator is missing the result is empty, so callers cannot tell "key" from "key=" by
    // it. GetStrAfter cuts at the first separator, GetStrAfterLastChar at the last. GetStrBetween
    // looks for the end mark behind the start mark, so "x>a<y" gives nothing.
    const Case Cases[] = {
        {GetStrAfterLastChar("a.b.c", '.'), "c"},
        {GetStrAfterLastChar("abc", '.'), ""},
        {GetStrAfterLastChar("abc.", '.'), ""},
        {GetStrAfter("key=val=x", "="), "val=x"},
        {GetStrAfter("key", "="), ""},
        {GetStrBefore("key=val", "="), "key"},
        {GetStrBefore("=val", "="), ""},
        {GetStrBefore("key", "="), ""},
        {GetStrBetween("x<a>y", "<", ">"), "a"},
        {GetStrBetween("x<ay", "<", ">"), ""},
        {GetStrBetween("x>a<y", "<", ">"), ""},
        {GetStrBetween("xay", "<", ">"), ""},
        {GetStrBetween("[[ab]]", "[[", "]]"), "ab"},
    };
    for (size_t Index = 0; Index < std::size(Cases); ++Index) {
        SCOPED_TRACE(Index);
        EXPECT_EQ(Cases[Index].Got, Cases[Index].Expected);
    }
}

TEST(UStrUtils, LengthRoutinesCountBytes) {
    EXPECT_EQ(PadLeftStr("7", 3, '0'), "007");
    // Padding does not shorten a text that is already longer than the width.
    EXPECT_EQ(PadLeftStr("1234", 3, '0'), "1234");
    EXPECT_EQ(GetRightStr("abcdef", 2), "ef");
    EXPECT_EQ(GetRightStr("abc", 5), "abc");
    EXPECT_EQ(GetRightStr("abc", 0), "");
    // A negative count is treated like zero, and one beyond the length takes the whole text.
    EXPECT_EQ(GetRightStr("abc", -1), "");
    EXPECT_EQ(CutRightStr("abcdef", 2), "abcd");
    EXPECT_EQ(CutRightStr("abc", 3), "");
    EXPECT_EQ(CutRightStr("abc", 9), "");
    // One character is removed, not the whole run of slashes.
    EXPECT_EQ(TrimRightChar("path//", '/'), "path/");
    EXPECT_EQ(TrimRightChar("path", '/'), "path");
    EXPECT_EQ(TrimRightChar("", '/'), "");
    // "é" is two bytes.
    EXPECT_EQ(GetRightStr("caf\xC3\xA9", 2), "\xC3\xA9");
    // The width is counted in bytes: the letter takes two of the three, so one blank is added
    // although two would line up on screen.
    EXPECT_EQ(PadLeftStr("\xC3\xA9", 3, ' '), " \xC3\xA9");

    // Ten bytes exceed the limit of 5, so the first 2 and the last 3 remain around the dots. A
    // text of exactly 5 bytes stays whole.
    EXPECT_EQ(AbbreviateStr("0123456789", 5, 2, 3), "01   ......   789");
    EXPECT_EQ(AbbreviateStr("01234", 5, 2, 3), "01234");
    // Head and tail may overlap: 2 to 7 appear twice, and the result of 28 bytes is longer than
    // the input.
    EXPECT_EQ(AbbreviateStr("0123456789", 1, 8, 8), "01234567   ......   23456789");

    std::string Text = "a\r\nb\nc\rd";
    // Changes Text in place, byte for byte: CR LF becomes two blanks, so the length stays the
    // same.
    ReplaceLineBreaksWithSpace(Text);
    EXPECT_EQ(Text, "a  b c d");
}

TEST(UStrUtils, Utf8RoutinesNeverCutACharacter) {
    // "é" and "ü" take two bytes, "€" three.
    struct Case {
        std::string Text;
        int64_t Chars;
        int64_t Take;
        std::string Head;
    };
    // Chars and Take count characters, not bytes: two characters of "a", the euro sign and "b" are
    // four bytes. The literal is split before the b because b is a hex digit and would be read as
    // part of the escape.
    const Case Cases[] = {
        {"", 0, 3, ""},
        {"abc", 3, 0, ""},
        {"abc", 3, 2, "ab"},
        {"abc", 3, 9, "abc"},
        {"\xC3\xA9t\xC3\xA9", 3, 1, "\xC3\xA9"},
        {"a\xE2\x82\xAC"
         "b",
         3, 2, "a\xE2\x82\xAC"},
        {"\xC3\xBC\xC3\xBC", 2, 2, "\xC3\xBC\xC3\xBC"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE("[" + Item.Text + "] take " + std::to_string(Item.Take));
        EXPECT_EQ(Utf8CharCount(Item.Text), Item.Chars);
        EXPECT_EQ(Utf8FirstChars(Item.Text, Item.Take), Item.Head);
    }
}

TEST(UStrUtils, StrToHexIsUpperCaseTwoDigitsPerByte) {
    // The length is given explicitly because the first byte is zero, where a plain C string would
    // end.
    EXPECT_EQ(StrToHex(std::string_view("\x00\x0f\xa0\xff", 4)), "000FA0FF");
    EXPECT_EQ(StrToHex(std::string_view()), "");
    EXPECT_EQ(StrToHex(std::vector<uint8_t>{0xE0, 0x14}), "E014");
}

TEST(UStrUtils, GuessDelimiterPrefersDefaultThenFixedOrder) {
    struct Case {
        char Default;
        std::string Text;
        char Expected;
    };
    // The default wins if the text contains it, as with the tab in the second case. Otherwise a
    // fixed order decides and not the position: in "a;b,c" the comma beats the earlier semicolon.
    // With no candidate found, the default is returned.
    const Case Cases[] = {
        {'\t', "a;b,c", ','}, {'\t', "a\tb,c", '\t'}, {'|', "a;b*c", '*'},
        {'|', "a;b", ';'},    {'|', "abc", '|'},      {',', "a#b", '#'},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(GuessDelimiter(Item.Default, Item.Text), Item.Expected);
    }
}

TEST(UStrUtils, SystemDecimalSeparatorFollowsFormatSettings) {
    FormatSettings Settings = FormatSettings::Defaults();
    Settings.DecimalSeparator = ',';
    // Must be in place before the call, since the separator is read from the current settings.
    // That also makes the result independent of the machine's locale.
    ScopedFormatSettings Pinned(Settings);
    EXPECT_EQ(GetSystemDecimalSeparator(), ',');
}

TEST(UStrUtils, RegexRoutines) {
    EXPECT_TRUE(RegexTest("order 42", "\\d+"));
    // An empty text matches no pattern, not even one that accepts nothing.
    EXPECT_FALSE(RegexTest("", ".*"));
    EXPECT_FALSE(RegexTest("ABC", "abc"));
    EXPECT_TRUE(RegexTest("ABC", "(?i)abc"));

    EXPECT_EQ(RegexFirstMatch("a1b22", "\\d+"), "1");
    EXPECT_EQ(RegexFirstMatch("abc", "\\d+"), "");
    // An empty result can mean no match or an empty match, so it is no test for a match.
    EXPECT_EQ(RegexFirstMatch("", "x*"), "");

    Items List = {"stale"};
    RegexMatches("a1b22c333", "\\d+", List);
    EXPECT_EQ(List, (Items{"1", "22", "333"}));
    // The pattern matches the empty text at positions 0, 1 and 2. The search has to step forward
    // after each empty match, or it would stay at the same place forever.
    RegexMatches("ab", "x*", List);
    EXPECT_EQ(List, (Items{"", "", ""}));

    // The list gets the groups without the whole match. A group that took no part gives an empty
    // item, so the positions of the others stay fixed.
    RegexGroups("2024-05-01", "(\\d{4})-(\\d\\d)-(\\d\\d)(T)?", List);
    EXPECT_EQ(List, (Items{"2024", "05", "01", ""}));
    RegexGroups("none", "(\\d)", List);
    EXPECT_TRUE(List.empty());

    // A broken pattern reaches the caller as the project's own exception and not as "no match".
    EXPECT_THROW(RegexTest("text", "[a-"), EKestrova);
    EXPECT_THROW(RegexMatches("text", "(", List), EKestrova);
}

TEST(UStrUtils, IsEmail) {
    struct Case {
        const char* Text;
        bool Expected;
    };
    // The domain needs a dot, so user@localhost fails. An address anywhere in the text is enough,
    // as the last case shows, so a true result does not mean that the whole text is an address.
    const Case Cases[] = {
        {"someone@example.com", true},   {"first.last+tag@mail.example.co.uk", true},
        {"o'brien@example.ie", true},    {"no-at-sign.example.com", false},
        {"user@localhost", false},       {"", false},
        {"Contact: a@b.cd today", true},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(IsEmail(Item.Text), Item.Expected);
    }
}
