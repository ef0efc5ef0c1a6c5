// Base of the item choice of a many-item source.
#include "core/options/sets/USourceSetChoiceOptions.h"

#include "platform/base/Error.h"

void RaiseItemIndexError(int64_t Index) {
    throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
}
