// The process-wide format settings and number text helpers that never consult the C locale.
#include "platform/text/FormatSettings.h"

#include <charconv>
#include <cmath>
#include <system_error>

// Keeps one set of format settings for the whole process and turns doubles into text and back
// without the C locale. The settings live in a function-local static that starts from Defaults and
// is reached only through GetFormatSettings and SetFormatSettings. The one-argument ParseDouble
// and FormatDouble look up its decimal separator on each call and pass it to the two-argument
// forms, which touch no shared state.
FormatSettings FormatSettings::Defaults() {
    FormatSettings Settings;
    Settings.ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    Settings.LongMonthNames = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
    Settings.ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    Settings.LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
    return Settings;
}

static FormatSettings& ProcessSettings() {
    static FormatSettings Settings = FormatSettings::Defaults();
    return Settings;
}

// The reference is to the live settings, so a later SetFormatSettings changes what a holder of it
// sees; copy them to keep a snapshot.
const FormatSettings& GetFormatSettings() {
    return ProcessSettings();
}

void SetFormatSettings(const FormatSettings& Settings) {
    ProcessSettings() = Settings;
}

// Saved_ copies the old settings before the body replaces them. Nested scopes must end in reverse
// order, or an outer value is put back too early.
ScopedFormatSettings::ScopedFormatSettings(const FormatSettings& Settings)
    : Saved_(GetFormatSettings()) {
    SetFormatSettings(Settings);
}

ScopedFormatSettings::~ScopedFormatSettings() {
    SetFormatSettings(Saved_);
}

// Only sign, digits, the separator and an exponent may appear, so "inf", "nan" and hex never parse.
static bool HasOnlyNumberCharacters(std::string_view Text, char DecimalSeparator) {
    for (char Ch : Text) {
        bool Allowed = (Ch >= '0' && Ch <= '9') || Ch == '-' || Ch == '+' || Ch == 'e' ||
                       Ch == 'E' || Ch == DecimalSeparator;
        if (!Allowed)
            return false;
    }
    return true;
}

std::optional<double> ParseDouble(std::string_view Text, char DecimalSeparator) {
    if (Text.empty() || !HasOnlyNumberCharacters(Text, DecimalSeparator))
        return std::nullopt;
    std::string Normal(Text);
    // A "." was already refused above when the separator differs, so "1,5" becomes "1.5" while
    // "1.5" fails under ",".
    if (DecimalSeparator != '.') {
        for (char& Ch : Normal) {
            if (Ch == DecimalSeparator)
                Ch = '.';
        }
    }
    // from_chars takes no leading "+", but a user-written number may have one.
    size_t Start = 0;
    if (Normal[0] == '+') {
        Start = 1;
        // Without this check "+-5" would lose its plus and parse as -5.
        if (Normal.size() == 1 || Normal[1] == '-' || Normal[1] == '+')
            return std::nullopt;
    }
    double Value = 0;
    const char* First = Normal.data() + Start;
    const char* Last = Normal.data() + Normal.size();
    auto [Ptr, Ec] = std::from_chars(First, Last, Value, std::chars_format::general);
    // The character check ignores order, so "1-2" gets this far; from_chars stops at the "-", and
    // the leftover refuses it.
    if (Ec != std::errc() || Ptr != Last)
        return std::nullopt;
    return Value;
}

std::optional<double> ParseDouble(std::string_view Text) {
    return ParseDouble(Text, GetFormatSettings().DecimalSeparator);
}

std::string FormatDouble(double Value, char DecimalSeparator) {
    if (std::isnan(Value))
        return "NAN";
    if (std::isinf(Value))
        return Value < 0 ? "-INF" : "INF";
    char Buffer[64];
    auto [Ptr, Ec] = std::to_chars(Buffer, Buffer + sizeof(Buffer), Value);
    std::string Text(Buffer, Ec == std::errc() ? Ptr : Buffer);
    if (DecimalSeparator != '.') {
        for (char& Ch : Text) {
            if (Ch == '.')
                Ch = DecimalSeparator;
        }
    }
    return Text;
}

std::string FormatDouble(double Value) {
    return FormatDouble(Value, GetFormatSettings().DecimalSeparator);
}
