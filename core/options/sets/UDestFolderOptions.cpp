// The folder of a many-file destination and the encoding of its files.
#include "core/options/sets/UDestFolderOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"
#include "core/ports/UEncodingNames.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/TextBasics.h"

TDestFolderOptions::TDestFolderOptions() : DestFolder(DefaultDestFolder()) {}

std::string TDestFolderOptions::DefaultDestFolder() {
    return GetUserDocumentsFolder() + "export_tables";
}

void TDestFolderOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WritePath(SectionName, "DestFolder", DestFolder);
    Ini.WriteString(SectionName, "Encoding", Encoding);
    Ini.UpdateFile();
}

void TDestFolderOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestFolder =
        ReadPathWithOlderKey(Ini, SectionName, "DestFolder", "DataFolder", DefaultDestFolder());
    Encoding = ReadDestEncodingName(Ini, SectionName);
    // An empty folder would put the files into whatever folder the run starts in.
    FError.clear();
    // Without the key the files would go to a folder of the program's choosing, unasked.
    if (!Ini.ValueExists(SectionName, "DestFolder") && !Ini.ValueExists(SectionName, "DataFolder"))
        FError = "DestFolder is missing: name the folder the files are written to";
    else if (TrimControls(DestFolder).empty())
        FError = "DestFolder is empty: name the folder the files are written to";
    else if (const std::string Key = DestEncodingNameToKey(Encoding);
             !Key.empty() && !IsKnownEncodingSetting(Key))
        FError = IniSettingForMessage("Encoding", Encoding) + " is no encoding of the list";
}

std::string TDestFolderOptions::Validate() const {
    return FError;
}

bool TDestFolderOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TDestFolderOptions&>(Other);
    return DestFolder == O.DestFolder && SameEncodingName(Encoding, O.Encoding);
}
