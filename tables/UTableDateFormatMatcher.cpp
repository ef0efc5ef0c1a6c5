// The date-format matcher of database sources and destinations: only date and time columns of the
// table structure carry a date format.
#include "tables/UTableDateFormatMatcher.h"

#include "tables/UTableStruct.h"

TDateFormatParser* TTableDateFormatMatcher::GetDateFormatParser() {
    return &FTableStruct.GetDateFormatParser();
}

bool TTableDateFormatMatcher::CanMatch() {
    return true;
}

bool TTableDateFormatMatcher::AcceptsColumn(const std::string& ColumnName) {
    return FTableStruct.IsDateTimeField(ColumnName);
}
