// Guards the text-file helpers: first/last lines, head/tail cuts, previews, whole files, writing,
// names.
#include "files/base/UTxtFileUtils.h"

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using Lines = std::vector<std::string>;

/// "prefix1\r\n" .. "prefixN\r\n".
static std::string NumberedLines(const std::string& Prefix, int From, int To) {
    // Both ends are included, so 131 to 149 gives 19 lines.
    std::string Text;
    for (int Index = From; Index <= To; ++Index)
        Text += Prefix + std::to_string(Index) + "\r\n";
    return Text;
}

// --- First lines
// ----------------------------------------------------------------------------------

TEST(TxtFileUtils, FirstLinesAreTrimmedOnTheRightAndLimited) {
    TempDir Dir;
    // The sample mixes a byte order mark, leading blanks, a blank, tab and control character at a
    // line's end, both CRLF and LF, an empty line and a last line without a break.
    WriteFile(Dir.File("f.txt"), "\xEF\xBB\xBF  a;b \t\x01\r\nsecond\n\nfourth");
    // The old entry must be gone afterwards: the call replaces the list and does not append to it.
    Lines Got = {"stale"};
    ReadFirstLines(Dir.File("f.txt"), 3, Got, "");
    EXPECT_EQ(Got, (Lines{"  a;b", "second", ""}));
    ReadFirstLines(Dir.File("f.txt"), 10, Got, "Auto Detect");
    // Asking for more lines than the file has returns the 4 that exist, including the unfinished
    // last one.
    EXPECT_EQ(Got.size(), 4u);
    ReadFirstLines(Dir.File("f.txt"), 0, Got, "");
    EXPECT_TRUE(Got.empty());
    EXPECT_EQ(ReadFirstLine(Dir.File("f.txt"), ""), "  a;b \t\x01")
        << "the single first line is untrimmed";
    // The joined text trims lines like the list does and ends each with CRLF, whatever break the
    // file used.
    EXPECT_EQ(ReadFirstLinesText(Dir.File("f.txt"), "UTF-8BOM", 2), "  a;b\r\nsecond\r\n");
    WriteFile(Dir.File("empty.txt"), "");
    EXPECT_EQ(ReadFirstLine(Dir.File("empty.txt"), ""), "");
    EXPECT_THROW(ReadFirstLine(Dir.File("missing.txt"), ""), EInOutError);
}

TEST(TxtFileUtils, FirstLinesDecodeTheGivenEncoding) {
    TempDir Dir;
    const std::string Utf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\n2\r\n";
    // KOI8-R text carries no mark, so the read below has to name the encoding.
    WriteFile(Dir.File("k.txt"), textfixtures::IconvFromUtf8(Dir, Utf8, "KOI8-R"));
    EXPECT_EQ(ReadFirstLinesText(Dir.File("k.txt"), "KOI-8 (Cyrillic)", 5), Utf8);
    // iconv writes no mark for UTF-16LE, so it is added by hand. The read then passes an empty
    // encoding name and depends on that mark.
    WriteFile(Dir.File("u.txt"), "\xFF\xFE" + textfixtures::IconvFromUtf8(Dir, Utf8, "UTF-16LE"));
    EXPECT_EQ(ReadFirstLinesText(Dir.File("u.txt"), "", 5), Utf8);
}

// --- Head and tail
// --------------------------------------------------------------------------------

TEST(TxtFileUtils, HeadAndTailLeaveOutCharactersTheyCut) {
    TempDir Dir;
    // "ab", then U+6F22 (3 bytes), then "cd".
    WriteFile(Dir.File("u8.txt"), "\xEF\xBB\xBF"
                                  "ab\xE6\xBC\xA2"
                                  "cd");
    // The size counts file bytes, including the 3 of the mark. Six bytes reach 3 + 2 + 1, one byte
    // into U+6F22, so the character is dropped. Eight bytes hold it whole.
    EXPECT_EQ(ReadFileHead(Dir.File("u8.txt"), "", 6), "ab");
    EXPECT_EQ(ReadFileHead(Dir.File("u8.txt"), "", 8), "ab\xE6\xBC\xA2");
    EXPECT_EQ(ReadFileHead(Dir.File("u8.txt"), "", 100), "ab\xE6\xBC\xA2"
                                                         "cd");
    // The file has 10 bytes, so a tail of 4 starts at offset 6, on the second byte of U+6F22, and
    // skips to "cd". A tail of 5 starts at offset 5, where the character begins.
    EXPECT_EQ(ReadFileTail(Dir.File("u8.txt"), "", 4), "cd");
    EXPECT_EQ(ReadFileTail(Dir.File("u8.txt"), "", 5), "\xE6\xBC\xA2"
                                                       "cd");
    EXPECT_EQ(ReadFileTail(Dir.File("u8.txt"), "", 100), "ab\xE6\xBC\xA2"
                                                         "cd")
        << "mark removed";

    // UCS-2LE: mark, "a", a surrogate pair (U+1F600), "b".
    WriteFile(Dir.File("u16.txt"), std::string("\xFF\xFE"
                                               "a\0\x3D\xD8\x00\xDE"
                                               "b\0",
                                               10));
    // Of 10 bytes, the last 3 start at offset 7, in the middle of a unit, so reading resumes at
    // offset 8 with "b".
    EXPECT_EQ(ReadFileTail(Dir.File("u16.txt"), "", 3), "b") << "odd start";
    EXPECT_EQ(ReadFileTail(Dir.File("u16.txt"), "", 4), "b") << "starts on the pair's second half";
    EXPECT_EQ(ReadFileTail(Dir.File("u16.txt"), "", 6), "\xF0\x9F\x98\x80"
                                                        "b");
    // Six bytes hold the mark, "a" and only the first half of the pair, which is left out.
    EXPECT_EQ(ReadFileHead(Dir.File("u16.txt"), "", 6), "a");

    // CP932: a tail starting inside a double-byte character resumes after the next line feed.
    const std::string Japanese = "\xE6\x97\xA5\xE6\x9C\xAC\n\xE8\xAA\x9E\n";
    const std::string Sjis = textfixtures::IconvFromUtf8(Dir, Japanese, "CP932");
    WriteFile(Dir.File("sjis.txt"), Sjis);
    // The file has 8 bytes in CP932, and all but the first start on the second byte of the first
    // character. A second byte can look like a first one, so the next line feed is the sure place
    // to resume.
    EXPECT_EQ(ReadFileTail(Dir.File("sjis.txt"), "cp932", static_cast<int64_t>(Sjis.size()) - 1),
              "\xE8\xAA\x9E\n");
}

// Issue 18: a tail of 0 bytes of an odd-length UTF-16 file stepped past the end and aborted.
TEST(TxtFileUtils, TailOfOddLengthUtf16FilesNeverStepsPastTheEnd) {
    TempDir Dir;
    // Mark, "a", "b", then one stray byte.
    const std::string Bytes("\xFF\xFE"
                            "a\0b\0c",
                            7);
    // Steps through the odd lengths 1, 3, 5 and 7, so each file ends in half a unit.
    for (size_t Length = 1; Length <= Bytes.size(); Length += 2) {
        const std::string File = Dir.File("odd" + std::to_string(Length) + ".txt");
        WriteFile(File, Bytes.substr(0, Length));
        // The sizes run from 0 to one more than the file holds. With 7 bytes, size 0 starts at
        // offset 7, and rounding that up to a whole unit would give 8, beyond the end.
        for (int64_t Size = 0; Size <= static_cast<int64_t>(Length) + 1; ++Size) {
            SCOPED_TRACE("length " + std::to_string(Length) + ", size " + std::to_string(Size));
            std::string Tail;
            ASSERT_NO_THROW(Tail = ReadFileTail(File, "ucs2le", Size));
            if (Size == 0) {
                EXPECT_EQ(Tail, "");
            }
            if (Size == 1) {
                EXPECT_EQ(Tail, "\xEF\xBF\xBD") << "the stray last byte, replaced";
            }
        }
    }
    // The last 3 of 7 bytes start at offset 4, on a whole unit, so "b" comes first. Only the start
    // is compared, as the stray byte follows.
    EXPECT_EQ(ReadFileTail(Dir.File("odd7.txt"), "ucs2le", 3).substr(0, 1), "b");
}

TEST(TxtFileUtils, LastLinesTextGivesTheLastCountLinesOrTheWholeTail) {
    TempDir Dir;
    WriteFile(Dir.File("f.txt"), "a\nb\r\nc\rd\n");
    // The file has 4 lines. When only some are wanted, they are joined anew with CRLF, so the lone
    // CR after "c" is replaced.
    EXPECT_EQ(ReadLastLinesText(Dir.File("f.txt"), "", 2), "c\r\nd\r\n");
    // When all 4 lines are asked for, or 0, the text comes back with its own breaks.
    EXPECT_EQ(ReadLastLinesText(Dir.File("f.txt"), "", 4), "a\nb\r\nc\rd\n");
    EXPECT_EQ(ReadLastLinesText(Dir.File("f.txt"), "", 0), "a\nb\r\nc\rd\n");
}

// --- Preview
// --------------------------------------------------------------------------------------

TEST(TxtFileUtils, PreviewShowsHeadAndTailAroundTheEllipsis) {
    TempDir Dir;
    // 150 lines, padded to exactly 100,000 bytes.
    std::string Text = NumberedLines("line", 1, 149);
    // The padding line leaves 2 bytes for its own CRLF, which brings the text to exactly 100,000
    // bytes.
    Text += std::string(100000 - Text.size() - 2, 'z') + "\r\n";
    ASSERT_EQ(Text.size(), 100000u);
    WriteFile(Dir.File("small.txt"), Text);
    const std::string LastLine =
        std::string(100000 - NumberedLines("line", 1, 149).size() - 2, 'z');
    std::string Expected = NumberedLines("line", 1, 80) + "\r\n\r\n...\r\n\r\n\r\n" +
                           NumberedLines("line", 131, 149) + LastLine + "\r\n";
    EXPECT_EQ(GetFilePreviewText(Dir.File("small.txt"), "", 150), Expected);
    EXPECT_EQ(GetFilePreviewText(Dir.File("small.txt"), "", 100), NumberedLines("line", 1, 100));

    WriteFile(Dir.File("large.txt"), Text + "!");
    // One byte more than 100,000 changes the result: the first 100,000 bytes appear in full, then
    // the ellipsis, and the final "!" is not shown.
    EXPECT_EQ(GetFilePreviewText(Dir.File("large.txt"), "", 151), Text + "\r\n\r\n...\r\n\r\n\r\n");
}

// --- Whole files
// ----------------------------------------------------------------------------------

TEST(TxtFileUtils, WholeFilesComeBackAsCrLfLines) {
    TempDir Dir;
    WriteFile(Dir.File("u.txt"), std::string("\xFE\xFF\0a\0\n\0b", 8));
    // The last line has no break in the file but gets one here.
    EXPECT_EQ(ReadTextFile(Dir.File("u.txt")), "a\r\nb\r\n");
    EXPECT_EQ(ReadTextFileInEncoding(Dir.File("u.txt"), "ucs2be"), "a\r\nb\r\n");
    WriteFile(Dir.File("p.txt"), "x\ry\n");
    EXPECT_EQ(ReadTextFile(Dir.File("p.txt")), "x\r\ny\r\n");
    EXPECT_EQ(ReadTextFileInEncoding(Dir.File("p.txt"), "ANSI"), "x\r\ny\r\n");
    // A named code page is converted as it stands.
    WriteFile(Dir.File("c.txt"), "\xC0\n");
    // Byte C0 becomes U+0410, and the LF stays a lone LF, unlike in the reads above.
    EXPECT_EQ(ReadTextFileInEncoding(Dir.File("c.txt"), "CP1251 (Cyrillic)"), "\xD0\x90\n");
    WriteFile(Dir.File("e.txt"), "");
    EXPECT_EQ(ReadTextFile(Dir.File("e.txt")), "");
    EXPECT_THROW(ReadTextFile(Dir.File("none.txt")), EInOutError);
}

// --- Writing
// --------------------------------------------------------------------------------------

TEST(TxtFileUtils, WriteClearAndAppend) {
    TempDir Dir;
    const std::string File = Dir.File("w.txt");
    WriteTextFile("\xC3\xA9\r\n", File);
    // The bytes are written as given, with no mark in front and the line break unchanged.
    EXPECT_EQ(ReadFile(File), "\xC3\xA9\r\n");
    AppendTextToFile("more", File);
    AppendTextToFile("", File);
    EXPECT_EQ(ReadFile(File), "\xC3\xA9\r\nmore");
    AppendTextToFile("x", ""); // no file name: nothing happens
    EXPECT_EQ(ClearTextFile(File), "");
    EXPECT_EQ(ReadFile(File), "");
    // Appending creates a missing file, but a missing folder is an error, as checked below.
    AppendTextToFile("new", Dir.File("created.txt"));
    EXPECT_EQ(ReadFile(Dir.File("created.txt")), "new");
    EXPECT_THROW(WriteTextFile("x", Dir.File("no/such/folder.txt")), EInOutError);
    EXPECT_THROW(AppendTextToFile("x", Dir.File("no/such/folder.txt")), EInOutError);
}

TEST(TxtFileUtils, WritabilityNoticesLocksAndReadOnlyFiles) {
    TempDir Dir;
    const std::string File = Dir.File("t.txt");
    EXPECT_TRUE(IsFileWritable(File)) << "a missing file can be created";
    WriteFile(File, "x");
    EXPECT_TRUE(IsFileWritable(File));
    // An flock lock belongs to the open file description, so this handle conflicts with another
    // open of the file even within the same process. Closing it releases the lock.
    int Holder = ::open(File.c_str(), O_RDWR);
    ASSERT_GE(Holder, 0);
    ASSERT_EQ(::flock(Holder, LOCK_EX), 0);
    EXPECT_FALSE(IsFileWritable(File)) << "held by another writer";
    ::close(Holder);
    EXPECT_TRUE(IsFileWritable(File));
    EXPECT_FALSE(IsFileWritable(Dir.Path().string())) << "a folder is not a writable file";
    // Root can write despite the permission bits, so this check only holds for other users.
    if (::geteuid() != 0) {
        std::filesystem::permissions(File, std::filesystem::perms::owner_read);
        EXPECT_FALSE(IsFileWritable(File));
    }
}

// --- Sizes and names
// ------------------------------------------------------------------------------

TEST(TxtFileUtils, SizeTextsUseTheDocumentedUnitsAndWidths) {
    // The unit follows from the byte count before rounding: 1073741823 is one byte short of a GB
    // and shows as 1024.000 MB. GB figures are padded to 8 characters, so 2.000 gets three blanks
    // in front while 5120.000 fills the width.
    const std::pair<int64_t, std::string> Cases[] = {
        {0, "0 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.000 KB"},
        {1048575, "1023.999 KB"},
        {1572864, "1.500 MB"},
        {1073741823, "1024.000 MB"},
        {2147483648ll, "   2.000 GB"},
        {5497558138880ll, "5120.000 GB"},
    };
    for (const auto& [Size, Text] : Cases)
        EXPECT_EQ(FormatFileSizeText(Size), Text) << Size;
    FormatSettings Comma = FormatSettings::Defaults();
    Comma.DecimalSeparator = ',';
    // The comma stays in force until the end of the test, so "2,000 KB" below means two KB, not
    // two thousand.
    ScopedFormatSettings Pinned(Comma);
    EXPECT_EQ(FormatFileSizeText(1572864), "1,500 MB");
    TempDir Dir;
    WriteFile(Dir.File("s.txt"), std::string(2048, 'x'));
    EXPECT_EQ(GetFileSizeText(Dir.File("s.txt")), "2,000 KB");
    EXPECT_THROW(GetFileSizeText(Dir.File("none")), EInOutError);
}

TEST(TxtFileUtils, FileNameHelpers) {
    // Only the part after the last dot is the extension, so "report.2024" keeps its own dot.
    EXPECT_EQ(ExtractFileNameNoExt("/data/in/report.2024.csv"), "report.2024");
    EXPECT_EQ(ExtractFileNameNoExt("plain"), "plain");
    // In "a.csv.backup.csv" the first ".csv" of the name goes and the last stays. The last case
    // shows that a folder with the same ending is left alone.
    const std::pair<std::string, std::string> Removed[] = {
        {"a.csv", "a"},
        {"a.csv.backup.csv", "a.backup.csv"},
        {"noext", "noext"},
        {"/x.csv/a.csv", "/x.csv/a"},
    };
    for (const auto& [Name, Expected] : Removed)
        EXPECT_EQ(RemoveFileExt(Name), Expected) << Name;
    EXPECT_EQ(RemoveLeadingDot(".csv"), "csv");
    EXPECT_EQ(RemoveLeadingDot("csv"), "csv");
    EXPECT_EQ(RemoveLeadingDot(""), "");
}

TEST(TxtFileUtils, CreateFolderPathMakesEveryMissingLevel) {
    TempDir Dir;
    // The doubled and the trailing slash must not lead to an error or an extra level.
    const std::string Deep = Dir.File("a/b//c/");
    CreateFolderPath(Deep);
    EXPECT_TRUE(std::filesystem::is_directory(Dir.File("a/b/c")));
    CreateFolderPath(Deep); // existing folders are fine
    WriteFile(Dir.File("file"), "x");
    // A regular file stands where a folder is needed, so the path cannot be made.
    EXPECT_THROW(CreateFolderPath(Dir.File("file/sub")), EInOutError);
}

TEST(TxtFileUtils, SplitTextLinesMatchesTheReadersBreaks) {
    // CRLF is one break, and a lone CR or LF is one each, so the two LFs after "c" enclose an
    // empty line.
    EXPECT_EQ(SplitTextLines("a\r\nb\rc\n\nd"),
              (std::vector<std::string_view>{"a", "b", "c", "", "d"}));
    // A break at the very end starts no further line, and empty text has no lines at all.
    EXPECT_EQ(SplitTextLines("a\n"), (std::vector<std::string_view>{"a"}));
    EXPECT_TRUE(SplitTextLines("").empty());
}

} // namespace
