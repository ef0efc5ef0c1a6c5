// Base of the containers of a many-file destination: where each item's file goes.
#include "core/options/sets/UDestSetContainOptions.h"

std::string TDestSetContainOptions::GetSafeItemName(const std::string& Name) const {
    std::string Safe = Name;
    for (auto& C : Safe)
        if (C == '\\' || C == '/' || C == ':')
            C = '_';
    return Safe;
}
