// The date format matcher of file sources: strict detection from sample rows with the parser of the
// source's table structure.
#include "files/base/UFileDateFormatMatcher.h"

#include "tables/UDateFormatParser.h"
#include "tables/UTableStruct.h"
#include "support/UStrUtils.h"

TDateFormatParser* TFileDateFormatMatcher::GetDateFormatParser() {
    return &FTableStruct.GetDateFormatParser();
}

std::string TFileDateFormatMatcher::DetectFormat(int64_t ColumnIndex,
                                                 const TSampleRows& SampleRows) {
    TDateFormatParser& Parser = FTableStruct.GetDateFormatParser();
    const std::string Detected = Parser.DetectColumnFormatStrict(SampleRows, ColumnIndex);
    const std::string Upper = AsciiUpper(Detected);
    // An empty answer is a value that failed the plausibility tests: no format either.
    if (Detected.empty() || Upper == "CANNOT DETECT" || Upper.find("EXCEL") != std::string::npos)
        return {};
    return Parser.TranslateFormat(Detected);
}

bool TFileDateFormatMatcher::CanMatch() {
    return true;
}

bool TFileDateFormatMatcher::AcceptsColumn(const std::string& ColumnName) {
    return true;
}
