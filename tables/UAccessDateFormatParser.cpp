// Access's notation of the date-format language and its value rearrangements.
#include "tables/UAccessDateFormatParser.h"

#include "tables/UDateFormatParserInternal.h"
#include "tables/UValueFormatInternal.h"

#include <vector>

using namespace ValueFormatInternal;
using namespace DateFormatParserInternal;

// Adapts date formats and values to Access's notation. TranslateFormat rewrites format tokens, so
// "hh24:mi:ss.fff" becomes "hh:mi:ss.nnn", while AddSpecialFormats registers a fixed set of whole
// formats. AdjustAccessFamilyValue picks a rearrangement by format and rewrites FValue in place,
// mostly towards year, month, day order. PrepareValue instead runs a fixed chain of clean-up
// steps. The methods work together through the parser's own fields, not through arguments or
// results.
std::string TAccessDateFormatParser::TranslateFormat(const std::string& Format) const {
    return ReplaceAll(ReplaceAll(Format, "hh24", "hh"), "f", "n");
}

// Appends to FSpecialFormats without clearing it, so a second call would list the formats twice. A
// format with no branch in AdjustAccessFamilyValue, such as "yyyymm", can be rearranged there only
// by AdjustSharedValue.
void TAccessDateFormatParser::AddSpecialFormats() {
    for (const char* Format : {"yyyy.mm.dd",
                               "dd.mm.yyyy",
                               "yyyymmdd",
                               "yyyymm",
                               "yymmdd",
                               "dd/mm/yy",
                               "dd.mm.yy",
                               "dd-mm-yy",
                               "yy.mm.dd",
                               "yy/mm/dd",
                               "dd mon yy",
                               "mon dd, yy",
                               "yyyy-mm-ddThh24:mi:ss.fff",
                               "mm.dd.yyyy hh24.mi.ss",
                               "dd.mm.yyyy hh24:mi:ss",
                               "yyyy_mm_dd_hh24:mi:ss",
                               "yyyy_mm_dd hh24:mi:ss",
                               "yyyy_mm_dd hh24_mi_ss",
                               "yyyymmdd hh24:mi:ss",
                               "yyyy-mm-dd-hh24.mi.ss.ffffff",
                               "yyyy-mm-dd hh24.mi.ss.ff",
                               "yyyy.mm.dd hh24:mi:ss.fff",
                               "yyyymmddhh24miss",
                               "dd.mm.yyyy.",
                               "dd.mm.yyyy. hh24:mi:ss",
                               "yyyy:mm:dd",
                               "yyyy:mm:dd hh24:mi:ss",
                               "yyyy:mm:dd hh24:mi:ssTZR",
                               "dy mon dd hh24:mi:ss TZR yyyy",
                               "dd/mon/yyyy:hh24:mi:ss TZR",
                               "yyyy-mm-dd hh24:mi:ss UTC"})
        FSpecialFormats.push_back(Format);
}

void TAccessDateFormatParser::AdjustSpecialValue() {
    AdjustAccessFamilyValue(/*KeepsZone=*/true);
}

// KeepsZone matters only in the branch for "dy mon dd hh24:mi:ss TZR yyyy". Where a branch tests
// the length or a split, a value that fails the test stays as it was.
void TAccessDateFormatParser::AdjustAccessFamilyValue(bool KeepsZone) {
    // A shared rearrangement ends the method, so the branches below do not rearrange its result a
    // second time.
    if (std::optional<std::string> Shared = AdjustSharedValue(FFormat, FValue)) {
        FValue = *Shared;
        return;
    }
    // Counted in characters, like the 1-based positions given to Copy. Copy reads FValue as it is
    // at the time of the call, so a branch must take its parts before assigning the new value.
    const std::size_t Length = Utf8Length(FValue);
    auto Copy = [this](std::size_t Start, std::size_t Count) {
        return Utf8Copy(FValue, Start, Count);
    };
    std::string Date;
    std::string Rest;
    std::string Day;
    std::string Month;
    std::string Year;

    if (FormatIsOneOf({"yyyy.mm.dd", "dd.mm.yyyy"})) {
        FValue = ReplaceAll(FValue, ".", "-");
    } else if (FormatIsOneOf({"yyyymmdd"})) {
        // "20240131" becomes "2024-01-31"; the exact length makes sure that each part is complete.
        if (Length == 8)
            FValue = Copy(1, 4) + "-" + Copy(5, 2) + "-" + Copy(7, 2);
    } else if (FormatIsOneOf({"yymmdd"})) {
        if (Length == 6)
            FValue = Copy(1, 2) + "-" + Copy(3, 2) + "-" + Copy(5, 2);
    } else if (FormatIsOneOf({"dd/mm/yy", "dd.mm.yy", "dd-mm-yy"})) {
        // The parts are taken by position, skipping characters 3 and 6, so one branch serves all
        // three separators: "31/01/24" becomes "24-01-31".
        if (Length == 8)
            FValue = Copy(7, 2) + "-" + Copy(4, 2) + "-" + Copy(1, 2);
    } else if (FormatIsOneOf({"yy.mm.dd", "yy/mm/dd"})) {
        if (Length == 8)
            FValue = ReplaceAll(ReplaceAll(FValue, ".", "-"), "/", "-");
    } else if (FormatIsOneOf({"dd mon yy"})) {
        std::vector<std::string> Pieces = SplitAny(FValue, " ");
        // The piece count protects Pieces[0] and Pieces[1]. The year is the last two characters,
        // so "31 Jan 24" and "31 Jan 2024" both give "24 Jan 31".
        if (Length > 8 && Pieces.size() >= 3)
            FValue = Utf8Right(FValue, 2) + " " + TrimControls(Pieces[1]) + " " +
                     TrimControls(Pieces[0]);
    } else if (FormatIsOneOf({"mon dd, yy"})) {
        std::string BeforeComma;
        std::string AfterComma;
        std::string MonthName;
        std::string DayText;
        // The second split works on what the first one put into BeforeComma, so their order
        // matters. "Jan 31, 24" is cut into "Jan", "31" and "24" and becomes "24 Jan 31".
        if (Length > 8 && SplitFirst(FValue, ",", BeforeComma, AfterComma) &&
            SplitFirst(BeforeComma, " ", MonthName, DayText))
            FValue = TrimControls(AfterComma) + " " + TrimControls(MonthName) + " " +
                     TrimControls(DayText);
    } else if (FormatIsOneOf({"yyyy-mm-ddThh24:mi:ss.fff"})) {
        FValue = ReplaceAll(FValue, "T", " ");
    } else if (FormatIsOneOf({"dd.mm.yyyy hh24:mi:ss", "dd.mm.yyyy. hh24:mi:ss"})) {
        if (SplitFirst(FValue, " ", Date, Rest) && SplitDayMonthYear(Date, ".", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day + " " + Rest;
    } else if (FormatIsOneOf({"yyyymmdd hh24:mi:ss"})) {
        if (SplitFirst(FValue, " ", Date, Rest))
            FValue = Utf8Copy(Date, 1, 4) + "-" + Utf8Copy(Date, 5, 2) + "-" +
                     Utf8Copy(Date, 7, 2) + " " + Rest;
    } else if (FormatIsOneOf({"yyyy-mm-dd-hh24.mi.ss.ffffff"})) {
        // Character 11, the dash between date and time, is replaced by a blank. Length as the
        // count is more than what remains and so simply means up to the end.
        if (Length > 18)
            FValue = Copy(1, 10) + " " + Copy(12, Length);
    } else if (FormatIsOneOf({"yyyy-mm-dd hh24.mi.ss.ff"})) {
        if (Length > 21)
            FValue = Copy(1, 19);
    } else if (FormatIsOneOf({"yyyy.mm.dd hh24:mi:ss.fff"})) {
        // The fraction is cut off before the dots are replaced, so only the date's dots turn into
        // dashes.
        if (Length > 21)
            FValue = ReplaceAll(Copy(1, 19), ".", "-");
    } else if (FormatIsOneOf({"dd.mm.yyyy."})) {
        if (SplitDayMonthYear(FValue, ".", Day, Month, Year))
            FValue = Year + "-" + Month + "-" + Day;
    } else if (FormatIsOneOf({"dy mon dd hh24:mi:ss TZR yyyy"})) {
        std::string Head;
        std::string Time;
        std::string Zone;
        // No blank is added between Head and Year, so a separator there has to come from Head
        // itself.
        if (SplitZoneYearValue(FValue, Head, Time, Zone, Year))
            FValue = Head + Year + " " + Time + (KeepsZone ? " " + Zone : "");
    } else if (FormatIsOneOf({"dd/mon/yyyy:hh24:mi:ss TZR"})) {
        // Only the first colon, the one between date and time, is replaced: "31/Jan/2024:10:20:30
        // +0100" becomes "31/Jan/2024 10:20:30 +0100".
        if (SplitFirst(FValue, ":", Date, Rest))
            FValue = Date + " " + Rest;
    } else if (FormatIsOneOf({"yyyy-mm-dd hh24:mi:ss UTC"})) {
        if (SplitFirst(FValue, " UTC", Date, Rest))
            FValue = Date;
    }
}

// Each step works on what the earlier ones left, so a new step has to be placed by what it still
// needs to find. The zone and Z steps run before the fraction step, which matters for a text like
// "10:20:30.123Z", where the Z follows the fraction.
void TAccessDateFormatParser::PrepareValue() {
    TranslateMonthNames();
    TranslateAmPm();
    RemoveISODateWrapper();
    RemoveTimeZone();
    RemoveTrailingZ();
    RemoveFraction();
    ReplaceTSeparator();
    RemoveDayName();
}
