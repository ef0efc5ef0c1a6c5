// Guards the spreadsheet utilities: A1 and R1C1 addresses both ways, column letters near the
// last column, error texts, rounding and fractions on huge values, lengths, colours, rich-text
// runs, line endings, hyperlinks and the zip signature.
#include "spreadsheet/model/SpreadsheetUtils.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>

namespace {

// The highest 32-bit index. The parsers are expected to give it for a missing column or row number
// 0, where stepping from one-based to zero-based wraps below zero.
constexpr uint32_t All = 0xFFFFFFFF;

// Row, Col and Flags are compared only when Ok is true, so the numbers in the refused cases state
// nothing about what the parser leaves behind.
struct TCellCase {
    const char* Text;
    bool Ok;
    uint32_t Row;
    uint32_t Col;
    uint32_t Flags; // TsCellRefFlags bits
};

TEST(SpreadsheetUtils, ParseCellStringTable) {
    // A dollar sign fixes the part it precedes, so "$A1" keeps only the row relative and "A$1"
    // only the column.
    const uint32_t Rel = TsCellRefFlags{crfRowRelative, crfColRelative}.ToBits();
    const uint32_t RowRel = TsCellRefFlags{crfRowRelative}.ToBits();
    const uint32_t ColRel = TsCellRefFlags{crfColRelative}.ToBits();
    // Rows and columns are zero-based: XFD is 24 * 676 + 6 * 26 + 4 = 16384, hence index 16383.
    // AAAA follows the 26 + 676 + 17576 = 18278 shorter names and so has index 18278.
    const TCellCase Cases[] = {
        {"A1", true, 0, 0, Rel},
        {"$A$1", true, 0, 0, 0},
        {"$A1", true, 0, 0, RowRel},
        {"A$1", true, 0, 0, ColRel},
        {"b3", true, 2, 1, Rel},
        {"XFD1048576", true, 1048575, 16383, Rel},
        {"AAAA1", true, 0, 18278, Rel},
        {"12", true, 11, All, Rel}, // a plain row number: no column
        {"A0", true, All, 0, Rel},
        {"A", false, 0, 1, 0},
        {"1A", false, 0, 0, 0},
        {"A1B", false, 0, 0, 0},
        {"AAAAA1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
        {"A$", false, 0, 1, 0},
        {"A-1", false, 0, 0, 0},
        // Rows beyond 32 bits are refused instead of wrapping onto a small row.
        {"A4294967297", false, 0, 0, 0},
        {"A99999999999999999999", false, 0, 0, 0},
    };
    for (const TCellCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        // No case expects 7, so an output the parser forgot to write shows up as a mismatch.
        uint32_t Row = 7, Col = 7;
        TsCellRefFlags Flags;
        const bool Ok = ParseCellString(C.Text, Row, Col, Flags);
        EXPECT_EQ(Ok, C.Ok);
        if (Ok) {
            EXPECT_EQ(Row, C.Row);
            EXPECT_EQ(Col, C.Col);
            EXPECT_EQ(Flags.ToBits(), C.Flags);
        }
    }
}

TEST(SpreadsheetUtils, ColumnLettersNearTheLastColumnAndBack) {
    // Letters count in base 26 without a zero digit, so Z (25) is followed by AA (26) and ZZ is 26
    // * 26 + 26 - 1 = 701. The last case is the top 32-bit index: its one-based number is 2^32,
    // which no longer fits 32 bits while converting either way.
    const std::pair<uint32_t, const char*> Cases[] = {
        {0, "A"},       {25, "Z"},       {26, "AA"},      {51, "AZ"},     {52, "BA"},
        {701, "ZZ"},    {702, "AAA"},    {16382, "XFC"},  {16383, "XFD"}, {16384, "XFE"},
        {18277, "ZZZ"}, {18278, "AAAA"}, {All, "MWLQKWV"}};
    for (const auto& [Index, Letters] : Cases) {
        SCOPED_TRACE(Letters);
        EXPECT_EQ(GetColString(Index), Letters);
        uint32_t Back = 0;
        ASSERT_TRUE(ParseCellColString(Letters, Back));
        EXPECT_EQ(Back, Index);
    }
    // Every column up to beyond the last one of the largest format survives the round trip,
    // through a whole cell address as well.
    for (uint32_t Col = 0; Col < 17000; ++Col) {
        uint32_t Row = 0, Back = 0;
        // The factor 61 gives each column its own row, up to 16999 * 61 = 1036939, so a mix-up of
        // row and column shows. The ASSERTs stop at the first column that fails.
        ASSERT_TRUE(ParseCellString(GetCellString(Col * 61u, Col), Row, Back)) << Col;
        ASSERT_EQ(Back, Col);
        ASSERT_EQ(Row, Col * 61u);
    }
    // A lone dollar sign is accepted and gives the index for no column, while an empty text is
    // refused.
    uint32_t Col = 0;
    EXPECT_TRUE(ParseCellColString("$", Col));
    EXPECT_EQ(Col, All);
    EXPECT_FALSE(ParseCellColString("A1", Col));
    EXPECT_FALSE(ParseCellColString("", Col));
    EXPECT_FALSE(ParseCellColString("AAAAAAAAAAAAAAAAAAAAAAAAAAAAA", Col))
        << "refused, not wrapped";

    uint32_t Row = 0;
    // The dollar sign is skipped and the one-based 10 becomes index 9.
    EXPECT_TRUE(ParseCellRowString("$10", Row));
    EXPECT_EQ(Row, 9u);
    EXPECT_FALSE(ParseCellRowString("1x", Row));
    EXPECT_FALSE(ParseCellRowString("", Row));
}

TEST(SpreadsheetUtils, CellStringsWithFlagsBothWays) {
    // Each set pairs with the text at the same position in Expected: no flag writes both dollar
    // signs, and each relative flag removes the one before its part.
    const TsCellRefFlags FlagSets[] = {{}, {crfRowRelative}, {crfColRelative}, rfAllRel};
    const char* Expected[] = {"$C$8", "$C8", "C$8", "C8"};
    for (size_t I = 0; I < 4; ++I) {
        EXPECT_EQ(GetCellString(7, 2, FlagSets[I]), Expected[I]);
        uint32_t Row, Col;
        TsCellRefFlags Flags;
        ASSERT_TRUE(ParseCellString(Expected[I], Row, Col, Flags));
        // rfAllRel also covers the second corner of a range, which a single address cannot set, so
        // only the two lowest bits are compared.
        EXPECT_EQ(Flags.ToBits() & 3u, FlagSets[I].ToBits() & 3u) << Expected[I];
    }
}

TEST(SpreadsheetUtils, RangeStrings) {
    uint32_t R1, C1, R2, C2;
    TsCellRefFlags Flags;
    ASSERT_TRUE(ParseCellRangeString("A1:B2", R1, C1, R2, C2, Flags));
    EXPECT_EQ((std::array<uint32_t, 4>{R1, C1, R2, C2}), (std::array<uint32_t, 4>{0, 0, 1, 1}));
    EXPECT_EQ(Flags, rfAllRel);
    // The corners come back in the order written; a caller that needs the upper left one first has
    // to sort them.
    ASSERT_TRUE(ParseCellRangeString("B2:A1", R1, C1, R2, C2, Flags));
    EXPECT_EQ((std::array<uint32_t, 4>{R1, C1, R2, C2}), (std::array<uint32_t, 4>{1, 1, 0, 0}));
    // Only the column of the second corner lacks a dollar sign, so a single flag is left.
    ASSERT_TRUE(ParseCellRangeString("$A$1:B$2", R1, C1, R2, C2, Flags));
    EXPECT_EQ(Flags, TsCellRefFlags{crfCol2Relative});
    EXPECT_FALSE(ParseCellRangeString("A1B2", R1, C1, R2, C2, Flags));
    EXPECT_FALSE(ParseCellRangeString("A1:", R1, C1, R2, C2, Flags));

    // The last argument decides whether a range of one cell shrinks to a single address or is
    // written with both corners.
    EXPECT_EQ(GetCellRangeString(0, 0, 0, 0, rfAllRel, true), "A1");
    EXPECT_EQ(GetCellRangeString(0, 0, 0, 0, rfAllRel, false), "A1:A1");
    EXPECT_EQ(GetCellRangeString(0, 0, 9, 2, {}, false), "$A$1:$C$10");

    std::string Sheet;
    uint32_t Row, Col;
    ASSERT_TRUE(ParseSheetCellString("Sheet1!B3", Sheet, Row, Col));
    EXPECT_EQ(Sheet, "Sheet1");
    EXPECT_EQ(Row, 2u);
    EXPECT_EQ(Col, 1u);
    ASSERT_TRUE(ParseSheetCellString("'Übersicht été'!B3", Sheet, Row, Col));
    // The quotes around a sheet name stay part of the result, so the caller has to remove them
    // before looking the sheet up.
    EXPECT_EQ(Sheet, "'Übersicht été'");
    ASSERT_TRUE(ParseSheetCellString("B3", Sheet, Row, Col));
    // An address without a sheet must empty the output, which still holds the name from the call
    // before.
    EXPECT_EQ(Sheet, "");
    EXPECT_EQ(Row, 2u);
}

TEST(SpreadsheetUtils, R1C1BothWays) {
    struct TCase {
        uint32_t Row, Col;
        TsCellRefFlags Flags;
        uint32_t BaseRow, BaseCol;
        const char* Text;
    };
    // A relative part is written as its distance from the base cell, an absolute one as its
    // one-based number. Row 4 and column 0 seen from base (2, 1) give 4 - 2 = 2 and 0 - 1 = -1,
    // thus "R[2]C[-1]". A distance of 0 drops the brackets, leaving "RC".
    const TCase Cases[] = {
        {2, 1, {}, 0, 0, "R3C2"},
        {2, 1, rfAllRel, 2, 1, "RC"},
        {4, 0, rfAllRel, 2, 1, "R[2]C[-1]"},
        {0, 5, {crfColRelative}, 9, 3, "R1C[2]"},
        {1048575, 16383, {}, 0, 0, "R1048576C16384"},
        {0, 0, {crfRowRelative}, 3, 0, "R[-3]C1"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(GetCellString_R1C1(C.Row, C.Col, C.Flags, C.BaseRow, C.BaseCol), C.Text);
        uint32_t Row = 0, Col = 0;
        TsCellRefFlags Flags;
        ASSERT_TRUE(ParseCellString_R1C1(C.Text, C.BaseRow, C.BaseCol, Row, Col, Flags));
        EXPECT_EQ(Row, C.Row);
        EXPECT_EQ(Col, C.Col);
        EXPECT_EQ(Flags.ToBits() & 3u, C.Flags.ToBits() & 3u);
    }
    uint32_t Row, Col;
    TsCellRefFlags Flags;
    // The letters R and C are read in either case.
    EXPECT_TRUE(ParseCellString_R1C1("r2c3", 0, 0, Row, Col, Flags));
    // The base is (0, 0), so "R[-1]C1" would point above the first row. "R0C1" fails because
    // written numbers start at 1, and 99999999999 does not fit a 32-bit row.
    for (const char* Bad :
         {"", "R", "C1", "R0C1", "R[-1]C1", "R1C", "R1C1x", "R[1C1", "A1", "R99999999999C1"}) {
        SCOPED_TRACE(Bad);
        const bool Ok = ParseCellString_R1C1(Bad, 0, 0, Row, Col, Flags);
        // "R1C" is row 1 with the base column: valid. The others are not.
        EXPECT_EQ(Ok, std::string(Bad) == "R1C");
    }
}

TEST(SpreadsheetUtils, ErrorTextsBothWays) {
    const std::pair<TsErrorValue, const char*> Cases[] = {
        {errOK, ""},
        {errEmptyIntersection, "#NULL!"},
        {errDivideByZero, "#DIV/0!"},
        {errWrongType, "#VALUE!"},
        {errIllegalRef, "#REF!"},
        {errWrongName, "#NAME?"},
        {errOverflow, "#NUM!"},
        {errArgError, "#N/A"},
        {errFormulaNotSupported, "<FMLA?>"},
        {static_cast<TsErrorValue>(9), "#UNKNWON!"},
        {static_cast<TsErrorValue>(-1), "#UNKNWON!"}};
    for (const auto& [Value, Text] : Cases) {
        EXPECT_EQ(GetErrorValueStr(Value), Text);
        // Only the errors in this range are read back from their text. The empty text of errOK
        // stands for no error value, as the last check below confirms.
        if (Value >= errEmptyIntersection && Value <= errArgError) {
            EXPECT_EQ(TryStrToErrorValue(Text), Value);
        }
    }
    // The lookup compares case exactly.
    EXPECT_FALSE(TryStrToErrorValue("#div/0!").has_value());
    EXPECT_FALSE(TryStrToErrorValue("").has_value());
}

TEST(SpreadsheetUtils, RoundHalfAwayChecksItsRange) {
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(0.49999), 0);
    EXPECT_EQ(RoundHalfAway(-0.5), -1);
    EXPECT_EQ(RoundHalfAway(0.49999999999999994), 0) << "x + 0.5 would round this up";
    EXPECT_EQ(RoundHalfAway(9007199254740994.0), 9007199254740994) << "2^53 + 2, exact";
    // -2^63 is the lowest 64-bit integer and still fits, while 2^63 in the list below is one more
    // than the highest. The limits are therefore checked differently at each end.
    EXPECT_EQ(RoundHalfAway(-9223372036854775808.0), INT64_MIN);
    // NaN fails every ordered comparison, so a check that only asks whether a value is too small
    // or too large would let it through to the conversion.
    for (double Bad : {9223372036854775808.0, 1e19, -1e300, double(NAN), double(INFINITY)}) {
        SCOPED_TRACE(Bad);
        try {
            RoundHalfAway(Bad);
            ADD_FAILURE() << "no error";
        } catch (const ESpreadsheetError& E) {
            EXPECT_STREQ(E.what(), "Range error");
        }
    }
    // 72 points are one inch, which is 96 pixels at 96 per inch.
    EXPECT_EQ(PointsToPixels(72, 96), 96);
}

TEST(SpreadsheetUtils, ApproximateFractionKeepsHugeValuesExact) {
    struct TCase {
        double Value;
        int64_t MaxDenom, Num, Denom;
    };
    // 3.14159 with denominators up to 100 gives 22/7: the next convergent, 333/106, is over the
    // limit, and closer fractions between the two, such as 311/99, are not tried. 0.01 lies nearer
    // to 0 than to 1/9 and comes back as 0/9, keeping the largest denominator. 5000000000.5
    // becomes (2 * 5000000000 + 1) / 2.
    const TCase Cases[] = {
        {0.75, 9, 3, 4},
        {0.333, 9, 1, 3},
        {0.01, 9, 0, 9},
        {-0.75, 9, -3, 4},
        {2.5, 9, 5, 2},
        {3.14159265358979, 100, 22, 7},
        // Beyond 32 bits the floor of a term must not lose its upper bits.
        {5000000000.5, 9, 10000000001, 2},
        // At or above 2^53 a double is whole.
        {9007199254740994.0, 99, 9007199254740994, 1},
        {-1e18, 9, -1000000000000000000, 1},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Value);
        int64_t Num = 0, Denom = 0;
        ApproximateFraction(C.Value, C.MaxDenom, Num, Denom);
        EXPECT_EQ(Num, C.Num);
        EXPECT_EQ(Denom, C.Denom);
    }
    int64_t Num, Denom;
    // 1e19 is beyond the 64-bit numerator, whose limit is about 9.22e18, so it must raise an error
    // rather than return a fraction.
    EXPECT_THROW(ApproximateFraction(1e19, 9, Num, Denom), ESpreadsheetError);
    EXPECT_THROW(ApproximateFraction(NAN, 9, Num, Denom), ESpreadsheetError);
    // Values with long expansions never produce terms that overflow.
    for (double V : {1e15 + 0.1, 123456789.987654321, 1.0 / 3e9, 4611686018427387904.0 - 1024})
        EXPECT_NO_THROW(ApproximateFraction(V, 1000000, Num, Denom)) << V;
}

TEST(SpreadsheetUtils, HtmlLengths) {
    // All results are points at 72 to the inch: 2.54 cm and 25.4 mm are one inch, and 96 pixels
    // count as one as well. Units are read in either case.
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts("1in"), 72);
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts("2.54cm"), 72);
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts("25.4MM"), 72);
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts("96px"), 72);
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts("12pt"), 12);
    // The unit may be passed apart from the number: 10 inches are 10 * 72 = 720 points.
    EXPECT_DOUBLE_EQ(HTMLLengthStrToPts("10", "in"), 720);
    // The two messages tell the failures apart: here the number is readable and the unit is not
    // known, while below the comma makes the number itself unreadable and the message quotes the
    // whole text.
    try {
        HTMLLengthStrToPts("10em");
        ADD_FAILURE();
    } catch (const ESpreadsheetError& E) {
        EXPECT_STREQ(E.what(), "Unknown length units");
    }
    try {
        HTMLLengthStrToPts("1,5cm");
        ADD_FAILURE();
    } catch (const ESpreadsheetError& E) {
        EXPECT_STREQ(E.what(), "No valid number or units (1,5cm)");
    }
}

TEST(SpreadsheetUtils, Colours) {
    // Colours hold red in the lowest byte and blue in the third, the reverse of the HTML order, so
    // "123456" becomes 0x563412.
    EXPECT_EQ(HTMLColorStrToColor("#FF0000"), 0x0000FFu);
    EXPECT_EQ(HTMLColorStrToColor("rEd"), 0x0000FFu);
    EXPECT_EQ(HTMLColorStrToColor("grey"), 0x808080u);
    EXPECT_EQ(HTMLColorStrToColor("00FF00"), 0x00FF00u);
    EXPECT_EQ(HTMLColorStrToColor("123456"), 0x563412u);
    // An unknown name answers scNotDefined, but after a '#' the text has to be hexadecimal, and
    // bad digits raise an error.
    EXPECT_EQ(HTMLColorStrToColor("nocolour"), scNotDefined);
    EXPECT_EQ(HTMLColorStrToColor(""), scNotDefined);
    EXPECT_THROW(HTMLColorStrToColor("#GG0000"), ESpreadsheetError);
    EXPECT_EQ(ColorToHTMLColorStr(0x0000FF), "#FF0000");
    // The second argument puts "00" in front and leaves out the '#'.
    EXPECT_EQ(ColorToHTMLColorStr(0x0000FF, true), "00FF0000");
    EXPECT_EQ(ColorToHTMLColorStr(0x563412), "#123456");
    // The top byte is dropped before the other three change places.
    EXPECT_EQ(ReverseRGBBytes(0xAA123456), 0x563412u);
    // Only the low 24 bits, here 5, survive as the index; the top bit then marks the value as a
    // palette index rather than a colour.
    EXPECT_EQ(SetAsPaletteIndex(0x1000005), 0x80000005u);
    EXPECT_TRUE(IsPaletteIndex(0x80000005));
    EXPECT_FALSE(IsPaletteIndex(0x00FFFFFF));

    // A tint of 0 changes nothing, and neither a palette index nor scNotDefined holds red, green
    // and blue parts to tint, so both pass through.
    EXPECT_EQ(TintedColor(0x123456, 0), 0x123456u);
    EXPECT_EQ(TintedColor(0x80000003, 0.5), 0x80000003u);
    EXPECT_EQ(TintedColor(scNotDefined, 0.5), scNotDefined);
    // A positive tint moves each part towards white and a negative one towards black. Half of 255
    // is 127.5, which rounds to 128, or 0x80, in both directions.
    EXPECT_EQ(TintedColor(0x000000, 0.5), 0x808080u);
    EXPECT_EQ(TintedColor(0xFFFFFF, -0.5), 0x808080u);
    EXPECT_EQ(TintedColor(0xFFFFFF, 1.0), 0xFFFFFFu);
}

TEST(SpreadsheetUtils, RichTextRunsRoundTrip) {
    const TsRichTextParams Runs{{2, 1, -1}, {3, 4, 0}};
    // The runs follow the text after "|@|", with commas between the three numbers of a run and
    // semicolons between runs. Without runs the separator is left out too.
    const std::string Encoded = EncodeRichText("abc", Runs);
    EXPECT_EQ(Encoded, "abc|@|2,1,-1;3,4,0");
    EXPECT_EQ(EncodeRichText("abc", {}), "abc");
    std::string Text;
    TsRichTextParams Back;
    DecodeRichText(Encoded, Text, Back);
    EXPECT_EQ(Text, "abc");
    EXPECT_EQ(Back, Runs);
    // A text without the separator must clear the runs left in Back by the previous call.
    DecodeRichText("plain", Text, Back);
    EXPECT_EQ(Text, "plain");
    EXPECT_TRUE(Back.empty());
    // In turn: a run with two numbers, a letter in place of a number, an empty run after the last
    // semicolon, and a number beyond 32 bits.
    for (const char* Bad : {"x|@|1,2", "x|@|1,a,3", "x|@|1,2,3;", "x|@|99999999999,1,1"})
        EXPECT_THROW(DecodeRichText(Bad, Text, Back), ESpreadsheetError) << Bad;

    // Empty parts between delimiters are kept, quotes protect a delimiter and are removed, and an
    // empty text gives no part at all.
    EXPECT_EQ(SplitByDelimiter("a;;b", ';'), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(SplitByDelimiter("\"a;b\";c", ';'), (std::vector<std::string>{"a;b", "c"}));
    EXPECT_TRUE(SplitByDelimiter("", ';').empty());
}

TEST(SpreadsheetUtils, LineEndingsMoveTheRuns) {
    // The "\r" of a "\r\n" pair is dropped, so a run behind it moves from 3 to 2. The "\r" at the
    // end goes as well, whereas the single one inside the next text stays.
    std::string Text = "a\r\nb\r";
    TsRichTextParams Runs{{3, 1, -1}};
    FixLineEndings(Text, Runs);
    EXPECT_EQ(Text, "a\nb");
    EXPECT_EQ(Runs[0].FirstIndex, 2);

    // Positions count characters, not bytes.
    Text = "äö\r\nx\ry";
    // The first run lies before the dropped character and keeps its position; the other two each
    // move back by one.
    Runs = {{1, 1, -1}, {5, 2, -1}, {6, 3, -1}};
    FixLineEndings(Text, Runs);
    EXPECT_EQ(Text, "äö\nx\ry");
    EXPECT_EQ(Runs, (TsRichTextParams{{1, 1, -1}, {4, 2, -1}, {5, 3, -1}}));
}

TEST(SpreadsheetUtils, HyperlinksAndFileNames) {
    std::string Target, Bookmark;
    // The '#' separates the two parts and belongs to neither.
    SplitHyperlink("http://x/a#top", Target, Bookmark);
    EXPECT_EQ(Target, "http://x/a");
    EXPECT_EQ(Bookmark, "top");
    SplitHyperlink("#Sheet2!A1", Target, Bookmark);
    EXPECT_EQ(Target, "");
    EXPECT_EQ(Bookmark, "Sheet2!A1");
    // Without a '#' the bookmark must be emptied, as it still holds the one from the call before.
    SplitHyperlink("plain", Target, Bookmark);
    EXPECT_EQ(Target, "plain");
    EXPECT_EQ(Bookmark, "");

    // "%20" is decoded, the slash before a drive letter is removed, and an escape cut short, like
    // "%2", stays as written.
    EXPECT_EQ(FileURIToFileName("file:///home/a%20b/c.xls"), "/home/a b/c.xls");
    EXPECT_EQ(FileURIToFileName("file:///C:/data/x.xls"), "C:/data/x.xls");
    EXPECT_EQ(FileURIToFileName("file:///x%2"), "/x%2");
}

TEST(SpreadsheetUtils, ZipSignatureKeepsThePosition) {
    // Three bytes are too few for the four of the signature. The short read puts the stream in a
    // failed state in which tellg() returns -1, so the state has to be cleared before the position
    // can be restored.
    std::istringstream Short("PK\x03");
    Short.seekg(2);
    EXPECT_FALSE(HasZipSignature(Short));
    EXPECT_EQ(Short.tellg(), 2);
    std::istringstream Zip(std::string("PK\x03\x04rest", 8));
    // The signature is looked for at the start of the stream, not at the current position, where
    // only "est" is left.
    Zip.seekg(5);
    EXPECT_TRUE(HasZipSignature(Zip));
    EXPECT_EQ(Zip.tellg(), 5);
}

TEST(SpreadsheetUtils, FontsAndBorders) {
    const TsFont Arial("Arial", 10, {}, scBlack, fpNormal);
    // Names match in either case and sizes within a small tolerance: a difference of 0.0005 passes
    // and 0.01 does not. A null font matches nothing.
    EXPECT_TRUE(FontMatches(&Arial, "arial", 10.0005f, {}, scBlack, fpNormal));
    EXPECT_FALSE(FontMatches(&Arial, "arial", 10.01f, {}, scBlack, fpNormal));
    EXPECT_FALSE(FontMatches(&Arial, "Arial", 10, {fssBold}, scBlack, fpNormal));
    EXPECT_FALSE(FontMatches(nullptr, "Arial", 10, {}, scBlack, fpNormal));

    TsCellFormat A, B;
    EXPECT_TRUE(SameCellBorders(&A, &B));
    A.UsedFormattingFields.Include(uffBorder);
    A.Border.Include(cbNorth);
    EXPECT_FALSE(SameCellBorders(&A, &B));
    B = A;
    EXPECT_TRUE(SameCellBorders(&A, &B));
    // The same sides are set in both formats here, so the difference comes from the line style
    // alone.
    B.BorderStyles[cbNorth].LineStyle = lsThick;
    EXPECT_FALSE(SameCellBorders(&A, &B));

    TsCellFormat Fresh;
    // A value other than the default is set first, to show that the call really resets the record.
    Fresh.FontIndex = 3;
    InitFormatRecord(Fresh);
    EXPECT_EQ(Fresh.FontIndex, 0);
    EXPECT_EQ(Fresh.NumberFormatIndex, -1);
    EXPECT_EQ(Fresh.Background.FgColor, scTransparent);
    EXPECT_TRUE(Fresh.Protection.Contains(cpLockCell));
}

} // namespace
