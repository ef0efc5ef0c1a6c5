// The batch write strategy: rows bound into array parameters and inserted by one array DML call
// per batch; a failed batch is rolled back and written again row by row.
#pragma once

#include "database/readwrite/UDBWriteExecutor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TOneByOneExecutor;
class TRecordList;
class TSpillFile;
class TSqlCreator;
namespace db {
class Param;
class Query;
} // namespace db

/// Inserts rows in batches whose size follows the columns' weight (dates 2, large objects 5, others
/// 1): below 20 1,000 rows, then 800, 600, 500, 400, 300, 200 for each further step of 5, and 100
/// from 50 on. BatchesPerCommit batches (fewer when their values pass MaxGroupBytes) make a group:
/// its rows go to the server as one array DML call. Groups share a transaction: one group at
/// first, twice as many after each commit, up to GroupsPerCommit, so that the rows of a short load
/// are committed as often as before and a long one waits for few commits. A statement the server
/// refuses is undone alone: the groups before it stay and are committed before the refused rows
/// are written again. A table that checks rows only at the commit commits each group.
///
/// Where a failed statement would be undone with the commit span's transaction anyway (no error
/// limit, no check at the commit), the groups of a span go to the server as one statement, ended
/// by the span's commit: the server stores a long statement's rows at less cost. The first span is
/// one group; the next ones GroupsPerSpan groups each. Each group's rows are kept in a spill file
/// (TSpillFile) as they are sent; when the server refuses the statement or its commit, the span is
/// rolled back and its groups are written again from that file one statement each, as above, so
/// that the same rows fail with the same reasons. A spill file that takes no more (a full
/// temporary folder) ends the span the same way, its last group written from memory, and the load
/// goes on without spans, as when no spill file can be made. Every span ends in EndSpan.
///
/// A transaction that groups share (an error limit, no spill file, a span written again) starts
/// with every deferred check made immediate: a key or check that the destination, or
/// another table its triggers write to, tests at the commit fails the statement whose rows are
/// still held, never a commit of groups no longer held. Rows the server says a
/// statement did not store (a trigger discarded them) are not counted as stored; each commit is
/// logged before it is sent and again once the server confirmed it.
///
/// Each row's values are bound into the next free array element; a row whose value cannot be bound
/// fails alone (it is reported and not buffered). The rows of a commit point go to the server
/// batch by batch as one statement (the server stores them while the next are read); their
/// outcome is taken when the first batch of the next ones is complete, the last ones at Flush,
/// which also takes the outcome of the rows in flight; Flush with no buffered row and none in
/// flight does nothing. When the call or its commit
/// fails (a key the server checks only at the commit), the rows are written again in a new
/// transaction, each check made where the table makes it: runs of good rows as one call, each bad
/// row alone through a TOneByOneExecutor; when their commit is refused, a TDeferredCheckSearch
/// finds the rows that break a deferred check, so only the bad rows are lost: they are counted,
/// listed (at
/// most 50 per item, each by its source line and record), kept in the failed rows text, and the
/// call raises "Write error: " with their count; the list names the rows.
class TBatchOperateExecutor : public TDBWriteExecutor {
public:
    TBatchOperateExecutor();
    ~TBatchOperateExecutor() override;

    /// The statement becomes the builder's batch insert; parameter types, the batch size, the
    /// array size and the replay executor are set up.
    void Prepare() override;
    /// Binds a value into the current row's array element; an error raises
    /// "Column <column>: <message>".
    void SetValue(int Index, const std::string& Value) override;
    /// Buffers the row; executes the batch when it is full.
    void Write(int64_t RowIndex) override;
    /// Executes the buffered rows, when there are any.
    void Flush() override;
    /// Nothing is open between batches: no work here.
    void Finish() override;
    /// Drops the buffered rows and rolls back what is open.
    void Abort() override;

    /// Rows per batch for a total column weight.
    static int BatchSizeForWeight(int Weight);
    /// Batches between two commit points: their rows go to the server as one statement.
    static constexpr int BatchesPerCommit = 10;
    /// Values of this many bytes end the rows of a commit point early (large objects).
    static constexpr int64_t MaxGroupBytes = int64_t{32} << 20;
    /// The most groups committed together: each commit waits for the server to flush its log,
    /// which would otherwise cost a long load a large part of its time.
    static constexpr int GroupsPerCommit = 32;
    /// The groups of a span after the first: each statement past the first costs the server fresh
    /// buffers, so a load of half a million rows takes two.
    static constexpr int GroupsPerSpan = 64;
    /// The weight of one column's field type.
    static int ColumnWeight(TFieldType Type);
    /// Rows buffered for the next batch.
    int64_t GetBufferedCount() const;

private:
    /// A statement of the two that take turns, with its column parameters.
    struct TBatchStatement {
        db::Query* Query = nullptr;
        std::vector<db::Param*> Params;
    };
    /// What taking a batch's outcome found: its rows and how many of them failed.
    struct TBatchOutcome {
        int64_t Rows = 0;
        int64_t Failed = 0;

        TBatchOutcome& operator+=(const TBatchOutcome& More) {
            Rows += More.Rows;
            Failed += More.Failed;
            return *this;
        }
    };

    /// Binds Value into the current row's element; with Borrow the element refers to Value,
    /// which the batch's record list keeps until the rows are stored.
    void BindValue(int Index, const std::string& Value, bool Borrow);
    /// Sets the batch insert, the parameter types and the array size of Query, and prepares it.
    std::vector<db::Param*> PrepareBatchQuery(db::Query& Query, TSqlCreator& Creator, size_t Count);
    /// Sends the buffered rows not sent yet and ends their statement; they are in flight until
    /// SettlePending.
    void StartCurrent();
    /// Sends the buffered rows not sent yet ahead of their commit point (opening its transaction
    /// with the first of them).
    void StreamBuffered();
    /// Drops the rows sent ahead of their commit point (the server undoes them).
    void DropStream();
    /// Takes the outcome of the rows in flight: committed, or replayed row by row.
    TBatchOutcome SettlePending();
    /// Writes the refused rows again in one transaction, each check made where the table makes
    /// it: runs of good rows as one statement, each bad row alone as a row written at once; when
    /// the commit is refused, RefuseDeferred. Returns how many failed (each one listed).
    int64_t ReplayRows(const TRecordList& Records, const std::vector<TRowPosition>& Positions,
                       int64_t Count);
    /// The rows Taken (stored by their statements, their commit refused) go again in a new
    /// transaction through a TDeferredCheckSearch, which keeps the deferred checks deferred; the
    /// rows it refuses are listed, the others committed; the commit's lines name Record, the
    /// last source record the rows reach. Returns how many it refused.
    int64_t RefuseDeferred(const TRecordList& Records, const std::vector<TRowPosition>& Positions,
                           const std::vector<int64_t>& Taken, int64_t Record);
    /// Whether Rows refused at a commit can go ahead of the rows read but not yet sent, to be
    /// judged again with them: rows wait unsent, none carried yet, and the statement has room.
    bool CanCarry(int64_t Rows) const;
    /// Puts Rows (at Positions) ahead of the buffered rows, bound into the statement being filled.
    void CarryAhead(const TRecordList& Rows, std::vector<TRowPosition> Positions);
    /// Stores elements From .. End-1 of Query in as few statements as their failures allow and
    /// returns the first that fails alone (End when none); the elements before it are stored,
    /// counted in Stored and added to Taken.
    int64_t StoreUntilFailure(db::Query& Query, int64_t From, int64_t End, int64_t& Stored,
                              int64_t& Kept, std::vector<int64_t>& Taken);
    [[noreturn]] static void ThrowRefused(const TBatchOutcome& Outcome);
    /// SettlePending; when the failures use up the item's error limit, the buffered rows are
    /// dropped (not attempted) and the refusal is raised.
    TBatchOutcome SettlePendingWithinLimit();
    /// Takes the outcome of the rows in flight; commits them with the groups before them when the
    /// commit point is reached, or at once with Final. Raises what the server said.
    void StorePending(bool Final);
    /// Commits the groups whose statements succeeded since the last commit.
    void CommitGroups();
    /// Counts Rows committed of which the server kept Kept (negative: all), and logs the item's
    /// rows committed so far, up to that source record, when Record is not negative.
    void CountCommitted(int64_t Rows, int64_t Kept, int64_t Record = -1);
    /// Starts the load's transaction when none is open, every deferred check made immediate.
    void OpenTransaction();
    /// Whether this call's failures used up the item's error limit.
    bool BudgetSpent() const;
    void DropPending();
    /// Forgets the rows read but not yet settled (those sent ahead are dropped on the server).
    void DropBuffered();
    /// Whether the next commit span goes to the server as one statement; turns that on for the
    /// statement being filled.
    bool SpanWanted();
    /// Sends the buffered rows of the span's statement; with GroupDone keeps the group's rows in
    /// the spill file and ends the span when it has its groups. What a replay found.
    TBatchOutcome SendSpanRows(bool GroupDone);
    /// Keeps the buffered rows (all sent) in the spill file as the span's next group and frees
    /// the buffer for the next group; false (said in the log, the rows still buffered) when the
    /// file takes no more.
    bool CloseSpanGroup();
    /// Where every span ends, but for a cut connection or a failed item (AbandonSpan). Kept: ends
    /// the span's statement and commits it, counting what the server stored; when the server
    /// refuses either, writes the span's groups again from the spill file. Not kept (the spill
    /// file took no more): undoes the statement, writes the span's groups again and the buffered
    /// one after them, and the load goes on without spans. What the rows written again found.
    TBatchOutcome EndSpan(bool Kept);
    TBatchOutcome ReplaySpan();
    /// Reads the next group of the spill file into the buffer, bound as Write binds rows.
    void ReadSpilledGroup();
    /// Binds the buffered rows into the current statement's elements.
    void BindBuffered();
    /// Forgets the span (its rows are committed, written again or lost with the item).
    void LeaveSpan();
    /// Drops the span's statement (the server undoes it) and the buffered rows: the connection
    /// or a stop ended the span, none of its rows is loaded.
    void AbandonSpan();
    /// Every parameter of array element Element becomes null.
    void ClearElement(int64_t Element);
    bool UsesTransaction() const;

    /// Per column: its parameter (in the statement being filled), field type and flags.
    std::vector<TExecutorColumn> FColumns;
    std::unique_ptr<db::Query> FReplayQuery;
    std::unique_ptr<db::Query> FSpareQuery;
    TBatchStatement FCurrent;
    TBatchStatement FSpare;
    TBatchStatement FPending;
    std::unique_ptr<TRecordList> FRecordList;
    std::unique_ptr<TRecordList> FSpareRecords;
    std::unique_ptr<TRecordList> FPendingRecords;
    /// The source position of each buffered row, in buffer order.
    std::vector<TRowPosition> FBufferedPositions;
    std::vector<TRowPosition> FPendingPositions;
    /// The first buffered rows, and the first rows in flight, that a refused commit carried
    /// ahead: a refusal of theirs stands.
    int64_t FBufferedCarried = 0;
    int64_t FPendingCarried = 0;
    /// Rows in flight (0: none) and whether they run in a transaction of their own.
    int64_t FPendingCount = 0;
    bool FPendingTransaction = false;
    /// Whether each group is committed alone (the table checks rows at the commit, or writes run
    /// outside transactions).
    bool FCommitEachGroup = true;
    /// Groups, and their rows, stored by their statements since the last commit.
    int FUncommittedGroups = 0;
    int64_t FUncommittedCount = 0;
    /// Of those, the rows the server said it stored, and the source record of their last row.
    int64_t FUncommittedKept = 0;
    int64_t FUncommittedRecord = 0;
    /// Groups of the next commit: 1 after Prepare, doubled by each commit up to GroupsPerCommit.
    int FGroupsToCommit = 1;
    /// Groups that the last failed commit took with it.
    int FLostGroups = 0;
    std::unique_ptr<TOneByOneExecutor> FReplayExecutor;
    /// The replay executor's values until a row is replayed (it then reads the batch's row).
    std::vector<std::string> FNoValues;
    /// The array element the current row is bound into.
    int64_t FElement = 0;
    /// Rows between two commit points (BatchesPerCommit batches), and the bytes of the values
    /// buffered for them.
    int64_t FGroupSize = 0;
    int64_t FBufferedBytes = 0;
    /// Buffered rows already sent to the server, batch by batch, ahead of their commit point.
    int64_t FStreamedCount = 0;
    /// Whether commit spans may go as one statement (the provider can, nothing checks at the
    /// commit, the spill file opened), whether the current one does, and its groups and rows.
    bool FLongSpans = false;
    bool FInSpan = false;
    int FSpanGroups = 0;
    /// Groups of the next span: 1 after Prepare, GroupsPerSpan once a span is committed.
    int FSpanGroupsToCommit = 1;
    int64_t FSpanCount = 0;
    /// The source record of the span's last row.
    int64_t FSpanRecord = 0;
    std::unique_ptr<TSpillFile> FSpill;
    /// Whether Flush settles the rows: none of the source follows them.
    bool FFlushing = false;
    /// "SET CONSTRAINTS ALL IMMEDIATE", run at the start of each transaction (null where the
    /// provider has no such statement).
    std::unique_ptr<db::Query> FImmediateQuery;
    char FDecimalSeparator = '.';
    // The converted text of the last number that needed conversion, kept for its storage.
    std::string FNumberText;
    // A date value without its blanks and control characters, and its text for binding.
    std::string FTrimmedText;
    std::string FDateText;
};
