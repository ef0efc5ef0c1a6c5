// The process-wide cache of loaded RDF files, so that the source page and the run share one parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TRdfFileStruct;

/// The loaded files of the process in a TFileCache of FileContentCacheLimit entries, each loaded
/// again when the file changes.
class TRdfFileStructCache {
public:
    TRdfFileStructCache() = delete;
    /// The loaded struct of the file (owned by the cache). A file that fails to load raises its
    /// error and is not cached (an older entry of it is dropped).
    /// LongestPredicate (0: none), for a file read as records by subject, refuses a predicate
    /// longer than that as a struct is loaded.
    static TRdfFileStruct& GetRdfFileStruct(const std::string& FileName,
                                            size_t LongestPredicate = 0);
    /// Structs loaded since the process started (lets tests see a cache hit).
    static int64_t StructsMade();
    static void Clear();
};
