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

/// The text for a message or a log line: each control byte (below 0x20, and 0x7F) and each byte
/// that is no part of a well-formed UTF-8 character is written as \xNN (upper-case digits), so a
/// name read from a file can neither end the line nor break the log's UTF-8.
/// The length of the well-formed UTF-8 character at Text[At] (1 to 4), or 0 when the bytes there
/// are none: a stray continuation, an overlong form, a surrogate, past U+10FFFF or cut short.
size_t Utf8SequenceLength(std::string_view Text, size_t At);
std::string EscapeBytesForMessage(std::string_view Text);
/// A text of several lines for a log or the terminal: as EscapeBytesForMessage shows it, its line
/// breaks and tabs (its layout) kept. So no value a message quotes reaches the reader's terminal
/// or the log's reader as raw control bytes, whichever message quotes it.
std::string EscapeBytesForLog(std::string_view Text);
/// How many times Byte stands in Text; sixteen bytes at a time, for scans of every line.
int64_t CountByte(std::string_view Text, char Byte);
