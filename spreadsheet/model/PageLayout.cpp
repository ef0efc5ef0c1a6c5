// The print settings of one worksheet.
#include "spreadsheet/model/PageLayout.h"

#include <algorithm>

namespace {

// Keeps one worksheet's print settings: margins, scaling, repeated rows and columns, print ranges,
// and header and footer texts with their pictures. The setters put reversed bounds in order and
// switch the option flags that tell which of the stored values applies, so the last scaling or
// fitting call decides the mode. Picture places come from two independent sources: codes parsed
// out of the texts on each request, and the image entries with their indexes.
constexpr double MillimetresPerInch = 25.4;

// Which of the three sections of a header or footer text show a picture. Codes: "&L", "&C",
// "&R" open the left, centre and right sections (text before any of them is centred), "&G"
// places a picture, "&&" is an ampersand, "&\"font\"" names a font; other codes take one
// character and are skipped.
std::array<bool, 3> PictureSections(const std::string& Text) {
    // The section constants index this array and must keep the left, centre, right order that
    // ImageTags also relies on.
    std::array<bool, 3> Pictures{false, false, false};
    int Section = hfsCenter;
    for (size_t Idx = 0; Idx < Text.size(); ++Idx) {
        // An "&" that ends the text has no code after it and is passed over.
        if (Text[Idx] != '&' || Idx + 1 >= Text.size())
            continue;
        // Stepping onto the code consumes it, so in "&&G" the second "&" is used up and the G is
        // plain text, not a picture.
        char Code = Text[++Idx];
        switch (Code) {
        case 'L':
        case 'l':
            Section = hfsLeft;
            break;
        case 'C':
        case 'c':
            Section = hfsCenter;
            break;
        case 'R':
        case 'r':
            Section = hfsRight;
            break;
        case 'G':
        case 'g':
            Pictures[Section] = true;
            break;
        case '"': {
            size_t Close = Text.find('"', Idx + 1);
            // Jumping to the closing quote keeps an "&" within the font name from being read as a
            // code; without a closing quote the rest of the text is skipped and the loop ends.
            Idx = Close == std::string::npos ? Text.size() : Close;
            break;
        }
        default:
            break;
        }
    }
    return Pictures;
}

// Merges the three texts of a header or footer into one character per section: blank for no
// picture, the section's letter when one text has a picture there, "x" when several do. For
// "&L&G", "&L&G&R&G" and an empty text the result is "x R".
std::string ImageTags(const std::array<std::string, 3>& Texts) {
    static const char Letters[] = {'L', 'C', 'R'};
    std::string Tags = "   ";
    for (const auto& Text : Texts) {
        std::array<bool, 3> Pictures = PictureSections(Text);
        for (size_t Section = 0; Section < 3; ++Section) {
            if (!Pictures[Section])
                continue;
            Tags[Section] = Tags[Section] == ' ' ? Letters[Section] : 'x';
        }
    }
    return Tags;
}

} // namespace

// Margins are held in millimetres, converted from inches: 0.7 gives 17.78, 0.787401575 gives about
// 20, and 0.3 gives 7.62.
TsPageLayout::TsPageLayout(TsWorksheet* AWorksheet)
    : Worksheet(AWorksheet), LeftMargin(0.7 * MillimetresPerInch),
      RightMargin(0.7 * MillimetresPerInch), TopMargin(0.787401575 * MillimetresPerInch),
      BottomMargin(0.787401575 * MillimetresPerInch), HeaderMargin(0.3 * MillimetresPerInch),
      FooterMargin(0.3 * MillimetresPerInch) {}

std::string TsPageLayout::GetHeaders(int32_t Index) const {
    if (Index < 0 || Index > 2)
        throw ESpreadsheetError("[TsPageLayout.GetHeaders] Illegal index.");
    return Headers[static_cast<size_t>(Index)];
}

std::string TsPageLayout::GetFooters(int32_t Index) const {
    if (Index < 0 || Index > 2)
        throw ESpreadsheetError("[TsPageLayout.GetFooters] Illegal index.");
    return Footers[static_cast<size_t>(Index)];
}

// A negative index turns into a huge unsigned one, so at() rejects it with std::out_of_range,
// whereas the getter throws ESpreadsheetError.
void TsPageLayout::SetHeaders(int32_t Index, const std::string& Text) {
    Headers.at(static_cast<size_t>(Index)) = Text;
}

void TsPageLayout::SetFooters(int32_t Index, const std::string& Text) {
    Footers.at(static_cast<size_t>(Index)) = Text;
}

// A text made up only of codes, such as "&L", also counts as a header.
bool TsPageLayout::HasHeader() const {
    return std::any_of(Headers.begin(), Headers.end(),
                       [](const std::string& Text) { return !Text.empty(); });
}

bool TsPageLayout::HasFooter() const {
    return std::any_of(Footers.begin(), Footers.end(),
                       [](const std::string& Text) { return !Text.empty(); });
}

int32_t TsPageLayout::GetHeaderImageIndex(TsHeaderFooterSectionIndex Section) const {
    return HeaderImages.at(static_cast<size_t>(Section)).Index;
}

int32_t TsPageLayout::GetFooterImageIndex(TsHeaderFooterSectionIndex Section) const {
    return FooterImages.at(static_cast<size_t>(Section)).Index;
}

// Looks only at the image entries, where a negative index means no picture; "&G" codes in the
// texts play no part, so the answer can differ from GetImageSections.
bool TsPageLayout::HasHeaderFooterImages() const {
    auto HasImage = [](const TsHeaderFooterImage& Image) { return Image.Index >= 0; };
    return std::any_of(HeaderImages.begin(), HeaderImages.end(), HasImage) ||
           std::any_of(FooterImages.begin(), FooterImages.end(), HasImage);
}

void TsPageLayout::GetImageSections(std::string& AHeaderTags, std::string& AFooterTags) const {
    AHeaderTags = ImageTags(Headers);
    AFooterTags = ImageTags(Footers);
}

// Clearing the flag leaves the stored page counts untouched; the percentage is taken without a
// range check.
void TsPageLayout::SetScalingFactor(int32_t Percent) {
    ScalingFactor = Percent;
    Options.Exclude(pgoFitToPages);
}

// Turns on fitting for both directions, so the height count stored earlier takes effect along with
// this width.
void TsPageLayout::SetFitWidthToPages(int32_t Pages) {
    FitWidthToPages = Pages;
    Options.Include(pgoFitToPages);
}

void TsPageLayout::SetFitHeightToPages(int32_t Pages) {
    FitHeightToPages = Pages;
    Options.Include(pgoFitToPages);
}

void TsPageLayout::SetStartPageNumber(int32_t Number) {
    StartPageNumber = Number;
    Options.Include(pgoUseFirstPageNumber);
}

// The bounds may come in either order: 5 and 2 are stored as First 2 and Last 5.
void TsPageLayout::SetRepeatedCols(uint32_t AFirstCol, uint32_t ALastCol) {
    RepeatedCols.First = std::min(AFirstCol, ALastCol);
    RepeatedCols.Last = std::max(AFirstCol, ALastCol);
}

void TsPageLayout::SetRepeatedRows(uint32_t AFirstRow, uint32_t ALastRow) {
    RepeatedRows.First = std::min(AFirstRow, ALastRow);
    RepeatedRows.Last = std::max(AFirstRow, ALastRow);
}

// Corners may be given in any order, since rows and columns are sorted separately. Ranges are
// appended as they come, with no merging of duplicates or overlaps, and the result is the new
// range's index for GetPrintRange.
int32_t TsPageLayout::AddPrintRange(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2,
                                    uint32_t ACol2) {
    TsCellRange Range;
    Range.Row1 = std::min(ARow1, ARow2);
    Range.Row2 = std::max(ARow1, ARow2);
    Range.Col1 = std::min(ACol1, ACol2);
    Range.Col2 = std::max(ACol1, ACol2);
    PrintRanges.push_back(Range);
    return GetNumPrintRanges() - 1;
}

TsCellRange TsPageLayout::GetPrintRange(int32_t Index) const {
    if (Index < 0 || Index >= GetNumPrintRanges())
        throw ESpreadsheetError("[TsPageLayout.GetPrintRange] Illegal index.");
    return PrintRanges[static_cast<size_t>(Index)];
}
