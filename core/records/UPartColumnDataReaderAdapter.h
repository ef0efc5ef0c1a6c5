// Makes the reader decorator that restricts a record source to the selected columns, and keeps it
// until the next one is made.
#pragma once

#include <memory>
#include <string>
#include <vector>

class TDataReader;
class TPartColumnDataReader;

/// Holds at most one column decorator (owned); the record source and the column list stay their
/// owners'.
class TPartColumnDataReaderAdapter {
public:
    TPartColumnDataReaderAdapter();
    ~TPartColumnDataReaderAdapter();
    TPartColumnDataReaderAdapter(const TPartColumnDataReaderAdapter&) = delete;
    TPartColumnDataReaderAdapter& operator=(const TPartColumnDataReaderAdapter&) = delete;

    /// Frees the decorator made before and makes a new one over Source and Columns (both by
    /// reference: they must outlive it). The adapter keeps it.
    TDataReader* MakeReader(TDataReader* Source, const std::vector<std::string>& Columns);
    /// The decorator made last; nullptr before the first MakeReader.
    TDataReader* GetReader() const;

private:
    std::unique_ptr<TPartColumnDataReader> FReader;
};
