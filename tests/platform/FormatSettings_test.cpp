// Guards the process format settings (English defaults, pinning) and the locale-free number text
// helpers.
#include "platform/text/FormatSettings.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

// Checks the process format settings and the conversion of doubles to and from text. A scoped
// object replaces the current settings for the length of a block, and number calls without a
// separator argument use the decimal separator then in force. The table and round-trip tests pass
// the separator themselves, so they do not depend on the current settings.
TEST(FormatSettings, DefaultsAreEnglishWithDotAndSundayFirst) {
    const FormatSettings Settings = FormatSettings::Defaults();
    EXPECT_EQ(Settings.DecimalSeparator, '.');
    EXPECT_EQ(Settings.ShortMonthNames[0], "Jan");
    EXPECT_EQ(Settings.LongMonthNames[11], "December");
    EXPECT_EQ(Settings.ShortDayNames[0], "Sun");
    EXPECT_EQ(Settings.LongDayNames[6], "Saturday");
    EXPECT_EQ(Settings.TimeAMString, "AM");
    EXPECT_EQ(Settings.TimePMString, "PM");
    EXPECT_EQ(GetFormatSettings().DecimalSeparator, '.');
}

TEST(FormatSettings, ScopedSettingsPinAndRestore) {
    FormatSettings German = FormatSettings::Defaults();
    German.DecimalSeparator = ',';
    German.ThousandSeparator = '.';
    {
        ScopedFormatSettings Pin(German);
        EXPECT_EQ(GetFormatSettings().DecimalSeparator, ',');
        EXPECT_EQ(ParseDouble("2,5"), 2.5);
        EXPECT_EQ(FormatDouble(2.5), "2,5");
        {
            // Scopes nest: leaving this block must bring back the German settings, not the
            // defaults, and leaving the outer one restores what was there before it.
            ScopedFormatSettings Inner(FormatSettings::Defaults());
            EXPECT_EQ(FormatDouble(2.5), "2.5");
        }
        EXPECT_EQ(GetFormatSettings().DecimalSeparator, ',');
    }
    EXPECT_EQ(GetFormatSettings().DecimalSeparator, '.');
    EXPECT_EQ(GetFormatSettings().LongMonthNames[0], "January");
}

TEST(FormatSettings, ParseDoubleAcceptsOnlyWholeNumbers) {
    struct Case {
        const char* Text;
        char Separator;
        std::optional<double> Expected;
    };
    // The whole text must be one number: surrounding spaces, thousands separators, hex, a second
    // sign or an exponent without digits give no value. 1e400 is well formed but exceeds the range
    // of a double, so it is refused rather than returned as infinity.
    const Case Cases[] = {
        {"1.5", '.', 1.5},
        {"1,5", ',', 1.5},
        {"-2e3", '.', -2000.0},
        {"+7", '.', 7.0},
        {".5", '.', 0.5},
        {"1.", '.', 1.0},
        {"1E-2", '.', 0.01},
        {"0", '.', 0.0},
        {"1.5", ',', std::nullopt},
        {"1,5", '.', std::nullopt},
        {" 7", '.', std::nullopt},
        {"7 ", '.', std::nullopt},
        {"", '.', std::nullopt},
        {"inf", '.', std::nullopt},
        {"nan", '.', std::nullopt},
        {"0x10", '.', std::nullopt},
        {"1e400", '.', std::nullopt},
        {"-", '.', std::nullopt},
        {"+", '.', std::nullopt},
        {"+-1", '.', std::nullopt},
        {"1,000.5", '.', std::nullopt},
        {"1e", '.', std::nullopt},
        {"1.2.3", '.', std::nullopt},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.Text) + " with '" + Item.Separator + "'");
        EXPECT_EQ(ParseDouble(Item.Text, Item.Separator), Item.Expected);
    }
}

TEST(FormatSettings, FormatDoubleGivesShortestText) {
    struct Case {
        double Value;
        char Separator;
        const char* Expected;
    };
    // The text has only the digits needed to get the same double back, so 0.1 stays "0.1" and -3.0
    // loses its fraction. The separator replaces only the decimal point; the exponent keeps its
    // sign and at least two digits, as in "2,5e-07".
    const Case Cases[] = {
        {0.1, '.', "0.1"},    {0.1, ',', "0,1"},        {-3.0, '.', "-3"},
        {1e20, '.', "1e+20"}, {2.5e-7, ',', "2,5e-07"}, {123456.789, '.', "123456.789"},
        {0.0, '.', "0"},      {1.0 / 0.0, '.', "INF"},  {-1.0 / 0.0, '.', "-INF"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Expected);
        EXPECT_EQ(FormatDouble(Item.Value, Item.Separator), Item.Expected);
    }
    EXPECT_EQ(FormatDouble(std::nan(""), '.'), "NAN");
}

TEST(FormatSettings, FormatThenParseRoundTripsEveryBit) {
    std::mt19937_64 Random(20240611);
    for (int Index = 0; Index < 20000; ++Index) {
        // Random bit patterns reach all magnitudes and both signs, which a uniform range of values
        // would hardly do.
        uint64_t Bits = Random();
        double Value = 0;
        std::memcpy(&Value, &Bits, sizeof(Value));
        // Infinities and NaN are left out because the parser takes only finite numbers. Tiny
        // values below 1e-300, which include all subnormals, are skipped too, but zero is kept.
        if (!std::isfinite(Value) || (Value != 0 && std::fabs(Value) < 1e-300))
            continue;
        for (char Separator : {'.', ','}) {
            const std::string Text = FormatDouble(Value, Separator);
            const std::optional<double> Back = ParseDouble(Text, Separator);
            ASSERT_TRUE(Back.has_value()) << Text;
            // Comparing bytes is stricter than ==, which would accept 0.0 in place of -0.0.
            ASSERT_EQ(std::memcmp(&*Back, &Value, sizeof(Value)), 0) << Text;
        }
    }
}
