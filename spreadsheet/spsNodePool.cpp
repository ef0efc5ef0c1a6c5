#include "spreadsheet/spsNodePool.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>

// Blocks grow from a few pieces up to this size and stay there. A block of this size is mapped on
// a boundary of its size and offered to the kernel for a huge page: each first touch of a fresh
// small page costs a fault (tens of microseconds on a virtual machine), and a large sheet touches
// tens of thousands of them while its cells are added.
static constexpr size_t LargeBlockBytes = size_t(2) << 20;

static char* MapLargeBlock() {
    // Map twice the size and keep the aligned middle.
    void* Area = mmap(nullptr, 2 * LargeBlockBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Area == MAP_FAILED)
        throw std::bad_alloc();
    const auto Start = reinterpret_cast<uintptr_t>(Area);
    const uintptr_t Aligned = (Start + LargeBlockBytes - 1) & ~(uintptr_t(LargeBlockBytes) - 1);
    if (Aligned > Start)
        munmap(Area, Aligned - Start);
    const uintptr_t Tail = Aligned + LargeBlockBytes;
    const uintptr_t AreaEnd = Start + 2 * LargeBlockBytes;
    if (AreaEnd > Tail)
        munmap(reinterpret_cast<void*>(Tail), AreaEnd - Tail);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(Aligned), LargeBlockBytes, MADV_HUGEPAGE); // only a hint
#endif
    return reinterpret_cast<char*>(Aligned);
}

void* TsNodePool::AllocateSlow(size_t ASize) {
    if (FPieceSize == 0 && ASize <= LargeBlockBytes / 64)
        FPieceSize = ASize;
    if (ASize != FPieceSize)
        return ::operator new(ASize);
    AddBlock();
    void* Piece = FNext;
    FNext += ASize;
    KESTROVA_POOL_UNPOISON(Piece, ASize);
    return Piece;
}

void TsNodePool::AddBlock() {
    FBlocks.reserve(FBlocks.size() + 1); // before the block, so that a failure here leaks nothing
    TBlock Block{};
    if (FNextBlockPieces * FPieceSize < LargeBlockBytes) {
        Block.Bytes = FNextBlockPieces * FPieceSize;
        Block.Base = static_cast<char*>(::operator new(Block.Bytes));
        FNextBlockPieces *= 2;
    } else {
        Block.Bytes = LargeBlockBytes;
        Block.Base = MapLargeBlock();
        Block.Mapped = true;
    }
    FBlocks.push_back(Block);
    FReserved += Block.Bytes;
    FNext = Block.Base;
    FEnd = Block.Base + Block.Bytes;
    KESTROVA_POOL_POISON(Block.Base, Block.Bytes);
}

void TsNodePool::Release() {
    for (const TBlock& Block : FBlocks) {
        KESTROVA_POOL_UNPOISON(Block.Base, Block.Bytes);
        if (Block.Mapped)
            munmap(Block.Base, Block.Bytes);
        else
            ::operator delete(Block.Base);
    }
    FBlocks.clear();
    FBlocks.shrink_to_fit();
    FFree = nullptr;
    FNext = FEnd = nullptr;
    FNextBlockPieces = 8;
    FReserved = 0;
}
