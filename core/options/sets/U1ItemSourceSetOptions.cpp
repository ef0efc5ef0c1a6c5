// The source side of a one-item task: the source options of its single item.
#include "core/options/sets/U1ItemSourceSetOptions.h"

#include "core/options/source/USourceOptions.h"

void T1ItemSourceSetOptions::SaveToFile(const std::string& FileName,
                                        const std::string& SectionName) {
    GetSourceOptions().SaveToFile(FileName, SectionName);
}

void T1ItemSourceSetOptions::LoadFromFile(const std::string& FileName,
                                          const std::string& SectionName) {
    GetSourceOptions().LoadFromFile(FileName, SectionName);
    // Settings out of range are not put to work; the session's Validate reports them.
    if (GetSourceOptions().Validate().empty())
        GetSourceOptions().LoadSample();
}

bool T1ItemSourceSetOptions::SameAs(const TDataConvertModel& Other) const {
    return IsSameClass(Other) &&
           GetSourceOptions().SameAs(
               static_cast<const T1ItemSourceSetOptions&>(Other).GetSourceOptions());
}

std::string T1ItemSourceSetOptions::GetItemDesc() const {
    return GetSourceOptions().GetSourceName();
}
