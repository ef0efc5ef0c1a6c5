// PostgreSQL's notation of the date-format language and its value preparation.
#include "tables/UPostgresDateFormatParser.h"

#include "tables/UDateFormatParserInternal.h"
#include "tables/UValueFormatInternal.h"

using namespace ValueFormatInternal;
using namespace DateFormatParserInternal;

std::string TPostgresDateFormatParser::TranslateFormat(const std::string& Format) const {
    std::string Result = ReplaceFractionRuns(
        Format, [](std::size_t Count) { return std::string(Count > 3 ? "US" : "MS"); });
    // Lower case keeps "TZ" and "Time" out of the quoting of "T"; upper case comes back last.
    Result = ReplaceAll(Result, "TZ", "tz");
    Result = ReplaceAll(Result, "Time", "time");
    // The words "Auto Detect" and the spreadsheet kinds are no formats: their letters stay as they
    // are, so translating them again changes nothing.
    if (!ContainsText(FFormat, "DETECT") && !ContainsText(Format, "DETECT") &&
        !ContainsText(Format, "EXCEL"))
        Result = ReplaceAll(Result, "T", "\"T\"");
    return AsciiUpper(Result);
}

std::string TPostgresDateFormatParser::GetDateParamExpression(const std::string& Format,
                                                              TFieldType FieldType) {
    std::string Result = Format;
    if (!ContainsText(Format, "EXCEL"))
        Result = TranslateIsoFormat(Format);
    Result = ReplaceExcelNames(Result, "YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD", "HH24:MI:SS");
    Result = ReplaceAll(Result, " TZR", "");
    return ReplaceAll(Result, "TZR", "");
}

void TPostgresDateFormatParser::PrepareValue() {
    TranslateAmPm();
    TranslateMonthNames();
    RemoveISODateWrapper();
    RemoveTimeZone();
    // A zone the format reads (TZH:TZM) stays, in the form to_timestamp reads it.
    if (HoldsZoneAfterSeconds(FFormat))
        FValue = WithWholeZoneParts(FValue, ContainsText(FFormat, "ff") ||
                                                ContainsText(FFormat, ".US") ||
                                                ContainsText(FFormat, ".MS"));
}
