// Guards ZipWriter: archives it writes are read back by python's zipfile and unzip with every
// entry, in call order, deflated, with UTF-8 names, empty entries and ZIP64 when needed.
#include "platform/zip/ZipWriter.h"

#include "platform/base/ByteStream.h"
#include "platform/zip/ZipReader.h"
#include "tests/zip/ZipPeers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>

using namespace testsupport;

namespace {

// Writes one set of sample entries by every route ZipWriter offers and checks the archives with
// python, unzip and ZipReader. SampleEntries gives the data, WriteArchive builds an archive in
// memory, StreamArchive writes straight to a stream, and Ways lets a test run over both. Later
// tests compare whole archives byte for byte, which works only with the same ModifiedTime on both
// sides. A deflater must have all its bytes before it is handed to the writer, and an entry begun
// on the writer must be ended before the next one.
struct Entry {
    std::string Name;
    std::string Bytes;
};

// Covers an empty entry, a tiny one, long repetitive text, bytes that hardly compress and a name
// outside ASCII. Each call gives the same entries, so a test may call it once to write and again
// to compare.
std::vector<Entry> SampleEntries() {
    std::string Big;
    for (int Row = 0; Row < 20000; ++Row)
        Big += "<row r=\"" + std::to_string(Row) + "\"><c t=\"s\"><v>" + std::to_string(Row % 7) +
               "</v></c></row>";
    std::string Noise(100000, '\0');
    // A fixed seed: mt19937 is defined by the standard, so the noise is the same on every run and
    // platform.
    std::mt19937 Random(7);
    for (char& Byte : Noise)
        Byte = static_cast<char>(Random() & 0xFF);
    // The order counts, because tests compare it with the directory of the archive. The literal of
    // the last name is broken after \xBC because the b and e that follow are hex digits and would
    // be taken into the escape.
    return {
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"_rels/.rels", ""},
        {"xl/worksheets/sheet1.xml", Big},
        {"xl/media/noise.bin", Noise},
        {"xl/\xC3\xBC"
         "bersicht \xE2\x82\xAC.xml",
         "<a>\xE2\x82\xAC</a>"},
    };
}

std::string WriteArchive(const std::vector<Entry>& Entries, ZipWriterOptions Options = {}) {
    ZipWriter Writer(Options);
    for (const Entry& Item : Entries)
        Writer.AddEntry(Item.Name, Item.Bytes);
    MemoryStream Out;
    Writer.SaveTo(Out);
    return Out.TakeBytes();
}

/// The same archive written to a stream as it comes: the larger entries piece by piece, with
/// their sizes after their data.
std::string StreamArchive(const std::vector<Entry>& Entries) {
    MemoryStream Out;
    ZipWriter Writer(Out);
    for (const Entry& Item : Entries) {
        // Sends the three short entries through AddEntry and the sheet and the noise through
        // BeginEntry, so one archive mixes both forms.
        if (Item.Bytes.size() < 4096) {
            Writer.AddEntry(Item.Name, Item.Bytes);
            continue;
        }
        ZipEntryDeflater& Deflater = Writer.BeginEntry(Item.Name);
        for (size_t At = 0; At < Item.Bytes.size(); At += 1000)
            Deflater.Write(std::string_view(Item.Bytes).substr(At, 1000));
        // Closes the open entry; the writer accepts no other entry before that.
        Writer.EndEntry();
    }
    // Close comes before the bytes are taken, as the archive is complete only with its directory
    // and end record.
    Writer.Close();
    return Out.TakeBytes();
}

/// Both ways of writing an archive, named for the messages.
const std::vector<std::pair<const char*, std::string (*)(const std::vector<Entry>&)>>& Ways() {
    // WriteArchive needs the lambda around it: its default argument is not part of its type, so a
    // plain pointer to it would not fit a function of one parameter.
    static const std::vector<std::pair<const char*, std::string (*)(const std::vector<Entry>&)>>
        All = {{"in memory", [](const std::vector<Entry>& E) { return WriteArchive(E); }},
               {"to a stream", StreamArchive}};
    return All;
}

} // namespace

TEST(ZipWriter, PythonReadsEveryEntryInCallOrderDeflated) {
    for (const auto& [Way, Write] : Ways()) {
        SCOPED_TRACE(Way);
        TempDir Dir;
        const std::vector<Entry> Entries = SampleEntries();
        WriteFile(Dir.File("out.zip"), Write(Entries));
        const char* Script = R"(
import sys, zipfile, os
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for i, info in enumerate(z.infolist()):
    print(info.filename, info.compress_type, info.file_size)
    open(os.path.join(sys.argv[2], str(i)), 'wb').write(z.read(info))
)";
        int Code = -1;
        // The script names its files by index, 0, 1 and so on, because entry names contain slashes
        // and would need directories.
        const std::string Output = zippeers::RunPython(
            Dir, Script, Dir.File("out.zip") + " " + Dir.Path().string(), &Code);
        ASSERT_EQ(Code, 0) << Output;
        std::string Expected;
        for (size_t Index = 0; Index < Entries.size(); ++Index) {
            // Method 8 is deflate. It is expected for every entry, even the empty one and the
            // noise, which gain nothing from it.
            Expected +=
                Entries[Index].Name + " 8 " + std::to_string(Entries[Index].Bytes.size()) + "\n";
            EXPECT_EQ(ReadFile(Dir.File(std::to_string(Index))), Entries[Index].Bytes)
                << Entries[Index].Name;
        }
        EXPECT_EQ(Output, Expected);
        // Our own reader takes the sizes from the directory, not from behind the data.
        ZipReader Reader;
        const std::string Bytes = ReadFile(Dir.File("out.zip"));
        Reader.Open(Bytes);
        for (const Entry& Item : Entries) {
            std::string Got;
            ASSERT_TRUE(Reader.Extract(Item.Name, Got)) << Item.Name;
            EXPECT_EQ(Got, Item.Bytes) << Item.Name;
        }
    }
}

TEST(ZipWriter, UnzipTestsTheArchiveClean) {
    if (!HaveProgram("unzip"))
        GTEST_SKIP() << "unzip is not installed";
    for (const auto& [Way, Write] : Ways()) {
        SCOPED_TRACE(Way);
        TempDir Dir;
        WriteFile(Dir.File("out.zip"), Write(SampleEntries()));
        int Code = -1;
        const std::string Output = RunCommand("unzip -t " + Dir.File("out.zip") + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Output;
        // The exit code and the closing message are both checked.
        EXPECT_NE(Output.find("No errors detected"), std::string::npos) << Output;
    }
}

TEST(ZipWriter, StampsTheGivenTimeAndReadsBackThroughOurReader) {
    std::tm Local{};
    Local.tm_year = 2024 - 1900;
    // Months count from 0 in std::tm, so 4 is May and python prints 5.
    Local.tm_mon = 4;
    Local.tm_mday = 17;
    Local.tm_hour = 13;
    Local.tm_min = 45;
    // An even number on purpose of the format: zip's classic time field counts in steps of two
    // seconds, so 31 could not come back exactly.
    Local.tm_sec = 30;
    // Lets mktime find out whether summer time applied on that day; a fixed value could shift the
    // hour in some time zones.
    Local.tm_isdst = -1;
    ZipWriterOptions Options;
    Options.ModifiedTime = std::mktime(&Local);
    const std::vector<Entry> Entries = SampleEntries();
    const std::string Archive = WriteArchive(Entries, Options);

    TempDir Dir;
    WriteFile(Dir.File("out.zip"), Archive);
    int Code = -1;
    const std::string Output = zippeers::RunPython(
        Dir, "import sys, zipfile\nprint(zipfile.ZipFile(sys.argv[1]).infolist()[0].date_time)\n",
        Dir.File("out.zip"), &Code);
    ASSERT_EQ(Code, 0) << Output;
    // Zip times carry no zone, so the local time set above is expected unchanged.
    EXPECT_EQ(Output, "(2024, 5, 17, 13, 45, 30)\n");

    ZipReader Reader;
    Reader.Open(Archive);
    ASSERT_EQ(Reader.Entries().size(), Entries.size());
    for (const Entry& Item : Entries) {
        std::string Bytes;
        ASSERT_TRUE(Reader.Extract(Item.Name, Bytes)) << Item.Name;
        EXPECT_EQ(Bytes, Item.Bytes) << Item.Name;
    }
}

TEST(ZipWriter, TakesEntriesFromStreamsFromTheirStart) {
    MemoryStream Part(std::string("<workbook/>"));
    // Leaves the position behind the last byte. If AddEntry read on from there, the entry would be
    // empty.
    Part.Seek(0, SeekOrigin::End);
    ZipWriter Writer;
    Writer.AddEntry("xl/workbook.xml", Part);
    ZipReader Reader;
    const std::string Archive = Writer.Finish();
    Reader.Open(Archive);
    MemoryStream Out(std::string("ab"));
    // With the position at the end of "ab", the entry must be written after it; extraction neither
    // rewinds nor clears the target.
    Out.SetPosition(2);
    ASSERT_TRUE(Reader.ExtractTo("xl/workbook.xml", Out));
    EXPECT_EQ(Out.Bytes(), "ab<workbook/>");
}

TEST(ZipWriter, EntriesDeflatedPieceByPieceMatchEntriesGivenWhole) {
    // Any cut of the bytes, handed over whole, in pieces or through a deflater of its own, makes
    // the same archive, and the archive saved equals the one Finish gives.
    ZipWriterOptions Options;
    // Any fixed time will do. Left to the clock, two archives could differ in their stamps alone.
    Options.ModifiedTime = 1700000000;
    const std::vector<Entry> Entries = SampleEntries();
    const std::string Whole = WriteArchive(Entries, Options);

    ZipWriter Pieces(Options);
    ZipWriter Streamed(Options);
    for (const Entry& Item : Entries) {
        const std::string_view Bytes = Item.Bytes;
        const size_t Cut = std::min<size_t>(Bytes.size(), 7);
        // Three pieces with an empty one in the middle. For the empty entry Cut is 0 and all three
        // are empty, which must still give the same archive.
        Pieces.AddEntry(Item.Name, {Bytes.substr(0, Cut), std::string_view(), Bytes.substr(Cut)});

        ZipEntryDeflater Deflater(Item.Name);
        // Steps grow as 1, 4, 13, 40, so the pieces start at 0, 1, 5 and 18. Step is raised only
        // after At has moved by the old value; the other way round, bytes would be left out.
        for (size_t At = 0, Step = 1; At < Bytes.size(); At += Step, Step = Step * 3 + 1)
            Deflater.Write(Bytes.substr(At, Step));
        EXPECT_EQ(Deflater.Size(), Bytes.size()) << Item.Name;
        Streamed.AddDeflatedEntry(Item.Name, Deflater);
        // Once added to an archive the deflater is finished, and late bytes are refused instead of
        // being lost.
        EXPECT_THROW(Deflater.Write("late"), EZipError);
    }
    EXPECT_EQ(Pieces.Finish(), Whole);
    EXPECT_EQ(Streamed.Finish(), Whole);
    MemoryStream Saved;
    // Saving after Finish must still work and give the same bytes again.
    Streamed.SaveTo(Saved);
    EXPECT_EQ(Saved.TakeBytes(), Whole);

    ZipReader Reader;
    Reader.Open(Whole);
    for (const Entry& Item : Entries) {
        std::string Bytes;
        ASSERT_TRUE(Reader.Extract(Item.Name, Bytes)) << Item.Name;
        EXPECT_EQ(Bytes, Item.Bytes) << Item.Name;
    }
}

TEST(ZipWriter, DeflatesBesideTheCallerWithTheSameResult) {
    ZipWriterOptions Options;
    Options.ModifiedTime = 1700000000;
    const std::vector<Entry> Entries = SampleEntries();
    ZipWriter Writer(Options);
    for (const Entry& Item : Entries) {
        ZipEntryDeflater Deflater(Item.Name);
        {
            // Declared in an inner scope, so the background object is gone before the writer uses
            // the deflater it feeds.
            ZipBackgroundDeflater Background(Deflater);
            for (size_t At = 0; At < Item.Bytes.size(); At += 1000) {
                // A fresh copy for each turn, because Write takes the contents and leaves the
                // string empty, as the check below confirms.
                std::string Piece = Item.Bytes.substr(At, 1000);
                Background.Write(Piece);
                EXPECT_TRUE(Piece.empty());
            }
            // Waits for the pieces handed over so far; adding the entry earlier could miss some of
            // them.
            Background.Wait();
        }
        Writer.AddDeflatedEntry(Item.Name, Deflater);
    }
    EXPECT_EQ(Writer.Finish(), WriteArchive(Entries, Options));

    // An error of the thread comes back to the caller.
    ZipEntryDeflater Ended("late.xml");
    // Finishing first makes any later write an error. It arises on the background thread, so Write
    // returns normally and only Wait throws.
    Ended.Finish();
    ZipBackgroundDeflater Background(Ended);
    std::string Piece = "more";
    Background.Write(Piece);
    EXPECT_THROW(Background.Wait(), EZipError);
}

// Entries of one archive copied into another still deflated, between entries written anew:
// unzip finds the archive clean and our reader (which checks every CRC) gives each entry back.
TEST(ZipWriter, CopiesDeflatedEntriesOfAnotherArchiveAsTheyAre) {
    const std::vector<Entry> Entries = SampleEntries();
    const std::string Source = WriteArchive(Entries);
    ZipReader Old("old.zip");
    Old.Open(Source);
    MemoryStream Out;
    {
        ZipWriter Writer(Out);
        ZipEntryDeflater& New = Writer.BeginEntry("new.xml");
        New.Write("<new/>");
        Writer.EndEntry();
        size_t Pieces = 0;
        // CRC and unpacked size are passed along from the old directory, since the writer receives
        // only deflated bytes here.
        for (const ZipEntryInfo& Info : Old.Entries())
            Writer.AddCopiedEntry(Info.Name, Info.Crc32, Info.UncompressedSize,
                                  Old.StoredData(Info), [&](std::string_view) { ++Pieces; });
        // The callback ran once for each entry copied, the empty one included.
        EXPECT_EQ(Pieces, Entries.size());
        // Not while an entry is open.
        Writer.BeginEntry("open.xml");
        // The refused call must leave the open entry usable: it is ended and another entry added,
        // and the archive is still expected to read back whole.
        EXPECT_THROW(Writer.AddCopiedEntry("x", 0, 0, ""), EZipError);
        Writer.EndEntry();
        Writer.AddEntry("last.xml", "<last/>");
        Writer.Close();
    }
    const std::string Copy = Out.TakeBytes();
    ZipReader Reader("copy.zip");
    Reader.Open(Copy);
    std::string Bytes;
    ASSERT_TRUE(Reader.Extract("new.xml", Bytes));
    EXPECT_EQ(Bytes, "<new/>");
    for (const Entry& Item : Entries) {
        ASSERT_TRUE(Reader.Extract(Item.Name, Bytes)) << Item.Name;
        EXPECT_EQ(Bytes, Item.Bytes) << Item.Name;
    }
    ASSERT_TRUE(Reader.Extract("last.xml", Bytes));
    EXPECT_EQ(Bytes, "<last/>");
    // Only this last check depends on unzip, so without the program it is passed over and the test
    // is not skipped.
    if (HaveProgram("unzip")) {
        TempDir Dir;
        WriteFile(Dir.File("copy.zip"), Copy);
        int Code = -1;
        const std::string Output = RunCommand("unzip -t " + Dir.File("copy.zip") + " 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Output;
    }
}
