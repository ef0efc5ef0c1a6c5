// A reader decorator that restricts a source to some of its columns, in a chosen order.
#pragma once

#include "core/records/UFilterDataReader.h"

#include <string>
#include <vector>

/// Column i of this reader is the inner reader's column given by entry i of the selection (a
/// decimal 0-based index; "-1" gives an empty column). The selection is held by reference (the
/// source options' column list), so later changes to it are seen at once.
class TPartColumnDataReader : public TFilterDataReader {
public:
    /// Columns must outlive the reader.
    TPartColumnDataReader(TDataReader* InnerReader, const std::vector<std::string>& Columns);

    /// The number of entries of the selection.
    int GetColumnCount() override;
    /// An entry that is not a decimal integer raises EKestrova "'<entry>' is not a valid integer
    /// value".
    std::string GetColumnName(int Index) override;
    std::string GetValue(int Index) override;
    std::string FilteredValue(int Index) override;
    std::string_view GetValueView(int Index, std::string& Scratch) override;
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    bool IsNumberValue(int Index) override;
    bool IsDateValue(int Index) override;
    bool IsNullValue(int Index) const override;
    std::string_view StandInReason(int Index, int64_t& Values) override;
    /// The inner reader's values of the chosen columns, in the selection's order, then those it
    /// read past its own columns.
    std::vector<std::string> GetRecordValues() override;
    /// The inner reader's.
    bool IsRecordCountEstimated() override;
    /// Hands each limit on to the inner column it reads; an inner column read into several
    /// columns takes the smallest of their limits, one read into none NotReadColumn.
    void SetColumnCharLimits(const std::vector<int64_t>& Limits) override;
    /// Hands each choice on to the inner column it reads; an inner column read into several
    /// columns takes the shown text when one of them asks for it.
    void SetShownTextColumns(const std::vector<bool>& Columns) override;

    /// The first reader down the chain of inner readers that is not itself a TFilterDataReader.
    TDataReader* GetRootReader() const;

private:
    /// The inner column of the selection entry at Index; -1 for a column that is not read.
    int InnerColumn(int Index) const;

    const std::vector<std::string>& FColumns;
};
