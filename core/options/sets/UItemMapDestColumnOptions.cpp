// The destination side of a many-to-many item map.
#include "core/options/sets/UItemMapDestColumnOptions.h"
