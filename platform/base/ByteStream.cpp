// Byte streams of the platform layer: an abstract stream with a position, and a stream held in
// memory.
#include "platform/base/ByteStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Builds exact transfers, a size query and stream-to-stream copying on the virtual Read, Write and
// Seek, and supplies those three over a string in memory. The memory stream's reads and writes
// share one position, which may lie past the end: a read there gets nothing, and a write fills the
// gap with zeros. The general size query seeks to the end and back, so it moves the position for a
// moment.
int64_t ByteStream::Size() {
    const int64_t Here = Position();
    const int64_t End = Seek(0, SeekOrigin::End);
    Seek(Here, SeekOrigin::Beginning);
    return End;
}

void ByteStream::ReadBuffer(void* Buffer, int64_t Count) {
    if (Count > 0 && Read(Buffer, Count) != Count)
        throw EStreamError("Stream read error");
}

void ByteStream::WriteBuffer(std::string_view Bytes) {
    const int64_t Count = static_cast<int64_t>(Bytes.size());
    if (Count > 0 && Write(Bytes.data(), Count) != Count)
        throw EStreamError("Stream write error");
}

int64_t ByteStream::CopyFrom(ByteStream& Source, int64_t Count) {
    constexpr int64_t PieceSize = 128 * 1024;
    // The end is measured once, before the first piece; a source positioned past its end gives 0,
    // not a negative count.
    if (Count < 0)
        Count = std::max<int64_t>(0, Source.Size() - Source.Position());
    std::vector<char> Piece(static_cast<size_t>(std::min(Count, PieceSize)));
    int64_t Copied = 0;
    while (Copied < Count) {
        // 300 KiB goes as 128, 128 and 44 KiB; pieces written before a failure stay written.
        const int64_t Wanted = std::min(Count - Copied, PieceSize);
        Source.ReadBuffer(Piece.data(), Wanted);
        WriteBuffer(std::string_view(Piece.data(), static_cast<size_t>(Wanted)));
        Copied += Wanted;
    }
    return Copied;
}

int64_t MemoryStream::Read(void* Buffer, int64_t Count) {
    const int64_t Available = static_cast<int64_t>(Bytes_.size()) - Position_;
    if (Count <= 0 || Available <= 0)
        return 0;
    const int64_t Taken = std::min(Count, Available);
    std::memcpy(Buffer, Bytes_.data() + Position_, static_cast<size_t>(Taken));
    Position_ += Taken;
    return Taken;
}

int64_t MemoryStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    // With 3 bytes held and the position at 5, writing 2 gives End 7, and bytes 3 and 4 become
    // zeros.
    const size_t End = static_cast<size_t>(Position_ + Count);
    if (End > Bytes_.size())
        Bytes_.resize(End, '\0');
    std::memcpy(Bytes_.data() + Position_, Buffer, static_cast<size_t>(Count));
    Position_ += Count;
    return Count;
}

int64_t MemoryStream::Seek(int64_t Offset, SeekOrigin Origin) {
    int64_t Base = 0;
    switch (Origin) {
    case SeekOrigin::Beginning:
        break;
    case SeekOrigin::Current:
        Base = Position_;
        break;
    case SeekOrigin::End:
        Base = static_cast<int64_t>(Bytes_.size());
        break;
    }
    // Checked before the position changes, so a refused move leaves it where it was.
    if (Base + Offset < 0)
        throw EStreamError("Trying to move to before beginning of stream.");
    Position_ = Base + Offset;
    return Position_;
}

void MemoryStream::SetSize(int64_t Size) {
    Bytes_.resize(static_cast<size_t>(std::max<int64_t>(0, Size)), '\0');
}

void MemoryStream::Clear() {
    Bytes_.clear();
    Position_ = 0;
}

std::string MemoryStream::TakeBytes() {
    std::string Taken = std::move(Bytes_);
    // A moved-from string has unspecified contents, so it is emptied explicitly.
    Clear();
    return Taken;
}
