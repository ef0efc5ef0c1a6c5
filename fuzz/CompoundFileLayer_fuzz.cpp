// Fuzz target: compound files (XLS) as users hand them over: the directory is read, every stream
// of the root is listed, opened and read to its end, and the Workbook stream is copied out.
#include "spreadsheet/cfb/CompoundFileLayer.h"

#include "platform/base/ByteStream.h"
#include "spreadsheet/cfb/VirtualFileStream.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    try {
        MemoryStream Source(Bytes);
        TVirtualLayer_OLE Layer(Source);
        if (Layer.Initialize()) {
            const auto List = Layer.ListFolder("/", "*");
            for (const auto& Item : List->Items) {
                if (Item->IsFolder)
                    continue;
                try {
                    TVirtualLayer_Stream Stream(Layer, "/" + Item->Name, VL_MODE_READ);
                    std::vector<char> Piece(4096);
                    while (Stream.Read(Piece.data(), static_cast<int64_t>(Piece.size())) > 0) {
                    }
                } catch (const EKestrova&) {
                }
            }
            Layer.FileExists("/Workbook");
        }
        if (Source.Bytes() != Bytes)
            __builtin_trap(); // reading must never write to the source
    } catch (const EKestrova&) {
    }
    try {
        MemoryStream Source(Bytes), Out;
        TOLEStorage().ReadCompoundStream(Source, Out, "Workbook");
    } catch (const EKestrova&) {
    }
    return 0;
}
