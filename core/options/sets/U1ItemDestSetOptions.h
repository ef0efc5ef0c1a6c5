// The destination side of a task with one destination: one-to-one and many-to-one tasks.
#pragma once

#include "core/options/sets/UDestSetOptions.h"

#include <string>

/// One destination; every operation passes on to the destination options.
class T1ItemDestSetOptions : public TDestSetOptions {
public:
    using TDestSetOptions::TDestSetOptions;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The destination options' keys, then their AfterLoad (its errors pass on).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Same class and the destination options SameAs the other set's.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Nothing: the one destination stays as it is.
    void SelectItem(const TReferableItems& Items) override {}
    /// The destination options' GetItemDesc.
    std::string GetItemDesc() const override;
};
