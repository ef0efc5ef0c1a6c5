// The one kind of process-wide cache of what is made from a file, made again when the file changes.
#include "files/base/UFileCache.h"

#include <sys/stat.h>

std::optional<TFileStamp> TFileStamp::Of(const std::string& FileName) {
    struct stat Info {};
    if (::stat(FileName.c_str(), &Info) != 0)
        return std::nullopt;
    TFileStamp Stamp;
    Stamp.Seconds = static_cast<int64_t>(Info.st_mtim.tv_sec);
    Stamp.Nanoseconds = static_cast<int64_t>(Info.st_mtim.tv_nsec);
    Stamp.Size = static_cast<int64_t>(Info.st_size);
    Stamp.Device = static_cast<uint64_t>(Info.st_dev);
    Stamp.Inode = static_cast<uint64_t>(Info.st_ino);
    return Stamp;
}
