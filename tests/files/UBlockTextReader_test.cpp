// Guards the block text reader: line splitting, block edges, marks, restart, memory/stream choice,
// logging.
#include "files/base/UBlockTextReader.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UMemoryLogAppender.h"
#include "files/base/UTxtFileLineCounter.h"
#include "platform/base/Error.h"
#include "tests/files/TextFixtures.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using testsupport::TempDir;
using testsupport::WriteFile;
using textfixtures::ReadAllLines;
using textfixtures::ReadFileLines;

namespace {

using Lines = std::vector<std::string>;

// Each byte string is written to disk and read at seven block sizes, both streamed and from
// memory. Block size 1 puts an edge inside every CR LF pair, byte order mark and multi-byte
// character, so state carried from one block to the next is tested along with the splitting.
TEST(BlockTextReader, SplitsLinesAtEveryBreakAtEveryBlockSize) {
    struct Case {
        std::string Bytes;
        Lines Expected;
    };
    // A break ends a line and does not open another, so "a\n\n" is "a" and one empty line. An
    // empty file has no lines, yet a file holding just a mark has one empty line. LF followed by
    // CR counts as two breaks: "a\n\rb\r" gives "a", "", "b".
    const Case Cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\n\n", {"a", ""}},
        {"", {}},
        {"a", {"a"}},
        {"\n", {""}},
        {"\r\n", {""}},
        {"a\rb\rc", {"a", "b", "c"}}, // CR alone ends a line
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\n\rb\r", {"a", "", "b"}},
        {"\xEF\xBB\xBFx\ny", {"x", "y"}},
        {"\xEF\xBB\xBF", {""}},
        {"a\xEF\xBB\xBF"
         "b\n",
         {"a\xEF\xBB\xBF"
          "b"}}, // only a leading mark is removed
        {"\xEF\xBB\xBF\xEF\xBB\xBFz", {"\xEF\xBB\xBFz"}},
        {"\xC3\xBC\xE6\xBC\xA2\xF0\x9F\x98\x80\r\nx",
         {"\xC3\xBC\xE6\xBC\xA2\xF0\x9F\x98\x80", "x"}},
        {"a\xFF"
         "b\nc\xE6\xBC",
         {"a\xEF\xBF\xBD"
          "b",
          "c\xEF\xBF\xBD"}},
    };
    TempDir Dir;
    for (const auto& Item : Cases) {
        WriteFile(Dir.File("f.txt"), Item.Bytes);
        for (int64_t BlockSize : {1, 2, 3, 4, 5, 8, 1 << 22}) {
            // A limit of 0 makes the reader stream any file that has content; the default limit
            // keeps these small files in memory.
            for (int64_t MemoryLimit : {int64_t{0}, TBlockTextReader::DefaultMemoryLimit}) {
                SCOPED_TRACE(testing::PrintToString(Item.Bytes) + " block " +
                             std::to_string(BlockSize) +
                             (MemoryLimit ? " in memory" : " streamed"));
                EXPECT_EQ(ReadFileLines(Dir.File("f.txt"), "UTF-8", BlockSize, MemoryLimit),
                          Item.Expected);
            }
        }
    }
}

TEST(BlockTextReader, LineNumbersCountAndReadingPastTheEndGivesEmptyLines) {
    TempDir Dir;
    WriteFile(Dir.File("f.txt"), "one\ntwo\n");
    TBlockTextReader Reader;
    Reader.SetFileName(Dir.File("f.txt"));
    EXPECT_TRUE(Reader.HasNext());
    Reader.Next();
    EXPECT_EQ(Reader.CurrentLine(), "one");
    EXPECT_EQ(Reader.EncodingName(), "UTF-8") << "Next detects when no encoding was set";
    Reader.Next();
    EXPECT_EQ(Reader.CurrentLine(), "two");
    EXPECT_FALSE(Reader.HasNext());
    // Reading past the end is not an error: the line becomes empty and the number still goes up,
    // here to 3 for a file of two lines.
    Reader.Next();
    EXPECT_EQ(Reader.CurrentLine(), "");
    EXPECT_EQ(Reader.LineNumber(), 3);
}

TEST(BlockTextReader, ResetAndStartPositionRestartReading) {
    TempDir Dir;
    WriteFile(Dir.File("f.txt"), "head\r\nr1\r\nr2\r\n");
    TBlockTextReader Reader(/*BlockSize=*/3);
    Reader.SetFileName(Dir.File("f.txt"));
    Reader.SetEncodingName("UTF-8");
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"head", "r1", "r2"}));
    Reader.Reset();
    // The number goes back to 0, meaning that no line has been read yet.
    EXPECT_EQ(Reader.LineNumber(), 0);
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"head", "r1", "r2"}));
    // The position is a byte offset: "head" takes four bytes and its CR LF two, so offset 6 is the
    // first byte of "r1".
    Reader.SetStartPosition(6);
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"r1", "r2"}));
    Reader.Reset();
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"r1", "r2"})) << "Reset returns to the start position";
    // The file has 14 bytes. A start beyond them leaves nothing to read and raises no error.
    Reader.SetStartPosition(1000);
    EXPECT_FALSE(Reader.HasNext());
}

TEST(BlockTextReader, NewFileKeepsTheEncodingAndClearsLineState) {
    TempDir Dir;
    // E9 and C0 are whole characters in ISO-8859-1 but invalid alone in UTF-8, so the expected
    // lines come out right only if the chosen encoding is in force for both files.
    WriteFile(Dir.File("a.txt"), "\xE9t\xE9\n2\n");
    WriteFile(Dir.File("b.txt"), "\xC0\n");
    TBlockTextReader Reader;
    Reader.SetFileName(Dir.File("a.txt"));
    Reader.SetEncodingName("ISO-8859-1 (Western European)");
    Reader.Next();
    EXPECT_EQ(Reader.CurrentLine(), "\xC3\xA9t\xC3\xA9");
    // No encoding is set for the second file. The one chosen before must carry over, while the
    // line number starts again at 0.
    Reader.SetFileName(Dir.File("b.txt"));
    EXPECT_EQ(Reader.LineNumber(), 0);
    EXPECT_EQ(Reader.EncodingKey(), "iso88591");
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"\xC3\x80"}));
}

TEST(BlockTextReader, MissingFileRaisesTheOpenErrorAndDropsThePreviousFile) {
    TempDir Dir;
    WriteFile(Dir.File("old.txt"), "a\nb\n");
    TBlockTextReader Reader;
    Reader.SetFileName(Dir.File("old.txt"));
    Reader.Next();
    EXPECT_THROW(Reader.SetFileName(Dir.File("nope.txt")), EInOutError);
    // "b" was still unread in the old file, so a reader that kept its old state after the failed
    // open would answer true here.
    EXPECT_FALSE(Reader.HasNext());
}

TEST(BlockTextReader, ReportsTheBreakOfEachLine) {
    TempDir Dir;
    WriteFile(Dir.File("f.txt"), "a\r\nb\nc\rd");
    // Blocks of two bytes cut the text into "a\r", "\nb", "\nc" and "\rd". The first CR ends a
    // block, so the reader has to see the next one before it can tell CR LF from a lone CR.
    TBlockTextReader Reader(/*BlockSize=*/2);
    Reader.SetFileName(Dir.File("f.txt"));
    std::vector<std::string> Breaks;
    while (Reader.HasNext()) {
        Reader.Next();
        Breaks.emplace_back(Reader.CurrentLineBreak());
    }
    // The last line ends with the file, not with a break, and reports an empty one.
    EXPECT_EQ(Breaks, (Lines{"\r\n", "\n", "\r", ""}));
}

TEST(BlockTextReader, LongLinesSpanningManyBlocksComeOutWhole) {
    TempDir Dir;
    // One line of 1 MiB covers 256 blocks of 4096 bytes, so it has to be joined from many pieces.
    const std::string Long(1 << 20, 'q');
    WriteFile(Dir.File("f.txt"), "s\n" + Long + "\r\n" + Long + "\rend");
    EXPECT_EQ(ReadFileLines(Dir.File("f.txt"), "UTF-8", /*BlockSize=*/4096, /*MemoryLimit=*/0),
              (Lines{"s", Long, Long, "end"}));
}

TEST(BlockTextReader, Ucs2BlockEndingRightAfterALineFeedKeepsNeighboursApart) {
    TempDir Dir;
    // The padding leaves room for the two-byte mark before it and the two-byte LF after it. With
    // an edge of 10 it would be (10 - 2 - 2) / 2 = 3 units: 2 + 6 + 2 bytes fill the block
    // exactly.
    const int64_t Edge = TBlockTextReader::DefaultBlockSize;
    // FF FE, then a line of 'a' whose LF unit ends exactly at the block edge, then "next".
    const size_t LineUnits = static_cast<size_t>((Edge - 2 - 2) / 2);
    std::string Bytes = "\xFF\xFE";
    for (size_t Index = 0; Index < LineUnits; ++Index)
        Bytes += std::string("a\0", 2);
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    Bytes += std::string("\n\0n\0e\0x\0t\0", 10);
    // Checks the fixture itself: if the line feed were not the last unit before the edge, the test
    // would pass without reaching the case it is for.
    ASSERT_EQ(Bytes.substr(Edge - 2, 2), std::string("\n\0", 2));
    WriteFile(Dir.File("u.txt"), Bytes);
    EXPECT_EQ(ReadFileLines(Dir.File("u.txt"), ""), (Lines{std::string(LineUnits, 'a'), "next"}));
}

TEST(BlockTextReader, FilesUpToJustUnderOneHundredMiBAreReadFromMemory) {
    TempDir Dir;
    const std::string File = Dir.File("sparse.txt");
    WriteFile(File, "");
    // Growing the file by its size alone avoids writing the content; the test reads no line from
    // it.
    std::filesystem::resize_file(File, TBlockTextReader::DefaultMemoryLimit);
    TBlockTextReader Reader;
    Reader.SetFileName(File);
    EXPECT_TRUE(Reader.IsInMemory());
    // The limit is inclusive, and one byte more switches to streaming. The name is set again
    // because the choice is made when a file is opened.
    std::filesystem::resize_file(File, TBlockTextReader::DefaultMemoryLimit + 1);
    Reader.SetFileName(File);
    EXPECT_FALSE(Reader.IsInMemory());
    EXPECT_EQ(Reader.FileSize(), TBlockTextReader::DefaultMemoryLimit + 1);
}

TEST(BlockTextReader, FileShortenedWhileReadHandsOnNoCutLine) {
    // The copy in memory is filled as the reading goes, so both kinds see the shorter file; the
    // line the cut falls in is never handed out, whether the cut is inside a line or after one.
    for (int64_t MemoryLimit : {int64_t{0}, TBlockTextReader::DefaultMemoryLimit}) {
        for (const char* Cut : {"a\nb", "a\nb\n"}) {
            SCOPED_TRACE(std::string(MemoryLimit ? "in memory, " : "streamed, ") + Cut);
            TempDir Dir;
            const std::string File = Dir.File("f.txt");
            WriteFile(File, "a\nb\nc\nd\n");
            // With two-byte blocks the first Next needs just the start of the eight-byte file, so
            // the rewrite below hits a reader that still has most of it to fetch.
            TBlockTextReader Reader(/*BlockSize=*/2, MemoryLimit);
            Reader.SetFileName(File);
            Reader.Next();
            EXPECT_EQ(Reader.CurrentLine(), "a");
            WriteFile(File, Cut);
            std::string Message;
            Lines Read;
            // The error may come from HasNext or from Next, so both calls stand inside the try,
            // and the lines read before it are kept for the check.
            try {
                while (Reader.HasNext()) {
                    Reader.Next();
                    Read.emplace_back(Reader.CurrentLine());
                }
            } catch (const EInOutError& Error) {
                Message = Error.what();
            }
            // With the cut "a\nb" the "b" may be part of a longer line and is held back. With
            // "a\nb\n" its break was read, so it is handed out before the error.
            EXPECT_EQ(Read, (std::string_view(Cut).ends_with('\n') ? Lines{"b"} : Lines{}));
            EXPECT_NE(Message.find("\"" + File + "\" was shortened by another program"),
                      std::string::npos)
                << Message;
        }
    }
}

TEST(BlockTextReader, AResetReadsTheMemoryCopyNotTheFileAgain) {
    TempDir Dir;
    const std::string File = Dir.File("f.txt");
    WriteFile(File, "1\n2\n3\n");
    TBlockTextReader Reader(/*BlockSize=*/2);
    Reader.SetFileName(File);
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"1", "2", "3"}));
    // The first pass has copied the whole file. Opening the path again would fail from here on, so
    // Reset has to restart from the copy.
    std::filesystem::remove(File);
    Reader.Reset();
    EXPECT_EQ(ReadAllLines(Reader), (Lines{"1", "2", "3"}));
}

TEST(BlockTextReader, CloseFileStopsStreamingButKeepsMemoryCopiesReadable) {
    TempDir Dir;
    WriteFile(Dir.File("f.txt"), "1\n2\n3\n4\n");
    TBlockTextReader InMemory(/*BlockSize=*/2);
    InMemory.SetFileName(Dir.File("f.txt"));
    InMemory.Next();
    InMemory.CloseFile();
    // Closing completes the copy: the rest no longer needs the file.
    std::filesystem::rename(Dir.File("f.txt"), Dir.File("moved.txt"));
    // Closing does not move the reading position: "1" was read before, so reading goes on at "2".
    EXPECT_EQ(ReadAllLines(InMemory), (Lines{"2", "3", "4"}));

    TBlockTextReader Streamed(/*BlockSize=*/2, /*MemoryLimit=*/0);
    Streamed.SetFileName(Dir.File("moved.txt"));
    Streamed.Next();
    Streamed.CloseFile();
    // The result is ignored because lines from blocks fetched before the close may still come out.
    // What counts is that reading comes to an end.
    ReadAllLines(Streamed);
    EXPECT_FALSE(Streamed.HasNext());

    // Found by fuzzing (issue 18): a reset after closing a streamed file read through the closed
    // file. The memory copy restarts; the closed stream has nothing left.
    InMemory.Reset();
    EXPECT_EQ(ReadAllLines(InMemory), (Lines{"1", "2", "3", "4"}));
    Streamed.Reset();
    EXPECT_FALSE(Streamed.HasNext());
    Streamed.Next();
    EXPECT_EQ(Streamed.CurrentLine(), "");
}

TEST(BlockTextReader, SettingTheSameEncodingAgainWritesNoLogLine) {
    TempDir Dir;
    WriteFile(Dir.File("f.txt"), "x\n");
    TMemoryLogAppender Log;
    // The logger is given the address of a local object, so the appender has to be removed before
    // this test returns. No ASSERT stands between the two calls, since it could return early and
    // leave the pointer behind.
    TLog::GetLogger().AddAppender(&Log);
    TBlockTextReader Reader;
    Reader.SetFileName(Dir.File("f.txt"));
    // Four calls give three messages: the repeated CP1251 is silent, while "Auto Detect" and the
    // empty name each run detection and log UTF-8, though the second changes nothing.
    Reader.SetEncodingName("CP1251 (Cyrillic)");
    Reader.SetEncodingName("CP1251 (Cyrillic)");
    Reader.SetEncodingName("Auto Detect");
    Reader.SetEncodingName("");
    TLog::GetLogger().RemoveAppender(&Log);
    std::vector<std::string> Messages;
    // Other lines may reach the same logger, so just the encoding messages are kept, with whatever
    // stands before the reader's name cut off.
    for (const auto& Line : Log.Lines)
        if (Line.find("BlockTextReader EncodingName") != std::string::npos)
            Messages.push_back(Line.substr(Line.find("BlockTextReader")));
    EXPECT_EQ(Messages,
              (Lines{"BlockTextReader EncodingName CP1251 (Cyrillic)",
                     "BlockTextReader EncodingName UTF-8", "BlockTextReader EncodingName UTF-8"}))
        << "detection is always applied; a repeated name is not";
}

/// The line counter and the reader must agree, or the engine stops early or waits for rows that
/// never come (issue 5: CR-only files).
TEST(BlockTextReader, AgreesWithTheLineCounterOnRandomFiles) {
    TempDir Dir;
    // The fixed seed gives the same files on each run, so a failing round can be repeated.
    std::mt19937 Random(20240605);
    // Pieces join freely: a "\r" followed by a "\n" becomes one CR LF break, which both sides must
    // count once.
    const char* Pieces[] = {"a", "bc", "\xC3\xA9", "\r", "\n", "\r\n", ";", "\xF0\x9F\x98\x80"};
    for (int Round = 0; Round < 200; ++Round) {
        std::string Bytes;
        // Between 0 and 39 pieces, so empty files occur too.
        int Length = static_cast<int>(Random() % 40);
        for (int Index = 0; Index < Length; ++Index)
            Bytes += Pieces[Random() % std::size(Pieces)];
        WriteFile(Dir.File("r.txt"), Bytes);
        // Blocks of 1 to 9 bytes, small enough to cut the four-byte character and the CR LF pairs.
        int64_t BlockSize = 1 + static_cast<int64_t>(Random() % 9);
        SCOPED_TRACE(testing::PrintToString(Bytes) + " block " + std::to_string(BlockSize));
        auto Read =
            ReadFileLines(Dir.File("r.txt"), "UTF-8", BlockSize, Random() % 2 ? 0 : 1 << 20);
        EXPECT_EQ(static_cast<int64_t>(Read.size()), CountFileLines(Dir.File("r.txt")).Count);
    }
}

} // namespace
