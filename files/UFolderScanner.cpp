// Lists the files of a folder (and optionally its sub-folders) that match a wildcard mask.
#include "files/UFolderScanner.h"

#include "platform/base/StopRequest.h"
#include "platform/text/Paths.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

static std::string WithOneTrailingSlash(const std::string& Folder) {
    if (Folder.empty())
        return Folder;
    std::string Result = Folder;
    while (Result.size() > 1 && Result.ends_with("//"))
        Result.pop_back();
    if (!Result.ends_with('/'))
        Result.push_back('/');
    return Result;
}

/// Extension of a mask: ".csv" for "*.csv", ".*" for "*.*", empty for "*".
static std::string MaskExtension(const std::string& Mask) {
    size_t Dot = Mask.find_last_of('.');
    if (Dot == std::string::npos || Mask.find_first_of("/", Dot) != std::string::npos)
        return {};
    return Mask.substr(Dot);
}

TFolderScanner& TFolderScanner::SetFolder(const std::string& Folder) {
    Folder_ = WithOneTrailingSlash(Folder);
    return *this;
}

TFolderScanner& TFolderScanner::SetFileMask(const std::string& Mask) {
    FileMask_ = Mask;
    return *this;
}

TFolderScanner& TFolderScanner::SetIncludeSubFolders(bool IncludeSubFolders) {
    IncludeSubFolders_ = IncludeSubFolders;
    return *this;
}

void TFolderScanner::Clear() {
    FileCount_ = 0;
    FirstFile_.clear();
    Files_.clear();
    Skipped_.clear();
}

bool TFolderScanner::MatchesMask(const std::string& Name) const {
    return NameMatchesMask(Name, FileMask_);
}

bool TFolderScanner::NameMatchesMask(const std::string& Name, const std::string& Mask) {
    const std::string MaskExt = MaskExtension(Mask);
    if (Mask == "*.*" || Mask.empty())
        return true;
    // Wildcards match without regard to case; the extension test below is exact.
    if (fnmatch(Mask.c_str(), Name.c_str(), FNM_CASEFOLD) != 0)
        return false;
    if (MaskExt.empty() || MaskExt == ".*")
        return true;
    return ExtractFileExt(Name) == MaskExt;
}

void TFolderScanner::Scan() {
    Folder_ = WithOneTrailingSlash(Folder_);
    std::vector<TFolderId> Visited;
    ScanFolder(Folder_, Visited);
}

void TFolderScanner::ScanFolder(const std::string& Folder, std::vector<TFolderId>& Visited) {
    struct stat FolderInfo {};
    if (::stat(Folder.empty() ? "." : Folder.c_str(), &FolderInfo) != 0 ||
        !S_ISDIR(FolderInfo.st_mode))
        return;
    TFolderId Id{static_cast<uint64_t>(FolderInfo.st_dev),
                 static_cast<uint64_t>(FolderInfo.st_ino)};
    if (std::find(Visited.begin(), Visited.end(), Id) != Visited.end())
        return;
    Visited.push_back(Id);

    DIR* Directory = ::opendir(Folder.empty() ? "." : Folder.c_str());
    if (!Directory)
        return;
    std::vector<std::string> Names;
    while (const dirent* Entry = ::readdir(Directory)) {
        std::string Name = Entry->d_name;
        if (Name != "." && Name != "..")
            Names.push_back(std::move(Name));
    }
    ::closedir(Directory);
    std::sort(Names.begin(), Names.end());

    std::vector<std::string> SubFolders;
    for (const auto& Name : Names) {
        // A folder of many files ends its listing on a stop between two of them.
        ThrowIfStopRequested("The listing of the folder");
        // Without sub-folders a name the mask refuses needs no look at the entry.
        if (!IncludeSubFolders_ && !MatchesMask(Name))
            continue;
        const std::string FullName = Folder + Name;
        struct stat Info {};
        if (::stat(FullName.c_str(), &Info) != 0) {
            // An entry removed meanwhile is no news; a link that points nowhere is.
            struct stat LinkInfo {};
            if (::lstat(FullName.c_str(), &LinkInfo) == 0 && S_ISLNK(LinkInfo.st_mode) &&
                MatchesMask(Name))
                Skipped_.push_back(FullName + ": a symbolic link to nothing");
            continue;
        }
        if (S_ISDIR(Info.st_mode)) {
            SubFolders.push_back(Name);
            // Only a mask that names a kind of file ("*.csv") makes a folder look like an item.
            const std::string MaskExt = MaskExtension(FileMask_);
            if (!IncludeSubFolders_ && !MaskExt.empty() && MaskExt != ".*" && MatchesMask(Name))
                Skipped_.push_back(FullName + ": a folder");
            continue;
        }
        if (Name.find("DS_Store") != std::string::npos)
            continue;
        if (!MatchesMask(Name))
            continue;
        ++FileCount_;
        Files_.push_back(FullName);
        if (FirstFile_.empty() && Info.st_size > 0)
            FirstFile_ = FullName;
    }
    if (!IncludeSubFolders_)
        return;
    for (const auto& Name : SubFolders)
        ScanFolder(Folder + Name + "/", Visited);
}
