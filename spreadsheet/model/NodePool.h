// Memory for the nodes of one sheet store: pieces of one size carved from large blocks, so that
// millions of cells cost a few hundred block allocations instead of one heap allocation each, and
// everything goes at once with the store.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define KESTROVA_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVA_POOL_ASAN 1
#endif
#endif
#ifdef KESTROVA_POOL_ASAN
#include <sanitizer/asan_interface.h>
// Free pieces and the untouched rest of a block stay poisoned, so that a record used after its
// deletion is still caught under the address sanitizer.
#define KESTROVA_POOL_POISON(Addr, Size) ASAN_POISON_MEMORY_REGION(Addr, Size)
#define KESTROVA_POOL_UNPOISON(Addr, Size) ASAN_UNPOISON_MEMORY_REGION(Addr, Size)
#else
#define KESTROVA_POOL_POISON(Addr, Size) ((void)(Addr), (void)(Size))
#define KESTROVA_POOL_UNPOISON(Addr, Size) ((void)(Addr), (void)(Size))
#endif

/// Hands out pieces of one size (fixed by the first request that is small enough) from blocks that
/// grow with the store; a piece given back is handed out again before a block is touched further,
/// so a store whose records come and go keeps to the memory of its largest size. Requests of
/// another size go to the heap. Blocks are freed by Release and with the pool. Not shared between
/// threads.
class TsNodePool {
public:
    TsNodePool();
    ~TsNodePool();
    TsNodePool(const TsNodePool&) = delete;
    TsNodePool& operator=(const TsNodePool&) = delete;

    void* Allocate(size_t ASize) {
        if (ASize == FPieceSize && FFree != nullptr) {
            TFreePiece* Piece = FFree;
            KESTROVA_POOL_UNPOISON(Piece, ASize);
            FFree = Piece->Next;
            return Piece;
        }
        if (ASize == FPieceSize && FEnd - FNext >= static_cast<ptrdiff_t>(ASize)) {
            void* Piece = FNext;
            FNext += ASize;
            KESTROVA_POOL_UNPOISON(Piece, ASize);
            return Piece;
        }
        return AllocateSlow(ASize);
    }
    void Deallocate(void* APiece, size_t ASize) {
        if (ASize != FPieceSize) [[unlikely]] {
            ::operator delete(APiece);
            return;
        }
        auto* Piece = static_cast<TFreePiece*>(APiece);
        Piece->Next = FFree;
        FFree = Piece;
        KESTROVA_POOL_POISON(Piece, ASize);
    }
    /// Frees every block; only when no piece is in use any more.
    void Release();
    /// For a store filled with many records in one go: a thread of its own makes the next few
    /// large blocks ready meanwhile, so that the kernel clears their fresh memory beside the
    /// filling instead of inside it. Until StopPrefault, which gives back the blocks made ready
    /// and not taken. Nothing when already started.
    void StartPrefault();
    void StopPrefault();
    /// Bytes held in blocks.
    size_t ReservedBytes() const { return FReserved; }

private:
    struct TFreePiece {
        TFreePiece* Next;
    };
    struct TBlock {
        char* Base;
        size_t Bytes;
        bool Mapped; // from the kernel directly, else from the heap
    };

    struct TPrefault;

    void* AllocateSlow(size_t ASize);
    void AddBlock();

    size_t FPieceSize = 0;
    TFreePiece* FFree = nullptr;
    char* FNext = nullptr;
    char* FEnd = nullptr;
    size_t FNextBlockPieces = 8;
    size_t FReserved = 0;
    std::vector<TBlock> FBlocks;
    std::unique_ptr<TPrefault> FPrefault;
};

/// Allocator of a node container that takes its nodes from a TsNodePool owned elsewhere (the
/// pool must outlive the container). Containers sharing a pool compare equal, so nodes move
/// between them only when they share it.
template <typename T> class TsNodePoolAllocator {
public:
    using value_type = T;

    explicit TsNodePoolAllocator(TsNodePool* APool) noexcept : FPool(APool) {}
    template <typename U>
    TsNodePoolAllocator(const TsNodePoolAllocator<U>& AOther) noexcept : FPool(AOther.Pool()) {}

    static_assert(alignof(T) <= alignof(std::max_align_t), "pieces are aligned like heap memory");

    T* allocate(size_t ACount) {
        if (ACount != 1) [[unlikely]]
            return std::allocator<T>().allocate(ACount);
        return static_cast<T*>(FPool->Allocate(sizeof(T)));
    }
    void deallocate(T* APiece, size_t ACount) noexcept {
        if (ACount != 1) [[unlikely]] {
            std::allocator<T>().deallocate(APiece, ACount);
            return;
        }
        FPool->Deallocate(APiece, sizeof(T));
    }
    TsNodePool* Pool() const noexcept { return FPool; }

    template <typename U> bool operator==(const TsNodePoolAllocator<U>& AOther) const noexcept {
        return FPool == AOther.Pool();
    }

private:
    TsNodePool* FPool;
};
