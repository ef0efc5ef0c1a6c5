// The item map of a many-to-one task: every source item goes into the one destination.
#pragma once

#include "core/options/sets/UItemMapOptions.h"

#include <cstdint>
#include <string>

/// Saves and loads nothing. Selecting an item selects it in the source set and tells the
/// destination options that they receive one of several items, and whether it is the first or
/// the last (the destination is prepared at the first item and closed after the last).
class TNTo1ItemMapOptions : public TItemMapOptions {
public:
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {}
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {}
    /// Always true.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override { return true; }
    /// The source set selects item Index; the destination options are marked many-to-one, first
    /// for Index 0 and last for the last item. Raises EKestrova when the sets are not given.
    void SelectItem(int32_t Index) override;
};
