// The smallest text basics used on every layer: trimming, ASCII letter case, UTF-8 length.
// Texts are UTF-8; only ASCII letters change case, every other byte stays as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr char AsciiLowerChar(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

constexpr char AsciiUpperChar(char C) {
    return (C >= 'a' && C <= 'z') ? static_cast<char>(C - 'a' + 'A') : C;
}

/// A byte up to and including the blank: a space or a control character.
constexpr bool IsControlOrBlank(char C) {
    return static_cast<unsigned char>(C) <= ' ';
}

/// ASCII letters to lower / upper case; other bytes (UTF-8 included) unchanged.
std::string AsciiLower(std::string_view Text);
std::string AsciiUpper(std::string_view Text);

/// Whether two texts are equal ignoring the case of ASCII letters.
bool SameAsciiText(std::string_view Left, std::string_view Right);

/// The text without the bytes of Chars at either end.
std::string_view TrimCharsView(std::string_view Text, std::string_view Chars);

/// The text without blanks and control characters (bytes up to ' ') at both ends / at its end.
std::string_view TrimControlsView(std::string_view Text);
std::string_view TrimRightControlsView(std::string_view Text);
std::string TrimControls(std::string_view Text);
std::string TrimRightControls(std::string_view Text);

/// The text without the C library's white space (" \t\n\v\f\r") at both ends.
std::string TrimWhitespace(std::string_view Text);

/// The text without blanks, tabs and line breaks (" \t\r\n") at both ends; other controls stay.
std::string TrimBlanksAndBreaks(std::string_view Text);

/// Characters (code points) of a UTF-8 text: every byte that is not a continuation byte counts
/// (so a stray continuation byte adds nothing).
size_t Utf8CharCount(std::string_view Text);

/// Whether the byte continues a UTF-8 sequence (10xxxxxx).
constexpr bool IsUtf8Continuation(char C) {
    return (static_cast<unsigned char>(C) & 0xC0) == 0x80;
}

/// What the bytes at Text[At] begin: a well-formed UTF-8 character of Length bytes (1 to 4); the
/// valid start of one that the text cuts short (IsCut); or none (Length 0): a stray continuation,
/// an overlong form, a surrogate or past U+10FFFF, whose bad part is InvalidLength bytes, the lead
/// and the continuation bytes before the first wrong one.
struct TUtf8Sequence {
    size_t Length = 0;
    bool IsCut = false;
    size_t InvalidLength = 0;
};

/// Inline: the decoders call it for every character that is not ASCII.
inline TUtf8Sequence ReadUtf8Sequence(std::string_view Text, size_t At) {
    const auto Byte = [&Text](size_t Index) { return static_cast<unsigned char>(Text[Index]); };
    const unsigned char Lead = Byte(At);
    if (Lead < 0x80)
        return {1, false, 0};
    size_t Length = 0;
    unsigned char Low = 0x80, High = 0xBF;
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3;
        if (Lead == 0xE0)
            Low = 0xA0;
        else if (Lead == 0xED)
            High = 0x9F;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4;
        if (Lead == 0xF0)
            Low = 0x90;
        else if (Lead == 0xF4)
            High = 0x8F;
    } else {
        return {0, false, 1};
    }
    for (size_t Next = 1; Next < Length; ++Next) {
        if (At + Next >= Text.size())
            return {0, true, 0};
        const unsigned char Continuation = Byte(At + Next);
        if (Continuation < (Next == 1 ? Low : 0x80) || Continuation > (Next == 1 ? High : 0xBF))
            return {0, false, Next};
    }
    return {Length, false, 0};
}

/// The length of the well-formed UTF-8 character at Text[At] (1 to 4), or 0 when the bytes there
/// are none: a stray continuation, an overlong form, a surrogate, past U+10FFFF or cut short.
inline size_t Utf8SequenceLength(std::string_view Text, size_t At) {
    return ReadUtf8Sequence(Text, At).Length;
}

/// The text for a message or a log line: each control byte (below 0x20, and 0x7F), both bytes of
/// a C1 control character (U+0080 to U+009F), each byte of a noncharacter (U+FDD0 to U+FDEF,
/// U+FFFE, U+FFFF and the last two of every plane) and each byte that is no part of a well-formed
/// UTF-8 character is written as \xNN (upper-case digits), so a name read from a file can neither
/// end the line nor break the log's UTF-8.
std::string EscapeBytesForMessage(std::string_view Text);
/// A text of several lines for a log or the terminal: as EscapeBytesForMessage shows it, its line
/// breaks and tabs (its layout) kept. So no value a message quotes reaches the reader's terminal
/// or the log's reader as raw control bytes, whichever message quotes it.
std::string EscapeBytesForLog(std::string_view Text);
/// A value quoted in a message: 'Value' whole when short, else its first hundred bytes (on a
/// character's boundary) and its size, as 'abc...' (104857600 bytes). A refusal of a huge value
/// would else put it whole into the log, the bad-row file's reason and every copy between.
std::string QuotedValueForMessage(std::string_view Value);
/// How many times Byte stands in Text; sixteen bytes at a time, for scans of every line.
int64_t CountByte(std::string_view Text, char Byte);
