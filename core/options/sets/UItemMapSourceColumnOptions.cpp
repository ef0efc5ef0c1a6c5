// The source side of a many-to-many item map: fills the map's pairs with the source items.
#include "core/options/sets/UItemMapSourceColumnOptions.h"

#include "core/options/sets/UItemMapItem.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"

// Stores one flag in the session file and rebuilds the pair list that the owning map lends through
// the Items pointer, which must be set before SetItems is called.
void TItemMapSourceColumnOptions::SaveToFile(const std::string& FileName,
                                             const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteBool(SectionName, "IncludeAllSourceItems", IncludeAllSourceItems);
    Ini.UpdateFile();
}

void TItemMapSourceColumnOptions::LoadFromFile(const std::string& FileName,
                                               const std::string& SectionName) {
    IniFile Ini(FileName);
    // A section without the key gives true, whatever the flag held before.
    IncludeAllSourceItems = Ini.ReadBool(SectionName, "IncludeAllSourceItems", true);
}

bool TItemMapSourceColumnOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           IncludeAllSourceItems ==
               static_cast<const TItemMapSourceColumnOptions&>(Other).IncludeAllSourceItems;
}

void TItemMapSourceColumnOptions::SetItems(const std::vector<std::string>& Names) {
    if (!Items)
        throw EKestrova("TItemMapSourceColumnOptions: no item map is set.");
    // The old pairs are destroyed here, so pointers to them become invalid and their destination
    // names are lost. Names "a" and "a" give two separate selected pairs, as duplicates are kept;
    // no names leave the list empty.
    Items->clear();
    for (const auto& Name : Names) {
        auto Item = std::make_unique<TItemMapItem>();
        Item->Selected = true;
        Item->SourceName = Name;
        Items->push_back(std::move(Item));
    }
}
