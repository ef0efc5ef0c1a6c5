// The rows of a commit span kept on disk while the span's statement runs, so that the span can be
// written again when the server refuses it: the file, its format and its faults.
#pragma once

#include "core/records/URowPosition.h"
#include "platform/base/Error.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class TRecordList;

/// The spill file cannot take the span's rows (a full disk, a file-size limit) or give them back:
/// a span whose rows cannot be read back ends its item.
class ESpillFault : public EItemAborted {
public:
    using EItemAborted::EItemAborted;
};

/// An unlinked temporary file in the folder the user chose (TMPDIR), gone with the run however it
/// ends. It holds the groups of one span at a time, each as its row count and, per row, its source
/// position and values; numbers go seven bits a byte, so a row's lengths take a byte or two.
class TSpillFile {
public:
    /// Null when no file can be made there; Reason then says why, naming the folder.
    static std::unique_ptr<TSpillFile> Open(std::string& Reason);
    ~TSpillFile();
    TSpillFile(const TSpillFile&) = delete;
    TSpillFile& operator=(const TSpillFile&) = delete;

    /// The next group is written at the start of the file and reading starts there.
    void Rewind();
    /// Appends the first Count rows of Records with their positions. Raises ESpillFault naming
    /// the folder and the system's reason when the file takes no more.
    void WriteGroup(const TRecordList& Records, const std::vector<TRowPosition>& Positions,
                    int64_t Count);
    /// Reads the next group into Records (emptied first) and Positions. Raises ESpillFault when
    /// it cannot be read back whole.
    void ReadGroup(TRecordList& Records, std::vector<TRowPosition>& Positions);
    const std::string& Folder() const { return FFolder; }

private:
    TSpillFile(std::FILE* File, std::string Folder);
    [[noreturn]] void ThrowWriteFault(int Code) const;
    void Put();
    void WriteAll(const char* Data, size_t Size);

    std::FILE* FFile;
    std::string FFolder;
    // The bytes gathered for the next write.
    std::string FText;
    std::vector<std::string> FValues;
};
