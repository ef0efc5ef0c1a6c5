// Byte streams of the platform layer: an abstract stream with a position, and a stream held in
// memory. The spreadsheet containers (compound files, zip packages) read and write through them.
#pragma once

#include "platform/base/Error.h"

#include <cstdint>
#include <string>
#include <string_view>

/// A stream could not be opened, read, written or positioned as asked.
class EStreamError : public EKestrova {
public:
    using EKestrova::EKestrova;
};

/// Where Seek counts from.
enum class SeekOrigin {
    Beginning,
    Current,
    End,
};

/// A stream of bytes with a position and a size.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    /// Reads up to Count bytes at the position and moves past them; fewer only at the end (0
    /// there, and for Count <= 0).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    /// Writes Count bytes at the position (a gap before it reads as zeros); returns the bytes
    /// written.
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    /// Moves the position; returns the new position.
    virtual int64_t Seek(int64_t Offset, SeekOrigin Origin) = 0;
    virtual int64_t Size();

    int64_t Position() { return Seek(0, SeekOrigin::Current); }
    void SetPosition(int64_t Position) { Seek(Position, SeekOrigin::Beginning); }
    /// Reads exactly Count bytes or throws EStreamError "Stream read error".
    void ReadBuffer(void* Buffer, int64_t Count);
    /// Writes all of Bytes or throws EStreamError "Stream write error".
    void WriteBuffer(std::string_view Bytes);
    /// Copies Count bytes (all from the position to the end when Count is negative) from Source
    /// at its position, in pieces of at most 128 KiB; returns the bytes copied. Throws
    /// EStreamError when Source ends early or this stream takes fewer bytes.
    int64_t CopyFrom(ByteStream& Source, int64_t Count);
};

/// A stream in memory: its bytes are a std::string that grows with writes.
class MemoryStream : public ByteStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::string Bytes) : Bytes_(std::move(Bytes)) {}

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    /// Throws EStreamError when the result would be negative.
    int64_t Seek(int64_t Offset, SeekOrigin Origin) override;
    int64_t Size() override { return static_cast<int64_t>(Bytes_.size()); }
    /// Cuts or zero-extends the bytes; the position is kept.
    void SetSize(int64_t Size);
    /// Empties the stream and sets the position to 0.
    void Clear();

    const std::string& Bytes() const { return Bytes_; }
    /// Hands the bytes out and leaves the stream empty at position 0.
    std::string TakeBytes();

private:
    std::string Bytes_;
    int64_t Position_ = 0;
};
