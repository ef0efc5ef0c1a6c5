// The format settings of an HTML table destination: none beyond the file writer's.
#pragma once

#include "core/options/dest/UFileExportOptions.h"

#include <string>

/// No keys. Many-to-one items are mapped into the first item's columns.
class THtmlExportOptions : public TFileExportOptions {
public:
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override {}
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override {}
    /// Any other HTML export options are the same.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// Nothing to copy.
    void Assign(const TFileExportOptions& Other) override;
    void CreateWriter() override;
    /// The table structure.
    void SetupWriter() override;
    std::string GetNTo1AdjustType() const override { return NTO1_ADJUST_TYPE_MAP; }
    std::string GetFileExt() const override { return "html"; }
};
