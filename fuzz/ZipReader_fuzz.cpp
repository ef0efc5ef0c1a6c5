// Fuzz target: zip archives as files and web servers hand them over: the central directory is
// read and every entry is extracted under a small size limit; an entry that extracts unpacks to
// the same bytes when streamed in blocks the input picks.
#include "platform/zip/ZipReader.h"

#include "fuzz/FuzzSupport.h"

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
        std::string Out;
        try {
            if (!Reader.Extract(Entry.Name, Out))
                continue;
        } catch (const EZipError&) {
            continue;
        }
        // Of entries of one name, the first is the one extracted.
        if (Reader.FindEntry(Entry.Name) != &Entry)
            continue;
        const size_t Block = fuzzsupport::BlockSizeOf(Data, Size, size_t{1} << 20);
        std::string Streamed, Piece(Block, '\0');
        ZipEntryStream Stream(Reader, Entry);
        while (const size_t Got = Stream.Read(Piece.data(), Piece.size()))
            Streamed.append(Piece, 0, Got);
        if (Streamed != Out)
            fuzzsupport::Fail("the block size changed an entry's bytes");
    }
    return 0;
}
