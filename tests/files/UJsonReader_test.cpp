// Guards the JSON layouts, object readers, document cache and the JSON source: data item paths,
// column discovery and flattening, array modes, record-on rows, value texts, broken lines of a
// JSON Lines file, and walks over documents as deep as the parser allows.
#include "files/json/UJsonReader.h"

#include "files/json/JsonTools.h"
#include "files/json/UJsonFormatDetector.h"
#include "files/json/UJsonObjectReader.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

// What one full read through the reader delivers. Count is the reader's own figure and is kept
// apart from Rows, because with record-on paths it is an estimate and may differ from the number
// of rows read.
struct TReadResult {
    std::vector<std::string> Columns;
    TRows Rows;
    int64_t Count = 0;
    bool Estimated = false;
};

// Reader settings that a test changes one at a time; the defaults read the root as a list of
// records, one level deep, and show nested values as placeholders.
struct TReaderSetup {
    std::string DataItem = "[]";
    int Sublevel = 1;
    std::string RecordOn;
    std::string ArrayMode = "Use First Item";
    std::string ValueMode = "[ARRAY]/{OBJECT}";
};

// Runs a reader through its whole life and collects what it gives. File name and encoding come
// before the data item path, because setting the path already parses the file; the remaining
// settings have to be in place before Open, after which the columns are asked for.
TReadResult JsonReaderReadAll(const std::string& File, const TReaderSetup& Setup = {}) {
    TJsonReader Reader;
    Reader.SetFileName(File);
    Reader.SetEncodingName("Auto Detect");
    // An EXPECT is used since the fatal ASSERT macros only compile in functions returning void; a
    // path that is not found is reported here and the read still goes on to Open.
    EXPECT_TRUE(Reader.SetDataItemPath(Setup.DataItem));
    Reader.SetSublevel(Setup.Sublevel);
    Reader.SetRecordOn(Setup.RecordOn);
    Reader.SetArrayDataMode(Setup.ArrayMode);
    Reader.SetArrayObjectValueMode(Setup.ValueMode);
    Reader.Open();
    TReadResult Result;
    for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
        Result.Columns.push_back(Reader.GetColumnName(Index));
    Result.Count = Reader.GetRecordCount();
    Result.Estimated = Reader.IsRecordCountEstimated();
    // GotoIndex(0) places the reader before the first row, so Next has to run once before any
    // GetValue.
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        Reader.Next();
        std::vector<std::string> Row;
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Row.push_back(Reader.GetValue(Index));
        Result.Rows.push_back(Row);
        // Ends the walk should HasNext never turn false. The row is stored before the check, so at
        // most 10001 rows are collected.
        if (Result.Rows.size() > 10000)
            break;
    }
    Reader.Close();
    return Result;
}

class JsonReaderTest : public ::testing::Test {
protected:
    // The node cache is static and outlives a single test, so each test starts by emptying it. The
    // count of readers made is therefore compared with an earlier reading, not with a fixed
    // number.
    void SetUp() override { TJsonNodeCache::Clear(); }
    // Returns the full path for the reader. Writing under a name already used replaces the earlier
    // file, which the layout and cache tests rely on.
    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        return File;
    }
    TempDir Dir;
};

using Cols = std::vector<std::string>;

} // namespace

// At most one of the three flags is true for a text. All three false means none of the special
// layouts applies and the document is read as a whole, as for a single object on one line or a
// single indented one.
TEST_F(JsonReaderTest, LayoutsAreToldApartFromTheFirstLines) {
    TJsonFormatDetector Detector;
    struct Case {
        const char* Name;
        std::string Text;
        bool OneLine;
        bool MultipleLine;
        bool Array;
    };
    // The layout depends on a second object being seen: one line with one object is not the
    // one-line layout, two such lines are. For objects over several lines, the closing bracket has
    // to stand in the first column, and brackets inside strings do not count.
    const std::vector<Case> Cases = {
        {"three lines", "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n", true, false, false},
        {"commas after lines", "{\"a\":1},\n{\"a\":2},\n{\"a\":3}\n", true, false, false},
        {"one line", "{\"a\":1}\n", false, false, false},
        {"comment first", "# exported\n{\"a\":1}\n{\"a\":2}\n", true, false, false},
        {"blank line early", "{\"a\":1}\n\n{\"a\":2}\n", true, false, false},
        // Written without indentation, a nested object closes in the first column too.
        {"no indentation",
         "{\n\"a\": {\n\"b\": 1\n},\n\"c\": [\n{\n\"d\": 2\n},\n{\n\"d\": 3\n}\n]\n}\n", false,
         false, false},
        {"pretty objects", "{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}\n", false, true, false},
        {"pretty objects with commas", "{\n  \"a\": 1\n},\n\n{\n  \"a\": 2\n}\n", false, true,
         false},
        {"one pretty object", "{\n  \"a\": 1\n}\n", false, false, false},
        {"array", "[\n{\"a\":1},\n{\"a\":2}\n]\n", false, false, true},
        {"array on one line", " [{\"a\":1}]", false, false, true},
        // Every line break the text reader knows, blanks around a line and a byte-order mark.
        {"lines ended by CR", "{\"a\":1}\r{\"a\":2}\r", true, false, false},
        {"blanks around lines ended by CR LF", "  {\"a\":1}  \r\n{\"a\":2},\t\r\n", true, false,
         false},
        {"byte-order mark", "\xEF\xBB\xBF{\n  \"a\": 1\n}\n{\n  \"a\": 2\n}\n", false, true, false},
        {"closing bracket not in the first column", "{\n  \"a\": 1\n }\n{\n  \"a\": 2\n}\n", false,
         false, false},
        {"comment between objects", "{\n\"a\":1\n}\n/* next */\n{\n\"a\":2\n}\n", false, true,
         false},
        {"brackets in a string", "{\n  \"a\": \"}{[\\\"\"\n}\n{\n  \"b\": 2\n}\n", false, true,
         false},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // All cases share one file name and one detector, so an answer must come from the text now
        // in the file and not from the case before.
        const std::string File = Write("layout.json", Item.Text);
        EXPECT_EQ(Detector.IsOneLine(File, "utf8"), Item.OneLine);
        EXPECT_EQ(Detector.IsMultipleLine(File, "utf8"), Item.MultipleLine);
        EXPECT_EQ(TJsonFormatDetector::IsArray(File, "utf8"), Item.Array);
    }
    EXPECT_TRUE(TJsonFormatDetector::IsComment("// x"));
    EXPECT_TRUE(TJsonFormatDetector::IsComment("/* x */"));
    // A block comment has to be closed on the same line to count as a comment line.
    EXPECT_FALSE(TJsonFormatDetector::IsComment("/* x"));
    EXPECT_TRUE(TJsonFormatDetector::IsObjectText("{}"));
    // The check takes the text as it stands, so a single leading blank already makes the answer
    // no.
    EXPECT_FALSE(TJsonFormatDetector::IsObjectText(" {}"));
    EXPECT_TRUE(TJsonFormatDetector::IsArrayText("[1]"));
}

// CreateForFile chooses the reader class from the detected layout. The casts check that choice,
// and the walks check that each class delivers the objects in file order.
TEST_F(JsonReaderTest, ObjectReadersDeliverEachObjectOfTheirLayout) {
    {
        auto Reader = TJsonObjectReader::CreateForFile(
            Write("lines.json", "# head\n{\"a\":1}\n{\"a\":2},\n{\"a\":3}\n"), "utf8");
        EXPECT_NE(dynamic_cast<TOneLineJsonObjectReader*>(Reader.get()), nullptr);
        // Four lines, but the comment line is not counted, and the comma after the second object
        // is not part of it.
        EXPECT_EQ(Reader->RecordCount(), 3);
        // Root gives the first object even before Next, and asking for it uses nothing up: the
        // loop below still starts with that same object.
        EXPECT_EQ(Reader->Root().GetCompactText(), "{\"a\":1}");
        std::string Seen;
        while (Reader->HasNext()) {
            Reader->Next();
            Seen += Reader->Root().GetCompactText();
        }
        EXPECT_EQ(Seen, "{\"a\":1}{\"a\":2}{\"a\":3}");
        // Positions count from 0, and the jump works backwards after the walk has reached the end.
        // Root is valid at once, without a call to Next.
        Reader->GotoObject(1);
        EXPECT_EQ(Reader->Root().GetCompactText(), "{\"a\":2}");
    }
    {
        auto Reader = TJsonObjectReader::CreateForFile(
            Write("pretty.json", "{\n  \"a\": 1,\n  \"b\": [1,\n 2]\n},\n{\n  \"a\": 2,\n  \"b\": "
                                 "[]\n}\n{\n  \"a\": 3,\n  \"b\": {}\n}\n"),
            "utf8");
        EXPECT_NE(dynamic_cast<TMultipleLineJsonObjectReader*>(Reader.get()), nullptr);
        // The count is estimated from lines. The text has 13 line breaks, so 14 lines with the
        // empty last one, and the first object spans 5; integer division gives 2, although the
        // walk below finds 3 objects.
        EXPECT_EQ(Reader->RecordCount(), 14 / 5);
        EXPECT_TRUE(Reader->IsCountEstimated());
        Reader->Reset();
        std::string Seen;
        while (Reader->HasNext()) {
            Reader->Next();
            Seen += Reader->Root().GetCompactText();
        }
        EXPECT_EQ(Seen, "{\"a\":1,\"b\":[1,2]}{\"a\":2,\"b\":[]}{\"a\":3,\"b\":{}}");
    }
    {
        auto Reader = TJsonObjectReader::CreateForFile(Write("one.json", "{\"a\":1}\n"), "utf8");
        EXPECT_NE(dynamic_cast<TWholeJsonObjectReader*>(Reader.get()), nullptr);
        EXPECT_EQ(Reader->RecordCount(), 1);
    }
    // A "//" line passes the detector but is no object to the one-line reader.
    const std::string Slashes = Write("slashes.json", "// note\n{\"a\":1}\n{\"a\":2}\n");
    try {
        (void)TJsonObjectReader::CreateForFile(Slashes, "utf8");
        // Reached only when nothing was thrown. The try block stands in for EXPECT_THROW because
        // the message is checked too.
        ADD_FAILURE();
    } catch (const EJsonException& Error) {
        EXPECT_EQ(std::string(Error.what()), "Root node must be an array or object in file \"" +
                                                 Slashes + "\" at line 1, column 1");
    }
}

TEST_F(JsonReaderTest, TheCacheParsesAFileOnceUntilItChanges) {
    const std::string File = Write("c.json", "[{\"a\":1}]");
    const int64_t Before = TJsonNodeCache::ReadersMade();
    TJsonObjectReader& First = TJsonNodeCache::GetObjectReader(File, "utf8");
    // The encoding name is compared without regard to case, so the same reader comes back, shown
    // by its address.
    EXPECT_EQ(&TJsonNodeCache::GetObjectReader(File, "UTF8"), &First);
    EXPECT_EQ(TJsonNodeCache::ReadersMade(), Before + 1);
    (void)TJsonNodeCache::GetObjectReader(File, "Auto Detect");
    // The encoding name as given is part of the key: the same file under another name gets a
    // reader of its own.
    EXPECT_EQ(TJsonNodeCache::ReadersMade(), Before + 2);
    // The new text is exactly as long as the old one, so a cache that compared only file sizes
    // would miss the change.
    WriteFile(File, "[{\"a\":2}]");
    EXPECT_EQ(TJsonNodeCache::GetObjectReader(File, "utf8").Root().GetCompactText(), "[{\"a\":2}]");
    EXPECT_EQ(TJsonNodeCache::ReadersMade(), Before + 3);
    // Fifty further files are enough to push the first one out, as the cache keeps a limited
    // number of entries.
    for (int Index = 0; Index < 50; ++Index)
        (void)TJsonNodeCache::GetObjectReader(Write("f" + std::to_string(Index) + ".json", "[]"),
                                              "utf8");
    (void)TJsonNodeCache::GetObjectReader(Write("f49.json", "[]"), "utf8");
    // Taken after the last rewrite of f49.json, so it does not matter here whether that rewrite
    // made another reader.
    const int64_t Made = TJsonNodeCache::ReadersMade();
    (void)TJsonNodeCache::GetObjectReader(File, "utf8"); // evicted by the newer files
    EXPECT_EQ(TJsonNodeCache::ReadersMade(), Made + 1);
    // A file that cannot be parsed is not kept.
    const std::string Bad = Write("bad.json", "[1,");
    // Asked twice on purpose: a failed parse must leave no entry behind that the second call could
    // return instead of throwing.
    EXPECT_THROW((void)TJsonNodeCache::GetObjectReader(Bad, "utf8"), EJsonException);
    EXPECT_THROW((void)TJsonNodeCache::GetObjectReader(Bad, "utf8"), EJsonException);
}

// "B" and "b" become one column, spelled as first met. "c" appears only in the second object, so
// it is added at the end and the first row has an empty text there.
TEST_F(JsonReaderTest, ColumnsMergeWithoutRegardToCase) {
    const auto Result =
        JsonReaderReadAll(Write("a.json", "[ {\"a\":1,\"B\":2}, {\"a\":3,\"b\":4,\"c\":5} ]"));
    EXPECT_EQ(Result.Columns, (Cols{"a", "B", "c"}));
    EXPECT_EQ(Result.Rows, (TRows{{"1", "2", ""}, {"3", "4", "5"}}));
    EXPECT_EQ(Result.Count, 2);
}

TEST_F(JsonReaderTest, SublevelsFlattenNestedObjects) {
    const std::string File = Write("x.json", "{\"x\":{\"y\":{\"z\":1}}}");
    struct Case {
        int Sublevel;
        std::string ValueMode;
        Cols Columns;
        TRows Rows;
    };
    // The sublevel says how many names deep a column may go. With 1 the walk stops at x and the
    // value mode decides how the object there is shown; with 3 it reaches z and the plain value 1.
    const std::vector<Case> Cases = {
        {1, "[ARRAY]/{OBJECT}", {"x"}, {{"{OBJECT}"}}},
        {1, "Whole JSON String", {"x"}, {{"{\"y\":{\"z\":1}}"}}},
        {2, "[ARRAY]/{OBJECT}", {"x/y"}, {{"{OBJECT}"}}},
        {3, "[ARRAY]/{OBJECT}", {"x/y/z"}, {{"1"}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Sublevel);
        TReaderSetup Setup;
        Setup.DataItem = "{}";
        Setup.Sublevel = Item.Sublevel;
        Setup.ValueMode = Item.ValueMode;
        const auto Result = JsonReaderReadAll(File, Setup);
        EXPECT_EQ(Result.Columns, Item.Columns);
        EXPECT_EQ(Result.Rows, Item.Rows);
    }
}

TEST_F(JsonReaderTest, ArraysGiveTheirFirstItemOrNumberedColumns) {
    const std::string Tags = Write("t.json", "{\"tags\":[\"a\",\"b\",\"c\"]}");
    TReaderSetup Setup;
    Setup.DataItem = "{}";
    // At sublevel 1 the array is not entered, so only its placeholder is shown.
    EXPECT_EQ(JsonReaderReadAll(Tags, Setup).Rows, (TRows{{"[ARRAY]"}}));
    Setup.Sublevel = 2;
    // One level more enters the array. In first-item mode the column keeps the array's own name,
    // while flat mode below adds each element's position, counted from 0.
    auto Result = JsonReaderReadAll(Tags, Setup);
    EXPECT_EQ(Result.Columns, (Cols{"tags"}));
    EXPECT_EQ(Result.Rows, (TRows{{"a"}}));
    Setup.ArrayMode = "Flat Array Items";
    Result = JsonReaderReadAll(Tags, Setup);
    EXPECT_EQ(Result.Columns, (Cols{"tags/0", "tags/1", "tags/2"}));
    EXPECT_EQ(Result.Rows, (TRows{{"a", "b", "c"}}));

    std::string Many = "{\"n\":[";
    for (int Index = 0; Index < 25; ++Index)
        Many += (Index ? "," : "") + std::to_string(Index);
    Many += "]}";
    Result = JsonReaderReadAll(Write("n.json", Many), Setup);
    // Fatal on purpose, since the next lines index up to position 24.
    ASSERT_EQ(Result.Columns.size(), 25u);
    EXPECT_EQ(Result.Columns[24], "n/24");
    // Every element has its value, also past the 20th.
    EXPECT_EQ(Result.Rows[0][19], "19");
    EXPECT_EQ(Result.Rows[0][20], "20");
    EXPECT_EQ(Result.Rows[0][24], "24");
}

TEST_F(JsonReaderTest, DataItemPathsSelectNodesAndObjects) {
    const std::string Orders =
        Write("o.json",
              "{\"orders\":[{\"id\":1},{\"id\":2,\"s\":\"\\u00e9\\\"q\",\"p\":1.50,\"n\":null}]}");
    TReaderSetup Setup;
    // The number after ^ is a position counted from 0, so this selects the second order as the
    // only record.
    Setup.DataItem = "orders^1";
    auto Result = JsonReaderReadAll(Orders, Setup);
    EXPECT_EQ(Result.Columns, (Cols{"id", "s", "p", "n"}));
    // Escapes are decoded to UTF-8, and the number keeps its text as written, 1.50 and not 1.5. A
    // null gives the text "null", while a member that is absent gives an empty text, as the first
    // order shows further down.
    EXPECT_EQ(Result.Rows, (TRows{{"2", "\xC3\xA9\"q", "1.50", "null"}}));
    Setup.DataItem = "orders";
    Result = JsonReaderReadAll(Orders, Setup);
    EXPECT_EQ(Result.Rows.size(), 2u);
    EXPECT_EQ(Result.Rows[0], (std::vector<std::string>{"1", "", "", ""}));

    const std::string Lines =
        Write("l.json", "{\"a\":0}\n{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\":4}\n");
    // On a JSON Lines file the position picks one object, here the fourth line. With "[]" the
    // lines are read as if they were the elements of one array.
    Setup.DataItem = "{}^3";
    EXPECT_EQ(JsonReaderReadAll(Lines, Setup).Rows, (TRows{{"3"}}));
    Setup.DataItem = "[]";
    Result = JsonReaderReadAll(Lines, Setup);
    EXPECT_EQ(Result.Rows, (TRows{{"0"}, {"1"}, {"2"}, {"3"}, {"4"}}));
    EXPECT_EQ(Result.Count, 5);

    TJsonReader Reader;
    Reader.SetFileName(Orders);
    Reader.SetEncodingName("utf8");
    // A path that leads nowhere is reported by false, and Open then refuses to run. A position
    // that is not a number is an error in the path itself and throws at once.
    EXPECT_FALSE(Reader.SetDataItemPath("nothing|here"));
    EXPECT_THROW(Reader.Open(), EKestrova);
    EXPECT_THROW((void)Reader.SetDataItemPath("orders^x"), EKestrova);
    // A place past the array's end leads nowhere, as a missing member does.
    EXPECT_FALSE(Reader.SetDataItemPath("orders^7"));
    EXPECT_EQ(Reader.FindDefaultDataItem(), "orders");
}

// Each element of the record-on array makes a row, with the outer values repeated. An empty array
// still gives one row, so the object with id 2 is not lost.
TEST_F(JsonReaderTest, RecordOnPathsGiveOneRowPerElement) {
    const std::string File =
        Write("r.json", "[{\"id\":1,\"items\":[{\"sku\":\"a\"},{\"sku\":\"b\"},{\"sku\":\"c\"}]},"
                        "{\"id\":2,\"items\":[]},"
                        "{\"id\":3,\"items\":[{\"sku\":\"d\"}]}]");
    TReaderSetup Setup;
    Setup.Sublevel = 2;
    Setup.RecordOn = "items";
    const auto Result = JsonReaderReadAll(File, Setup);
    EXPECT_EQ(Result.Columns, (Cols{"id", "items/sku"}));
    EXPECT_EQ(Result.Rows, (TRows{{"1", "a"}, {"1", "b"}, {"1", "c"}, {"2", ""}, {"3", "d"}}));
    // Nine equals 3 root objects times 3 items, the length of the longest array here, while only 5
    // rows follow. Callers must not use an estimated count as a loop bound.
    EXPECT_EQ(Result.Count, 9);
    EXPECT_TRUE(Result.Estimated);

    // Two arrays on the path: the inner one varies fastest and is taken afresh from each outer
    // element.
    const std::string Nested = Write(
        "n.json", "[{\"id\":1,\"g\":[{\"k\":\"x\",\"v\":[{\"w\":1},{\"w\":2}]},{\"k\":\"y\",\"v\":"
                  "[{\"w\":3}]}]}]");
    Setup.RecordOn = "g/v";
    Setup.Sublevel = 3;
    const auto Deep = JsonReaderReadAll(Nested, Setup);
    EXPECT_EQ(Deep.Rows.size(), 3u);
    ASSERT_FALSE(Deep.Columns.empty());
    // The column is looked up by name, so the test does not depend on the order in which nested
    // columns are found.
    const auto W = std::find(Deep.Columns.begin(), Deep.Columns.end(), "g/v/w");
    ASSERT_NE(W, Deep.Columns.end());
    const size_t At = static_cast<size_t>(W - Deep.Columns.begin());
    EXPECT_EQ(Deep.Rows[0][At], "1");
    EXPECT_EQ(Deep.Rows[1][At], "2");
    EXPECT_EQ(Deep.Rows[2][At], "3");
}

// The loop is written out here because JsonReaderReadAll does not catch exceptions, and the first
// failing row would end it.
TEST_F(JsonReaderTest, ABrokenLineFailsItsRowAndReadingGoesOn) {
    const std::string File =
        Write("b.json", "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n{\"a\":4}\n{\"a\":5,,}\n{\"a\":6}\n");
    TJsonReader Reader;
    Reader.SetFileName(File);
    Reader.SetEncodingName("utf8");
    ASSERT_TRUE(Reader.SetDataItemPath("[]"));
    Reader.Open();
    Reader.GotoIndex(0);
    std::vector<std::string> Values;
    std::string Failure;
    // A Next that throws must still have moved past the broken line; otherwise HasNext would stay
    // true and this loop would never end.
    while (Reader.HasNext()) {
        try {
            Reader.Next();
            Values.push_back(Reader.GetValue(0));
        } catch (const EKestrova& Error) {
            Failure = Error.what();
        }
    }
    EXPECT_EQ(Values, (std::vector<std::string>{"1", "2", "3", "4", "6"}));
    // Column 8 is the second comma: the brace, the quoted name, the colon, the 5 and the first
    // comma take columns 1 to 7.
    EXPECT_EQ(Failure, "Error while parsing text in file \"" + File +
                           "\" at line 5, column 8\r\nCan not parse JSON on line 5");
}

TEST_F(JsonReaderTest, DeepDocumentsAreWalkedWithoutRecursion) {
    std::string Text;
    for (int Index = 0; Index < 998; ++Index)
        Text += "{\"a\":";
    Text += "[[1]]" + std::string(998, '}'); // 1000 levels, the most a document may have
    TReaderSetup Setup;
    Setup.DataItem = "{}";
    // Far more than the document's depth, so flattening goes on to the innermost value. The two
    // arrays at the bottom each give their first item, which leaves one column with the value 1.
    Setup.Sublevel = 100000;
    const auto Result = JsonReaderReadAll(Write("deep.json", Text), Setup);
    ASSERT_EQ(Result.Columns.size(), 1u);
    EXPECT_EQ(Result.Rows, (TRows{{"1"}}));
    std::string TooDeep;
    // None of these brackets is closed, yet the error has to name column 1001, the first bracket
    // beyond the 1000 levels allowed, and not the end of the text.
    for (int Index = 0; Index < 1001; ++Index)
        TooDeep += "[";
    TJsonReader Reader;
    const std::string File = Write("toodeep.json", TooDeep);
    Reader.SetFileName(File);
    Reader.SetEncodingName("utf8");
    try {
        (void)Reader.SetDataItemPath("[]");
        ADD_FAILURE();
    } catch (const EJsonException& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "Error while parsing text in file \"" + File + "\" at line 1, column 1001");
    }
}
