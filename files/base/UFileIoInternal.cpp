// Read-only file handle shared by the file formats.
#include "files/base/UFileIoInternal.h"

#include "platform/base/Error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace files_internal {

// Opens, measures and reads a file through one read-only descriptor. The handle owns that
// descriptor, with -1 standing for closed, so closing twice or destroying a moved-from handle does
// nothing. Reads carry their own offset and leave no position behind, so they may come in any
// order once the file is open. The whole-file read is built from these same steps, and failures to
// open or read are thrown with the system's reason.
static EInOutError OpenError(const std::string& FileName, int ErrorCode) {
    return EInOutError("Cannot open file \"" + FileName + "\". " + std::strerror(ErrorCode));
}

TReadFile::~TReadFile() {
    Close();
}

TReadFile::TReadFile(TReadFile&& Other) noexcept
    : Fd_(std::exchange(Other.Fd_, -1)), FileName_(std::move(Other.FileName_)) {}

TReadFile& TReadFile::operator=(TReadFile&& Other) noexcept {
    if (this != &Other) {
        Close();
        Fd_ = std::exchange(Other.Fd_, -1);
        FileName_ = std::move(Other.FileName_);
    }
    return *this;
}

// Closes the current file first, so a failed open leaves the handle closed. The descriptor is
// stored only after the folder check has passed.
void TReadFile::Open(const std::string& FileName) {
    Close();
    int Fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        throw OpenError(FileName, errno);
    struct stat Info {};
    if (::fstat(Fd, &Info) != 0 || S_ISDIR(Info.st_mode)) {
        // Info starts zeroed, so after a failed fstat the folder test is false and errno is used.
        // The code is taken before close, which may change errno.
        int Code = S_ISDIR(Info.st_mode) ? EISDIR : errno;
        ::close(Fd);
        throw OpenError(FileName, Code);
    }
    Fd_ = Fd;
    FileName_ = FileName;
}

void TReadFile::Close() {
    if (Fd_ >= 0)
        ::close(Fd_);
    Fd_ = -1;
}

int64_t TReadFile::Size() const {
    struct stat Info {};
    if (Fd_ < 0 || ::fstat(Fd_, &Info) != 0)
        return 0;
    return static_cast<int64_t>(Info.st_size);
}

int64_t TReadFile::ReadAt(char* Buffer, int64_t Count, int64_t Offset) const {
    int64_t Done = 0;
    while (Done < Count) {
        // One pread may return less than asked, so the loop asks for the rest: 100 wanted and 60
        // got leaves 40 to read at Offset + 60.
        ssize_t Got = ::pread(Fd_, Buffer + Done, static_cast<size_t>(Count - Done), Offset + Done);
        if (Got < 0) [[unlikely]] {
            if (errno == EINTR)
                continue;
            throw EInOutError("Cannot read file \"" + FileName_ + "\" at offset " +
                              std::to_string(Offset + Done) + ". " + std::strerror(errno));
        }
        if (Got == 0)
            break;
        Done += Got;
    }
    return Done;
}

void TReadFile::AdviseSequential() const {
    if (Fd_ >= 0)
        ::posix_fadvise(Fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

std::string ReadWholeFile(const std::string& FileName) {
    TReadFile File;
    File.Open(FileName);
    std::string Bytes;
    Bytes.resize(static_cast<size_t>(File.Size()));
    int64_t Got = File.ReadAt(Bytes.data(), static_cast<int64_t>(Bytes.size()), 0);
    // Cuts the tail off when the file shrank after its size was taken.
    Bytes.resize(static_cast<size_t>(Got));
    // A file that grew since the size was taken is read to its current end.
    char Chunk[65536];
    for (;;) {
        int64_t More = File.ReadAt(Chunk, sizeof Chunk, static_cast<int64_t>(Bytes.size()));
        if (More <= 0)
            break;
        Bytes.append(Chunk, static_cast<size_t>(More));
    }
    return Bytes;
}

} // namespace files_internal
