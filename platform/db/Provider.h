// The interface between the database-access layer and a database kind's provider, and the trace
// events.
#pragma once

#include "platform/db/DataSet.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

/// What the layer reports to a connection's trace hook. Texts never hold passwords: logon events
/// name user and server only, and secrets in statements ("IDENTIFIED BY x") are replaced by "***".
struct TraceEvent {
    enum class Kind {
        Connect,
        Disconnect,
        Prepare,
        Execute,
        ArrayExecute,
        Open,
        StartTransaction,
        Commit,
        Rollback
    };
    Kind EventKind = Kind::Execute;
    /// The statement as the caller wrote it, or "user@server" for Connect and Disconnect.
    std::string Text;
    /// The statement as the server runs it (after rewriting); empty for non-statement events.
    std::string ServerText;
    /// Elements of an array execution; 1 for a single execution; 0 for non-statement events.
    int64_t ArraySize = 0;
    /// Rows changed by the statement; -1 when not known or not a statement.
    int64_t RowsAffected = -1;
};

using TraceHook = std::function<void(const TraceEvent&)>;

/// Case-insensitive ordering of option names.
struct NoCaseLess {
    bool operator()(const std::string& Left, const std::string& Right) const;
};
using OptionMap = std::map<std::string, std::string, NoCaseLess>;

/// What a provider needs to log on.
struct ConnectionSettings {
    std::string Username;
    std::string Password;
    std::string Server;
    int Port = 0;
    std::string Database;
    OptionMap Options;
};

/// A block of fetched rows. Values are already in the layer's text forms (see Field::AsString).
class RowBlock {
public:
    virtual ~RowBlock() = default;
    virtual int64_t RowCount() const = 0;
    virtual bool IsNull(int64_t Row, int Column) const = 0;
    virtual std::string Text(int64_t Row, int Column) const = 0;
    virtual std::string Bytes(int64_t Row, int Column) const { return Text(Row, Column); }
    /// The text of a non-NULL value without a copy, valid while the block lives; false when the
    /// text must be made (Text then gives it).
    virtual bool TextView(int64_t /*Row*/, int /*Column*/, std::string_view& /*View*/) const {
        return false;
    }
};

/// An open result on the server, read block by block.
class ProviderCursor {
public:
    virtual ~ProviderCursor() = default;
    virtual const std::vector<FieldDef>& Fields() const = 0;
    /// Up to MaxRows further rows; an empty block once the result is exhausted.
    virtual std::unique_ptr<RowBlock> Fetch(int64_t MaxRows) = 0;
    virtual bool Exhausted() const = 0;
    /// Releases the result on the server; harmless when already closed.
    virtual void Close() = 0;
};

/// One bound value handed to the provider; Data stays valid for the call.
struct BindValue {
    enum class Kind : uint8_t { Null, Text, Bytes };
    Kind ValueKind = Kind::Null;
    std::string_view Data;
};

/// Values of a statement's parameters (in the statement's ParamNames order) for each array element.
class BindSource {
public:
    virtual ~BindSource() = default;
    virtual BindValue Value(size_t ParamIndex, int64_t Element) const = 0;
};

/// An element of ExecuteEach that failed, with what Execute would have thrown for it.
struct RowFailure {
    int64_t Element = 0;
    std::exception_ptr Error;
};

/// How a cursor presents its values.
struct CursorOptions {
    int64_t FirstFetch = 25;
    /// The next rows are asked for as soon as the first come; off, only once the caller reads past
    /// the first (a preview that may read no further costs no more than them).
    bool AheadAtOnce = true;
    /// Trailing blanks of fixed-width character values are removed.
    bool TrimFixedChar = true;
    /// The result is small (a catalogue answer): it comes whole with the statement, without a
    /// cursor kept on the server.
    bool Whole = false;
};

/// A statement parsed by the provider for one connection.
class ProviderStatement {
public:
    virtual ~ProviderStatement() = default;
    /// Parameter names in bind order (each name once).
    virtual const std::vector<std::string>& ParamNames() const = 0;
    virtual bool ReturnsRows() const = 0;
    /// The text the server runs.
    virtual const std::string& ServerText() const = 0;
    virtual void Prepare() = 0;
    virtual void Unprepare() = 0;
    virtual bool Prepared() const = 0;
    /// Runs a row-returning statement with element 0 of the binds.
    virtual std::unique_ptr<ProviderCursor> Open(const BindSource& Binds,
                                                 const CursorOptions& Options) = 0;
    /// Runs any other statement with element 0 of the binds; returns the rows affected.
    virtual int64_t Execute(const BindSource& Binds) = 0;
    /// Runs the statement for elements Offset .. Offset+Iters-1 in one round trip; returns the rows
    /// affected. On failure no element stays applied and the error's ErrorIndex is the failing
    /// element (from Offset).
    virtual int64_t ExecuteArray(const BindSource& Binds, int64_t Iters, int64_t Offset) = 0;
    /// ExecuteArray in two halves, so that the caller can prepare its next rows while the server
    /// works: StartArray sends the elements when it can do so without waiting for the server
    /// (else it runs them at once) and FinishArray gives what ExecuteArray would have returned or
    /// thrown. Binds must stay unchanged until FinishArray; other work on the connection first
    /// waits for the server. Here both halves run at once.
    virtual void StartArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {
        DeferredError_ = nullptr;
        DeferredRows_ = 0;
        try {
            DeferredRows_ = ExecuteArray(Binds, Iters, Offset);
        } catch (...) {
            DeferredError_ = std::current_exception();
        }
    }
    /// Makes ahead what StartArray would send for these elements, without using the connection,
    /// so that the caller can do that work while the server is busy with another statement. The
    /// binds must not change until StartArray with the same elements sends it; any other
    /// StartArray, or DropPreparedArray, drops it.
    virtual void PrepareArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {}
    virtual void DropPreparedArray() {}
    /// Sends elements Offset .. Offset+Iters-1 of the array execution that a StartArray from the
    /// first streamed element completes, so that the server stores them while the caller fills
    /// the next ones. Each call continues where the last ended; the elements sent must not change
    /// until FinishArray. A provider may send nothing here (StartArray then sends everything); a
    /// failure is reported by FinishArray, only a lost connection throws.
    virtual void StreamArray(const BindSource& Binds, int64_t Iters, int64_t Offset) {}
    /// Drops the streamed elements without storing them (the server undoes them).
    virtual void DropStream() {}
    /// With On, the streams opened from now on run in the caller's transaction without a
    /// statement savepoint and outlive their array execution: RestartStream takes elements from
    /// 0 again into the same server statement, EndStream ends it. A failure then aborts the
    /// caller's transaction. False when the provider has no such streams.
    virtual bool SetLongStreams(bool On) { return false; }
    /// Whether a stream is open and took every element sent so far.
    virtual bool StreamOpen() const { return false; }
    /// The elements streamed so far are final; the stream continues with element 0.
    virtual void RestartStream() {}
    /// Ends the open stream with its elements and gives the rows it stored; throws what the
    /// server said, or that the stream did not take every element.
    virtual int64_t EndStream();
    virtual int64_t FinishArray() {
        if (DeferredError_)
            std::rethrow_exception(std::exchange(DeferredError_, nullptr));
        return DeferredRows_;
    }
    /// Rows the statement returns (a count on the server).
    virtual int64_t CountRows(const BindSource& Binds) = 0;
    /// The columns of a row-returning statement, without its binds. Here: the statement opened
    /// with null binds and closed again; a provider that can describe it without running it
    /// does so.
    virtual std::vector<FieldDef> Describe();
    /// Runs the statement once per element Offset .. Offset+Iters-1, each as Execute runs one
    /// row, but in as few round trips as the provider can: a failing element is undone alone,
    /// the elements before and after it stay applied, and it is listed with the error Execute
    /// would have thrown for it. Once MaxFailures elements failed (-1: no limit) no further
    /// element runs. Returns how many elements ran, failed ones included. A lost connection
    /// throws; what ran in the open transaction is then lost with it. Here: Execute per element.
    virtual int64_t ExecuteEach(const BindSource& Binds, int64_t Iters, int64_t Offset,
                                int64_t MaxFailures, std::vector<RowFailure>& Failures);
    /// Rows changed by each element of the last ExecuteEach (from its Offset); -1 for an element
    /// that failed or did not run.
    const std::vector<int64_t>& EachRowsChanged() const { return EachRows_; }

protected:
    std::vector<int64_t> EachRows_;

private:
    std::exception_ptr DeferredError_;
    int64_t DeferredRows_ = 0;
};

/// Asks the server to stop the statement a connection is running. Cancel may be called from any
/// thread while the connection's own thread waits for the statement; the statement then fails with
/// ORA-01013. Cancelling when nothing runs does nothing.
class StatementCanceller {
public:
    virtual ~StatementCanceller() = default;
    /// False with the reason in Error when the request could not be sent.
    [[nodiscard]] virtual bool Cancel(std::string& Error) = 0;
};

/// A provider's side of one connection.
class ProviderConnection {
public:
    virtual ~ProviderConnection() = default;
    virtual void Connect(const ConnectionSettings& Settings) = 0;
    virtual void Disconnect() = 0;
    virtual bool Connected() const = 0;
    virtual std::string ServerVersion() const = 0;
    /// Where the session was reached, "host:port:database"; empty when the provider cannot tell.
    virtual std::string ReachedAddress() const { return {}; }
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() const = 0;
    /// Parses (and for the stand-in server rewrites) one statement; throws EDatabaseError for text
    /// the server cannot run.
    virtual std::unique_ptr<ProviderStatement> CreateStatement(std::string_view Sql) = 0;
    /// A catalogue result of the kind ("Tables", "Columns", "Indexes", "IndexColumns") and
    /// restrictions.
    virtual std::unique_ptr<ProviderCursor> OpenMetaData(const std::string& Kind,
                                                         const OptionMap& Restrictions) = 0;
    /// A canceller of this session's statements; null when the provider cannot cancel.
    virtual std::shared_ptr<StatementCanceller> MakeCanceller() { return nullptr; }
    /// Takes the session's exclusive user lock of that name without waiting; false when another
    /// session holds it (see Connection::TryUserLock). A provider without such locks has nothing
    /// to exclude and grants it.
    virtual bool TryUserLock(const std::string& /*Name*/) { return true; }
    /// Frees the session's user lock of that name; nothing when it holds none.
    virtual void ReleaseUserLock(const std::string& /*Name*/) {}
    /// Whether the table (a qualified, quoted name) checks some rows only when the transaction
    /// commits: a deferrable constraint or constraint trigger. A provider that cannot tell says
    /// it does.
    virtual bool ChecksRowsAtCommit(const std::string& /*QualifiedTable*/) { return true; }
    /// The statement that, after "SET CONSTRAINTS ALL DEFERRED", makes the checks declared
    /// deferrable but made at once so again; empty when there are none, or when the provider
    /// cannot tell (all stay deferred).
    virtual std::string ImmediateDeclaredChecksSql() { return {}; }
    /// The session's current schema, kept by the provider until a statement may change it; none
    /// when the provider cannot tell (the caller asks the server).
    virtual std::optional<std::string> CurrentSchema() { return std::nullopt; }
};

/// A database kind's provider, registered under its name ("Oracle").
class Provider {
public:
    virtual ~Provider() = default;
    virtual std::string Name() const = 0;
    /// A new, unconnected provider connection that reports to Trace (which may be empty).
    virtual std::unique_ptr<ProviderConnection> CreateConnection(const TraceHook* Trace) = 0;
};

/// Registers a provider under its name, replacing one of the same name. The Oracle provider is
/// built in.
void RegisterProvider(std::unique_ptr<Provider> Item);
/// The provider of that name (exact), or nullptr.
Provider* FindProvider(const std::string& Name);

} // namespace db
