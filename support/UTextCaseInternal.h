// Letter-case helpers shared by the option modules of core (not for other folders).
#pragma once

#include "support/UStrUtils.h"
#include "support/UTextList.h"

#include <string>
#include <string_view>

/// Whether Text ends with Suffix, ignoring ASCII letter case.
inline bool EndsWithIgnoringCase(std::string_view Text, std::string_view Suffix) {
    return Text.size() >= Suffix.size() &&
           SameTextIgnoringCase(Text.substr(Text.size() - Suffix.size()), Suffix);
}
