// Guards the text list: case-insensitive look-up and the name=value rules.
#include "support/UTextList.h"

#include "platform/base/Error.h"

#include <gtest/gtest.h>

TEST(TTextList, SetValueAppendsAMissingNameAndReplacesAPresentOneInPlace) {
    TTextList List;
    List.SetValue("Born", "yyyy-mm-dd");
    List.SetValue("Name", "");
    EXPECT_EQ((std::vector<std::string>{"Born=yyyy-mm-dd", "Name="}), List.Strings());

    List.SetValue("BORN", "Auto Detect");
    EXPECT_EQ((std::vector<std::string>{"BORN=Auto Detect", "Name="}), List.Strings());
    // An empty value keeps the line.
    List.SetValue("born", "");
    EXPECT_EQ((std::vector<std::string>{"born=", "Name="}), List.Strings());
}

TEST(TTextList, NameLookupIgnoresCaseAndSkipsLinesWithoutEquals) {
    const TTextList List = {"Plain", "Key=a=b", "key=second"};
    EXPECT_EQ(1, List.IndexOfName("KEY"));
    EXPECT_EQ("a=b", List.Value("key"));
    EXPECT_EQ("", List.Value("Plain"));
    EXPECT_EQ(-1, List.IndexOfName("Plain"));
    EXPECT_EQ("", List.Name(0));
    EXPECT_EQ("Key", List.Name(1));
    EXPECT_EQ(0, List.IndexOf("PLAIN"));
    EXPECT_EQ(-1, List.IndexOf("Plai"));
}

TEST(TTextList, TextEndsEveryLineAndJoinDoesNot) {
    const TTextList List = {"a", "b"};
    EXPECT_EQ("a\r\nb\r\n", List.Text());
    EXPECT_EQ("a_|_^_b", List.Join("_|_^_"));
    EXPECT_EQ("", TTextList().Text());
}

TEST(TTextList, AnIndexOutOfRangeRaises) {
    TTextList List = {"a"};
    EXPECT_THROW(List[1], EKestrova);
    EXPECT_THROW(List.Delete(-1), EKestrova);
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
    EXPECT_EQ(2u, Utf8CutLength(Text, 3));
    EXPECT_EQ(0u, Utf8CutLength(Text, 0));
}
