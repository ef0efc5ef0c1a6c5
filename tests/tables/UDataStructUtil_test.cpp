// Guards the numbered-name rule and the list routines of table descriptions.
#include "tables/UDataStructUtil.h"

#include <gtest/gtest.h>

// Checks how a taken name gets its next number, and a handful of text-list helpers, by comparing
// literal inputs with literal results. The numbering cases split a name by MaxLength and Width:
// the counter, underscore included, owns the last Width places and the head owns the places before
// it. The tests share no state, so their order does not matter.
TEST(MakeNumberedName, EdgeTable) {
    const std::string Letters26 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    struct Case {
        std::string Name;
        int MaxLength;
        int Width;
        std::string Expected;
    };
    // With 30 and 4 the head is 26 characters. A tail of "_" plus digits counts up, so "_009"
    // gives "_010"; another tail is cut and "_001" follows the head. "CUSTOMER_001" ends inside
    // the head, so its own number is not counted up.
    const Case Cases[] = {
        {"CUSTOMER", 30, 4, "CUSTOMER_001"},
        {"ABC", 30, 4, "ABC_001"},
        {Letters26 + "_001", 30, 4, Letters26 + "_002"},
        {Letters26 + "_009", 30, 4, Letters26 + "_010"},
        {Letters26 + "_999", 30, 4, Letters26 + "_1000"}, // a longer counter is not cut
        {Letters26 + "abc_x1", 30, 4,
         Letters26 + "_001"}, // 29 chars ending "_x1": no number after "_"
        {Letters26 + "abcd", 30, 4, Letters26 + "_001"}, // the tail does not start with "_"
        {"CUSTOMER_001", 30, 4, "CUSTOMER_001_001"},     // a short taken name grows
        {"p_NAME_0", 30, 4, "p_NAME_0_001"},
        {"IDX", 10, 1, "IDX_1"},               // width 1: no padding
        {"ABCDEFGHIJ_7", 10, 2, "ABCDEFGH_1"}, // tail "IJ_7" does not start with "_"
        {"ABCDEFGH_7", 10, 2, "ABCDEFGH_8"},
    };
    for (const auto& Test : Cases) {
        SCOPED_TRACE(Test.Name);
        EXPECT_EQ(Test.Expected, MakeNumberedName(Test.Name, Test.MaxLength, Test.Width));
    }
}

TEST(MakeNumberedName, RepeatedCallsWalkThroughTheCounters) {
    const std::string Long(40, 'C');
    std::string Name = MakeNumberedName(Long, 30, 4);
    EXPECT_EQ(std::string(26, 'C') + "_001", Name);
    Name = MakeNumberedName(Name, 30, 4);
    EXPECT_EQ(std::string(26, 'C') + "_002", Name);
    EXPECT_EQ(30u, Name.size());
}

TEST(MakeNumberedName, CutNeverSplitsAUtf8Character) {
    // "é" (2 bytes) straddles the 26-byte head.
    const std::string Name = std::string(25, 'a') + "\xC3\xA9" + "bcdef";
    // A cut at byte 26 would keep half of the two-byte character, so the head shrinks to 25 bytes.
    EXPECT_EQ(std::string(25, 'a') + "_001", MakeNumberedName(Name, 30, 4));
}

TEST(ListRoutines, EmptyEntriesAndContainment) {
    EXPECT_TRUE(HasEmptyString({"a", "", "b"}));
    EXPECT_FALSE(HasEmptyString({"a", " "}));
    EXPECT_TRUE(ContainsAllStrings({}, {"x"}));
    EXPECT_TRUE(ContainsAllStrings({"ID", "name"}, {"NAME", "id", "other"}));
    EXPECT_FALSE(ContainsAllStrings({"ID", "missing"}, {"id"}));
}

TEST(ListRoutines, TrimTrailingEmptyStringsStopsAtTheFirstNonBlankEntry) {
    TTextList List = {"a", "", "b", " ", ""};
    TrimTrailingEmptyStrings(List);
    EXPECT_EQ((std::vector<std::string>{"a", "", "b"}), List.Strings());
    TTextList Blank = {" ", "\t"};
    TrimTrailingEmptyStrings(Blank);
    EXPECT_TRUE(Blank.IsEmpty());
}

TEST(ListRoutines, LowerCaseAddIfMissingAndDequote) {
    TTextList Target = {"old"};
    LowerCaseStrings({"ID", "Name"}, Target);
    EXPECT_EQ((std::vector<std::string>{"id", "name"}), Target.Strings());
    // Source and target are the same list here, so clearing the target before reading the source
    // would lose both entries.
    LowerCaseStrings(Target, Target);
    EXPECT_EQ(2u, Target.Count());

    AddStringIfMissing(Target, "NAME");
    AddStringIfMissing(Target, "Born");
    EXPECT_EQ((std::vector<std::string>{"id", "name", "Born"}), Target.Strings());

    TTextList Quoted = {"\"abc\"", "\"\"", "plain", "\"open"};
    // A lone opening quote is removed too, and a quoted empty text becomes an empty entry.
    DequoteStrings(Quoted, '"');
    EXPECT_EQ((std::vector<std::string>{"abc", "", "plain", "open"}), Quoted.Strings());
}
