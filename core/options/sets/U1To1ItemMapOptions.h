// The item map of a one-to-one task: the one source item goes to the one destination.
#pragma once

#include "core/options/sets/UItemMapOptions.h"

#include <cstdint>
#include <string>

/// Saves and loads nothing; the one item needs no selecting.
class T1To1ItemMapOptions : public TItemMapOptions {
public:
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {}
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {}
    /// Always true.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override { return true; }
    /// Nothing.
    void SelectItem(int32_t Index) override {}
};
