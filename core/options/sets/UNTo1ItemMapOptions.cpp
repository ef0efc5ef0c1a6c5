// The item map of a many-to-one task: every source item goes into the one destination.
#include "core/options/sets/UNTo1ItemMapOptions.h"

#include "core/options/dest/UDestOptions.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "platform/base/Error.h"

void TNTo1ItemMapOptions::SelectItem(int32_t Index) {
    if (!FSourceSetOptions || !FDestSetOptions)
        throw EKestrova("TNTo1ItemMapOptions.SelectItem: the source and destination sets are not "
                        "given.");
    FSourceSetOptions->SelectItem(Index);
    FDestSetOptions->GetDestOptions().SetNTo1Item(/*NTo1=*/true, /*IsFirstItem=*/Index == 0,
                                                  /*IsLastItem=*/Index == GetItemCount() - 1);
}
