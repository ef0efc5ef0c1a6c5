// The record-destination interface that the engine writes every destination through.
#pragma once

#include "core/records/UBadRowSink.h"
#include "core/records/URowPosition.h"
#include "tables/USampleRows.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TTableStruct;

/// A row that Write took without knowing its outcome and that failed later: its place among the
/// rows TakeSettledRows settles (from 0, oldest first) and what the database said.
struct TDeferredRowFailure {
    int64_t Offset = 0;
    std::string Message;
    /// A row settled before whose store the database undid later (a commit it refused): Offset
    /// is -1 and the row is named by its own position and the values the writer took.
    bool OwnRow = false;
    TRowPosition Position;
    std::vector<std::string> Values;
};

/// A record destination. The engine calls InitBySourceTableStruct and ReadSourceSample while an
/// item is prepared, GetColumnCount for the column check, Open before the first row, then per
/// record ClearValues, SetValue per column and Write; FlushBatch at the end of each item's records;
/// Close after the last row and Flush once after all items.
class TDataWriter {
public:
    virtual ~TDataWriter() = default;

    /// The destination's column names; the list stays owned by the writer.
    virtual const std::vector<std::string>& GetColumnNames() = 0;
    /// Prepares the destination before the first row ("DataWriter.BeforeWork" in the log).
    virtual void Open();
    /// Completes the destination after the last row ("DataWriter.AfterWork" in the log).
    virtual void Close();
    /// Called once after all items of a run, to release what the writer still holds.
    virtual void Flush();
    /// Starts a new row.
    virtual void ClearValues();
    /// Sets one value of the current row.
    virtual void SetValue(int Index, const std::string& Value);
    /// SetValue of a text the caller keeps only for the call; the base makes a string of it.
    virtual void SetValueView(int Index, std::string_view Value);
    /// Tells, before Open, whether the engine marks the NULLs of its rows (MarkNull) or hands
    /// them only as the text "null"; the base ignores it.
    virtual void SetNullsMarked(bool /*Marked*/) {}
    /// Marks the value just set at Index as a NULL, not a text; the base ignores it.
    virtual void MarkNull(int /*Index*/) {}
    /// Tells that the current row's value of column Index (set before) is a number of the source
    /// (a sheet's number cell, a JSON number), not a text: a number, whatever the column's texts
    /// are written in; SerialDay: in a date column, a sheet's serial day. Nothing in the base.
    virtual void MarkNumberCell(int /*Index*/, bool /*SerialDay*/) {}
    /// Tells that the current row's value of column Index (set before) is a sheet's date cell,
    /// written as the sheet reader writes a date, whatever the column's texts are written in.
    /// Nothing in the base.
    virtual void MarkDateCell(int /*Index*/) {}
    /// Writes the current row.
    virtual void Write();
    /// Whether rows are collected and written in batches (failures known only at FlushBatch).
    virtual bool IsBatchWrite();
    /// The raw text of the rows of the last failed batch, for the bad-row file (held by the
    /// writer: a huge refused value is not copied for it).
    virtual const std::string& GetBatchFailedRows();
    /// Gives the line of failed row Index of the last failed batch (as in GetBatchFailedRows) to
    /// Put a piece at a time, so that a huge refused value is not copied for the bad-row file;
    /// false when the writer only has the text (the base).
    virtual bool PutBatchFailedRow(size_t Index, const std::function<void(std::string_view)>& Put);
    /// The error texts of the last failed batch.
    virtual std::string GetBatchErrorText();
    /// The number of rows of the last batch that failed.
    virtual int64_t GetBatchErrorCount();
    /// Where each failed row of the last batch came from, in the order of GetBatchFailedRows;
    /// none in the base.
    virtual std::vector<TRowPosition> GetBatchFailedPositions();
    /// Writes the rows collected so far and starts a new batch; a destination that commits makes
    /// them lasting here. Nothing in the base.
    virtual void FlushBatch();
    /// Whether Write may return before the database has the row (not a batch writer: each row
    /// still fails alone). Such a row's outcome comes from TakeSettledRows, after this or a later
    /// Write or SettleRows; a Write that raises did not take its row. False in the base.
    virtual bool DefersRowOutcomes();
    /// Writes the rows taken and not settled yet; their outcomes come from TakeSettledRows.
    virtual void SettleRows();
    /// How many of the rows taken and not settled (oldest first) are settled now: stored, failed
    /// (each in Failures, by its offset among them) or not attempted (past the error limit).
    virtual int64_t TakeSettledRows(std::vector<TDeferredRowFailure>& Failures);
    /// The row at Position, taken by Write, was refused one by one (its Write raised, or its
    /// outcome came from TakeSettledRows): what the destination noted of its values is dropped.
    /// Nothing in the base.
    virtual void ForgetRefusedRow(const TRowPosition& /*Position*/) {}
    /// Rows stored for good since Open (committed, or in the finished output); -1 when the writer
    /// does not count them (the loop then counts every row written without failure).
    virtual int64_t GetStoredCount();
    /// Rows of a commit whose outcome is unknown (the connection closed before its answer): they
    /// may or may not be in the destination. 0 in the base.
    virtual int64_t GetUncertainCount();
    /// Whether the connection ended after the emptying of a replace's table was sent and before
    /// its answer: the table may or may not have been emptied. False in the base.
    virtual bool IsEmptyingUnknown() { return false; }
    /// Told before the rows of each later item of a many-to-one run, whose source is another
    /// file or table: what the writer learnt from the values of the one before (the number
    /// layout of each column) is learnt again from this one's. Nothing in the base.
    virtual void StartNextSource() {}
    /// Hook runs before each commit of rows, with the source record of the commit's last row and
    /// Made false, and once the commit is made, before it is logged, with the record every row up
    /// to which is loaded or refused and Made true (empty: none). Returns whether the destination
    /// commits as it goes (and so calls it).
    virtual bool SetBeforeCommit(std::function<void(int64_t, bool)> /*Hook*/) { return false; }
    /// Moves the failed rows of the last batch reported so far and their places out of
    /// GetBatchFailedRows and GetBatchFailedPositions (GetBatchErrorCount still counts them), so
    /// that they reach the bad-row file with a commit made inside the call; PutRow then gives
    /// each row's line a piece at a time (a huge value is not copied into one text). Returns how
    /// many.
    virtual int64_t TakeBatchFailedRows(TBadRowSink::TPutRow& /*PutRow*/,
                                        std::vector<TRowPosition>& /*Positions*/) {
        return 0;
    }
    /// Told before the rows of each item, with its reader's description ("From File: <name>"):
    /// a writer that logs its progress names the source the rows come from. Nothing in the base.
    virtual void SetSourceDesc(const std::string& /*Desc*/) {}
    /// Drops the open work after the item failed: an open transaction is rolled back, an
    /// unfinished output file is removed and the previous one kept. Nothing in the base.
    virtual void Abort();
    /// Told after Close, or after Abort, when the item did not load all its rows; Reason says
    /// why, as it follows "before" or "and" ("before the load failed"). A destination that emptied
    /// what it held first says so and what it holds now. Nothing in the base.
    virtual void NoteEarlyEnd(const std::string& Reason);
    /// After Abort of an output that is put in place whole: what is on disk now in its place
    /// ("The file ... holds what it held before the run."). Empty in the base.
    virtual std::string KeptAfterAbort();
    /// How many more rows may fail before the item's error limit is passed; a batch writer stops
    /// writing its batch once that many failed (the rest of the batch is not attempted). -1 (the
    /// default) for no limit.
    virtual void SetFailureBudget(int64_t Budget);
    /// The text that describes the destination; empty in the base.
    virtual std::string GetDesc();
    /// Whether the writer wants the source's table structure; true in the base.
    virtual bool NeedInitBySourceTableStruct();
    /// Takes the source's table structure (not owned).
    virtual void InitBySourceTableStruct(TTableStruct* SourceTableStruct);
    /// Whether the writer wants sample rows of the source; false in the base.
    virtual bool NeedReadSourceSample();
    /// Takes the source's sample rows.
    virtual void ReadSourceSample(const TSampleRows& SampleRows);
    /// Per sample column, whether its values are number cells of a sheet; taken before
    /// ReadSourceSample. Nothing in the base.
    virtual void SetSampleNumberColumns(const std::vector<bool>& /*Columns*/) {}
    /// The sample columns (by index) whose formats ReadSourceSample detects from many rows;
    /// none in the base.
    virtual std::vector<int64_t> GetDetectedColumns() { return {}; }
    /// The values of those columns over many rows; taken before ReadSourceSample. Nothing in the
    /// base.
    virtual void SetColumnValues(std::vector<TColumnValues> /*Columns*/) {}
    /// The number of GetColumnNames.
    virtual int GetColumnCount();
    /// The most characters each column (by index) holds, -1 where the destination sets no limit
    /// or does not know it; known once the destination is opened. Empty in the base.
    virtual std::vector<int64_t> GetColumnCharLimits();
    /// The columns (by index) that take the text the source shows for a value rather than the
    /// value it holds (TDataReader::SetShownTextColumns); known once the destination is opened.
    /// Empty in the base: every column takes the value.
    virtual std::vector<bool> GetShownTextColumns();
    /// What the destination can tell of a row it refused beyond Reason (the column, value and
    /// format of a date the database did not read), in the task's own words; empty when nothing.
    virtual std::string RefusedRowNames(const std::vector<std::string>& Values,
                                        const std::string& Reason);
    /// What the destination wrote otherwise than it was given (characters its encoding cannot
    /// hold, texts longer than a cell holds), as one sentence naming the count and the first;
    /// empty when every value went out as it stands. Known once Close has returned.
    virtual std::string GetAlteredValuesText();
    /// Rows the destination took and neither loaded nor refused (an update whose key matched no
    /// row of the table), with a sentence naming their count and why; 0 and empty in the base.
    /// Known once Close has returned.
    virtual int64_t GetRowsLeftOut() const { return 0; }
    virtual std::string GetRowsLeftOutText() const { return {}; }

    /// "DataWriter class " + class name + CR LF + " Desc: " + GetDesc().
    std::string GetDescription();

    /// Where the row about to be written came from, for the messages that name a failed row.
    void SetRowPosition(const TRowPosition& Position) { FRowPosition = Position; }
    /// The rows the items of a many-to-one run read and rejected since the writer was opened:
    /// when no item gave a row, the last one leaves the destination as a single item would.
    void ForgetRunRows() { FRunRowsRead = FRunRowsRejected = 0; }
    void CountRunRows(int64_t Read, int64_t Rejected) {
        FRunRowsRead += Read;
        FRunRowsRejected += Rejected;
    }
    bool RunRowsAllRejected() const { return FRunRowsRead > 0 && FRunRowsRejected >= FRunRowsRead; }

protected:
    TRowPosition FRowPosition;

private:
    int64_t FRunRowsRead = 0;
    int64_t FRunRowsRejected = 0;
};
