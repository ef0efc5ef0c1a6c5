// Guards the BIFF5 reader on hand-made workbook streams: the date system of the DATEMODE record,
// code-page texts, fonts beyond the unused index 4 and texts cut by their writer.
#include "spreadsheet/xls/Biff5Reader.h"

#include "spreadsheet/model/Workbook.h"
#include "tests/spreadsheet/XlsTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Workbook streams are put together from records as strings, read into a TsWorkbook and checked
// cell by cell. Globals5 makes the part that cells refer to by index, and a test appends a sheet
// with its own opening and closing records. Read5 runs the reader and returns the first sheet out
// of the caller's book, so that book must outlive the pointer.
std::string Bof5() {
    return Rec(0x0809, Word(0x0500) + Word(0x0005) + std::string(4, '\0'));
}

std::string Font5(const std::string& AName, bool ABold) {
    return Rec(0x0031, Word(200) + Word(ABold ? 1 : 0) + Word(0x7FFF) + Word(ABold ? 700 : 400) +
                           Word(0) + std::string(4, '\0') +
                           Byte(static_cast<uint8_t>(AName.size())) + AName);
}

std::string XF5(uint16_t AFont, uint16_t AFormat) {
    return Rec(0x00E0, Word(AFont) + Word(AFormat) + Word(0x0001) + std::string(10, '\0'));
}

// The order of records sets the indexes that the cells use: sixteen plain XFs take 0 to 15, so XF
// 16 has format 14 and XF 17 has font 5. AExtra goes in before the closing record, so it still
// belongs to the globals.
std::string Globals5(const std::string& AExtra) {
    std::string G = Bof5() + Rec(0x0042, Word(1251));
    for (int I = 0; I < 4; ++I)
        G += Font5("Arial", false);
    G += Font5("Courier", true);
    for (int I = 0; I < 16; ++I)
        G += XF5(0, 0);
    G += XF5(0, 14) + XF5(5, 0);
    // The digit 1 is written as \x31 because a plain 1 after \xf2 would be read as part of that
    // escape.
    G += Rec(0x0085, DWord(0) + Byte(0) + Byte(0) + Byte(5) + "\xcb\xe8\xf1\xf2\x31");
    return G + AExtra + Rec(0x000A, "");
}

TsWorksheet* Read5(TsWorkbook& ABook, const std::string& AStream) {
    TsSpreadBIFF5Reader Reader(&ABook);
    Reader.InternalReadFromStream(AStream);
    return ABook.GetWorksheetByIndex(0);
}

} // namespace

TEST(BIFF5Reader, DatesFollowTheDateModeRecordAndTextsTheCodePage) {
    const std::string Sheet = Bof5() + Rec(0x0203, Word(0) + Word(0) + Word(16) + Double(45000)) +
                              Rec(0x0204, Word(1) + Word(0) + Word(17) + Word(3) + "\xcf\xf0\xe8") +
                              Rec(0x000A, "");
    for (uint16_t Mode : {0, 1}) {
        TsWorkbook Book;
        TsWorksheet* S = Read5(Book, Globals5(Rec(0x0022, Word(Mode))) + Sheet);
        EXPECT_EQ(S->Name(), "Лист1");
        EXPECT_EQ(S->FindCell(0, 0)->ContentType, ckDateTime);
        // The 1904 count starts 1462 days after the 1900 one: 45000 + 1462 = 46462.
        EXPECT_EQ(S->FindCell(0, 0)->DateTimeValue, Mode == 0 ? 45000 : 46462);
        const TCell* Text = S->FindCell(1, 0);
        EXPECT_EQ(Text->UTF8StringValue, "При");
        // XF 17 names font 5, the fifth FONT record (index 4 is never used).
        EXPECT_EQ(S->ReadCellFont(Text)->FontName, "Courier");
    }
}

TEST(BIFF5Reader, TextLongerThanItsRecordKeepsWhatTheRecordHolds) {
    TsWorkbook Book;
    // The cell announces 9000 bytes but its record ends after three.
    TsWorksheet* S = Read5(
        Book, Globals5("") + Bof5() +
                  Rec(0x0204, Word(0) + Word(0) + Word(15) + Word(9000) + "abc") + Rec(0x000A, ""));
    EXPECT_EQ(S->FindCell(0, 0)->UTF8StringValue, "abc");
}
