// Guards the JSON document model: what it accepts and refuses (with its exact messages), values
// kept as written, the depth limit, surrogate pairs, navigation, the compact and indented texts,
// and agreement with python3's json module over generated standard documents.
#include "files/json/JsonTools.h"

#include "files/json/UJsonObjectReader.h"
#include "platform/base/StopRequest.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;

/// The compact text of the text's tree, or "!" and the error message.
std::string Outcome(const std::string& Text) {
    // A fresh root for each text, so the checks after a failed parse see what Parse itself left
    // behind and not an earlier tree.
    TJsonNode Root;
    try {
        Root.Parse(Text);
    } catch (const EJsonException& Error) {
        // These checks run inside the helper, so each text refused in a test that calls it also
        // proves that no half-built tree stays behind.
        EXPECT_EQ(Root.Count(), 0) << "a failed parse leaves the node empty";
        EXPECT_EQ(Root.Depth, 0);
        // A compact text starts with a brace or a bracket, so the leading "!" keeps a refusal from
        // being mistaken for a tree.
        return std::string("!") + Error.what();
    }
    return Root.GetCompactText();
}

// Repeats Open, then Close, Depth times with nothing between: Nested(2, "[", "]") gives "[[]]".
// Brackets work at any depth because an empty array is valid.
std::string Nested(int Depth, const std::string& Open, const std::string& Close) {
    std::string Text;
    for (int Index = 0; Index < Depth; ++Index)
        Text += Open;
    for (int Index = 0; Index < Depth; ++Index)
        Text += Close;
    return Text;
}

} // namespace

// Both outcomes are compared as one string. The grammar is wider than standard JSON in places (one
// trailing comma, unknown escapes, raw tabs in strings, control bytes as blanks) and as strict
// elsewhere, so neither list can be derived from the standard alone.
TEST(JsonToolsTest, AcceptsAndRefusesAsTheGrammarSays) {
    const std::string ParseError = "!Error while parsing text";
    const std::string RootError = "!Root node must be an array or object";
    struct Case {
        std::string Text;
        std::string Expected;
    };
    // A repeated key keeps its first position and takes the last value, which is why "a" stays
    // before "b" in the accepted list. A zero byte ends the text after the root but is refused
    // inside a string; such texts are given with an explicit length, since a plain literal would
    // stop at the zero.
    const std::vector<Case> Cases = {
        // Accepted, kept as written.
        {"[1,2,]", "[1,2]"},
        {"{\"a\":1,}", "{\"a\":1}"},
        {"{}", "{}"},
        {"[]", "[]"},
        {"{\"a\":1,\"b\":[true,null]}", "{\"a\":1,\"b\":[true,null]}"},
        {"[-0,0.5,1.5e+3,1E-2,-12.50]", "[-0,0.5,1.5e+3,1E-2,-12.50]"},
        {"{\"a\":1,\"a\":2}", "{\"a\":2}"},
        {"{\"a\":1,\"b\":2,\"a\":{\"c\":3}}", "{\"a\":{\"c\":3},\"b\":2}"},
        {"[\"a\tb\"]", "[\"a\tb\"]"},
        {"[\"\\x\\/\\u00e9\"]", "[\"\\x\\/\\u00e9\"]"},
        {"\x01\x1f [ \x02 1 , \x7f"
         "2 ]",
         "!Error while parsing text"}, // 127 is no blank
        {"\x01\x1f [ \x02 1 , 2 ]  \r\n", "[1,2]"},
        {std::string("[1]\0garbage", 11), "[1]"},
        {"{\"k\\\"ey\":\"v\"}", "{\"k\\\"ey\":\"v\"}"},
        {"[{\"a\":[]},{}]", "[{\"a\":[]},{}]"},
        // Refused.
        {"[007]", ParseError},
        {"{\"Z\":00123}", ParseError},
        {"[-01.5]", ParseError},
        {"", RootError},
        {"   \t\r\n", RootError},
        {"5", RootError},
        {"\"x\"", RootError},
        {"null", RootError},
        {"{} x", ParseError},
        {"{}{}", ParseError},
        {"[1 2]", ParseError},
        {"[1.]", ParseError},
        {"[.5]", ParseError},
        {"[+1]", ParseError},
        {"[1e]", ParseError},
        {"[1e+]", ParseError},
        {"[-]", ParseError},
        {"[nul]", ParseError},
        {"[truex]", ParseError},
        {"[True]", ParseError},
        {"[,]", ParseError},
        {"[1,,2]", ParseError},
        {"{,}", ParseError},
        {"{\"a\" 1}", ParseError},
        {"{\"a\":}", ParseError},
        {"{1:2}", ParseError},
        {"{\"a\":1", ParseError},
        {"[1", ParseError},
        {"[1}", ParseError},
        {"{\"a\":1]", ParseError},
        {"[\"a\nb\"]", ParseError},
        {"[\"a\rb\"]", ParseError},
        {std::string("[\"a\0b\"]", 7), ParseError},
        {"[\"abc]", ParseError},
        {"[\"\\u12G4\"]", ParseError},
        {"[\"\\u12\"]", ParseError},
        {"[\"\\\x01\"]", ParseError},
        {"['a']", ParseError},
        {"]", RootError},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(Outcome(Item.Text), Item.Expected) << "text: " << Item.Text;
}

TEST(JsonToolsTest, NestingStopsAtOneThousandLevelsAndWalksStayOffTheCallStack) {
    // The two sides of the limit: 1000 open arrays come back unchanged, one more is refused with
    // the general parse error.
    EXPECT_EQ(Outcome(Nested(1000, "[", "]")), Nested(1000, "[", "]"));
    EXPECT_EQ(Outcome(Nested(1001, "[", "]")), "!Error while parsing text");
    // Built by hand and not with Nested, because the innermost member needs the value 1 between
    // the openings and the closings.
    std::string Objects;
    for (int Index = 0; Index < 1000; ++Index)
        Objects += "{\"a\":";
    Objects += "1" + std::string(1000, '}');
    EXPECT_EQ(Outcome(Objects), Objects);
    // The wrapping object adds the 1001st level, so objects count towards the limit just as arrays
    // do.
    EXPECT_EQ(Outcome("{\"a\":" + Objects + "}"), "!Error while parsing text");
    // A hostile depth far past the limit fails fast, without deep recursion.
    EXPECT_EQ(Outcome(std::string(5'000'000, '[')), "!Error while parsing text");

    TJsonNode Root;
    Root.Parse(Nested(1000, "[", "]"));
    // With an empty prefix the root stands at the margin and each level adds one tab, so the
    // innermost of the 1000 arrays has 999 tabs before its "[ ]".
    const std::string Formatted = Root.GetFormattedText("");
    EXPECT_EQ(Formatted.substr(0, 4), "[\n\t[");
    EXPECT_NE(Formatted.find(std::string(999, '\t') + "[ ]"), std::string::npos);
    // A tree built by hand may be deeper than any parse; freeing and printing it still work.
    TJsonNode Deep;
    // Add returns the new child, so moving the pointer to it makes a single chain of 200,000
    // objects below Deep. The chain is freed when Deep goes out of scope, which is part of the
    // test.
    TJsonNode* Node = &Deep;
    for (int Index = 0; Index < 200000; ++Index)
        Node = Node->Add(TJsonNodeKind::nkObject, "a", "");
    // The root gives the two braces and each level adds the six characters of "a":{}, so the text
    // has 1,200,002 characters.
    EXPECT_EQ(Deep.GetCompactText().size(), 200000u * 6 + 2);
}

TEST(JsonToolsTest, ElementsOfARootArrayParseAloneAsInTheWholeTree) {
    // Each text is checked as Parse checks it; an array of objects gives its elements, and each
    // element parsed alone (into one reused root) is the whole tree's child.
    const std::vector<std::string> Texts = {
        "[{\"a\":1},{\"a\":2,\"b\":[1,{\"c\":\"}\"}]}]",
        " \x01[\r\n{ \"a\" : \"x]\\\"\" } ,\n\t{},{\"a\":{\"a\":1},\"a\":2},]\n",
        "[{\"a\":1}]\0 trailing bytes after a zero byte",
        "[{\"a\":1},2]",        // not only objects
        "[]",                   // no element
        "[[{\"a\":1}]]",        // an array element
        "{\"a\":[{\"b\":1}]}",  // an object root
        "[{\"a\":1},]]",        // refused: text after the array
        "[{\"a\":1}",           // refused: not closed
        "[{\"a\":1}{\"a\":2}]", // refused: no comma
        "[{\"a\":}]",           // refused: no value
        "[{\"a\":1},\x7f]",     // refused: 127 is no blank
        "[" + Nested(999, "[", "]") + "]",
        "[" + Nested(998, "{\"k\":", "}") + "]",
        "[" + Nested(1000, "[", "]") + "]", // refused: one level too deep
    };
    // Reused for every element of every text, so anything a parse left over from the element
    // before would show up as a difference below.
    TJsonNode Element;
    for (const std::string& Text : Texts) {
        SCOPED_TRACE(Text.substr(0, 60));
        // The full parse is the reference: either its compact text or "!" and its message, the
        // same form Error takes below, so the two can be compared directly.
        const std::string Whole = Outcome(Text);
        std::vector<TJsonSpan> Spans;
        bool Listed = false;
        std::string Error;
        try {
            Listed = IndexJsonArrayOfObjects(Text, Spans);
        } catch (const EJsonException& Refused) {
            Error = std::string("!") + Refused.what();
        }
        // When the index refuses a text, the full parse must refuse it with the same message.
        // There are no spans to compare then.
        if (!Error.empty()) {
            EXPECT_EQ(Error, Whole);
            continue;
        }
        // Here the full parse refused the text but the index did not throw. That is allowed as
        // long as the index also declines to list it, so that a caller does not take elements from
        // a bad text.
        if (Whole[0] == '!') {
            EXPECT_FALSE(Listed); // only an array root is checked
            continue;
        }
        TJsonNode Tree;
        Tree.Parse(Text);
        // The count is tested first because all_of is true for an empty range; without it "[]"
        // would pass as an array of objects.
        const bool ArrayOfObjects =
            Tree.Kind == TJsonNodeKind::nkArray && Tree.Count() > 0 &&
            std::all_of(Tree.Children().begin(), Tree.Children().end(), [](const TJsonNode* Child) {
                return Child->Kind == TJsonNodeKind::nkObject;
            });
        // Asserted, not just expected: the loop below uses each span's position as a child's index
        // in the tree, so a wrong count would make the comparison meaningless.
        ASSERT_EQ(Listed, ArrayOfObjects);
        ASSERT_EQ(Spans.size(), ArrayOfObjects ? static_cast<size_t>(Tree.Count()) : 0u);
        for (size_t Index = 0; Index < Spans.size(); ++Index) {
            // A span runs from Start up to, but not including, Stop. For the first element of
            // [{"a":1}] a span of 1 to 8 takes the seven bytes of {"a":1}.
            Element.Parse(std::string_view(Text).substr(Spans[Index].Start,
                                                        Spans[Index].Stop - Spans[Index].Start));
            // The false leaves out a node's own name, so a root and a child of the tree are
            // written in the same way.
            EXPECT_EQ(JsonCompactText(Element, false),
                      JsonCompactText(*Tree.ChildAt(static_cast<int>(Index)), false));
        }
    }
}

TEST(JsonToolsTest, DecodesEscapesAndMendsSurrogates) {
    struct Case {
        std::string Literal;
        std::string Expected;
    };
    // A pair is joined as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): D83D and DE00 give
    // 0x1F600, the four bytes F0 9F 98 80. A lone half becomes U+FFFD (EF BF BD) and what follows
    // it is still read, so in high, high, low the first is replaced and the other two form a pair.
    // A malformed literal and the valid empty one both give an empty string, so the result does
    // not tell them apart.
    const std::vector<Case> Cases = {
        {"\"plain\"", "plain"},
        {"\"\\x\"", "x"},
        {"\"\\\"\\\\\\/\"", "\"\\/"},
        {"\"\\b\\f\\n\\r\\t\\v\"", "\b\f\n\r\t\v"},
        {"\"\\u00E9\\u00e9\"", "\xC3\xA9\xC3\xA9"},
        {"\"\\u0041\\u07FF\\u0800\\uFFFF\"", "A\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"\"\\u0000\"", std::string(1, '\0')},
        // A pair gives one 4-byte character, not two 3-byte halves.
        {"\"\\uD83D\\uDE00\"", "\xF0\x9F\x98\x80"},
        {"\"\\udbff\\udfff\"", "\xF4\x8F\xBF\xBF"},
        // A half alone is no character.
        {"\"\\uD83D\"", "\xEF\xBF\xBD"},
        {"\"\\uDE00x\"", "\xEF\xBF\xBDx"},
        {"\"\\uD83Dx\"", "\xEF\xBF\xBDx"},
        {"\"\\uD83D\\u0041\"", "\xEF\xBF\xBD"
                               "A"},
        {"\"\\uD83D\\uD83D\\uDE00\"", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
        // Malformed literals give nothing.
        {"plain", ""},
        {"\"open", ""},
        {"\"ends\\", ""},
        {"\"\\u12\"", ""},
        {"\"\"", ""},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(DecodeJsonString(Item.Literal), Item.Expected) << Item.Literal;

    // The parsed tree treats the two sides differently: a member's name is stored decoded, its
    // value stays the literal as written with its quotes, and GetAsString decodes it on request.
    TJsonNode Root;
    Root.Parse("{\"\\u00e9t\\u00E9\":\"\\uD83D\\uDE00 ok\"}");
    EXPECT_EQ(Root.ChildAt(0)->Name, "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Root.ChildAt(0)->Value, "\"\\uD83D\\uDE00 ok\"");
    EXPECT_EQ(Root.ChildAt(0)->GetAsString(), "\xF0\x9F\x98\x80 ok");
}

TEST(JsonToolsTest, EncodesEveryControlCharacterAsValidJson) {
    EXPECT_EQ(EncodeJsonString(""), "\"\"");
    // Quote and backslash are escaped; the slash and bytes beyond ASCII pass through unchanged.
    EXPECT_EQ(EncodeJsonString("a\"b\\c/d\xC3\xA9"), "\"a\\\"b\\\\c/d\xC3\xA9\"");
    EXPECT_EQ(EncodeJsonString("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\"");
    // A vertical tab has no short escape in JSON; a byte 0 does not cut the text.
    EXPECT_EQ(EncodeJsonString("\v\x01\x1f"), "\"\\u000B\\u0001\\u001F\"");
    EXPECT_EQ(EncodeJsonString(std::string("a\0b", 3)), "\"a\\u0000b\"");
    // Each single byte must survive encoding and decoding, zero included. The strict check is
    // waived from 128 on, because such a byte alone is not valid UTF-8.
    for (int Byte = 0; Byte < 256; ++Byte) {
        const std::string Text(1, static_cast<char>(Byte));
        const std::string Encoded = EncodeJsonString(Text);
        EXPECT_EQ(DecodeJsonString(Encoded), Text) << Byte;
        EXPECT_TRUE(IsStrictJsonText("[" + Encoded + "]") || Byte >= 128) << Byte;
    }
}

TEST(JsonToolsTest, NavigatesByPositionNameAndPath) {
    TJsonNode Root;
    Root.Parse("{\"a\":{\"b\":[10,20,{\"c\":\"x\"}]},\"\":{\"\":5},\"n\":null,\"t\":true}");
    // A root has no parent to give it a name or a position, and reports "0".
    EXPECT_EQ(Root.GetName(), "0");
    EXPECT_EQ(Root.Count(), 4);
    TJsonNode* Array = Root.Find("a/b");
    ASSERT_NE(Array, nullptr);
    EXPECT_EQ(Array->Kind, TJsonNodeKind::nkArray);
    EXPECT_EQ(Array->ChildAt(2)->GetName(), "2");
    // On an array, Child takes the position written as a decimal number. Text that is no number, a
    // negative one or one past the end gives null and does not throw, unlike ChildAt further down.
    EXPECT_EQ(Array->Child("1")->Value, "20");
    EXPECT_EQ(Array->Child("x"), nullptr);
    EXPECT_EQ(Array->Child("-1"), nullptr);
    EXPECT_EQ(Array->Child("3"), nullptr);
    EXPECT_EQ(Root.Find("a/b/2/c")->GetAsString(), "x");
    // A slash at the end of the path adds no step: the array itself is found.
    EXPECT_EQ(Root.Find("a/b/")->Kind, TJsonNodeKind::nkArray);
    EXPECT_EQ(Root.Find("A/b"), nullptr) << "names match with their letter case";
    EXPECT_EQ(Root.Find("a/zz/c"), nullptr);
    EXPECT_EQ(Root.Find("")->Kind, TJsonNodeKind::nkObject);
    // An empty name is a name like any other: the path goes through the outer member "" to the
    // inner member "", whose value is 5.
    EXPECT_EQ(Root.Find("//")->Value, "5");
    // A leading slash starts at the root whatever node the search is called on. Comparing
    // addresses shows that it is the root itself and not an equal node.
    EXPECT_EQ(Array->ChildAt(0)->Find("/"), &Root);
    EXPECT_EQ(Array->ChildAt(2)->Find("/a/b/0")->Value, "10");
    EXPECT_EQ(Root.Find("n")->GetValue(), "null");
    // For a member that is a container, GetValue writes the name too, while JsonCompactText with
    // false gives the bare value.
    EXPECT_EQ(Root.Find("a")->GetValue(), "\"a\":{\"b\":[10,20,{\"c\":\"x\"}]}");
    EXPECT_EQ(JsonCompactText(*Root.Find("a"), false), "{\"b\":[10,20,{\"c\":\"x\"}]}");
    EXPECT_EQ(Array->ChildAt(2)->GetCompactText(), "{\"c\":\"x\"}");

    try {
        (void)Root.Find("t")->ChildAt(0);
        // Reached only if ChildAt did not throw; without it a missing exception would let the test
        // pass unnoticed.
        ADD_FAILURE();
    } catch (const EJsonException& Error) {
        EXPECT_STREQ(Error.what(), "Node is not a container");
    }
    // The nearest positions outside an array of three elements, one on each side.
    for (int Index : {-1, 3}) {
        try {
            (void)Array->ChildAt(Index);
            ADD_FAILURE();
        } catch (const EJsonException& Error) {
            EXPECT_STREQ(Error.what(), "Index out of bounds");
        }
    }
    // A container has no string value, so asking for one throws, here with the message also used
    // for a text whose root is a scalar.
    try {
        (void)Root.GetAsString();
        ADD_FAILURE();
    } catch (const EJsonException& Error) {
        EXPECT_STREQ(Error.what(), "Root node must be an array or object");
    }
}

TEST(JsonToolsTest, AddReusesARepeatedKeyInPlaceEvenInLargeObjects) {
    TJsonNode Root;
    Root.Add(TJsonNodeKind::nkNumber, "a", "1");
    Root.Add(TJsonNodeKind::nkString, "b", "\"x\"");
    // Replacing a member changes its kind as well as its value. The text given for a null is not
    // written out: the result shows null, not "ignored".
    Root.Add(TJsonNodeKind::nkNull, "a", "ignored");
    EXPECT_EQ(Root.GetCompactText(), "{\"a\":null,\"b\":\"x\"}");
    // The returned pointer is the child inside Root, so what is added through it appears in Root's
    // text.
    TJsonNode* List = Root.Add(TJsonNodeKind::nkArray, "list", "");
    // In an array the name passed to Add has no effect on the text, and GetName answers with the
    // position.
    List->Add(TJsonNodeKind::nkBool, "whatever", "true");
    List->Add(TJsonNodeKind::nkNumber, "", "2");
    EXPECT_EQ(List->ChildAt(1)->GetName(), "1");
    EXPECT_EQ(Root.GetCompactText(), "{\"a\":null,\"b\":\"x\",\"list\":[true,2]}");

    // Many members, many repeats: one member per name, at its first position, last value.
    std::string Text = "{";
    // 5000 members share 100 names, so each name comes 50 times. The last "k7" is number 49 * 100
    // + 7 = 4907, the value expected below, and its place stays the eighth.
    for (int Index = 0; Index < 5000; ++Index)
        Text += "\"k" + std::to_string(Index % 100) + "\":" + std::to_string(Index) + ",";
    Text += "}";
    TJsonNode Large;
    Large.Parse(Text);
    EXPECT_EQ(Large.Count(), 100);
    EXPECT_EQ(Large.ChildAt(7)->Name, "k7");
    EXPECT_EQ(Large.Child("k7")->Value, "4907");
}

TEST(JsonToolsTest, IndentedTextUsesTabsAndLineFeeds) {
    TJsonNode Root;
    Root.Parse("{\"a\":1,\"b\":[true,null,{}],\"c\":{\"d\":\"x\"},\"e\":[]}");
    EXPECT_EQ(Root.ToString(), "{\n"
                               "\t\"a\": 1,\n"
                               "\t\"b\": [\n"
                               "\t\ttrue,\n"
                               "\t\tnull,\n"
                               "\t\t{ }\n"
                               "\t],\n"
                               "\t\"c\": {\n"
                               "\t\t\"d\": \"x\"\n"
                               "\t},\n"
                               "\t\"e\": [ ]\n"
                               "}");
    // The prefix is put before each line, the first included, and the node's own name is written
    // because it is a member.
    EXPECT_EQ(Root.Find("c")->GetFormattedText(">"), ">\"c\": {\n>\t\"d\": \"x\"\n>}");
    TJsonNode Empty;
    Empty.Parse("[]");
    EXPECT_EQ(Empty.ToString(), "[ ]");
    // Parsing into a node that already holds a tree replaces the tree, its kind included: the
    // array becomes an object.
    Empty.Parse("{}");
    EXPECT_EQ(Empty.ToString(), "{ }");
}

/// Issue: a stop was not seen while the tree of a JSON-LD file of 200,000 members was built. Now
/// every parse of a large text, the tree of a document and the index of a root array's elements,
/// in every layout a JSON file is read in, gives up on a stop as it goes; a stopped parse leaves
/// the node empty, as a failed one does.
TEST(JsonToolsTest, AStopEndsTheParseOfALargeTextAsItGoes) {
    // "member" stands for a numbered member; any other item is repeated as it is. The names have
    // to differ, since repeated ones would collapse into a single member and the tree would stay
    // small.
    const auto Joined = [](const std::string& Open, const std::string& Item,
                           const std::string& Close) {
        std::string Text = Open;
        for (int Index = 0; Index < 20000; ++Index)
            Text += (Index > 0 ? "," : "") +
                    (Item == "member" ? "\"k" + std::to_string(Index) + "\":1" : Item);
        return Text + Close;
    };
    struct TCase {
        const char* Name;
        std::string Text;
    };
    // The last text holds two documents, one per line. It can be read through the file reader but
    // is no single text for Parse, and its final line feed is what marks it for the loop below.
    const TCase Cases[] = {
        {"an object of 20,000 members", Joined("{", "member", "}")},
        {"an array of 20,000 numbers", Joined("[", "1", "]")},
        {"an array of 20,000 objects", Joined("[", "{\"a\":[1,2]}", "]")},
        {"one object per line, the first of 20,000 members",
         Joined("{", "member", "}") + "\n{\"k\":1}\n"},
    };
    // Sets the process-wide stop flag directly, without raising a signal, and clears it on leaving
    // the scope. A flag left set would stop the next case's first read, which must succeed, and
    // could reach later tests.
    struct TStopAsked {
        TStopAsked() { ProcessStopSignal().store(SIGTERM); }
        ~TStopAsked() { ProcessStopSignal().store(0); }
    };
    TempDir Dir;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Dir.File("big.json");
        testsupport::WriteFile(File, Case.Text);
        // The reader is created inside the call, so a stop counts whether it is seen while the
        // file is opened or while its objects are read.
        const auto ReadAll = [&] {
            const auto Reader = TJsonObjectReader::CreateForFile(File, "utf8");
            while (Reader->HasNext())
                Reader->Next();
        };
        // The same file must first read to its end with no stop asked, so that the exception below
        // can only come from the stop. The guard is therefore declared after this line.
        EXPECT_NO_THROW(ReadAll());
        TStopAsked Stop;
        EXPECT_THROW(ReadAll(), EStopRequested);
        // The text of two documents ends here, because Parse would refuse the second as text after
        // the root. The guard clears the flag on this way out too.
        if (Case.Text.back() == '\n')
            continue;
        TJsonNode Root;
        EXPECT_THROW(Root.Parse(Case.Text), EStopRequested);
        EXPECT_EQ(Root.Count(), 0);
        EXPECT_EQ(Root.Depth, 0);
        std::vector<TJsonSpan> Spans;
        // The index lists elements only for arrays of objects, so of these texts just the one
        // starting with "[{" is put to it.
        if (Case.Text.starts_with("[{"))
            EXPECT_THROW(IndexJsonArrayOfObjects(Case.Text, Spans), EStopRequested);
    }
}

TEST(JsonToolsTest, StrictTextFollowsTheStandardGrammar) {
    // Unlike Parse, the strict check also takes a single scalar such as "x" or 12 as a whole
    // document.
    for (const char* Text : {"{}", "[]", "[1,-0.5e+3,\"a\\u00e9\",true,false,null]", "{\"a\":[{}]}",
                             " [ 1 ] ", "\"x\"", "12"})
        EXPECT_TRUE(IsStrictJsonText(Text)) << Text;
    // Several of these pass Parse, such as the trailing commas, the escape \x and the raw tab. A
    // text that Parse reads is therefore not necessarily standard JSON.
    for (const char* Text : {"[1,]", "{\"a\":1,}", "[01]", "[\"\\x\"]", "[\"\\v\"]", "[\"a\tb\"]",
                             "{x}", "{not json}", "[1]]", "", "[\x01]", "{\"a\"}", "[1 2]"})
        EXPECT_FALSE(IsStrictJsonText(Text)) << Text;
    for (const char* Number : {"0", "-0", "12", "1.5", "1e5", "1E-5", "-0.0e+0"})
        EXPECT_TRUE(IsStrictJsonNumber(Number)) << Number;
    // The whole text has to be the number: a blank after it is refused as well.
    for (const char* Number : {"", "-", "01", "1.", ".5", "+1", "1e", "1,5", "NaN", "1 "})
        EXPECT_FALSE(IsStrictJsonNumber(Number)) << Number;
}

// --- Differential test against python3's json module ---

namespace {

/// Random standard JSON documents: nesting, every escape, surrogate pairs, raw UTF-8, numbers of
/// every shape, repeated keys and blanks between tokens.
class TJsonGenerator {
public:
    // The seed fixes the engine's sequence, but how the distribution maps it to a range is up to
    // the standard library, so another platform may generate other documents from the same seed.
    explicit TJsonGenerator(unsigned Seed) : Random_(Seed) {}

    std::string Document() {
        Depth_ = 0;
        // One document in ten may nest up to 150 levels, the others up to 6. The chosen limit also
        // decides how many children a container gets.
        const int Limit = Pick(0, 9) == 0 ? 150 : 6;
        MaxDepth_ = Limit;
        return Blank() + (Pick(0, 1) ? Object() : Array()) + Blank();
    }

private:
    // Both ends are included, so Pick(0, 9) == 0 holds one time in ten.
    int Pick(int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(Random_); }

    std::string Blank() {
        static const char* Blanks[] = {"", "", "", " ", "\n", "\t", "\r\n ", "  "};
        return Blanks[Pick(0, 7)];
    }

    std::string Value() {
        // Kinds 0 and 1 are the containers. At the limit the draw starts at 2, which leaves
        // scalars and so ends the recursion.
        const int Kind = Depth_ >= MaxDepth_ ? Pick(2, 6) : Pick(0, 6);
        switch (Kind) {
        case 0:
            return Object();
        case 1:
            return Array();
        case 2:
            return String();
        case 3:
        case 4:
            return Number();
        // Kinds 5 and 6 both come here, so literals are as likely as numbers, which take 3 and 4.
        default: {
            static const char* Literals[] = {"true", "false", "null"};
            return Literals[Pick(0, 2)];
        }
        }
    }

    std::string Object() {
        ++Depth_;
        std::string Text = "{" + Blank();
        // A document allowed to go deep gets one child per container and so grows as a chain; with
        // up to five children at each of 150 levels its size could explode.
        const int Count = MaxDepth_ > 6 ? 1 : Pick(0, 5);
        for (int Index = 0; Index < Count; ++Index) {
            if (Index > 0)
                Text += "," + Blank();
            // Few distinct names, so repeated keys are common.
            Text += Pick(0, 2) ? "\"k" + std::to_string(Pick(0, 4)) + "\"" : String();
            Text += Blank() + ":" + Blank() + Value() + Blank();
        }
        // Gives the level back before returning, so the next sibling starts at the same depth as
        // this one.
        --Depth_;
        return Text + "}";
    }

    std::string Array() {
        ++Depth_;
        std::string Text = "[" + Blank();
        const int Count = MaxDepth_ > 6 ? 1 : Pick(0, 5);
        for (int Index = 0; Index < Count; ++Index) {
            if (Index > 0)
                Text += "," + Blank();
            Text += Value() + Blank();
        }
        --Depth_;
        return Text + "]";
    }

    std::string Hex4(unsigned Code) {
        static const char* Digits[] = {"0123456789abcdef", "0123456789ABCDEF"};
        // The digit set is chosen once per escape, so the letters within one escape share their
        // case while the document mixes both.
        const char* Set = Digits[Pick(0, 1)];
        std::string Text = "\\u";
        for (int Shift = 12; Shift >= 0; Shift -= 4)
            Text += Set[(Code >> Shift) & 15];
        return Text;
    }

    std::string String() {
        std::string Text = "\"";
        const int Count = Pick(0, 8);
        for (int Index = 0; Index < Count; ++Index) {
            switch (Pick(0, 9)) {
            case 0: {
                static const char* Escapes[] = {"\\\"", "\\\\", "\\/", "\\b",
                                                "\\f",  "\\n",  "\\r", "\\t"};
                Text += Escapes[Pick(0, 7)];
                break;
            }
            case 1:
                Text += Hex4(static_cast<unsigned>(Pick(0, 0x7F)));
                break;
            case 2: {
                unsigned Code = static_cast<unsigned>(Pick(0x80, 0xFFFF));
                // A lone surrogate half is avoided: the decoder here turns it into U+FFFD while
                // Python keeps it, and the comparison would report a difference that is none of
                // the test's concern.
                if (Code >= 0xD800 && Code <= 0xDFFF)
                    Code = 0xE000;
                Text += Hex4(Code);
                break;
            }
            case 3: {
                // The reverse of joining a pair. For 0x1F600 the rest is 0xF600; its upper ten
                // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
                const unsigned Code = static_cast<unsigned>(Pick(0x10000, 0x10FFFF)) - 0x10000;
                Text += Hex4(0xD800 + (Code >> 10)) + Hex4(0xDC00 + (Code & 0x3FF));
                break;
            }
            case 4: {
                static const char* Raw[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
                                            "\xCE\xA9", "\x7F"};
                Text += Raw[Pick(0, 4)];
                break;
            }
            default:
                Text += static_cast<char>(Pick(0, 1) ? Pick('a', 'z') : Pick(' ', '~'));
                // A raw quote would end the string and a raw backslash would start an escape, so
                // both become a plain letter.
                if (Text.back() == '"' || Text.back() == '\\')
                    Text.back() = 'q';
                break;
            }
        }
        return Text + "\"";
    }

    std::string Digits(int Count, bool LeadingZero) {
        // LeadingZero concerns the first digit alone: a fraction or an exponent may start with 0,
        // an integer part of this kind may not.
        std::string Text(1, static_cast<char>(Pick(LeadingZero ? '0' : '1', '9')));
        for (int Index = 1; Index < Count; ++Index)
            Text += static_cast<char>(Pick('0', '9'));
        return Text;
    }

    std::string Number() {
        std::string Text = Pick(0, 2) == 0 ? "-" : "";
        // The integer part is a single 0 or starts with 1 to 9, since the grammar refuses forms
        // like 007. One time in six it may have up to 30 digits, more than a double holds exactly.
        Text += Pick(0, 4) == 0 ? "0" : Digits(Pick(1, Pick(0, 5) == 0 ? 30 : 6), false);
        if (Pick(0, 2) == 0)
            Text += "." + Digits(Pick(1, 8), true);
        if (Pick(0, 4) == 0) {
            static const char* Marks[] = {"e", "E", "e+", "e-", "E-"};
            // At most two exponent digits: even 30 digits with e99 stay below 1e130, so Python
            // reads a finite number.
            Text += Marks[Pick(0, 4)] + Digits(Pick(1, 2), true);
        }
        return Text;
    }

    std::mt19937 Random_;
    // The number of containers open at this point of the document; Object and Array raise and
    // lower it in pairs.
    int Depth_ = 0;
    int MaxDepth_ = 6;
};

/// The tree as standard JSON: names and strings decoded and encoded again, numbers as written.
std::string StandardText(const TJsonNode& Node) {
    // Strings are stored as written, so they are decoded before being encoded. Names are stored
    // decoded and need the encoding alone.
    if (Node.Kind == TJsonNodeKind::nkString)
        return EncodeJsonString(DecodeJsonString(Node.Value));
    if (!Node.IsContainer())
        return Node.Value;
    std::string Text(1, Node.Kind == TJsonNodeKind::nkObject ? '{' : '[');
    // Follows the order of the children, so a wrong place for a repeated key reaches the
    // comparison. The walk is recursive, which suits generated documents of at most 150 levels.
    for (size_t Index = 0; Index < Node.Children().size(); ++Index) {
        const TJsonNode& Child = *Node.Children()[Index];
        if (Index > 0)
            Text += ',';
        if (Node.Kind == TJsonNodeKind::nkObject)
            Text += EncodeJsonString(Child.Name) + ":";
        Text += StandardText(Child);
    }
    return Text + (Node.Kind == TJsonNodeKind::nkObject ? '}' : ']');
}

} // namespace

TEST(JsonToolsTest, AgreesWithPythonJsonOnGeneratedDocuments) {
    // Without the interpreter there is nothing to compare with, so the test is skipped and not
    // failed.
    if (!testsupport::HaveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir Dir;
    TJsonGenerator Generator(20240301);
    // The expected report at the end spells this number out, so the two must be changed together.
    constexpr int Count = 600;
    std::string Documents;
    std::string Ours;
    for (int Index = 0; Index < Count; ++Index) {
        const std::string Document = Generator.Document();
        TJsonNode Root;
        // Asserted so that a refused document stops the test at once, with its text shown, before
        // an empty tree is written for comparison.
        ASSERT_NO_THROW(Root.Parse(Document)) << Document;
        EXPECT_TRUE(IsStrictJsonText(Document)) << Document;
        // One document per line: blanks inside may hold line breaks, so both sides are escaped.
        Documents += EncodeJsonString(Document) + "\n";
        Ours += EncodeJsonString(StandardText(Root)) + "\n";
    }
    testsupport::WriteFile(Dir.File("documents.txt"), Documents);
    testsupport::WriteFile(Dir.File("ours.txt"), Ours);
    // Each line is decoded twice: first the escaped line into a document, then the document into a
    // value. Comparing the two dumps lets Python judge both sides, so different spellings of the
    // same string or number do not count as differences.
    testsupport::WriteFile(Dir.File("compare.py"), R"(import json, sys
docs = open(sys.argv[1], encoding='utf-8').read().splitlines()
ours = open(sys.argv[2], encoding='utf-8').read().splitlines()
bad = 0
for index, (doc, mine) in enumerate(zip(docs, ours)):
    theirs = json.loads(json.loads(doc))
    got = json.loads(json.loads(mine))
    # dumps keeps member order, so order and last-value-wins are compared too.
    if json.dumps(theirs) != json.dumps(got):
        bad += 1
        if bad < 5:
            print('differs', index, json.loads(doc)[:200], json.dumps(theirs)[:200], json.dumps(got)[:200])
print('compared', len(docs), 'differing', bad)
)");
    // Error output is merged into the report, so a Python traceback is shown when the check below
    // fails.
    const std::string Report =
        testsupport::RunCommand("python3 " + Dir.File("compare.py") + " " +
                                Dir.File("documents.txt") + " " + Dir.File("ours.txt") + " 2>&1");
    // Asks for the full count as well as for no differences, so a script that broke off or read
    // fewer documents fails too.
    EXPECT_NE(Report.find("compared 600 differing 0"), std::string::npos) << Report;
}
