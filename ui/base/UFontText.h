// The text form of a font that conf.ini keeps for the cell text viewer: character set, name, size,
// styles and, optionally, the colour by its name.
#pragma once

#include <cstdint>
#include <string>

/// A font as stored: Color is a colour value of the stored form (red in the low byte, then green
/// and blue), or one of the system colours (0xFF0000nn).
struct TFontDesc {
    int Charset = 1;
    std::string Name;
    int Size = 10;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool StrikeOut = false;
    int32_t Color = 0;
};

/// "<charset>, \"<name>\", <size>, [<styles>]" with the styles Bold, Italic, Underline, Strikeout
/// that are set, in this order, joined by "|"; WithColor adds ", [<colour>]" (ColorToString).
std::string FontToString(const TFontDesc& Font, bool WithColor);
/// Reads FontToString's text into Font part by part; it stops at the first part it cannot read and
/// keeps what was read before it. Styles not named are cleared once the style part is read.
void StringToFont(const std::string& Text, TFontDesc& Font, bool WithColor);

/// The colour's name ("clBlack", "clWindowText", ...) or, for other colours, "$" and eight
/// upper-case hexadecimal digits.
std::string ColorToString(int32_t Color);
/// A colour name (ignoring case), a "$" hexadecimal or a decimal number; false for other text.
[[nodiscard]] bool StringToColor(const std::string& Text, int32_t& Color);
