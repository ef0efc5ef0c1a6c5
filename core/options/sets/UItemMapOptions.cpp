// Base of the item map: how the items of the source set meet the destination set.
#include "core/options/sets/UItemMapOptions.h"

#include "core/options/sets/USourceSetOptions.h"

int32_t TItemMapOptions::GetItemCount() const {
    return FSourceSetOptions ? FSourceSetOptions->GetItemCount() : 0;
}
