// The process-wide cache of loaded RDF files, so that the source page and the run share one parse.
#include "files/rdf/URdfFileStructCache.h"

#include "files/base/UFileCache.h"
#include "files/rdf/URdfFileStruct.h"

static TFileCache<TRdfFileStruct>& RdfStructCache() {
    static TFileCache<TRdfFileStruct> Instance(FileContentCacheLimit);
    return Instance;
}

TRdfFileStruct& TRdfFileStructCache::GetRdfFileStruct(const std::string& FileName,
                                                      size_t LongestPredicate) {
    return *RdfStructCache().Get(FileName, FileName, [&] {
        auto Struct = std::make_shared<TRdfFileStruct>();
        Struct->LoadFile(FileName, LongestPredicate);
        return Struct;
    });
}

int64_t TRdfFileStructCache::StructsMade() {
    return RdfStructCache().Made();
}

void TRdfFileStructCache::Clear() {
    RdfStructCache().Clear();
}
