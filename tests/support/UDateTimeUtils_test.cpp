// Guards the duration, remaining-time, date-text and file-name date-tag routines.
#include "support/UDateTimeUtils.h"

#include <gtest/gtest.h>

TEST(UDateTimeUtils, MillisecondsToText) {
    struct Case {
        double Milliseconds;
        bool WithMilliseconds;
        const char* Expected;
    };
    // Adds up to 3723004 milliseconds.
    const double OneTwoThreeFour = 3600000 + 2 * 60000 + 3 * 1000 + 4;
    // Without milliseconds the seconds are rounded but not carried over, so 59.6 seconds print as
    // 60. With milliseconds the rounding does carry into seconds, minutes and hours. Hours run
    // past 24 instead of turning into days, and a negative duration prints as zero.
    const Case Cases[] = {
        {OneTwoThreeFour, true, "01:02:03.004"},
        {OneTwoThreeFour, false, "01:02:03"},
        {59600, false, "00:00:60"},
        {59500, false, "00:00:60"},
        {58500, false, "00:00:58"}, // half to even
        {59499, false, "00:00:59"},
        {59600, true, "00:00:59.600"},
        {0, true, "00:00:00.000"},
        {999.6, true, "00:00:01.000"}, // a rounded-up millisecond carries into the seconds
        {3599999.7, true, "01:00:00.000"},
        {100.0 * 3600000, false, "100:00:00"},
        {-5, false, "00:00:00"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Milliseconds);
        EXPECT_EQ(MillisecondsToText(Item.Milliseconds, Item.WithMilliseconds), Item.Expected);
    }
}

TEST(UDateTimeUtils, EstimateRemaining) {
    // The time used is scaled by work left over work done: 1000 * (100 - 25) / 25 = 3000. Where
    // the amount done or the total is zero, the estimate is 0 and nothing is divided by zero.
    EXPECT_DOUBLE_EQ(EstimateRemaining(1000, 25, 100), 3000);
    EXPECT_DOUBLE_EQ(EstimateRemaining(1000, 100, 100), 0);
    EXPECT_DOUBLE_EQ(EstimateRemaining(1000, 0, 100), 0);
    EXPECT_DOUBLE_EQ(EstimateRemaining(1000, 25, 0), 0);
    EXPECT_DOUBLE_EQ(EstimateRemaining(300, 1, 3), 600);
}

TEST(UDateTimeUtils, DateTextsHaveLeadingZeros) {
    // The 500 milliseconds show that the texts cut fractions off: the second stays 09 and isn't
    // rounded up to 10.
    const TDateTime Value = EncodeDateTime(2024, 3, 5, 7, 8, 9, 500);
    EXPECT_EQ(DateTimeToFileStamp(Value), "2024_03_05_07_08_09");
    EXPECT_EQ(DateToIsoStr(Value), "2024-03-05");
    EXPECT_EQ(TimeToIsoStr(Value), "07:08:09");
    EXPECT_EQ(DateTimeToIsoStr(Value), "2024-03-05 07:08:09");
    EXPECT_EQ(DateTimeToIsoStr(EncodeDateTime(999, 12, 31, 23, 59, 59, 0)), "0999-12-31 23:59:59");
}

TEST(UDateTimeUtils, ReplaceDateTimeTagsIgnoresLetterCase) {
    const TDateTime At = EncodeDateTime(2024, 3, 5, 17, 8, 9, 0);
    struct Case {
        const char* Text;
        const char* Expected;
    };
    // Month is "#mm#" and minute is "#mi#", so the two can't be confused. A tag may occur more
    // than once. Unknown tags such as "#week#" and "#yy#" stay as they are, with their "#" signs.
    const Case Cases[] = {
        {"out_#yyyy##mm##dd#.csv", "out_20240305.csv"},
        {"out_#YYYY#_#MM#_#Dd#.csv", "out_2024_03_05.csv"},
        {"#hh#-#mi#-#ss#", "17-08-09"},
        {"#yyyy#/#yyyy#", "2024/2024"},
        {"#week# #yy#", "#week# #yy#"},
        {"no tags", "no tags"},
        {"", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Text);
        EXPECT_EQ(ReplaceDateTimeTags(Item.Text, At), Item.Expected);
    }
    // With the clock: the year tag becomes four digits, texts without "#" stay.
    const std::string Now = ReplaceDateTimeTags("#YYYY#");
    // The year depends on the clock, so only its form is checked: four characters, all digits.
    EXPECT_EQ(Now.size(), 4u);
    EXPECT_EQ(Now.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(ReplaceDateTimeTags("plain"), "plain");
}
