// A statement on a connection: parameters, single and array execution, and its result rows.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DbError.h"
#include "platform/db/Params.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace db {

class ProviderCursor;
class ProviderStatement;
class RowBlock;

/// Options of a query.
struct QueryOptions {
    /// Open counts the result's rows on the server first, so RecordCount is the total at once.
    bool QueryRecCount = false;
    /// Trailing blanks of CHAR values are removed.
    bool TrimFixedChar = true;
    /// Rows already passed are not kept (First then runs the statement again).
    bool UniDirectional = false;
    /// Open asks for the rows after the first round trip's at once, before they are read; off,
    /// a caller that reads no further than those costs the server no more rows.
    bool ReadAheadAtOpen = true;
    /// The result is small (a catalogue answer): Open reads it whole in one statement, without
    /// a cursor kept on the server.
    bool SmallResult = false;
    /// Kept for callers; statements are prepared by Prepare only.
    bool AutoPrepare = false;
    /// Kept for callers.
    bool StrictUpdate = true;
};

/// One SQL statement with named parameters (":name"). Setting the SQL text finds its parameters at
/// once (no connection needed); parameters of the same name keep their values across a new text.
///
/// A row-returning statement (SELECT, WITH) is opened with Open or Execute and read forward,
/// FetchRows rows per round trip. Any other statement runs with Execute; Execute(Iters, Offset)
/// runs it for several parameter elements in one round trip (array DML).
class Query : public DataSet, private ConnectionClient {
public:
    explicit Query(Connection* Conn = nullptr);
    ~Query() override;

    void SetConnection(Connection* Conn);
    Connection* GetConnection() const { return Conn_; }

    /// Closes the query and unprepares it when the text changes.
    void SetSQL(std::string_view Sql);
    const std::string& SQL() const { return Sql_; }
    Params& GetParams() { return Params_; }
    Param& ParamByName(std::string_view Name) { return Params_.ParamByName(Name); }
    /// For a statement whose values come from the user: throws ORA-01008 "not all variables
    /// bound" naming the first parameter that no value was set for, and the statement.
    void RequireBoundParams() const;

    QueryOptions Options;
    /// Provider options kept for callers ("FetchAll" and the like); they change nothing here.
    OptionMap SpecificOptions;

    /// Rows fetched per round trip (at least 1; default 25).
    int FetchRows() const { return FetchRows_; }
    void SetFetchRows(int Rows);

    /// Parses the statement on the server once, for repeated execution.
    void Prepare();
    void Unprepare();
    bool Prepared() const;

    /// Runs the statement once with element 0 of the parameters. A row-returning statement is
    /// opened.
    void Execute();
    /// Runs a non-query statement for parameter elements Offset .. Offset+Iters-1 in one round
    /// trip. When an element fails nothing of this call stays applied, and the EDatabaseError's
    /// ErrorIndex is the failing element's index (counted like Offset); the open transaction stays
    /// for the caller to commit or roll back.
    void Execute(int64_t Iters, int64_t Offset = 0);
    /// Execute(Iters, Offset) in two halves: the elements go to the server (when it can take them
    /// without an answer) and FinishExecute waits for the outcome, returning the rows changed or
    /// throwing what Execute would have thrown. The parameters must not change in between; other
    /// statements on the connection first wait for this one.
    void StartExecute(int64_t Iters, int64_t Offset = 0);
    int64_t FinishExecute();
    /// Makes the elements' text for StartExecute ahead, without using the connection (another
    /// statement's rows may be in flight). The parameters must not change until StartExecute
    /// with the same elements; a caller that changes them instead calls DropPreparedExecute.
    void PrepareExecute(int64_t Iters, int64_t Offset = 0);
    void DropPreparedExecute();
    /// Sends elements Offset .. Offset+Iters-1 ahead of the StartExecute that completes them (with
    /// the first streamed element as its Offset), while the next elements are filled; each call
    /// continues where the last ended. The elements sent must not change until FinishExecute.
    /// Other statements on the connection first drop the stream; so does DropStream. Only a lost
    /// connection throws: a failure is reported by FinishExecute.
    void StreamExecute(int64_t Iters, int64_t Offset);
    void DropStream();
    /// Streams that outlive their execution (see ProviderStatement::SetLongStreams): StreamExecute
    /// fills them, RestartStream takes elements from 0 again, EndStream ends them and gives the
    /// rows stored. SetLongStreams is false when the provider has none.
    bool SetLongStreams(bool On);
    bool StreamOpen() const;
    void RestartStream();
    int64_t EndStream();
    bool ExecutePending() const { return PendingBinds_ != nullptr; }
    /// Runs a non-query statement for parameter elements Offset .. Offset+Iters-1, each as
    /// Execute() runs one row, in as few round trips as the provider can: a failing element is
    /// undone alone and listed in Failures with what Execute() would have thrown; the others stay
    /// applied. No element runs after MaxFailures failures (-1: no limit). Returns the elements
    /// run, failed ones included. A lost connection throws.
    int64_t ExecuteEach(int64_t Iters, int64_t Offset, int64_t MaxFailures,
                        std::vector<RowFailure>& Failures);
    /// Rows changed by the last execution (all elements of an array execution).
    int64_t RowsAffected() const { return RowsAffected_; }
    /// Rows changed by each element of the last ExecuteEach (from its Offset); -1 for an element
    /// that failed or did not run.
    const std::vector<int64_t>& EachRowsAffected() const;

    /// Opens a row-returning statement; throws EDatabaseError "SQL statement doesn't return rows"
    /// for others.
    void Open() override;
    /// The rows the statement returns, counted on the server (parameter element 0).
    int64_t CountRows();
    /// The columns the statement would give, found without reading its rows where the provider
    /// can (parameters are not used); the query stays as it is.
    std::vector<FieldDef> Describe();
    void Close() override;
    bool Active() const override { return Cursor_ != nullptr || Exhausted_; }

    bool Eof() const override;
    void First() override;
    /// Whether First gives the first row again from the rows still held, without running the
    /// statement again.
    bool FirstRowHeld() const { return Active() && !Blocks_.empty() && FirstBlockRow_ == 0; }
    /// Moves to the next row. Views of the row passed (ValueView) stay valid until the next Next,
    /// First or Close.
    void Next() override;
    int64_t RecNo() const override;
    /// With QueryRecCount, the count taken at Open; otherwise the rows read so far (the total once
    /// Eof).
    int64_t RecordCount() override;

    bool ValueIsNull(int Column) const override;
    std::string ValueText(int Column) const override;
    std::string ValueBytes(int Column) const override;
    bool ValueView(int Column, std::string_view& View, bool& Null) const override;

private:
    class ParamBinds;

    void ConnectionClosing() override;
    void ConnectionDestroyed() override;
    ProviderStatement& Statement();
    void DropStatement();
    bool FetchBlock();
    const RowBlock& CurrentBlock() const;

    Connection* Conn_ = nullptr;
    std::string Sql_;
    Params Params_;
    int FetchRows_ = 25;
    std::unique_ptr<ProviderStatement> Statement_;
    // The binds of a started array execution, kept until FinishExecute.
    std::unique_ptr<ParamBinds> PendingBinds_;
    bool WantPrepared_ = false;
    int64_t RowsAffected_ = 0;

    // Result state.
    std::unique_ptr<ProviderCursor> Cursor_;
    bool Exhausted_ = false; // active, with every row fetched and the cursor released
    std::deque<std::unique_ptr<RowBlock>> Blocks_;
    // The block of the row just passed when Next fetched past it (UniDirectional): views of that
    // row's values stay valid until the next Next.
    std::unique_ptr<RowBlock> Passed_;
    int64_t FirstBlockRow_ = 0; // result row number of the first row of Blocks_[0]
    size_t BlockIndex_ = 0;     // block of the current row
    int64_t RowInBlock_ = 0;    // current row within that block
    int64_t RowsRead_ = 0;      // rows fetched so far
    int64_t CountedRows_ = -1;  // QueryRecCount result
    bool AtEof_ = true;
};

/// ORA-01008 "not all variables bound" for the bind variable Name (without its colon) that
/// nothing set, naming the statement (secrets hidden).
EDatabaseError UnboundVariableError(const std::string& Name, std::string_view Sql);

} // namespace db
