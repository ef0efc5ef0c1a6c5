// Connections: settings, provider sessions, transactions.
#include "platform/db/Connection.h"

#include "platform/db/DbError.h"
#include "platform/db/OracleErrors.h"
#include "platform/db/Query.h"

#include <algorithm>

namespace db {

// Carries one provider session through connecting, transactions and closing, and lets attached
// clients know before the session goes away. Most calls to the server pass through Session(),
// which throws when nothing is connected or another thread owns the connection. Held work is a set
// of callbacks applied at the start of a transaction and committed only along with other changes,
// so StartTransaction, Commit and Rollback share Held_ and HeldApplied_ to track it.
Connection::Connection() = default;

Connection::~Connection() {
    // Whoever destroys the connection has ended every run on it.
    Owner_.store(std::thread::id());
    // With the owner cleared, the busy check in Disconnect cannot throw out of the destructor,
    // which would end the program.
    Disconnect();
    std::vector<ConnectionClient*> Clients;
    {
        std::lock_guard<std::mutex> Lock(ClientsLock_);
        Clients.swap(Clients_);
    }
    for (ConnectionClient* Client : Clients)
        Client->ConnectionDestroyed();
}

void Connection::SetProviderName(std::string Name) {
    if (Name == ProviderName_)
        return;
    // Runs before the name changes, so a busy connection throws here and keeps its old provider
    // name.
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
    // The session object survives Disconnect and is reused on reconnect; only a changed provider
    // name replaces it, after the clients have been told.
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
    CheckAvailable();
    // Clients hear of the closing while the session is still connected.
    NotifyClosing();
    Session_->Disconnect();
}

bool Connection::Connected() const {
    return Session_ && Session_->Connected();
}

std::string Connection::ServerVersion() const {
    return Connected() ? Session_->ServerVersion() : std::string();
}

std::string Connection::ReachedAddress() const {
    return Connected() ? Session_->ReachedAddress() : std::string();
}

ProviderConnection& Connection::Session() {
    if (!Connected())
        throw MakeOracleError("ORA-03114", "not connected to ORACLE");
    CheckAvailable();
    return *Session_;
}

// A default thread id means that nobody owns the connection, so any thread may use it.
void Connection::CheckAvailable() const {
    const std::thread::id Owner = Owner_.load();
    if (Owner != std::thread::id() && Owner != std::this_thread::get_id())
        throw EDatabaseError("The connection is busy with a statement that is still running; wait "
                             "for it or stop it.");
}

std::shared_ptr<StatementCanceller> Connection::MakeCanceller() {
    std::shared_ptr<StatementCanceller> Canceller = Session().MakeCanceller();
    if (!Canceller)
        throw EDatabaseError("Provider \"" + ProviderName_ + "\" cannot stop a running statement");
    return Canceller;
}

void Connection::StartTransaction() {
    // Read before the call, so that starting again inside an open transaction does not apply the
    // held work twice.
    const bool Open = InTransaction();
    Session().StartTransaction();
    if (!Open && Held_)
        ApplyHeldWork();
}

// If Apply throws, the whole transaction is rolled back, including anything done before HoldWork
// was called in it. Held_ stays, so the next transaction tries again.
void Connection::ApplyHeldWork() {
    HeldApplied_ = true;
    try {
        Held_->Apply();
    } catch (...) {
        HeldApplied_ = false;
        if (Connected())
            Session_->Rollback();
        throw;
    }
}

void Connection::Commit() {
    if (!Connected())
        return;
    if (!Held_ || !HeldApplied_ || !Session_->InTransaction()) {
        Session_->Commit();
        return;
    }
    // The held work is committed only with other work: by itself it is undone.
    bool More = false;
    try {
        More = Held_->HoldsMore();
    } catch (...) {
        Rollback();
        throw;
    }
    HeldApplied_ = false;
    if (!More) {
        // Held_ is kept here: with nothing but held work in the transaction, it is undone now and
        // applied again by the next StartTransaction.
        Session_->Rollback();
        if (Held_->Undone)
            Held_->Undone();
        return;
    }
    Session_->Commit();
    // Taken out of Held_ only after the commit succeeded, and before the callback, so MadeLasting
    // may call HoldWork without destroying the object it runs from.
    const std::unique_ptr<HeldWork> Made = std::move(Held_);
    if (Made->MadeLasting)
        Made->MadeLasting();
}

void Connection::Rollback() {
    HeldApplied_ = false;
    if (Connected())
        Session_->Rollback();
}

void Connection::HoldWork(HeldWork Work) {
    Held_ = std::make_unique<HeldWork>(std::move(Work));
    HeldApplied_ = false;
    if (InTransaction())
        ApplyHeldWork();
}

// Forgets the callbacks only. Changes already applied in an open transaction stay there, and
// Commit then commits them like any others.
void Connection::DropHeldWork() {
    Held_.reset();
}

bool Connection::InTransaction() const {
    return Connected() && Session_->InTransaction();
}

bool Connection::TryUserLock(const std::string& Name) {
    return Session().TryUserLock(Name);
}

bool Connection::ChecksRowsAtCommit(const std::string& QualifiedTable) {
    return Session().ChecksRowsAtCommit(QualifiedTable);
}

std::string Connection::ImmediateDeclaredChecksSql() {
    return Session().ImmediateDeclaredChecksSql();
}

void Connection::ReleaseUserLock(const std::string& Name) {
    if (Connected())
        Session().ReleaseUserLock(Name);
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
    std::lock_guard<std::mutex> Lock(ClientsLock_);
    if (std::find(Clients_.begin(), Clients_.end(), Client) == Clients_.end())
        Clients_.push_back(Client);
}

void Connection::Detach(ConnectionClient* Client) {
    std::lock_guard<std::mutex> Lock(ClientsLock_);
    Clients_.erase(std::remove(Clients_.begin(), Clients_.end(), Client), Clients_.end());
}

void Connection::NotifyClosing() {
    std::vector<ConnectionClient*> Clients;
    {
        std::lock_guard<std::mutex> Lock(ClientsLock_);
        Clients = Clients_;
    }
    // Called on a copy and outside the lock, so a client may attach or detach from its callback
    // without a deadlock. A client detached meanwhile is still called, so it must outlive the
    // loop.
    for (ConnectionClient* Client : Clients)
        Client->ConnectionClosing();
}

} // namespace db
