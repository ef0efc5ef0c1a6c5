// SQLite's handling of the date-format language: values rewritten as ISO date-time texts.
#include "tables/USqliteDateFormatParser.h"

#include "tables/UDateFormatDetector.h"
#include "tables/UValueFormatInternal.h"

using namespace ValueFormatInternal;

void TSqliteDateFormatParser::AddSpecialFormats() {
    for (const TDateFormatRow& Row : DateFormatRows())
        if (!ContainsText(Row.Format, "excel") && Row.Format != "yyyymm")
            FSpecialFormats.push_back(Row.Format);
}

void TSqliteDateFormatParser::AdjustSpecialValue() {
    if (FormatIsOneOf({"ISODate"}))
        return;
    TranslateAmPm();
    TranslateMonthNames();
    TDateParts Parts;
    if (!ReadDateParts(FValue, FFormat, Parts))
        return;
    std::string Hour = Parts.Hour;
    // The 12-hour clock: 12 AM is midnight, 12 PM noon.
    if (!Hour.empty() && Contains(FFormat, "AM")) {
        std::optional<int> Number = ParseWholeNumber(Hour);
        if (Number && Parts.IsPm && *Number < 12)
            Hour = std::to_string(*Number + 12);
        else if (Number && !Parts.IsPm && Parts.IsAm && *Number == 12)
            Hour = "0";
    }
    // SQLite's date functions read only zero-padded ISO texts.
    std::string Result;
    if (!Parts.Year.empty()) {
        // A year before the year 1 keeps its sign: SQLite has no such date, and the script refuses
        // the row rather than write the date of the year after the sign.
        Result = (Parts.SignedYear ? "-" : "") + Parts.Year;
        if (!Parts.Month.empty()) {
            Result += "-" + ZeroPad(Parts.Month, 2);
            if (!Parts.Day.empty())
                Result += "-" + ZeroPad(Parts.Day, 2);
        }
    }
    if (!Hour.empty() && (Parts.Year.empty() || !Parts.Day.empty())) {
        Result += (Result.empty() ? "" : " ") + ZeroPad(Hour, 2);
        if (!Parts.Minute.empty()) {
            Result += ":" + ZeroPad(Parts.Minute, 2);
            if (!Parts.Second.empty()) {
                Result += ":" + ZeroPad(Parts.Second, 2);
                if (!Parts.Fraction.empty())
                    Result += "." + Parts.Fraction;
            }
        }
    }
    FValue = Result;
}

void TSqliteDateFormatParser::PrepareValue() {
    FValue = TrimControls(FValue);
}
