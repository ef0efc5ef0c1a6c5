// The destination side of a many-to-many task: one destination per item, placed by a container.
#include "core/options/sets/UNItemDestSetOptions.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetContainOptions.h"
#include "platform/base/Error.h"

TNItemDestSetOptions::TNItemDestSetOptions(const std::string& ItemType,
                                           std::unique_ptr<TDestSetContainOptions> ContainOptions)
    : TDestSetOptions(ItemType), FContainOptions(std::move(ContainOptions)) {}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    FContainOptions->SaveToFile(FileName, SectionName);
}

void TNItemDestSetOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    FContainOptions->LoadFromFile(FileName, SectionName);
}

bool TNItemDestSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           FContainOptions->SameAs(
               *static_cast<const TNItemDestSetOptions&>(Other).FContainOptions);
}

void TNItemDestSetOptions::AfterLoad() {
    FContainOptions->AfterLoad();
}

void TNItemDestSetOptions::SelectItem(const TReferableItems& Items) {
    FContainOptions->PrepareItemDestOptions(GetDestOptions(), Items);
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
