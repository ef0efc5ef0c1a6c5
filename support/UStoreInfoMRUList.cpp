// A keyed recent list: stored items (such as logons), each with a file of its own, newest first.
#include "support/UStoreInfoMRUList.h"

#include "support/UStoreInfoDesc.h"
#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "support/UTextList.h"

#include <filesystem>

namespace fs = std::filesystem;

TStoreInfoMRUList::TStoreInfoMRUList(const std::string& Kind, int32_t MaxCount)
    : MaxCount_(MaxCount) {
    Store_ = std::make_unique<TMRUListFileStore>(
        ProductDataFolder("Kestrova") + "recent_" + Kind + "_list.txt", MaxCount);
    RebuildKeyMap();
}

TStoreInfoMRUList::~TStoreInfoMRUList() = default;

std::string TStoreInfoMRUList::EscapeKey(const std::string& Key) {
    std::string Escaped = Key;
    for (char& C : Escaped)
        if (C == '=')
            C = '~';
    return Escaped;
}

void TStoreInfoMRUList::RebuildKeyMap() {
    KeyMap_.clear();
    TStoreInfoDesc Desc;
    for (const std::string& Line : Store_->Lines()) {
        if (!TStoreInfoDesc::IsCompleteLine(Line))
            continue;
        Desc.FromLine(Line);
        std::string Name = EscapeKey(Desc.Key);
        bool Known = false;
        for (const auto& Entry : KeyMap_)
            Known = Known || SameTextIgnoringCase(Entry.first, Name);
        // Newest first: an older line of the same name never hides a newer one.
        if (!Known)
            KeyMap_.emplace_back(std::move(Name), Desc.FileName);
    }
}

/// Whether two names denote the same file (same text, or the same existing file reached another
/// way).
static bool SameFile(const std::string& A, const std::string& B) {
    if (A == B)
        return true;
    std::error_code Error;
    return fs::equivalent(A, B, Error) && !Error;
}

void TStoreInfoMRUList::Add(const TStoreInfoDesc& Entry) {
    if (Entry.SaveTime.find_first_of("|\r\n") != std::string::npos ||
        Entry.FileName.find_first_of("|\r\n") != std::string::npos ||
        Entry.Key.find_first_of("\r\n") != std::string::npos)
        throw EKestrova("Recent list entry cannot be stored: \"" + Entry.ToLine() + "\"");

    std::vector<std::string> DroppedFiles;
    TStoreInfoDesc Desc;
    for (int64_t Index = Store_->GetCount() - 1; Index >= 0; --Index) {
        const std::string& Line = Store_->GetLine(Index);
        if (!TStoreInfoDesc::IsCompleteLine(Line))
            continue;
        Desc.FromLine(Line);
        if (Desc.Key != Entry.Key)
            continue;
        DroppedFiles.push_back(Desc.FileName);
        Store_->Delete(Index);
    }
    // A plain count: the lines' last field is a connection description, not a file name, so the
    // store's per-extension rule must not decide which lines go.
    while (Store_->GetCount() > 0 && Store_->GetCount() >= MaxCount_) {
        Desc.FromLine(Store_->GetLine(Store_->GetCount() - 1));
        DroppedFiles.push_back(Desc.FileName);
        Store_->Delete(Store_->GetCount() - 1);
    }
    Store_->Add(Entry.ToLine());
    RebuildKeyMap();

    // Files go only after the list no longer names them, and never one a kept line still uses.
    for (const std::string& File : DroppedFiles) {
        if (File.empty())
            continue;
        bool StillUsed = false;
        for (const std::string& Line : Store_->Lines()) {
            Desc.FromLine(Line);
            StillUsed = StillUsed || SameFile(Desc.FileName, File);
        }
        if (StillUsed)
            continue;
        std::error_code Error;
        auto Status = fs::symlink_status(File, Error);
        if (Error || fs::is_directory(Status))
            continue;
        // A file that is already gone is not an error; nor is one we may not remove, since the
        // entry itself is dropped either way.
        fs::remove(File, Error);
    }
}

void TStoreInfoMRUList::GetDesc(int64_t Index, TStoreInfoDesc& Entry) const {
    Entry.FromLine(Store_->GetLine(Index));
}

std::string TStoreInfoMRUList::FindFile(const std::string& Key) const {
    const std::string Name = EscapeKey(Key);
    for (const auto& Entry : KeyMap_)
        if (SameTextIgnoringCase(Entry.first, Name))
            return Entry.second;
    return {};
}
