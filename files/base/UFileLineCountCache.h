// Process-wide cache of file line counts, recounted when a file changes.
#pragma once

#include "files/base/UTxtFileLineCounter.h"

#include <string>

/// Line counts per file name, kept in a TFileCache: a count is reused while the file is unchanged,
/// and counted again otherwise.
class TFileLineCountCache {
public:
    TFileLineCountCache() = delete;

    /// The file's line count, from the cache when the file is unchanged. Throws EInOutError when
    /// the file cannot be opened or read.
    static TCountLineResult GetCachedLineCount(const std::string& FileName);
    /// How many counts the cache has made since the process started (lets tests see a cache hit).
    static int64_t CountsMade();
    /// Forgets every cached count.
    static void Clear();
};
