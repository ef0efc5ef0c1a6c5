// Guards the BIFF8 reader on hand-made workbook streams for the records' edge cases: shared
// strings over CONTINUE records, numbers, dates in both date systems, lying counts and damaged
// streams. The files of the peers are compared with python3-xlrd in xlsPeerFiles_test.cpp.
#include "spreadsheet/xls/Biff8Reader.h"

#include "platform/base/ByteStream.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/OleTestFiles.h"
#include "tests/spreadsheet/XlsTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using testsupport::TempDir;

// An 8-bit unicode string with a 16-bit count.
std::string Str16(const std::string& AText) {
    // The count is the number of bytes and the zero byte after it marks 8-bit characters, so this
    // helper suits ASCII text. The cast keeps 16 bits: a text of 65536 bytes or more would get a
    // count that no longer matches what follows.
    return Word(static_cast<uint16_t>(AText.size())) + std::string(1, '\0') + AText;
}

// The second word, 0x0005, is the type of the workbook globals. Sheet() opens its sub-streams with
// this same record, so the sheets in these tests also carry 0x0005 and not the worksheet type
// 0x0010, and the tests count on the reader accepting that.
std::string Bof() {
    return Rec(0x0809, Word(0x0600) + Word(0x0005) + std::string(12, '\0'));
}

// The minimal globals of a one-sheet workbook: the extra records, fonts, XF 0..15 default plus
// ACellXFs, the sheet, EOF.
std::string Globals(const std::string& AExtra, const std::vector<std::string>& ACellXFs = {}) {
    // The extra records go in right after BOF, ahead of the fonts, the XFs and the BOUNDSHEET
    // record. A test that hands in an SST therefore has a FONT record behind it, and one that
    // hands in sheets puts them before "Sheet1".
    std::string G = Bof() + AExtra;
    // File font indexes skip 4, so these five records have the indexes 0, 1, 2, 3 and 5.
    // FormatsFontsAndXFFields depends on that: its XF with font 5 must find the last of them, and
    // the one with font 4 must find none.
    for (int I = 0; I < 5; ++I)
        G += Rec(0x0031, Word(200) + Word(0) + Word(0x7FFF) + Word(400) + Word(0) +
                             std::string(4, '\0') + std::string(1, '\5') + std::string(1, '\0') +
                             "Arial");
    // An XF body is 20 bytes: font, number format and type words, then 14 bytes of alignment,
    // border and fill, left at zero here.
    const std::string DefaultXF = Word(0) + Word(0) + Word(0xFFF5) + std::string(14, '\0');
    // Sixteen records fill the indexes 0 to 15, so the first entry of ACellXFs becomes XF 16.
    // Cells without a format of their own use 15. Changing this count would shift the XF numbers
    // used in the tests.
    for (int I = 0; I < 16; ++I)
        G += Rec(0x00E0, DefaultXF);
    for (const std::string& XF : ACellXFs)
        G += Rec(0x00E0, XF);
    // The stream offset of the sheet is left at 0, so sheet sub-streams have to follow the globals
    // in the order of their BOUNDSHEET records. After the offset come visibility, sheet type, name
    // length 6 and the 8-bit flag.
    G += Rec(0x0085, DWord(0) + std::string(1, '\0') + std::string(1, '\0') + std::string(1, '\6') +
                         std::string(1, '\0') + "Sheet1");
    G += Rec(0x000A, "");
    return G;
}

std::string Sheet(const std::string& ARecords) {
    return Bof() + ARecords + Rec(0x000A, "");
}

// Reads a workbook stream with the BIFF8 reader.
void ReadStream(TsWorkbook& ABook, const std::string& AStream) {
    // Works on the bare workbook stream, without the compound file around it, so a test can hand
    // in bytes that are damaged at record level.
    TsSpreadBIFF8Reader Reader(&ABook);
    Reader.InternalReadFromStream(AStream);
}

// A compound file holding the stream as "Workbook".
std::string Compound(const std::string& AStream) {
    // For the tests that go through a file on disk, where the reader has to find the stream inside
    // its container first.
    MemoryStream Source(AStream), Out;
    TOLEStorage().WriteCompoundStream(Out, Source, "Workbook");
    return Out.Bytes();
}

} // namespace

// --- Records -------------------------------------------------------------------------------

TEST(BIFF8Reader, SharedStringsSplitOverContinueRecordsReadWhole) {
    // String 1 ends exactly at the end of the SST record, string 2 starts a CONTINUE record;
    // string 3 is split inside: 8-bit part in one record, 16-bit rest in the next.
    std::string Sst = DWord(3) + DWord(3) + Str16("abc");
    // "de" starts at the record boundary, so its own header comes first with no additional option
    // byte. The third string announces 6 characters but stores 3 of them here, as 8-bit text.
    std::string Cont1 = Str16("de") + Word(6) + std::string(1, '\0') + "xyz";
    // A CONTINUE that resumes in the middle of a string begins with a fresh option byte. Here it
    // is 1, so the remaining 3 characters take two bytes each; 3 + 3 makes up the announced 6. A
    // reader that kept the old width would take the option byte and half characters for text.
    std::string Cont2 = std::string(1, '\1') + Word(0x0416) + Word(0x0416) + Word(0x0416);
    std::string Cells;
    // LABELSST cells: row I, column 0, default XF 15, and the index into the shared table, so that
    // row number and string number agree in the checks below.
    for (uint32_t I = 0; I < 3; ++I)
        Cells += Rec(0x00FD, Word(static_cast<uint16_t>(I)) + Word(0) + Word(15) + DWord(I));
    TsWorkbook Book;
    ReadStream(Book,
               Globals(Rec(0x00FC, Sst) + Rec(0x003C, Cont1) + Rec(0x003C, Cont2)) + Sheet(Cells));
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    EXPECT_EQ(S->FindCell(0, 0)->UTF8StringValue, "abc");
    EXPECT_EQ(S->FindCell(1, 0)->UTF8StringValue, "de");
    EXPECT_EQ(S->FindCell(2, 0)->UTF8StringValue, "xyz\u0416\u0416\u0416");
}

// The table announces two strings and holds one, and the next record is a CODEPAGE (0x0042), not a
// CONTINUE (0x003C). The reader has to stop there; reading on would take the bytes of a foreign
// record for a string.
TEST(BIFF8Reader, SharedStringsThatGoOnInAnotherRecordFail) {
    std::string Sst = DWord(2) + DWord(2) + Str16("abc");
    TsWorkbook Book;
    EXPECT_EQ(
        ErrorOf([&] { ReadStream(Book, Globals(Rec(0x00FC, Sst) + Rec(0x0042, Word(1252)))); }),
        "[TsSpreadBIFF8Reader.ReadSST] Expected CONTINUE record not found.");
}

// The count claims 4,294,967,295 strings where the record holds a single one. The check accepts
// whatever error text comes, since what matters is that the count alone does not decide how much
// is read.
TEST(BIFF8Reader, HugeSharedStringCountEndsWithAnErrorNotAnAllocation) {
    std::string Sst = DWord(0xFFFFFFFF) + DWord(0xFFFFFFFF) + Str16("a");
    TsWorkbook Book;
    const std::string Error = ErrorOf([&] { ReadStream(Book, Globals(Rec(0x00FC, Sst))); });
    EXPECT_NE(Error, "");
}

// Index 3 is one past the end of a table of three, the first value that must be refused. The
// message gives the valid range as 0 to count - 1.
TEST(BIFF8Reader, SharedStringIndexOutsideTheTableFails) {
    std::string Sst = DWord(3) + DWord(3) + Str16("a") + Str16("b") + Str16("c");
    TsWorkbook Book;
    EXPECT_EQ(ErrorOf([&] {
                  ReadStream(Book, Globals(Rec(0x00FC, Sst)) +
                                       Sheet(Rec(0x00FD, Word(0) + Word(0) + Word(15) + DWord(3))));
              }),
              "Index 3 in SST out of range (0-2).");
    // Without an SST record the table is empty, so the upper bound in the message is 0 - 1 = -1.
    // That is why two hyphens stand in a row: one separates the bounds, the other is the sign.
    TsWorkbook Book2;
    EXPECT_EQ(ErrorOf([&] {
                  ReadStream(Book2, Globals("") + Sheet(Rec(0x00FD, Word(0) + Word(0) + Word(15) +
                                                                        DWord(0))));
              }),
              "Index 0 in SST out of range (0--1).");
}

TEST(BIFF8Reader, NumbersRKBooleansErrorsAndDatesInBothDateSystems) {
    // XF 16 uses the built-in date format 14.
    const std::string DateXF = Word(0) + Word(14) + Word(0x0001) + std::string(14, '\0');
    // In an RK value bit 0 means "divide by 100", bit 1 means "integer", and the number sits in
    // the bits above. So 7 is 1 / 100 = 0.01, 6 is 1, 3 is 0 / 100 = 0, and 0xFFFFFFF2, which is
    // -14 as a signed value, shifts down to -4. The MULRK record (0x00BD) holds three XF and RK
    // pairs between its first column and its last column, 2. In BOOLERR (0x0205) the byte after
    // the value tells a boolean (0) from an error code (1).
    std::string Cells =
        Rec(0x0203, Word(0) + Word(0) + Word(15) + Double(2.5)) +
        Rec(0x027E, Word(0) + Word(1) + Word(15) + DWord(7)) +
        Rec(0x00BD, Word(1) + Word(0) + Word(15) + DWord(6) + Word(15) + DWord(0xFFFFFFF2u) +
                        Word(15) + DWord(3) + Word(2)) +
        Rec(0x0205, Word(2) + Word(0) + Word(15) + std::string(1, '\1') + std::string(1, '\0')) +
        Rec(0x0205, Word(2) + Word(1) + Word(15) + std::string(1, '\x07') + std::string(1, '\1')) +
        Rec(0x0203, Word(3) + Word(0) + Word(16) + Double(45000));
    // The same cells are read under both values of the DATEMODE record. Plain numbers must come
    // out alike; the date cell alone may depend on the mode.
    for (uint16_t Mode : {0, 1}) {
        TsWorkbook Book;
        ReadStream(Book, Globals(Rec(0x0022, Word(Mode)), {DateXF}) + Sheet(Cells));
        TsWorksheet* S = Book.GetWorksheetByIndex(0);
        EXPECT_EQ(S->FindCell(0, 0)->NumberValue, 2.5);
        EXPECT_EQ(S->FindCell(0, 1)->NumberValue, 0.01);
        EXPECT_EQ(S->FindCell(1, 0)->NumberValue, 1);
        EXPECT_EQ(S->FindCell(1, 1)->NumberValue, -4);
        EXPECT_EQ(S->FindCell(1, 2)->NumberValue, 0);
        // The last word of MULRK is the last column index, not the start of a fourth pair, so no
        // cell may appear behind column 2.
        EXPECT_EQ(S->FindCell(1, 3), nullptr);
        EXPECT_EQ(S->FindCell(2, 0)->ContentType, ckBool);
        EXPECT_TRUE(S->FindCell(2, 0)->BoolValue);
        EXPECT_EQ(S->FindCell(2, 1)->ContentType, ckError);
        EXPECT_EQ(S->FindCell(2, 1)->ErrorValue, errDivideByZero);
        const TCell* Date = S->FindCell(3, 0);
        ASSERT_EQ(Date->ContentType, ckDateTime);
        // Serials of the 1904 system count from a day 1462 days later than those of the 1900
        // system. The model keeps one scale for both, so serial 45000 stays 45000 in mode 0 and
        // becomes 46462 in mode 1.
        EXPECT_EQ(Date->DateTimeValue, Mode == 0 ? 45000 : 45000 + 1462);
    }
}

// The format knows modes 0 and 1. Guessing at another value could move the dates by 1462 days
// without notice, so the reader has to refuse it.
TEST(BIFF8Reader, UnknownDateModeFails) {
    TsWorkbook Book;
    EXPECT_EQ(ErrorOf([&] { ReadStream(Book, Globals(Rec(0x0022, Word(2)))); }),
              "Error reading file. Got unknown date mode number 2.");
}

// With no bytes at all there is not even a BOF record to look at. This must be an error and not an
// empty workbook.
TEST(BIFF8Reader, EmptyWorkbookStreamFails) {
    TsWorkbook Book;
    EXPECT_EQ(ErrorOf([&] { ReadStream(Book, ""); }),
              "[TsSpreadBIFFReader.InternalReadFromStream] Reading of OLE document failed");
}

TEST(BIFF8Reader, LyingCountsReadOnlyWhatTheRecordHolds) {
    // MERGEDCELLS, SELECTION and PALETTE claim 65535 entries but hold one.
    std::string Merged = Word(0xFFFF) + Word(0) + Word(1) + Word(0) + Word(1);
    std::string Palette = Word(0xFFFF) + DWord(0x00112233);
    TsWorkbook Book;
    // The palette stands in the globals and the merge in the sheet, so one pass covers both. If
    // the reader trusted either count, it would run past the end of the record body.
    ReadStream(Book, Globals(Rec(0x0092, Palette)) + Sheet(Rec(0x00E5, Merged)));
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    EXPECT_EQ(S->MergedCells().Count(), 1u);

    // Ranges of 999,999 cells each: the second would take the sheet past a million merged cells.
    std::string Ranges = Word(3);
    // Each range spans 3906 rows and 256 columns, which is 999,936 cells. The starts lie 4000 rows
    // apart, so the ranges do not overlap and the size limit is the only reason to refuse one.
    for (uint16_t I = 0; I < 3; ++I)
        Ranges += Word(static_cast<uint16_t>(I * 4000)) +
                  Word(static_cast<uint16_t>(I * 4000 + 3905)) + Word(0) + Word(255);
    TsWorkbook Many;
    ReadStream(Many, Globals("") + Sheet(Rec(0x00E5, Ranges)));
    // The first range fits under the limit. The second and the third would each bring the sum to
    // 1,999,872 cells, so both are dropped and each leaves its own entry in the log.
    EXPECT_EQ(Many.GetWorksheetByIndex(0)->MergedCells().Count(), 1u);
    EXPECT_EQ(Many.GetErrorLog().size(), 2u);

    // A column record may name any 16-bit column; the sheet keeps no more than its 256.
    TsWorkbook Cols;
    ReadStream(Cols, Globals("") + Sheet(Rec(0x007D, Word(0) + Word(0xFFFF) + Word(20 * 256) +
                                                         Word(15) + Word(1) + Word(0))));
    EXPECT_LE(Cols.GetWorksheetByIndex(0)->GetColCount(), 256u);
}

TEST(BIFF8Reader, TruncatedRecordEndsWithAClearError) {
    std::string Stream = Globals("") + Sheet(Rec(0x0203, Word(0) + Word(0) + Word(15) + Double(1)));
    // The stream ends with a 4-byte EOF record. Cutting 10 bytes removes it and the last 6 bytes
    // of the NUMBER record, whose header still announces 14 bytes while 8 are left.
    Stream.resize(Stream.size() - 10);
    TsWorkbook Book;
    EXPECT_NE(ErrorOf([&] { ReadStream(Book, Stream); }).find("ends inside a record"),
              std::string::npos);
}

// The extension .dat says nothing about the format and none is passed in, so the reader has to be
// chosen by the content. FormatID then shows which one was taken.
TEST(BIFF8Reader, RegisteredReaderReadsACompoundFileByContent) {
    TempDir Dir;
    const std::string Name = Dir.File("book.dat");
    {
        // The inner block closes the file before it is read; without it the tail of the data could
        // still sit in the buffer of the stream.
        std::ofstream Out(Name, std::ios::binary);
        Out << Compound(Globals("") +
                        Sheet(Rec(0x0203, Word(4) + Word(2) + Word(15) + Double(7.25))));
    }
    TsWorkbook Book;
    Book.ReadFromFile(Name);
    EXPECT_EQ(Book.FormatID, sfidBIFF8);
    EXPECT_EQ(Book.GetWorksheetByIndex(0)->Name(), "Sheet1");
    EXPECT_EQ(Book.GetWorksheetByIndex(0)->FindCell(4, 2)->NumberValue, 7.25);
}

TEST(BIFF8Reader, DamagedFilesEndWithAClearError) {
    // A workbook stream of more than 8 KB, so it lies in regular sectors 2 onwards.
    std::string Cells;
    // A NUMBER record takes 18 bytes with its header, so 400 of them make 7200. That is above the
    // 4096-byte limit of the mini stream, which gives the stream a chain in the FAT for the cases
    // below to damage.
    for (uint16_t R = 0; R < 400; ++R)
        Cells += Rec(0x0203, Word(R) + Word(0) + Word(15) + Double(R));
    const std::string Good = oletest::CompoundFile(Globals("") + Sheet(Cells));
    // Makes sure the file is long enough for the cases: the cut at sector 6 must lose data and FAT
    // entry 9 must belong to a used sector. A shorter file would make those cases meaningless.
    ASSERT_GT(Good.size(), oletest::Sector(12));
    // Takes the file by value, so Good stays intact and each case starts from an undamaged copy.
    const auto Patched = [](std::string File, size_t Offset, uint32_t Value) {
        oletest::Put32(File, Offset, Value);
        return File;
    };
    struct Case {
        const char* What;
        std::string File;
        std::string Expected;
    };
    // FAT entry 9 set to 4 sends the chain back to a sector already read, and entry 1 set to 1
    // makes a sector its own successor. In a directory entry, offset 68 is the left sibling, 116
    // the first sector and 120 the stream size. The sibling case also overwrites the first two
    // letters of the name with "BB": the lookup of "Workbook" cannot match, and the entry names
    // itself as its sibling, so a search that follows the link has to notice the loop.
    const std::vector<Case> Cases = {
        {"truncated", Good.substr(0, oletest::Sector(6)), "Damaged stream"},
        {"FAT loop", Patched(Good, oletest::FatValue(9), 4), "Damaged stream"},
        {"directory loop", Patched(Good, oletest::FatValue(1), 1), "Damaged stream"},
        {"sibling loop",
         Patched(Patched(Good, oletest::DirEntry(1) + 68, 1), oletest::DirEntry(1), 0x00420042),
         "Unable to open /Workbook"},
        {"sector index out of range", Patched(Good, oletest::DirEntry(1) + 116, 0x00FFFFFF),
         "Damaged stream"},
        {"huge stream size", Patched(Good, oletest::DirEntry(1) + 120, 0xFFFFFFF0),
         "Damaged stream"},
    };
    TempDir Dir;
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const std::string Name = Dir.File("damaged.xls");
        testsupport::WriteFile(Name, C.File);
        TsWorkbook Book;
        // With the format given, the error of this one reader comes through unchanged and can be
        // matched against the expected text.
        EXPECT_NE(ErrorOf([&] { Book.ReadFromFileWithFormat(Name, sfidBIFF8); }).find(C.Expected),
                  std::string::npos);
        // Read without a format, every reader fails and the file is named.
        EXPECT_NE(ErrorOf([&] { Book.ReadFromFile(Name); }).find("damaged.xls"), std::string::npos);
    }
}

namespace {

// Puts a zero high byte behind each character, which is right for ASCII and nothing else. The
// terminating zero is part of the result, so size() / 2 counts it as well, as the length fields in
// the hyperlink test need.
std::string Utf16Z(const std::string& AAscii) {
    std::string Out;
    for (char C : AAscii + std::string(1, '\0'))
        Out += Byte(static_cast<uint8_t>(C)) + Byte(0);
    return Out;
}

// Builds a link over the rows ARow1 to ARow2 of column 0. Sixteen filler bytes stand where the
// class id belongs. AParts must hold the pieces that AFlags announces, in file order: the moniker
// with its data first, then the text mark.
std::string Hlink(uint16_t ARow1, uint16_t ARow2, uint32_t AFlags, const std::string& AParts) {
    return Rec(0x01B8, Word(ARow1) + Word(ARow2) + Word(0) + Word(0) + std::string(16, '\x11') +
                           DWord(2) + DWord(AFlags) + AParts);
}

// The length is given because the bytes contain zeros; without it the constructor would stop at
// the first of them and the record would come out too short.
const std::string UrlMoniker("\xE0\xC9\xEA\x79\xF9\xBA\xCE\x11\x8C\x82\x00\xAA\x00\x4B\xA9\x0B",
                             16);
const std::string FileMoniker("\x03\x03\x00\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46",
                              16);

} // namespace

// Flag 0x01 announces a target, 0x02 an absolute one and 0x08 a text mark. The length units
// differ: the URL is counted in bytes, the mark in characters, both with their terminator. The
// file target has an up-level count of 0, an 8-bit path with its terminating zero, 24 more bytes
// and a zero size for the Unicode path, so the 8-bit path is the one to use.
TEST(BIFF8Reader, HyperlinksWithTargetsMarksAndTooltips) {
    const std::string Url = Utf16Z("http://example.org/");
    const std::string Mark = Utf16Z("Sheet1!A1");
    const std::string Path = "C:\\data\\book.xls";
    const std::string Sheet1 =
        Hlink(0, 1, 0x01 | 0x08,
              UrlMoniker + DWord(static_cast<uint32_t>(Url.size())) + Url +
                  DWord(static_cast<uint32_t>(Mark.size() / 2)) + Mark) +
        Hlink(2, 2, 0x08, DWord(static_cast<uint32_t>(Mark.size() / 2)) + Mark) +
        Hlink(3, 3, 0x01 | 0x02,
              FileMoniker + Word(0) + DWord(static_cast<uint32_t>(Path.size() + 1)) + Path +
                  std::string(1, '\0') + std::string(24, '\0') + DWord(0)) +
        Rec(0x0800, Word(0x0800) + Word(0) + Word(1) + Word(0) + Word(0) + Utf16Z("tip"));
    TsWorkbook Book;
    ReadStream(Book, Globals("") + Sheet(Sheet1));
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(0, 0)).Target, "http://example.org/#Sheet1!A1");
    // The tooltip record names its own range, rows 0 to 1 of column 0. Both cells of the first
    // link get the tip, while the link in row 2 stays without one.
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(0, 0)).Tooltip, "tip");
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(1, 0)).Tooltip, "tip");
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(2, 0)).Target, "#Sheet1!A1");
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(2, 0)).Tooltip, "");
    EXPECT_EQ(S->ReadHyperlink(S->FindCell(3, 0)).Target, "file:///C:/data/book.xls");

    // A link over the whole sheet would be 16 million cells: only its first cell gets it.
    const std::string Whole = Rec(0x01B8, Word(0) + Word(0xFFFF) + Word(0) + Word(0xFF) +
                                              std::string(16, '\x11') + DWord(2) + DWord(0x08) +
                                              DWord(static_cast<uint32_t>(Mark.size() / 2)) + Mark);
    TsWorkbook Big;
    ReadStream(Big, Globals("") + Sheet(Whole));
    // 65536 rows times 256 columns are the 16,777,216 cells named in the log. One link and one
    // message show that the rest was left out without failing the read.
    EXPECT_EQ(Big.GetWorksheetByIndex(0)->Hyperlinks().Count(), 1u);
    ASSERT_EQ(Big.GetErrorLog().size(), 1u);
    EXPECT_NE(Big.GetErrorLog()[0].find("16777216 cells"), std::string::npos);
}

TEST(BIFF8Reader, CommentsFromObjTxoContinueAndNote) {
    // The common part of an OBJ record: tag 0x15, 18 bytes of data with the object type and id in
    // front, then an empty end part. Type 0x19 is a cell note. The id is what a NOTE record refers
    // to later.
    const auto Obj = [](uint16_t AType, uint16_t AId) {
        return Rec(0x005D, Word(0x15) + Word(18) + Word(AType) + Word(AId) + std::string(14, '\0') +
                               Word(0) + Word(0));
    };
    // The character count lies at offset 10 of the 18-byte body and tells whether text follows in
    // CONTINUE records.
    const auto Txo = [](uint16_t AChars) {
        return Rec(0x01B6, std::string(10, '\0') + Word(AChars) + std::string(6, '\0'));
    };
    // The text reaches its cell in steps: OBJ gives the id, TXO the length, the first CONTINUE the
    // characters behind an option byte, the second the formatting runs. NOTE (0x001C) then ties a
    // row and column to that id. Object 2 announces 0 characters, so the CONTINUE behind it must
    // not be taken for its text.
    const std::string Records = Obj(0x19, 1) + Txo(5) + Rec(0x003C, Byte(0) + "hello") +
                                Rec(0x003C, std::string(16, '\0')) + Obj(0x19, 2) + Txo(0) +
                                Rec(0x003C, Byte(0) + "ignored") +
                                Rec(0x001C, Word(0) + Word(0) + Word(0) + Word(1)) +
                                Rec(0x001C, Word(1) + Word(0) + Word(0) + Word(2));
    TsWorkbook Book;
    ReadStream(Book, Globals("") + Sheet(Records));
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    EXPECT_EQ(S->ReadComment(S->FindCell(0, 0)), "hello");
    // The note in row 1 refers to object 2, which has no text, so no comment is made for it.
    EXPECT_EQ(S->Comments().Count(), 1u);
}

TEST(BIFF8Reader, BuiltInNamesGivePrintRangesAndTitles) {
    // SUPBOOK of this workbook, EXTERNSHEET entry 0 = sheet 0; Print_Area A1:C10 and
    // Print_Titles rows 1 to 2 of sheet 1.
    const auto Name = [](uint8_t ACode, const std::string& AFormula) {
        // Flag 0x0020 marks a built-in name, which is stored as a single code character: 6 for the
        // print area, 7 for the print titles. The sheet number in the last word before the four
        // zero bytes counts from 1, so 1 means sheet index 0.
        return Rec(0x0018, Word(0x0020) + Byte(0) + Byte(1) +
                               Word(static_cast<uint16_t>(AFormula.size())) + Word(0) + Word(1) +
                               std::string(4, '\0') + Byte(0) + Byte(ACode) + AFormula);
    };
    // Token 0x3B is an area on another sheet. The word behind it is an index into EXTERNSHEET, not
    // a sheet number, which is why Extra has to define entry 0.
    const auto Area3d = [](uint16_t R1, uint16_t R2, uint16_t C1, uint16_t C2) {
        return Byte(0x3B) + Word(0) + Word(R1) + Word(R2) + Word(C1) + Word(C2);
    };
    const std::string Extra = Rec(0x01AE, Word(1) + Byte(1) + Byte(4)) +
                              Rec(0x0017, Word(1) + Word(0) + Word(0) + Word(0)) +
                              Name(6, Area3d(0, 9, 0, 2)) + Name(7, Area3d(0, 1, 0, 255));
    // Globals puts Extra ahead of the BOUNDSHEET record, so the names come in before the sheet
    // they belong to. The reader has to hold on to them until the sheet exists.
    TsWorkbook Book;
    ReadStream(Book, Globals(Extra) + Sheet(""));
    const TsPageLayout& P = Book.GetWorksheetByIndex(0)->PageLayout;
    ASSERT_EQ(P.GetNumPrintRanges(), 1);
    EXPECT_EQ(P.GetPrintRange(0), (TsCellRange{0, 0, 9, 2}));
    EXPECT_TRUE(P.HasRepeatedRows());
    EXPECT_EQ(P.RepeatedRows.First, 0u);
    EXPECT_EQ(P.RepeatedRows.Last, 1u);
    // The titles area covers the columns 0 to 255, the full width of the sheet. It therefore
    // stands for whole rows, and no repeated columns may come of it.
    EXPECT_FALSE(P.HasRepeatedCols());
}

TEST(BIFF8Reader, FormatsFontsAndXFFields) {
    // The low three bits of AAlign are the horizontal alignment, bits 4 to 6 the vertical one. So
    // 0x25 is justified at the bottom and 0x22 centred at the bottom.
    const auto XF = [](uint16_t AFont, uint16_t AFormat, uint8_t AAlign, uint8_t ARotation) {
        return Word(AFont) + Word(AFormat) + Word(0x0001) + Byte(AAlign) + Byte(ARotation) +
               std::string(12, '\0');
    };
    const std::string Extra = Rec(0x041E, Word(164) + Str16("0.000\" kg\""));
    // XF 16: format 164; 17: "General" by index 0, justify, 45 degrees; 18: font index 4;
    // 19: font index 5, centred, 90 degrees.
    const std::vector<std::string> XFs = {XF(0, 164, 0x20, 0), XF(0, 0, 0x25, 45), XF(4, 0, 0, 0),
                                          XF(5, 0, 0x22, 90),
                                          // 20: thin left border in palette colour 10 (red)
                                          Word(0) + Word(0) + Word(1) + std::string(4, '\0') +
                                              DWord(0x1 | (10u << 16)) + std::string(6, '\0')};
    std::string Cells;
    for (uint16_t I = 0; I < 5; ++I)
        Cells += Rec(0x0203, Word(I) + Word(0) + Word(16 + I) + Double(1));
    TsWorkbook Book;
    ReadStream(Book, Globals(Extra, XFs) + Sheet(Cells));
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    const TsCellFormat F0 = S->ReadCellFormat(S->FindCell(0, 0));
    EXPECT_EQ(F0.NumberFormatStr, "0.000\" kg\"");
    EXPECT_TRUE(F0.UsedFormattingFields.Contains(uffNumberFormat));
    const TsCellFormat F1 = S->ReadCellFormat(S->FindCell(1, 0));
    // Format index 0 is "General", the default, so the field must stay unset. Marking it as used
    // would make a plain cell look formatted.
    EXPECT_FALSE(F1.UsedFormattingFields.Contains(uffNumberFormat));
    // The model gets no value for justified text and none for 45 degrees: both fall back to the
    // default, and the alignment field is not marked as used.
    EXPECT_EQ(F1.HorAlignment, haDefault);
    EXPECT_FALSE(F1.UsedFormattingFields.Contains(uffHorAlign));
    EXPECT_EQ(F1.TextRotation, trHorizontal);
    const TsCellFormat F2 = S->ReadCellFormat(S->FindCell(2, 0));
    // No font has the file index 4, so the cell keeps -1 and the font field unset, where a naive
    // lookup would pick the fifth record.
    EXPECT_EQ(F2.FontIndex, -1);
    EXPECT_FALSE(F2.UsedFormattingFields.Contains(uffFont));
    const TsCellFormat F3 = S->ReadCellFormat(S->FindCell(3, 0));
    EXPECT_EQ(F3.HorAlignment, haCenter);
    EXPECT_EQ(F3.TextRotation, rt90DegreeCounterClockwiseRotation);
    EXPECT_EQ(S->ReadCellFont(S->FindCell(3, 0))->FontName, "Arial");
    const TsCellFormat F4 = S->ReadCellFormat(S->FindCell(4, 0));
    EXPECT_TRUE(F4.Border.Contains(cbWest));
    // Colours hold red in the lowest byte, so palette colour 10 reads as 0x0000FF.
    EXPECT_EQ(F4.BorderStyles[cbWest].Color, 0x0000FFu);
}

TEST(BIFF8Reader, SheetsFormulaStringsRowsColumnsAndEmbeddedCharts) {
    // Sheets First, Hidden (hidden) and then Sheet1 of Globals.
    const std::string TwoMore =
        Rec(0x0085, DWord(0) + Byte(0) + Byte(0) + Byte(5) + Byte(0) + "First") +
        Rec(0x0085, DWord(0) + Byte(1) + Byte(0) + Byte(6) + Byte(0) + "Hidden");
    // A formula result with 0xFFFF in its last two bytes is not a number. Type byte 0 in front
    // means text, which follows in a STRING record (0x0207). The length is passed because the
    // literal starts with zeros.
    const std::string TextResult = std::string("\0\0\0\0\0\0\xFF\xFF", 8);
    const std::string First =
        Rec(0x0006, Word(0) + Word(0) + Word(15) + TextResult + Word(0) + DWord(0)) +
        Rec(0x0207, Str16("from formula")) +
        Rec(0x0208, Word(5) + Word(0) + Word(1) + Word(255) + DWord(0) + DWord(0x0020)) +
        Rec(0x007D, Word(250) + Word(256) + Word(20 * 256) + Word(15) + Word(0) + Word(0)) +
        // An embedded chart ends at its own EOF; what follows belongs to the next sheet.
        Bof() + Rec(0x0203, Word(9) + Word(9) + Word(15) + Double(1)) + Rec(0x000A, "");
    TsWorkbook Book;
    ReadStream(Book, Globals(TwoMore) + Bof() + First +
                         Rec(0x0203, Word(1) + Word(1) + Word(15) + Double(2)) + Rec(0x000A, "") +
                         Sheet(""));
    ASSERT_EQ(Book.GetWorksheetCount(), 3);
    TsWorksheet* S = Book.GetWorksheetByIndex(0);
    EXPECT_EQ(S->FindCell(0, 0)->UTF8StringValue, "from formula");
    EXPECT_EQ(S->FindCell(0, 0)->ContentType, ckText);
    ASSERT_NE(S->FindRow(5), nullptr);
    EXPECT_TRUE(S->FindRow(5)->RecordFlags.Contains(rcfHidden));
    // The record names the columns 250 to 256. Column 256 lies past the last one, 255, so six
    // remain.
    EXPECT_EQ(S->GetColCount(), 6u); // columns 250 to 255
    EXPECT_FALSE(S->SheetOptions.Contains(soHidden));
    EXPECT_TRUE(Book.GetWorksheetByIndex(1)->SheetOptions.Contains(soHidden));
    EXPECT_EQ(Book.GetWorksheetByIndex(2)->Name(), "Sheet1");
    // The NUMBER record with value 2 comes after the EOF of the chart, which already closed
    // "First", so the cell belongs to "Hidden". The next EOF closes that sheet, and Sheet("")
    // supplies the empty "Sheet1".
    EXPECT_EQ(Book.GetWorksheetByIndex(1)->FindCell(1, 1)->NumberValue, 2);
}
