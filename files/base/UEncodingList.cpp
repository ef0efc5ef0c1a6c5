// The text encodings of file boundaries: keys, display names, detection, byte-order marks,
// conversion.
#include "files/base/UEncodingList.h"

#include "files/base/UFileIoInternal.h"
#include "support/UTextList.h"
#include "platform/base/Error.h"
#include "platform/text/Charset.h"
#include "platform/text/TextBasics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>

// --- The list
// -------------------------------------------------------------------------------------

static constexpr std::array<TEncodingEntry, 28> Encodings = {{
    {"utf8", "UTF-8"},
    {"utf8bom", "UTF-8BOM"},
    {"ansi", "ANSI"},
    {"cp1250", "CP1250 (Central European)"},
    {"cp1251", "CP1251 (Cyrillic)"},
    {"cp1252", "CP1252 (Western European)"},
    {"cp1253", "CP1253 (Greek)"},
    {"cp1254", "CP1254 (Turkish )"},
    {"cp1255", "CP1255 (Hebrew)"},
    {"cp1256", "CP1256 (Arabic)"},
    {"cp1257", "CP1257 (Baltic)"},
    {"cp1258", "CP1258 (Vietnamese)"},
    {"cp437", "CP437 (United States)"},
    {"cp850", "CP850 (Western European)"},
    {"cp852", "CP852 (Central European)"},
    {"cp866", "CP866 (Cyrillic)"},
    {"cp874", "CP874 (Thai)"},
    {"cp932", "CP932 (Japanese)"},
    {"cp936", "CP936 (Chinese Simplified)"},
    {"cp949", "CP949 (Korean)"},
    {"cp950", "CP950 (Chinese Traditional)"},
    {"iso88591", "ISO-8859-1 (Western European)"},
    {"iso88592", "ISO-8859-2 (Central European)"},
    {"iso885915", "ISO-8859-15 (Latin 9)"},
    {"koi8", "KOI-8 (Cyrillic)"},
    {"macintosh", "Macintosh (Western European)"},
    {"ucs2le", "UCS-2LE (Unicode Little Endian)"},
    {"ucs2be", "UCS-2BE (Unicode Big Endian)"},
}};

static const TEncodingEntry* FindEntry(std::string_view Key) {
    for (const auto& Entry : Encodings)
        if (SameTextIgnoringCase(Entry.Key, Key))
            return &Entry;
    return nullptr;
}

std::span<const TEncodingEntry> EncodingList() {
    return Encodings;
}

std::string EncodingDisplayName(std::string_view Key) {
    const TEncodingEntry* Entry = FindEntry(Key);
    return Entry ? std::string(Entry->DisplayName) : std::string();
}

bool HasEncodingKey(std::string_view Key) {
    return FindEntry(Key) != nullptr;
}

void AddEncodingNames(std::vector<std::string>& Items) {
    Items.clear();
    for (const auto& Entry : Encodings)
        Items.emplace_back(Entry.DisplayName);
}

std::string NormalizeEncodingName(const std::string& Name) {
    std::string_view Base = Name;
    if (size_t Cut = Base.find(" ("); Cut != std::string_view::npos)
        Base = Base.substr(0, Cut);
    std::string Key;
    Key.reserve(Base.size());
    for (char C : Base)
        if (C != '-')
            Key.push_back(AsciiLowerChar(C));
    if (FindEntry(Key))
        return Key;
    // The names the web and the converter give a code page of the list ("windows-1252",
    // "IBM437") are that code page.
    for (const std::string_view Prefix : {"windows", "ibm"})
        if (Key.starts_with(Prefix) && Key.size() > Prefix.size())
            if (const TEncodingEntry* Entry = FindEntry("cp" + Key.substr(Prefix.size())))
                return std::string(Entry->Key);
    // A character set the converter knows only by its dashes ("UTF-16LE", "US-ASCII") keeps
    // them: without, it would be read as UTF-8.
    if (Key.size() == Base.size())
        return Key;
    // Asked of the converter once per name: readers normalise their name often.
    static std::mutex Lock;
    static std::map<std::string, std::string, std::less<>> Known;
    const std::lock_guard<std::mutex> Guard(Lock);
    if (const auto Found = Known.find(Base); Found != Known.end())
        return Found->second;
    std::string Written = AsciiLower(Base);
    if (IsKnownCharset(Key) || !IsKnownCharset(Written))
        Written = Key;
    if (Known.size() < 256)
        Known.emplace(std::string(Base), Written);
    return Written;
}

std::string EncodingNameToKey(const std::string& Name) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> Legacy = {{
        {"Unicode Big Endian", "ucs2be"},
        {"Unicode", "ucs2le"},
        {"UTF-8 + BOM", "utf8bom"},
        {"UTF-8", "utf8"},
        {"ANSI", "ansi"},
    }};
    std::string Mapped = Name;
    for (const auto& [Old, Key] : Legacy)
        if (Name == Old)
            Mapped = Key;
    std::string Key = NormalizeEncodingName(Mapped);
    if (const TEncodingEntry* Entry = FindEntry(Key))
        return std::string(Entry->DisplayName);
    return Key;
}

bool IsKnownEncodingName(const std::string& Name) {
    if (Name.empty() || IsAutoDetectEncoding(Name))
        return false;
    // Names are matched without the bytes around them: one with a control byte is none, nor one
    // with a character past ASCII (a no-break or zero-width space, a next-line mark), which the
    // character-set tables would pass over.
    if (std::any_of(Name.begin(), Name.end(), [](char Byte) {
            const auto Code = static_cast<unsigned char>(Byte);
            return Code < 0x20 || Code >= 0x7f;
        }))
        return false;
    const std::string Key = NormalizeEncodingName(EncodingNameToKey(Name));
    return HasEncodingKey(Key) || IsKnownCharset(Key);
}

bool IsAutoDetectEncoding(std::string_view Name) {
    return SameTextIgnoringCase(Name, "Auto Detect");
}

/// The key of the encoding a byte-order mark at the start of Bytes gives; empty without one.
static std::string_view MarkKey(const unsigned char* Bytes, int64_t Got) {
    if (Got >= 3 && Bytes[0] == 0xEF && Bytes[1] == 0xBB && Bytes[2] == 0xBF)
        return "utf8bom";
    // UTF-32's little-endian mark begins with UTF-16's: the longer mark is looked for first.
    if (Got >= 4 && Bytes[0] == 0xFF && Bytes[1] == 0xFE && Bytes[2] == 0 && Bytes[3] == 0)
        return "UTF-32LE";
    if (Got >= 4 && Bytes[0] == 0 && Bytes[1] == 0 && Bytes[2] == 0xFE && Bytes[3] == 0xFF)
        return "UTF-32BE";
    if (Got >= 2 && Bytes[0] == 0xFF && Bytes[1] == 0xFE)
        return "ucs2le";
    if (Got >= 2 && Bytes[0] == 0xFE && Bytes[1] == 0xFF)
        return "ucs2be";
    return {};
}

/// Up to 8 bytes of the start of the file; how many there are.
static int64_t ReadEncodingHead(const std::string& FileName, char (&Head)[8]) {
    files_internal::TReadFile File;
    File.Open(FileName);
    return File.ReadAt(Head, std::min<int64_t>(File.Size(), sizeof Head), 0);
}

/// The name of the encoding of a mark's key: UTF-32 has no entry of the list, only its charset.
static std::string MarkedEncodingName(std::string_view Key) {
    const std::string Name = EncodingDisplayName(Key);
    return Name.empty() ? std::string(Key) : Name;
}

std::string ByteOrderMarkEncoding(const std::string& FileName) {
    char Head[8] = {};
    const int64_t Got = ReadEncodingHead(FileName, Head);
    const std::string_view Key = MarkKey(reinterpret_cast<const unsigned char*>(Head), Got);
    return Key.empty() ? std::string() : MarkedEncodingName(Key);
}

std::string DetectFileEncoding(const std::string& FileName) {
    char Head[8] = {};
    const int64_t Got = ReadEncodingHead(FileName, Head);
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Head);
    std::string_view Key = MarkKey(Bytes, Got);
    if (Key.empty()) {
        if (Got < 2)
            return std::string();
        // Without a mark, ASCII text in UCS-2 shows a zero byte in every unit.
        Key = "utf8";
        bool IsLowZero = true, IsHighZero = true;
        for (int64_t At = 0; At + 1 < Got; At += 2) {
            IsLowZero = IsLowZero && Bytes[At] == 0 && Bytes[At + 1] != 0;
            IsHighZero = IsHighZero && Bytes[At] != 0 && Bytes[At + 1] == 0;
        }
        if (IsHighZero)
            Key = "ucs2le";
        else if (IsLowZero)
            Key = "ucs2be";
    }
    return MarkedEncodingName(Key);
}

TTextCodec GetTextEncoding(const std::string& Name) {
    std::string Key = NormalizeEncodingName(Name);
    if (Key == "ucs2be")
        return TTextCodec::tcUtf16BE;
    if (Key == "ucs2le")
        return TTextCodec::tcUtf16LE;
    if (Key == "ansi")
        return TTextCodec::tcAnsi;
    return TTextCodec::tcUtf8;
}

std::string_view ByteOrderMark(const std::string& Name) {
    std::string Key = NormalizeEncodingName(Name);
    if (Key == "utf8bom")
        return "\xEF\xBB\xBF";
    if (Key == "ucs2le")
        return "\xFF\xFE";
    if (Key == "ucs2be")
        return "\xFE\xFF";
    return {};
}

// --- Character sets
// -------------------------------------------------------------------------------

static const char* const DefaultAnsiCodePage = "CP1252";

/// The ANSI character set, and the one the environment named when it is unknown.
struct TAnsiSetting {
    std::string Charset = DefaultAnsiCodePage;
    std::string Refused;
};

static TAnsiSetting& AnsiSetting() {
    static TAnsiSetting Setting = [] {
        TAnsiSetting Made;
        const char* FromEnvironment = std::getenv("KESTROVA_ANSI_CODEPAGE");
        if (FromEnvironment && IsKnownCharset(FromEnvironment))
            Made.Charset = FromEnvironment;
        else if (FromEnvironment && *FromEnvironment)
            Made.Refused = FromEnvironment;
        return Made;
    }();
    return Setting;
}

std::string AnsiCodePage() {
    return AnsiSetting().Charset;
}

std::string RefusedAnsiCodePage() {
    return AnsiSetting().Refused;
}

std::string SetAnsiCodePage(const std::string& Charset) {
    if (Charset.empty()) {
        AnsiSetting() = TAnsiSetting();
        return {};
    }
    if (!IsKnownCharset(Charset))
        return "Unknown ANSI code page: " + Charset;
    AnsiSetting() = TAnsiSetting{Charset, {}};
    return {};
}

std::string EncodingCharset(const std::string& Name) {
    std::string Key = NormalizeEncodingName(Name);
    if (Key == "utf8" || Key == "utf8bom")
        return "UTF-8";
    if (Key == "ansi")
        return AnsiCodePage();
    if (Key == "ucs2le")
        return "UTF-16LE";
    if (Key == "ucs2be")
        return "UTF-16BE";
    if (Key == "koi8")
        return "KOI8-R";
    if (Key == "macintosh")
        return "MACINTOSH";
    if (Key == "iso88591")
        return "ISO-8859-1";
    if (Key == "iso88592")
        return "ISO-8859-2";
    if (Key == "iso885915")
        return "ISO-8859-15";
    if (Key.starts_with("cp") && HasEncodingKey(Key)) {
        std::string Charset = Key;
        Charset[0] = 'C';
        Charset[1] = 'P';
        return Charset;
    }
    // A name outside the list is tried as it stands ("gb18030", "big5"); the rest reads as UTF-8.
    if (!HasEncodingKey(Key) && IsKnownCharset(Key))
        return Key;
    return "UTF-8";
}

std::string CharsetLabel(const std::string& Encoding, TCharsetLabelFor For) {
    const bool ForXml = For == TCharsetLabelFor::Xml;
    // Compared without case, dashes and underscores: "utf16le", "CP1250", "ISO-8859-2" alike.
    std::string Key;
    for (const char C : EncodingCharset(Encoding))
        if (C != '-' && C != '_')
            Key.push_back(AsciiLowerChar(C));
    if (Key.size() == 6 && Key.starts_with("cp125"))
        return "windows-" + Key.substr(2);
    static constexpr std::array<std::array<std::string_view, 3>, 22> Labels = {{
        // key, HTML, XML
        {"utf8", "UTF-8", "UTF-8"},
        {"utf16", "UTF-16", "UTF-16"},
        {"utf16le", "UTF-16LE", "UTF-16LE"},
        {"utf16be", "UTF-16BE", "UTF-16BE"},
        {"utf32", "UTF-32", "UTF-32"},
        {"utf32le", "UTF-32LE", "UTF-32LE"},
        {"utf32be", "UTF-32BE", "UTF-32BE"},
        {"cp437", "IBM437", "IBM437"},
        {"cp850", "IBM850", "IBM850"},
        {"cp852", "IBM852", "IBM852"},
        {"cp866", "IBM866", "IBM866"},
        {"cp874", "windows-874", "CP874"},
        {"cp932", "Shift_JIS", "CP932"},
        {"cp936", "GBK", "CP936"},
        {"cp949", "EUC-KR", "CP949"},
        {"cp950", "Big5", "CP950"},
        {"iso88591", "ISO-8859-1", "ISO-8859-1"},
        {"iso88592", "ISO-8859-2", "ISO-8859-2"},
        {"iso885915", "ISO-8859-15", "ISO-8859-15"},
        {"koi8r", "KOI8-R", "KOI8-R"},
        {"macintosh", "macintosh", "macintosh"},
        {"gb18030", "GB18030", "GB18030"},
    }};
    for (const auto& [Of, Html, Xml] : Labels)
        if (Key == Of)
            return std::string(ForXml ? Xml : Html);
    // The converter's own spelling ("EUCKR", "ISO88595") is no name browsers or Python's codecs
    // know: a set of a registered name is declared by it.
    for (const std::string_view Name : RegisteredCharsetNames()) {
        std::string Registered;
        for (const char C : Name)
            if (C != '-' && C != '_')
                Registered.push_back(AsciiLowerChar(C));
        if (Key == Registered)
            return std::string(Name);
    }
    return AsciiUpper(EncodingCharset(Encoding));
}

std::span<const std::string_view> RegisteredCharsetNames() {
    static constexpr std::array<std::string_view, 23> Names = {
        "US-ASCII",    "ISO-8859-3",    "ISO-8859-4",  "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",
        "ISO-8859-8",  "ISO-8859-9",    "ISO-8859-10", "ISO-8859-13", "ISO-8859-14", "ISO-8859-16",
        "ISO-2022-JP", "ISO-2022-JP-2", "EUC-JP",      "EUC-KR",      "GB2312",      "Big5",
        "Big5-HKSCS",  "Shift_JIS",     "KOI8-U",      "TIS-620",     "GBK",
    };
    return Names;
}

// --- UTF-8 and UTF-16
// -----------------------------------------------------------------------------

static constexpr std::string_view ReplacementChar = "\xEF\xBF\xBD";

namespace {
/// Adds the decoder's faults to its list; Base rebases byte indexes of the piece being decoded.
struct TFaultRecorder {
    std::vector<TDecodeFault>* List;
    int64_t Base;
    void Add(size_t TextOffset, size_t ByteIndex, bool IsZeroByte) const {
        List->push_back({TextOffset, Base + static_cast<int64_t>(ByteIndex), IsZeroByte});
    }
};
/// Whether any of the 8 bytes is zero or has its high bit set (a false alarm only next to one).
/// The high bit of each byte of Word that is zero or above 0x7F, exact up to the first such byte
/// (a borrow may mark the bytes after it).
inline uint64_t ZeroOrHighBytes(uint64_t Word) {
    return (Word | (Word - 0x0101010101010101ULL)) & 0x8080808080808080ULL;
}

inline bool HasZeroOrHighByte(uint64_t Word) {
    return ZeroOrHighBytes(Word) != 0;
}
} // namespace

/// Length of the valid UTF-8 sequence at P (at most Size bytes), 0 when the bytes there are
/// invalid, and -1 when they are a valid but incomplete start of a sequence.
static int Utf8SequenceLength(const unsigned char* P, size_t Size,
                              size_t* InvalidLength = nullptr) {
    const TUtf8Sequence Sequence =
        ReadUtf8Sequence(std::string_view(reinterpret_cast<const char*>(P), Size), 0);
    if (Sequence.IsCut)
        return -1;
    if (Sequence.Length == 0 && InvalidLength)
        *InvalidLength = Sequence.InvalidLength;
    return static_cast<int>(Sequence.Length);
}

/// Appends valid UTF-8 unchanged and U+FFFD per invalid part; returns the bytes consumed (less than
/// Size only when not final and the text ends inside a character).
static size_t DecodeUtf8(const char* Data, size_t Size, bool IsFinal, std::string& Out,
                         const TFaultRecorder* Faults = nullptr) {
    const auto* P = reinterpret_cast<const unsigned char*>(Data);
    size_t Index = 0, RunStart = 0;
    while (Index < Size) {
        // Text is mostly ASCII without zero bytes: skip it eight bytes at a time.
        while (Index + 8 <= Size) {
            uint64_t Word;
            std::memcpy(&Word, P + Index, 8);
            if (HasZeroOrHighByte(Word)) {
                // Straight to the first byte that stopped the word (the low byte comes first).
                if constexpr (std::endian::native == std::endian::little)
                    Index += static_cast<size_t>(std::countr_zero(ZeroOrHighBytes(Word))) / 8;
                break;
            }
            Index += 8;
        }
        if (Index >= Size)
            break;
        if (P[Index] < 0x80) {
            if (P[Index] == 0 && Faults) [[unlikely]]
                Faults->Add(Out.size() + (Index - RunStart), Index, true);
            ++Index;
            continue;
        }
        // Latin letters are two bytes: checked here before the general rule.
        if (P[Index] >= 0xC2 && P[Index] <= 0xDF && Index + 1 < Size &&
            (P[Index + 1] & 0xC0) == 0x80) {
            Index += 2;
            continue;
        }
        size_t InvalidLength = 0;
        int Length = Utf8SequenceLength(P + Index, Size - Index, &InvalidLength);
        if (Length > 0) {
            Index += static_cast<size_t>(Length);
            continue;
        }
        Out.append(Data + RunStart, Index - RunStart);
        if (Length < 0) {
            if (!IsFinal)
                return Index;
            if (Faults)
                Faults->Add(Out.size(), Index, false);
            Out.append(ReplacementChar);
            return Size;
        }
        if (Faults)
            Faults->Add(Out.size(), Index, false);
        Out.append(ReplacementChar);
        Index += InvalidLength;
        RunStart = Index;
    }
    Out.append(Data + RunStart, Size - RunStart);
    return Size;
}

static inline char* PutCodePoint(char* Out, uint32_t Code) {
    if (Code < 0x80) {
        *Out++ = static_cast<char>(Code);
    } else if (Code < 0x800) {
        *Out++ = static_cast<char>(0xC0 | (Code >> 6));
        *Out++ = static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        *Out++ = static_cast<char>(0xE0 | (Code >> 12));
        *Out++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        *Out++ = static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        *Out++ = static_cast<char>(0xF0 | (Code >> 18));
        *Out++ = static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        *Out++ = static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        *Out++ = static_cast<char>(0x80 | (Code & 0x3F));
    }
    return Out;
}

static inline uint16_t ReadUnit(const unsigned char* P, bool BigEndian) {
    return BigEndian ? static_cast<uint16_t>((P[0] << 8) | P[1])
                     : static_cast<uint16_t>((P[1] << 8) | P[0]);
}

/// UTF-16 to UTF-8; unpaired surrogates and a final odd byte become U+FFFD.
static size_t DecodeUtf16(const char* Data, size_t Size, bool BigEndian, bool IsFinal,
                          std::string& Out, const TFaultRecorder* Faults = nullptr) {
    const auto* P = reinterpret_cast<const unsigned char*>(Data);
    size_t OldSize = Out.size();
    // Each 2-byte unit gives at most 3 bytes; a pair of units at most 4.
    Out.resize(OldSize + (Size / 2) * 3 + 3);
    char* Write = Out.data() + OldSize;
    size_t Index = 0;
    size_t Consumed = Size;
    while (Index + 2 <= Size) {
        uint16_t Unit = ReadUnit(P + Index, BigEndian);
        if (Unit < 0x80) {
            if (Unit == 0 && Faults) [[unlikely]]
                Faults->Add(static_cast<size_t>(Write - Out.data()), Index, true);
            *Write++ = static_cast<char>(Unit);
            Index += 2;
            continue;
        }
        if (Unit < 0xD800 || Unit > 0xDFFF) {
            Write = PutCodePoint(Write, Unit);
            Index += 2;
            continue;
        }
        if (Unit <= 0xDBFF) {
            if (Index + 4 > Size) {
                if (!IsFinal) {
                    Consumed = Index;
                    break;
                }
                if (Faults)
                    Faults->Add(static_cast<size_t>(Write - Out.data()), Index, false);
                Write = PutCodePoint(Write, 0xFFFD);
                Index += 2;
                continue;
            }
            uint16_t Next = ReadUnit(P + Index + 2, BigEndian);
            if (Next >= 0xDC00 && Next <= 0xDFFF) {
                uint32_t Code =
                    0x10000 + ((static_cast<uint32_t>(Unit) - 0xD800) << 10) + (Next - 0xDC00);
                Write = PutCodePoint(Write, Code);
                Index += 4;
                continue;
            }
        }
        if (Faults)
            Faults->Add(static_cast<size_t>(Write - Out.data()), Index, false);
        Write = PutCodePoint(Write, 0xFFFD);
        Index += 2;
    }
    if (Consumed == Size && Index < Size) {
        if (IsFinal && Faults)
            Faults->Add(static_cast<size_t>(Write - Out.data()), Index, false);
        if (IsFinal)
            Write = PutCodePoint(Write, 0xFFFD);
        else
            Consumed = Index;
    }
    Out.resize(static_cast<size_t>(Write - Out.data()));
    return Consumed;
}

// --- The decoder
// ----------------------------------------------------------------------------------

/// UTF-8 text of each byte of a stateless single-byte code page, taken from iconv itself.
struct TCodePageTable {
    std::array<std::array<char, 4>, 256> Text{};
    std::array<uint8_t, 256> Length{};
    /// Bytes the code page does not define (decoded as U+FFFD) and the zero byte.
    std::array<bool, 256> IsFault{};
    /// Whether bytes 00-7F stand for themselves (the ASCII fast path applies).
    bool IsAsciiCompatible = true;
};

/// The table of a code page, or null when iconv reads some byte as the start of a longer character.
static std::unique_ptr<TCodePageTable> BuildByteTable(const std::string& Charset) {
    iconv_t Cd = iconv_open("UTF-8", Charset.c_str());
    if (Cd == reinterpret_cast<iconv_t>(-1))
        return nullptr;
    auto Table = std::make_unique<TCodePageTable>();
    bool IsSingleByte = true;
    for (int Byte = 0; Byte < 256 && IsSingleByte; ++Byte) {
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char In = static_cast<char>(Byte);
        char* InPointer = &In;
        size_t InLeft = 1;
        char Out[16];
        char* OutPointer = Out;
        size_t OutLeft = sizeof Out;
        size_t Result = iconv(Cd, &InPointer, &InLeft, &OutPointer, &OutLeft);
        if (Result == static_cast<size_t>(-1) && errno == EINVAL) {
            IsSingleByte = false;
            break;
        }
        if (Result != static_cast<size_t>(-1))
            iconv(Cd, nullptr, nullptr, &OutPointer, &OutLeft);
        size_t Length = static_cast<size_t>(OutPointer - Out);
        if (Result == static_cast<size_t>(-1) || Length == 0 || Length > 4) {
            std::memcpy(Table->Text[Byte].data(), "\xEF\xBF\xBD", 3);
            Table->Length[Byte] = 3;
            Table->IsFault[Byte] = true;
        } else {
            std::memcpy(Table->Text[Byte].data(), Out, Length);
            Table->Length[Byte] = static_cast<uint8_t>(Length);
        }
        if (Byte < 0x80 &&
            (Table->Length[Byte] != 1 || Table->Text[Byte][0] != static_cast<char>(Byte)))
            Table->IsAsciiCompatible = false;
    }
    iconv_close(Cd);
    Table->IsFault[0] = true;
    return IsSingleByte ? std::move(Table) : nullptr;
}

/// Tables are built once per code page and kept for the life of the process.
static const TCodePageTable* ByteTableOf(const std::string& Charset) {
    // These sets compose base letters with following combining marks, so a byte alone is not a
    // character: they go through iconv.
    if (Charset == "CP1255" || Charset == "CP1258")
        return nullptr;
    static std::mutex Lock;
    static std::map<std::string, std::unique_ptr<TCodePageTable>> Tables;
    std::lock_guard Guard(Lock);
    auto Found = Tables.find(Charset);
    if (Found == Tables.end())
        Found = Tables.emplace(Charset, BuildByteTable(Charset)).first;
    return Found->second.get();
}

static void DecodeByTable(const TCodePageTable& Table, const char* Data, size_t Size,
                          std::string& Out, const TFaultRecorder* Faults = nullptr) {
    const auto* P = reinterpret_cast<const unsigned char*>(Data);
    size_t OldSize = Out.size();
    Out.resize(OldSize + Size * 3);
    char* Write = Out.data() + OldSize;
    size_t Index = 0;
    while (Index < Size) {
        if (Table.IsAsciiCompatible) {
            while (Index + 8 <= Size) {
                uint64_t Word;
                std::memcpy(&Word, P + Index, 8);
                if (HasZeroOrHighByte(Word))
                    break;
                std::memcpy(Write, P + Index, 8);
                Write += 8;
                Index += 8;
            }
            if (Index >= Size)
                break;
        }
        unsigned char Byte = P[Index++];
        if (Table.IsFault[Byte] && Faults) [[unlikely]]
            Faults->Add(static_cast<size_t>(Write - Out.data()), Index - 1, Byte == 0);
        std::memcpy(Write, Table.Text[Byte].data(), 4);
        Write += Table.Length[Byte];
    }
    Out.resize(static_cast<size_t>(Write - Out.data()));
}

struct TTextDecoder::TIconv {
    iconv_t Cd = reinterpret_cast<iconv_t>(-1);
    /// What the character set makes of the ASCII bytes it reads as other characters (Shift_JIS:
    /// 5C the yen sign, 7E the overline), each with its ASCII character: the writer writes a
    /// backslash and a tilde as those bytes, so they are read back as them.
    std::vector<std::pair<std::string, char>> AsciiLookAlikes;
    /// The bytes of the set's code unit: a byte it does not define is passed over with its unit,
    /// so that the characters after it are read from their own first byte.
    size_t UnitBytes = 1;
    ~TIconv() {
        if (Cd != reinterpret_cast<iconv_t>(-1))
            iconv_close(Cd);
    }
};

TTextDecoder::TTextDecoder(const std::string& EncodingName) {
    Codec_ = GetTextEncoding(EncodingName);
    Charset_ = EncodingCharset(EncodingName);
    if (Charset_ == "UTF-8")
        Kind_ = TKind::Utf8;
    else if (Charset_ == "UTF-16LE")
        Kind_ = TKind::Utf16LE;
    else if (Charset_ == "UTF-16BE")
        Kind_ = TKind::Utf16BE;
    else if ((Table_ = ByteTableOf(Charset_)))
        Kind_ = TKind::ByteTable;
    else
        Kind_ = TKind::Iconv;
}

TTextDecoder::~TTextDecoder() = default;

void TTextDecoder::Reset() {
    Pending_.clear();
    if (Iconv_)
        iconv(Iconv_->Cd, nullptr, nullptr, nullptr, nullptr);
}

size_t TTextDecoder::DecodeChunk(const char* Data, size_t Size, bool IsFinal, std::string& Out,
                                 int64_t FaultBase) {
    const TFaultRecorder Recorder{Faults_, FaultBase};
    const TFaultRecorder* Faults = Faults_ ? &Recorder : nullptr;
    switch (Kind_) {
    case TKind::Utf8:
        return DecodeUtf8(Data, Size, IsFinal, Out, Faults);
    case TKind::Utf16LE:
        return DecodeUtf16(Data, Size, /*BigEndian=*/false, IsFinal, Out, Faults);
    case TKind::Utf16BE:
        return DecodeUtf16(Data, Size, /*BigEndian=*/true, IsFinal, Out, Faults);
    case TKind::ByteTable:
        DecodeByTable(*Table_, Data, Size, Out, Faults);
        return Size;
    case TKind::Iconv:
        return DecodeIconv(Data, Size, IsFinal, Out, FaultBase);
    }
    return Size;
}

size_t TTextDecoder::DecodeIconv(const char* Data, size_t Size, bool IsFinal, std::string& Out,
                                 int64_t FaultBase) {
    const TFaultRecorder Recorder{Faults_, FaultBase};
    const TFaultRecorder* Faults = Faults_ ? &Recorder : nullptr;
    if (!Iconv_) {
        Iconv_ = std::make_unique<TIconv>();
        Iconv_->Cd = iconv_open("UTF-8", Charset_.c_str());
        if (Iconv_->Cd == reinterpret_cast<iconv_t>(-1)) {
            // The character set vanished since it was checked: read the bytes as UTF-8.
            Iconv_.reset();
            Kind_ = TKind::Utf8;
            return DecodeUtf8(Data, Size, IsFinal, Out, Faults);
        }
        std::string Plain;
        for (const char C : Charset_)
            if (C != '-' && C != '_')
                Plain += static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
        if (Plain.starts_with("UTF16") || Plain.starts_with("UCS2"))
            Iconv_->UnitBytes = 2;
        else if (Plain.starts_with("UTF32") || Plain.starts_with("UCS4"))
            Iconv_->UnitBytes = 4;
        Iconv_->AsciiLookAlikes = ::AsciiLookAlikes(Charset_);
    }
    const size_t FirstFault = Faults_ ? Faults_->size() : 0;
    const size_t OutStart = Out.size();
    char* In = const_cast<char*>(Data);
    size_t InLeft = Size;
    // Converted through a small buffer: making room in Out for the worst case zero-filled four
    // times the piece's bytes on every call (a 4 MiB block: 16 MiB written for nothing).
    char Buffer[16384];
    Out.reserve(Out.size() + Size);
    while (InLeft > 0) {
        char* Write = Buffer;
        size_t WriteLeft = sizeof Buffer;
        size_t Result = iconv(Iconv_->Cd, &In, &InLeft, &Write, &WriteLeft);
        int Error = errno;
        Out.append(Buffer, static_cast<size_t>(Write - Buffer));
        if (Result != static_cast<size_t>(-1))
            continue;
        if (Error == E2BIG)
            continue;
        if (Error == EINVAL) {
            if (!IsFinal) {
                RecordIconvZeroBytes(Data, Size - InLeft, Out, OutStart, FirstFault, Faults);
                RestoreAsciiLookAlikes(Out, OutStart, FirstFault);
                return Size - InLeft;
            }
            if (Faults)
                Faults->Add(Out.size(), Size - InLeft, false);
            Out.append(ReplacementChar);
            InLeft = 0;
            break;
        }
        // EILSEQ: a byte the character set does not define. A character the converter still holds
        // (a base letter awaiting combining marks) comes first.
        Flush(Out);
        if (Faults)
            Faults->Add(Out.size(), Size - InLeft, false);
        Out.append(ReplacementChar);
        const size_t Skip = std::min(Iconv_->UnitBytes, InLeft);
        In += Skip;
        InLeft -= Skip;
    }
    RecordIconvZeroBytes(Data, Size, Out, OutStart, FirstFault, Faults);
    RestoreAsciiLookAlikes(Out, OutStart, FirstFault);
    return Size;
}

void TTextDecoder::RestoreAsciiLookAlikes(std::string& Out, size_t OutStart, size_t FirstFault) {
    if (!Iconv_ || Iconv_->AsciiLookAlikes.empty())
        return;
    const size_t Size = Out.size();
    size_t Write = OutStart;
    size_t Fault = FirstFault;
    const auto MoveFaultsUpTo = [&](size_t Read) {
        // A fault's place moves with the text before it.
        for (; Faults_ && Fault < Faults_->size() && (*Faults_)[Fault].TextOffset <= Read; ++Fault)
            (*Faults_)[Fault].TextOffset -= Read - Write;
    };
    for (size_t Read = OutStart; Read < Size;) {
        MoveFaultsUpTo(Read);
        bool Restored = false;
        for (const auto& [LookAlike, Ascii] : Iconv_->AsciiLookAlikes)
            if (Out.compare(Read, LookAlike.size(), LookAlike) == 0) {
                Out[Write++] = Ascii;
                Read += LookAlike.size();
                Restored = true;
                break;
            }
        if (!Restored)
            Out[Write++] = Out[Read++];
    }
    MoveFaultsUpTo(Size);
    Out.resize(Write);
}

void TTextDecoder::RecordIconvZeroBytes(const char* Data, size_t Size, const std::string& Out,
                                        size_t OutStart, size_t FirstFault, const void* Recorder) {
    const auto* Faults = static_cast<const TFaultRecorder*>(Recorder);
    if (!Faults || !std::memchr(Data, 0, Size))
        return;
    // A zero byte is a character of its own in every set read through iconv and the only one that
    // gives a zero: the n-th zero of the bytes is the n-th zero of the text.
    std::vector<TDecodeFault> Zeros;
    size_t ByteAt = 0, TextAt = OutStart;
    for (;;) {
        const void* Byte = std::memchr(Data + ByteAt, 0, Size - ByteAt);
        const void* Text = TextAt < Out.size()
                               ? std::memchr(Out.data() + TextAt, 0, Out.size() - TextAt)
                               : nullptr;
        if (!Byte || !Text)
            break;
        ByteAt = static_cast<size_t>(static_cast<const char*>(Byte) - Data);
        TextAt = static_cast<size_t>(static_cast<const char*>(Text) - Out.data());
        Zeros.push_back({TextAt, Faults->Base + static_cast<int64_t>(ByteAt), true});
        ++ByteAt;
        ++TextAt;
    }
    // Keep the list in text order with the invalid bytes recorded during the conversion.
    Faults_->insert(Faults_->end(), Zeros.begin(), Zeros.end());
    std::stable_sort(
        Faults_->begin() + static_cast<std::ptrdiff_t>(FirstFault), Faults_->end(),
        [](const TDecodeFault& A, const TDecodeFault& B) { return A.TextOffset < B.TextOffset; });
}

void TTextDecoder::Flush(std::string& Out) {
    if (!Iconv_)
        return;
    // Stateful sets (CP1258 combining marks) hold back their last character until flushed.
    char Tail[64];
    char* Write = Tail;
    size_t WriteLeft = sizeof Tail;
    iconv(Iconv_->Cd, nullptr, nullptr, &Write, &WriteLeft);
    Out.append(Tail, static_cast<size_t>(Write - Tail));
    iconv(Iconv_->Cd, nullptr, nullptr, nullptr, nullptr);
}

void TTextDecoder::Decode(std::string_view Bytes, bool IsFinal, std::string& Out) {
    const char* Data = Bytes.data();
    size_t Size = Bytes.size();
    if (!Pending_.empty()) {
        // Complete the kept character with the first bytes of this piece.
        size_t Take = std::min<size_t>(Size, 16);
        std::string Joined = Pending_;
        Joined.append(Data, Take);
        bool JoinedFinal = IsFinal && Take == Size;
        const int64_t JoinedBase = -static_cast<int64_t>(Pending_.size());
        size_t Used = DecodeChunk(Joined.data(), Joined.size(), JoinedFinal, Out, JoinedBase);
        if (Used < Pending_.size()) {
            if (Take == Size) {
                Pending_ = Joined.substr(Used);
                return;
            }
            // Cannot happen for the supported sets (a character is at most 4 bytes); decode it all.
            Joined = Joined.substr(Used);
            Joined.append(Data + Take, Size - Take);
            Pending_.clear();
            size_t AllUsed = DecodeChunk(Joined.data(), Joined.size(), IsFinal, Out,
                                         JoinedBase + static_cast<int64_t>(Used));
            Pending_ = Joined.substr(AllUsed);
            if (IsFinal)
                Flush(Out);
            return;
        }
        size_t Skip = Used - Pending_.size();
        Pending_.clear();
        Data += Skip;
        Size -= Skip;
    }
    size_t Used = DecodeChunk(Data, Size, IsFinal, Out, Data - Bytes.data());
    Pending_.assign(Data + Used, Size - Used);
    if (IsFinal) {
        Pending_.clear();
        Flush(Out);
    }
}

// --- Whole-text conversion
// ------------------------------------------------------------------------

std::string DecodeToUtf8(std::string_view Bytes, const std::string& EncodingName) {
    TTextDecoder Decoder(EncodingName);
    std::string Out;
    Out.reserve(Bytes.size());
    Decoder.Decode(Bytes, /*IsFinal=*/true, Out);
    return Out;
}

std::string EncodeFromUtf8(std::string_view Text, const std::string& EncodingName) {
    const std::string Charset = EncodingCharset(EncodingName);
    if (Charset == "UTF-8")
        return std::string(Text);
    return FromUtf8(Text, Charset, CharsetErrorMode::Replace);
}

std::string EncodingWriteProblem(const std::string& Name) {
    if (Name.empty() || IsAutoDetectEncoding(Name))
        return {};
    const std::string Key = NormalizeEncodingName(EncodingNameToKey(Name));
    if (Key == "ansi" && !RefusedAnsiCodePage().empty())
        return "KESTROVA_ANSI_CODEPAGE names the character set \"" + RefusedAnsiCodePage() +
               "\" for the encoding \"" + Name + "\", and it is not a known character set";
    if (!HasEncodingKey(Key) && !IsKnownCharset(Key))
        return "the encoding \"" + Name + "\" is not a known character set";
    const std::string Charset = EncodingCharset(Name);
    if (Charset != "UTF-8" && !IsKnownCharset(Charset))
        return "the character set \"" + Charset + "\" of the encoding \"" + Name +
               "\" is not known here";
    return {};
}

// --- The encoder
// ----------------------------------------------------------------------------------

/// Tries each character once: converted alone into the encoding and back, it must come back as
/// itself.
struct TTextEncoder::TCharacterCheck {
    enum : uint8_t { Unknown, Held, NotHeld };

    explicit TCharacterCheck(const std::string& Charset)
        : To(iconv_open(Charset.c_str(), "UTF-8")), Back(iconv_open("UTF-8", Charset.c_str())) {
        for (uint32_t Code = 0; Code < 0x80; ++Code) {
            const char Char = static_cast<char>(Code);
            AsciiHeld[Code] = Try(Code, std::string_view(&Char, 1));
            AllAsciiHeld = AllAsciiHeld && AsciiHeld[Code];
        }
    }
    ~TCharacterCheck() {
        for (iconv_t Cd : {To, Back})
            if (Cd != reinterpret_cast<iconv_t>(-1))
                iconv_close(Cd);
    }
    TCharacterCheck(const TCharacterCheck&) = delete;
    TCharacterCheck& operator=(const TCharacterCheck&) = delete;

    /// Whether the character Code, whose UTF-8 bytes are Char, is held.
    bool Holds(uint32_t Code, std::string_view Char) {
        if (Code < 0x10000) {
            uint8_t& State = Bmp[Code];
            if (State == Unknown)
                State = Try(Code, Char) ? Held : NotHeld;
            return State == Held;
        }
        const auto [Found, IsNew] = Beyond.try_emplace(Code, false);
        if (IsNew)
            Found->second = Try(Code, Char);
        return Found->second;
    }

    /// The whole of In through the descriptor, state flushed; false when it refuses any of it.
    static bool Convert(iconv_t Cd, std::string_view In, std::string& Out) {
        iconv(Cd, nullptr, nullptr, nullptr, nullptr);
        char Buffer[64];
        char* InPointer = const_cast<char*>(In.data());
        size_t InLeft = In.size();
        char* OutPointer = Buffer;
        size_t OutLeft = sizeof Buffer;
        // A count above zero tells of a conversion the converter itself calls irreversible.
        if (iconv(Cd, &InPointer, &InLeft, &OutPointer, &OutLeft) != 0 || InLeft != 0)
            return false;
        if (iconv(Cd, nullptr, nullptr, &OutPointer, &OutLeft) == static_cast<size_t>(-1))
            return false;
        Out.assign(Buffer, static_cast<size_t>(OutPointer - Buffer));
        return true;
    }

    bool Try(uint32_t Code, std::string_view Char) {
        if (To == reinterpret_cast<iconv_t>(-1) || Back == reinterpret_cast<iconv_t>(-1))
            return false;
        std::string Bytes;
        if (!Convert(To, Char, Bytes) || Bytes.empty())
            return false;
        // An ASCII byte is that ASCII character to whoever reads the file (a JSON or CSV reader
        // sees a backslash or a tilde in it), whatever the character set's own table says; the
        // decoder reads it so too.
        const bool IsAsciiByte = Bytes.size() == 1 && static_cast<unsigned char>(Bytes[0]) < 0x80;
        if (IsAsciiByte)
            return Code < 0x80 && Bytes[0] == static_cast<char>(Code);
        std::string Again;
        return Convert(Back, Bytes, Again) && Again == Char;
    }

    iconv_t To;
    iconv_t Back;
    std::array<bool, 0x80> AsciiHeld{};
    bool AllAsciiHeld = true;
    std::vector<uint8_t> Bmp = std::vector<uint8_t>(0x10000, Unknown);
    std::map<uint32_t, bool> Beyond;
};

TTextEncoder::TTextEncoder(const std::string& EncodingName) {
    if (const std::string Problem = EncodingWriteProblem(EncodingName); !Problem.empty())
        throw EKestrova(Problem);
    Charset_ = EncodingCharset(EncodingName);
    if (Charset_ != "UTF-8") {
        Converter_ =
            std::make_unique<CharsetConverter>("UTF-8", Charset_, CharsetErrorMode::Replace);
        Check_ = std::make_unique<TCharacterCheck>(Charset_);
        // What the converter puts before the text of every call ("UTF-16" and "UTF-32" a
        // byte-order mark): the file holds it once, at its start.
        const std::string One = Converter_->Convert("a");
        const std::string Two = Converter_->Convert("aa");
        if (Two.size() > One.size() && Two.size() - One.size() < One.size())
            Prefix_ = One.substr(0, One.size() - (Two.size() - One.size()));
    }
}

TTextEncoder::~TTextEncoder() = default;

void TTextEncoder::Advance(std::string_view Text) {
    size_t LineStart = 0;
    if (const size_t Last = Text.rfind('\n'); Last != std::string_view::npos) {
        LinesBefore_ += std::count(Text.begin(), Text.end(), '\n');
        ColumnBefore_ = 0;
        LineStart = Last + 1;
    }
    // Characters are counted by their first bytes.
    for (size_t At = LineStart; At < Text.size(); ++At)
        if ((static_cast<unsigned char>(Text[At]) & 0xC0) != 0x80)
            ++ColumnBefore_;
}

/// The code point of the valid UTF-8 sequence of Length bytes at P.
static uint32_t CodePointAt(const unsigned char* P, int Length) {
    if (Length == 1)
        return P[0];
    uint32_t Code = P[0] & (0x7F >> Length);
    for (int Index = 1; Index < Length; ++Index)
        Code = (Code << 6) | (P[Index] & 0x3F);
    return Code;
}

std::pair<int, bool> TTextEncoder::CharacterAt(std::string_view Text, size_t At) {
    const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
    if (P[At] < 0x80)
        return {1, Check_->AsciiHeld[P[At]]};
    const int Length = Utf8SequenceLength(P + At, Text.size() - At);
    if (Length <= 0)
        return {1, false};
    return {Length, Check_->Holds(CodePointAt(P + At, Length),
                                  Text.substr(At, static_cast<size_t>(Length)))};
}

/// Where the first byte of Text at or after At that is not ASCII lies; Text's size when none.
static size_t SkipAscii(std::string_view Text, size_t At) {
    const auto* P = reinterpret_cast<const unsigned char*>(Text.data());
    while (At + 8 <= Text.size()) {
        uint64_t Word;
        std::memcpy(&Word, P + At, 8);
        if ((Word & 0x8080808080808080ULL) != 0)
            break;
        At += 8;
    }
    while (At < Text.size() && P[At] < 0x80)
        ++At;
    return At;
}

std::string_view TTextEncoder::FirstUnheld(std::string_view Text) {
    if (!Converter_)
        return {};
    for (size_t At = 0; At < Text.size();) {
        if (Check_->AllAsciiHeld && (At = SkipAscii(Text, At)) >= Text.size())
            break;
        const auto [Length, IsHeld] = CharacterAt(Text, At);
        if (!IsHeld)
            return Text.substr(At, static_cast<size_t>(Length));
        At += static_cast<size_t>(Length);
    }
    return {};
}

int64_t TTextEncoder::Screen(std::string_view Text, std::string& Out) {
    if (!Converter_) {
        Out.append(Text);
        return 0;
    }
    // Characters the encoding does not hold become "?" before the conversion, so that the
    // converter never picks a look-alike for them.
    size_t Copied = 0;
    size_t FirstOffset = std::string_view::npos;
    int64_t Count = 0;
    for (size_t At = 0; At < Text.size();) {
        if (Check_->AllAsciiHeld && (At = SkipAscii(Text, At)) >= Text.size())
            break;
        const auto [Length, IsHeld] = CharacterAt(Text, At);
        if (!IsHeld) {
            if (FirstOffset == std::string_view::npos)
                FirstOffset = At;
            Out.append(Text.substr(Copied, At - Copied));
            Out.push_back('?');
            Copied = At + static_cast<size_t>(Length);
            ++Count;
        }
        At += static_cast<size_t>(Length);
    }
    Out.append(Text.substr(Copied));
    if (Replaced_ == 0) {
        if (Count == 0) {
            Advance(Text);
        } else {
            Advance(Text.substr(0, FirstOffset));
            FirstLine_ = LinesBefore_ + 1;
            FirstColumn_ = ColumnBefore_ + 1;
        }
    }
    Replaced_ += Count;
    return Count;
}

std::string TTextEncoder::Convert(std::string_view Screened) {
    if (!Converter_)
        return std::string(Screened);
    std::string Bytes = Converter_->Convert(Screened);
    if (!Prefix_.empty() && !Bytes.empty()) {
        if (PrefixWritten_ && Bytes.starts_with(Prefix_))
            Bytes.erase(0, Prefix_.size());
        PrefixWritten_ = true;
    }
    // Whatever the converter still could not write (nothing, as each character was tried); its
    // place is the converter's own offset, in the screened text.
    if (const size_t Late = Converter_->ReplacedCount(); Late > 0) {
        if (Replaced_ == 0) {
            LinesBefore_ = LinesAtConvert_;
            ColumnBefore_ = ColumnAtConvert_;
            Advance(Screened.substr(0, Converter_->FirstReplacedOffset()));
            FirstLine_ = LinesBefore_ + 1;
            FirstColumn_ = ColumnBefore_ + 1;
        }
        Replaced_ += static_cast<int64_t>(Late);
    }
    LinesAtConvert_ = LinesBefore_;
    ColumnAtConvert_ = ColumnBefore_;
    return Bytes;
}

std::string TTextEncoder::Encode(std::string_view Text) {
    if (!Converter_)
        return std::string(Text);
    std::string Screened;
    Screened.reserve(Text.size());
    Screen(Text, Screened);
    return Convert(Screened);
}
