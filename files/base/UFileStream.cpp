// Byte streams of the file destinations: an abstract stream and a buffered, locked file stream.
#include "files/base/UFileStream.h"

#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Writes, reads and positions bytes in a file through one write buffer. FilePosition_ is where the
// buffered bytes will land, so the caller's position is FilePosition_ plus the buffer's size;
// reading, resizing and moving elsewhere flush first to keep that true. A straight stream writes
// in sequence without offsets and refuses to be repositioned or resized. A stream must be opened
// or attached before use, and closing it explicitly is how a caller learns that the last flush
// failed.
void TStream::WriteBuffer(std::string_view Bytes) {
    if (Write(Bytes.data(), static_cast<int64_t>(Bytes.size())) !=
        static_cast<int64_t>(Bytes.size()))
        throw EInOutError("Stream write error: fewer than " + std::to_string(Bytes.size()) +
                          " bytes written");
}

TFileStream::~TFileStream() {
    if (Fd_ < 0)
        return;
    try {
        Close();
    } catch (const EKestrova&) {
        // Nothing can report it from here (a failed write, a stop while a reader did not read);
        // callers that need the outcome call Close first.
    }
}

void TFileStream::Open(const std::string& FileName, TFileMode Mode) {
    if (Fd_ >= 0)
        Close();
    FileName_ = FileName;
    int Flags = O_CLOEXEC;
    switch (Mode) {
    case TFileMode::fmCreate:
        // Not O_TRUNC: another writer's file must not be emptied before its lock is seen.
        Flags |= O_RDWR | O_CREAT;
        break;
    case TFileMode::fmOpenRead:
        Flags |= O_RDONLY;
        break;
    case TFileMode::fmOpenReadWrite:
        Flags |= O_RDWR;
        break;
    }
    int Fd = ::open(FileName.c_str(), Flags, 0666);
    if (Fd < 0)
        ThrowError("Cannot open file", errno);
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || S_ISDIR(Info.st_mode)) {
        int Code = S_ISDIR(Info.st_mode) ? EISDIR : errno;
        ::close(Fd);
        ThrowError("Cannot open file", Code);
    }
    if (Mode != TFileMode::fmOpenRead) {
        // The lock does not wait: a file already locked by another writer fails at once and is
        // reported as busy. It is held until the descriptor is closed. Readers take no lock.
        if (::flock(Fd, LOCK_EX | LOCK_NB) != 0) {
            int Code = errno;
            ::close(Fd);
            ThrowError("Cannot open file", Code == EWOULDBLOCK ? EBUSY : Code);
        }
        // Emptied only once the lock is held.
        if (Mode == TFileMode::fmCreate && ::ftruncate(Fd, 0) != 0) {
            int Code = errno;
            ::close(Fd);
            ThrowError("Cannot open file", Code);
        }
    }
    // Set only after every check has passed, so a failed open leaves the stream closed, though
    // FileName_ already names the new file for the error text.
    Fd_ = Fd;
    Straight_ = false;
    FilePosition_ = 0;
    Buffer_.clear();
}

// Takes over an already open descriptor, which Close will close. No lock is taken, and positions
// count from 0 whatever the descriptor's own offset is.
void TFileStream::Attach(int Fd, const std::string& FileName, bool Straight) {
    if (Fd_ >= 0)
        Close();
    FileName_ = FileName;
    Fd_ = Fd;
    Straight_ = Straight;
    FilePosition_ = 0;
    Buffer_.clear();
}

void TFileStream::Close() {
    if (Fd_ < 0)
        return;
    int Error = 0;
    try {
        // A failed flush still closes the descriptor and drops the unwritten bytes before the
        // error passes on, so the stream ends up closed either way.
        FlushBuffer();
    } catch (const EKestrova&) {
        ::close(Fd_);
        Fd_ = -1;
        Buffer_.clear();
        throw;
    }
    if (::close(Fd_) != 0)
        Error = errno;
    Fd_ = -1;
    Buffer_.clear();
    Buffer_.shrink_to_fit();
    if (Error != 0)
        ThrowError("Cannot close file", Error);
}

void TFileStream::CheckOpen() const {
    if (Fd_ < 0) [[unlikely]]
        throw EInOutError("File stream is not open: \"" + FileName_ + "\"");
}

void TFileStream::ThrowError(const std::string& What, int ErrorCode) const {
    throw EInOutError(What + " \"" + FileName_ + "\". " + std::strerror(ErrorCode));
}

// Returns how many bytes were accepted and puts the error, or 0, in Code instead of throwing, so
// the caller can tell what is left. FilePosition_ moves with each accepted piece: if 60 of 100
// bytes go out before an error, it returns 60 and the position has advanced by 60.
size_t TFileStream::WriteSome(const char* Data, size_t Count, int& Code) {
    size_t Done = 0;
    while (Done < Count) {
        const char* From = Data + Done;
        const size_t Left = Count - Done;
        ssize_t Put = Straight_ ? WriteSomeUnlessStopped(Fd_, From, Left)
                                : ::pwrite(Fd_, From, Left, FilePosition_);
        if (Put < 0) {
            if (errno == EINTR)
                continue;
            Code = errno;
            return Done;
        }
        Done += static_cast<size_t>(Put);
        FilePosition_ += Put;
    }
    Code = 0;
    return Done;
}

void TFileStream::WriteAll(const char* Data, size_t Count) {
    int Code = 0;
    WriteSome(Data, Count, Code);
    if (Code != 0)
        ThrowError("Cannot write file", Code);
}

void TFileStream::FlushBuffer() {
    int Code = 0;
    const size_t Done = WriteSome(Buffer_.data(), Buffer_.size(), Code);
    if (Code != 0) {
        // Keeps only the unwritten rest. FilePosition_ has already moved past the written part, so
        // a later flush continues there without writing bytes twice.
        Buffer_.erase(0, Done);
        ThrowError("Cannot write file", Code);
    }
    Buffer_.clear();
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
    CheckOpen();
    // Pending bytes must reach the file first: they may be part of what is read, and only with an
    // empty buffer is FilePosition_ the caller's position.
    FlushBuffer();
    int64_t Done = 0;
    char* Out = static_cast<char*>(Buffer);
    while (Done < Count) {
        ssize_t Got = ::pread(Fd_, Out + Done, static_cast<size_t>(Count - Done), FilePosition_);
        if (Got < 0) {
            if (errno == EINTR)
                continue;
            ThrowError("Cannot read file", errno);
        }
        if (Got == 0)
            break;
        Done += Got;
        FilePosition_ += Got;
    }
    return Done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
    CheckOpen();
    if (Count <= 0)
        return 0;
    if (Buffer_.capacity() < WriteBufferSize)
        Buffer_.reserve(WriteBufferSize);
    const char* Data = static_cast<const char*>(Buffer);
    // If the limit were 100 with 80 bytes held, a write of 30 would flush the 80 and then buffer
    // the 30. A write of 100 would flush and go directly to the file. Flushing first keeps the
    // bytes in order.
    if (Buffer_.size() + static_cast<size_t>(Count) > WriteBufferSize) {
        FlushBuffer();
        if (static_cast<size_t>(Count) >= WriteBufferSize) {
            // A large piece goes straight to the file, never copied: a huge value would leave the
            // buffer that large for the rest of the run.
            WriteAll(Data, static_cast<size_t>(Count));
            return Count;
        }
    }
    Buffer_.append(Data, static_cast<size_t>(Count));
    return Count;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    CheckOpen();
    int64_t Base = 0;
    switch (Origin) {
    case TSeekOrigin::soBeginning:
        Base = 0;
        break;
    case TSeekOrigin::soCurrent:
        Base = FilePosition_ + static_cast<int64_t>(Buffer_.size());
        break;
    case TSeekOrigin::soEnd:
        Base = GetSize();
        break;
    }
    const int64_t Target = Base + Offset;
    if (Target < 0)
        throw EInOutError("Seek before the start of file \"" + FileName_ + "\"");
    // Moving to the current position costs no flush and works on a straight stream too: with
    // FilePosition_ 100 and 20 bytes held, soCurrent with offset 0 gives 120, which matches. That
    // makes it usable for asking the position.
    if (Target != FilePosition_ + static_cast<int64_t>(Buffer_.size())) {
        if (Straight_)
            ThrowError("Cannot position in", ESPIPE);
        FlushBuffer();
        FilePosition_ = Target;
    }
    return Target;
}

int64_t TFileStream::GetSize() {
    CheckOpen();
    if (Straight_)
        return FilePosition_ + static_cast<int64_t>(Buffer_.size());
    struct stat Info {};
    if (::fstat(Fd_, &Info) != 0)
        ThrowError("Cannot read the size of file", errno);
    // Counts bytes not yet flushed: a file of 100 bytes with position 90 and 30 held reports 120.
    return std::max<int64_t>(Info.st_size, FilePosition_ + static_cast<int64_t>(Buffer_.size()));
}

void TFileStream::SetSize(int64_t Size) {
    CheckOpen();
    if (Straight_)
        ThrowError("Cannot set the size of", ESPIPE);
    // Flushed before the resize, or held bytes would be written later and could lengthen the file
    // again. FilePosition_ is not changed by the new size.
    FlushBuffer();
    if (::ftruncate(Fd_, Size) != 0)
        ThrowError("Cannot set the size of file", errno);
}
