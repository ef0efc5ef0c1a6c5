// The record-source interface that the engine reads every source through.
#include "core/records/UDataReader.h"

#include "core/records/URecordInterfacesInternal.h"

#include <typeinfo>

int64_t TDataReader::GetRecordIndex() const {
    return FRecordIndex;
}

std::string TooManyColumnsReason() {
    return "column " + std::to_string(MaxRecordColumnCount + 1) + " is past " +
           std::to_string(MaxRecordColumnCount) + ", the most columns a record may have";
}

std::string ColumnNameTooLongReason(int64_t Column) {
    return "the name of column " + std::to_string(Column) + " is longer than " +
           std::to_string(MaxColumnNameBytes) + " bytes, the most a column name may have";
}

std::string ValueTooLongReason(const std::string& Column, int64_t Limit) {
    return "the value of " + Column + " is longer than " + std::to_string(Limit) +
           " bytes, the most a column can hold";
}

std::string TDataReader::GetPositionText() const {
    return " Row " + std::to_string(GetRecordIndex());
}

TRowPosition TDataReader::GetRowPosition() const {
    return {-1, GetRecordIndex()};
}

bool TDataReader::HasHeader() const {
    return FHasHeader;
}

std::string TDataReader::GetDescription() {
    return "DataReader class " + ClassNameOf(typeid(*this)) + "\r\n Desc: " + GetDesc();
}

void TDataReader::Reopen() {
    Open();
}

void TDataReader::OpenFirst() {
    Open();
}

void TDataReader::EndSample() {
    Close();
}

std::string_view TDataReader::GetValueView(int Index, std::string& Scratch) {
    Scratch = GetValue(Index);
    return Scratch;
}

std::string_view TDataReader::FilteredValueView(int Index, std::string& Scratch) {
    Scratch = FilteredValue(Index);
    return Scratch;
}

std::string TDataReader::FilteredValue(int Index) {
    return GetValue(Index);
}

std::string TDataReader::GetRecordFault() const {
    return {};
}

std::string TDataReader::GetReadNotice() {
    return {};
}

void TDataReader::SetColumnCharLimits(const std::vector<int64_t>& /*Limits*/) {}

void TDataReader::SetShownTextColumns(const std::vector<bool>& /*Columns*/) {}

std::vector<std::string> TDataReader::GetRecordValues() {
    std::vector<std::string> Values;
    const int Count = GetColumnCount();
    for (int Index = 0; Index < Count; ++Index)
        Values.push_back(GetValue(Index));
    return Values;
}

bool TDataReader::IsRecordCountEstimated() {
    return false;
}

TDataReader& TDataReader::SetHasHeader(bool Value) {
    FHasHeader = Value;
    return *this;
}
