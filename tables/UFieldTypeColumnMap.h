// Column types of created tables for the field types of file sources, per database kind.
#pragma once

#include "support/UTextList.h"

#include "platform/base/FieldType.h"

#include <array>
#include <string>

/// For a dataset field type, the column type to write in a CREATE TABLE statement of one database
/// kind. Covers Access, SQL Server (and Azure SQL), Oracle, MySQL, DB2, PostgreSQL (and Redshift),
/// SQLite and DBF.
class TFieldTypeColumnMap {
public:
    TFieldTypeColumnMap();

    /// Chooses the map of that kind (exact name). Any other name keeps the map chosen before; the
    /// name is stored either way.
    void SetDBType(const std::string& DBType);
    const std::string& GetDBType() const { return FDBType; }

    /// The column type of a field type name such as "ftString": the name lower-cased without
    /// "ft" is looked up in the current map; "string" gives the [DBImport] DefaultFieldType setting
    /// when that is set; a name the map does not hold gives the map's "unknown" type. Empty while
    /// no map is chosen.
    std::string GetColumnType(const std::string& FieldTypeName) const;
    /// The same for a field type value.
    std::string GetColumnType(TFieldType FieldType) const;

private:
    /// Field type name -> column type, one list per kind.
    std::array<TTextList, 8> FMaps;
    /// The chosen kind's list; none after construction.
    const TTextList* FCurrent = nullptr;
    std::string FDBType;
};
