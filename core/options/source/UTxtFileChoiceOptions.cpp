// The file chosen for a one-file text source.
#include "core/options/source/UTxtFileChoiceOptions.h"

#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"

// Keeps one file path in a session section, going through the path forms of the ini calls instead
// of the plain string ones. The older key is a fallback for reading, and saving writes the current
// key. SameAs compares the path text, so two spellings of one file differ.
void TTxtFileChoiceOptions::SaveToFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WritePath(SectionName, "SourceFile", SourceFile);
    Ini.UpdateFile();
}

void TTxtFileChoiceOptions::LoadFromFile(const std::string& FileName,
                                         const std::string& SectionName) {
    IniFile Ini(FileName);
    SourceFile = ReadPathWithOlderKey(Ini, SectionName, "SourceFile", "DataFile", "");
}

bool TTxtFileChoiceOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           SourceFile == static_cast<const TTxtFileChoiceOptions&>(Other).SourceFile;
}
