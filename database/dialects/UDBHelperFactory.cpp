// The choice of a database kind's SQL dialect and table-statement builder by its kind name.
#include "database/dialects/UDBHelperFactory.h"

#include "database/dialects/UAccessDBHelper.h"
#include "database/dialects/UDB2DBHelper.h"
#include "database/dialects/UDBFDBHelper.h"
#include "database/dialects/UMsSqlDBHelper.h"
#include "database/dialects/UMysqlDBHelper.h"
#include "database/dialects/UODBCDBHelper.h"
#include "database/dialects/UOracleDBHelper.h"
#include "database/dialects/UOracleTableCreator.h"
#include "tables/USqlDialect.h"
#include "database/dialects/UPostgresDBHelper.h"
#include "database/dialects/URedshiftDBHelper.h"
#include "database/dialects/USqliteDBHelper.h"
#include "platform/db/Connection.h"

/// The DBF format of the connection; Visual FoxPro when there is none.
static std::string DBFFormatOf(const db::Connection* Connection) {
    if (!Connection)
        return TDBFDBHelper::VisualFoxPro;
    const std::string Format = Connection->SpecificOption("DBFFormat");
    return Format == "dfAuto" ? std::string(TDBFDBHelper::VisualFoxPro) : Format;
}

std::unique_ptr<TDBHelper> TDBHelperFactory::CreateDBHelper(const std::string& DBType,
                                                            const db::Connection* DestConnection) {
    // One exact comparison per kind; the other sides of this program are Oracle, the rest serve
    // the SQL scripts written for other databases.
    if (DBType == "Access")
        return std::make_unique<TAccessDBHelper>();
    if (DBType == "DB2")
        return std::make_unique<TDB2DBHelper>();
    if (DBType == "DBF")
        return std::make_unique<TDBFDBHelper>(DBFFormatOf(DestConnection));
    if (DBType == "SQL Server" || DBType == "Azure SQL")
        return std::make_unique<TMsSqlDBHelper>();
    if (DBType == "MySQL")
        return std::make_unique<TMysqlDBHelper>();
    if (DBType == "ODBC")
        return std::make_unique<TODBCDBHelper>();
    if (DBType == "Oracle")
        return std::make_unique<TOracleDBHelper>();
    if (DBType == "PostgreSQL")
        return std::make_unique<TPostgresDBHelper>();
    if (DBType == "SQLite")
        return std::make_unique<TSqliteDBHelper>();
    if (DBType == "Redshift")
        return std::make_unique<TRedshiftDBHelper>();
    return nullptr;
}

const std::vector<std::string>& TDBHelperFactory::KindNames() {
    return SqlDialectKindNames();
}

std::unique_ptr<TTableCreator> TDBHelperFactory::CreateTableCreator(const std::string& DBType) {
    if (DBType == "Oracle")
        return std::make_unique<TOracleTableCreator>();
    return nullptr;
}
