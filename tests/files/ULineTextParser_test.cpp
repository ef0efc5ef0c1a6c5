// Guards the splitting of delimited record texts: quoting, blanks, delimiters, and growing a record
// line by line in linear time with the same values as one split of the whole text.
#include "files/text/ULineTextParser.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Splits the whole text in one go, which makes it the reference for the tests that append pieces.
// A Quote of '\0' turns quoting off.
std::vector<std::string> SplitText(const std::string& Text, char Delimiter = ',',
                                   char Quote = '"') {
    TLineTextParser Parser;
    Parser.SetDelimiter(Delimiter).SetQuoteChar(Quote);
    Parser.SetText(Text);
    Parser.Split();
    std::vector<std::string> Values;
    // The values are put into strings that belong to the caller, since the parser is gone when the
    // function returns.
    Parser.AssignValuesTo(Values);
    return Values;
}

// Text and Expected hold std::string and not const char*, because some cases contain a zero byte
// that would end a C string early.
struct TSplitCase {
    const char* Name;
    std::string Text;
    char Delimiter;
    char Quote;
    std::vector<std::string> Expected;
};

TEST(LineTextParser, SplitsByTheRulesOfDelimitedRecords) {
    // In " a , b" the blank before a is skipped, but the one before the comma belongs to the
    // value, giving "a ". In a text of four quotes the outer two enclose the value and the inner
    // two stand for one. The zero byte cases pass their length, 3 or 6, or the text would end at
    // the zero. The \x01 case is written as two literals because \x01b would be read as one hex
    // escape.
    const std::vector<TSplitCase> Cases = {
        {"plain", "a,b,c", ',', '"', {"a", "b", "c"}},
        {"empty value between delimiters", "a,,b", ',', '"', {"a", "", "b"}},
        {"leading delimiter", ",a", ',', '"', {"", "a"}},
        {"trailing delimiter adds no value", "a,b,", ',', '"', {"a", "b"}},
        {"blanks before a value skipped, inside and at the end kept",
         " a , b",
         ',',
         '"',
         {"a ", "b"}},
        {"quoted with delimiter inside", "\"a,b\",c", ',', '"', {"a,b", "c"}},
        {"doubled quote stands for one",
         "\"He said \"\"hi\"\"\",x",
         ',',
         '"',
         {"He said \"hi\"", "x"}},
        {"only doubled quotes", "\"\"\"\"", ',', '"', {"\""}},
        {"empty quoted value", "\"\",a", ',', '"', {"", "a"}},
        {"unterminated quote runs to the end", "a,\"b,c", ',', '"', {"a", "b,c"}},
        {"text after a closing quote is a value of its own",
         "\"ab\"cd,e",
         ',',
         '"',
         {"ab", "cd", "e"}},
        {"quote inside an unquoted value is literal", "a\"b,c", ',', '"', {"a\"b", "c"}},
        {"runs of blanks are one blank delimiter", "x  y   z", ' ', '"', {"x", "y", "z"}},
        {"two tabs give an empty value", "a\t\tb", '\t', '"', {"a", "", "b"}},
        {"tab inside a value is kept", "a\tb,c", ',', '"', {"a\tb", "c"}},
        {"control character ends a value",
         "a\x01"
         "b",
         ',',
         '"',
         {"a", "b"}},
        {"zero byte stays inside its value",
         std::string("a\0b", 3),
         ',',
         '"',
         {std::string("a\0b", 3)}},
        {"zero byte moves no later value",
         std::string("1,\0x,3", 6),
         ',',
         '"',
         {"1", std::string("\0x", 2), "3"}},
        {"line breaks inside a quoted value are kept", "\"a\r\nb\",2", ',', '"', {"a\r\nb", "2"}},
        {"no quoting: quotes are data", "\"a\",b", ',', '\0', {"\"a\"", "b"}},
        {"apostrophe quote", "'it''s',x", ',', '\'', {"it's", "x"}},
        {"empty text", "", ',', '"', {}},
        {"blanks only", "   ", ',', '"', {}},
        {"multi-byte text", "\xC3\xBC,\"\xE2\x82\xAC\"", ',', '"', {"\xC3\xBC", "\xE2\x82\xAC"}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(SplitText(Case.Text, Case.Delimiter, Case.Quote), Case.Expected);
    }
}

// A trailing delimiter adds no value, so "a,b," and "a,b" split alike; EndsAfterDelimiter is what
// tells them apart.
TEST(LineTextParser, TellsWhetherTheTextEndsInADelimiter) {
    // Blanks after the last delimiter do not change the answer. A comma inside a quote that is
    // still open is data, so a,"b, gives false. A blank delimiter at the end gives false as well,
    // while a tab gives true.
    const struct {
        const char* Text;
        char Delimiter;
        bool Expected;
    } Cases[] = {
        {"a,b,", ',', true},   {"a,b,  ", ',', true}, {"\"a\",", ',', true}, {",", ',', true},
        {"a,b", ',', false},   {"", ',', false},      {"  ", ',', false},    {"a,\"b,", ',', false},
        {"a b  ", ' ', false}, {"a\t", '\t', true},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TLineTextParser Parser;
        Parser.SetDelimiter(Case.Delimiter).SetQuoteChar('"');
        Parser.SetText(Case.Text);
        Parser.Split();
        EXPECT_EQ(Parser.EndsAfterDelimiter(), Case.Expected);
    }
}

/// Feeds Text to a parser in pieces cut at the given positions.
std::vector<std::string> SplitInPieces(const std::string& Text, const std::vector<size_t>& Cuts,
                                       char Delimiter) {
    // Only the first piece goes through SetText and Split. The later ones use AppendText, which
    // carries on the split itself, so no further Split call follows.
    TLineTextParser Parser;
    Parser.SetDelimiter(Delimiter).SetQuoteChar('"');
    size_t Start = 0;
    // There is one piece more than there are cuts, and the last one runs to the end of Text. Cuts
    // must be ascending and within Text, or the length End - Start would wrap around.
    for (size_t Index = 0; Index <= Cuts.size(); ++Index) {
        size_t End = Index < Cuts.size() ? Cuts[Index] : Text.size();
        std::string Piece = Text.substr(Start, End - Start);
        if (Index == 0) {
            Parser.SetText(Piece);
            Parser.Split();
        } else {
            Parser.AppendText(Piece);
        }
        Start = End;
    }
    std::vector<std::string> Values;
    Parser.AssignValuesTo(Values);
    return Values;
}

TEST(LineTextParser, AppendingPiecesGivesTheValuesOfTheWholeText) {
    // Cuts fall everywhere: inside quoted values, between doubled quotes, right after a quote.
    const std::string Alphabet = "ab\",\r\n ";
    // The fixed seed and the plain % give the same texts on each run, so a failing round can be
    // repeated.
    std::mt19937 Random(7);
    for (int Round = 0; Round < 3000; ++Round) {
        std::string Text;
        // Lengths run from 0 to 23, so the empty text is covered too.
        const size_t Length = Random() % 24;
        for (size_t Index = 0; Index < Length; ++Index)
            Text += Alphabet[Random() % Alphabet.size()];
        std::vector<size_t> Cuts;
        // Cuts begin at position 1 and rise, so no piece of a non-empty text is empty; about a
        // third of the positions are cut.
        for (size_t Position = 1; Position < Text.size(); ++Position)
            if (Random() % 3 == 0)
                Cuts.push_back(Position);
        SCOPED_TRACE("text: " + Text);
        EXPECT_EQ(SplitInPieces(Text, Cuts, ','), SplitText(Text, ','));
    }
}

TEST(LineTextParser, ViewsOfAnUnkeptTextSurviveKeepText) {
    // The first value has a doubled quote, so its text differs from the bytes in Line, while the
    // second is found there as it stands. Both must survive.
    std::string Line = "\"a\"\"b\",c";
    TLineTextParser Parser;
    Parser.SetTextView(Line);
    Parser.Split();
    // Has to come before Line changes: until then the parser works on a view of the caller's text.
    Parser.KeepText();
    // The size stays the same, so the characters are overwritten in place and a value still
    // pointing into Line would now read as x's.
    Line.assign(Line.size(), 'x');
    // The line break and the next line are added in one call. The value c is still open at that
    // point and goes on as "c\r\nd".
    Parser.AppendText("\r\n", "d");
    std::vector<std::string> Values;
    Parser.AssignValuesTo(Values);
    EXPECT_EQ(Values, (std::vector<std::string>{"a\"b", "c\r\nd"}));
}

TEST(LineTextParser, UnterminatedQuoteOverManyLinesStaysLinear) {
    // A quadratic re-split would scan about 10^11 bytes here and never finish.
    TLineTextParser Parser;
    Parser.SetText("1,\"open");
    Parser.Split();
    const std::string Line(40, 'x');
    for (int Index = 0; Index < 200000; ++Index)
        Parser.AppendText("\r\n", Line);
    // An ASSERT, since Value(1) below needs a second value to exist.
    ASSERT_EQ(Parser.Count(), 2u);
    // "open" gives 4 bytes and each append 2 + 40, which makes 8,400,004.
    EXPECT_EQ(Parser.Value(1).size(), 4 + 200000 * (2 + Line.size()));
    // A doubled quote in every line keeps the buffer path linear too.
    TLineTextParser Escaped;
    // The value so far is a and one quote, 2 bytes, and it is still open.
    Escaped.SetText("\"a\"\"");
    Escaped.Split();
    for (int Index = 0; Index < 200000; ++Index)
        Escaped.AppendText("\r\n", "b\"\"c");
    ASSERT_EQ(Escaped.Count(), 1u);
    // Each append adds 5 bytes: the line break, b, one quote for the doubled one, and c. That
    // makes 1,000,002.
    EXPECT_EQ(Escaped.Value(0).size(), 2 + 200000 * 5);
    // One doubled quote, then many lines without one: the copied part must not be copied again.
    TLineTextParser Tail;
    Tail.SetText("\"a\"\"b");
    Tail.Split();
    for (int Index = 0; Index < 200000; ++Index)
        Tail.AppendText("\r\n", Line);
    ASSERT_EQ(Tail.Count(), 1u);
    // The start is compared as well as the size, to show that the text before the appends was
    // neither lost nor written twice.
    EXPECT_EQ(Tail.Value(0).substr(0, 5), "a\"b\r\n");
    EXPECT_EQ(Tail.Value(0).size(), 3 + 200000 * (2 + Line.size()));
}

/// A record of more values than the max count keeps the first ones and says it has more, split
/// whole or appended a piece at a time, whatever kind of value crosses the max.
TEST(LineTextParser, ValuesPastTheMaxCountAreCountedNotHeld) {
    struct TCase {
        const char* Text;
        size_t Max;
        size_t Count;
        bool Past;
    };
    // In "a,b,c," the last delimiter adds no value, so a max of 3 is not passed. With a max of 0
    // the empty text still has nothing past it, while "a" is past it with a count of 0. The quoted
    // and doubled-quote cases make each kind of value the one that crosses the max.
    const TCase Cases[] = {
        {"a,b,c", 3, 3, false},
        {"a,b,c,d", 3, 3, true},
        {"a,b,c,", 3, 3, false},
        {"a,b,\"c\",\"d\"", 3, 3, true},
        {"a,b,\"c\"\"x\",\"d\"\"y\"", 3, 3, true},
        {"\"a\nb\",c,d\ne", 2, 2, true},
        {"", 0, 0, false},
        {"a", 0, 0, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TLineTextParser Whole;
        Whole.SetMaxCount(Case.Max);
        Whole.SetText(Case.Text);
        Whole.Split();
        EXPECT_EQ(Whole.Count(), Case.Count);
        EXPECT_EQ(Whole.HasValuesPastMax(), Case.Past);
        // Byte by byte: an open value past the max goes on over each piece without being held.
        TLineTextParser Pieces;
        Pieces.SetMaxCount(Case.Max);
        const std::string Text = Case.Text;
        // The empty text has no first byte, so an empty piece is given and the loop below does not
        // run.
        Pieces.SetText(Text.substr(0, Text.empty() ? 0 : 1));
        Pieces.Split();
        for (size_t At = 1; At < Text.size(); ++At)
            Pieces.AppendText(Text.substr(At, 1));
        EXPECT_EQ(Pieces.Count(), Case.Count);
        EXPECT_EQ(Pieces.HasValuesPastMax(), Case.Past);
        // The values that are held must be the same ones as in the whole split, not just as many.
        for (size_t Index = 0; Index < Whole.Count(); ++Index)
            EXPECT_EQ(Pieces.Value(Index), Whole.Value(Index));
    }
}

} // namespace
