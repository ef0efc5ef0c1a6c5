// Date and time values as day serials: encoding, decoding, the clock and pattern formatting.
#pragma once

#include <cstdint>
#include <string>

/// Days since 1899-12-30; the fraction is the time of day. Before the epoch the integer part
/// counts days backwards and the fraction still adds time (-1.25 is 1899-12-29 06:00).
using TDateTime = double;

/// Whether Year is a Gregorian leap year.
bool IsLeapYear(int Year);
/// Days in Month (1-12) of Year; 0 for a month out of range.
int DaysInMonth(int Year, int Month);
/// Days since 1970-01-01 of a proleptic Gregorian date of any year (year 0 is 1 BC).
int64_t DaysFromCivil(int64_t Year, int Month, int Day);
/// The proleptic Gregorian date Days after 1970-01-01 (before it when negative).
void CivilFromDays(int64_t Days, int64_t& Year, int& Month, int& Day);

/// Date serial of a valid date (year 1-9999); false leaves Value untouched.
[[nodiscard]] bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value);
/// Time fraction of hours 0-23, minutes 0-59, seconds 0-59, ms 0-999; false leaves Value untouched.
[[nodiscard]] bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Value);
/// Both together; false when either part is invalid.
[[nodiscard]] bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec,
                                     int MSec, TDateTime& Value);

/// A day serial and a time fraction as one value: before day zero the time counts away from it.
TDateTime CombineDateTime(TDateTime DatePart, TDateTime TimePart);

/// As TryEncodeDate; throws EKestrova "Invalid argument to date encode" on an invalid date.
TDateTime EncodeDate(int Year, int Month, int Day);
/// As TryEncodeTime; throws EKestrova "Invalid argument to time encode" on an invalid time.
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec);
/// As TryEncodeDateTime; throws the date or time error of the invalid part.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);

/// Calendar parts of a value, rounded to the nearest millisecond.
struct DateTimeParts {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
};

/// Splits a value into its parts, rounded to the nearest millisecond (23:59:59.9996 rolls to the
/// next day). Values outside years 1-9999 give all-zero parts.
DateTimeParts DecodeDateTime(TDateTime Value);
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec);
void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day);
void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec);

/// Day of week of the value: 1 = Sunday .. 7 = Saturday; 0 outside years 1-9999.
int DayOfWeek(TDateTime Value);

/// The local date and time now, with milliseconds.
TDateTime Now();
/// The local date now (no time part).
TDateTime Date();

/// Total milliseconds of the value from the epoch, rounded (the time part counted forwards).
int64_t DateTimeToMilliseconds(TDateTime Value);
/// Inverse of DateTimeToMilliseconds.
TDateTime MillisecondsToDateTime(int64_t Milliseconds);

/// Formats a value by pattern. Tokens (case-insensitive): yyyy yy, mm m (month; minutes right
/// after an hour token), dd d, ddd dddd (short/long day name), mmm mmmm (short/long month name),
/// hh h, nn n, ss s, zzz z, am/pm (switches hours to the 12-hour clock; written as the pattern's
/// letters), ampm (TimeAMString/TimePMString); text in '...' or "..." and every other character
/// is copied as it stands (separators included, so file stamps never depend on settings).
std::string FormatDateTime(const std::string& Pattern, TDateTime Value);
