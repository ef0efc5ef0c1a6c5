// The record-destination interface that the engine writes every destination through.
#include "core/records/UDataWriter.h"

#include "core/records/URecordInterfacesInternal.h"

#include <typeinfo>

// Gives a record destination defaults that do nothing or answer empty, so that a kind overrides
// only what it takes part in. The answers fit together: rows are neither batched nor deferred,
// hence there are no failed rows to fetch and no outcomes to settle. A kind that changes
// IsBatchWrite or DefersRowOutcomes has to override the methods that report those results too.
void TDataWriter::Open() {}

void TDataWriter::Close() {}

void TDataWriter::Flush() {}

void TDataWriter::ClearValues() {}

void TDataWriter::SetValue(int Index, const std::string& Value) {}

// The copy lets a kind that overrides only SetValue receive views as well.
void TDataWriter::SetValueView(int Index, std::string_view Value) {
    SetValue(Index, std::string(Value));
}

void TDataWriter::Write() {}

bool TDataWriter::IsBatchWrite() {
    return false;
}

// A reference is returned, so the empty text must outlive the call; one static string serves every
// writer.
const std::string& TDataWriter::GetBatchFailedRows() {
    static const std::string None;
    return None;
}

bool TDataWriter::PutBatchFailedRow(size_t /*Index*/,
                                    const std::function<void(std::string_view)>& /*Put*/) {
    return false;
}

std::string TDataWriter::GetBatchErrorText() {
    return {};
}

int64_t TDataWriter::GetBatchErrorCount() {
    return 0;
}

std::vector<TRowPosition> TDataWriter::GetBatchFailedPositions() {
    return {};
}

void TDataWriter::FlushBatch() {}

bool TDataWriter::DefersRowOutcomes() {
    return false;
}

void TDataWriter::SettleRows() {}

// Failures is left untouched, in keeping with the count of 0.
int64_t TDataWriter::TakeSettledRows(std::vector<TDeferredRowFailure>& /*Failures*/) {
    return 0;
}

// Not 0, which would claim that no row was stored.
int64_t TDataWriter::GetStoredCount() {
    return -1;
}

int64_t TDataWriter::GetUncertainCount() {
    return 0;
}

void TDataWriter::Abort() {}

void TDataWriter::NoteEarlyEnd(const std::string& /*Reason*/) {}

std::string TDataWriter::KeptAfterAbort() {
    return {};
}

void TDataWriter::SetFailureBudget(int64_t Budget) {}

std::string TDataWriter::GetDesc() {
    return {};
}

bool TDataWriter::NeedInitBySourceTableStruct() {
    return true;
}

void TDataWriter::InitBySourceTableStruct(TTableStruct* SourceTableStruct) {}

bool TDataWriter::NeedReadSourceSample() {
    return false;
}

void TDataWriter::ReadSourceSample(const TSampleRows& SampleRows) {}

// Follows GetColumnNames on each call, so the count cannot drift from the list.
int TDataWriter::GetColumnCount() {
    return static_cast<int>(GetColumnNames().size());
}

std::vector<int64_t> TDataWriter::GetColumnCharLimits() {
    return {};
}

std::string TDataWriter::RefusedRowNames(const std::vector<std::string>& /*Values*/,
                                         const std::string& /*Reason*/) {
    return {};
}

std::vector<bool> TDataWriter::GetShownTextColumns() {
    return {};
}

std::string TDataWriter::GetAlteredValuesText() {
    return {};
}

// Not virtual, yet typeid of the object and the virtual GetDesc both give the actual kind's
// answer.
std::string TDataWriter::GetDescription() {
    return "DataWriter class " + ClassNameOf(typeid(*this)) + "\r\n Desc: " + GetDesc();
}
