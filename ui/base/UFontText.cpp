// The text form of a font.
#include "ui/base/UFontText.h"

#include "platform/text/TextBasics.h"

#include <charconv>
#include <cstdio>
#include <iterator>
#include <string_view>

namespace {

// Turns a font into one line of text and back, with the colour written as a name from a fixed
// table or as a hexadecimal number. Writing joins the parts with commas; reading cuts at the
// commas from the left and fills the caller's font as it goes, so a font passed in with defaults
// keeps them for the parts not reached. Both directions of the colour search the same table before
// they fall back to a number. That constant table is all the functions share, so they can be
// called in any order.
struct TColorName {
    int32_t Value;
    const char* Name;
};

// The colours that have a name in the stored form; system colours carry 0xFF in the high byte.
constexpr TColorName ColorNames[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {static_cast<int32_t>(0xFF000000), "clScrollBar"},
    {static_cast<int32_t>(0xFF000001), "clBackground"},
    {static_cast<int32_t>(0xFF000002), "clActiveCaption"},
    {static_cast<int32_t>(0xFF000003), "clInactiveCaption"},
    {static_cast<int32_t>(0xFF000004), "clMenu"},
    {static_cast<int32_t>(0xFF000005), "clWindow"},
    {static_cast<int32_t>(0xFF000006), "clWindowFrame"},
    {static_cast<int32_t>(0xFF000007), "clMenuText"},
    {static_cast<int32_t>(0xFF000008), "clWindowText"},
    {static_cast<int32_t>(0xFF000009), "clCaptionText"},
    {static_cast<int32_t>(0xFF00000A), "clActiveBorder"},
    {static_cast<int32_t>(0xFF00000B), "clInactiveBorder"},
    {static_cast<int32_t>(0xFF00000C), "clAppWorkSpace"},
    {static_cast<int32_t>(0xFF00000D), "clHighlight"},
    {static_cast<int32_t>(0xFF00000E), "clHighlightText"},
    {static_cast<int32_t>(0xFF00000F), "clBtnFace"},
    {static_cast<int32_t>(0xFF000010), "clBtnShadow"},
    {static_cast<int32_t>(0xFF000011), "clGrayText"},
    {static_cast<int32_t>(0xFF000012), "clBtnText"},
    {static_cast<int32_t>(0xFF000013), "clInactiveCaptionText"},
    {static_cast<int32_t>(0xFF000014), "clBtnHighlight"},
    {static_cast<int32_t>(0xFF000015), "cl3DDkShadow"},
    {static_cast<int32_t>(0xFF000016), "cl3DLight"},
    {static_cast<int32_t>(0xFF000017), "clInfoText"},
    {static_cast<int32_t>(0xFF000018), "clInfoBk"},
    {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
};

/// A whole decimal number, or "$" and hexadecimal digits (the stored form's integers).
bool ReadInteger(std::string_view Text, int64_t& Value) {
    int Base = 10;
    if (!Text.empty() && Text.front() == '$') {
        Text.remove_prefix(1);
        Base = 16;
    }
    if (Text.empty())
        return false;
    // from_chars takes no leading blank or plus sign and stops at the first character that is no
    // digit, so the end pointer must be checked too: "10pt" parses as 10 but is refused. Value may
    // have changed even when the result is false.
    const auto [Ptr, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value, Base);
    return Error == std::errc() && Ptr == Text.data() + Text.size();
}

/// The text with every occurrence of Pattern removed.
std::string Without(std::string Text, std::string_view Pattern) {
    // The search resumes where the last match was cut out. Pattern must not be empty, or the loop
    // would find it at the same place forever.
    for (size_t At = Text.find(Pattern); At != std::string::npos; At = Text.find(Pattern, At))
        Text.erase(At, Pattern.size());
    return Text;
}

} // namespace

std::string ColorToString(int32_t Color) {
    // The first match wins: a second name for a value already in the table could be read but would
    // never be written.
    for (const TColorName& Item : ColorNames)
        if (Item.Value == Color)
            return Item.Name;
    char Text[16];
    // The cast lets a negative value print as its 32 bits; 0x123456 gives "$00123456".
    std::snprintf(Text, sizeof Text, "$%08X", static_cast<uint32_t>(Color));
    return Text;
}

bool StringToColor(const std::string& Text, int32_t& Color) {
    for (const TColorName& Item : ColorNames)
        if (SameAsciiText(Item.Name, Text)) {
            Color = Item.Value;
            return true;
        }
    int64_t Value = 0;
    // The range spans signed and unsigned 32 bits, since a system colour can come as either:
    // "$FF000005" is 4278190085, above INT32_MAX, and "-16777211" means the same bits.
    if (!ReadInteger(Text, Value) || Value < INT32_MIN || Value > UINT32_MAX)
        return false;
    // Going through uint32_t keeps the low 32 bits, so both spellings end as the table's value for
    // clWindow.
    Color = static_cast<int32_t>(static_cast<uint32_t>(Value));
    return true;
}

std::string FontToString(const TFontDesc& Font, bool WithColor) {
    std::string Styles;
    for (const auto& [Set, Name] :
         {std::pair{Font.Bold, "|Bold"}, std::pair{Font.Italic, "|Italic"},
          std::pair{Font.Underline, "|Underline"}, std::pair{Font.StrikeOut, "|Strikeout"}})
        if (Set)
            Styles += Name;
    // Each name brought its own bar, so the first one goes: "|Bold|Italic" becomes "Bold|Italic".
    if (!Styles.empty())
        Styles.erase(0, 1);
    std::string Text = std::to_string(Font.Charset) + ", \"" + Font.Name + "\", " +
                       std::to_string(Font.Size) + ", [" + Styles + "]";
    if (WithColor)
        Text += ", [" + ColorToString(Font.Color) + "]";
    return Text;
}

void StringToFont(const std::string& Text, TFontDesc& Font, bool WithColor) {
    std::string Rest = Text;
    // The next part up to a comma (or the rest); false when no comma is left and Last is false.
    auto NextPart = [&Rest](std::string& Part, bool Last) {
        const size_t Comma = Rest.find(',');
        if (Comma == std::string::npos) {
            if (!Last)
                return false;
            Part = Rest;
            Rest.clear();
            return true;
        }
        Part = Rest.substr(0, Comma);
        Rest.erase(0, Comma + 1);
        return true;
    };
    std::string Part;
    int64_t Number = 0;
    // Blanks are not removed here, so text that starts with one fails at once and leaves the font
    // untouched.
    if (!NextPart(Part, false) || !ReadInteger(Part, Number))
        return;
    Font.Charset = static_cast<int>(Number);
    if (!NextPart(Part, false))
        return;
    // The one blank after the comma goes; blanks inside the name stay.
    if (!Part.empty() && Part.front() == ' ')
        Part.erase(0, 1);
    Font.Name = Without(Part, "\"");
    // The part still carries the blank after its comma, as in " 10", which ReadInteger would
    // refuse.
    if (!NextPart(Part, false) || !ReadInteger(Without(Part, " "), Number))
        return;
    Font.Size = static_cast<int>(Number);
    // With a colour expected, the styles must be followed by a comma; without one the old styles
    // stay. Otherwise the styles may be the last part, and a colour after them is ignored.
    if (!NextPart(Part, !WithColor))
        return;
    // " [Bold|Italic]" becomes "|Bold|Italic", so each style, the first included, is found with
    // its bar in front. " []" leaves only "|", which clears all four.
    const std::string Styles = "|" + Without(Without(Part, " ["), "]");
    Font.Bold = Styles.find("|Bold") != std::string::npos;
    Font.Italic = Styles.find("|Italic") != std::string::npos;
    Font.Underline = Styles.find("|Underline") != std::string::npos;
    Font.StrikeOut = Styles.find("|Strikeout") != std::string::npos;
    if (!WithColor)
        return;
    int32_t Color = 0;
    // Rest now holds what follows the styles, such as " [clRed]". An unreadable colour leaves
    // Font.Color as it was.
    if (StringToColor(Without(Without(Rest, " ["), "]"), Color))
        Font.Color = Color;
}
