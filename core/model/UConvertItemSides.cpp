// What the conversion item asks of the source options and the destination options of an item.
#include "core/model/UConvertItemSides.h"

// Supplies empty sample rows by default and turns row-wise samples into columns. ReadColumnValues
// goes through the virtual getters, so overriding those is enough to feed it; the static empty set
// keeps the returned reference valid.
const TSampleRows& TItemSourceSide::GetSampleRows() const {
    static const TSampleRows NoRows;
    return NoRows;
}

std::vector<TColumnValues> TItemSourceSide::ReadColumnValues(const std::vector<int64_t>& Indexes) {
    const TSampleRows& Rows = GetSampleRows();
    const std::vector<bool> NumberColumns = GetSampleNumberColumns();
    std::vector<TColumnValues> Columns;
    for (const int64_t Index : Indexes) {
        TColumnValues& Column = Columns.emplace_back();
        Column.Index = Index;
        const bool Numbers = Index >= 0 && static_cast<size_t>(Index) < NumberColumns.size() &&
                             NumberColumns[static_cast<size_t>(Index)];
        for (const TSampleRow& Row : Rows)
            if (Index >= 0 && static_cast<size_t>(Index) < Row.size()) {
                // Rows too short for Index add nothing, so Values can be shorter than Rows.
                Column.Values.push_back(Row[static_cast<size_t>(Index)]);
                Column.NumberCells.push_back(Numbers);
            }
    }
    return Columns;
}
