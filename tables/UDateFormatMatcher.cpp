// Date format matchers: the date format of a source column from sample rows, chosen by source kind.
#include "tables/UDateFormatMatcher.h"

#include "tables/UDateFormatParser.h"

// Finds a column's date format by handing the sample rows to a parser once the virtual checks let
// the column through; detection and the format list both get the parser from this getter, so one
// override changes both.
TDateFormatParser* TDateFormatMatcher::GetDateFormatParser() {
    return FDateFormatParser;
}

std::string TDateFormatMatcher::DetectFormat(int64_t ColumnIndex, const TSampleRows& SampleRows) {
    TDateFormatParser* Parser = GetDateFormatParser();
    // A column that no format reads still gets the parser's default format, so a non-empty result
    // does not prove a match.
    return Parser ? Parser->DetectColumnFormat(SampleRows, ColumnIndex) : std::string();
}

bool TDateFormatMatcher::CanMatch() {
    return false;
}

bool TDateFormatMatcher::AcceptsColumn(const std::string& ColumnName) {
    return false;
}

std::string TDateFormatMatcher::MatchColumnFormat(const std::string& ColumnName,
                                                  int64_t ColumnIndex,
                                                  const TSampleRows& SampleRows) {
    // The parser is checked here too, so an overridden DetectFormat is not reached without one.
    if (!CanMatch() || !AcceptsColumn(ColumnName) || !GetDateFormatParser())
        return {};
    return DetectFormat(ColumnIndex, SampleRows);
}

std::vector<std::string> TDateFormatMatcher::GetFormatList() {
    TDateFormatParser* Parser = GetDateFormatParser();
    return Parser ? Parser->GetFormatList() : std::vector<std::string>();
}

std::string ToggleDuplicateNameSuffix(const std::string& Name) {
    const size_t Caret = Name.find('^');
    // Not a strict inverse: "Amount^2" gives "Amount", which then gives "Amount^1".
    return Caret == std::string::npos ? Name + "^1" : Name.substr(0, Caret);
}
