// Guards TOLEStorage: compound files it writes are read by olefile (strict) and olecfinfo with
// the published layout, and the Workbook streams of files from xlwt and gnumeric read back
// equal to olefile's bytes.
#include "spreadsheet/cfb/CompoundFileStreams.h"

#include "tests/spreadsheet/OleTestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testsupport;

TEST(TOLEStorage, WrittenFilesPassOlefileAndOlecfinfoAtEverySizeBoundary) {
    TempDir Dir;
    struct Case {
        size_t Size;
        /// File size: header, FAT, directory, then the stream's or the mini stream's sectors.
        size_t FileSize;
        uint32_t FatSectors;
        uint32_t MiniFatStart;
    };
    // Sizes follow from the sector counts. 4095 bytes take 64 mini sectors, or 8 sectors, plus
    // FAT, directory and MiniFAT: 11. At 4096 the MiniFAT goes away and 10 are enough. 65000 bytes
    // take 127 sectors, a directory and, because 129 sectors exceed the 128 values of one FAT
    // sector, two FAT sectors: 130.
    const Case Cases[] = {
        {0, 512 + 2 * 512, 1, 0xFFFFFFFE},
        {1, 512 + 4 * 512, 1, 2},
        {100, 512 + 4 * 512, 1, 2},
        {512, 512 + 4 * 512, 1, 2},
        {4095, 512 + 11 * 512, 1, 2},
        {4096, 512 + 10 * 512, 1, 0xFFFFFFFE},
        {4097, 512 + 11 * 512, 1, 0xFFFFFFFE},
        {65000, 512 + 130 * 512, 2, 0xFFFFFFFE},
        {65536, 512 + 131 * 512, 2, 0xFFFFFFFE},
        {200000, 512 + 396 * 512, 4, 0xFFFFFFFE},
    };
    // olecfinfo is an optional extra check; without it the test still runs in full against
    // olefile.
    const bool HaveOlecfinfo = HaveProgram("olecfinfo");
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Size);
        const std::string Bytes = oletest::Content(Item.Size);
        const std::string File = oletest::CompoundFile(Bytes);
        EXPECT_EQ(File.size(), Item.FileSize);
        EXPECT_EQ(oletest::Get32(File, 44), Item.FatSectors);
        EXPECT_EQ(oletest::Get32(File, 48), 1u); // directory right after the first FAT sector
        EXPECT_EQ(oletest::Get32(File, 60), Item.MiniFatStart);
        // The MiniFAT sector count must agree with the start field: one sector when a mini stream
        // exists, otherwise none.
        EXPECT_EQ(oletest::Get32(File, 64), Item.MiniFatStart == 2 ? 1u : 0u);
        EXPECT_EQ(oletest::Get32(File, 72), 0u);
        EXPECT_EQ(oletest::ReadStream(File), Bytes);

        WriteFile(Dir.File("book.xls"), File);
        int Code = -1;
        const std::string Output =
            oletest::Olefile(Dir, Dir.File("book.xls"), "Workbook", Dir.File("stream"), &Code);
        ASSERT_EQ(Code, 0) << Output;
        // Exact output means olefile reported the stream's true size and printed nothing else,
        // such as a warning.
        EXPECT_EQ(Output, "Workbook " + std::to_string(Item.Size) + "\n");
        EXPECT_EQ(ReadFile(Dir.File("stream")), Bytes);
        if (HaveOlecfinfo) {
            RunCommand("olecfinfo " + Dir.File("book.xls") + " >/dev/null 2>&1", &Code);
            EXPECT_EQ(Code, 0);
        }
    }
}

// Content fills the sectors in order, but a FAT sector sits at the number where the first one runs
// out of values. The chain has to step over it, from 127 to 129.
TEST(TOLEStorage, RegularStreamIsOneContiguousChainAroundTheFatSectors) {
    const std::string File = oletest::CompoundFile(oletest::Content(65000));
    // 127 sectors: 2 to 127, then 129; sector 128 is the second FAT sector.
    EXPECT_EQ(oletest::Get32(File, oletest::FatValue(0)), 0xFFFFFFFDu);
    EXPECT_EQ(oletest::Get32(File, oletest::FatValue(1)), 0xFFFFFFFEu);
    // ASSERT stops at the first broken link, instead of reporting every sector after it.
    for (uint32_t Sector = 2; Sector < 127; ++Sector)
        ASSERT_EQ(oletest::Get32(File, oletest::FatValue(Sector)), Sector + 1) << Sector;
    EXPECT_EQ(oletest::Get32(File, oletest::FatValue(127)), 129u);
    // One FAT sector describes 128 sectors, so the value of sector 128 is the first in the second
    // FAT sector. The next two belong to 129, the end of the stream, and 130, which does not exist
    // and stays free.
    EXPECT_EQ(oletest::Get32(File, oletest::Sector(128)), 0xFFFFFFFDu); // FAT value of 128
    EXPECT_EQ(oletest::Get32(File, oletest::Sector(128) + 4), 0xFFFFFFFEu);
    EXPECT_EQ(oletest::Get32(File, oletest::Sector(128) + 8), 0xFFFFFFFFu);
    // The header lists both FAT sectors by number, 0 and 128, and marks the slot after them as
    // free.
    EXPECT_EQ(oletest::Get32(File, 76), 0u);
    EXPECT_EQ(oletest::Get32(File, 80), 128u);
    EXPECT_EQ(oletest::Get32(File, 84), 0xFFFFFFFFu);
}

TEST(TOLEStorage, DirectoryHoldsRootAndStreamThenUnusedEntriesWithMissingLinks) {
    const std::string File = oletest::CompoundFile(oletest::Content(100));
    const size_t Root = oletest::DirEntry(0), Stream = oletest::DirEntry(1);
    // The length 20 is passed explicitly because the UTF-16 text contains zero bytes; without it
    // the string would stop after the "R".
    EXPECT_EQ(File.substr(Root, 20), std::string("R\0o\0o\0t\0 \0E\0n\0t\0r\0y\0", 20));
    // Name lengths are in bytes with the closing zero: 2 * 10 + 2 = 22 for the root, and 18 for
    // Workbook below.
    EXPECT_EQ(File[Root + 64], 22);
    EXPECT_EQ(File[Root + 66], 5);
    EXPECT_EQ(oletest::Get32(File, Root + 76), 1u);    // child: the stream
    EXPECT_EQ(oletest::Get32(File, Root + 116), 3u);   // mini stream right after the MiniFAT
    EXPECT_EQ(oletest::Get32(File, Root + 120), 128u); // two whole mini sectors
    EXPECT_EQ(File[Stream + 64], 18);
    EXPECT_EQ(File[Stream + 66], 2);
    // For a stream this short the start is a mini sector number, counted inside the root's mini
    // stream, so 0 does not mean the FAT sector.
    EXPECT_EQ(oletest::Get32(File, Stream + 116), 0u);
    EXPECT_EQ(oletest::Get32(File, Stream + 120), 100u);
    // Missing links must be 0xFFFFFFFF even in unused entries, since 0 is the index of the root.
    // Everything else in them is zero.
    for (size_t Index = 2; Index < 4; ++Index) {
        SCOPED_TRACE(Index);
        const size_t Entry = oletest::DirEntry(Index);
        EXPECT_EQ(File.substr(Entry, 68), std::string(68, '\0'));
        EXPECT_EQ(oletest::Get32(File, Entry + 68), 0xFFFFFFFFu);
        EXPECT_EQ(oletest::Get32(File, Entry + 72), 0xFFFFFFFFu);
        EXPECT_EQ(oletest::Get32(File, Entry + 76), 0xFFFFFFFFu);
        EXPECT_EQ(File.substr(Entry + 80, 48), std::string(48, '\0'));
    }
    // The MiniFAT: mini sectors 0 and 1 chained, the rest free.
    EXPECT_EQ(oletest::Get32(File, oletest::Sector(2)), 1u);
    EXPECT_EQ(oletest::Get32(File, oletest::Sector(2) + 4), 0xFFFFFFFEu);
    EXPECT_EQ(oletest::Get32(File, oletest::Sector(2) + 8), 0xFFFFFFFFu);
    EXPECT_EQ(File.substr(oletest::Sector(3), 100), oletest::Content(100));
}

TEST(TOLEStorage, ReadsTheWorkbookStreamsOfXlwtAndGnumericFilesLikeOlefile) {
    TempDir Dir;
    // 3 and 3000 rows give a small and a large Workbook stream from a writer that shares no code
    // with ours.
    const std::string Script = R"(
import sys, xlwt
for name, rows in (("small.xls", 3), ("large.xls", 3000)):
    book = xlwt.Workbook()
    sheet = book.add_sheet("Data")
    for row in range(rows):
        sheet.write(row, 0, row)
        sheet.write(row, 1, "text %d" % row)
    book.save(sys.argv[1] + "/" + name)
)";
    WriteFile(Dir.File("make.py"), Script);
    int Code = -1;
    // Error output is merged into the captured text, so a missing xlwt module shows up in the
    // assertion message.
    const std::string Made = RunCommand(
        "/usr/bin/python3 " + Dir.File("make.py") + " " + Dir.Path().string() + " 2>&1", &Code);
    ASSERT_EQ(Code, 0) << Made;
    std::vector<std::string> Files = {"small.xls", "large.xls"};
    // gnumeric adds a third file only where ssconvert is installed; the xlwt files are required.
    if (HaveProgram("ssconvert")) {
        WriteFile(Dir.File("data.csv"), "a,b\n1,2\n3,four\n");
        RunCommand("cd " + Dir.Path().string() +
                       " && ssconvert --export-type=Gnumeric_Excel:excel_biff8 data.csv "
                       "gnumeric.xls >/dev/null 2>&1",
                   &Code);
        ASSERT_EQ(Code, 0);
        Files.push_back("gnumeric.xls");
    }
    for (const std::string& Name : Files) {
        SCOPED_TRACE(Name);
        const std::string Output =
            oletest::Olefile(Dir, Dir.File(Name), "Workbook", Dir.File("stream"), &Code);
        ASSERT_EQ(Code, 0) << Output;
        const std::string Expected = ReadFile(Dir.File("stream"));
        // Guards the comparison below, which would also pass if both readers returned nothing.
        ASSERT_FALSE(Expected.empty());
        EXPECT_EQ(oletest::ReadStream(ReadFile(Dir.File(Name))), Expected);
    }
}

TEST(TOLEStorage, FindsTheStreamWhateverTheCaseOfItsAsciiLetters) {
    const std::string File = oletest::CompoundFile("payload", "Workbook");
    EXPECT_EQ(oletest::ReadStream(File, "workbook"), "payload");
    EXPECT_EQ(oletest::ReadStream(File, "WORKBOOK"), "payload");
}

TEST(TOLEStorage, MissingStreamOrNoCompoundFileRaisesUnableToOpen) {
    struct Case {
        const char* What;
        std::string File;
    };
    // A missing stream and data that is no compound file end in the same message. The third input
    // begins like a real signature but stops after four bytes, so it also covers a header that is
    // cut short.
    const Case Cases[] = {
        {"other stream", oletest::CompoundFile("payload", "Book")},
        {"not a compound file", std::string(2000, 'x')},
        {"shorter than a header", "\xD0\xCF\x11\xE0"},
        {"empty", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.What);
        try {
            oletest::ReadStream(Item.File);
            ADD_FAILURE() << "no error";
        } catch (const EStreamError& Error) {
            EXPECT_STREQ(Error.what(), "Unable to open /Workbook");
        }
    }
}

TEST(TOLEStorage, WriteCompoundFileRefusesAnExistingFileUnlessAskedToOverwrite) {
    TempDir Dir;
    const std::string Name = Dir.File("book.xls");
    WriteFile(Name, "keep me");
    MemoryStream Source(std::string("new content"));
    try {
        TOLEStorage().WriteCompoundFile(Name, Source, /*Overwrite=*/false, "Workbook");
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& Error) {
        EXPECT_EQ(std::string(Error.what()), "File \"" + Name + "\" already exists.");
    }
    // The refusal must come before the file is opened for writing, because truncating it first
    // would already lose the old content.
    EXPECT_EQ(ReadFile(Name), "keep me");
    // The same source is used again, so reading back the full text also shows that the refused
    // call did not cost it any content.
    TOLEStorage().WriteCompoundFile(Name, Source, /*Overwrite=*/true, "Workbook");
    EXPECT_EQ(oletest::ReadStream(ReadFile(Name)), "new content");
}

TEST(TOLEStorage, WriteCompoundFileIntoAMissingFolderFails) {
    TempDir Dir;
    MemoryStream Source(std::string("content"));
    // Overwriting is allowed here, so the missing folder is the only reason left for the failure.
    EXPECT_THROW(
        TOLEStorage().WriteCompoundFile(Dir.File("missing/book.xls"), Source, true, "Workbook"),
        EStreamError);
}

TEST(TOLEStorage, WriteCompoundFileOntoADeviceThatRefusesWritesFails) {
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "/dev/full is missing";
    MemoryStream Source(oletest::Content(10000));
    // /dev/full can be opened, but writes to it fail for lack of space. The error may therefore
    // surface only when buffered data is flushed, and the writer must still report it.
    try {
        TOLEStorage().WriteCompoundFile("/dev/full", Source, /*Overwrite=*/true, "Workbook");
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& Error) {
        // rfind with position 0 tests for a prefix; the reason that follows it is left open.
        EXPECT_EQ(std::string(Error.what()).rfind("Cannot write file \"/dev/full\". ", 0), 0u)
            << Error.what();
    }
}
