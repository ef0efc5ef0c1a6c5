// The item map of a one-to-one task.
#include "core/options/sets/U1To1ItemMapOptions.h"
