// Base of the destination options of one conversion item (what the session and the sets rely on).
#pragma once

#include "core/UConvertItemSides.h"
#include "core/UDataConvertModel.h"

#include <string>

/// The destination of one item. Each destination kind derives from it.
class TDestOptions : public TDataConvertModel, public TItemDestSide {
public:
    /// The text that describes the destination; empty while none is chosen.
    virtual std::string GetItemDesc() const = 0;
    /// The short name of the destination item that the run's item list shows.
    virtual std::string GetItemName() const = 0;
};
