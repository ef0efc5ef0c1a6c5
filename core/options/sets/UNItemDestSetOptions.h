// The destination side of a many-to-many task: one destination per item, placed by a container.
#pragma once

#include "core/options/sets/UDestSetOptions.h"

#include <memory>
#include <string>

class TDestSetContainOptions;

/// One destination per item. The container (made by the session model factory for the item type)
/// decides each item's destination; its keys are saved, and for files the field map (key Fields,
/// written only when there is one), since the rest of the destination options is rebuilt for each
/// item.
class TNItemDestSetOptions : public TDestSetOptions {
public:
    /// Makes the destination options of the item type and keeps the container of that type (owned
    /// from now on, not null; the session model factory makes it).
    TNItemDestSetOptions(const std::string& ItemType,
                         std::unique_ptr<TDestSetContainOptions> ContainOptions);
    ~TNItemDestSetOptions() override;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Same class and the containers SameAs each other.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The container's checks, then the destination options'.
    [[nodiscard]] std::string Validate() const override;
    void AfterLoad() override;
    /// The container points the destination options at the item's destination; then their
    /// AfterLoad.
    void SelectItem(const TReferableItems& Items) override;
    /// The container's GetDestination.
    std::string GetItemDesc() const override;

    TDestSetContainOptions& GetContainOptions() const { return *FContainOptions; }

private:
    std::unique_ptr<TDestSetContainOptions> FContainOptions;
};
