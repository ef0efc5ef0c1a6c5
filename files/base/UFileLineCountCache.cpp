// Process-wide cache of file line counts, recounted when a file changes.
#include "files/base/UFileLineCountCache.h"

#include "files/base/UFileCache.h"

static TFileCache<const TCountLineResult>& LineCountCache() {
    static TFileCache<const TCountLineResult> Instance(LineCountCacheLimit);
    return Instance;
}

TCountLineResult TFileLineCountCache::GetCachedLineCount(const std::string& FileName) {
    // A missing file raises its open error from the count.
    return *LineCountCache().Get(FileName, FileName, [&] {
        return std::make_shared<const TCountLineResult>(CountFileLines(FileName));
    });
}

int64_t TFileLineCountCache::CountsMade() {
    return LineCountCache().Made();
}

void TFileLineCountCache::Clear() {
    LineCountCache().Clear();
}
