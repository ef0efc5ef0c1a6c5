// Writes a workbook as an XLSX package: every part is rendered as text into its own buffer, then
// the buffers go into a deflated zip archive in a fixed order.
#pragma once

#include "platform/base/ByteStream.h"
#include "platform/zip/ZipWriter.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/SpreadsheetTypes.h"
#include "spreadsheet/xls/ExcelCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The work buffer of one part: a stream that only appends to its text. Once it has a deflater,
/// the text gathered so far is compressed at each Spill and only the part's tail is held.
class TsPartStream : public ByteStream {
public:
    /// Nothing is read back from a part.
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* ABuffer, int64_t ACount) override {
        if (ACount > 0)
            Text.append(static_cast<const char*>(ABuffer), static_cast<size_t>(ACount));
        return ACount > 0 ? ACount : 0;
    }
    /// The position is always the end; throws EStreamError for any other.
    int64_t Seek(int64_t AOffset, SeekOrigin AOrigin) override;
    int64_t Size() override { return static_cast<int64_t>(PartSize()); }

    /// Bytes of the part so far, compressed ones included.
    uint64_t PartSize() const { return Spilled + Text.size(); }
    /// Hands the text to the deflater (when there is one and AAll or enough has gathered).
    void Spill(bool AAll);
    /// Hands over the rest of the text and waits until the deflater has taken all of it.
    void EndSpill();

    std::string Text;
    /// Bytes handed to the deflater.
    uint64_t Spilled = 0;
    std::unique_ptr<ZipEntryDeflater> Deflater;
    /// Runs the deflater beside the rendering when there is a core for it (ends before it).
    std::unique_ptr<ZipBackgroundDeflater> Background;
};

class TsSpreadOOXMLWriter : public TsCustomSpreadWriter {
public:
    explicit TsSpreadOOXMLWriter(TsWorkbook* AWorkbook);

    /// Writes the whole package at the stream's position; the parameters are ignored.
    void WriteToStream(ByteStream& AStream, TsStreamParams AParams) override;
    /// Positions 0-163 of the number-format list are Excel's built-in ids.
    void AddBuiltinNumFormats() override;

    void WriteBlank(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TCell* ACell) override;
    void WriteBool(ByteStream& AStream, uint32_t ARow, uint32_t ACol, bool AValue,
                   TCell* ACell) override;
    void WriteDateTime(ByteStream& AStream, uint32_t ARow, uint32_t ACol, double AValue,
                       TCell* ACell) override;
    void WriteError(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TsErrorValue AValue,
                    TCell* ACell) override;
    void WriteFormula(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TCell* ACell) override;
    void WriteLabel(ByteStream& AStream, uint32_t ARow, uint32_t ACol, const std::string& AValue,
                    TCell* ACell) override;
    void WriteNumber(ByteStream& AStream, uint32_t ARow, uint32_t ACol, double AValue,
                     TCell* ACell) override;

    // --- Styles ---

    void CollectFills();
    void CollectBorders();
    /// Position in the fill (border) list; 0 for a format without background (borders), -1 when
    /// the list lacks it.
    int32_t IndexOfFill(const TsCellFormat* AFormat) const;
    int32_t IndexOfBorder(const TsCellFormat* AFormat) const;
    /// A font as a "font" element, or as the "rPr" of a rich-text run.
    std::string FontElement(const TsFont& AFont, bool AFontElement) const;

    int32_t FirstNumFormatIdInFile = EXCEL_FIRST_USER_NUMFORMAT;
    int32_t VmlDrawingCounter = 1;
    TsDateMode DateMode = dm1900;
    int32_t SharedStringCount = 0;
    int32_t CurSheetIndex = 0;
    /// Entries 0 and 1 (fills) and 0 (borders) stand for the fixed entries and are nullptr.
    std::vector<const TsCellFormat*> FillList;
    std::vector<const TsCellFormat*> BorderList;

private:
    /// The rendered parts of one write.
    struct TSheetParts {
        std::unique_ptr<TsPartStream> Sheet;
        std::string Rels;
        std::string Comments;
        std::string CommentsVml; ///< empty when the sheet has no comments
        int32_t CommentsVmlNumber = 0;
    };

    void ResetWorkStreams();
    std::string RootRelsPart() const;
    std::string StylesPart() const;
    std::string NumFmtsElement() const;
    std::string FontsElement() const;
    std::string FillsElement() const;
    std::string BordersElement() const;
    std::string CellXfsElement(const std::string& AName) const;
    std::string WorkbookPart() const;
    std::string WorkbookProtectionElement() const;
    std::string DefinedNamesElement() const;
    std::string WorkbookRelsPart() const;
    /// The start of the shared-strings part (its body and end tag follow); empty without text
    /// cells.
    std::string SharedStringsHead() const;
    /// Starts deflating the sheet's part as it is rendered once the package is known to be
    /// large (its parts then go in at the fastest level whatever else follows).
    void SpillSheetPart(TsPartStream& AStream);
    std::string ContentTypesPart() const;

    void WriteWorksheetPart(TsWorksheet* ASheet);
    std::string SheetPrElement(TsWorksheet* ASheet) const;
    std::string DimensionElement() const;
    std::string SheetViewsElement(TsWorksheet* ASheet) const;
    std::string SheetFormatElement(TsWorksheet* ASheet) const;
    std::string ColumnsElement(TsWorksheet* ASheet) const;
    void WriteSheetDataElement(TsPartStream& AStream, TsWorksheet* ASheet);
    std::string SheetProtectionElement(TsWorksheet* ASheet) const;
    std::string MergeCellsElement(TsWorksheet* ASheet) const;
    std::string HyperlinksElement(TsWorksheet* ASheet, int32_t AFirstRelId) const;
    std::string PrintOptionsElement(TsWorksheet* ASheet) const;
    std::string PageMarginsElement(TsWorksheet* ASheet) const;
    std::string PageSetupElement(TsWorksheet* ASheet) const;
    std::string HeaderFooterElement(TsWorksheet* ASheet) const;
    std::string PageBreaksElements(TsWorksheet* ASheet) const;

    void WriteCommentsPart(TsWorksheet* ASheet);
    void WriteCommentsVmlPart(TsWorksheet* ASheet);
    void WriteSheetRelsPart(TsWorksheet* ASheet);
    /// Relationship ids of the sheet's parts; -1 where the sheet needs none.
    void GetSheetRelIds(TsWorksheet* ASheet, int32_t& ACommentsId,
                        int32_t& AFirstHyperlinkId) const;

    /// A text cell's shared-strings entry when it needs cutting, cleaning or runs.
    void WriteLabelText(uint32_t ARow, uint32_t ACol, const std::string& AValue,
                        const TCell* ACell);
    /// Where a cell writer puts its element: the sheet's text, or a buffer that EndCell writes.
    std::string& BeginCell(ByteStream& AStream);
    void EndCell(ByteStream& AStream, const std::string& AOut);
    /// The start of a cell element: "<c r="B3" s="0"".
    void AppendCellStart(std::string& AOut, uint32_t ARow, uint32_t ACol, const TCell* ACell) const;

    std::string FSharedStringsBody;
    std::vector<TSheetParts> FSheets;
    int32_t FVmlDrawingCount = 0;
    /// Used area of the sheet being written, clipped to the limits.
    uint32_t FFirstRow = 0, FLastRow = 0, FFirstCol = 0, FLastCol = 0;
    /// Reused for each cell written to another stream, so a cell costs no allocation.
    std::string FCellText;
    /// The sheet whose cells are being written.
    TsPartStream* FSheetStream = nullptr;
};

/// Text helpers of the writer, exposed for the tests.
namespace xlsxwriter {

/// The shortest text that reads back as the same double, with "." as decimal separator.
std::string FormatDouble(double AValue);
/// The pattern name of a fill style in the styles part.
const char* FillPatternName(TsFillStyle AStyle);
/// A hyperlink address as a relationship target: absolute file names become file URIs.
std::string HyperlinkTargetForRels(const std::string& AAddress);

} // namespace xlsxwriter
