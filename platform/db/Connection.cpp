// Connections: settings, provider sessions, transactions.
#include "platform/db/Connection.h"

#include "platform/db/DbError.h"
#include "platform/db/OracleErrors.h"
#include "platform/db/Query.h"

#include <algorithm>

namespace db {

Connection::Connection() = default;

Connection::~Connection() {
    Disconnect();
    std::vector<ConnectionClient*> Clients = Clients_;
    Clients_.clear();
    for (ConnectionClient* Client : Clients)
        Client->ConnectionDestroyed();
}

void Connection::SetProviderName(std::string Name) {
    if (Name == ProviderName_)
        return;
    Disconnect();
    ProviderName_ = std::move(Name);
}

std::string Connection::SpecificOption(const std::string& Name) const {
    auto Found = Settings_.Options.find(Name);
    return Found == Settings_.Options.end() ? std::string() : Found->second;
}

bool Connection::HasSpecificOption(const std::string& Name) const {
    return Settings_.Options.count(Name) > 0;
}

void Connection::SetSpecificOption(const std::string& Name, std::string Value) {
    Settings_.Options[Name] = std::move(Value);
}

void Connection::Connect() {
    if (Connected())
        return;
    Provider* Kind = FindProvider(ProviderName_);
    if (!Kind)
        throw EDatabaseError("Provider \"" + ProviderName_ + "\" is not registered");
    if (!Session_ || SessionProvider_ != ProviderName_) {
        NotifyClosing();
        Session_ = Kind->CreateConnection(&Trace_);
        SessionProvider_ = ProviderName_;
    }
    Session_->Connect(Settings_);
}

void Connection::Disconnect() {
    if (!Session_)
        return;
    NotifyClosing();
    Session_->Disconnect();
}

bool Connection::Connected() const {
    return Session_ && Session_->Connected();
}

std::string Connection::ServerVersion() const {
    return Connected() ? Session_->ServerVersion() : std::string();
}

ProviderConnection& Connection::Session() {
    if (!Connected())
        throw MakeOracleError("ORA-03114", "not connected to ORACLE");
    return *Session_;
}

void Connection::StartTransaction() {
    Session().StartTransaction();
}

void Connection::Commit() {
    if (Connected())
        Session_->Commit();
}

void Connection::Rollback() {
    if (Connected())
        Session_->Rollback();
}

bool Connection::InTransaction() const {
    return Connected() && Session_->InTransaction();
}

int64_t Connection::ExecSQL(std::string_view Sql) {
    Query Statement(this);
    Statement.SetSQL(Sql);
    Statement.Execute();
    int64_t Rows = Statement.RowsAffected();
    Statement.Close();
    return Rows;
}

void Connection::Attach(ConnectionClient* Client) {
    if (std::find(Clients_.begin(), Clients_.end(), Client) == Clients_.end())
        Clients_.push_back(Client);
}

void Connection::Detach(ConnectionClient* Client) {
    Clients_.erase(std::remove(Clients_.begin(), Clients_.end(), Client), Clients_.end());
}

void Connection::NotifyClosing() {
    std::vector<ConnectionClient*> Clients = Clients_;
    for (ConnectionClient* Client : Clients)
        Client->ConnectionClosing();
}

} // namespace db
