// The object factory of one database side, the two sides' registry, the main window's logon facade
// and the SQL script executor over the data-access layer.
#include "database/logon/UDBObjectFactory.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "database/dialects/UDBHelper.h"
#include "database/dialects/UDBHelperFactory.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonDialog.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/dialects/UOracleDBDictionary.h"
#include "database/dialects/UTableCreator.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/OracleSql.h"
#include "platform/db/Script.h"

// ---------------------------------------------------------------------------------------------
// TDBObjectFactory

TDBObjectFactory::TDBObjectFactory(const std::string& DBType) : FDBType(DBType) {
    // The logon comes first because it supplies the connection that the dictionary and the
    // executor are then given. All three calls rely on that one connection, so this order cannot
    // be changed.
    FLogon = CreateLogon(DBType);
    // The result is null for a provider other than Oracle, so callers of GetDictionary have to
    // check it, as GetLogonCaption does.
    FDictionary = CreateDictionary(FLogon->GetConnection());
    FSqlExecutor = CreateSqlExecutor(FLogon->GetConnection());
}

TDBObjectFactory::~TDBObjectFactory() {
    // The executor and the dictionary work on the logon's connection: they go first.
    FSqlExecutor.reset();
    FDictionary.reset();
    FLogon.reset();
}

std::string TDBObjectFactory::GetDBType() const {
    return FDBType;
}

TDBDictionary* TDBObjectFactory::GetDictionary() const {
    return FDictionary.get();
}

TDBLogon* TDBObjectFactory::GetDBLogon() const {
    return FLogon.get();
}

TSqlExecutor* TDBObjectFactory::GetSqlExecutor() const {
    return FSqlExecutor.get();
}

// The connection is reached through the logon, and the pointer must not be used once this factory
// is destroyed.
db::Connection* TDBObjectFactory::GetConnection() const {
    return FLogon->GetConnection();
}

// Makes a separate connection that the caller owns; it is not the one GetConnection returns. The
// type serves as the provider name unchanged, except that "Azure SQL" becomes "SQL Server".
std::unique_ptr<db::Connection> TDBObjectFactory::CreateConnection(const std::string& DBType) {
    auto Connection = std::make_unique<db::Connection>();
    Connection->SetLoginPrompt(false);
    Connection->SetProviderName(DBType == "Azure SQL" ? std::string("SQL Server") : DBType);
    return Connection;
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const std::string& DBType) {
    // The helper is given the destination side's connection, whichever factory the call is made
    // from, or null while no destination is registered. Register the destination first when the
    // helper needs a connection.
    const TDBObjectFactory* Dest = TDBGlobalStore::GetDestFactory();
    return TDBHelperFactory::CreateDBHelper(DBType, Dest ? Dest->GetConnection() : nullptr);
}

std::unique_ptr<TDBLogonDialog> TDBObjectFactory::CreateLogonForm(const std::string& DBType) {
    if (DBType == "Oracle")
        return MakeDBLogonDialog(DBType);
    return nullptr;
}

// The type must match "Oracle" exactly, letter case included: "oracle" gives null, and the caller
// has to handle that.
std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const std::string& DBType) {
    if (DBType == "Oracle")
        return std::make_unique<TOracleDBLogonOption>();
    return nullptr;
}

std::unique_ptr<TTableCreator> TDBObjectFactory::CreateTableCreator(const std::string& DBType) {
    return TDBHelperFactory::CreateTableCreator(DBType);
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const std::string& DBType) {
    return std::make_unique<TDBLogon>(DBType);
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(db::Connection* Connection) {
    // Binding needs a dictionary: a provider without one gets none, and nothing is bound.
    if (!Connection || Connection->ProviderName() != "Oracle")
        return nullptr;
    auto Dictionary = std::make_unique<TOracleDBDictionary>();
    Dictionary->SetConnection(Connection);
    return Dictionary;
}

std::unique_ptr<TSqlExecutor> TDBObjectFactory::CreateSqlExecutor(db::Connection* Connection) {
    auto Executor = std::make_unique<TUniSqlExecutor>();
    Executor->SetConnection(Connection);
    return Executor;
}

// ---------------------------------------------------------------------------------------------
// TDBFacade

TDBObjectFactory& TDBFacade::Factory() const {
    // Logon, Logoff, IsConnected and GetLogonCaption all pass through this check, so a missing
    // factory ends in an exception instead of a null dereference.
    if (!FFactory)
        throw EKestrova("No database object factory is set.");
    return *FFactory;
}

bool TDBFacade::Logon() {
    TDBLogon& Logon = *Factory().GetDBLogon();
    // The current session is closed before the new logon is tried. When that logon returns false,
    // nothing here brings the old session back.
    Logon.Disconnect();
    return Logon.Logon();
}

bool TDBFacade::Logoff() {
    Factory().GetDBLogon()->Disconnect();
    // The result is read back from the connection, so true means it is closed, also when it was
    // not open before the call.
    return !Factory().GetConnection()->Connected();
}

bool TDBFacade::IsConnected() const {
    return Factory().GetConnection()->Connected();
}

std::string TDBFacade::GetLogonCaption() const {
    const TDBDictionary* Dictionary = Factory().GetDictionary();
    return Dictionary ? Dictionary->GetConnectionCaption() : std::string();
}

// ---------------------------------------------------------------------------------------------
// TDBGlobalStore

static TDBObjectFactory*& SourceFactoryRef() {
    // A local static is set up on first use, so it is ready even for calls made during static
    // initialization. Returning a reference lets the setter assign through it.
    static TDBObjectFactory* Factory = nullptr;
    return Factory;
}

static TDBObjectFactory*& DestFactoryRef() {
    static TDBObjectFactory* Factory = nullptr;
    return Factory;
}

// Only the pointer is stored: the factory registered before is not deleted. Whoever destroys a
// registered factory must first register another one or null, or the getter returns a dangling
// pointer.
void TDBGlobalStore::SetSourceFactory(TDBObjectFactory* Factory) {
    SourceFactoryRef() = Factory;
}

void TDBGlobalStore::SetDestFactory(TDBObjectFactory* Factory) {
    DestFactoryRef() = Factory;
}

TDBObjectFactory* TDBGlobalStore::GetSourceFactory() {
    return SourceFactoryRef();
}

TDBObjectFactory* TDBGlobalStore::GetDestFactory() {
    return DestFactoryRef();
}

bool TDBGlobalStore::IsDifferentDB() {
    // Compares factory objects, not the databases behind them: two factories logged on to the same
    // database give true. One factory on both sides, or a side that is null, gives false.
    return SourceFactoryRef() && DestFactoryRef() && SourceFactoryRef() != DestFactoryRef();
}

// ---------------------------------------------------------------------------------------------
// TUniSqlExecutor

TUniSqlExecutor::TUniSqlExecutor() : FScript(std::make_unique<db::Script>()) {
    // The handler captures this, which holds because the executor owns the script through FScript.
    FScript->OnError = [this](const db::EDatabaseError&) {
        // Stop at the failing statement and hand its error to the caller.
        FSuccess = false;
        return db::ScriptErrorAction::Fail;
    };
}

TUniSqlExecutor::~TUniSqlExecutor() = default;

bool TUniSqlExecutor::Execute(const std::string& Sql) {
    // Scripts may create users: their secrets stay out of the log.
    TLog::GetLogger().Debug(db::RedactSecrets(Sql));
    if (!FConnection)
        throw EKestrova("The SQL executor has no connection.");
    // Reset for each run, since an error in an earlier run leaves the flag false.
    FSuccess = true;
    FScript->SetConnection(FConnection);
    FScript->SetSQL(Sql);
    FScript->Execute();
    // Reached only when the script returns without throwing; an exception skips the reconnect.
    ReconnectIfDBF(FScript->GetConnection());
    return FSuccess;
}

bool TUniSqlExecutor::ExecuteStatements(const std::vector<db::ScriptStatement>& Statements) {
    if (!FConnection)
        throw EKestrova("The SQL executor has no connection.");
    FSuccess = true;
    FScript->SetConnection(FConnection);
    // Not the script's text again: it is split already, and no value is bound to its names.
    FScript->SetSQL("");
    // Runs the statements as the caller split them, through the same error handler as Execute, so
    // FSuccess has the same meaning in both.
    FScript->ExecuteStatements(Statements);
    ReconnectIfDBF(FScript->GetConnection());
    return FSuccess;
}

void ReconnectIfDBF(db::Connection* Connection) {
    // Null and providers other than "DBF" are left alone, so their session and any open
    // transaction survive a script run.
    if (!Connection || Connection->ProviderName() != "DBF")
        return;
    Connection->Disconnect();
    Connection->Connect();
}
