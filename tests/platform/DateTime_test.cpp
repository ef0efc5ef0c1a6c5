// Guards day-serial date-time encoding, millisecond-exact decoding, the clock and FormatDateTime
// patterns.
#include "platform/text/DateTime.h"

#include <cmath>
#include <ctime>
#include <gtest/gtest.h>
#include <random>

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"

// Checks date-times held as a double that counts days from 1899-12-30, with the time of day in the
// fraction. Known serials and refused parts come first, then decoding, a random round trip,
// weekdays, pattern formatting and the clock. Before the epoch the fraction still counts forward
// within its day, so -1.25 is 06:00 on 1899-12-29, not 18:00 the day before. The formatting tests
// pin the format settings they need, so settings in force elsewhere do not change their results.
TEST(DateTime, EncodeDateGivesKnownSerials) {
    struct Case {
        int Year, Month, Day;
        double Serial;
    };
    // The rows surround the epoch on both sides and include both ends of the year range, 1 and
    // 9999. Whole days are exact in a double, so plain equality is enough.
    const Case Cases[] = {
        {1899, 12, 30, 0},       {1899, 12, 31, 1},     {1900, 1, 1, 2},       {1899, 12, 29, -1},
        {1970, 1, 1, 25569},     {2000, 2, 29, 36585},  {2022, 10, 28, 44862}, {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1600, 3, 1, -109511},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::to_string(Item.Year) + "-" + std::to_string(Item.Month) + "-" +
                     std::to_string(Item.Day));
        EXPECT_EQ(EncodeDate(Item.Year, Item.Month, Item.Day), Item.Serial);
        int Year = 0, Month = 0, Day = 0;
        DecodeDate(Item.Serial, Year, Month, Day);
        EXPECT_EQ(Year, Item.Year);
        EXPECT_EQ(Month, Item.Month);
        EXPECT_EQ(Day, Item.Day);
    }
}

TEST(DateTime, InvalidPartsAreRefusedWithTheirText) {
    // The successful 2000-02-29 call replaces this starting value, and the last comparison then
    // shows that none of the refusals after it wrote anything.
    TDateTime Value = 42;
    EXPECT_FALSE(TryEncodeDate(2023, 2, 29, Value));
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, Value));
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29, Value));
    EXPECT_FALSE(TryEncodeDate(0, 1, 1, Value));
    EXPECT_FALSE(TryEncodeDate(10000, 1, 1, Value));
    EXPECT_FALSE(TryEncodeDate(2023, 13, 1, Value));
    EXPECT_FALSE(TryEncodeDate(2023, 4, 31, Value));
    EXPECT_FALSE(TryEncodeTime(24, 0, 0, 0, Value));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0, 0, Value));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60, 0, Value));
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000, Value));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0, 0, Value));
    // The date is valid and only the hour is wrong, so an implementation that stored the date
    // before checking the time would be caught by the comparison below.
    EXPECT_FALSE(TryEncodeDateTime(2023, 1, 1, 25, 0, 0, 0, Value));
    EXPECT_EQ(Value, EncodeDate(2000, 2, 29)) << "a failed try leaves the value untouched";

    try {
        EncodeDate(2023, 2, 29);
        // FAIL records a failure and returns from the test, so a call that throws nothing cannot
        // pass unnoticed.
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Invalid argument to date encode");
    }
    try {
        // The date part is valid here, so the time text must be the one reported.
        EncodeDateTime(2023, 2, 28, 0, 61, 0, 0);
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "Invalid argument to time encode");
    }
}

TEST(DateTime, LeapYearsAndMonthLengths) {
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2100, 2), 28);
    EXPECT_EQ(DaysInMonth(2023, 4), 30);
    EXPECT_EQ(DaysInMonth(2023, 12), 31);
    // A month outside 1 to 12 gives 0 days instead of an error.
    EXPECT_EQ(DaysInMonth(2023, 13), 0);
}

TEST(DateTime, DecodeRoundsToTheMillisecondAndRollsOver) {
    struct Case {
        double Value;
        int Year, Month, Day, Hour, Minute, Second, Millisecond;
    };
    // One millisecond as a fraction of a day.
    const double Ms = 1.0 / 86400000.0;
    // Noon is millisecond 43200000: 0.3 ms less rounds back to it, while 0.7 ms less gives
    // 11:59:59.999. Rounding up at the end of a day must carry into the date, so 0.4 ms before
    // serial 44863 is midnight on 2022-10-29. The last row does the same below zero: day -1 with a
    // nearly full fraction rolls forward to 1899-12-30.
    const Case Cases[] = {
        {0.5, 1899, 12, 30, 12, 0, 0, 0},
        {0.5 - 0.3 * Ms, 1899, 12, 30, 12, 0, 0, 0},
        {0.5 - 0.7 * Ms, 1899, 12, 30, 11, 59, 59, 999},
        {44862 + 1 - 0.4 * Ms, 2022, 10, 29, 0, 0, 0, 0},
        {-1.25, 1899, 12, 29, 6, 0, 0, 0},
        {-1.75, 1899, 12, 29, 18, 0, 0, 0},
        {-2 - 0.4 * Ms, 1899, 12, 28, 0, 0, 0, 0},
        {-1 - (1 - 0.4 * Ms), 1899, 12, 30, 0, 0, 0, 0},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Value);
        const DateTimeParts Parts = DecodeDateTime(Item.Value);
        EXPECT_EQ(Parts.Year, Item.Year);
        EXPECT_EQ(Parts.Month, Item.Month);
        EXPECT_EQ(Parts.Day, Item.Day);
        EXPECT_EQ(Parts.Hour, Item.Hour);
        EXPECT_EQ(Parts.Minute, Item.Minute);
        EXPECT_EQ(Parts.Second, Item.Second);
        EXPECT_EQ(Parts.Millisecond, Item.Millisecond);
    }
    // A value that is no date, whether NaN or a serial beyond 2958465 (9999-12-31), decodes to
    // year 0 without throwing.
    EXPECT_EQ(DecodeDateTime(std::nan("")).Year, 0);
    EXPECT_EQ(DecodeDateTime(3e6).Year, 0);
}

TEST(DateTime, EncodeDecodeRoundTripsEveryMillisecond) {
    // The fixed seed repeats the same sequence on each run with a given library, so a failure can
    // be reproduced.
    std::mt19937 Random(7);
    std::uniform_int_distribution<int> Year(1, 9999), Month(1, 12), Day(1, 31), Hour(0, 23),
        Minute(0, 59), MSec(0, 999);
    for (int Index = 0; Index < 20000; ++Index) {
        // The day is capped to the month's length, so 31 drawn for April becomes 30. Y and M must
        // be declared before D, whose initializer reads them.
        const int Y = Year(Random), M = Month(Random), D = std::min(Day(Random), DaysInMonth(Y, M));
        const int H = Hour(Random), N = Minute(Random), S = Minute(Random), Z = MSec(Random);
        const TDateTime Value = EncodeDateTime(Y, M, D, H, N, S, Z);
        int Y2, M2, D2, H2, N2, S2, Z2;
        DecodeDateTime(Value, Y2, M2, D2, H2, N2, S2, Z2);
        ASSERT_EQ(std::vector<int>({Y, M, D, H, N, S, Z}),
                  std::vector<int>({Y2, M2, D2, H2, N2, S2, Z2}))
            << "serial " << Value;
        // Exact equality is intended: going through whole milliseconds must rebuild the very same
        // double, not merely a close one.
        ASSERT_EQ(MillisecondsToDateTime(DateTimeToMilliseconds(Value)), Value);
    }
}

TEST(DateTime, DayOfWeekCountsFromSunday) {
    EXPECT_EQ(DayOfWeek(0), 7);                        // 1899-12-30, a Saturday
    EXPECT_EQ(DayOfWeek(EncodeDate(2022, 10, 28)), 6); // a Friday
    EXPECT_EQ(DayOfWeek(EncodeDate(2024, 6, 9)), 1);   // a Sunday
    EXPECT_EQ(DayOfWeek(EncodeDate(1899, 12, 25)), 2); // a Monday, before the epoch
    // This serial is -5.75. Its day is the part truncated toward zero, -5, a Monday; rounding down
    // would give -6, a Sunday.
    EXPECT_EQ(DayOfWeek(EncodeDateTime(1899, 12, 25, 18, 0, 0, 0)), 2);
    EXPECT_EQ(DayOfWeek(EncodeDate(1, 1, 1)), 2); // proleptic Gregorian Monday
}

TEST(DateTime, FormatDateTimePatterns) {
    ScopedFormatSettings Pin(FormatSettings::Defaults());
    // Minute 5 and second 9 show whether two-letter fields are padded, and hour 14 separates the
    // 12-hour from the 24-hour clock.
    const TDateTime Afternoon = EncodeDateTime(2022, 10, 28, 14, 5, 9, 123);
    const TDateTime Midnight = EncodeDateTime(2003, 1, 2, 0, 7, 0, 4);
    struct Case {
        const char* Pattern;
        TDateTime Value;
        const char* Expected;
    };
    // mm means minutes after an hour field and months elsewhere, so "mm/dd hh mm" gives 10 first
    // and 05 last, while nn is always minutes. An am/pm mark switches the hours to the 12-hour
    // clock: 14 becomes 02 and 0 becomes 12. Quoted text is copied without its quotes, and
    // characters with no meaning pass through.
    const Case Cases[] = {
        {"yyyy-mm-dd hh.nn.ss.zzz", Afternoon, "2022-10-28 14.05.09.123"},
        {"yyyy-mm-dd hh:mm:ss:zzz", Afternoon, "2022-10-28 14:05:09:123"},
        {"yyyymmdd", Afternoon, "20221028"},
        {"yyyy_mm_dd_hh_nn_ss", Afternoon, "2022_10_28_14_05_09"},
        {"YYYY-MM-DD HH:NN:SS", Afternoon, "2022-10-28 14:05:09"},
        {"d/m/yy h:n:s.z", Midnight, "2/1/03 0:7:0.4"},
        {"mm/dd hh mm", Afternoon, "10/28 14 05"},
        {"hh:nn am/pm", Afternoon, "02:05 pm"},
        {"hh:nn AM/PM", Midnight, "12:07 AM"},
        {"h a/p", Afternoon, "2 p"},
        {"h ampm", Afternoon, "2 PM"},
        {"ddd dddd mmm mmmm", Afternoon, "Fri Friday Oct October"},
        {"'yyyy' \"mm\" yyyy", Afternoon, "yyyy mm 2022"},
        {"hh:nn:ss", 0.75, "18:00:00"},
        {"yyyy-mm-dd hh:nn", -1.25, "1899-12-29 06:00"},
        {"yyyy x@# zzz", Afternoon, "2022 x@# 123"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Pattern);
        EXPECT_EQ(FormatDateTime(Item.Pattern, Item.Value), Item.Expected);
    }
}

TEST(DateTime, FormatDateTimeSeparatorsDoNotFollowSettings) {
    FormatSettings Odd = FormatSettings::Defaults();
    Odd.DateSeparator = '.';
    Odd.TimeSeparator = '.';
    // Month names are indexed from 0, so 9 is October. Names follow the settings, while the slash
    // and colon in a pattern stay as written.
    Odd.LongMonthNames[9] = "Oktober";
    ScopedFormatSettings Pin(Odd);
    const TDateTime Value = EncodeDateTime(2022, 10, 28, 14, 5, 9, 123);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", Value), "2022/10/28 14:05");
    EXPECT_EQ(FormatDateTime("mmmm", Value), "Oktober");
}

TEST(DateTime, NowIsTheLocalClockWithMilliseconds) {
    // The clock Now() reads: time() reads a coarser one that may still show the last second.
    const auto Seconds = [] {
        timespec Clock{};
        clock_gettime(CLOCK_REALTIME, &Clock);
        return Clock.tv_sec;
    };
    // The clock is read before and after Now(), so its result must lie between the two readings
    // however slowly the test runs.
    const time_t Before = Seconds();
    const TDateTime Value = Now();
    const time_t After = Seconds();
    const auto Serial = [](time_t Seconds) {
        tm Local{};
        localtime_r(&Seconds, &Local);
        // tm counts years from 1900 and months from 0. A leap second can show as 60, which the
        // encoder refuses, so it is capped at 59.
        return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                              Local.tm_min, std::min(Local.tm_sec, 59), 0);
    };
    EXPECT_GE(DateTimeToMilliseconds(Value), DateTimeToMilliseconds(Serial(Before)));
    // The later reading has lost its fraction, so Now() may exceed it by up to 999 ms.
    EXPECT_LT(DateTimeToMilliseconds(Value), DateTimeToMilliseconds(Serial(After)) + 1000);
    // Date() is read after Now(), so midnight may fall between the two calls; one day of
    // difference is therefore accepted.
    const TDateTime Today = Date();
    EXPECT_EQ(Today, std::trunc(Today));
    EXPECT_TRUE(Today == std::trunc(Value) || Today == std::trunc(Value) + 1)
        << "across midnight at most";
}
