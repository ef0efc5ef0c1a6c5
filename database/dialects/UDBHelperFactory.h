// The choice of a database kind's SQL dialect and table-statement builder by its kind name.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDBHelper;
class TTableCreator;
namespace db {
class Connection;
} // namespace db

/// Where a database kind name becomes the kind's dialect classes (exact, case-sensitive names).
class TDBHelperFactory {
public:
    TDBHelperFactory() = delete;

    /// The kind's SQL dialect; null for a kind without one ("oracle" in lower case included).
    /// DestConnection is the connection the dialect's statements are for, when there is one: the
    /// DBF dialect takes its file format from it ("DBFFormat"; Visual FoxPro without one).
    static std::unique_ptr<TDBHelper>
    CreateDBHelper(const std::string& DBType, const db::Connection* DestConnection = nullptr);
    /// Every kind name CreateDBHelper makes a dialect for: the kinds an SQL script is written for.
    static const std::vector<std::string>& KindNames();
    /// TOracleTableCreator for "Oracle"; null otherwise.
    static std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& DBType);
};
