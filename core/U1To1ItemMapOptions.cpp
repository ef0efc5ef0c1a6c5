// The item map of a one-to-one task.
#include "core/U1To1ItemMapOptions.h"
