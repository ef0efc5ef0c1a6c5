// The one kind of process-wide cache of what is made from a file (line counts, parsed documents,
// loaded graphs, object readers), made again when the file changes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

/// What tells one state of a file from another without reading it: the modification time to the
/// nanosecond (a rewrite within one second still counts), the size, and the file itself (device
/// and inode: a file put in place by a rename is another file).
struct TFileStamp {
    int64_t Seconds = 0;
    int64_t Nanoseconds = 0;
    int64_t Size = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;
    bool operator==(const TFileStamp&) const = default;

    /// The file's stamp; none when the file cannot be looked at.
    static std::optional<TFileStamp> Of(const std::string& FileName);
};

/// Values made from files, one per key (the file name, and whatever else the value depends on),
/// at most Limit of them, the least recently used given up first. A value is given again while its
/// file's stamp is unchanged and made again otherwise; a file that cannot be looked at is made
/// every time and not kept. Holders share a value: one that is replaced or given up lives on while
/// it is held. Keys compare exactly (file names differing in letter case are two files). Safe to
/// use from several threads; a value is made outside the lock.
template <class TValue> class TFileCache {
public:
    explicit TFileCache(size_t Limit) : FLimit(Limit) {}

    /// The value of Key for FileName: the cached one while the file is unchanged, else
    /// Make() -> std::shared_ptr<TValue> (which may give none; that is kept too). When Make raises,
    /// the error passes and nothing of the key stays in the cache.
    template <class TMake>
    std::shared_ptr<TValue> Get(const std::string& Key, const std::string& FileName, TMake&& Make) {
        const std::optional<TFileStamp> Stamp = TFileStamp::Of(FileName);
        {
            std::lock_guard Guard(FLock);
            auto Found = Find(Key);
            if (Found != FEntries.end()) {
                if (Stamp && Found->Stamp == *Stamp) {
                    FEntries.splice(FEntries.end(), FEntries, Found);
                    return Found->Value;
                }
                FEntries.erase(Found);
            }
        }
        std::shared_ptr<TValue> Value;
        try {
            Value = Make();
        } catch (...) {
            std::lock_guard Guard(FLock);
            ++FMade;
            throw;
        }
        std::lock_guard Guard(FLock);
        ++FMade;
        if (!Stamp || FLimit == 0)
            return Value;
        auto Found = Find(Key);
        if (Found != FEntries.end())
            FEntries.erase(Found);
        if (FEntries.size() >= FLimit)
            FEntries.pop_front();
        FEntries.push_back(TEntry{Key, *Stamp, Value});
        return Value;
    }

    /// How many values were made since the process started (lets tests see a cache hit).
    int64_t Made() const {
        std::lock_guard Guard(FLock);
        return FMade;
    }
    /// How many values are kept now.
    size_t Count() const {
        std::lock_guard Guard(FLock);
        return FEntries.size();
    }
    /// Gives up every kept value (holders keep theirs).
    void Clear() {
        std::lock_guard Guard(FLock);
        FEntries.clear();
    }

private:
    struct TEntry {
        std::string Key;
        TFileStamp Stamp;
        std::shared_ptr<TValue> Value;
    };
    using TEntries = std::list<TEntry>;

    typename TEntries::iterator Find(const std::string& Key) {
        return std::find_if(FEntries.begin(), FEntries.end(),
                            [&](const TEntry& Entry) { return Entry.Key == Key; });
    }

    const size_t FLimit;
    mutable std::mutex FLock;
    TEntries FEntries; // least recently used first
    int64_t FMade = 0;
};

/// How many parsed documents, loaded graphs or object readers a process keeps: each may hold a
/// whole file in memory.
constexpr size_t FileContentCacheLimit = 21;
/// How many line counts a process keeps: a count is small, and a folder source counts every file
/// of the folder on its page and again in the run.
constexpr size_t LineCountCacheLimit = 4096;
