// The text encodings of file boundaries: keys, display names, detection, byte-order marks,
// conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Inside the program all text is UTF-8. A file's encoding is named by a display name of the
// encoding list ("UTF-8", "CP1250 (Central European)", ...) and compared by its key ("utf8",
// "cp1250", ...).

/// One entry of the encoding list.
struct TEncodingEntry {
    /// Lower-case key the program compares with ("cp1250").
    std::string_view Key;
    /// Name shown to the user and stored in task files ("CP1250 (Central European)").
    std::string_view DisplayName;
};

/// The 28 encodings, in the order of every encoding combo box. Fixed for the life of the process.
std::span<const TEncodingEntry> EncodingList();
/// Display name of a key (case-insensitive); empty when the key is not in the list.
std::string EncodingDisplayName(std::string_view Key);
/// Whether the key (case-insensitive) is in the list.
bool HasEncodingKey(std::string_view Key);

/// Clears Items and adds the 28 display names in list order.
void AddEncodingNames(std::vector<std::string>& Items);

/// Key of any encoding name: the part before the first " (", lower case, every "-" removed.
/// A code page of the list by its web or converter name gives its key ("windows-1252" and
/// "IBM437" give "cp1252" and "cp437"). Unknown names come back normalised the same way
/// ("CP-1254" gives "cp1254"), but for a character set the converter knows only with its dashes,
/// which keeps them ("UTF-16LE" gives "utf-16le").
std::string NormalizeEncodingName(const std::string& Name);

/// Display name of a stored encoding name (despite its name this returns a display name):
/// the legacy names "Unicode Big Endian", "Unicode", "UTF-8 + BOM", "UTF-8" and "ANSI" (exact case)
/// are mapped first; then the name is normalised, and a key of the list gives its display name,
/// anything else the normalised text ("Auto Detect" gives "auto detect").
std::string EncodingNameToKey(const std::string& Name);

/// Whether the encoding setting asks for detection: "Auto Detect" in any letter case.
bool IsAutoDetectEncoding(std::string_view Name);

/// Whether an encoding name in any form names an encoding the program can read: a key or display
/// name of the list, a legacy name, or a character set the converter knows ("gb18030"). Empty and
/// "Auto Detect" are not names of an encoding.
bool IsKnownEncodingName(const std::string& Name);

/// Display name of the file's encoding from its first 8 bytes: "UTF-8BOM" (EF BB BF),
/// "UCS-2LE (Unicode Little Endian)" (FF FE), "UCS-2BE (Unicode Big Endian)" (FE FF); without a
/// mark, UCS-2 when every 2-byte unit there has its high byte zero and its low byte not (ASCII
/// text in UTF-16 has a zero in every unit, UTF-8 text never has one); else "UTF-8" (a code page
/// is never guessed). A file of fewer than two bytes without a mark gives an empty text. Throws
/// EInOutError when the file cannot be opened.
std::string DetectFileEncoding(const std::string& FileName);

/// Display name of the encoding the file's byte-order mark gives (as DetectFileEncoding names
/// it); empty when the file starts with none. Throws EInOutError when the file cannot be opened.
std::string ByteOrderMarkEncoding(const std::string& FileName);

/// The codec that decodes an encoding; every name other than UCS-2 and ANSI selects the UTF-8
/// codec, and a named code page then goes through the character-set converter.
enum class TTextCodec {
    tcUtf8,
    tcUtf16LE,
    tcUtf16BE,
    tcAnsi,
};
/// Codec of an encoding name in any form (normalised first).
TTextCodec GetTextEncoding(const std::string& Name);

/// Byte-order mark of an encoding name in any form: EF BB BF for utf8bom, FF FE for ucs2le,
/// FE FF for ucs2be, empty for every other.
std::string_view ByteOrderMark(const std::string& Name);

/// The character set of the ANSI encoding (glibc iconv name). Defaults to "CP1252"; the environment
/// variable KESTROVA_ANSI_CODEPAGE overrides the default when it names a known character set.
std::string AnsiCodePage();
/// The character set KESTROVA_ANSI_CODEPAGE names when it is not a known one (AnsiCodePage then
/// keeps the default); empty otherwise, and once SetAnsiCodePage chose a set.
std::string RefusedAnsiCodePage();
/// Sets the ANSI character set for the process. Returns an error text (empty when applied):
/// "Unknown ANSI code page: <name>". An empty name restores the default.
[[nodiscard]] std::string SetAnsiCodePage(const std::string& Charset);

/// The iconv character-set name behind an encoding name in any form ("cp1250" gives "CP1250",
/// "koi8" "KOI8-R", "ucs2le" "UTF-16LE", "ansi" AnsiCodePage()); "UTF-8" for utf8, utf8bom and
/// every unknown name.
std::string EncodingCharset(const std::string& Name);

/// Where a character set's name is declared: an HTML page's meta tag or an XML declaration.
enum class TCharsetLabelFor { Html, Xml };
/// The name a reader knows for the character set of an encoding (any form of its name). For an
/// HTML page the web's label, which browsers and office programs read ("windows-1252",
/// "Shift_JIS" for cp932, "EUC-KR" for cp949, "Big5" for cp950, "GBK" for cp936); for an XML
/// declaration a name that XML readers built on iconv or on Python's codecs read as exactly the
/// code page written ("CP932": the web labels name stricter sets there, which would misread or
/// refuse the code page's own characters). Names outside the list give their character set's own
/// name ("UTF-16", "UTF-32", "GB18030").
std::string CharsetLabel(const std::string& Encoding, TCharsetLabelFor For);
/// The registered names CharsetLabel declares a character set outside the encoding list by
/// ("EUC-KR" for "euckr" or "euc-kr"), where its converter's spelling differs.
std::span<const std::string_view> RegisteredCharsetNames();

/// Decodes bytes in an encoding to UTF-8. A byte-order mark is decoded like any other character;
/// bytes that are not valid in the encoding become U+FFFD. An unknown name is read as UTF-8.
std::string DecodeToUtf8(std::string_view Bytes, const std::string& EncodingName);
/// Encodes UTF-8 text into an encoding's bytes, without a byte-order mark. utf8, utf8bom and
/// unknown names keep the bytes as they are; characters a code page cannot hold are written as "?".
/// Throws EKestrova "Unknown character set: <name>" when the encoding's character set cannot be
/// written.
std::string EncodeFromUtf8(std::string_view Text, const std::string& EncodingName);

/// Why text cannot be written in the encoding (any form of its name): the name is no encoding
/// of the list nor a known character set, KESTROVA_ANSI_CODEPAGE names an unknown character set
/// for "ansi", or the converter cannot write the encoding's character set. Empty when it can be
/// written; an empty name and "Auto Detect" stand for UTF-8.
std::string EncodingWriteProblem(const std::string& Name);

class CharsetConverter;

/// Encodes UTF-8 text into an encoding piece after piece through the character-set converter and
/// keeps count of the characters it writes as "?": those the encoding cannot hold. A character
/// holds only when its bytes read back as that very character (no look-alike: the yen sign is not
/// written as a backslash), and a character beyond ASCII never takes an ASCII byte, which every
/// reader takes for that ASCII character.
class TTextEncoder {
public:
    /// Throws EKestrova with EncodingWriteProblem's text when the encoding cannot be written.
    explicit TTextEncoder(const std::string& EncodingName);
    ~TTextEncoder();
    TTextEncoder(const TTextEncoder&) = delete;
    TTextEncoder& operator=(const TTextEncoder&) = delete;

    /// Whether the encoding's bytes are the UTF-8 text itself (utf8, utf8bom, empty name).
    bool KeepsUtf8() const { return !Converter_; }
    /// The bytes of Text, which ends with a whole character; the pieces follow each other.
    std::string Encode(std::string_view Text);
    /// Encode in two steps, so that pieces are checked as they come and converted in blocks:
    /// Screen appends Text to Out with each character the encoding cannot hold written as "?"
    /// and returns how many were; Convert gives the bytes of all the text screened since the
    /// last Convert, in the order screened.
    int64_t Screen(std::string_view Text, std::string& Out);
    std::string Convert(std::string_view Screened);
    /// Characters written as "?" so far.
    int64_t ReplacedCount() const { return Replaced_; }
    /// Line (from 1, lines end with LF) and column (characters from 1) of the first of them in
    /// the text encoded so far; 0 when there is none.
    int64_t FirstReplacedLine() const { return FirstLine_; }
    int64_t FirstReplacedColumn() const { return FirstColumn_; }
    /// The character set written ("CP1252").
    const std::string& Charset() const { return Charset_; }
    /// The first character of Text (its UTF-8 bytes, or the one byte that is no UTF-8) that Encode
    /// would write as "?"; empty when the encoding holds all of Text.
    std::string_view FirstUnheld(std::string_view Text);

private:
    /// Moves the line and column past Text.
    void Advance(std::string_view Text);
    /// The length of the character at At of Text (1 for a byte that is no UTF-8) and whether the
    /// encoding holds it.
    std::pair<int, bool> CharacterAt(std::string_view Text, size_t At);

    struct TCharacterCheck;

    std::string Charset_;
    std::unique_ptr<CharsetConverter> Converter_;
    /// What the converter writes before the text of each call, and whether it was written once.
    std::string Prefix_;
    bool PrefixWritten_ = false;
    /// Which characters the encoding holds, each tried once.
    std::unique_ptr<TCharacterCheck> Check_;
    int64_t Replaced_ = 0;
    int64_t FirstLine_ = 0;
    int64_t FirstColumn_ = 0;
    /// Line breaks and characters after the last one in the text before the current piece.
    int64_t LinesBefore_ = 0;
    int64_t ColumnBefore_ = 0;
    /// The same, before the text screened since the last Convert.
    int64_t LinesAtConvert_ = 0;
    int64_t ColumnAtConvert_ = 0;
};

struct TCodePageTable;

/// A place in decoded text that does not stand for a character of the file: bytes not valid in
/// the encoding (decoded as U+FFFD) or a zero byte (decoded as the zero character).
struct TDecodeFault {
    /// Offset of the replacement (or zero character) in the decoded text.
    size_t TextOffset = 0;
    /// Offset of the bytes from the start of the bytes given to Decode (negative for bytes kept
    /// from the call before); callers may rebase it.
    int64_t ByteOffset = 0;
    bool IsZeroByte = false;
};

/// Decodes a byte stream in pieces: a character cut by the end of one piece is completed by the
/// next.
class TTextDecoder {
public:
    /// Decoder for an encoding name in any form; cheap until the first Decode.
    explicit TTextDecoder(const std::string& EncodingName);
    ~TTextDecoder();
    TTextDecoder(const TTextDecoder&) = delete;
    TTextDecoder& operator=(const TTextDecoder&) = delete;

    /// Appends the UTF-8 text of Bytes to Out. Without IsFinal, an incomplete character at the end
    /// is kept for the next call; with IsFinal it becomes U+FFFD and the decoder is ready for a new
    /// stream.
    void Decode(std::string_view Bytes, bool IsFinal, std::string& Out);
    /// Forgets any kept bytes and shift state.
    void Reset();
    /// Where Decode adds a fault for each invalid byte sequence and zero byte it decodes (not
    /// owned; nullptr, the default, records nothing). Text offsets count from the start of the Out
    /// text given to Decode.
    void SetFaultList(std::vector<TDecodeFault>* Faults) { Faults_ = Faults; }
    /// Whether bytes of an incomplete character are kept.
    bool HasPendingBytes() const { return !Pending_.empty(); }
    TTextCodec Codec() const { return Codec_; }

private:
    enum class TKind { Utf8, Utf16LE, Utf16BE, ByteTable, Iconv };
    size_t DecodeChunk(const char* Data, size_t Size, bool IsFinal, std::string& Out,
                       int64_t FaultBase);
    size_t DecodeIconv(const char* Data, size_t Size, bool IsFinal, std::string& Out,
                       int64_t FaultBase);
    void Flush(std::string& Out);
    /// Turns back into their ASCII characters, from OutStart on, the characters the character set
    /// reads its ASCII bytes as, and moves the places of the faults from FirstFault on with them.
    void RestoreAsciiLookAlikes(std::string& Out, size_t OutStart, size_t FirstFault);
    /// Adds the zero bytes of an iconv conversion to the fault list (Recorder: the decoder's
    /// recorder or nullptr).
    void RecordIconvZeroBytes(const char* Data, size_t Size, const std::string& Out,
                              size_t OutStart, size_t FirstFault, const void* Recorder);

    TKind Kind_ = TKind::Utf8;
    TTextCodec Codec_ = TTextCodec::tcUtf8;
    std::string Charset_;
    std::string Pending_;
    struct TIconv;
    std::unique_ptr<TIconv> Iconv_;
    /// Shared, read-only decoding table of a single-byte code page.
    const TCodePageTable* Table_ = nullptr;
    std::vector<TDecodeFault>* Faults_ = nullptr;
};
