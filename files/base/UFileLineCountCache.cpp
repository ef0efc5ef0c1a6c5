// Process-wide cache of file line counts, recounted when a file changes.
#include "files/base/UFileLineCountCache.h"

#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace {

/// What identifies one state of a file: its modification time and size.
struct TFileStamp {
    int64_t Seconds = 0;
    int64_t Nanoseconds = 0;
    int64_t Size = 0;
    bool operator==(const TFileStamp&) const = default;
};

struct TCacheEntry {
    TFileStamp Stamp;
    TCountLineResult Result;
};

struct TCache {
    std::mutex Lock;
    std::unordered_map<std::string, TCacheEntry> Entries;
    int64_t CountsMade = 0;
};

} // namespace

static TCache& Cache() {
    static TCache Instance;
    return Instance;
}

TCountLineResult TFileLineCountCache::GetCachedLineCount(const std::string& FileName) {
    TFileStamp Stamp;
    struct stat Info {};
    bool HasStamp = ::stat(FileName.c_str(), &Info) == 0;
    if (HasStamp) {
        Stamp.Seconds = static_cast<int64_t>(Info.st_mtim.tv_sec);
        Stamp.Nanoseconds = static_cast<int64_t>(Info.st_mtim.tv_nsec);
        Stamp.Size = static_cast<int64_t>(Info.st_size);
    }
    TCache& State = Cache();
    {
        std::lock_guard Guard(State.Lock);
        auto Found = State.Entries.find(FileName);
        if (HasStamp && Found != State.Entries.end() && Found->second.Stamp == Stamp)
            return Found->second.Result;
    }
    // Counting runs outside the lock; a missing file raises its open error here.
    TCountLineResult Result = CountFileLines(FileName);
    std::lock_guard Guard(State.Lock);
    ++State.CountsMade;
    State.Entries[FileName] = TCacheEntry{Stamp, Result};
    return Result;
}

int64_t TFileLineCountCache::CountsMade() {
    std::lock_guard Guard(Cache().Lock);
    return Cache().CountsMade;
}

void TFileLineCountCache::Clear() {
    std::lock_guard Guard(Cache().Lock);
    Cache().Entries.clear();
}
