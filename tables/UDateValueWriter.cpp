// Date and time values written in a date format of the language.
#include "tables/UDateValueWriter.h"

#include "tables/UDateFormatParser.h"
#include "tables/UTableStruct.h"
#include "tables/UValueFormatInternal.h"
#include "platform/base/Error.h"
#include "platform/regex/Regex.h"
#include "platform/text/DateTime.h"
#include "platform/text/TextBasics.h"

#include <cctype>
#include <cstdint>
#include <string_view>

namespace {

/// The parts of a date-time value: a proleptic calendar, the fraction's digits as written and the
/// zone as an offset (or a region's name).
struct TDateValue {
    int64_t Year = 0;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    std::string Fraction;
    bool HasZone = false;
    /// Minutes east of UTC, where the zone is an offset.
    int OffsetMinutes = 0;
    /// The zone's name where it is no offset ("Europe/Paris").
    std::string ZoneName;
    /// False for a time of day alone, whose date the parser makes up.
    bool HasDate = true;
};

bool ReadOffset(const std::string& Text, int& Minutes) {
    const std::string Upper = AsciiUpper(Text);
    if (Upper == "Z" || Upper == "UTC" || Upper == "GMT") {
        Minutes = 0;
        return true;
    }
    static const Regex Offset = Regex::Compile(R"(^([+-])(\d{1,2})(?::?(\d{2}))?$)");
    RegexMatch Match;
    if (!Offset.FirstMatch(Text, Match))
        return false;
    Minutes = std::stoi(Match.Groups[2].Text) * 60 +
              (Match.Groups[3].Matched ? std::stoi(Match.Groups[3].Text) : 0);
    if (Match.Groups[1].Text == "-")
        Minutes = -Minutes;
    return true;
}

// The program's own layouts: what a table source gives (a signed year before the year 1, the
// server's " BC" too) and what the loaders read, with a "T" or a blank before the time.
bool ReadProgramLayout(const std::string& Text, TDateValue& Out) {
    static const Regex Layout = Regex::Compile(
        R"(^(-)?(\d{4,})-(\d{2})-(\d{2})(?:[ T](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?)?)"
        R"(\s*(Z|UTC|GMT|[+-]\d{1,2}(?::?\d{2})?)?(\s+BC)?$)",
        true);
    RegexMatch Match;
    if (!Layout.FirstMatch(Text, Match))
        return false;
    const auto Number = [&](size_t Group) {
        return Match.Groups[Group].Matched ? std::stoi(Match.Groups[Group].Text) : 0;
    };
    Out.Year = std::stoll(Match.Groups[2].Text);
    // Oracle counts no year 0: -0001 and "0001 BC" are 1 BC, the year 0 of the proleptic count.
    if (Match.Groups[1].Matched || Match.Groups[10].Matched)
        Out.Year = 1 - Out.Year;
    Out.Month = Number(3);
    Out.Day = Number(4);
    Out.Hour = Number(5);
    Out.Minute = Number(6);
    Out.Second = Number(7);
    Out.Fraction = Match.Groups[8].Text;
    if (Match.Groups[9].Matched) {
        Out.HasZone = true;
        ReadOffset(Match.Groups[9].Text, Out.OffsetMinutes);
    }
    return Out.Month >= 1 && Out.Month <= 12 && Out.Day >= 1 && Out.Hour <= 23 &&
           Out.Minute <= 59 && Out.Second <= 59 &&
           (Out.Year < 1 || Out.Day <= DaysInMonth(static_cast<int>(Out.Year), Out.Month));
}

// A text in another format of the language: its date and time as the parser reads them, its
// fraction and zone as written after the seconds.
bool ReadOtherLayout(TDateFormatParser& Parser, const std::string& Text, TDateValue& Out) {
    TDateTime Read = 0;
    try {
        if (!Parser.TryParseDateTime(Text, "Auto Detect", Read))
            return false;
    } catch (const EKestrova&) {
        return false;
    }
    const std::string Detected = Parser.DetectRawFormat(Text);
    Out.HasDate = !(Detected.rfind("hh", 0) == 0 || Detected == "Excel Time");
    const DateTimeParts Parts = DecodeDateTime(Read);
    if (Parts.Year == 0)
        return false;
    Out.Year = Parts.Year;
    Out.Month = Parts.Month;
    Out.Day = Parts.Day;
    Out.Hour = Parts.Hour;
    Out.Minute = Parts.Minute;
    Out.Second = Parts.Second;
    std::string Zone;
    // The parser keeps milliseconds: the fraction is the one written.
    if (SplitAfterSeconds(Text, Out.Fraction, Zone)) {
        if (!Zone.empty()) {
            Out.HasZone = true;
            if (!ReadOffset(Zone, Out.OffsetMinutes))
                Out.ZoneName = Zone;
        }
    }
    return true;
}

std::string Digits(int64_t Value, size_t Width) {
    return ValueFormatInternal::ZeroPad(std::to_string(Value < 0 ? -Value : Value), Width);
}

// A name in the letter case of its token: "MON" gives "MAR", "Mon" "Mar", "mon" "mar".
std::string InCaseOf(std::string_view Token, const std::string& Name) {
    std::string Out = Name;
    const bool Upper = std::isupper(static_cast<unsigned char>(Token[0])) != 0;
    const bool AllUpper =
        Upper && Token.size() > 1 && std::isupper(static_cast<unsigned char>(Token[1])) != 0;
    for (size_t Index = 0; Index < Out.size(); ++Index)
        Out[Index] = static_cast<char>((AllUpper || (Upper && Index == 0))
                                           ? std::toupper(static_cast<unsigned char>(Out[Index]))
                                           : std::tolower(static_cast<unsigned char>(Out[Index])));
    return Out;
}

bool StartsWithToken(std::string_view Text, size_t At, std::string_view Token) {
    if (Text.size() - At < Token.size())
        return false;
    for (size_t Index = 0; Index < Token.size(); ++Index)
        if (std::tolower(static_cast<unsigned char>(Text[At + Index])) != Token[Index])
            return false;
    return true;
}

std::string Refusal(const std::string& Value, const std::string& Column, const std::string& What,
                    const std::string& Format) {
    return "The value " + Value + " of column " + Column + " holds " + What +
           ", which the date format " + Format + " does not show";
}

std::string ZoneText(const TDateValue& Date, bool Hours, bool Minutes) {
    const int Offset = Date.OffsetMinutes < 0 ? -Date.OffsetMinutes : Date.OffsetMinutes;
    std::string Text;
    if (Hours)
        Text += std::string(Date.OffsetMinutes < 0 ? "-" : "+") + Digits(Offset / 60, 2);
    if (Hours && Minutes)
        Text += ":";
    if (Minutes)
        Text += Digits(Offset % 60, 2);
    return Text;
}

} // namespace

bool WritesInDateFormat(const std::string& Format) {
    const std::string Upper = AsciiUpper(TrimControls(Format));
    return !Upper.empty() && Upper != "AUTO DETECT" && Upper != "DETECT PER RECORD" &&
           Upper != "NOT A DATE" && Upper != "CANNOT DETECT" && !IsShownTextFormat(Format) &&
           Upper.find("EXCEL") == std::string::npos;
}

std::string WriteDateValue(TDateFormatParser& Parser, const std::string& Value,
                           const std::string& Format, const std::string& Column) {
    const std::string Text = TrimControls(Value);
    TDateValue Date;
    if (!ReadProgramLayout(Text, Date) && !ReadOtherLayout(Parser, Text, Date))
        throw EKestrova("The value " + Value + " of column " + Column +
                        " is no date that the date format " + Format + " could show");
    const std::string Upper = AsciiUpper(Format);
    const bool Iso = Upper.find("ISODATE") != std::string::npos;
    const std::string Written = Iso ? "yyyy-mm-ddThh24:mi:ss.fffZ" : Format;
    const std::string WrittenUpper = AsciiUpper(Written);
    const bool ShowsZone = WrittenUpper.find("TZR") != std::string::npos ||
                           WrittenUpper.find("TZH") != std::string::npos;
    const bool InUtc =
        !ShowsZone && (WrittenUpper.back() == 'Z' || WrittenUpper.find("UTC") != std::string::npos);
    if (Date.HasZone && !ShowsZone) {
        if (!InUtc || !Date.ZoneName.empty())
            throw EKestrova(Refusal(Value, Column, "a time zone", Format));
        // The instant in UTC: the day and the minutes shifted by the offset.
        const int64_t Minutes =
            (DaysFromCivil(Date.Year, Date.Month, Date.Day) * 1440 + Date.Hour * 60 + Date.Minute) -
            Date.OffsetMinutes;
        const int64_t Days = (Minutes >= 0 ? Minutes : Minutes - 1439) / 1440;
        CivilFromDays(Days, Date.Year, Date.Month, Date.Day);
        Date.Hour = static_cast<int>((Minutes - Days * 1440) / 60);
        Date.Minute = static_cast<int>((Minutes - Days * 1440) % 60);
        Date.OffsetMinutes = 0;
    }
    const bool HasHalfOfDay = WrittenUpper.find("AM") != std::string::npos ||
                              WrittenUpper.find("PM") != std::string::npos;

    bool ShowsFraction = false;
    std::string Out;
    // Where the zone goes when the value has none: the blanks before it are left out too.
    const auto NoZone = [&] {
        while (!Out.empty() && Out.back() == ' ')
            Out.pop_back();
    };
    const std::string_view Tokens(Written);
    for (size_t At = 0; At < Tokens.size();) {
        if (!Date.HasDate &&
            (StartsWithToken(Tokens, At, "yy") || StartsWithToken(Tokens, At, "syyyy") ||
             StartsWithToken(Tokens, At, "mm") || StartsWithToken(Tokens, At, "mon") ||
             StartsWithToken(Tokens, At, "dd") || StartsWithToken(Tokens, At, "dy")))
            throw EKestrova("The value " + Value + " of column " + Column +
                            " is a time of day without a date, which the date format " + Format +
                            " would show with a made-up one");
        const char Letter = static_cast<char>(std::tolower(static_cast<unsigned char>(Tokens[At])));
        if (StartsWithToken(Tokens, At, "syyyy")) {
            Out +=
                (Date.Year < 1 ? "-" : "") + Digits(Date.Year < 1 ? 1 - Date.Year : Date.Year, 4);
            At += 5;
            continue;
        }
        if (StartsWithToken(Tokens, At, "yyyy") || StartsWithToken(Tokens, At, "yy")) {
            if (Date.Year < 1)
                throw EKestrova(Refusal(Value, Column, "a year before the year 1", Format));
            const size_t Width = StartsWithToken(Tokens, At, "yyyy") ? 4 : 2;
            Out += Digits(Width == 4 ? Date.Year : Date.Year % 100, Width);
            At += Width;
            continue;
        }
        if (StartsWithToken(Tokens, At, "mon")) {
            static const char* const Names[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
            Out += InCaseOf(Tokens.substr(At, 3), Names[Date.Month - 1]);
            At += 3;
            continue;
        }
        if (StartsWithToken(Tokens, At, "mm")) {
            Out += Digits(Date.Month, 2);
            At += 2;
            continue;
        }
        if (StartsWithToken(Tokens, At, "dd")) {
            Out += Digits(Date.Day, 2);
            At += 2;
            continue;
        }
        if (StartsWithToken(Tokens, At, "dy")) {
            static const char* const Names[] = {"THU", "FRI", "SAT", "SUN", "MON", "TUE", "WED"};
            const int64_t Days = DaysFromCivil(Date.Year, Date.Month, Date.Day);
            Out += InCaseOf(Tokens.substr(At, 2), Names[((Days % 7) + 7) % 7]);
            At += 2;
            continue;
        }
        if (StartsWithToken(Tokens, At, "hh24")) {
            Out += Digits(Date.Hour, 2);
            At += 4;
            continue;
        }
        if (StartsWithToken(Tokens, At, "hh")) {
            if (!HasHalfOfDay && Date.Hour >= 12)
                throw EKestrova(Refusal(Value, Column, "an hour after noon", Format) +
                                " (hh is the 12-hour clock, and the format has no AM or PM)");
            Out += Digits(Date.Hour % 12 == 0 ? 12 : Date.Hour % 12, 2);
            At += StartsWithToken(Tokens, At, "hh12") ? 4 : 2;
            continue;
        }
        if (StartsWithToken(Tokens, At, "mi")) {
            Out += Digits(Date.Minute, 2);
            At += 2;
            continue;
        }
        if (StartsWithToken(Tokens, At, "ss")) {
            Out += Digits(Date.Second, 2);
            At += 2;
            continue;
        }
        if (Letter == 'f') {
            ShowsFraction = true;
            size_t Run = 0;
            while (At + Run < Tokens.size() &&
                   std::tolower(static_cast<unsigned char>(Tokens[At + Run])) == 'f')
                ++Run;
            size_t Width = Run;
            if (Run == 2 && At + 2 < Tokens.size() && Tokens[At + 2] >= '1' &&
                Tokens[At + 2] <= '9') {
                Width = static_cast<size_t>(Tokens[At + 2] - '0');
                ++Run;
            }
            std::string Fraction = Date.Fraction;
            if (Fraction.size() > Width) {
                if (Fraction.find_first_not_of('0', Width) != std::string::npos)
                    throw EKestrova(Refusal(Value, Column,
                                            "a fraction of a second of more digits than " +
                                                std::to_string(Width),
                                            Format));
                Fraction.resize(Width);
            }
            Out += Fraction + std::string(Width - Fraction.size(), '0');
            At += Run;
            continue;
        }
        if (StartsWithToken(Tokens, At, "tzr")) {
            if (!Date.HasZone)
                NoZone();
            else
                Out += Date.ZoneName.empty() ? ZoneText(Date, true, true) : Date.ZoneName;
            At += 3;
            continue;
        }
        if (StartsWithToken(Tokens, At, "tzh") || StartsWithToken(Tokens, At, "tzm")) {
            const bool Hours = StartsWithToken(Tokens, At, "tzh");
            if (!Date.ZoneName.empty())
                throw EKestrova(
                    Refusal(Value, Column, "a time zone named " + Date.ZoneName, Format));
            if (!Date.HasZone) {
                if (Hours)
                    NoZone();
                // The separator between the hours and the minutes goes with them.
                else if (!Out.empty() && Out.back() == ':')
                    Out.pop_back();
            } else {
                Out += ZoneText(Date, Hours, !Hours);
            }
            At += 3;
            continue;
        }
        if (StartsWithToken(Tokens, At, "am") || StartsWithToken(Tokens, At, "pm")) {
            Out += InCaseOf(Tokens.substr(At, 2), Date.Hour >= 12 ? "PM" : "AM");
            At += 2;
            continue;
        }
        Out += Tokens[At++];
    }
    if (!ShowsFraction && Date.Fraction.find_first_not_of('0') != std::string::npos)
        throw EKestrova(Refusal(Value, Column, "a fraction of a second", Format));
    return Out;
}
