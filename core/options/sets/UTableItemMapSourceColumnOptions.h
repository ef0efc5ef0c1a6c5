// The source side of the item map of a many-table task.
#pragma once

#include "core/options/sets/UItemMapSourceColumnOptions.h"

#include <string>

/// Reads the map's tables from the session: SelectedItems, else SelectedTables, else Tables (each
/// a comma-separated list text), and IncludeAllSourceItems as the window saves it.
class TTableItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
public:
    /// The pairs become the listed tables, each selected. When none of the keys lists a table the
    /// pairs stay as they are (the map fills them from the source set first, which also reads
    /// the oldest key, TableMaps). Raises EKestrova when no pair list is set.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
};
