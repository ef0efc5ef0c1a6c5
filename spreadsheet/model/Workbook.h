// The in-memory spreadsheet document: the workbook with its sheet list, fonts, cell formats and
// number formats, and the worksheet with its cells, comments, hyperlinks, merged ranges, formula
// links, row and column records and view settings.
#pragma once

#include "spreadsheet/model/PageLayout.h"
#include "spreadsheet/model/SpreadsheetTypes.h"
#include "spreadsheet/model/CellStores.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TLogger;
class TsNumFormatList;
class TsNumFormatParams;

/// Rows and columns that any supported file format can hold (the largest of them); merged
/// ranges are clipped to them.
constexpr uint32_t MaxSheetRows = 1048576;
constexpr uint32_t MaxSheetCols = 16384;
/// The most bytes of one cell's value read from a file: far more than the 32767 characters a
/// sheet's cell shows, and held a few times over within a few hundred megabytes.
constexpr uint64_t MaxCellTextBytes = uint64_t(128) << 20;
/// The most bytes the cells of one row read from a file hold in all: one cell at its most and a
/// quarter of that again for the rest of the row (a row is held a few times over on its way).
constexpr uint64_t MaxRowTextBytes = MaxCellTextBytes + MaxCellTextBytes / 4;
/// The most bytes one tag of a workbook part may take, its attributes included: a real tag takes
/// a few hundred at most, and a tag is held whole while it is read.
constexpr uint64_t MaxXmlTagBytes = uint64_t(1) << 20;
/// The most bytes a workbook part read whole as a tree (workbook, styles, relationships,
/// comments, theme) may unpack to: the tree takes several times the part's bytes. A part may take
/// WholePartBytesPerFileByte times the package's size, and MinWholePartBytes (32 MiB) whatever
/// its size.
constexpr uint64_t MinWholePartBytes = uint64_t(32) << 20;
constexpr uint64_t WholePartBytesPerFileByte = 8;
/// The entries a list read from a workbook file may have for the file's size: EntriesPerKiB for
/// each KiB of it, and Least whatever its size. Each entry costs memory, so a small file that
/// unpacks to millions of entries stays bounded by its size.
struct TsListBound {
    uint64_t Least;
    uint64_t EntriesPerKiB;
    constexpr uint64_t Most(uint64_t AFileBytes) const {
        return std::max(Least, AFileBytes * EntriesPerKiB / 1024);
    }
};
/// The shared texts: 8 a byte (each costs the index 8 bytes), at least 32,768.
constexpr TsListBound SharedTextsBound{32768, 8192};
/// Each list of the styles (number formats, fonts, fills, borders, cell formats, colours): each
/// entry costs a few hundred bytes, so one for every 64 bytes of the file, at least 65,536 (past
/// the most cell formats a spreadsheet program makes).
constexpr TsListBound StyleListBound{65536, 16};
/// A relationship list (the workbook's, each sheet's): each entry's tree costs a few hundred
/// bytes, as a style's does.
constexpr TsListBound RelationshipListBound{65536, 16};
/// A merged range of more cells than this is kept as a range without a cell per position.
constexpr uint64_t MaxMergedCellsCreated = 1000000;

/// Where an embedded image sits on a sheet: its top-left cell, offsets within it (millimetres)
/// and scale.
struct TsImage {
    uint32_t Row = 0;
    uint32_t Col = 0;
    double OffsetX = 0;
    double OffsetY = 0;
    double ScaleX = 1;
    double ScaleY = 1;
    int32_t Index = -1; ///< in the workbook's embedded objects
};

/// Value of an unknown cached bound and of "no row / no column".
constexpr uint32_t NoRowCol = UINT32_MAX;

// ---------------------------------------------------------------------------------------------
// Worksheet
// ---------------------------------------------------------------------------------------------

using TsCellEvent = std::function<void(TsWorksheet* Sender, uint32_t ARow, uint32_t ACol)>;
using TsRowColEvent = std::function<void(TsWorksheet* Sender, uint32_t AIndex)>;
using TsSheetEvent = std::function<void(TsWorksheet* Sender)>;

/// One sheet of a workbook. Created by TsWorkbook::AddWorksheet, which owns it.
/// The shortest text that reads back as Value: its fewest round-trip digits written out in full
/// ("12345678901234570000", "0.1"), or in exponent form ("1e-07") when that is shorter; empty for
/// a value that is not finite.
std::string ShortestNumberText(double Value);

class TsWorksheet : public TsBasicWorksheet {
public:
    explicit TsWorksheet(TsWorkbook* AWorkbook);
    ~TsWorksheet() override;

    TsWorkbook* Workbook() const { return FWorkbook; }

    /// Stores the new name and announces it; nothing when the name is the same (case-sensitive).
    void SetName(const std::string& AName) override;

    // --- Cells ---

    TCell* FindCell(uint32_t ARow, uint32_t ACol) const { return FCells.FindCell(ARow, ACol); }
    /// Adds a cell without looking for one at the position; it takes the row's format, else the
    /// column's.
    TCell* AddCell(uint32_t ARow, uint32_t ACol);
    /// The cell at the position, added when missing.
    TCell* GetCell(uint32_t ARow, uint32_t ACol);
    /// The first cell below ARow in the column, up to the last row; nullptr when none.
    TCell* FindNextCellInCol(uint32_t ARow, uint32_t ACol) const;
    const TsCells& Cells() const { return FCells; }
    TsCells& Cells() { return FCells; }
    size_t GetCellCount() const { return FCells.Count(); }

    /// Bounds of the used area (cells and row/column records). Cached; AForce recomputes. An
    /// empty sheet has last row and column 0, first row and column NoRowCol.
    uint32_t GetFirstRowIndex(bool AForce = false);
    uint32_t GetFirstColIndex(bool AForce = false);
    uint32_t GetLastRowIndex(bool AForce = false);
    uint32_t GetLastColIndex(bool AForce = false);
    /// Row of the last cell, largest column of any cell; 0 without cells.
    uint32_t GetLastOccupiedRowIndex() const;
    uint32_t GetLastOccupiedColIndex() const;
    /// Recomputes the four bounds.
    void UpdateCaches();
    /// A1 address with both parts relative.
    static std::string GetCellString(uint32_t ARow, uint32_t ACol);

    /// Removes one row (column): its cells, comments, hyperlinks, formulas and record go, and
    /// everything behind it moves up (left) by one without being copied; merged ranges across
    /// it shrink.
    void DeleteRow(uint32_t ARow);
    void DeleteCol(uint32_t ACol);

    // --- Writing values (operations given a cell do nothing for nullptr) ---

    TCell* WriteText(uint32_t ARow, uint32_t ACol, const std::string& AText,
                     const TsRichTextParams& ARichText = {});
    /// Stores the text as given; an empty text makes the cell empty (or shows its hyperlink).
    void WriteTextToCell(TCell* ACell, std::string_view AText,
                         const TsRichTextParams& ARichText = {});
    TCell* WriteNumber(uint32_t ARow, uint32_t ACol, double ANumber);
    void WriteNumberToCell(TCell* ACell, double ANumber);
    /// A number with a number format; throws ESpreadsheetError for a string that does not parse
    /// or is a date/time format (the value is stored all the same).
    void WriteNumberWithFormatString(TCell* ACell, double ANumber, TsNumberFormat AFormat,
                                     const std::string& AFormatString);
    TCell* WriteDateTime(uint32_t ARow, uint32_t ACol, double AValue);
    void WriteDateTimeToCell(TCell* ACell, double AValue);
    /// A date/time with a format; throws ESpreadsheetError for a string that does not parse or
    /// is no date/time format (the value is stored all the same).
    void WriteDateTimeWithFormat(TCell* ACell, double AValue, TsNumberFormat AFormat,
                                 const std::string& AFormatString = "");
    void WriteBoolValue(TCell* ACell, bool AValue);
    void WriteErrorValue(TCell* ACell, TsErrorValue AValue);
    void WriteBlank(TCell* ACell, bool AKeepFormula = false);

    // --- Formula link (the formula engine itself is outside the model) ---

    /// Gives the cell a formula record; an empty text removes it.
    void AttachFormula(TCell* ACell, const std::string& AText,
                       std::unique_ptr<TsExpressionParser> AParser = nullptr);
    /// Removes the cell's formula unless the workbook keeps formulas locked.
    void DeleteFormula(TCell* ACell);
    const TsFormulas& Formulas() const { return FFormulas; }

    // --- Reading ---

    /// The cell as the workbook's locale shows it; empty for nullptr.
    std::string ReadAsText(const TCell* ACell) const;
    std::string ReadAsTextWithSettings(const TCell* ACell, const TFormatSettings& ASettings) const;
    std::string ReadAsTextAt(uint32_t ARow, uint32_t ACol) const;
    /// Why ReadAsText cannot give the text the cell shows (its format asks for native numerals
    /// not written here; ReadAsText then gives General), naming the format and the value; empty
    /// when it can.
    std::string ShownTextFault(const TCell* ACell) const;
    /// As ReadAsText, but a text cell shows through its format's text section
    /// (FormatTextWithParams), as a reader of the sheet sees it.
    std::string ReadAsShownText(const TCell* ACell) const;
    /// Whether the text cell's format shows a text other than as it is (a number read as text
    /// always: it shows as its format shows the number).
    bool TextShownByFormat(const TCell* ACell) const;
    /// The value the cell holds, whatever it shows: a number as the shortest text that reads back
    /// as the same double, a date "yyyy-mm-dd" with " hh:nn:ss" when it has a time of day and
    /// ".zzz" when that has milliseconds, a time of day alone (no date part) "hh:nn:ss[.zzz]", a
    /// duration (an elapsed-time format such as "[h]:mm") as its hours, minutes and seconds
    /// "[-]hh:nn:ss[.zzz]" with the hours going on past 24; other cells as ReadAsText shows them.
    std::string ReadAsValueText(const TCell* ACell) const;
    TsCellFormat ReadCellFormat(const TCell* ACell) const;
    /// The cell's font; font 0 for nullptr or a format whose font does not exist.
    const TsFont* ReadCellFont(const TCell* ACell) const;
    /// Sets the cell's font; throws ESpreadsheetError "Invalid font index" for a font not in the
    /// workbook.
    void WriteFontIndex(TCell* ACell, int32_t AFontIndex);

    // --- Comments ---

    const TsComment* FindComment(const TCell* ACell) const;
    std::string ReadComment(const TCell* ACell) const;
    TCell* WriteComment(uint32_t ARow, uint32_t ACol, const std::string& AText);
    /// A non-empty text adds or replaces the comment, an empty one removes it.
    void WriteCommentToCell(TCell* ACell, const std::string& AText);
    void RemoveComment(TCell* ACell);
    const TsComments& Comments() const { return FComments; }

    // --- Hyperlinks ---

    bool HasHyperlink(const TCell* ACell) const {
        return ACell != nullptr && ACell->Flags.Contains(cfHyperlink);
    }
    const TsHyperlink* FindHyperlink(const TCell* ACell) const;
    TsHyperlink ReadHyperlink(const TCell* ACell) const;
    TCell* WriteHyperlink(uint32_t ARow, uint32_t ACol, const std::string& ATarget,
                          const std::string& ATooltip = "");
    /// Adds, replaces or (with an empty target) removes the cell's hyperlink.
    void WriteHyperlinkToCell(TCell* ACell, const std::string& ATarget,
                              const std::string& ATooltip = "");
    /// True when the cell had a hyperlink.
    bool RemoveHyperlink(TCell* ACell);
    /// What a cell shows for a hyperlink target: a file URI as a local file name, "#bookmark"
    /// as the bookmark.
    static std::string HyperlinkDisplayText(const std::string& ATarget);
    const TsHyperlinks& Hyperlinks() const { return FHyperlinks; }
    /// Keeps a hyperlink over a range of cells as one entry: its cells are not touched, and a
    /// writer writes the range back as it was read.
    void AddHyperlinkRange(const TsCellRange& ARange, const std::string& ATarget,
                           const std::string& ATooltip = "");
    const std::vector<TsHyperlinkRange>& HyperlinkRanges() const { return FHyperlinkRanges; }

    // --- Merged ranges ---

    /// Merges the rectangle. Rows and columns are clipped to MaxSheetRows and MaxSheetCols;
    /// a range of more than MaxMergedCellsCreated cells is kept without a cell per position
    /// (only its top-left cell), and the workbook's error log says so.
    void MergeCells(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2);
    /// Merges an A1 range such as "B2:D4"; a text that does not parse merges nothing.
    void MergeCellsByRangeString(const std::string& ARange);
    bool IsMerged(const TCell* ACell) const {
        return ACell != nullptr && ACell->Flags.Contains(cfMerged);
    }
    /// Top-left cell of the first merged range holding the cell; nullptr when not merged.
    TCell* FindMergeBase(const TCell* ACell) const;
    const TsMergedCells& MergedCells() const { return FMergedCells; }

    // --- Row and column records ---

    TsRowRecord* FindRow(uint32_t ARow) const;
    TsColRecord* FindCol(uint32_t ACol) const;
    TsRowRecord* GetRow(uint32_t ARow);
    TsColRecord* GetCol(uint32_t ACol);
    TsRowRecord* AddRow(uint32_t ARow);
    TsColRecord* AddCol(uint32_t ACol);
    /// Format of the row's (column's) record; 0 for NoRowCol or no record.
    int32_t GetRowFormatIndex(uint32_t ARow) const;
    int32_t GetColFormatIndex(uint32_t ACol) const;
    void RemoveRow(uint32_t ARow) { FRows.erase(ARow); }
    void RemoveCol(uint32_t ACol) { FCols.erase(ACol); }
    /// Copies size, type, format and flags of the given record into the row's (column's) record.
    void WriteRowInfo(uint32_t ARow, const TsRowRecord& AData);
    void WriteColInfo(uint32_t ACol, const TsColRecord& AData);
    void WriteColFormatIndex(uint32_t ACol, int32_t AFormatIndex);
    size_t GetRowCount() const { return FRows.size(); }
    size_t GetColCount() const { return FCols.size(); }
    /// The records by ascending index.
    const std::map<uint32_t, TsRowRecord>& RowRecords() const { return FRows; }
    const std::map<uint32_t, TsColRecord>& ColRecords() const { return FCols; }
    void RemoveAllRows() { FRows.clear(); }
    void RemoveAllCols() { FCols.clear(); }
    /// Sets the column's width, converted from AUnits; nothing for NoRowCol, and a hidden
    /// column keeps its width.
    void WriteColWidth(uint32_t ACol, float AWidth, TsSizeUnits AUnits,
                       TsColWidthType AWidthType = cwtCustom);
    void AddPageBreakToRow(uint32_t ARow);
    void AddPageBreakToCol(uint32_t ACol);

    // --- Sizes (stored in the workbook's units) ---

    /// The column's own width when it has one, else the default; NoRowCol gives the default.
    float GetColWidth(uint32_t ACol, TsSizeUnits AUnits) const;
    /// The row's own height (custom or automatic) when it has one, else the default.
    float GetRowHeight(uint32_t ARow, TsSizeUnits AUnits) const;
    float ReadDefaultColWidth(TsSizeUnits AUnits) const;
    float ReadDefaultColWidthChars() const { return ReadDefaultColWidth(suChars); }
    float ReadDefaultRowHeight(TsSizeUnits AUnits) const;
    void WriteDefaultColWidth(float AValue, TsSizeUnits AUnits);
    void WriteDefaultRowHeight(float AValue, TsSizeUnits AUnits);
    /// Largest font size of the row's cells in the workbook's units; 0 without cells.
    float CalcRowFontHeight(uint32_t ARow) const;
    /// Row height for image extents: without a custom height, the row's largest font when
    /// there is one.
    float GetRowHeightForImage(uint32_t ARow) const;

    // --- View and protection ---

    /// Makes the cell active; a merged cell activates the top-left cell of its range.
    void SelectCell(uint32_t ARow, uint32_t ACol);
    uint32_t ActiveCellRow() const { return FActiveCellRow; }
    uint32_t ActiveCellCol() const { return FActiveCellCol; }
    TsCellRangeArray GetSelection() const { return FSelection; }
    size_t GetSelectionCount() const { return FSelection.size(); }
    /// First selected range holding the active cell, -1 when none.
    int32_t GetSelectionRangeIndex() const;
    void SetSelection(const TsCellRangeArray& ASelection) { FSelection = ASelection; }
    double ZoomFactor() const { return FZoomFactor; }
    void SetZoomFactor(double AValue);
    TsBiDiMode BiDiMode() const { return FBiDiMode; }
    void SetBiDiMode(TsBiDiMode AValue);
    TsColor TabColor() const { return FTabColor; }
    void SetTabColor(TsColor AValue);
    void Protect(bool AEnable);
    bool IsProtected() const { return SheetOptions.Contains(soProtected); }

    // --- Images (anchors of the workbook's embedded objects; no reader creates them) ---

    size_t GetImageCount() const { return FImages.size(); }
    /// A copy of the anchor; throws ESpreadsheetError for an index outside the list.
    TsImage GetImage(size_t AIndex) const;

    // --- Change notices ---

    void ChangedCell(uint32_t ARow, uint32_t ACol);
    void ChangedFont(uint32_t ARow, uint32_t ACol);
    void ChangedRow(uint32_t ARow);
    void ChangedCol(uint32_t ACol);

    int32_t LeftPaneWidth = 0;
    int32_t TopPaneHeight = 0;
    float DefaultColWidth; ///< in the workbook's units
    float DefaultRowHeight;
    TsCryptoInfo CryptoInfo;
    /// Print settings of the sheet.
    TsPageLayout PageLayout;
    /// A name local to the sheet whose value is a text: read and written back as it is.
    struct TsTextName {
        std::string Name;
        std::string Text;
    };
    /// The names local to the sheet that hold a text, in the order read or added.
    std::vector<TsTextName> TextNames;
    /// The text of the sheet's local name of that name (compared ignoring letter case), or null.
    const std::string* FindTextName(std::string_view AName) const;
    uint32_t VirtualColCount = 0;
    uint32_t VirtualRowCount = 0;

    TsCellEvent OnChangeCell;
    TsCellEvent OnChangeFont;
    TsRowColEvent OnChangeCol;
    TsRowColEvent OnChangeRow;
    TsSheetEvent OnZoom;
    TsCellEvent OnSelectCell;
    TsCellEvent OnWriteCellData;

    /// A cell whose value the reader could not take from the file (a shared text that does not
    /// exist, ...): the cell is left empty and the row should not be taken as it stands.
    struct TCellFault {
        uint32_t Row = 0;
        uint32_t Col = 0;
        std::string Message;
    };
    /// The damaged cells of the last read, in reading order.
    std::vector<TCellFault> CellFaults;

private:
    friend class TsWorkbook;
    bool Reading() const;
    bool Notifying() const;
    void SetActiveCell(uint32_t ARow, uint32_t ACol) {
        FActiveCellRow = ARow;
        FActiveCellCol = ACol;
    }
    void SetUpAddedCell(TCell* ACell);
    void DeleteFromHyperlinkRanges(uint32_t AIndex, bool AIsRow);
    void WidenBounds(uint32_t ARow, uint32_t ACol, bool AHasRow, bool AHasCol);
    void ClearBounds();
    std::string SheetWord() const;

    TsWorkbook* FWorkbook;
    TsCells FCells;
    TsComments FComments;
    TsMergedCells FMergedCells;
    TsHyperlinks FHyperlinks;
    std::vector<TsHyperlinkRange> FHyperlinkRanges;
    TsFormulas FFormulas;
    std::map<uint32_t, TsRowRecord> FRows;
    std::map<uint32_t, TsColRecord> FCols;
    uint32_t FActiveCellRow = NoRowCol;
    uint32_t FActiveCellCol = NoRowCol;
    TsCellRangeArray FSelection;
    std::vector<TsImage> FImages;
    uint32_t FFirstRowIndex = NoRowCol;
    uint32_t FFirstColIndex = NoRowCol;
    uint32_t FLastRowIndex = NoRowCol;
    uint32_t FLastColIndex = NoRowCol;
    TsBiDiMode FBiDiMode = bdDefault;
    double FZoomFactor = 1.0;
    TsColor FTabColor = scNotDefined;
};

// ---------------------------------------------------------------------------------------------
// Workbook
// ---------------------------------------------------------------------------------------------

/// An image embedded in the workbook (none are read in this system).
struct TsEmbeddedObj {
    std::string FileName;
    std::vector<uint8_t> Data;
    double ImageWidth = 0;
    double ImageHeight = 0;
};

using TsWorkbookEvent = std::function<void(TsWorkbook* Sender)>;
/// Virtual mode: hands one cell read from a file to the program instead of the cell store.
using TsWorkbookReadCellDataEvent =
    std::function<void(TsWorkbook* Sender, uint32_t ARow, uint32_t ACol, const TCell* ADataCell)>;
using TsWorkbookSheetEvent = std::function<void(TsWorkbook* Sender, TsWorksheet* ASheet)>;
using TsRemoveWorksheetEvent = std::function<void(TsWorkbook* Sender, int32_t ASheetIndex)>;

/// The spreadsheet document. A new workbook has no sheets, the four built-in fonts (default,
/// hyperlink, bold, italic), cell format 0 and no number formats.
class TsWorkbook : public TsBasicWorkbook {
public:
    TsWorkbook();
    ~TsWorkbook() override;

    // --- Sheets ---

    /// Adds a sheet. Throws ESpreadsheetError "Duplicate worksheet "%s"." for a name in use
    /// (letter case ignored) unless AReplaceDuplicateName, which appends 1, 2, ... instead;
    /// "\"%s\" is not a valid worksheet name." for an empty name or one holding * / : ? [ \ ].
    TsWorksheet* AddWorksheet(const std::string& AName, bool AReplaceDuplicateName = false);
    /// Adds a sheet of a file being read under its name as the file stores it: the characters
    /// refused in names given here are kept; a name in use gets 1, 2, ... appended. Throws
    /// ESpreadsheetReadError for an empty name, naming the sheet's position (AIndex, from 0).
    TsWorksheet* AddStoredWorksheet(const std::string& AName, int32_t AIndex);
    TsWorksheet* GetWorksheetByIndex(int32_t AIndex) const;
    /// First sheet of that name, letter case ignored (Unicode); nullptr when none.
    TsWorksheet* GetWorksheetByName(const std::string& AName) const;
    int32_t GetWorksheetCount() const { return static_cast<int32_t>(FWorksheets.size()); }
    int32_t GetWorksheetIndex(const TsWorksheet* ASheet) const;
    /// Removes and frees the sheet; nothing for the last sheet, nullptr or a foreign sheet.
    void RemoveWorksheet(TsWorksheet* ASheet);
    void RemoveAllWorksheets();
    /// Makes the sheet (or none) active; throws for a sheet of another workbook.
    void SelectSheet(TsWorksheet* ASheet);
    TsWorksheet* ActiveWorksheet() const { return FActiveWorksheet; }
    /// May rename (with AReplaceDuplicateName) and tells whether the name can be used.
    [[nodiscard]] bool ValidWorksheetName(std::string& AName, bool AReplaceDuplicateName = false);
    /// The key under which sheet names are compared: names with equal keys are one sheet's.
    static std::u32string WorksheetNameKey(const std::string& AName);
    /// Announces a change of a sheet's direction, protection or tab colour.
    void ChangedWorksheet(TsWorksheet* ASheet);

    // --- Reading and writing ---

    /// Empties the workbook for a reader: built-in fonts, no sheets, format 0 only, no number
    /// formats, no embedded objects, empty protection hash and error log.
    void PrepareBeforeReading();
    /// Empties the error log and recomputes every sheet's bounds.
    void PrepareBeforeWriting();
    void UpdateCaches();
    /// Largest last row and last column over all sheets.
    void GetLastRowColIndex(uint32_t& ALastRow, uint32_t& ALastCol);
    /// Reads a file of any registered format: candidates by content, else by extension, else
    /// all readers; the first that succeeds wins. Throws ESpreadsheetReadError naming the file.
    void ReadFromFile(const std::string& AFileName, const std::string& APassword = "",
                      uint32_t AParams = 0);
    /// Reads with one format; -1 tries them all as ReadFromFile does.
    void ReadFromFileWithFormat(const std::string& AFileName, TsSpreadFormatID AFormatID,
                                const std::string& APassword = "", uint32_t AParams = 0);
    /// Writes the whole workbook; an existing file is replaced only with AOverwriteExisting and
    /// only once the new one is complete.
    void WriteToFile(const std::string& AFileName, TsSpreadFormatID AFormatID,
                     bool AOverwriteExisting = false, uint32_t AParams = 0);
    /// Converts a length; the character and line units follow the size of font 0. Throws
    /// ESpreadsheetError "Unit not supported." for an unknown unit.
    double ConvertUnits(double AValue, TsSizeUnits AFromUnits, TsSizeUnits AToUnits) const;
    /// Writes each error-log entry to the logger as a warning naming the file.
    void CopyErrorLogTo(TLogger& ALogger) const;
    /// Writes each sheet's damaged cells to the logger as warnings naming file, sheet and cell.
    void CopyCellFaultsTo(TLogger& ALogger) const;

    // --- Fonts ---

    int32_t AddFont(const std::string& AFontName, float ASize, TsFontStyles AStyle, TsColor AColor,
                    TsFontPosition APosition = fpNormal);
    int32_t AddFontObject(std::unique_ptr<TsFont> AFont);
    int32_t FindFont(const std::string& AFontName, float ASize, TsFontStyles AStyle, TsColor AColor,
                     TsFontPosition APosition = fpNormal) const;
    TsFont* GetFont(int32_t AIndex) const;
    TsFont* GetDefaultFont() const { return GetFont(0); }
    int32_t GetFontCount() const { return static_cast<int32_t>(FFonts.size()); }
    void SetDefaultFont(const std::string& AFontName, float ASize);
    void InitFonts();
    void RemoveAllFonts();
    int32_t BuiltinFontCount() const { return FBuiltinFontCount; }

    // --- Cell formats ---

    int32_t AddCellFormat(const TsCellFormat& AValue) { return FCellFormatList.Add(AValue); }
    /// A copy; throws ESpreadsheetError for an index outside the list.
    TsCellFormat GetCellFormat(int32_t AIndex) const { return *FCellFormatList.GetItem(AIndex); }
    /// The stored format; format 0 for an index outside the list.
    const TsCellFormat* GetPointerToCellFormat(int32_t AIndex) const;
    int32_t GetNumCellFormats() const { return FCellFormatList.Count(); }
    void RemoveAllCellFormats(bool AKeepDefaultFormat);
    const TsCellFormatList& CellFormatList() const { return FCellFormatList; }

    // --- Number formats ---

    /// -1 for the empty string, else the index of the (parsed) string in the list.
    int32_t AddNumberFormat(const std::string& AFormatStr);
    /// nullptr for an index outside the list.
    TsNumFormatParams* GetNumberFormat(int32_t AIndex) const;
    int32_t GetNumberFormatCount() const;
    TsNumFormatList& NumFormatList() const { return *FNumFormatList; }

    // --- State ---

    bool IsProtected() const { return !Protection.Empty(); }
    void LockFormulas() { ++FFormulaLock; }
    void UnlockFormulas() { --FFormulaLock; }
    void DisableNotifications() { ++FNotifyLock; }
    void EnableNotifications() { --FNotifyLock; }
    int32_t FormulaLock() const { return FFormulaLock; }
    int32_t NotifyLock() const { return FNotifyLock; }
    /// 0 idle, 1 reading, 2 writing.
    int32_t ReadWriteFlag() const { return FReadWriteFlag; }
    void SetReadWriteFlag(int32_t AValue) { FReadWriteFlag = AValue; }

    size_t GetEmbeddedObjectCount() const { return FEmbeddedObjList.size(); }
    const TsEmbeddedObj* GetEmbeddedObject(size_t AIndex) const {
        return AIndex < FEmbeddedObjList.size() ? FEmbeddedObjList[AIndex].get() : nullptr;
    }

    TsCryptoInfo CryptoInfo;
    /// Names read as local to a sheet past the workbook's last one (a program that removed or
    /// moved sheets left them behind) whose value is a text; never written back.
    std::vector<TsWorksheet::TsTextName> StrayTextNames;

    TsWorkbookEvent OnOpenWorkbook;
    TsWorkbookEvent OnCalcWorkbook;
    TsWorkbookSheetEvent OnChangeWorksheet;
    TsWorkbookSheetEvent OnRenameWorksheet;
    TsWorkbookSheetEvent OnAddWorksheet;
    TsRemoveWorksheetEvent OnRemoveWorksheet;
    TsWorkbookSheetEvent OnRemovingWorksheet;
    TsWorkbookSheetEvent OnSelectWorksheet;
    TsWorkbookReadCellDataEvent OnReadCellData;

private:
    /// A sheet renamed drops the index of names.
    friend class TsWorksheet;
    /// Creates the sheet under a name already checked, and announces it.
    TsWorksheet* AppendWorksheet(const std::string& AName);

    std::vector<std::unique_ptr<TsWorksheet>> FWorksheets;
    /// The sheets by their case-folded names (the first of equal names); empty until a lookup.
    mutable std::unordered_map<std::u32string, TsWorksheet*> FSheetsByName;
    /// For a stored name many sheets share, the last suffix one of them took (see
    /// AddStoredWorksheet); forgotten with FSheetsByName, as a sheet renamed or removed may free
    /// a suffix.
    std::unordered_map<std::u32string, uint64_t> FStoredSuffixes;
    int32_t FBuiltinFontCount = 0;
    int32_t FReadWriteFlag = 0;
    int32_t FCalcLock = 0;
    int32_t FFormulaLock = 0;
    int32_t FNotifyLock = 0;
    TsWorksheet* FActiveWorksheet = nullptr;
    std::vector<std::unique_ptr<TsFont>> FFonts;
    std::unique_ptr<TsNumFormatList> FNumFormatList;
    TsCellFormatList FCellFormatList{false};
    std::vector<std::unique_ptr<TsEmbeddedObj>> FEmbeddedObjList;
};
