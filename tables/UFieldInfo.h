// One column of a table as the alter-table dialog compares it.
#pragma once

#include <string>

/// A column: name, type text in the database's own words, flags and default text.
class TFieldInfo {
public:
    std::string Name;
    /// Type text as in TTableInfo::FieldTypes, e.g. "varchar2(255)".
    std::string DataType;
    /// Whether the column refuses nulls.
    bool NotNull = false;
    /// Whether the column belongs to the primary key.
    bool PrimaryKey = false;
    /// Whether the database fills the column.
    bool AutoIncrement = false;
    /// Default text; empty means no default.
    std::string DefaultValue;

    bool operator==(const TFieldInfo& Other) const = default;
};
