// The object factory of one database side, the two sides' registry, the main window's logon facade
// and the SQL script executor over the data-access layer.
#pragma once

#include "database/dialects/USqlExecutor.h"

#include <memory>
#include <string>
#include <vector>

class TDBDictionary;
class TDBHelper;
class TDBLogon;
class TDBLogonDialog;
class TDBLogonOption;
class TTableCreator;
namespace db {
class Connection;
class Script;
struct ScriptStatement;
} // namespace db

/// One database side: its kind, logon, catalogue dictionary and SQL executor; and the one place
/// where a database kind name becomes the kind's classes (exact, case-sensitive names).
class TDBObjectFactory {
public:
    /// Keeps the kind and makes the logon, then the dictionary and the SQL executor of the
    /// logon's connection. Raises EKestrova for a kind without a logon (only "Oracle" has one).
    explicit TDBObjectFactory(const std::string& DBType);
    virtual ~TDBObjectFactory();
    TDBObjectFactory(const TDBObjectFactory&) = delete;
    TDBObjectFactory& operator=(const TDBObjectFactory&) = delete;

    virtual std::string GetDBType() const;
    /// The side's dictionary; null for a connection kind that has none.
    virtual TDBDictionary* GetDictionary() const;
    virtual TDBLogon* GetDBLogon() const;
    /// The same as GetDBLogon.
    TDBLogon* GetLogon() const { return GetDBLogon(); }
    virtual TSqlExecutor* GetSqlExecutor() const;
    /// The logon's connection: the one connection of the side.
    db::Connection* GetConnection() const;

    // --- Kind switch ---

    /// A new, unconnected connection of the kind (provider name = kind; "Azure SQL" becomes
    /// "SQL Server"); the login prompt is off.
    static std::unique_ptr<db::Connection> CreateConnection(const std::string& DBType);
    /// The kind's SQL dialect for the destination side's connection; null for a kind without one
    /// ("oracle" in lower case included).
    static std::unique_ptr<TDBHelper> CreateDBHelper(const std::string& DBType);
    /// The kind's logon dialog from the window layer; null for other kinds or without a window.
    static std::unique_ptr<TDBLogonDialog> CreateLogonForm(const std::string& DBType);
    /// TOracleDBLogonOption for "Oracle"; null otherwise.
    static std::unique_ptr<TDBLogonOption> CreateLogonOption(const std::string& DBType);
    /// TOracleTableCreator for "Oracle"; null otherwise.
    static std::unique_ptr<TTableCreator> CreateTableCreator(const std::string& DBType);
    /// A new logon of the kind.
    static std::unique_ptr<TDBLogon> CreateLogon(const std::string& DBType);
    /// TOracleDBDictionary bound to the connection when its provider is "Oracle"; null otherwise.
    static std::unique_ptr<TDBDictionary> CreateDictionary(db::Connection* Connection);
    /// A TUniSqlExecutor bound to the connection.
    static std::unique_ptr<TSqlExecutor> CreateSqlExecutor(db::Connection* Connection);

private:
    std::string FDBType;
    // Freed in reverse order: the executor, the dictionary, then the logon.
    std::unique_ptr<TDBLogon> FLogon;
    std::unique_ptr<TDBDictionary> FDictionary;
    std::unique_ptr<TSqlExecutor> FSqlExecutor;
};

/// The main window's logon actions on one factory.
class TDBFacade {
public:
    /// The factory to work on; not owned.
    void SetDBObjectFactory(TDBObjectFactory* Factory) { FFactory = Factory; }
    TDBObjectFactory* GetDBObjectFactory() const { return FFactory; }
    /// Disconnects, then the interactive logon; true when connected.
    bool Logon();
    /// Disconnects; true when no longer connected.
    bool Logoff();
    bool IsConnected() const;
    /// The dictionary's connection caption; empty without a dictionary.
    std::string GetLogonCaption() const;

private:
    TDBObjectFactory& Factory() const;

    TDBObjectFactory* FFactory = nullptr;
};

/// The factories of the two sides, filled by the application object (not owned).
class TDBGlobalStore {
public:
    TDBGlobalStore() = delete;

    static void SetSourceFactory(TDBObjectFactory* Factory);
    static void SetDestFactory(TDBObjectFactory* Factory);
    static TDBObjectFactory* GetSourceFactory();
    static TDBObjectFactory* GetDestFactory();
    /// True only when both sides are set and are different factories.
    static bool IsDifferentDB();
};

/// Runs SQL text as a script on a connection.
class TUniSqlExecutor : public TSqlExecutor {
public:
    TUniSqlExecutor();
    ~TUniSqlExecutor() override;

    /// Not owned.
    void SetConnection(db::Connection* Connection) { FConnection = Connection; }
    db::Connection* GetConnection() const { return FConnection; }
    /// Logs the text at debug level (secrets hidden), runs its statements in turn, then reconnects
    /// a "DBF" connection; true. A failing statement stops the script and raises the database's
    /// error (EDatabaseError, its message first).
    bool Execute(const std::string& Sql) override;
    /// Runs Statements, a script already split (SplitSqlScript), as Execute runs a script's text;
    /// nothing is logged. The script has no bind values: a statement naming one is refused.
    bool ExecuteStatements(const std::vector<db::ScriptStatement>& Statements);
    /// The script that runs the statements, for its hooks.
    db::Script& GetScript() { return *FScript; }

private:
    std::unique_ptr<db::Script> FScript;
    db::Connection* FConnection = nullptr;
    bool FSuccess = false;
};

/// Closes and reopens a connection whose provider is "DBF"; nothing for other providers.
void ReconnectIfDBF(db::Connection* Connection);
