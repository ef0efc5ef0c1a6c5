// What the conversion item asks of the source options and the destination options of an item.
#include "core/model/UConvertItemSides.h"

const TSampleRows& TItemSourceSide::GetSampleRows() const {
    static const TSampleRows NoRows;
    return NoRows;
}
