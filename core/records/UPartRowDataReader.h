// A reader decorator that restricts a source to a range of its rows.
#pragma once

#include "core/records/UFilterDataReader.h"

#include <cstdint>

/// Rows FirstRow (1-based) to FirstRow + RowCount - 1 of the inner reader; a RowCount of 0 runs to
/// the end of the source.
///
/// HasNext is false once RowCount rows were read, so the range never takes a row more, also over
/// sources whose count is an estimate or unknown. The skip does not depend on GotoIndex being
/// called: when the first row is read without it, the inner reader is positioned at FirstRow then.
class TPartRowDataReader : public TFilterDataReader {
public:
    TPartRowDataReader(TDataReader* InnerReader, int64_t FirstRow, int64_t RowCount);

    /// The inner reader's Open; the range starts again.
    void Open() override;
    /// The inner reader's GotoIndex(FirstRow + Index - 1); Index rows of the range count as read.
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    void Next() override;
    /// The inner record index - FirstRow + 1.
    int64_t GetRecordIndex() const override;
    /// The rows the range will give: the inner count + 1 - FirstRow (at least 0), at most RowCount
    /// when RowCount is above 0; -1 when the inner reader cannot tell its count.
    int64_t GetRecordCount() override;
    /// The inner reader's.
    bool IsRecordCountEstimated() override;

    int64_t GetFirstRow() const { return FFirstRow; }
    int64_t GetRowCount() const { return FRowCount; }

protected:
    int64_t FFirstRow;
    int64_t FRowCount;

private:
    /// Moves the inner reader to the first row of the range unless it is already there.
    void EnsurePositioned();

    /// Rows of the range read (or passed by GotoIndex) since the range started.
    int64_t FRowsRead = 0;
    bool FPositioned = false;
    /// The range starts beyond the end of a source whose count is exact.
    bool FBeyondEnd = false;
};
