// The destination side of a many-to-many item map: the destination name of each pair and the
// destination's fields for each item.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDestSetOptions;
class TSourceSetOptions;
struct TItemMapItem;

/// Saves and loads nothing and compares equal to any model. The references are set by the owning
/// map.
class TItemMapDestColumnOptions : public TDataConvertModel {
public:
    /// The map's pair list (not owned).
    std::vector<std::unique_ptr<TItemMapItem>>* Items = nullptr;
    /// The session's source set (not owned).
    TSourceSetOptions* SourceSetOptions = nullptr;
    /// The session's destination set (not owned).
    TDestSetOptions* DestSetOptions = nullptr;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {}
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {}
    /// Always true.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override { return true; }

    /// A hint on a destination item for the item-map page; empty.
    virtual std::string GetDestItemHint(const std::string& Name) const { return ""; }
    /// Prepares the destination's field map for the source item; nothing here.
    virtual void SyncDestFields(const std::string& SourceItemName) {}
    /// The destination item name to use for Name; Name here.
    virtual std::string ResolveDestItemName(const std::string& Name) { return Name; }
    /// Called after item Index has been converted; nothing here.
    virtual void AfterConvertItem(int32_t Index) {}
    /// The destination items that exist beforehand, for the item-map page's pick list; none here
    /// (the list is emptied).
    virtual void FillDestItems(std::vector<std::string>& List) const { List.clear(); }
    /// The destination name proposed for a source item; the source name here.
    virtual std::string GetDefaultDestItemName(const std::string& SourceName) const {
        return SourceName;
    }
    /// The destination item name of the pair at Position of the list.
    virtual std::string GetDestItemName(int32_t Position) const = 0;
};
