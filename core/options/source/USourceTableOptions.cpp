// The table of a table source.
#include "core/options/source/USourceTableOptions.h"

#include "core/options/source/USourceOptionsInternal.h"
#include "platform/ini/IniFile.h"

// Keeps one table name in a session section and compares it with that of another model. The schema
// and the view flag held beside it are not saved, loaded or compared here, so a difference in them
// alone leaves SameAs true.
void TSourceTableOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "SourceTable", SourceTable);
    Ini.UpdateFile();
}

void TSourceTableOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    SourceTable = ReadNameWithOlderKey(Ini, SectionName, "SourceTable", "Table", "");
}

bool TSourceTableOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           SourceTable == static_cast<const TSourceTableOptions&>(Other).SourceTable;
}
