// Excel conventions shared by the XLS and XLSX code: BIFF record framing and strings, RK
// numbers, date serials, error codes, code pages, built-in number formats, BIFF limits and the
// code tables of line styles, fill patterns and paper sizes.
#pragma once

#include "spreadsheet/spsNumFormat.h"
#include "spreadsheet/spsTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------------------------
// Record ids and limits
// ---------------------------------------------------------------------------------------------

constexpr uint16_t INT_EXCEL_ID_CONTINUE = 0x003C;
constexpr uint32_t BIFF_RECORD_HEADER_SIZE = 4;

constexpr uint32_t BIFF_MAX_ROW_COUNT = 65536;
constexpr uint32_t BIFF_MAX_COL_COUNT = 256;
constexpr int32_t BIFF_MAX_PALETTE_SIZE = 64;
constexpr int32_t BIFF_MAX_SHEET_NAME_LENGTH = 31;
constexpr int32_t BIFF_MAX_CELL_TEXT_LENGTH = 32000;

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

/// An Excel serial number as a date/time value (days since 30 December 1899). Serials 0 to 1
/// are times of day. In the 1900 system the serials before 1 March 1900 are shifted by one day:
/// Excel counts a 29 February 1900 that never was, so serial 1 is 1 January 1900; serial 60,
/// that phantom day, reads as 28 February 1900. Throws EZuVuruvuzivuz for an unknown mode.
double ConvertExcelDateTimeToDateTime(double AExcelDateNum, TsDateMode ADateMode);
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

/// The code-page name of a CODEPAGE id ("cp1252", "ucs2le", ...); false for an id the readers
/// do not know, which leaves their code page unchanged.
bool CodePageIdToName(uint32_t AId, std::string& AName);
/// The converter's name of a code-page name ("cp1252" gives "CP1252", "ucs2le" "UCS-2LE");
/// empty for a name that is not one of ours.
std::string CodePageToCharset(const std::string& ACodePage);
/// Bytes in a code page as UTF-8; bad bytes become U+FFFD. A code page that is unknown or that
/// the platform cannot convert reads as cp1252.
std::string CodePageToUtf8(std::string_view ABytes, const std::string& ACodePage);

// ---------------------------------------------------------------------------------------------
// Number formats
// ---------------------------------------------------------------------------------------------

/// Empties the list, then fills positions 0 to 49 with Excel's built-in formats in the given
/// locale and 50 to ALastIndex with empty strings.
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
/// EZuVuruvuzivuzReader instead of reading past either.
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
