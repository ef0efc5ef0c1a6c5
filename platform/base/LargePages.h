// Large fresh buffers offered to the kernel as huge pages.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

/// Offers the whole 2 MB pages inside a large buffer to the kernel as huge pages: each first touch
/// of a small page costs a fault and a page-table walk, and a value of a gigabyte touches a
/// quarter of a million of them. Only a hint: the buffer is the same either way.
inline void AdviseLargePages(void* Start, size_t Bytes) {
#ifdef MADV_HUGEPAGE
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const auto From = reinterpret_cast<uintptr_t>(Start);
    const uintptr_t First = (From + Huge - 1) & ~(Huge - 1);
    const uintptr_t Last = (From + Bytes) & ~(Huge - 1);
    if (Bytes >= 2 * Huge && Last > First)
        ::madvise(reinterpret_cast<void*>(First), Last - First, MADV_HUGEPAGE);
#else
    (void)Start, (void)Bytes;
#endif
}
