// Excel conventions shared by the XLS and XLSX code: BIFF record framing and strings, RK
// numbers, date serials, error codes, code pages, built-in number formats, BIFF limits and the
// code tables of line styles, fill patterns and paper sizes.
#pragma once

#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "spreadsheet/model/NumberFormats.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/CellStores.h"
#include "spreadsheet/model/SpreadsheetTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Record ids and limits
// ---------------------------------------------------------------------------------------------

constexpr uint16_t INT_EXCEL_ID_CONTINUE = 0x003C;
constexpr uint32_t BIFF_RECORD_HEADER_SIZE = 4;
/// The sheet type of a BOUNDSHEET record that lists a chart sheet.
constexpr uint8_t BoundSheetChartType = 0x02;

constexpr uint32_t BIFF_MAX_ROW_COUNT = 65536;
constexpr uint32_t BIFF_MAX_COL_COUNT = 256;
constexpr int32_t BIFF_MAX_PALETTE_SIZE = 64;
constexpr int32_t BIFF_MAX_SHEET_NAME_LENGTH = 31;
/// The longest text a cell holds, in UTF-16 units, as in the XML format.
constexpr int32_t BIFF_MAX_CELL_TEXT_LENGTH = 32767;

/// Formats defined by a file start here; 0 to 163 are Excel's own.
constexpr int32_t EXCEL_FIRST_USER_NUMFORMAT = 164;
constexpr int32_t EXCEL_LAST_BUILTIN_NUMFORMAT = 163;

// ---------------------------------------------------------------------------------------------
// Dates, errors, RK numbers
// ---------------------------------------------------------------------------------------------

using TsDateMode = int32_t;
constexpr TsDateMode dm1900 = 0;
constexpr TsDateMode dm1904 = 1;

/// Serial days between the two date systems.
constexpr double DATEMODE_1904_OFFSET = 1462.0;

/// An Excel serial number as a date/time value (days since 30 December 1899). In the 1900 system
/// serials 0 to 1 are times of day, and the serials before 1 March 1900 are shifted by one day:
/// Excel counts a 29 February 1900 that never was, so serial 1 is 1 January 1900; serial 60,
/// that phantom day, reads as 28 February 1900. In the 1904 system serial 0 is 1 January 1904,
/// and serials 0 to 1 are times of day only under a format that shows a time alone (ATimeAlone).
/// Throws ESpreadsheetError for an unknown mode.
double ConvertExcelDateTimeToDateTime(double AExcelDateNum, TsDateMode ADateMode,
                                      bool ATimeAlone = true);
/// Whether ConvertExcelDateTimeToDateTime moves the serial a day (a 1900-system day before the
/// phantom 29 February).
bool ExcelSerialBeforeLeapDay(double AExcelDateNum, TsDateMode ADateMode);
/// Whether a date/time value (as ConvertExcelDateTimeToDateTime gives it) falls on a day from
/// 1 January 0001 to 31 December 9999: a serial outside names no day a reader can show.
bool IsDateTimeInRange(double ADateTime);
/// Why a date cell of serial AText is not read, as its cell's fault says it.
std::string DateOutOfRangeFault(std::string_view AText);
/// The inverse; a date before 1 January 1900 keeps its value in the 1900 system.
double ConvertDateTimeToExcelDateTime(double ADateTime, TsDateMode ADateMode);

/// The error of an Excel error byte; errOK for a byte that is not an error code.
TsErrorValue ExcelCodeToErrorValue(uint8_t AValue);
/// The Excel byte of an error; 0 for errOK and errFormulaNotSupported.
uint8_t ErrorValueToExcelCode(TsErrorValue AValue);

/// The number of an RK value.
double DecodeRKValue(uint32_t ARK);

// ---------------------------------------------------------------------------------------------
// Code pages
// ---------------------------------------------------------------------------------------------

/// The code-page name of a CODEPAGE id ("cp1252", "cp932", "ucs2le", ...; 32768, Apple Roman,
/// is "cp10000"); false for an id the readers do not know, which leaves their code page
/// unchanged.
bool CodePageIdToName(uint32_t AId, std::string& AName);
/// The converter's name of a code-page name ("cp1252" gives "CP1252", "cp932" "CP932",
/// "cp10000" "MACINTOSH", "ucs2le" "UTF-16LE"); empty for a name that is not one of ours.
std::string CodePageToCharset(const std::string& ACodePage);
/// Whether the platform converts texts of the code-page name.
bool CanDecodeCodePage(const std::string& ACodePage);
/// Bytes in a code page as UTF-8; bad bytes become U+FFFD. A code page that is unknown or that
/// the platform cannot convert reads as cp1252 (the readers warn of it when they meet the id).
std::string CodePageToUtf8(std::string_view ABytes, const std::string& ACodePage);

// ---------------------------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------------------------

/// Empties the list, then fills positions 0 to 49 with Excel's built-in formats in the given
/// locale, 50 to 58 with the East Asian dates (as 27 to 36: the locale's short date, or its long
/// time for 32 to 35) and the rest up to ALastIndex with empty strings; a last index below 50
/// keeps 50 entries.
void AddExcelBuiltinNumFormats(std::vector<std::string>& AList,
                               const TFormatSettings& AFormatSettings, int32_t ALastIndex);
/// The entry at an index taken from a file; false (and AFormat empty) when it lies outside.
bool GetExcelBuiltinNumFormat(const std::vector<std::string>& AList, int64_t AIndex,
                              std::string& AFormat);

/// A number-format parser whose strings use Excel's spelling of the AM/PM marker.
class TsExcelNumFormatParser : public TsNumFormatParser {
public:
    using TsNumFormatParser::TsNumFormatParser;
    std::string BuildFormatString() const override;
};

// ---------------------------------------------------------------------------------------------
// Code tables of XF and PAGESETUP records
// ---------------------------------------------------------------------------------------------

/// A 4-bit line-style code as a line style; false for 0 (no line) and for codes above 13.
bool ExcelCodeToLineStyle(uint32_t ACode, TsLineStyle& AStyle);
/// The line-style code of a line style (1 to 13).
uint8_t LineStyleToExcelCode(TsLineStyle AStyle);

/// The fill-pattern code of a fill style.
uint8_t FillStyleToExcelCode(TsFillStyle AStyle);
/// A fill-pattern code as a fill style; false for a code no style has.
bool ExcelCodeToFillStyle(uint32_t ACode, TsFillStyle& AStyle);

struct TsPaperSize {
    double Width;  ///< millimetres
    double Height; ///< millimetres
};
constexpr int32_t EXCEL_PAPER_SIZE_COUNT = 91;
/// The page size of a paper-size code; false for a code outside the table or one without size.
bool GetExcelPaperSize(uint32_t ACode, TsPaperSize& ASize);
/// The code whose size equals the given one within 0.1 mm in either orientation; 0 when none.
uint16_t FindExcelPaperSize(double AWidth, double AHeight);

// ---------------------------------------------------------------------------------------------
// Record framing
// ---------------------------------------------------------------------------------------------

struct TsBIFFRecordHeader {
    uint16_t ID = 0;
    uint16_t Size = 0;
};

/// Reads a BIFF record stream held in memory. Every read is counted against the body of the
/// current record (RemainingBytes) and the end of the data, so a cut or lying record raises
/// ESpreadsheetReadError instead of reading past either.
class TsBIFFStream {
public:
    explicit TsBIFFStream(std::string_view AData) : FData(AData) {}

    size_t Position() const { return FPos; }
    size_t Size() const { return FData.size(); }
    bool AtEnd() const { return FPos >= FData.size(); }
    /// Bytes of the current record's body not yet read.
    uint32_t RemainingBytes() const { return FRemaining; }
    const TsBIFFRecordHeader& Header() const { return FHeader; }

    /// Steps to the next record header (skipping the rest of the current body). False at the
    /// clean end of the data; raises when a header or body is cut short.
    bool NextRecord();
    /// Skips whatever the current body still holds.
    void SkipRest();

    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();
    double ReadDouble();
    std::string_view ReadBytes(uint32_t ACount);
    void Skip(uint32_t ACount);

    /// A BIFF8 unicode string of ACharCount characters (UTF-16 units) with its runs, following
    /// CONTINUE records as needed; the runs' first indexes count from 1 and their hyperlink
    /// index is -1.
    std::u16string ReadWideString(uint16_t ACharCount, TsRichTextParams* ARuns = nullptr);
    /// The same as UTF-8.
    std::string ReadUnicodeString(uint16_t ACharCount, TsRichTextParams* ARuns = nullptr);
    /// A count (8-bit when the flag is set, else 16-bit) then the string, as UTF-8 without runs.
    std::string ReadString(bool A8BitLength);
    /// A BIFF2/BIFF5 byte string of the given length in a code page, as UTF-8.
    std::string ReadByteString(uint32_t ALength, const std::string& ACodePage);

private:
    void Need(uint32_t ACount) const;
    void ContinueRecord();

    std::string_view FData;
    size_t FPos = 0;
    size_t FBodyEnd = 0;
    uint32_t FRemaining = 0;
    TsBIFFRecordHeader FHeader;
};

// ---------------------------------------------------------------------------------------------
// Format limits
// ---------------------------------------------------------------------------------------------

struct TsFormatLimits;

/// The limits of the BIFF formats: 65536 rows, 256 columns, 64 palette entries, 31 characters
/// a sheet name, 32767 characters a text cell.
void SetBIFFFormatLimits(TsFormatLimits& ALimits);

// ---------------------------------------------------------------------------------------------
// Formula tokens, defined names and link lists of the XLS readers
// ---------------------------------------------------------------------------------------------

enum TsFEKind : int32_t {
    fekNum,
    fekInteger,
    fekString,
    fekBool,
    fekErr,
    fekMissingArg,
    fekCell,
    fekCellRef,
    fekCellRange,
    fekCell3D,
    fekCellRef3D,
    fekCellRange3D,
    fekOperator,
    fekFunc
};

/// One token of a formula in reverse Polish order. Rows and columns of -1 stand for "whole
/// column" and "whole row"; sheets of -1 for "none".
struct TsFormulaElement {
    TsFEKind ElementKind = fekNum;
    int32_t Row = 0;
    int32_t Col = 0;
    int32_t Row2 = 0;
    int32_t Col2 = 0;
    int32_t Sheet = -1;
    int32_t Sheet2 = -1;
    TsCellRefFlags RelFlags;
    double DoubleValue = 0;
    int32_t IntValue = 0;
    std::string StringValue;
    /// The token id of an operator, the Excel number of a function.
    int32_t Code = 0;
    std::string FuncName;
    int32_t ParamsNum = 0;
};
using TsRPNFormula = std::vector<TsFormulaElement>;

/// A rectangle of a defined name; -1 marks an open side (a whole row or column) or no sheet.
struct TsBIFFNameRange {
    int32_t Row1 = -1;
    int32_t Col1 = -1;
    int32_t Row2 = -1;
    int32_t Col2 = -1;
    int32_t Sheet1 = -1;
    int32_t Sheet2 = -1;
};

/// A built-in name of a file (print area, print titles).
class TsBIFFDefinedName {
public:
    TsBIFFDefinedName(std::string AName, TsRPNFormula AFormula, int32_t ASheetIndex)
        : Name(std::move(AName)), Formula(std::move(AFormula)), SheetIndex(ASheetIndex) {}
    /// The 3D cells and ranges of the formula; other elements are passed over.
    std::vector<TsBIFFNameRange> GetRanges() const;

    std::string Name;
    TsRPNFormula Formula;
    int32_t SheetIndex;
};

struct TsBIFFExternSheet {
    std::string SheetName;
    int32_t Kind = 0;
};

class TsBIFFExternSheetList {
public:
    /// The index of the entry of that name, appended when missing.
    int32_t AddSheet(const std::string& AName, int32_t AKind);
    int32_t IndexOfName(const std::string& AName) const;
    /// nullptr for an index outside the list.
    const TsBIFFExternSheet* GetItem(int32_t AIndex) const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }

private:
    std::vector<TsBIFFExternSheet> FItems;
};

struct TsBIFFLinkListItem {
    TsWorksheet* Worksheet = nullptr; ///< nullptr for the workbook's own item
    TsBIFFExternSheetList Sheets;
};

class TsBIFFLinkLists {
public:
    TsBIFFLinkListItem& Add(TsWorksheet* AWorksheet);
    TsBIFFExternSheetList* GetGlobalLinks() { return GetLocalLinks(nullptr); }
    TsBIFFExternSheetList* GetLocalLinks(TsWorksheet* AWorksheet);

private:
    std::vector<std::unique_ptr<TsBIFFLinkListItem>> FItems;
};

// ---------------------------------------------------------------------------------------------
// Common reader of the XLS formats
// ---------------------------------------------------------------------------------------------

class TsPalette;
class ByteStream;

/// What the readers work out once per XF record of a file and then reuse for every cell.
struct TsBIFFXFCache {
    bool Known = false;
    bool IsDate = false;
    bool IsInterval = false;
    /// The format shows a time of day and no date.
    bool IsTimeAlone = false;
    bool IsText = false;
    int32_t WorkbookFormat = 0;
};

/// The base of the BIFF2, BIFF5 and BIFF8 readers: the frame over the workbook stream, the
/// records that all versions share, and the mapping of the file's XF and font indexes to the
/// workbook's cell formats and fonts. A reader reads one file.
class TsSpreadBIFFReader : public TsCustomSpreadReader {
public:
    explicit TsSpreadBIFFReader(TsWorkbook* AWorkbook);
    ~TsSpreadBIFFReader() override;

    /// The compound-file signature, then ACheckStream on the stream (at position 0); the
    /// position is put back in every case. Damaged compound files answer false.
    static bool CheckOLEFileFormat(ByteStream& AStream, bool (*ACheckStream)(ByteStream&));
    /// Whether the compound file in the stream holds the stream APath ("/Workbook").
    static bool CompoundFileHasStream(ByteStream& AStream, const std::string& APath);

    void AddBuiltinNumFormats() override;

    /// Copies the named stream out of the compound file, CompoundPieceBytes at a time, and reads
    /// it.
    void ReadCompoundFileStream(ByteStream& AStream, const std::string& AStreamName);
    size_t CompoundPieceBytes = TOLEStorage::DefaultPieceBytes;
    /// Replaces the palette by a default table of a version (stored as 0xRRGGBB).
    void UseDefaultPalette(const TsColor* ATable, size_t ASize);
    /// Reads the globals and then one substream per declared sheet from the workbook stream.
    void InternalReadFromStream(const std::string& AData);

    // Virtual operations that the versions replace.
    virtual void ApplyCellFormatting(TCell* ACell, uint32_t AXFIndex);
    virtual void ExtractNumberFormat(uint32_t AXFIndex, TsNumberFormat& AKind,
                                     std::string& AFormatStr);
    virtual void PopulatePalette();
    virtual void ReadFormat(TsBIFFStream& AStream) {}
    virtual void ReadHeaderFooter(TsBIFFStream& AStream, bool AIsHeader);
    virtual void ReadRowColXF(TsBIFFStream& AStream, uint32_t& ARow, uint32_t& ACol, uint32_t& AXF);
    virtual void ReadRowInfo(TsBIFFStream& AStream);
    virtual void ReadRPNAttr(TsBIFFStream& AStream, uint8_t AIdentifier);
    virtual void ReadRPNCellAddress(TsBIFFStream& AStream, int32_t& ARow, int32_t& ACol,
                                    TsCellRefFlags& AFlags);
    virtual void ReadRPNCellAddressOffset(TsBIFFStream& AStream, int32_t& ARowOffset,
                                          int32_t& AColOffset, TsCellRefFlags& AFlags);
    virtual void ReadRPNCellRangeAddress(TsBIFFStream& AStream, int32_t& ARow1, int32_t& ACol1,
                                         int32_t& ARow2, int32_t& ACol2, TsCellRefFlags& AFlags);
    virtual void ReadRPNCellRangeOffset(TsBIFFStream& AStream, int32_t& ARow1, int32_t& ACol1,
                                        int32_t& ARow2, int32_t& ACol2, TsCellRefFlags& AFlags);
    virtual void ReadRPNSharedRangeOffset(TsBIFFStream& AStream, int32_t& ARow1, int32_t& ACol1,
                                          int32_t& ARow2, int32_t& ACol2, TsCellRefFlags& AFlags);
    /// The relative flags of a reference field: bit 15 a relative row, bit 14 a relative
    /// column (of the first or, with ASecond, the second corner).
    static void AddRefFlags(TsCellRefFlags& AFlags, uint16_t AField, bool ASecond = false);
    virtual uint16_t ReadRPNFunc(TsBIFFStream& AStream);
    virtual void ReadRPNSharedFormulaBase(TsBIFFStream& AStream, int32_t& ARow, int32_t& ACol);
    /// False when the reference points into another document (ADocument names it).
    virtual void ReadRPNSheetIndex(TsBIFFStream& AStream, std::string& ADocument, int32_t& ASheet1,
                                   int32_t& ASheet2);
    virtual uint16_t ReadRPNTokenArraySize(TsBIFFStream& AStream);
    virtual std::string ReadByteLengthString(TsBIFFStream& AStream);
    virtual void ReadStringRecord(TsBIFFStream& AStream) {}
    virtual void ReadWindow2(TsBIFFStream& AStream);
    virtual void ReadWorkbookGlobals(TsBIFFStream& AStream) {}
    virtual void ReadWorksheet(TsBIFFStream& AStream) {}
    // Records whose layout differs by version.
    virtual void ReadLabel(TsBIFFStream& AStream) {}
    virtual void ReadRichString(TsBIFFStream& AStream) {}
    virtual void ReadBoundsheet(TsBIFFStream& AStream) {}
    virtual void ReadFont(TsBIFFStream& AStream) {}
    virtual void ReadXF(TsBIFFStream& AStream) {}
    virtual void ReadDefinedName(TsBIFFStream& AStream) {}

    /// Reads records up to the EOF record or the end of the data, handing each other id to
    /// AHandler.
    template <typename THandler> void ReadRecords(TsBIFFStream& AStream, THandler&& AHandler) {
        while (AStream.NextRecord()) {
            RecordSize = AStream.Header().Size;
            if (AStream.Header().ID == 0x000A)
                break;
            AHandler(AStream.Header().ID);
        }
    }
    /// The globals records that BIFF5 and BIFF8 handle alike; false for any other id.
    bool ReadCommonGlobalsRecord(TsBIFFStream& AStream, uint16_t AID);
    /// The sheet records that BIFF5 and BIFF8 handle alike; false for any other id.
    bool ReadCommonSheetRecord(TsBIFFStream& AStream, uint16_t AID);

    // Cell records.
    virtual void ReadBlank(TsBIFFStream& AStream);
    virtual void ReadBool(TsBIFFStream& AStream);
    virtual void ReadFormula(TsBIFFStream& AStream);
    virtual void ReadNumber(TsBIFFStream& AStream);
    void ReadRKValue(TsBIFFStream& AStream);
    void ReadMulRKValues(TsBIFFStream& AStream);
    void ReadMulBlank(TsBIFFStream& AStream);

    // Records shared by the versions.
    void ReadColInfo(TsBIFFStream& AStream);
    void ReadDefColWidth(TsBIFFStream& AStream);
    void ReadPane(TsBIFFStream& AStream);
    void ReadSelection(TsBIFFStream& AStream);
    void ReadScl(TsBIFFStream& AStream);
    void ReadMargin(TsBIFFStream& AStream, int32_t AMargin);
    void ReadPageSetup(TsBIFFStream& AStream);
    void ReadHCenter(TsBIFFStream& AStream);
    void ReadVCenter(TsBIFFStream& AStream);
    void ReadPrintGridLines(TsBIFFStream& AStream);
    void ReadPrintHeaders(TsBIFFStream& AStream);
    void ReadWsBool(TsBIFFStream& AStream);
    void ReadHorizontalPageBreaks(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadVerticalPageBreaks(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadProtect(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadPassword(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadWindowProtect(TsBIFFStream& AStream);
    void ReadObjectProtect(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadDateMode(TsBIFFStream& AStream);
    void ReadCodePage(TsBIFFStream& AStream);
    void ReadPalette(TsBIFFStream& AStream);
    void ReadComment(TsBIFFStream& AStream);
    void ReadExternCount(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadExternSheet(TsBIFFStream& AStream, TsWorksheet* ASheet);
    void ReadSharedFormula(TsBIFFStream& AStream);
    void ReadMergedCells(TsBIFFStream& AStream);

    /// The workbook cell format of an XF index; 0 when the file has no such XF.
    int32_t FindFormatIndex(uint32_t AXFIndex);
    /// The workbook font of a file font index; 0 without fonts, -1 for the empty place. Raises
    /// for an index the file does not define.
    int32_t FindFontIndex(int32_t AFontIndex);
    /// Whether a date format shows a time of day and no date.
    bool IsTimeAloneFormat(TsNumberFormat AKind, const std::string& AFormatStr);
    /// Whether a number in this format is a date, and its date/time value.
    bool IsDateTime(double ANumber, TsNumberFormat AKind, const std::string& AFormatStr,
                    double& ADateTime);
    void ResolvePaletteColors();

    // Formula tokens (formula reading), names and print settings.
    bool ReadRPNTokenArray(TsBIFFStream& AStream, uint16_t ASize, TsRPNFormula& AFormula,
                           const TCell* ABaseCell = nullptr,
                           const TCell* ASharedFormulaBase = nullptr);
    bool ReadFormulaTokens(TsBIFFStream& AStream, TCell* ACell,
                           const TCell* ASharedFormulaBase = nullptr);
    const TsBIFFDefinedName* FindDefinedName(TsWorksheet* ASheet, const std::string& AName) const;
    void ApplyPrintRanges(TsWorksheet* ASheet);
    void ApplyPrintTitles(TsWorksheet* ASheet);

    /// Runs of a file's string with their font indexes mapped to the workbook's fonts.
    TsRichTextParams MapRuns(const TsRichTextParams& ARuns);
    /// The cached per-XF decisions; built on first use.
    const TsBIFFXFCache& XFCacheOf(uint32_t AXFIndex);
    /// A number, or a date when the XF's format is one.
    void StoreNumberOrDate(TCell* ACell, double AValue, uint32_t AXFIndex);
    /// Writes the serial AValue as the date (or time span) of a cell of format C; a day outside
    /// the days a date can hold is the cell's fault, its row refused.
    void StoreDate(TCell* ACell, double AValue, const TsBIFFXFCache& C);
    /// The 8-byte cached result of a FORMULA record into the cell; a text result makes the cell
    /// wait for its STRING record.
    void StoreFormulaResult(TCell* ACell, const uint8_t* AResult, uint32_t AXFIndex);
    /// A text cell with its format and its runs (font indexes of the file).
    void WriteTextCell(uint32_t ARow, uint32_t ACol, uint32_t AXFIndex, const std::string& AText,
                       const TsRichTextParams& ARuns = {});
    /// Appends a font of the file, keeping place 4 free; the first sets the default font.
    void AddFileFont(std::unique_ptr<TsFont> AFont, bool ASkipIndex4 = true);
    /// A FONT colour index: 0 to 7 from the palette at once, 0x7FFF black, others marked as
    /// palette indexes.
    TsColor FontColor(uint16_t AIndex) const;
    /// The format string at a number-format index into the format (ignoring "General").
    void SetXFNumberFormat(TsCellFormat& AFmt, uint32_t AIndex);

    // XF fields coded alike in the versions.
    static void SetXFHorAlignment(TsCellFormat& AFmt, uint32_t ACode);
    static void SetXFVertAlignment(TsCellFormat& AFmt, uint32_t ACode);
    /// 0 none, 1 locked, 2 formula hidden, 3 both.
    static void SetXFProtection(TsCellFormat& AFmt, uint32_t ACode);
    static void SetXFBorder(TsCellFormat& AFmt, TsCellBorder ASide, uint32_t ACode);
    /// A border colour index: 0 to 63 marked as palette index, others black.
    static TsColor XFBorderColor(uint32_t AIndex);
    static void SetXFFill(TsCellFormat& AFmt, uint32_t APattern, uint32_t AFgIndex,
                          uint32_t ABgIndex);

    /// Stores a number of NUMBER, RK or MULRK in the cell as number, date or text.
    void StoreNumber(TCell* ACell, double AValue, uint32_t AXFIndex);
    /// A byte string of the given length, cut to what the record holds: writers cut long
    /// texts that way.
    std::string ReadHeldByteString(TsBIFFStream& AStream, uint32_t ALength);
    /// The cell of a cell record (added when missing); rows and columns beyond the format's
    /// limits still go into the sheet.
    TCell* CellAt(uint32_t ARow, uint32_t ACol);

    uint16_t RecordSize = 0;
    std::string CodePage;
    TsDateMode DateMode = dm1900;
    TCell* IncompleteCell = nullptr;
    std::string CommentText;
    uint16_t CommentLength = 0;
    TCell* CommentCell = nullptr;
    int32_t FirstNumFormatIndexInFile = EXCEL_FIRST_USER_NUMFORMAT;
    std::unique_ptr<TsPalette> Palette;
    std::vector<std::unique_ptr<TsBIFFDefinedName>> DefinedNames;
    int32_t CurrentSheetIndex = 0;
    int32_t ActivePane = 3;
    TsBIFFLinkLists LinkLists;
    /// One format per XF record, in file order (duplicates kept).
    TsCellFormatList CellFormatList{true};
    /// One font per FONT record; nullptr holds the unused place 4.
    std::vector<std::unique_ptr<TsFont>> FontList;

protected:
    void ClearXFCache() { FXFCache.clear(); }

private:
    std::vector<TsBIFFXFCache> FXFCache;
    std::vector<int32_t> FFontMap; ///< file font -> workbook font, -2 while unknown
    uint64_t FMergedCellsMade = 0; ///< cells of merged ranges made so far in this file
};
