// A reader decorator that restricts a source to some of its columns, in a chosen order.
#include "core/records/UPartColumnDataReader.h"

#include "core/records/URecordInterfacesInternal.h"

#include "platform/base/Error.h"

TPartColumnDataReader::TPartColumnDataReader(TDataReader* InnerReader,
                                             const std::vector<std::string>& Columns)
    : TFilterDataReader(InnerReader), FColumns(Columns) {}

int TPartColumnDataReader::InnerColumn(int Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumns.size()) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    const int64_t Column = TextToInteger(FColumns[static_cast<size_t>(Index)]);
    if (Column < -1 || Column > INT32_MAX) [[unlikely]]
        throw EKestrova("Column index out of range: " + FColumns[static_cast<size_t>(Index)]);
    return static_cast<int>(Column);
}

int TPartColumnDataReader::GetColumnCount() {
    return static_cast<int>(FColumns.size());
}

std::string TPartColumnDataReader::GetColumnName(int Index) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string() : FInnerReader->GetColumnName(Column);
}

std::string TPartColumnDataReader::GetValue(int Index) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string() : FInnerReader->GetValue(Column);
}

std::string TPartColumnDataReader::FilteredValue(int Index) {
    const int Column = InnerColumn(Index);
    return Column == -1 ? std::string() : FInnerReader->FilteredValue(Column);
}

bool TPartColumnDataReader::IsRecordCountEstimated() {
    return FInnerReader->IsRecordCountEstimated();
}

TDataReader* TPartColumnDataReader::GetRootReader() const {
    TDataReader* Reader = FInnerReader;
    while (auto* Filter = dynamic_cast<TFilterDataReader*>(Reader))
        Reader = Filter->GetInnerReader();
    return Reader;
}
