// The destination side of the item map of a task that writes one file per source item.
#pragma once

#include "core/options/sets/UItemMapDestColumnOptions.h"
#include "support/UTextList.h"

#include <cstdint>
#include <string>

/// Each pair's file is named after its source item (the pair's own destination name is not
/// read); without mapped columns each file gets the columns of its own source item.
class TFileItemMapDestColumnOptions : public TItemMapDestColumnOptions {
public:
    /// Without MapColumns on the source options, the destination options' fields become the
    /// source options' column names, each with the date format, null text and numeric mark the
    /// map gave a field of its name (for any earlier item, too); with it, nothing changes.
    void SyncDestFields(const std::string& SourceItemName) override;
    /// The source set's caption of the pair's source name (for a table, the table name). Raises
    /// EKestrova when the source set is no many-item set, and "List index out of bounds (<n>)"
    /// for a position outside the pairs.
    std::string GetDestItemName(int32_t Position) const override;

private:
    /// Field name -> date format, null text, and the numeric fields, of every field the map has
    /// had.
    TTextList FSharedDateFormats;
    TTextList FSharedNullTexts;
    TTextList FSharedNumericNames;
};
