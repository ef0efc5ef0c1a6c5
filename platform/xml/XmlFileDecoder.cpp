// The bytes of an XML file turned into the UTF-8 text the parser reads, in pieces of any size.
#include "platform/xml/XmlFileDecoder.h"

#include "platform/text/Charset.h"
#include "platform/xml/XmlDocument.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

std::string AsciiUpper(std::string Text) {
    for (char& C : Text)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Text;
}

/// Bytes of the UTF-8 character a lead byte starts; 0 for a byte no character starts with.
size_t Utf8Length(unsigned char Lead) {
    if (Lead < 0x80)
        return 1;
    if (Lead >= 0xC2 && Lead <= 0xDF)
        return 2;
    if (Lead >= 0xE0 && Lead <= 0xEF)
        return 3;
    if (Lead >= 0xF0 && Lead <= 0xF4)
        return 4;
    return 0;
}

/// Offset of the first byte that is not valid UTF-8 (a character cut by the end counts); npos when
/// all are. Runs of ASCII are skipped eight bytes at a time: documents are mostly ASCII markup.
size_t FirstInvalidUtf8(std::string_view Text) {
    size_t Pos = 0;
    const size_t Size = Text.size();
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
    while (Pos < Size) {
        while (Pos + 8 <= Size) {
            uint64_t Word;
            std::memcpy(&Word, Bytes + Pos, 8);
            if (Word & 0x8080808080808080ULL)
                break;
            Pos += 8;
        }
        if (Pos >= Size)
            break;
        if (Bytes[Pos] < 0x80) {
            ++Pos;
            continue;
        }
        const size_t Length = Utf8Length(Bytes[Pos]);
        if (Length == 0 || Pos + Length > Size ||
            FindInvalidUtf8(Text.substr(Pos, Length)) != std::string_view::npos)
            return Pos;
        Pos += Length;
    }
    return std::string_view::npos;
}

/// Bytes at the end of Text that start a character the next piece must complete; 0 when the last
/// character is whole (or cannot be completed: the check then names it).
size_t CutTail(std::string_view Text) {
    const size_t Size = Text.size();
    for (size_t Back = 1; Back <= 3 && Back <= Size; ++Back) {
        const auto Byte = static_cast<unsigned char>(Text[Size - Back]);
        if ((Byte & 0xC0) == 0x80)
            continue;
        const size_t Length = Utf8Length(Byte);
        return Length > Back ? Back : 0;
    }
    return 0;
}

} // namespace

XmlFileDecoder::~XmlFileDecoder() {
    if (Converter_)
        iconv_close(static_cast<iconv_t>(Converter_));
}

bool XmlFileDecoder::Fail(const std::string& What) {
    Failed_ = true;
    Error_ = What + " at line " + std::to_string(Line_) + ", column " + std::to_string(Column_);
    return false;
}

void XmlFileDecoder::Emit(std::string_view Piece, std::vector<std::string_view>& Text) {
    if (Piece.empty())
        return;
    Text.push_back(Piece);
    Count(Piece);
}

void XmlFileDecoder::Count(std::string_view Piece) {
    const char* Data = Piece.data();
    const size_t Size = Piece.size();
    size_t From = 0;
    for (const void* Found = std::memchr(Data, '\n', Size); Found;
         Found = std::memchr(Data + From, '\n', Size - From)) {
        From = static_cast<size_t>(static_cast<const char*>(Found) - Data) + 1;
        ++Line_;
        Column_ = 1;
    }
    for (size_t At = From; At < Size; ++At)
        if ((static_cast<unsigned char>(Data[At]) & 0xC0) != 0x80)
            ++Column_;
}

bool XmlFileDecoder::Decide(bool AtEnd) {
    const std::string_view Head = Head_;
    const auto Starts = [&](std::string_view Mark) { return Head.substr(0, Mark.size()) == Mark; };
    if (Head.size() < 4 && !AtEnd)
        return false;
    // UTF-32's little-endian mark begins with UTF-16's: the longer marks are looked for first.
    if (Starts(std::string_view("\xFF\xFE\0\0", 4))) {
        Charset_ = "UTF-32LE";
        Skip_ = 4;
    } else if (Starts(std::string_view("\0\0\xFE\xFF", 4))) {
        Charset_ = "UTF-32BE";
        Skip_ = 4;
    } else if (Starts(std::string_view("<\0\0\0", 4))) {
        Charset_ = "UTF-32LE";
    } else if (Starts(std::string_view("\0\0\0<", 4))) {
        Charset_ = "UTF-32BE";
    } else if (Starts("\xFF\xFE")) {
        Charset_ = "UTF-16LE";
        Skip_ = 2;
    } else if (Starts("\xFE\xFF")) {
        Charset_ = "UTF-16BE";
        Skip_ = 2;
    } else if (Starts(std::string_view("<\0?\0", 4))) {
        Charset_ = "UTF-16LE";
    } else if (Starts(std::string_view("\0<\0?", 4))) {
        Charset_ = "UTF-16BE";
    } else if (Starts("\xEF\xBB\xBF")) {
        // The mark is the file's own word on its encoding; a declaration naming another is not
        // followed (the UTF-16 marks above are followed the same way).
        Charset_ = "UTF-8";
        Skip_ = 3;
    } else {
        // A declaration is read whole (up to "?>") before it is believed.
        if (Head.size() < 6 && !AtEnd && std::string_view("<?xml").starts_with(Head))
            return false;
        const bool Declaration =
            Head.size() >= 6 && Starts("<?xml") &&
            (Head[5] == ' ' || Head[5] == '\t' || Head[5] == '\r' || Head[5] == '\n');
        if (Declaration && Head.find("?>") == std::string_view::npos && !AtEnd &&
            Head.size() < DeclarationLimit)
            return false;
        const std::string Named = DeclaredXmlEncoding(Head);
        const std::string Declared = AsciiUpper(Named);
        // Documents that name UTF-16 but carry no mark of it are read as the bytes show them.
        if (Declared.empty() || Declared == "UTF-8" || Declared == "UTF8" ||
            Declared == "US-ASCII" || Declared == "ASCII" || Declared == "UTF-16") {
            Charset_ = "UTF-8";
        } else if (IsKnownCharset(Declared)) {
            Charset_ = Declared;
        } else {
            // The fault stands where the name does.
            Count(Head.substr(0, Head.find(Named, Head.find("encoding"))));
            return Fail("Unknown encoding \"" + Named + "\" in the XML declaration");
        }
    }
    Mode_ = Charset_ == "UTF-8" ? TMode::Utf8 : TMode::Convert;
    if (Mode_ == TMode::Convert) {
        const iconv_t Converter = iconv_open("UTF-8", Charset_.c_str());
        if (Converter == reinterpret_cast<iconv_t>(-1))
            return Fail("Unknown encoding \"" + Charset_ + "\"");
        Converter_ = Converter;
        LookAlikes_ = AsciiLookAlikes(Charset_);
    }
    return true;
}

bool XmlFileDecoder::Decode(std::string_view Bytes, bool Last,
                            std::vector<std::string_view>& Text) {
    if (Failed_)
        return false;
    // The views of the first piece were taken by now.
    if (!Start_.empty() && Mode_ != TMode::Head)
        Start_ = std::string();
    if (Mode_ == TMode::Head) {
        const size_t Take = std::min(Bytes.size(), DeclarationLimit - Head_.size());
        Head_.append(Bytes.substr(0, Take));
        Bytes.remove_prefix(Take);
        const bool AtEnd = Last && Bytes.empty();
        if (!Decide(AtEnd || Head_.size() >= DeclarationLimit))
            return !Failed_;
        Start_ = std::move(Head_);
        Head_ = std::string();
        Start_.append(Bytes);
        Bytes = std::string_view(Start_).substr(std::min(Skip_, Start_.size()));
    }
    return Mode_ == TMode::Utf8 ? DecodeUtf8(Bytes, Last, Text) : Convert(Bytes, Last, Text);
}

bool XmlFileDecoder::DecodeUtf8(std::string_view Bytes, bool Last,
                                std::vector<std::string_view>& Text) {
    if (!Carry_.empty()) {
        // Complete the cut character with the first bytes of this piece.
        const size_t Length = Utf8Length(static_cast<unsigned char>(Carry_[0]));
        const size_t Take = std::min(Bytes.size(), Length - Carry_.size());
        Carry_.append(Bytes.substr(0, Take));
        Bytes.remove_prefix(Take);
        if (Carry_.size() < Length && !Last)
            return true;
        Joined_ = std::move(Carry_);
        Carry_.clear();
        if (FirstInvalidUtf8(Joined_) != std::string_view::npos)
            return Fail("Invalid UTF-8 byte sequence");
        Emit(Joined_, Text);
    }
    const size_t Cut = Last ? 0 : CutTail(Bytes);
    const std::string_view Body = Bytes.substr(0, Bytes.size() - Cut);
    const size_t Bad = FirstInvalidUtf8(Body);
    const void* Zero = std::memchr(Body.data(), 0, Body.size());
    const size_t ZeroAt =
        Zero ? static_cast<size_t>(static_cast<const char*>(Zero) - Body.data()) : Body.size();
    if (Bad != std::string_view::npos || Zero) {
        const size_t Stop = std::min(Bad, ZeroAt);
        Emit(Body.substr(0, Stop), Text);
        return Fail(Stop == ZeroAt ? "Zero character" : "Invalid UTF-8 byte sequence");
    }
    Emit(Body, Text);
    Carry_.assign(Bytes.substr(Body.size()));
    return true;
}

bool XmlFileDecoder::Convert(std::string_view Bytes, bool Last,
                             std::vector<std::string_view>& Text) {
    const auto Converter = static_cast<iconv_t>(Converter_);
    std::string Input = std::move(Carry_);
    Carry_.clear();
    Input.append(Bytes);
    Output_.resize(Input.size() * 3 + 64);
    char* In = Input.data();
    size_t InLeft = Input.size();
    char* Out = Output_.data();
    size_t OutLeft = Output_.size();
    std::string Fault;
    // Ends with InLeft 0, a character cut by the end of the piece kept, or a fault.
    const auto Run = [&](bool Flush) {
        while (Flush || InLeft > 0) {
            const size_t Status = Flush ? iconv(Converter, nullptr, nullptr, &Out, &OutLeft)
                                        : iconv(Converter, &In, &InLeft, &Out, &OutLeft);
            const int Code = errno;
            if (Status != static_cast<size_t>(-1))
                return;
            if (Code == E2BIG) {
                const size_t Used = static_cast<size_t>(Out - Output_.data());
                Output_.resize(Output_.size() * 2);
                Out = Output_.data() + Used;
                OutLeft = Output_.size() - Used;
                continue;
            }
            if (Code == EINVAL && !Last) {
                Carry_.assign(In, InLeft);
                return;
            }
            Fault = Code == EINVAL ? "Incomplete " + Charset_ + " byte sequence"
                                   : "Invalid " + Charset_ + " byte sequence";
            return;
        }
    };
    Run(false);
    if (Fault.empty() && Last)
        Run(true);
    Output_.resize(static_cast<size_t>(Out - Output_.data()));
    RestoreAsciiLookAlikes(Output_, 0, LookAlikes_);
    const std::string_view Done(Output_);
    if (const void* Zero = std::memchr(Done.data(), 0, Done.size())) {
        Emit(Done.substr(0, static_cast<size_t>(static_cast<const char*>(Zero) - Done.data())),
             Text);
        return Fail("Zero character");
    }
    Emit(Done, Text);
    if (!Fault.empty())
        return Fail(Fault);
    return true;
}
