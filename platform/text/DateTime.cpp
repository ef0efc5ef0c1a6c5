// Day-serial date-time arithmetic, the local clock and pattern formatting.
#include "platform/text/DateTime.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>

#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"

// Turns calendar dates and clock times into day serials held in a double, splits them back, reads
// the local clock and writes values by pattern. Encoding checks the ranges, gets a day count from
// DaysFromCivil, shifts it to the serial epoch and lets CombineDateTime attach the time fraction.
// Decoding runs the other way: SplitValue yields a whole day and rounded milliseconds, and
// CivilFromDays turns the day into year, month and day. FormatDateTime decodes the value once and
// then walks the pattern, taking names and AM/PM texts from the format settings.
static constexpr int64_t MSecsPerDay = 86400000;
// Days from 1970-01-01 back to the serial epoch 1899-12-30.
static constexpr int64_t EpochToUnixDays = 25569;
// Serials of 0001-01-01 and 9999-12-31.
static constexpr int64_t MinDateSerial = -693593;
static constexpr int64_t MaxDateSerial = 2958465;

// H. Hinnant's civil algorithm.
int64_t DaysFromCivil(int64_t Year, int SignedMonth, int SignedDay) {
    const auto Month = static_cast<unsigned>(SignedMonth);
    const auto Day = static_cast<unsigned>(SignedDay);
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the very end. 1970-01-01 becomes year 1969, era 4, year 369 of the era, day 306
    // of the year, and the result is 0.
    Year -= Month <= 2;
    // Division truncates towards zero, so negative years are shifted first to round down; this
    // keeps YearOfEra within 0-399.
    const int64_t Era = (Year >= 0 ? Year : Year - 399) / 400;
    const unsigned YearOfEra = static_cast<unsigned>(Year - Era * 400);
    // Five months from March on have 153 days (31, 30, 31, 30, 31), which the integer formula
    // reproduces: March starts at day 0, April at (153 + 2) / 5 = 31.
    const unsigned DayOfYear = (153 * (Month > 2 ? Month - 3 : Month + 9) + 2) / 5 + Day - 1;
    const unsigned DayOfEra = YearOfEra * 365 + YearOfEra / 4 - YearOfEra / 100 + DayOfYear;
    return Era * 146097 + static_cast<int64_t>(DayOfEra) - 719468;
}

// Undoes DaysFromCivil with the same March-based years and 400-year eras of 146097 days. Day
// -25569 gives era 4, year 299 of the era, day 304 of the year and month index 9, which is
// 1899-12-30.
void CivilFromDays(int64_t Days, int64_t& Year, int& Month, int& Day) {
    Days += 719468;
    const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
    const unsigned DayOfEra = static_cast<unsigned>(Days - Era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the right year; the
    // last term keeps the final day of the era in year 399 instead of 400.
    const unsigned YearOfEra =
        (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const unsigned DayOfYear = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const unsigned MonthIndex = (5 * DayOfYear + 2) / 153;
    Day = static_cast<int>(DayOfYear - (153 * MonthIndex + 2) / 5 + 1);
    Month = static_cast<int>(MonthIndex < 10 ? MonthIndex + 3 : MonthIndex - 9);
    // January and February were counted with the previous year, so they get their calendar year
    // back here.
    Year = static_cast<int64_t>(YearOfEra) + Era * 400 + (Month <= 2);
}

// Century years are leap years only when divisible by 400: 2000 is one, 1900 is not.
bool IsLeapYear(int Year) {
    return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0);
}

int DaysInMonth(int Year, int Month) {
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (Month < 1 || Month > 12)
        return 0;
    return Month == 2 && IsLeapYear(Year) ? 29 : Days[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Value) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInMonth(Year, Month))
        return false;
    Value = static_cast<double>(DaysFromCivil(Year, Month, Day) + EpochToUnixDays);
    return true;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Value) {
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 ||
        MSec > 999)
        return false;
    // Summed as whole milliseconds so that only the final division is inexact: 06:00 is 21600000 /
    // 86400000 = 0.25.
    const int64_t Total = ((static_cast<int64_t>(Hour) * 60 + Min) * 60 + Sec) * 1000 + MSec;
    Value = static_cast<double>(Total) / MSecsPerDay;
    return true;
}

// A date before the epoch counts its time forwards from the day's start, away from zero.
TDateTime CombineDateTime(TDateTime DatePart, TDateTime TimePart) {
    return DatePart >= 0 ? DatePart + TimePart : DatePart - TimePart;
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec,
                       TDateTime& Value) {
    TDateTime DatePart = 0;
    TDateTime TimePart = 0;
    if (!TryEncodeDate(Year, Month, Day, DatePart) ||
        !TryEncodeTime(Hour, Min, Sec, MSec, TimePart))
        return false;
    Value = CombineDateTime(DatePart, TimePart);
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    TDateTime Value = 0;
    if (!TryEncodeDate(Year, Month, Day, Value))
        throw EKestrova("Invalid argument to date encode");
    return Value;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    TDateTime Value = 0;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, Value))
        throw EKestrova("Invalid argument to time encode");
    return Value;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
    return CombineDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

// Splits a value into its day serial and the milliseconds of its time, rounded to the millisecond.
static void SplitValue(TDateTime Value, int64_t& Day, int64_t& TimeMs) {
    // Truncating towards zero finds the day on both sides of the epoch, and the absolute fraction
    // is the time: -1.25 gives day -1 and 21600000 ms. The cast below needs a finite value whose
    // whole part fits int64_t; DecodeDateTime and DayOfWeek check the range before they call.
    const double DayPart = std::trunc(Value);
    Day = static_cast<int64_t>(DayPart);
    TimeMs = std::llround(std::fabs(Value - DayPart) * MSecsPerDay);
    // Rounding can reach a full day, which must carry over. The carry is forwards for negative
    // days too: -1.999999999 becomes day 0 at midnight.
    if (TimeMs >= MSecsPerDay) {
        TimeMs -= MSecsPerDay;
        ++Day;
    }
}

int64_t DateTimeToMilliseconds(TDateTime Value) {
    int64_t Day = 0;
    int64_t TimeMs = 0;
    SplitValue(Value, Day, TimeMs);
    // The time is added even when the day is negative, so this count runs evenly through the
    // epoch, unlike the serial: -1.25 gives -86400000 + 21600000 = -64800000.
    return Day * MSecsPerDay + TimeMs;
}

TDateTime MillisecondsToDateTime(int64_t Milliseconds) {
    int64_t Day = Milliseconds / MSecsPerDay;
    int64_t TimeMs = Milliseconds % MSecsPerDay;
    // The remainder of a negative count is negative; borrowing a day makes it a time of day again.
    // -64800000 first gives day 0 and -64800000, then day -1 and 21600000, which combine to -1.25.
    if (TimeMs < 0) {
        TimeMs += MSecsPerDay;
        --Day;
    }
    return CombineDateTime(static_cast<double>(Day), static_cast<double>(TimeMs) / MSecsPerDay);
}

DateTimeParts DecodeDateTime(TDateTime Value) {
    DateTimeParts Parts;
    // The margin of one day lets in times on the first date, whose serials lie below it
    // (-693593.75 is 0001-01-01 18:00). NaN and infinities must stop here, before the cast to an
    // integer.
    if (!std::isfinite(Value) || Value < MinDateSerial - 1 || Value > MaxDateSerial + 1)
        return Parts;
    int64_t Day = 0;
    int64_t TimeMs = 0;
    SplitValue(Value, Day, TimeMs);
    // Checked again on the whole day, because the margin above admits neighbouring days and
    // rounding can carry the last moment of 9999-12-31 into the next day.
    if (Day < MinDateSerial || Day > MaxDateSerial)
        return Parts;
    int64_t Year = 0;
    CivilFromDays(Day - EpochToUnixDays, Year, Parts.Month, Parts.Day);
    Parts.Year = static_cast<int>(Year);
    Parts.Hour = static_cast<int>(TimeMs / 3600000);
    Parts.Minute = static_cast<int>(TimeMs / 60000 % 60);
    Parts.Second = static_cast<int>(TimeMs / 1000 % 60);
    Parts.Millisecond = static_cast<int>(TimeMs % 1000);
    return Parts;
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec,
                    int& MSec) {
    const DateTimeParts Parts = DecodeDateTime(Value);
    Year = Parts.Year;
    Month = Parts.Month;
    Day = Parts.Day;
    Hour = Parts.Hour;
    Min = Parts.Minute;
    Sec = Parts.Second;
    MSec = Parts.Millisecond;
}

void DecodeDate(TDateTime Value, int& Year, int& Month, int& Day) {
    const DateTimeParts Parts = DecodeDateTime(Value);
    Year = Parts.Year;
    Month = Parts.Month;
    Day = Parts.Day;
}

void DecodeTime(TDateTime Value, int& Hour, int& Min, int& Sec, int& MSec) {
    const DateTimeParts Parts = DecodeDateTime(Value);
    Hour = Parts.Hour;
    Min = Parts.Minute;
    Sec = Parts.Second;
    MSec = Parts.Millisecond;
}

int DayOfWeek(TDateTime Value) {
    if (!std::isfinite(Value) || Value < MinDateSerial - 1 || Value > MaxDateSerial + 1)
        return 0;
    int64_t Day = 0;
    int64_t TimeMs = 0;
    SplitValue(Value, Day, TimeMs);
    // Serial 0 (1899-12-30) was a Saturday.
    const int64_t Index = ((Day + 6) % 7 + 7) % 7;
    // The index runs from 0 for Sunday to 6 for Saturday, also for negative days thanks to the
    // second modulo. Serial 2 (1900-01-01) gives (2 + 6) % 7 = 1, so the result is 2, Monday.
    return static_cast<int>(Index) + 1;
}

TDateTime Now() {
    timespec Clock{};
    clock_gettime(CLOCK_REALTIME, &Clock);
    tm Local{};
    localtime_r(&Clock.tv_sec, &Local);
    TDateTime Value = 0;
    // A leap second (tm_sec 60) is shown as the last millisecond of its minute.
    const int Second = Local.tm_sec > 59 ? 59 : Local.tm_sec;
    const int Millisecond = Local.tm_sec > 59 ? 999 : static_cast<int>(Clock.tv_nsec / 1000000);
    // The tm fields count years from 1900 and months from 0, hence the two offsets.
    if (!TryEncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                           Local.tm_min, Second, Millisecond, Value))
        throw EKestrova("The system clock gives no valid date");
    return Value;
}

TDateTime Date() {
    return std::trunc(Now());
}

// ---- Formatting ----

// Unloads format every date value: no allocation per number, no locale lookup per letter.
static void AppendNumber(std::string& Out, int64_t Number, int MinDigits) {
    char Digits[24];
    // Negated as unsigned, since the lowest int64_t has no positive counterpart.
    const uint64_t Magnitude =
        Number < 0 ? 0 - static_cast<uint64_t>(Number) : static_cast<uint64_t>(Number);
    const auto Result = std::to_chars(Digits, Digits + sizeof(Digits), Magnitude);
    const size_t Length = static_cast<size_t>(Result.ptr - Digits);
    if (Number < 0)
        Out += '-';
    // MinDigits counts digits without the sign, so -5 with two digits is written "-05".
    if (static_cast<int>(Length) < MinDigits)
        Out.append(static_cast<size_t>(MinDigits) - Length, '0');
    Out.append(Digits, Length);
}

static char LowerAscii(char Ch) {
    return Ch >= 'A' && Ch <= 'Z' ? static_cast<char>(Ch - 'A' + 'a') : Ch;
}

// Word must be given in lower case; only the letters of Text are folded.
static bool StartsWithNoCase(const std::string& Text, size_t Pos, const char* Word) {
    for (size_t Index = 0; Word[Index] != '\0'; ++Index) {
        if (Pos + Index >= Text.size() || LowerAscii(Text[Pos + Index]) != Word[Index])
            return false;
    }
    return true;
}

// Whether the pattern (outside quotes) asks for a 12-hour clock.
static bool UsesTwelveHourClock(const std::string& Pattern) {
    for (size_t Pos = 0; Pos < Pattern.size(); ++Pos) {
        const char Ch = Pattern[Pos];
        if (Ch == '\'' || Ch == '"') {
            const size_t Close = Pattern.find(Ch, Pos + 1);
            // An unclosed quote makes the rest of the pattern literal, just as FormatDateTime
            // treats it.
            if (Close == std::string::npos)
                return false;
            Pos = Close;
            continue;
        }
        if (StartsWithNoCase(Pattern, Pos, "am/pm") || StartsWithNoCase(Pattern, Pos, "a/p") ||
            StartsWithNoCase(Pattern, Pos, "ampm"))
            return true;
    }
    return false;
}

// Copies the letters of an "am/pm" or "a/p" token, keeping the letter case the pattern used.
static std::string CaseLike(const std::string& Pattern, size_t Pos, const std::string& Word) {
    std::string Out = Word;
    for (size_t Index = 0; Index < Out.size() && Pos + Index < Pattern.size(); ++Index) {
        const bool Upper = std::isupper(static_cast<unsigned char>(Pattern[Pos + Index])) != 0;
        Out[Index] =
            static_cast<char>(Upper ? std::toupper(static_cast<unsigned char>(Out[Index]))
                                    : std::tolower(static_cast<unsigned char>(Out[Index])));
    }
    return Out;
}

std::string FormatDateTime(const std::string& Pattern, TDateTime Value) {
    const FormatSettings& Settings = GetFormatSettings();
    const DateTimeParts Parts = DecodeDateTime(Value);
    const bool TwelveHour = UsesTwelveHourClock(Pattern);
    const bool IsPM = Parts.Hour >= 12;
    std::string Out;
    // The last token letter seen. Separators and quoted text leave it alone, so the "mm" in
    // "hh:mm" still follows an hour.
    char LastLetter = '\0';
    size_t Pos = 0;
    while (Pos < Pattern.size()) {
        const char Ch = Pattern[Pos];
        if (Ch == '\'' || Ch == '"') {
            const size_t Close = Pattern.find(Ch, Pos + 1);
            const size_t End = Close == std::string::npos ? Pattern.size() : Close;
            Out.append(Pattern, Pos + 1, End - Pos - 1);
            Pos = Close == std::string::npos ? End : Close + 1;
            continue;
        }
        char Token = LowerAscii(Ch);
        if (Token == 'a') {
            if (StartsWithNoCase(Pattern, Pos, "am/pm")) {
                // For PM the letter case is taken from the part after the slash: "am/PM" writes
                // "am" in the morning and "PM" in the afternoon.
                Out += CaseLike(Pattern, Pos + (IsPM ? 3 : 0), IsPM ? "pm" : "am");
                Pos += 5;
            } else if (StartsWithNoCase(Pattern, Pos, "a/p")) {
                Out += CaseLike(Pattern, Pos + (IsPM ? 2 : 0), IsPM ? "p" : "a");
                Pos += 3;
            } else if (StartsWithNoCase(Pattern, Pos, "ampm")) {
                Out += IsPM ? Settings.TimePMString : Settings.TimeAMString;
                Pos += 4;
            } else {
                Out += Ch;
                ++Pos;
            }
            LastLetter = 'a';
            continue;
        }
        if (Token != 'y' && Token != 'm' && Token != 'd' && Token != 'h' && Token != 'n' &&
            Token != 's' && Token != 'z') {
            Out += Ch;
            ++Pos;
            continue;
        }
        size_t Count = 1;
        while (Pos + Count < Pattern.size() && LowerAscii(Pattern[Pos + Count]) == Token)
            ++Count;
        Pos += Count;
        // "m" right after an hour token means minutes.
        if (Token == 'm' && LastLetter == 'h')
            Token = 'n';
        // Stored after the change to 'n', so in "hh:mm mm" only the first "mm" is minutes and the
        // second is the month.
        LastLetter = Token;
        const int Digits = Count >= 2 ? 2 : 1;
        switch (Token) {
        case 'y':
            // One or two letters write the year within its century, always with two digits (2005
            // gives "05"); longer runs write at least four.
            if (Count <= 2)
                AppendNumber(Out, Parts.Year % 100, 2);
            else
                AppendNumber(Out, Parts.Year, 4);
            break;
        case 'm':
            // Names need a real month: an undecodable value has month 0, which would index before
            // the first name, so nothing is written.
            if (Count <= 2)
                AppendNumber(Out, Parts.Month, Digits);
            else if (Parts.Month >= 1)
                Out += Count == 3 ? Settings.ShortMonthNames[Parts.Month - 1]
                                  : Settings.LongMonthNames[Parts.Month - 1];
            break;
        case 'd':
            // The year test serves the same purpose for day names, as DayOfWeek can return 0 for a
            // value out of range.
            if (Count <= 2)
                AppendNumber(Out, Parts.Day, Digits);
            else if (Parts.Year >= 1)
                Out += Count == 3 ? Settings.ShortDayNames[DayOfWeek(Value) - 1]
                                  : Settings.LongDayNames[DayOfWeek(Value) - 1];
            break;
        case 'h': {
            int Hour = Parts.Hour;
            if (TwelveHour) {
                // Hours 0 and 12 both show as 12, and 13 shows as 1.
                Hour %= 12;
                if (Hour == 0)
                    Hour = 12;
            }
            AppendNumber(Out, Hour, Digits);
            break;
        }
        case 'n':
            AppendNumber(Out, Parts.Minute, Digits);
            break;
        case 's':
            AppendNumber(Out, Parts.Second, Digits);
            break;
        case 'z':
            // "z" and "zz" write the milliseconds unpadded, "zzz" with three digits: 7 ms is "7"
            // or "007".
            AppendNumber(Out, Parts.Millisecond, Count >= 3 ? 3 : 1);
            break;
        }
    }
    return Out;
}
