// Binds the columns of each item of a many-to-one run to the columns of the one destination.
#pragma once

#include "support/UTextList.h"

#include <string>
#include <unordered_map>
#include <vector>

/// The first item's columns bind to the destination columns by position; every later item's
/// columns bind by name (ignoring letter case) through the first item's column names, and a column
/// the first item did not have is not written.
class TNTo1DestColumnsAdapter {
public:
    /// The writer's column-index list that Map refills (not owned): for each column of the current
    /// item, the 0-based destination column that receives it as decimal text, or "-1".
    std::vector<std::string>* ColumnIndexes = nullptr;
    /// The current item's source column names (not owned).
    const std::vector<std::string>* NewColumnNames = nullptr;
    /// The destination's columns, fixed at the first item.
    TTextList OriginColumnNames;

    /// OriginColumnNames becomes a copy of OriginNames; the name map binds NewNames[i] to
    /// OriginNames[i] for every position both lists have.
    void Init(const std::vector<std::string>& OriginNames,
              const std::vector<std::string>& NewNames);
    /// Logs both lists at debug level, then refills ColumnIndexes from NewColumnNames. Nothing
    /// happens while ColumnIndexes or NewColumnNames is not set.
    void Map();
    /// The destination column name bound to a source column name; empty when none is.
    std::string MappedName(const std::string& SourceName) const;

private:
    /// Lower-cased source column name -> destination column name.
    std::unordered_map<std::string, std::string> FNameMap;
};
