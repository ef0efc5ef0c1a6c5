// The schema of a table destination.
#include "core/options/dest/UDestSchemaOptions.h"

#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"

void TDestSchemaOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    // Only the newer key is written; loading prefers it to an older Schema key.
    Ini.WriteString(SectionName, "DestSchema", DestSchema);
    Ini.UpdateFile();
}

void TDestSchemaOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    // The member is its own default, which keeps the schema the owner set beforehand.
    DestSchema = ReadNameWithOlderKey(Ini, SectionName, "DestSchema", "Schema", DestSchema);
}

bool TDestSchemaOptions::SameAs(const TDataConvertModel& Other) const {
    // The class test must come first, since it guards the cast; schemas differing only in case
    // count as different.
    return IsSameClass(Other) &&
           DestSchema == static_cast<const TDestSchemaOptions&>(Other).DestSchema;
}
