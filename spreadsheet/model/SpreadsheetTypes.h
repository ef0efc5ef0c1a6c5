// Types shared by the whole workbook model and its file formats: cells, fonts, cell formats,
// format settings, size units, error values and the exceptions of the spreadsheet code.
#pragma once

#include "platform/base/Error.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TsWorksheet;
class TsWorkbook;

/// A set over an enumeration whose members are ordinals 0..31; member n is bit 1 << n, so the
/// bit values match the sets that files and other code store as numbers. TBits may be narrower
/// where the set sits in every cell.
template <typename E, typename TBits = uint32_t> class TsSet {
public:
    constexpr TsSet() = default;
    constexpr TsSet(std::initializer_list<E> Members) {
        for (E M : Members)
            Bits = static_cast<TBits>(Bits | Bit(M));
    }
    static constexpr TsSet FromBits(uint32_t Value) {
        TsSet S;
        S.Bits = static_cast<TBits>(Value);
        return S;
    }
    constexpr uint32_t ToBits() const { return Bits; }
    constexpr bool Contains(E M) const { return (Bits & Bit(M)) != 0; }
    constexpr bool Empty() const { return Bits == 0; }
    constexpr void Include(E M) { Bits = static_cast<TBits>(Bits | Bit(M)); }
    constexpr void Exclude(E M) { Bits = static_cast<TBits>(Bits & ~Bit(M)); }
    constexpr bool operator==(const TsSet&) const = default;

private:
    static constexpr uint32_t Bit(E M) { return uint32_t{1} << static_cast<uint32_t>(M); }
    TBits Bits = 0;
};

// ---------------------------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------------------------

/// A failure of the workbook model; the text is the message the user sees.
class ESpreadsheetError : public EKestrova {
public:
    using EKestrova::EKestrova;
};
/// A failure while reading a spreadsheet file.
class ESpreadsheetReadError : public ESpreadsheetError {
public:
    using ESpreadsheetError::ESpreadsheetError;
};
/// A read stopped by a limit (the rows and columns a sheet can have, the memory ceiling): the file
/// is of the format that was tried, so no other reader is tried after it.
class ESpreadsheetLimitError : public ESpreadsheetReadError {
public:
    using ESpreadsheetReadError::ESpreadsheetReadError;
};
/// A file of the format that was tried whose content is damaged where it matters (a sheet's part
/// missing from the package): no other reader is tried after it, and the text says what is
/// damaged.
class ESpreadsheetDamageError : public ESpreadsheetReadError {
public:
    using ESpreadsheetReadError::ESpreadsheetReadError;
};
/// A failure while writing a spreadsheet file.
class ESpreadsheetWriteError : public ESpreadsheetError {
public:
    using ESpreadsheetError::ESpreadsheetError;
};

// ---------------------------------------------------------------------------------------------
// Format ids, units, locale settings
// ---------------------------------------------------------------------------------------------

/// Id of a registered spreadsheet file format; -1 is "none / unknown".
using TsSpreadFormatID = int32_t;
constexpr TsSpreadFormatID sfidUnknown = -1;
constexpr TsSpreadFormatID sfidBIFF2 = 0;
constexpr TsSpreadFormatID sfidBIFF5 = 1;
constexpr TsSpreadFormatID sfidBIFF8 = 2;
constexpr TsSpreadFormatID sfidOOXML = 4;
/// Formats that a user registers at run time.
constexpr TsSpreadFormatID sfidUser = 10;

/// Units of lengths (column widths, row heights).
enum TsSizeUnits : int32_t {
    suChars = 0,
    suLines = 1,
    suMillimeters = 2,
    suCentimeters = 3,
    suPoints = 4,
    suInches = 5
};

/// The locale settings that turn numbers and dates into text. All texts are UTF-8. Month and
/// day names are indexed from 0 (January, Sunday).
struct TFormatSettings {
    uint8_t CurrencyFormat = 0; ///< positive currency pattern 0..3
    uint8_t NegCurrFormat = 0;  ///< negative currency pattern 0..15
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
    uint8_t CurrencyDecimals = 2;
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ',';
    std::string CurrencyString = "$";
    std::string ShortDateFormat = "m/d/yyyy";
    std::string LongDateFormat = "dddd, mmmm d, yyyy";
    std::string TimeAMString = "AM";
    std::string TimePMString = "PM";
    std::string ShortTimeFormat = "h:nn AM/PM";
    std::string LongTimeFormat = "h:nn:ss AM/PM";
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    uint16_t TwoDigitYearCenturyWindow = 50;
};

/// A copy of the process's format settings (texts in UTF-8); fields the process record does not
/// hold keep the defaults of TFormatSettings.
TFormatSettings DefaultFormatSettings();

// ---------------------------------------------------------------------------------------------
// Number formats, fonts and cell formats
// ---------------------------------------------------------------------------------------------

/// Predefined kinds of number formats.
enum TsNumberFormat : int32_t {
    nfGeneral,
    nfFixed,
    nfFixedTh,
    nfExp,
    nfPercentage,
    nfFraction,
    nfCurrency,
    nfCurrencyRed,
    nfShortDateTime,
    nfShortDate,
    nfLongDate,
    nfShortTime,
    nfLongTime,
    nfShortTimeAM,
    nfLongTimeAM,
    nfDayMonth,
    nfMonthYear,
    nfTimeInterval,
    nfText,
    nfCustom
};

/// Colour value: 0x00BBGGRR for RGB; bit 31 marks a palette index in the low 24 bits.
using TsColor = uint32_t;
constexpr TsColor scBlack = 0x000000;
constexpr TsColor scBlue = 0xFF0000;
constexpr TsColor scTransparent = 0x20000000;
constexpr TsColor scNotDefined = 0x40000000;
constexpr TsColor scPaletteIndexMask = 0x80000000;

enum TsFontStyle : uint8_t { fssBold, fssItalic, fssStrikeOut, fssUnderline };
using TsFontStyles = TsSet<TsFontStyle>;

enum TsFontPosition : int32_t { fpNormal = 0, fpSuperscript = 1, fpSubscript = 2 };

/// One font of the workbook's font list.
class TsFont {
public:
    TsFont() = default;
    TsFont(std::string AFontName, float ASize, TsFontStyles AStyle, TsColor AColor,
           TsFontPosition APosition)
        : FontName(std::move(AFontName)), Size(ASize), Style(AStyle), Color(AColor),
          Position(APosition) {}

    std::string FontName;
    float Size = 0; ///< points
    TsFontStyles Style;
    TsColor Color = scBlack;
    TsFontPosition Position = fpNormal;
};

enum TsUsedFormattingField : uint8_t {
    uffTextRotation,
    uffFont,
    uffBorder,
    uffBackground,
    uffNumberFormat,
    uffWordWrap,
    uffHorAlign,
    uffVertAlign,
    uffBiDi,
    uffProtection
};
using TsUsedFormattingFields = TsSet<TsUsedFormattingField>;

enum TsTextRotation : int32_t {
    trHorizontal,
    rt90DegreeClockwiseRotation,
    rt90DegreeCounterClockwiseRotation,
    rtStacked
};
enum TsHorAlignment : int32_t { haDefault, haLeft, haCenter, haRight };
enum TsVertAlignment : int32_t { vaDefault, vaTop, vaCenter, vaBottom };

enum TsCellBorder : uint8_t { cbNorth, cbWest, cbEast, cbSouth, cbDiagUp, cbDiagDown };
using TsCellBorders = TsSet<TsCellBorder>;

enum TsLineStyle : int32_t {
    lsThin,
    lsMedium,
    lsDashed,
    lsDotted,
    lsThick,
    lsDouble,
    lsHair,
    lsMediumDash,
    lsDashDot,
    lsMediumDashDot,
    lsDashDotDot,
    lsMediumDashDotDot,
    lsSlantDashDot
};

struct TsCellBorderStyle {
    TsLineStyle LineStyle = lsThin;
    TsColor Color = scBlack;
    bool operator==(const TsCellBorderStyle&) const = default;
};
/// Indexed by TsCellBorder.
using TsCellBorderStyles = std::array<TsCellBorderStyle, 6>;

enum TsFillStyle : int32_t {
    fsNoFill,
    fsSolidFill,
    fsGray75,
    fsGray50,
    fsGray25,
    fsGray12,
    fsGray6,
    fsStripeHor,
    fsStripeVert,
    fsStripeDiagUp,
    fsStripeDiagDown,
    fsThinStripeHor,
    fsThinStripeVert,
    fsThinStripeDiagUp,
    fsThinStripeDiagDown,
    fsHatchDiag,
    fsThinHatchDiag,
    fsThickHatchDiag,
    fsThinHatchHor
};

struct TsFillPattern {
    TsFillStyle Style = fsNoFill;
    TsColor FgColor = scTransparent;
    TsColor BgColor = scTransparent;
};

enum TsBiDiMode : int32_t { bdDefault, bdLTR, bdRTL };

enum TsCellProtection : uint8_t { cpLockCell, cpHideFormulas };
using TsCellProtections = TsSet<TsCellProtection>;

/// One cell format; a default-constructed record equals one fresh from InitFormatRecord.
struct TsCellFormat {
    std::string Name;
    int32_t ID = 0;
    TsUsedFormattingFields UsedFormattingFields;
    int32_t FontIndex = 0;
    TsTextRotation TextRotation = trHorizontal;
    TsHorAlignment HorAlignment = haDefault;
    TsVertAlignment VertAlignment = vaDefault;
    TsCellBorders Border;
    TsCellBorderStyles BorderStyles{};
    TsFillPattern Background;
    int32_t NumberFormatIndex = -1;
    TsBiDiMode BiDiMode = bdDefault;
    TsCellProtections Protection{cpLockCell};
    TsNumberFormat NumberFormat = nfGeneral;
    std::string NumberFormatStr;
};

// ---------------------------------------------------------------------------------------------
// Cells and the records kept beside them
// ---------------------------------------------------------------------------------------------

enum TsCellContentKind : uint8_t {
    ckEmpty = 0,
    ckFormula = 1,
    ckNumber = 2,
    ckText = 3,
    ckDateTime = 4,
    ckBool = 5,
    ckError = 6
};

enum TsErrorValue : int32_t {
    errOK,
    errEmptyIntersection,
    errDivideByZero,
    errWrongType,
    errIllegalRef,
    errWrongName,
    errOverflow,
    errArgError,
    errFormulaNotSupported
};

// cfNumberAsText: a number read as text under a text format; NumberValue keeps the number, which
// its shown text shows. cfSerialBeforeLeapDay: a 1900-system serial before 1 March 1900, moved a
// day for the phantom 29 February; its shown text counts the serial's own days.
enum TsCellFlag : uint8_t {
    cfComment,
    cfHyperlink,
    cfMerged,
    cfFormula,
    cfFormula3D,
    cfNumberAsText,
    cfSerialBeforeLeapDay
};
using TsCellFlags = TsSet<TsCellFlag, uint8_t>;

/// One run of a rich text: from the 1-based character FirstIndex on, the text uses FontIndex.
struct TsRichTextParam {
    int32_t FirstIndex = 0;
    int32_t FontIndex = 0;
    int32_t HyperlinkIndex = -1;
    bool operator==(const TsRichTextParam&) const = default;
};
using TsRichTextParams = std::vector<TsRichTextParam>;

/// The text of a cell in 16 bytes: up to 15 bytes kept in place, longer texts on the heap. It reads
/// and compares like a std::string and converts to one where one is asked for; a sheet may hold
/// millions, and a std::string is twice the size.
class TsCellText {
public:
    TsCellText() noexcept { SetInlineSize(0); }
    TsCellText(std::string_view AText) { Init(AText); }
    TsCellText(const char* AText) : TsCellText(std::string_view(AText)) {}
    TsCellText(const std::string& AText) : TsCellText(std::string_view(AText)) {}
    TsCellText(const TsCellText& AOther) : TsCellText(AOther.view()) {}
    TsCellText(TsCellText&& AOther) noexcept {
        std::memcpy(FBytes, AOther.FBytes, sizeof FBytes);
        AOther.SetInlineSize(0);
    }
    ~TsCellText() { FreeHeap(); }

    TsCellText& operator=(std::string_view AText);
    TsCellText& operator=(const char* AText) { return *this = std::string_view(AText); }
    TsCellText& operator=(const std::string& AText) { return *this = std::string_view(AText); }
    TsCellText& operator=(const TsCellText& AOther) {
        return this == &AOther ? *this : *this = AOther.view();
    }
    TsCellText& operator=(TsCellText&& AOther) noexcept {
        if (this != &AOther) {
            FreeHeap();
            std::memcpy(FBytes, AOther.FBytes, sizeof FBytes);
            AOther.SetInlineSize(0);
        }
        return *this;
    }

    size_t size() const noexcept {
        return OnHeap() ? HeapSize() : InlineMax - static_cast<unsigned char>(FBytes[InlineMax]);
    }
    size_t length() const noexcept { return size(); }
    bool empty() const noexcept { return size() == 0; }
    /// The bytes, followed by a NUL.
    const char* data() const noexcept { return OnHeap() ? HeapPtr() : FBytes; }
    const char* c_str() const noexcept { return data(); }
    void clear() noexcept {
        FreeHeap();
        SetInlineSize(0);
    }
    std::string_view view() const noexcept { return {data(), size()}; }
    std::string str() const { return std::string(view()); }
    operator std::string_view() const noexcept { return view(); }
    operator std::string() const { return str(); }

    friend bool operator==(const TsCellText& A, const TsCellText& B) noexcept {
        return A.view() == B.view();
    }
    friend bool operator==(const TsCellText& A, std::string_view B) noexcept {
        return A.view() == B;
    }
    friend bool operator==(const TsCellText& A, const std::string& B) noexcept {
        return A.view() == std::string_view(B);
    }
    friend bool operator==(const TsCellText& A, const char* B) noexcept {
        return A.view() == std::string_view(B);
    }
    friend std::ostream& operator<<(std::ostream& AOut, const TsCellText& AText);

private:
    // A short text and its NUL fill bytes 0..15: byte 15 is 15 minus the size, so that it is the
    // NUL of a text of 15 bytes. HeapTag there marks a text on the heap, whose pointer and size
    // are then kept in bytes 0..11.
    static constexpr size_t InlineMax = 15;
    static constexpr char HeapTag = static_cast<char>(0xFF);

    bool OnHeap() const noexcept { return FBytes[InlineMax] == HeapTag; }
    void SetInlineSize(size_t ASize) noexcept {
        FBytes[ASize] = '\0';
        FBytes[InlineMax] = static_cast<char>(InlineMax - ASize);
    }
    const char* HeapPtr() const noexcept {
        char* P;
        std::memcpy(&P, FBytes, sizeof P);
        return P;
    }
    size_t HeapSize() const noexcept {
        uint32_t N;
        std::memcpy(&N, FBytes + sizeof(char*), sizeof N);
        return N;
    }
    void FreeHeap() noexcept {
        if (OnHeap())
            delete[] HeapPtr();
    }
    void Init(std::string_view AText);

    alignas(8) char FBytes[16];
};
static_assert(sizeof(TsCellText) == 16);

/// One occupied position of a sheet. Cells are owned by their sheet's cell store (whose
/// TsCells::Worksheet is the sheet); a cell's address stays valid until the cell itself is
/// removed. The layout is kept small: a sheet may hold millions of them.
struct TCell {
    uint32_t Row = 0;
    uint32_t Col = 0;
    int32_t FormatIndex = 0;
    TsCellFlags Flags;
    TsCellContentKind ContentType = ckEmpty;
    union {
        double NumberValue = 0;
        double DateTimeValue;
        bool BoolValue;
        TsErrorValue ErrorValue;
    };
    TsCellText UTF8StringValue;

    /// The rich-text runs of a text cell; empty when it has none.
    const TsRichTextParams& RichTextParams() const;
    void SetRichTextParams(const TsRichTextParams& Params);

    TCell() = default;
    TCell(uint32_t ARow, uint32_t ACol) : Row(ARow), Col(ACol) {}
    TCell(const TCell& Other);
    TCell& operator=(const TCell& Other);
    TCell(TCell&&) noexcept = default;
    TCell& operator=(TCell&&) noexcept = default;

private:
    // Runs are rare; a pointer keeps the common cell small.
    std::unique_ptr<TsRichTextParams> FRichText;
};

struct TsComment {
    uint32_t Row = 0;
    uint32_t Col = 0;
    std::string Text;
};

struct TsHyperlink {
    uint32_t Row = 0;
    uint32_t Col = 0;
    std::string Target;
    std::string Tooltip;
};

/// A rectangle of cells, corners inclusive; the top-left corner is its key in a store.
struct TsCellRange {
    uint32_t Row1 = 0;
    uint32_t Col1 = 0;
    uint32_t Row2 = 0;
    uint32_t Col2 = 0;
    bool operator==(const TsCellRange&) const = default;
};

/// A hyperlink over more than one cell, kept as one entry in the form the file gives it: a file
/// may claim a whole sheet, which no one expands cell by cell.
struct TsHyperlinkRange {
    TsCellRange Range;
    std::string Target;
    std::string Tooltip;
};
using TsCellRangeArray = std::vector<TsCellRange>;

/// The parsed expression of a formula; the formula engine derives from it.
class TsExpressionParser {
public:
    virtual ~TsExpressionParser() = default;
    /// True when the expression refers to a cell of another sheet.
    virtual bool Has3DLinks() const { return false; }
};

struct TsFormula {
    uint32_t Row = 0;
    uint32_t Col = 0;
    std::string Text;
    std::unique_ptr<TsExpressionParser> Parser;
    int32_t CalcState = 0;
};

/// Which parts of a cell reference are relative (written without "$").
enum TsCellRefFlag : uint8_t { crfRowRelative, crfColRelative, crfRow2Relative, crfCol2Relative };
using TsCellRefFlags = TsSet<TsCellRefFlag>;
constexpr TsCellRefFlags rfAllRel{crfRowRelative, crfColRelative, crfRow2Relative, crfCol2Relative};

/// Algorithm of a stored protection hash (the hash itself is only carried, never computed).
enum TsHashAlgorithm : int32_t {
    haUnknown = 0,
    haExcel,
    haMD2,
    haMD4,
    haMD5,
    haRIPEMD128,
    haRIPEMD160,
    haSHA1,
    haSHA256,
    haSHA384,
    haSHA512,
    haWHIRLPOOL
};

struct TsCryptoInfo {
    std::string PasswordHash;
    TsHashAlgorithm Algorithm = haUnknown;
    std::string SaltValue;
    int32_t SpinCount = 0;
};

// ---------------------------------------------------------------------------------------------
// Row and column records
// ---------------------------------------------------------------------------------------------

enum TsRowHeightType : int32_t { rhtDefault = 0, rhtCustom = 1, rhtAuto = 2 };
enum TsColWidthType : int32_t { cwtDefault = 0, cwtCustom = 1 };

enum TsRowColRecordFlag : uint8_t { rcfHidden, rcfPageBreak };
using TsRowColRecordFlags = TsSet<TsRowColRecordFlag>;

struct TsRowRecord {
    uint32_t Row = 0;
    float Height = 0;
    TsRowHeightType HeightType = rhtDefault;
    int32_t FormatIndex = 0;
    TsRowColRecordFlags RecordFlags;
};

struct TsColRecord {
    uint32_t Col = 0;
    float Width = 0;
    TsColWidthType WidthType = cwtDefault;
    int32_t FormatIndex = 0;
    TsRowColRecordFlags RecordFlags;
};

// ---------------------------------------------------------------------------------------------
// Bases of the workbook and the worksheet
// ---------------------------------------------------------------------------------------------

/// Workbook options; the system sets none of them.
enum TsWorkbookOption : uint8_t {
    boVirtualMode = 0,             // bit value 1
    boBufferStream = 1,            // 2
    boFileStream = 2,              // 4
    boAutoCalc = 3,                // 8
    boCalcBeforeSaving = 4,        // 16
    boReadFormulas = 5,            // 32
    boWriteZoomFactor = 6,         // 64
    boAbortReadOnFormulaError = 7, // 128
    boIgnoreFormulas = 8           // 256
};
using TsWorkbookOptions = TsSet<TsWorkbookOption>;

enum TsWorkbookProtection : uint8_t { bpLockRevision, bpLockStructure, bpLockWindows };
using TsWorkbookProtections = TsSet<TsWorkbookProtection>;

/// The part of a workbook that readers and writers reach without the model: its file, format,
/// options, units, locale settings and error log.
class TsBasicWorkbook {
public:
    TsBasicWorkbook();
    virtual ~TsBasicWorkbook() = default;
    TsBasicWorkbook(const TsBasicWorkbook&) = delete;
    TsBasicWorkbook& operator=(const TsBasicWorkbook&) = delete;

    /// Appends a problem that did not stop a read or write.
    void AddErrorMsg(const std::string& Msg) { ErrorLog.push_back(Msg); }
    /// Formats like printf and appends the result.
    void AddErrorMsgFmt(const char* Fmt, ...) __attribute__((format(printf, 2, 3)));
    /// The problems of the last read or write, oldest first; emptied before each read and write.
    const std::vector<std::string>& GetErrorLog() const { return ErrorLog; }

    std::vector<std::string> ErrorLog;
    std::string FileName;
    TsSpreadFormatID FormatID = sfidUnknown;
    TsWorkbookOptions Options;
    TsWorkbookProtections Protection;
    TsSizeUnits Units = suMillimeters;
    TFormatSettings FormatSettings;
    /// The most memory, in bytes, that a read may give the cells and shared texts; 0 takes the
    /// setting "SpreadsheetMemoryLimitMB" of conf.ini (SpreadsheetMemoryLimit()).
    uint64_t MemoryLimit = 0;
};

/// The memory ceiling of a workbook read, in bytes: the setting "SpreadsheetMemoryLimitMB" of
/// conf.ini when it holds a whole number of at least 16, else 4096 MB.
uint64_t SpreadsheetMemoryLimit();

enum TsSheetOption : uint8_t {
    soShowGridLines,   // 1
    soShowHeaders,     // 2
    soHasFrozenPanes,  // 4
    soHidden,          // 8
    soProtected,       // 16
    soPanesProtection, // 32
    soSelected         // 64: set at creation; no reader or writer consults it
};
using TsSheetOptions = TsSet<TsSheetOption>;

enum TsWorksheetProtection : uint8_t {
    spFormatCells,
    spFormatColumns,
    spFormatRows,
    spDeleteColumns,
    spDeleteRows,
    spInsertColumns,
    spInsertRows,
    spInsertHyperlinks,
    spSheet,
    spSort,
    spObjects,
    spSelectLockedCells,
    spSelectUnlockedCells
};
using TsWorksheetProtections = TsSet<TsWorksheetProtection>;

/// Base of a worksheet: its name, options and protection items.
class TsBasicWorksheet {
public:
    TsBasicWorksheet() = default;
    virtual ~TsBasicWorksheet() = default;
    TsBasicWorksheet(const TsBasicWorksheet&) = delete;
    TsBasicWorksheet& operator=(const TsBasicWorksheet&) = delete;

    const std::string& Name() const { return FName; }
    /// Renames the sheet; see the worksheet for what a rename sets off.
    virtual void SetName(const std::string& AName) = 0;

    TsSheetOptions SheetOptions;
    TsWorksheetProtections SheetProtection = TsWorksheetProtections::FromBits(0x7FF);
    /// The workbook lists the sheet as a chart sheet: it holds a chart in place of cells, and is
    /// read as a sheet without any.
    bool ChartSheet = false;

protected:
    std::string FName;
};
