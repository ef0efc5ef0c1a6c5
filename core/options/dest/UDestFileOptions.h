// The output file of a file destination and its encoding.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>

/// Keys DestFile (older name DataFile) and Encoding (older key UseUnicode, a Boolean: "Unicode"
/// or "ANSI").
class TDestFileOptions : public TDataConvertModel {
public:
    /// The output file.
    std::string DestFile;
    /// Encoding key of the output file ("utf8", "ansi", ...).
    std::string Encoding;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// DestFile, else DataFile, with "~" and "$NAME" expanded as a shell would; Encoding
    /// (UseUnicode when that key is missing), turned into an encoding key. A UseUnicode value that
    /// is no Boolean text raises "'<text>' is not a valid boolean value".
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file (or folder) equal exactly; the encodings name the same encoding.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The output path of the last LoadFromFile can be written: no drive letter, no backslash,
    /// every "~" and variable expanded.
    [[nodiscard]] std::string Validate() const override;

private:
    std::string FDestFileError;
};
