// The date-format matcher of database sources and destinations: only date and time columns of the
// table structure carry a date format.
#pragma once

#include "tables/UDateFormatMatcher.h"

#include <string>

class TTableStruct;

/// Matches the columns whose field type in the table structure is a date or a time, with the
/// structure's parser and its lenient detection.
class TTableDateFormatMatcher : public TDateFormatMatcher {
public:
    /// TableStruct must outlive the matcher (not owned).
    explicit TTableDateFormatMatcher(TTableStruct& TableStruct) : FTableStruct(TableStruct) {}

    /// The structure's parser.
    TDateFormatParser* GetDateFormatParser() override;
    /// True.
    bool CanMatch() override;
    /// Whether the column is a date or time column of the structure. A column the structure has
    /// no type for raises the structure's "Item not found: <name>".
    bool AcceptsColumn(const std::string& ColumnName) override;

private:
    TTableStruct& FTableStruct;
};
