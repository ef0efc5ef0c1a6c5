// Guards the streamed read of a large JSON array and the places parse errors name: an array read
// element by element from the file gives the rows of the array read whole, for every piece size;
// a fault in it fails that row with the file, line and column (the line and column python's json
// module reports for the same text) and reading goes on; every layout names the place too.
#include "files/json/UJsonReader.h"

#include "core/records/UDataReader.h"
#include "core/records/UPartColumnDataReader.h"
#include "files/json/JsonTools.h"
#include "files/json/UJsonObjectReader.h"
#include "platform/base/StopRequest.h"
#include "tests/common/TestSupport.h"
#include "tests/files/TextFixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

/// Streams every array file while alive.
struct TStreamAll {
    explicit TStreamAll(size_t Piece) { TStreamJsonArrayReader::SetStreamLimits(0, Piece); }
    ~TStreamAll() {
        TStreamJsonArrayReader::SetStreamLimits(TStreamJsonArrayReader::DefaultStreamThreshold,
                                                TStreamJsonArrayReader::DefaultPiece);
    }
};

struct TOutcome {
    std::vector<std::string> Columns;
    TRows Rows;
    std::vector<std::string> Errors;
    int64_t Count = 0;
    bool Estimated = false;
    std::string OpenError;
    bool operator==(const TOutcome&) const = default;
};

TOutcome JsonReaderStreamReadAll(const std::string& File, int Sublevel = 1,
                                 const std::string& RecordOn = "", const std::string& Path = "[]",
                                 const std::string& ArrayMode = "Use First Item",
                                 const std::string& Encoding = "Auto Detect") {
    TJsonNodeCache::Clear();
    TOutcome Outcome;
    try {
        TJsonReader Reader;
        Reader.SetFileName(File);
        Reader.SetEncodingName(Encoding);
        Reader.SetArrayDataMode(ArrayMode);
        Reader.SetDataItemPath(Path);
        Reader.SetSublevel(Sublevel);
        Reader.SetRecordOn(RecordOn);
        Reader.Open();
        for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
            Outcome.Columns.push_back(Reader.GetColumnName(Index));
        Outcome.Count = Reader.GetRecordCount();
        Outcome.Estimated = Reader.IsRecordCountEstimated();
        Reader.GotoIndex(0);
        while (Reader.HasNext() && Outcome.Rows.size() < 1000) {
            try {
                Reader.Next();
            } catch (const EKestrova& Error) {
                Outcome.Errors.push_back(Error.what());
                continue;
            }
            std::vector<std::string> Row;
            for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
                Row.push_back(Reader.GetValue(Index));
            Outcome.Rows.push_back(Row);
        }
    } catch (const EKestrova& Error) {
        Outcome.OpenError = Error.what();
    }
    return Outcome;
}

/// The line and column python's json module gives for the first fault of each file, in one run.
std::vector<std::string> PythonPlaces(const std::vector<std::string>& Files) {
    std::string Command = "/usr/bin/python3 -I -S -c 'import json,sys\n"
                          "for f in sys.argv[1:]:\n"
                          "  try:\n"
                          "    json.load(open(f,encoding=\"utf-8\"))\n"
                          "    print(\"none\")\n"
                          "  except json.JSONDecodeError as e:\n"
                          "    print(\"line %d, column %d\" % (e.lineno, e.colno))'";
    for (const std::string& File : Files)
        Command += " " + File;
    int Code = -1;
    const std::string Out = testsupport::RunCommand(Command, &Code);
    EXPECT_EQ(Code, 0) << Out;
    std::vector<std::string> Places;
    size_t Start = 0;
    for (size_t End = Out.find('\n'); End != std::string::npos; End = Out.find('\n', Start)) {
        Places.push_back(Out.substr(Start, End - Start));
        Start = End + 1;
    }
    Places.resize(Files.size());
    return Places;
}

class JsonStreamTest : public ::testing::Test {
protected:
    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string File = Dir.File(Name);
        WriteFile(File, Text);
        return File;
    }
    TempDir Dir;
};

} // namespace

TEST_F(JsonStreamTest, StreamedArrayReadsAsTheWholeArray) {
    std::string Many = "\xEF\xBB\xBF[\n";
    for (int Index = 0; Index < 60; ++Index) {
        if (Index)
            Many += ",\n";
        Many += "  {\"id\":" + std::to_string(Index) + ",\"name\":\"n\\\"]}" +
                std::to_string(Index) + "\",\"tags\":[{\"t\":\"a" + std::to_string(Index) +
                "\"},{\"t\":\"b\"}],\"o\":{\"x\":{\"y\":[1,2]}},\"u\":\"\xC3\xA9\\u00e9\"" +
                (Index % 3 ? ",\"extra\":null" : "") + "}";
    }
    Many += "\n]\n";
    const std::vector<std::string> Files = {
        Write("many.json", Many),
        Write("tight.json", "[{\"a\":1},{\"a\":2,\"b\":[]},{\"A\":3}]"),
        Write("trailing.json", "[ {\"a\":1} , {\"a\":2} , ]"),
        Write("one.json", "[{\"a\":{}}]"),
        Write("badlate.json", "[{\"a\":1},\n{\"a\":2},\n{\"a\":,3},\n{\"a\":4}]"),
        Write("badsep.json", "[{\"a\":1} {\"a\":2}]"),
        Write("tail.json", "[{\"a\":1}] x"),
        Write("open.json", "[{\"a\":1},{\"a\":2}"),
    };
    struct Case {
        int Sublevel;
        const char* RecordOn;
    };
    for (const std::string& File : Files)
        for (const Case Item : {Case{1, ""}, Case{2, ""}, Case{3, ""}, Case{2, "tags"}}) {
            SCOPED_TRACE(File + " sublevel " + std::to_string(Item.Sublevel) + " record-on " +
                         Item.RecordOn);
            const TOutcome Whole = JsonReaderStreamReadAll(File, Item.Sublevel, Item.RecordOn);
            for (const size_t Piece : {size_t{1}, size_t{3}, size_t{64}, size_t{4} << 20}) {
                SCOPED_TRACE("piece " + std::to_string(Piece));
                TStreamAll Stream(Piece);
                const TOutcome Streamed =
                    JsonReaderStreamReadAll(File, Item.Sublevel, Item.RecordOn);
                if (!Whole.OpenError.empty()) {
                    // The whole array is checked before its first row; the stream finds the
                    // fault when it reaches it, after the rows before it.
                    EXPECT_NE(Streamed.Errors.size() + (Streamed.OpenError.empty() ? 0 : 1), 0u);
                    for (const auto& Error : Streamed.Errors)
                        EXPECT_NE(Error.find("in file \"" + File + "\" at line "),
                                  std::string::npos)
                            << Error;
                    continue;
                }
                EXPECT_EQ(Streamed.OpenError, "");
                EXPECT_EQ(Streamed.Columns, Whole.Columns);
                EXPECT_EQ(Streamed.Rows, Whole.Rows);
                EXPECT_EQ(Streamed.Errors, Whole.Errors);
                if (!Streamed.Estimated) {
                    EXPECT_EQ(Streamed.Count, Whole.Count);
                }
                TJsonNodeCache::Clear();
                EXPECT_NE(TJsonNodeCache::GetStreamArrayReader(File, "Auto Detect"), nullptr);
            }
        }
    // The late fault's row fails with its place and the rows after it are read.
    TStreamAll Stream(8);
    const TOutcome Late = JsonReaderStreamReadAll(Files[4]);
    EXPECT_EQ(Late.Rows, (TRows{{"1"}, {"2"}, {"4"}}));
    ASSERT_EQ(Late.Errors.size(), 1u);
    EXPECT_EQ(Late.Errors[0], "Error while parsing text in file \"" + Files[4] +
                                  "\" at line 3, column 6\r\nCan not parse JSON on line 3");
    EXPECT_EQ(PythonPlaces({Files[4]})[0], "line 3, column 6");
    // An element that is no object is a record too, its value in the data item's column.
    const TOutcome Mixed = JsonReaderStreamReadAll(Write("mixed.json", "[{\"a\":1},\n 2]"));
    EXPECT_EQ(Mixed.Columns, (std::vector<std::string>{"a", "[]"}));
    EXPECT_EQ(Mixed.Rows, (TRows{{"1", ""}, {"", "2"}}));
    EXPECT_EQ(Mixed.Errors, std::vector<std::string>{});
}

TEST_F(JsonStreamTest, ParseErrorsNameTheFileLineAndColumnAsPythonDoes) {
    struct Case {
        const char* Name;
        std::string Text;
        bool Streamed;
    };
    const std::vector<Case> Cases = {
        {"whole object", "{\n  \"a\": 1,\n  \"b\": tru\n}\n", false},
        {"whole array", "[\n  {\"a\": 1},\n  {\"a\": 2,, \"b\": 3}\n]\n", false},
        {"array of non-objects", "[1,\n 2,\n x]", false},
        {"streamed array", "[\n  {\"a\": 1},\n  {\"a\": 2,, \"b\": 3}\n]\n", true},
        {"whole array, a number with a leading zero", "[\n  {\"a\": 1},\n  {\"a\": 00123}\n]\n",
         false},
        {"streamed, a number with a leading zero", "[\n  {\"a\": 1},\n  {\"a\": -007}\n]\n", true},
        {"streamed, after text of two-byte letters",
         "[{\"\xC3\xA9\xC3\xA9\": 1},\n{\"\xC3\xA9\": [}]", true},
    };
    std::vector<std::string> Files;
    for (const Case& Item : Cases)
        Files.push_back(Write("bad" + std::to_string(Files.size()) + ".json", Item.Text));
    const std::vector<std::string> Places = PythonPlaces(Files);
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        SCOPED_TRACE(Cases[Index].Name);
        const std::string& File = Files[Index];
        std::unique_ptr<TStreamAll> Stream;
        if (Cases[Index].Streamed)
            Stream = std::make_unique<TStreamAll>(5);
        const TOutcome Outcome = JsonReaderStreamReadAll(File);
        const std::string Error = Outcome.OpenError.empty() && !Outcome.Errors.empty()
                                      ? Outcome.Errors[0]
                                      : Outcome.OpenError;
        ASSERT_NE(Places[Index].find("line "), std::string::npos) << Places[Index];
        EXPECT_NE(Error.find("in file \"" + File + "\" at " + Places[Index]), std::string::npos)
            << Error << " / python: " << Places[Index];
    }
    // A JSON Lines file names the line of the bad object and the column in it.
    const std::string Lines =
        Write("lines.json", "{\"a\":1}\n{\"a\":2}\n  {\"a\":3, \"b\":}\n{\"a\":4}\n");
    const TOutcome Outcome = JsonReaderStreamReadAll(Lines);
    ASSERT_EQ(Outcome.Errors.size(), 1u);
    EXPECT_NE(Outcome.Errors[0].find("in file \"" + Lines + "\" at line 3, column 15"),
              std::string::npos)
        << Outcome.Errors[0];
}

namespace {

/// Counts the records of a root array in a child held to its present address space plus Room
/// bytes (see CountRecordsInChild), the file streamed or read whole; Prepared is called on the
/// opened reader.
int CountArrayInChild(const std::string& File, int64_t Rows, size_t Room, bool Streamed,
                      const std::function<void(TJsonReader&)>& Prepared = {}) {
    return textfixtures::CountRecordsInChild(
        Rows, Room,
        [&] {
            TJsonNodeCache::Clear();
            if (Streamed)
                TStreamJsonArrayReader::SetStreamLimits(0, TStreamJsonArrayReader::DefaultPiece);
            // Large blocks get fresh mappings, so heap left free by earlier tests of this
            // process cannot hold the whole file inside the allowance.
            ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        },
        [&] {
            auto Reader = std::make_unique<TJsonReader>();
            Reader->SetFileName(File);
            Reader->SetEncodingName("utf8");
            Reader->SetDataItemPath("[]");
            Reader->Open();
            if (Prepared)
                Prepared(*Reader);
            return Reader;
        });
}

} // namespace

TEST_F(JsonStreamTest, AStreamedArrayIsReadInMemoryFarBelowItsSize) {
    // 24 MB of elements read with 32 MB of room: streamed, or read whole into the file's bytes
    // alone (a list of where each element stands took five times a file of small elements).
    std::string Text = "[\n";
    int64_t Rows = 0;
    while (Text.size() < (24u << 20)) {
        Text += std::string(Rows ? ",\n" : "") + "{\"id\":" + std::to_string(Rows) +
                ",\"name\":\"Customer\",\"city\":\"M\xC3\xBC" +
                "nchen\",\"address\":{\"street\":\"Main & 1\"},\"tags\":[\"a\",\"b\"]}";
        ++Rows;
    }
    Text += "\n]\n";
    const std::string File = Write("big.json", Text);
    Text = std::string();
    EXPECT_EQ(CountArrayInChild(File, Rows, 32u << 20, true), 0);
    // Read whole, the file's bytes are held, and no list of its elements beside them.
    EXPECT_EQ(CountArrayInChild(File, Rows, 32u << 20, false), 0);
}

TEST_F(JsonStreamTest, ASampleHoldsNoLongValueOfAnyKind) {
    // The sample shows a value's start: a first record with a member far past the room the
    // child has reads in it, whatever the member's kind; the full read needs the value whole.
    constexpr size_t Long = size_t{40} << 20;
    // Each case's file is made in one string (copies of 40 MiB values took most of the time).
    enum class Kind { Digits, Escapes, Number };
    const std::pair<const char*, Kind> Cases[] = {{"a string of digits", Kind::Digits},
                                                  {"a string with escapes", Kind::Escapes},
                                                  {"a number", Kind::Number}};
    for (const auto& [Name, Value] : Cases) {
        SCOPED_TRACE(Name);
        std::string Text = "[{\"ID\":1,\"NAME\":\"a\",\"X\":";
        Text.reserve(Long + 128);
        if (Value == Kind::Number) {
            Text += '1';
            Text.append(Long, '7');
        } else if (Value == Kind::Digits) {
            Text += '"';
            Text.append(Long, '7');
            Text += '"';
        } else {
            Text += '"';
            for (const size_t Start = Text.size(); Text.size() - Start < Long;)
                Text += R"(text \"quoted\" \u00e9\n )";
            Text += '"';
        }
        Text += "},\n{\"ID\":2,\"NAME\":\"b\"}]\n";
        const std::string File = Write("long.json", Text);
        Text = std::string();
        const auto ReadInChild = [&](bool Sample) {
            return CountArrayInChild(File, 2, 16u << 20, true,
                                     [&](TJsonReader& Reader) { Reader.SetSampleValues(Sample); });
        };
        EXPECT_EQ(ReadInChild(true), 0);
        EXPECT_NE(ReadInChild(false), 0);
    }
}

TEST_F(JsonStreamTest, ASampleReadsALongValueAsEmptyAndTheRunReadsItWhole) {
    // Both readers of an array (streamed, and parsed element by element) give the other values
    // as they are; a new open reads every value whole again.
    const std::string Value(3u << 20, 'v');
    const std::string File = Write("sample.json", "[{\"ID\":1,\"NAME\":\"a\",\"X\":\"" + Value +
                                                      "\"},{\"ID\":2,\"NAME\":\"b\",\"X\":7}]");
    for (const bool Streamed : {true, false}) {
        SCOPED_TRACE(Streamed ? "streamed" : "element by element");
        std::unique_ptr<TStreamAll> Stream;
        if (Streamed)
            Stream = std::make_unique<TStreamAll>(TStreamJsonArrayReader::DefaultPiece);
        TJsonNodeCache::Clear();
        TJsonReader Reader;
        Reader.SetFileName(File);
        Reader.SetEncodingName("utf8");
        Reader.SetDataItemPath("[]");
        const auto Rows = [&](bool Sample) {
            Reader.Open();
            Reader.SetSampleValues(Sample);
            TRows Read;
            while (Reader.HasNext()) {
                Reader.Next();
                Read.push_back({Reader.GetValue(0), Reader.GetValue(1), Reader.GetValue(2)});
            }
            return Read;
        };
        EXPECT_EQ(Rows(true), TRows({{"1", "a", ""}, {"2", "b", "7"}}));
        EXPECT_EQ(Rows(false), TRows({{"1", "a", Value}, {"2", "b", "7"}}));
    }
}

namespace {

/// The " at line L, column C" a message ends its place with; empty when it names none.
std::string PlaceIn(const std::string& Message) {
    const size_t At = Message.find("\" at line ");
    if (At == std::string::npos)
        return {};
    const size_t From = At + 2;
    return Message.substr(From, Message.find_first_not_of("atlinecolumn0123456789, ", From) - From);
}

} // namespace

TEST_F(JsonStreamTest, SmallFilesReadTheSameWholeAndInPiecesOfEverySize) {
    const std::string Text = "[{\"a\":\"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80\"},\n {\"a\":\"b\"}]\n";
    const TRows Letters = {{"\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80"}, {"b"}};
    const auto Encoded = [&](const std::string& Charset, const std::string& Mark) {
        return Mark + textfixtures::IconvFromUtf8(Dir, Text, Charset);
    };
    struct Case {
        const char* Name;
        std::string Bytes;
        TRows Rows;
        std::string Fault;        // the place both reads name; empty when the file reads
        std::string Refused = {}; // why both reads refuse the file before its first row
    };
    const std::vector<Case> Cases = {
        {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + Text, Letters, ""},
        {"UTF-16LE with its mark", Encoded("UTF-16LE", "\xFF\xFE"), Letters, ""},
        {"UTF-16BE with its mark", Encoded("UTF-16BE", "\xFE\xFF"), Letters, ""},
        {"UTF-16LE without a mark", Encoded("UTF-16LE", ""), Letters, ""},
        {"UTF-16BE without a mark", Encoded("UTF-16BE", ""), Letters, ""},
        {"CRLF line ends",
         "[\r\n{\"a\":\"x\"},\r\n{\"a\":\"y\\r\\n\"}\r\n]\r\n",
         {{"x"}, {"y\r\n"}},
         ""},
        // An empty array holds no record; any other root but an array of objects is one record,
        // the whole document.
        {"an empty array", "[]", {}, ""},
        {"arrays in a record",
         "[{\"a\":[1,[2,3]],\"b\":{\"c\":[{\"d\":4}]}},{\"a\":[]}]",
         {{"[ARRAY]", "{OBJECT}"}, {"[ARRAY]", ""}},
         ""},
        {"a root that is no array", "{\"a\":1,\"b\":[2]}", {{"1", "[ARRAY]"}}, ""},
        {"blanks after the bracket", Text + " \t\r\n\n", Letters, ""},
        {"a byte 0 ends the text", Text + std::string("\0[{\"x\":", 7), Letters, ""},
        // Read as U+FFFD, the key would name another column than the file means.
        {"a key that is not UTF-8",
         "[{\"\xD1\xC3\xA9\":\"\xC3\xA9\"},{\"x,:\":2}]",
         {},
         "",
         "is not read: it holds bytes not valid in UTF-8 at byte offset 3"},
        {"truncated last record", "[{\"a\":1},\n {\"a\":2", {{"1"}}, "at line 2, column 8"},
        {"text after the bracket",
         "[{\"a\":1},\n {\"a\":2}] x",
         {{"1"}, {"2"}},
         "at line 2, column 11"},
        {"a second array", "[{\"a\":1}]\n[{\"a\":2}]", {{"1"}}, "at line 2, column 1"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string File = Write("small.json", Item.Bytes);
        const TOutcome Whole = JsonReaderStreamReadAll(File);
        if (!Item.Refused.empty()) {
            EXPECT_NE(Whole.OpenError.find(Item.Refused), std::string::npos) << Whole.OpenError;
            EXPECT_EQ(Whole.Rows, Item.Rows);
        } else if (Item.Fault.empty()) {
            EXPECT_EQ(Whole.OpenError, "");
            EXPECT_EQ(Whole.Errors, std::vector<std::string>{});
            EXPECT_EQ(Whole.Rows, Item.Rows);
        } else {
            EXPECT_EQ(PlaceIn(Whole.OpenError), Item.Fault) << Whole.OpenError;
        }
        for (const size_t Piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}}) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            TStreamAll Stream(Piece);
            const TOutcome Streamed = JsonReaderStreamReadAll(File);
            if (Item.Fault.empty()) {
                EXPECT_EQ(Streamed.OpenError, Whole.OpenError);
                EXPECT_EQ(Streamed.Columns, Whole.Columns);
                EXPECT_EQ(Streamed.Rows, Whole.Rows);
                EXPECT_EQ(Streamed.Errors, Whole.Errors);
                continue;
            }
            // The whole file is refused before its first row; the stream gives the rows before
            // the fault, then fails at the place the whole read names.
            EXPECT_EQ(Streamed.OpenError, "");
            EXPECT_EQ(Streamed.Rows, Item.Rows);
            ASSERT_EQ(Streamed.Errors.size(), 1u);
            EXPECT_NE(Streamed.Errors[0].find("in file \"" + File + "\" at line "),
                      std::string::npos);
            EXPECT_EQ(PlaceIn(Streamed.Errors[0]), Item.Fault) << Streamed.Errors[0];
        }
    }
}

namespace {

/// A JSON source of which only some columns are read, as a task that selects them reads it: the
/// destination's limits reach it through the column selection.
struct TJsonHolder {
    std::unique_ptr<TJsonReader> Json;
    std::vector<std::string> Columns;
};
struct TSelectedJson : TJsonHolder, TPartColumnDataReader {
    TSelectedJson(std::unique_ptr<TJsonReader> Reader, std::vector<std::string> Selected)
        : TJsonHolder{std::move(Reader), std::move(Selected)},
          TPartColumnDataReader(Json.get(), Columns) {}
};

/// Opens the file and selects the columns of those names (the limits go down at once).
std::unique_ptr<TSelectedJson> OpenSelected(const std::string& File,
                                            const std::vector<std::string>& Names,
                                            const std::string& Path = "[]") {
    auto Json = std::make_unique<TJsonReader>();
    Json->SetFileName(File);
    Json->SetEncodingName("utf8");
    Json->SetDataItemPath(Path);
    Json->Open();
    std::vector<std::string> Columns;
    for (const std::string& Name : Names)
        for (int Index = 0; Index < Json->GetColumnCount(); ++Index)
            if (Json->GetColumnName(Index) == Name)
                Columns.push_back(std::to_string(Index));
    auto Reader = std::make_unique<TSelectedJson>(std::move(Json), std::move(Columns));
    Reader->SetColumnCharLimits({});
    return Reader;
}

/// The first two columns of every row the reader gives from its start, and each row's refusal.
std::pair<TRows, std::vector<std::string>> ReadSelectedRows(TSelectedJson& Reader) {
    TRows Rows;
    std::vector<std::string> Errors;
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        try {
            Reader.Next();
        } catch (const EKestrova& Error) {
            Errors.push_back(Error.what());
            continue;
        }
        Rows.push_back({Reader.GetValue(0), Reader.GetValue(1)});
    }
    return {Rows, Errors};
}

} // namespace

TEST_F(JsonStreamTest, MembersNotSelectedArePassedOverWhateverTheirSize) {
    // Strings past 1 MiB in members that no column reads are parsed as empty, never held; the
    // selected ones arrive whole, and a fault inside a passed string still fails its row.
    const std::string Big(3u << 20, 'b');
    const std::string Text =
        "[{\"id\":1,\"skip\":\"" + Big + "\",\"keep\":\"k1\"},\n" +
        "{\"id\":2,\"skip\":{\"deep\":[\"" + Big + "\\n\\u00e9\"]},\"keep\":\"" + Big + "\"},\n" +
        "{\"id\":3,\"skip\":\"" + Big + "\\u12G4\",\"keep\":\"k3\"},\n" + "{\"id\":4,\"skip\":\"" +
        Big + "\n\",\"keep\":\"k4\"},\n" + "{\"id\":5,\"keep\":\"k5\"}]\n";
    const std::string File = Write("members.json", Text);
    for (const size_t Piece :
         {size_t{4093}, size_t{1} << 20, TStreamJsonArrayReader::DefaultPiece}) {
        SCOPED_TRACE(Piece);
        TStreamAll Stream(Piece);
        TJsonNodeCache::Clear();
        auto Reader = OpenSelected(File, {"id", "keep"});
        ASSERT_EQ(Reader->GetColumnCount(), 2);
        const auto [Rows, Errors] = ReadSelectedRows(*Reader);
        EXPECT_EQ(Rows, (TRows{{"1", "k1"}, {"2", Big}, {"5", "k5"}}));
        ASSERT_EQ(Errors.size(), 2u);
        // The bad escape and the raw line break, on the lines of their elements.
        EXPECT_NE(Errors[0].find(" at line 3, column "), std::string::npos) << Errors[0];
        EXPECT_NE(Errors[1].find(" at line 4, column "), std::string::npos) << Errors[1];

        // A source that reads every column keeps every member.
        TJsonNodeCache::Clear();
        const TOutcome Whole = JsonReaderStreamReadAll(File);
        ASSERT_EQ(Whole.Rows.size(), 3u);
        EXPECT_EQ(Whole.Rows[0][1], Big);
    }
}

/// Drops runs of blanks, and of digits no column reads, longer than Size bytes while alive.
struct TJsonStreamDroppedRuns {
    explicit TJsonStreamDroppedRuns(size_t Size) {
        TStreamJsonArrayReader::SetPassedStringSize(Size);
    }
    ~TJsonStreamDroppedRuns() {
        TStreamJsonArrayReader::SetPassedStringSize(TStreamJsonArrayReader::DefaultPassedString);
    }
};

TEST_F(JsonStreamTest, LongRunsOfBlanksAndUnreadDigitsAreDroppedAlikeAtEveryPieceSize) {
    // Runs of blanks anywhere in an element, and of digits in a member no column reads, are
    // dropped as they are read but for their first bytes: the rows, and the lines and columns
    // that faults after them name, are those of the elements read whole, at every piece size.
    const std::string Blanks = "  \t \n   \n" + std::string(40, ' ') + "\n\n  ";
    const std::string Digits(50, '7');
    const std::string Records =
        "{\"id\":1," + Blanks + "\"skip\":1" + Digits + ",\"keep\":\"k1\"" + Blanks + "},\n" +
        "{\"id\":2,\"skip\":{\"a\":[1" + Digits + ",-2" + Digits + ".5" + Digits + "e+1" + Digits +
        "]},\"keep\":\"k2\"},\n" + "{\"id\":3,\"skip\":0" + Digits + ",\"keep\":\"k3\"}," + Blanks +
        "{\"id\":4,\"keep\":" + Blanks + "tru," + Blanks + "\"x\":1}," + Blanks + "{\"id\":5" +
        Digits + ",\"skip\":1" + Digits + " " + Blanks + "2,\"keep\":\"k5\"},\n{\"id\":6" + Blanks +
        ",\"keep\":\"k6\"}";
    for (const auto& [Layout, Path] :
         {std::pair<std::string, std::string>{"[" + Blanks + Records + Blanks + "]\n", "[]"},
          {"{\"meta\":" + Blanks + "1" + Digits + ",\"data\":[" + Records + "]," + Blanks +
               "\"after\":[1" + Digits + "]}",
           "data"}}) {
        SCOPED_TRACE(Path);
        const std::string File = Write("runs.json", Layout);
        const auto ReadSelected = [&] {
            TJsonNodeCache::Clear();
            auto Reader = OpenSelected(File, {"id", "keep"}, Path);
            return ReadSelectedRows(*Reader);
        };
        TRows Rows;
        std::vector<std::string> Errors;
        {
            // Nothing here is long enough to be dropped at the default sizes.
            TStreamAll Stream(TStreamJsonArrayReader::DefaultPiece);
            std::tie(Rows, Errors) = ReadSelected();
        }
        EXPECT_EQ(Rows, (TRows{{"1", "k1"}, {"2", "k2"}, {"6", "k6"}}));
        // The leading zero, the bad word after blank lines and the missing comma after a number.
        ASSERT_EQ(Errors.size(), 3u);
        for (const std::string& Error : Errors)
            EXPECT_NE(Error.find("Error while parsing text in file \"" + File + "\" at line "),
                      std::string::npos)
                << Error;
        // Where python's json module names each (the digit after the zero, the word, the
        // number after the blanks).
        if (Path == "[]") {
            EXPECT_NE(Errors[0].find("at line 15, column 17"), std::string::npos) << Errors[0];
            EXPECT_NE(Errors[1].find("at line 23, column 3"), std::string::npos) << Errors[1];
            EXPECT_NE(Errors[2].find("at line 35, column 3"), std::string::npos) << Errors[2];
        }
        for (const size_t Piece : {size_t{1}, size_t{3}, size_t{64}, size_t{4093}}) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            TStreamAll Stream(Piece);
            TJsonStreamDroppedRuns Dropped(8);
            const auto [PieceRows, PieceErrors] = ReadSelected();
            EXPECT_EQ(PieceRows.size(), Rows.size());
            EXPECT_EQ(PieceErrors, Errors);
            // The id column is read: its long number arrives whole.
            if (PieceRows.size() == 3) {
                EXPECT_EQ(PieceRows[0], Rows[0]);
                EXPECT_EQ(PieceRows[2], Rows[2]);
            }
        }
    }
}

/// Sets the longest string kept while alive.
struct TLongestString {
    explicit TLongestString(int64_t Size) { TStreamJsonArrayReader::SetLongestString(Size); }
    ~TLongestString() { TStreamJsonArrayReader::SetLongestString(MaxColumnValueBytes); }
};

TEST_F(JsonStreamTest, AStringPastTheLongestKeptFailsItsRowNamingItsMemberAndTheLimit) {
    // Each string longer than the limit (64 bytes here, the most a column holds in a run) fails
    // its element as soon as it passes the limit, naming the member it stands in and the limit;
    // the rows around it read whole, and one exactly at the limit is kept.
    const std::string AtLimit(64, 'a');
    const std::string Past(65, 'p');
    const std::string Long(5000, 'l');
    struct TCase {
        const char* Name;
        std::string Element;
        std::string Named;
    };
    const TCase Cases[] = {
        {"a member's string", "{\"id\":2,\"v\":\"" + Long + "\"}", "column v"},
        {"one byte past", "{\"id\":2,\"v\":\"" + Past + "\"}", "column v"},
        {"with escapes", "{\"id\":2,\"v\":\"" + Long + "\\n\\u00e9\\\"\"}", "column v"},
        {"in a nested object", "{\"id\":2,\"v\":{\"w\":\"" + Long + "\"}}", "column v"},
        {"in an array", "{\"id\":2,\"v\":[\"x\",\"" + Long + "\"]}", "column v"},
        {"a member name", "{\"id\":2,\"" + Long + "\":1}", "a member name"},
    };
    for (const TCase& Case : Cases) {
        const std::string File =
            Write("long.json", "[{\"id\":1,\"v\":\"" + AtLimit + "\"},\n" + Case.Element +
                                   ",\n{\"id\":3,\"v\":\"c\"}]\n");
        for (const size_t Piece : {size_t{7}, size_t{100}, TStreamJsonArrayReader::DefaultPiece}) {
            SCOPED_TRACE(std::string(Case.Name) + ", piece " + std::to_string(Piece));
            TStreamAll Stream(Piece);
            TLongestString Longest(64);
            const TOutcome Outcome = JsonReaderStreamReadAll(File);
            ASSERT_EQ(Outcome.OpenError, "");
            ASSERT_GE(Outcome.Columns.size(), 2u);
            ASSERT_GE(Outcome.Rows.size(), 2u);
            EXPECT_EQ(Outcome.Rows.front()[0], "1");
            EXPECT_EQ(Outcome.Rows.front()[1], AtLimit);
            EXPECT_EQ(Outcome.Rows.back()[0], "3");
            EXPECT_EQ(Outcome.Rows.size(), 2u);
            ASSERT_EQ(Outcome.Errors.size(), 1u);
            EXPECT_NE(Outcome.Errors[0].find("The value of " + Case.Named +
                                             " is longer than 64 bytes, the most a column can "
                                             "hold in file \"" +
                                             File + "\" at line 2, column "),
                      std::string::npos)
                << Outcome.Errors[0];
        }
    }
}

TEST_F(JsonStreamTest, AnArrayAtAMemberPathIsStreamedAsTheTreeReadsIt) {
    std::string Records;
    for (int Index = 0; Index < 30; ++Index)
        Records += std::string(Index ? ", " : "") + "{\"id\":" + std::to_string(Index) +
                   ",\"name\":\"n\\\"]}" + std::to_string(Index) +
                   "\",\"items\":[{\"k\":\"a\"},{\"k\":\"b\"}],\"o\":{\"p\":[1,{\"q\":null}]}" +
                   (Index % 4 ? ",\"extra\":true" : "") + "}";
    // Members before and after the array hold every kind of value, long strings, escapes, the
    // array's name inside deeper objects, and brackets inside strings.
    const std::string Around =
        "\"s\":\"x\\\"]}\\u00e9\\\\\",\"n\":-1.5e+3,\"z\":0,\"t\":true,\"f\":false,\"u\":null,"
        "\"e\":{},\"a\":[],\"deep\":{\"data\":[{\"id\":-1}],\"l\":[[[{\"r\":[1,2.25E-2]}]]]},"
        "\"long\":\"" +
        std::string(300, 'y') + "\"";
    struct Case {
        const char* Name;
        std::string Text;
        std::string Path;
        bool Streams; // whether the array is read element by element
    };
    std::string Numbers = "1";
    for (int Number = 2; Number <= 40; ++Number)
        Numbers += "," + std::to_string(Number);
    const std::vector<Case> Cases = {
        {"root array", "[\n    " + Records + "\n]\n", "[]", true},
        {"root array as the root node", "[" + Records + "]", "{}", true},
        {"member", "{\"data\":[" + Records + "]}", "data", true},
        {"member, written as the source page writes it", "{\"data\":[" + Records + "]}", "{}|data",
         true},
        {"nested member", "{\"result\":{\"count\":30,\"items\":[" + Records + "]}}", "result/items",
         true},
        {"nested member in parts", "{\"result\":{\"count\":30,\"items\":[" + Records + "]}}",
         "{}|result|items", true},
        {"member after and before other members",
         "\xEF\xBB\xBF{" + Around + ",\n \"data\" : [\n    " + Records + "\n  ] ,\n" + Around +
             "}\n",
         "data", true},
        {"nested member among other members",
         "{" + Around + ",\"r\":{" + Around + ",\"items\":[" + Records + "]," + Around + "}," +
             Around + "}",
         "r/items", true},
        {"a name written with escapes", "{\"d\\u0061ta\":[" + Records + "]}", "data", true},
        {"an empty array", "{\"data\":[],\"x\":1}", "data", false},
        {"an array of numbers", "{\"data\":[" + Numbers + "]}", "data", true},
        {"a path that leads to an object", "{\"data\":{\"id\":1,\"name\":\"a\"}}", "data", false},
        {"a path that leads nowhere", "{\"other\":[" + Records + "]}", "data", false},
        {"a path into an array of a root array", "[{\"data\":[{\"id\":1}]}]", "data", false},
        {"an element by its position", "{\"data\":[" + Records + "]}", "data^1", false},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const std::string File = Write("path.json", Item.Text);
        struct Setting {
            int Sublevel;
            const char* RecordOn;
        };
        for (const Setting How : {Setting{1, ""}, Setting{3, ""}, Setting{2, "items"}}) {
            SCOPED_TRACE("sublevel " + std::to_string(How.Sublevel));
            const TOutcome Tree =
                JsonReaderStreamReadAll(File, How.Sublevel, How.RecordOn, Item.Path);
            EXPECT_TRUE(Tree.Errors.empty());
            for (const size_t Piece : {size_t{1}, size_t{5}, size_t{64}, size_t{4} << 20}) {
                SCOPED_TRACE("piece " + std::to_string(Piece));
                TStreamAll Stream(Piece);
                const TOutcome Streamed =
                    JsonReaderStreamReadAll(File, How.Sublevel, How.RecordOn, Item.Path);
                EXPECT_EQ(Streamed.OpenError, Tree.OpenError);
                EXPECT_EQ(Streamed.Columns, Tree.Columns);
                EXPECT_EQ(Streamed.Rows, Tree.Rows);
                EXPECT_EQ(Streamed.Errors, Tree.Errors);
                // Only a stream estimates its count, from the first piece.
                if (Item.Streams && Piece < 64) {
                    EXPECT_TRUE(Streamed.Estimated);
                }
                if (!Item.Streams) {
                    EXPECT_EQ(Streamed, Tree);
                }
            }
        }
    }
    // The rows are the records, not the document.
    const TOutcome Nested = JsonReaderStreamReadAll(
        Write("n.json", "{\"r\":{\"items\":[{\"a\":1},{\"a\":2,\"b\":\"x\"}]}}"), 1, "", "r/items");
    EXPECT_EQ(Nested.Columns, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Nested.Rows, (TRows{{"1", ""}, {"2", "x"}}));
}

TEST_F(JsonStreamTest, FaultsAroundAStreamedMemberArrayNameThePlaceTheTreeNames) {
    struct Case {
        const char* Name;
        std::string Text;
        TRows Rows;  // read before the fault
        bool Python; // python's json module names the same place
    };
    const std::vector<Case> Cases = {
        {"a comma too many before",
         "{\"meta\":{\"x\":1,,\"y\":2},\n\"data\":[{\"a\":1}]}",
         {},
         true},
        {"a bad word before", "{\"meta\":[nul],\"data\":[{\"a\":1}]}", {}, true},
        {"a number without digits before", "{\"meta\":-,\"data\":[{\"a\":1}]}", {}, true},
        {"a missing colon before", "{\"meta\" 1,\"data\":[{\"a\":1}]}", {}, true},
        {"too deep before",
         "{\"meta\":" + std::string(1000, '[') + std::string(1000, ']') + ",\"data\":[{\"a\":1}]}",
         {},
         false},
        // python names the bad character, the tree the string it stands in.
        {"a line break in a string before", "{\"meta\":\"a\nb\",\"data\":[{\"a\":1}]}", {}, false},
        {"a bad escape before", "{\"meta\":\"a\\u12G4\",\"data\":[{\"a\":1}]}", {}, false},
        {"a bad word after", "{\"data\":[{\"a\":1},{\"a\":2}],\n\"b\":tru}", {{"1"}, {"2"}}, true},
        {"an unclosed object after", "{\"data\":[{\"a\":1}],\"b\":{\"c\":1}", {{"1"}}, true},
        {"text after the document", "{\"data\":[{\"a\":1}]}\n x", {{"1"}}, true},
        {"a bad element", "{\"data\":[{\"a\":1},\n{\"a\":,2},{\"a\":3}]}", {{"1"}, {"3"}}, true},
    };
    std::vector<std::string> Files;
    std::vector<std::string> PythonFiles;
    for (const Case& Item : Cases) {
        Files.push_back(Write("fault" + std::to_string(Files.size()) + ".json", Item.Text));
        if (Item.Python)
            PythonFiles.push_back(Files.back());
    }
    const std::vector<std::string> Places = PythonPlaces(PythonFiles);
    size_t PythonIndex = 0;
    for (size_t Index = 0; Index < Cases.size(); ++Index) {
        SCOPED_TRACE(Cases[Index].Name);
        const std::string& File = Files[Index];
        // The tree refuses the file at once; the stream gives the rows before the fault, then
        // fails where python's json module fails (where it names the place the tree names).
        const TOutcome Tree = JsonReaderStreamReadAll(File, 1, "", "data");
        ASSERT_NE(PlaceIn(Tree.OpenError), "") << Tree.OpenError;
        const std::string Place =
            Cases[Index].Python ? "at " + Places[PythonIndex++] : PlaceIn(Tree.OpenError);
        for (const size_t Piece : {size_t{1}, size_t{3}, size_t{4} << 20}) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            TStreamAll Stream(Piece);
            const TOutcome Streamed = JsonReaderStreamReadAll(File, 1, "", "data");
            EXPECT_EQ(Streamed.Rows, Cases[Index].Rows);
            const std::string Error = Streamed.OpenError.empty() && !Streamed.Errors.empty()
                                          ? Streamed.Errors[0]
                                          : Streamed.OpenError;
            EXPECT_NE(Error.find("in file \"" + File + "\" at "), std::string::npos) << Error;
            EXPECT_EQ(PlaceIn(Error), Place) << Error;
        }
    }
    // The whole document refuses the array's member written again, where the second starts:
    // readers keep the first value or the last. The stream has read the first, and fails there.
    const std::string Twice = Write("twice.json", "{\"data\":[{\"a\":1}],\n \"data\":[{\"a\":2}]}");
    const TOutcome Whole = JsonReaderStreamReadAll(Twice, 1, "", "data");
    EXPECT_EQ(Whole.Rows, TRows{});
    EXPECT_NE(Whole.OpenError.find("The member \"data\" on the path of the data item is given more "
                                   "than once in one object, so which of its values holds the "
                                   "records cannot be told in file \"" +
                                   Twice + "\" at line 2, column 2"),
              std::string::npos)
        << Whole.OpenError;
    TStreamAll Stream(4);
    const TOutcome Streamed = JsonReaderStreamReadAll(Twice, 1, "", "data");
    EXPECT_EQ(Streamed.Rows, (TRows{{"1"}}));
    ASSERT_EQ(Streamed.Errors.size(), 1u);
    EXPECT_NE(Streamed.Errors[0].find("The member \"data\" is written again after its array was "
                                      "read: the records of its first value were read in file \"" +
                                      Twice + "\" at line 2, column 2"),
              std::string::npos)
        << Streamed.Errors[0];
}

TEST_F(JsonStreamTest, ADataItemThatNeedsTheTreeIsRefusedAboveItsLimit) {
    const std::string File =
        Write("limit.json", "{\"meta\":{\"n\":1},\"data\":[{\"a\":1},{\"a\":2}],\"o\":{\"b\":2}}");
    const auto Size = std::to_string(std::filesystem::file_size(File));
    struct Limit {
        Limit() {
            TJsonReader::SetTreeLimit(10);
            TStreamJsonArrayReader::SetStreamLimits(10, 7);
        }
        ~Limit() {
            TJsonReader::SetTreeLimit(TJsonReader::DefaultTreeLimit);
            TStreamJsonArrayReader::SetStreamLimits(TStreamJsonArrayReader::DefaultStreamThreshold,
                                                    TStreamJsonArrayReader::DefaultPiece);
        }
    } Lowered;
    const std::string Head = "The JSON file \"" + File + "\" has " + Size +
                             " bytes, more than the 10 bytes up to which a document is read "
                             "whole: ";
    // The array of objects is read one record at a time.
    EXPECT_EQ(JsonReaderStreamReadAll(File, 1, "", "data").Rows, (TRows{{"1"}, {"2"}}));
    EXPECT_EQ(JsonReaderStreamReadAll(File, 1, "", "o").OpenError,
              Head + "the data item \"o\" leads to no array of objects, which alone is read one "
                     "record at a time");
    EXPECT_EQ(JsonReaderStreamReadAll(File, 1, "", "nowhere").OpenError,
              Head + "the data item \"nowhere\" leads to no array of objects, which alone is read "
                     "one record at a time");
    EXPECT_EQ(JsonReaderStreamReadAll(File, 1, "", "data", "Flat Array Items").OpenError,
              Head + "\"Flat Array Items\" needs the whole document; with \"Use First Item\" an "
                     "array of objects is read one record at a time");
    // One object per line is never a tree.
    const std::string Lines = Write("lines.json", "{\"a\":1}\n{\"a\":2}\n{\"a\":3}\n");
    EXPECT_EQ(JsonReaderStreamReadAll(Lines, 1, "", "[]", "Flat Array Items").Rows,
              (TRows{{"1"}, {"2"}, {"3"}}));
}

namespace {

/// The bytes this process has read from files so far (the kernel's count).
int64_t BytesReadByProcess() {
    std::ifstream Io("/proc/self/io");
    std::string Key;
    int64_t Value = 0;
    while (Io >> Key >> Value)
        if (Key == "rchar:")
            return Value;
    return -1;
}

/// The bytes read by two opens of File (one for the sample, one for the run, as a run opens
/// it) and the read of its rows.
int64_t BytesReadByTwoOpensAndTheRows(const std::string& File) {
    TJsonNodeCache::Clear();
    const int64_t Before = BytesReadByProcess();
    int64_t Rows = 0;
    for (int Open = 0; Open < 2; ++Open) {
        TJsonReader Reader;
        Reader.SetFileName(File);
        Reader.SetEncodingName("Auto Detect");
        Reader.SetDataItemPath("[]");
        Reader.SetSublevel(1);
        Reader.Open();
        EXPECT_EQ(Reader.GetColumnCount(), 2);
        if (Open == 1) {
            Reader.GotoIndex(0);
            for (; Reader.HasNext(); ++Rows)
                Reader.Next();
        }
    }
    EXPECT_EQ(Rows, 2);
    TJsonNodeCache::Clear();
    return BytesReadByProcess() - Before;
}

} // namespace

TEST_F(JsonStreamTest, AHugeFirstRecordIsReadABoundedNumberOfTimes) {
    // The columns of object 0, its shape kept for the root and the count of the records each
    // read it once, and object 0 read once in one way serves every later read of it in that
    // way: what grows with it is the check of the file's bytes, the count (whose shape serves
    // each open's columns) and the rows, three reads, however large it is (it had been eight,
    // then five).
    ASSERT_GE(BytesReadByProcess(), 0);
    TStreamAll Streamed(4096);
    const auto Sized = [&](size_t Blanks) {
        return Write("first" + std::to_string(Blanks) + ".json",
                     "[{\"ID\":1," + std::string(Blanks, ' ') +
                         "\"NAME\":\"a\"},{\"ID\":2,\"NAME\":\"b\"}]");
    };
    const size_t Small = 1u << 20, Large = 5u << 20;
    const int64_t SmallRead = BytesReadByTwoOpensAndTheRows(Sized(Small));
    const int64_t LargeRead = BytesReadByTwoOpensAndTheRows(Sized(Large));
    const double Times = static_cast<double>(LargeRead - SmallRead) / (Large - Small);
    EXPECT_LE(Times, 3.1) << SmallRead << " and " << LargeRead << " bytes read";
}

/// Issue: a file in another encoding than UTF-8, under the size from which files stream, was
/// decoded whole before its first record converted: a 90 MB cp1252 file took 4.2 times its size
/// and a stop was seen after seconds. Now it streams at any size: 32 MB of records in cp1252 are
/// read within 24 MiB of room, and a stop asked after its first record is seen while the rest is
/// read.
TEST_F(JsonStreamTest, AFileInAnotherEncodingStreamsAtAnySize) {
    std::string Text = "[";
    int64_t Rows = 0;
    for (; Text.size() < (32u << 20); ++Rows)
        Text += std::string(Rows ? "," : "") + "{\"ID\":" + std::to_string(Rows) +
                ",\"NAME\":\"caf\xE9 " + std::to_string(Rows) + "\"}";
    Text += "]\n";
    ASSERT_LT(static_cast<int64_t>(Text.size()), TStreamJsonArrayReader::StreamThreshold());
    const std::string File = Write("cp1252.json", Text);
    Text = std::string();
    const auto Open = [&] {
        auto Reader = std::make_unique<TJsonReader>();
        Reader->SetFileName(File);
        Reader->SetEncodingName("cp1252");
        Reader->SetDataItemPath("[]");
        Reader->SetSublevel(1);
        Reader->Open();
        return Reader;
    };
    EXPECT_EQ(textfixtures::CountRecordsInChild(
                  Rows, 24u << 20,
                  [] {
                      TJsonNodeCache::Clear();
                      ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
                  },
                  Open),
              0);
    struct TStopAsked {
        TStopAsked() { ProcessStopSignal() = SIGTERM; }
        ~TStopAsked() { ProcessStopSignal() = 0; }
    };
    // Held at a point the test chooses: the first record read, the stop is asked there; the
    // records after it are not all read.
    TJsonNodeCache::Clear();
    int64_t Read = 0;
    {
        auto Reader = Open();
        Reader->GotoIndex(0);
        ASSERT_TRUE(Reader->HasNext());
        Reader->Next();
        EXPECT_EQ(Reader->GetValue(1), "caf\xC3\xA9 0");
        const TStopAsked Stop;
        EXPECT_THROW(
            while (Reader->HasNext()) {
                Reader->Next();
                ++Read;
            },
            EStopRequested);
    }
    EXPECT_LT(Read, Rows / 2);
    TJsonNodeCache::Clear();
}

TEST_F(JsonStreamTest, TheLayoutOfAOneLineDocumentIsToldWithoutHoldingTheLine) {
    // A document on one line of 24 MB: the layout tests read it as it streams by, within 8 MB of
    // room, and a stop asked before them is seen while the line is read.
    std::string Text = "{\"meta\":{\"page\":1},\"data\":[";
    for (int64_t Row = 0; Text.size() < (24u << 20); ++Row)
        Text += std::string(Row ? "," : "") + "{\"id\":" + std::to_string(Row) +
                ",\"name\":\"Customer\"}";
    Text += "],\"links\":{}}\n";
    const std::string File = Write("one.json", Text);
    Text = std::string();
    EXPECT_EQ(
        testsupport::RunInChildWithRoom(
            8u << 20, [&] { return TJsonObjectReader::IsWholeDocument(File, "utf8") ? 0 : 3; }),
        0);
    struct TStopAsked {
        TStopAsked() { ProcessStopSignal() = SIGTERM; }
        ~TStopAsked() { ProcessStopSignal() = 0; }
    };
    {
        const TStopAsked Stop;
        EXPECT_THROW(TJsonObjectReader::IsWholeDocument(File, "utf8"), EStopRequested);
    }
    EXPECT_TRUE(TJsonObjectReader::IsWholeDocument(File, "utf8"));
}

namespace {

struct TKindRecord {
    std::string Element;
    std::string Name;
    /// The value of its row's one column.
    std::string Value;
};

/// An element of the node kind Kind; none for a kind the table does not know yet, whose row then
/// fails.
TKindRecord RecordOfKind(TJsonNodeKind Kind) {
    switch (Kind) {
    case TJsonNodeKind::nkObject:
        return {"{\"k\":1}", "Objects", "1"};
    case TJsonNodeKind::nkArray:
        return {"[1,\"x\"]", "Arrays", "1"};
    case TJsonNodeKind::nkBool:
        return {"true", "Bools", "true"};
    case TJsonNodeKind::nkNull:
        return {"null", "Nulls", "null"};
    case TJsonNodeKind::nkNumber:
        return {"-1.5e3", "Numbers", "-1.5e3"};
    case TJsonNodeKind::nkString:
        return {"\"s\"", "Strings", "s"};
    }
    return {};
}

struct TRecordsOfAKind {
    TJsonNodeKind Kind;
    /// Whether the records are under the member "meta" (else the root array).
    bool UnderAMember;
    /// The encoding the file is written in and declared: UTF-8, or one of each way a file in
    /// another is decoded (two bytes a character, a byte table, the converter).
    const char* Encoding;
};

const char* const RecordEncodings[] = {"utf8", "UTF-16LE", "windows-1252", "Shift_JIS"};

/// Text (ASCII) as the encoding writes it.
std::string InEncoding(const std::string& Text, const std::string& Encoding) {
    if (Encoding != "UTF-16LE")
        return Text;
    std::string Wide;
    Wide.reserve(Text.size() * 2);
    for (const char C : Text)
        (Wide += C) += '\0';
    return Wide;
}

std::vector<TRecordsOfAKind> EveryKindOfRecord() {
    std::vector<TRecordsOfAKind> Rows;
    for (int Kind = static_cast<int>(TJsonNodeKind::nkObject);
         Kind <= static_cast<int>(TJsonNodeKind::nkString); ++Kind)
        for (const bool Member : {false, true})
            for (const char* Encoding : RecordEncodings)
                Rows.push_back({static_cast<TJsonNodeKind>(Kind), Member, Encoding});
    return Rows;
}

class JsonRecordsOfEveryKindTest : public JsonStreamTest,
                                   public ::testing::WithParamInterface<TRecordsOfAKind> {};

} // namespace

/// Issue: records that were not objects (arrays, scalars) were read into one tree of the whole
/// array: a 16.8 MB file of arrays took 1.12 GB. Now each record of any kind is read alone, and
/// 6 MiB of records of each kind, at the root or under a member, are read within 32 MiB of room,
/// each giving its value (an array its first item). A file declared in another encoding than
/// UTF-8 was still read as one tree: now it is decoded as it streams by, a record at a time.
TEST_P(JsonRecordsOfEveryKindTest, AreReadOneAtATimeInMemoryBelowTheFileSize) {
    const auto [Element, Name, Value] = RecordOfKind(GetParam().Kind);
    ASSERT_FALSE(Element.empty()) << "a kind of JSON node the table has no record for";
    const bool Member = GetParam().UnderAMember;
    const std::string Head = Member ? "{\"n\":1,\"meta\":[" : "[";
    const std::string Tail = Member ? "],\"links\":[1]}\n" : "]\n";
    const std::string Path = Member ? "meta" : "[]";
    // The rows of a few records are those the tree of the small file gives.
    const std::string Encoding = GetParam().Encoding;
    const std::string Small =
        Write("small.json", InEncoding(Head + Element + "," + Element + Tail, Encoding));
    const TOutcome Few = JsonReaderStreamReadAll(Small, 1, "", Path, "Use First Item", Encoding);
    EXPECT_EQ(Few.OpenError, "");
    EXPECT_EQ(Few.Rows, (TRows{{Value}, {Value}}));
    std::string Text = Head;
    int64_t Rows = 0;
    for (; Text.size() < (6u << 20); ++Rows)
        (Text += Element) += ',';
    Text.back() = ' ';
    Text += Tail;
    const std::string File = Write("kind.json", InEncoding(Text, Encoding));
    Text = std::string();
    EXPECT_EQ(textfixtures::CountRecordsInChild(
                  Rows, 32u << 20,
                  [] {
                      TJsonNodeCache::Clear();
                      ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
                  },
                  [&] {
                      auto Reader = std::make_unique<TJsonReader>();
                      Reader->SetFileName(File);
                      Reader->SetEncodingName(Encoding);
                      Reader->SetDataItemPath(Path);
                      Reader->Open();
                      return Reader;
                  }),
              0);
}

/// A fault's place in a file in another encoding, as python reads the file in it: the line, the
/// column in characters, and (from python's character offset) the byte the fault stands at in
/// the file's own bytes.
std::string PythonPlaceInEncoding(const std::string& File, const std::string& Encoding) {
    int Code = -1;
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 -I -S -c 'import json,sys\n"
        "t=open(sys.argv[1],encoding=sys.argv[2]).read()\n"
        "try:\n"
        "  json.loads(t)\n"
        "  print(\"none\")\n"
        "except json.JSONDecodeError as e:\n"
        "  print(\"line %d, column %d %d\" % (e.lineno, e.colno, "
        "len(open(sys.argv[1],\"rb\").read().decode(sys.argv[2])[:e.pos].encode(sys.argv[2]))))' " +
            File + " " + Encoding,
        &Code);
    EXPECT_EQ(Code, 0) << Out;
    return Out.substr(0, Out.find('\n'));
}

/// Issue: a file in another encoding than UTF-8 is decoded as it streams by; a fault's place must
/// still be the file's own. A fault after multi-byte text, far along one long line (past the
/// pieces the stream has let go of) and after a line of it, is named at the line and column
/// python gives, read as streamed and as one tree alike.
TEST_F(JsonStreamTest, AFaultInAFileInAnotherEncodingIsNamedAtItsPlaceInTheFile) {
    std::string Text = "[{\"a\":\"\u65e5\u672c\u8a9e\"},\n";
    for (int Index = 0; Index < 300; ++Index)
        Text += "{\"a\":\"\u3042\u3044\u3046\u3048\u304a " + std::to_string(Index) + "\"},";
    Text += "{\"a\":\"\u304b\u304d\" \"b\":1}]\n";
    for (const std::string Encoding : {"Shift_JIS", "UTF-16"}) {
        SCOPED_TRACE(Encoding);
        const std::string Utf8 = Write("u8.json", Text);
        const std::string File = Dir.File("encoded.json");
        int Code = -1;
        const std::string Out = testsupport::RunCommand(
            "/usr/bin/python3 -I -S -c 'import sys\n"
            "open(sys.argv[2],\"wb\").write(open(sys.argv[1],encoding=\"utf-8\").read()"
            ".encode(sys.argv[3]))' " +
                Utf8 + " " + File + " " + Encoding,
            &Code);
        ASSERT_EQ(Code, 0) << Out;
        const std::string Python = PythonPlaceInEncoding(File, Encoding);
        const std::string Place = Python.substr(0, Python.rfind(' '));
        const int64_t Byte = std::stoll(Python.substr(Python.rfind(' ') + 1));
        // The fault stands at the file's byte python names: the text "b" begins there.
        const std::string Bytes = ReadFile(File);
        ASSERT_LT(static_cast<size_t>(Byte), Bytes.size());
        EXPECT_EQ(Bytes[static_cast<size_t>(Byte) + (Encoding == "UTF-16" ? 2 : 1)], 'b');
        ASSERT_EQ(Place.substr(0, 15), "line 2, column ") << Python;
        const TOutcome Whole =
            JsonReaderStreamReadAll(File, 1, "", "[]", "Use First Item", Encoding);
        for (const size_t Piece : {size_t{7}, size_t{4} << 10}) {
            SCOPED_TRACE("piece " + std::to_string(Piece));
            TStreamAll Stream(Piece);
            const TOutcome Streamed =
                JsonReaderStreamReadAll(File, 1, "", "[]", "Use First Item", Encoding);
            ASSERT_EQ(Streamed.Errors.size(), 1u) << Streamed.OpenError;
            EXPECT_NE(Streamed.Errors[0].find("at line 2, column " + Place.substr(15) + "\r\n"),
                      std::string::npos)
                << Streamed.Errors[0] << "\npython: " << Python;
            EXPECT_EQ(Streamed.Rows.size(), 301u);
        }
        const std::string WholeText =
            Whole.OpenError + (Whole.Errors.empty() ? "" : Whole.Errors[0]);
        EXPECT_NE((WholeText + "\r\n").find("at line 2, column " + Place.substr(15) + "\r\n"),
                  std::string::npos)
            << WholeText << "\npython: " << Python;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryNodeKind, JsonRecordsOfEveryKindTest,
                         ::testing::ValuesIn(EveryKindOfRecord()),
                         [](const ::testing::TestParamInfo<TRecordsOfAKind>& Info) {
                             std::string Encoding;
                             for (const char C : std::string(Info.param.Encoding))
                                 if (std::isalnum(static_cast<unsigned char>(C)))
                                     Encoding += C;
                             return RecordOfKind(Info.param.Kind).Name +
                                    (Info.param.UnderAMember ? "UnderAMember" : "AtTheRoot") +
                                    (Encoding == "utf8" ? "" : "In" + Encoding);
                         });

/// Issue: records that were empty arrays loaded as rows of NULLs with exit 0 (millions of them,
/// none of the file's values). Now such a record is refused naming why, at the root and under a
/// member, read whole or in pieces; an array whose first item is a value gives it, and its other
/// items are counted as left out.
TEST_F(JsonStreamTest, ARecordThatIsAnArrayGivingNoValueIsRefusedNamingWhy) {
    const std::string Refusal =
        "the record is an array that gives no value (Array Data Mode \"Use First Item\" loads an "
        "array's first item, and it has none)";
    for (const bool Member : {false, true})
        for (const size_t Piece : {size_t{0}, size_t{1}, size_t{5}}) {
            SCOPED_TRACE(std::string(Member ? "under a member" : "at the root") + ", piece " +
                         std::to_string(Piece));
            const std::string Records = "[7,8],[],[[]],[null]";
            const std::string File =
                Write("empty.json", Member ? "{\"meta\":[" + Records + "]}" : "[" + Records + "]");
            std::unique_ptr<TStreamAll> Stream;
            if (Piece > 0)
                Stream = std::make_unique<TStreamAll>(Piece);
            TJsonNodeCache::Clear();
            TJsonReader Reader;
            Reader.SetFileName(File);
            Reader.SetEncodingName("utf8");
            Reader.SetDataItemPath(Member ? "meta" : "[]");
            Reader.Open();
            ASSERT_EQ(Reader.GetColumnCount(), 1);
            Reader.GotoIndex(0);
            std::vector<std::string> Seen;
            while (Reader.HasNext()) {
                Reader.Next();
                Seen.push_back(Reader.GetRecordFault().empty() ? Reader.GetValue(0)
                                                               : Reader.GetRecordFault());
            }
            EXPECT_EQ(Seen, (std::vector<std::string>{"7", "record 2: " + Refusal,
                                                      "record 3: " + Refusal, "null"}));
        }
}

/// Issue: a 300 MB string inside an object that a column loads as the placeholder {OBJECT} was
/// held whole (637 MB). Now an object or array a column loads as its placeholder is passed over
/// as it is read, its values counted: two records holding 40 MiB strings so are read within
/// 16 MiB of room, and each reader of an array gives the placeholders and their counts.
TEST_F(JsonStreamTest, AnObjectOrArrayLoadedAsAPlaceholderIsNotHeld) {
    const auto Records = [](const std::string& Text) {
        return "[{\"ID\":1,\"O\":{\"s\":\"" + Text + "\",\"n\":[1,2]}},\n{\"ID\":2,\"O\":[\"" +
               Text + "\",3]}]\n";
    };
    const std::string Large = Write("placeholder.json", Records(std::string(40u << 20, 's')));
    const auto EveryColumnRead = [](TJsonReader& Reader) { Reader.SetColumnCharLimits({}); };
    EXPECT_EQ(CountArrayInChild(Large, 2, 16u << 20, true, EveryColumnRead), 0);
    const std::string Small = Write("small.json", Records("x"));
    for (const bool Streamed : {true, false}) {
        SCOPED_TRACE(Streamed ? "streamed" : "element by element");
        std::unique_ptr<TStreamAll> Stream;
        if (Streamed)
            Stream = std::make_unique<TStreamAll>(7);
        TJsonNodeCache::Clear();
        TJsonReader Reader;
        Reader.SetFileName(Small);
        Reader.SetEncodingName("utf8");
        Reader.SetDataItemPath("[]");
        Reader.Open();
        ASSERT_EQ(Reader.GetColumnCount(), 2);
        EveryColumnRead(Reader);
        Reader.GotoIndex(0);
        std::vector<std::string> Seen;
        while (Reader.HasNext()) {
            Reader.Next();
            int64_t Values = 0;
            const bool StandIn = !Reader.StandInReason(1, Values).empty();
            Seen.push_back(Reader.GetValue(0) + " " + Reader.GetValue(1) + " " +
                           (StandIn ? std::to_string(Values) : "-"));
        }
        EXPECT_EQ(Seen, (std::vector<std::string>{"1 {OBJECT} 3", "2 [ARRAY] 2"}));
    }
}
