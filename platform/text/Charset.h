// Byte conversion between UTF-8 and other character encodings (iconv, glibc encoding names).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// What to do with bytes that cannot be read or written in the target encoding.
enum class CharsetErrorMode {
    /// Throw EKestrova naming the byte offset of the first bad input.
    Strict,
    /// Put a replacement ("?" in the target encoding, U+FFFD into UTF-8) and go on.
    Replace,
};

/// One conversion direction kept open for many texts (each Convert call starts in the initial
/// state).
class CharsetConverter {
public:
    /// Throws EKestrova "Unknown character set: <name>" for a name iconv does not know.
    CharsetConverter(const std::string& FromCharset, const std::string& ToCharset,
                     CharsetErrorMode Mode = CharsetErrorMode::Strict);
    ~CharsetConverter();
    CharsetConverter(const CharsetConverter&) = delete;
    CharsetConverter& operator=(const CharsetConverter&) = delete;

    /// The bytes converted; errors as for ConvertCharset.
    std::string Convert(std::string_view Bytes);
    /// Replacements the last Convert put (Replace mode): characters the target cannot hold and
    /// bad input, one for each.
    size_t ReplacedCount() const { return ReplacedCount_; }
    /// Input offset of the last Convert's first replacement; npos when it put none.
    size_t FirstReplacedOffset() const { return FirstReplaced_; }

private:
    void CountReplacement(size_t Offset);

    std::string From_;
    std::string To_;
    CharsetErrorMode Mode_;
    std::string Replacement_;
    void* Handle_ = nullptr;
    size_t ReplacedCount_ = 0;
    size_t FirstReplaced_ = std::string_view::npos;
};

/// Whether iconv knows the encoding name ("UTF-8", "CP1252", "ISO-8859-1", "UTF-16LE", ...).
bool IsKnownCharset(const std::string& Charset);

/// Converts bytes in FromCharset to bytes in ToCharset.
/// Throws EKestrova "Unknown character set: <name>" for a name iconv does not know, and
/// "Invalid <from> byte sequence at offset <n>" / "Character at offset <n> cannot be written as
/// <to>" / "Incomplete <from> byte sequence at offset <n>" in Strict mode.
std::string ConvertCharset(std::string_view Bytes, const std::string& FromCharset,
                           const std::string& ToCharset,
                           CharsetErrorMode Mode = CharsetErrorMode::Strict);
/// Bytes in Charset to UTF-8.
std::string ToUtf8(std::string_view Bytes, const std::string& Charset,
                   CharsetErrorMode Mode = CharsetErrorMode::Strict);
/// UTF-8 text to bytes in Charset.
std::string FromUtf8(std::string_view Text, const std::string& Charset,
                     CharsetErrorMode Mode = CharsetErrorMode::Strict);

/// The ASCII characters the character set reads from their own bytes as other characters
/// (Shift_JIS: 5C the yen sign, 7E the overline), each as that character's UTF-8 text with its
/// ASCII character; empty for a set that reads ASCII as ASCII or that iconv does not know.
std::vector<std::pair<std::string, char>> AsciiLookAlikes(const std::string& Charset);
/// Puts back the ASCII character of each look-alike in Text from Start on.
void RestoreAsciiLookAlikes(std::string& Text, size_t Start,
                            const std::vector<std::pair<std::string, char>>& LookAlikes);

/// Offset of the first byte that does not start or continue a valid UTF-8 sequence; npos when
/// valid.
size_t FindInvalidUtf8(std::string_view Text);
/// Whether the text is valid UTF-8.
bool IsValidUtf8(std::string_view Text);
/// Appends the code point as UTF-8 (one to four bytes); the caller has checked its range.
void AppendUtf8(std::string& Out, uint32_t Code);
