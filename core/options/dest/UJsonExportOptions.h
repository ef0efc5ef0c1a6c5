// The format settings of a JSON destination.
#pragma once

#include "core/options/dest/UFileExportOptions.h"

#include <string>

class TJsonWriterSettings;

/// Keys JsonFormat (default "Array With Name") and ArrayName. Each item of a many-to-one run is
/// written with its own columns.
class TJsonExportOptions : public TFileExportOptions {
public:
    /// The JSON layout.
    std::string JsonFormat = "Array With Name";
    /// The array name of that layout.
    std::string ArrayName;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// JsonFormat equal (ArrayName is not compared).
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Copies JsonFormat and ArrayName.
    void Assign(const TFileExportOptions& Other) override;
    void CreateWriter() override;
    /// Layout, array name, then the table structure.
    void SetupWriter() override;
    /// ArrayName becomes the name.
    void SetItemName(const std::string& Name) override;
    std::string GetNTo1AdjustType() const override { return NTO1_ADJUST_TYPE_RESET; }
    std::string GetFileExt() const override { return "json"; }

private:
    TJsonWriterSettings* FJsonWriter = nullptr;
};
