// A keyed recent list: stored items (such as logons), each with a file of its own, newest first.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/UMRUListFileStore.h"

class TStoreInfoDesc;

/// Keyed recent list on "recent_" + kind + "_list.txt" in the product folder, at most MaxCount
/// entries. Entries whose lines drop out of the list lose their files too; files named by kept
/// entries are never deleted. The product folder is created (0700) on the first save. Lines without
/// all three fields are kept in the file but never match a key.
class TStoreInfoMRUList {
public:
    /// Loads the list of the kind (callers pass it in lower case). Throws EInOutError when an
    /// existing list file cannot be read.
    TStoreInfoMRUList(const std::string& Kind, int32_t MaxCount);
    ~TStoreInfoMRUList();

    int32_t MaxCount() const { return MaxCount_; }
    /// The list file in the product folder.
    const std::string& FileName() const { return Store_->FileName(); }

    /// Stores Entry as the newest line: older lines with the same key (exact case) are removed with
    /// their files; then the oldest lines beyond MaxCount - 1 are removed with their files; then
    /// the line is added. A file that the new entry or a kept line names is never deleted. Throws
    /// EKestrova when SaveTime or FileName contains "|" or a line break, or Key a line break;
    /// EInOutError when the list cannot be saved.
    void Add(const TStoreInfoDesc& Entry);
    /// Parses line Index (0 is the newest) into Entry; throws std::out_of_range for a bad index.
    void GetDesc(int64_t Index, TStoreInfoDesc& Entry) const;
    /// The FileName stored for Key ("=" in keys matched as "~", letter case ignored, newest first);
    /// empty when none.
    std::string FindFile(const std::string& Key) const;
    int64_t GetCount() const { return Store_->GetCount(); }

    /// The map key of a Key: every "=" replaced by "~".
    static std::string EscapeKey(const std::string& Key);

private:
    void RebuildKeyMap();

    int32_t MaxCount_;
    std::unique_ptr<TMRUListFileStore> Store_;
    /// Escaped key -> FileName, newest first.
    std::vector<std::pair<std::string, std::string>> KeyMap_;
};
