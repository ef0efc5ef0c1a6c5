// Guards the delimited-text destination and its file base: exact bytes of header and data lines
// (quoting, escaping, line breaks, numbers, trailing delimiters, encodings), backups of existing
// files, date tags in names, and files that read back to the values written.
#include "files/text/UTxtWriter.h"

#include "files/base/UFileLineCountCache.h"
#include "files/base/UTxtFileUtils.h"
#include "files/text/UTxtReader.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include "support/UDateTimeUtils.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "tables/UTableStruct.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using TRows = std::vector<std::vector<std::string>>;

// Writes small tables through TTxtWriter into a temporary directory and compares the resulting
// bytes, the text about altered values and the logged warnings with what is expected. Most tests
// pass a TWriterSettings to TxtWriterWriteRows, which takes one writer through its whole life:
// settings, names, Open, the rows, Close. Tests about naming, column positions, a held file or a
// failing Open or Write drive the writer themselves. Two tests go further and read the files back,
// one with TTxtReader and one with Python's csv module.
struct TWriterSettings {
    std::string Delimiter = ",";
    std::string Quote = "\"";
    bool Header = false;
    bool Trailing = false;
    bool QuotedNumber = true;
    bool ReplaceCRLF = true;
    std::string Encoding = "utf8";
};

/// Writes the rows with the settings into File and returns the file's bytes.
std::string TxtWriterWriteRows(const std::string& File, const std::vector<std::string>& Columns,
                               const TRows& Rows, const TWriterSettings& Settings,
                               TTableStruct* SourceStruct = nullptr,
                               std::string* Altered = nullptr) {
    // A new writer per call, so no count or setting of an earlier file reaches this one. Settings,
    // names and the source structure are in place before Open, which already needs the file name
    // and the encoding.
    TTxtWriter Writer;
    Writer.SetDelimiter(Settings.Delimiter)
        .SetQuotedBy(Settings.Quote)
        .SetHeader(Settings.Header)
        .SetTrailing(Settings.Trailing)
        .SetQuotedNumber(Settings.QuotedNumber)
        .SetReplaceCRLF(Settings.ReplaceCRLF);
    Writer.SetFileName(File);
    Writer.SetEncoding(Settings.Encoding);
    Writer.SetColumnNames(Columns);
    if (SourceStruct)
        Writer.InitBySourceTableStruct(SourceStruct);
    Writer.Open();
    for (const auto& Row : Rows) {
        // The writer holds one row at a time: it is cleared, filled by column index, and then put
        // out as one line by Write.
        Writer.ClearValues();
        for (size_t Index = 0; Index < Row.size(); ++Index)
            Writer.SetValue(static_cast<int>(Index), Row[Index]);
        Writer.Write();
    }
    Writer.Close();
    // Fetched after Close, when the whole file has been written. The target is overwritten even
    // with an empty text, so a caller may pass the same string again.
    if (Altered)
        *Altered = Writer.GetAlteredValuesText();
    // The file can be read here because Close has run; before that, nothing exists under the name.
    return ReadFile(File);
}

// One layout: the table, the settings and the complete file content expected, line ends included.
// Empty braces for Settings mean the defaults above: comma, double quotes, no header.
struct TBytesCase {
    const char* Name;
    TWriterSettings Settings;
    std::vector<std::string> Columns;
    TRows Rows;
    std::string Expected;
};

TEST(TxtWriter, WritesTheExactBytesOfEachLayout) {
    TempDir Dir;
    // Delimiters may be given as words: "TAB" comes out as a tab character and "WHITESPACE" below
    // as one blank. An empty quote means that values are written bare.
    TWriterSettings Tab;
    Tab.Delimiter = "TAB";
    Tab.Quote = "";
    Tab.Header = true;
    TWriterSettings Apostrophe;
    Apostrophe.Quote = "'";
    TWriterSettings Tilde;
    Tilde.Quote = "~";
    TWriterSettings Trailing;
    Trailing.Header = true;
    Trailing.Trailing = true;
    TWriterSettings Bars;
    Bars.Delimiter = "||";
    TWriterSettings Blank;
    Blank.Delimiter = "WHITESPACE";
    TWriterSettings KeepBreaks;
    KeepBreaks.ReplaceCRLF = false;
    // Just the quote in use is doubled inside a value. With "~", the value ~x~~y becomes ~~ x ~~~~
    // y and gets one "~" on either side. A CR LF pair counts as one break, so LF, CR, CR LF, LF
    // gives four blanks. The lower-case word null is written as an empty field, while "NULL" stays
    // text.
    const std::vector<TBytesCase> Cases = {
        {"tab, no quote, header", Tab, {"id", "name"}, {{"1", "x"}}, "id\tname\r\n1\tx\r\n"},
        {"inner double quotes doubled",
         {},
         {"a"},
         {{"\"He said\" hi"}},
         "\"\"\"He said\"\" hi\"\r\n"},
        {"apostrophe doubled, double quote as it stands",
         Apostrophe,
         {"a", "b"},
         {{"it's", "say \"hi\""}},
         "'it''s','say \"hi\"'\r\n"},
        {"typed quote doubled", Tilde, {"a"}, {{"~x~~y"}}, "~~~x~~~~y~\r\n"},
        {"trailing delimiter on every line",
         Trailing,
         {"a", "b"},
         {{"1", "2"}},
         "\"a\",\"b\",\r\n\"1\",\"2\",\r\n"},
        {"several-character delimiter", Bars, {"a", "b"}, {{"1", "2"}}, "\"1\"||\"2\"\r\n"},
        {"blank delimiter", Blank, {"a", "b"}, {{"1", "2"}}, "\"1\" \"2\"\r\n"},
        {"null and empty give empty fields",
         {},
         {"a", "b", "c"},
         {{"null", "", "NULL"}},
         "\"\",\"\",\"NULL\"\r\n"},
        {"each line break replaced by one blank",
         {},
         {"a", "b", "c", "d"},
         {{"a\r\nb", "a\nb", "a\rb", "\n\r\r\n\n"}},
         "\"a b\",\"a b\",\"a b\",\"    \"\r\n"},
        {"line breaks kept",
         KeepBreaks,
         {"a", "b", "c"},
         {{"a\r\nb", "a\nb", "a\rb"}},
         "\"a\r\nb\",\"a\nb\",\"a\rb\"\r\n"},
        {"header names escaped as values", Trailing, {"x\"y"}, {}, "\"x\"\"y\",\r\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // The cases share one file name, so from the second case on the writer also has to replace
        // an existing file.
        EXPECT_EQ(TxtWriterWriteRows(Dir.File("out.csv"), Case.Columns, Case.Rows, Case.Settings),
                  Case.Expected);
    }
}

// With QuotedNumber off, the type of the source field decides about the quotes: the float field
// "amount" leaves 1.5 bare, the string field "label" keeps them around x.
TEST(TxtWriter, NumbersUnquotedByTheSourceFieldTypes) {
    TempDir Dir;
    TTableStruct Source;
    Source.FSelectedFieldNames = TTextList{"amount", "label"};
    Source.FFieldTypes.Add("amount", TFieldType::ftFloat);
    Source.FFieldTypes.Add("label", TFieldType::ftString);
    TWriterSettings Settings;
    Settings.QuotedNumber = false;
    // Destination names differ from the source's: the source column at the same index decides.
    EXPECT_EQ(
        TxtWriterWriteRows(Dir.File("n.csv"), {"AMT", "LBL"}, {{"1.5", "x"}}, Settings, &Source),
        "1.5,\"x\"\r\n");

    // The field is selected but has no entry in FFieldTypes. Open still succeeds; the lookup fails
    // at the first Write, and the exception reaches the caller.
    TTableStruct Untyped;
    Untyped.FSelectedFieldNames = TTextList{"amount"};
    TTxtWriter Writer;
    Writer.SetQuotedNumber(false);
    Writer.SetFileName(Dir.File("e.csv"));
    Writer.InitBySourceTableStruct(&Untyped);
    Writer.Open();
    Writer.ClearValues();
    Writer.SetValue(0, "1");
    try {
        Writer.Write();
        FAIL() << "no exception";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Dictionary key does not exist");
    }
    // Close must also work after a Write that threw.
    Writer.Close();
}

TEST(TxtWriter, EncodesEveryLineAndStartsWithTheMark) {
    TempDir Dir;
    // The expected file as UTF-8, with characters whose bytes differ between the encodings: the
    // u-umlaut is C3 BC here but FC in CP1252, the euro sign E2 82 AC but 80.
    const std::string Utf8Text = "\"id\",\"name\"\r\n\"1\",\"M\xC3\xBCller \xE2\x82\xAC\"\r\n";
    // Encoding is the name given to the writer, in long or short spelling; Charset is the name
    // iconv knows it by. Mark is kept apart because iconv adds none when the byte order is part of
    // the charset name.
    struct TCase {
        std::string Encoding;
        std::string Mark;
        std::string Charset;
    };
    const std::vector<TCase> Cases = {
        {"UTF-8", "", "UTF-8"},
        {"UTF-8BOM", "\xEF\xBB\xBF", "UTF-8"},
        {"UCS-2LE (Unicode Little Endian)", "\xFF\xFE", "UTF-16LE"},
        {"ucs2be", "\xFE\xFF", "UTF-16BE"},
        {"CP1252 (Western European)", "", "CP1252"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Encoding);
        TWriterSettings Settings;
        Settings.Header = true;
        Settings.Encoding = Case.Encoding;
        const std::string Bytes = TxtWriterWriteRows(
            Dir.File("enc.csv"), {"id", "name"}, {{"1", "M\xC3\xBCller \xE2\x82\xAC"}}, Settings);
        // Comparing the whole file shows that the mark stands once, at the start, and that the
        // header and the data line are both encoded.
        EXPECT_EQ(Bytes, Case.Mark + textfixtures::IconvFromUtf8(Dir, Utf8Text, Case.Charset));
    }
}

TEST(TxtWriter, FilesReadBackToTheValuesWritten) {
    TempDir Dir;
    // Values that need care on the way back: delimiters, both quote characters, an empty value,
    // non-ASCII text, a tab, and CR LF, LF and CR inside a value.
    const TRows Rows = {
        {"1", "plain", "with, comma"},
        {"2", "He said \"hi\"", "two\r\nlines"},
        {"3", "", "\xC3\xBC\xE2\x82\xAC"},
        {"4", "'apostrophe'", "tab\there"},
        {"5", "O'Brien, Pat", "lone\nLF, lone\rCR"},
    };
    for (const std::string Encoding : {"utf8bom", "ucs2le"})
        for (const char Quote : {'"', '\''}) {
            SCOPED_TRACE(Encoding + " " + Quote);
            // The four passes write different content under the same name, so line counts
            // remembered from an earlier pass must not be used.
            TFileLineCountCache::Clear();
            TWriterSettings Settings;
            Settings.Header = true;
            // Breaks have to stay in the values to be compared; the reader in turn needs
            // SetMultiLine, since a quoted value then runs over several lines.
            Settings.ReplaceCRLF = false;
            Settings.Encoding = Encoding;
            Settings.Quote = std::string(1, Quote);
            const std::string File = Dir.File("back.csv");
            TxtWriterWriteRows(File, {"id", "name", "note"}, Rows, Settings);

            TTxtReader Reader;
            // The reader is told the delimiter and the quote but not the encoding, which it has to
            // find out from the file itself.
            Reader.SetFileName(File);
            Reader.SetDelimiter(',').SetQuoteChar(Quote).SetMultiLine(true);
            Reader.SetHasHeader(true);
            Reader.Open();
            ASSERT_EQ(Reader.GetColumnCount(), 3);
            EXPECT_EQ(Reader.GetColumnName(2), "note");
            TRows Read;
            Reader.GotoIndex(0);
            while (Reader.HasNext()) {
                Reader.Next();
                Read.push_back({Reader.GetValue(0), Reader.GetValue(1), Reader.GetValue(2)});
            }
            EXPECT_EQ(Read, Rows);
        }
}

TEST(TxtWriter, ExistingFileBecomesTheBackup) {
    TempDir Dir;
    const std::string File = Dir.File("out.csv");
    testsupport::WriteFile(File, "first");
    // A backup from an earlier run is already there: it is replaced by the file's last content,
    // and "older" is gone.
    testsupport::WriteFile(File + ".bak", "older");
    TxtWriterWriteRows(File, {"a"}, {{"1"}}, {});
    EXPECT_EQ(ReadFile(File), "\"1\"\r\n");
    EXPECT_EQ(ReadFile(File + ".bak"), "first");
}

TEST(TxtWriter, DateTagsAreResolvedBeforeTheFileIsMade) {
    TempDir Dir;
    const std::string Pattern = Dir.File("sub/out_#yyyy#.csv");
    TTxtWriter Writer;
    Writer.SetFileName(Pattern);
    EXPECT_EQ(Writer.GetFileNamePattern(), Pattern);
    // The tags are resolved as early as SetFileName, so the final name is known before Open, while
    // the pattern stays available unchanged.
    EXPECT_EQ(Writer.GetFileName(), ReplaceDateTimeTags(Pattern));
    EXPECT_EQ(Writer.GetDesc(), "To File: " + Writer.GetFileName());
    Writer.SetColumnNames({"a"});
    Writer.Open();
    // Closed without a single row, the writer still leaves a file, under the resolved name and not
    // under the pattern.
    Writer.Close();
    EXPECT_TRUE(FileExists(Writer.GetFileName()));
    EXPECT_FALSE(FileExists(Pattern));
}

TEST(TxtWriter, ColumnPositionsPlaceAndDropValues) {
    TempDir Dir;
    TTxtWriter Writer;
    Writer.SetDelimiter(",").SetQuotedBy("\"");
    Writer.SetFileName(Dir.File("pos.csv"));
    Writer.SetColumnNames({"x", "y", "z"});
    // The entry at a value's index is its target column, and -1 drops the value. So value 0 goes
    // to column 2, value 2 to column 0, and column 1 gets nothing, which is written as an empty
    // quoted field.
    Writer.SetColumnPositions({2, -1, 0});
    EXPECT_EQ(Writer.GetColumnCount(), 3);
    Writer.Open();
    Writer.ClearValues();
    Writer.SetValue(0, "first");
    Writer.SetValue(1, "dropped");
    Writer.SetValue(2, "third");
    Writer.Write();
    Writer.Close();
    EXPECT_EQ(ReadFile(Dir.File("pos.csv")), "\"third\",\"\",\"first\"\r\n");
}

TEST(TxtWriter, FileHeldByAnotherWriterIsNotReplaced) {
    TempDir Dir;
    const std::string File = Dir.File("held.csv");
    TTxtWriter First;
    First.SetDelimiter(",").SetQuotedBy("\"");
    First.SetFileName(File);
    First.SetColumnNames({"a"});
    First.Open();
    // Nothing bears the name until the rows are complete.
    EXPECT_FALSE(std::filesystem::exists(File));
    TTxtWriter Second;
    Second.SetFileName(File);
    Second.SetColumnNames({"a"});
    // The first writer claims the name from its Open on, although no file bears it yet, so a
    // second writer for the same name fails at Open and not at its Close.
    EXPECT_THROW(Second.Open(), EInOutError);
    First.ClearValues();
    First.SetValue(0, "kept");
    First.Write();
    First.Close();
    EXPECT_EQ(ReadFile(File), "\"kept\"\r\n");
    // Closing gives up the claim as well: the file can be opened for writing again.
    EXPECT_TRUE(IsFileWritable(File));
}

TEST(TxtWriter, AnEncodingThatCannotBeWrittenRefusesTheFileBeforeItIsMade) {
    TempDir Dir;
    const std::string File = Dir.File("out.csv");
    TTxtWriter Writer;
    Writer.SetFileName(File);
    // The setter takes the unknown name without complaint; it is Open that checks it and throws.
    Writer.SetEncoding("cp9999");
    Writer.SetColumnNames({"a"});
    try {
        Writer.Open();
        ADD_FAILURE() << "the file was opened";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(
            std::string(Error.what()),
            "The file \"" + File +
                "\" cannot be written: the encoding \"cp9999\" is not a known character set.");
    }
    // The directory as a whole is checked, so a temporary file left behind would fail the test
    // too.
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));
}

/// Collects the warnings of the global logger while it lives.
class WarningLines : public TLogAppender {
public:
    // The logger is handed a pointer to this object, so the destructor has to take it out again
    // before the object goes.
    WarningLines() { TLog::GetLogger().AddAppender(this); }
    ~WarningLines() override { TLog::GetLogger().RemoveAppender(this); }
    void Append(const std::string& Line) override {
        // Searching backwards from position 0 can match just at the start of the line, which makes
        // this a prefix test.
        if (Line.rfind("[warn]", 0) == 0)
            Lines.push_back(Line);
    }
    std::vector<std::string> Lines;
};

// The count goes to the record loop, which fails the item in part: the writer logs nothing.
TEST(TxtWriter, CharactersTheEncodingCannotHoldAreWrittenAsQuestionMarksAndCountedOnce) {
    TempDir Dir;
    const std::string File = Dir.File("out.csv");
    TWriterSettings Settings;
    Settings.Header = true;
    Settings.Encoding = "CP1252 (Western European)";
    // Needs a name to live until the end of the test; an unnamed temporary would stop collecting
    // at once.
    const WarningLines Warnings;
    std::string Altered;
    // Omega and U+6F22 are not in CP1252; the e-acute is.
    const std::string Bytes = TxtWriterWriteRows(
        File, {"id", "name"},
        {{"1", "caf\xC3\xA9"}, {"2", "\xCE\xA9mega"}, {"3", "\xE6\xBC\xA2\xCE\xA9"}}, Settings,
        nullptr, &Altered);
    EXPECT_EQ(Bytes, "\"id\",\"name\"\r\n\"1\",\"caf\xE9\"\r\n\"2\",\"?mega\"\r\n\"3\",\"??\"\r\n");
    EXPECT_TRUE(Warnings.Lines.empty());
    EXPECT_EQ(Altered, "The file \"" + File +
                           "\" is written in CP1252, which cannot hold 3 characters of it: "
                           "written as \"?\" (the first at line 3, column 6 of the file; the "
                           "first value holding one is row 2, column name, with \"\xCE\xA9\" "
                           "(U+03A9)). UTF-8 holds every character.");
    // Written again with what it holds: nothing to tell.
    TxtWriterWriteRows(File, {"id"}, {{"caf\xC3\xA9"}}, Settings, nullptr, &Altered);
    EXPECT_EQ(Altered, "");
}

// Such values are written as they are and counted; the count and the first of them fail the item
// in part (GetAlteredValuesText). Values whose line breaks were replaced are counted in the log.
TEST(TxtWriter, AnUnquotedFileThatCannotBeReadBackIsLoggedOnceNamingItsFirstSuchValue) {
    TempDir Dir;
    const std::string File = Dir.File("none.csv");
    // Warning is the end of the altered-values text and Replaced the count expected in the log;
    // empty means that nothing may be reported there.
    struct TCase {
        const char* Name;
        std::string Quote;
        bool ReplaceCRLF;
        TRows Rows;
        std::string Warning;
        std::string Replaced;
    };
    // In the first case row 1 loses its line break before it is written, so it goes to the log
    // count and not among the 2 values, which are "b,c" and "d,e". In the second case both values
    // of row 2 count, and the one in the leftmost column, id, is named.
    const std::vector<TCase> Cases = {
        {"a delimiter",
         "",
         true,
         {{"1", "a\nb"}, {"2", "b,c"}, {"3", "d,e"}},
         "its values are not quoted and the value of row 2, column name holds the delimiter. 2 "
         "values hold the delimiter or a line break without quotes around it.",
         "1 value"},
        {"a line break kept",
         "",
         false,
         {{"1", "ok"}, {"x\ry", "p,q"}},
         "its values are not quoted and the value of row 2, column id holds a line break. 2 "
         "values hold the delimiter or a line break without quotes around it.",
         ""},
        {"line breaks replaced", "", true, {{"1", "a\r\nb"}, {"2", "c\rd"}}, "", "2 values"},
        {"quoted", "'", false, {{"1", "a,b\nc"}}, "", ""},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWriterSettings Settings;
        Settings.Header = true;
        Settings.Quote = Case.Quote;
        Settings.ReplaceCRLF = Case.ReplaceCRLF;
        // Made anew for each case, so a warning from one case is not taken for one of the next.
        const WarningLines Warnings;
        std::string Altered;
        TxtWriterWriteRows(File, {"id", "name"}, Case.Rows, Settings, nullptr, &Altered);
        if (Case.Replaced.empty()) {
            // Lines[0] is evaluated just when the check fails, and then there is at least one
            // line.
            EXPECT_TRUE(Warnings.Lines.empty()) << Warnings.Lines[0];
        } else {
            ASSERT_EQ(Warnings.Lines.size(), 1u);
            EXPECT_NE(Warnings.Lines[0].find(Case.Replaced + " written to the file \"" + File +
                                             "\" had their line breaks replaced by blanks"),
                      std::string::npos)
                << Warnings.Lines[0];
        }
        if (Case.Warning.empty()) {
            EXPECT_EQ(Altered, "");
            continue;
        }
        EXPECT_EQ(Altered,
                  "The file \"" + File + "\" cannot be read back as written: " + Case.Warning);
    }
}

/// Per file of Files (each with its delimiter and quote, none when empty), the rows Python's csv
/// module reads from it: fields joined by US, rows by RS. One run of python3 reads them all.
std::vector<std::string> PythonCsvRows(const std::string& Manifest,
                                       const std::vector<std::array<std::string, 3>>& Files) {
    // Hex keeps the manifest's own separators unambiguous, as a delimiter may itself be a blank or
    // a tab: "," becomes 2c and a blank 20. The cast to unsigned char keeps bytes above 7F from
    // giving a negative index.
    const auto Hex = [](const std::string& Text) {
        static const char Digits[] = "0123456789abcdef";
        std::string Out;
        for (const char C : Text) {
            Out += Digits[static_cast<unsigned char>(C) >> 4];
            Out += Digits[static_cast<unsigned char>(C) & 15];
        }
        return Out;
    };
    std::string Lines;
    for (const auto& [File, Delimiter, Quote] : Files)
        Lines += Hex(File) + " " + Hex(Delimiter) + " " + Hex(Quote) + "\n";
    testsupport::WriteFile(Manifest, Lines);
    // An empty quote leaves an empty third part, which selects QUOTE_NONE. The empty newline
    // argument leaves line breaks to the csv module. Error output is joined to the result, so a
    // failing script shows up in the rows returned.
    const std::string Output = testsupport::RunCommand(
        "/usr/bin/python3 -c 'import csv, sys\n"
        "out = []\n"
        "for line in open(sys.argv[1]):\n"
        "    f, d, q = (bytes.fromhex(p).decode() for p in line.rstrip(\"\\n\").split(\" \"))\n"
        "    kw = dict(delimiter=d, quotechar=q) if q else dict(delimiter=d, "
        "quoting=csv.QUOTE_NONE)\n"
        "    rows = csv.reader(open(f, newline=\"\", encoding=\"utf-8-sig\"), **kw)\n"
        "    out.append(\"\\x1e\".join(\"\\x1f\".join(r) for r in rows))\n"
        "sys.stdout.write(\"\\x1d\".join(out))' " +
        Manifest + " 2>&1");
    // Starts with one entry because the separator stands between files: n files give n-1 of them.
    std::vector<std::string> Rows(1);
    for (const char C : Output) {
        if (C == '\x1d')
            Rows.emplace_back();
        else
            Rows.back() += C;
    }
    return Rows;
}

// Every delimiter, quote and number setting: a header name or a value that a reader cannot split
// off as written (it holds the delimiter unquoted, or a bare number opens with the quote) is
// counted, and a file with nothing counted reads back with Python's csv exactly as written.
TEST(TxtWriter, WhatNoReaderCanSplitOffIsCountedWhateverTheSettings) {
    if (!testsupport::HaveProgram("python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3 is not installed");
    TempDir Dir;
    // Rows is the table as it was given to the writer, joined with the same separators as
    // PythonCsvRows uses, so that both can be compared as strings.
    struct TWritten {
        std::string Trace;
        std::string Rows;
        std::string Altered;
    };
    // Written and Files run in parallel: the same index means the same file in both, and in the
    // result of PythonCsvRows.
    std::vector<TWritten> Written;
    std::vector<std::array<std::string, 3>> Files;
    // A number column and a text column.
    TTableStruct Source;
    Source.FSelectedFieldNames = TTextList{"N", "V"};
    for (const auto& [Name, Type] :
         {std::pair{"N", TFieldType::ftFloat}, std::pair{"V", TFieldType::ftString}})
        Source.FFieldTypes.Add(Name, Type);
    // "-" and "." are among the delimiters because they occur inside numbers such as -0.5 and
    // 45000.75. Six delimiters and four quotes less the one equal pair make 23 pairs; with two
    // number settings, two headers and three tables that is 276 files.
    for (const std::string Delimiter : {",", ";", "-", ".", "\t", " "}) {
        for (const std::string Quote : {"\"", "", "-", "'"}) {
            // A quote that is the delimiter is refused before a file is written.
            if (Quote == Delimiter)
                continue;
            for (const bool QuotedNumber : {true, false}) {
                TWriterSettings Settings;
                Settings.Delimiter = Delimiter;
                Settings.Quote = Quote;
                Settings.Header = true;
                Settings.QuotedNumber = QuotedNumber;
                for (const std::vector<std::string>& Names :
                     {std::vector<std::string>{"N", "V"},
                      std::vector<std::string>{"N", "a" + Delimiter + "b"}}) {
                    for (const TRows& Rows :
                         {TRows{{"12", "plain"}, {"45000.75", "it's"}},
                          TRows{{"-0.5", "x"}, {"7", "y"}}, TRows{{"1", "x" + Delimiter + "y"}}}) {
                        // The running number gives each file its own name, as they must all still
                        // exist when Python reads them in one run at the end.
                        const std::string File =
                            Dir.File("f" + std::to_string(Files.size()) + ".csv");
                        TWritten Item;
                        Item.Trace = "delimiter [" + Delimiter + "] quote [" + Quote +
                                     "] numbers " + (QuotedNumber ? "quoted" : "bare") + ", name " +
                                     Names[1] + ", first number " + Rows[0][0];
                        TxtWriterWriteRows(File, Names, Rows, Settings, &Source, &Item.Altered);
                        // The header goes in as the first row, since csv.reader returns it like
                        // any other line.
                        TRows All{Names};
                        All.insert(All.end(), Rows.begin(), Rows.end());
                        for (const auto& Row : All) {
                            if (!Item.Rows.empty())
                                Item.Rows += "\x1e";
                            for (size_t Index = 0; Index < Row.size(); ++Index)
                                Item.Rows += (Index ? "\x1f" : "") + Row[Index];
                        }
                        Written.push_back(std::move(Item));
                        Files.push_back({File, Delimiter, Quote});
                    }
                }
            }
        }
    }
    const std::vector<std::string> Read = PythonCsvRows(Dir.File("files.txt"), Files);
    // If the script failed, its error text is in Read[0] and is shown here.
    ASSERT_EQ(Read.size(), Written.size()) << Read[0];
    int Counted = 0;
    for (size_t Index = 0; Index < Written.size(); ++Index) {
        SCOPED_TRACE(Written[Index].Trace);
        // Holds in both directions: a file with nothing counted must read back the same, and one
        // with a count must not. With "," and no quote, the value x,y comes back as two fields and
        // has to be counted; inside double quotes it comes back whole and must not be.
        EXPECT_EQ(Read[Index] == Written[Index].Rows, Written[Index].Altered.empty())
            << ReadFile(Files[Index][0]) << "\n"
            << Written[Index].Altered;
        Counted += Written[Index].Altered.empty() ? 0 : 1;
    }
    // Both outcomes have to occur, or the comparison above would have tested just one direction.
    EXPECT_GT(Counted, 0);
    EXPECT_LT(Counted, static_cast<int>(Written.size()));
}

} // namespace
