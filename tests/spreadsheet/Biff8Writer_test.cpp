// Guards the Excel 97-2003 writer record by record: the stream layout (record order, sheet
// offsets), text cells and the shared string table with its CONTINUE splits, cell records and
// limits, fonts, formats and XFs, the palette, hyperlinks, merged ranges, rows and columns, page
// setup, built-in names, and the faults that stop a write without touching an existing file.
#include "spreadsheet/xls/Biff8Writer.h"

#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsWriterTestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace testsupport;
using namespace xlstest;

namespace {

// Gives the message of a std::exception. If nothing is thrown, the fixed text makes the comparison
// in the caller fail visibly; other exception types pass through and fail the test.
template <typename F> std::string ErrorText(F&& Action) {
    try {
        Action();
    } catch (const std::exception& E) {
        return E.what();
    }
    return "(no error)";
}

// Records of the sheet sub-stream that starts at the n-th worksheet BOF.
std::vector<Record> SheetRecords(const std::vector<Record>& AAll, int ASheet) {
    // Walks the records once and collects from the wanted BOF up to and including its EOF. Seen
    // starts at -1, so the first worksheet has number 0. For a number past the last sheet the
    // result is empty.
    std::vector<Record> Result;
    int Seen = -1;
    bool Inside = false;
    for (const Record& R : AAll) {
        // The type word 0x0010 keeps the BOF of the globals out of the count. It is read after the
        // id has matched, since other records may be too short to have it.
        if (R.Id == 0x0809 && R.U16(2) == 0x0010) {
            ++Seen;
            Inside = Seen == ASheet;
        }
        if (Inside)
            Result.push_back(R);
        if (Inside && R.Id == 0x000A)
            break;
    }
    return Result;
}

// The globals are the first sub-stream, so they end with the first EOF, which is part of the
// result.
std::vector<Record> GlobalRecords(const std::vector<Record>& AAll) {
    std::vector<Record> Result;
    for (const Record& R : AAll) {
        Result.push_back(R);
        if (R.Id == 0x000A)
            break;
    }
    return Result;
}

// Registers the format and points the cell at it. The same cell is returned, so a write call can
// be wrapped and its result kept. In the file such a cell has XF 15 + FormatIndex.
TCell* Formatted(TsWorkbook& ABook, TCell* ACell, const TsCellFormat& AFormat) {
    ACell->FormatIndex = ABook.AddCellFormat(AFormat);
    return ACell;
}

// The strings of an SST record and its CONTINUEs, read back as a reader would.
std::vector<std::string> SSTStrings(const std::vector<Record>& AAll, uint32_t* ARefCount) {
    // First gathers the body of the SST and of the CONTINUE records right behind it. The walk ends
    // at the first other record, so a CONTINUE that belongs to something else cannot slip in.
    std::vector<std::string> Bodies;
    bool InSST = false;
    for (const Record& R : AAll) {
        if (R.Id == 0x00FC) {
            InSST = true;
            Bodies.push_back(R.Body);
        } else if (InSST && R.Id == 0x003C) {
            Bodies.push_back(R.Body);
        } else if (InSST) {
            break;
        }
    }
    std::vector<std::string> Result;
    // Without an SST the result is empty and *ARefCount keeps the value the caller gave it.
    if (Bodies.empty())
        return Result;
    // Wrapping the body in a Record gives access to U32. The first number counts the cells that
    // refer to the table, the second the distinct strings; the strings start at offset 8.
    Record First{0x00FC, 0, Bodies[0]};
    *ARefCount = First.U32(0);
    const uint32_t Count = First.U32(4);
    size_t Body = 0;
    size_t Pos = 8;
    // Reads on in the next body when the current one is used up, without expecting an option byte.
    // That fits headers and formatting runs. Past the last body, at() throws, so a table that is
    // too short fails the test.
    const auto Byte = [&]() -> uint8_t {
        if (Pos >= Bodies[Body].size()) {
            ++Body;
            Pos = 0;
        }
        return static_cast<uint8_t>(Bodies.at(Body).at(Pos++));
    };
    for (uint32_t S = 0; S < Count; ++S) {
        const uint16_t Chars = static_cast<uint16_t>(Byte() | (Byte() << 8));
        const uint8_t Option = Byte();
        uint16_t Runs = 0;
        // Bit 3 of the option byte marks formatting runs. Their number stands before the
        // characters, the runs themselves after them.
        if (Option & 8)
            Runs = static_cast<uint16_t>(Byte() | (Byte() << 8));
        bool Wide = (Option & 1) != 0;
        std::string Text;
        for (uint16_t C = 0; C < Chars; ++C) {
            // Between two characters a new body starts with an option byte that sets the width
            // again, so this case must be caught before Byte() steps over the boundary and returns
            // that byte as text.
            if (Pos >= Bodies[Body].size()) {
                ++Body;
                Pos = 0;
                Wide = (Bodies.at(Body).at(Pos++) & 1) != 0;
            }
            uint16_t Unit = Byte();
            if (Wide)
                Unit = static_cast<uint16_t>(Unit | (Byte() << 8));
            // Characters outside ASCII become "?", so for such texts the tests compare the length
            // and not the content.
            Text += Unit < 0x80 ? static_cast<char>(Unit) : '?';
        }
        // A run takes 4 bytes, its start and its font. They are skipped to reach the header of the
        // next string.
        for (uint16_t R = 0; R < Runs * 4; ++R)
            Byte();
        Result.push_back(Text);
    }
    return Result;
}

} // namespace

// --- Stream layout ----------------------------------------------------------------------------

TEST(BIFF8Writer, WritesGlobalsThenOneSubStreamPerSheetWithOffsetsPatched) {
    TsWorkbook Book;
    Book.AddWorksheet("One")->WriteNumber(0, 0, 1);
    TsWorksheet* Two = Book.AddWorksheet("Two");
    Two->WriteText(1, 1, "x");
    Two->SheetOptions.Include(soHidden);
    const std::string Stream = WorkbookStream(Book);
    const auto All = Records(Stream);

    // The start of the globals, in the order the writer keeps: BOF, code page, protection and
    // window records, the four built-in fonts, then the palette. What follows depends on the
    // formats in use, so just the first ten ids are pinned.
    const std::vector<uint16_t> Globals = {0x0809, 0x0042, 0x0019, 0x0012, 0x003D,
                                           0x0031, 0x0031, 0x0031, 0x0031, 0x0092};
    const auto GlobalIds = Ids(GlobalRecords(All));
    ASSERT_GE(GlobalIds.size(), Globals.size());
    EXPECT_EQ(std::vector<uint16_t>(GlobalIds.begin(), GlobalIds.begin() + 10), Globals);
    EXPECT_EQ(std::count(GlobalIds.begin(), GlobalIds.end(), 0x00E0), 16); // 15 style + default
    // The end is fixed as well: STYLE, one BOUNDSHEET for each of the two sheets, EOF.
    EXPECT_EQ(std::vector<uint16_t>(GlobalIds.end() - 4, GlobalIds.end()),
              (std::vector<uint16_t>{0x0293, 0x0085, 0x0085, 0x000A}));
    // 1200 is the code page number of UTF-16.
    EXPECT_EQ(RecordsOf(All, 0x0042).at(0).U16(0), 1200);

    const auto Sheets = RecordsOf(All, 0x0085);
    ASSERT_EQ(Sheets.size(), 2u);
    for (int S = 0; S < 2; ++S) {
        // BOUNDSHEET comes before the sheets, when their positions are not known yet, so the
        // writer has to go back and fill them in. Each offset must hit the BOF of its own sheet,
        // or a reader would jump into the middle of other records.
        const size_t Offset = Sheets[static_cast<size_t>(S)].U32(0);
        const auto Sub = SheetRecords(All, S);
        ASSERT_FALSE(Sub.empty());
        EXPECT_EQ(Offset, Sub.front().Offset) << S;
    }
    EXPECT_EQ(Sheets[0].U8(4), 0); // visible
    EXPECT_EQ(Sheets[1].U8(4), 1); // hidden
    // Behind the 4-byte offset, the visibility and the sheet type comes the name, with a one-byte
    // length and the flag for 16-bit characters.
    EXPECT_EQ(Sheets[1].Body.substr(6), std::string("\x03\x01", 2) + Wide("Two"));

    // The full order of records for a sheet with one short text: page setup records first, then
    // DIMENSIONS (0x0200), the LABEL (0x0204), the window, the selection and EOF.
    const std::vector<uint16_t> SheetIds = {0x0809, 0x020B, 0x002A, 0x002B, 0x0225, 0x0081, 0x0083,
                                            0x0084, 0x0026, 0x0027, 0x0028, 0x0029, 0x00A1, 0x0055,
                                            0x0200, 0x0204, 0x023E, 0x001D, 0x000A};
    EXPECT_EQ(Ids(SheetRecords(All, 1)), SheetIds);
    // The active (here: first) sheet is the selected one.
    EXPECT_EQ(RecordsOf(SheetRecords(All, 0), 0x023E).at(0).U16(0) & 0x0600, 0x0600);
    // The two bits of 0x0600 mark a sheet as selected and active. Set on both sheets, they would
    // group them, and an edit would go to both.
    EXPECT_EQ(RecordsOf(SheetRecords(All, 1), 0x023E).at(0).U16(0) & 0x0600, 0);
    // BOF of a sheet: BIFF8, worksheet.
    const Record Bof = SheetRecords(All, 0).front();
    EXPECT_EQ(Bof.U16(0), 0x0600);
    EXPECT_EQ(Bof.Body.size(), 16u);
}

// --- Text cells and the shared string table ----------------------------------------------------

TEST(BIFF8Writer, ShortTextsAreLabelsAndLongOnesShareOneTableEntryPerTextAndRuns) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    const std::string Text255(255, 'a');
    const std::string Text256(256, 'b');
    std::string Greek;
    // 128 characters but 256 bytes in UTF-8. This text goes to the shared table, so the limit of
    // 255 is applied to bytes, not to characters.
    for (int I = 0; I < 128; ++I)
        Greek += "\xCE\xB1"; // 128 two-byte characters: 256 bytes
    Sheet->WriteText(0, 0, Text255);
    Sheet->WriteText(1, 0, Text256);
    Sheet->WriteText(2, 0, Greek);
    Sheet->WriteText(3, 0, Text256);
    Sheet->WriteText(4, 0, Text256);
    // The same text as in rows 1, 3 and 4, but with a formatting run. Runs are stored with the
    // table entry, so it may not share the plain one.
    Sheet->WriteText(5, 0, Text256, {{1, 2, -1}});
    Sheet->WriteText(6, 0, "a\rb\r\nc");
    const auto All = Records(WorkbookStream(Book));

    const auto Labels = RecordsOf(All, 0x0204);
    ASSERT_EQ(Labels.size(), 2u);
    EXPECT_EQ(Labels[0].U16(6), 255);
    EXPECT_EQ(Labels[0].U8(8), 1); // UTF-16
    // The line breaks inside the text must reach the file as they are. The text starts at offset
    // 9, after row, column, XF, length and flag.
    EXPECT_EQ(Labels[1].Body.substr(9), Wide("a\rb\r\nc"));

    const auto Shared = RecordsOf(All, 0x00FD);
    ASSERT_EQ(Shared.size(), 5u);
    uint32_t RefCount = 0;
    const auto Strings = SSTStrings(All, &RefCount);
    // Five cells refer to three entries: the plain 256-byte text is used three times, the Greek
    // one and the one with a run once each.
    EXPECT_EQ(RefCount, 5u);
    ASSERT_EQ(Strings.size(), 3u); // b..., alpha..., b... with a run
    EXPECT_EQ(Shared[0].U32(6), Shared[2].U32(6));
    EXPECT_EQ(Shared[0].U32(6), Shared[3].U32(6));
    EXPECT_NE(Shared[0].U32(6), Shared[4].U32(6));
    EXPECT_EQ(Strings.at(Shared[0].U32(6)), Text256);
    EXPECT_EQ(Strings.at(Shared[1].U32(6)), std::string(128, '?'));
    // ASCII strings are stored with 8-bit characters, others as UTF-16.
    const Record SST = RecordsOf(All, 0x00FC).at(0);
    // The first string has its length at 8, its flag at 10 and 256 one-byte characters from 11 on.
    // The second header therefore starts at 11 + 256 = 267, with its flag at 269.
    EXPECT_EQ(SST.U16(8), 256);
    EXPECT_EQ(SST.U8(10), 0);
    EXPECT_EQ(SST.U16(11 + 256), 128);
    EXPECT_EQ(SST.U8(13 + 256), 1);

    // A workbook of short texts needs no shared table, so the record must be missing and not
    // empty.
    TsWorkbook Short;
    Short.AddWorksheet("S")->WriteText(0, 0, "short");
    EXPECT_TRUE(RecordsOf(Records(WorkbookStream(Short)), 0x00FC).empty());
}

TEST(BIFF8Writer, SharedStringsCrossRecordLimitsInContinueRecords) {
    struct Case {
        const char* Name;
        std::vector<std::string> Texts;
        /// First bytes of the first CONTINUE body.
        std::string ContinueStart;
    };
    std::string WideText;
    for (int I = 0; I < 5000; ++I)
        WideText += "\xD0\x96"; // 10000 bytes in UTF-16: splits inside the characters
    // The body of a record holds 8224 bytes at most. After 8 bytes of counts and a 3-byte header,
    // 8213 are left: 4106 UTF-16 characters with one byte to spare, or 8213 of the 9000 8-bit
    // ones. In these two cases the CONTINUE opens with an option byte. In the third it opens with
    // the header of the next string, 0x012C = 300 characters and flag 0, with no option byte in
    // front.
    const Case Cases[] = {
        {"UTF-16 characters split, option byte first", {WideText}, std::string("\x01\x16\x04", 3)},
        {"8-bit characters split", {std::string(9000, 'q')}, std::string("\x00qq", 3)},
        // 8 + 3 + 8209 leaves 4 bytes: the next header moves whole to the CONTINUE.
        {"header moves whole",
         {std::string(8209, 'h'), std::string(300, 'i')},
         std::string("\x2C\x01\x00iii", 6)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        TsWorkbook Book;
        TsWorksheet* Sheet = Book.AddWorksheet("S");
        for (size_t I = 0; I < C.Texts.size(); ++I)
            Sheet->WriteText(static_cast<uint32_t>(I), 0, C.Texts[I]);
        const auto All = Records(WorkbookStream(Book));
        const auto SST = RecordsOf(All, 0x00FC);
        const auto Continues = RecordsOf(All, 0x003C);
        ASSERT_EQ(SST.size(), 1u);
        ASSERT_FALSE(Continues.empty());
        EXPECT_LE(SST[0].Body.size(), 8224u);
        EXPECT_EQ(Continues[0].Body.substr(0, C.ContinueStart.size()), C.ContinueStart);
        // UTF-16 pieces never split a code unit.
        if (C.Texts[0] == WideText) {
            EXPECT_EQ((SST[0].Body.size() - 11) % 2, 0u);
        }
        uint32_t RefCount = 0;
        const auto Strings = SSTStrings(All, &RefCount);
        ASSERT_EQ(Strings.size(), C.Texts.size());
        // SSTStrings turns the Cyrillic letters into "?", so for that case the number of
        // characters is all that can be compared.
        if (C.Texts[0] != WideText) {
            EXPECT_EQ(Strings, C.Texts);
        } else {
            EXPECT_EQ(Strings[0].size(), 5000u);
        }
    }
}

TEST(BIFF8Writer, RichTextRunsWriteZeroBasedStartsAndSkipFontFour) {
    TsWorkbook Book;
    // The workbook starts with the fonts 0 to 3, so these two become 4 and 5. Two are needed to
    // get a font index beyond the gap at 4.
    for (int I = 0; I < 2; ++I)
        Book.AddFont("Arial", 12, {fssBold}, scBlack);
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    // The starts count from 1. The text has 10 characters, so the run at 40 lies behind its end.
    Sheet->WriteText(0, 0, "plain bold", {{1, 3, -1}, {7, 5, -1}, {40, 2, -1}});
    const auto All = Records(WorkbookStream(Book));
    const auto Rich = RecordsOf(All, 0x00D6);
    ASSERT_EQ(Rich.size(), 1u);
    const Record& R = Rich[0];
    EXPECT_EQ(R.Body.size(), 9u + 2 * 10 + 2 + 4 * 2); // the run beyond the text is dropped
    // The runs follow 9 bytes of header and 20 bytes of text, so their count is at 29. Start 1
    // becomes 0 and start 7 becomes 6. Font 3 stays 3, while font 5 becomes 6, because the file
    // has no index 4 and later fonts move up by one.
    EXPECT_EQ(R.U16(29), 2);
    EXPECT_EQ(R.U16(31), 0);
    EXPECT_EQ(R.U16(33), 3);
    EXPECT_EQ(R.U16(35), 6);
    EXPECT_EQ(R.U16(37), 6);
}

// --- Cell records ----------------------------------------------------------------------------

TEST(BIFF8Writer, CellRecordsCarryValuesAndXFsWithinTheLimits) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat Fmt;
    Fmt.UsedFormattingFields.Include(uffWordWrap);
    const TCell* Corner = Formatted(Book, Sheet->WriteNumber(65535, 255, 2.5), Fmt);
    ASSERT_GT(Corner->FormatIndex, 0);
    // This cell and the next lie one row and one column past the limits of 65536 rows and 256
    // columns, right beside the corner cell that must still be written.
    Sheet->WriteNumber(65536, 0, 9);
    Sheet->WriteNumber(0, 256, 9);
    Sheet->WriteBoolValue(Sheet->GetCell(1, 0), true);
    Sheet->WriteErrorValue(Sheet->GetCell(1, 1), errDivideByZero);
    Sheet->WriteBlank(Sheet->GetCell(1, 2));
    Sheet->WriteDateTime(1, 3, 2.0); // 1 January 1900
    const auto All = Records(WorkbookStream(Book));

    const auto Numbers = RecordsOf(All, 0x0203);
    // The two cells beyond the limits are missing. What remains is the date in row 1 and the
    // corner cell, in row order.
    ASSERT_EQ(Numbers.size(), 2u);
    EXPECT_EQ(Numbers[0].U16(0), 1);
    EXPECT_EQ(Numbers[0].F64(6), ConvertDateTimeToExcelDateTime(2.0, dm1900));
    // The model counts 1 January 1900 as day 2, Excel as serial 1. The two scales differ by one
    // before March 1900, because Excel has a 29 February in that year.
    EXPECT_EQ(Numbers[0].F64(6), 1.0);
    EXPECT_EQ(Numbers[0].U16(4), 15); // default cell XF
    EXPECT_EQ(Numbers[1].U16(0), 65535);
    EXPECT_EQ(Numbers[1].U16(2), 255);
    EXPECT_EQ(Numbers[1].F64(6), 2.5);
    // The format index of the model is added to 15, the default cell XF, so index 0 gives the
    // default itself.
    EXPECT_EQ(Numbers[1].U16(4), 15 + Corner->FormatIndex);

    const auto BoolErr = RecordsOf(All, 0x0205);
    ASSERT_EQ(BoolErr.size(), 2u);
    // The value comes first, then the flag: 0 for a boolean, 1 for an error code, where 7 is
    // #DIV/0!.
    EXPECT_EQ(BoolErr[0].Body.substr(6), std::string("\x01\x00", 2));
    EXPECT_EQ(BoolErr[1].Body.substr(6), std::string("\x07\x01", 2));
    EXPECT_EQ(RecordsOf(All, 0x0201).size(), 1u);

    const Record Dim = RecordsOf(All, 0x0200).at(0);
    // DIMENSIONS stores the last row and column plus one. The cells beyond the limits must not
    // count here, or the range would be larger than the format allows.
    EXPECT_EQ(Dim.U32(4), 65536u);
    EXPECT_EQ(Dim.U16(10), 256);
    // The overflow is reported once by the limit check.
    EXPECT_FALSE(Book.GetErrorLog().empty());
}

// The byte 0xE9 announces a longer UTF-8 sequence, but the text ends there. Row 2, column 1
// counted from zero is B3 in the message. The write stops, so no damaged text gets into the file.
TEST(BIFF8Writer, TextThatIsNotUtf8StopsTheWriteNamingTheCell) {
    TsWorkbook Book;
    Book.AddWorksheet("S")->WriteText(2, 1, "caf\xE9");
    EXPECT_EQ(ErrorText([&] { WorkbookStream(Book); }),
              "Expected UTF8 text, but probably ANSI text found in cell B3.");
}

// --- Styles ------------------------------------------------------------------------------------

TEST(BIFF8Writer, FontsKeepSizeStyleAndColourAndSkipFileFontFour) {
    TsWorkbook Book;
    Book.AddFont("Arial", 10, {fssBold, fssItalic}, 0x0000FF); // font 4: red
    Book.AddFont("Courier New", 11.5f, {fssStrikeOut}, scBlack, fpSubscript);
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat F4;
    F4.UsedFormattingFields.Include(uffFont);
    F4.FontIndex = 4;
    Formatted(Book, Sheet->WriteNumber(0, 0, 1), F4);
    TsCellFormat F3 = F4;
    F3.FontIndex = 3;
    Formatted(Book, Sheet->WriteNumber(0, 1, 1), F3);
    const auto All = Records(WorkbookStream(Book));

    const auto Fonts = RecordsOf(All, 0x0031);
    // Four built-in fonts and the two added above.
    ASSERT_EQ(Fonts.size(), 6u);
    EXPECT_EQ(Fonts[1].U16(2), 0x0004); // built-in hyperlink font: underlined
    EXPECT_EQ(Fonts[1].U8(10), 1);
    const Record& Bold = Fonts[4];
    EXPECT_EQ(Bold.U16(0), 200);
    // Bits 0 and 1 are bold and italic, bit 2 underlined, bit 3 struck out. Bold is stored a
    // second time as weight 700 at offset 6.
    EXPECT_EQ(Bold.U16(2), 0x0003);
    EXPECT_EQ(Bold.U16(4), 10); // red: the exact match from index 8 on
    EXPECT_EQ(Bold.U16(6), 700);
    EXPECT_EQ(Bold.Body.substr(14), std::string("\x05\x01", 2) + Wide("Arial"));
    const Record& Courier = Fonts[5];
    // Heights are in twentieths of a point: 11.5 x 20 = 230. The 2 at offset 8 stands for
    // subscript.
    EXPECT_EQ(Courier.U16(0), 230);
    EXPECT_EQ(Courier.U16(2), 0x0008);
    EXPECT_EQ(Courier.U16(8), 2);
    EXPECT_EQ(Courier.U8(10), 0);

    const auto XFs = RecordsOf(All, 0x00E0);
    ASSERT_EQ(XFs.size(), 18u);
    // Model font 4 is written as 5 because the file skips index 4; font 3 keeps its number.
    // Without the shift the cell would show another font.
    EXPECT_EQ(XFs[16].U16(0), 5);
    EXPECT_EQ(XFs[17].U16(0), 3);
}

TEST(BIFF8Writer, XFRecordsMapAlignmentProtectionBordersFillsAndNumberFormats) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat Fill;
    Fill.UsedFormattingFields.Include(uffBackground);
    Fill.Background = {fsSolidFill, 0x0000FF, scTransparent};
    Formatted(Book, Sheet->WriteNumber(0, 0, 1), Fill);
    TsCellFormat Bottom;
    Bottom.UsedFormattingFields.Include(uffBorder);
    Bottom.Border.Include(cbSouth);
    Formatted(Book, Sheet->WriteNumber(0, 1, 1), Bottom);
    TsCellFormat Centered;
    // Vertical alignment and protection are set below but not listed here. The checks on XF 18
    // expect both in the record all the same.
    Centered.UsedFormattingFields = {uffHorAlign, uffWordWrap, uffTextRotation};
    Centered.HorAlignment = haCenter;
    Centered.VertAlignment = vaCenter;
    Centered.TextRotation = rt90DegreeCounterClockwiseRotation;
    Centered.Protection = {};
    Formatted(Book, Sheet->WriteNumber(0, 2, 1), Centered);
    TCell* Two = Sheet->WriteNumber(0, 3, 1);
    // "0.00" is built into the format as number 2, while "0.000" is not. So one FORMAT record is
    // expected, under 164, the first number used for custom formats.
    Sheet->WriteNumberWithFormatString(Two, 1, nfFixed, "0.00");
    TCell* Three = Sheet->WriteNumber(0, 4, 1);
    Sheet->WriteNumberWithFormatString(Three, 1, nfCustom, "0.000");
    const auto All = Records(WorkbookStream(Book));

    const auto XFs = RecordsOf(All, 0x00E0);
    ASSERT_EQ(XFs.size(), 16u + 5);
    EXPECT_EQ(XFs[0].U16(4), 0xFFF5);
    // XF 0 is a style and XF 15 a cell format; the two values differ in the style bit, 0x0004.
    EXPECT_EQ(XFs[15].U16(4), 0xFFF1);
    EXPECT_EQ(XFs[0].U8(6), 0x20);
    EXPECT_EQ(XFs[0].U8(9), 0x3F);

    const Record& FillXF = XFs[16];
    EXPECT_EQ(FillXF.U16(4), 0x0001); // locked
    // The pattern sits in the top six bits, with 1 for solid. The colours follow at offset 18,
    // seven bits each: 10 for red, and 65, the automatic background, for the transparent one.
    EXPECT_EQ(FillXF.U32(14) >> 26, 1u);
    EXPECT_EQ(FillXF.U16(18), 10 | (65 << 7));

    const Record& BorderXF = XFs[17];
    // The low 16 bits hold four line styles in the order left, right, top, bottom. 0x1000 is a
    // thin line at the bottom and nothing at the other sides.
    EXPECT_EQ(BorderXF.U32(10) & 0xFFFF, 0x1000u);
    EXPECT_EQ((BorderXF.U32(10) >> 16) & 0x7F, 8u); // black
    EXPECT_EQ((BorderXF.U32(14) >> 7) & 0x7F, 8u);

    const Record& AlignXF = XFs[18];
    EXPECT_EQ(AlignXF.U16(4), 0x0000);
    // 0x02 centres across, 0x10 centres vertically and 0x08 wraps. The zero type word above shows
    // the cell as unlocked.
    EXPECT_EQ(AlignXF.U8(6), 0x02 | 0x10 | 0x08);
    EXPECT_EQ(AlignXF.U8(7), 90);

    EXPECT_EQ(XFs[19].U16(2), 2);
    EXPECT_EQ(XFs[20].U16(2), 164);
    const auto Formats = RecordsOf(All, 0x041E);
    ASSERT_EQ(Formats.size(), 1u);
    EXPECT_EQ(Formats[0].U16(0), 164);
    EXPECT_EQ(Formats[0].Body.substr(2), std::string("\x05\x00\x01", 3) + Wide("0.000"));
    EXPECT_EQ(RecordsOf(All, 0x0293).at(0).Body, std::string("\x00\x80\x00\xFF", 4));
}

TEST(BIFF8Writer, PaletteTakesTheWorkbookColoursAndTrimsBeyondSixtyFour) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat Fill;
    Fill.UsedFormattingFields.Include(uffBackground);
    Fill.Background = {fsSolidFill, 0x405060, 0x102030};
    Formatted(Book, Sheet->WriteNumber(0, 0, 1), Fill);
    auto All = Records(WorkbookStream(Book));
    Record Palette = RecordsOf(All, 0x0092).at(0);
    EXPECT_EQ(Palette.U16(0), 56);
    // The palette record starts at colour index 8, so index n lies at 2 + 4 * (n - 8). The
    // background colour of the fill takes index 16 and its foreground 17; the default colours go
    // on from 18, moved up by two.
    EXPECT_EQ(Palette.U32(2 + 4 * (16 - 8)), 0x102030u);
    EXPECT_EQ(Palette.U32(2 + 4 * (17 - 8)), 0x405060u);
    EXPECT_EQ(Palette.U32(2 + 4 * (18 - 8)), 0x000080u); // default entry 16 (dark red)
    // The fill must name the places its own colours got: foreground 17, background 16.
    EXPECT_EQ(RecordsOf(All, 0x00E0).at(16).U16(18), 17 | (16 << 7));
    EXPECT_TRUE(Book.GetErrorLog().empty());

    TsWorkbook Many;
    TsWorksheet* Colours = Many.AddWorksheet("S");
    // Sixty different greys from 0x020202 to 0x3D3D3D, none of them a colour the palette has at
    // its start. With 16 entries kept in front, that makes the 76 of the message.
    for (uint32_t I = 0; I < 60; ++I) {
        TsCellFormat F;
        F.UsedFormattingFields.Include(uffBackground);
        F.Background = {fsSolidFill, 0x010101 * (I + 2), 0x010101 * (I + 2)};
        Formatted(Many, Colours->WriteNumber(I, 0, 1), F);
    }
    All = Records(WorkbookStream(Many));
    ASSERT_EQ(Many.GetErrorLog().size(), 1u);
    EXPECT_EQ(Many.GetErrorLog()[0],
              "This workbook contains more colors (76) than supported by the file format (64). "
              "The additional colors are replaced by the best-matching palette colors.");
    Palette = RecordsOf(All, 0x0092).at(0);
    // The record keeps its fixed size, however many colours there are: a 2-byte count and 56
    // colours of 4 bytes are 226.
    EXPECT_EQ(Palette.Body.size(), 226u);
}

// --- Rows, columns, page setup -------------------------------------------------------------------

TEST(BIFF8Writer, RowsColumnsAndPageSetupFollowTheirRecords) {
    TsWorkbook Book;
    Book.Units = suPoints;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsColRecord Hidden;
    Hidden.WidthType = cwtCustom;
    // The book works in points, the file in characters, so the width goes through both conversions
    // and must come back as exactly 12 x 256.
    Hidden.Width = static_cast<float>(Book.ConvertUnits(12, suChars, suPoints));
    Hidden.RecordFlags.Include(rcfHidden);
    Sheet->WriteColInfo(1, Hidden);
    // Column 300 does not exist in this format; the single COLINFO record below shows that it is
    // left out.
    Sheet->WriteColInfo(300, Hidden);
    TsRowRecord Tall;
    Tall.HeightType = rhtCustom;
    Tall.Height = 20;
    Tall.FormatIndex = 0;
    Sheet->WriteRowInfo(3, Tall);
    Sheet->AddPageBreakToRow(5);
    Sheet->AddPageBreakToRow(9);
    Sheet->WriteNumber(3, 2, 1);
    const auto All = Records(WorkbookStream(Book));

    const auto Cols = RecordsOf(All, 0x007D);
    ASSERT_EQ(Cols.size(), 1u);
    EXPECT_EQ(Cols[0].U16(0), 1);
    EXPECT_EQ(Cols[0].U16(4), 12 * 256);
    EXPECT_EQ(Cols[0].U16(8), 1);

    const auto Rows = RecordsOf(All, 0x0208);
    // The tall row and the two rows with page breaks account for the three records.
    ASSERT_EQ(Rows.size(), 3u);
    EXPECT_EQ(Rows[0].U16(0), 3);
    // The first used column and the last one plus one: the single cell in column 2 gives 2 and 3.
    // The height of 20 points is written as 400 twentieths.
    EXPECT_EQ(Rows[0].U16(2), 2);
    EXPECT_EQ(Rows[0].U16(4), 3);
    EXPECT_EQ(Rows[0].U16(6), 400);
    // 0x100 is a bit that is set in ROW records in general; 0x40 says that the height was set by
    // hand and does not follow the font.
    EXPECT_EQ(Rows[0].U32(12), 0x140u);

    const auto Breaks = RecordsOf(All, 0x001B);
    ASSERT_EQ(Breaks.size(), 1u);
    EXPECT_EQ(Breaks[0].U16(0), 2);
    // An entry takes 6 bytes, the row and a column range, so the second one starts at 2 + 6 = 8.
    EXPECT_EQ(Breaks[0].U16(8), 9);

    const Record Setup = RecordsOf(All, 0x00A1).at(0);
    EXPECT_EQ(Setup.U16(0), 9); // A4
    EXPECT_EQ(Setup.U16(2), 100);
    EXPECT_EQ(Setup.U16(10), 0x0002);
    EXPECT_EQ(Setup.U16(12), 600);
    EXPECT_EQ(Setup.U16(32), 1);
}

// B has two print ranges and D repeated rows and columns, while A and C have nothing. So the sheet
// numbers and the EXTERNSHEET entries differ, and a mix-up of the two would show.
TEST(BIFF8Writer, PrintRangesAndTitlesBecomeBuiltinNamesOverExternSheets) {
    TsWorkbook Book;
    for (const char* Name : {"A", "B", "C", "D"})
        Book.AddWorksheet(Name);
    Book.GetWorksheetByIndex(1)->PageLayout.AddPrintRange(0, 0, 9, 3);
    Book.GetWorksheetByIndex(1)->PageLayout.AddPrintRange(20, 0, 29, 3);
    Book.GetWorksheetByIndex(3)->PageLayout.SetRepeatedRows(0, 1);
    Book.GetWorksheetByIndex(3)->PageLayout.SetRepeatedCols(0, 0);
    const auto All = Records(WorkbookStream(Book));

    EXPECT_EQ(RecordsOf(All, 0x01AE).at(0).Body, std::string("\x04\x00\x01\x04", 4));
    // Two entries, one per sheet in use: sheet 1 to 1 and sheet 3 to 3. The formulas refer to
    // these entries and not to the sheets.
    EXPECT_EQ(RecordsOf(All, 0x0017).at(0).Body,
              std::string("\x02\x00\x00\x00\x01\x00\x01\x00\x00\x00\x03\x00\x03\x00", 14));
    const auto Names = RecordsOf(All, 0x0018);
    ASSERT_EQ(Names.size(), 2u);
    EXPECT_EQ(Names[0].U16(8), 2);    // sheet B
    EXPECT_EQ(Names[0].U8(15), 0x06); // print area
    // Two area tokens of 11 bytes and the union operator 0x10 make 23. The operator comes last, 22
    // bytes after the start of the formula at offset 16.
    EXPECT_EQ(Names[0].U16(4), 23);   // area, area, union
    EXPECT_EQ(Names[0].U8(16), 0x3B);
    EXPECT_EQ(Names[0].U8(16 + 22), 0x10);
    // The name record counts sheets from 1, so D is 4, while its formula below uses the
    // EXTERNSHEET index 1.
    EXPECT_EQ(Names[1].U16(8), 4);
    EXPECT_EQ(Names[1].U8(15), 0x07);
    EXPECT_EQ(Names[1].U16(17), 1); // second extern-sheet entry

    TsWorkbook Plain;
    Plain.AddWorksheet("A");
    const auto None = Records(WorkbookStream(Plain));
    EXPECT_TRUE(RecordsOf(None, 0x01AE).empty());
    EXPECT_TRUE(RecordsOf(None, 0x0018).empty());

    // The lists live on in the writer: a second write with it is refused.
    TsSpreadBIFF8Writer Writer(&Book);
    MemoryStream First;
    MemoryStream Second;
    Writer.WriteWorkbook(First);
    EXPECT_EQ(ErrorText([&] { Writer.WriteWorkbook(Second); }),
              "[TsSpreadBIFF8Writer.CollectExternData] Can be entered only once.");
}

// --- Hyperlinks and merged ranges --------------------------------------------------------------

TEST(BIFF8Writer, HyperlinksWriteTheMonikerOfTheirTarget) {
    struct Case {
        const char* Target;
        const char* CellText; ///< empty: the cell shows the target
        uint32_t Flags;
        /// Class id's first four bytes of the moniker (0 for none).
        uint32_t Moniker;
    };
    // The flags add up: 0x01 target, 0x02 absolute, 0x08 text mark, 0x14 description. A cell that
    // shows something other than its target gets a description, so the same URL gives 0x17 with
    // the text "Example" and 0x03 without. A link inside the workbook has a mark and no moniker.
    const Case Cases[] = {
        {"http://example.com/a", "Example", 0x17, 0x79EAC9E0},
        {"http://example.com/a", "", 0x03, 0x79EAC9E0},
        {"#Other!B2", "Go", 0x1C, 0},
        {"..\\..\\docs\\x.txt", "", 0x01, 0x00000303},
        {"file:///C:/dir/x.txt", "C:\\dir\\x.txt", 0x17, 0x00000303},
        {"C:\\dir\\x.txt", "", 0x01, 0x79EAC9E0},
        {"https://example.com/a#part", "", 0x09, 0x79EAC9E0},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Target);
        TsWorkbook Book;
        TsWorksheet* Sheet = Book.AddWorksheet("S");
        Book.AddWorksheet("Other");
        if (*C.CellText != 0)
            Sheet->WriteText(1, 2, C.CellText);
        else
            Sheet->WriteText(1, 2, C.Target);
        Sheet->WriteHyperlink(1, 2, C.Target, "tip");
        const auto All = Records(WorkbookStream(Book));
        const auto Links = RecordsOf(All, 0x01B8);
        ASSERT_EQ(Links.size(), 1u);
        const Record& L = Links[0];
        EXPECT_EQ(L.U16(0), 1);
        EXPECT_EQ(L.U16(4), 2);
        EXPECT_EQ(L.U32(8), 0x79EAC9D0u);
        EXPECT_EQ(L.U32(24), 2u);
        EXPECT_EQ(L.U32(28), C.Flags);
        size_t Pos = 32;
        // The description stands between the flags and the moniker: a 4-byte length in characters,
        // then two bytes for each. It has to be skipped to find the class id of the moniker.
        if ((C.Flags & 0x14) == 0x14)
            Pos += 4 + 2 * L.U32(32);
        if (C.Moniker != 0) {
            EXPECT_EQ(L.U32(Pos), C.Moniker);
        }
        // The tooltip follows its link directly.
        const auto It =
            std::find_if(All.begin(), All.end(), [](const Record& R) { return R.Id == 0x01B8; });
        ASSERT_NE(It + 1, All.end());
        EXPECT_EQ((It + 1)->Id, 0x0800);
        // The record repeats its own id, then gives the rows 1 to 1 and the columns 2 to 2, the
        // text and a 16-bit terminator.
        EXPECT_EQ((It + 1)->Body, std::string("\x00\x08\x01\x00\x01\x00\x02\x00\x02\x00", 10) +
                                      Wide("tip") + std::string(2, '\0'));
    }
    // The relative path keeps its up-level count apart from the ANSI path.
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->WriteHyperlink(0, 0, "..\\..\\docs\\x.txt");
    const Record L = RecordsOf(Records(WorkbookStream(Book)), 0x01B8).at(0);
    // Without a description the moniker id takes the bytes 32 to 47. Then come the number of "..\"
    // steps, 2, the path length with its zero, 10 + 1 = 11, and the path without those steps.
    EXPECT_EQ(L.U16(48), 2);
    EXPECT_EQ(L.U32(50), 11u);
    EXPECT_EQ(L.Body.substr(54, 11), std::string("docs\\x.txt\0", 11));
}

// A range's link is one record over the range, its tip over the same range; a range reaching
// past the format's sheet ends at its edge, one starting past it is not written.
TEST(BIFF8Writer, ARangeHyperlinkIsOneRecordOverTheRange) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->AddHyperlinkRange({1, 2, 3, 4}, "http://example.com/a", "tip");
    Sheet->AddHyperlinkRange({0, 0, 1048575, 16383}, "#S!A1");
    Sheet->AddHyperlinkRange({70000, 0, 70001, 1}, "http://example.com/b");
    const auto All = Records(WorkbookStream(Book));
    const auto Links = RecordsOf(All, 0x01B8);
    ASSERT_EQ(Links.size(), 2u);
    // The range in the model reads row, column, row, column; the record has both rows first and
    // then both columns.
    EXPECT_EQ(Links[0].Body.substr(0, 8), std::string("\x01\x00\x03\x00\x02\x00\x04\x00", 8));
    EXPECT_EQ(Links[0].U32(28), 0x03u);
    // The last row and column are cut to 65535 and 255, the edge of the format's sheet.
    EXPECT_EQ(Links[1].Body.substr(0, 8), std::string("\x00\x00\xFF\xFF\x00\x00\xFF\x00", 8));
    EXPECT_EQ(Links[1].U32(28), 0x1Cu);
    const auto Tips = RecordsOf(All, 0x0800);
    ASSERT_EQ(Tips.size(), 1u);
    EXPECT_EQ(Tips[0].Body, std::string("\x00\x08\x01\x00\x03\x00\x02\x00\x04\x00", 10) +
                                Wide("tip") + std::string(2, '\0'));
}

// The ranges start at the even rows 0 to 2052. A range takes 8 bytes, so 1026 of them with the
// count need 8210, within the 8224 bytes a record may hold.
TEST(BIFF8Writer, MergedRangesGoInRecordsOfAtMost1026) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    for (uint32_t I = 0; I < 1027; ++I)
        Sheet->MergeCells(I * 2, 0, I * 2, 1);
    Sheet->MergeCells(70000, 0, 70001, 1); // starts beyond the format's rows
    Sheet->MergeCells(65535, 3, 70000, 4); // reaches beyond them
    const auto Merged = RecordsOf(Records(WorkbookStream(Book)), 0x00E5);
    ASSERT_EQ(Merged.size(), 2u);
    EXPECT_EQ(Merged[0].U16(0), 1026);
    // The second record holds the 1027th range, in row 1026 x 2 = 2052, and the one cut to row
    // 65535. The range that starts at row 70000 is gone, as no part of it lies on the sheet.
    EXPECT_EQ(Merged[1].U16(0), 2);
    EXPECT_EQ(Merged[1].U16(2), 2052);
    EXPECT_EQ(Merged[1].U16(10), 65535);
    EXPECT_EQ(Merged[1].U16(12), 65535);
}

// --- Globals ---------------------------------------------------------------------------------

TEST(BIFF8Writer, CodePagesAndPasswordsFollowTheirTables) {
    TsWorkbook Book;
    Book.AddWorksheet("S");
    TsSpreadBIFF8Writer Writer(&Book);
    MemoryStream Stream;
    Writer.WriteCODEPAGE(Stream, "CP1250");
    // A name that is not in the table falls back to cp1252 with a log entry, and CodePage() then
    // reports the page really used, not the one asked for.
    Writer.WriteCODEPAGE(Stream, "utf8");
    TsCryptoInfo Info;
    Info.Algorithm = haExcel;
    Info.PasswordHash = "CBEB";
    Writer.WritePASSWORD(Stream, Info);
    // "zz" is not a hexadecimal number, so no hash can be written. The password is dropped with a
    // message and the write goes on.
    Info.PasswordHash = "zz";
    Writer.WritePASSWORD(Stream, Info);
    // The hash is still the bad one from before, yet the message names the algorithm: that is
    // checked first.
    Info.Algorithm = haSHA1;
    Writer.WritePASSWORD(Stream, Info);
    const auto All = Records(Stream.Bytes());
    ASSERT_EQ(All.size(), 3u);
    EXPECT_EQ(All[0].U16(0), 1250);
    EXPECT_EQ(All[1].U16(0), 1252);
    EXPECT_EQ(All[2].Id, 0x0013);
    EXPECT_EQ(All[2].U16(0), 0xCBEB);
    EXPECT_EQ(Writer.CodePage(), "cp1252");
    EXPECT_EQ(Book.GetErrorLog(),
              (std::vector<std::string>{
                  "Code page \"utf8\" is not supported. Using \"cp1252\" (Latin 1) instead.",
                  "Password removed (Not valid).",
                  "Password removed (Hashing algorithm not compatible with Excel)"}));
}

// --- Saving ------------------------------------------------------------------------------------

TEST(BIFF8Writer, FailedWritesLeaveAnExistingFileAsItWas) {
    TempDir Dir;
    const std::string Name = Dir.File("book.xls");
    WriteFile(Name, "old");

    TsWorkbook NoName;
    NoName.AddWorksheet("S")->WriteNumber(0, 0, 1);
    // The fault lies in the workbook itself and comes up while the stream is written, at a point
    // where a careless save would have emptied the old file already.
    NoName.GetFont(0)->FontName.clear();
    EXPECT_EQ(ErrorText([&] { NoName.WriteToFile(Name, sfidBIFF8, true); }),
              "Font name not specified.");
    TsWorkbook NoSize;
    NoSize.AddWorksheet("S");
    NoSize.GetFont(2)->Size = 0;
    EXPECT_EQ(ErrorText([&] { NoSize.WriteToFile(Name, sfidBIFF8, true); }),
              "Font size not specified.");
    TsWorkbook Fine;
    Fine.AddWorksheet("S");
    // Nothing is wrong with this workbook; the write is refused because overwriting was not
    // allowed.
    EXPECT_EQ(ErrorText([&] { Fine.WriteToFile(Name, sfidBIFF8, false); }),
              "File \"" + Name + "\" already exists.");
    EXPECT_EQ(ReadFile(Name), "old");
    // Only the old file is in the folder: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir.Path()),
                            std::filesystem::directory_iterator()),
              1);

    // The same workbook may replace the file once overwriting is allowed. The first 8 bytes are
    // the signature of a compound file.
    Fine.WriteToFile(Name, sfidBIFF8, true);
    EXPECT_EQ(ReadFile(Name).substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));

    // A folder that cannot take the file: the error names it.
    const std::string Blocked = Dir.File("book.xls") + "/inner.xls";
    // The path runs through book.xls, which is a file and not a folder, so the target cannot be
    // created.
    const std::string Error = ErrorText([&] { Fine.WriteToFile(Blocked, sfidBIFF8, true); });
    EXPECT_NE(Error.find(Blocked), std::string::npos) << Error;
}

TEST(BIFF8Writer, LongTextsThatLookLikeEncodedRunsKeepTheirOwnTableEntry) {
    // The table must not mistake a text holding the run separator for a text with runs.
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    const std::string Base(300, 'z');
    // The end of this text imitates a run with the values 1, 2, -1, the very run the next cell
    // really has. A table keyed on text and runs joined by that separator would give both cells
    // one entry.
    Sheet->WriteText(0, 0, Base + "|@|1,2,-1");
    Sheet->WriteText(1, 0, Base, {{1, 2, -1}});
    const auto All = Records(WorkbookStream(Book));
    uint32_t RefCount = 0;
    const auto Strings = SSTStrings(All, &RefCount);
    ASSERT_EQ(Strings.size(), 2u);
    const auto Shared = RecordsOf(All, 0x00FD);
    ASSERT_EQ(Shared.size(), 2u);
    EXPECT_EQ(Strings.at(Shared[0].U32(6)), Base + "|@|1,2,-1");
    // The run is not part of the text, so the second entry reads back as the bare base text.
    EXPECT_EQ(Strings.at(Shared[1].U32(6)), Base);
}

// The formula is not written, and neither is the number 42 that stood in the cell before. A BLANK
// record keeps the place, so the XF of the cell survives.
TEST(BIFF8Writer, FormulaCellsStayAsEmptyCellsWithTheirFormat) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat Fmt;
    Fmt.UsedFormattingFields.Include(uffWordWrap);
    TCell* Cell = Formatted(Book, Sheet->WriteNumber(0, 0, 42), Fmt);
    Sheet->AttachFormula(Cell, "=6*7");
    const auto All = Records(WorkbookStream(Book));
    EXPECT_TRUE(RecordsOf(All, 0x0006).empty()); // no FORMULA record
    const auto Blanks = RecordsOf(All, 0x0201);
    ASSERT_EQ(Blanks.size(), 1u);
    EXPECT_EQ(Blanks[0].U16(4), 15 + Cell->FormatIndex);
}
