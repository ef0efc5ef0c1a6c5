// Reading a mapped file is guarded by a bus-error handler that knows every mapping of this kind:
// a fault inside one of them replaces the rest of the mapping with zero pages and marks it, any
// other fault goes on to the handler that was there before.
#include "platform/base/MappedFile.h"

#include "platform/base/Error.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>

namespace {

struct TGuardSlot {
    std::atomic<uintptr_t> Begin{0};
    std::atomic<uintptr_t> End{0};
    std::atomic<bool> Shrunk{false};
};

constexpr int SlotCount = 64;
TGuardSlot GSlots[SlotCount];
std::mutex GSlotLock;
struct sigaction GPrevious {};
uintptr_t GPageSize = 4096;

void OnBusError(int Signal, siginfo_t* Info, void* Context) {
    const uintptr_t Address = reinterpret_cast<uintptr_t>(Info->si_addr);
    for (TGuardSlot& Slot : GSlots) {
        const uintptr_t Begin = Slot.Begin.load(std::memory_order_acquire);
        const uintptr_t End = Slot.End.load(std::memory_order_acquire);
        if (Begin == 0 || Address < Begin || Address >= End)
            continue;
        const uintptr_t Page = Address & ~(GPageSize - 1);
        if (mmap(reinterpret_cast<void*>(Page), End - Page, PROT_READ,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            Slot.Shrunk.store(true, std::memory_order_release);
            return; // the read is done again and finds zeros
        }
        break;
    }
    // Not a mapping of ours: as if this handler were not there.
    if (GPrevious.sa_flags & SA_SIGINFO) {
        GPrevious.sa_sigaction(Signal, Info, Context);
        return;
    }
    if (GPrevious.sa_handler != SIG_DFL && GPrevious.sa_handler != SIG_IGN) {
        GPrevious.sa_handler(Signal);
        return;
    }
    // The fault happens again on return and ends the process as it would have.
    signal(Signal, SIG_DFL);
}

void InstallHandler() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        GPageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        struct sigaction Action {};
        Action.sa_sigaction = OnBusError;
        sigemptyset(&Action.sa_mask);
        Action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigaction(SIGBUS, &Action, &GPrevious);
    });
}

std::string SystemReason() {
    return std::strerror(errno);
}

} // namespace

TMappedFile::TMappedFile(const std::string& FileName) {
    const int Fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw EKestrova("File \"" + FileName + "\" cannot be opened: " + SystemReason());
    struct stat Info {};
    if (fstat(Fd, &Info) != 0) {
        const std::string Reason = SystemReason();
        close(Fd);
        throw EKestrova("File \"" + FileName + "\" cannot be read: " + Reason);
    }
    FSize = static_cast<size_t>(Info.st_size);
    if (FSize == 0) {
        close(Fd);
        return;
    }
    InstallHandler();
    {
        std::lock_guard<std::mutex> Guard(GSlotLock);
        for (int Index = 0; Index < SlotCount; ++Index)
            if (GSlots[Index].Begin.load() == 0) {
                FSlot = Index;
                break;
            }
        if (FSlot >= 0) {
            void* Map = mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, Fd, 0);
            if (Map == MAP_FAILED) {
                const std::string Reason = SystemReason();
                close(Fd);
                throw EKestrova("File \"" + FileName + "\" cannot be mapped: " + Reason);
            }
            FData = static_cast<const char*>(Map);
            const uintptr_t Begin = reinterpret_cast<uintptr_t>(Map);
            GSlots[FSlot].Shrunk.store(false);
            GSlots[FSlot].End.store(Begin + (FSize + GPageSize - 1) / GPageSize * GPageSize,
                                    std::memory_order_release);
            GSlots[FSlot].Begin.store(Begin, std::memory_order_release);
        }
    }
    close(Fd);
    if (FSlot < 0) {
        // Every guard slot is taken: a copy in memory cannot be cut short by another program.
        std::ifstream In(FileName, std::ios::binary);
        FCopy.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
        if (!In.good() && !In.eof())
            throw EKestrova("File \"" + FileName + "\" cannot be read: " + SystemReason());
        FData = FCopy.data();
        FSize = FCopy.size();
    }
}

TMappedFile::~TMappedFile() {
    if (FSlot < 0)
        return;
    std::lock_guard<std::mutex> Guard(GSlotLock);
    GSlots[FSlot].Begin.store(0, std::memory_order_release);
    GSlots[FSlot].End.store(0, std::memory_order_release);
    munmap(const_cast<char*>(FData), FSize);
}

bool TMappedFile::Shrunk() const {
    return FSlot >= 0 && GSlots[FSlot].Shrunk.load(std::memory_order_acquire);
}

void TMappedFile::Release(size_t From, size_t To) const {
    if (FSlot < 0 || To <= From || To > FSize)
        return;
    madvise(const_cast<char*>(FData) + From, To - From, MADV_DONTNEED); // only a hint
}
