// Guards Regex: byte-mode PCRE2 matching, case rules, empty-match stepping, groups, the compile
// cache and errors.
#include "platform/regex/Regex.h"

#include <gtest/gtest.h>

// Patterns are compiled through Regex::Compile and run on short texts whose matches can be counted
// by hand. This helper gathers the text of each match in order, which lets the stepping tests
// compare whole lists. Other tests look at one RegexMatch, its groups and byte offsets, or watch
// CompileCount to see whether a pattern was compiled again.
static std::vector<std::string> MatchTexts(const std::string& Pattern, const std::string& Text) {
    std::vector<std::string> Texts;
    for (const RegexMatch& Match : Regex::Compile(Pattern).AllMatches(Text))
        Texts.push_back(Match.Text());
    return Texts;
}

TEST(Regex, SearchesUnanchoredAndCaseSensitiveUnlessAsked) {
    struct Case {
        const char* Pattern;
        const char* Text;
        bool Expected;
    };
    const Case Cases[] = {
        {"b+", "aabbcc", true},
        {"^b", "abc", false},
        {"ABC", "abc", false},
        {"(?i)ABC", "xabcx", true},
        {"\\d{4}-\\d\\d", "on 2024-05-01", true},
        {"x*", "", true},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Pattern);
        EXPECT_EQ(Regex::Compile(Item.Pattern).IsMatch(Item.Text), Item.Expected);
    }
    EXPECT_TRUE(Regex::Compile("ABC", /*CaseInsensitive=*/true).IsMatch("abc"));
}

TEST(Regex, WorksOnBytesNotCharacters) {
    // "é" is two bytes in UTF-8: "." takes one byte and offsets count bytes.
    RegexMatch Match;
    ASSERT_TRUE(Regex::Compile("caf(.)").FirstMatch("un caf\xC3\xA9", Match));
    EXPECT_EQ(Match.Groups[1].Text, "\xC3");
    EXPECT_EQ(Match.Offset(), 3u);
    // The two bytes of "ï" are no word characters in byte mode, so they split the word in two.
    EXPECT_EQ(MatchTexts("\\w+", "na\xC3\xAFve"), (std::vector<std::string>{"na", "ve"}));
    // Invalid UTF-8 is just bytes.
    EXPECT_TRUE(Regex::Compile("\\xff").IsMatch("a\xff"));
}

TEST(Regex, AllMatchesStepOverEmptyMatchesByOneByte) {
    EXPECT_EQ(MatchTexts("\\d+", "a1b22c333"), (std::vector<std::string>{"1", "22", "333"}));
    // An empty match at 0, before the "b", then "aaa" from 1 to 4, then an empty match at the end
    // of the text.
    EXPECT_EQ(MatchTexts("a*", "baaa"), (std::vector<std::string>{"", "aaa", ""}));
    EXPECT_EQ(MatchTexts("x*", "ab"), (std::vector<std::string>{"", "", ""}));
    // The matches lie before each "b", at 1 and 3, and take no bytes. A search resumed at the same
    // place would find the first one for ever.
    EXPECT_EQ(MatchTexts("(?=b)", "abab").size(), 2u);
    EXPECT_TRUE(MatchTexts("z", "abc").empty());
}

TEST(Regex, GroupsReportUnsetGroupsAndOffsets) {
    RegexMatch Match;
    ASSERT_TRUE(Regex::Compile("(\\d+)-(x)?(\\d+)").FirstMatch("id 12-34", Match));
    // Group 0 is the whole match, so three pairs of parentheses give four entries. The unset group
    // keeps its place, and "34" stays at index 3.
    ASSERT_EQ(Match.Groups.size(), 4u);
    EXPECT_EQ(Match.Text(), "12-34");
    EXPECT_EQ(Match.Groups[1].Text, "12");
    EXPECT_FALSE(Match.Groups[2].Matched);
    EXPECT_EQ(Match.Groups[2].Text, "");
    EXPECT_EQ(Match.Groups[3].Offset, 6u);
    EXPECT_EQ(Match.End(), 8u);

    ASSERT_TRUE(Regex::Compile("\\d+").FirstMatch("1 22", Match, 1));
    EXPECT_EQ(Match.Text(), "22");
    // A start past the end of the text is no match rather than an error, and it empties the groups
    // left in Match by the search before.
    EXPECT_FALSE(Regex::Compile("\\d+").FirstMatch("1 22", Match, 99));
    EXPECT_TRUE(Match.Groups.empty());
}

TEST(Regex, CompilesEachPatternOnce) {
    const std::string Pattern = "cache-check-(\\w+)";
    // Other tests in the process raise the count as well, so only differences from this value are
    // checked. The pattern must be one that no other test compiles.
    const size_t Before = Regex::CompileCount();
    Regex First = Regex::Compile(Pattern);
    EXPECT_EQ(Regex::CompileCount(), Before + 1);
    for (int Round = 0; Round < 5; ++Round)
        EXPECT_TRUE(Regex::Compile(Pattern).IsMatch("cache-check-x"));
    EXPECT_EQ(Regex::CompileCount(), Before + 1);
    // The flag is part of the key.
    Regex::Compile(Pattern, /*CaseInsensitive=*/true);
    EXPECT_EQ(Regex::CompileCount(), Before + 2);
    EXPECT_EQ(First.GroupCount(), 1u);
}

TEST(Regex, InvalidPatternThrowsEngineMessage) {
    try {
        Regex::Compile("(abc");
        FAIL() << "no exception";
    } catch (const ERegexError& Error) {
        EXPECT_STREQ(Error.what(), "missing closing parenthesis");
        EXPECT_EQ(Error.Pattern, "(abc");
        // The offset is the pattern's length: the parenthesis is found missing only at the end.
        EXPECT_EQ(Error.Offset, 4u);
    }
    // Code that catches only the general EKestrova gets pattern errors too.
    EXPECT_THROW(Regex::Compile("a{2,1}"), EKestrova);
    // A failed pattern is not cached: it fails again.
    EXPECT_THROW(Regex::Compile("(abc"), ERegexError);
}
