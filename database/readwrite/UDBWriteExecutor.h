// The base of the strategies by which the database destination puts rows into its table: the row
// being written, the statement object, and the list of row errors.
#pragma once

#include "core/records/UDataWriter.h"
#include "core/records/URowPosition.h"
#include "platform/base/FieldType.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TSqlCreator;
namespace db {
class Connection;
class Param;
class Query;
} // namespace db

/// What an executor looks up once per column when it prepares, so that binding a value asks no
/// name lists.
struct TExecutorColumn {
    /// The statement's parameter of the column (owned by the query).
    db::Param* Param = nullptr;
    TFieldType FieldType = TFieldType::ftUnknown;
    std::string Name;
    /// Whether the column has a configured null text.
    bool HasNullText = false;
    /// Whether the column's database type is a national-character one.
    bool National = false;
    /// Whether the column's database type is a binary floating-point one, which also holds NaN and
    /// the infinities.
    bool FloatingPoint = false;
};

/// A write strategy. The destination sets the values list, the SQL builder and the column names,
/// calls SetQuery and Prepare, then Write per row with the row index, Flush when it flushes a batch
/// and Finish at the end; it reads the failed-row count, the error list and the failed rows text.
///
/// A call that raises leaves the failure it reports in GetFailedCount, GetErrorText and
/// GetFailedRowsText; each Write and Flush starts with none.
class TDBWriteExecutor {
public:
    /// At most this many row errors are listed; the next one lists "Write Error Count>50".
    static constexpr int MaxListedErrors = 50;

    TDBWriteExecutor() = default;
    virtual ~TDBWriteExecutor();
    TDBWriteExecutor(const TDBWriteExecutor&) = delete;
    TDBWriteExecutor& operator=(const TDBWriteExecutor&) = delete;

    /// Binds one value of the current row to the statement.
    virtual void SetValue(int Index, const std::string& Value) = 0;
    /// Writes what is buffered; nothing in the base.
    virtual void Flush();
    /// Makes the statement ready for the rows of one item.
    virtual void Prepare() = 0;
    /// Commits and releases the statement after the last row.
    virtual void Finish() = 0;
    /// Writes the row in the values list; RowIndex counts the destination's rows from 0.
    virtual void Write(int64_t RowIndex) = 0;
    /// Keeps the statement object (not owned).
    virtual void SetQuery(db::Query* Query);
    /// After a failed item: rolls back the open transaction when the connection is still there.
    virtual void Abort();
    /// Whether Write may return before the row's outcome is known (see TakeSettledRows); false
    /// in the base.
    virtual bool DefersRowOutcomes() const { return false; }
    /// Writes the rows taken and not settled yet.
    virtual void SettleRows() {}
    /// How many of the rows taken and not settled (oldest first) are settled now; Failures gets
    /// the failed ones by their offset among them.
    virtual int64_t TakeSettledRows(std::vector<TDeferredRowFailure>& /*Failures*/) { return 0; }
    /// For an update whose rows did not each change one row: what the rows committed since
    /// Prepare did to the table, for the log; empty otherwise and in the base.
    virtual std::string MatchReport() { return {}; }
    /// Rows committed since Prepare whose key matched no row of the table (an update): written,
    /// and neither loaded nor refused. 0 in the base.
    virtual int64_t GetUnmatchedCount() const { return 0; }
    /// The log's line of the texts written as NULL (the texts null and (null), and the column's
    /// null text in any case), from their counts per column in the rows the table holds; empty
    /// for none.
    static std::string NullTextsReport(const std::vector<std::pair<std::string, int64_t>>& Counts);

    /// The destination's current-row values, one per column (not owned).
    void SetValues(const std::vector<std::string>* Values) {
        FValues = Values;
        FMovableValues = nullptr;
    }
    /// The same, and Write may take the values out of the list (a row kept after Write then holds
    /// its values once); the list is left with empty values.
    void SetValues(std::vector<std::string>* Values) {
        FValues = Values;
        FMovableValues = Values;
    }
    /// Per value of the destination's current row, whether it is a number cell of a sheet (not
    /// owned; shorter than the row, or null: none is).
    void SetNumberCells(const std::vector<char>* Cells) { FNumberCells = Cells; }
    /// Where the destination's current row came from (not owned); without it a row is named by its
    /// row index.
    void SetRowPosition(const TRowPosition* Position) { FRowPosition = Position; }
    /// The destination's columns (not owned).
    void SetColumnNames(const std::vector<std::string>* ColumnNames) { FColumnNames = ColumnNames; }
    /// The statement builder (not owned).
    void SetSqlCreator(TSqlCreator* SqlCreator) { FSqlCreator = SqlCreator; }
    /// Run once, when the first row whose values could be bound is about to go to the database: a
    /// replace empties the table there, not for rows that fail on their own values.
    void SetBeforeFirstRow(std::function<void()> Hook) { FBeforeFirstRow = std::move(Hook); }
    /// Runs before each "Committing" line with its record, and before each "Committed" line with
    /// its own (see SetBeforeCommit of the writer).
    void SetBeforeCommit(std::function<void(int64_t, bool)> Hook) {
        FBeforeCommit = std::move(Hook);
    }

    db::Query* GetQuery() const { return FQuery; }
    /// Rows or commit interval: rows per batch, or rows per commit of the row-by-row executor.
    int GetBatchSize() const { return FBatchSize; }
    /// Rows of the last failed call.
    int64_t GetFailedCount() const { return FFailedCount; }
    /// The listed errors of the last failed call, one entry a line (CR LF).
    std::string GetErrorText() const;
    const std::vector<std::string>& GetErrorList() const { return FErrorList; }
    /// Rows committed since Prepare.
    int64_t GetStoredCount() const { return FStoredCount; }
    /// Rows of a commit whose outcome is unknown (the connection closed before its answer):
    /// neither stored nor surely not.
    int64_t GetUncertainCount() const { return FUncertainCount; }
    /// Rows written and committed that the database did not keep (a trigger discarded them): they
    /// are not in GetStoredCount.
    int64_t GetDiscardedCount() const { return FDiscardedCount; }
    /// Rows that may still fail before the item's error limit is passed (-1: no limit).
    void SetFailureBudget(int64_t Budget) { FFailureBudget = Budget; }
    /// The rows that come next are the source's named so (a file of a folder load, "From File:
    /// <name>" as its reader says; empty: unnamed): the commit lines name it and count its rows
    /// apart from the run's.
    void StartSource(const std::string& Desc);
    /// The values of the rows of the last failed call: each value in double quotation marks,
    /// separated by ",", each row ended by CR LF.
    std::string GetFailedRowsText() const;
    /// Gives the line of failed row Index of the last failed call (as in GetFailedRowsText) to Put
    /// a piece at a time: a huge value is not copied into one text for it.
    void PutFailedRow(size_t Index, const std::function<void(std::string_view)>& Put) const;
    /// Where each row of the failed rows text came from.
    const std::vector<TRowPosition>& GetFailedPositions() const { return FFailedPositions; }
    /// Moves the failed rows (their values, each line made as it is written: see PutFailedRowLine)
    /// and places out (GetFailedCount still counts them); returns how many rows.
    int64_t TakeFailedRows(std::vector<std::vector<std::string>>& Rows,
                           std::vector<TRowPosition>& Positions);

protected:
    /// Whether the connection's provider option UseUnicode reads as true (false without it).
    void ReadUnicodeFlag();
    /// SetValue(i, values[i]) for every value of the row, in column order.
    void CopyValues();
    /// Lists "At: <line and record>, <message>" (followed by CR LF and the values unless the
    /// message holds "ORA-12899") for the first 50 errors of the item; the 51st adds only "Write
    /// Error Count>50"; later ones add nothing. The record loop logs the list once, as an error.
    void AddError(const TRowPosition& Position, const std::string& Message,
                  const std::vector<std::string>& Values);
    /// The current row's source position.
    TRowPosition CurrentPosition() const;
    /// Runs the hook of SetBeforeFirstRow, the first time only.
    void BeforeFirstRow() {
        if (FBeforeFirstRow) [[unlikely]]
            std::exchange(FBeforeFirstRow, nullptr)();
    }
    /// Raises EConnectionLost, naming the table, when Error says the connection is gone.
    void RethrowIfConnectionLost(const std::exception& Error) const;
    /// Where a commit of rows starts and ends, the two lines that let a killed run be resumed.
    /// Before it: "Committing rows up to record R ...", with the rows the table holds of the item
    /// once it is made (StoredAfter); after the server confirmed it: "Committed: ...", with
    /// GetStoredCount. Record is the source record of the commit's last row: every row up to it
    /// is then in the table or refused.
    void LogCommitting(int64_t StoredAfter, int64_t Record) const;
    void LogCommitted(int64_t Record);
    /// Rows of the commit about to be made wait for the next one (carried): the commit holds rows
    /// up to record Last but for Count rows from record From on, which the two lines say; Record
    /// of the lines stays the record before From. The "Committed" line clears it.
    void NoteCarried(int64_t Last, int64_t From, int64_t Count) { FCarry = {Last, From, Count}; }
    /// Whether the last "Committed" line of the source already said that the table holds
    /// StoredAfter rows up to Record.
    bool CommitAnnounced(int64_t StoredAfter, int64_t Record) const {
        return Record == FAnnouncedRecord && StoredAfter == FAnnouncedStored;
    }
    /// Whether a row refused at a commit for Reason may pass with rows that come after it (a
    /// foreign key, a deferred check or constraint trigger; not a unique key).
    static bool WaitsForPartner(const std::string& Reason);
    /// Of Refused (a row's index and the server's reason, refused at a commit while rows of the
    /// source still follow), the rows a check made at the commit refused (WaitsForPartner) may
    /// need a row further on than the next commit, which is as far as a load waits: their
    /// reasons say so, and the log counts them, so that no such row reads as a bad one.
    static void NoteWaitedTooLong(std::vector<std::pair<int64_t, std::string>>& Refused,
                                  const std::function<TRowPosition(int64_t)>& PositionOf);
    /// Whether Error is a statement the stop cancelled: it refused no row.
    static bool IsCancel(const std::exception& Error);
    /// Raises a lost connection when the transaction the rows were written in is gone with its
    /// session (a connection that closed, or one logged on again): a commit now would confirm
    /// nothing, and its rows are not in the table.
    static void CheckTransactionHeld(db::Connection& Connection);
    /// The source record of the current row.
    int64_t CurrentRecord() const {
        return FRowPosition && FRowPosition->Record > 0 ? FRowPosition->Record : FRowIndex + 1;
    }
    /// Forgets the failure of the last call (the listed-error count of the item stays).
    void ClearFailure();
    /// Records one failed row: counted, its values kept for the failed rows text (taken, not
    /// copied, when the caller gives them up), its error listed.
    void AddFailedRow(const TRowPosition& Position, std::vector<std::string> Values,
                      const std::string& Message);
    /// The column's facts from the builder and its parameter in the query.
    TExecutorColumn DescribeColumn(int64_t Index, db::Param& Param) const;
    /// Whether the value stands for null in the column: "null", "(null)" or its null text.
    bool IsNullValue(const TExecutorColumn& Column, const std::string& Value) const;
    /// IsNullValue, counting per column (NullTextsReport) a text that is not empty: only a text
    /// the rule turns into NULL, not a NULL of the source (marked at Index), and only as the
    /// current row is bound, not again when a row is bound once more.
    bool CountsAsNull(int Index, const TExecutorColumn& Column, const std::string& Value);
    /// Whether values of the type are bound as integers (ftSmallint, ftInteger, ftWord, ftAutoInc).
    static bool IsIntegerKind(TFieldType Type);
    /// Whether values of the type are bound as floats (ftFloat, ftCurrency, ftBCD, ftLargeint).
    static bool IsFloatKind(TFieldType Type);
    /// The name of column Index for error texts.
    std::string ColumnName(int Index) const;
    const std::vector<std::string>& Values() const;
    /// The row's values for a row kept after Write: moved out of the list when the destination
    /// allows it (the list is left with empty values), copied otherwise.
    std::vector<std::string> TakeValues();
    TSqlCreator& SqlCreator() const;

    /// Whether the current row's value of column Index is a number cell: only while the current
    /// row is bound (FBindsCurrentRow), as a row bound again later keeps its texts alone.
    bool IsNumberCell(int Index) const {
        const char Kind = NumberCellKind(Index);
        return Kind == 1 || Kind == 2;
    }
    /// Whether it is a sheet's number cell, a serial day in a date column.
    bool IsSerialDayCell(int Index) const { return NumberCellKind(Index) == 2; }
    /// Whether it is a sheet's date cell.
    bool IsDateCell(int Index) const { return NumberCellKind(Index) == 3; }
    char NumberCellKind(int Index) const {
        return FBindsCurrentRow && FNumberCells && Index >= 0 &&
                       static_cast<size_t>(Index) < FNumberCells->size()
                   ? (*FNumberCells)[static_cast<size_t>(Index)]
                   : 0;
    }
    /// CopyValues of the destination's current row, its number cells known.
    void CopyCurrentValues();

    const std::vector<std::string>* FValues = nullptr;
    const std::vector<char>* FNumberCells = nullptr;
    bool FBindsCurrentRow = false;
    /// FValues when the destination lets Write take the values; null otherwise.
    std::vector<std::string>* FMovableValues = nullptr;
    int64_t FRowIndex = 0;
    /// The failed rows' values, each row's line made as it is written.
    std::vector<std::vector<std::string>> FFailedRows;
    std::vector<TRowPosition> FFailedPositions;
    db::Query* FQuery = nullptr;
    int FBatchSize = 0;
    std::vector<std::string> FErrorList;
    int64_t FFailedCount = 0;
    int FListedErrorCount = 0;
    bool FUnicode = false;
    const std::vector<std::string>* FColumnNames = nullptr;
    TSqlCreator* FSqlCreator = nullptr;
    int64_t FStoredCount = 0;
    int64_t FUncertainCount = 0;
    int64_t FDiscardedCount = 0;
    int64_t FFailureBudget = -1;
    const TRowPosition* FRowPosition = nullptr;
    std::function<void()> FBeforeFirstRow;
    std::function<void(int64_t, bool)> FBeforeCommit;
    /// The source named by StartSource, as the commit lines name it, and the rows stored before
    /// its first row.
    std::string FSourceName;
    int64_t FStoredBeforeSource = 0;
    /// While rows written again with the next commit's are not settled: the record before the
    /// first of them, past which the rows refused are not released to the bad-row file before a
    /// commit (-1: none), so that a carried row refused later keeps its place there.
    int64_t FReleaseLimit = -1;
    /// The rows the coming commit carries to the next (NoteCarried; Count 0: none).
    struct TCarry {
        int64_t Last = -1;
        int64_t From = -1;
        int64_t Count = 0;
    } FCarry;
    /// The last record a commit's rows reach: Last when rows are carried, else Record.
    int64_t CommitReach(int64_t Record) const;
    /// ", but for the row of record R, which waits for the next commit" when rows are carried.
    std::string CarriedText(bool Its) const;
    /// What the source's last "Committed" line said (none yet: -1).
    int64_t FAnnouncedRecord = -1;
    int64_t FAnnouncedStored = -1;
};

/// The values of a row as a failed-rows line: each in double quotation marks (inner ones doubled),
/// separated by ",", ended by CR LF.
std::string FailedRowLine(const std::vector<std::string>& Values);
/// FailedRowLine appended to Line.
void AppendFailedRowLine(std::string& Line, const std::vector<std::string>& Values);
/// FailedRowLine given to Put a piece at a time.
void PutFailedRowLine(const std::vector<std::string>& Values,
                      const std::function<void(std::string_view)>& Put);
