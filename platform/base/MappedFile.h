// A file mapped read-only that another program may shorten while it is read.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

/// The whole of a file mapped into memory for reading. Where another program shortens the file
/// while it is mapped, the bytes it lost read as zeros instead of ending the process with a bus
/// error, and Shrunk() tells so: a reader that finds its data damaged asks it to say why.
class TMappedFile {
public:
    /// Maps FileName; raises EKestrova naming the file and the system's reason when it cannot.
    explicit TMappedFile(const std::string& FileName);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    std::string_view Bytes() const { return {FData, FSize}; }
    /// Whether the file lost bytes while it was mapped.
    bool Shrunk() const;
    /// Lets the pages of [From, To) go; they are read again from the file when touched.
    void Release(size_t From, size_t To) const;

private:
    const char* FData = nullptr;
    size_t FSize = 0;
    /// The guard slot of the mapping, or -1 when it is a copy in memory (no slot was free).
    int FSlot = -1;
    std::string FCopy;
};
