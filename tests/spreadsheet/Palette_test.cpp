// Guards the colour palette: reads and writes outside it, exact and nearest searches with their
// tie rule, trimming, the default tables (against python3-xlrd's copies) and the colours that a
// workbook contributes in the order the BIFF8 writer builds its palette.
#include "spreadsheet/xls/Palette.h"

#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr TsColor Red = 0x0000FF;

// The palette the BIFF8 writer builds for a workbook.
TsPalette WriterPalette(const TsWorkbook& Book) {
    TsPalette P;
    P.AddBuiltinColors(true);
    P.CollectFromWorkbook(Book);
    for (size_t I = 16; I < PALETTE_BIFF8.size() && P.Count() < 64; ++I)
        P.AddColor(PALETTE_BIFF8[I], true);
    return P;
}

std::vector<TsColor> Biff8Defaults() {
    std::vector<TsColor> T(PALETTE_BIFF8.begin(), PALETTE_BIFF8.end());
    ReverseRGBTable(T.data(), T.size(), 63);
    return T;
}

TEST(Palette, ReadsAndWritesOutsideThePalette) {
    TsPalette P;
    EXPECT_EQ(P.GetColor(0), scNotDefined);
    P.AddColor(0x123456);
    EXPECT_EQ(P.GetColor(-1), scNotDefined);
    EXPECT_EQ(P.GetColor(1), scNotDefined);
    EXPECT_EQ(P.GetColor(INT32_MIN), scNotDefined);
    P.SetColor(1, 1);
    P.SetColor(-1, 1);
    EXPECT_EQ(P.Count(), 1);
    P.SetColor(0, 0xABCDEF);
    EXPECT_EQ(P.GetColor(0), 0xABCDEFu);
    EXPECT_EQ(P.AddColor(0x112233, true), 1);
    EXPECT_EQ(P.GetColor(1), 0x332211u);
}

TEST(Palette, BuiltinAndExcelColors) {
    TsPalette P;
    P.AddBuiltinColors(true);
    ASSERT_EQ(P.Count(), 16);
    EXPECT_EQ(P.GetColor(2), Red);
    EXPECT_EQ(P.GetColor(10), Red);
    const TsColor Base[] = {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00,
                            0xFF0000, 0x00FFFF, 0xFF00FF, 0xFFFF00};
    for (int I = 0; I < 16; ++I)
        EXPECT_EQ(P.GetColor(I), Base[I % 8]) << I;
    P.Clear();
    P.AddBuiltinColors(false);
    EXPECT_EQ(P.Count(), 8);

    P.Clear();
    P.AddExcelColors();
    ASSERT_EQ(P.Count(), 56);
    const std::vector<TsColor> T = Biff8Defaults();
    for (int I = 0; I < 56; ++I)
        EXPECT_EQ(P.GetColor(I), T[static_cast<size_t>(I) + 8]) << I;
    EXPECT_EQ(P.GetColor(8), 0x000080u); // 800000, dark red
}

TEST(Palette, FindColorAndUniqueAdd) {
    TsPalette P;
    P.AddBuiltinColors(true);
    EXPECT_EQ(P.FindColor(Red), 2);
    EXPECT_EQ(P.FindColor(Red, 64, 8), 10); // what the writer's colour-to-index asks for
    EXPECT_EQ(P.FindColor(0x010203, 64, 8), -1);
    // Beyond the palette only "not defined" matches.
    EXPECT_EQ(P.FindColor(scNotDefined, 64, 0), 16);
    EXPECT_EQ(P.FindColor(scNotDefined, 0, 0), -1);
    EXPECT_EQ(P.FindColor(Red, 0, -5), 2);
    EXPECT_EQ(P.AddUniqueColor(Red), 2);
    EXPECT_EQ(P.AddUniqueColor(0xFF0000, true), 2); // swapped first
    EXPECT_EQ(P.AddUniqueColor(0x010203), 16);
    EXPECT_EQ(P.AddUniqueColor(0x010203), 16);
    EXPECT_EQ(P.Count(), 17);
}

TEST(Palette, ClosestColor) {
    TsPalette P;
    EXPECT_EQ(P.FindClosestColorIndex(Red), -1);
    // Beyond the palette the entries act as black.
    EXPECT_EQ(P.FindClosestColorIndex(0x101010, 4), 0);
    for (int I = 0; I < 40; ++I)
        P.AddColor(0x808080);
    P.SetColor(20, 0x000010);               // distance 16 from 0x000000 ...
    P.SetColor(30, 0x000000 | (0x10 << 8)); // ... and 16 from it as well
    EXPECT_EQ(P.FindClosestColorIndex(0x000000), 20);
    P.SetColor(35, 0x000001);
    EXPECT_EQ(P.FindClosestColorIndex(0x000000), 35);
    // The marker byte takes no part.
    EXPECT_EQ(P.FindClosestColorIndex(scTransparent | 0x000001), 35);
    P.Clear();
    P.AddBuiltinColors(true);
    EXPECT_EQ(P.FindClosestColorIndex(0x0000F0, 64), 2);
}

TEST(Palette, TrimAndUseColors) {
    TsPalette P;
    for (int I = 0; I < 70; ++I)
        P.AddColor(static_cast<TsColor>(I));
    P.Trim(64);
    ASSERT_EQ(P.Count(), 64);
    EXPECT_EQ(P.GetColor(63), 63u);
    P.Trim(100);
    EXPECT_EQ(P.Count(), 64);

    P.UseColors(PALETTE_BIFF2.data(), PALETTE_BIFF2.size(), 3, true);
    ASSERT_EQ(P.Count(), 4);
    EXPECT_EQ(P.GetColor(2), Red);
    // A highest index beyond the table stops at its end.
    P.UseColors(PALETTE_BIFF2.data(), PALETTE_BIFF2.size(), 1000, false);
    EXPECT_EQ(P.Count(), 8);
    EXPECT_EQ(P.GetColor(2), 0xFF0000u);
    P.UseColors(PALETTE_BIFF2.data(), PALETTE_BIFF2.size(), -1);
    EXPECT_EQ(P.Count(), 0);
}

// xlrd ships Excel's default palettes as RGB triples: BIFF8 from index 8, BIFF2 from 0. (Its
// BIFF5 list is the BIFF8 one with a single entry changed, not Excel 5's own palette, so it is
// no oracle for that table.)
TEST(Palette, DefaultTablesMatchXlrd) {
    if (!testsupport::HaveProgram("/usr/bin/python3"))
        KESTROVA_SKIP_OR_FAIL_IN_CI("/usr/bin/python3 is missing");
    int Rc = 0;
    const std::string Out = testsupport::RunCommand(
        "/usr/bin/python3 -c 'import xlrd.formatting as f\n"
        "for t in (f.excel_default_palette_b8, f.excel_default_palette_b2):\n"
        "    print(len(t), *[\"%02X%02X%02X\" % c for c in t])' 2>&1",
        &Rc);
    if (Rc != 0)
        KESTROVA_SKIP_OR_FAIL_IN_CI("python3-xlrd is not usable: " + Out);
    std::istringstream In(Out);
    const std::pair<const TsColor*, size_t> Ours[] = {{PALETTE_BIFF8.data() + 8, 56},
                                                      {PALETTE_BIFF2.data(), 8}};
    for (const auto& [Table, Count] : Ours) {
        size_t N = 0;
        ASSERT_TRUE(In >> N) << Out;
        ASSERT_GE(N, Count);
        // xlrd's BIFF2 list goes on past the eight base colours with entries of its own.
        for (size_t I = 0; I < N; ++I) {
            std::string Hex;
            ASSERT_TRUE(In >> Hex);
            if (I < Count) {
                EXPECT_EQ(static_cast<TsColor>(std::stoul(Hex, nullptr, 16)), Table[I])
                    << "entry " << I;
            }
        }
    }
}

TEST(Palette, WriterPaletteOfPlainWorkbookIsTheDefault) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    Sheet->WriteNumber(0, 0, 1);
    TsCellFormat Fmt;
    Fmt.UsedFormattingFields.Include(uffFont);
    Fmt.FontIndex = Book.AddFont("Arial", 10, {}, 0xFFFFFF);
    Sheet->WriteNumber(1, 0, 2)->FormatIndex = Book.AddCellFormat(Fmt);
    const TsPalette P = WriterPalette(Book);
    EXPECT_EQ(P.Colors(), Biff8Defaults());
}

TEST(Palette, WorkbookColorsTakeTheFreePlacesInOrder) {
    TsWorkbook Book;
    TsWorksheet* Sheet = Book.AddWorksheet("S");
    TsCellFormat Fill;
    Fill.UsedFormattingFields.Include(uffBackground);
    Fill.Background = {fsSolidFill, 0x405060, 0x102030};
    Sheet->WriteNumber(0, 0, 1)->FormatIndex = Book.AddCellFormat(Fill);
    TsPalette P = WriterPalette(Book);
    ASSERT_EQ(P.Count(), 64);
    EXPECT_EQ(P.GetColor(16), 0x102030u);
    EXPECT_EQ(P.GetColor(17), 0x405060u);
    const std::vector<TsColor> T = Biff8Defaults();
    for (int I = 18; I < 64; ++I)
        EXPECT_EQ(P.GetColor(I), T[static_cast<size_t>(I) - 2]) << I;

    // Fonts, borders in their order, tab colours, and a transparent fill all count.
    TsWorkbook Book2;
    TsWorksheet* A = Book2.AddWorksheet("A");
    TsWorksheet* B = Book2.AddWorksheet("B");
    TsCellFormat Fmt;
    Fmt.UsedFormattingFields.Include(uffBorder);
    Fmt.UsedFormattingFields.Include(uffFont);
    Fmt.UsedFormattingFields.Include(uffBackground);
    Fmt.Background = {fsNoFill, scTransparent, 0x000007};
    Fmt.FontIndex = Book2.AddFont("Arial", 10, {}, 0x000001);
    Fmt.Border = {cbSouth, cbNorth};
    Fmt.BorderStyles[cbNorth].Color = 0x000002;
    Fmt.BorderStyles[cbSouth].Color = 0x000003;
    Fmt.BorderStyles[cbWest].Color = 0x000004; // not in the border set
    A->WriteNumber(0, 0, 1)->FormatIndex = Book2.AddCellFormat(Fmt);
    A->SetTabColor(0x000005);
    TsCellFormat BadFont;
    BadFont.UsedFormattingFields.Include(uffFont);
    BadFont.FontIndex = 999; // a font the workbook does not hold
    B->WriteNumber(0, 0, 1)->FormatIndex = Book2.AddCellFormat(BadFont);
    B->SetTabColor(0x000006);
    TsPalette Q;
    Q.CollectFromWorkbook(Book2);
    const std::vector<TsColor> Expected = {0x000007, scTransparent, 0x000001,
                                           0x000002, 0x000003,      0x000005};
    std::vector<TsColor> Got(Q.Colors().begin(),
                             Q.Colors().begin() + std::min<size_t>(6, Q.Colors().size()));
    EXPECT_EQ(Got, Expected);
    ASSERT_GE(Q.Count(), 7);
    EXPECT_EQ(Q.Colors().back(), 0x000006u);
}

} // namespace
