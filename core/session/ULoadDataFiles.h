// The files a task reads as its data, gathered once, so that a file the run writes (a load's SQL
// script) is told apart from them alike in the window and on the command line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class TConvertSession;

/// How the task reads a file: the key that names it or the folder key that holds it.
struct TDataFileUse {
    std::string Key;
    /// What the key does with the file, for a message ("would read it").
    std::string How;
    /// Whether the key names a folder holding the file.
    bool InFolder = false;
};

/// Whether a file name matches a folder's mask as its scan matches one.
using TMaskMatch = std::function<bool(const std::string& Name, const std::string& Mask)>;

class TLoadDataFiles {
public:
    /// A file the task reads, named by Key; an empty name is no file.
    void AddFile(const std::string& Key, const std::string& File);
    /// The folder whose files the task reads (DataFolder), its mask and the files its scan
    /// listed; each listed file is looked at once, here. A stop ends the look between two files.
    void SetFolder(const std::string& Folder, const std::string& Filter, bool Recursive,
                   const std::vector<std::string>& Files, TMaskMatch Match);
    /// How the task reads File (it is a file named, one listed, or one the folder's mask would
    /// take there); nothing when it does not read it.
    std::optional<TDataFileUse> Use(const std::string& File) const;
    /// Why the file that Key names (a file the run writes) must not be written: the task reads
    /// it as data ("SaveToSqlFile names the file F that SourceFile names: the run would write
    /// over the data it reads"); empty when the task does not read it.
    std::string WrittenOverProblem(const std::string& Key, const std::string& Written) const;
    /// The files the folder's scan listed.
    const std::vector<std::string>& FolderFiles() const { return FFolderFiles; }

    /// The data files of a session built in the window: its source file, or its folder's files.
    static TLoadDataFiles OfSession(const TConvertSession& Session, TMaskMatch Match);

private:
    std::vector<std::pair<std::string, std::string>> FNamed;
    std::string FFolder;
    std::string FFilter;
    bool FRecursive = false;
    std::vector<std::string> FFolderFiles;
    std::set<std::pair<uint64_t, uint64_t>> FFolderIds;
    TMaskMatch FMatch;
};

/// Whether two names denote the same file: equal texts, the same file on disk, or the same path
/// once links and "." / ".." are resolved (for a file not made yet). An empty name never matches.
bool IsSameFileName(const std::string& A, const std::string& B);
/// Whether the file lies in the folder: directly, or at any depth when Below.
bool FileLiesInFolder(const std::string& File, const std::string& Folder, bool Below);
