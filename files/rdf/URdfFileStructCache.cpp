// The process-wide cache of loaded RDF files, so that the source page and the run share one parse.
#include "files/rdf/URdfFileStructCache.h"
#include "files/base/UFileIoInternal.h"

#include "files/rdf/URdfFileStruct.h"
#include "platform/text/TextBasics.h"

#include <sys/stat.h>

#include <memory>
#include <vector>

namespace {

struct TCacheEntry {
    std::string Name;
    std::string Stamp;
    std::unique_ptr<TRdfFileStruct> Struct;
};

std::vector<TCacheEntry>& Entries() {
    static std::vector<TCacheEntry> List;
    return List;
}

int64_t& MadeCount() {
    static int64_t Count = 0;
    return Count;
}

using files_internal::FileStamp;

constexpr size_t CacheLimit = 21;

} // namespace

TRdfFileStruct& TRdfFileStructCache::GetRdfFileStruct(const std::string& FileName) {
    const std::string Stamp = FileStamp(FileName);
    auto& List = Entries();
    size_t Found = List.size();
    for (size_t Index = 0; Index < List.size(); ++Index)
        if (SameAsciiText(List[Index].Name, FileName)) {
            Found = Index;
            break;
        }
    if (Found < List.size() && List[Found].Stamp == Stamp)
        return *List[Found].Struct;
    if (Found < List.size()) {
        // A stale entry goes first, so a failing load leaves nothing of the file behind.
        List.erase(List.begin() + static_cast<std::ptrdiff_t>(Found));
    } else if (List.size() >= CacheLimit) {
        List.erase(List.begin());
    }
    auto Struct = std::make_unique<TRdfFileStruct>();
    Struct->LoadFile(FileName);
    ++MadeCount();
    List.push_back(TCacheEntry{FileName, Stamp, std::move(Struct)});
    return *List.back().Struct;
}

int64_t TRdfFileStructCache::StructsMade() {
    return MadeCount();
}

void TRdfFileStructCache::Clear() {
    Entries().clear();
}
