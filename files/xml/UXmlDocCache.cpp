// The process-wide cache of parsed XML documents, one per file, made again when the file changes.
#include "files/xml/UXmlDocCache.h"

#include "platform/xml/XmlDocument.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <sys/stat.h>

#include <vector>

namespace {

/// The modification time to the nanosecond and the size: a rewrite within one second still counts.
struct TFileStamp {
    int64_t Seconds = 0;
    int64_t Nanoseconds = 0;
    int64_t Size = -1;
    bool operator==(const TFileStamp&) const = default;
};

struct TCacheEntry {
    /// File names compare exactly: two names that differ in letter case are two files here.
    std::string FileName;
    TFileStamp Stamp;
    std::shared_ptr<const XmlDocument> Document;
};

struct TCacheState {
    std::vector<TCacheEntry> Entries; // oldest first
    int64_t Made = 0;
};

TCacheState& State() {
    static TCacheState Cache;
    return Cache;
}

constexpr size_t CacheLimit = 21;

bool ReadStamp(const std::string& FileName, TFileStamp& Stamp) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0)
        return false;
    Stamp.Seconds = static_cast<int64_t>(Info.st_mtim.tv_sec);
    Stamp.Nanoseconds = static_cast<int64_t>(Info.st_mtim.tv_nsec);
    Stamp.Size = static_cast<int64_t>(Info.st_size);
    return true;
}

} // namespace

std::shared_ptr<const XmlDocument> TXmlDocCache::GetDocument(const std::string& FileName,
                                                             std::string* Error) {
    TCacheState& Cache = State();
    auto Found = Cache.Entries.begin();
    while (Found != Cache.Entries.end() && Found->FileName != FileName)
        ++Found;
    TFileStamp Stamp;
    const bool HasStamp = ReadStamp(FileName, Stamp);
    if (HasStamp && Found != Cache.Entries.end() && Found->Stamp == Stamp)
        return Found->Document;
    if (Found != Cache.Entries.end())
        Cache.Entries.erase(Found);

    auto Document = std::make_shared<XmlDocument>();
    std::string Fault;
    ++Cache.Made;
    if (!Document->LoadFile(FileName, Fault)) {
        TLog::GetLogger().Debug("XmlDocCache.GetDocument: " + FileName + ": " + Fault);
        if (Error)
            *Error = Fault;
        return nullptr;
    }
    if (Cache.Entries.size() >= CacheLimit)
        Cache.Entries.erase(Cache.Entries.begin());
    Cache.Entries.push_back(TCacheEntry{FileName, Stamp, Document});
    return Document;
}

int64_t TXmlDocCache::DocumentsMade() {
    return State().Made;
}

size_t TXmlDocCache::Count() {
    return State().Entries.size();
}

void TXmlDocCache::Clear() {
    State().Entries.clear();
}
