// Guards the delimited-text source: records agree with python3's csv module (quotes, doubled
// quotes, embedded line breaks, UTF-16LE, block edges), and the edge cases of headers, start rows,
// short records, multi-line assembly, web-server timestamps, record counts and the file-name
// column.
#include "files/text/UTxtReader.h"

#include "files/base/UFileLineCountCache.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include "support/UDebugHelper.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using testsupport::TempDir;
using TRows = std::vector<std::vector<std::string>>;

// What a test varies about a reader; OpenReader hands all of it over. The fault table fills it
// with designated initializers such as {.Header = true, .MultiLine = true}, which C++20 accepts
// only in declaration order, so moving a field here can stop that table from compiling.
struct TReaderSettings {
    char Delimiter = ',';
    char Quote = '"';
    bool Header = false;
    bool MultiLine = false;
    int64_t StartRow = 1;
    int ColumnCount = 0;
    std::string Encoding;
    int64_t BlockSize = 4194304;
    // The largest file, in bytes, that is read from a copy in memory. The tests set 0 to have the
    // file streamed in blocks of BlockSize instead, so that both ways of reading are held to the
    // same results.
    int64_t MemoryLimit = 104857599;
    // In bytes and inclusive: with 100, a value of 100 bytes loads and one of 101 is refused.
    int64_t MaxValueSize = TTxtReader::DefaultMaxValueSize;
};

// Returns an open reader that the caller owns. The block size and the memory limit are constructor
// arguments; everything else has to be set before Open, which already reads the column names.
// SetFileName throws for a missing or empty file, so an exception can come from here before Open
// is reached; the unique_ptr then frees the reader.
std::unique_ptr<TTxtReader> OpenReader(const std::string& File, const TReaderSettings& Settings) {
    auto Reader = std::make_unique<TTxtReader>(Settings.BlockSize, Settings.MemoryLimit);
    Reader->SetFileName(File);
    Reader->SetDelimiter(Settings.Delimiter)
        .SetQuoteChar(Settings.Quote)
        .SetMultiLine(Settings.MultiLine)
        .SetColumnCount(Settings.ColumnCount)
        .SetStartRow(Settings.StartRow)
        .SetMaxValueSize(Settings.MaxValueSize);
    Reader->SetEncodingName(Settings.Encoding);
    Reader->SetHasHeader(Settings.Header);
    Reader->Open();
    return Reader;
}

/// Why the reader refuses to open the file ("opened" when it opens it).
std::string OpenRefusal(const std::string& File, const TReaderSettings& Settings) {
    try {
        // The reader is a temporary, destroyed at the end of this statement: just the exception is
        // of interest. An exception of another type than EKestrova is not caught here and fails
        // the test that called.
        OpenReader(File, Settings);
    } catch (const EKestrova& Error) {
        return Error.what();
    }
    return "opened";
}

/// Every record from GotoIndex(0) to the end, each with as many values as the reader holds.
TRows ReadRecords(TTxtReader& Reader) {
    TRows Rows;
    // Going back to the first record makes the result independent of what was read before, so a
    // test may call this after other reads on the same reader.
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        Reader.Next();
        std::vector<std::string> Row;
        // The count is asked after Next because it can differ between records: the web-server log
        // gives 6 values for its first line and 7 for its second. A record shorter than the
        // columns is filled up with empty values, so "1" under "id,name" comes back as {"1", ""}.
        for (int64_t Index = 0; Index < Reader.GetValueCount(); ++Index)
            Row.push_back(Reader.GetValue(static_cast<int>(Index)));
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

// Needs an open reader but no record read, as the names are known from Open on. GetColumnCount
// leaves out empty names at the end of the line, so "a,b,c," gives three names here.
std::vector<std::string> ColumnNames(TTxtReader& Reader) {
    std::vector<std::string> Names;
    for (int Index = 0; Index < Reader.GetColumnCount(); ++Index)
        Names.push_back(Reader.GetColumnName(Index));
    return Names;
}

// Gives each test a directory of its own and an empty line-count cache, so that tests can use the
// same file names and run in any order.
class TxtReaderTest : public ::testing::Test {
protected:
    // The cache belongs to the class, not to a reader, and so outlives a test. Cleared here, a
    // count stored by one test cannot answer for a file of the next.
    void SetUp() override { TFileLineCountCache::Clear(); }

    // Takes the bytes as they are, zero bytes and broken encodings included, and returns the full
    // path. Loops write one name again for case after case; the reader of a case is declared
    // inside the loop, so it is gone before the next write.
    std::string Write(const std::string& Name, const std::string& Bytes) {
        const std::string File = Dir.File(Name);
        testsupport::WriteFile(File, Bytes);
        return File;
    }

    TempDir Dir;
};

// --- Agreement with python3's csv module
// ------------------------------------------------------------

/// A CSV text with a header and Rows records of 5 columns: quoted values with commas, doubled
/// quotes, line breaks of each kind (when asked) and non-ASCII letters, bare numbers and blanks
/// after delimiters.
std::string MakeCsv(int Rows, uint32_t Seed, bool WithLineBreaks = true) {
    // The sequence of this engine is fixed for a given seed, so a record that fails in one run is
    // there again in the next.
    std::mt19937 Random(Seed);
    // The quote stands here already doubled, as a file holds it inside quotes, so the pieces can
    // be joined in any order and still form one valid quoted value. The two letters take two and
    // three bytes in UTF-8, which lets small blocks end in the middle of a character.
    std::vector<std::string> Pieces = {"a",   "b c", ",", "\"\"", "\xC3\xBC", "\xE2\x82\xAC",
                                       "x,y", "'",   "\t"};
    // Drawn one after the other, "\r" and "\n" also form a CR LF pair, so breaks of one and of two
    // bytes occur side by side.
    if (WithLineBreaks)
        Pieces.insert(Pieces.end(), {"\r\n", "\n", "\r"});
    auto QuotedValue = [&] {
        std::string Value = "\"";
        // Between 0 and 5 pieces. With 0 the value is a bare pair of quotes, an empty value that
        // must not be taken for a doubled quote.
        const int Count = static_cast<int>(Random() % 6);
        for (int Index = 0; Index < Count; ++Index)
            Value += Pieces[Random() % Pieces.size()];
        return Value + "\"";
    };
    std::string Text = "id,\"name\",amount,\"note\",\"last\"\r\n";
    // A row can read 1,"b c,", 4711.5,plain text,"" and so mixes a quoted comma, a number after a
    // blank, an unquoted text and an empty quoted value. The fourth value is left without quotes
    // in about one row of three.
    for (int Row = 1; Row <= Rows; ++Row) {
        Text += std::to_string(Row) + ",";
        Text += QuotedValue() + ", ";
        Text += std::to_string(Random() % 100000) + "." + std::to_string(Random() % 100) + ",";
        Text += (Random() % 3 == 0 ? std::string("plain text") : QuotedValue()) + ",";
        Text += QuotedValue() + "\r\n";
    }
    return Text;
}

TEST_F(TxtReaderTest, AgreesWithPythonCsvOnQuotedMultiLineFiles) {
    // GTEST_SKIP returns from the test, so without python3 the test counts as skipped, not as
    // failed, and nothing below runs.
    if (!testsupport::HaveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    const std::string Text = MakeCsv(400, 11);
    const std::string Utf8File = Write("quoted.csv", Text);
    // iconv writes no byte order mark when the byte order is part of the name, so the mark FF FE
    // is put in front by hand. Python's "utf-16" codec needs it to learn the order and leaves it
    // out of the first column name.
    const std::string Utf16File =
        Write("quoted16.csv", "\xFF\xFE" + textfixtures::IconvFromUtf8(Dir, Text, "UTF-16LE"));
    struct TCase {
        const char* Name;
        std::string File;
        std::string PythonEncoding;
        int64_t BlockSize;
        int64_t MemoryLimit;
    };
    // The 7-byte blocks are shorter than a record, so their edges fall inside characters, CR LF
    // pairs and doubled quotes. At 64 bytes an edge stays between two UTF-16 units but can still
    // part a CR from its LF. The Python encoding goes to python3 alone; the reader has to find the
    // encoding by itself.
    const std::vector<TCase> Cases = {
        {"utf-8 in memory", Utf8File, "utf-8", 4194304, 104857599},
        {"utf-8 streamed in 7-byte blocks", Utf8File, "utf-8", 7, 0},
        {"utf-16le with mark", Utf16File, "utf-16", 4194304, 104857599},
        {"utf-16le streamed in 64-byte blocks", Utf16File, "utf-16", 64, 0},
    };
    // python3 reads each file once; both reader set-ups of a file are compared with it.
    std::map<std::string, TRows> PythonOf;
    for (const auto& Case : Cases)
        if (!PythonOf.count(Case.File))
            PythonOf[Case.File] = textfixtures::PythonCsvRows(Dir, Case.File, Case.PythonEncoding);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A copy, because the header row is erased from it below while the next case of the same
        // file still needs the full rows.
        TRows Expected = PythonOf[Case.File];
        // The header and 400 records. A value with line breaks read as several rows would raise
        // this number, so it also shows that the Python side took each record whole.
        ASSERT_EQ(Expected.size(), 401u);
        TReaderSettings Settings;
        Settings.Header = true;
        Settings.MultiLine = true;
        Settings.BlockSize = Case.BlockSize;
        Settings.MemoryLimit = Case.MemoryLimit;
        auto Reader = OpenReader(Case.File, Settings);
        EXPECT_EQ(ColumnNames(*Reader), Expected[0]);
        TRows Actual = ReadRecords(*Reader);
        Expected.erase(Expected.begin());
        // Stops the test on a different count, as the loop below indexes both lists by the same
        // row. Comparing row by row then names the first record that differs instead of printing
        // all 400.
        ASSERT_EQ(Actual.size(), Expected.size());
        for (size_t Row = 0; Row < Actual.size(); ++Row)
            ASSERT_EQ(Actual[Row], Expected[Row]) << "record " << Row + 1;
    }
}

TEST_F(TxtReaderTest, AgreesWithPythonCsvLineByLine) {
    if (!testsupport::HaveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    // Without multi-line records, one line is one record: no line breaks inside values.
    const std::string Flat = MakeCsv(300, 5, /*WithLineBreaks=*/false);
    const std::string File = Write("flat.csv", Flat);
    TRows Expected = textfixtures::PythonCsvRows(Dir, File, "utf-8");
    TReaderSettings Settings;
    // MultiLine stays false, so this covers the reading in which the end of a line ends the
    // record, with the same quotes, commas and blanks as the multi-line file.
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    TRows Actual = ReadRecords(*Reader);
    Expected.erase(Expected.begin());
    EXPECT_EQ(Actual, Expected);
}

TEST_F(TxtReaderTest, LineBreaksInsideQuotedValuesKeepTheBreaksOfTheFile) {
    // The value holds an LF, a CR and a CR LF, 7 bytes in all, and its closing quote stands alone
    // on the last line. The breaks come back byte for byte: turning them into one kind, or
    // dropping the last one before the quote, would change the data.
    const std::string File = Write("lf.csv", "a,b\n1,\"x\ny\rz\r\n\"\n");
    TReaderSettings Settings;
    Settings.Header = true;
    Settings.MultiLine = true;
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1", "x\ny\rz\r\n"}}));
}

// --- Edge cases
// -------------------------------------------------------------------------------------

TEST_F(TxtReaderTest, ShortRecordReadsEmptyValues) {
    // The row has one value for two columns. It is read as a record with an empty second value,
    // not refused and not joined with a later line.
    const std::string File = Write("short.csv", "id,name\r\n1\r\n");
    TReaderSettings Settings;
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(ColumnNames(*Reader), (std::vector<std::string>{"id", "name"}));
    EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1", ""}}));
}

TEST_F(TxtReaderTest, MultiLineRecordJoinsLinesOfAnOpenQuote) {
    const std::string File = Write("multi.csv", "id,text,n\r\n1,\"a\r\nb\",2\r\n3,c,4\r\n");
    TReaderSettings Settings;
    Settings.Header = true;
    Settings.MultiLine = true;
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1", "a\r\nb", "2"}, {"3", "c", "4"}}));
    // Three lines follow the header but make two records, as the quoted value takes two of them.
    // Counting lines cannot give the exact number, so a multi-line reader has to call its count an
    // estimate.
    EXPECT_TRUE(Reader->IsRecordCountEstimated());
}

TEST_F(TxtReaderTest, MultiLineRecordGoesOnWhileValuesAreMissing) {
    // An unquoted value may span lines too: the record needs three values.
    const std::string File = Write("fewer.csv", "a,b,c\n1,x\ny,3\n4,5,6\n");
    TReaderSettings Settings;
    Settings.Header = true;
    Settings.MultiLine = true;
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1", "x\ny", "3"}, {"4", "5", "6"}}));
}

TEST_F(TxtReaderTest, UnterminatedQuoteRunsToTheEndOfTheFile) {
    const std::string Line = "more text, still inside";
    std::string Text = "a,b\n1,\"open\n";
    for (int Count = 0; Count < 50000; ++Count)
        Text += Line + "\n";
    const std::string File = Write("open.csv", Text);
    TReaderSettings Settings;
    Settings.Header = true;
    Settings.MultiLine = true;
    // The file has 1,200,012 bytes, so the one open value runs over about 293 blocks of this size
    // and has to be put together across all their edges.
    Settings.BlockSize = 4096;
    Settings.MemoryLimit = 0;
    auto Reader = OpenReader(File, Settings);
    Reader->GotoIndex(0);
    ASSERT_TRUE(Reader->HasNext());
    Reader->Next();
    EXPECT_EQ(Reader->GetValue(0), "1");
    // Each line joins the value with the LF that ended the line before it.
    EXPECT_EQ(Reader->GetValue(1).size(), 4 + 50000 * (1 + Line.size()));
    EXPECT_FALSE(Reader->HasNext());
}

TEST_F(TxtReaderTest, WebServerTimestampIsOneValue) {
    // The blank inside the brackets is also the delimiter, so the timestamp stays whole only
    // because the brackets act as a second pair of quotes. The "[x]" at the end of the second line
    // keeps its brackets: they are taken off a timestamp, not off just any bracketed value.
    const std::string File =
        Write("access.log", "1.2.3.4 - - [10/Oct/2000:13:55:36 -0700] 200 512\n"
                            "5.6.7.8 - bob [11/Oct/2000:01:02:03 +0100] 404 7 [x]\n");
    TReaderSettings Settings;
    Settings.Delimiter = ' ';
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(Reader->GetTimestampQuote(), "[]");
    EXPECT_EQ(ReadRecords(*Reader),
              (TRows{{"1.2.3.4", "-", "-", "10/Oct/2000:13:55:36 -0700", "200", "512"},
                     {"5.6.7.8", "-", "bob", "11/Oct/2000:01:02:03 +0100", "404", "7", "[x]"}}));
}

TEST_F(TxtReaderTest, BracketsWithoutQuoteCharacterLoseNothing) {
    const std::string File = Write("noquote.log", "1.2.3.4 [10/Oct/2000:13:55:36 -0700] 200\n");
    TReaderSettings Settings;
    Settings.Delimiter = ' ';
    // The zero character stands for no quote character. The brackets are then plain characters
    // too: the timestamp splits at its blank, giving four values, and both brackets stay in the
    // data.
    Settings.Quote = '\0';
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1.2.3.4", "[10/Oct/2000:13:55:36", "-0700]", "200"}}));
}

TEST_F(TxtReaderTest, StartRowSkipsLinesByTheirBytes) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Encoding;
    };
    const std::string Lines[] = {"junk 1", "junk \xC3\xBC", "id,name", "1,x", "2,y"};
    // Puts the same break after each line, the last one included, so the cases differ in their
    // bytes but hold the same five lines.
    auto Join = [&](const std::string& Break) {
        std::string Text;
        for (const auto& Line : Lines)
            Text += Line + Break;
        return Text;
    };
    // The number of bytes to skip for two lines depends on the break, the mark and the width of a
    // character. The second skipped line holds a non-ASCII letter, so counting characters instead
    // of bytes would land in the wrong place.
    const std::vector<TCase> Cases = {
        {"LF", Join("\n"), ""},
        {"CR LF", Join("\r\n"), ""},
        {"CR alone", Join("\r"), ""},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + Join("\r\n"), ""},
        {"UTF-16LE with mark",
         "\xFF\xFE" + textfixtures::IconvFromUtf8(Dir, Join("\r\n"), "UTF-16LE"), ""},
        {"UTF-16BE named", textfixtures::IconvFromUtf8(Dir, Join("\n"), "UTF-16BE"), "ucs2be"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string File = Write("start.csv", Case.Bytes);
        // SetUp clears the cache once for the whole test, but this loop writes other bytes under
        // the same name for each case, so a count from the case before must not be kept.
        TFileLineCountCache::Clear();
        TReaderSettings Settings;
        Settings.Header = true;
        Settings.StartRow = 3;
        Settings.Encoding = Case.Encoding;
        auto Reader = OpenReader(File, Settings);
        EXPECT_EQ(ColumnNames(*Reader), (std::vector<std::string>{"id", "name"}));
        EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1", "x"}, {"2", "y"}}));
        // Five lines less the two skipped and the one with the names.
        EXPECT_EQ(Reader->GetRecordCount(), 2);
    }
}

TEST_F(TxtReaderTest, StartRowBeyondTheFileGivesNoRecords) {
    const std::string File = Write("few.csv", "a\nb\n");
    TReaderSettings Settings;
    // The file has two lines. Opening it is no error: it has no columns and no records, and the
    // count stays at 0 instead of going below it, as 2 lines less 9 skipped would.
    Settings.StartRow = 10;
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(Reader->GetColumnCount(), 0);
    EXPECT_FALSE(Reader->HasNext());
    EXPECT_EQ(Reader->GetRecordCount(), 0);
}

TEST_F(TxtReaderTest, ColumnNamesLoseTrailingEmptyValues) {
    {
        // The comma at the end would make a fourth column with an empty name. It is dropped, so
        // the row "1,2,3" fits the three columns exactly.
        const std::string File = Write("h.csv", "a,b,c,\n1,2,3\n");
        TReaderSettings Settings;
        Settings.Header = true;
        auto Reader = OpenReader(File, Settings);
        EXPECT_EQ(ColumnNames(*Reader), (std::vector<std::string>{"a", "b", "c"}));
    }
    {
        // Without a header the first data line names the columns: one name, three values.
        const std::string File = Write("x.csv", "x,,,\ny,1,2\n");
        TReaderSettings Settings;
        // The first line is both the source of the names and record 1. One column does not cut the
        // records to one value: ReadRecords gets three for each line, with nothing counted after
        // the last comma of "x,,,".
        auto Reader = OpenReader(File, Settings);
        EXPECT_EQ(ColumnNames(*Reader), (std::vector<std::string>{"x"}));
        EXPECT_EQ(ReadRecords(*Reader), (TRows{{"x", "", ""}, {"y", "1", "2"}}));
    }
}

TEST_F(TxtReaderTest, RecordCountAndIndexFollowHeaderAndStartRow) {
    std::string Text = "n\n";
    for (int Row = 1; Row <= 100; ++Row)
        Text += std::to_string(Row) + "\n";
    const std::string File = Write("count.csv", Text);
    TReaderSettings Settings;
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    // 101 lines less the header. Without multi-line records a line is a record, so the count is
    // exact and not an estimate.
    EXPECT_EQ(Reader->GetRecordCount(), 100);
    EXPECT_FALSE(Reader->IsRecordCountEstimated());

    // The index counts from 0 and is the number of records passed over: at 41, the following Next
    // reads record 42, whose value is 42, and moves the index to 42.
    Reader->GotoIndex(41);
    EXPECT_EQ(Reader->GetRecordIndex(), 41);
    Reader->Next();
    EXPECT_EQ(Reader->GetValue(0), "42");
    EXPECT_EQ(Reader->GetRecordIndex(), 42);
    // This text names the line to be read next: the header and 42 records are 43 lines, so it says
    // 44. GetRowPosition below speaks of the record just read, one line earlier; a message about a
    // record needs that one.
    EXPECT_EQ(Reader->GetPositionText(), " Line 44");
    // The record just read: the header is line 1, record 42 is on line 43.
    EXPECT_EQ(RowPositionText(Reader->GetRowPosition()), "line 43, record 42");

    Reader->GotoIndex(500); // beyond the end: left at the end
    EXPECT_FALSE(Reader->HasNext());
}

TEST_F(TxtReaderTest, CrOnlyFileCountsAsManyRecordsAsItReads) {
    // There is no LF in the file and no break after the last line. Counting LFs alone would see a
    // single line; the count has to split lines as the reading does, 4 lines less the header.
    const std::string File = Write("cr.csv", "a\r1\r2\r3");
    TReaderSettings Settings;
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    EXPECT_EQ(Reader->GetRecordCount(), 3);
    EXPECT_EQ(ReadRecords(*Reader).size(), 3u);
}

TEST_F(TxtReaderTest, ValueBeyondRecordAndColumnCountIsAnError) {
    const std::string File = Write("idx.csv", "a,b\n1\n");
    TReaderSettings Settings;
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    Reader->GotoIndex(0);
    Reader->Next();
    // Index 1 is past the record's one value but within the two columns, so it reads as empty.
    // Index 2 is past both and throws.
    EXPECT_EQ(Reader->GetValue(1), "");
    try {
        Reader->GetValue(2);
        // FAIL returns from the test, it does not throw, so the handler below sees nothing but the
        // reader's own exception.
        FAIL() << "no exception";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Read Data, Out of index: 2");
    }
}

TEST_F(TxtReaderTest, FileNameColumnCarriesTheFileName) {
    const std::string File = Write("orders.2024.csv", "id\n1\n");
    TReaderSettings Settings;
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    // Set after Open and still effective: the extra column comes after those of the file, so the
    // index of a file column does not change.
    Reader->SetFileNameAsColumn(true);
    ASSERT_EQ(Reader->GetColumnCount(), 2);
    EXPECT_EQ(Reader->GetColumnName(1), "FileName");
    Reader->GotoIndex(0);
    Reader->Next();
    EXPECT_EQ(Reader->GetValue(1), "orders.2024.csv");
    // Takes effect on the record already read, without another Next. Just the last extension is
    // cut, so the 2024 stays in the name.
    Reader->SetFileNameWithoutExt(true);
    EXPECT_EQ(Reader->GetValue(1), "orders.2024");
}

TEST_F(TxtReaderTest, MissingAndEmptyFilesAreRefused) {
    // One reader serves both attempts: after SetFileName has thrown, it must still take another
    // name. Both refusals come from SetFileName, before anything is opened.
    TTxtReader Reader;
    try {
        Reader.SetFileName(Dir.File("none.csv"));
        FAIL() << "no exception";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()), "Can not find file: " + Dir.File("none.csv"));
    }
    const std::string Empty = Write("empty.csv", "");
    try {
        Reader.SetFileName(Empty);
        FAIL() << "no exception";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()), "The file is empty: " + Empty);
    }
}

TEST_F(TxtReaderTest, DescribesAFileOnceAndNamesItsBadFile) {
    const std::string File = Write("once.txt", "a\n1\n");
    // The log is shared by the whole process, so what earlier tests wrote has to go before the
    // text is searched.
    TDebugHelper::ClearLog();
    for (int Round = 0; Round < 2; ++Round) {
        TReaderSettings Settings;
        auto Reader = OpenReader(File, Settings);
        Reader->Close();
    }
    const std::string Log = TDebugHelper::GetLog();
    size_t First = Log.find("2 lines");
    ASSERT_NE(First, std::string::npos);
    // The search starts one character after the first hit, so a second description of the same
    // file, written by the second open, would be found here.
    EXPECT_EQ(Log.find("2 lines", First + 1), std::string::npos);

    struct TCase {
        std::string Source;
        std::string Bad;
    };
    // The bad file gets another extension than its source: .txt gives .csv, .csv gives .txt.
    // Workbooks give .csv, while any other ending, or none, gives .txt. The comparison minds the
    // case, as x.XLSX ends up with .txt and b.xlsx with .csv.
    const std::vector<TCase> Cases = {
        {"/in/a.txt", "/in/a_bad.csv"},  {"/in/a.csv", "/in/a_bad.txt"},
        {"/in/x.XLSX", "/in/x_bad.txt"}, {"/in/b.xlsx", "/in/b_bad.csv"},
        {"/in/c.xls", "/in/c_bad.csv"},  {"/in/noext", "/in/noext_bad.txt"},
    };
    for (const auto& Case : Cases) {
        // The name alone decides: set it without the file checks through a tiny subclass.
        struct TNamed : TTxtReader {
            // Writes the inherited field directly, so FFileName has to stay reachable from a
            // subclass or this stops compiling.
            explicit TNamed(const std::string& Name) { FFileName = Name; }
        } Named(Case.Source);
        EXPECT_EQ(Named.GetBadFileName(), Case.Bad) << Case.Source;
    }
}

// --- Records that cannot be loaded
// ---------------------------------------------------------------

/// Each record from GotoIndex(0): its values as the bad-row file gets them and its fault.
struct TReadRecord {
    // Taken from GetRecordValues, which is not filled up to the column count and keeps values
    // beyond it: a record can have one value under two columns, or four.
    std::vector<std::string> Values;
    // Empty when the record can be loaded; otherwise the message with its line, its record and the
    // reason.
    std::string Fault;
    bool operator==(const TReadRecord&) const = default;
};

// GoogleTest finds this by the type's namespace and uses it for failed comparisons; without it a
// record would be printed as raw bytes.
void PrintTo(const TReadRecord& Record, std::ostream* Out) {
    *Out << testing::PrintToString(Record.Values) << " fault \"" << Record.Fault << "\"";
}

std::vector<TReadRecord> ReadWithFaults(TTxtReader& Reader) {
    std::vector<TReadRecord> Records;
    Reader.GotoIndex(0);
    while (Reader.HasNext()) {
        Reader.Next();
        // Values and fault belong to the record just read, so both are taken before the next Next.
        // A fault does not end the pass: the records after it are still read.
        Records.push_back({Reader.GetRecordValues(), Reader.GetRecordFault()});
    }
    return Records;
}

TEST_F(TxtReaderTest, MultiLineRowEndingInADelimiterEndsWithAnEmptyValue) {
    // In multi-line mode a row is complete once it has a value for each column, and a delimiter at
    // its end counts as one more, empty value. "1,2," under three columns is therefore complete
    // and must not draw in "3,4,5". Under four columns it is still short, so the next line is
    // joined; the break before the 3 is not kept, as the third value had not begun.
    const struct {
        const char* Name;
        std::string Text;
        TRows Expected;
    } Cases[] = {
        {"empty last value", "a,b,c\r\n1,2,\r\n3,4,5\r\n", {{"1", "2", ""}, {"3", "4", "5"}}},
        {"blanks after the delimiter", "a,b,c\n1,2, \n3,4,5\n", {{"1", "2", ""}, {"3", "4", "5"}}},
        {"quoted values", "a,b,c\n\"1\",\"2\",\n\"3\",4,5\n", {{"1", "2", ""}, {"3", "4", "5"}}},
        {"last line of the file", "a,b,c\n1,2,", {{"1", "2", ""}}},
        {"a row still short goes on",
         "a,b,c,d\n1,2,\n3,4\n5,6,7,8\n",
         {{"1", "2", "3", "4"}, {"5", "6", "7", "8"}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TReaderSettings Settings;
        Settings.Header = true;
        Settings.MultiLine = true;
        auto Reader = OpenReader(Write("trailing.csv", Case.Text), Settings);
        TRows Rows;
        Reader->GotoIndex(0);
        while (Reader->HasNext()) {
            Reader->Next();
            std::vector<std::string> Row;
            // Goes by the columns, not by GetValueCount, since the check is that exactly the last
            // column is empty. A value too many would show up in the fault checked below.
            for (int Index = 0; Index < Reader->GetColumnCount(); ++Index)
                Row.push_back(Reader->GetValue(Index));
            EXPECT_EQ(Reader->GetRecordFault(), "");
            Rows.push_back(std::move(Row));
        }
        EXPECT_EQ(Rows, Case.Expected);
    }
}

TEST_F(TxtReaderTest, RecordsThatCannotBeLoadedCarryTheirFault) {
    const struct {
        const char* Name;
        // The case with the zero byte gives its length, 20, because a string made from the bare
        // literal would end at that byte. Offsets count from 0 at the start of the file: the
        // header takes bytes 0 to 5, so 1, the comma and x are at 6 to 8 and the zero byte is at
        // 9.
        std::string Bytes;
        TReaderSettings Settings;
        // A byte that cannot be decoded appears as the three bytes EF BF BD. The last case has
        // these same bytes in its file, as valid data without a fault, so a fault cannot be told
        // from the decoded value alone. A control byte inside quotes is data as well: of the two
        // in record 3, the fault names just the \x1B outside.
        std::vector<TReadRecord> Expected;
    } Cases[] = {
        {"a value beyond the columns",
         "a,b\n1,2\n3,4,5\n6,7,,\n8,9,,x\n",
         {.Header = true},
         {{{"1", "2"}, ""},
          {{"3", "4", "5"}, "line 3, record 2: 3 values for 2 columns"},
          {{"6", "7", "", ""}, ""},
          {{"8", "9", "", "x"}, "line 5, record 4: 4 values for 2 columns"}}},
        {"without a header, from a start row",
         "skip\n1,2\n3,4,5\n",
         {.StartRow = 2},
         {{{"1", "2"}, ""}, {{"3", "4", "5"}, "line 3, record 2: 3 values for 2 columns"}}},
        {"an unterminated quote at the end",
         "a,b\n1,x\n2,\"open\nstill open\n",
         {.Header = true, .MultiLine = true},
         {{{"1", "x"}, ""},
          {{"2", "open\nstill open"},
           "line 3, record 2: the quote opened on line 3 is not closed by the end of the file"}}},
        {"a quote that opens on a later line of the record",
         "a,b,c\n1,\n\"x\ny\n",
         {.Header = true, .MultiLine = true},
         {{{"1", "x\ny"},
           "line 2, record 1: the quote opened on line 3 is not closed by the end of the file"}}},
        {"bytes not valid in UTF-8",
         "a,b\n1,ok\n2,caf\xE9\n3,ok\n",
         {.Header = true, .Encoding = "UTF-8"},
         {{{"1", "ok"}, ""},
          {{"2", "caf\xEF\xBF\xBD"},
           "line 3, record 2: bytes not valid in UTF-8 at byte offset 14"},
          {{"3", "ok"}, ""}}},
        {"a bad byte on the second line of a record",
         "a,b\n1,\"x\ny\xFF\"\n",
         {.Header = true, .MultiLine = true},
         {{{"1", "x\ny\xEF\xBF\xBD"},
           "line 2, record 1: bytes not valid in UTF-8 on line 3, at byte offset 10"}}},
        {"a byte the code page lacks",
         "a,b\n1,\x81\n",
         {.Header = true, .Encoding = "CP1252 (Western European)"},
         {{{"1", "\xEF\xBF\xBD"},
           "line 2, record 1: bytes not valid in CP1252 (Western European) at byte offset 6"}}},
        {"a zero byte inside a field",
         std::string("a,b,c\n1,x\0y,3\n4,5,6\n", 20),
         {.Header = true},
         {{{"1", std::string("x\0y", 3), "3"},
           "line 2, record 1: a zero byte, which the database cannot store, at byte offset 9"},
          {{"4", "5", "6"}, ""}}},
        // Issue 105: a control byte ended its value and was dropped unsaid, the text after it
        // read as the next column's value.
        {"a control byte outside quotes",
         "a,b,c\n1,x\x01\n2,x\x01y\n3,\"x\x01\",\x1by\n4,\"x\x01y\",z\n",
         {.Header = true},
         {{{"1", "x"},
           "line 2, record 1: the control byte \\x01 outside quotes, which ends a value and is "
           "dropped, the text after it read as the next value (quote the value that holds it)"},
          {{"2", "x", "y"},
           "line 3, record 2: the control byte \\x01 outside quotes, which ends a value and is "
           "dropped, the text after it read as the next value (quote the value that holds it)"},
          {{"3", "x\x01", "y"},
           "line 4, record 3: the control byte \\x1B outside quotes, which ends a value and is "
           "dropped, the text after it read as the next value (quote the value that holds it)"},
          {{"4", "x\x01y", "z"}, ""}}},
        {"a control byte that is the delimiter",
         "a\x01"
         "b\n1\x01\x02\n",
         {.Delimiter = '\x01', .Header = true},
         {{{"1"},
           "line 2, record 1: the control byte \\x02 outside quotes, which ends a value and is "
           "dropped, the text after it read as the next value (quote the value that holds it)"}}},
        {"a valid replacement character is data",
         "a\n\xEF\xBF\xBD\n",
         {.Header = true},
         {{{"\xEF\xBF\xBD"}, ""}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        auto Reader = OpenReader(Write("faults.csv", Case.Bytes), Case.Settings);
        EXPECT_EQ(ReadWithFaults(*Reader), Case.Expected);
    }
}

// Without multi-line records a record is one line; a quoted value whose closing quote is on a
// later line is still one value: its lines are one record, refused whole (a bad byte in it or
// not), never a row and rows made of the value's other lines. A quote that no later line closes
// is read to the end of its line, as before. In each encoding and at every block size.
TEST_F(TxtReaderTest, AQuotedValueOverLinesWithoutMultiLineIsOneRefusedRecord) {
    struct TEncoding {
        const char* Name;
        const char* Iconv;
        std::string Mark;
        // Something that is invalid in its encoding: the byte FF does not occur in UTF-8, and D800
        // is half of a surrogate pair, here followed by a CR instead of the other half. The length
        // is given because the unit has a zero byte.
        std::string BadUnit;
    };
    const TEncoding Encodings[] = {
        {"", "UTF-8", "", "\xFF"},
        {"", "UTF-16LE", "\xFF\xFE", std::string("\x00\xD8", 2)},
        {"utf-16le", "UTF-16LE", "", std::string("\x00\xD8", 2)},
        {"utf-16be", "UTF-16BE", "", std::string("\xD8\x00", 2)},
    };
    for (const TEncoding& Encoding : Encodings) {
        // The names with LE and BE make iconv write no mark, so the pieces can be converted one by
        // one and joined. std::string is needed for the comparison, as == on two char pointers
        // compares addresses.
        const auto Encoded = [&](const std::string& Text) {
            return std::string(Encoding.Iconv) == "UTF-8"
                       ? Text
                       : textfixtures::IconvFromUtf8(Dir, Text, Encoding.Iconv);
        };
        for (const bool Bad : {true, false}) {
            // Kept apart from the rest of the file because its exact bytes are compared at the
            // end. The bad unit goes in after the conversion, since it is no text that could be
            // converted.
            const std::string Record2 =
                Encoded("2,\"x") + (Bad ? Encoding.BadUnit : "") + Encoded("\r\ny\"\r\n");
            const std::string Bytes =
                Encoding.Mark + Encoded("ID,V\r\n1,a\r\n") + Record2 + Encoded("3,c\r\n4,d\r\n");
            const std::string Unclosed =
                Encoding.Mark + Encoded("ID,V\r\n1,\"unclosed\r\n2,b\r\n3,c d\r\n");
            const std::string File = Write("over.csv", Bytes);
            const std::string UnclosedFile = Write("unclosed.csv", Unclosed);
            // At 1 byte each UTF-16 unit is split between blocks, and at 5 some are. Whether a
            // quote closes on a later line has to come out the same even when that line is not yet
            // in the block.
            for (const int64_t BlockSize : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{4194304}}) {
                SCOPED_TRACE(std::string(Encoding.Iconv) + " mark " +
                             (Encoding.Mark.empty() ? "no" : "yes") + (Bad ? " bad" : " good") +
                             " block " + std::to_string(BlockSize));
                TReaderSettings Settings;
                Settings.Header = true;
                Settings.Encoding = Encoding.Name;
                Settings.BlockSize = BlockSize;
                Settings.MemoryLimit = BlockSize < 4194304 ? 0 : 104857599;
                auto Reader = OpenReader(File, Settings);
                std::vector<std::string> Firsts, Faults;
                std::string Refused;
                Reader->GotoIndex(0);
                while (Reader->HasNext()) {
                    Reader->Next();
                    Firsts.push_back(Reader->GetValue(0));
                    Faults.push_back(Reader->GetRecordFault());
                    if (!Faults.back().empty())
                        Reader->PutRecordBytes(Reader->GetRowPosition(),
                                               [&](std::string_view Part) { Refused += Part; });
                }
                ASSERT_EQ(Firsts, (std::vector<std::string>{"1", "2", "3", "4"}));
                EXPECT_EQ(Faults[0] + Faults[2] + Faults[3], "");
                EXPECT_TRUE(Faults[1].starts_with("line 3, record 2: ")) << Faults[1];
                // With a bad unit the record has two reasons to be refused, so just its place is
                // checked then.
                if (!Bad) {
                    EXPECT_NE(Faults[1].find("the quoted value opened on line 3 goes on to line 4"),
                              std::string::npos)
                        << Faults[1];
                }
                // The refused record comes back as it is in the file: both lines, the bad unit,
                // its encoding and its last CR LF, without the mark or a neighbouring record.
                EXPECT_EQ(Refused, Record2);
                auto Open = OpenReader(UnclosedFile, Settings);
                EXPECT_EQ(ReadWithFaults(*Open),
                          (std::vector<TReadRecord>{
                              {{"1", "unclosed"}, ""}, {{"2", "b"}, ""}, {{"3", "c d"}, ""}}));
            }
        }
    }
}

// A quote character inside a value without quotes (5" screen) is a character of that value, as
// Python's csv reads it: it opens no value over lines, with or without multi-line records, so
// neither its own line nor the lines after it are joined or refused. At every block size.
TEST_F(TxtReaderTest, AQuoteInsideAValueWithoutQuotesIsACharacterOfIt) {
    // Records 1, 3 and 5 have quotes inside values that do not start with one. Taken as opening
    // quotes, the 5" of record 1 would run on to the 7" of record 3 and join three rows. Records 4
    // and 6 start with a quote and are read as quoted values.
    const std::string Text = "ID,NAME,N\n1,5\" screen,x\n2,plain,y\n3,7\" tv,z\n"
                             "4,\"said \"\"hi\"\"\",w\n5,a\"b\"c,v\n6,\"two\nlines\",u\n7,end,t\n";
    const std::string File = Write("inches.csv", Text);
    const std::vector<std::vector<std::string>> Before = {{"1", "5\" screen", "x"},
                                                          {"2", "plain", "y"},
                                                          {"3", "7\" tv", "z"},
                                                          {"4", "said \"hi\"", "w"},
                                                          {"5", "a\"b\"c", "v"}};
    for (const bool MultiLine : {false, true}) {
        for (const int64_t BlockSize : {int64_t{1}, int64_t{2}, int64_t{5}, int64_t{4194304}}) {
            SCOPED_TRACE(std::string(MultiLine ? "multi-line" : "one line a record") + " block " +
                         std::to_string(BlockSize));
            TReaderSettings Settings;
            Settings.Header = true;
            Settings.MultiLine = MultiLine;
            Settings.BlockSize = BlockSize;
            Settings.MemoryLimit = BlockSize < 4194304 ? 0 : 104857599;
            auto Reader = OpenReader(File, Settings);
            const std::vector<TReadRecord> Records = ReadWithFaults(*Reader);
            // Nine lines: the header, five records of one line, one of two lines and the last. The
            // number is the same in both modes, as the value over two lines is one record whether
            // it loads or is refused.
            ASSERT_EQ(Records.size(), 7u);
            for (size_t Row = 0; Row < Before.size(); ++Row)
                EXPECT_EQ(Records[Row], (TReadRecord{Before[Row], ""})) << "record " << Row + 1;
            if (MultiLine) {
                EXPECT_EQ(Records[5], (TReadRecord{{"6", "two\nlines", "u"}, ""}));
            } else {
                EXPECT_TRUE(Records[5].Fault.starts_with(
                    "line 7, record 6: the quoted value opened on line 7 goes on to line 8"))
                    << Records[5].Fault;
            }
            // The record after the one over two lines shows that reading goes on at the right line
            // in both modes.
            EXPECT_EQ(Records[6], (TReadRecord{{"7", "end", "t"}, ""}));
        }
    }
}

TEST_F(TxtReaderTest, ValuesLongerThanAColumnHoldsAreRefusedAsTheyAreRead) {
    // At most 100 bytes a value; records are cut past 200 bytes and their rest is never held.
    const std::string X100(100, 'x'), X101(101, 'x'), X300(300, 'x');
    const std::string TooLong =
        "the value of column big is longer than 100 bytes, the most a column can hold";
    // With 101 bytes the record is about 105 bytes long, is held whole and is refused for its
    // value; with 300 it is cut first. In a cut record the quotes still have to be followed
    // through the part not held, or the closing one would be missed and "2,ok,z" taken into the
    // value. The value over three lines has 302 bytes though no line alone reaches 200.
    const struct {
        const char* Name;
        std::string Text;
        bool MultiLine;
        /// The fault of each record and the values of those without one.
        std::vector<TReadRecord> Expected;
    } Cases[] = {
        {"a value at the size loads",
         "id,big,c\n1," + X100 + ",y\n",
         false,
         {{{"1", X100, "y"}, ""}}},
        {"one byte more is refused",
         "id,big,c\n1," + X101 + ",y\n2,ok,z\n",
         false,
         {{{}, "line 2, record 1: " + TooLong}, {{"2", "ok", "z"}, ""}}},
        {"a record cut while read",
         "id,big,c\n1,\"" + X300 + "\",y\n2,ok,z\n",
         false,
         {{{}, "line 2, record 1: " + TooLong}, {{"2", "ok", "z"}, ""}}},
        {"a cut line whose quote closes in the part not held",
         "id,big,c\n1,\"" + X300 + "\",y\n2,ok,z\n",
         true,
         {{{}, "line 2, record 1: " + TooLong}, {{"2", "ok", "z"}, ""}}},
        {"a quoted value over many lines",
         "id,big,c\n1,\"" + X100 + "\n" + X100 + "\n" + X100 + "\",y\n2,ok,z\n",
         true,
         {{{}, "line 2, record 1: " + TooLong}, {{"2", "ok", "z"}, ""}}},
        {"the last record of the file",
         "id,big,c\n2,ok,z\n1," + X300,
         false,
         {{{"2", "ok", "z"}, ""}, {{}, "line 3, record 2: " + TooLong}}},
    };
    for (const auto& Case : Cases)
        for (const bool Streamed : {false, true}) {
            SCOPED_TRACE(std::string(Case.Name) + (Streamed ? ", streamed" : ""));
            TReaderSettings Settings;
            Settings.Header = true;
            Settings.MultiLine = Case.MultiLine;
            // A record of 300 bytes spans many blocks of this size, so the cut comes in the middle
            // of reading it, not after it.
            Settings.BlockSize = 16;
            Settings.MemoryLimit = Streamed ? 0 : 104857599;
            Settings.MaxValueSize = 100;
            auto Reader = OpenReader(Write("long.csv", Case.Text), Settings);
            std::vector<TReadRecord> Records = ReadWithFaults(*Reader);
            // A refused record's values are not what is checked: only that it is refused.
            for (TReadRecord& Record : Records)
                if (!Record.Fault.empty())
                    Record.Values.clear();
            EXPECT_EQ(Records, Case.Expected);
        }
}

TEST_F(TxtReaderTest, ValuesOfMoreCharactersThanTheirColumnTakesAreRefusedNamingIt) {
    // The destination takes 3 characters of "name" and 5 of "c"; "id" has no limit. A character
    // takes one to four bytes: the characters decide, not the bytes.
    const std::string E3 = "\xC3\xA9\xC3\xA9\xC3\xA9"; // 3 characters, 6 bytes
    const std::string G3 = "\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E\xF0\x9D\x84\x9E"; // 3, 12 bytes
    const std::string Huge(300000, 'x');
    // Past the longest record the limited columns take (1 MiB for blanks and delimiters).
    const std::string Huger(1200000, 'x');
    const std::string NameTooLong =
        "the value of column name is longer than the 3 characters its column in the destination "
        "holds";
    // A limit of -1 means none, and a column past the end of the list has none either. A record
    // can be passed over for its length only if all columns have a limit: with "id" unlimited,
    // 300,000 bytes in it are valid and load. In "name" they are a fault, and the values kept for
    // the bad-row file then stop at 65,536 bytes.
    const struct {
        const char* Name;
        std::string Text;
        std::vector<int64_t> Limits;
        std::vector<TReadRecord> Expected;
    } Cases[] = {
        {"at the limit in one, two and four bytes a character",
         "id,name,c\n1,abc,y\n2," + E3 + ",y\n3,\"" + G3 + "\",y\n",
         {-1, 3, 5},
         {{{"1", "abc", "y"}, ""}, {{"2", E3, "y"}, ""}, {{"3", G3, "y"}, ""}}},
        {"one character more, in each",
         "id,name,c\n1,abcd,y\n2," + E3 + "a,y\n3," + G3 + "\xC3\xA9,y\n4,ok,z\n",
         {-1, 3, 5},
         {{{"1", "abcd", "y"}, "line 2, record 1: " + NameTooLong},
          {{"2", E3 + "a", "y"}, "line 3, record 2: " + NameTooLong},
          {{"3", G3 + "\xC3\xA9", "y"}, "line 4, record 3: " + NameTooLong},
          {{"4", "ok", "z"}, ""}}},
        {"a column without a limit takes any size",
         "id,name,c\n" + Huge + ",ab,y\n",
         {-1, 3, 5},
         {{{Huge, "ab", "y"}, ""}}},
        {"a huge value held whole keeps its first 64 KiB of its values",
         "id,name,c\n1," + Huge + ",y\n2,ok,z\n",
         {-1, 3, 5},
         {{{"1", Huge.substr(0, 65536), "y"}, "line 2, record 1: " + NameTooLong},
          {{"2", "ok", "z"}, ""}}},
        {"every column limited: a huge value is passed over as it is read",
         "id,name,c\n1,\"" + Huger + "\",y\n2,ok,z\n",
         {2, 3, 5},
         {{{}, "line 2, record 1: " + NameTooLong}, {{"2", "ok", "z"}, ""}}},
        {"fewer limits than columns",
         "id,name,c\n1,abcd,y\n",
         {-1, 3},
         {{{"1", "abcd", "y"}, "line 2, record 1: " + NameTooLong}}},
    };
    for (const auto& Case : Cases)
        for (const int64_t BlockSize : {int64_t{61}, int64_t{4194304}}) {
            SCOPED_TRACE(std::string(Case.Name) + ", blocks of " + std::to_string(BlockSize));
            TReaderSettings Settings;
            Settings.Header = true;
            // Blocks of 61 bytes end inside some of the four-byte characters, whose count must not
            // change by that.
            Settings.BlockSize = BlockSize;
            auto Reader = OpenReader(Write("limits.csv", Case.Text), Settings);
            // Limits go by column position, so they are set once Open has read the names, and
            // before the first record.
            Reader->SetColumnCharLimits(Case.Limits);
            std::vector<TReadRecord> Records = ReadWithFaults(*Reader);
            // A record passed over holds only its head: only the fault is checked.
            if (Case.Limits.size() == 3 && Case.Limits[0] >= 0)
                for (TReadRecord& Record : Records)
                    if (!Record.Fault.empty())
                        Record.Values.clear();
            EXPECT_EQ(Records, Case.Expected);
        }
}

TEST_F(TxtReaderTest, ColumnNameLongerThanAColumnHoldsIsRefusedAtOpen) {
    for (const bool Cut : {false, true}) {
        SCOPED_TRACE(Cut ? "cut while read" : "one byte too many");
        // With 101 letters the name is read whole and is one byte too long; with 300 the line is
        // cut while it is read. Both must give the same message, which calls the column by its
        // number because the name itself is what is refused.
        const std::string File =
            Write("longhead.csv", "id," + std::string(Cut ? 300 : 101, 'n') + "\n1,2\n");
        TReaderSettings Settings;
        Settings.Header = true;
        Settings.BlockSize = 16;
        Settings.MaxValueSize = 100;
        EXPECT_EQ(OpenRefusal(File, Settings),
                  "Line 1 of " + File +
                      ": the value of column 2 is longer than 100 bytes, the most a column "
                      "can hold; the file is not read.");
    }
}

TEST_F(TxtReaderTest, FaultsAtBlockEdgesKeepTheirLinesAndOffsets) {
    std::string Text = "a,b\n";
    // Rows 37, 74, 111, 148 and 185 end in a byte that is not valid in UTF-8, far enough apart to
    // fall at different places within a block.
    for (int Row = 1; Row <= 200; ++Row)
        Text += std::to_string(Row) + (Row % 37 == 0 ? ",bad\xFE\n" : ",good\n");
    const std::string File = Write("edges.csv", Text);
    for (const int64_t BlockSize : {int64_t{5}, int64_t{64}, int64_t{4194304}}) {
        SCOPED_TRACE(BlockSize);
        TReaderSettings Settings;
        Settings.Header = true;
        Settings.BlockSize = BlockSize;
        Settings.MemoryLimit = BlockSize == 5 ? 0 : 104857599;
        auto Reader = OpenReader(File, Settings);
        std::vector<std::string> Faults;
        for (const TReadRecord& Record : ReadWithFaults(*Reader))
            if (!Record.Fault.empty())
                Faults.push_back(Record.Fault);
        std::vector<std::string> Expected;
        for (int Row = 37; Row <= 200; Row += 37) {
            const std::string Line = std::to_string(Row) + ",bad\xFE";
            // The search includes the LF on both sides, so it matches whole lines only; + 1 steps
            // over the first LF and size - 1 goes to the last byte, the bad one. For row 37, the
            // header has 4 bytes and the rows before it 9 * 7 + 27 * 8 = 279, so its line starts
            // at 283 and the offset is 289.
            const size_t Offset = Text.find("\n" + Line + "\n") + 1 + Line.size() - 1;
            Expected.push_back("line " + std::to_string(Row + 1) + ", record " +
                               std::to_string(Row) + ": bytes not valid in UTF-8 at byte offset " +
                               std::to_string(Offset));
        }
        EXPECT_EQ(Faults, Expected);
    }
}

TEST_F(TxtReaderTest, ShortRowsAreCountedForTheLog) {
    const std::string File = Write("short.csv", "a,b,c\n1\n2,3\n4,5,\n6,7,8\n");
    TReaderSettings Settings;
    Settings.Header = true;
    auto Reader = OpenReader(File, Settings);
    // The count grows as records are read, so the pass has to be complete before the count and the
    // notice are checked.
    EXPECT_EQ(ReadRecords(*Reader),
              (TRows{{"1", "", ""}, {"2", "3", ""}, {"4", "5", ""}, {"6", "7", "8"}}));
    EXPECT_EQ(Reader->GetShortRecordCount(), 2) << "4,5, has its third value, an empty one";
    EXPECT_EQ(Reader->GetReadNotice(),
              "2 rows of " + File +
                  " had fewer values than its 3 columns: their missing values were read as empty "
                  "(NULL).");
    Reader->GotoIndex(0);
    EXPECT_EQ(Reader->GetReadNotice(), "") << "a new pass counts again";
}

TEST_F(TxtReaderTest, Ucs2WithoutAMarkIsDetected) {
    // In UTF-16 each of these characters has one zero byte, the second of the pair in LE and the
    // first in BE. The delimiter and the line breaks are two bytes wide as well, so a wrong guess
    // would spoil names and records alike.
    const std::string Text = "id;name\r\n1;Zo\xC3\xAB\r\n";
    for (const char* Charset : {"UTF-16LE", "UTF-16BE"}) {
        SCOPED_TRACE(Charset);
        const std::string File =
            Write("nomark.txt", textfixtures::IconvFromUtf8(Dir, Text, Charset));
        // Leaving the encoding unset and choosing "Auto Detect" must lead to the same detection.
        for (const char* Encoding : {"", "Auto Detect"}) {
            TReaderSettings Settings;
            Settings.Delimiter = ';';
            Settings.Header = true;
            Settings.Encoding = Encoding;
            auto Reader = OpenReader(File, Settings);
            EXPECT_EQ(ColumnNames(*Reader), (std::vector<std::string>{"id", "name"}));
            EXPECT_EQ(ReadRecords(*Reader), (TRows{{"1", "Zo\xC3\xAB"}}));
        }
    }
}

TEST_F(TxtReaderTest, UnknownEncodingNameIsRefusedWithItsKey) {
    const std::string File = Write("enc.csv", "a\n1\n");
    TReaderSettings Settings;
    Settings.Encoding = "latin99";
    try {
        OpenReader(File, Settings);
        FAIL() << "no exception";
    } catch (const EKestrova& Error) {
        // The message repeats the setting as key and value and names the file, so the user can
        // find what to change.
        EXPECT_EQ(std::string(Error.what()),
                  "Unknown encoding SourceEncodingName=latin99 for the file " + File +
                      ": choose an encoding of the list or Auto Detect.");
    }
    Settings.Encoding = "gb18030";
    EXPECT_NO_THROW(OpenReader(File, Settings)) << "a character set the converter knows";
}

TEST(TxtReaderNames, DelimiterAndQuoteNames) {
    // The whole word is looked up before the first character counts: "TAB" gives the tab, not a T.
    // Of any other text the first character is taken, so ";x" gives the semicolon.
    EXPECT_EQ(DelimiterFromName("TAB"), '\t');
    EXPECT_EQ(DelimiterFromName("WHITESPACE"), ' ');
    EXPECT_EQ(DelimiterFromName(";x"), ';');
    EXPECT_EQ(DelimiterFromName(""), '\0');
    EXPECT_EQ(DelimiterToName('\t'), "TAB");
    EXPECT_EQ(DelimiterToName(' '), "WHITESPACE");
    EXPECT_EQ(DelimiterToName('|'), "|");
    EXPECT_EQ(QuoteCharFromText("'abc"), '\'');
    EXPECT_EQ(QuoteCharFromText(""), '\0');
}

} // namespace

// Issue 105: a control byte in a column name was dropped unsaid (a name at its end) or made two
// names of one.
TEST_F(TxtReaderTest, AControlByteOutsideQuotesInTheNamesIsRefusedAtOpen) {
    // At the end of a name the byte would vanish, in the middle it would make two names of one,
    // and at the start it would come before the first name. All three are refused with the same
    // message. In a data row such a byte costs one record, but wrong names would shift the columns
    // of the whole file, so here the file is not opened.
    for (const std::string Names : {"id,name\x01", "id,na\x01me", "\x01id,name"}) {
        // Escaped, so that the trace shows the control byte as text.
        SCOPED_TRACE(EscapeBytesForMessage(Names));
        const std::string File = Write("control.csv", Names + "\n1,2\n");
        TReaderSettings Settings;
        Settings.Header = true;
        EXPECT_EQ(OpenRefusal(File, Settings),
                  "Line 1 of " + File +
                      ", the column names: the control byte \\x01 outside quotes, which ends a "
                      "value and is dropped, the text after it read as the next value (quote the "
                      "value that holds it); the file is not read.");
    }
}
