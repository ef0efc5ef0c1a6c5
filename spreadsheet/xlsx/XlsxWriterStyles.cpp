// The styles part of the XLSX writer: number formats, fonts, fills, borders and cell formats.
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "spreadsheet/xlsx/XlsxWriter.h"
#include "spreadsheet/xlsx/XlsxWriterInternal.h"
#include "spreadsheet/model/Workbook.h"

#include <array>

using namespace xlsxwriter::detail;

namespace {

// Turns the workbook's cell formats into the XML that cells refer to by index. CollectFills and
// CollectBorders run first and reduce the formats to lists of distinct fills and borders.
// StylesPart then renders those lists, and CellXfsElement finds each format's place in them again
// through IndexOfFill and IndexOfBorder. A position in a list is the id in the file, so the order
// of a list must not change between collecting and rendering. Both lists hold pointers to the
// workbook's formats, not copies, so the formats must stay in place until the part is built.
constexpr std::array<const char*, 13> WrittenLineStyleNames{
    "thin",        "medium",       "dashed",  "dotted",        "thick",      "double",
    "hair",        "mediumDashed", "dashDot", "mediumDashDot", "dashDotDot", "mediumDashDotDot",
    "slantDashDot"};

// Indexed by TsFillStyle; the names are the pattern types of the standard (the diagonal
// crosshatch is "darkGrid", the thick one "darkTrellis").
constexpr std::array<const char*, 19> FillPatternNames{
    "none",     "solid",           "darkGray",       "mediumGray",   "lightGray",
    "gray125",  "gray0625",        "darkHorizontal", "darkVertical", "darkUp",
    "darkDown", "lightHorizontal", "lightVertical",  "lightUp",      "lightDown",
    "darkGrid", "lightTrellis",    "darkTrellis",    "lightGrid"};

// The style's numeric value is the index: 0 gives thin and 12 gives slantDashDot. From 13 on the
// result is thin, and a negative value becomes a huge size_t in the cast and ends there too.
const char* LineStyleName(TsLineStyle AStyle) {
    const auto Index = static_cast<size_t>(AStyle);
    return Index < WrittenLineStyleNames.size() ? WrittenLineStyleNames[Index] : "thin";
}

// Compares the background alone, so formats that differ only in font or alignment share one fill
// entry.
bool SameFill(const TsCellFormat& A, const TsCellFormat& B) {
    return A.Background.Style == B.Background.Style &&
           A.Background.FgColor == B.Background.FgColor &&
           A.Background.BgColor == B.Background.BgColor;
}

// A transparent colour has no RGB value to write, so it becomes the automatic colour.
std::string FillColorAttr(TsColor AColor) {
    if (AColor == scTransparent)
        return "auto=\"1\"";
    return "rgb=\"" + ColorHex(AColor) + "\"";
}

} // namespace

namespace xlsxwriter {

// The names table must keep the order of TsFillStyle, and a value beyond its end is written as no
// fill.
const char* FillPatternName(TsFillStyle AStyle) {
    const auto Index = static_cast<size_t>(AStyle);
    return Index < FillPatternNames.size() ? FillPatternNames[Index] : "none";
}

} // namespace xlsxwriter

// Slots 0 and 1 stay null for the two fixed fills that FillsElement writes first, so collected
// fills start at id 2. With formats plain, yellow, yellow bold and red, only the second and fourth
// are added: the list has four entries and the formats resolve to 0, 2, 2 and 3.
void TsSpreadOOXMLWriter::CollectFills() {
    FillList.assign(2, nullptr);
    for (int32_t I = 0; I < Workbook->GetNumCellFormats(); ++I) {
        const TsCellFormat* Format = Workbook->GetPointerToCellFormat(I);
        if (IndexOfFill(Format) == -1)
            FillList.push_back(Format);
    }
}

// Returns 0 for a format without a background and -1 for a fill not in the list, which is how
// CollectFills knows to add it. The reserved slots are null and never match, so a format whose own
// fill is gray125 still gets an entry at 2 or later.
int32_t TsSpreadOOXMLWriter::IndexOfFill(const TsCellFormat* AFormat) const {
    if (AFormat == nullptr || !AFormat->UsedFormattingFields.Contains(uffBackground))
        return 0;
    for (size_t I = 1; I < FillList.size(); ++I) {
        const TsCellFormat* Entry = FillList[I];
        if (Entry != nullptr && Entry->UsedFormattingFields.Contains(uffBackground) &&
            SameFill(*Entry, *AFormat))
            return static_cast<int32_t>(I);
    }
    return -1;
}

// Only slot 0 is reserved here, for the empty border, so the first distinct border gets id 1. As
// with fills, a format is added only when the lookup gives -1, which leaves no null after slot 0.
void TsSpreadOOXMLWriter::CollectBorders() {
    BorderList.assign(1, nullptr);
    for (int32_t I = 0; I < Workbook->GetNumCellFormats(); ++I) {
        const TsCellFormat* Format = Workbook->GetPointerToCellFormat(I);
        if (IndexOfBorder(Format) == -1)
            BorderList.push_back(Format);
    }
}

int32_t TsSpreadOOXMLWriter::IndexOfBorder(const TsCellFormat* AFormat) const {
    if (AFormat == nullptr || !AFormat->UsedFormattingFields.Contains(uffBorder))
        return 0;
    // Stands in for the null slot 0, so a format that has the border field in use but compares
    // equal to a default one resolves to 0 and adds no entry.
    static const TsCellFormat NoBorder;
    for (size_t I = 0; I < BorderList.size(); ++I) {
        const TsCellFormat* Entry = BorderList[I] != nullptr ? BorderList[I] : &NoBorder;
        if (SameCellBorders(Entry, AFormat))
            return static_cast<int32_t>(I);
    }
    return -1;
}

// The file format fixes the order of these child elements, so a new one has to go in its proper
// place. The fill and border lists and OutputNumFormats must be filled beforehand, since this
// method is const and only reads them.
std::string TsSpreadOOXMLWriter::StylesPart() const {
    std::string Out = XmlHeader;
    Out += std::string("<styleSheet xmlns=\"") + NsSpreadsheetML + "\">";
    Out += NumFmtsElement();
    Out += FontsElement();
    Out += FillsElement();
    Out += BordersElement();
    // The single base format that every entry of cellXfs points to with xfId 0, and that the
    // Normal style names.
    Out += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
           "borderId=\"0\" /></cellStyleXfs>";
    Out += CellXfsElement("cellXfs");
    Out += "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\" "
           "/></cellStyles>";
    Out += "<dxfs count=\"0\" />";
    Out += "<tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
           "defaultPivotStyle=\"PivotStyleLight16\" />";
    Out += "</styleSheet>";
    return Out;
}

std::string TsSpreadOOXMLWriter::NumFmtsElement() const {
    std::string Items;
    int32_t Count = 0;
    // The position in OutputNumFormats is itself the numFmtId, so the loop starts at the first id
    // the file has to define, and lower positions get no definition. The ids that CellXfsElement
    // takes from IndexOfNumFormatText must agree with these positions.
    for (size_t P = static_cast<size_t>(FirstNumFormatIdInFile); P < OutputNumFormats.size(); ++P) {
        const TsExcelNumFormatParser Parser(OutputNumFormats[P], Workbook->FormatSettings);
        Items += "<numFmt numFmtId=\"" + std::to_string(P) + "\" formatCode=\"" +
                 Escaped(Parser.GetFormatString()) + "\" />";
        ++Count;
    }
    // With no format to define, the whole element is left out rather than written with a count of
    // 0.
    if (Count == 0)
        return {};
    return "<numFmts count=\"" + std::to_string(Count) + "\">" + Items + "</numFmts>";
}

// One body serves two places that differ only in element names: font with name for the styles
// part, rPr with rFont for the run properties of rich text. Black is not written, so a font
// without a color element stands for black.
std::string TsSpreadOOXMLWriter::FontElement(const TsFont& AFont, bool AFontElement) const {
    std::string Children = "<sz val=\"";
    AppendSingle(Children, AFont.Size);
    Children += "\" />";
    Children += std::string("<") + (AFontElement ? "name" : "rFont") + " val=\"" +
                Escaped(AFont.FontName) + "\" />";
    if (AFont.Style.Contains(fssBold))
        Children += "<b />";
    if (AFont.Style.Contains(fssItalic))
        Children += "<i />";
    if (AFont.Style.Contains(fssUnderline))
        Children += "<u />";
    if (AFont.Style.Contains(fssStrikeOut))
        Children += "<strike />";
    if (AFont.Color != scBlack)
        Children += "<color rgb=\"" + ColorHex(AFont.Color) + "\" />";
    if (AFont.Position == fpSuperscript)
        Children += "<vertAlign val=\"superscript\" />";
    else if (AFont.Position == fpSubscript)
        Children += "<vertAlign val=\"subscript\" />";
    const std::string Name = AFontElement ? "font" : "rPr";
    return "<" + Name + ">" + Children + "</" + Name + ">";
}

// Fonts are written in workbook order without merging equal ones, because CellXfsElement uses a
// format's FontIndex directly as the fontId.
std::string TsSpreadOOXMLWriter::FontsElement() const {
    std::string Out = "<fonts count=\"" + std::to_string(Workbook->GetFontCount()) + "\">";
    for (int32_t I = 0; I < Workbook->GetFontCount(); ++I)
        Out += FontElement(*Workbook->GetFont(I), true);
    Out += "</fonts>";
    return Out;
}

std::string TsSpreadOOXMLWriter::FillsElement() const {
    std::string Out = "<fills count=\"" + std::to_string(FillList.size()) + "\">";
    Out += "<fill><patternFill patternType=\"none\" /></fill>";
    Out += "<fill><patternFill patternType=\"gray125\" /></fill>";
    // The two fills above fill the reserved slots, whose pointers are null, so reading the list
    // must start at 2. The count already includes them.
    for (size_t I = 2; I < FillList.size(); ++I) {
        const TsFillPattern& Fill = FillList[I]->Background;
        Out += std::string("<fill><patternFill patternType=\"") +
               xlsxwriter::FillPatternName(Fill.Style) + "\">";
        Out += "<fgColor " + FillColorAttr(Fill.FgColor) + " />";
        Out += "<bgColor " + FillColorAttr(Fill.BgColor) + " />";
        Out += "</patternFill></fill>";
    }
    Out += "</fills>";
    return Out;
}

std::string TsSpreadOOXMLWriter::BordersElement() const {
    std::string Out = "<borders count=\"" + std::to_string(BorderList.size()) + "\">";
    Out += "<border><left /><right /><top /><bottom /><diagonal /></border>";
    // Slot 0 is null and was written above as the empty border, so dereferencing starts at 1.
    for (size_t I = 1; I < BorderList.size(); ++I) {
        const TsCellFormat& Format = *BorderList[I];
        Out += "<border";
        if (Format.Border.Contains(cbDiagUp))
            Out += " diagonalUp=\"1\"";
        if (Format.Border.Contains(cbDiagDown))
            Out += " diagonalDown=\"1\"";
        Out += ">";
        // Writes one side, as an empty element when the format lacks that border. The calls below
        // follow the order the file format demands for the sides.
        const auto Side = [&](const char* AName, TsCellBorder ABorder) {
            if (!Format.Border.Contains(ABorder)) {
                Out += std::string("<") + AName + " />";
                return;
            }
            const TsCellBorderStyle& Style = Format.BorderStyles[ABorder];
            Out += std::string("<") + AName + " style=\"" + LineStyleName(Style.LineStyle) +
                   "\"><color rgb=\"" + ColorHex(Style.Color) + "\" /></" + AName + ">";
        };
        Side("left", cbWest);
        Side("right", cbEast);
        Side("top", cbNorth);
        Side("bottom", cbSouth);
        Side("diagonal", cbDiagUp);
        Out += "</border>";
    }
    Out += "</borders>";
    return Out;
}

// Writes one entry per workbook format, in order and without merging, so a format's index in the
// workbook is also its index in this list. X gathers the attributes of the entry, A those of its
// alignment child and R those of its protection child.
std::string TsSpreadOOXMLWriter::CellXfsElement(const std::string& AName) const {
    std::string Out =
        "<" + AName + " count=\"" + std::to_string(Workbook->GetNumCellFormats()) + "\">";
    for (int32_t I = 0; I < Workbook->GetNumCellFormats(); ++I) {
        const TsCellFormat& F = *Workbook->GetPointerToCellFormat(I);
        const TsUsedFormattingFields& U = F.UsedFormattingFields;
        std::string X;
        std::string A;
        std::string R;
        if (U.Contains(uffNumberFormat)) {
            int32_t Id = 0;
            // Id 0, the general format, remains when the workbook has no such number format, and
            // the max turns a negative result for an unlisted text into 0 as well.
            if (const TsNumFormatParams* Params = Workbook->GetNumberFormat(F.NumberFormatIndex))
                Id = std::max(0, IndexOfNumFormatText(Params->GetNumFormatStr()));
            X += "numFmtId=\"" + std::to_string(Id) + "\" applyNumberFormat=\"1\" ";
        } else {
            X += "numFmtId=\"0\" ";
        }
        const int32_t FontId = U.Contains(uffFont) ? F.FontIndex : 0;
        X += "fontId=\"" + std::to_string(FontId) + "\" ";
        if (FontId > 0)
            X += "applyFont=\"1\" ";
        if (AName == "cellXfs")
            X += "xfId=\"0\" ";
        if (U.Contains(uffTextRotation)) {
            // The file counts upward angles as 0 to 90 and downward ones as 91 to 180, meaning 90
            // minus the value, so 180 is 90 degrees clockwise. 255 is the special value for
            // stacked letters.
            switch (F.TextRotation) {
            case rt90DegreeClockwiseRotation:
                A += "textRotation=\"180\" ";
                break;
            case rt90DegreeCounterClockwiseRotation:
                A += "textRotation=\"90\" ";
                break;
            case rtStacked:
                A += "textRotation=\"255\" ";
                break;
            case trHorizontal:
                break;
            }
        }
        if (U.Contains(uffHorAlign)) {
            static const char* const Names[] = {"", "left", "center", "right"};
            // The enum value indexes the names, so their order must match. The default alignment
            // and values past the last name write nothing.
            if (F.HorAlignment > haDefault && F.HorAlignment <= haRight)
                A += std::string("horizontal=\"") + Names[F.HorAlignment] + "\" ";
        }
        if (U.Contains(uffVertAlign)) {
            static const char* const Names[] = {"", "top", "center", "bottom"};
            if (F.VertAlignment > vaDefault && F.VertAlignment <= vaBottom)
                A += std::string("vertical=\"") + Names[F.VertAlignment] + "\" ";
        }
        if (U.Contains(uffWordWrap))
            A += "wrapText=\"1\" ";
        // The enum's number goes into the file as it is, so its values must stay those of
        // readingOrder: 1 for left to right, 2 for right to left.
        if (U.Contains(uffBiDi) && F.BiDiMode != bdDefault)
            A += "readingOrder=\"" + std::to_string(static_cast<int32_t>(F.BiDiMode)) + "\" ";
        // A changes here from a list of attributes to the finished element. It stays empty when
        // nothing was set, which the test at the end of the loop relies on.
        if (!A.empty()) {
            X += "applyAlignment=\"1\" ";
            A = "<alignment " + A + "/>";
        }
        // The index is -1 only if the format's fill was never collected; the max then falls back
        // to fill 0 instead of writing an invalid id.
        if (U.Contains(uffBackground))
            X += "fillId=\"" + std::to_string(std::max(0, IndexOfFill(&F))) + "\" applyFill=\"1\" ";
        if (U.Contains(uffBorder))
            X += "borderId=\"" + std::to_string(std::max(0, IndexOfBorder(&F))) +
                 "\" applyBorder=\"1\" ";
        // Cells are locked and their formulas visible by default in the file, so only departures
        // are written: a format with just cpLockCell gets no protection element. Unlike the fields
        // above, this depends on no used-field flag.
        if (!F.Protection.Contains(cpLockCell))
            R += "locked=\"0\" ";
        if (F.Protection.Contains(cpHideFormulas))
            R += "hidden=\"1\" ";
        if (!R.empty()) {
            X += "applyProtection=\"1\" ";
            R = "<protection " + R + "/>";
        }
        // The alignment must come before the protection, as the file format orders them.
        if (!A.empty() || !R.empty())
            Out += "<xf " + X + ">" + A + R + "</xf>";
        else
            Out += "<xf " + X + "/>";
    }
    Out += "</" + AName + ">";
    return Out;
}
