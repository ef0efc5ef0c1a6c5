// The C library's setting that offers large heap blocks to the kernel as huge pages, which
// KestrovaCmd adds for the program proper (a hint: what the program does is the same without it).
#pragma once

#include <cstddef>
#include <cstring>

inline constexpr char TunablesName[] = "GLIBC_TUNABLES";
inline constexpr char HugePagesTunable[] = "glibc.malloc.hugetlb=1";

/// The tunables Given (may be null) with the huge-page one added at the end into Out; false when
/// Given already names the setting (the user's choice stands) or Out is too small.
inline bool ComposeHugePagesTunable(const char* Given, char* Out, size_t Room) {
    if (Given && std::strstr(Given, "glibc.malloc.hugetlb"))
        return false;
    const size_t GivenLength = Given ? std::strlen(Given) : 0;
    const size_t Length = GivenLength + (GivenLength ? 1 : 0) + sizeof(HugePagesTunable);
    if (Length > Room)
        return false;
    Out[0] = '\0';
    if (GivenLength) {
        std::memcpy(Out, Given, GivenLength);
        Out[GivenLength] = ':';
        Out[GivenLength + 1] = '\0';
    }
    std::strcat(Out, HugePagesTunable);
    return true;
}
