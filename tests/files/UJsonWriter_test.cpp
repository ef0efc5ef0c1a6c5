// Guards the JSON destination: each of the four layouts byte for byte against its fixture (and
// accepted by jq), values bare or quoted by column type, escaping that keeps the file valid JSON,
// dates in the date format of their column, the array-name fallback, empty runs and UTF-16 output.
#include "files/json/UJsonWriter.h"

#include "files/json/JsonTools.h"
#include "tests/common/TestSupport.h"

#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using TRows = std::vector<std::vector<std::string>>;

// The macro's text is made a std::string first, so that the + signs join text. The file is
// compared as raw bytes, so a fixture's \r\n line ends have to survive checkout unchanged.
std::string JsonWriterFixture(const std::string& Name) {
    return ReadFile(std::string(KESTROVA_TEST_DATA) + "/json/" + Name);
}

/// A source structure of the columns with their field types.
struct TSource {
    TTableStruct Struct;
    // Builds the structure from name and type pairs. The selected names keep the order of Columns,
    // and that order is what ties position Index of a row to its column.
    TSource(const std::string& Table,
            const std::vector<std::pair<std::string, TFieldType>>& Columns) {
        Struct.FTableName = Table;
        std::vector<std::string> Names;
        for (const auto& [Name, Type] : Columns) {
            Names.push_back(Name);
            // ftUnknown means no entry in FFieldTypes at all, while the column still gets its
            // place among the selected names. A test uses this to show what the writer does when
            // only the sample can tell it about a column.
            if (Type != TFieldType::ftUnknown)
                Struct.FFieldTypes.Add(Name, Type);
        }
        Struct.SetSelectedFieldNames(Names);
    }
};

/// Writes the rows through the writer as the engine drives it and returns the file's bytes.
std::string WriteRows(const std::string& File, TSource& Source, const std::string& Layout,
                      const std::string& ArrayName, const TRows& Rows,
                      const std::string& Encoding = "utf8", const TSampleRows& Sample = {},
                      const std::vector<std::pair<std::string, std::string>>& DateFormats = {}) {
    // Declared before the writer, so it is destroyed after it; the writer is handed its address,
    // not the object.
    TTableStruct Dest;
    Dest.SetSelectedFieldNames(Source.Struct.FSelectedFieldNames);
    // A column missing from DateFormats gets no format here, and such a column must go out as it
    // was read.
    for (const auto& [Name, Format] : DateFormats)
        Dest.FDateFormats.SetValue(Name, Format);
    TJsonWriter Writer;
    Writer.SetFileName(File);
    Writer.SetEncoding(Encoding);
    Writer.SetJsonFormat(Layout);
    Writer.SetArrayName(ArrayName);
    Writer.SetDestOptions(&Dest);
    // An empty sample means ReadSourceSample is not called, so most tests run the writer on the
    // source's field types alone.
    if (!Sample.empty())
        Writer.ReadSourceSample(Sample);
    Writer.InitBySourceTableStruct(&Source.Struct);
    Writer.Open();
    for (const auto& Row : Rows) {
        // SetValue is called only for the indexes a row has, so the row before has to be cleared
        // first or its values could remain in a shorter row.
        Writer.ClearValues();
        for (size_t Index = 0; Index < Row.size(); ++Index)
            Writer.SetValue(static_cast<int>(Index), Row[Index]);
        Writer.Write();
    }
    Writer.Close();
    // The file is read back only after Close and Flush, because the expected texts include what
    // ends the file, such as the closing bracket of an array.
    Writer.Flush();
    return ReadFile(File);
}

// With -e the exit status of jq also depends on the result: a file whose last value is null or
// false, or one with no value at all, is refused just like broken JSON.
bool JqAccepts(const std::string& File) {
    // Starts as a failure, so that a command that sets no status does not count as accepted.
    int Code = -1;
    testsupport::RunCommand("jq -e . " + File + " >/dev/null 2>&1", &Code);
    return Code == 0;
}

// Row 1 holds the characters that need escaping: quote, backslash, line break, tab and the control
// character 0x01. Row 2 has an empty text and a text that is JSON itself. Row 3 has "null", which
// stands for a database null, in a number and a text column, and a text that only begins like
// JSON. A change here needs new fixtures and a new line count below.
const TRows JsonWriterSampleRows = {
    {"1", "say \"hi\" \\ back", "line1\nline2\ttab\x01"},
    {"2", "", "{\"x\":[1,2]}"},
    {"null", "null", "{not json}"},
};

} // namespace

// Without jq the whole test is skipped, the comparison with the fixtures included.
TEST(JsonWriterTest, EachLayoutMatchesItsFixtureAndIsValidJson) {
    if (!testsupport::HaveProgram("jq"))
        GTEST_SKIP() << "jq is not installed";
    TempDir Dir;
    TSource Source("EMP", {{"id", TFieldType::ftInteger},
                           {"name", TFieldType::ftString},
                           {"note", TFieldType::ftString}});
    struct Case {
        const char* Layout;
        const char* FixtureName;
    };
    // Five layouts share four fixtures: "MongoDB Export Format" must give the same bytes as "JSON
    // Lines". Those two also write to the same .out file, so the second run has to replace the
    // first one's content and not add to it.
    for (const Case& Item :
         {Case{"Array With Name", "array_with_name.json"},
          Case{"Array Without Name", "array_without_name.json"},
          Case{"One By One", "one_by_one.json"}, Case{"JSON Lines", "json_lines.json"},
          Case{"MongoDB Export Format", "json_lines.json"}}) {
        SCOPED_TRACE(Item.Layout);
        const std::string File = Dir.File(std::string(Item.FixtureName) + ".out");
        EXPECT_EQ(WriteRows(File, Source, Item.Layout, "rows", JsonWriterSampleRows),
                  JsonWriterFixture(Item.FixtureName));
        // jq reads a stream of values, so the layouts that write one object after another pass
        // here although their file is not a single JSON document.
        EXPECT_TRUE(JqAccepts(File));
        // For line layouts each line must be JSON by itself. getline cuts at \n and leaves the \r,
        // which JSON allows as blank space. A line break written unescaped inside a value would
        // cut its object in two and fail both the parse and the count.
        if (std::string(Item.FixtureName) == "json_lines.json") {
            std::istringstream Lines(ReadFile(File));
            std::string Line;
            int Count = 0;
            while (std::getline(Lines, Line)) {
                testsupport::WriteFile(Dir.File("line.json"), Line);
                EXPECT_TRUE(JqAccepts(Dir.File("line.json"))) << Line;
                EXPECT_TRUE(IsStrictJsonText(Line)) << Line;
                ++Count;
            }
            // One line for each sample row. The last row ends in a line break too, and getline
            // makes no fourth line of that.
            EXPECT_EQ(Count, 3);
        }
    }
}

TEST(JsonWriterTest, EmptyRunsAndTheArrayNameFallback) {
    TempDir Dir;
    TSource Source("DEPT", {{"id", TFieldType::ftInteger}});
    // With no array name the table name DEPT is used. The frame is written even when there are no
    // rows, so the result is still a JSON document with an empty array.
    EXPECT_EQ(WriteRows(Dir.File("a.json"), Source, "Array With Name", "", {}),
              "{\r\n\t\"DEPT\":\r\n\t[\r\n\t]\r\n}");
    EXPECT_EQ(WriteRows(Dir.File("b.json"), Source, "Array Without Name", "", {}), "[\r\n]");
    // The layouts without a frame have nothing to write for no rows, so the file exists but is
    // empty.
    EXPECT_EQ(WriteRows(Dir.File("c.json"), Source, "One By One", "", {}), "");
    EXPECT_EQ(WriteRows(Dir.File("d.json"), Source, "JSON Lines", "", {}), "");
    // With neither array name nor table name, the file's name is the last choice, without folder
    // and extension: out/orders.json gives "orders".
    TSource NoTable("", {{"id", TFieldType::ftInteger}});
    EXPECT_EQ(WriteRows(Dir.File("out/orders.json"), NoTable, "Array With Name", "", {{"7"}}),
              "{\r\n\t\"orders\":\r\n\t[\r\n\t\t{\r\n\t\t\t\"id\":7\r\n\t\t}\r\n\t]\r\n}");
    // A name that needs escaping stays valid JSON.
    TSource Odd("T", {{"a\"b", TFieldType::ftString}});
    EXPECT_EQ(WriteRows(Dir.File("e.json"), Odd, "JSON Lines", "", {{"x"}}),
              "{\"a\\\"b\":\"x\"}\r\n");
}

TEST(JsonWriterTest, ValuesAreBareOnlyWhenTheyAreJsonValues) {
    TempDir Dir;
    TSource Source("T", {{"i", TFieldType::ftInteger},
                         {"f", TFieldType::ftFloat},
                         {"b", TFieldType::ftBoolean},
                         {"s", TFieldType::ftString}});
    // Row 1 has a fitting value in each column, and 007 keeps its zeros because its column is
    // text. Row 2 has the empty values. Row 3 has values that do not fit their type: 12abc, NaN
    // and yes are not JSON values and must be quoted, or the line would not parse. Rows 3 and 4
    // also show that a text column is quoted whether or not its text looks like an array.
    const std::string Text = WriteRows(Dir.File("v.json"), Source, "JSON Lines", "",
                                       {{"-12", "1.5e3", "true", "007"},
                                        {"", "", "false", ""},
                                        {"12abc", "NaN", "yes", "[1,2]"},
                                        {"0", "-0.25", "", "[1,2"}});
    // An empty value becomes null in a number or boolean column, but stays "" in a text column.
    EXPECT_EQ(Text, "{\"i\":-12,\"f\":1.5e3,\"b\":true,\"s\":\"007\"}\r\n"
                    "{\"i\":null,\"f\":null,\"b\":false,\"s\":\"\"}\r\n"
                    "{\"i\":\"12abc\",\"f\":\"NaN\",\"b\":\"yes\",\"s\":\"[1,2]\"}\r\n"
                    "{\"i\":0,\"f\":-0.25,\"b\":null,\"s\":\"[1,2\"}\r\n");
    // Without source types, the sample's all-number columns are bare.
    TSource Untyped("T", {{"n", TFieldType::ftUnknown}, {"t", TFieldType::ftUnknown}});
    // The choice is made for the column, not the value: 43 is a number too, but the sample of t
    // holds x and y, so it is quoted.
    const std::string Sampled = WriteRows(Dir.File("u.json"), Untyped, "JSON Lines", "",
                                          {{"42", "43"}}, "utf8", {{"1", "x"}, {"2", "y"}});
    EXPECT_EQ(Sampled, "{\"n\":42,\"t\":\"43\"}\r\n");
}

// A date column is written in the date format its column map gives it, whatever the sample
// shows; a column without one is written as it is read, one shape for every value (the sample's
// dates no longer become an ISO form whose "Z" said UTC of a time that was not).
TEST(JsonWriterTest, DatesGoOutInTheFormatOfTheirColumnOrAsRead) {
    // Three kinds of column format are tried on the same source: none, a pattern, and ISODate. For
    // ISODate the zone is taken off the time: 12:34:56.123+05:45 less 5 hours 45 minutes is
    // 06:49:56.123Z, while a date without a zone becomes midnight with a Z.
    TempDir Dir;
    TSource Source(
        "T",
        {{"d", TFieldType::ftDate}, {"s", TFieldType::ftString}, {"t", TFieldType::ftTimeStamp}});
    // Column s holds a text that looks like a date in row 1, to show that the type of the column
    // decides and not the look of the value. Row 2 holds an empty date and a null time.
    const TRows Rows = {{"2024-03-01", "2024-03-01", "2024-03-01 10:20:30.5"},
                        {"", "x", "null"},
                        {"1999-12-31", "y", "1999-12-31 23:59:59.123456"}};
    const TSampleRows Sample = {{"2024-03-01", "a", "2024-03-01 10:20:30.5"},
                                {"1999-12-31", "b", "1999-12-31 23:59:59.123456"}};
    // Without a format the fractions keep their own lengths, .5 and .123456, and the empty date
    // goes out as "".
    EXPECT_EQ(WriteRows(Dir.File("d.json"), Source, "JSON Lines", "", Rows, "utf8", Sample),
              "{\"d\":\"2024-03-01\",\"s\":\"2024-03-01\",\"t\":\"2024-03-01 10:20:30.5\"}\r\n"
              "{\"d\":\"\",\"s\":\"x\",\"t\":null}\r\n"
              "{\"d\":\"1999-12-31\",\"s\":\"y\",\"t\":\"1999-12-31 23:59:59.123456\"}\r\n");
    // With a format an empty date becomes null, as there is nothing to format. The six f's fill
    // the fraction up, so .5 becomes .500000.
    EXPECT_EQ(WriteRows(Dir.File("f.json"), Source, "JSON Lines", "", Rows, "utf8", Sample,
                        {{"d", "dd/mm/yyyy"}, {"t", "yyyy-mm-dd hh24:mi:ss.ffffff"}}),
              "{\"d\":\"01/03/2024\",\"s\":\"2024-03-01\",\"t\":\"2024-03-01 "
              "10:20:30.500000\"}\r\n"
              "{\"d\":null,\"s\":\"x\",\"t\":null}\r\n"
              "{\"d\":\"31/12/1999\",\"s\":\"y\",\"t\":\"1999-12-31 23:59:59.123456\"}\r\n");
    // ISODate: the ISO form, a zone's instant in UTC.
    EXPECT_EQ(
        WriteRows(Dir.File("i.json"), Source, "JSON Lines", "",
                  {{"2024-03-01", "z", "2024-03-10 12:34:56.123+05:45"}}, "utf8", Sample,
                  {{"d", "ISODate"}, {"t", "ISODate"}}),
        "{\"d\":\"2024-03-01T00:00:00.000Z\",\"s\":\"z\",\"t\":\"2024-03-10T06:49:56.123Z\"}\r\n");
    // A format on a text column is ignored: its values are written as they are read.
    EXPECT_EQ(WriteRows(Dir.File("s.json"), Source, "JSON Lines", "", Rows, "utf8", Sample,
                        {{"s", "dd/mm/yyyy"}}),
              WriteRows(Dir.File("d.json"), Source, "JSON Lines", "", Rows, "utf8", Sample));
}

TEST(JsonWriterTest, Utf16OutputEndsTheArrayCleanly) {
    TempDir Dir;
    TSource Source("T", {{"id", TFieldType::ftInteger}, {"name", TFieldType::ftString}});
    for (const char* Encoding : {"ucs2le", "ucs2be"}) {
        SCOPED_TRACE(Encoding);
        const std::string File = Dir.File(std::string(Encoding) + ".json");
        // The two bytes C3 A9 are one character in UTF-8 and must become the single unit 00E9 in
        // the file.
        const std::string Bytes = WriteRows(File, Source, "Array Without Name", "",
                                            {{"1", "\xC3\xA9"}, {"2", "b"}}, Encoding);
        std::string Text;
        const bool Little = std::string(Encoding) == "ucs2le";
        // The loop below reads two bytes at a time and would step past the end on an odd size. A
        // closing "\r\n]" written in single bytes, three of them, would show here.
        ASSERT_EQ(Bytes.size() % 2, 0u);
        // Starts at 2 to step over the byte order mark, which is checked separately below.
        for (size_t Index = 2; Index < Bytes.size(); Index += 2) {
            // The low byte comes first in ucs2le and second in ucs2be: "b" is 62 00 in one and 00
            // 62 in the other.
            const unsigned char Low = static_cast<unsigned char>(Bytes[Index + (Little ? 0 : 1)]);
            const unsigned char High = static_cast<unsigned char>(Bytes[Index + (Little ? 1 : 0)]);
            const unsigned Code = Low | (High << 8);
            // This is not a general conversion: it works because the rows hold just one character
            // outside ASCII. A row with another one needs a real conversion here.
            if (Code < 0x80)
                Text += static_cast<char>(Code);
            else
                Text += "\xC3\xA9";
        }
        EXPECT_EQ(Bytes.substr(0, 2), Little ? "\xFF\xFE" : "\xFE\xFF");
        // The comma stands between the objects and not after the last one.
        EXPECT_EQ(Text, "[\r\n\t{\r\n\t\t\"id\":1,\r\n\t\t\"name\":\"\xC3\xA9\"\r\n\t},\r\n"
                        "\t{\r\n\t\t\"id\":2,\r\n\t\t\"name\":\"b\"\r\n\t}\r\n]");
    }
}

TEST(JsonWriterTest, DatabaseNullIsJsonNullAndEmptyTextStaysAString) {
    // The reader is python's json module: None for null, "" for an empty text, in every layout
    // and whatever the column's type.
    if (!testsupport::HaveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TempDir Dir;
    // Column d is typed as text although its values look like dates, so neither those nor the
    // sample may turn its empty text into a null.
    TSource Source("T", {{"id", TFieldType::ftInteger},
                         {"name", TFieldType::ftString},
                         {"d", TFieldType::ftString}});
    // "null" is how a database null reaches the writer, and "" is an empty text. Each appears in
    // columns name and d, and the null also in the number column.
    const TRows Rows = {{"1", "null", "null"}, {"null", "", "2024-03-01"}, {"3", "x", ""}};
    const TSampleRows Sample = {{"1", "a", "2024-03-01"}, {"2", "b", "1999-12-31"}};
    const char* Expected = "[[1, None, None], [None, '', '2024-03-01'], [3, 'x', '']]";
    for (const char* Layout :
         {"Array With Name", "Array Without Name", "One By One", "JSON Lines"}) {
        SCOPED_TRACE(Layout);
        const std::string File = Dir.File("n.json");
        WriteRows(File, Source, Layout, "rows", Rows, "utf8", Sample);
        // raw_decode reads one value and tells where it ended, so the loop can take a single
        // document as well as a row of them, stepping over blanks and commas between. The rows are
        // then found by shape: under the key "rows", in a bare array, or as the documents
        // themselves. A source column named "rows" would confuse that choice.
        const std::string Script =
            "import json,sys\n"
            "t=open(sys.argv[1],encoding='utf-8').read()\n"
            "d=json.JSONDecoder()\n"
            "docs=[]\n"
            "i=0\n"
            "while True:\n"
            "  while i<len(t) and t[i] in ' \\t\\r\\n,': i+=1\n"
            "  if i>=len(t): break\n"
            "  v,i=d.raw_decode(t,i)\n"
            "  docs.append(v)\n"
            "rows=docs[0]['rows'] if isinstance(docs[0],dict) and 'rows' in docs[0] else "
            "docs[0] if isinstance(docs[0],list) else docs\n"
            "print([[r['id'],r['name'],r['d']] for r in rows])\n";
        testsupport::WriteFile(Dir.File("read.py"), Script);
        int Code = -1;
        // Error output is joined to the result, so a python traceback shows up in the failure
        // message.
        const std::string Out =
            testsupport::RunCommand("python3 " + Dir.File("read.py") + " " + File + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Out;
        EXPECT_EQ(Out, std::string(Expected) + "\n");
    }
}
