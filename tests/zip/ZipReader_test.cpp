// Guards ZipReader: archives written by python's zipfile (stored, deflated, data descriptors,
// ZIP64, comments, a stub in front), by zip and by openpyxl read back byte for byte; damaged,
// oversized and unsupported archives give clear errors.
#include "platform/zip/ZipReader.h"

#include "platform/zip/ZipWriter.h"
#include "tests/zip/ZipPeers.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace {

// Feeds ZipReader archives from several writers and compares what comes out with bytes known
// beforehand. Python scripts or zip leave their archives in a TempDir, the test loads them into
// strings, and the entries are read whole with Extract or in pieces through a ZipEntryStream. For
// the failures, a valid archive from ZipWriter is patched at fixed header offsets and the text of
// the EZipError is compared in full. The expected entries are spelled out twice, in C++ and in the
// python script, and the two must stay equal.
std::string Repeat(const std::string& Text, int Count) {
    std::string Out;
    for (int Index = 0; Index < Count; ++Index)
        Out += Text;
    return Out;
}

// The entries that the python script below writes into each of its archives.
std::vector<std::pair<std::string, std::string>> PythonEntries() {
    // Every byte value in turn, 40 times over: 40 * 256 = 10240 bytes, the same as
    // bytes(range(256)) * 40 in the script. Zeros and high bytes show up any handling of the data
    // as text.
    std::string Bytes;
    for (int Round = 0; Round < 40; ++Round)
        for (int Value = 0; Value < 256; ++Value)
            Bytes.push_back(static_cast<char>(Value));
    return {{"a.txt", Repeat("hello world\n", 100)}, {"sub/b.bin", Bytes}, {"empty", ""}};
}

// Writes the same three entries into five archives. A target that cannot seek makes zipfile put
// sizes and CRC in data descriptors behind the data, and stub.zip is deflated.zip with a shell
// script in front, so its stored offsets are all short by the length of that script. The closing
// asserts prove that the descriptor flag and the ZIP64 end record really came out; without them
// the tests could pass on plain archives.
const char* PythonArchives = R"(
import io, os, sys, zipfile
out = sys.argv[1]
entries = [("a.txt", b"hello world\n" * 100), ("sub/b.bin", bytes(range(256)) * 40), ("empty", b"")]

def write(name, method, fileobj=None, comment=None):
    target = fileobj if fileobj is not None else os.path.join(out, name)
    with zipfile.ZipFile(target, "w", method) as z:
        if comment:
            z.comment = comment
        for entry, data in entries:
            z.writestr(entry, data)

write("stored.zip", zipfile.ZIP_STORED)
write("deflated.zip", zipfile.ZIP_DEFLATED, comment=b"a comment that follows the end record")

class Unseekable(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
with open(os.path.join(out, "descriptors.zip"), "wb") as f:
    write(None, zipfile.ZIP_DEFLATED, fileobj=Unseekable(f))

# Small limits make zipfile write ZIP64 extra fields and end records for tiny entries.
zipfile.ZIP64_LIMIT = 100
zipfile.ZIP_FILECOUNT_LIMIT = 1
write("zip64.zip", zipfile.ZIP_DEFLATED)

deflated = open(os.path.join(out, "deflated.zip"), "rb").read()
open(os.path.join(out, "stub.zip"), "wb").write(b"#!/bin/sh\necho self-extracting\nexit 0\n" + deflated)

with open(os.path.join(out, "descriptors.zip"), "rb") as f:
    assert any(i.flag_bits & 8 for i in zipfile.ZipFile(f).infolist())
for name in ("zip64.zip",):
    data = open(os.path.join(out, name), "rb").read()
    assert b"PK\x06\x06" in data
print("ok")
)";

// Compares the count first, so an extra entry fails too, then looks each entry up by name; the
// order of entries is not checked. A failed ASSERT leaves only this helper, and the calling test
// goes on with its next archive.
void ExpectEntries(const std::string& Archive,
                   const std::vector<std::pair<std::string, std::string>>& Entries) {
    ZipReader Reader("test.zip");
    Reader.Open(Archive);
    ASSERT_EQ(Reader.Entries().size(), Entries.size());
    for (const auto& [Name, Bytes] : Entries) {
        std::string Out;
        ASSERT_TRUE(Reader.Extract(Name, Out)) << Name;
        EXPECT_EQ(Out, Bytes) << Name;
    }
}

} // namespace

TEST(ZipReader, ReadsWhatPythonWritesInEveryForm) {
    TempDir Dir;
    int Code = -1;
    const std::string Output = zippeers::RunPython(Dir, PythonArchives, Dir.Path().string(), &Code);
    // A failed assert in the script gives a non-zero code, and RunPython joins the error stream to
    // the output, so the traceback appears in the message.
    ASSERT_EQ(Code, 0) << Output;
    for (const char* Name :
         {"stored.zip", "deflated.zip", "descriptors.zip", "zip64.zip", "stub.zip"}) {
        SCOPED_TRACE(Name);
        ExpectEntries(ReadFile(Dir.File(Name)), PythonEntries());
    }
}

TEST(ZipReader, ReadsWhatZipWritesFromAPipeAndWithZip64) {
    if (!HaveProgram("zip"))
        GTEST_SKIP() << "zip is not installed";
    TempDir Dir;
    const std::string Text = Repeat("streamed through a pipe, so sizes follow the data\n", 300);
    WriteFile(Dir.File("a.txt"), Text);
    int Code = -1;
    // Reading from standard input, zip does not know the size when it writes the local header; -fz
    // forces ZIP64 fields on an entry that is far too small to need them.
    RunCommand("cd " + Dir.Path().string() +
                   " && zip -q piped.zip - < a.txt && zip -q -fz forced.zip a.txt",
               &Code);
    ASSERT_EQ(Code, 0);
    // An entry taken from standard input is named "-" by zip.
    ExpectEntries(ReadFile(Dir.File("piped.zip")), {{"-", Text}});
    ExpectEntries(ReadFile(Dir.File("forced.zip")), {{"a.txt", Text}});
}

TEST(ZipReader, ReadsAnOpenpyxlWorkbookLikePython) {
    TempDir Dir;
    const char* Script = R"(
import os, sys, zipfile, openpyxl
wb = openpyxl.Workbook()
ws = wb.active
for row in range(1, 200):
    ws.append([row, "text %d" % row, row * 1.5])
path = os.path.join(sys.argv[1], "book.xlsx")
wb.save(path)
for info in zipfile.ZipFile(path).infolist():
    print(info.filename)
    open(os.path.join(sys.argv[1], "part-" + info.filename.replace("/", "_")), "wb").write(zipfile.ZipFile(path).read(info))
)";
    int Code = -1;
    const std::string Output = zippeers::RunPython(Dir, Script, Dir.Path().string(), &Code);
    ASSERT_EQ(Code, 0) << Output;
    ZipReader Reader("book.xlsx");
    const std::string Archive = ReadFile(Dir.File("book.xlsx"));
    Reader.Open(Archive);
    // Collected one name a line, as the script prints them, so that the comparison after the loop
    // also checks the order of the directory.
    std::string Names;
    for (const ZipEntryInfo& Entry : Reader.Entries()) {
        Names += Entry.Name + "\n";
        std::string Bytes;
        ASSERT_TRUE(Reader.Extract(Entry.Name, Bytes));
        std::string FileName = Entry.Name;
        // Part files are named by the script with the same replacement, which keeps them all in
        // one flat directory.
        std::replace(FileName.begin(), FileName.end(), '/', '_');
        EXPECT_EQ(Bytes, ReadFile(Dir.File("part-" + FileName))) << Entry.Name;
    }
    EXPECT_EQ(Names, Output);
    EXPECT_TRUE(Reader.HasEntry("xl/workbook.xml"));
}

TEST(ZipReader, MissingEntryIsFalseAndLeavesTheOutputAlone) {
    ZipWriter Writer;
    Writer.AddEntry("xl/workbook.xml", "<workbook/>");
    const std::string Archive = Writer.Finish();
    ZipReader Reader;
    Reader.Open(Archive);
    // A value that no entry holds, so that clearing or overwriting Out on a failed lookup would
    // show.
    std::string Out = "untouched";
    EXPECT_FALSE(Reader.Extract("xl/styles.xml", Out));
    // Names are matched with their case: the entry exists, but in lower case.
    EXPECT_FALSE(Reader.Extract("XL/WORKBOOK.XML", Out));
    EXPECT_EQ(Out, "untouched");
    EXPECT_FALSE(Reader.HasEntry("xl/styles.xml"));
}

// Each case pairs an archive with a size limit and the whole message expected. Apart from the
// first, all start from one good archive with a single entry, so an offset from Central always
// lands in the header of sheet.xml.
TEST(ZipReader, DamagedOversizedAndUnsupportedArchivesGiveClearErrors) {
    // 26 characters 4000 times, 104000 bytes: large enough to break the limit of 1000 used below,
    // and repetitive enough to deflate well.
    const std::string Content = Repeat("<row><c><v>1</v></c></row>", 4000);
    ZipWriter Writer;
    Writer.AddEntry("sheet.xml", Content);
    const std::string Good = Writer.Finish();
    const size_t Central = zippeers::FirstCentralHeader(Good);
    const std::string Prefix = "The zip archive \"book.xlsx\" ";
    const std::string EntryPrefix = Prefix + "cannot be read: entry \"sheet.xml\" ";

    struct Case {
        const char* What;
        std::string Archive;
        uint64_t Limit;
        std::string Expected;
    };
    std::vector<Case> Cases;
    Cases.push_back({"not a zip", "just some text, not an archive at all", 1u << 30,
                     Prefix + "is not a zip archive (no end of central directory record; the file "
                              "may be cut short)"});
    // The end record is 22 bytes long without a comment. Taking 10 away leaves its signature in
    // place but the record incomplete, which must count as no record.
    Cases.push_back({"cut before its end record", Good.substr(0, Good.size() - 10), 1u << 30,
                     Prefix + "is not a zip archive (no end of central directory record; the file "
                              "may be cut short)"});
    {
        // The central directory still parses, but the data it points at is gone.
        std::string Cut = Good.substr(0, 40) + Good.substr(Central);
        // The 40 bytes kept are the local header of 30, the name of 9 and a single byte of data.
        // The directory now starts at 40, so the offset field, 16 bytes into the end record, has
        // to say so; otherwise the directory would fail before the data is looked at.
        zippeers::Put32At(Cut, Cut.size() - 22 + 16, 40);
        Cases.push_back({"data cut short", Cut, 1u << 30, EntryPrefix + "is cut short"});
    }
    {
        std::string Bad = Good;
        // The CRC field is 16 bytes into the central header. Flipping one bit leaves the data able
        // to inflate, so only the final check can object.
        zippeers::Put32At(Bad, Central + 16, zippeers::Get32At(Bad, Central + 16) ^ 1);
        Cases.push_back(
            {"bad CRC", Bad, 1u << 30, EntryPrefix + "is damaged (its CRC check fails)"});
    }
    {
        std::string Bad = Good;
        // Data starts after the 30 byte header and the 9 byte name. The low three bits of 0xFF
        // announce a last block of type 3, which deflate reserves, so inflating fails at once.
        for (size_t Offset = 30 + 9; Offset < 30 + 9 + 16; ++Offset)
            Bad[Offset] = '\xFF';
        Cases.push_back({"bad deflate data", Bad, 1u << 30,
                         EntryPrefix + "is damaged (its compressed data is invalid)"});
    }
    // The archive is intact here; the limit alone causes the error, and the message gives the
    // declared size of 104000.
    Cases.push_back({"declared size over the limit", Good, 1000,
                     EntryPrefix + "would unpack to " + std::to_string(Content.size()) +
                         " bytes, more than the limit of 1000 bytes"});
    {
        std::string Bomb = Good;
        // Field 24 of the central header is the unpacked size. It now claims 10 bytes while the
        // data gives 104000, well under the limit of 1 << 30, so the declared size itself has to
        // stop the inflating.
        zippeers::Put32At(Bomb, Central + 24, 10);
        Cases.push_back({"inflates past its declared size", Bomb, 1u << 30,
                         EntryPrefix + "unpacks to more than the 10 bytes it declares"});
    }
    {
        std::string Encrypted = Good;
        // Bit 0 of the flags, 8 bytes into the central header, marks an encrypted entry.
        zippeers::Put16At(Encrypted, Central + 8, 1);
        Cases.push_back({"encrypted", Encrypted, 1u << 30, EntryPrefix + "is encrypted"});
    }
    {
        std::string Method = Good;
        // The method field, 10 bytes in; 8 would be deflate and 0 stored.
        zippeers::Put16At(Method, Central + 10, 12);
        Cases.push_back({"other method", Method, 1u << 30,
                         EntryPrefix + "uses compression method 12, which is not supported"});
    }
    {
        std::string Offset = Good;
        // Field 42 holds the offset of the local header. The value lies far past the end of the
        // archive yet is not 0xFFFFFFFF, which would send a reader to a ZIP64 field instead.
        zippeers::Put32At(Offset, Central + 42, 0x7FFFFFF0);
        Cases.push_back({"local header out of range", Offset, 1u << 30,
                         EntryPrefix + "has no local header where the central directory says"});
    }
    {
        std::string Directory = Good;
        // The directory size is 12 bytes into the end record, just before the offset changed in
        // the cut case.
        zippeers::Put32At(Directory, Directory.size() - 22 + 12, 0x7FFFFFF0);
        Cases.push_back({"directory larger than the file", Directory, 1u << 30,
                         Prefix + "is damaged: its central directory is larger than the file"});
    }
    {
        std::string Header = Good;
        // Overwrites the signature of the first central header; the message counts entries from 1.
        zippeers::Put32At(Header, Central, 0x12345678);
        Cases.push_back(
            {"directory entry without signature", Header, 1u << 30,
             Prefix + "is damaged: entry 1 of its central directory is not a file header"});
    }
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.What);
        ZipReaderOptions Options;
        Options.MaxEntrySize = Item.Limit;
        ZipReader Reader("book.xlsx", Options);
        // Open and Extract share one try block because the cases fail at different stages: a
        // broken directory while opening, a broken entry while extracting. Reaching ADD_FAILURE
        // means that neither threw.
        try {
            Reader.Open(Item.Archive);
            std::string Out;
            Reader.Extract("sheet.xml", Out);
            ADD_FAILURE() << "no error";
        } catch (const EZipError& Error) {
            EXPECT_EQ(std::string(Error.what()), Item.Expected);
        }
        // Piece by piece, the same error by the end of the data.
        try {
            ZipReader Again("book.xlsx", Options);
            Again.Open(Item.Archive);
            // FindEntry can be dereferenced because no case changes the entry's name, and an
            // archive whose directory is unusable has already thrown in Open.
            ZipEntryStream Stream(Again, *Again.FindEntry("sheet.xml"));
            char Buffer[777];
            // Reads on to the end, since a wrong CRC can be known only after the last byte.
            while (Stream.Read(Buffer, sizeof Buffer) > 0) {
            }
            ADD_FAILURE() << "no error piece by piece";
        } catch (const EZipError& Error) {
            EXPECT_EQ(std::string(Error.what()), Item.Expected);
        }
    }
}

TEST(ZipReader, EntriesReadPieceByPieceEqualTheWholeEntry) {
    const std::string Content = Repeat("<row><c><v>12345</v></c></row>", 20000);
    ZipWriter Writer;
    Writer.AddEntry("sheet.xml", Content);
    Writer.AddEntry("empty", "");
    const std::string Archive = Writer.Finish();
    ZipReader Reader;
    Reader.Open(Archive);
    // From single bytes up to 1 MiB, which is more than the whole entry of 30 * 20000 = 600000
    // bytes, so one buffer can hold everything.
    for (size_t Size : {size_t(1), size_t(7), size_t(4096), size_t(1) << 20}) {
        SCOPED_TRACE(Size);
        ZipEntryStream Stream(Reader, *Reader.FindEntry("sheet.xml"));
        std::string Buffer(Size, '\0'), Out;
        // Read returns the number of bytes it delivered, and 0 ends the loop; only that many are
        // appended, as the rest of Buffer is left from earlier rounds.
        while (const size_t Got = Stream.Read(Buffer.data(), Size))
            Out.append(Buffer, 0, Got);
        EXPECT_EQ(Out, Content);
        // A further read after the end must give 0 again and not throw.
        EXPECT_EQ(Stream.Read(Buffer.data(), Size), 0u);
    }
    ZipEntryStream Empty(Reader, *Reader.FindEntry("empty"));
    char Byte;
    // An empty entry is at its end from the first read.
    EXPECT_EQ(Empty.Read(&Byte, 1), 0u);
    // Python's stored entries read the same way.
    TempDir Dir;
    int Code = -1;
    const std::string Output = zippeers::RunPython(Dir, PythonArchives, Dir.Path().string(), &Code);
    ASSERT_EQ(Code, 0) << Output;
    const std::string StoredArchive = ReadFile(Dir.File("stored.zip"));
    ZipReader Stored;
    Stored.Open(StoredArchive);
    for (const auto& [Name, Bytes] : PythonEntries()) {
        ZipEntryStream Stream(Stored, *Stored.FindEntry(Name));
        std::string Out(Bytes.size() + 10, '\0');
        size_t Total = 0;
        while (const size_t Got = Stream.Read(Out.data() + Total, 333))
            Total += Got;
        EXPECT_EQ(Out.substr(0, Total), Bytes);
    }
}

TEST(ZipReader, EveryTruncationOfAnArchiveFailsCleanly) {
    ZipWriter Writer;
    Writer.AddEntry("a.xml", Repeat("<a/>", 300));
    Writer.AddEntry("b.xml", "short");
    const std::string Good = Writer.Finish();
    // Takes each prefix from nothing up to one byte short. EZipError is the only exception caught,
    // so one of another type, such as a standard library range error, would fail the test.
    for (size_t Length = 0; Length < Good.size(); ++Length) {
        ZipReader Reader;
        try {
            Reader.Open(std::string_view(Good).substr(0, Length));
            std::string Out;
            for (const char* Name : {"a.xml", "b.xml"})
                Reader.Extract(Name, Out);
        } catch (const EZipError&) {
        }
    }
}
