// A file opened through a virtual file layer, usable wherever a byte stream is expected.
#include "spreadsheet/cfb/VirtualFileStream.h"

#include "spreadsheet/cfb/VirtualFileLayer.h"

// An object that gets through this constructor holds an open handle: OpenFile returning null ends
// in the throw, and then the destructor never runs.
TVirtualLayer_Stream::TVirtualLayer_Stream(TVirtualLayer& Layer, const std::string& Path,
                                           uint16_t Mode)
    : Layer_(Layer), Path_(Path) {
    Handle_ = Layer_.OpenFile(Path, Mode);
    if (!Handle_)
        throw EStreamError("Unable to open " + Path);
}

TVirtualLayer_Stream::~TVirtualLayer_Stream() {
    try {
        Close();
    } catch (const EKestrova&) {
        // Nothing can report it from here; writers call Close first.
    }
}

void TVirtualLayer_Stream::Close() {
    // Passing the handle by value empties Handle_ before CloseFile starts, so even when the layer
    // throws, a second Close or the destructor finds nothing left to close.
    if (Handle_)
        Layer_.CloseFile(std::move(Handle_));
}

// Once closed, reading, writing and seeking all return 0 instead of throwing, so a 0 does not tell
// a closed stream from one at its end.
int64_t TVirtualLayer_Stream::Read(void* Buffer, int64_t Count) {
    return Handle_ ? Layer_.FileRead(*Handle_, Buffer, Count) : 0;
}

int64_t TVirtualLayer_Stream::Write(const void* Buffer, int64_t Count) {
    return Handle_ ? Layer_.FileWrite(*Handle_, Buffer, Count) : 0;
}

int64_t TVirtualLayer_Stream::Seek(int64_t Offset, SeekOrigin Origin) {
    if (!Handle_)
        return 0;
    int LayerOrigin = 0;
    switch (Origin) {
    case SeekOrigin::Beginning:
        LayerOrigin = 0;
        break;
    case SeekOrigin::Current:
        LayerOrigin = 1;
        break;
    case SeekOrigin::End:
        LayerOrigin = 2;
        break;
    }
    return Layer_.FileSeek(*Handle_, Offset, LayerOrigin);
}
