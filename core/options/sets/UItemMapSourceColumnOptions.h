// The source side of a many-to-many item map: fills the map's pairs with the source items.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <memory>
#include <string>
#include <vector>

struct TItemMapItem;

/// The pairs of the map (owned by the map). Session key IncludeAllSourceItems (Boolean, default
/// true), stored and compared only.
class TItemMapSourceColumnOptions : public TDataConvertModel {
public:
    /// The owning map's pair list; set by the map when it makes this model.
    std::vector<std::unique_ptr<TItemMapItem>>* Items = nullptr;
    bool IncludeAllSourceItems = true;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    /// The name unchanged.
    virtual std::string TranslateItemName(const std::string& Name) const { return Name; }
    /// The pairs become one selected pair per name, without destination names. Raises EKestrova
    /// when no pair list is set.
    void SetItems(const std::vector<std::string>& Names);
};
