// MySQL's notation of the date-format language (STR_TO_DATE specifiers) and its value preparation.
#include "tables/UMysqlDateFormatParser.h"

#include "tables/UDateFormatDetector.h"
#include "tables/UDateFormatParserInternal.h"
#include "tables/UValueFormatInternal.h"

using namespace ValueFormatInternal;
using namespace DateFormatParserInternal;

// Translates formats into STR_TO_DATE specifiers and changes values so that they fit the
// translated text. GetDateParamExpression drops zones and day names from the format, and
// PrepareValue removes the same parts from the value, so the two must be changed together.
// AdjustSpecialValue handles the formats in which that is not enough: seven-digit fractions, a
// mark before the time and a year behind the zone.
std::string TMysqlDateFormatParser::TranslateFormat(const std::string& Format) const {
    static const std::pair<const char*, const char*> Tokens[] = {
        {"yyyy", "%Y"}, {"yy", "%y"}, {"mm", "%m"}, {"mon", "%M"}, {"dy", "%w"}, {"dd", "%d"},
        {"hh24", "%H"}, {"hh", "%h"}, {"mi", "%i"}, {"ss", "%s"},  {"AM", "%p"},
    };
    std::string Result = Format;
    // The table's order matters: "yyyy" must go before "yy" and "hh24" before "hh", or the shorter
    // token would eat part of the longer one.
    for (const auto& [Token, Specifier] : Tokens)
        Result = ReplaceAll(Result, Token, Specifier);
    Result = ReplaceFractionRuns(Result, [](std::size_t) { return std::string("%f"); });
    // A format that already held "%f" has a doubled percent sign after the step above.
    return ReplaceAll(Result, "%%f", "%f");
}

std::string TMysqlDateFormatParser::GetDateParamExpression(const std::string& Format,
                                                           TFieldType FieldType) {
    std::string Result = TranslateIsoFormat(Format);
    Result = ReplaceExcelNames(Result, "%Y-%m-%d %H:%i:%s", "%Y-%m-%d", "%H:%i:%s");
    Result = ReplaceAll(Result, "%p %h:%i:%s", "%h:%i:%s %p");
    // " TZR" is tried before "TZR" so that its blank goes too. "%w, %d %M %Y" loses "%w," here and
    // its leading blank in the final trim.
    for (const char* Removed : {" TZR", "TZR", "GMT,", "%w,", "%w "})
        Result = ReplaceAll(Result, Removed, "");
    return TrimControls(Result);
}

// Every zone format of the shared table is taken from there.
void TMysqlDateFormatParser::AddSpecialFormats() {
    for (const TDateFormatRow& Row : DateFormatRows())
        if (ContainsText(Row.Format, "TZR"))
            FSpecialFormats.push_back(Row.Format);
    for (const char* Format : {"yyyy-mm-dd hh24:mi:ss.fffffff", "yyyy/mm/dd AM hh:mi:ss",
                               "yyyy-mm-dd AM hh:mi:ss", "dy, dd mon yyyy"})
        FSpecialFormats.push_back(Format);
}

void TMysqlDateFormatParser::AdjustSpecialValue() {
    // MySQL keeps six fraction digits.
    if (FormatIsOneOf({"yyyy-mm-dd hh24:mi:ss.fffffff"})) {
        // The seventh digit is cut, not rounded: ".1234567" becomes ".123456".
        FValue = Utf8DropRight(FValue, 1);
        return;
    }
    if (FormatIsOneOf({"yyyy-mm-dd hh24:mi:ss.fffffff TZR"})) {
        // The zone must go first; only then is the surplus digit the last character.
        RemoveTimeZone();
        FValue = Utf8DropRight(TrimControls(FValue), 1);
        return;
    }
    if (FormatIsOneOf({"yyyy/mm/dd AM hh:mi:ss", "yyyy-mm-dd AM hh:mi:ss"})) {
        // The AM/PM mark moves behind the time.
        std::string Date;
        std::string Rest;
        std::string Mark;
        std::string Time;
        if (!SplitFirst(FValue, " ", Date, Rest) || !SplitFirst(Rest, " ", Mark, Time))
            return;
        // "2021/12/25 PM 10:20:30" becomes "2021/12/25 10:20:30 PM".
        FValue = ReplaceFirst(FValue, " " + Mark, "") + " " + Mark;
        return;
    }
    if (FormatIsOneOf({"dy mon dd hh24:mi:ss TZR yyyy"})) {
        // The year moves in front of the zone.
        if (Utf8Length(FValue) < 11)
            return;
        // Cut by position, counting on a four-digit year and a five-character zone: "10:20:30
        // +0100 2021" becomes "10:20:30 2021 +0100".
        std::string Year = Utf8Right(FValue, 4);
        std::string Rest = Utf8DropRight(FValue, 5);
        std::string Zone = Utf8Right(Rest, 5);
        FValue = Utf8DropRight(Rest, 5) + Year + " " + Zone;
    }
}

void TMysqlDateFormatParser::PrepareValue() {
    TranslateMonthNames();
    TranslateAmPm();
    RemoveISODateWrapper();
    RemoveTimeZone();
    RemoveDayName();
}
