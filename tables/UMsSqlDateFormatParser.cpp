// SQL Server's notation of the date-format language and its value rearrangements.
#include "tables/UMsSqlDateFormatParser.h"

#include "tables/UDateFormatParserInternal.h"
#include "tables/UValueFormatInternal.h"
#include "platform/regex/Regex.h"

#include <vector>

using namespace ValueFormatInternal;
using namespace DateFormatParserInternal;

// Rewrites date values from many notations into forms with the year or the month in front, and
// translates the format text to match SQL Server's notation. AddSpecialFormats registers the
// formats that need more than translation, and AdjustSpecialValue picks a branch by FFormat and
// rearranges FValue in place. PrepareValue runs the clean-up steps for month names, AM/PM marks,
// wrappers, zones and day names. The rearranging branches may leave a month word, zone or day name
// in the value, which those steps deal with. In TranslateFormat "hh24" is shortened before "f" is
// replaced.
std::string TMsSqlDateFormatParser::TranslateFormat(const std::string& Format) const {
    return ReplaceAll(ReplaceAll(Format, "hh24", "hh"), "f", "n");
}

// Each format tested in AdjustSpecialValue is listed here, so a new branch there needs its entry
// here too. A listed format without a branch of its own, such as "yyyymm", can be changed there
// only by AdjustSharedValue.
void TMsSqlDateFormatParser::AddSpecialFormats() {
    for (const char* Format : {"dd/mm/yyyy",
                               "dd.mm.yyyy",
                               "dd-mm-yyyy",
                               "dd.mm.yyyy.",
                               "yy.mm.dd",
                               "yy/mm/dd",
                               "dd/mm/yy",
                               "dd.mm.yy",
                               "dd-mm-yy",
                               "mm/dd/yy",
                               "mm-dd-yy",
                               "mm.dd.yyyy hh24.mi.ss",
                               "dd.mm.yyyy hh24:mi:ss",
                               "yyyy_mm_dd_hh24:mi:ss",
                               "yyyy_mm_dd hh24:mi:ss",
                               "yyyy_mm_dd hh24_mi_ss",
                               "yyyy mm dd hh24:mi:ss",
                               "dd.mm.yyyy. hh24:mi:ss",
                               "dd/mm/yyyy hh24.mi",
                               "dd-mm-yy hh24:mi",
                               "yyyymmddhh24miss",
                               "yyyymm",
                               "yyyy-mm",
                               "yyyy:mm:dd",
                               "yyyy:mm:dd hh24:mi:ss",
                               "yyyy:mm:dd hh24:mi:ssTZR",
                               "yyyy-mm-dd-hh24.mi.ss.ffffff",
                               "yyyy/mm/dd AM hh:mi:ss",
                               "dd/mm/yyyy hh:mi:ss AM",
                               "mm/dd/yy hh:mi AM",
                               "mm/dd/yy hh:mi:ss AM",
                               "mm/dd/yy hh24:mi:ss",
                               "dd mon yy",
                               "dd-mon-yy",
                               "dd mon yyyy",
                               "dd-mon-yyyy",
                               "dd mon yyyy hh24:mi:ss:fff",
                               "dd-mon-yy hh.mi.ss.ffffff AM",
                               "dy, dd mon yyyy",
                               "dy, dd mon yyyy hh24:mi:ss TZR",
                               "dy mon dd yyyy hh24:mi:ss GMTTZR",
                               "dy mon dd hh24:mi:ss TZR yyyy",
                               "dd/mon/yyyy:hh24:mi:ss TZR",
                               "yyyy-mm-dd hh24:mi:ss UTC"})
        FSpecialFormats.push_back(Format);
}

// Day, month and year of a date written with separators, by its pieces: "4/3/2021" and
// "04/03/2021" both give "2021-03-04"-style text (pieces kept as written).
static bool ReorderPieces(const std::string& Date, std::string_view Separators, int DayIndex,
                          int MonthIndex, int YearIndex, const std::string& YearPrefix,
                          std::string& Result) {
    // Any count other than three pieces returns false and leaves Result untouched, so the caller
    // keeps its value.
    std::vector<std::string> Pieces = SplitAny(Date, Separators);
    if (Pieces.size() != 3)
        return false;
    // Written month, day, year. "25/12/21" with indices 0, 1, 2 and prefix "20" gives
    // "12-25-2021".
    Result = Pieces[MonthIndex] + "-" + Pieces[DayIndex] + "-" + YearPrefix + Pieces[YearIndex];
    return true;
}

void TMsSqlDateFormatParser::AdjustSpecialValue() {
    // A result from the shared rules is final: none of the branches below runs after it.
    if (std::optional<std::string> Shared = AdjustSharedValue(FFormat, FValue)) {
        FValue = *Shared;
        return;
    }
    // Counted in characters on the incoming value; the branches use it to tell full-length values
    // from shorter ones.
    const std::size_t Length = Utf8Length(FValue);
    std::string Date;
    std::string Rest;
    std::string Day;
    std::string Month;
    std::string Year;
    std::string Result;

    // "25.12.2021" becomes "2021-12-25". A value that does not split into exactly three pieces is
    // cut by position instead, provided it has ten characters. With "dd-mm-yyyy" any length but
    // ten matches no later branch, so the value stays as it is.
    if (FormatIsOneOf({"dd/mm/yyyy", "dd.mm.yyyy"}) ||
        (FormatIsOneOf({"dd-mm-yyyy"}) && Length == 10)) {
        // Split at the separators, so unpadded days and months ("4.3.2021") come out right too.
        if (SplitDayMonthYear(FValue, "/.-", Day, Month, Year) &&
            SplitAny(FValue, "/.-").size() == 3)
            FValue = Year + "-" + Month + "-" + Day;
        else if (Length >= 10)
            FValue = Utf8Copy(FValue, 7, 4) + "-" + Utf8Copy(FValue, 4, 2) + "-" +
                     Utf8Copy(FValue, 1, 2);
        return;
    }
    // Only the point separates here, and a value that cannot be split is kept.
    if (FormatIsOneOf({"dd.mm.yyyy."})) {
        if (SplitDayMonthYear(FValue, ".", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day;
        return;
    }
    // "21.12.25" becomes "12-25-2021". With "yy/mm/dd" a value that is not eight characters long,
    // such as "21/1/5", is left alone.
    if (FormatIsOneOf({"yy.mm.dd"}) || (FormatIsOneOf({"yy/mm/dd"}) && Length == 8)) {
        // Read as year, month, day; written month-day-year.
        std::vector<std::string> Pieces = SplitAny(FValue, "./");
        if (Pieces.size() == 3)
            FValue = Pieces[1] + "-" + Pieces[2] + "-20" + Pieces[0];
        return;
    }
    // The day is the first piece and the month the second: "25/12/21" becomes "12-25-2021".
    if (FormatIsOneOf({"dd/mm/yy", "dd.mm.yy"}) || (FormatIsOneOf({"dd-mm-yy"}) && Length == 8)) {
        if (ReorderPieces(FValue, "/.-", 0, 1, 2, "20", Result))
            FValue = Result;
        return;
    }
    // The pieces already stand in month, day, year order, so only the separators and the century
    // change: "12/25/21" becomes "12-25-2021".
    if (FormatIsOneOf({"mm/dd/yy"}) || (FormatIsOneOf({"mm-dd-yy"}) && Length == 8)) {
        if (ReorderPieces(FValue, "/-", 1, 0, 2, "20", Result))
            FValue = Result;
        return;
    }
    // Only the part before the first blank is rearranged and the time is appended as written:
    // "25.12.2021 10:20:30" becomes "2021-12-25 10:20:30".
    if (FormatIsOneOf({"dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss"})) {
        if (SplitFirst(FValue, " ", Date, Rest) && SplitDayMonthYear(Date, ".", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day + " " + Rest;
        return;
    }
    // The time uses a point, which becomes a colon: "25/12/2021 10.20" gives "2021-12-25 10:20".
    if (FormatIsOneOf({"dd/mm/yyyy hh24.mi"})) {
        if (SplitFirst(FValue, " ", Date, Rest) && SplitDayMonthYear(Date, "/", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day + " " + ReplaceFirst(Rest, ".", ":");
        return;
    }
    if (FormatIsOneOf({"dd-mm-yy hh24:mi"})) {
        if (SplitFirst(FValue, " ", Date, Rest) && SplitDayMonthYear(Date, "-", Day, Month, Year))
            FValue = "20" + Year + "-" + Month + "-" + Day + " " + Rest;
        return;
    }
    // Exactly two replacements, because the third blank separates the date from the time and must
    // stay.
    if (FormatIsOneOf({"yyyy mm dd hh24:mi:ss"})) {
        FValue = ReplaceFirst(ReplaceFirst(FValue, " ", "-"), " ", "-");
        return;
    }
    // A month alone is no date, so its first day is added: "2021-12" becomes "2021-12-01".
    if (FormatIsOneOf({"yyyy-mm"})) {
        FValue += "-01";
        return;
    }
    if (FormatIsOneOf({"yyyy-mm-dd-hh24.mi.ss.ffffff"})) {
        // Needs at least one fraction digit after the point at character 20.
        // "2021-12-25-10.20.30.123456" is joined from characters 1 to 10, 12 to 19 and 20 onward,
        // giving "2021-12-25 10:20:30.123456"; the fraction keeps its point because only the
        // middle part is changed.
        if (Length > 20)
            FValue = Utf8Copy(FValue, 1, 10) + " " + ReplaceAll(Utf8Copy(FValue, 12, 8), ".", ":") +
                     Utf8Copy(FValue, 20, Length);
        return;
    }
    if (FormatIsOneOf({"yyyy/mm/dd AM hh:mi:ss"})) {
        // The AM/PM mark moves behind the time.
        std::string Mark;
        std::string Time;
        // An empty mark is refused, as there would be nothing to move. The date keeps its slashes.
        if (Length > 20 && SplitFirst(FValue, " ", Date, Rest) &&
            SplitFirst(Rest, " ", Mark, Time) && !Mark.empty())
            FValue = ReplaceAll(FValue, Mark, " ") + " " + Mark;
        return;
    }
    // The mark already stands behind the time and travels along in Rest.
    if (FormatIsOneOf({"dd/mm/yyyy hh:mi:ss AM"})) {
        if (SplitFirst(FValue, " ", Date, Rest) && SplitDayMonthYear(Date, "/", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day + " " + Rest;
        return;
    }
    if (FormatIsOneOf({"mm/dd/yy hh:mi AM", "mm/dd/yy hh:mi:ss AM", "mm/dd/yy hh24:mi:ss"})) {
        // The pieces are handed out in the order written, so passing Month before Day is what
        // reads the value month first: "12/25/21 10:20 PM" becomes "2021-12-25 10:20 PM".
        if (SplitFirst(FValue, " ", Date, Rest) && SplitDayMonthYear(Date, "/", Month, Day, Year))
            FValue = "20" + Year + "-" + Month + "-" + Day + " " + Rest;
        return;
    }
    // The month stays a word here, as in "2021-Dec-25"; turning it into a number is a step of
    // PrepareValue.
    if (FormatIsOneOf({"dd mon yy", "dd-mon-yy"})) {
        if (SplitDayMonthYear(FValue, " -", Day, Month, Year))
            FValue = "20" + Year + "-" + Month + "-" + Day;
        return;
    }
    if (FormatIsOneOf({"dd mon yyyy", "dd-mon-yyyy"})) {
        if (SplitDayMonthYear(FValue, " -", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day;
        return;
    }
    if (FormatIsOneOf({"dd mon yyyy hh24:mi:ss:fff"})) {
        std::vector<std::string> Pieces = SplitAny(FValue, " ");
        if (Pieces.size() < 4)
            return;
        std::string Time = Pieces[3];
        // A time that itself contains blanks was split too, so its remaining pieces are joined
        // again.
        for (std::size_t Index = 4; Index < Pieces.size(); ++Index)
            Time += " " + Pieces[Index];
        FValue = Pieces[2] + "-" + Pieces[1] + "-" + Pieces[0] + " " + Time;
        return;
    }
    if (FormatIsOneOf({"dy, dd mon yyyy", "dy, dd mon yyyy hh24:mi:ss TZR"})) {
        std::string DayName;
        if (!SplitFirst(FValue, ",", DayName, Rest))
            return;
        // Trimmed first so that the blank after the comma does not come before the day number.
        // "Sat, 25 Dec 2021 10:20:30 GMT" ends up as "Sat 2021-Dec-25 10:20:30 GMT".
        std::vector<std::string> Pieces = SplitAny(TrimControls(Rest), " ");
        if (Pieces.size() < 3)
            return;
        std::string Result = DayName + " " + Pieces[2] + "-" + Pieces[1] + "-" + Pieces[0];
        for (std::size_t Index = 3; Index < Pieces.size(); ++Index)
            Result += " " + Pieces[Index];
        FValue = Result;
        return;
    }
    // The year is the fourth piece and moves to the front of the date; "GMT" goes but the offset
    // stays: "Sat Dec 25 2021 10:20:30 GMT+0100" gives "Sat 2021-Dec-25 10:20:30 +0100".
    if (FormatIsOneOf({"dy mon dd yyyy hh24:mi:ss GMTTZR"})) {
        std::vector<std::string> Pieces = SplitAny(FValue, " ");
        if (Pieces.size() < 4)
            return;
        std::string Tail;
        for (std::size_t Index = 4; Index < Pieces.size(); ++Index)
            Tail += " " + Pieces[Index];
        FValue = Pieces[0] + " " + Pieces[3] + "-" + Pieces[1] + "-" + Pieces[2] +
                 ReplaceFirst(Tail, "GMT", "");
        return;
    }
    if (FormatIsOneOf({"dy mon dd hh24:mi:ss TZR yyyy"})) {
        std::string Head;
        std::string Time;
        std::string Zone;
        if (!SplitZoneYearValue(FValue, Head, Time, Zone, Year))
            return;
        std::vector<std::string> Pieces = SplitAny(TrimControls(Head), " ");
        if (Pieces.size() < 3)
            return;
        // The zone was split off only to reach the year behind it and is not written back.
        FValue = Pieces[0] + " " + Year + "-" + Pieces[1] + "-" + Pieces[2] + " " + Time;
        return;
    }
    if (FormatIsOneOf({"dd-mon-yy hh.mi.ss.ffffff AM"})) {
        // Year, month name and day joined by "-", then the clock with ":" between its parts.
        static const Regex Clock = Regex::Compile(R"(^(\d{1,2}).(\d{1,2}).(\d{1,2}).(\d+)(.*)$)");
        RegexMatch Match;
        if (!SplitFirst(FValue, " ", Date, Rest) || !SplitDayMonthYear(Date, "-", Day, Month, Year))
            return;
        // "10.20.30.123456 PM" becomes "10:20:30.123456 PM". A clock that does not match is kept
        // as written, while the date is still rearranged.
        if (Clock.FirstMatch(Rest, Match))
            Rest = Match.Groups[1].Text + ":" + Match.Groups[2].Text + ":" + Match.Groups[3].Text +
                   "." + Match.Groups[4].Text + Match.Groups[5].Text;
        FValue = "20" + Year + "-" + Month + "-" + Day + " " + Rest;
        return;
    }
    // The first colon stands between date and time; those inside the time stay.
    if (FormatIsOneOf({"dd/mon/yyyy:hh24:mi:ss TZR"})) {
        FValue = ReplaceFirst(FValue, ":", " ");
        return;
    }
    if (FormatIsOneOf({"yyyy-mm-dd hh24:mi:ss UTC"}))
        FValue = ReplaceFirst(FValue, "UTC", "");
}

// MonthNamesToNumbers is the step MySQL's version lacks, since only there the format has a
// specifier for month names.
void TMsSqlDateFormatParser::PrepareValue() {
    TranslateMonthNames();
    MonthNamesToNumbers();
    TranslateAmPm();
    RemoveISODateWrapper();
    RemoveTimeZone();
    RemoveDayName();
}
