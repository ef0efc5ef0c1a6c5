// The date format matcher of file sources: strict detection from sample rows with the parser of the
// source's table structure.
#pragma once

#include "tables/UDateFormatMatcher.h"

class TTableStruct;

/// Matches every column of a file source. A column gets a format only when the strict detection
/// names a real date format: "Cannot Detect" and the spreadsheet serial kinds give an empty format.
class TFileDateFormatMatcher : public TDateFormatMatcher {
public:
    /// TableStruct is the source's structure (not owned); its parser is used.
    explicit TFileDateFormatMatcher(TTableStruct& TableStruct) : FTableStruct(TableStruct) {}

    TDateFormatParser* GetDateFormatParser() override;
    /// The strict detection's format translated by the parser; empty for "Cannot Detect" (any
    /// case), a kind containing "Excel" (any case) or a value that failed the plausibility tests.
    std::string DetectFormat(int64_t ColumnIndex, const TSampleRows& SampleRows) override;
    bool CanMatch() override;
    bool AcceptsColumn(const std::string& ColumnName) override;

private:
    TTableStruct& FTableStruct;
};
