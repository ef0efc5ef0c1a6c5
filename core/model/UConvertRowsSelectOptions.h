// Row selection of a task: every row, or a range given by rows to skip and rows to convert.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <string>

/// Keys LoadRowsType, LoadRows and SkipRows of the task section.
class TConvertRowsSelectOptions : public TDataConvertModel {
public:
    /// "Part" (any letter case) selects a row range; "All" or empty converts every row (Validate
    /// refuses any other word).
    std::string LoadRowsType;
    /// Rows to convert when the type is "Part".
    int64_t LoadRows = 0;
    /// Rows skipped before the first converted row when the type is "Part".
    int64_t SkipRows = 0;

    /// Whether LoadRowsType selects a row range.
    bool IsPartRows() const;
    /// Empty when the settings can be run; otherwise what is wrong: LoadRowsType empty, "All" or
    /// "Part" (any letter case); LoadRows and SkipRows of a range 0 or more.
    [[nodiscard]] std::string Validate() const override;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
};
