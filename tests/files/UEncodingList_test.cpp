// Guards the encoding vocabulary: list, key normalisation, detection, marks, and iconv-exact
// conversion.
#include "files/base/UEncodingList.h"

#include "files/base/UBlockTextReader.h"
#include "platform/base/Error.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

/// Shows an encoding entry by its key in test names and failures.
void PrintTo(const TEncodingEntry& Entry, std::ostream* Out) {
    *Out << Entry.Key;
}

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// --- The list and names
// ---------------------------------------------------------------------------

TEST(EncodingList, HoldsTheTwentyEightEncodingsInComboOrder) {
    // The positions are checked as well as the content, so an entry inserted in the middle shifts
    // the indexes used below.
    auto List = EncodingList();
    ASSERT_EQ(List.size(), 28u);
    EXPECT_EQ(List.front().Key, "utf8");
    // The space before the closing bracket is part of the display name and has to be kept for
    // exact lookups.
    EXPECT_EQ(List[7].DisplayName, "CP1254 (Turkish )");
    EXPECT_EQ(List.back().DisplayName, "UCS-2BE (Unicode Big Endian)");
    // Display name and key must lead to each other for each entry, so either can be stored and
    // turned into the other.
    for (const auto& Entry : List) {
        SCOPED_TRACE(std::string(Entry.Key));
        EXPECT_EQ(NormalizeEncodingName(std::string(Entry.DisplayName)), Entry.Key);
        EXPECT_EQ(EncodingDisplayName(Entry.Key), Entry.DisplayName);
    }
    // The old item shows that the list is replaced, not extended: appending would give 29 items.
    std::vector<std::string> Items = {"stale"};
    AddEncodingNames(Items);
    ASSERT_EQ(Items.size(), 28u);
    EXPECT_EQ(Items[2], "ANSI");
    EXPECT_EQ(EncodingDisplayName("KOI8"), "KOI-8 (Cyrillic)")
        << "keys are looked up ignoring case";
    // A key that is not in the list gives an empty name instead of an error.
    EXPECT_EQ(EncodingDisplayName("utf16"), "");
}

// The name is cut at the first bracketed part, lowered and stripped of dashes: "Some-Other (x)
// (y)" becomes "Some-Other", then "someother". A name already in key form passes through
// unchanged, so normalising twice does no harm.
TEST(EncodingList, NormalizeCutsTheDescriptionLowersAndDropsDashes) {
    const std::map<std::string, std::string> Cases = {
        {"CP1250 (Central European)", "cp1250"},
        {"UTF-8", "utf8"},
        {"UCS-2LE (Unicode Little Endian)", "ucs2le"},
        {"ISO-8859-15 (Latin 9)", "iso885915"},
        {"CP1254 (Turkish )", "cp1254"},
        {"cp1254", "cp1254"},
        {"CP-1254", "cp1254"},
        {"Some-Other (x) (y)", "someother"},
        {"", ""},
    };
    for (const auto& [Name, Key] : Cases)
        EXPECT_EQ(NormalizeEncodingName(Name), Key) << Name;
}

// For a listed encoding the result is the display name, not the short key: "cp1251" gives "CP1251
// (Cyrillic)". A name found neither in the list nor among the legacy names comes back normalised,
// so "Mystery-Set" becomes "mysteryset".
TEST(EncodingList, EncodingNameToKeyGivesDisplayNamesAndMapsLegacyNames) {
    const std::map<std::string, std::string> Cases = {
        {"Unicode", "UCS-2LE (Unicode Little Endian)"},
        {"Unicode Big Endian", "UCS-2BE (Unicode Big Endian)"},
        {"UTF-8 + BOM", "UTF-8BOM"},
        {"UTF-8", "UTF-8"},
        {"ANSI", "ANSI"},
        {"CP1251 (Cyrillic)", "CP1251 (Cyrillic)"},
        {"cp1251", "CP1251 (Cyrillic)"},
        {"Auto Detect", "auto detect"},
        {"unicode", "unicode"}, // legacy names match exactly
        {"Mystery-Set", "mysteryset"},
    };
    for (const auto& [Name, Expected] : Cases)
        EXPECT_EQ(EncodingNameToKey(Name), Expected) << Name;
    // Normalising lowers the case but keeps the space, so the converted name is still recognised
    // as auto detection. Without the space, as in "AutoDetect", it is not.
    EXPECT_TRUE(IsAutoDetectEncoding(EncodingNameToKey("Auto Detect")));
    EXPECT_TRUE(IsAutoDetectEncoding("AUTO DETECT"));
    EXPECT_FALSE(IsAutoDetectEncoding("AutoDetect"));
}

TEST(EncodingList, CodecAndByteOrderMarkFollowTheKey) {
    EXPECT_EQ(GetTextEncoding("UCS-2BE (Unicode Big Endian)"), TTextCodec::tcUtf16BE);
    EXPECT_EQ(GetTextEncoding("ucs2le"), TTextCodec::tcUtf16LE);
    EXPECT_EQ(GetTextEncoding("ANSI"), TTextCodec::tcAnsi);
    // Code pages and unknown names also answer tcUtf8, so this value alone does not tell that a
    // file holds UTF-8; the encoding name is needed as well.
    for (const char* Name : {"UTF-8", "utf8bom", "cp1251", "koi8", "nonsense"})
        EXPECT_EQ(GetTextEncoding(Name), TTextCodec::tcUtf8) << Name;
    EXPECT_EQ(ByteOrderMark("UTF-8BOM"), "\xEF\xBB\xBF");
    EXPECT_EQ(ByteOrderMark("ucs2le"), "\xFF\xFE");
    EXPECT_EQ(ByteOrderMark("UCS-2BE (Unicode Big Endian)"), "\xFE\xFF");
    EXPECT_EQ(ByteOrderMark("UTF-8"), "");
    EXPECT_EQ(ByteOrderMark("cp1252"), "");
}

TEST(EncodingList, WritingAbcGivesTheDocumentedBytes) {
    // Encoding adds no mark of its own; the caller puts it in front. The length 8 covers two mark
    // bytes and three two-byte units, whose zero bytes would otherwise end the literal.
    EXPECT_EQ(std::string(ByteOrderMark("ucs2be")) + EncodeFromUtf8("abc", "ucs2be"),
              std::string("\xFE\xFF\x00\x61\x00\x62\x00\x63", 8));
    EXPECT_EQ(std::string(ByteOrderMark("utf8bom")) + EncodeFromUtf8("abc", "utf8bom"),
              "\xEF\xBB\xBF"
              "abc");
    EXPECT_EQ(std::string(ByteOrderMark("utf8")) + EncodeFromUtf8("abc", "utf8"), "abc");
}

// --- Detection
// ------------------------------------------------------------------------------------

TEST(EncodingList, DetectsFromTheByteOrderMarkOnly) {
    struct Case {
        std::string Bytes;
        std::string Expected;
    };
    // FF FE is UTF-32 only when two zero bytes follow; FF FE 00 01 stays UCS-2. Without a mark, a
    // file of even length whose units each have one zero byte on the same side is UCS-2. Other
    // content of two bytes or more is UTF-8, valid or not, and a shorter file gives an empty name.
    const Case Cases[] = {
        // UTF-32's marks before UTF-16's, whose little-endian one begins the same way.
        {std::string("\xFF\xFE\x00\x00", 4), "UTF-32LE"},
        {std::string("\x00\x00\xFE\xFF", 4), "UTF-32BE"},
        {std::string("\xFF\xFE\x00\x01", 4), "UCS-2LE (Unicode Little Endian)"},
        {"\xFF\xFE", "UCS-2LE (Unicode Little Endian)"},
        {"\xFE\xFF\x00"
         "a",
         "UCS-2BE (Unicode Big Endian)"},
        {"\xEF\xBB\xBF", "UTF-8BOM"},
        {"\xEF\xBB", "UTF-8"},
        {"plain ascii\n", "UTF-8"},
        {"gr\xC3\xBC\xC3\x9F"
         "e",
         "UTF-8"},
        {"caf\xE9 au lait", "UTF-8"},     // Latin-1 is never guessed
        {"1234567\xE6\xBC\xA2", "UTF-8"}, // the eighth byte starts a character
        {"", ""},
        {"x", ""},
        // Without a mark, the zero byte of every unit tells UCS-2 apart.
        {std::string("i\0d\0,\0n\0", 8), "UCS-2LE (Unicode Little Endian)"},
        {std::string("\0i\0d\0,\0n", 8), "UCS-2BE (Unicode Big Endian)"},
        {std::string("\xE9\0a\0", 4), "UCS-2LE (Unicode Little Endian)"},
        {std::string("a\0", 2), "UCS-2LE (Unicode Little Endian)"},
        {std::string("ab\0\0", 4), "UTF-8"}, // a unit of two zeros is no UCS-2 text
        {std::string("i\0d\0,n\0", 7), "UTF-8"},
    };
    TempDir Dir;
    for (const auto& Item : Cases) {
        SCOPED_TRACE(testing::PrintToString(Item.Bytes));
        WriteFile(Dir.File("f.txt"), Item.Bytes);
        EXPECT_EQ(DetectFileEncoding(Dir.File("f.txt")), Item.Expected);
    }
    // A file that cannot be read raises an error, which keeps it apart from an empty file, whose
    // result is an empty name.
    EXPECT_THROW(DetectFileEncoding(Dir.File("missing.txt")), EInOutError);
    EXPECT_THROW(DetectFileEncoding(Dir.Path().string()), EInOutError) << "a folder is not a file";
}

// --- Conversion
// -----------------------------------------------------------------------------------

TEST(EncodingList, BadInputIsReplacedNotDropped) {
    // EF BF BD is the UTF-8 form of U+FFFD. The bad byte becomes one such character and the text
    // after it is kept.
    EXPECT_EQ(DecodeToUtf8("a\xFF"
                           "b",
                           "utf8"),
              "a\xEF\xBF\xBD"
              "b");
    // Both bytes of the unfinished character together give one replacement, not one each.
    EXPECT_EQ(DecodeToUtf8("a\xE6\xBC", "utf8"), "a\xEF\xBF\xBD") << "a cut character at the end";
    // 3D D8 is the high surrogate D83D in little-endian order. The unit after it is a plain "a"
    // and not a low surrogate, so the first is replaced and the "a" survives.
    EXPECT_EQ(DecodeToUtf8(std::string("\x3D\xD8"
                                       "a\x00",
                                       4),
                           "ucs2le"),
              "\xEF\xBF\xBD"
              "a")
        << "lone surrogate";
    EXPECT_EQ(DecodeToUtf8("a\x81"
                           "b",
                           "cp1252"),
              "a\xEF\xBF\xBD"
              "b")
        << "an undefined code";
    // On the way out the replacement is a question mark, one for each character and not for each
    // byte: the three bytes E6 BC A2 become a single "?".
    EXPECT_EQ(EncodeFromUtf8("a\xE6\xBC\xA2"
                             "b",
                             "cp1252"),
              "a?b")
        << "a character the page lacks";
    EXPECT_EQ(EncodeFromUtf8("a\xE6\xBC\xA2"
                             "b",
                             "mystery"),
              "a\xE6\xBC\xA2"
              "b")
        << "unknown names keep UTF-8";
    // Decoding under an unknown name also falls back to UTF-8, where E9 opens a character that
    // does not follow.
    EXPECT_EQ(DecodeToUtf8("a\xE9", "mystery"), "a\xEF\xBF\xBD");
}

// Line and column start at 1, and both are 0 when nothing was replaced. Columns count characters,
// not bytes: in the cp1252 case four characters come first, two of them multi-byte, so the
// replaced one is at column 5. It arrives in a second piece, so the position has to carry over
// between calls.
TEST(EncodingList, EncoderCountsWhatTheEncodingCannotHoldAndPlacesTheFirst) {
    struct TCase {
        const char* Encoding;
        std::vector<std::string> Pieces;
        std::string Bytes;
        int64_t Count;
        int64_t Line;
        int64_t Column;
    };
    // U+03A9 (omega) and U+6F22 are in none of these code pages; e-acute and the euro sign are in
    // CP1252, the euro sign not in ISO-8859-1. The Japanese sets hold U+65E5 but no yen sign nor
    // overline: those would come out as the ASCII bytes of backslash and tilde, as a look-alike.
    const std::vector<TCase> Cases = {
        {"CP1252 (Western European)",
         {"ab\r\n", "c\xCE\xA9"
                    "d\r\ne\xCE\xA9"},
         "ab\r\nc?d\r\ne?",
         2,
         2,
         2},
        {"cp1252", {"x\xC3\xA9y\xE2\x82\xAC", "\xE6\xBC\xA2"}, "x\xE9y\x80?", 1, 1, 5},
        {"iso88591", {"1\n2\n", "\n\xE2\x82\xAC"}, "1\n2\n\n?", 1, 4, 1},
        {"ucs2le", {"a\xE6\xBC\xA2"}, std::string("a\x00\x22\x6F", 4), 0, 0, 0},
        {"CP932 (Japanese)",
         {"x\n\\ ~ \xC2\xA5 \xE2\x80\xBE \xE6\x97\xA5"},
         "x\n\\ ~ ? ? \x93\xFA",
         2,
         2,
         5},
        {"Shift_JIS", {"\\ ~ \xC2\xA5 \xE2\x80\xBE \xE6\x97\xA5"}, "\\ ~ ? ? \x93\xFA", 2, 1, 5},
        {"KOI8-R", {"\xD0\x96", "\xF0\x9F\x98\x80!"}, "\xF6?!", 1, 1, 2},
        {"EUC-KR", {"\xC2\xA5\xEA\xB0\x80"}, "?\xB0\xA1", 1, 1, 1},
        {"utf8", {"\xCE\xA9"}, "\xCE\xA9", 0, 0, 0},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Encoding);
        // One encoder serves all pieces of a case, since it holds the count and the place of the
        // first replacement.
        TTextEncoder Encoder(Case.Encoding);
        std::string Bytes;
        for (const std::string& Piece : Case.Pieces)
            Bytes += Encoder.Encode(Piece);
        EXPECT_EQ(Bytes, Case.Bytes);
        EXPECT_EQ(Encoder.ReplacedCount(), Case.Count);
        EXPECT_EQ(Encoder.FirstReplacedLine(), Case.Line);
        EXPECT_EQ(Encoder.FirstReplacedColumn(), Case.Column);
    }
}

// An empty result means the name can be written. That holds for the empty name and "Auto Detect"
// too, and for gb18030, which is not among the listed encodings but is a known character set.
TEST(EncodingList, AnEncodingThatCannotBeWrittenIsNamed) {
    for (const char* Name : {"", "Auto Detect", "UTF-8", "ANSI", "CP1258 (Vietnamese)", "gb18030"})
        EXPECT_EQ(EncodingWriteProblem(Name), "") << Name;
    // The message quotes the name as it was given, not its normalised form.
    EXPECT_EQ(EncodingWriteProblem("CP-9999"),
              "the encoding \"CP-9999\" is not a known character set");
    // The encoder refuses an unknown name when it is built, whereas EncodeFromUtf8 falls back to
    // UTF-8. ADD_FAILURE is reached only if no exception came.
    try {
        TTextEncoder Encoder("latin99");
        ADD_FAILURE() << "latin99 was taken";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "the encoding \"latin99\" is not a known character set");
    }
}

TEST(EncodingList, KnowsTheNamesItCanRead) {
    // Keys, display names, legacy names and spellings with extra dashes are all accepted. The
    // empty name and "Auto Detect" are refused below although EncodingWriteProblem lets them pass,
    // so the two checks cannot stand in for each other.
    for (const char* Name : {"UTF-8", "utf8", "CP1254 (Turkish )", "cp-1251", "Unicode",
                             "UTF-8 + BOM", "ANSI", "koi8", "gb18030"})
        EXPECT_TRUE(IsKnownEncodingName(Name)) << Name;
    // A character past ASCII is none of a name's: a next-line mark, a no-break space, a zero-width
    // space.
    for (const char* Name : {"latin99", "utf9", "cp9999", "mystery", "", "Auto Detect",
                             "UTF-8\xC2\x85", "\xC2\xA0utf8", "UTF\xE2\x80\x8B-8", "koi8\xC2\xA0"})
        EXPECT_FALSE(IsKnownEncodingName(Name)) << Name;
}

/// Invalid bytes and zero bytes, each at its place in the text and its byte offset, whichever way
/// the encoding is decoded (UTF-8, UTF-16, a code-page table, iconv) and however the bytes are cut.
TEST(EncodingList, DecoderTellsWhereBytesAreInvalidOrZero) {
    struct Case {
        const char* Name;
        std::string Encoding;
        std::string Bytes;
        // Text offset, byte offset, zero byte.
        std::vector<std::tuple<size_t, int64_t, bool>> Expected;
    };
    // The text offset counts bytes of the UTF-8 output, the byte offset those of the input. In the
    // first case FF sits at 2 in both. Its replacement takes three bytes, so "c" and "d" land at 5
    // and 6 and the zero byte at text offset 7, while its input offset is 5.
    const std::vector<Case> Cases = {
        {"UTF-8 stray byte and zero",
         "UTF-8",
         std::string("ab\xFF"
                     "cd\0e",
                     7),
         {{2, 2, false}, {7, 5, true}}},
        {"UTF-8 zero in an ASCII run",
         "UTF-8",
         std::string("0123456789\0abcdefgh", 19),
         {{10, 10, true}}},
        {"UTF-8 cut character at the end", "UTF-8", "abc\xE6\xBC", {{3, 3, false}}},
        {"UTF-8 valid replacement character is no fault", "UTF-8", "a\xEF\xBF\xBD", {}},
        {"UCS-2LE lone surrogate and zero",
         "UCS-2LE (Unicode Little Endian)",
         std::string("a\0\x3D\xD8"
                     "b\0\0\0",
                     8),
         {{1, 2, false}, {5, 6, true}}},
        {"CP1252 undefined byte and zero",
         "CP1252 (Western European)",
         std::string("a\x81\xE9\0", 4),
         {{1, 1, false}, {6, 3, true}}},
        {"CP932 through iconv",
         "CP932 (Japanese)",
         std::string("a\xFD"
                     "b\0c",
                     5),
         {{1, 1, false}, {5, 3, true}}},
        // Shift_JIS's 5C and 7E are read as the backslash and the tilde the writer wrote as
        // them, not as the yen sign and the overline; 83 5C stays one character.
        {"Shift_JIS backslash and tilde before a fault",
         "Shift_JIS",
         std::string("\\~\x83\x5C\xFD"
                     "a\0",
                     7),
         {{5, 4, false}, {9, 6, true}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        // Whole, then cut at every place in two pieces.
        for (size_t Cut = 0; Cut <= Item.Bytes.size(); ++Cut) {
            SCOPED_TRACE("cut at " + std::to_string(Cut));
            // A new decoder for each cut, so no pending bytes are left over from the previous one.
            TTextDecoder Decoder(Item.Encoding);
            std::vector<TDecodeFault> Faults;
            // The decoder adds to a list owned by the caller, which has to stay alive while
            // decoding goes on.
            Decoder.SetFaultList(&Faults);
            std::string Text;
            std::vector<std::tuple<size_t, int64_t, bool>> Got;
            // Not final: a character cut at the end of this piece is held back and must not be
            // reported as a fault yet.
            Decoder.Decode(std::string_view(Item.Bytes).substr(0, Cut), false, Text);
            for (const TDecodeFault& Fault : Faults)
                Got.emplace_back(Fault.TextOffset, Fault.ByteOffset, Fault.IsZeroByte);
            // The faults of the first piece are already copied, so the list is emptied to keep
            // them from being counted twice.
            Faults.clear();
            Decoder.Decode(std::string_view(Item.Bytes).substr(Cut), true, Text);
            // Byte offsets restart with each call, while text offsets run through the text both
            // calls append to, so just the former need the cut added. A fault begun in the first
            // piece has a negative offset here: "abc\xE6" then "\xBC" gives -1, and -1 + 4 = 3.
            for (const TDecodeFault& Fault : Faults)
                Got.emplace_back(Fault.TextOffset, Fault.ByteOffset + static_cast<int64_t>(Cut),
                                 Fault.IsZeroByte);
            EXPECT_EQ(Got, Item.Expected);
            // The pieces must also give the same text as decoding everything in one call.
            EXPECT_EQ(Text, DecodeToUtf8(Item.Bytes, Item.Encoding));
        }
    }
}

namespace {

/// A declared wide encoding (read through iconv) and a unit it does not define.
struct TWideUnitCase {
    // Becomes part of the test name, so it has to be unique and made of letters and digits.
    const char* Name;
    const char* Encoding;
    /// The text's own encoding for Python-free bytes: "a", the bad unit, "b" and a line feed.
    std::string Bytes;
};

// Each text has four units, the bad one second, and lengths are given because of the zero bytes.
// The UTF-32 cases use 00110000, one past the last code point 10FFFF. The UTF-16 cases use D800 or
// DC00 without a partner.
std::vector<TWideUnitCase> WideUnitCases() {
    return {
        {"Utf16LeLoneHighSurrogate", "utf-16le",
         std::string("a\0\0\xD8"
                     "b\0\n\0",
                     8)},
        {"Utf16LeLoneLowSurrogate", "utf-16le",
         std::string("a\0\0\xDC"
                     "b\0\n\0",
                     8)},
        {"Utf16BeLoneHighSurrogate", "utf-16be", std::string("\0a\xD8\0\0b\0\n", 8)},
        {"Utf32LeAboveTheLastCodePoint", "utf-32le",
         std::string("a\0\0\0\0\0\x11\0"
                     "b\0\0\0\n\0\0\0",
                     16)},
        {"Utf32BeAboveTheLastCodePoint", "utf-32be",
         std::string("\0\0\0a\0\x11\0\0\0\0\0b\0\0\0\n", 16)},
    };
}

// Holds no state; it gives the parameterised test its fixture and its parameter type.
class EncodingListWideUnitTest : public ::testing::TestWithParam<TWideUnitCase> {};

} // namespace

// A unit the encoding does not define is one replacement character, a fault at its place, and the
// characters after it read as themselves: the line feed still ends the line.
TEST_P(EncodingListWideUnitTest, AnUndefinedUnitIsPassedOverWhole) {
    const TWideUnitCase& Case = GetParam();
    TTextDecoder Decoder(Case.Encoding);
    std::vector<TDecodeFault> Faults;
    Decoder.SetFaultList(&Faults);
    std::string Text;
    // Everything comes in one final call, so nothing may stay pending.
    Decoder.Decode(Case.Bytes, true, Text);
    EXPECT_EQ(Text, "a\xEF\xBF\xBD"
                    "b\n");
    // An assertion and not an expectation, since the lines below index the first fault.
    ASSERT_EQ(Faults.size(), 1U);
    EXPECT_EQ(Faults[0].TextOffset, 1U);
    // A quarter of the length is the width of one unit, which is where the second unit starts: 8 /
    // 4 = 2 for UTF-16 and 16 / 4 = 4 for UTF-32.
    EXPECT_EQ(Faults[0].ByteOffset, static_cast<int64_t>(Case.Bytes.size() / 4));
}

// Names each test after its case instead of its index, so a failure tells which unit went wrong.
INSTANTIATE_TEST_SUITE_P(Encodings, EncodingListWideUnitTest, ::testing::ValuesIn(WideUnitCases()),
                         [](const ::testing::TestParamInfo<TWideUnitCase>& Info) {
                             return std::string(Info.param.Name);
                         });

/// Single-byte code pages decode through a table built from iconv; every byte must agree with the
/// iconv program (which drops the bytes a page leaves undefined, where we put U+FFFD).
TEST(EncodingList, EveryByteOfEveryCodePageDecodesLikeIconv) {
    TempDir Dir;
    std::string AllBytes;
    // Zero is left out; the loop covers the values 1 to 255.
    for (int Byte = 1; Byte < 256; ++Byte)
        AllBytes.push_back(static_cast<char>(Byte));
    for (const auto& Entry : EncodingList()) {
        const std::string Charset = EncodingCharset(std::string(Entry.Key));
        // In multi-byte sets a byte can be half of a character, so a run of all byte values says
        // nothing about single ones. Those sets and the Unicode forms are skipped.
        if (Charset == "UTF-8" || Charset.starts_with("UTF-16") || Charset == "CP932" ||
            Charset == "CP936" || Charset == "CP949" || Charset == "CP950")
            continue;
        SCOPED_TRACE(Charset);
        testsupport::WriteFile(Dir.File("bytes.bin"), AllBytes);
        // The -c option makes iconv drop what it cannot convert, so undefined bytes are missing
        // from the expected text.
        const std::string Expected = testsupport::RunCommand(
            "iconv -c -f " + Charset + " -t UTF-8 '" + Dir.File("bytes.bin") + "'");
        std::string Got = DecodeToUtf8(AllBytes, std::string(Entry.DisplayName));
        // Takes out each U+FFFD, three bytes in UTF-8, so that our text lacks the undefined bytes
        // just as the iconv output does.
        for (size_t At; (At = Got.find("\xEF\xBF\xBD")) != std::string::npos;)
            Got.erase(At, 3);
        EXPECT_EQ(Got, Expected);
    }
}

// Text written in an encoding is read back as the same text: a backslash and a tilde written in
// Shift_JIS come back as themselves.
TEST(EncodingList, ShiftJisReadsBackTheBackslashAndTildeItWrote) {
    // The first character after the space is stored in Shift_JIS as 83 5C, whose second byte
    // equals a backslash. The text therefore has 5C both as a character of its own and as half of
    // another.
    const std::string Text = "C:\\dir\\file~1.txt \xE3\x82\xBD\xE6\x97\xA5";
    TTextEncoder Encoder("Shift_JIS");
    const std::string Bytes = Encoder.Encode(Text);
    // A replaced character would come back as a question mark, so the round trip below needs a
    // count of zero.
    EXPECT_EQ(Encoder.ReplacedCount(), 0);
    EXPECT_EQ(DecodeToUtf8(Bytes, "Shift_JIS"), Text);
}

// The code page is shared state outside this test, and other tests decode ANSI text by it, so the
// last step has to put the default back. The checks are expectations, which do not stop the test
// before that.
TEST(EncodingList, AnsiIsASettingDefaultingToCp1252) {
    EXPECT_EQ(EncodingCharset("ANSI"), AnsiCodePage());
    EXPECT_EQ(AnsiCodePage(), "CP1252");
    EXPECT_EQ(DecodeToUtf8("\x80", "ANSI"), "\xE2\x82\xAC");
    // The setter returns a message, empty when the page was accepted.
    EXPECT_EQ(SetAnsiCodePage("CP1251"), "");
    EXPECT_EQ(DecodeToUtf8("\xC0", "ansi"), "\xD0\x90");
    // A refused name leaves the page set before in place, here CP1251.
    EXPECT_EQ(SetAnsiCodePage("NO-SUCH-SET"), "Unknown ANSI code page: NO-SUCH-SET");
    EXPECT_EQ(AnsiCodePage(), "CP1251");
    // An empty name restores the default.
    EXPECT_EQ(SetAnsiCodePage(""), "");
    EXPECT_EQ(AnsiCodePage(), "CP1252");
}

// --- Every key against iconv
// ----------------------------------------------------------------------

/// A text each encoding can hold, with at least one character outside ASCII.
static std::string SampleText(std::string_view Key) {
    // Built once, on first use. A new entry in the encoding list needs a sample here, as the
    // lookup throws for a missing key. A sample may hold just characters its encoding has, or the
    // round trips would meet question marks. The letter d is written as \x64 after an escape
    // because a plain d would be read as another hex digit.
    static const std::map<std::string_view, std::string> Samples = {
        {"utf8", "Gr\xC3\xBC\xC3\x9F"
                 "e \xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"},
        {"utf8bom", "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \xE6\xBC\xA2"},
        {"ansi", "caf\xC3\xA9 \xE2\x82\xAC 5"},
        {"cp1250", "\xC5\x81\xC3\xB3\x64\xC5\xBA \xC5\xA1\xC4\x8D\xC5\x99"},
        {"cp1251", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"cp1252", "na\xC3\xAFve \xE2\x82\xAC"},
        {"cp1253", "\xCE\x93\xCE\xB5\xCE\xB9\xCE\xAC"},
        {"cp1254", "\xC4\xB0stanbul \xC4\x9F\xC5\x9F"},
        {"cp1255", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"cp1256", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7"},
        {"cp1257", "\xC4\x85\xC4\x8D\xC4\x99 R\xC4\xAB"
                   "ga"},
        {"cp1258", "\xC4\x90\xC3\xA0n"},
        {"cp437", "\xC3\x87 \xC3\xA9 \xC2\xBD \xE2\x96\x91"},
        {"cp850", "\xC3\x87 \xC3\xA9 \xC3\x98"},
        {"cp852", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
        {"cp866", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"cp874", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5"},
        {"cp932", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD"},
        {"cp936", "\xE7\xAE\x80\xE4\xBD\x93\xE4\xB8\xAD\xE6\x96\x87"},
        {"cp949", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4"},
        {"cp950", "\xE7\xB9\x81\xE9\xAB\x94\xE4\xB8\xAD\xE6\x96\x87"},
        {"iso88591", "caf\xC3\xA9 \xC3\xB1"},
        {"iso88592", "\xC5\x81\xC3\xB3\x64\xC5\xBA"},
        {"iso885915", "\xE2\x82\xAC \xC5\x93"},
        {"koi8", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
        {"macintosh", "caf\xC3\xA9 \xE2\x88\x9E"},
        {"ucs2le", "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"},
        {"ucs2be", "\xE6\xBC\xA2\xE5\xAD\x97 \xF0\x9F\x98\x80"},
    };
    return Samples.at(Key);
}

// Runs each test once for each listed encoding. Everything derives from the entry's key, and each
// run gets its own temporary folder.
class EncodingRoundTrip : public testing::TestWithParam<TEncodingEntry> {
protected:
    std::string Key() const { return std::string(GetParam().Key); }
    std::string Display() const { return std::string(GetParam().DisplayName); }
    std::string Charset() const { return EncodingCharset(Key()); }
    // UTF-8 without a mark and the code pages have none, so tests with marked files skip them
    // unless they supply one.
    bool HasMark() const { return !ByteOrderMark(Key()).empty(); }
    /// Bytes of one code unit of an ASCII character.
    size_t UnitSize() const { return Charset().starts_with("UTF-16") ? 2 : 1; }
    /// Whether a character can take more than one byte (or code unit pair) in the file.
    bool IsMultiByte() const {
        // This list is kept by hand. A multi-byte encoding missing from it would skip the check
        // that the edge test really cuts a character.
        for (const char* Wide :
             {"utf8", "utf8bom", "cp932", "cp936", "cp949", "cp950", "ucs2le", "ucs2be"})
            if (Key() == Wide)
                return true;
        return false;
    }

    TempDir Dir;
};

// The iconv program serves as an independent reference for the bytes, so an error made alike in
// our encoder and decoder would still show.
TEST_P(EncodingRoundTrip, ConvertsExactlyLikeIconv) {
    const std::string Text = SampleText(Key()) + "\r\nline two\n";
    const std::string Bytes = textfixtures::IconvFromUtf8(Dir, Text, Charset());
    EXPECT_EQ(EncodeFromUtf8(Text, Display()), Bytes);
    // The display name and the key have to select the same conversion.
    EXPECT_EQ(DecodeToUtf8(Bytes, Display()), Text);
    EXPECT_EQ(DecodeToUtf8(Bytes, Key()), Text);
}

TEST_P(EncodingRoundTrip, DecoderFedInPiecesMatchesWholeDecode) {
    const std::string Text = SampleText(Key()) + "\r\n" + SampleText(Key());
    const std::string Bytes = textfixtures::IconvFromUtf8(Dir, Text, Charset());
    // Odd sizes split the two-byte units of UCS-2, and all four sizes but the last cut inside a
    // four-byte character when it starts on a piece edge.
    for (size_t Piece : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(Piece);
        TTextDecoder Decoder(Key());
        std::string Out;
        for (size_t Start = 0; Start < Bytes.size(); Start += Piece) {
            std::string_view Part = std::string_view(Bytes).substr(Start, Piece);
            // The last piece may be short. With 10 bytes in pieces of 3 it starts at 9, and 9 + 3
            // reaches the end, so that call is the final one. The decoder appends to the output,
            // which gathers all pieces.
            Decoder.Decode(Part, /*IsFinal=*/Start + Piece >= Bytes.size(), Out);
        }
        EXPECT_EQ(Out, Text);
    }
}

TEST_P(EncodingRoundTrip, ReaderGivesTheLinesAtTinyBlockSizes) {
    // The lines end in CR LF, LF, CR and CR LF, and the last has no break. The empty second line
    // checks that neighbouring breaks are not merged.
    const std::vector<std::string> Lines = {SampleText(Key()), "", "a;b", SampleText(Key()), "end"};
    const std::string Text =
        Lines[0] + "\r\n" + Lines[1] + "\n" + Lines[2] + "\r" + Lines[3] + "\r\n" + Lines[4];
    std::string Bytes = textfixtures::IconvFromUtf8(Dir, Text, Charset());
    for (bool WithMark : {false, true}) {
        if (WithMark && !HasMark())
            continue;
        const std::string File = Dir.File(WithMark ? "marked.txt" : "plain.txt");
        WriteFile(File, (WithMark ? std::string(ByteOrderMark(Key())) : std::string()) + Bytes);
        for (int64_t BlockSize : {1, 2, 3, 7, 64}) {
            SCOPED_TRACE("mark " + std::to_string(WithMark) + " block " +
                         std::to_string(BlockSize));
            EXPECT_EQ(textfixtures::ReadFileLines(File, Display(), BlockSize), Lines);
            if (WithMark) {
                // With no name given, the reader has to find the encoding by itself, and the mark
                // must not show up in the first line.
                EXPECT_EQ(textfixtures::ReadFileLines(File, "", BlockSize), Lines)
                    << "detected from the mark";
            }
        }
    }
}

/// A 4 MiB-plus file whose CR LF pair (or a multi-byte character) straddles the first block edge.
TEST_P(EncodingRoundTrip, ReaderJoinsWhatTheFourMiBEdgeCuts) {
    const int64_t Edge = TBlockTextReader::DefaultBlockSize;
    const std::string Sample = SampleText(Key());
    const std::string EncodedSample = EncodeFromUtf8(Sample, Key());
    const size_t Unit = UnitSize();
    // Offset in the encoded sample of the first character that takes more than one code unit
    // (for UTF-16 a surrogate pair).
    const unsigned char WideLead = Unit == 2 ? 0xF0 : 0x80;
    size_t FirstWideChar = 0;
    // The loop has no end check and relies on the sample holding such a character; for UCS-2 that
    // means one outside the basic plane, whose UTF-8 form starts with F0 or above.
    while (static_cast<unsigned char>(Sample[FirstWideChar]) < WideLead)
        ++FirstWideChar;
    // Encoding the part before that character gives its offset in the file's own bytes. The UCS-2
    // samples have three characters of one unit each before it, so the offset is 6 although the
    // UTF-8 index is 7.
    const size_t WideCharOffset = EncodeFromUtf8(Sample.substr(0, FirstWideChar), Key()).size();

    for (bool WithMark : {false, true}) {
        // Plain UTF-8 has no mark of its own but is tested with one as well, since a file declared
        // UTF-8 may still start with it.
        if (WithMark && !HasMark() && Key() != "utf8")
            continue;
        const std::string Mark =
            WithMark ? std::string(Key() == "utf8" ? "\xEF\xBB\xBF" : ByteOrderMark(Key())) : "";
        for (bool CutCharacter : {false, true}) {
            SCOPED_TRACE(std::string(WithMark ? "with" : "without") + " mark, " +
                         (CutCharacter ? "character" : "CR LF") + " across the edge");
            // Line 1: the sample. Line 2: padding so that the wanted bytes sit at the edge. Line 3:
            // the sample.
            const size_t Before = Mark.size() + EncodedSample.size() + 2 * Unit;
            // The unit before the edge is kept for the CR, or for the first unit of the wide
            // character. For the character case its offset in the sample is taken off too, because
            // the sample follows the padding on the same line: Before + padding + offset = Edge -
            // Unit.
            size_t PadUnits = CutCharacter ? (Edge - Unit - Before - WideCharOffset) / Unit
                                           : (Edge - Unit - Before) / Unit;
            std::string Padding(PadUnits, 'x');
            std::vector<std::string> Lines = {Sample, Padding, Sample + " tail"};
            if (CutCharacter) {
                // Here padding and sample form one line, so the separate third line is dropped.
                Lines[1] = Padding + Sample;
                Lines.erase(Lines.begin() + 2);
            }
            std::string Text;
            for (const auto& Line : Lines)
                Text += Line + "\r\n";
            const std::string Bytes = Mark + textfixtures::IconvFromUtf8(Dir, Text, Charset());
            if (!CutCharacter) {
                // Confirms that the CR is the last unit of the first block and the LF the first of
                // the next; otherwise the test would miss its case.
                ASSERT_EQ(Bytes.substr(Edge - Unit, 2 * Unit), EncodeFromUtf8("\r\n", Key()));
            }
            // In a single-byte page no character can be cut, so there is nothing pending to check;
            // the file is still read below.
            if (CutCharacter && IsMultiByte()) {
                // The fixture really cuts a character: the first block alone ends inside one.
                TTextDecoder Decoder(Key());
                std::string Ignored;
                // Decoding the first block as not final leaves the cut character pending. For
                // UCS-2 the edge falls between the two surrogates, so a whole unit has to be held
                // back, not just an odd byte.
                Decoder.Decode(std::string_view(Bytes).substr(0, Edge), /*IsFinal=*/false, Ignored);
                ASSERT_TRUE(Decoder.HasPendingBytes());
            }
            const std::string File = Dir.File("edge.txt");
            WriteFile(File, Bytes);
            EXPECT_EQ(textfixtures::ReadFileLines(File, Display()), Lines);
            // The same file again with a limit of 0, so that joining across the edge is checked
            // for streaming as well as for the copy in memory.
            EXPECT_EQ(textfixtures::ReadFileLines(
                          File, Display(), TBlockTextReader::DefaultBlockSize, /*MemoryLimit=*/0),
                      Lines)
                << "streamed from disk";
            if (WithMark) {
                EXPECT_EQ(textfixtures::ReadFileLines(File, ""), Lines) << "detected from the mark";
            }
        }
    }
}

// Takes its cases from the encoding list itself, so an entry added there is tested without a
// change here.
INSTANTIATE_TEST_SUITE_P(EveryKey, EncodingRoundTrip,
                         testing::ValuesIn(EncodingList().begin(), EncodingList().end()),
                         [](const testing::TestParamInfo<TEncodingEntry>& Info) {
                             // The keys consist of letters and digits, as test names require; the
                             // display names have spaces and brackets and would not do.
                             return std::string(Info.param.Key);
                         });

} // namespace
