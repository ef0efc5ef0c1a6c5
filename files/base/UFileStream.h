// Byte streams of the file destinations: an abstract stream and a buffered, locked file stream.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// Where Seek counts from.
enum class TSeekOrigin {
    soBeginning,
    soCurrent,
    soEnd,
};

/// A stream of bytes with a position and a size.
class TStream {
public:
    virtual ~TStream() = default;

    /// Reads up to Count bytes at the position; fewer only at the end (0 there).
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    /// Writes Count bytes at the position; returns the bytes written.
    virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
    /// Moves the position; returns the new position.
    virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
    virtual int64_t GetSize() = 0;
    /// Makes the stream Size bytes long (cut or zero-filled); the position is kept.
    virtual void SetSize(int64_t Size) = 0;

    int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t Position) { Seek(Position, TSeekOrigin::soBeginning); }
    /// Writes all of Bytes or throws EInOutError.
    void WriteBuffer(std::string_view Bytes);
};

/// How a file stream opens its file.
enum class TFileMode {
    /// Creates the file, or empties an existing one; read and write.
    fmCreate,
    /// Opens an existing file for reading only.
    fmOpenRead,
    /// Opens an existing file for reading and writing.
    fmOpenReadWrite,
};

/// A file as a stream. Writes are buffered (WriteBufferSize bytes) and reach the file at Close, at
/// a read or seek, or when the buffer is full. A stream opened for writing holds an exclusive lock
/// on the file (the program's writers all do), so another writer or IsFileWritable sees it in use.
class TFileStream : public TStream {
public:
    /// 1 MiB of writes are collected before they go to the file.
    static constexpr size_t WriteBufferSize = 1 << 20;

    TFileStream() = default;
    /// Closes the file; a write error at this point is lost, so callers that care call Close.
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    /// Opens the file. Throws EInOutError "Cannot open file "<name>". <reason>" when it cannot be
    /// opened, is a folder, or is locked by another writer.
    void Open(const std::string& FileName, TFileMode Mode);
    /// Takes an open descriptor (owned from now on). Straight: a pipe or device, written in order
    /// with no seeking back; otherwise a file opened for writing and locked.
    void Attach(int Fd, const std::string& FileName, bool Straight);
    /// Writes what is buffered and closes the file. Throws EInOutError when the data cannot be
    /// written; the file is closed in any case.
    void Close();
    bool IsOpen() const { return Fd_ >= 0; }
    const std::string& FileName() const { return FileName_; }

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t GetSize() override;
    void SetSize(int64_t Size) override;
    /// Writes what is buffered to the file. Throws EInOutError on a write error.
    void FlushBuffer();

private:
    void CheckOpen() const;
    [[noreturn]] void ThrowError(const std::string& What, int ErrorCode) const;
    /// Writes Count bytes at the file position; gives the bytes written, Code the error (0: none).
    size_t WriteSome(const char* Data, size_t Count, int& Code);
    /// Writes Count bytes at the file position; throws EInOutError on a write error.
    void WriteAll(const char* Data, size_t Count);

    int Fd_ = -1;
    std::string FileName_;
    /// Whether the bytes go to a pipe or device in order (no seeking, no size).
    bool Straight_ = false;
    /// Position of the file descriptor (the buffer's bytes go there).
    int64_t FilePosition_ = 0;
    std::string Buffer_;
};
