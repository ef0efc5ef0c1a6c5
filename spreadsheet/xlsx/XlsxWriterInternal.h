// What the parts of the XLSX writer share: namespaces, relationship types and the small text
// helpers that append to a part.
#pragma once

#include "spreadsheet/model/SpreadsheetTypes.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace xlsxwriter::detail {

inline constexpr const char* XmlHeader = "<?xml version=\"1.0\" encoding=\"utf-8\" ?>";
inline constexpr const char* CRLF = "\r\n";

inline constexpr const char* NsSpreadsheetML =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* NsRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* NsPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* NsContentTypes =
    "http://schemas.openxmlformats.org/package/2006/content-types";

inline constexpr const char* RelTypeOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* RelTypeWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* RelTypeStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* RelTypeSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
inline constexpr const char* RelTypeComments =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr const char* RelTypeVmlDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/vmlDrawing";
inline constexpr const char* RelTypeHyperlink =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";

/// Appends the text escaped for XML content and attribute values. Unlike EscapeXMLText, every "&"
/// is escaped, also one that starts something that looks like an entity: the model holds plain
/// text, and a cell reading "&amp;" must come back as those five characters. CR always becomes
/// "&#13;", LF only with AEscapeLineBreaks.
void AppendEscaped(std::string& AOut, std::string_view AText, bool AEscapeLineBreaks = false);
inline std::string Escaped(std::string_view AText, bool AEscapeLineBreaks = false) {
    std::string Out;
    AppendEscaped(Out, AText, AEscapeLineBreaks);
    return Out;
}

/// A blank, the attribute name, "=" and the value (given escaped) in double quotes.
inline std::string Attr(const char* AName, const std::string& AValue) {
    return std::string(" ") + AName + "=\"" + AValue + "\"";
}

/// The attribute names of a protection hash: the legacy password, the hash, the algorithm, the
/// salt and the spin count.
struct TProtectionNames {
    const char* Password;
    const char* Hash;
    const char* Algorithm;
    const char* Salt;
    const char* SpinCount;
};
/// The attributes of a stored protection hash, copied as they were read (nothing is computed).
std::string ProtectionHashAttrs(const TsCryptoInfo& ACrypto, const TProtectionNames& ANames);

inline void AppendInt(std::string& AOut, int64_t AValue) {
    char Buffer[24];
    const auto Result = std::to_chars(Buffer, Buffer + sizeof(Buffer), AValue);
    AOut.append(Buffer, Result.ptr);
}
/// Shortest round-trip text of the double.
void AppendDouble(std::string& AOut, double AValue);
/// Shortest round-trip text of a single (sizes kept as floats: 10.5, 11.3).
void AppendSingle(std::string& AOut, float AValue);
/// Fixed notation with two decimals, whatever the locale.
void AppendFixed2(std::string& AOut, double AValue);
/// A1 address of a cell, relative.
void AppendCellAddress(std::string& AOut, uint32_t ARow, uint32_t ACol);
/// An RGB colour as the eight hex digits the schema asks for: opaque alpha, red, green, blue.
std::string ColorHex(TsColor AColor);

} // namespace xlsxwriter::detail
