// Guards conversion between UTF-8 and other encodings: exact bytes, error texts with offsets,
// replacement.
#include "platform/text/Charset.h"

#include <functional>
#include <gtest/gtest.h>

#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

// Compares the charset converter's exact output bytes, error texts and replacement marks with
// expected values, mostly through tables walked by a loop that names the failing row. Errors are
// observed through this helper, which runs an action and returns the text of the EKestrova it
// threw, or a fixed marker when nothing was thrown; an exception of another type passes through
// and fails the test. One test takes its expected bytes from the installed iconv program instead
// of literals and skips itself where that program is absent.
static std::string ErrorOf(const std::function<void()>& Action) {
    try {
        Action();
    } catch (const EKestrova& Error) {
        return Error.what();
    }
    return "(no error)";
}

TEST(Charset, ConvertsToAndFromKnownBytes) {
    struct Case {
        const char* Charset;
        std::string Utf8;
        std::string Bytes;
    };
    // Rows with zero bytes give an explicit length, because a plain literal would end at the first
    // zero. The e after \x9F is written \x65, since a hex escape swallows any hex digit that
    // follows it. The UTF-16BE row needs a surrogate pair: U+1F600 minus 0x10000 is 0xF600, giving
    // D83D and DE00.
    const Case Cases[] = {
        {"CP1252", "Gr\xC3\xBC\xC3\x9F\x65 \xE2\x82\xAC", "Gr\xFC\xDF\x65 \x80"},
        {"ISO-8859-1", "caf\xC3\xA9", "caf\xE9"},
        {"ISO-8859-15", "\xE2\x82\xAC", "\xA4"},
        {"UTF-16LE", "A\xC3\xA9", std::string("A\0\xE9\0", 4)},
        {"UTF-16BE", "\xF0\x9F\x98\x80", std::string("\xD8\x3D\xDE\x00", 4)},
        {"CP866", "\xD0\x9F", "\x8F"},
        {"UTF-8", "plain \xE2\x9C\x93", "plain \xE2\x9C\x93"},
        {"cp1252", "", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Charset);
        // Each row is checked in both directions, so a new row must be a pair that converts back
        // without loss.
        EXPECT_EQ(FromUtf8(Item.Utf8, Item.Charset), Item.Bytes);
        EXPECT_EQ(ToUtf8(Item.Bytes, Item.Charset), Item.Utf8);
    }
    EXPECT_EQ(ConvertCharset("\xE9t\xE9", "ISO-8859-1", "UTF-16BE"),
              std::string("\0\xE9\0t\0\xE9", 6));
}

TEST(Charset, AgreesWithTheIconvProgram) {
    if (!testsupport::HaveProgram("iconv"))
        GTEST_SKIP() << "iconv program not installed";
    testsupport::TempDir Dir;
    std::string Text;
    // Builds UTF-8 by hand for U+0020 to U+024F. Two bytes are enough up to U+07FF: 0xE9 becomes
    // 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
    for (int Code = 0x20; Code < 0x250; ++Code) {
        if (Code < 0x80) {
            Text += static_cast<char>(Code);
        } else {
            Text += static_cast<char>(0xC0 | (Code >> 6));
            Text += static_cast<char>(0x80 | (Code & 0x3F));
        }
    }
    testsupport::WriteFile(Dir.File("in.txt"), Text);
    for (const char* Charset : {"UTF-16LE", "UTF-32BE", "GB18030"}) {
        SCOPED_TRACE(Charset);
        const std::string Expected = testsupport::RunCommand(
            "iconv -f UTF-8 -t " + std::string(Charset) + " " + Dir.File("in.txt"));
        EXPECT_EQ(FromUtf8(Text, Charset), Expected);
    }
}

TEST(Charset, ErrorsNameTheCharsetAndTheOffset) {
    struct Case {
        std::string Bytes;
        const char* From;
        const char* To;
        const char* Expected;
    };
    // Offsets count input bytes and point at the start of the bad sequence, so "ab" plus a cut-off
    // E2 82 reports 2, not the end of the text. C0 80 is an overlong zero, and the UTF-16LE unit
    // DC00 is a low surrogate with no high one before it. The split literal keeps "def" out of the
    // \xFF escape.
    const Case Cases[] = {
        {"abc", "NO-SUCH-SET", "UTF-8", "Unknown character set: NO-SUCH-SET"},
        {"abc", "UTF-8", "NO-SUCH-SET", "Unknown character set: NO-SUCH-SET"},
        {"abc\xFF"
         "def",
         "UTF-8", "CP1252", "Invalid UTF-8 byte sequence at offset 3"},
        {"ab\xC0\x80", "UTF-8", "UTF-16LE", "Invalid UTF-8 byte sequence at offset 2"},
        {"a\xE2\x82\xAC", "UTF-8", "ISO-8859-1",
         "Character at offset 1 cannot be written as ISO-8859-1"},
        {"ab\xE2\x82", "UTF-8", "CP1252", "Incomplete UTF-8 byte sequence at offset 2"},
        {std::string("A\0\x00\xDC", 4), "UTF-16LE", "UTF-8",
         "Invalid UTF-16LE byte sequence at offset 2"},
        {"x\x81", "CP1252", "UTF-8", "Invalid CP1252 byte sequence at offset 1"},
        {"\xA4", "ISO-8859-15", "ISO-8859-1",
         "Character at offset 0 cannot be written as ISO-8859-1"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Expected);
        EXPECT_EQ(ErrorOf([&] { ConvertCharset(Item.Bytes, Item.From, Item.To); }), Item.Expected);
    }
    EXPECT_FALSE(IsKnownCharset("NO-SUCH-SET"));
    EXPECT_FALSE(IsKnownCharset(""));
    EXPECT_TRUE(IsKnownCharset("windows-1251"));
}

TEST(Charset, ReplaceModeKeepsGoing) {
    const auto Replace = CharsetErrorMode::Replace;
    // The expected mark depends on the target: U+FFFD (EF BF BD) when writing UTF-8, a question
    // mark otherwise, even for UTF-16LE, which could hold U+FFFD.
    EXPECT_EQ(ConvertCharset("abc\xFF"
                             "def",
                             "UTF-8", "UTF-8", Replace),
              "abc\xEF\xBF\xBD"
              "def");
    // The three bytes of the euro sign are one character, so they give one question mark rather
    // than three.
    EXPECT_EQ(FromUtf8("a\xE2\x82\xAC"
                       "b\xFF",
                       "ISO-8859-1", Replace),
              "a?b?");
    EXPECT_EQ(ToUtf8("x\x81y", "CP1252", Replace), "x\xEF\xBF\xBDy");
    // The lone surrogate takes two bytes and is replaced as one unit, so reading stays aligned and
    // the B after it survives.
    EXPECT_EQ(ToUtf8(std::string("A\0\x00\xDC"
                                 "B\0",
                                 6),
                     "UTF-16LE", Replace),
              "A\xEF\xBF\xBD"
              "B");
    EXPECT_EQ(FromUtf8("a\xE2\x82", "UTF-16LE", Replace), std::string("a\0?\0", 4));
}

TEST(Charset, LargeInputGrowsTheBuffer) {
    // Every E9 byte becomes two bytes in UTF-8 and four in UTF-32LE, hence 600000 and 1200000 from
    // 300000 characters, with no byte-order mark added.
    const std::string Latin(300000, '\xE9');
    const std::string Utf8 = ToUtf8(Latin, "ISO-8859-1");
    ASSERT_EQ(Utf8.size(), 600000u);
    EXPECT_EQ(Utf8.substr(0, 4), "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(FromUtf8(Utf8, "UTF-32LE").size(), 1200000u);
    EXPECT_EQ(FromUtf8(Utf8, "ISO-8859-1"), Latin);
}

TEST(Charset, ConverterIsReusableAcrossTexts) {
    CharsetConverter Converter("UTF-8", "UTF-16", CharsetErrorMode::Strict);
    const std::string First = Converter.Convert("a");
    EXPECT_EQ(Converter.Convert("a"), First)
        << "each text starts afresh (byte-order mark included)";
    // Two bytes of byte-order mark and two for the letter.
    EXPECT_EQ(First.size(), 4u);
    EXPECT_THROW(CharsetConverter("UTF-8", "BOGUS"), EKestrova);
}

TEST(Charset, FindInvalidUtf8) {
    struct Case {
        std::string Text;
        size_t Offset;
    };
    const size_t Valid = std::string_view::npos;
    // ED A0 80 would decode to the surrogate U+D800, F4 90 80 80 to 0x110000, just past the last
    // code point, and E0 9F BF is an overlong form of U+07FF. The offset is that of the lead byte,
    // also when the sequence is merely cut short.
    const Case Cases[] = {
        {"", Valid},
        {"plain", Valid},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", Valid},
        {"a\x80", 1},
        {"a\xC0\x80", 1},
        {"ab\xED\xA0\x80", 2},
        {"\xF4\x90\x80\x80", 0},
        {"\xE0\x9F\xBF", 0},
        {"ok\xE2\x82", 2},
        {"\xF5", 0},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(FindInvalidUtf8(Item.Text), Item.Offset);
        EXPECT_EQ(IsValidUtf8(Item.Text), Item.Offset == Valid);
    }
}
