// A lock on a file that the cases of one or several test programs take turns on: a case that
// writes a file the others read, or that shares a table or a peer's save with them, holds it.
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace testsupport {

/// An exclusive lock on File (made if missing), held until this goes: the lock is the open file
/// description's, so a case killed while holding it lets the next one in.
class TFileLock {
public:
    explicit TFileLock(const std::string& File)
        : Fd_(::open(File.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        Held_ = Fd_ >= 0 && ::flock(Fd_, LOCK_EX) == 0;
    }
    ~TFileLock() {
        if (Fd_ >= 0)
            ::close(Fd_);
    }
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;
    bool Held() const { return Held_; }

private:
    int Fd_;
    bool Held_ = false;
};

} // namespace testsupport
