// What the load-statement builder asks of the SQL dialect of a database kind.
#include "tables/USqlDialect.h"

// Keeps one process-wide maker function pointer, which starts as null, and creates dialects by
// calling it. The pointer is read and written without a lock, so registration belongs before other
// threads ask for dialects.
static TSqlDialectMaker& RegisteredMaker() {
    static TSqlDialectMaker Maker = nullptr;
    return Maker;
}

TSqlDialectMaker SetSqlDialectMaker(TSqlDialectMaker Maker) {
    TSqlDialectMaker Previous = RegisteredMaker();
    RegisteredMaker() = Maker;
    return Previous;
}

std::unique_ptr<TSqlDialect> CreateSqlDialect(const std::string& DBKind) {
    TSqlDialectMaker Maker = RegisteredMaker();
    // Calling a null function pointer is undefined, so an unregistered maker ends here.
    if (!Maker)
        return nullptr;
    return Maker(DBKind);
}

const std::vector<std::string>& SqlDialectKindNames() {
    static const std::vector<std::string> Names = {"Access",     "DB2",    "DBF",     "SQL Server",
                                                   "Azure SQL",  "MySQL",  "ODBC",    "Oracle",
                                                   "PostgreSQL", "SQLite", "Redshift"};
    return Names;
}
