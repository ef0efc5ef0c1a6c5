// Reading Excel 2007+ workbooks (zip packages of SpreadsheetML parts) into the workbook model.
#pragma once

#include "platform/zip/ZipReader.h"
#include "spreadsheet/xls/Palette.h"
#include "spreadsheet/model/SpreadsheetTypes.h"
#include "spreadsheet/model/CellStores.h"
#include "spreadsheet/xlsx/SharedStringTable.h"
#include "spreadsheet/xlsx/XmlParts.h"
#include "spreadsheet/xls/ExcelCommon.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TsListBound;

class TsWorksheet;
class TsNumFormatParams;
namespace xlsxread {
struct TXmlFeed;
class TXmlScanner;
} // namespace xlsxread

/// A list of a workbook part whose entries the reader bounds: the elements named Entry (every
/// child element when empty) of the element Path leads to from the part's root, names matched
/// alone or with the "x:" prefix. A part read whole has them counted as it is unpacked, before its
/// tree is built.
struct TsPartList {
    std::vector<std::string_view> Path;
    std::string_view Entry;
    /// The list in a refusal's words ("cell formats").
    std::string_view Words;
    /// The most entries for the package's size; none for the sheet list, whose bound is the
    /// package's parts (each sheet is one).
    const TsListBound* Bound = nullptr;
    /// Not bounded: the entries of a part read as it is unpacked, looked at one by one and kept
    /// only where the reader uses them, so that their number costs nothing held.
    bool Passed = false;
};

/// A part of the package the reader reads: its name where writers put it (the reader follows
/// the relationships first), its root element, whether it is read whole as a tree (bounded by
/// the package's size) or as it is unpacked, and its bounded lists.
struct TsWorkbookPart {
    std::string_view Name;
    std::string_view Root;
    bool Whole = true;
    std::vector<TsPartList> Lists;
};

/// Every part the reader reads, in the order it reads them.
const std::vector<TsWorkbookPart>& WorkbookPartsRead();

/// One sheet listed by the workbook part.
struct TSheetData {
    std::string Name;
    bool Hidden = false;
    /// The sheet's part in the package, found through the workbook's relationships (or by its
    /// position when the relationships do not name it).
    std::string PartName;
};

/// One "fill" of the style part.
struct TFillListData {
    std::string PatternType;
    TsColor PatternColor = scBlack;
    TsColor BgColor = scBlack;
};

/// One "border" of the style part.
struct TBorderListData {
    TsCellBorders Borders;
    TsCellBorderStyles BorderStyles{};
};

/// One "hyperlink" of a sheet part, with its target from the sheet's relationships.
struct THyperlinkListData {
    std::string ID;
    std::string CellRef;
    std::string Target;
    std::string TextMark;
    std::string Display;
    std::string Tooltip;
    TsWorksheet* Worksheet = nullptr;
};

/// A shared-formula master cell (kept only when formulas are read).
struct TSharedFormulaData {
    TsWorksheet* Worksheet = nullptr;
    uint32_t Row = 0;
    uint32_t Col = 0;
    std::string Formula;
};

/// A shared string as it is read: its text and, when formatted, its runs.
struct TsSharedString {
    std::string Text;
    TsRichTextParams RichText;
};

/// Where the cells of one sheet go when it is read row by row instead of into the workbook: a
/// source that walks a sheet once needs no cell kept. The cells come in file order; the sheet's
/// row records are not stored either, only how far they reach.
struct TsSheetRowSink {
    /// The one sheet read (index in the workbook's list); the others are skipped. -1 reads none.
    int32_t Sheet = -1;
    /// Only the places of the cells are wanted: values are checked as far as a bad one would end
    /// the read, not converted, and the cell handed out is empty.
    bool PlacesOnly = false;
    /// With PlacesOnly, during OnCell: whether the file gives the cell a value that is not blank.
    bool CellHasValue = false;
    /// The sheet's turn begins (before its part is looked for).
    std::function<void()> OnSheetStart;
    /// A row element begins (0-based row).
    std::function<void(uint32_t ARow)> OnRow;
    /// A cell with its value and format, valid during the call.
    std::function<void(const TCell& ACell)> OnCell;
    /// A cell whose value could not be read from the file (the sheet's CellFaults otherwise).
    std::function<void(uint32_t ARow, uint32_t ACol, std::string AMessage)> OnFault;
    /// How many bytes of a part of the sheet (its cells, its relationships) were unpacked so far,
    /// and of which entry.
    std::function<void(const ZipEntryInfo& AEntry, uint64_t AUnpacked)> OnUnpacked;
    /// After the read: the last row a row record of the sheet would have kept in the workbook
    /// (as the read would have tidied them); none when no record stays.
    std::optional<uint32_t> LastRecordRow;
};

/// Sets the limits of the XLSX format.
void SetOOXMLFormatLimits(TsFormatLimits& ALimits);

/// Reads an XLSX package. Parts are found through the package's relationships; every index the
/// file gives (styles, fonts, fills, borders, number formats, shared strings, sheets) is checked,
/// and a bad one is logged in the workbook's error log while the read goes on.
class TsSpreadOOXMLReader : public TsSpreadXMLReader {
public:
    explicit TsSpreadOOXMLReader(TsWorkbook* AWorkbook);
    ~TsSpreadOOXMLReader() override;

    /// True when the stream starts with a zip local header; the position is kept.
    static bool CheckFileFormat(ByteStream& AStream);
    void ReadFromStream(ByteStream& AStream, const std::string& APassword,
                        TsStreamParams AParams) override;
    void AddBuiltinNumFormats() override;
    /// Reads the package whose bytes are given; they must outlive the reader.
    void ReadPackage(std::string_view ABytes);

    /// When set, one sheet is read row by row into the sink (see TsSheetRowSink); not owned.
    TsSheetRowSink* RowSink = nullptr;
    /// The shared strings of the same package as an earlier read kept them: when set, the part is
    /// not read again (nor are the fonts of their runs added to the workbook). Not owned.
    const TsSharedStringTable* SharedStringsGiven = nullptr;
    /// The shared-strings part is read in pieces of about this many bytes (each cut after a text,
    /// so a piece may be longer); small sizes put the cuts everywhere in tests.
    size_t SharedStringsPieceBytes = 512 * 1024;
    /// Whether a shared text of one plain run is taken as it is scanned; when not, the document
    /// tree reads every text (tests compare the two).
    bool SharedTextsInPlace = true;
    /// The sheet and shared-strings parts are unpacked and scanned this many bytes at a time, and
    /// the other parts unpacked so; small sizes put the window's ends everywhere in tests.
    size_t UnpackPieceBytes = 256 * 1024;

    /// How many times a style of the file was turned into a workbook cell format (once per style
    /// used, however many cells use it).
    int32_t StyleLookupCount() const { return FStyleLookups; }

    // --- Workbook-level parts ---
    void ReadThemeElements(TXMLNode ANode);
    void ReadThemeColors(TXMLNode ANode);
    void ReadDateMode(TXMLNode ANode);
    void ReadWorkbookProtection(TXMLNode ANode);
    void ReadSheetList(TXMLNode ANode);
    void ReadActiveSheet(TXMLNode ANode);
    /// The shared strings of the "si" elements among ANode and its next siblings.
    void ReadSharedStrings(TXMLNode ANode);
    void ReadComments(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadDefinedNames(TXMLNode ANode);

    // --- Styles ---
    TsColor ReadColor(TXMLNode ANode);
    void ReadPalette(TXMLNode ANode);
    void ReadFonts(TXMLNode ANode);
    int32_t ReadFont(TXMLNode ANode);
    void ReadFills(TXMLNode ANode);
    void ReadBorders(TXMLNode ANode);
    bool ReadBorderStyle(TXMLNode ANode, TsCellBorderStyle& AStyle);
    void ReadNumFormats(TXMLNode ANode);
    void ReadCellXfs(TXMLNode ANode);
    /// The workbook cell format of the file's style index; -1 (logged, with AWhere naming the
    /// cell, row or column) when the file has no such style.
    int32_t WorkbookFormatOfStyle(int64_t AStyleIndex, const std::string& AWhere);
    void ApplyCellFormatting(TCell* ACell, int64_t AStyleIndex);

    // --- Worksheets ---
    void ReadSheetPr(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadDimension(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadSheetViews(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadSheetFormatPr(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadCols(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadSheetProtection(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadMergedCells(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadHyperlinks(TXMLNode ANode, TsWorksheet* AWorksheet);
    /// Reads the sheet's relationships part as it is unpacked: the targets of the sheet's
    /// hyperlinks are set, and the comments part (resolved against AFolder) given; empty when none.
    std::string ReadSheetRelationships(const ZipEntryInfo& AEntry, const std::string& AFolder,
                                       TsWorksheet* AWorksheet);
    void ReadPrintOptions(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadPageMargins(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadPageSetup(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadBreaks(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ReadHeaderFooter(TXMLNode ANode, TsWorksheet* AWorksheet);
    void ApplyHyperlinks(TsWorksheet* AWorksheet);

    // Reader state, open for the tests.
    TsDateMode FDateMode = dm1900;
    TsSharedStringTable FSharedStrings;
    std::vector<TSheetData> FSheetList;
    std::vector<TFillListData> FFillList;
    std::vector<TBorderListData> FBorderList;
    std::vector<THyperlinkListData> FHyperlinkList;
    std::vector<TSharedFormulaData> FSharedFormulaList;
    std::vector<std::unique_ptr<TsFont>> FFontList;
    TsCellFormatList FCellFormatList{true};
    TsPalette FPalette;
    std::vector<TsColor> FThemeColors;
    int32_t FFirstNumFormatIndexInFile = 164;
    int32_t FActiveSheetIndex = -1;
    uint32_t FLastRow = 0x7FFFFFFF;
    uint32_t FLastCol = 0x7FFFFFFF;

private:
    /// What a file style index stands for in the workbook.
    struct TCellStyleInfo {
        bool Made = false;
        int32_t FormatIndex = 0;
        const TsNumFormatParams* NumFormat = nullptr;
        bool IsDateTime = false;
        bool IsTimeInterval = false;
        bool IsTimeAlone = false;
        bool IsText = false;
    };
    /// The part's bytes; false when the package has no such entry. The lists of AKind are
    /// counted as the part is unpacked and refused as one passes its bound.
    bool ExtractPart(const std::string& APartName, std::string& ABytes,
                     const TsWorkbookPart* AKind = nullptr) const;
    /// The most bytes a part read whole may unpack to, and its tree take.
    uint64_t WholePartLimit() const;
    /// The part parsed, or nullptr when the package has no such entry. A part whose tree would
    /// take more than WholePartLimit is refused before the tree is built.
    std::unique_ptr<TXMLDocument> ReadPart(const std::string& APartName,
                                           const TsWorkbookPart* AKind = nullptr) const;
    /// Refuses the list of the part being read once it has AEntries entries past its bound.
    void CheckPartList(const TsPartList& AList, uint64_t AEntries) const;
    /// Refuses the sheet list once it names ASheets, more than the package holds parts.
    void CheckSheetCount(uint64_t ASheets) const;
    /// Targets of the relationships part of APartName by relationship id and by type.
    void ReadWorkbookRelationships();
    std::string RelatedPartOfType(std::string_view ATypeSuffix, const std::string& AFallback) const;
    void ReadSheet(int32_t AIndex);
    /// Reads a sheet part as it is unpacked; the cells never sit in memory as a whole part.
    void ReadSheetPart(xlsxread::TXmlFeed& AFeed, TsWorksheet* AWorksheet,
                       const std::string& APartName);
    /// The rows and cells from the feed's position to the end tag of "sheetData" (true) or to
    /// the end of the text (false), after which the position is.
    bool ReadSheetRows(xlsxread::TXmlFeed& AFeed, TsWorksheet* AWorksheet);
    /// The elements of a sheet part before the cells, or those after them.
    void ReadSheetElements(TXMLNode ARoot, TsWorksheet* AWorksheet, bool AAfterRows);
    void ReadSheetRow(const xlsxread::TXmlScanner& AScanner, std::string_view AAttrs,
                      uint32_t ARowIndex, TsWorksheet* AWorksheet);
    const TCellStyleInfo& StyleInfo(int64_t AStyleIndex, const std::string& AWhere);
    /// The protection hash of the workbook ("workbook") or a sheet ("worksheet").
    TsCryptoInfo ReadCryptoInfo(TXMLNode ANode, const std::string& AOf);
    int32_t StrictInt(TXMLNode ANode, const char* AAttribute) const;
    double StrictFloat(TXMLNode ANode, const char* AAttribute) const;
    int32_t WorkbookFontOf(int32_t AReaderFontIndex);
    /// The fonts of the file and of the workbook found by what they hold: a styles part of tens
    /// of thousands of fonts is not scanned again for each one. Sizes go by thousandths, as the
    /// workbook matches them.
    static std::string FontKey(const std::string& AName, long long ASize, TsFontStyles AStyle,
                               TsColor AColor, TsFontPosition APosition);
    std::unordered_map<std::string, int32_t> FFontIndex;
    std::unordered_map<std::string, std::vector<int32_t>> FWorkbookFontIndex;
    int32_t FWorkbookFontsIndexed = 0;
    std::string CellWhere(uint32_t ARow, uint32_t ACol) const;
    /// Logs a problem of one cell; past a limit per sheet they are only counted.
    void LogCellProblem(const std::string& AMessage);
    /// Records a cell whose value could not be taken from the file (the sheet's CellFaults).
    void AddCellFault(TsWorksheet* AWorksheet, uint32_t ARow, uint32_t ACol, std::string AMessage);
    /// The file's name for messages.
    std::string FileWord() const;
    /// Refuses a list read from the part FPartName (AList: its shared texts, a style list) once it
    /// has AEntries entries, past the most ABound lets a file of the package's size list; sees a
    /// stop every few thousand entries.
    void CheckListEntries(const TsListBound& ABound, std::string_view AList,
                          uint64_t AEntries) const;
    /// Ends the read with ESpreadsheetLimitError when the cells and texts read so far pass the
    /// memory ceiling.
    void CheckMemory(TsWorksheet* AWorksheet, uint32_t ARow);

    /// What one cell costs in the model, with its share of the store.
    static constexpr uint64_t BytesPerCell = 96;
    /// The row records a row-by-row read would have written, told apart as the tidying of the
    /// rows after the cells tells them: equal heights, the first height, how far all reach and
    /// how far those reach that the tidying keeps.
    struct TRowRecordTrack {
        uint64_t Count = 0;
        float FirstHeight = 0;
        bool SameHeights = true;
        uint32_t LastRow = 0;
        std::optional<uint32_t> LastKept;
        uint32_t LastCellRow = 0;
        bool HasCells = false;
    };
    TRowRecordTrack FRowTrack;
    /// What the tidying of the rows would leave of the tracked records.
    std::optional<uint32_t> TrackedRecordsLeft(TsWorksheet* AWorksheet) const;
    /// Tidies the row records after the cells, or, row by row, tells the sink what would stay.
    void TidyRows(TsWorksheet* AWorksheet);
    /// The shared strings the cells refer to: those given, else those read.
    const TsSharedStringTable& SharedStrings() const {
        return SharedStringsGiven ? *SharedStringsGiven : FSharedStrings;
    }
    /// Reads the shared-strings part as it is unpacked, a few hundred kilobytes of its texts at a
    /// time (or, in an encoding other than UTF-8, whole).
    void ReadSharedStringsPart(const ZipEntryInfo& AEntry);
    /// Ends the read for a shared-strings part that needs more memory than the ceiling.
    [[noreturn]] void SharedStringsPastCeiling(const ZipEntryInfo& AEntry) const;
    /// The most a shared-texts part may take as a document tree, as a multiple of its size.
    static constexpr uint64_t SharedTreeFactor = 12;
    /// The most a shared-texts part may take as a table, in tenths of its size: its texts take
    /// no more than their bytes and 8 bytes each, and a text takes 5 bytes of the part at least
    /// ("<si/>"), so 1.6 times its size, with room for the buffers to grow by half.
    static constexpr uint64_t SharedTableTenths = 25;
    uint64_t FMemoryLimit = 0;
    uint64_t FSharedBytes = 0;
    /// The size of the package read.
    uint64_t FPackageBytes = 0;
    uint64_t FCellsRead = 0;
    uint64_t FTextBytesRead = 0;

    std::string FArchiveName;
    ZipReader FZip;
    /// The package bytes when the stream was not a memory stream.
    std::string FOwnedBytes;
    /// The part being read, for error texts.
    std::string FPartName;
    /// Relationship id -> part name, and type -> part name, of the workbook part.
    /// The workbook's relationships by their id (the first of an id wins).
    std::unordered_map<std::string, std::string> FWorkbookRelsById;
    std::vector<std::pair<std::string, std::string>> FWorkbookRelsByType;
    /// Per file style index: the workbook format and number-format facts, made on first use.
    std::vector<TCellStyleInfo> FStyleCache;
    /// Bad style indexes already logged for the current sheet.
    std::vector<int64_t> FLoggedBadStyles;
    /// Cell problems logged for the current sheet, and those left out beyond the limit.
    int32_t FCellMessages = 0;
    int32_t FCellMessagesLeftOut = 0;
    int32_t FStyleLookups = 0;
    TsWorksheet* FCurrentSheet = nullptr;
};
