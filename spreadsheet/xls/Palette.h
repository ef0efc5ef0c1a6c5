// The colour palette of an XLS file: up to 64 colours addressed by index, with exact and
// nearest-colour search, and the default tables of the BIFF versions.
#pragma once

#include "spreadsheet/model/SpreadsheetTypes.h"

#include <array>
#include <cstdint>
#include <vector>

class TsWorkbook;

/// Default tables in stored order (0xRRGGBB); ReverseRGBTable turns a copy into colour values.
extern const std::array<TsColor, 8> PALETTE_BIFF2;
extern const std::array<TsColor, 64> PALETTE_BIFF5;
extern const std::array<TsColor, 64> PALETTE_BIFF8;

/// Turns entries 0 to AHighIndex of a stored table into colour values (red and blue swapped);
/// indexes beyond the table are ignored.
void ReverseRGBTable(TsColor* ATable, size_t ASize, int32_t AHighIndex);

class TsPalette {
public:
    TsPalette() = default;
    virtual ~TsPalette() = default;

    int32_t AddColor(TsColor AColor, bool ABigEndian = false);
    int32_t AddUniqueColor(TsColor AColor, bool ABigEndian = false);
    /// Black, white, red, green, blue, yellow, magenta, cyan; twice with ASecondSet.
    virtual void AddBuiltinColors(bool ASecondSet = true);
    /// Excel's 56 default colours (the BIFF8 table from index 8 on).
    void AddExcelColors();
    void Clear() { FColors.clear(); }
    int32_t Count() const { return static_cast<int32_t>(FColors.size()); }
    /// scNotDefined for an index outside the palette.
    TsColor GetColor(int32_t AIndex) const;
    /// An index outside the palette is ignored.
    void SetColor(int32_t AIndex, TsColor AColor);
    /// The lowest index from AStartIndex below max(ACountLimit, Count()) holding exactly the
    /// colour; -1 when none.
    int32_t FindColor(TsColor AColor, int32_t ACountLimit = 0, int32_t AStartIndex = 0) const;
    /// The index below max(Count(), ACountLimit) whose RGB is nearest; the first wins a tie.
    int32_t FindClosestColorIndex(TsColor AColor, int32_t ACountLimit = 0) const;
    void Trim(int32_t ALimit);
    /// Replaces the palette by entries 0 to AHighIndex of a table.
    void UseColors(const TsColor* ATable, size_t ASize, int32_t AHighIndex,
                   bool ABigEndian = false);
    /// Adds every colour the workbook's cells, fonts, borders and sheet tabs use.
    void CollectFromWorkbook(const TsWorkbook& AWorkbook);

    const std::vector<TsColor>& Colors() const { return FColors; }

private:
    std::vector<TsColor> FColors;
};
