// Sample rows: the first few records of a source, used to detect field types and date formats.
#pragma once

#include "platform/base/Error.h"

#include <cstdint>
#include <string>
#include <vector>

/// One record's values as text, in the order of the source's selected columns.
using TSampleRow = std::vector<std::string>;
/// An ordered, owning list of sample rows; a column index addresses the same position in every row.
using TSampleRows = std::vector<TSampleRow>;

/// The value at a column of a sample row. A row with fewer values (or a negative index) raises
/// EKestrova "List index out of bounds (<index>)", as a short row is a fault of the source.
inline const std::string& SampleValue(const TSampleRow& Row, int64_t ColumnIndex) {
    if (ColumnIndex < 0 || static_cast<uint64_t>(ColumnIndex) >= Row.size()) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(ColumnIndex) + ")");
    return Row[static_cast<size_t>(ColumnIndex)];
}

/// The values of one sample column over many rows, read for the detection of its date format:
/// Index is the column's place in a sample row; NumberCells tells, per value, whether it is a
/// number cell of a sheet (a serial day in a date column, never a text to read); DateCells,
/// whether it is a date cell of a sheet, written as the sheet reader writes a date.
struct TColumnValues {
    int64_t Index = -1;
    std::vector<std::string> Values;
    std::vector<bool> NumberCells;
    std::vector<bool> DateCells;
};
