// Fast line counting of text files, estimated from the first 256 MiB of very large files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The line count of one file.
struct TCountLineResult {
    /// Lines of the file (an estimate rounded to thousands when Estimated).
    int64_t Count = 0;
    /// Whether Count was scaled from the first part of the file.
    bool Estimated = false;
};

/// Counts the lines of one file by its detected encoding.
///
/// A line ends at LF, CR LF or a CR alone, the same breaks the block text reader splits at, so the
/// count agrees with the lines it hands out. A last line without a break counts too; an empty file
/// has 0 lines.
/// - UCS-2 files (detected by their byte-order mark) count 2-byte units and are never estimated.
/// - Other files count bytes; above SampleSize only the first SampleSize bytes are counted and the
///   count is scaled by the file size and rounded to the nearest thousand (halves to even).
class TTxtFileLineCounter {
public:
    /// 256 MiB: the part of a large file that is counted.
    static constexpr int64_t SampleSize = 268435456;
    /// 4 MiB: the size of each read.
    static constexpr int64_t ReadSize = 4194304;

    explicit TTxtFileLineCounter(std::string FileName) : FileName_(std::move(FileName)) {}

    /// Counts the file. Throws EInOutError when it cannot be opened or read.
    TCountLineResult Count() const;

private:
    TCountLineResult CountBytes() const;
    TCountLineResult CountUcs2(bool BigEndian) const;

    std::string FileName_;
};

/// Counts a file's lines (see TTxtFileLineCounter).
TCountLineResult CountFileLines(const std::string& FileName);

/// Counts line ends in a byte stream fed in pieces: every LF, and every CR not followed by LF
/// (a CR that ends a piece is decided by the next piece, or by Finish).
class TLineEndCounter {
public:
    void Add(const char* Data, size_t Size);
    /// Counts a CR left at the end of the last piece.
    void Finish();
    int64_t Count() const { return Count_; }

private:
    int64_t Count_ = 0;
    bool HasPendingCr_ = false;
};
