// The compound-file front end of the XLS formats: copy one named stream out of a compound file,
// or build a compound file that holds exactly one stream.
#include "spreadsheet/cfb/CompoundFileStreams.h"

#include "spreadsheet/cfb/CompoundFileLayer.h"
#include "spreadsheet/cfb/VirtualFileStream.h"

#include "platform/base/ByteStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

void TOLEStorage::WriteCompoundFile(const std::string& FileName, ByteStream& Source, bool Overwrite,
                                    const std::string& StreamName) {
    std::error_code Ignored;
    if (std::filesystem::exists(FileName, Ignored) && !Overwrite)
        throw EStreamError("File \"" + FileName + "\" already exists.");
    MemoryStream Built;
    WriteCompoundStream(Built, Source, StreamName);
    std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
    if (!Out)
        throw EStreamError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    Out.write(Built.Bytes().data(), static_cast<std::streamsize>(Built.Bytes().size()));
    Out.close();
    if (!Out)
        throw EStreamError("Cannot write file \"" + FileName + "\". " + std::strerror(errno));
}

void TOLEStorage::WriteCompoundStream(ByteStream& Destination, ByteStream& Source,
                                      const std::string& StreamName) {
    TVirtualLayer_OLE Layer(Destination);
    Layer.Format();
    {
        TVirtualLayer_Stream Stream(Layer, "/" + StreamName, OLE_MODE_CREATE);
        Source.SetPosition(0);
        Stream.CopyFrom(Source, Source.Size());
        Stream.Close();
    }
    Layer.Finish();
}

void TOLEStorage::ReadCompoundStream(ByteStream& Source, MemoryStream& Destination,
                                     const std::string& StreamName, size_t PieceBytes) {
    TVirtualLayer_OLE Layer(Source);
    Layer.Initialize();
    const std::string Path = "/" + StreamName;
    TVirtualLayer_Stream Stream(Layer, Path, OLE_MODE_READ);
    Destination.Clear();
    const int64_t Size = Stream.Size();
    // Sized once, so that the copy does not grow it piece by piece; a stream cannot be larger
    // than its file, whatever its directory entry claims.
    Destination.SetSize(std::min<int64_t>(Size, Source.Size()));
    std::vector<char> Piece(static_cast<size_t>(
        std::min<int64_t>(Size, static_cast<int64_t>(std::max<size_t>(PieceBytes, 1)))));
    int64_t Copied = 0;
    while (Copied < Size) {
        const int64_t Got =
            Stream.Read(Piece.data(), std::min<int64_t>(Size - Copied, Piece.size()));
        if (Got <= 0)
            throw EKestrova("Damaged stream: " + Path + " ends after " + std::to_string(Copied) +
                            " of its " + std::to_string(Size) + " bytes");
        Destination.Write(Piece.data(), Got);
        Copied += Got;
    }
}
