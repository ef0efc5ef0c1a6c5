// A file opened through a virtual file layer, usable wherever a byte stream is expected.
#pragma once

#include "platform/base/ByteStream.h"

#include <cstdint>
#include <memory>
#include <string>

class TVirtualLayer;
struct TVirtualLayerHandle;

/// An open file of a layer as a stream. Must be freed before its layer; freeing closes the file.
class TVirtualLayer_Stream : public ByteStream {
public:
    /// Throws EStreamError "Unable to open <path>" when the layer cannot open the path.
    TVirtualLayer_Stream(TVirtualLayer& Layer, const std::string& Path, uint16_t Mode);
    ~TVirtualLayer_Stream() override;
    TVirtualLayer_Stream(const TVirtualLayer_Stream&) = delete;
    TVirtualLayer_Stream& operator=(const TVirtualLayer_Stream&) = delete;

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, SeekOrigin Origin) override;
    /// Closes the file now (the destructor then does nothing); errors of the layer pass through.
    void Close();

    const std::string& Path() const { return Path_; }

private:
    TVirtualLayer& Layer_;
    std::unique_ptr<TVirtualLayerHandle> Handle_;
    std::string Path_;
};
