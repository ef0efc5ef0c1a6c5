// Guards the BIFF2 reader on hand-made record streams: the BOF check, the date system of the
// DATEMODE record, extended XF indexes, cached formula results and column ranges from the file.
#include "spreadsheet/xls/Biff2Reader.h"

#include "platform/base/ByteStream.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/spreadsheet/XlsTestSupport.h"

#include <gtest/gtest.h>

namespace {

std::string Bof2() {
    return Rec(0x0009, Word(0x0002) + Word(0x0010));
}

std::string Attr(uint8_t AXF) {
    return Byte(AXF) + Byte(0) + Byte(0);
}

std::string Cell2(uint16_t AId, uint16_t ARow, uint16_t ACol, uint8_t AXF,
                  const std::string& APayload) {
    return Rec(AId, Word(ARow) + Word(ACol) + Attr(AXF) + APayload);
}

// Formats 0 "General" and 1 "dd/mm/yyyy"; XF 0 general, XF 1 date.
std::string Formats() {
    return Rec(0x001E, Byte(7) + "General") + Rec(0x001E, Byte(10) + "dd/mm/yyyy") +
           Rec(0x0043, Byte(0) + Byte(0) + Byte(0) + Byte(0)) +
           Rec(0x0043, Byte(0) + Byte(0) + Byte(1) + Byte(0));
}

TsWorksheet* Read2(TsWorkbook& ABook, const std::string& AStream) {
    TsSpreadBIFF2Reader Reader(&ABook);
    Reader.ReadRecordStream(AStream);
    return ABook.GetWorksheetByIndex(0);
}

} // namespace

TEST(BIFF2Reader, AStreamThatDoesNotStartWithBOFFails) {
    TsWorkbook Book;
    EXPECT_EQ(ErrorOf([&] { Read2(Book, Rec(0x000A, "")); }), "BOF record not found.");
    MemoryStream NotBiff2(Rec(0x0809, Word(0)));
    EXPECT_FALSE(TsSpreadBIFF2Reader::CheckFileFormat(NotBiff2));
    MemoryStream Biff2(Bof2());
    EXPECT_TRUE(TsSpreadBIFF2Reader::CheckFileFormat(Biff2));
}

TEST(BIFF2Reader, DatesFollowTheDateModeRecord) {
    const std::string Cells = Cell2(0x0003, 0, 0, 1, Double(45000)) +
                              Cell2(0x0003, 0, 1, 1, Double(0.75)) +
                              Cell2(0x0002, 0, 2, 1, Word(45000));
    for (uint16_t Mode : {0, 1}) {
        TsWorkbook Book;
        TsWorksheet* S =
            Read2(Book, Bof2() + Rec(0x0022, Word(Mode)) + Formats() + Cells + Rec(0x000A, ""));
        EXPECT_EQ(S->FindCell(0, 0)->ContentType, ckDateTime);
        EXPECT_EQ(S->FindCell(0, 0)->DateTimeValue, Mode == 0 ? 45000 : 46462);
        // Under a date format a serial below 1 is a time alone in the 1900 count, and a time of
        // 1 January 1904, the first day of the 1904 count.
        EXPECT_EQ(S->FindCell(0, 1)->DateTimeValue, Mode == 0 ? 0.75 : 1462.75);
        // An INTEGER cell stays a number whatever its format.
        EXPECT_EQ(S->FindCell(0, 2)->ContentType, ckNumber);
        EXPECT_EQ(S->FindCell(0, 2)->NumberValue, 45000);
    }
}

TEST(BIFF2Reader, CachedFormulaResultsAndExtendedXF) {
    const auto Formula = [](uint16_t ACol, const std::string& AResult) {
        return Cell2(0x0006, 0, ACol, 0, AResult + Byte(0) + Byte(0));
    };
    const std::string Special = std::string("\0\0\0\0\0\0", 6) + "\xFF\xFF";
    std::string Bool = Special, Err = Special, Empty = Special, Text = Special;
    Bool[0] = 1;
    Bool[2] = 1;
    Err[0] = 2;
    Err[2] = 7;
    Empty[0] = 3;
    Text[0] = 0;
    TsWorkbook Book;
    TsWorksheet* S = Read2(
        Book, Bof2() + Formats() + Formula(0, Bool) + Formula(1, Err) + Formula(2, Empty) +
                  Formula(3, Text) + Rec(0x0007, Byte(2) + "ok") + Formula(4, Double(2.5)) +
                  Rec(0x0044, Word(1)) + Cell2(0x0003, 1, 0, 63, Double(45000)) + Rec(0x000A, ""));
    EXPECT_EQ(S->FindCell(0, 0)->ContentType, ckBool);
    EXPECT_TRUE(S->FindCell(0, 0)->BoolValue);
    EXPECT_EQ(S->FindCell(0, 1)->ErrorValue, errDivideByZero);
    EXPECT_EQ(S->FindCell(0, 2)->ContentType, ckEmpty);
    EXPECT_EQ(S->FindCell(0, 3)->UTF8StringValue, "ok");
    EXPECT_EQ(S->FindCell(0, 4)->NumberValue, 2.5);
    // XF 63 stands for the index of the last IXFE record: the date format.
    EXPECT_EQ(S->FindCell(1, 0)->ContentType, ckDateTime);
}

TEST(BIFF2Reader, ColumnRangesFromTheFileStopAtTheFormatsColumns) {
    TsWorkbook Book;
    TsWorksheet* S =
        Read2(Book, Bof2() + Formats() +
                        Rec(0x0020, Word(2) + Word(0xFFFF) + Attr(0) + std::string("\0\0\0", 3)) +
                        Rec(0x000A, ""));
    EXPECT_LE(S->GetColCount(), 256u);
}
