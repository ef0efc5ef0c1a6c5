// The output file of a file destination and its encoding.
#include "core/options/dest/UDestFileOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"

void TDestFileOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestFile", DestFile);
    Ini.WriteString(SectionName, "Encoding", Encoding);
    Ini.UpdateFile();
}

void TDestFileOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    DestFile = ReadTextWithOlderKey(Ini, SectionName, "DestFile", "DataFile", "");
    FDestFileError = ExpandOutputPath("DestFile", DestFile);
    Encoding = DestEncodingNameToKey(ReadDestEncodingName(Ini, SectionName));
}

bool TDestFileOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TDestFileOptions&>(Other);
    return DestFile == O.DestFile && SameEncodingName(Encoding, O.Encoding);
}

std::string TDestFileOptions::Validate() const {
    return FDestFileError;
}
