// The rows of one batch of a database write strategy, kept so the batch can be replayed row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// Separator that joins the values of one buffered row into one text.
inline constexpr const char* RecordValueSeparator = "_|_^_";

/// Row slots are reused: a slot, once made, stays until the list is freed, so replaying batch
/// after batch allocates only for the first one.
class TRecordList {
public:
    TRecordList() = default;

    /// The next row goes to slot 0 again; the slots stay.
    void Reset();
    /// Stores a copy of the values in the next slot, making the slot when it does not exist yet.
    void AddRecord(const std::vector<std::string>& Values);
    /// Stores the values in the next slot by exchanging them with the slot's old ones (no value is
    /// copied); Values is left with the old values emptied. Returns the stored row.
    const std::vector<std::string>& TakeRecord(std::vector<std::string>& Values);
    /// Forgets the last stored row (its slot is reused by the next one).
    void DropLast();
    /// Forgets the last stored row, moving its values into Values (the slot keeps Values' old
    /// ones): a huge value leaves the list rather than waiting there for the slot's next row.
    void TakeLast(std::vector<std::string>& Values);
    /// The slot at Index; an index at or beyond the number of slots (or negative) raises
    /// EKestrova "TRecordList RecordIndex out of range".
    const std::vector<std::string>& GetRecord(int64_t Index) const;
    /// The values of the slot at Index joined by RecordValueSeparator; same errors as GetRecord.
    std::string GetRecordText(int64_t Index) const;
    /// Rows stored since the last Reset.
    int64_t GetCount() const;
    /// Slots made so far (at least GetCount).
    int64_t GetSlotCount() const { return static_cast<int64_t>(FRecords.size()); }

private:
    /// Position of the last stored row; -1 when empty.
    int64_t FIndex = -1;
    std::vector<std::unique_ptr<std::vector<std::string>>> FRecords;
};
