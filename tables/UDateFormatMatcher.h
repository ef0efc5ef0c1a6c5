// Date format matchers: the date format of a source column from sample rows, chosen by source kind.
#pragma once

#include "tables/USampleRows.h"

#include <cstdint>
#include <string>
#include <vector>

class TDateFormatParser;

/// The base matcher: answers no format for any column. Subclasses say which columns they match and
/// with which parser.
class TDateFormatMatcher {
public:
    virtual ~TDateFormatMatcher() = default;

    /// The parser used for detection (not owned); nullptr in the base.
    virtual TDateFormatParser* GetDateFormatParser();
    /// The parser's lenient detection over the column; empty without a parser.
    virtual std::string DetectFormat(int64_t ColumnIndex, const TSampleRows& SampleRows);
    /// Whether this matcher detects formats at all; false in the base.
    virtual bool CanMatch();
    /// Whether the column takes part; false in the base.
    virtual bool AcceptsColumn(const std::string& ColumnName);

    /// The column's date format when the matcher can match, accepts the column and has a parser;
    /// empty otherwise.
    std::string MatchColumnFormat(const std::string& ColumnName, int64_t ColumnIndex,
                                  const TSampleRows& SampleRows);
    /// The parser's list of date formats; empty without a parser.
    std::vector<std::string> GetFormatList();

protected:
    TDateFormatParser* FDateFormatParser = nullptr;
};

/// The second form of a column name that column lookups try: a name without "^" gets "^1"
/// appended; a name with "^" is cut before its first "^" ("Amount" and "Amount^1" map to each
/// other).
std::string ToggleDuplicateNameSuffix(const std::string& Name);
