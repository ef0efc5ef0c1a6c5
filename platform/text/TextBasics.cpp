// The smallest text basics used on every layer: trimming, ASCII letter case, UTF-8 length.
#include "platform/text/TextBasics.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>

// Trims, compares, counts and escapes UTF-8 text byte by byte, without a locale. The View
// functions return parts of the caller's text, valid only as long as that text lives, and the
// string versions copy those parts. For messages, EscapeBytesForLog splits a text at its layout
// characters and hands each piece to EscapeBytesForMessage, which relies on Utf8SequenceLength to
// tell whole characters from broken bytes.
std::string AsciiLower(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        C = AsciiLowerChar(C);
    return Result;
}

std::string AsciiUpper(std::string_view Text) {
    std::string Result(Text);
    for (char& C : Result)
        C = AsciiUpperChar(C);
    return Result;
}

bool SameAsciiText(std::string_view Left, std::string_view Right) {
    // Changing ASCII case never changes a length, so unequal sizes settle the answer, and the loop
    // may index both texts with one position.
    if (Left.size() != Right.size())
        return false;
    for (size_t Pos = 0; Pos < Left.size(); ++Pos)
        if (AsciiLowerChar(Left[Pos]) != AsciiLowerChar(Right[Pos]))
            return false;
    return true;
}

std::string_view TrimCharsView(std::string_view Text, std::string_view Chars) {
    size_t First = Text.find_first_not_of(Chars);
    // Text made only of Chars, or empty text, ends here, so the second search below is sure to
    // find a byte.
    if (First == std::string_view::npos)
        return {};
    size_t Last = Text.find_last_not_of(Chars);
    return Text.substr(First, Last - First + 1);
}

std::string_view TrimControlsView(std::string_view Text) {
    size_t First = 0;
    size_t Last = Text.size();
    while (First < Last && IsControlOrBlank(Text[First]))
        ++First;
    while (Last > First && IsControlOrBlank(Text[Last - 1]))
        --Last;
    return Text.substr(First, Last - First);
}

std::string_view TrimRightControlsView(std::string_view Text) {
    size_t Last = Text.size();
    while (Last > 0 && IsControlOrBlank(Text[Last - 1]))
        --Last;
    return Text.substr(0, Last);
}

std::string TrimControls(std::string_view Text) {
    return std::string(TrimControlsView(Text));
}

std::string TrimRightControls(std::string_view Text) {
    return std::string(TrimRightControlsView(Text));
}

std::string TrimWhitespace(std::string_view Text) {
    return std::string(TrimCharsView(Text, " \t\n\v\f\r"));
}

std::string TrimBlanksAndBreaks(std::string_view Text) {
    return std::string(TrimCharsView(Text, " \t\r\n"));
}

size_t Utf8CharCount(std::string_view Text) {
    size_t Count = 0;
    for (char C : Text)
        if (!IsUtf8Continuation(C))
            ++Count;
    return Count;
}

std::string EscapeBytesForLog(std::string_view Text) {
    std::string Shown;
    Shown.reserve(Text.size());
    size_t Start = 0;
    // The loop runs one step past the last byte so that the final piece is written too. "a\nb"
    // gives "a", the line break, then "b". The split bytes are ASCII, so no well-formed character
    // is divided.
    for (size_t At = 0; At <= Text.size(); ++At) {
        if (At < Text.size() && Text[At] != '\n' && Text[At] != '\r' && Text[At] != '\t')
            continue;
        Shown += EscapeBytesForMessage(Text.substr(Start, At - Start));
        if (At < Text.size())
            Shown += Text[At];
        Start = At + 1;
    }
    return Shown;
}

/// Whether the well-formed UTF-8 character of Length bytes at Text[At] is a noncharacter:
/// U+FDD0 to U+FDEF, or the last two code points of a plane (U+FFFE, U+FFFF, U+1FFFE ...).
static bool IsUtf8Noncharacter(std::string_view Text, size_t At, size_t Length) {
    const auto Byte = [&Text, At](size_t Index) {
        return static_cast<unsigned char>(Text[At + Index]);
    };
    // U+FDD0 is EF B7 90 and U+FFFE is EF BF BE. The caller must have checked that the sequence is
    // well formed, which is why the last byte needs no upper limit in the U+FFFE case.
    if (Length == 3)
        return (Byte(0) == 0xEF && Byte(1) == 0xB7 && Byte(2) >= 0x90 && Byte(2) <= 0xAF) ||
               (Byte(0) == 0xEF && Byte(1) == 0xBF && Byte(2) >= 0xBE);
    // The plane's last code points end in the bits 1111 1111 111x.
    return Length == 4 && (Byte(1) & 0x0F) == 0x0F && Byte(2) == 0xBF && Byte(3) >= 0xBE;
}

std::string QuotedValueForMessage(std::string_view Value) {
    constexpr size_t Whole = 200;
    constexpr size_t Head = 100;
    // Cutting to 100 bytes only above 200 ensures that the shortened form, with its dots and size,
    // is shorter than the value it replaces.
    if (Value.size() <= Whole)
        return "'" + std::string(Value) + "'";
    size_t Cut = Head;
    // If a three-byte character starts at byte 99, bytes 100 and 101 are continuations, so Cut
    // moves back to 99 and the character is left out whole.
    while (Cut > 0 && (static_cast<unsigned char>(Value[Cut]) & 0xC0) == 0x80)
        --Cut;
    return "'" + std::string(Value.substr(0, Cut)) + "...' (" + std::to_string(Value.size()) +
           " bytes)";
}

std::string EscapeBytesForMessage(std::string_view Text) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Shown;
    Shown.reserve(Text.size());
    for (size_t At = 0; At < Text.size();) {
        const auto Byte = static_cast<unsigned char>(Text[At]);
        if (Byte >= 0x20 && Byte < 0x7F) {
            Shown += Text[At++];
            continue;
        }
        // A C1 control (U+0080 to U+009F, NEL among them) ends a line for some readers: its two
        // bytes are shown as \xNN like the C0 controls.
        const bool C1Control = Byte == 0xC2 && At + 1 < Text.size() &&
                               static_cast<unsigned char>(Text[At + 1]) >= 0x80 &&
                               static_cast<unsigned char>(Text[At + 1]) <= 0x9F;
        if (Byte >= 0x80 && !C1Control) {
            // A noncharacter (U+FFFE, U+FFFF ...) is no text any reader shows: its bytes are
            // shown as a control byte is.
            if (const size_t Length = Utf8SequenceLength(Text, At);
                Length > 0 && !IsUtf8Noncharacter(Text, At, Length)) {
                Shown.append(Text.substr(At, Length));
                At += Length;
                continue;
            }
        }
        // Only one byte is written per turn. After the lead of a C1 control or a noncharacter, the
        // remaining bytes are met as stray continuations and come here as well: C2 85 becomes
        // \xC2\x85.
        Shown += "\\x";
        Shown += Digits[Byte >> 4];
        Shown += Digits[Byte & 0x0F];
        ++At;
    }
    return Shown;
}

int64_t CountByte(std::string_view Text, char Byte) {
    int64_t Count = 0;
    size_t At = 0;
#if defined(__SSE2__)
    const __m128i Wanted = _mm_set1_epi8(Byte);
    // The bound keeps each load inside the text. Equal bytes set one bit each in a 16-bit mask,
    // and popcount adds them up.
    for (; At + 16 <= Text.size(); At += 16) {
        const __m128i Bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Text.data() + At));
        Count +=
            std::popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(Bytes, Wanted))));
    }
#endif
    // Counts what the blocks left over, such as the last 8 of 40 bytes, or the whole text when
    // built without SSE2.
    for (; At < Text.size(); ++At)
        Count += Text[At] == Byte;
    return Count;
}
