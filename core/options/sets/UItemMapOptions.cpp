// Base of the item map: how the items of the source set meet the destination set.
#include "core/options/sets/UItemMapOptions.h"

#include "core/options/sets/USourceSetOptions.h"

int32_t TItemMapOptions::GetItemCount() const {
    return FSourceSetOptions ? FSourceSetOptions->GetItemCount() : 0;
}

std::string TItemMapOptions::GetRunItemName(int32_t Index) const {
    return FSourceSetOptions ? FSourceSetOptions->GetItemSourceName(Index) : std::string();
}
