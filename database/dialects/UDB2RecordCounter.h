// The DB2 server version, read once, that decides whether the data-access layer may count a
// query's rows.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace db {
class Connection;
class Query;
} // namespace db

/// Reads "select VERSIONNUMBER from sysibm.sysversions" on first need and keeps the answer.
class TDB2RecordCounter {
public:
    /// The connection is not owned.
    explicit TDB2RecordCounter(db::Connection* Connection);
    ~TDB2RecordCounter();
    TDB2RecordCounter(const TDB2RecordCounter&) = delete;
    TDB2RecordCounter& operator=(const TDB2RecordCounter&) = delete;

    /// The first column of the first row of the version query; empty when it has no row. A failing
    /// query raises the database's error.
    const std::string& GetVersion();
    /// False when the version text begins with "6" (those servers cannot count a query's rows).
    bool AllowsQueryRecordCount();

private:
    std::unique_ptr<db::Query> FQuery;
    std::optional<std::string> FVersion;
};
