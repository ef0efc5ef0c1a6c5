// One index of a table as the alter-table dialog compares it.
#pragma once

#include <string>

/// An index: name, kind and column list.
class TIndexInfo {
public:
    std::string Name;
    /// "UNIQUE" or "NON_UNIQUE".
    std::string IndexType;
    /// Column names separated by ",", as typed or as the catalogue gives them.
    std::string ColumnList;

    bool operator==(const TIndexInfo& Other) const = default;
};
