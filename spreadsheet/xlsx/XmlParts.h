// What the XLSX reader and writer share: values and text out of XML trees, escaping and cleaning
// text for XML output, XML parts parsed into trees, one zip entry extracted into a stream, the
// work streams parts are built in, and the names of protection-hash algorithms.
#pragma once

#include "platform/base/ByteStream.h"
#include "platform/zip/ZipReader.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/model/SpreadsheetTypes.h"

#include <pugixml.hpp>

#include <memory>
#include <string>
#include <string_view>

class TsBasicWorkbook;

/// An XML part is not well-formed; the text names the part and the byte offset of the fault.
class EXMLReadError : public EKestrova {
public:
    using EKestrova::EKestrova;
};

using TXMLDocument = pugi::xml_document;
using TXMLNode = pugi::xml_node;

/// Base of the readers of XML-based formats.
class TsSpreadXMLReader : public TsCustomSpreadReader {
public:
    explicit TsSpreadXMLReader(TsWorkbook* AWorkbook) : TsCustomSpreadReader(AWorkbook) {}
};

/// The value of the attribute whose qualified name (prefix included) is exactly AName; the first
/// one in attribute order wins. Empty for a null node or when there is no such attribute.
std::string GetNodeAttributeValue(TXMLNode ANode, std::string_view AName);

/// The text of the node's first child when that child is a text node; else empty (text after a
/// leading comment or CDATA section does not count).
std::string GetNodeTextValue(TXMLNode ANode);

/// AText with "<", ">", double quote, apostrophe and "%" replaced by entities and every "&" that
/// does not start one of the entities written here replaced by "&amp;"; LF and CR become "&#10;"
/// and "&#13;" when AEscapeLineBreaks is set.
std::string EscapeXMLText(std::string_view AText, bool AEscapeLineBreaks = false);

/// Replaces each control byte that XML cannot hold (below 32, other than TAB, LF and CR) by U+2395
/// and, when AEscape is set, then escapes the text with EscapeXMLText. False when a byte was
/// replaced.
bool CheckValidXMLText(std::string& AText, bool AEscape = true, bool AEscapeLineBreaks = false);

/// Which "_xHHHH_" escapes of a workbook text are read as the character they stand for.
enum class TXStringEscapes {
    /// Those a writer needs: characters XML cannot carry or would change (codes below 32, the
    /// halves of a pair above U+FFFF, U+FFFE and U+FFFF) and "_x005F_", the escaped "_" of a
    /// literal escape. Others, such as "_x0041_", stay as written (cell texts, read as the
    /// common spreadsheet programs read them).
    Needed,
    /// Every escape (sheet names).
    All,
};

/// Decodes the "_xHHHH_" escapes of a text taken from a workbook part, in place. Hex digits in
/// either case; a pair of escaped surrogate halves gives its one character, a lone half U+FFFD.
void DecodeXString(std::string& AText, TXStringEscapes AWhich = TXStringEscapes::Needed);

/// AText with the escapes of a workbook text, before XML escaping: a character XML cannot carry
/// (control codes other than TAB, LF and CR; U+FFFE; U+FFFF) as "_xHHHH_", and the "_" of a
/// literal "_xHHHH_" as "_x005F_", so that the text reads back as written. (A CR is carried as a
/// character reference.)
std::string EncodeXString(std::string_view AText);
/// False when EncodeXString would return AText unchanged.
bool NeedsXStringEscapes(std::string_view AText);

/// Parses the stream from its position to its end. Whitespace-only text is kept as text nodes;
/// comments and CDATA sections are nodes of their own; names keep their prefixes; no DTD entity
/// is expanded and nothing outside is fetched. Throws EXMLReadError naming APartName when the
/// XML is malformed.
std::unique_ptr<TXMLDocument> ReadXMLStreamToDOM(ByteStream& AStream,
                                                 const std::string& APartName = {});
/// The same for the bytes of a part (taken over, parsed in place).
std::unique_ptr<TXMLDocument> ReadXMLBytesToDOM(std::string ABytes,
                                                const std::string& APartName = {});

/// Parses AData[0, ASize) where it lies (the bytes are changed; they must outlive the tree) as a
/// fragment: any number of top-level nodes, no declaration. Throws EXMLReadError as above.
std::unique_ptr<TXMLDocument> ReadXMLFragmentInPlace(char* AData, size_t ASize,
                                                     const std::string& APartName = {});

/// Extracts single entries of an archive held in a stream into caller-owned streams.
class TStreamUnzipper : public ZipReader {
public:
    /// Reads the archive's directory. The input is not owned and must outlive the unzipper; a
    /// memory stream is read in place, any other stream is copied. Throws EZipError for a
    /// damaged archive.
    explicit TStreamUnzipper(ByteStream& AInputStream, std::string AArchiveName = {},
                             ZipReaderOptions AOptions = {});

    /// Writes the entry's bytes at ADestination's position; false (nothing written) when there is
    /// no entry of exactly that name. Throws EZipError for a damaged entry.
    bool UnzipFile(const std::string& AEntryName, ByteStream& ADestination);

private:
    ByteStream* FInputStream;
    ByteStream* FOutputStream = nullptr;
    bool FFound = false;
};

/// Extracts the entry into ADestination and puts the destination back where it was (so a fresh
/// stream can be parsed from its start). False, with the destination untouched, for a missing
/// entry; a damaged archive throws EZipError.
bool UnzipEntryToStream(ByteStream& AZipStream, const std::string& AEntryName,
                        ByteStream& ADestination);

/// The work stream of one part: a stream on a new temporary file named after AFileNamePrefix
/// under the workbook's file-stream or buffered-stream option, else a memory stream. A null
/// workbook gives a memory stream.
std::unique_ptr<ByteStream> CreateTempStream(const TsBasicWorkbook* AWorkbook,
                                             const std::string& AFileNamePrefix);
/// Frees the stream; a temporary file behind it is deleted.
void DestroyTempStream(std::unique_ptr<ByteStream>& AStream);

/// The name of the algorithm: form 0 the "algorithmName" text ("SHA-512"), form 1 the XML
/// signature identifier (SHA-1 and SHA-256 only); empty for other forms and for gaps.
std::string HashAlgorithmToName(TsHashAlgorithm AAlgorithm, int32_t AForm = 0);
/// The algorithm named exactly (case-sensitive) by one of the names from "MD2" to "WHIRLPOOL";
/// else SHA-1 or SHA-256 when the text contains "sha1" or "sha256"; else haUnknown ("EXCEL"
/// included). Only the first 255 characters count.
TsHashAlgorithm HashAlgorithmFromName(std::string_view AName);
