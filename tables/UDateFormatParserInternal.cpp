// Rules shared by the per-database date-format parsers.
#include "tables/UDateFormatParserInternal.h"

#include "tables/UValueFormatInternal.h"

#include <initializer_list>
#include <vector>

using namespace ValueFormatInternal;

namespace DateFormatParserInternal {

std::string ReplaceAllIgnoringCase(std::string_view Text, std::string_view From,
                                   std::string_view To) {
    return ReplaceAll(Text, From, To, true);
}

std::string ReplaceExcelNames(std::string_view Text, std::string_view DateTime,
                              std::string_view Date, std::string_view Time) {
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
        if (!SplitFirst(Value, " ", DatePart, TimePart))
            return Value;
        return ReplaceAll(DatePart, ".", "/") + " " + ReplaceAll(TimePart, ".", ":");
    }
    if (Is(Format, {"yyyy_mm_dd_hh24:mi:ss"})) {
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
    std::string Rest = Utf8DropRight(Value, 5);
    Zone = Utf8Right(Rest, 5);
    Rest = Utf8DropRight(Rest, 6);
    Time = Utf8Right(Rest, 8);
    Head = ReplaceFirst(Rest, Time, " ");
    return true;
}

bool SplitDayMonthYear(const std::string& DatePart, std::string_view Separators, std::string& Day,
                       std::string& Month, std::string& Year) {
    std::vector<std::string> Pieces = SplitAny(DatePart, Separators);
    if (Pieces.size() < 3)
        return false;
    Day = Pieces[0];
    Month = Pieces[1];
    Year = Pieces[2];
    return true;
}

} // namespace DateFormatParserInternal
