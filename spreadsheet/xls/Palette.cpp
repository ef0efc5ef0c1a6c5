/*
 * Keeps the default colour tables and the palette that gives each colour an index by its position
 * in a list. Tables are written as 0xRRGGBB while palette entries keep red in the low byte, so a
 * table colour must be swapped exactly once on its way in, through ABigEndian or ReverseRGBTable.
 * Colours are appended, so the order of the filling calls decides the indexes. Both searches read
 * through GetColor, which lets them run past the end of the list.
 */
#include "spreadsheet/xls/Palette.h"

#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/model/Workbook.h"

#include <algorithm>

// A macro lets the same eight values open each table. The 64-entry tables expand it twice, so
// their indexes 8 to 15 repeat 0 to 7.
#define BASE_COLORS 0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF

const std::array<TsColor, 8> PALETTE_BIFF2{BASE_COLORS};

const std::array<TsColor, 64> PALETTE_BIFF5{
    BASE_COLORS, BASE_COLORS, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0,
    0x808080,    0x8080FF,    0x802060, 0xFFFFC0, 0xA0E0F0, 0x600080, 0xFF8080, 0x0080C0, 0xC0C0FF,
    0x000080,    0xFF00FF,    0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CFFF,
    0x69FFFF,    0xE0FFE0,    0xFFFF80, 0xA6CAF0, 0xDD9CB3, 0xB38FEE, 0xE3E3E3, 0x2A6FF9, 0x3FB8CD,
    0x488436,    0x958C41,    0x8E5E42, 0xA0627A, 0x624FAC, 0x969696, 0x1D2FBE, 0x286676, 0x004500,
    0x453E01,    0x6A2813,    0x85396A, 0x4A3285, 0x424242};

const std::array<TsColor, 64> PALETTE_BIFF8{
    BASE_COLORS, BASE_COLORS, 0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0,
    0x808080,    0x9999FF,    0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
    0x000080,    0xFF00FF,    0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF, 0x00CCFF,
    0xCCFFFF,    0xCCFFCC,    0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99, 0x3366FF, 0x33CCCC,
    0x99CC00,    0xFFCC00,    0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966, 0x003300,
    0x333300,    0x993300,    0x993366, 0x333399, 0x333333};

#undef BASE_COLORS

void ReverseRGBTable(TsColor* ATable, size_t ASize, int32_t AHighIndex) {
    // AHighIndex is inclusive, hence the + 1. A negative value is caught before the cast, which
    // would turn it into a huge size. With a size of 8 and a high index of 63, min(8, 64) gives 8.
    const size_t N = AHighIndex < 0 ? 0 : std::min(ASize, static_cast<size_t>(AHighIndex) + 1);
    for (size_t I = 0; I < N; ++I)
        ATable[I] = ReverseRGBBytes(ATable[I]);
}

int32_t TsPalette::AddColor(TsColor AColor, bool ABigEndian) {
    FColors.push_back(ABigEndian ? ReverseRGBBytes(AColor) : AColor);
    return Count() - 1;
}

int32_t TsPalette::AddUniqueColor(TsColor AColor, bool ABigEndian) {
    if (ABigEndian)
        AColor = ReverseRGBBytes(AColor);
    // Entries are stored swapped, so the search needs the swapped colour. AddColor then runs
    // without the flag, or the bytes would be swapped back.
    const int32_t Index = FindColor(AColor, Count(), 0);
    return Index >= 0 ? Index : AddColor(AColor);
}

void TsPalette::AddBuiltinColors(bool ASecondSet) {
    for (int Set = 0; Set < (ASecondSet ? 2 : 1); ++Set)
        for (TsColor C : PALETTE_BIFF2)
            AddColor(C, true);
}

// Starts at 8 because AddBuiltinColors(false) supplies the first eight. Called in that order on an
// empty palette, the two give the 64 indexes of PALETTE_BIFF8; with the second built-in set, these
// colours start at 16 instead.
void TsPalette::AddExcelColors() {
    for (size_t I = 8; I < PALETTE_BIFF8.size(); ++I)
        AddColor(PALETTE_BIFF8[I], true);
}

TsColor TsPalette::GetColor(int32_t AIndex) const {
    if (AIndex < 0 || AIndex >= Count())
        return scNotDefined;
    return FColors[static_cast<size_t>(AIndex)];
}

void TsPalette::SetColor(int32_t AIndex, TsColor AColor) {
    if (AIndex >= 0 && AIndex < Count())
        FColors[static_cast<size_t>(AIndex)] = AColor;
}

int32_t TsPalette::FindColor(TsColor AColor, int32_t ACountLimit, int32_t AStartIndex) const {
    // The limit can only widen the search. With 8 entries and a limit of 64, indexes 8 to 63 read
    // as scNotDefined, so looking for that value can return 8.
    const int32_t Last = std::max(ACountLimit, Count());
    for (int32_t I = std::max(AStartIndex, 0); I < Last; ++I)
        if (GetColor(I) == AColor)
            return I;
    return -1;
}

// Compares the sum of squared differences of the three low bytes, at most 3 * 255 * 255 = 195075;
// the top byte is ignored. The result is -1 only if the palette is empty and the limit is not
// positive, and with a larger limit it can lie past the last entry.
int32_t TsPalette::FindClosestColorIndex(TsColor AColor, int32_t ACountLimit) const {
    const int32_t Last = std::max(ACountLimit, Count());
    int32_t Best = -1;
    int64_t BestDist = INT64_MAX;
    for (int32_t I = 0; I < Last; ++I) {
        // Indexes beyond the palette read as "not defined", whose RGB bytes are black.
        const TsColor C = GetColor(I);
        int64_t Dist = 0;
        for (int Shift = 0; Shift < 24; Shift += 8) {
            const int64_t D = static_cast<int64_t>((C >> Shift) & 0xFF) -
                              static_cast<int64_t>((AColor >> Shift) & 0xFF);
            Dist += D * D;
        }
        if (Dist < BestDist) {
            BestDist = Dist;
            Best = I;
        }
    }
    return Best;
}

// Only shortens: a negative limit changes nothing, and 0 empties the palette.
void TsPalette::Trim(int32_t ALimit) {
    if (ALimit >= 0 && Count() > ALimit)
        FColors.resize(static_cast<size_t>(ALimit));
}

void TsPalette::UseColors(const TsColor* ATable, size_t ASize, int32_t AHighIndex,
                          bool ABigEndian) {
    // The palette is emptied before the table is read, so ATable must not point into this
    // palette's own Colors().
    FColors.clear();
    const size_t N = AHighIndex < 0 ? 0 : std::min(ASize, static_cast<size_t>(AHighIndex) + 1);
    for (size_t I = 0; I < N; ++I)
        AddColor(ATable[I], ABigEndian);
}

// Appends to what the palette already holds, so fixed colours must be added first to keep their
// indexes. The number of colours is not capped here; Trim does that.
void TsPalette::CollectFromWorkbook(const TsWorkbook& AWorkbook) {
    static constexpr TsCellBorder BORDER_ORDER[] = {cbNorth, cbWest,   cbEast,
                                                    cbSouth, cbDiagUp, cbDiagDown};
    for (int32_t S = 0; S < AWorkbook.GetWorksheetCount(); ++S) {
        const TsWorksheet* Sheet = AWorkbook.GetWorksheetByIndex(S);
        if (!Sheet)
            continue;
        for (auto E = Sheet->Cells().GetEnumerator(); E.MoveNext();) {
            const TsCellFormat Fmt = Sheet->ReadCellFormat(E.GetCurrent());
            if (Fmt.UsedFormattingFields.Contains(uffBackground)) {
                AddUniqueColor(Fmt.Background.BgColor);
                AddUniqueColor(Fmt.Background.FgColor);
            }
            if (Fmt.UsedFormattingFields.Contains(uffFont)) {
                // A format may name a font the workbook does not hold; it adds no colour.
                if (const TsFont* Font = AWorkbook.GetFont(Fmt.FontIndex))
                    AddUniqueColor(Font->Color);
            }
            if (Fmt.UsedFormattingFields.Contains(uffBorder)) {
                // A border style can carry a colour for a side that has no line, so the set of
                // visible sides is asked first.
                for (TsCellBorder B : BORDER_ORDER)
                    if (Fmt.Border.Contains(B))
                        AddUniqueColor(Fmt.BorderStyles[B].Color);
            }
        }
        if (Sheet->TabColor() != scNotDefined)
            AddUniqueColor(Sheet->TabColor());
    }
}
