// The rows of one batch of a database write strategy, kept so the batch can be replayed row by row.
#include "core/records/URecordList.h"

#include "platform/base/Error.h"

void TRecordList::Reset() {
    FIndex = -1;
}

void TRecordList::AddRecord(const std::vector<std::string>& Values) {
    ++FIndex;
    if (static_cast<size_t>(FIndex) >= FRecords.size())
        FRecords.push_back(std::make_unique<std::vector<std::string>>());
    // assign() reuses the slot's strings and their capacity.
    FRecords[static_cast<size_t>(FIndex)]->assign(Values.begin(), Values.end());
}

const std::vector<std::string>& TRecordList::TakeRecord(std::vector<std::string>& Values) {
    ++FIndex;
    if (static_cast<size_t>(FIndex) >= FRecords.size())
        FRecords.push_back(std::make_unique<std::vector<std::string>>());
    std::vector<std::string>& Slot = *FRecords[static_cast<size_t>(FIndex)];
    // The lists are exchanged whole, no value's bytes copied: the caller gets the slot's former
    // strings, emptied, as many as it gave, and both sides keep their storage for later rows.
    Slot.swap(Values);
    Values.resize(Slot.size());
    for (std::string& Value : Values)
        Value.clear();
    return Slot;
}

void TRecordList::DropLast() {
    if (FIndex >= 0)
        --FIndex;
}

void TRecordList::TakeLast(std::vector<std::string>& Values) {
    if (FIndex < 0)
        return;
    FRecords[static_cast<size_t>(FIndex)]->swap(Values);
    --FIndex;
}

const std::vector<std::string>& TRecordList::GetRecord(int64_t Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FRecords.size())
        throw EKestrova("TRecordList RecordIndex out of range");
    return *FRecords[static_cast<size_t>(Index)];
}

std::string TRecordList::GetRecordText(int64_t Index) const {
    const auto& Values = GetRecord(Index);
    std::string Text;
    for (size_t Pos = 0; Pos < Values.size(); ++Pos) {
        if (Pos > 0)
            Text.append(RecordValueSeparator);
        Text.append(Values[Pos]);
    }
    return Text;
}

int64_t TRecordList::GetCount() const {
    return FIndex + 1;
}
