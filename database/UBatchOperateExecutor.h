// The batch write strategy: rows bound into array parameters and inserted by one array DML call
// per batch; a failed batch is rolled back and written again row by row.
#pragma once

#include "database/UDBWriteExecutor.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TOneByOneExecutor;
class TRecordList;
namespace db {
class Param;
} // namespace db

/// Inserts rows in batches whose size follows the columns' weight (dates 2, large objects 5, others
/// 1): below 20 1,000 rows, then 800, 600, 500, 400, 300, 200 for each further step of 5, and 100
/// from 50 on.
///
/// Each row's values are bound into the next free array element; a row whose value cannot be bound
/// fails alone (it is reported and not buffered). A full batch is executed at once, a partial one
/// at Flush; Flush with no buffered row does nothing. A failing batch is rolled back and replayed
/// row by row through a TOneByOneExecutor, so only the bad rows are lost: they are counted, listed
/// (at most 50 per item, each by its source line and record), kept in the failed rows text, and the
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
    /// The weight of one column's field type.
    static int ColumnWeight(TFieldType Type);
    /// Rows buffered for the next batch.
    int64_t GetBufferedCount() const;

private:
    void ExecuteBatch(int64_t Count);
    /// Writes the buffered rows one at a time; raises "Write error: ..." when some failed.
    void ReplayBatch(int64_t Count);
    /// Every parameter of array element Element becomes null.
    void ClearElement(int64_t Element);
    bool UsesTransaction() const;

    /// Per column: its parameter, field type and flags.
    std::vector<TExecutorColumn> FColumns;
    std::unique_ptr<db::Query> FReplayQuery;
    std::unique_ptr<TRecordList> FRecordList;
    /// The source position of each buffered row, in buffer order.
    std::vector<TRowPosition> FBufferedPositions;
    std::unique_ptr<TOneByOneExecutor> FReplayExecutor;
    /// The values of the row being replayed.
    std::vector<std::string> FReplayValues;
    /// The array element the current row is bound into.
    int64_t FElement = 0;
    char FDecimalSeparator = '.';
};
