// The folder of a many-file destination and the encoding of its files.
#include "core/options/sets/UDestFolderOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/USysInfo.h"
#include "platform/ini/IniFile.h"

TDestFolderOptions::TDestFolderOptions() : DestFolder(DefaultDestFolder()) {}

std::string TDestFolderOptions::DefaultDestFolder() {
    return GetUserDocumentsFolder() + "export_tables";
}

void TDestFolderOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestFolder", DestFolder);
    Ini.WriteString(SectionName, "Encoding", Encoding);
    Ini.UpdateFile();
}

void TDestFolderOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestFolder =
        ReadPathWithOlderKey(Ini, SectionName, "DestFolder", "DataFolder", DefaultDestFolder());
    Encoding = ReadDestEncodingName(Ini, SectionName);
}

bool TDestFolderOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TDestFolderOptions&>(Other);
    return DestFolder == O.DestFolder && SameEncodingName(Encoding, O.Encoding);
}
