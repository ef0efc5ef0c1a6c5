// The print settings of one worksheet: paper, margins, scaling, headers and footers with their
// pictures, repeated rows and columns, print ranges. The model only keeps them for the files.
#pragma once

#include "spreadsheet/model/SpreadsheetTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum TsPageOrientation : int32_t { spoPortrait = 0, spoLandscape = 1 };

/// Print options; member n has the bit value 1 << n.
enum TsPageOption : uint8_t {
    pgoPrintGridLines,     ///< print the cell grid
    pgoPrintHeadings,      ///< print row and column headings
    pgoOverThenDown,       ///< page order: across, then down
    pgoBlackAndWhite,      ///< print without colours
    pgoDraft,              ///< draft quality
    pgoPrintComments,      ///< print cell comments
    pgoDefaultOrientation, ///< the printer decides the orientation
    pgoUseFirstPageNumber, ///< number pages from StartPageNumber
    pgoCommentsAtEnd,      ///< comments printed at the end of the sheet
    pgoCenterHorizontally, ///< centre the print horizontally
    pgoCenterVertically,   ///< centre the print vertically
    pgoDifferentOddEven,   ///< odd and even pages have their own header and footer
    pgoDifferentFirst,     ///< the first page has its own header and footer
    pgoFitToPages          ///< fit to FitWidthToPages x FitHeightToPages instead of scaling
};
using TsPageOptions = TsSet<TsPageOption>;

/// Section of a header or footer.
enum TsHeaderFooterSectionIndex : int32_t { hfsLeft = 0, hfsCenter = 1, hfsRight = 2 };

/// The picture of one header or footer section.
struct TsHeaderFooterImage {
    /// Index of an embedded image of the workbook; -1 when the section has no picture.
    int32_t Index = -1;
};

/// First and last row or column repeated on every page; First = UINT32_MAX means none.
struct TsRowColRange {
    uint32_t First = UINT32_MAX;
    uint32_t Last = UINT32_MAX;
};

/// The print settings of one worksheet, with A4 portrait and the usual margins by default.
class TsPageLayout {
public:
    explicit TsPageLayout(TsWorksheet* AWorksheet);

    /// Header of the first (0), odd or every (1) or even (2) page; throws for other indexes.
    std::string GetHeaders(int32_t Index) const;
    std::string GetFooters(int32_t Index) const;
    /// Index must be 0..2.
    void SetHeaders(int32_t Index, const std::string& Text);
    void SetFooters(int32_t Index, const std::string& Text);
    /// Whether any of the three texts is not empty.
    bool HasHeader() const;
    bool HasFooter() const;

    /// Image index of the section, -1 when none.
    int32_t GetHeaderImageIndex(TsHeaderFooterSectionIndex Section) const;
    int32_t GetFooterImageIndex(TsHeaderFooterSectionIndex Section) const;
    /// Whether any header or footer section holds a picture.
    bool HasHeaderFooterImages() const;
    /// Three characters each for the headers and the footers: "L", "C", "R" where a text shows a
    /// picture ("&G") in that section, "x" where more than one text does, else a blank.
    void GetImageSections(std::string& AHeaderTags, std::string& AFooterTags) const;

    /// Sets the scale and turns fitting to pages off.
    void SetScalingFactor(int32_t Percent);
    /// Sets the page count across and turns fitting to pages on.
    void SetFitWidthToPages(int32_t Pages);
    /// Sets the page count down and turns fitting to pages on.
    void SetFitHeightToPages(int32_t Pages);
    /// Sets the first page number and turns its use on.
    void SetStartPageNumber(int32_t Number);

    /// Stores the smaller index first.
    void SetRepeatedCols(uint32_t AFirstCol, uint32_t ALastCol);
    void SetRepeatedRows(uint32_t AFirstRow, uint32_t ALastRow);
    bool HasRepeatedCols() const { return RepeatedCols.First != UINT32_MAX; }
    bool HasRepeatedRows() const { return RepeatedRows.First != UINT32_MAX; }

    /// Adds a range with its corners ordered; returns its index.
    int32_t AddPrintRange(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2);
    /// Throws for an index outside the list.
    TsCellRange GetPrintRange(int32_t Index) const;
    int32_t GetNumPrintRanges() const { return static_cast<int32_t>(PrintRanges.size()); }

    TsWorksheet* Worksheet = nullptr;
    TsPageOrientation Orientation = spoPortrait;
    double PageWidth = 210; ///< millimetres
    double PageHeight = 297;
    double LeftMargin = 0;
    double RightMargin = 0;
    double TopMargin = 0;
    double BottomMargin = 0;
    /// Distance of the header from the top edge, in millimetres.
    double HeaderMargin = 0;
    /// Distance of the footer from the bottom edge, in millimetres.
    double FooterMargin = 0;
    int32_t StartPageNumber = 1;
    int32_t ScalingFactor = 100; ///< percent
    int32_t FitWidthToPages = 0;
    int32_t FitHeightToPages = 0;
    int32_t Copies = 1;
    TsPageOptions Options;
    std::array<std::string, 3> Headers;
    std::array<std::string, 3> Footers;
    std::array<TsHeaderFooterImage, 3> HeaderImages;
    std::array<TsHeaderFooterImage, 3> FooterImages;
    TsRowColRange RepeatedCols;
    TsRowColRange RepeatedRows;
    std::vector<TsCellRange> PrintRanges;
};
