// The database record destination: writes converted rows into a table through a write executor
// chosen per item.
#pragma once

#include "core/records/UDBWriter.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDBWriteExecutor;
namespace db {
class Connection;
class Query;
class EDatabaseError;
} // namespace db

/// Writes rows into the table of its table structure. Open (the engine's "BeforeWork") checks the
/// columns, empties the table for the write mode "replace", chooses the write method and makes and
/// prepares its executor; Write hands each row to the executor; Close ("AfterWork") finishes it.
///
/// The write methods are "one_by_one" (TOneByOneExecutor) and "batch_operate"
/// (TBatchOperateExecutor); this class always chooses "one_by_one".
class TUniDBWriter : public TDBWriter {
public:
    TUniDBWriter();
    /// Frees the replace lock of an item that ended neither by Close nor by Abort.
    ~TUniDBWriter() override;

    /// The connection of the writer's statement object (not owned).
    void SetConnection(db::Connection* Connection);
    db::Connection* GetConnection() const;

    /// Steps: 1. the row counter and stop flag are cleared; 2. raises "FieldNames is not init."
    /// without columns; 3. CheckColumnTypes (which may stop here); 4. BeforeExecutor; 5. the
    /// statement builder is prepared, the write method chosen (ApplyDefaultWriteMethod) and the
    /// executor made and prepared (its statement against the table). For write mode "replace" the
    /// table is emptied only when the first row arrives (or at Close without one), so that a
    /// statement, source or bad-row file that fails first leaves the old rows in place. Where rows
    /// are written in transactions (Oracle) by a DELETE committed only with rows the table took;
    /// otherwise (and at Close without a row) TRUNCATE, else DELETE (committed), else the item
    /// stops with the DELETE text and the message. Before it empties the table a replace takes the
    /// session's user lock of the table and keeps it to its last commit (Close or Abort), so two
    /// runs replacing one table never mix their rows: the second waits for the first up to
    /// GetReplaceWait, then the item stops without having changed the table.
    void Open() override;
    /// Rows committed since Open.
    int64_t GetStoredCount() override;
    int64_t GetUncertainCount() override;
    /// The zero dates that went in as NULL: the table holds no date where the source gave one.
    /// After a Close that committed, the rows' notes are logged first (the rows refused at the
    /// close were reported by then).
    std::string GetAlteredValuesText() override;
    int64_t GetRowsLeftOut() const override { return FRowsLeftOut; }
    std::string GetRowsLeftOutText() const override { return FRowsLeftOutText; }
    bool IsEmptyingUnknown() override { return FEmptyingUnknown; }
    /// Rolls back the open work; after a replace that emptied the table, logs that it did and how
    /// many rows the table holds now.
    void Abort() override;
    /// After a replace emptied the table: logs that it did, and how many rows the table holds.
    void NoteEarlyEnd(const std::string& Reason) override;
    /// After a replace emptied the table: logs that it did, and how many rows the table holds;
    /// false when it did not empty it.
    bool NoteEmptied(const std::string& Reason);
    /// Logs that the replace did not empty the table, which keeps its rows.
    void NoteNotEmptied(const std::string& Reason);
    /// "before SIG... stopped the load" after a stop, else "before the load failed".
    static std::string StopOrFailure();
    /// Logs what an update's rows did to the table (nothing for other load types).
    static void LogMatchReport(TDBWriteExecutor& Executor);
    /// Logs how many rows the database did not keep, when a trigger discarded some.
    void LogDiscarded(const TDBWriteExecutor& Executor);
    void SetFailureBudget(int64_t Budget) override;
    /// The commit lines name the source and count its rows apart (the files of a folder load).
    void SetSourceDesc(const std::string& Desc) override;
    /// The executor of each opening runs Hook before each commit.
    bool SetBeforeCommit(std::function<void(int64_t, bool)> Hook) override;
    int64_t TakeBatchFailedRows(TBadRowSink::TPutRow& PutRow,
                                std::vector<TRowPosition>& Positions) override;
    /// The executor's Finish, then AfterExecutor. The executor is freed even when Finish raises.
    void Close() override;
    /// The end of a run: the next Open with write mode "replace" empties the table again.
    void Flush() override;
    /// Hands the current row to the executor with the row counter; the counter counts the row
    /// whether or not it was written. Raises "The destination was not opened." without an executor.
    void Write() override;
    /// Whether the write method is "batch_operate".
    bool IsBatchWrite() override;
    /// The failed rows of the last failing call, for the bad-row file.
    const std::string& GetBatchFailedRows() override;
    bool PutBatchFailedRow(size_t Index, const std::function<void(std::string_view)>& Put) override;
    /// The listed errors of the last failing call, one a line.
    std::string GetBatchErrorText() override;
    /// The rows of the last failing call.
    int64_t GetBatchErrorCount() override;
    std::vector<TRowPosition> GetBatchFailedPositions() override;
    /// The executor writes its partly filled batch or the rows it holds back, and commits them;
    /// the row counter restarts at 0.
    void FlushBatch() override;
    /// The executor's: the row-by-row executor holds rows back and writes them together.
    bool DefersRowOutcomes() override;
    void SettleRows() override;
    int64_t TakeSettledRows(std::vector<TDeferredRowFailure>& Failures) override;
    /// The notes of the row's values (zero dates, rounded fractions) are dropped.
    void ForgetRefusedRow(const TRowPosition& Position) override;
    /// "To Table: " + the builder's schema-qualified, quoted table name.
    std::string GetDesc() override;

    /// Whether the row-by-row executor may hold rows back and send them together (the default);
    /// without it each row's outcome is known when its Write returns. Takes effect at Open.
    void SetHoldRows(bool Hold) { FHoldRows = Hold; }

    /// How long a replace waits for another run that replaces the same table (5 minutes).
    void SetReplaceWait(std::chrono::milliseconds Wait) { FReplaceWait = Wait; }
    std::chrono::milliseconds GetReplaceWait() const { return FReplaceWait; }
    /// The user lock name that keeps two replaces of the table apart: "replace " and the
    /// schema-qualified table name (the logged-on user's schema when the table names none).
    std::string ReplaceLockName() const;

    /// "one_by_one" or "batch_operate"; set by ApplyDefaultWriteMethod at Open.
    const std::string& GetWriteMethod() const { return FWriteMethod; }
    /// The executor between Open and Close; null otherwise.
    TDBWriteExecutor* GetExecutor() const { return FExecutor.get(); }

protected:
    /// Sets the write method for the item; the builder is prepared when this runs.
    virtual void ApplyDefaultWriteMethod();
    /// Refuses column types the destination cannot write; nothing here.
    virtual void CheckColumnTypes();
    virtual void BeforeExecutor();
    virtual void AfterExecutor();
    /// Before a replace empties the table with a plain delete: raises when that would delete rows
    /// of other tables too; nothing here.
    virtual void CheckDeleteKeepsOtherTables();

    /// Empties the table for the write mode "replace".
    void EmptyTable();
    /// Names the load type in the log, and what it does to the table.
    void LogLoadMode() const;
    /// The error of a connection lost while emptying the table; notes when the server may have
    /// emptied it.
    EConnectionLost EmptyingLost(const db::EDatabaseError& Error);
    /// Empties the table when replace asked for it and it was not done yet, under the replace
    /// lock; a failure stops the item (EItemAborted), as rows must not be added to the old ones.
    /// Where rows are written in transactions the emptying is held in them (HoldEmptying) unless
    /// AtOnce (no row came: the table is emptied all the same).
    void EmptyTableIfPending(bool AtOnce = false);
    /// Empties the table by a delete that each transaction of the load begins with and that only a
    /// commit storing rows makes lasting: a load whose every row the database refuses leaves the
    /// table as it was.
    void HoldEmptying(db::Connection& Connection);
    /// Takes the emptying back from the connection when it was never committed with rows; true
    /// then (the table keeps its rows).
    bool DropHeldEmptying();
    /// Takes the replace lock, waiting for another run that holds it; raises EItemAborted when it
    /// stays held past the wait or the run is stopped meanwhile.
    void TakeReplaceLock();
    /// Frees the replace lock when held; a lost connection freed it already.
    void ReleaseReplaceLock();
    TSqlCreator& Creator() const;

    std::unique_ptr<TDBWriteExecutor> FExecutor;
    std::unique_ptr<db::Query> FQuery;
    int64_t FRowCounter = 0;
    bool FStopFlag = false;
    /// Replace mode: the table is still to be emptied / was emptied in this item.
    bool FEmptyPending = false;
    bool FEmptied = false;
    /// Replace mode: the connection ended after the emptying was sent and before its answer.
    bool FEmptyingUnknown = false;
    /// The table was emptied (load type replace) and no row has been written since.
    bool FEmptiedWithoutRows = false;
    /// Set at Close: what GetAlteredValuesText gives.
    std::string FAlteredValuesText;
    /// Set at Close: the rows of an update that matched no row of the table, and the report
    /// that names them.
    int64_t FRowsLeftOut = 0;
    std::string FRowsLeftOutText;
    /// The failed rows' text GetBatchFailedRows last made.
    std::string FFailedRowsText;
    /// Logs the notes of the values of the rows stored (zero dates, rounded fractions) and sets
    /// FAlteredValuesText for the zero dates.
    void LogValueNotes();
    /// Close committed every row not refused: GetAlteredValuesText logs their notes.
    bool FNotesAtReport = false;
    /// A replace whose emptying Abort dropped: the table was left as it was.
    bool FEmptyDropped = false;
    /// The emptying is held in the load's transactions and not committed with rows yet.
    bool FEmptyHeld = false;
    /// Replace mode: the table was emptied by an earlier Open of this run (not yet closed), which
    /// a later item of a many-to-one run reopens after an item failed; not emptied again.
    bool FEmptiedInRun = false;
    int64_t FStoredCount = 0;
    int64_t FUncertainCount = 0;
    std::string FWriteMethod;
    std::string FSourceDesc;
    std::function<void(int64_t, bool)> FBeforeCommit;
    bool FHoldRows = true;
    std::chrono::milliseconds FReplaceWait = std::chrono::minutes(5);
    /// The replace lock's name while this writer holds it.
    std::string FHeldLock;
    /// Rows that the last commit at Close found bad, until TakeSettledRows.
    std::vector<TDeferredRowFailure> FClosingFailures;
};
