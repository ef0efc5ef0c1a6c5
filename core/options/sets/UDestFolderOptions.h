// The folder of a many-file destination and the encoding of its files.
#pragma once

#include "core/model/UDataConvertModel.h"

#include <string>

/// Keys DestFolder (older name DataFolder) and Encoding (older key UseUnicode, a Boolean:
/// "Unicode" or "ANSI", kept as that text).
class TDestFolderOptions : public TDataConvertModel {
public:
    /// The user's Documents folder followed by "export_tables".
    TDestFolderOptions();

    /// Folder of the files.
    std::string DestFolder;
    /// Encoding of the files.
    std::string Encoding;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// DestFolder, else DataFolder (the default folder when neither is there); Encoding
    /// (UseUnicode when that key is missing). A UseUnicode value that is no Boolean text raises
    /// "'<text>' is not a valid boolean value".
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The file (or folder) equal exactly; the encodings name the same encoding.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// An empty folder or an encoding that is none of the list, read from a session.
    [[nodiscard]] std::string Validate() const override;

    /// The folder of a new object.
    static std::string DefaultDestFolder();

private:
    std::string FError;
};
