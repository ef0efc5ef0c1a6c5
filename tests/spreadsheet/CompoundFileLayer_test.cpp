// Guards TVirtualLayer_OLE and its sector engine: existence tests and listings, seeks and access
// modes, version 4 files, reading that never writes, and damaged files (cut short, FAT, DIFAT,
// MiniFAT and directory loops, huge sizes, sectors out of range) that end in clear errors.
#include "spreadsheet/cfb/CompoundFileLayer.h"

#include "spreadsheet/cfb/VirtualFileStream.h"
#include "tests/spreadsheet/OleTestFiles.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Turns the outcome of one read into text, so the table of damaged files can compare success and
// failure with a single equality. A file that is read without complaint gives "no error", which
// matches none of the expected messages. Only EKestrova is caught here; an exception outside that
// family leaves the function and fails the calling test.
std::string ErrorOf(const std::string& File) {
    try {
        oletest::ReadStream(File);
    } catch (const EKestrova& Error) {
        return Error.what();
    }
    return "no error";
}

} // namespace

// The two lookups follow different rules on the same file: FileExists compares the stored name
// letter for letter, while opening folds ASCII case. A change that makes both share one comparison
// breaks one half of this test.
TEST(TVirtualLayer_OLE, FileExistsMatchesTheNameExactlyWhileOpeningIgnoresAsciiCase) {
    const std::string File = oletest::CompoundFile("payload", "Workbook");
    MemoryStream Source(File);
    TVirtualLayer_OLE Layer(Source);
    ASSERT_TRUE(Layer.Initialize());
    EXPECT_TRUE(Layer.FileExists("/Workbook"));
    EXPECT_FALSE(Layer.FileExists("/workbook"));
    EXPECT_FALSE(Layer.FileExists("/Book"));
    // With VL_MODE_READ this opens the existing stream, using the very spelling that FileExists
    // refused two checks earlier.
    EXPECT_TRUE(Layer.CreateStream("/workbook", VL_MODE_READ) != nullptr);

    // The stored name is in capitals this time, so the exact match is also checked when the
    // mixed-case spelling is the one asked for.
    MemoryStream Capitals(oletest::CompoundFile("payload", "WORKBOOK"));
    TVirtualLayer_OLE Other(Capitals);
    ASSERT_TRUE(Other.Initialize());
    EXPECT_FALSE(Other.FileExists("/Workbook"));
    EXPECT_TRUE(Other.FileExists("/WORKBOOK"));
}

TEST(TVirtualLayer_OLE, ListsTheRootWithMasksAndNoParentItem) {
    // 5000 bytes fill 10 sectors of 512, or 5120 bytes. A listing that reported the allocated
    // space instead of the stream's own size would fail the size check below.
    MemoryStream Source(oletest::CompoundFile(oletest::Content(5000), "Workbook"));
    TVirtualLayer_OLE Layer(Source);
    ASSERT_TRUE(Layer.Initialize());
    struct Case {
        const char* Mask;
        size_t Count;
    };
    // The mask must cover the whole name: "Book" finds nothing although the name ends in "book",
    // while "*book" does. "?" stands for one character, and "workbook" shows that masks respect
    // case.
    const Case Cases[] = {{"*", 1},     {"Work*", 1}, {"W?rkbook", 1},
                          {"*book", 1}, {"Book", 0},  {"workbook", 0}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Mask);
        const auto List = Layer.ListFolder("/", Item.Mask);
        // This has to be an ASSERT, because the checks below index the first item and an empty
        // list has none.
        ASSERT_EQ(List->Count(), Item.Count);
        if (Item.Count == 1) {
            EXPECT_EQ((*List)[0].Name, "Workbook");
            EXPECT_EQ((*List)[0].Size, 5000);
            EXPECT_FALSE((*List)[0].IsFolder);
        }
    }
    // A folder that does not exist gives an empty list, not an error, so callers can ask for the
    // count straight away.
    EXPECT_EQ(Layer.ListFolder("/Missing/", "*")->Count(), 0u);
}

TEST(TVirtualLayer_OLE, SeeksFromEveryOriginAndRefusesBeforeTheStart) {
    const std::string Bytes = oletest::Content(6000);
    MemoryStream Source(oletest::CompoundFile(Bytes));
    TVirtualLayer_OLE Layer(Source);
    ASSERT_TRUE(Layer.Initialize());
    auto Handle = Layer.OpenFile("/Workbook", VL_MODE_READ);
    ASSERT_TRUE(Handle);
    EXPECT_EQ(Layer.FileSize(*Handle), 6000);
    // The last argument picks the origin: 0 is the start, 1 the current position and 2 the end.
    // Each seek returns the new absolute position, so seeking by 0 from the end gives the size.
    EXPECT_EQ(Layer.FileSeek(*Handle, 0, 2), 6000);
    EXPECT_EQ(Layer.FileSeek(*Handle, 1000, 0), 1000);
    // 1000 + 100 = 1100. The read that follows covers bytes 1100 to 2099 and so crosses the sector
    // ends at 1536 and 2048.
    EXPECT_EQ(Layer.FileSeek(*Handle, 100, 1), 1100);
    char Piece[1000];
    ASSERT_EQ(Layer.FileRead(*Handle, Piece, sizeof(Piece)), 1000);
    EXPECT_EQ(std::string(Piece, 1000), Bytes.substr(1100, 1000));
    // Only 10 bytes remain after 5990. The request for 1000 gets those 10, and the next one gets
    // 0: reaching the end is a short count, not an exception.
    EXPECT_EQ(Layer.FileSeek(*Handle, -10, 2), 5990);
    EXPECT_EQ(Layer.FileRead(*Handle, Piece, sizeof(Piece)), 10);
    EXPECT_EQ(Layer.FileRead(*Handle, Piece, sizeof(Piece)), 0);
    // 6000 - 6001 = -1, one byte before the start. The try block is used instead of EXPECT_THROW
    // to compare the message, and ADD_FAILURE catches the case where nothing is thrown.
    try {
        Layer.FileSeek(*Handle, -6001, 2);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& Error) {
        EXPECT_STREQ(Error.what(), "Trying to move to before beginning of stream.");
    }
    // The reads ended at position 6000, so the same offset counted from the current position also
    // lands on -1.
    EXPECT_THROW(Layer.FileSeek(*Handle, -6001, 1), EStreamError);
    try {
        Layer.FileSeek(*Handle, 0, 7);
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Invalid Seek mode");
    }
    // The handle is handed over with std::move, so Handle must not be used after this call.
    EXPECT_TRUE(Layer.CloseFile(std::move(Handle)));
}

TEST(TVirtualLayer_OLE, ReadsInPiecesOfEverySizeAcrossSectorEnds) {
    // 100 and 4095 lie below the 4096-byte cutoff and are kept in mini sectors; 4096 and 70000 use
    // regular sectors. 70000 bytes need 137 sectors, which is more than one FAT sector of 128
    // values can describe.
    for (size_t Size : {size_t(100), size_t(4095), size_t(4096), size_t(70000)}) {
        const std::string Bytes = oletest::Content(Size);
        const std::string File = oletest::CompoundFile(Bytes);
        // 64 and 512 match the mini sector and sector sizes exactly. 7 and 513 drift against them,
        // so reads start and end at changing offsets inside a sector, and 4096 spans eight sectors
        // in one call.
        for (int64_t Piece : {1, 7, 64, 512, 513, 4096}) {
            SCOPED_TRACE(std::to_string(Size) + " in pieces of " + std::to_string(Piece));
            // A fresh source and layer for each piece size keeps positions left by the previous
            // pass from influencing this one.
            MemoryStream Source(File);
            TVirtualLayer_OLE Layer(Source);
            ASSERT_TRUE(Layer.Initialize());
            TVirtualLayer_Stream Stream(Layer, "/Workbook", VL_MODE_READ);
            std::string Read, Buffer(static_cast<size_t>(Piece), '\0');
            // The loop relies on Read returning 0 at the end. Only Got bytes are appended, because
            // the last piece may be short: 100 bytes in pieces of 64 arrive as 64, 36 and then 0.
            for (int64_t Got; (Got = Stream.Read(Buffer.data(), Piece)) > 0;)
                Read.append(Buffer.data(), static_cast<size_t>(Got));
            EXPECT_EQ(Read, Bytes);
        }
    }
}

// The direction is fixed by the mode given to OpenFile and checked at each read or write, so the
// refusal comes from the call and not from opening.
TEST(TVirtualLayer_OLE, AccessModesRefuseTheOtherDirection) {
    MemoryStream Source(oletest::CompoundFile(oletest::Content(5000)));
    TVirtualLayer_OLE Layer(Source);
    ASSERT_TRUE(Layer.Initialize());
    auto Reading = Layer.OpenFile("/Workbook", VL_MODE_READ);
    char Byte = 'x';
    try {
        Layer.FileWrite(*Reading, &Byte, 1);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& Error) {
        EXPECT_STREQ(Error.what(), "Stream can not be written, open for read only");
    }
    // The reading handle is still open here: two handles with different modes can exist on one
    // stream, and each keeps its own rule.
    auto Writing = Layer.OpenFile("/Workbook", VL_MODE_WRITE);
    try {
        Layer.FileRead(*Writing, &Byte, 1);
        ADD_FAILURE() << "no error";
    } catch (const EStreamError& Error) {
        EXPECT_STREQ(Error.what(), "Stream can not be read, open for write only");
    }
    // Deleting raises an error instead of returning false, so a caller cannot mistake the
    // unsupported operation for a missing stream.
    try {
        Layer.DeleteFile("/Workbook");
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Not implemented or not possible to be done.");
    }
    Layer.CloseFile(std::move(Reading));
    Layer.CloseFile(std::move(Writing));
}

TEST(TVirtualLayer_OLE, ReadingNeverWritesToTheSource) {
    for (size_t Size : {size_t(100), size_t(70000)}) {
        const std::string File = oletest::CompoundFile(oletest::Content(Size));
        MemoryStream Source(File);
        {
            // The layer lives in an inner block, so it is destroyed before the comparison below.
            // Anything it wrote back while closing would therefore show up too.
            TVirtualLayer_OLE Layer(Source);
            ASSERT_TRUE(Layer.Initialize());
            EXPECT_TRUE(Layer.FileExists("/Workbook"));
            MemoryStream Out;
            // The storage class reads from the same source after the layer has used it, which puts
            // both ways of reading under the one comparison.
            TOLEStorage().ReadCompoundStream(Source, Out, "Workbook");
        }
        EXPECT_EQ(Source.Bytes(), File);
    }
}

TEST(TVirtualLayer_OLE, AnUnusedEntryBeforeTheStreamDoesNotHideIt) {
    // Unused entries may sit anywhere in the directory (a stream was deleted): move the stream's
    // entry to index 2 and leave index 1 unused.
    std::string File = oletest::CompoundFile(oletest::Content(5000));
    // Copy the entry out before index 1 is overwritten; an entry takes 128 bytes, so a 512-byte
    // directory sector holds four.
    const std::string Entry = File.substr(oletest::DirEntry(1), 128);
    File.replace(oletest::DirEntry(2), 128, Entry);
    // Index 3 was never used, so its bytes are a proper unused entry, with its links set to
    // missing. Plain zeros would make the links point to entry 0, the root.
    File.replace(oletest::DirEntry(1), 128, File.substr(oletest::DirEntry(3), 128));
    // Offset 76 is the root's child link. It has to follow the stream to index 2, or the search
    // would start at the unused entry.
    oletest::Put32(File, oletest::DirEntry(0) + 76, 2);
    EXPECT_EQ(oletest::ReadStream(File), oletest::Content(5000));
}

TEST(TVirtualLayer_OLE, ReadsVersionFourFilesWith4096ByteSectors) {
    // Header area and sectors of 4096 bytes: FAT in sector 0, directory in 1, stream in 2 and 3.
    const std::string Bytes = oletest::Content(6000);
    // Sector n starts at 4096 * (n + 1), so the header area and sectors 0 to 3 take five blocks.
    // The zero fill matters: fields not set below are meant to be 0.
    std::string File(4096 * 5, '\0');
    const unsigned char Signature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    File.replace(0, 8, reinterpret_cast<const char*>(Signature), 8);
    oletest::Put16(File, 24, 0x3E);
    // Version 4 goes with a sector shift of 12, since 2^12 = 4096; the mini sector shift stays 6,
    // for 64 bytes.
    oletest::Put16(File, 26, 4);
    oletest::Put16(File, 28, 0xFFFE);
    oletest::Put16(File, 30, 12);
    oletest::Put16(File, 32, 6);
    // Version 4 counts its directory sectors here. The next fields give one FAT sector and a
    // directory that starts at sector 1; the MiniFAT and DIFAT chains are marked as empty.
    oletest::Put32(File, 40, 1);
    oletest::Put32(File, 44, 1);
    oletest::Put32(File, 48, 1);
    oletest::Put32(File, 56, 4096);
    oletest::Put32(File, 60, 0xFFFFFFFE);
    oletest::Put32(File, 68, 0xFFFFFFFE);
    // Slot 0 names sector 0 as the FAT. The other 108 slots must hold the free marker, because a 0
    // there would name sector 0 again.
    for (int Slot = 0; Slot < 109; ++Slot)
        oletest::Put32(File, 76 + 4 * Slot, Slot == 0 ? 0 : 0xFFFFFFFF);
    const size_t Fat = 4096, Dir = 8192;
    // A 4096-byte sector holds 1024 values. All start as free, then the four sectors in use get
    // theirs: the FAT's own marker, a one-sector directory chain, and 2 to 3 to end for the
    // stream.
    for (size_t Value = 0; Value < 1024; ++Value)
        oletest::Put32(File, Fat + 4 * Value, 0xFFFFFFFF);
    oletest::Put32(File, Fat + 0, 0xFFFFFFFD);
    oletest::Put32(File, Fat + 4, 0xFFFFFFFE);
    oletest::Put32(File, Fat + 8, 3);
    oletest::Put32(File, Fat + 12, 0xFFFFFFFE);
    // Fills one directory entry in place. The stored name length is in bytes and counts the
    // closing zero, so "Workbook" gives 2 * 8 + 2 = 18. Both sibling links are set to missing,
    // which is enough for a root with a single child.
    auto PutEntry = [&](size_t Index, const std::u16string& Name, uint8_t Type, uint32_t Child,
                        uint32_t Start, uint32_t Size) {
        const size_t At = Dir + 128 * Index;
        for (size_t Unit = 0; Unit < Name.size(); ++Unit)
            oletest::Put16(File, At + 2 * Unit, Name[Unit]);
        oletest::Put16(File, At + 64, static_cast<uint16_t>(2 * Name.size() + 2));
        File[At + 66] = static_cast<char>(Type);
        File[At + 67] = 1;
        oletest::Put32(File, At + 68, 0xFFFFFFFF);
        oletest::Put32(File, At + 72, 0xFFFFFFFF);
        oletest::Put32(File, At + 76, Child);
        oletest::Put32(File, At + 116, Start);
        oletest::Put32(File, At + 120, Size);
    };
    PutEntry(0, u"Root Entry", 5, 1, 0xFFFFFFFE, 0);
    PutEntry(1, u"Workbook", 2, 0xFFFFFFFF, 2, 6000);
    // Sector 2 starts at 4096 * 3 = 12288. The content runs on into sector 3, 4096 bytes in the
    // first and 1904 in the second, as the FAT chain says.
    File.replace(4096 * 3, Bytes.size(), Bytes);
    EXPECT_EQ(oletest::ReadStream(File), Bytes);

    // olefile reads the same handmade bytes, which shows that the layout above is valid and not
    // merely what our own reader expects.
    TempDir TempFolder;
    WriteFile(TempFolder.File("v4.xls"), File);
    int Code = -1;
    const std::string Output = oletest::Olefile(TempFolder, TempFolder.File("v4.xls"), "Workbook",
                                                TempFolder.File("stream"), &Code);
    ASSERT_EQ(Code, 0) << Output;
    EXPECT_EQ(ReadFile(TempFolder.File("stream")), Bytes);
}

TEST(TVirtualLayer_OLE, DamagedFilesEndWithAClearError) {
    // Regular layout: FAT in sector 0, directory in 1, the 8192-byte stream in sectors 2 to 17.
    std::string Bytes = oletest::Content(8192);
    oletest::Put32(Bytes, 8192 - 4, 17); // the last sector's last value names itself
    const std::string Regular = oletest::CompoundFile(Bytes);
    // Small layout: MiniFAT in sector 2, mini stream in sector 3, the stream in mini sectors 0, 1.
    const std::string Small = oletest::CompoundFile(oletest::Content(100));

    // Expected is compared as the whole message. "Unable to open" stands for an entry that the
    // search does not find, "Damaged stream" for a chain that cannot be followed.
    struct Case {
        const char* What;
        std::string File;
        std::string Expected;
    };
    std::vector<Case> Cases;
    // The file is taken by value, so Regular and Small stay intact and each case carries only its
    // own damage.
    auto Patched = [](std::string File, size_t Offset, uint32_t Value) {
        oletest::Put32(File, Offset, Value);
        return File;
    };
    // Sectors 2 to 9 survive the cut, and 8 * 512 = 4096 bytes is the count the message gives.
    Cases.push_back({"cut inside the stream", Regular.substr(0, oletest::Sector(10)),
                     "Damaged stream: /Workbook ends after 4096 of its 8192 bytes"});
    // Only 100 of the root entry's 128 bytes remain, so there is no entry to find.
    Cases.push_back({"cut inside the directory", Regular.substr(0, oletest::Sector(1) + 100),
                     "Unable to open /Workbook"});
    // 70 bytes of the mini stream are left: mini sector 0 in full and 6 bytes of mini sector 1,
    // while the stream needs 100.
    Cases.push_back(
        {"cut inside the mini stream", Small.substr(0, oletest::Sector(3) + 70), "Damaged stream"});
    // Sector 9 now leads back to 4 instead of on to 10, so following the chain would circle
    // through 4 to 9.
    Cases.push_back({"FAT loop", Patched(Regular, oletest::FatValue(9), 4), "Damaged stream"});
    Cases.push_back({"FAT self-loop", Patched(Regular, oletest::FatValue(2), 2), "Damaged stream"});
    Cases.push_back({"free sector in a chain", Patched(Regular, oletest::FatValue(5), 0xFFFFFFFF),
                     "Damaged stream"});
    Cases.push_back(
        {"directory chain loop", Patched(Regular, oletest::FatValue(1), 1), "Damaged stream"});
    // 0xFFFFFFF0 is 4294967280. The chain still ends after 16 sectors, so 8192 bytes are found
    // before the error.
    Cases.push_back({"stream size far beyond its chain",
                     Patched(Regular, oletest::DirEntry(1) + 120, 0xFFFFFFF0),
                     "Damaged stream: /Workbook ends after 8192 of its 4294967280 bytes"});
    Cases.push_back({"start sector beyond the file",
                     Patched(Regular, oletest::DirEntry(1) + 116, 0x00FFFFFF),
                     "Damaged stream: /Workbook ends after 0 of its 8192 bytes"});
    Cases.push_back({"start sector is a marker",
                     Patched(Regular, oletest::DirEntry(1) + 116, 0xFFFFFFF5), "Damaged stream"});
    Cases.push_back(
        {"FAT sector beyond the file", Patched(Regular, 76, 0x00FFFFFF), "Damaged stream"});
    Cases.push_back({"FAT sector slot free", Patched(Regular, 76, 0xFFFFFFFF), "Damaged stream"});
    // Header offset 68 names the first DIFAT sector. Sector 17 read as one ends with the value 17
    // stored above, so its link to the next DIFAT sector points to itself.
    Cases.push_back({"DIFAT loop", Patched(Regular, 68, 17), "Damaged stream"});
    Cases.push_back({"DIFAT beyond the file", Patched(Regular, 68, 0x00FFFFFF), "Damaged stream"});
    // The first MiniFAT value belongs to mini sector 0 and is normally 1. With 0 it names itself;
    // with the end marker in the next case, the chain gives 64 of the 100 bytes.
    Cases.push_back({"MiniFAT loop", Patched(Small, oletest::Sector(2), 0), "Damaged stream"});
    Cases.push_back({"MiniFAT chain ends early", Patched(Small, oletest::Sector(2), 0xFFFFFFFE),
                     "Damaged stream"});
    // A single MiniFAT sector describes mini sectors 0 to 127, so 5000 has no value to look up.
    Cases.push_back({"mini sector beyond the MiniFAT",
                     Patched(Small, oletest::DirEntry(1) + 116, 5000), "Damaged stream"});
    // Entry 1 becomes its own left sibling. Its first two letters are overwritten as well, because
    // an entry still named Workbook would be found before the link mattered.
    Cases.push_back(
        {"sibling loop",
         Patched(Patched(Regular, oletest::DirEntry(1) + 68, 1), oletest::DirEntry(1), 0x00420042),
         "Unable to open /Workbook"});
    Cases.push_back({"child link beyond the directory",
                     Patched(Regular, oletest::DirEntry(0) + 76, 900), "Unable to open /Workbook"});
    {
        // Each push_back stores a copy, so patching the same string again leaves the version 5
        // case as it was.
        std::string Version = Regular;
        oletest::Put16(Version, 26, 5);
        Cases.push_back({"version 5", Version, "OLE file version 5 not supported."});
        oletest::Put16(Version, 26, 2);
        Cases.push_back({"version 2", Version, "OLE file version 2 not supported."});
    }
    {
        std::string Shift = Regular;
        oletest::Put16(Shift, 30, 40);
        Cases.push_back({"sector shift 40", Shift,
                         "Damaged compound file: sector size 2^40 is not supported."});
        // Start again from Regular; otherwise the sector shift of 40 would still be in the file
        // alongside the mini sector shift.
        Shift = Regular;
        oletest::Put16(Shift, 32, 30);
        Cases.push_back({"mini sector shift 30", Shift,
                         "Damaged compound file: mini sector size 2^30 is not supported."});
    }
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.What);
        EXPECT_EQ(ErrorOf(Item.File), Item.Expected);
    }
}

// Siblings are ordered by name length first, so Book comes before Workbook and SummaryInformation
// last. Creating Workbook first forces one later stream to be placed before it and the other after
// it.
TEST(TVirtualLayer_OLE, WritesASecondStreamIntoTheSameFileInSortedSiblingOrder) {
    MemoryStream Target;
    {
        TVirtualLayer_OLE Layer(Target);
        Layer.Format();
        for (const char* Name : {"Workbook", "Book", "SummaryInformation"}) {
            // The stream object ends with each pass, so one stream is closed before the next is
            // created and all are closed before Finish.
            TVirtualLayer_Stream Stream(Layer, std::string("/") + Name, VL_MODE_CREATE);
            Stream.WriteBuffer(std::string(Name) + " content");
        }
        Layer.Finish();
    }
    TempDir Dir;
    WriteFile(Dir.File("three.xls"), Target.Bytes());
    int Code = -1;
    // Looking up Book, the stream that was not created first, makes olefile follow the directory
    // links.
    const std::string Output =
        oletest::Olefile(Dir, Dir.File("three.xls"), "Book", Dir.File("stream"), &Code);
    ASSERT_EQ(Code, 0) << Output;
    EXPECT_EQ(ReadFile(Dir.File("stream")), "Book content");
    for (const char* Name : {"Workbook", "Book", "SummaryInformation"})
        EXPECT_EQ(oletest::ReadStream(Target.Bytes(), Name), std::string(Name) + " content");
}
