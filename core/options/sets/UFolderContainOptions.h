// The container of a many-file destination that writes one file per item into a folder.
#pragma once

#include "core/options/sets/UDestSetContainOptions.h"

#include <memory>
#include <string>

class TDestFolderOptions;
class TFileExportOptions;

/// Each item's file is DestFolder/<safe destination item name>.<extension of the format>, written
/// with the folder's encoding and the container's format settings. Keys: those of the folder
/// options (DestFolder, Encoding), then those of the export options.
class TFolderContainOptions : public TDestSetContainOptions {
public:
    /// Kind is the file type: "Txt", "Tsv", "Csv", "Json", "Xml", "Html" or "Sql"; the export
    /// options of that type (owned from now on, not null) are made by the session model factory.
    TFolderContainOptions(std::string Kind, std::unique_ptr<TFileExportOptions> ExportOptions);
    ~TFolderContainOptions() override;

    /// The file type of the destination.
    const std::string Kind;
    /// The folder and the encoding (owned).
    const std::unique_ptr<TDestFolderOptions> FolderOptions;
    /// The format settings that every item's file takes over (owned).
    const std::unique_ptr<TFileExportOptions> ExportOptions;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Both models SameAs their counterparts.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The export options' checks.
    [[nodiscard]] std::string Validate() const override;

    /// The destination options must be file destination options (EKestrova otherwise): their
    /// file is DestFolder/<GetSafeItemName of the destination item name>.<GetFileExt>, their
    /// encoding the folder's; their export options take over this container's settings and then
    /// the source item name.
    void PrepareItemDestOptions(TDestOptions& DestOptions, const TReferableItems& Items) override;
    /// DestFolder.
    std::string GetDestination() const override;

    // --- For the destination page ---

    std::string GetDestFolder() const;
    void SetDestFolder(const std::string& Folder);
    std::string GetEncoding() const;
    void SetEncoding(const std::string& Encoding);
};
