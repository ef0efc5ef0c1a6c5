// Small stateless helpers shared by the workbook model and its file formats: cell addresses in
// A1 and R1C1 notation, error-value texts, lengths, colours, rich-text encoding, line endings,
// hyperlinks, record initialisers and fraction approximation.
#pragma once

#include "spreadsheet/model/SpreadsheetTypes.h"

#include <cstdint>
#include <istream>
#include <optional>
#include <string>
#include <vector>

// --- Cell addresses, A1 notation ---

/// Reads an A1 address such as "B3" or "$B$3" into 0-based row and column. Never throws: on
/// false the outputs hold what was read so far. A text of digits only gives true with the column
/// 0xFFFFFFFF; a row number 0 gives the row 0xFFFFFFFF.
[[nodiscard]] bool ParseCellString(const std::string& Str, uint32_t& ARow, uint32_t& ACol,
                                   TsCellRefFlags& AFlags);
[[nodiscard]] bool ParseCellString(const std::string& Str, uint32_t& ARow, uint32_t& ACol);
/// Reads "A1:B2"; the corners stay in the order written. False without ":".
[[nodiscard]] bool ParseCellRangeString(const std::string& Str, uint32_t& ARow1, uint32_t& ACol1,
                                        uint32_t& ARow2, uint32_t& ACol2, TsCellRefFlags& AFlags);
[[nodiscard]] bool ParseCellRangeString(const std::string& Str, uint32_t& ARow1, uint32_t& ACol1,
                                        uint32_t& ARow2, uint32_t& ACol2);
/// Reads "Sheet1!B3"; the sheet name is the text before the first separator, unchanged.
[[nodiscard]] bool ParseSheetCellString(const std::string& Str, std::string& ASheetName,
                                        uint32_t& ARow, uint32_t& ACol, char ASheetSeparator = '!');
[[nodiscard]] bool ParseCellRowString(const std::string& Str, uint32_t& ARow);
[[nodiscard]] bool ParseCellColString(const std::string& Str, uint32_t& ACol);

/// Column letters: 0 gives "A", 25 "Z", 26 "AA", 16383 "XFD".
std::string GetColString(uint32_t AColIndex);
/// A1 text of a cell; a part without its relative flag gets "$".
std::string GetCellString(uint32_t ARow, uint32_t ACol, TsCellRefFlags AFlags = rfAllRel);
/// A1 text of a range; with ACompact a one-cell range is written as one cell.
std::string GetCellRangeString(uint32_t ARow1, uint32_t ACol1, uint32_t ARow2, uint32_t ACol2,
                               TsCellRefFlags AFlags = rfAllRel, bool ACompact = false);

// --- Cell addresses, R1C1 notation ---

/// R1C1 text of a cell: absolute parts as "R3C2", relative parts as offsets from the base cell
/// ("R[1]C[-1]", and "R" or "C" alone for an offset of 0).
std::string GetCellString_R1C1(uint32_t ARow, uint32_t ACol, TsCellRefFlags AFlags,
                               uint32_t ABaseRow, uint32_t ABaseCol);
/// Reads an R1C1 address relative to a base cell (letters in either case). False for a malformed
/// text and for a relative offset that leads before row or column 0 or beyond 32 bits.
[[nodiscard]] bool ParseCellString_R1C1(const std::string& Str, uint32_t ABaseRow,
                                        uint32_t ABaseCol, uint32_t& ARow, uint32_t& ACol,
                                        TsCellRefFlags& AFlags);

// --- Values ---

/// Shown text of an error value; "#UNKNWON!" for a value outside the table.
std::string GetErrorValueStr(TsErrorValue AErrorValue);
/// A text as a formula's string literal: in double quotes, a quote inside doubled.
std::string FormulaTextLiteral(const std::string& AText);
/// The text of a formula that is one string literal and nothing else; none for any other formula.
std::optional<std::string> TextOfFormulaLiteral(const std::string& AFormula);
/// The error value shown as a text, if the text is one of the error texts.
std::optional<TsErrorValue> TryStrToErrorValue(const std::string& AErrorStr);

/// Rounds half away from zero. Throws ESpreadsheetError "Range error" for NaN and for values
/// outside the signed 64-bit range; values of 2^53 and more are whole already and come back
/// exactly.
int64_t RoundHalfAway(double X);
/// As RoundHalfAway, answering false instead of throwing.
[[nodiscard]] bool TryRoundHalfAway(double X, int64_t& AResult);

/// Best fraction Num/Denom with |Denom| < AMaxDenom near X by continued fractions. Throws
/// "Range error" beyond +-2^63; at or above 2^53 the value is whole and gives X/1. Intermediate
/// terms that would leave 64 bits stop the expansion at the best pair found so far.
void ApproximateFraction(double X, int64_t AMaxDenom, int64_t& ANumerator, int64_t& ADenominator);

// --- Lengths ---

constexpr double cmPerInch = 2.54;
constexpr double mmPerInch = 25.4;
constexpr double ptsPerInch = 72.0;
constexpr double ScreenPixelsPerInch = 96.0;

inline double InchToMM(double X) {
    return X * mmPerInch;
}
inline double mmToIn(double X) {
    return X / mmPerInch;
}
inline double mmToPoints(double X) {
    return X * ptsPerInch / mmPerInch;
}
inline double PointsToMM(double X) {
    return X * 0.35277777777777775;
}
inline double PixelsToPoints(double APixels, double APixelsPerInch) {
    return APixels / APixelsPerInch * ptsPerInch;
}
int64_t PointsToPixels(double APoints, double APixelsPerInch);
/// Points of an HTML length such as "1in", "2.54cm", "96px" or "10" (in ADefaultUnits).
double HTMLLengthStrToPts(const std::string& AValue, const std::string& ADefaultUnits = "pt");

// --- Colours ---

inline TsColor SetAsPaletteIndex(uint32_t AIndex) {
    return (AIndex & 0xFFFFFF) | scPaletteIndexMask;
}
inline bool IsPaletteIndex(TsColor AColor) {
    return (AColor & scPaletteIndexMask) != 0;
}
/// Exchanges the red and blue bytes and clears the top byte (0x00BBGGRR <-> 0x00RRGGBB).
TsColor ReverseRGBBytes(TsColor AColor);
/// Lightens (tint > 0) or darkens (tint < 0) an RGB colour; palette and special values unchanged.
TsColor TintedColor(TsColor AColor, double ATint);
/// Colour of "#RRGGBB", of a colour name or of bare hex digits; scNotDefined otherwise. Throws
/// ESpreadsheetError for a "#" text that is not hexadecimal.
TsColor HTMLColorStrToColor(const std::string& AValue);
/// "#RRGGBB", or "00RRGGBB" in the Excel form.
std::string ColorToHTMLColorStr(TsColor AValue, bool AExcelDialect = false);

// --- Texts ---

/// The text with its runs appended after "|@|" as "first,font,hyperlink;..." (the text alone
/// without runs).
std::string EncodeRichText(const std::string& AText, const TsRichTextParams& ARichText);
/// Reverses EncodeRichText; throws ESpreadsheetError for a malformed run.
void DecodeRichText(const std::string& ARichTextStr, std::string& AText,
                    TsRichTextParams& ARichText);
/// Splits at every delimiter, empty parts kept; an empty text gives no parts.
std::vector<std::string> SplitByDelimiter(const std::string& AText, char ADelimiter);
/// Drops a trailing CR and the CR of every CR LF, moving the runs behind it back.
void FixLineEndings(std::string& AText, TsRichTextParams& ARichText);
/// Splits a hyperlink at its first "#" into target and bookmark.
void SplitHyperlink(const std::string& AValue, std::string& ATarget, std::string& ABookmark);
/// Local file name of a "file:" URI: the scheme and an empty authority dropped, "%xx" decoded.
std::string FileURIToFileName(const std::string& AURI);

// --- Records and tests ---

void InitCell(TCell& ACell);
void InitCellAt(TsWorksheet* AWorksheet, uint32_t ARow, uint32_t ACol, TCell& ACell);
void InitFormatRecord(TsCellFormat& AValue);
void InitCryptoInfo(TsCryptoInfo& AValue);

inline bool HasFormula(const TCell* ACell) {
    return ACell != nullptr && ACell->Flags.Contains(cfFormula);
}
/// True when the stream starts with a zip signature; the position is restored in every case.
bool HasZipSignature(std::istream& AStream);
bool SameCellBorders(const TsCellFormat* AFormat1, const TsCellFormat* AFormat2);
/// Name equal ignoring ASCII case, sizes within 0.001, equal style, colour and position.
bool FontMatches(const TsFont* AFont, const std::string& AFontName, float AFontSize,
                 TsFontStyles AStyle, TsColor AColor, TsFontPosition APos);
inline char PickChar(bool ACondition, char AChar1, char AChar2) {
    return ACondition ? AChar1 : AChar2;
}

// Values in files are little-endian, as are the processors this runs on; these mark the places
// where file values are converted.
inline uint16_t WordToLE(uint16_t AValue) {
    return AValue;
}
inline uint32_t DWordToLE(uint32_t AValue) {
    return AValue;
}
inline uint16_t WordLEToN(uint16_t AValue) {
    return AValue;
}
inline uint32_t DWordLEToN(uint32_t AValue) {
    return AValue;
}
