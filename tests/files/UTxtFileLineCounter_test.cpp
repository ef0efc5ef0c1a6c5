// Guards line counting (byte and UCS-2 paths, CR-only files, the large-file estimate) and its
// cache.
#include "files/base/UTxtFileLineCounter.h"

#include "files/base/UFileLineCountCache.h"
#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Checks line counts against fixed byte strings, the wc program, a simple reference loop and a
// large sparse file, then checks the cache that keeps the counts. Most tests write a file into a
// temporary folder and call CountFileLines on it, while the kernel test feeds TLineEndCounter
// directly. The cache is reached through static methods, so its tests compare the number of counts
// made with an earlier reading, not with a fixed number.
struct CountCase {
    std::string Bytes;
    int64_t Lines;
};

TEST(TxtFileLineCounter, CountsLinesLikeTheReaderSplitsThem) {
    // An unfinished last line counts, but an empty file has none. In "a\r\r\n" the first CR ends
    // one line and the CRLF pair ends the next, so the result is 2. A file holding only a byte
    // order mark counts as one line.
    const CountCase Cases[] = {
        {"a\nb\n", 2},  {"a\nb", 2},       {"", 0},          {"abc", 1},
        {"a\rb\rc", 3}, // CR-only breaks count (issue 5)
        {"a\rb\r", 2},  {"a\r\nb\r\n", 2}, {"a\r\n\r\n", 2}, {"\r", 1},
        {"\n", 1},      {"\n\n", 2},       {"a\r\r\n", 2},   {"\xEF\xBB\xBF", 1},
    };
    TempDir Dir;
    for (const auto& Item : Cases) {
        // PrintToString escapes the control characters, so a failing case can be told from the
        // others in the output.
        SCOPED_TRACE(testing::PrintToString(Item.Bytes));
        WriteFile(Dir.File("f.txt"), Item.Bytes);
        TCountLineResult Result = CountFileLines(Dir.File("f.txt"));
        EXPECT_EQ(Result.Count, Item.Lines);
        EXPECT_FALSE(Result.Estimated);
    }
}

TEST(TxtFileLineCounter, CountsUcs2UnitsOnTheirOwn) {
    // The lengths are passed because the bytes include zeros, at which a plain C string would end.
    // The mark stands in a literal of its own because "\xFE" followed directly by "a" would be
    // read as one longer hex escape.
    const CountCase LittleEndian[] = {
        {std::string("\xFF\xFE"
                     "a\0\n\0b\0\n\0",
                     10),
         2},
        {std::string("\xFF\xFE"
                     "a\0\n\0b\0",
                     8),
         2},
        {std::string("\xFF\xFE"
                     "a\0\r\0b\0",
                     8),
         2},
        {std::string("\xFF\xFE"
                     "a\0\r\0\n\0",
                     8),
         1},
        {std::string("\xFF\xFE"
                     "\n\x0A",
                     4),
         1}, // U+0A0A is not a line feed
        {"\xFF\xFE", 1},
    };
    const CountCase BigEndian[] = {
        {std::string("\xFE\xFF\0a\0\n\0b\0\n", 10), 2},
        {std::string("\xFE\xFF\0a\0\n\0b", 8), 2},
        {std::string("\xFE\xFF\0a\0\r\0b", 8), 2},
    };
    TempDir Dir;
    // The two arrays differ in length, so the loop takes a pointer to the first element of each
    // and picks the matching end below.
    for (const auto* Cases : {std::begin(LittleEndian), std::begin(BigEndian)}) {
        const CountCase* End =
            Cases == std::begin(LittleEndian) ? std::end(LittleEndian) : std::end(BigEndian);
        for (const auto* Item = Cases; Item != End; ++Item) {
            SCOPED_TRACE(testing::PrintToString(Item->Bytes));
            WriteFile(Dir.File("u.txt"), Item->Bytes);
            EXPECT_EQ(CountFileLines(Dir.File("u.txt")).Count, Item->Lines);
        }
    }
}

TEST(TxtFileLineCounter, AgreesWithWcOnLineFeedFiles) {
    if (!testsupport::HaveProgram("wc"))
        GTEST_SKIP() << "wc is not installed";
    TempDir Dir;
    // The fixed seed gives the same files on every run, so a failing round can be repeated.
    std::mt19937 Random(7);
    for (int Round = 0; Round < 20; ++Round) {
        std::string Bytes;
        const size_t Size = Random() % 300000;
        Bytes.reserve(Size);
        for (size_t Index = 0; Index < Size; ++Index)
            Bytes.push_back(Random() % 17 == 0 ? '\n' : static_cast<char>('a' + Random() % 26));
        // Even rounds always end with a line feed. Odd rounds end as the random bytes fall, which
        // mostly leaves an unfinished last line.
        const bool EndsWithBreak = Round % 2 == 0;
        if (EndsWithBreak)
            Bytes.push_back('\n');
        const std::string File = Dir.File("w.txt");
        WriteFile(File, Bytes);
        // Reading from standard input makes wc print the number without a file name.
        int64_t Wc = std::stoll(testsupport::RunCommand("wc -l < '" + File + "'"));
        // wc counts line feeds; a last line without one is a line too.
        int64_t Expected = Wc + (!Bytes.empty() && Bytes.back() != '\n' ? 1 : 0);
        EXPECT_EQ(CountFileLines(File).Count, Expected) << "round " << Round;
    }
}

/// The vector kernel against a byte-by-byte count, with the input cut into random pieces.
TEST(TxtFileLineCounter, KernelMatchesAByteByByteCountAcrossPieces) {
    std::mt19937 Random(11);
    // CR is listed twice to make lone CRs, runs of CRs and CRLF pairs frequent.
    const char Alphabet[] = {'\r', '\n', 'x', '\r', 'y'};
    for (int Round = 0; Round < 300; ++Round) {
        std::string Bytes(Random() % 5000, '\0');
        for (auto& Byte : Bytes)
            Byte = Alphabet[Random() % std::size(Alphabet)];
        int64_t Expected = 0;
        // An LF always counts, and a CR counts only when no LF follows, so a CRLF pair counts
        // once, at its LF. For "\r\r\n" that gives 2. Text after the last break is not counted
        // here, unlike in CountFileLines.
        for (size_t Index = 0; Index < Bytes.size(); ++Index)
            if (Bytes[Index] == '\n' ||
                (Bytes[Index] == '\r' && (Index + 1 == Bytes.size() || Bytes[Index + 1] != '\n')))
                ++Expected;
        TLineEndCounter Counter;
        size_t Start = 0;
        while (Start < Bytes.size()) {
            // Pieces of 1 to 700 bytes can part a CR from its LF, so the counter has to carry that
            // state from one Add to the next. Start may run past the end after the last piece,
            // which simply ends the loop.
            size_t Piece = 1 + Random() % 700;
            Counter.Add(Bytes.data() + Start, std::min(Piece, Bytes.size() - Start));
            Start += Piece;
        }
        // Only now is it certain that a CR at the very end has no LF after it.
        Counter.Finish();
        EXPECT_EQ(Counter.Count(), Expected) << "round " << Round;
    }
}

TEST(TxtFileLineCounter, LargeFilesAreEstimatedFromTheFirst256MiB) {
    TempDir Dir;
    const std::string File = Dir.File("big.txt");
    // One million line feeds at the start, then zeros (a sparse file) up to 512 MiB.
    WriteFile(File, std::string(1000000, '\n'));
    std::filesystem::resize_file(File, 512ll * 1024 * 1024);
    TCountLineResult Result = CountFileLines(File);
    EXPECT_TRUE(Result.Estimated);
    // All 1,000,000 line feeds lie in the first 256 MiB, and the file is twice that long, so the
    // estimate doubles them.
    EXPECT_EQ(Result.Count, 2000000);

    std::filesystem::resize_file(File, TTxtFileLineCounter::SampleSize);
    Result = CountFileLines(File);
    EXPECT_FALSE(Result.Estimated) << "exactly 256 MiB is counted in full";
    // The zeros after the last line feed form an unfinished line, which a full count adds to the
    // 1,000,000.
    EXPECT_EQ(Result.Count, 1000001);
}

TEST(TxtFileLineCounter, MissingFileRaisesTheOpenError) {
    TempDir Dir;
    EXPECT_THROW(CountFileLines(Dir.File("none.txt")), EInOutError);
    EXPECT_THROW(TFileLineCountCache::GetCachedLineCount(Dir.File("none.txt")), EInOutError);
}

// --- Cache
// ----------------------------------------------------------------------------------------

TEST(FileLineCountCache, CountsAgainOnlyWhenTheFileChanges) {
    TempDir Dir;
    const std::string File = Dir.File("c.txt");
    WriteFile(File, "1\n2\n");
    EXPECT_EQ(TFileLineCountCache::GetCachedLineCount(File).Count, 2);
    // The baseline is read after the first count, because that one had to be made.
    const int64_t Made = TFileLineCountCache::CountsMade();
    EXPECT_EQ(TFileLineCountCache::GetCachedLineCount(File).Count, 2);
    EXPECT_EQ(TFileLineCountCache::CountsMade(), Made) << "an unchanged file is not counted again";

    // Same size, new content, modification time moved by one nanosecond only.
    struct stat Before {};
    ASSERT_EQ(::stat(File.c_str(), &Before), 0);
    // The new content also has 4 bytes and 2 lines, so neither size nor result can show a recount.
    // Only CountsMade can.
    WriteFile(File, "1\r2\r");
    timespec Times[2] = {Before.st_atim, Before.st_mtim};
    // The old time is put back one nanosecond off, as the write itself would move it much further.
    // The remainder keeps tv_nsec below one second, and a wrap to 0 still gives a different time.
    Times[1].tv_nsec = (Times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, File.c_str(), Times, 0), 0);
    EXPECT_EQ(TFileLineCountCache::GetCachedLineCount(File).Count, 2);
    EXPECT_EQ(TFileLineCountCache::CountsMade(), Made + 1);

    WriteFile(File, "1\n2\n3");
    EXPECT_EQ(TFileLineCountCache::GetCachedLineCount(File).Count, 3);

    TFileLineCountCache::Clear();
    EXPECT_EQ(TFileLineCountCache::GetCachedLineCount(File).Count, 3);
    // Three counts since the baseline: the changed time, the longer content and the cleared cache.
    EXPECT_EQ(TFileLineCountCache::CountsMade(), Made + 3);
}

} // namespace
