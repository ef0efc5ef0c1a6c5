// The batch write strategy: rows bound into array parameters and inserted by one array DML call
// per batch; a failed batch is rolled back and written again row by row.
#include "database/readwrite/UBatchOperateExecutor.h"

#include "database/dialects/UDBTextInternal.h"
#include "database/readwrite/UDeferredCheckSearch.h"
#include "database/readwrite/UOneByOneExecutor.h"
#include "database/readwrite/USpillFile.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "core/records/URecordList.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "platform/base/StopRequest.h"
#include "tables/UNumberFormatParser.h"
#include "tables/USqlCreator.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <utility>

static void ExecutorLogDebug(const std::string& Text) {
    TLog::GetLogger().Debug(Text);
}

TBatchOperateExecutor::TBatchOperateExecutor()
    : FRecordList(std::make_unique<TRecordList>()),
      FReplayExecutor(std::make_unique<TOneByOneExecutor>()) {}

TBatchOperateExecutor::~TBatchOperateExecutor() = default;

int TBatchOperateExecutor::ColumnWeight(TFieldType Type) {
    if (IsDateTimeOrTimeStampFieldType(Type))
        return 2;
    if (IsLobFieldType(Type))
        return 5;
    return 1;
}

int TBatchOperateExecutor::BatchSizeForWeight(int Weight) {
    if (Weight < 20)
        return 1000;
    if (Weight < 25)
        return 800;
    if (Weight < 30)
        return 600;
    if (Weight < 35)
        return 500;
    if (Weight < 40)
        return 400;
    if (Weight < 45)
        return 300;
    if (Weight < 50)
        return 200;
    return 100;
}

int64_t TBatchOperateExecutor::GetBufferedCount() const {
    return FRecordList->GetCount();
}

bool TBatchOperateExecutor::UsesTransaction() const {
    const std::string& Provider = FQuery->GetConnection()->ProviderName();
    return Provider == "SQL Server" || Provider == "Oracle";
}

void TBatchOperateExecutor::Prepare() {
    if (!FQuery || !FQuery->GetConnection())
        throw EKestrova("The batch writer has no query with a connection.");
    TSqlCreator& Creator = SqlCreator();
    FDecimalSeparator = GetSystemDecimalSeparator();
    ReadUnicodeFlag();
    DropPending();

    const size_t Count = FColumnNames ? FColumnNames->size() : Values().size();
    int Weight = 0;
    for (size_t Index = 0; Index < Count; ++Index)
        Weight += ColumnWeight(Creator.GetFieldType(static_cast<int64_t>(Index)));
    FBatchSize = BatchSizeForWeight(Weight);
    FGroupSize = static_cast<int64_t>(FBatchSize) * BatchesPerCommit;

    // Two statements take turns: one is filled while the server stores the other's rows.
    FSpareQuery = std::make_unique<db::Query>(FQuery->GetConnection());
    FCurrent = {FQuery, PrepareBatchQuery(*FQuery, Creator, Count)};
    FSpare = {FSpareQuery.get(), PrepareBatchQuery(*FSpareQuery, Creator, Count)};
    FColumns.clear();
    FColumns.reserve(Count);
    for (size_t Index = 0; Index < Count; ++Index)
        FColumns.push_back(DescribeColumn(static_cast<int64_t>(Index), *FCurrent.Params[Index]));

    FReplayQuery = std::make_unique<db::Query>(FQuery->GetConnection());
    FReplayExecutor->SetSqlCreator(FSqlCreator);
    FReplayExecutor->SetColumnNames(FColumnNames);
    FReplayExecutor->SetValues(static_cast<const std::vector<std::string>*>(&FNoValues));
    FReplayExecutor->SetQuery(FReplayQuery.get());

    FReplayExecutor->SetCommitPoints(false);

    FImmediateQuery.reset();
    if (FQuery->GetConnection()->ProviderName() == "Oracle") {
        FImmediateQuery = std::make_unique<db::Query>(FQuery->GetConnection());
        FImmediateQuery->SetSQL("SET CONSTRAINTS ALL IMMEDIATE");
    }

    FRecordList->Reset();
    FBufferedPositions.clear();
    FBufferedCarried = 0;
    FBufferedBytes = 0;
    FStreamedCount = 0;
    FElement = 0;
    FReleaseLimit = -1;
    FStoredCount = 0;
    FUncommittedGroups = 0;
    FUncommittedCount = 0;
    FUncommittedKept = 0;
    FDiscardedCount = 0;
    FLostGroups = 0;
    FGroupsToCommit = 1;
    FInSpan = false;
    FSpanGroups = 0;
    FSpanGroupsToCommit = 1;
    FSpanCount = 0;
    // Groups share a transaction only where a failed statement is undone alone and no check
    // waits for the commit: a failed commit then undoes no more than one group's rows.
    FCommitEachGroup = !UsesTransaction() ||
                       FQuery->GetConnection()->ChecksRowsAtCommit(Creator.GetQualifiedTableName());
    FLongSpans = !FCommitEachGroup;
}

std::vector<db::Param*>
TBatchOperateExecutor::PrepareBatchQuery(db::Query& Query, TSqlCreator& Creator, size_t Count) {
    if (Query.Prepared())
        Query.Unprepare();
    Query.SetSQL(Creator.GetBatchInsertSql());
    const bool ByColumnName =
        Creator.GetTableStruct() && Creator.GetTableStruct()->GetDBType() == "SQL Server";
    std::vector<db::Param*> Params;
    Params.reserve(Count);
    for (size_t Index = 0; Index < Count; ++Index) {
        db::Param& Target =
            Query.ParamByName(ByColumnName ? ColumnName(static_cast<int>(Index))
                                           : Creator.GetParamName(static_cast<int64_t>(Index)));
        const TFieldType Type = Creator.GetFieldType(static_cast<int64_t>(Index));
        if (IsIntegerKind(Type))
            Target.SetDataType(TFieldType::ftInteger);
        else if (IsFloatKind(Type))
            Target.SetDataType(TFieldType::ftFloat);
        else if (IsDateTimeOrTimeStampFieldType(Type))
            Target.SetDataType(TFieldType::ftString);
        else
            Target.SetDataType(Type);
        Params.push_back(&Target);
    }
    Query.GetParams().SetArraySize(FGroupSize);
    Query.Options.StrictUpdate = false;
    Query.Prepare();
    return Params;
}

void TBatchOperateExecutor::Abort() {
    // The buffered rows were never sent: they are lost with the item. The rows in flight were
    // executed: they are kept as a full batch would be, unless the server refused them.
    if (FPendingCount > 0) {
        try {
            StorePending(false);
        } catch (const EKestrova& Error) {
            ExecutorLogDebug(std::string("The rows in flight were not stored: ") + Error.what());
        }
        DropPending();
    }
    // A span's statement is undone whole: none of its rows was committed.
    if (FInSpan)
        AbandonSpan();
    // The rows sent ahead of their commit point are undone alone; the groups stored before them
    // are kept.
    DropStream();
    if (FUncommittedCount > 0) {
        try {
            CommitGroups();
        } catch (const EKestrova& Error) {
            ExecutorLogDebug(std::string("The rows stored before were not committed: ") +
                             Error.what());
        }
    }
    FRecordList->Reset();
    FBufferedPositions.clear();
    FBufferedCarried = 0;
    FBufferedBytes = 0;
    TDBWriteExecutor::Abort();
}

void TBatchOperateExecutor::ClearElement(int64_t Element) {
    for (const TExecutorColumn& Column : FColumns)
        Column.Param->SetNullAt(Element);
}

void TBatchOperateExecutor::SetValue(int Index, const std::string& Value) {
    BindValue(Index, Value, false);
}

void TBatchOperateExecutor::BindValue(int Index, const std::string& Value, bool Borrow) {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumns.size())
        throw EKestrova("Column " + std::to_string(Index + 1) + " is not a column of the table (" +
                        std::to_string(FColumns.size()) + " columns).");
    const TExecutorColumn& Column = FColumns[static_cast<size_t>(Index)];
    db::Param& Target = *Column.Param;
    const TFieldType Type = Column.FieldType;
    TSqlCreator& Creator = SqlCreator();
    // Elements are reused batch after batch: every path sets this row's element, once.
    try {
        if (CountsAsNull(Index, Column, Value)) {
            Target.SetNullAt(FElement);
            return;
        }
        if (IsLobFieldType(Type)) {
            if (IsTextLobFieldType(Type) && Borrow)
                Target.SetStringViewAt(FElement, Value);
            else if (IsTextLobFieldType(Type))
                Target.SetStringAt(FElement, Value);
            else if (Borrow)
                Target.SetBytesViewAt(FElement, Value);
            else
                Target.SetBytesAt(FElement, Value);
            return;
        }
        if (Type == TFieldType::ftBoolean) {
            Target.SetBooleanAt(FElement, TextAsBoolean(Value));
            return;
        }
        if (IsIntegerKind(Type) || IsFloatKind(Type)) {
            // Array elements travel as text: the integer and float kinds bind the same number text.
            // Most numbers of a load bind as they are written, straight from the row.
            if (std::string_view Plain;
                PlainBoundNumber(Creator, Index, Value, FDecimalSeparator, Plain)) {
                if (Borrow)
                    Target.SetStringViewAt(FElement, Plain);
                else
                    Target.SetStringAt(FElement, Plain);
                return;
            }
            if (ConvertBoundNumber(Creator, Index, Value, Column.FloatingPoint, FDecimalSeparator,
                                   FNumberText, IsNumberCell(Index)))
                Target.SetStringAt(FElement, FNumberText);
            else
                Target.SetNullAt(FElement);
            return;
        }
        if (IsDateTimeOrTimeStampFieldType(Type)) {
            // Most dates have nothing to cut: the row's own text is read, not a copy.
            const std::string_view Cut = TrimControlsView(Value);
            const std::string& Trimmed =
                Cut.size() == Value.size() ? Value : FTrimmedText.assign(Cut);
            if (TSqlCreator::IsValidDateText(Trimmed)) {
                Creator.CountZeroDate(Column.Name, Trimmed);
                Target.SetNullAt(FElement);
                return;
            }
            if (IsSerialDayCell(Index))
                Creator.ConvertNumberCellDate(Column.Name, Trimmed, FDateText);
            else if (IsDateCell(Index))
                Creator.ConvertDateCell(Column.Name, Trimmed, FDateText);
            else
                Creator.ConvertDateText(Column.Name, Trimmed, FDateText);
            // A serial that counts a zero date is no date, as the zero date written out is.
            if (FDateText != Trimmed && TSqlCreator::IsZeroDateText(FDateText)) {
                Creator.CountZeroDate(Column.Name, FDateText);
                Target.SetNullAt(FElement);
                return;
            }
            // A date its format leaves as written is bound from the row, as a text is.
            if (Borrow && FDateText == Cut)
                Target.SetStringViewAt(FElement, Cut);
            else
                Target.SetStringAt(FElement, FDateText);
            return;
        }
        if (Borrow)
            Target.SetStringViewAt(FElement, Value);
        else
            Target.SetStringAt(FElement, Value);
    } catch (const EKestrova& Error) {
        Target.SetNullAt(FElement);
        throw EKestrova("Column " + Column.Name + ": " + Error.what());
    } catch (...) {
        Target.SetNullAt(FElement);
        throw;
    }
}

void TBatchOperateExecutor::Write(int64_t RowIndex) {
    FRowIndex = RowIndex;
    ClearFailure();
    FElement = FRecordList->GetCount();
    // The row's values go into the batch's list (taken from the destination's row when it allows)
    // and the array elements refer to them there: until its rows are stored, a value is held once.
    if (FMovableValues)
        FRecordList->TakeRecord(*FMovableValues);
    else
        FRecordList->AddRecord(Values());
    const std::vector<std::string>& Row = FRecordList->GetRecord(FElement);
    SqlCreator().BeginRowNotes(CurrentRecord());
    try {
        FBindsCurrentRow = true;
        for (size_t Index = 0; Index < Row.size(); ++Index)
            BindValue(static_cast<int>(Index), Row[Index], true);
        FBindsCurrentRow = false;
    } catch (const EKestrova& Error) {
        FBindsCurrentRow = false;
        // The row cannot be bound: it fails alone and its element is free for the next row.
        ClearElement(FElement);
        // The row's values go to the failed rows as they are, out of the batch's list.
        std::vector<std::string> Failed;
        FRecordList->TakeLast(Failed);
        AddFailedRow(CurrentPosition(), std::move(Failed), Error.what());
        throw;
    }
    BeforeFirstRow();
    FBufferedPositions.push_back(CurrentPosition());
    for (const std::string& Value : Row)
        FBufferedBytes += static_cast<int64_t>(Value.size());
    const int64_t Count = FRecordList->GetCount();
    const bool GroupDone = Count >= FGroupSize || FBufferedBytes >= MaxGroupBytes;
    if (!GroupDone && Count - FStreamedCount < FBatchSize)
        return;
    // The rows up to a commit point go to the server as one statement, batch by batch as they
    // are read, so that the server stores them meanwhile. The outcome of the rows before is
    // taken when the first batch of the next ones is complete (the server was busy with their
    // end while it was read), or at Flush.
    TBatchOutcome Before;
    if (FStreamedCount == 0)
        Before = SettlePendingWithinLimit();
    if (FStreamedCount == 0 && FSpanGroups == 0)
        FInSpan = SpanWanted();
    if (FInSpan) {
        Before += SendSpanRows(GroupDone);
    } else if (GroupDone) {
        StartCurrent();
    } else {
        StreamBuffered();
    }
    if (Before.Failed > 0)
        ThrowRefused(Before);
}

bool TBatchOperateExecutor::SpanWanted() {
    // An error limit stops a load at a group's bad rows: the groups after it were never read.
    if (!FLongSpans || FCommitEachGroup || FFailureBudget >= 0 || FPendingCount > 0 ||
        FUncommittedCount > 0)
        return false;
    if (!FSpill) {
        std::string Reason;
        FSpill = TSpillFile::Open(Reason);
        if (!FSpill) {
            // A span whose rows cannot be kept could not be written again: the groups go one
            // statement each, as under an error limit.
            ExecutorLogDebug(Reason + "; the rows go to the server group by group.");
            FLongSpans = false;
            return false;
        }
    }
    try {
        if (!FCurrent.Query->SetLongStreams(true)) {
            FLongSpans = false;
            return false;
        }
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        throw;
    }
    return true;
}

TBatchOperateExecutor::TBatchOutcome TBatchOperateExecutor::SendSpanRows(bool GroupDone) {
    const bool First = FSpanGroups == 0 && FStreamedCount == 0;
    try {
        StreamBuffered();
    } catch (const EKestrova&) {
        AbandonSpan();
        throw;
    }
    if (First && !FCurrent.Query->StreamOpen()) {
        // The table takes no rows this way, or a value needs the statement itself: this load's
        // groups go one statement each, the first one again from its first row.
        FLongSpans = false;
        LeaveSpan();
        DropStream();
        try {
            FQuery->GetConnection()->Rollback();
        } catch (const EKestrova& Error) {
            RethrowIfConnectionLost(Error);
            throw;
        }
        if (GroupDone)
            StartCurrent();
        else
            StreamBuffered();
        return {};
    }
    if (!GroupDone)
        return {};
    if (!CloseSpanGroup())
        return EndSpan(false);
    if (FSpanGroups < FSpanGroupsToCommit)
        return {};
    return EndSpan(true);
}

bool TBatchOperateExecutor::CloseSpanGroup() {
    const int64_t Count = FRecordList->GetCount();
    try {
        if (FSpanGroups == 0)
            FSpill->Rewind();
        FSpill->WriteGroup(*FRecordList, FBufferedPositions, Count);
    } catch (const ESpillFault& Fault) {
        // Said once: the load goes on without spans, as when no temporary file can be made.
        TLog::GetLogger().Log(LogLevelWarn,
                              std::string(Fault.what()) +
                                  ". The rows go to the server group by group from here on.");
        return false;
    }
    FCurrent.Query->RestartStream();
    ++FSpanGroups;
    FSpanCount += Count;
    if (!FBufferedPositions.empty())
        FSpanRecord = FBufferedPositions.back().Record;
    FRecordList->Reset();
    FBufferedPositions.clear();
    FBufferedCarried = 0;
    FBufferedBytes = 0;
    FStreamedCount = 0;
    return true;
}

TBatchOperateExecutor::TBatchOutcome TBatchOperateExecutor::EndSpan(bool Kept) {
    if (!Kept) {
        // The span's rows can no longer all be written again: its statement is undone, and they
        // go to the server again, group by group, the buffered group last.
        FLongSpans = false;
        try {
            FCurrent.Query->DropStream();
        } catch (const EKestrova& Error) {
            RethrowIfConnectionLost(Error);
            ExecutorLogDebug(std::string("The rows sent ahead were not dropped: ") + Error.what());
        }
        return ReplaySpan();
    }
    const int64_t Rows = FSpanCount;
    bool Committing = false;
    int64_t Stored = Rows;
    try {
        Stored = FCurrent.Query->EndStream();
        Committing = true;
        CheckTransactionHeld(*FQuery->GetConnection());
        LogCommitting(FStoredCount + (Stored >= 0 && Stored <= Rows ? Stored : Rows), FSpanRecord);
        FQuery->GetConnection()->Commit();
    } catch (const EKestrova& Error) {
        ExecutorLogDebug(
            std::string("The rows sent as one statement failed; they are written again "
                        "group by group.\r\n") +
            Error.what());
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        const bool Connected = FQuery->GetConnection()->Connected();
        if (!Connected || (DbError && (DbError->IsCancelled() || DbError->IsConnectionLost()))) {
            if (Committing && DbError && DbError->CommitOutcomeUnknown)
                FUncertainCount += Rows;
            LeaveSpan();
            // The stop cancelled the statement or its commit: nothing more goes to the server.
            if (DbError && DbError->IsCancelled() && ProcessStopSignal().load() != 0)
                DropBuffered();
            RethrowIfConnectionLost(Error);
            if (!Connected)
                RethrowIfConnectionLost(db::EDatabaseError(Error.what(), "ORA-03113"));
        }
        return ReplaySpan();
    }
    CountCommitted(Rows, Stored, FSpanRecord);
    FGroupsToCommit = std::min(FGroupsToCommit * 2, GroupsPerCommit);
    FSpanGroupsToCommit = GroupsPerSpan;
    LeaveSpan();
    return {};
}

TBatchOperateExecutor::TBatchOutcome TBatchOperateExecutor::ReplaySpan() {
    const int Groups = FSpanGroups;
    LeaveSpan();
    // A group the spill file did not take is still buffered, bound to the span's statement.
    std::unique_ptr<TRecordList> Held;
    std::vector<TRowPosition> HeldPositions;
    if (FRecordList->GetCount() > 0) {
        Held = std::exchange(FRecordList, std::make_unique<TRecordList>());
        HeldPositions = std::move(FBufferedPositions);
    }
    FBufferedPositions.clear();
    FBufferedBytes = 0;
    FStreamedCount = 0;
    try {
        FQuery->GetConnection()->Rollback();
        // A transaction ended by the server with its session is not rolled back here.
        if (!FQuery->GetConnection()->Connected())
            throw db::EDatabaseError("The connection was closed.", "ORA-03114");
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        throw;
    }
    // Each group as its own statement under the statement savepoint, as when groups are sent
    // one by one: its bad rows are found and written as such. A stop that cuts the replay
    // leaves the rows it refused counted and listed: the item reports them.
    TBatchOutcome Outcome;
    if (Groups > 0)
        FSpill->Rewind();
    for (int Group = 0; Group < Groups; ++Group) {
        ReadSpilledGroup();
        if (FRecordList->GetCount() == 0)
            continue;
        StartCurrent();
        Outcome += SettlePending();
    }
    if (Held) {
        FRecordList = std::move(Held);
        FBufferedPositions = std::move(HeldPositions);
        BindBuffered();
        StartCurrent();
        Outcome += SettlePending();
    }
    if (!FLongSpans)
        FSpill.reset();
    if (FUncommittedCount > 0)
        CommitGroups();
    return Outcome;
}

void TBatchOperateExecutor::ReadSpilledGroup() {
    FSpill->ReadGroup(*FRecordList, FBufferedPositions);
    FBufferedBytes = 0;
    BindBuffered();
}

void TBatchOperateExecutor::BindBuffered() {
    // Bound as Write binds them: the same values give the same parameters, noted once already.
    const TRowNotesPause Pause(SqlCreator());
    const int64_t Count = FRecordList->GetCount();
    for (int64_t Row = 0; Row < Count; ++Row) {
        FElement = Row;
        const std::vector<std::string>& Kept = FRecordList->GetRecord(Row);
        for (size_t Index = 0; Index < Kept.size(); ++Index)
            BindValue(static_cast<int>(Index), Kept[Index], true);
    }
    FElement = Count;
}

void TBatchOperateExecutor::AbandonSpan() {
    try {
        FCurrent.Query->DropStream();
    } catch (const EKestrova& Error) {
        ExecutorLogDebug(std::string("The rows sent ahead were not dropped: ") + Error.what());
    }
    LeaveSpan();
    FStreamedCount = 0;
    FRecordList->Reset();
    FBufferedPositions.clear();
    FBufferedCarried = 0;
    FBufferedBytes = 0;
}

void TBatchOperateExecutor::LeaveSpan() {
    if (FInSpan && FCurrent.Query)
        FCurrent.Query->SetLongStreams(false);
    FInSpan = false;
    FSpanGroups = 0;
    FSpanCount = 0;
}

void TBatchOperateExecutor::StreamBuffered() {
    const int64_t Count = FRecordList->GetCount();
    try {
        if (FStreamedCount == 0 && UsesTransaction())
            OpenTransaction();
        FCurrent.Query->StreamExecute(Count - FStreamedCount, FStreamedCount);
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        throw;
    }
    FStreamedCount = Count;
}

void TBatchOperateExecutor::DropStream() {
    if (FStreamedCount == 0)
        return;
    FStreamedCount = 0;
    try {
        FCurrent.Query->DropStream();
    } catch (const EKestrova& Error) {
        ExecutorLogDebug(std::string("The rows sent ahead were not dropped: ") + Error.what());
    }
}

void TBatchOperateExecutor::DropBuffered() {
    DropStream();
    FRecordList->Reset();
    FBufferedPositions.clear();
    FBufferedCarried = 0;
    FBufferedBytes = 0;
}

void TBatchOperateExecutor::Flush() {
    ClearFailure();
    // No row of the source follows the rows settled here.
    struct Ending {
        bool& Flag;
        ~Ending() { Flag = false; }
    } Done{FFlushing = true};
    TBatchOutcome Outcome = SettlePendingWithinLimit();
    if (FInSpan) {
        bool Kept = true;
        try {
            if (FRecordList->GetCount() > 0) {
                StreamBuffered();
                Kept = CloseSpanGroup();
            }
        } catch (const EKestrova&) {
            AbandonSpan();
            throw;
        }
        Outcome += EndSpan(Kept);
    }
    if (FRecordList->GetCount() > 0) {
        StartCurrent();
        Outcome += SettlePending();
    }
    if (FUncommittedCount > 0)
        CommitGroups();
    if (Outcome.Failed > 0)
        ThrowRefused(Outcome);
}

void TBatchOperateExecutor::Finish() {
    // The destination flushes the last rows before it finishes; rows still buffered or in flight
    // are written, not dropped.
    if (FRecordList->GetCount() > 0 || FPendingCount > 0 || FUncommittedCount > 0 || FInSpan)
        Flush();
}

bool TBatchOperateExecutor::BudgetSpent() const {
    return FFailureBudget >= 0 && FFailedCount >= FFailureBudget;
}

TBatchOperateExecutor::TBatchOutcome TBatchOperateExecutor::SettlePendingWithinLimit() {
    const TBatchOutcome Outcome = SettlePending();
    if (Outcome.Failed > 0 && BudgetSpent()) {
        // Past the item's error limit: the rows read ahead are not attempted.
        DropStream();
        FRecordList->Reset();
        FBufferedPositions.clear();
        FBufferedBytes = 0;
        ThrowRefused(Outcome);
    }
    return Outcome;
}

void TBatchOperateExecutor::DropPending() {
    FPendingRecords.reset();
    FPendingPositions.clear();
    FPendingCount = 0;
    FPendingCarried = 0;
    FPendingTransaction = false;
}

void TBatchOperateExecutor::StartCurrent() {
    const int64_t Count = FRecordList->GetCount();
    const bool Transaction = UsesTransaction();
    if (Transaction)
        OpenTransaction();
    // A statement that cannot be sent fails like one the server refused: the outcome says so.
    FCurrent.Query->StartExecute(Count, 0);
    FStreamedCount = 0;
    FPending = FCurrent;
    FPendingRecords = std::move(FRecordList);
    FPendingPositions = std::move(FBufferedPositions);
    FPendingCount = Count;
    FPendingTransaction = Transaction;
    FPendingCarried = std::exchange(FBufferedCarried, 0);

    FCurrent = FSpare;
    FSpare = {};
    FRecordList = FSpareRecords ? std::move(FSpareRecords) : std::make_unique<TRecordList>();
    FRecordList->Reset();
    FBufferedPositions.clear();
    FBufferedCarried = 0;
    FBufferedBytes = 0;
    for (size_t Index = 0; Index < FColumns.size(); ++Index)
        FColumns[Index].Param = FCurrent.Params[Index];
}

void TBatchOperateExecutor::StorePending(bool Final) {
    FLostGroups = 0;
    const int64_t Kept = FPending.Query->FinishExecute();
    if (!FPendingTransaction) {
        CountCommitted(FPendingCount, Kept);
        return;
    }
    if (!FPendingPositions.empty())
        FUncommittedRecord = FPendingPositions.back().Record;
    FUncommittedCount += FPendingCount;
    FUncommittedKept += Kept >= 0 ? std::min(Kept, FPendingCount) : FPendingCount;
    ++FUncommittedGroups;
    if (Final || FCommitEachGroup || FUncommittedGroups >= FGroupsToCommit) {
        CommitGroups();
        FGroupsToCommit = std::min(FGroupsToCommit * 2, GroupsPerCommit);
    }
}

void TBatchOperateExecutor::CommitGroups() {
    const int Groups = std::exchange(FUncommittedGroups, 0);
    const int64_t Rows = std::exchange(FUncommittedCount, 0);
    const int64_t Kept = std::exchange(FUncommittedKept, 0);
    FLostGroups = 0;
    db::Connection& Connection = *FQuery->GetConnection();
    try {
        CheckTransactionHeld(Connection);
        LogCommitting(FStoredCount + Kept, FUncommittedRecord);
        Connection.Commit();
    } catch (const db::EDatabaseError& Error) {
        if (Error.CommitOutcomeUnknown)
            FUncertainCount += Kept;
        FLostGroups = Groups;
        throw;
    }
    CountCommitted(Rows, Kept, FUncommittedRecord);
}

void TBatchOperateExecutor::CountCommitted(int64_t Rows, int64_t Kept, int64_t Record) {
    // The server says how many rows each statement stored: a trigger may discard some.
    if (Kept < 0 || Kept > Rows)
        Kept = Rows;
    FDiscardedCount += Rows - Kept;
    FStoredCount += Kept;
    // The rows carried to this commit are loaded or refused with it; none waits unsent.
    if (FBufferedCarried == 0)
        FReleaseLimit = -1;
    if (Record >= 0)
        LogCommitted(Record);
}

void TBatchOperateExecutor::OpenTransaction() {
    db::Connection& Connection = *FQuery->GetConnection();
    if (Connection.InTransaction())
        return;
    Connection.StartTransaction();
    // A span's rows are kept to be written again, and a group committed alone is held until its
    // commit: their checks wait for the commit, as the tables ask. Where groups share a
    // transaction (an error limit, no spill file, a span written again) a key or check that a
    // table reached by the rows (the destination, or another one through a trigger) tests only at
    // the commit is tested at the end of each statement: a refusal then fails the statement whose
    // rows are still held, to be written again row by row, never a commit of groups no longer
    // held.
    if (!FImmediateQuery || FInSpan || FCommitEachGroup)
        return;
    try {
        FImmediateQuery->Execute();
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        throw;
    }
}

TBatchOperateExecutor::TBatchOutcome TBatchOperateExecutor::SettlePending() {
    TBatchOutcome Outcome;
    if (FPendingCount == 0)
        return Outcome;
    Outcome.Rows = FPendingCount;
    // The statement and its record list serve the next batch whatever happens here.
    struct Recycle {
        TBatchOperateExecutor& Self;
        ~Recycle() {
            Self.FSpare = Self.FPending;
            Self.FPending = {};
            Self.FSpareRecords = std::move(Self.FPendingRecords);
            Self.DropPending();
        }
    } Done{*this};
    try {
        StorePending(false);
        return Outcome;
    } catch (const EKestrova& Error) {
        ExecutorLogDebug(std::string("The batch insert failed; its bad rows are looked for.\r\n") +
                         Error.what());
        ExecutorLogDebug(FPending.Query->SQL());
        // Without a connection a replay would only fail every row again.
        // The stop cancelled the statement or its commit: nothing more goes to the server, neither
        // these rows again nor the ones read after them.
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        if (DbError && DbError->IsCancelled() && ProcessStopSignal().load() != 0)
            DropBuffered();
        RethrowIfConnectionLost(Error);
        // A commit that failed took earlier groups with it, whose rows are no longer held.
        if (FLostGroups > 1)
            throw;
        // The refused statement was undone alone: the groups stored before it are kept.
        if (FUncommittedCount > 0)
            CommitGroups();
        else if (FPendingTransaction)
            FQuery->GetConnection()->Rollback();
    }
    Outcome.Failed = ReplayRows(*FPendingRecords, FPendingPositions, FPendingCount);
    return Outcome;
}

int64_t TBatchOperateExecutor::ReplayRows(const TRecordList& Records,
                                          const std::vector<TRowPosition>& Positions,
                                          int64_t Count) {
    const int64_t FailedBefore = FFailedCount;
    const size_t ListedBefore = FErrorList.size();
    const size_t RowsBefore = FFailedRows.size();
    const size_t PositionsBefore = FFailedPositions.size();
    // One transaction for the rows again, the checks made where the table makes them: a check
    // deferred to the commit lets rows meet it together (a row before its parent), so a refused
    // commit is looked into below, the checks still deferred.
    FReplayExecutor->Prepare();
    int64_t Stored = 0;
    int64_t Kept = 0;
    int64_t From = 0;
    // The rows each statement stored, for a commit the database refuses.
    std::vector<int64_t> Taken;
    // Rows tried together: all at first, a few after a failure, more after each success; after
    // two bad rows in a row the rows go alone until one passes, so that many bad rows cost no
    // more than writing each row alone.
    int64_t Window = Count;
    int Streak = 0;
    while (From < Count) {
        // Past the item's error limit the rest of the rows is not attempted.
        if (BudgetSpent())
            break;
        int64_t Bad = From;
        if (Streak < 2) {
            const int64_t End = std::min(Count, From + Window);
            Bad = StoreUntilFailure(*FPending.Query, From, End, Stored, Kept, Taken);
            if (Bad >= End) {
                From = End;
                Window = std::min(Count, Window * 4);
                Streak = 0;
                continue;
            }
            Streak = Bad == From ? Streak + 1 : 1;
            Window = 16;
        }
        // The row alone, as a row written at once: a failure's message is the row's own. Its
        // values are read where the batch keeps them.
        const std::vector<std::string>& BadRow = Records.GetRecord(Bad);
        FReplayExecutor->SetValues(&BadRow);
        try {
            // The row's values were noted when it was first bound.
            const TRowNotesPause Pause(SqlCreator());
            FReplayExecutor->Write(Bad);
            Streak = 0;
            Taken.push_back(Bad);
        } catch (const EItemAborted&) {
            throw;
        } catch (const EKestrova& Error) {
            // A stop that cut the row's statement refused no row: the stop ends the item.
            if (IsCancel(Error))
                throw;
            AddFailedRow(Positions[static_cast<size_t>(Bad)], BadRow, Error.what());
        }
        From = Bad + 1;
    }
    // Every row up to the last one tried is in the table or refused once this commit holds.
    const int64_t Record = From > 0 ? Positions[static_cast<size_t>(From - 1)].Record : -1;
    std::string Refusal;
    try {
        if (Record >= 0)
            LogCommitting(FStoredCount + Kept + FReplayExecutor->GetUncommittedCount(), Record);
        FReplayExecutor->Finish();
        const int64_t Alone = FReplayExecutor->GetStoredCount();
        CountCommitted(Alone + Stored, Alone + Kept, Record);
        return FFailedCount - FailedBefore;
    } catch (const EItemAborted&) {
        throw;
    } catch (const EKestrova& Error) {
        // A stop that cut the commit refused none of its rows: they are undone, not looked into.
        if (IsCancel(Error))
            throw;
        Refusal = Error.what();
    }
    try {
        const int64_t Refused = RefuseDeferred(Records, Positions, Taken, Record);
        ExecutorLogDebug("The database refused the commit of the rows written again; " +
                         std::to_string(Refused) +
                         " of them break a check made at the commit: " + Refusal);
        return FFailedCount - FailedBefore;
    } catch (const EItemAborted&) {
        // A lost connection, or a server's failure that no row caused: no row is refused for it.
        throw;
    } catch (const EKestrova& Error) {
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        if (DbError && DbError->IsCancelled())
            throw;
        Refusal = Error.what();
    }
    // The good rows were not committed either: the whole batch is lost and reported.
    FFailedCount = FailedBefore;
    FErrorList.resize(ListedBefore);
    // Rows a commit made on the way handed over are gone from the lists already.
    FFailedRows.resize(std::min(RowsBefore, FFailedRows.size()));
    FFailedPositions.resize(std::min(PositionsBefore, FFailedPositions.size()));
    for (int64_t Row = 0; Row < Count; ++Row)
        AddFailedRow(Positions[static_cast<size_t>(Row)], Records.GetRecord(Row), Refusal);
    return FFailedCount - FailedBefore;
}

int64_t TBatchOperateExecutor::RefuseDeferred(const TRecordList& Records,
                                              const std::vector<TRowPosition>& Positions,
                                              const std::vector<int64_t>& Taken, int64_t Record) {
    db::Connection& Connection = *FQuery->GetConnection();
    db::Query& Statement = *FPending.Query;
    // The rows go as runs of neighbouring elements of the batch's statement.
    const auto Run = [&](const std::vector<int64_t>& Rows) {
        int64_t Kept = 0;
        for (size_t Start = 0; Start < Rows.size();) {
            size_t End = Start + 1;
            while (End < Rows.size() && Rows[End] == Rows[End - 1] + 1)
                ++End;
            const auto Length = static_cast<int64_t>(End - Start);
            Statement.Execute(Length, Rows[Start]);
            const int64_t Changed = Statement.RowsAffected();
            Kept += Changed >= 0 && Changed <= Length ? Changed : Length;
            Start = End;
        }
        return Kept;
    };
    const auto Fatal = [&](const std::exception& Error) {
        RethrowIfConnectionLost(Error);
        const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error);
        if (DbError && DbError->IsCancelled() && ProcessStopSignal().load() != 0)
            throw;
    };
    TDeferredCheckSearch Search(Connection, Run, Fatal);
    std::vector<std::pair<int64_t, std::string>> Refused;
    try {
        if (Connection.InTransaction())
            Connection.Rollback();
        Connection.StartTransaction();
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        throw;
    }
    Refused = Search.Search(Taken);
    const auto Refusals = static_cast<int64_t>(Refused.size());
    // A row whose partner may come in the next rows (a parent, a covering credit) is judged again
    // with them, once; a key taken twice is no such row, and the first rows of the list were
    // carried here already.
    std::vector<std::pair<int64_t, std::string>> Carried;
    if (Refusals > 0 && CanCarry(Refusals)) {
        std::vector<std::pair<int64_t, std::string>> Standing;
        for (auto& Refusal : Refused)
            (Refusal.first >= FPendingCarried && WaitsForPartner(Refusal.second) ? Carried
                                                                                 : Standing)
                .push_back(std::move(Refusal));
        Refused = std::move(Standing);
    }
    // Rows read after these may still hold what a waiting row needs, further on than the load
    // waits for: such a row is refused for that, not as a bad row.
    if (!FFlushing)
        NoteWaitedTooLong(Refused,
                          [&](int64_t Row) { return Positions[static_cast<size_t>(Row)]; });
    // Every row up to the one before the first carried row is in the table or refused once this
    // commit holds; the rows refused after it wait for the carried rows' commit, so that the
    // bad-row file keeps the source's order.
    const int64_t Through =
        Carried.empty()
            ? Record
            : std::min(Record, Positions[static_cast<size_t>(Carried.front().first)].Record - 1);
    // The rows carried here are settled by this commit. The rows it refuses are named after it:
    // until then, the rows refused after the first of them wait for the next commit's release.
    FReleaseLimit =
        Refused.empty() ? -1 : Positions[static_cast<size_t>(Refused.front().first)].Record - 1;
    NoteCarried(Record,
                Carried.empty() ? -1 : Positions[static_cast<size_t>(Carried.front().first)].Record,
                static_cast<int64_t>(Carried.size()));
    try {
        CheckTransactionHeld(Connection);
        if (Through >= 0)
            LogCommitting(FStoredCount + Search.GetCounted(), Through);
        Connection.Commit();
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        throw;
    }
    for (const auto& [Row, Reason] : Refused)
        AddFailedRow(Positions[static_cast<size_t>(Row)], Records.GetRecord(Row), Reason);
    CountCommitted(static_cast<int64_t>(Taken.size()) - Refusals, Search.GetCounted(), Through);
    if (Carried.empty())
        return static_cast<int64_t>(Refused.size());
    TLog::GetLogger().Info(
        std::to_string(Carried.size()) + " rows from record " +
        std::to_string(Positions[static_cast<size_t>(Carried.front().first)].Record) +
        " to record " + std::to_string(Record) +
        " break a check the database makes at the commit; they are written again with the rows "
        "read after them, which may hold what they need, and are not loaded until that commit: " +
        Carried.front().second);
    auto Rows = std::make_unique<TRecordList>();
    std::vector<TRowPosition> RowPositions;
    for (const auto& Refusal : Carried) {
        Rows->AddRecord(Records.GetRecord(Refusal.first));
        RowPositions.push_back(Positions[static_cast<size_t>(Refusal.first)]);
    }
    CarryAhead(*Rows, std::move(RowPositions));
    return static_cast<int64_t>(Refused.size());
}

bool TBatchOperateExecutor::CanCarry(int64_t Rows) const {
    // Only ahead of rows read but not yet sent, in the room their statement has left: the last
    // statement's refusals stand.
    const int64_t Buffered = FRecordList ? FRecordList->GetCount() : 0;
    return !FInSpan && FStreamedCount == 0 && FBufferedCarried == 0 && Buffered > 0 &&
           Buffered + Rows < FGroupSize;
}

void TBatchOperateExecutor::CarryAhead(const TRecordList& Rows,
                                       std::vector<TRowPosition> Positions) {
    auto Merged = std::make_unique<TRecordList>();
    for (int64_t Row = 0; Row < Rows.GetCount(); ++Row)
        Merged->AddRecord(Rows.GetRecord(Row));
    for (int64_t Row = 0; Row < FRecordList->GetCount(); ++Row)
        Merged->AddRecord(FRecordList->GetRecord(Row));
    FBufferedCarried = Rows.GetCount();
    FReleaseLimit = Positions.front().Record - 1;
    Positions.insert(Positions.end(), FBufferedPositions.begin(), FBufferedPositions.end());
    FRecordList = std::move(Merged);
    FBufferedPositions = std::move(Positions);
    FBufferedBytes = 0;
    for (int64_t Row = 0; Row < FRecordList->GetCount(); ++Row)
        for (const std::string& Value : FRecordList->GetRecord(Row))
            FBufferedBytes += static_cast<int64_t>(Value.size());
    // Every element again: the buffered rows' values moved with the new list.
    BindBuffered();
}

int64_t TBatchOperateExecutor::StoreUntilFailure(db::Query& Query, int64_t From, int64_t End,
                                                 int64_t& Stored, int64_t& Kept,
                                                 std::vector<int64_t>& Taken) {
    if (From >= End)
        return End;
    int64_t Failed = -1;
    try {
        Query.Execute(End - From, From);
        Stored += End - From;
        const int64_t Changed = Query.RowsAffected();
        Kept += Changed >= 0 && Changed <= End - From ? Changed : End - From;
        for (int64_t Row = From; Row < End; ++Row)
            Taken.push_back(Row);
        return End;
    } catch (const EKestrova& Error) {
        RethrowIfConnectionLost(Error);
        if (const auto* DbError = dynamic_cast<const db::EDatabaseError*>(&Error))
            Failed = DbError->ErrorIndex;
    }
    if (Failed >= From && Failed < End) {
        // The rows before the named one are stored again; one of them may fail with it gone.
        const int64_t Before = StoreUntilFailure(Query, From, Failed, Stored, Kept, Taken);
        return Before < Failed ? Before : Failed;
    }
    // No row named: halves, until the failing row stands alone.
    if (End - From == 1)
        return From;
    const int64_t Middle = From + (End - From) / 2;
    const int64_t First = StoreUntilFailure(Query, From, Middle, Stored, Kept, Taken);
    if (First < Middle)
        return First;
    return StoreUntilFailure(Query, Middle, End, Stored, Kept, Taken);
}

void TBatchOperateExecutor::ThrowRefused(const TBatchOutcome& Outcome) {
    // The rows are named in the error list; the message only counts them.
    throw EKestrova("Write error: the database refused " + std::to_string(Outcome.Failed) +
                    " of the batch's " + std::to_string(Outcome.Rows) + " rows.");
}
