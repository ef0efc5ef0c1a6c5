#include "spreadsheet/model/NodePool.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <system_error>
#include <thread>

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

/// Touches every small page of a fresh block, so that the kernel maps and clears it now.
static void TouchBlock(char* ABase) {
    for (size_t I = 0; I < LargeBlockBytes; I += 4096)
        reinterpret_cast<volatile char*>(ABase)[I] = 0;
}

struct TsNodePool::TPrefault {
    // Blocks made ready ahead of the filling: enough to stay ahead of a fast reader, few enough
    // to add little to the memory of a store.
    static constexpr size_t Ahead = 2;

    std::mutex Lock;
    std::condition_variable Wanted;
    std::vector<char*> Ready;
    bool Stop = false;
    std::thread Thread;

    TPrefault() : Thread([this] { Run(); }) {}
    ~TPrefault() {
        {
            std::lock_guard<std::mutex> Guard(Lock);
            Stop = true;
        }
        Wanted.notify_all();
        Thread.join();
        for (char* Block : Ready)
            munmap(Block, LargeBlockBytes);
    }

    void Run() {
        std::unique_lock<std::mutex> Guard(Lock);
        for (;;) {
            Wanted.wait(Guard, [this] { return Stop || Ready.size() < Ahead; });
            if (Stop)
                return;
            Guard.unlock();
            char* Block = nullptr;
            try {
                Block = MapLargeBlock();
                TouchBlock(Block);
            } catch (const std::bad_alloc&) {
                // The filling maps its blocks itself, and fails there if memory is short.
                Guard.lock();
                return;
            }
            Guard.lock();
            Ready.push_back(Block);
        }
    }

    /// A block made ready, else a fresh one.
    char* Take() {
        char* Block = nullptr;
        {
            std::lock_guard<std::mutex> Guard(Lock);
            if (!Ready.empty()) {
                Block = Ready.front();
                Ready.erase(Ready.begin());
            }
        }
        Wanted.notify_one();
        return Block != nullptr ? Block : MapLargeBlock();
    }
};

TsNodePool::TsNodePool() = default;

TsNodePool::~TsNodePool() {
    StopPrefault();
    Release();
}

void TsNodePool::StartPrefault() {
    if (FPrefault)
        return;
    try {
        FPrefault = std::make_unique<TPrefault>();
    } catch (const std::system_error&) {
        // No thread to be had: blocks are made as they are needed.
    }
}

void TsNodePool::StopPrefault() {
    FPrefault.reset();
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
        Block.Base = FPrefault ? FPrefault->Take() : MapLargeBlock();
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
