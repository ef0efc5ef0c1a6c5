// Makes the reader decorator that restricts a record source to the selected columns.
#include "core/records/UPartColumnDataReaderAdapter.h"

#include "core/records/UPartColumnDataReader.h"

TPartColumnDataReaderAdapter::TPartColumnDataReaderAdapter() = default;

TPartColumnDataReaderAdapter::~TPartColumnDataReaderAdapter() = default;

TDataReader* TPartColumnDataReaderAdapter::MakeReader(TDataReader* Source,
                                                      const std::vector<std::string>& Columns) {
    FReader.reset();
    FReader = std::make_unique<TPartColumnDataReader>(Source, Columns);
    return FReader.get();
}

TDataReader* TPartColumnDataReaderAdapter::GetReader() const {
    return FReader.get();
}
