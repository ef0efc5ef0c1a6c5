// A database connection: logon settings, provider options, transactions and the trace hook.
#pragma once

#include "platform/db/Provider.h"

#include <cstdint>
#include <functional>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace db {

class ProviderConnection;

/// Receives the notices a server sends (without the trailing line break).
using NoticeHandler = std::function<void(const std::string& Notice)>;
/// Sets where the server notices of every connection made from now on go; none (the default)
/// drops them. Without it the client library would print them raw on the standard error stream.
void SetNoticeHandler(NoticeHandler Handler);
/// Sets where the logon's own notes go (an address of a network alias that could not be reached
/// before another one answered); none (the default) drops them.
void SetLogonNoteHandler(NoticeHandler Handler);
/// Hands a note of a logon to that handler (a logon done outside a connection's own step, such
/// as the addresses tried through an SSH tunnel).
void NoteOnLogon(const std::string& Note);

/// An object that works through a connection (query, script, metadata). The connection tells it
/// when it disconnects or goes away, so that it drops its server-side state.
class ConnectionClient {
public:
    /// The connection closes: server-side cursors and prepared statements are gone.
    virtual void ConnectionClosing() = 0;
    /// The connection object is being destroyed: forget it.
    virtual void ConnectionDestroyed() = 0;

protected:
    ~ConnectionClient() = default;
};

/// One connection to a database through the provider named by ProviderName ("Oracle").
///
/// For the Oracle provider the server text is "host:port:SID", "host:port:sn=SERVICE",
/// "host:port:sid=SID", "host:port/SERVICE", or a network alias looked up in tnsnames.ora
/// ($TNS_ADMIN, then /etc, then $ORACLE_HOME/network/admin and $ORACLE_HOME/net80/admin). A server
/// text without ":" that is no known alias, with Port above 0, connects to that host and port with
/// Database as the SID.
/// Provider options: "Direct", "UseUnicode", "CharLength", "ConnectMode" ("cmNormal"; any other
/// mode is refused with ORA-01031) and "ConnectionTimeout" (seconds); unknown options are kept and
/// ignored.
///
/// Statements run in auto-commit mode until StartTransaction; inside a transaction a failing
/// statement leaves the work before it in place (the server's statement-level rollback), and DDL
/// commits the open work first, as on Oracle.
class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    const std::string& ProviderName() const { return ProviderName_; }
    void SetProviderName(std::string Name);
    /// Kept for the callers that set it; the layer never prompts.
    bool LoginPrompt() const { return LoginPrompt_; }
    void SetLoginPrompt(bool Value) { LoginPrompt_ = Value; }
    const std::string& Username() const { return Settings_.Username; }
    void SetUsername(std::string Value) { Settings_.Username = std::move(Value); }
    const std::string& Password() const { return Settings_.Password; }
    void SetPassword(std::string Value) { Settings_.Password = std::move(Value); }
    const std::string& Server() const { return Settings_.Server; }
    void SetServer(std::string Value) { Settings_.Server = std::move(Value); }
    int Port() const { return Settings_.Port; }
    void SetPort(int Value) { Settings_.Port = Value; }
    const std::string& Database() const { return Settings_.Database; }
    void SetDatabase(std::string Value) { Settings_.Database = std::move(Value); }

    /// Provider options by name (names compare ignoring case); an unknown name reads as empty.
    std::string SpecificOption(const std::string& Name) const;
    bool HasSpecificOption(const std::string& Name) const;
    void SetSpecificOption(const std::string& Name, std::string Value);
    const OptionMap& SpecificOptions() const { return Settings_.Options; }

    /// Logs on. Throws EDatabaseError with the Oracle logon error (ORA-01017, ORA-12541, ORA-12505,
    /// ORA-12514, ORA-12154, ORA-01031 ...) when it fails, and "Provider \"X\" is not registered"
    /// for an unknown provider name. Connecting a connected connection does nothing.
    void Connect();
    /// Logs off; open queries are closed. Harmless when not connected.
    void Disconnect();
    bool Connected() const;
    /// The server's version text; empty when not connected.
    std::string ServerVersion() const;
    /// Where the connected session was reached, "host:port:database" (the address a network alias
    /// led to); empty when not connected or the provider cannot tell.
    std::string ReachedAddress() const;

    /// Starts a transaction; does nothing when one is open. With held work, the transaction
    /// begins with it.
    void StartTransaction();
    /// Commits the open transaction; does nothing without one. A transaction that holds nothing
    /// besides the held work is rolled back instead, and the work stays held.
    void Commit();
    /// Rolls back the open transaction; does nothing without one.
    void Rollback();
    bool InTransaction() const;

    /// Work made lasting only together with other work: the emptying of a table a load replaces,
    /// which must not be committed by itself when every row is refused. Each transaction begins
    /// with it (the one open now too) until a commit with other work makes it lasting; a rollback
    /// undoes it with the rest.
    struct HeldWork {
        /// Does the work in the transaction just begun; what it throws ends that transaction.
        std::function<void()> Apply;
        /// Whether the open transaction holds work besides it; asked before each commit.
        std::function<bool()> HoldsMore;
        /// The commit made it lasting (called once, after the server confirmed the commit).
        std::function<void()> MadeLasting;
        /// A commit found nothing besides it and rolled back instead.
        std::function<void()> Undone;
    };
    /// Holds the work; replaces work held before.
    void HoldWork(HeldWork Work);
    /// Whether work is held and not made lasting yet.
    bool HoldsWork() const { return Held_ != nullptr; }
    /// Forgets the held work; a transaction that began with it keeps it until its end.
    void DropHeldWork();

    /// Takes the exclusive user lock of that name for this session without waiting, as
    /// DBMS_LOCK.REQUEST with release_on_commit FALSE and a zero timeout: commits and rollbacks
    /// keep it, ReleaseUserLock or the end of the session (a lost connection too) frees it. False
    /// when another session holds it; true when this session holds it already (one release frees
    /// it).
    bool TryUserLock(const std::string& Name);
    /// Frees this session's user lock of that name; nothing when it holds none or is not
    /// connected (the lock went with the session).
    void ReleaseUserLock(const std::string& Name);
    /// Whether the table checks some rows only at the commit (a deferrable constraint or
    /// constraint trigger); true when the database cannot tell.
    bool ChecksRowsAtCommit(const std::string& QualifiedTable);
    /// The statement that, after "SET CONSTRAINTS ALL DEFERRED", puts each check back where its
    /// table declares it (those declared deferrable but made at once made at their statement
    /// again); empty when there are none.
    std::string ImmediateDeclaredChecksSql();

    /// Runs one statement without parameters; returns the rows affected (a query's rows are
    /// discarded).
    int64_t ExecSQL(std::string_view Sql);

    /// Receives every statement, array execution, commit and rollback; an empty hook turns tracing
    /// off.
    void SetTraceHook(TraceHook Hook) { Trace_ = std::move(Hook); }

    /// The connected provider session; throws EDatabaseError "ORA-03114: not connected to ORACLE"
    /// when not connected, and CheckAvailable's error while another thread owns the connection.
    ProviderConnection& Session();

    // --- A statement on another thread ---
    // A connection is used by one thread at a time. A window that runs a long statement on a
    // worker thread hands the connection to that thread for the run; meanwhile every other
    // thread's use is refused instead of racing on the session.

    /// Hands the connection to the thread (a default id gives it back to everyone).
    void SetOwnerThread(std::thread::id Owner) { Owner_.store(Owner); }
    /// Throws EDatabaseError "The connection is busy with a statement that is still running; wait
    /// for it or stop it." when another thread owns the connection.
    void CheckAvailable() const;
    /// A canceller of the connected session's statements, usable from any thread; throws
    /// ORA-03114 when not connected and EDatabaseError when the provider cannot cancel.
    std::shared_ptr<StatementCanceller> MakeCanceller();

    void Attach(ConnectionClient* Client);
    void Detach(ConnectionClient* Client);

private:
    void NotifyClosing();
    void ApplyHeldWork();

    std::string ProviderName_;
    bool LoginPrompt_ = false;
    ConnectionSettings Settings_;
    TraceHook Trace_;
    std::unique_ptr<ProviderConnection> Session_;
    std::string SessionProvider_;
    std::vector<ConnectionClient*> Clients_;
    // Clients attach from the thread that owns the connection for a run, too.
    mutable std::mutex ClientsLock_;
    std::atomic<std::thread::id> Owner_{};
    std::unique_ptr<HeldWork> Held_;
    /// Whether the open transaction began with the held work.
    bool HeldApplied_ = false;
};

} // namespace db
