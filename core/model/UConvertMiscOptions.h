// Miscellaneous settings of a task: the error limit of each item and the run's log file.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <cstdint>
#include <string>

/// Keys ErrorsToAllow and LogFile of the task section.
class TConvertMiscOptions : public TDataConvertModel {
public:
    /// Failed records allowed per item before the item stops; 0 or less allows any number. Any
    /// 32-bit value is valid; one beyond that range reads as the nearest end.
    int32_t ErrorsToAllow = 50;
    /// File into which a windowed run writes its output lines; empty for none. Must not be the
    /// source file of an item.
    std::string LogFile;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// ErrorsToAllow as read was a number (or missing).
    [[nodiscard]] std::string Validate() const override;

private:
    /// What is wrong with the ErrorsToAllow text of the last LoadFromFile; empty when nothing.
    std::string FErrorsToAllowError;
};
