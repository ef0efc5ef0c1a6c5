// The destination side of a task with one destination.
#include "core/options/sets/U1ItemDestSetOptions.h"

#include "core/options/dest/UDestOptions.h"

void T1ItemDestSetOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    GetDestOptions().SaveToFile(FileName, SectionName);
}

void T1ItemDestSetOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    GetDestOptions().LoadFromFile(FileName, SectionName);
    GetDestOptions().AfterLoad();
}

bool T1ItemDestSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           GetDestOptions().SameAs(
               static_cast<const T1ItemDestSetOptions&>(Other).GetDestOptions());
}

std::string T1ItemDestSetOptions::GetItemDesc() const {
    return GetDestOptions().GetItemDesc();
}
