// Guards the XLSX reader against packages that unpack to far more than any sheet can hold: rows
// and cells beyond the format's limits and shared texts beyond the memory ceiling end the read
// with a message that names the file and why, in a child process limited to 512 MB of address
// space. The packages are made in the test: a few MB that unpack to nearly 2 GB.
#include "spreadsheet/model/SpreadsheetTypes.h"
#include "spreadsheet/model/Workbook.h"
#include "support/UConf.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <optional>
#include <vector>

namespace {

using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature, while GCC defines the macro tested above. The
// call sits in a nested #if because a compiler lacking __has_feature could not parse it in the
// outer condition.
constexpr bool UnderAddressSanitizer = true;
#else
constexpr bool UnderAddressSanitizer = false;
#endif
#else
constexpr bool UnderAddressSanitizer = false;
#endif

// Appends the low 16 bits with the low byte first, as ZIP fields require; higher bits are dropped,
// so callers must pass values below 65536.
void Put16(std::string& S, uint32_t V) {
    S += static_cast<char>(V & 0xFF);
    S += static_cast<char>((V >> 8) & 0xFF);
}
// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04, the "PK" mark of a local
// header.
void Put32(std::string& S, uint32_t V) {
    Put16(S, V & 0xFFFF);
    Put16(S, V >> 16);
}

/// One entry of a hand-made package: its unpacked size and CRC, and the bytes as stored.
struct TXlsxooxmlLimitsEntry {
    std::string Name;
    // The ZIP method number: 0 for bytes stored as they are, 8 for deflate.
    uint32_t Method = 0;
    uint32_t Crc = 0;
    // Size counts the unpacked bytes; the packed size is taken from Data when the archive is
    // written.
    uint32_t Size = 0;
    std::string Data;
};

TXlsxooxmlLimitsEntry Stored(const std::string& Name, const std::string& Text) {
    return {Name, 0,
            static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(Text.data()),
                                        static_cast<uInt>(Text.size()))),
            static_cast<uint32_t>(Text.size()), Text};
}

/// Head, then Body repeated until about Target bytes, then Tail, deflated: Body is deflated once
/// and flushed fully, so its bytes can be repeated as they are.
TXlsxooxmlLimitsEntry Bomb(const std::string& Name, const std::string& Head,
                           const std::string& Body, const std::string& Tail, uint64_t Target) {
    // A body block of about 1 MB, made of whole bodies.
    std::string Block;
    // Stops at the first whole body at or past 1 MiB. The 17 bytes of "<si><t>a</t></si>" are
    // repeated 61681 times, which makes 1048577 bytes.
    while (Block.size() < (1u << 20))
        Block += Body;
    // The division rounds down, so the result never exceeds Target. Target must be larger than
    // Head and Tail together, since the subtraction is unsigned.
    const uint64_t Repeats = (Target - Head.size() - Tail.size()) / Block.size();
    z_stream Z{};
    // The window value -15 asks for raw deflate data without the zlib header and checksum, which
    // is what a ZIP entry holds.
    EXPECT_EQ(deflateInit2(&Z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // Each call must consume its whole input at once, so the buffer is the bound plus spare room
    // for the flush marker, and the unused end is cut off. All calls share one stream state and
    // must run in the order of the data.
    auto Deflate = [&](const std::string& In, int Flush) {
        std::string Out(deflateBound(&Z, static_cast<uLong>(In.size())) + 64, '\0');
        Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
        Z.avail_in = static_cast<uInt>(In.size());
        Z.next_out = reinterpret_cast<Bytef*>(Out.data());
        Z.avail_out = static_cast<uInt>(Out.size());
        EXPECT_NE(deflate(&Z, Flush), Z_STREAM_ERROR);
        Out.resize(Out.size() - Z.avail_out);
        return Out;
    };
    // A full flush ends on a byte boundary and makes the compressor forget earlier data. The block
    // therefore refers back neither to the head nor to a previous copy and can be pasted any
    // number of times. Only the tail is finished, because the end mark may occur just once.
    const std::string HeadZ = Deflate(Head, Z_FULL_FLUSH);
    const std::string BlockZ = Deflate(Block, Z_FULL_FLUSH);
    const std::string TailZ = Deflate(Tail, Z_FINISH);
    deflateEnd(&Z);
    TXlsxooxmlLimitsEntry E;
    E.Name = Name;
    E.Method = 8;
    auto Crc = [](uLong Start, const std::string& S) {
        return crc32(Start, reinterpret_cast<const Bytef*>(S.data()), static_cast<uInt>(S.size()));
    };
    // The checksum must cover the unpacked data. Combining the block's CRC once per repeat gives
    // the same value as running over nearly 2 GB.
    const uLong BlockCrc = Crc(0, Block);
    uLong All = Crc(0, Head);
    for (uint64_t I = 0; I < Repeats; ++I)
        All = crc32_combine(All, BlockCrc, static_cast<z_off_t>(Block.size()));
    All = crc32_combine(All, Crc(0, Tail), static_cast<z_off_t>(Tail.size()));
    E.Crc = static_cast<uint32_t>(All);
    const uint64_t Size = Head.size() + Repeats * Block.size() + Tail.size();
    // Keeps the size within the 32-bit fields of the plain ZIP format, even for code that holds it
    // in a signed integer.
    EXPECT_LT(Size, uint64_t(1) << 31);
    E.Size = static_cast<uint32_t>(Size);
    E.Data = HeadZ;
    E.Data.reserve(HeadZ.size() + Repeats * BlockZ.size() + TailZ.size());
    for (uint64_t I = 0; I < Repeats; ++I)
        E.Data += BlockZ;
    E.Data += TailZ;
    return E;
}

// Writes each entry's local header and data while collecting the central directory alongside, then
// appends the directory and the end record. Sizes and checksums are known beforehand, so the
// headers carry them and no flags are needed.
std::string Zip(const std::vector<TXlsxooxmlLimitsEntry>& Entries) {
    std::string Out, Central;
    for (const TXlsxooxmlLimitsEntry& E : Entries) {
        // Taken before the header is appended, because the directory must point at the start of
        // the local header.
        const auto Offset = static_cast<uint32_t>(Out.size());
        Put32(Out, 0x04034b50);
        Put16(Out, 20);
        Put16(Out, 0);
        Put16(Out, E.Method);
        Put32(Out, 0);
        Put32(Out, E.Crc);
        Put32(Out, static_cast<uint32_t>(E.Data.size()));
        Put32(Out, E.Size);
        Put16(Out, static_cast<uint32_t>(E.Name.size()));
        Put16(Out, 0);
        Out += E.Name;
        Out += E.Data;
        Put32(Central, 0x02014b50);
        Put16(Central, 20);
        Put16(Central, 20);
        Put16(Central, 0);
        Put16(Central, E.Method);
        Put32(Central, 0);
        Put32(Central, E.Crc);
        Put32(Central, static_cast<uint32_t>(E.Data.size()));
        Put32(Central, E.Size);
        Put16(Central, static_cast<uint32_t>(E.Name.size()));
        Put32(Central, 0); // extra and comment lengths
        Put32(Central, 0); // disk, internal attributes
        Put32(Central, 0); // external attributes
        Put32(Central, Offset);
        Central += E.Name;
    }
    // Must be read before the directory is appended; the end record stores it as the directory's
    // start.
    const auto CentralAt = static_cast<uint32_t>(Out.size());
    Out += Central;
    Put32(Out, 0x06054b50);
    Put32(Out, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same
    // here.
    Put16(Out, static_cast<uint32_t>(Entries.size()));
    Put16(Out, static_cast<uint32_t>(Entries.size()));
    Put32(Out, static_cast<uint32_t>(Central.size()));
    Put32(Out, CentralAt);
    Put16(Out, 0);
    return Out;
}

const char* const XlsxooxmlLimitsMainNs =
    "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

/// A workbook of one sheet "Big" whose sheet part (and shared texts, when given) are the entries.
std::string Workbook(TXlsxooxmlLimitsEntry Sheet,
                     std::optional<TXlsxooxmlLimitsEntry> Shared = std::nullopt) {
    // The package has neither relationships nor content types, so the reader has to find the sheet
    // and the shared texts by their usual paths.
    std::vector<TXlsxooxmlLimitsEntry> Entries = {
        Stored("xl/workbook.xml", std::string("<workbook ") + XlsxooxmlLimitsMainNs +
                                      "><sheets><sheet name=\"Big\" sheetId=\"1\"/></sheets>"
                                      "</workbook>"),
        std::move(Sheet)};
    if (Shared)
        Entries.push_back(std::move(*Shared));
    return Zip(Entries);
}

// Leaves worksheet and sheetData open; the caller's tail has to close both.
std::string SheetHead() {
    return std::string("<?xml version=\"1.0\"?><worksheet ") + XlsxooxmlLimitsMainNs +
           "><sheetData>";
}

// 1900 MiB is 1992294400 bytes, just under the 2147483648 that Bomb checks against.
constexpr uint64_t TwoGB = 1900ull << 20;

/// Reads the file in a child limited to 512 MB of address space. The child's verdict: "read" when
/// the read succeeded, else the error's text; "crashed ..." when the child died.
std::string ReadInLimitedChild(const std::string& File) {
    int Pipe[2];
    EXPECT_EQ(pipe(Pipe), 0);
    // The limit has to apply to a process of its own, since lowering it here would also bind the
    // remaining tests.
    const pid_t Child = fork();
    if (Child == 0) {
        close(Pipe[0]);
        // Soft and hard limit are both 512 MiB and are set before the workbook exists, so the
        // whole read falls under them.
        rlimit Limit{512ull << 20, 512ull << 20};
        setrlimit(RLIMIT_AS, &Limit);
        std::string Verdict;
        try {
            TsWorkbook Book;
            Book.ReadFromFile(File);
            Verdict = "read";
        } catch (const std::exception& E) {
            Verdict = E.what();
        } catch (...) {
            Verdict = "unknown exception";
        }
        (void)!write(Pipe[1], Verdict.data(), Verdict.size());
        // Leaves without running the test framework's exit handlers or flushing output buffers
        // copied from the parent.
        _exit(0);
    }
    // The parent's copy of the write end must be closed, or the loop below would never see the end
    // of the pipe.
    close(Pipe[1]);
    std::string Verdict;
    char Buf[4096];
    // Reads to the end before waiting for the child, so a long verdict cannot fill the pipe and
    // leave both processes waiting for each other.
    for (ssize_t N; (N = read(Pipe[0], Buf, sizeof Buf)) > 0;)
        Verdict.append(Buf, static_cast<size_t>(N));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    // The child exits with 0 even after an exception, so a signal or another code means that it
    // died before finishing.
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return "crashed (status " + std::to_string(Status) + "): " + Verdict;
    return Verdict;
}

TEST(XlsxReaderLimits, BombsEndWithAClearErrorInBoundedMemory) {
    if (UnderAddressSanitizer)
        GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
    // One row with exactly the 16384 cells a sheet allows. It serves as the repeated body for full
    // rows; the too-wide case cuts off its last six characters, "</row>", and adds one more cell.
    const std::string Cells16k = [] {
        std::string Row = "<row>";
        for (int I = 0; I < 16384; ++I)
            Row += "<c><v>1</v></c>";
        return Row + "</row>";
    }();
    // Each text in Expected must occur somewhere in the verdict. With the default ceiling of 4096
    // MB, the child's 512 MB can run out first, so the full-rows case asks only for the word
    // "memory". The case of rows numbered past the end starts at r="1048576", so the very next
    // unnumbered row is already one too many.
    struct Case {
        const char* What;
        std::string Bytes;
        const char* CeilingMB; // the setting in conf.ini, nullptr for none
        std::vector<const char*> Expected;
    } Cases[] = {
        {"rows without their number",
         Workbook(Bomb("xl/worksheets/sheet1.xml", SheetHead(), "<row><c><v>1</v></c></row>",
                       "</sheetData></worksheet>", TwoGB)),
         nullptr,
         {"big.xlsx", "sheet \"Big\" has more than the 1048576 rows a sheet can have"}},
        {"rows numbered past the last row",
         Workbook(Bomb("xl/worksheets/sheet1.xml", SheetHead() + "<row r=\"1048576\"/>",
                       "<row><c><v>1</v></c></row>", "</sheetData></worksheet>", TwoGB)),
         nullptr,
         {"big.xlsx", "more than the 1048576 rows"}},
        {"a row wider than a sheet",
         Workbook(Stored("xl/worksheets/sheet1.xml",
                         SheetHead() + Cells16k.substr(0, Cells16k.size() - 6) +
                             "<c><v>2</v></c></row></sheetData></worksheet>")),
         nullptr,
         {"big.xlsx", "sheet \"Big\", row 1 holds more than the 16384 cells a row can have"}},
        {"full rows past the memory ceiling",
         Workbook(Bomb("xl/worksheets/sheet1.xml", SheetHead(), Cells16k,
                       "</sheetData></worksheet>", TwoGB)),
         "64",
         {"big.xlsx", "ceiling of 64 MB (setting SpreadsheetMemoryLimitMB in conf.ini)",
          "sheet \"Big\", row "}},
        {"full rows with the default ceiling",
         Workbook(Bomb("xl/worksheets/sheet1.xml", SheetHead(), Cells16k,
                       "</sheetData></worksheet>", TwoGB)),
         nullptr,
         {"big.xlsx", "memory"}},
        {"shared texts past the ceiling",
         Workbook(Stored("xl/worksheets/sheet1.xml",
                         SheetHead() + "<row><c t=\"s\"><v>0</v></c></row></sheetData>"
                                       "</worksheet>"),
                  Bomb("xl/sharedStrings.xml", std::string("<sst ") + XlsxooxmlLimitsMainNs + ">",
                       "<si><t>a</t></si>", "</sst>", TwoGB)),
         nullptr,
         {"big.xlsx", "xl/sharedStrings.xml", "ceiling of 4096 MB"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // Confirms that the package itself stays small, so that the memory in question comes from
        // unpacking and not from the file.
        EXPECT_LT(C.Bytes.size(), size_t(8) << 20);
        TempDir Dir;
        ScopedUserHome Home;
        // Has to be written before the child is forked, because the child reads the setting during
        // its read.
        if (C.CeilingMB)
            WriteConf("SpreadsheetMemoryLimitMB", C.CeilingMB);
        const std::string File = Dir.File("big.xlsx");
        WriteFile(File, C.Bytes);
        const std::string Verdict = ReadInLimitedChild(File);
        for (const char* Part : C.Expected)
            EXPECT_NE(Verdict.find(Part), std::string::npos) << Verdict;
    }
}

TEST(XlsxReaderLimits, TheCeilingSettingFallsBackOnASoundDefault) {
    ScopedUserHome Home;
    // A whole number from 16 upwards is taken, as 16 and 300 show. Empty text, 15, zero, a
    // negative number, an exponent, trailing letters and a number far too large all give the
    // default of 4096.
    struct Case {
        const char* Text;
        uint64_t MB;
    } Cases[] = {{"", 4096},    {"300", 300},  {"16", 16},
                 {"15", 4096},  {"0", 4096},   {"-5", 4096},
                 {"1e3", 4096}, {"12x", 4096}, {"99999999999999", 4096}};
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Text);
        WriteConf("SpreadsheetMemoryLimitMB", C.Text);
        // The setting is in megabytes and the function returns bytes, so 300 becomes 314572800.
        EXPECT_EQ(SpreadsheetMemoryLimit(), C.MB << 20);
    }
}

} // namespace
