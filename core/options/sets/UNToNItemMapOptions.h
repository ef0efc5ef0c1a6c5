// The item map of a many-to-many task: pairs of a source item and its own destination.
#pragma once

#include "core/options/sets/UItemMapOptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TItemMapDestColumnOptions;
class TItemMapSourceColumnOptions;
class TNItemSourceSetOptions;
struct TItemMapItem;

/// The entry of the item-map page's pick list for a destination still to be made.
inline constexpr const char* ToBeCreatedItemName = "To Be Created";

/// The pairs run in list order, selected ones only. Keys: those of the source column options
/// (IncludeAllSourceItems), then those of the destination column options (none).
class TNToNItemMapOptions : public TItemMapOptions {
public:
    /// Keeps the source and destination column options of the task's source and destination
    /// types (owned from now on, not null; the session model factory makes them).
    TNToNItemMapOptions(std::unique_ptr<TItemMapSourceColumnOptions> SourceColumnOptions,
                        std::unique_ptr<TItemMapDestColumnOptions> DestColumnOptions);
    ~TNToNItemMapOptions() override;

    /// The pairs (owned), in the order of the source set's items.
    std::vector<std::unique_ptr<TItemMapItem>> Items;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// One selected pair per item of the source set, then the column options load (a table map
    /// reads its tables from the session).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The same number of pairs, each SameAs its counterpart, and the destination column options
    /// SameAs.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    /// Also keeps the set as a many-item set and gives it to the destination column options.
    void SetSourceSetOptions(TSourceSetOptions* SourceSetOptions) override;
    /// Also gives the set to the destination column options.
    void SetDestSetOptions(TDestSetOptions* DestSetOptions) override;
    /// The number of selected pairs.
    int32_t GetItemCount() const override;
    /// Makes the source set describe the source item of selected pair Index and the destination
    /// set its destination: the destination name comes from the destination column options
    /// ("To Be Created" becomes the source item's caption) and is kept in the pair. A source item
    /// the set no longer holds raises "<source name> not exist."; a failed name resolution is
    /// logged at error level and the name stays.
    void SelectItem(int32_t Index) override;
    /// The source name of the Index-th selected pair.
    std::string GetRunItemName(int32_t Index) const override;
    /// The destination column options' AfterConvertItem.
    void AfterConvertItem(int32_t Index) override;

    /// The position in Items of selected pair number Index (from 0). Raises
    /// "TNToNItemMapOptions.GetOriginIndex(<index>)" when there are fewer selected pairs.
    int32_t GetOriginIndex(int32_t Index) const;
    /// The list becomes the source names of the selected pairs, in order.
    void FillSelectedItems(std::vector<std::string>& List) const;
    /// The source name of the pair at Position; "List index out of bounds (<n>)" outside.
    std::string GetItemSourceName(int32_t Position) const;

    TItemMapSourceColumnOptions& GetSourceColumnOptions() const { return *FSourceColumnOptions; }
    TItemMapDestColumnOptions& GetDestColumnOptions() const { return *FDestColumnOptions; }

private:
    std::unique_ptr<TItemMapSourceColumnOptions> FSourceColumnOptions;
    std::unique_ptr<TItemMapDestColumnOptions> FDestColumnOptions;
    TNItemSourceSetOptions* FNItemSourceSetOptions = nullptr;
};
