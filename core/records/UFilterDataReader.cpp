// The forwarding base of reader decorators: every operation goes to an inner reader.
#include "core/records/UFilterDataReader.h"

#include "core/records/URecordInterfacesInternal.h"

#include <cassert>
#include <typeinfo>

// Hands each call to FInnerReader and returns its answer, so a derived decorator overrides just
// the operations it changes. The read position stays in the inner reader, and stacked decorators
// therefore all move the same one. The inner reader works without knowledge of the decorator: an
// override in a derived class does not alter what the inner reader's own methods compute. The
// assert catches a null pointer in debug builds only, and the methods dereference it unchecked.
TFilterDataReader::TFilterDataReader(TDataReader* InnerReader) : FInnerReader(InnerReader) {
    assert(InnerReader && "TFilterDataReader needs an inner reader");
}

int64_t TFilterDataReader::GetRecordIndex() const {
    return FInnerReader->GetRecordIndex();
}

std::string TFilterDataReader::GetPositionText() const {
    return FInnerReader->GetPositionText();
}

TRowPosition TFilterDataReader::GetRowPosition() const {
    return FInnerReader->GetRowPosition();
}

bool TFilterDataReader::HasHeader() const {
    return FInnerReader->HasHeader();
}

// typeid(*this) yields the dynamic type, so a derived decorator reports its own name without
// overriding this. In a chain each decorator puts its line before the inner text: a
// TPartRowDataReader over a reader described as "X" gives "FilterDataReader class
// TPartRowDataReader", CR LF, then " X".
std::string TFilterDataReader::GetDescription() {
    return "FilterDataReader class " + ClassNameOf(typeid(*this)) + "\r\n " +
           FInnerReader->GetDescription();
}

void TFilterDataReader::Open() {
    FInnerReader->Open();
}

void TFilterDataReader::Close() {
    FInnerReader->Close();
}

void TFilterDataReader::GotoIndex(int64_t Index) {
    FInnerReader->GotoIndex(Index);
}

bool TFilterDataReader::HasNext() {
    return FInnerReader->HasNext();
}

void TFilterDataReader::Next() {
    FInnerReader->Next();
}

std::string TFilterDataReader::GetColumnName(int Index) {
    return FInnerReader->GetColumnName(Index);
}

std::string TFilterDataReader::GetValue(int Index) {
    return FInnerReader->GetValue(Index);
}

std::string TFilterDataReader::FilteredValue(int Index) {
    return FInnerReader->FilteredValue(Index);
}

// The caller's Scratch goes down the chain, because a view into a string local to this method
// would dangle on return.
std::string_view TFilterDataReader::GetValueView(int Index, std::string& Scratch) {
    return FInnerReader->GetValueView(Index, Scratch);
}

std::string_view TFilterDataReader::FilteredValueView(int Index, std::string& Scratch) {
    return FInnerReader->FilteredValueView(Index, Scratch);
}

std::string TFilterDataReader::GetRecordFault() const {
    return FInnerReader->GetRecordFault();
}

const TLeftOutValues& TFilterDataReader::GetLeftOutValues() const {
    return FInnerReader->GetLeftOutValues();
}

std::string TFilterDataReader::GetReadNotice() {
    return FInnerReader->GetReadNotice();
}

// Limits goes on position by position, which holds only while both readers number their columns
// alike; a decorator that renumbers them must translate the list, as TPartColumnDataReader does.
void TFilterDataReader::SetColumnCharLimits(const std::vector<int64_t>& Limits) {
    FInnerReader->SetColumnCharLimits(Limits);
}

void TFilterDataReader::SetShownTextColumns(const std::vector<bool>& Columns) {
    FInnerReader->SetShownTextColumns(Columns);
}

void TFilterDataReader::SetSampleValues(bool Sample) {
    FInnerReader->SetSampleValues(Sample);
}

std::vector<std::string> TFilterDataReader::GetRecordValues() {
    return FInnerReader->GetRecordValues();
}

int64_t TFilterDataReader::GetRecordCount() {
    return FInnerReader->GetRecordCount();
}

int TFilterDataReader::GetColumnCount() {
    return FInnerReader->GetColumnCount();
}

std::string TFilterDataReader::GetDesc() {
    return FInnerReader->GetDesc();
}

std::string TFilterDataReader::GetBadFileName() {
    return FInnerReader->GetBadFileName();
}
