// Where the large-object columns of a database source go when each value is saved to a file of
// its own.
#pragma once

#include "core/model/ULobConvertOptions.h"

#include <cstdint>
#include <string>

/// Keys ToSeparateFile (default false), FolderRoot (default empty) and FolderFileCount (default
/// 1000, at least 1), after those of TLobConvertOptions. Every FolderFileCount files share one
/// numbered folder under FolderRoot.
class TBlobUnloadOptions : public TLobConvertOptions {
public:
    /// Whether each large-object value goes to a file of its own.
    bool ToSeparateFile = false;
    /// The folder that holds the numbered folders.
    std::string FolderRoot;
    /// Files per numbered folder; at least 1.
    int32_t FolderFileCount = 1000;

    /// The inherited flags, and the three fields when Other is TBlobUnloadOptions too.
    void Assign(const TLobConvertOptions& Other) override;
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// A FolderFileCount below 1 reads as 1.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The three fields, then the inherited ones.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;

    /// FolderRoot, "/", the folder number (Index div FolderFileCount), "/", Index, both numbers
    /// with at least eight digits ("%.8d").
    std::string GetLobFileName(int64_t Index) const;
    /// The file of one column's value of record Index: GetLobFileName, ".", the column name and
    /// ".blob". The column name comes from the source: every "/", "\" and control character in it
    /// becomes "_", so the file stays inside its numbered folder.
    std::string GetLobColumnFileName(int64_t Index, const std::string& ColumnName) const;
    /// Creates FolderRoot when it is no folder, then the numbered folder of Index (one level
    /// each; a failure is ignored here and shows when the file is written).
    void ForceLobFolder(int64_t Index) const;

private:
    /// FolderFileCount, at least 1.
    int64_t FilesPerFolder() const;
};
