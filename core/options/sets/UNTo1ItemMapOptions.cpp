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
    TDestOptions& Dest = FDestSetOptions->GetDestOptions();
    // A run starts at item 0. An item that failed before the destination was opened (an empty
    // file, a missing table) leaves the preparing and opening to the next one.
    if (Index == 0)
        Dest.SetNTo1Opened(false);
    // A session that names no field reads each file by the destination's own column names: by
    // place, the columns of files of other shapes would land under other names.
    const TTextList& Named = Dest.GetFieldNames();
    FSourceSetOptions->SetDestFieldNames(Named.Count() > 0 ? Named.Strings()
                                                           : Dest.GetColumnNames().Strings());
    FSourceSetOptions->SelectItem(Index);
    Dest.SetNTo1Item(/*NTo1=*/true, /*IsFirstItem=*/!Dest.IsNTo1Opened(),
                     /*IsLastItem=*/Index == GetItemCount() - 1);
}
