// Fuzz target: zip archives as files and web servers hand them over: the central directory is
// read and every entry is extracted under a small size limit.
#include "platform/zip/ZipReader.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
    ZipReaderOptions Options;
    Options.MaxEntrySize = 1 << 20;
    ZipReader Reader("fuzz.zip", Options);
    try {
        Reader.Open(Bytes);
    } catch (const EZipError&) {
        return 0;
    }
    for (const ZipEntryInfo& Entry : Reader.Entries()) {
        try {
            std::string Out;
            Reader.Extract(Entry.Name, Out);
        } catch (const EZipError&) {
        }
    }
    return 0;
}
