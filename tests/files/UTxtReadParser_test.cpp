// Guards text layout detection: the quote guess from the sample lines, the delimiter, header and
// column-count guesses from the start line, pinning of values the user changed, and the column
// names rebuilt from the settings.
#include "files/text/UTxtReadParser.h"

#include "files/base/UFileLineCountCache.h"
#include "tests/common/TestSupport.h"

#include "platform/base/Error.h"

#include <gtest/gtest.h>

namespace {

using testsupport::TempDir;

TTxtParseParams ParamsFor(const std::string& File) {
    TTxtParseParams Params;
    Params.FileName = File;
    Params.Delimiter = ',';
    Params.Quote = '"';
    return Params;
}

class TxtReadParserTest : public ::testing::Test {
protected:
    void SetUp() override { TFileLineCountCache::Clear(); }
    std::string Write(const std::string& Text) {
        const std::string File = Dir.File("f" + std::to_string(++Count) + ".txt");
        testsupport::WriteFile(File, Text);
        return File;
    }
    TempDir Dir;
    int Count = 0;
};

TEST_F(TxtReadParserTest, GuessesDelimiterQuoteAndHeaderFromTheFirstLine) {
    struct TCase {
        const char* Name;
        std::string Text;
        char Delimiter;
        char Quote;
        bool Header;
        int ColumnCount;
    };
    const std::vector<TCase> Cases = {
        {"semicolon beats the configured comma", "id;name;amount\n1;x;2\n", ';', '\0', true, 3},
        {"semicolon replaces a chosen comma", "a,b;c\n", ';', '\0', false, 2},
        {"blank", "x y z\n", ' ', '\0', false, 3},
        {"nothing to split on", "xyz\n", ',', '\0', false, 1},
        {"vertical bar", "a|b|c\n", '|', '\0', false, 3},
        {"tab", "a\tb\n", '\t', '\0', false, 2},
        {"double quotes", "\"a\",\"b\"\n", ',', '"', false, 2},
        {"apostrophes", "'a','b'\n", ',', '\'', false, 2},
        {"date column makes a header", "ORDER_DATE,TOTAL\n", ',', '\0', true, 2},
        {"ISODATE( is no header", "ISODATE(x),TOTAL\n", ',', '\0', false, 2},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTxtReadParser Parser;
        Parser.Parse(ParamsFor(Write(Case.Text)));
        EXPECT_EQ(Parser.GetDetectedDelimiter(), Case.Delimiter);
        EXPECT_EQ(Parser.GetDetectedQuote(), Case.Quote);
        EXPECT_EQ(Parser.GetDetectedHeader(), Case.Header);
        EXPECT_EQ(Parser.GetDetectedColumnCount(), Case.ColumnCount);
    }
}

// The delimiter of a table splits every line into as many values; the first line alone may hold
// another candidate too (a "|" file whose texts hold commas).
TEST_F(TxtReadParserTest, TheDelimiterSplitsEverySampleLineAlike) {
    std::string Wide = "c0";
    std::string Figures = "0";
    for (int Column = 1; Column < 1100; ++Column) {
        Wide += "|c" + std::to_string(Column);
        Figures += "|" + std::to_string(Column);
    }
    struct TCase {
        const char* Name;
        std::string Text;
        char Delimiter;
        int ColumnCount;
    };
    const std::vector<TCase> Cases = {
        {"bar over commas in texts", "1|Smith, John|2023\n2|Doe, Jane, Dr.|2024\n3|Roe|2025\n", '|',
         3},
        {"bar with commas in the first line only", "1|a,b|x\n2|c|y\n", '|', 3},
        {"bar under a header without commas", "ID|NOTE\n1|a, b\n2|c, d\n", '|', 2},
        {"bar, a comma in every line", "1|Smith, John|2023\n2|Doe, Jane|2024\n", '|', 3},
        {"as many either way: the comma stays", "k|a,b|c,d\nl|e,f|g,h\n", ',', 3},
        {"blanks in every text: the comma stays", "a b,c d\ne f,g h\n", ',', 2},
        {"tab over commas", "1\ta,b\n2\tc\n", '\t', 2},
        {"comma with bars in texts", "1,a|b|c,x\n2,d,y\n", ',', 3},
        {"comma with quoted bars", "1,\"a|b\",x\n2,\"c\",y\n", ',', 3},
        {"semicolon over commas", "a;1,5\nb;2,75\nc;3\n", ';', 2},
        {"1,100 columns", Wide + "\n" + Figures + "\n", '|', 1100},
        {"no candidate alike: the first line decides", "a,b\nc,d,e\n", ',', 2},
        {"one line: the first line decides", "1|a,b\n", ',', 2},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTxtReadParser Parser;
        Parser.Parse(ParamsFor(Write(Case.Text)));
        EXPECT_EQ(Parser.GetDetectedDelimiter(), Case.Delimiter);
        EXPECT_EQ(Parser.GetDetectedColumnCount(), Case.ColumnCount);
    }
}

// A first line of names over lines of numbers or dates is a header, as on the sheet page, also
// when no name ends in ID, NAME, SUM or COUNT. A first line is a header only when, in some column,
// every later value differs from it in kind; a first line of texts that no column tells apart
// (it may be the first record) is left undecided for the page to ask, and a first line holding a
// figure is a record. Missing-value marks (n/a, NULL, -) tell nothing either way.
TEST_F(TxtReadParserTest, NamesOverFiguresAreAHeader) {
    std::string Wide = "c0";
    std::string Figures = "0";
    for (int Column = 1; Column < 1100; ++Column) {
        Wide += ",c" + std::to_string(Column);
        Figures += "," + std::to_string(Column);
    }
    struct TCase {
        const char* Name;
        std::string Text;
        bool Header;
        bool Undecided;
    };
    const std::vector<TCase> Cases = {
        {"names over numbers", "region,units,price\nnorth,10,2.5\n", true, false},
        {"1,100 names over numbers", Wide + "\n" + Figures + "\n", true, false},
        {"names over a date", "who,when\nann,2024-01-15\n", true, false},
        {"names over a timestamp", "who,when\nann,2024-01-15 10:00:00\n", true, false},
        {"quoted names over numbers", "\"a b\",\"c\"\n\"x\",-1.5e3\n", true, false},
        {"names over a date with a bar", "who|when\nann|15/01/2024\n", true, false},
        {"names over figures and marks", "who,age\nAnna,n/a\nBob,35\nCleo,NULL\n", true, false},
        {"a number in the first line", "north,10,2.5\nsouth,20,3.5\n", false, false},
        {"a date in the first line", "ann,2024-01-15\nbob,2024-02-01\n", false, false},
        {"texts over texts", "a,b\nc,d\n", false, true},
        {"texts over an empty name's figure", "a,,c\nx,1,y\n", false, true},
        {"a first record with a mark over a figure", "Anna,n/a\nBob,35\n", false, true},
        {"marks among later figures", "Anna,n/a\nBob,35\nCleo,-\n", false, true},
        {"a column of texts and figures", "region,units\nnorth,x\nsouth,10\n", false, true},
        {"one line", "region,units\n", false, false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTxtReadParser Parser;
        Parser.Parse(ParamsFor(Write(Case.Text)));
        EXPECT_EQ(Parser.GetDetectedHeader(), Case.Header);
        EXPECT_EQ(Parser.GetHeaderUndecided(), Case.Undecided);
        // A header the user ticks is pinned: no longer undecided.
        TTxtParseParams Ticked = ParamsFor(Write(Case.Text));
        Parser.Parse(Ticked);
        Ticked.Delimiter = Parser.GetDetectedDelimiter();
        Ticked.Quote = Parser.GetDetectedQuote();
        Ticked.ColumnCount = Parser.GetDetectedColumnCount();
        Ticked.MultiLine = Parser.GetDetectedMultiLine();
        Ticked.Header = !Parser.GetDetectedHeader();
        Parser.Parse(Ticked);
        EXPECT_FALSE(Parser.GetHeaderUndecided());
    }
}

TEST_F(TxtReadParserTest, HeaderFoundLaterGuessesTheQuoteFromTheSecondLine) {
    TTxtReadParser Parser;
    Parser.Parse(ParamsFor(Write("id,name\n\"1\",\"x\"\n")));
    EXPECT_TRUE(Parser.GetDetectedHeader());
    EXPECT_EQ(Parser.GetDetectedQuote(), '"');
}

TEST_F(TxtReadParserTest, TheQuoteIsGuessedFromEveryLineOfTheSample) {
    const std::string Plain = "1,Zo\xC3\xAB M\xC3\xBCller,2024-01-15,1234.56,plain\r\n";
    std::string Late = "ID,Customer Name,Order Date,Amount,Note\r\n";
    for (int Line = 0; Line < 98; ++Line)
        Late += Plain;
    struct TCase {
        const char* Name;
        std::string Text;
        char Quote;
    };
    const std::vector<TCase> Cases = {
        {"the third line opens a value with a double quote",
         "ID,Customer Name,Order Date,Amount,Note\r\n" + Plain +
             "2,\"Smith, John\",2024-02-29,-0.5,\"has \"\"quotes\"\"\"\r\n",
         '"'},
        {"the hundredth line counts", Late + "3,\"Doe, Jane\",2024-03-01,1,x\r\n", '"'},
        {"the hundred and first does not", Late + Plain + "3,\"Doe, Jane\",2024-03-01,1,x\r\n",
         '\0'},
        {"an apostrophe opening a later value", "a,b\r\n1,x\r\n2,'y, z'\r\n", '\''},
        {"the double quote wins over the apostrophe", "a,b\r\n1,'x'\r\n2,\"y\"\r\n", '"'},
        {"an apostrophe inside a value opens nothing", "name\r\nO'Brien\r\n", '\0'},
        {"blanks before the opening quote", "a,b\r\n1,  \"x, y\"\r\n", '"'},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTxtReadParser Parser;
        Parser.Parse(ParamsFor(Write(Case.Text)));
        EXPECT_EQ(Parser.GetDetectedQuote(), Case.Quote);
        EXPECT_EQ(Parser.GetDetectedDelimiter(), ',');
    }

    // The sample starts at the start row, and a quote the user chose stays.
    TTxtReadParser Parser;
    TTxtParseParams Params = ParamsFor(Write("\"title\"\r\na,b\r\n1,2\r\n"));
    Params.StartRow = 2;
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedQuote(), '\0');
    // The page feeds the guesses back, then the user picks the apostrophe.
    Params.Delimiter = Parser.GetDetectedDelimiter();
    Params.Header = Parser.GetDetectedHeader();
    Params.ColumnCount = Parser.GetDetectedColumnCount();
    Params.Quote = Parser.GetDetectedQuote();
    Parser.Parse(Params);
    Params.Quote = '\'';
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedQuote(), '\'');
}

// "Has Multi-Line Record" is guessed from the sample: a quoted value still open at its line's end
// holds a line break; a line break is no reason when the quote closes on its line, and a box the
// user changed stays as the user left it.
TEST_F(TxtReadParserTest, AQuotedValueOpenAtALinesEndMeansMultiLineRecords) {
    struct TCase {
        const char* Name;
        std::string Text;
        bool MultiLine;
    };
    const std::vector<TCase> Cases = {
        {"a quoted line break", "id,note,qty\r\n1,\"two\r\nlines\",3\r\n2,x,4\r\n", true},
        {"only quotes closed on their line", "id,note\r\n1,\"a, b\"\r\n2,\"c\"\"d\"\r\n", false},
        {"a doubled quote at the end keeps it open", "id,note\r\n1,\"say \"\"\r\nhi\"\"\"\r\n",
         true},
        {"a quote inside a value opens nothing", "id,note\r\n1,5\" pipe\r\n2,x\r\n", false},
        {"no quote at all", "id,note\r\n1,x\r\n", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTxtReadParser Parser;
        Parser.Parse(ParamsFor(Write(Case.Text)));
        EXPECT_EQ(Parser.GetDetectedMultiLine(), Case.MultiLine);
    }

    // The page feeds the guess back; the user unticks it, and it stays unticked.
    TTxtReadParser Parser;
    TTxtParseParams Params = ParamsFor(Write(Cases[0].Text));
    Parser.Parse(Params);
    Params.Delimiter = Parser.GetDetectedDelimiter();
    Params.Header = Parser.GetDetectedHeader();
    Params.ColumnCount = Parser.GetDetectedColumnCount();
    Params.Quote = Parser.GetDetectedQuote();
    Params.MultiLine = Parser.GetDetectedMultiLine();
    Parser.Parse(Params);
    EXPECT_TRUE(Parser.GetDetectedMultiLine());
    Params.MultiLine = false;
    Parser.Parse(Params);
    EXPECT_FALSE(Parser.GetDetectedMultiLine());
    Params.Delimiter = ';';
    Parser.Parse(Params);
    EXPECT_FALSE(Parser.GetDetectedMultiLine());
}

TEST_F(TxtReadParserTest, ColumnNamesComeFromTheSettingsNotTheGuesses) {
    TTxtReadParser Parser;
    const std::string File = Write("'id';'full,name'\n'1';'a,b'\n");
    TTxtParseParams Params = ParamsFor(File);
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedDelimiter(), ';');
    EXPECT_EQ(Parser.GetDetectedQuote(), '\'');
    EXPECT_TRUE(Parser.GetDetectedHeader());
    // Still the comma and the double quote of the settings.
    EXPECT_EQ(Parser.GetColumnNames(), (std::vector<std::string>{"'id';'full", "name'"}));

    // The page feeds the guesses back as settings; the columns follow them.
    auto FeedBack = [&Parser](TTxtParseParams& Next) {
        Next.Delimiter = Parser.GetDetectedDelimiter();
        Next.Quote = Parser.GetDetectedQuote();
        Next.Header = Parser.GetDetectedHeader();
        Next.ColumnCount = Parser.GetDetectedColumnCount();
    };
    FeedBack(Params);
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetColumnNames(), (std::vector<std::string>{"id", "full,name"}));
    EXPECT_EQ(Parser.GetColumnCount(), 2);

    // The user changes only the quote: it is pinned, the other guesses run again.
    Params.Quote = '"';
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedQuote(), '"');
    EXPECT_EQ(Parser.GetDetectedDelimiter(), ';');
    EXPECT_TRUE(Parser.GetDetectedHeader());
    EXPECT_EQ(Parser.GetColumnNames(), (std::vector<std::string>{"'id'", "'full,name'"}));
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedQuote(), '"');

    // A new file guesses everything again.
    TTxtParseParams Other = Params;
    Other.FileName = Write("a|b\n");
    Parser.Parse(Other);
    EXPECT_EQ(Parser.GetDetectedDelimiter(), '|');
    EXPECT_EQ(Parser.GetDetectedQuote(), '\0');
}

TEST_F(TxtReadParserTest, MissingFileAndShortFile) {
    TTxtReadParser Parser;
    const std::string Missing = Dir.File("missing.txt");
    try {
        Parser.Parse(ParamsFor(Missing));
        FAIL() << "no exception";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()), "Can not find file: " + Missing);
    }
    // Fewer lines than the start row: nothing is guessed or rebuilt.
    TTxtParseParams Params = ParamsFor(Write("a;b\n"));
    Params.StartRow = 5;
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedDelimiter(), '\0');
    EXPECT_TRUE(Parser.GetColumnNames().empty());
    // The same file from its first line.
    Params.StartRow = 1;
    Parser.Parse(Params);
    EXPECT_EQ(Parser.GetDetectedDelimiter(), ';');
    EXPECT_EQ(Parser.GetColumnNames(), (std::vector<std::string>{"a;b"}));
}

} // namespace
