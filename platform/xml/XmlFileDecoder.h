// The bytes of an XML file turned into the UTF-8 text the parser reads, in pieces of any size:
// the encoding is decided once from the first bytes, so a file read whole and the same file read
// in small pieces give one text, or fail at one place with one message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// Decodes an XML file fed in pieces. The encoding: a byte-order mark (UTF-8, UTF-16LE,
/// UTF-16BE, UTF-32LE, UTF-32BE) or the UTF-16 or UTF-32 pattern of "<" decides it, whatever the
/// declaration names; otherwise the XML declaration does (UTF-8 when it names none, or names UTF-8,
/// ASCII or UTF-16), and a name the system does not know is a fault. Bytes that are not valid in
/// the encoding and a zero character are faults too; each fault names the line and column of the
/// text where it stands.
class XmlFileDecoder {
public:
    /// The declaration is looked for in this many first bytes.
    static constexpr size_t DeclarationLimit = size_t{64} << 10;

    XmlFileDecoder() = default;
    ~XmlFileDecoder();
    XmlFileDecoder(const XmlFileDecoder&) = delete;
    XmlFileDecoder& operator=(const XmlFileDecoder&) = delete;

    /// Decodes the next bytes; Last ends the file. Text gets the UTF-8 text in order, as views into
    /// Bytes or into the decoder that stay valid until the next call. False once a fault was met
    /// (Error says what and where); the text before the fault is still given.
    bool Decode(std::string_view Bytes, bool Last, std::vector<std::string_view>& Text);
    const std::string& Error() const { return Error_; }
    /// The encoding decided on ("UTF-8", "UTF-16LE", ...); empty until it is known.
    const std::string& Charset() const { return Charset_; }

private:
    enum class TMode { Head, Utf8, Convert };
    /// Decides the encoding from Head_; false while more bytes are needed (or at a fault).
    bool Decide(bool AtEnd);
    bool DecodeUtf8(std::string_view Bytes, bool Last, std::vector<std::string_view>& Text);
    bool Convert(std::string_view Bytes, bool Last, std::vector<std::string_view>& Text);
    /// Gives the text on and moves the place past it.
    void Emit(std::string_view Piece, std::vector<std::string_view>& Text);
    /// Moves the place past the text.
    void Count(std::string_view Piece);
    bool Fail(const std::string& What);

    TMode Mode_ = TMode::Head;
    std::string Charset_;
    /// The first bytes, held until the encoding is known.
    std::string Head_;
    /// Bytes the encoding was decided on, then the rest of that piece.
    std::string Start_;
    size_t Skip_ = 0;
    /// The start of a character cut by the end of a piece, and that character made whole.
    std::string Carry_;
    std::string Joined_;
    std::string Output_;
    void* Converter_ = nullptr;
    /// The characters the set reads ASCII bytes as (Shift_JIS 5C and 7E): read back as the
    /// backslash and the tilde, as the program's other readers and its writers take them.
    std::vector<std::pair<std::string, char>> LookAlikes_;
    bool Failed_ = false;
    std::string Error_;
    /// Where the next character of the text stands.
    int64_t Line_ = 1;
    int64_t Column_ = 1;
};
