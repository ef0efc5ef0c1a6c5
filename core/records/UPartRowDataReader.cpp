// A reader decorator that restricts a source to a range of its rows.
#include "core/records/UPartRowDataReader.h"

#include <algorithm>

// Shows a window of the inner reader's rows by shifting indexes and counting the rows taken. Open
// resets that state without moving; the first HasNext or Next then skips to the start through
// EnsurePositioned, unless GotoIndex has already positioned the reader.
TPartRowDataReader::TPartRowDataReader(TDataReader* InnerReader, int64_t FirstRow, int64_t RowCount)
    : TFilterDataReader(InnerReader), FFirstRow(FirstRow), FRowCount(RowCount) {}

void TPartRowDataReader::Open() {
    TFilterDataReader::Open();
    FRowsRead = 0;
    FPositioned = false;
    FBeyondEnd = false;
}

// With FFirstRow 11, Index 3 moves the inner reader to 13 and counts three rows as read; Index 0
// moves it to 10, just before the range.
void TPartRowDataReader::GotoIndex(int64_t Index) {
    FInnerReader->GotoIndex(FFirstRow + Index - 1);
    FRowsRead = Index;
    FPositioned = true;
    FBeyondEnd = false;
}

void TPartRowDataReader::EnsurePositioned() {
    if (FPositioned)
        return;
    FPositioned = true;
    if (FFirstRow <= 1)
        return;
    const int64_t InnerCount = FInnerReader->GetRecordCount();
    // Positioning past the end of an exactly counted source may be refused by it; there is
    // nothing to read anyway.
    if (InnerCount >= 0 && !FInnerReader->IsRecordCountEstimated() && FFirstRow - 1 >= InnerCount) {
        FBeyondEnd = true;
        return;
    }
    FInnerReader->GotoIndex(FFirstRow - 1);
}

bool TPartRowDataReader::HasNext() {
    // Tested before positioning, so a used-up range asks nothing more of the source.
    if (FRowCount > 0 && FRowsRead >= FRowCount)
        return false;
    EnsurePositioned();
    return !FBeyondEnd && FInnerReader->HasNext();
}

void TPartRowDataReader::Next() {
    EnsurePositioned();
    FInnerReader->Next();
    ++FRowsRead;
}

int64_t TPartRowDataReader::GetRecordIndex() const {
    return FInnerReader->GetRecordIndex() - FFirstRow + 1;
}

int64_t TPartRowDataReader::GetRecordCount() {
    const int64_t InnerCount = FInnerReader->GetRecordCount();
    if (InnerCount < 0)
        return -1;
    // An inner count of 100 with FFirstRow 91 leaves 10 rows, so an FRowCount of 20 still reports
    // 10.
    const int64_t Remaining = std::max<int64_t>(InnerCount + 1 - FFirstRow, 0);
    return FRowCount > 0 ? std::min(Remaining, FRowCount) : Remaining;
}

bool TPartRowDataReader::IsRecordCountEstimated() {
    return FInnerReader->IsRecordCountEstimated();
}
