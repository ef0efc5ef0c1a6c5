// Guards the text list: case-insensitive look-up and the name=value rules.
#include "support/UTextList.h"

#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <utility>

// Pins a list of text lines that can also be read as name=value pairs. Small lists are edited and
// looked up first, then joined in two ways, and then their stamps are compared: an edit must give
// a new stamp, while a copy or a move hands the old one on. The last tests cover index checks and
// the cutting of UTF-8 text at a byte limit. Each test builds its own lists, so they can run in
// any order.
TEST(TTextList, SetValueAppendsAMissingNameAndReplacesAPresentOneInPlace) {
    TTextList List;
    List.SetValue("Born", "yyyy-mm-dd");
    List.SetValue("Name", "");
    EXPECT_EQ((std::vector<std::string>{"Born=yyyy-mm-dd", "Name="}), List.Strings());

    // The line takes the spelling of the latest call, so Born becomes BORN, and it stays at index
    // 0 instead of moving to the end.
    List.SetValue("BORN", "Auto Detect");
    EXPECT_EQ((std::vector<std::string>{"BORN=Auto Detect", "Name="}), List.Strings());
    // An empty value keeps the line.
    List.SetValue("born", "");
    EXPECT_EQ((std::vector<std::string>{"born=", "Name="}), List.Strings());
}

TEST(TTextList, NameLookupIgnoresCaseAndSkipsLinesWithoutEquals) {
    // The name ends at the first equals sign, so Key=a=b has the value a=b, and the first of two
    // matching names wins.
    const TTextList List = {"Plain", "Key=a=b", "key=second"};
    EXPECT_EQ(1, List.IndexOfName("KEY"));
    EXPECT_EQ("a=b", List.Value("key"));
    // A line without an equals sign has no name, so it reads like an absent one; only IndexOfName,
    // with -1 here, tells that apart from an empty value.
    EXPECT_EQ("", List.Value("Plain"));
    EXPECT_EQ(-1, List.IndexOfName("Plain"));
    EXPECT_EQ("", List.Name(0));
    EXPECT_EQ("Key", List.Name(1));
    // IndexOf compares the whole line, so the prefix Plai does not match.
    EXPECT_EQ(0, List.IndexOf("PLAIN"));
    EXPECT_EQ(-1, List.IndexOf("Plai"));
}

TEST(TTextList, TextEndsEveryLineAndJoinDoesNot) {
    const TTextList List = {"a", "b"};
    EXPECT_EQ("a\r\nb\r\n", List.Text());
    EXPECT_EQ("a_|_^_b", List.Join("_|_^_"));
    EXPECT_EQ("", TTextList().Text());
}

TEST(TTextList, EveryChangeGivesANewStampAndOnlyEqualListsShareOne) {
    // Look-ups keep their answers while the stamp stays: a change that kept it would leave them
    // stale.
    const std::pair<const char*, void (*)(TTextList&)> Changes[] = {
        {"Add", [](TTextList& List) { List.Add("Note=x"); }},
        {"Insert", [](TTextList& List) { List.Insert(0, "Note=x"); }},
        {"Delete", [](TTextList& List) { List.Delete(0); }},
        {"Clear", [](TTextList& List) { List.Clear(); }},
        {"Assign", [](TTextList& List) { List.Assign({"Born=dd.mm.yyyy"}); }},
        {"SetValue present", [](TTextList& List) { List.SetValue("BORN", "dd.mm.yyyy"); }},
        {"SetValue missing", [](TTextList& List) { List.SetValue("Note", "x"); }},
        {"writable []", [](TTextList& List) { List[0] = "Born=dd.mm.yyyy"; }},
        {"copied over", [](TTextList& List) { List = TTextList{"Born=dd.mm.yyyy"}; }},
        {"moved over",
         [](TTextList& List) {
             TTextList Other{"Born=dd.mm.yyyy"};
             List = std::move(Other);
         }},
    };
    for (const auto& [Name, Change] : Changes) {
        SCOPED_TRACE(Name);
        // A fresh list for each change keeps one change from hiding another that leaves the stamp
        // as it was.
        TTextList List{"Born=yyyy-mm-dd", "Name="};
        const uint64_t Before = List.Stamp();
        Change(List);
        EXPECT_NE(List.Stamp(), Before);
    }

    TTextList List{"Born=yyyy-mm-dd"};
    TTextList Copy = List;
    EXPECT_EQ(Copy.Stamp(), List.Stamp());
    EXPECT_EQ(Copy, List);
    // A list moved from is empty and no longer shares the stamp of what it held.
    TTextList Taken = std::move(Copy);
    EXPECT_EQ(Taken.Stamp(), List.Stamp());
    EXPECT_TRUE(Copy.IsEmpty());
    EXPECT_NE(Copy.Stamp(), List.Stamp());
    // Lists made apart with the same entries are equal whatever their stamps.
    EXPECT_EQ(TTextList{"Born=yyyy-mm-dd"}, List);
    // Equal stamps imply equal entries, but not the reverse.
    EXPECT_NE(TTextList{"Born=yyyy-mm-dd"}.Stamp(), List.Stamp());
}

TEST(TTextList, AnIndexOutOfRangeRaises) {
    TTextList List = {"a"};
    EXPECT_THROW(List[1], EKestrova);
    EXPECT_THROW(List.Delete(-1), EKestrova);
    // Insert accepts an index equal to the count and appends there, while reading at that index
    // raises.
    List.Insert(1, "b");
    EXPECT_EQ("b", List[1]);
    try {
        List.Name(5);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ("List index out of bounds (5)", Error.what());
    }
}

TEST(Utf8CutLength, NeverSplitsACharacter) {
    const std::string Text = "ab\xC3\xA9"; // "abé": é is two bytes
    EXPECT_EQ(4u, Utf8CutLength(Text, 10));
    EXPECT_EQ(4u, Utf8CutLength(Text, 4));
    // Byte 3 is the first half of é, so the cut falls back to 2.
    EXPECT_EQ(2u, Utf8CutLength(Text, 3));
    EXPECT_EQ(0u, Utf8CutLength(Text, 0));
}
