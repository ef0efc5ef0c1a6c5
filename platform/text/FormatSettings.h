// The process-wide number and date format settings, and locale-independent number text helpers.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

/// Separators and names used to read and write numbers, dates and times.
/// Defaults are English with "." as decimal separator, whatever the C locale says.
struct FormatSettings {
    /// Character between the integer and the fraction of a number.
    char DecimalSeparator = '.';
    /// Character grouping thousands in formatted numbers.
    char ThousandSeparator = ',';
    /// Character between the parts of a date in ShortDateFormat.
    char DateSeparator = '/';
    /// Character between the parts of a time in LongTimeFormat.
    char TimeSeparator = ':';
    /// "Jan" .. "Dec".
    std::array<std::string, 12> ShortMonthNames;
    /// "January" .. "December".
    std::array<std::string, 12> LongMonthNames;
    /// "Sun" .. "Sat" (Sunday first).
    std::array<std::string, 7> ShortDayNames;
    /// "Sunday" .. "Saturday" (Sunday first).
    std::array<std::string, 7> LongDayNames;
    /// Suffix of times before noon.
    std::string TimeAMString = "AM";
    /// Suffix of times from noon on.
    std::string TimePMString = "PM";
    /// Date pattern in FormatDateTime tokens.
    std::string ShortDateFormat = "m/d/yyyy";
    /// Time pattern in FormatDateTime tokens.
    std::string LongTimeFormat = "h:nn:ss";

    /// The English defaults described above.
    static FormatSettings Defaults();
};

/// The settings in force for the whole process.
const FormatSettings& GetFormatSettings();
/// Replaces the settings in force for the whole process.
void SetFormatSettings(const FormatSettings& Settings);

/// Pins the process settings for a scope (tests), restoring the previous ones on destruction.
class ScopedFormatSettings {
public:
    explicit ScopedFormatSettings(const FormatSettings& Settings);
    ~ScopedFormatSettings();
    ScopedFormatSettings(const ScopedFormatSettings&) = delete;
    ScopedFormatSettings& operator=(const ScopedFormatSettings&) = delete;

private:
    FormatSettings Saved_;
};

/// Parses a whole text as a double with the given decimal separator ("-1.5", "2e3", " 7" is
/// refused). Returns nullopt when any character is left over, the text is empty or out of range.
/// "inf"/"nan" are refused; a leading "+" is accepted.
std::optional<double> ParseDouble(std::string_view Text, char DecimalSeparator);
/// ParseDouble with the process's DecimalSeparator.
std::optional<double> ParseDouble(std::string_view Text);

/// Shortest text that reads back to the same double, with the given decimal separator
/// ("0.1", "1e+20", "-3"). Infinity gives "INF"/"-INF", NaN gives "NAN".
std::string FormatDouble(double Value, char DecimalSeparator);
/// FormatDouble with the process's DecimalSeparator.
std::string FormatDouble(double Value);
