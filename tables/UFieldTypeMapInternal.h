// Kind slots shared by the two field-type maps of this folder.
#pragma once

#include <optional>
#include <string>

namespace fieldtypemap {

/// Number of database kinds the maps cover.
constexpr int KindCount = 8;

/// The slot of a kind name in the maps' order (Access, SQL Server, Oracle, MySQL, DB2,
/// PostgreSQL, SQLite, DBF); "Azure SQL" shares SQL Server's, "Redshift" PostgreSQL's. Exact
/// names; nullopt for any other text.
inline std::optional<int> KindSlot(const std::string& DBType) {
    if (DBType == "Access")
        return 0;
    if (DBType == "SQL Server" || DBType == "Azure SQL")
        return 1;
    if (DBType == "Oracle")
        return 2;
    if (DBType == "MySQL")
        return 3;
    if (DBType == "DB2")
        return 4;
    if (DBType == "PostgreSQL" || DBType == "Redshift")
        return 5;
    if (DBType == "SQLite")
        return 6;
    if (DBType == "DBF")
        return 7;
    return std::nullopt;
}

} // namespace fieldtypemap
