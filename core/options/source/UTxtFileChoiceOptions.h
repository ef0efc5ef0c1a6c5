// The file chosen for a one-file text source.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>

/// The source file of a text task. Session key SourceFile (older name DataFile, read only).
class TTxtFileChoiceOptions : public TDataConvertModel {
public:
    /// The chosen file.
    std::string SourceFile;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// SourceFile, and DataFile when SourceFile is empty.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The files equal exactly.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
};
