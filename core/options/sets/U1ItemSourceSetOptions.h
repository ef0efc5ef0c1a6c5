// The source side of a one-item task: the source options of its single item.
#pragma once

#include "core/options/sets/USourceSetOptions.h"

#include <cstdint>
#include <string>

/// One source item; every operation passes on to the source options.
class T1ItemSourceSetOptions : public TSourceSetOptions {
public:
    using TSourceSetOptions::TSourceSetOptions;

    /// The source options' keys.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The source options' keys, then their AfterLoad (the sample is read at once; its errors
    /// pass on) unless a setting is out of range (see Validate).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Same class and the source options SameAs the other set's.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Nothing: the one item stays as it is.
    void SelectItem(int32_t Index) override {}
    /// 1, whether or not the source can be opened.
    int32_t GetItemCount() const override { return 1; }
    /// The source options' GetSourceName.
    std::string GetItemDesc() const override;
    /// In a run without windows, first why the item names no source to open (an empty file or
    /// table name, a file that is not there); then the source options' Validate.
    [[nodiscard]] std::string Validate() const override;

private:
    std::string FSourceProblem;
};
