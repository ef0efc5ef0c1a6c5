// Lists the files of a folder (and optionally its sub-folders) that match a wildcard mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// Finds the files of the many-file tasks.
///
/// A scan adds, in name order, the folder's matching files and then, when asked, those of each
/// sub-folder (depth first). Names containing "DS_Store" are skipped; a link to nothing or a folder
/// whose name matches the mask is listed as skipped. A mask with an extension
/// ("*.csv") also requires the file's extension to be exactly that one (letter case counts);
/// "*.*" and masks without an extension ("*") match by the wildcard alone. Folder links are
/// followed, but each real folder is scanned once, so a link back to a parent cannot loop. A folder
/// that does not exist or cannot be read adds nothing.
class TFolderScanner {
public:
    /// The folder to scan; a trailing "/" is added when missing.
    TFolderScanner& SetFolder(const std::string& Folder);
    /// A wildcard mask such as "*.csv" or "*.*".
    TFolderScanner& SetFileMask(const std::string& Mask);
    TFolderScanner& SetIncludeSubFolders(bool IncludeSubFolders);

    /// Empties the results (file count 0, first file empty, file list empty).
    void Clear();
    /// Adds the matching files to the results (previous results stay unless Clear was called).
    void Scan();

    /// Full names of the matching files, in scan order.
    const std::vector<std::string>& Files() const { return Files_; }
    int64_t FileCount() const { return FileCount_; }
    /// Full name of the first matching file that is not empty; empty when there is none.
    const std::string& FirstFile() const { return FirstFile_; }
    /// Entries whose names match the mask but that are not read: a symbolic link to nothing, or a
    /// folder that is not scanned (no sub-folders asked for); each as its full name, ": " and why.
    const std::vector<std::string>& Skipped() const { return Skipped_; }

    /// Whether a file name matches the mask as a scan matches it.
    static bool NameMatchesMask(const std::string& Name, const std::string& Mask);

    const std::string& Folder() const { return Folder_; }
    const std::string& FileMask() const { return FileMask_; }
    bool IncludeSubFolders() const { return IncludeSubFolders_; }

private:
    struct TFolderId {
        uint64_t Device = 0;
        uint64_t Inode = 0;
        bool operator==(const TFolderId&) const = default;
    };
    void ScanFolder(const std::string& Folder, std::vector<TFolderId>& Visited);
    bool MatchesMask(const std::string& Name) const;

    std::string Folder_;
    std::string FileMask_;
    bool IncludeSubFolders_ = false;
    int64_t FileCount_ = 0;
    std::string FirstFile_;
    std::vector<std::string> Files_;
    std::vector<std::string> Skipped_;
};
