// Makes the database source, the database destination and the date-format parser of one side.
#pragma once

#include <functional>
#include <memory>
#include <string>

class TDateFormatParser;
class TDBReader;
class TDBWriter;
namespace db {
class Connection;
} // namespace db

/// The database layer's makers, registered at start-up (that layer lives above this one). The
/// connection is the side's connection of the database-access layer.
struct TDBConvertObjectMakers {
    /// The provider name of a connection ("Oracle", ...).
    std::function<std::string(db::Connection* Connection)> ProviderName;
    /// A new database source bound to the connection.
    std::function<std::unique_ptr<TDBReader>(db::Connection* Connection)> NewUniDBReader;
    /// A new generic database destination bound to the connection.
    std::function<std::unique_ptr<TDBWriter>(db::Connection* Connection)> NewUniDBWriter;
    /// A new Oracle destination bound to the connection.
    std::function<std::unique_ptr<TDBWriter>(db::Connection* Connection)> NewOracleWriter;
};

/// One per database side; makes that side's sources and destinations on its connection.
class TDBConvertObjectFactory {
public:
    /// Replaces the registered makers (the database layer calls this once at start-up).
    static void RegisterMakers(TDBConvertObjectMakers Makers);

    /// Sets the side's connection (not owned).
    void SetConnection(db::Connection* Connection) { FConnection = Connection; }
    db::Connection* GetConnection() const { return FConnection; }

    /// A new database source on the connection whose read buffer is [DBRead] ReadBuffer of
    /// config.ini when that is 1 to 65535, else 50. Without registered makers raises EKestrova
    /// "No database source is available".
    std::unique_ptr<TDBReader> NewDBReader();
    /// A new destination on the connection: the Oracle one for the provider name "Oracle", the
    /// generic one for any other name. Without registered makers raises EKestrova "No database
    /// destination is available".
    std::unique_ptr<TDBWriter> NewDBWriter();

    /// The date-format parser of a database kind, by exact name: "Access", "DB2", "DBF", "MySQL",
    /// "Oracle", "PostgreSQL", "SQL Server", "SQLite", "Redshift" give that kind's parser; any
    /// other text ("oracle", "Azure SQL", "") gives the base parser.
    static std::unique_ptr<TDateFormatParser> NewDateFormatParser(const std::string& DBType);

    /// [DBRead] ReadBuffer of a settings file when it is 1 to 65535, else 50.
    static int ReadBufferSetting(const std::string& ConfigFileName);

private:
    /// The side's connection; not owned.
    db::Connection* FConnection = nullptr;
};
