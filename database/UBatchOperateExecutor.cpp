// The batch write strategy: rows bound into array parameters and inserted by one array DML call
// per batch; a failed batch is rolled back and written again row by row.
#include "database/UBatchOperateExecutor.h"

#include "database/UDBTextInternal.h"
#include "database/UOneByOneExecutor.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/records/URecordList.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tables/USqlCreator.h"
#include "tables/UTableInfo.h"
#include "tables/UTableStruct.h"

#include <exception>

// Collects rows in the elements of array parameters and sends them to the database as one insert
// per batch. Prepare must run first: it describes the columns, fixes the batch size and sets up a
// second executor with its own query. Write binds a row to the next free element and keeps a copy
// of it, and a full buffer, Flush or Finish hands the rows to ExecuteBatch. When the array insert
// fails, ReplayBatch writes the kept copies singly, so that only the refused rows are reported.
// Element, kept record and kept position share one index throughout.
static void LogDebug(const std::string& Text) {
    TLog::GetLogger().Debug(Text);
}

TBatchOperateExecutor::TBatchOperateExecutor()
    : FRecordList(std::make_unique<TRecordList>()),
      FReplayExecutor(std::make_unique<TOneByOneExecutor>()) {}

TBatchOperateExecutor::~TBatchOperateExecutor() = default;

// Prepare adds up these weights and picks the batch size from the sum. Ten plain columns, three
// dates and two LOBs give 10 + 6 + 10 = 26, which BatchSizeForWeight turns into 600 rows.
int TBatchOperateExecutor::ColumnWeight(TFieldType Type) {
    if (IsDateTimeOrTimeStampFieldType(Type))
        return 2;
    if (IsLobFieldType(Type))
        return 5;
    return 1;
}

// Heavier rows get smaller batches, which limits what the array parameters hold at once. The
// bounds are exclusive: a weight of 19 gives 1000 rows, 20 gives 800, and 50 or more gives 100.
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

// For other providers ExecuteBatch neither starts, commits nor rolls back a transaction of its
// own. The names are compared exactly, letter case included.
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
    if (FQuery->Prepared())
        FQuery->Unprepare();
    FQuery->SetSQL(Creator.GetBatchInsertSql());

    // Without column names the current values give the number of columns, so they must be set
    // before Prepare.
    const size_t Count = FColumnNames ? FColumnNames->size() : Values().size();
    const bool ByColumnName =
        Creator.GetTableStruct() && Creator.GetTableStruct()->GetDBType() == "SQL Server";
    FColumns.clear();
    FColumns.reserve(Count);
    int Weight = 0;
    for (size_t Index = 0; Index < Count; ++Index) {
        const auto Column = static_cast<int64_t>(Index);
        db::Param& Target = FQuery->ParamByName(ByColumnName ? ColumnName(static_cast<int>(Index))
                                                             : Creator.GetParamName(Column));
        FColumns.push_back(DescribeColumn(Column, Target));
        const TFieldType Type = FColumns.back().FieldType;
        // The bound type may differ from the column's own type, which FColumns keeps for SetValue
        // to choose its conversion by. Dates are bound as strings because SetValue passes them as
        // converted text.
        if (IsIntegerKind(Type))
            Target.SetDataType(TFieldType::ftInteger);
        else if (IsFloatKind(Type))
            Target.SetDataType(TFieldType::ftFloat);
        else if (IsDateTimeOrTimeStampFieldType(Type))
            Target.SetDataType(TFieldType::ftString);
        else
            Target.SetDataType(Type);
        Weight += ColumnWeight(Type);
    }
    FBatchSize = BatchSizeForWeight(Weight);
    // Write fills elements 0 to FBatchSize - 1, so the arrays must have this size before the first
    // row is bound.
    FQuery->GetParams().SetArraySize(FBatchSize);
    FQuery->Options.StrictUpdate = false;
    FQuery->Prepare();

    // The replay has its own query, so writing single rows leaves the batch statement and its
    // bound arrays as they are. Its executor reads the row through a pointer to FReplayValues,
    // which ReplayBatch refills for each row.
    FReplayQuery = std::make_unique<db::Query>(FQuery->GetConnection());
    FReplayExecutor->SetSqlCreator(FSqlCreator);
    FReplayExecutor->SetColumnNames(FColumnNames);
    FReplayExecutor->SetValues(&FReplayValues);
    FReplayExecutor->SetQuery(FReplayQuery.get());

    FRecordList->Reset();
    FBufferedPositions.clear();
    FElement = 0;
    FStoredCount = 0;
}

void TBatchOperateExecutor::Abort() {
    // The buffered rows were never sent: they are lost with the item.
    FRecordList->Reset();
    FBufferedPositions.clear();
    TDBWriteExecutor::Abort();
}

// A row that fails halfway has already set some of its columns, so the whole element is put back
// to null.
void TBatchOperateExecutor::ClearElement(int64_t Element) {
    for (const TExecutorColumn& Column : FColumns)
        Column.Param->SetNullAt(Element);
}

void TBatchOperateExecutor::SetValue(int Index, const std::string& Value) {
    // The message counts columns from 1: index 5 in a table of five columns is reported as column
    // 6.
    if (Index < 0 || static_cast<size_t>(Index) >= FColumns.size())
        throw EKestrova("Column " + std::to_string(Index + 1) + " is not a column of the table (" +
                        std::to_string(FColumns.size()) + " columns).");
    const TExecutorColumn& Column = FColumns[static_cast<size_t>(Index)];
    db::Param& Target = *Column.Param;
    const TFieldType Type = Column.FieldType;
    TSqlCreator& Creator = SqlCreator();
    // Elements are reused batch after batch: every path sets this row's element.
    Target.SetNullAt(FElement);
    try {
        // The element was set to null just above, so returning without a value stores NULL. The
        // same holds for a number column whose text has no real value.
        if (IsNullValue(Column, Value))
            return;
        if (IsLobFieldType(Type)) {
            if (IsTextLobFieldType(Type))
                Target.SetStringAt(FElement, Value);
            else
                Target.SetBytesAt(FElement, Value);
            return;
        }
        if (Type == TFieldType::ftBoolean) {
            Target.SetBooleanAt(FElement, TextAsBoolean(Value));
            return;
        }
        if (IsIntegerKind(Type) || IsFloatKind(Type)) {
            const std::string Trimmed = TrimControls(Value);
            if (!HasRealValueText(Trimmed))
                return;
            const std::string Normalised =
                Creator.ParseNumber(Index, TextInParentheses(Trimmed), "DB");
            const std::string Number = BindableNumberText(Normalised, Value, FDecimalSeparator);
            // Array elements travel as text: the integer and float kinds bind the same number text.
            Target.SetStringAt(FElement, Number);
            return;
        }
        if (IsDateTimeOrTimeStampFieldType(Type)) {
            const std::string Trimmed = TrimControls(Value);
            if (TSqlCreator::IsValidDateText(Trimmed))
                return;
            Target.SetStringAt(FElement, Creator.ConvertDateText(Column.Name, Trimmed));
            return;
        }
        Target.SetStringAt(FElement, Value);
    } catch (const EKestrova& Error) {
        // The column's name is added here because Write records this text as the reason for the
        // failed row.
        throw EKestrova("Column " + Column.Name + ": " + Error.what());
    }
}

void TBatchOperateExecutor::Write(int64_t RowIndex) {
    FRowIndex = RowIndex;
    ClearFailure();
    // The count of buffered rows is also the index of the next free element. It must be set before
    // the values are copied, since SetValue writes to FElement.
    FElement = FRecordList->GetCount();
    try {
        CopyValues();
    } catch (const EKestrova& Error) {
        // The row cannot be bound: it fails alone and its element is free for the next row.
        ClearElement(FElement);
        AddFailedRow(CurrentPosition(), Values(), Error.what());
        throw;
    }
    // The row is kept only after all its values were bound; otherwise records and elements would
    // no longer match. With a batch size of 600, the 600th row goes to element 599 and sends the
    // batch, so this call can also throw for rows buffered earlier.
    FRecordList->AddRecord(Values());
    FBufferedPositions.push_back(CurrentPosition());
    if (FRecordList->GetCount() >= FBatchSize)
        ExecuteBatch(FRecordList->GetCount());
}

void TBatchOperateExecutor::Flush() {
    ClearFailure();
    const int64_t Count = FRecordList->GetCount();
    if (Count > 0)
        ExecuteBatch(Count);
}

void TBatchOperateExecutor::Finish() {
    // The destination flushes the last rows before it finishes; rows still buffered are written,
    // not dropped.
    if (FRecordList->GetCount() > 0)
        Flush();
}

void TBatchOperateExecutor::ExecuteBatch(int64_t Count) {
    db::Connection& Connection = *FQuery->GetConnection();
    const bool Transaction = UsesTransaction();
    // The error is held until the buffer is emptied. Thrown at once, it would leave the failed
    // rows in place, to be sent again with the next row, whose element would lie past the end of a
    // full array.
    std::exception_ptr Held;
    try {
        if (Transaction)
            Connection.StartTransaction();
        // Only the first Count elements are sent. A last, shorter batch therefore leaves out what
        // earlier batches left in the higher elements.
        FQuery->Execute(Count, 0);
        if (Transaction)
            Connection.Commit();
        FStoredCount += Count;
    } catch (const EKestrova& Error) {
        LogDebug(std::string("The batch insert failed; its rows are written one by one.\r\n") +
                 Error.what());
        LogDebug(FQuery->SQL());
        try {
            // Without a connection a replay would only fail every row again.
            RethrowIfConnectionLost(Error);
            // The rollback must come before the replay, or rows the failed insert had already
            // stored could be written twice.
            if (Transaction)
                Connection.Rollback();
            ReplayBatch(Count);
        } catch (const EKestrova&) {
            Held = std::current_exception();
        }
    }
    FRecordList->Reset();
    FBufferedPositions.clear();
    if (Held)
        std::rethrow_exception(Held);
}

void TBatchOperateExecutor::ReplayBatch(int64_t Count) {
    ClearFailure();
    FReplayExecutor->Prepare();
    // A negative FFailureBudget means no limit. With a budget of 3, the loop ends before the next
    // row once FFailedCount reaches 3.
    for (int64_t Row = 0; Row < Count; ++Row) {
        // Past the item's error limit the rest of the batch is not attempted.
        if (FFailureBudget >= 0 && FFailedCount >= FFailureBudget)
            break;
        FReplayValues = FRecordList->GetRecord(Row);
        const TRowPosition& Position = FBufferedPositions[static_cast<size_t>(Row)];
        try {
            FReplayExecutor->Write(Row);
        } catch (const EConnectionLost&) {
            // A lost connection is not charged to the row. It ends the replay, and ExecuteBatch
            // passes it on after emptying the buffer.
            throw;
        } catch (const EKestrova& Error) {
            AddFailedRow(Position, FReplayValues, Error.what());
        }
    }
    try {
        FReplayExecutor->Finish();
        // The rows count as stored only once Finish has succeeded. The whole count is added, so it
        // must cover this batch alone.
        FStoredCount += FReplayExecutor->GetStoredCount();
    } catch (const EConnectionLost&) {
        throw;
    } catch (const EKestrova& Error) {
        // The good rows were not committed either: the whole batch is lost and reported.
        ClearFailure();
        // The failures noted so far are cleared first, so that no row is reported twice. Every row
        // of the batch then gets the error from Finish, including rows that were written without
        // trouble or not attempted.
        for (int64_t Row = 0; Row < Count; ++Row)
            AddFailedRow(FBufferedPositions[static_cast<size_t>(Row)], FRecordList->GetRecord(Row),
                         Error.what());
    }
    // This throw does not undo the replay: unless Finish failed, the good rows are already stored
    // and counted. The caller must not write the batch again.
    if (FFailedCount > 0)
        // The rows are named in the error list; the message only counts them.
        throw EKestrova("Write error: the database refused " + std::to_string(FFailedCount) +
                        " of the batch's " + std::to_string(Count) + " rows.");
}
