// Base of the item choice of a many-item source: which tables of a schema, or which files of a
// folder, a task reads one after the other.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <string>
#include <vector>

class TSourceOptions;

/// Lists the items of a many-item source, turns item names into files or tables and back, and
/// makes the set's source options describe one item at a time.
class TSourceSetChoiceOptions : public TDataConvertModel {
public:
    /// The item name of a file path or table name; the argument itself here.
    virtual std::string ToItemName(const std::string& Path) const { return Path; }
    /// The file path or table name of an item name; the argument itself here.
    virtual std::string ToItemPath(const std::string& ItemName) const { return ItemName; }
    /// The first item; empty when there is none.
    virtual std::string GetFirstItem() const = 0;
    virtual int32_t GetItemCount() const = 0;
    /// Makes the source options describe item Index (0-based). An index outside the items raises
    /// "List index out of bounds (<index>)"; source options of another kind raise EKestrova.
    virtual void PrepareItemSourceOptions(TSourceOptions& SourceOptions, int32_t Index) = 0;
    /// The position of the item; -1 when the choice does not hold it.
    virtual int32_t IndexOfItem(const std::string& ItemName) const = 0;
    /// The item names (the live list, not a copy).
    virtual const std::vector<std::string>& GetItems() const = 0;
    /// The schema or folder of the set.
    virtual std::string GetContainerName() const = 0;
    /// The form of an item name or path shown to the user; the argument itself here.
    virtual std::string GetItemCaption(const std::string& Name) const { return Name; }
    /// Called after a run with the items converted without failures; nothing here.
    virtual void AfterConvertAll(const std::vector<std::string>& SucceededItems) {}
    /// Whether the last AfterConvertAll failed at something (a file not moved); false here.
    virtual bool AfterConvertAllFailed() const { return false; }
    /// What a run without items says instead of running.
    virtual std::string GetNoItemText() const { return "No item has been selected."; }
    /// The entries that looked like items but are none, each with the reason ("a.csv: a folder");
    /// none here.
    virtual std::vector<std::string> GetSkippedEntries() const { return {}; }
};

/// Raises EKestrova "List index out of bounds (<index>)".
[[noreturn]] void RaiseItemIndexError(int64_t Index);
