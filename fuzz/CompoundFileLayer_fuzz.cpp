// Fuzz target: compound files (XLS) as users hand them over: the directory is read, every stream
// of the root is listed, opened and read to its end, and the Workbook stream is copied out, in
// pieces of a size drawn from the input; the copy must hold the bytes the streams read gave.
#include "spreadsheet/cfb/CompoundFileLayer.h"

#include "platform/base/ByteStream.h"
#include "spreadsheet/cfb/VirtualFileStream.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "fuzz/FuzzSupport.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool IsWorkbookName(const std::string& Name) {
    static const std::string Wanted = "workbook";
    if (Name.size() != Wanted.size())
        return false;
    for (size_t I = 0; I < Name.size(); ++I)
        if (std::tolower(static_cast<unsigned char>(Name[I])) != Wanted[I])
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    const size_t Piece = fuzzsupport::BlockSizeOf(Data, Size, TOLEStorage::DefaultPieceBytes);
    std::string Workbook;
    bool WorkbookRead = false;
    int WorkbookEntries = 0;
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
                    std::vector<char> Buffer(Piece);
                    std::string Read;
                    int64_t Got = 0;
                    while ((Got = Stream.Read(Buffer.data(), static_cast<int64_t>(Piece))) > 0)
                        Read.append(Buffer.data(), static_cast<size_t>(Got));
                    // (Names match in any ASCII case; two such entries leave nothing to compare.)
                    if (IsWorkbookName(Item->Name) && ++WorkbookEntries == 1 &&
                        static_cast<int64_t>(Read.size()) == Stream.Size()) {
                        Workbook = std::move(Read);
                        WorkbookRead = true;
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
        TOLEStorage().ReadCompoundStream(Source, Out, "Workbook", Piece);
        if (WorkbookRead && WorkbookEntries == 1 && Out.Bytes() != Workbook)
            __builtin_trap(); // the copy in pieces differs from the stream read to its end
    } catch (const EKestrova&) {
    }
    return 0;
}
