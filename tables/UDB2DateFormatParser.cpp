// DB2's notation of the date-format language and its value preparation.
#include "tables/UDB2DateFormatParser.h"

#include "tables/UDateFormatParserInternal.h"
#include "tables/UValueFormatInternal.h"

using namespace ValueFormatInternal;
using namespace DateFormatParserInternal;

std::string TDB2DateFormatParser::TranslateFormat(const std::string& Format) const {
    std::string Result =
        ReplaceFractionRuns(Format, [](std::size_t Count) { return "FF" + std::to_string(Count); });
    return AsciiUpper(Result);
}

std::string TDB2DateFormatParser::GetDateParamExpression(const std::string& Format,
                                                         TFieldType FieldType) {
    std::string Result = TranslateIsoFormat(Format);
    Result = ReplaceExcelNames(Result, "YYYY-MM-DD HH24:MI:SS", "YYYY-MM-DD", "HH24:MI:SS");
    Result = ReplaceAll(Result, " TZR", "");
    Result = ReplaceAll(Result, "TZR", "");
    // Only the "T" between day and hour is a separator; the one of "UTC" or "GMT" stays.
    if (!ContainsText(Format, "DETECT"))
        Result = ReplaceFirst(Result, "DDT", "DD ");
    if (EndsWith(Result, "Z"))
        Result.pop_back();
    return Result;
}

void TDB2DateFormatParser::PrepareValue() {
    TranslateAmPm();
    TranslateMonthNames();
    RemoveISODateWrapper();
    RemoveTimeZone();
    ReplaceTSeparator();
    RemoveTrailingZ();
}
