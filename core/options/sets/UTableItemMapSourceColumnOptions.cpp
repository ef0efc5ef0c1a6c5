// The source side of the item map of a many-table task.
#include "core/options/sets/UTableItemMapSourceColumnOptions.h"

#include "core/options/sets/USourceItemsOptions.h"
#include "platform/ini/IniFile.h"

#include <vector>

void TTableItemMapSourceColumnOptions::LoadFromFile(const std::string& FileName,
                                                    const std::string& SectionName) {
    // The window saves whether every table was included; a task file holding it is understood.
    TItemMapSourceColumnOptions::LoadFromFile(FileName, SectionName);
    std::vector<std::string> Names;
    {
        IniFile Ini(FileName);
        for (const char* Key : {"SelectedItems", "SelectedTables", "Tables"}) {
            Names = ReadItemListKey(Ini, SectionName, Key);
            if (!Names.empty())
                break;
        }
    }
    // Sessions that list their tables only under TableMaps name none here: the pairs the map
    // made from the source set's tables stay.
    if (!Names.empty() || !Items)
        SetItems(Names);
}
