// The item choice of a many-file source: the files of one folder that match a mask, optionally with
// its sub-folders, and the moving of converted files after a run. The folder scan itself belongs to
// the file layer, which registers it at start-up.
#pragma once

#include "core/options/sets/USourceSetChoiceOptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// What a folder scan found.
struct TFolderScanResult {
    /// Full names of the matching files, in scan order.
    std::vector<std::string> Files;
    /// Full name of the first matching file that is not empty; empty when there is none.
    std::string FirstFile;
    /// Entries that match the mask but are no files to read, each as its full name, ": " and why
    /// ("a symbolic link to nothing", "a folder").
    std::vector<std::string> Skipped;
};

/// Lists the files of Folder (given with a trailing "/") that match Mask, with those of its
/// sub-folders when IncludeSubFolders. A folder that does not exist gives no file.
using TFolderScanFunction = std::function<TFolderScanResult(
    const std::string& Folder, const std::string& Mask, bool IncludeSubFolders)>;

/// Registers the folder scan of the file layer and returns the one it replaces (empty at first);
/// an empty function unregisters.
TFolderScanFunction SetFolderScanFunction(TFolderScanFunction Scan);

/// Moves a file to Target without ever replacing a file that exists there: a rename that refuses
/// to replace, or, across file systems, a copy created exclusively and then the removal of the
/// source (the copy is removed again when the source cannot be). Returns an empty text on success,
/// else the reason (the source is then where it was and an existing target unchanged).
[[nodiscard]] std::string MoveFileWithoutReplace(const std::string& Source,
                                                 const std::string& Target);

/// The items are the files found in DataFolder; an item name is the path below DataFolder
/// ("sub/a.csv"). Keys in this order: DataFolder, Recursive, Filter (older key Ext: "csv" gives
/// "*.csv", "all" or nothing "*.*"), MoveFiles, MoveToFolder, FileNameAsColumn.
class TFolderChoiceOptions : public TSourceSetChoiceOptions {
public:
    /// The folder whose files are the items.
    std::string DataFolder;
    /// The file mask, e.g. "*.csv".
    std::string Filter;
    /// Whether files in sub-folders are items too.
    bool Recursive = false;
    /// Whether each item's records get a last column "FileName" holding the file name.
    bool FileNameAsColumn = false;
    /// Whether that column holds the name without extension; set by the folder page, not saved.
    bool WithoutFileExt = false;
    /// Whether the files that converted without failures are moved after the run.
    bool MoveFiles = false;
    /// The folder they are moved to.
    std::string MoveToFolder;
    /// Item names of the scanned files, in scan order.
    std::vector<std::string> Items;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// Reads the keys, logs "Folder <DataFolder> not exist." at error level on "cmdline" when the
    /// folder does not exist (loading goes on), then AfterLoad.
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// DataFolder, Filter and Recursive equal (exact texts); the move and column settings are not
    /// compared.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// "Folder " + DataFolder + " not exist." when DataFolder is no folder (an empty one included).
    [[nodiscard]] std::string Validate() const override;
    /// Why the folder cannot be read as DataFolder: empty, or no folder; names the key.
    static std::string FolderProblem(const std::string& Folder);
    /// Rescan.
    void AfterLoad() override;

    /// The path below DataFolder without leading "/" for a path inside DataFolder; any other
    /// path unchanged.
    std::string ToItemName(const std::string& Path) const override;
    /// A relative item name joined to DataFolder; a path inside DataFolder, or any other absolute
    /// path, unchanged.
    std::string ToItemPath(const std::string& ItemName) const override;
    /// The first scanned file that is not empty (full path); empty when there is none.
    std::string GetFirstItem() const override;
    /// The number of scanned files.
    int32_t GetItemCount() const override;
    /// The source options must be file source options: they get the file-name column settings,
    /// then the file of item Index.
    void PrepareItemSourceOptions(TSourceOptions& SourceOptions, int32_t Index) override;
    /// The position of the item's file among the scanned files: the exact name first, else one
    /// that differs only in letter case; -1 when absent.
    int32_t IndexOfItem(const std::string& ItemName) const override;
    const std::vector<std::string>& GetItems() const override { return Items; }
    /// DataFolder.
    std::string GetContainerName() const override { return DataFolder; }
    /// The item name of the path without its extension ("sub/a" for ".../sub/a.csv").
    std::string GetItemCaption(const std::string& Path) const override;
    /// With MoveFiles: each listed file that is an item of this choice is moved into
    /// MoveToFolder (made when missing), logging "Move file <file> to <target>" at debug level.
    /// A file of the same name already there is never replaced: that move fails. Each failure is
    /// logged at error level and the other files are still moved.
    void AfterConvertAll(const std::vector<std::string>& SucceededItems) override;
    /// Whether a file of the last AfterConvertAll was not moved.
    bool AfterConvertAllFailed() const override { return FMoveFailed; }
    /// "The folder <DataFolder> holds no file matching <Filter>."
    std::string GetNoItemText() const override;
    /// What the last scan skipped.
    std::vector<std::string> GetSkippedEntries() const override { return FScanned.Skipped; }

    /// Scans DataFolder again with Filter and Recursive (nothing for an empty DataFolder), then
    /// FillItems. Raises EKestrova "No folder scanner is available" while none is registered.
    void Rescan();
    /// Items becomes the item names of the scanned files.
    void FillItems();
    /// The scanned files (full paths), in scan order.
    const std::vector<std::string>& GetFiles() const { return FScanned.Files; }

private:
    bool FMoveFailed = false;
    /// Whether Path lies below DataFolder; the part below it ("sub/a.csv") goes to Rest when
    /// given.
    bool IsInsideDataFolder(const std::string& Path, std::string* Rest) const;

    TFolderScanResult FScanned;
};
