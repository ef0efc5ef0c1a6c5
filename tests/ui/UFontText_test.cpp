// Guards the stored text form of the text viewer's font: writing, reading back, colour names, and
// a broken text that keeps the parts read before the break.
#include "ui/base/UFontText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The second argument decides whether the colour part is appended. Underline is off here, and it
// leaves no empty place between Italic and Strikeout.
TEST(FontText, WritesStylesInOrderAndTheColourByName) {
    TFontDesc Font;
    Font.Charset = 0;
    Font.Name = "Courier New";
    Font.Size = 10;
    Font.Bold = true;
    Font.Italic = true;
    Font.StrikeOut = true;
    EXPECT_EQ(FontToString(Font, false), "0, \"Courier New\", 10, [Bold|Italic|Strikeout]");
    EXPECT_EQ(FontToString(Font, true),
              "0, \"Courier New\", 10, [Bold|Italic|Strikeout], [clBlack]");
    // A fresh description clears the styles and brings back the default character set 1, so the
    // text now begins with 1 and has empty brackets.
    Font = TFontDesc{};
    Font.Name = "Sans";
    // 0x123456 comes out as a number, not a name: a dollar sign and eight hex digits, padded with
    // zeros.
    Font.Color = 0x123456;
    EXPECT_EQ(FontToString(Font, true), "1, \"Sans\", 10, [], [$00123456]");
}

TEST(FontText, ColourNamesAndNumbers) {
    const struct {
        int32_t Color;
        const char* Text;
    } Cases[] = {{0x000000, "clBlack"},  {0x0000FF, "clRed"},
                 {0xFF0000, "clBlue"},   {static_cast<int32_t>(0xFF000008), "clWindowText"},
                 {0x1FFFFFFF, "clNone"}, {0x00ABCDEF, "$00ABCDEF"}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ColorToString(Case.Color), Case.Text);
        // -1 is none of the table's colours, so a result that was not written shows up in the
        // comparison.
        int32_t Back = -1;
        ASSERT_TRUE(StringToColor(Case.Text, Back));
        EXPECT_EQ(Back, Case.Color);
    }
    int32_t Color = 7;
    EXPECT_TRUE(StringToColor("CLRED", Color));
    EXPECT_EQ(Color, 0x0000FF);
    EXPECT_TRUE(StringToColor("255", Color));
    EXPECT_EQ(Color, 255);
    // A failed reading leaves the variable alone: after the unknown name and the dollar sign
    // without digits it still holds the 255 read before.
    EXPECT_FALSE(StringToColor("clNoSuchColour", Color));
    EXPECT_FALSE(StringToColor("$", Color));
    EXPECT_EQ(Color, 255);
}

TEST(FontText, ReadsItsOwnTextBack) {
    TFontDesc Font;
    StringToFont("0, \"Courier New\", 10, [Bold|Italic], [clBlack]", Font, true);
    EXPECT_EQ(Font.Charset, 0);
    EXPECT_EQ(Font.Name, "Courier New");
    EXPECT_EQ(Font.Size, 10);
    EXPECT_TRUE(Font.Bold);
    EXPECT_TRUE(Font.Italic);
    EXPECT_FALSE(Font.Underline);
    EXPECT_FALSE(Font.StrikeOut);
    EXPECT_EQ(Font.Color, 0);

    TFontDesc Round;
    Round.Name = "DejaVu Sans Mono";
    Round.Size = 12;
    Round.Underline = true;
    Round.Color = 0x0080FF;
    TFontDesc Read;
    // The two descriptions are compared through their text, which holds character set, name, size,
    // styles and colour.
    StringToFont(FontToString(Round, true), Read, true);
    EXPECT_EQ(FontToString(Read, true), FontToString(Round, true));
}

TEST(FontText, StopsAtThePartItCannotRead) {
    TFontDesc Font;
    // These values differ from those in the text below, so a kept part can be told from a read
    // one: size 9 stays, while Mono replaces Before.
    Font.Name = "Before";
    Font.Size = 9;
    Font.Bold = true;
    // The size is no number: the character set and the name stay read, the rest as before.
    StringToFont("3, \"Mono\", big, [Italic], [clRed]", Font, true);
    EXPECT_EQ(Font.Charset, 3);
    EXPECT_EQ(Font.Name, "Mono");
    EXPECT_EQ(Font.Size, 9);
    EXPECT_TRUE(Font.Bold);
    EXPECT_FALSE(Font.Italic);
    // No comma at all: nothing is read.
    TFontDesc Untouched;
    StringToFont("garbage", Untouched, true);
    EXPECT_EQ(FontToString(Untouched, true), FontToString(TFontDesc{}, true));
}

} // namespace
