// Small read-only file handle shared by the file formats (no layer outside files/ includes it).
#pragma once

#include <cstdint>
#include <string>

namespace files_internal {

/// An open file descriptor for reading; closed on destruction.
class TReadFile {
public:
    TReadFile() = default;
    ~TReadFile();
    TReadFile(const TReadFile&) = delete;
    TReadFile& operator=(const TReadFile&) = delete;
    TReadFile(TReadFile&& Other) noexcept;
    TReadFile& operator=(TReadFile&& Other) noexcept;

    /// Opens the file for reading. Throws EInOutError "Cannot open file "<name>". <reason>" when it
    /// cannot be opened or is a folder.
    void Open(const std::string& FileName);
    void Close();
    bool IsOpen() const { return Fd_ >= 0; }

    /// Size in bytes at the time of the call.
    int64_t Size() const;
    /// Reads up to Count bytes at Offset; fewer only at the end of the file (0 there).
    /// Throws EInOutError on a read error.
    int64_t ReadAt(char* Buffer, int64_t Count, int64_t Offset) const;
    /// Tells the kernel the file is read front to back.
    void AdviseSequential() const;

private:
    int Fd_ = -1;
    std::string FileName_;
};

/// Whole file as bytes (throws EInOutError like TReadFile::Open).
std::string ReadWholeFile(const std::string& FileName);

} // namespace files_internal
