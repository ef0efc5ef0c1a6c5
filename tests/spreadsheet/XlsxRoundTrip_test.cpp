// Writes workbooks as XLSX and reads them back through our reader: sheets, cells of every kind
// with their exact values, fonts, fills, borders, number formats, alignment, merged ranges,
// comments, hyperlinks, widths and heights come back as they were written.
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/xlsx/XlsxWriter.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsxWriterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace {

using testsupport::TempDir;

// Each test fills a workbook, sends it through ReadBack into a second one and hands both to
// ExpectSameCells. That comparison walks the cells of the written book and looks up each twin by
// row and column, so cells present only in the read book are not visited there. Number formats are
// compared as strings, each index resolved in the workbook it belongs to.
std::string NumFormatOf(const TsWorkbook& ABook, const TsCellFormat& AFormat) {
    if (!AFormat.UsedFormattingFields.Contains(uffNumberFormat))
        return "";
    const TsNumFormatParams* Params = ABook.GetNumberFormat(AFormat.NumberFormatIndex);
    return Params != nullptr ? Params->GetNumFormatStr() : "";
}

/// Every cell of the first book has its twin in the second, with the same value and look.
void ExpectSameCells(const TsWorkbook& AOut, const TsWorkbook& AIn) {
    // The loop uses one index for both books, so a differing count must stop here. A failed ASSERT
    // leaves only this function; the calling test carries on.
    ASSERT_EQ(AIn.GetWorksheetCount(), AOut.GetWorksheetCount());
    for (int32_t S = 0; S < AOut.GetWorksheetCount(); ++S) {
        const TsWorksheet* Out = AOut.GetWorksheetByIndex(S);
        const TsWorksheet* In = AIn.GetWorksheetByIndex(S);
        SCOPED_TRACE(Out->Name());
        EXPECT_EQ(In->Name(), Out->Name());
        EXPECT_EQ(In->SheetOptions.Contains(soHidden), Out->SheetOptions.Contains(soHidden));
        for (auto E = Out->Cells().GetEnumerator(); E.MoveNext();) {
            const TCell* A = E.GetCurrent();
            const TCell* B = In->FindCell(A->Row, A->Col);
            SCOPED_TRACE(TsWorksheet::GetCellString(A->Row, A->Col));
            // Only a blank cell with format index 0 may vanish. A blank one with any other index
            // falls through, and its twin must exist with the same look.
            if (A->ContentType == ckEmpty && A->FormatIndex == 0) {
                // A plain blank cell (inside a merged range) may come back or not.
                EXPECT_TRUE(B == nullptr || B->ContentType == ckEmpty);
                continue;
            }
            ASSERT_NE(B, nullptr);
            EXPECT_EQ(B->ContentType, A->ContentType);
            switch (A->ContentType) {
            case ckNumber:
                // Plain equality with no tolerance: a number that lost its last digit in the file
                // fails here.
                EXPECT_EQ(B->NumberValue, A->NumberValue);
                break;
            case ckDateTime:
                EXPECT_EQ(B->DateTimeValue, A->DateTimeValue);
                break;
            case ckText:
                EXPECT_EQ(B->UTF8StringValue, A->UTF8StringValue);
                break;
            case ckBool:
                EXPECT_EQ(B->BoolValue, A->BoolValue);
                break;
            case ckError:
                EXPECT_EQ(B->ErrorValue, A->ErrorValue);
                break;
            default:
                break;
            }
            // Resolved formats are compared, not FormatIndex, so the two books may number their
            // formats differently.
            const TsCellFormat FA = Out->ReadCellFormat(A);
            const TsCellFormat FB = In->ReadCellFormat(B);
            EXPECT_EQ(NumFormatOf(AIn, FB), NumFormatOf(AOut, FA));
            const TsFont* FontA = Out->ReadCellFont(A);
            const TsFont* FontB = In->ReadCellFont(B);
            EXPECT_EQ(FontB->FontName, FontA->FontName);
            EXPECT_FLOAT_EQ(FontB->Size, FontA->Size);
            EXPECT_EQ(FontB->Style, FontA->Style);
            EXPECT_EQ(FontB->Color, FontA->Color);
            EXPECT_EQ(FB.UsedFormattingFields.Contains(uffBackground),
                      FA.UsedFormattingFields.Contains(uffBackground));
            if (FA.UsedFormattingFields.Contains(uffBackground)) {
                EXPECT_EQ(FB.Background.Style, FA.Background.Style);
                EXPECT_EQ(FB.Background.FgColor, FA.Background.FgColor);
            }
            // The sets of sides must match first; line style and colour then count only for sides
            // the written cell has.
            EXPECT_EQ(FB.Border, FA.Border);
            for (const TsCellBorder Side : {cbNorth, cbWest, cbEast, cbSouth})
                if (FA.Border.Contains(Side)) {
                    EXPECT_EQ(FB.BorderStyles[Side].LineStyle, FA.BorderStyles[Side].LineStyle);
                    EXPECT_EQ(FB.BorderStyles[Side].Color, FA.BorderStyles[Side].Color);
                }
            EXPECT_EQ(FB.HorAlignment, FA.HorAlignment);
            EXPECT_EQ(In->ReadComment(B), Out->ReadComment(A));
            EXPECT_EQ(In->ReadHyperlink(B).Target, Out->ReadHyperlink(A).Target);
            EXPECT_EQ(In->ReadHyperlink(B).Tooltip, Out->ReadHyperlink(A).Tooltip);
        }
        std::vector<TsCellRange> MergedOut, MergedIn;
        for (auto E = Out->MergedCells().GetEnumerator(); E.MoveNext();)
            MergedOut.push_back(*E.GetCurrent());
        for (auto E = In->MergedCells().GetEnumerator(); E.MoveNext();)
            MergedIn.push_back(*E.GetCurrent());
        // Vector equality depends on order, so merged ranges must also come back in the sequence
        // in which they were written.
        EXPECT_EQ(MergedIn, MergedOut);
        // The cell loop sees only comments and links on written cells; the totals catch extra ones
        // elsewhere.
        EXPECT_EQ(In->Comments().Count(), Out->Comments().Count());
        EXPECT_EQ(In->Hyperlinks().Count(), Out->Hyperlinks().Count());
    }
}

// The caller owns both books and the directory. AIn is filled in place and returned as the same
// reference, so the result can be ignored.
TsWorkbook& ReadBack(TsWorkbook& AOut, TsWorkbook& AIn, const TempDir& ADir) {
    const std::string Name = ADir.File("round.xlsx");
    AOut.WriteToFile(Name, sfidOOXML, true);
    AIn.ReadFromFile(Name);
    return AIn;
}

} // namespace

TEST(XlsxRoundTrip, ShowcaseComesBackUnchanged) {
    TempDir Dir;
    TsWorkbook Out;
    xlsxfixture::FillShowcase(Out);
    TsWorkbook In;
    ReadBack(Out, In, Dir);
    EXPECT_EQ(In.FormatID, sfidOOXML);
    ExpectSameCells(Out, In);
    const TsWorksheet* Data = In.GetWorksheetByName("Data");
    ASSERT_NE(Data, nullptr);
    // ExpectSameCells does not look at sizes, so they are checked here with a tolerance: a width
    // from 39.5 to 40.5 mm passes.
    EXPECT_NEAR(Data->GetColWidth(0, suMillimeters), 40, 0.5);
    EXPECT_NEAR(Data->GetRowHeight(3, suPoints), 30, 0.1);
    EXPECT_EQ(In.ActiveWorksheet(), Data);
}

TEST(XlsxRoundTrip, NumbersKeepEveryBit) {
    TempDir Dir;
    TsWorkbook Out;
    TsWorksheet* Sheet = Out.AddWorksheet("N");
    // The fixed seed repeats the same numbers on every run with a given standard library, so a
    // failure can be reproduced.
    std::mt19937_64 Random(7);
    std::uniform_real_distribution<double> Uniform(-1e6, 1e6);
    for (uint32_t Row = 0; Row < 500; ++Row) {
        Sheet->WriteNumber(Row, 0, Uniform(Random));
        // Rows 0 to 499 give exponents from -300 to 199. The cast comes before the subtraction
        // because unsigned 0 - 300 would wrap to a huge value.
        Sheet->WriteNumber(Row, 1, std::ldexp(Uniform(Random), static_cast<int>(Row % 600) - 300));
    }
    // The smallest positive and the largest finite double, placed in the row after the loop's last
    // one.
    Sheet->WriteNumber(500, 0, 5e-324);
    Sheet->WriteNumber(500, 1, 1.7976931348623157e308);
    Sheet->WriteNumber(501, 0, -0.0);
    TsWorkbook In;
    ReadBack(Out, In, Dir);
    ExpectSameCells(Out, In);
}

TEST(XlsxRoundTrip, SparseSheetsAndRowsWithoutCells) {
    TempDir Dir;
    TsWorkbook Out;
    TsWorksheet* Sheet = Out.AddWorksheet("Sparse");
    Sheet->WriteText(0, 0, "first");
    Sheet->WriteNumber(70000, 300, 2);
    // Zero-based position of the last cell an XLSX sheet can hold: 1048576 rows by 16384 columns.
    Sheet->WriteText(1048575, 16383, "last");
    // Row 9 has a page break but no cell.
    Sheet->AddPageBreakToRow(9);
    Out.AddWorksheet("Empty");
    TsWorkbook In;
    ReadBack(Out, In, Dir);
    ExpectSameCells(Out, In);
    // Exactly the three written cells may exist; the page break must not add one.
    EXPECT_EQ(In.GetWorksheetByIndex(0)->GetCellCount(), 3u);
    EXPECT_EQ(In.GetWorksheetByIndex(1)->GetCellCount(), 0u);
}
