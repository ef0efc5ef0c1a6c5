// The destination side of a many-to-many task: one destination per item, placed by a container.
#include "core/options/sets/UNItemDestSetOptions.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"

// Joins one set of destination options with a container that decides where each item goes. Session
// data passes through the container first, then through the column map when the destination is a
// file. During a run, SelectItem has the container fill the destination options for the current
// item and then finishes them with their own AfterLoad. The container is owned here and is used
// without a null check by saving, loading and selecting.
TNItemDestSetOptions::TNItemDestSetOptions(const std::string& ItemType,
                                           std::unique_ptr<TDestSetContainOptions> ContainOptions)
    : TDestSetOptions(ItemType), FContainOptions(std::move(ContainOptions)) {}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    FContainOptions->SaveToFile(FileName, SectionName);
    // A column map shared by every file (output names, date formats, null texts) is the one
    // part of the destination options that is not rebuilt for each item.
    auto* File = dynamic_cast<TFileDestOptions*>(&GetDestOptions());
    // The container's keys are already stored at this point; a destination that is no file, or has
    // no fields, adds nothing to them.
    if (!File || File->GetFieldCount() == 0)
        return;
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "Fields", File->GetFieldsText());
    Ini.UpdateFile();
}

void TNItemDestSetOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    FContainOptions->LoadFromFile(FileName, SectionName);
    // The second argument tells where the text came from: file "a.ini" and section "Dest" give
    // "session file a.ini, section [Dest]: Fields".
    if (auto* File = dynamic_cast<TFileDestOptions*>(&GetDestOptions()))
        File->SetFieldsText(IniFile(FileName).ReadColumns(SectionName, "Fields"),
                            "session file " + FileName + ", section [" + SectionName + "]: Fields");
}

bool TNItemDestSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           FContainOptions->SameAs(
               *static_cast<const TNItemDestSetOptions&>(Other).FContainOptions);
}

// Only the container is completed here; the destination options get their AfterLoad in SelectItem,
// once per item.
void TNItemDestSetOptions::AfterLoad() {
    FContainOptions->AfterLoad();
}

void TNItemDestSetOptions::SelectItem(const TReferableItems& Items) {
    FContainOptions->PrepareItemDestOptions(GetDestOptions(), Items);
    // Must follow the container's preparation, so that AfterLoad works with this item's settings
    // and not those of the item before.
    GetDestOptions().AfterLoad();
}

std::string TNItemDestSetOptions::GetItemDesc() const {
    return FContainOptions->GetDestination();
}

std::string TNItemDestSetOptions::Validate() const {
    if (FContainOptions)
        if (std::string Error = FContainOptions->Validate(); !Error.empty())
            return Error;
    return TDestSetOptions::Validate();
}
