// One row of the column-map dialog's field text.
#pragma once

#include <string>
#include <vector>

/// A source column, the destination field it goes to and how.
struct TFieldsMapItemInfo {
    /// Whether the row takes part in the map.
    bool Include = false;
    std::string SourceField;
    std::string DestField;
    std::string DateFormat;
    std::string NullIf;
    bool IsNumeric = false;
};

using TFieldsMapItemInfos = std::vector<TFieldsMapItemInfo>;
