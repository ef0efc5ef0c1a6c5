// The container of a many-file destination that writes one file per item into a folder.
#include "core/options/sets/UFolderContainOptions.h"

#include "core/options/sets/UDestFolderOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/dest/UFileExportOptions.h"
#include "platform/base/Error.h"

// Pairs a folder model with the export settings of one file format and acts as a single container
// model. Saving, loading, comparing and validating are forwarded to the two owned models, folder
// first. For each item of a run, PrepareItemDestOptions pushes the folder, encoding and format
// settings into the file destination it is given, so that destination carries nothing of its own
// that must be set up beforehand for these. The getters and setters read and write the folder
// model directly, so a change shows up in the next item prepared.
TFolderContainOptions::TFolderContainOptions(std::string Kind,
                                             std::unique_ptr<TFileExportOptions> ExportOptions)
    : Kind(std::move(Kind)), FolderOptions(std::make_unique<TDestFolderOptions>()),
      ExportOptions(std::move(ExportOptions)) {}

// Defined here because destroying the two unique_ptr members needs the complete types, which the
// header only forward-declares.
TFolderContainOptions::~TFolderContainOptions() = default;

// Both models use the same section, so their key names must stay distinct.
void TFolderContainOptions::SaveToFile(const std::string& FileName,
                                       const std::string& SectionName) {
    FolderOptions->SaveToFile(FileName, SectionName);
    ExportOptions->SaveToFile(FileName, SectionName);
}

void TFolderContainOptions::LoadFromFile(const std::string& FileName,
                                         const std::string& SectionName) {
    FolderOptions->LoadFromFile(FileName, SectionName);
    ExportOptions->LoadFromFile(FileName, SectionName);
}

bool TFolderContainOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    // The cast is valid only because IsSameClass has already turned away other classes.
    const auto& O = static_cast<const TFolderContainOptions&>(Other);
    return FolderOptions->SameAs(*O.FolderOptions) && ExportOptions->SameAs(*O.ExportOptions);
}

void TFolderContainOptions::PrepareItemDestOptions(TDestOptions& DestOptions,
                                                   const TReferableItems& Items) {
    auto* FileDest = dynamic_cast<TFileDestOptions*>(&DestOptions);
    // The check comes before the first setter, so a destination of the wrong kind is left
    // unchanged when this throws.
    if (!FileDest)
        throw EKestrova("TFolderContainOptions: " + ModelClassName(DestOptions) +
                        " is no file destination.");
    FileDest->SetDestFile(
        TakeItemFile(FolderOptions->DestFolder, ExportOptions->GetFileExt(), Items));
    FileDest->SetEncoding(FolderOptions->Encoding);
    // The settings are copied per item, before the item name is set, so the copy cannot overwrite
    // that name.
    FileDest->ExportOptions().Assign(*ExportOptions);
    FileDest->ExportOptions().SetItemName(Items.SourceItemName);
}

std::string TFolderContainOptions::GetDestination() const {
    return FolderOptions->DestFolder;
}

std::string TFolderContainOptions::GetDestFolder() const {
    return FolderOptions->DestFolder;
}

void TFolderContainOptions::SetDestFolder(const std::string& Folder) {
    FolderOptions->DestFolder = Folder;
}

std::string TFolderContainOptions::GetEncoding() const {
    return FolderOptions->Encoding;
}

void TFolderContainOptions::SetEncoding(const std::string& Encoding) {
    FolderOptions->Encoding = Encoding;
}

std::string TFolderContainOptions::Validate() const {
    // The first error wins: the format's checks run only when the folder's return an empty text.
    if (std::string Error = FolderOptions->Validate(); !Error.empty())
        return Error;
    return ExportOptions->Validate();
}
