// Guards writing and reading together: workbooks written as Excel 97-2003 files read back
// through our own reader unchanged (cells, number formats, fonts, fills, borders, merged ranges,
// column widths, hyperlinks, texts in several scripts), and every peer fixture, from either
// date system and any BIFF version, survives being read and written again: our reader sees in
// the rewritten file what xlrd saw in the original.
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"
#include "tests/spreadsheet/XlsTestSupport.h"
#include "tests/spreadsheet/XlsWriterTestFiles.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testsupport;

namespace {

std::string FontText(const TsFont* AFont) {
    if (AFont == nullptr)
        return "(none)";
    char Size[32];
    std::snprintf(Size, sizeof Size, "%.1f", AFont->Size);
    return AFont->FontName + " " + Size + " style=" + std::to_string(AFont->Style.ToBits()) +
           " colour=" + std::to_string(AFont->Color) +
           " position=" + std::to_string(AFont->Position);
}

std::string CellFormatString(const TsWorkbook& ABook, const TsCellFormat& AFormat) {
    if (!AFormat.UsedFormattingFields.Contains(uffNumberFormat))
        return "";
    const TsNumFormatParams* Params = ABook.GetNumberFormat(AFormat.NumberFormatIndex);
    return Params != nullptr ? xlstest::CanonicalFormat(Params->GetNumFormatStr()) : "";
}

// What a reader of the file sees of one cell: value as shown, kind, font, fill and borders.
std::string CellText(const TsWorksheet& ASheet, const TCell* ACell) {
    const TsCellFormat Format = ASheet.ReadCellFormat(ACell);
    std::string Text = std::to_string(ACell->Row) + "," + std::to_string(ACell->Col) +
                       " kind=" + std::to_string(ACell->ContentType) +
                       " shows=" + ASheet.ReadAsText(ACell) +
                       " font=" + FontText(ASheet.ReadCellFont(ACell)) +
                       " format=" + CellFormatString(*ASheet.Workbook(), Format);
    if (Format.UsedFormattingFields.Contains(uffBackground))
        Text += " fill=" + std::to_string(Format.Background.Style) + "/" +
                std::to_string(Format.Background.FgColor);
    if (Format.UsedFormattingFields.Contains(uffBorder))
        Text += " borders=" + std::to_string(Format.Border.ToBits());
    if (Format.UsedFormattingFields.Contains(uffHorAlign))
        Text += " align=" + std::to_string(Format.HorAlignment);
    return Text;
}

std::string SheetText(const TsWorkbook& ABook) {
    std::string Out;
    for (int32_t S = 0; S < ABook.GetWorksheetCount(); ++S) {
        const TsWorksheet* Sheet = ABook.GetWorksheetByIndex(S);
        Out += "sheet " + Sheet->Name() + "\n";
        for (const TCell& Cell : Sheet->Cells().Tree())
            if (Cell.ContentType != ckEmpty)
                Out += CellText(*Sheet, &Cell) + "\n";
        for (const TsCellRange& R : Sheet->MergedCells().Tree())
            Out += "merged " + std::to_string(R.Row1) + "," + std::to_string(R.Col1) + ":" +
                   std::to_string(R.Row2) + "," + std::to_string(R.Col2) + "\n";
        for (const TsHyperlink& Link : Sheet->Hyperlinks().Tree())
            Out += "link " + std::to_string(Link.Row) + "," + std::to_string(Link.Col) + " " +
                   Link.Target + " tip=" + Link.Tooltip + "\n";
        // The default width is kept in whole characters; columns of their own keep theirs.
        Out += "default width " + std::to_string(std::lround(Sheet->ReadDefaultColWidth(suChars))) +
               "\n";
        for (const auto& [Col, Record] : Sheet->ColRecords())
            Out += "width " + std::to_string(Col) + " " +
                   std::to_string(std::lround(Sheet->GetColWidth(Col, suChars) * 100)) + "\n";
    }
    return Out;
}

} // namespace

TEST(XlsRoundTrip, WrittenWorkbooksReadBackUnchanged) {
    TempDir Dir;
    TsWorkbook Out;
    xlstest::BuildSampleBook(Out);
    const std::string File = Dir.File("sample.xls");
    Out.WriteToFile(File, sfidBIFF8);

    TsWorkbook In;
    In.ReadFromFile(File);
    EXPECT_EQ(In.FormatID, sfidBIFF8);
    EXPECT_EQ(SheetText(In), SheetText(Out));
}

namespace {

class XlsRewrite : public testing::TestWithParam<const char*> {};

} // namespace

TEST_P(XlsRewrite, PeerFilesReadBackAsXlrdSawThemWhenWrittenAgain) {
    const std::string Name = GetParam();
    const std::string Expected = xlstest::CanonicalDump(FileText(XlsData(Name + ".xlrd.txt")));
    TempDir Dir;
    TsWorkbook Original;
    Original.ReadFromFile(XlsData(Name + ".xls"));
    const std::string File = Dir.File("rewritten.xls");
    Original.WriteToFile(File, sfidBIFF8);

    TsWorkbook Again;
    Again.ReadFromFile(File);
    EXPECT_EQ(Again.FormatID, sfidBIFF8);
    EXPECT_EQ(xlstest::CanonicalDump(DumpWorkbookLikeXlrd(Again)), Expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, XlsRewrite,
                         testing::Values("libreoffice_biff8", "libreoffice_biff8_1904",
                                         "gnumeric_biff8", "gnumeric_biff8_1904", "xlwt_biff8",
                                         "xlwt_biff8_1904", "gnumeric_biff5", "gnumeric_biff5_1904",
                                         "biff2", "biff2_1904"));
