// Rules shared by the per-database date-format parsers.
#include "tables/UDateFormatParserInternal.h"

#include "tables/UValueFormatInternal.h"

#include <initializer_list>
#include <vector>

using namespace ValueFormatInternal;

namespace DateFormatParserInternal {

// Rewrites date-format texts and date values into a shape that a database's format model can read.
// The functions work on format texts, expanding fraction counts and replacing spreadsheet kinds,
// or on values, moving and replacing pieces found by position or separator. They keep no state
// between calls, so a caller may use them singly and in any order. A value that does not fit the
// expected shape is not forced into it: it comes back unchanged, or the result is false or empty,
// and the caller decides what to do next.
std::string ReplaceAllIgnoringCase(std::string_view Text, std::string_view From,
                                   std::string_view To) {
    return ReplaceAll(Text, From, To, true);
}

std::string FractionCountsAsRuns(std::string_view Text) {
    std::string Result;
    Result.reserve(Text.size() + 8);
    for (std::size_t Pos = 0; Pos < Text.size();) {
        std::size_t Run = 0;
        while (Pos + Run < Text.size() && Text[Pos + Run] == 'f')
            ++Run;
        if (Run == 0) {
            Result += Text[Pos++];
            continue;
        }
        const std::size_t After = Pos + Run;
        // The digit is a count only after exactly two letters and when no other digit follows:
        // "ss.ff3" becomes "ss.fff", while "ff10" and "fff6" keep their digits as text.
        const bool Counted =
            Run == 2 && After < Text.size() && Text[After] >= '1' && Text[After] <= '9' &&
            (After + 1 == Text.size() || Text[After + 1] < '0' || Text[After + 1] > '9');
        if (Counted) {
            Result.append(static_cast<std::size_t>(Text[After] - '0'), 'f');
            Pos = After + 1;
        } else {
            Result.append(Run, 'f');
            Pos = After;
        }
    }
    return Result;
}

// The value of a format with a fraction and an offset after the seconds, written as that format
// reads it: a missing fraction as ".0" (else the separator before the offset would be taken for
// the fraction's, and the offset's digits for the fraction), and an offset of hours alone ("-04")
// or without its colon ("+0545") with its minutes after a colon.
std::string WithWholeZoneParts(const std::string& Value, bool HasFraction) {
    // Answers false past the end, so the scans below can look ahead without a length check of
    // their own.
    const auto Digit = [&](std::size_t At) {
        return At < Value.size() && Value[At] >= '0' && Value[At] <= '9';
    };
    std::size_t Pos = 0;
    // Finds the first hh:mi:ss by its shape, so any date layout may stand before it; in
    // "2021-03-04 10:11:12 -04" Pos stops at 11.
    while (Pos + 8 <= Value.size() &&
           !(Digit(Pos) && Digit(Pos + 1) && Value[Pos + 2] == ':' && Digit(Pos + 3) &&
             Digit(Pos + 4) && Value[Pos + 5] == ':' && Digit(Pos + 6) && Digit(Pos + 7)))
        ++Pos;
    if (Pos + 8 > Value.size())
        return Value;
    std::size_t End = Pos + 8;
    std::string Head = Value.substr(0, End);
    if (End < Value.size() && Value[End] == '.') {
        const std::size_t Start = End++;
        while (Digit(End))
            ++End;
        Head += Value.substr(Start, End - Start);
    } else if (HasFraction) {
        Head += ".0";
    }
    std::size_t Sign = End;
    while (Sign < Value.size() && Value[Sign] == ' ')
        ++Sign;
    // Without a sign there is no offset to complete, and the value goes back untouched, even
    // without the ".0" already put into Head.
    if (Sign >= Value.size() || (Value[Sign] != '+' && Value[Sign] != '-'))
        return Value;
    std::string Digits;
    std::size_t At = Sign + 1;
    // Colons are dropped while collecting, so "+05:45" and "+0545" both give "0545" and share the
    // rebuilding below.
    for (; At < Value.size() && (Digit(At) || Value[At] == ':'); ++At)
        if (Value[At] != ':')
            Digits += Value[At];
    // Anything after the offset, or an offset of another shape, goes to the server as written.
    if (At != Value.size() || (Digits.size() != 1 && Digits.size() != 2 && Digits.size() != 4))
        return Value;
    // One digit is an hour without its leading zero. With HasFraction, "10:11:12 -4" goes through
    // "04" and "0400" to "10:11:12.0 -04:00".
    if (Digits.size() == 1)
        Digits.insert(0, "0");
    if (Digits.size() == 2)
        Digits += "00";
    return Head + Value.substr(End, Sign - End) + Value[Sign] + Digits.substr(0, 2) + ":" +
           Digits.substr(2);
}

bool HoldsZoneAfterSeconds(std::string_view Format) {
    // A format with a day name has its year after the zone, as in "dy mon dd hh24:mi:ss TZR yyyy",
    // so the offset is not the end of the text.
    return (ContainsText(Format, "TZR") || ContainsText(Format, "TZH")) &&
           !ContainsText(Format, "dy");
}

std::string ReplaceExcelNames(std::string_view Text, std::string_view DateTime,
                              std::string_view Date, std::string_view Time) {
    // "EXCEL DATE" is the start of "EXCEL DATETIME"; replaced first, it would leave a stray "TIME"
    // behind.
    std::string Result = ReplaceAllIgnoringCase(Text, "EXCEL DATETIME", DateTime);
    Result = ReplaceAllIgnoringCase(Result, "EXCEL DATE", Date);
    return ReplaceAllIgnoringCase(Result, "EXCEL TIME", Time);
}

static bool Is(const std::string& Format, std::initializer_list<const char*> Candidates) {
    for (const char* Candidate : Candidates)
        if (SameText(Format, Candidate))
            return true;
    return false;
}

std::optional<std::string> AdjustSharedValue(const std::string& Format, const std::string& Value) {
    std::string DatePart;
    std::string TimePart;
    if (Is(Format, {"mm.dd.yyyy hh24.mi.ss"})) {
        // Dots mean different things in the two halves, so they are split first: "03.04.2021
        // 10.11.12" becomes "03/04/2021 10:11:12".
        if (!SplitFirst(Value, " ", DatePart, TimePart))
            return Value;
        return ReplaceAll(DatePart, ".", "/") + " " + ReplaceAll(TimePart, ".", ":");
    }
    if (Is(Format, {"yyyy_mm_dd_hh24:mi:ss"})) {
        // Each call uses up the first underscore left, so the third call meets the one between
        // date and time.
        std::string Result = ReplaceFirst(Value, "_", "-");
        Result = ReplaceFirst(Result, "_", "-");
        return ReplaceFirst(Result, "_", " ");
    }
    if (Is(Format, {"yyyy_mm_dd hh24:mi:ss"}))
        return ReplaceFirst(ReplaceFirst(Value, "_", "-"), "_", "-");
    if (Is(Format, {"yyyy_mm_dd hh24_mi_ss"})) {
        std::string Result = Value;
        for (const char* Separator : {"-", "-", ":", ":"})
            Result = ReplaceFirst(Result, "_", Separator);
        return Result;
    }
    if (Is(Format, {"yyyymmddhh24miss"})) {
        // Fourteen characters fill the six fields; further ones are dropped. "20210304101112"
        // becomes "2021-03-04 10:11:12".
        if (Utf8Length(Value) < 14)
            return Value;
        return Utf8Copy(Value, 1, 4) + "-" + Utf8Copy(Value, 5, 2) + "-" + Utf8Copy(Value, 7, 2) +
               " " + Utf8Copy(Value, 9, 2) + ":" + Utf8Copy(Value, 11, 2) + ":" +
               Utf8Copy(Value, 13, 2);
    }
    if (Is(Format, {"yyyymm"})) {
        if (Utf8Length(Value) < 6)
            return Value;
        return Utf8Copy(Value, 1, 4) + "-" + Utf8Copy(Value, 5, 2) + "-01";
    }
    if (Is(Format, {"yyyy:mm:dd"}))
        return ReplaceAll(Value, ":", "-");
    if (Is(Format, {"yyyy:mm:dd hh24:mi:ss", "yyyy:mm:dd hh24:mi:ssTZR"})) {
        // The colons of the time must stay, so only the date half is changed.
        if (!SplitFirst(Value, " ", DatePart, TimePart))
            return Value;
        return ReplaceAll(DatePart, ":", "-") + " " + TimePart;
    }
    return std::nullopt;
}

bool SplitZoneYearValue(const std::string& Value, std::string& Head, std::string& Time,
                        std::string& Zone, std::string& Year) {
    // Shortest sensible form: "X 0:0:0 +0000 2021" still has 8 characters of time before the zone.
    if (Utf8Length(Value) < 20)
        return false;
    Year = Utf8Right(Value, 4);
    // Cuts one character more than the field just read, to take the blank before it as well; the
    // zone must therefore be five characters wide, like "+0000".
    std::string Rest = Utf8DropRight(Value, 5);
    Zone = Utf8Right(Rest, 5);
    Rest = Utf8DropRight(Rest, 6);
    Time = Utf8Right(Rest, 8);
    Head = ReplaceFirst(Rest, Time, " ");
    return true;
}

bool SplitDayMonthYear(const std::string& DatePart, std::string_view Separators, std::string& Day,
                       std::string& Month, std::string& Year) {
    // Pieces after the third are ignored, and on false the three outputs keep their old contents.
    std::vector<std::string> Pieces = SplitAny(DatePart, Separators);
    if (Pieces.size() < 3)
        return false;
    Day = Pieces[0];
    Month = Pieces[1];
    Year = Pieces[2];
    return true;
}

} // namespace DateFormatParserInternal
