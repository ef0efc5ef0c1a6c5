// iconv-based conversion between UTF-8 and other encodings, with exact error offsets.
#include "platform/text/Charset.h"

#include "platform/text/TextBasics.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iconv.h>

#include "platform/base/Error.h"

namespace {

// Owns one iconv descriptor.
class IconvHandle {
public:
    // Converts text between encodings through iconv and tells at which input byte a conversion
    // failed. The one-call functions at the end build a CharsetConverter for a single text;
    // Convert() can also be called repeatedly on one converter and starts afresh each time. Strict
    // mode throws at the first problem, Replace mode writes a substitute, counts it and goes on
    // behind the bad unit. The remaining functions check and write UTF-8, and turn characters that
    // an encoding puts in place of ASCII back into ASCII.
    IconvHandle(const std::string& ToCharset, const std::string& FromCharset)
        : Handle_(iconv_open(ToCharset.c_str(), FromCharset.c_str())) {}
    ~IconvHandle() {
        if (IsOpen())
            iconv_close(Handle_);
    }
    // A copy would close the same descriptor a second time.
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;

    // iconv_open reports failure as -1 cast to the handle type, not as a null pointer.
    bool IsOpen() const { return Handle_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return Handle_; }

private:
    iconv_t Handle_;
};

} // namespace

// Makes spellings comparable: "utf-8", "UTF_8" and "Utf8" all become "UTF8". The result is for
// comparing only; iconv gets the name as the caller wrote it.
static std::string NormalName(const std::string& Charset) {
    std::string Name;
    for (char Ch : Charset) {
        if (Ch != '-' && Ch != '_')
            Name += static_cast<char>(std::toupper(static_cast<unsigned char>(Ch)));
    }
    return Name;
}

static bool IsUtf8Name(const std::string& Charset) {
    const std::string Name = NormalName(Charset);
    return Name == "UTF8";
}

// Bytes that one character unit takes at least, so a replacement skips whole units.
static size_t UnitWidth(const std::string& Charset) {
    // Works on the name alone: "utf-16le" becomes "UTF16LE" and gives 2. Names that match no test
    // count as byte-based and give 1.
    const std::string Name = NormalName(Charset);
    if (Name.find("32") != std::string::npos && (Name.find("UTF") == 0 || Name.find("UCS") == 0))
        return 4;
    if (Name.find("16") != std::string::npos && (Name.find("UTF") == 0 || Name.find("UCS") == 0))
        return 2;
    if (Name == "UCS2" || Name == "UNICODE")
        return 2;
    if (Name == "UCS4")
        return 4;
    return 1;
}

bool IsKnownCharset(const std::string& Charset) {
    // glibc's iconv_open takes an empty name for the locale's encoding, so it would pass as known.
    if (Charset.empty())
        return false;
    IconvHandle Handle("UTF-8", Charset);
    return Handle.IsOpen();
}

// Decodes each printable ASCII byte by itself and notes those that come out as another character.
// Where byte 0x5C reads as the yen sign, the list gets the pair C2 A5 and '\'. An unknown charset
// gives an empty list.
std::vector<std::pair<std::string, char>> AsciiLookAlikes(const std::string& Charset) {
    std::vector<std::pair<std::string, char>> LookAlikes;
    IconvHandle Handle("UTF-8", Charset);
    if (!Handle.IsOpen())
        return LookAlikes;
    for (char Ascii = 0x21; Ascii < 0x7F; ++Ascii) {
        char Buffer[16];
        char* InPointer = &Ascii;
        size_t InLeft = 1;
        char* OutPointer = Buffer;
        size_t OutLeft = sizeof Buffer;
        // Sets whose unit is wider than a byte read no single byte; they give nothing here.
        if (iconv(Handle.Get(), &InPointer, &InLeft, &OutPointer, &OutLeft) == 0 &&
            OutPointer > Buffer && static_cast<unsigned char>(Buffer[0]) >= 0x80)
            LookAlikes.emplace_back(std::string(Buffer, static_cast<size_t>(OutPointer - Buffer)),
                                    Ascii);
        // Returns the descriptor to its initial state, so a byte that failed or began a sequence
        // doesn't affect the next one.
        iconv(Handle.Get(), nullptr, nullptr, nullptr, nullptr);
    }
    return LookAlikes;
}

void RestoreAsciiLookAlikes(std::string& Text, size_t Start,
                            const std::vector<std::pair<std::string, char>>& LookAlikes) {
    if (LookAlikes.empty())
        return;
    // Compacts in place. A look-alike takes at least two bytes in UTF-8 and is replaced by one, so
    // Write never overtakes Read and no unread byte is overwritten. Text before Start stays as it
    // is; Start must not lie beyond the end, or the final resize would lengthen the text.
    size_t Write = Start;
    for (size_t Read = Start; Read < Text.size();) {
        bool Restored = false;
        // Look-alikes begin with a byte of 0x80 or more, so plain ASCII is copied without
        // searching the list.
        if (static_cast<unsigned char>(Text[Read]) >= 0x80)
            for (const auto& [LookAlike, Ascii] : LookAlikes)
                if (Text.compare(Read, LookAlike.size(), LookAlike) == 0) {
                    Text[Write++] = Ascii;
                    Read += LookAlike.size();
                    Restored = true;
                    break;
                }
        if (!Restored)
            Text[Write++] = Text[Read++];
    }
    Text.resize(Write);
}

size_t FindInvalidUtf8(std::string_view Text) {
    size_t Pos = 0;
    while (Pos < Text.size()) {
        const size_t Length = Utf8SequenceLength(Text, Pos);
        // A length of 0 marks a sequence that isn't valid; it must end the loop, as Pos would no
        // longer advance.
        if (Length == 0)
            return Pos;
        Pos += Length;
    }
    return std::string_view::npos;
}

bool IsValidUtf8(std::string_view Text) {
    return FindInvalidUtf8(Text) == std::string_view::npos;
}

// Spreads the code over one to four bytes, six bits in each byte after the first. U+20AC takes the
// three-byte branch: E0 | 2 = E2, 80 | 02 = 82, 80 | 2C = AC. The caller has to pass a valid code
// point, as surrogates and values above 0x10FFFF aren't tested for.
void AppendUtf8(std::string& Out, uint32_t Code) {
    if (Code < 0x80) {
        Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
        Out += static_cast<char>(0xC0 | (Code >> 6));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        Out += static_cast<char>(0xE0 | (Code >> 12));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Code >> 18));
        Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
}

// The replacement character written in the target encoding ("?" or U+FFFD).
static std::string ReplacementFor(const std::string& ToCharset) {
    if (IsUtf8Name(ToCharset))
        return "\xEF\xBF\xBD";
    // The question mark goes through iconv because it isn't one byte everywhere: in UTF-16LE it is
    // 3F 00. If the target can't take it, the result is empty and a replaced character is simply
    // left out.
    IconvHandle Handle(ToCharset, "UTF-8");
    if (!Handle.IsOpen())
        return std::string();
    char Input[] = "?";
    char Output[16];
    char* In = Input;
    size_t InLeft = 1;
    char* Out = Output;
    size_t OutLeft = sizeof(Output);
    if (iconv(Handle.Get(), &In, &InLeft, &Out, &OutLeft) == static_cast<size_t>(-1))
        return std::string();
    return std::string(Output, static_cast<size_t>(Out - Output));
}

// Length of a character of FromCharset at Offset that iconv can read, 0 when the bytes there are
// invalid. Told apart this way because iconv gives EILSEQ both for bad input and for an unwritable
// character.
static size_t ReadableLengthAt(std::string_view Bytes, size_t Offset,
                               const std::string& FromCharset) {
    if (IsUtf8Name(FromCharset))
        return Utf8SequenceLength(Bytes, Offset);
    const size_t Unit = UnitWidth(FromCharset);
    // Tries one unit, then two, up to four. In UTF-16LE a surrogate pair is incomplete at 2 bytes
    // and readable at 4, so 4 is returned.
    for (size_t Length = Unit; Length <= 4 * Unit && Offset + Length <= Bytes.size();
         Length += Unit) {
        // A new descriptor for each try, so that no state from a shorter try carries over.
        IconvHandle Handle("UTF-8", FromCharset);
        char* In = const_cast<char*>(Bytes.data() + Offset);
        size_t InLeft = Length;
        char Output[32];
        char* Out = Output;
        size_t OutLeft = sizeof(Output);
        if (iconv(Handle.Get(), &In, &InLeft, &Out, &OutLeft) != static_cast<size_t>(-1) &&
            InLeft == 0)
            return Length;
        // EINVAL means the bytes are a good but unfinished start, and one more unit may complete
        // them. Other errors can't be cured by more bytes.
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

CharsetConverter::CharsetConverter(const std::string& FromCharset, const std::string& ToCharset,
                                   CharsetErrorMode Mode)
    : From_(FromCharset), To_(ToCharset), Mode_(Mode) {
    Handle_ = iconv_open(ToCharset.c_str(), FromCharset.c_str());
    // Throwing here skips the destructor, which is right as there is no descriptor to close. If
    // the source name opens on its own, the message blames the target.
    if (Handle_ == reinterpret_cast<iconv_t>(-1))
        throw EKestrova("Unknown character set: " +
                        (IsKnownCharset(FromCharset) ? ToCharset : FromCharset));
    if (Mode == CharsetErrorMode::Replace)
        Replacement_ = ReplacementFor(ToCharset);
}

CharsetConverter::~CharsetConverter() {
    // The constructor throws when opening fails, so the descriptor is valid here.
    iconv_close(static_cast<iconv_t>(Handle_));
}

void CharsetConverter::CountReplacement(size_t Offset) {
    // Only the first replacement sets the offset; later ones just raise the count.
    if (ReplacedCount_++ == 0)
        FirstReplaced_ = Offset;
}

std::string CharsetConverter::Convert(std::string_view Bytes) {
    const auto Handle = static_cast<iconv_t>(Handle_);
    // Drops shift state left by an earlier call, for instance one that ended in an exception.
    iconv(Handle, nullptr, nullptr, nullptr, nullptr);
    ReplacedCount_ = 0;
    FirstReplaced_ = std::string_view::npos;
    std::string Result;
    // Room for one round, not a limit: E2BIG below empties it and goes on. For 100 input bytes it
    // is 256, for 1000 it is 2016.
    std::string Buffer(std::max<size_t>(256, Bytes.size() * 2 + 16), '\0');
    char* In = const_cast<char*>(Bytes.data());
    size_t InLeft = Bytes.size();
    // iconv stops in front of the input it can't handle and lowers InLeft up to there, so this is
    // the offset of the offending byte: with 10 bytes and 4 left it is 6.
    const auto Offset = [&]() { return Bytes.size() - InLeft; };
    const auto Flush = [&](char* Out) {
        Result.append(Buffer.data(), static_cast<size_t>(Out - Buffer.data()));
    };
    for (;;) {
        char* Out = Buffer.data();
        size_t OutLeft = Buffer.size();
        const bool AtEnd = InLeft == 0;
        // Once the input is used up, a call without input writes the closing shift sequence that
        // stateful encodings need. Only after this call succeeds is the result complete.
        const size_t Status = AtEnd ? iconv(Handle, nullptr, nullptr, &Out, &OutLeft)
                                    : iconv(Handle, &In, &InLeft, &Out, &OutLeft);
        // Saved at once, because the append in Flush may allocate and change errno.
        const int Error = errno;
        // Comes before the error handling, so the characters converted so far stand ahead of a
        // replacement.
        Flush(Out);
        if (Status != static_cast<size_t>(-1)) {
            if (AtEnd)
                return Result;
            continue;
        }
        if (Error == E2BIG)
            continue;
        // The input ends in the middle of a character. In Replace mode the whole rest becomes one
        // replacement, and InLeft = 0 sends the next round to the closing call.
        if (Error == EINVAL) {
            if (Mode_ == CharsetErrorMode::Strict)
                throw EKestrova("Incomplete " + From_ + " byte sequence at offset " +
                                std::to_string(Offset()));
            CountReplacement(Offset());
            Result += Replacement_;
            InLeft = 0;
            continue;
        }
        if (Error != EILSEQ)
            throw EKestrova("Cannot convert from " + From_ + " to " + To_ + " at offset " +
                            std::to_string(Offset()));
        // A readable character that iconv refuses has no form in the target encoding.
        const size_t Valid = ReadableLengthAt(Bytes, Offset(), From_);
        if (Mode_ == CharsetErrorMode::Strict) {
            if (Valid > 0)
                throw EKestrova("Character at offset " + std::to_string(Offset()) +
                                " cannot be written as " + To_);
            throw EKestrova("Invalid " + From_ + " byte sequence at offset " +
                            std::to_string(Offset()));
        }
        CountReplacement(Offset());
        Result += Replacement_;
        // A readable character is skipped whole, bad bytes by one unit, so that the following
        // units stay aligned. The minimum keeps a last, shorter unit from running past the end.
        const size_t Skip = std::min(InLeft, Valid > 0 ? Valid : UnitWidth(From_));
        In += Skip;
        InLeft -= Skip;
    }
}

std::string ConvertCharset(std::string_view Bytes, const std::string& FromCharset,
                           const std::string& ToCharset, CharsetErrorMode Mode) {
    CharsetConverter Converter(FromCharset, ToCharset, Mode);
    return Converter.Convert(Bytes);
}

std::string ToUtf8(std::string_view Bytes, const std::string& Charset, CharsetErrorMode Mode) {
    return ConvertCharset(Bytes, Charset, "UTF-8", Mode);
}

std::string FromUtf8(std::string_view Text, const std::string& Charset, CharsetErrorMode Mode) {
    return ConvertCharset(Text, "UTF-8", Charset, Mode);
}
