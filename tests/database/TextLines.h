// Text lists as plain vectors, so that failed comparisons print their lines.
#pragma once

#include "support/UTextList.h"

#include <string>
#include <vector>

inline std::vector<std::string> Lines(const TTextList& List) {
    return List.Strings();
}
