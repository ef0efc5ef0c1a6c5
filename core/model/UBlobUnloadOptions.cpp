// Where the large-object columns of a database source go when each value is saved to a file of
// its own.
#include "core/model/UBlobUnloadOptions.h"

#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>

// Keeps the settings for unloading large-object values and turns a record index into a path: with
// 1000 files per folder, index 2500 gives folder 00000002 and file 00002500 under FolderRoot.
// GetLobFileName and ForceLobFolder divide by the same FilesPerFolder, so the folder created is
// the one the name points to. Building a name touches no disk, so a missing folder needs
// ForceLobFolder before the file is written. Numbers are padded to eight digits, never cut.
static std::string EightDigits(int64_t Number) {
    char Buffer[32];
    std::snprintf(Buffer, sizeof Buffer, "%.8" PRId64, Number);
    return Buffer;
}

static void MakeFolderIfMissing(const std::string& Folder) {
    if (Folder.empty() || DirectoryExists(Folder))
        return;
    // One level only, as the unload expects; a failure surfaces when the file is written.
    ::mkdir(Folder.c_str(), 0777);
}

void TBlobUnloadOptions::Assign(const TLobConvertOptions& Other) {
    TLobConvertOptions::Assign(Other);
    const auto* O = dynamic_cast<const TBlobUnloadOptions*>(&Other);
    if (!O)
        return;
    ToSeparateFile = O->ToSeparateFile;
    FolderRoot = O->FolderRoot;
    FolderFileCount = O->FolderFileCount;
}

void TBlobUnloadOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    TLobConvertOptions::SaveToFile(FileName, SectionName);
    IniFile Ini(FileName);
    Ini.WriteBool(SectionName, "ToSeparateFile", ToSeparateFile);
    Ini.WritePath(SectionName, "FolderRoot", FolderRoot);
    Ini.WriteInteger(SectionName, "FolderFileCount", FolderFileCount);
    Ini.UpdateFile();
}

void TBlobUnloadOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    TLobConvertOptions::LoadFromFile(FileName, SectionName);
    IniFile Ini(FileName);
    ToSeparateFile = Ini.ReadBool(SectionName, "ToSeparateFile", false);
    FolderRoot = Ini.ReadPath(SectionName, "FolderRoot");
    FolderFileCount = Ini.ReadInteger(SectionName, "FolderFileCount", 1000);
    if (FolderFileCount < 1)
        FolderFileCount = 1;
}

bool TBlobUnloadOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    // The cast is unchecked and relies on the IsSameClass test above.
    const auto& O = static_cast<const TBlobUnloadOptions&>(Other);
    return ToSeparateFile == O.ToSeparateFile && FolderRoot == O.FolderRoot &&
           FolderFileCount == O.FolderFileCount && TLobConvertOptions::SameAs(Other);
}

int64_t TBlobUnloadOptions::FilesPerFolder() const {
    // The fields are public, so a 0 set after LoadFromFile can still arrive here; the limit keeps
    // the callers' division valid.
    return FolderFileCount < 1 ? 1 : FolderFileCount;
}

std::string TBlobUnloadOptions::GetLobFileName(int64_t Index) const {
    return IncludeTrailingPathDelimiter(FolderRoot) + EightDigits(Index / FilesPerFolder()) + "/" +
           EightDigits(Index);
}

std::string TBlobUnloadOptions::GetLobColumnFileName(int64_t Index,
                                                     const std::string& ColumnName) const {
    std::string SafeName = ColumnName;
    // The unsigned cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative
    // and turning into "_". Column "a/b" of record 5 ends as 00000005.a_b.blob.
    for (auto& C : SafeName)
        if (C == '/' || C == '\\' || static_cast<unsigned char>(C) < 0x20)
            C = '_';
    return GetLobFileName(Index) + "." + SafeName + ".blob";
}

void TBlobUnloadOptions::ForceLobFolder(int64_t Index) const {
    // The root comes first because mkdir creates one level and the numbered folder needs its
    // parent.
    MakeFolderIfMissing(FolderRoot);
    MakeFolderIfMissing(IncludeTrailingPathDelimiter(FolderRoot) +
                        EightDigits(Index / FilesPerFolder()));
}
