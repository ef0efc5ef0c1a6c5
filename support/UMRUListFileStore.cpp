// A plain recent list stored as a text file, newest first, with a limit per file extension.
#include "support/UMRUListFileStore.h"

#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "support/UTextList.h"

#include "platform/base/Error.h"

#include <string_view>

TMRUListFileStore::TMRUListFileStore(std::string FileName, int32_t MaxCount)
    : FileName_(std::move(FileName)), MaxCount_(MaxCount) {
    Load();
}

void TMRUListFileStore::Load() {
    Lines_.clear();
    std::string Bytes;
    if (!ReadFileIfExists(FileName_, Bytes))
        return;
    std::string_view Rest = Bytes;
    if (Rest.substr(0, 3) == "\xEF\xBB\xBF")
        Rest.remove_prefix(3);
    while (!Rest.empty()) {
        size_t Feed = Rest.find('\n');
        std::string_view Line = Rest.substr(0, Feed);
        Rest = Feed == std::string_view::npos ? std::string_view() : Rest.substr(Feed + 1);
        if (!Line.empty() && Line.back() == '\r')
            Line.remove_suffix(1);
        // A blank line names nothing; dropping it keeps indexes meaningful.
        if (!Line.empty())
            Lines_.emplace_back(Line);
    }
}

std::string TMRUListFileStore::LineExtension(const std::string& Line) {
    size_t Found = Line.find_last_of(".\\/:");
    if (Found == std::string::npos || Line[Found] != '.')
        return {};
    if (Found == 0 || std::string_view("\\/:").find(Line[Found - 1]) != std::string_view::npos)
        return {};
    return Line.substr(Found);
}

void TMRUListFileStore::Add(const std::string& Line) {
    if (Line.find_first_of("\r\n") != std::string::npos)
        throw EKestrova("Recent list entry contains a line break: \"" + Line + "\"");
    Lines_.insert(Lines_.begin(), Line);
    const std::string Extension = LineExtension(Line);
    int64_t Count = 0;
    size_t Oldest = 0;
    for (size_t Index = 0; Index < Lines_.size(); ++Index) {
        if (LineExtension(Lines_[Index]) != Extension)
            continue;
        ++Count;
        Oldest = Index;
    }
    if (Count > MaxCount_)
        Lines_.erase(Lines_.begin() + static_cast<std::ptrdiff_t>(Oldest));
    Save();
}

void TMRUListFileStore::Delete(int64_t Index) {
    if (Index < 0 || Index >= GetCount())
        return;
    Lines_.erase(Lines_.begin() + Index);
    Save();
}

bool TMRUListFileStore::Contains(const std::string& Line) const {
    for (const std::string& Stored : Lines_)
        if (SameTextIgnoringCase(Stored, Line))
            return true;
    return false;
}

void TMRUListFileStore::Save() const {
    std::string Bytes;
    for (const std::string& Line : Lines_) {
        Bytes += Line;
        Bytes += "\r\n";
    }
    std::string Folder = ExtractFilePath(FileName_);
    if (!Folder.empty() && !DirectoryExists(Folder) && !ForceDirectories(Folder, 0700))
        throw EInOutError("Cannot create folder \"" + Folder + "\"");
    WriteFileSafely(FileName_, Bytes, 0600);
}
