// What the XLSX reader and writer share: XML values, escaping, parsing, zip entries, work streams
// and hash-algorithm names.
#include "spreadsheet/xlsx/XmlParts.h"

#include "platform/base/StopRequest.h"
#include "platform/text/Charset.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

/// The byte sequence that stands in for a control character XML cannot hold (U+2395).
constexpr std::string_view ReplacementChar = "\xE2\x8E\x95";

/// Entities EscapeXMLText writes itself: an "&" that starts one of them is already escaped.
constexpr std::array<std::string_view, 6> KnownEntities = {"&amp;",  "&lt;",   "&gt;",
                                                           "&quot;", "&apos;", "&#37;"};

/// Whitespace-only text stays (a shared string of blanks is a value); comments and CDATA are own
/// nodes; the predefined entities and character references are decoded, no DOCTYPE is read, so
/// no entity of the file can expand.
constexpr unsigned ParseOptions =
    pugi::parse_default | pugi::parse_ws_pcdata | pugi::parse_comments;

} // namespace

std::string GetNodeAttributeValue(TXMLNode ANode, std::string_view AName) {
    if (!ANode)
        return {};
    for (pugi::xml_attribute A = ANode.first_attribute(); A; A = A.next_attribute())
        if (AName == A.name())
            return A.value();
    return {};
}

std::string GetNodeTextValue(TXMLNode ANode) {
    const TXMLNode Child = ANode.first_child();
    if (Child && Child.type() == pugi::node_pcdata)
        return Child.value();
    return {};
}

std::string EscapeXMLText(std::string_view AText, bool AEscapeLineBreaks) {
    std::string Result;
    Result.reserve(AText.size() + AText.size() / 8);
    for (size_t I = 0; I < AText.size(); ++I) {
        const char C = AText[I];
        switch (C) {
        case '<':
            Result += "&lt;";
            break;
        case '>':
            Result += "&gt;";
            break;
        case '"':
            Result += "&quot;";
            break;
        case '\'':
            Result += "&apos;";
            break;
        case '%':
            Result += "&#37;";
            break;
        case '&': {
            const std::string_view Rest = AText.substr(I);
            bool Escaped = false;
            for (std::string_view E : KnownEntities)
                if (Rest.substr(0, E.size()) == E) {
                    Escaped = true;
                    break;
                }
            Result += Escaped ? "&" : "&amp;";
            break;
        }
        case '\n':
            Result += AEscapeLineBreaks ? "&#10;" : "\n";
            break;
        case '\r':
            Result += AEscapeLineBreaks ? "&#13;" : "\r";
            break;
        default:
            Result += C;
        }
    }
    return Result;
}

bool CheckValidXMLText(std::string& AText, bool AEscape, bool AEscapeLineBreaks) {
    bool Valid = true;
    for (size_t I = AText.size(); I-- > 0;) {
        const auto B = static_cast<unsigned char>(AText[I]);
        if (B < 32 && B != 9 && B != 10 && B != 13) {
            AText.replace(I, 1, ReplacementChar);
            Valid = false;
        }
    }
    if (AEscape)
        AText = EscapeXMLText(AText, AEscapeLineBreaks);
    return Valid;
}

namespace {

int HexDigit(char C) {
    if (C >= '0' && C <= '9')
        return C - '0';
    if (C >= 'A' && C <= 'F')
        return C - 'A' + 10;
    if (C >= 'a' && C <= 'f')
        return C - 'a' + 10;
    return -1;
}

/// The code of the escape "_xHHHH_" at APos, or -1 when none starts there.
int32_t XEscapeAt(std::string_view AText, size_t APos) {
    if (APos + 7 > AText.size() || AText[APos] != '_' || AText[APos + 1] != 'x' ||
        AText[APos + 6] != '_')
        return -1;
    int32_t Code = 0;
    for (size_t I = APos + 2; I < APos + 6; ++I) {
        const int D = HexDigit(AText[I]);
        if (D < 0)
            return -1;
        Code = Code * 16 + D;
    }
    return Code;
}

bool IsSurrogate(int32_t ACode) {
    return ACode >= 0xD800 && ACode <= 0xDFFF;
}

/// Characters that a text of a workbook part can only hold escaped.
bool EscapedOnly(int32_t ACode) {
    return (ACode < 32 && ACode != 9 && ACode != 10 && ACode != 13) || ACode == 0xFFFE ||
           ACode == 0xFFFF;
}

/// The length of the character at APos that must be written escaped (a control byte, U+FFFE or
/// U+FFFF), or 0.
size_t EscapedOnlyCharAt(std::string_view AText, size_t APos, int32_t& ACode) {
    const auto B = static_cast<unsigned char>(AText[APos]);
    if (B < 32) {
        ACode = B;
        return EscapedOnly(B) ? 1 : 0;
    }
    if (B == 0xEF && APos + 2 < AText.size() &&
        static_cast<unsigned char>(AText[APos + 1]) == 0xBF &&
        (static_cast<unsigned char>(AText[APos + 2]) & 0xFE) == 0xBE) {
        ACode = 0xFFFE + (static_cast<unsigned char>(AText[APos + 2]) & 1);
        return 3;
    }
    return 0;
}

/// Whether the "_" at APos must be written "_x005F_": it starts "_xHHHH" followed by "_" or by
/// a character written as an escape, whose "_" would close it.
bool UnderscoreStartsEscape(std::string_view AText, size_t APos) {
    if (AText[APos] != '_' || APos + 7 > AText.size() || AText[APos + 1] != 'x')
        return false;
    for (size_t I = APos + 2; I < APos + 6; ++I)
        if (HexDigit(AText[I]) < 0)
            return false;
    int32_t Code = 0;
    return AText[APos + 6] == '_' || EscapedOnlyCharAt(AText, APos + 6, Code) > 0;
}

void AppendXEscape(std::string& AOut, int32_t ACode) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    AOut += "_x";
    for (int Shift = 12; Shift >= 0; Shift -= 4)
        AOut += Hex[(ACode >> Shift) & 0xF];
    AOut += '_';
}

} // namespace

void DecodeXString(std::string& AText, TXStringEscapes AWhich) {
    size_t I = AText.find("_x");
    if (I == std::string::npos)
        return;
    std::string Out(AText, 0, I);
    while (I < AText.size()) {
        const int32_t Code = XEscapeAt(AText, I);
        if (Code < 0) {
            Out += AText[I++];
            continue;
        }
        const bool Decoded = AWhich == TXStringEscapes::All || Code < 32 || Code == 0x5F ||
                             IsSurrogate(Code) || Code >= 0xFFFE;
        if (!Decoded) {
            // Copied whole: its closing "_" starts no escape.
            Out.append(AText, I, 7);
            I += 7;
            continue;
        }
        I += 7;
        if (!IsSurrogate(Code)) {
            AppendUtf8(Out, static_cast<uint32_t>(Code));
            continue;
        }
        const int32_t Low = Code <= 0xDBFF ? XEscapeAt(AText, I) : -1;
        if (Low >= 0xDC00 && Low <= 0xDFFF) {
            AppendUtf8(Out, 0x10000 + ((static_cast<uint32_t>(Code) - 0xD800) << 10) +
                                (static_cast<uint32_t>(Low) - 0xDC00));
            I += 7;
        } else {
            AppendUtf8(Out, 0xFFFD);
        }
    }
    AText = std::move(Out);
}

bool NeedsXStringEscapes(std::string_view AText) {
    // Every text written passes here: only the bytes that can start an escape are looked at.
    for (size_t I = 0; I < AText.size(); ++I) {
        const auto B = static_cast<unsigned char>(AText[I]);
        if (B >= 32 && B != '_' && B != 0xEF)
            continue;
        int32_t Code = 0;
        if (EscapedOnlyCharAt(AText, I, Code) > 0 || UnderscoreStartsEscape(AText, I))
            return true;
    }
    return false;
}

std::string EncodeXString(std::string_view AText) {
    std::string Out;
    Out.reserve(AText.size() + 16);
    for (size_t I = 0; I < AText.size();) {
        int32_t Code = 0;
        if (const size_t Length = EscapedOnlyCharAt(AText, I, Code); Length > 0) {
            AppendXEscape(Out, Code);
            I += Length;
            continue;
        }
        if (UnderscoreStartsEscape(AText, I))
            Out += "_x005F";
        Out += AText[I++];
    }
    return Out;
}

// While a part is parsed whole on this thread, a stop fails the parse's next page of nodes: the
// parse cannot be stopped otherwise, and a part just under its bound takes seconds.
static thread_local bool ParseAnswersStop = false;

static void* PartPageAllocate(size_t ASize) {
    if (ParseAnswersStop && ProcessStopSignal().load(std::memory_order_relaxed) != 0)
        return nullptr;
    return std::malloc(ASize);
}

static void PartPageDeallocate(void* APointer) {
    std::free(APointer);
}

std::unique_ptr<TXMLDocument> ReadXMLBytesToDOM(std::string ABytes, const std::string& APartName) {
    // The library's own functions are malloc and free as well: documents made before still free
    // alike.
    static const bool Installed = [] {
        pugi::set_memory_management_functions(PartPageAllocate, PartPageDeallocate);
        return true;
    }();
    (void)Installed;
    auto Doc = std::make_unique<TXMLDocument>();
    // pugixml frees a buffer it owns with its own deallocator, so the bytes move into one.
    void* Buffer = pugi::get_memory_allocation_function()(ABytes.empty() ? 1 : ABytes.size());
    if (!Buffer)
        throw std::bad_alloc();
    std::memcpy(Buffer, ABytes.data(), ABytes.size());
    const size_t Size = ABytes.size();
    ABytes = std::string();
    ParseAnswersStop = true;
    const pugi::xml_parse_result R =
        Doc->load_buffer_inplace_own(Buffer, Size, ParseOptions, pugi::encoding_auto);
    ParseAnswersStop = false;
    if (!R && R.status == pugi::status_out_of_memory)
        ThrowIfStopRequested("Reading a part of the workbook");
    if (!R)
        throw EXMLReadError("XML error in " + (APartName.empty() ? "the XML part" : APartName) +
                            " at byte " + std::to_string(R.offset) + ": " + R.description());
    return Doc;
}

std::unique_ptr<TXMLDocument> ReadXMLFragmentInPlace(char* AData, size_t ASize,
                                                     const std::string& APartName) {
    auto Doc = std::make_unique<TXMLDocument>();
    const pugi::xml_parse_result R = Doc->load_buffer_inplace(
        AData, ASize, ParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
    if (!R)
        throw EXMLReadError("XML error in " + (APartName.empty() ? "the XML part" : APartName) +
                            " at byte " + std::to_string(R.offset) + ": " + R.description());
    return Doc;
}

std::unique_ptr<TXMLDocument> ReadXMLStreamToDOM(ByteStream& AStream,
                                                 const std::string& APartName) {
    MemoryStream Copy;
    Copy.CopyFrom(AStream, -1);
    return ReadXMLBytesToDOM(Copy.TakeBytes(), APartName);
}

// ---------------------------------------------------------------------------------------------
// Zip entries
// ---------------------------------------------------------------------------------------------

TStreamUnzipper::TStreamUnzipper(ByteStream& AInputStream, std::string AArchiveName,
                                 ZipReaderOptions AOptions)
    : ZipReader(std::move(AArchiveName), AOptions), FInputStream(&AInputStream) {
    if (auto* Mem = dynamic_cast<MemoryStream*>(FInputStream))
        Open(std::string_view(Mem->Bytes()));
    else
        Open(*FInputStream);
}

bool TStreamUnzipper::UnzipFile(const std::string& AEntryName, ByteStream& ADestination) {
    FOutputStream = &ADestination;
    FFound = ExtractTo(AEntryName, *FOutputStream);
    FOutputStream = nullptr;
    return FFound;
}

bool UnzipEntryToStream(ByteStream& AZipStream, const std::string& AEntryName,
                        ByteStream& ADestination) {
    const int64_t Start = ADestination.Position();
    TStreamUnzipper Unzipper(AZipStream);
    const bool Found = Unzipper.UnzipFile(AEntryName, ADestination);
    ADestination.SetPosition(Start);
    return Found;
}

// ---------------------------------------------------------------------------------------------
// Work streams
// ---------------------------------------------------------------------------------------------

std::unique_ptr<ByteStream> CreateTempStream(const TsBasicWorkbook* AWorkbook,
                                             const std::string& AFileNamePrefix) {
    // A stdio file is buffered already, so both file options get the same stream.
    if (AWorkbook &&
        (AWorkbook->Options.Contains(boFileStream) || AWorkbook->Options.Contains(boBufferStream)))
        return std::make_unique<TsTempFileStream>(
            AFileNamePrefix.empty() ? "kestrova" : AFileNamePrefix, std::string());
    return std::make_unique<MemoryStream>();
}

void DestroyTempStream(std::unique_ptr<ByteStream>& AStream) {
    AStream.reset();
}

// ---------------------------------------------------------------------------------------------
// Hash algorithms
// ---------------------------------------------------------------------------------------------

namespace {

struct THashName {
    std::string_view Name;
    std::string_view Uri;
};

constexpr std::array<THashName, 12> HashNames = {{
    {"", ""},
    {"EXCEL", ""},
    {"MD2", ""},
    {"MD4", ""},
    {"MD5", ""},
    {"RIPEMD-128", ""},
    {"RIPEMD-160", ""},
    {"SHA-1", "http://www.w3.org/2000/09/xmldsig#sha1"},
    {"SHA-256", "http://www.w3.org/2000/09/xmldsig#sha256"},
    {"SHA-384", ""},
    {"SHA-512", ""},
    {"WHIRLPOOL", ""},
}};

} // namespace

std::string HashAlgorithmToName(TsHashAlgorithm AAlgorithm, int32_t AForm) {
    const auto Index = static_cast<size_t>(AAlgorithm);
    if (AAlgorithm < 0 || Index >= HashNames.size())
        return {};
    if (AForm == 0)
        return std::string(HashNames[Index].Name);
    if (AForm == 1)
        return std::string(HashNames[Index].Uri);
    return {};
}

TsHashAlgorithm HashAlgorithmFromName(std::string_view AName) {
    AName = AName.substr(0, 255);
    for (size_t I = haMD2; I < HashNames.size(); ++I)
        if (AName == HashNames[I].Name)
            return static_cast<TsHashAlgorithm>(I);
    if (AName.find("sha1") != std::string_view::npos)
        return haSHA1;
    if (AName.find("sha256") != std::string_view::npos)
        return haSHA256;
    return haUnknown;
}
