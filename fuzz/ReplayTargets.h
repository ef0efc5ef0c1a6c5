// The fuzz targets the replay program runs: each target's entry point under a name of its own,
// listed by fuzz/CMakeLists.txt.
#pragma once

#include <cstddef>
#include <cstdint>

struct TReplayTarget {
    const char* Name;
    int (*Run)(const uint8_t* Data, size_t Size);
};

extern const TReplayTarget ReplayTargets[];
extern const size_t ReplayTargetCount;
