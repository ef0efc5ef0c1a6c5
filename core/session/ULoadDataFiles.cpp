// The files a task reads as its data, gathered once.
#include "core/session/ULoadDataFiles.h"

#include "core/options/sets/UFolderChoiceOptions.h"
#include "core/options/sets/UNItemSourceSetOptions.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/session/UConvertSession.h"
#include "platform/base/StopRequest.h"
#include "platform/text/Paths.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {
using TFileId = std::pair<uint64_t, uint64_t>;

/// The file's identity on disk (device, inode); zero for a file that cannot be looked at.
TFileId FileIdOf(const std::string& File) {
    struct stat Info {};
    // The call looks through links, so a link and its target give the same pair. The pair {0, 0}
    // means no identity and must not count as a match: SetFolder removes it from the set and Use
    // tests for it.
    if (File.empty() || ::stat(File.c_str(), &Info) != 0)
        return {0, 0};
    return {static_cast<uint64_t>(Info.st_dev), static_cast<uint64_t>(Info.st_ino)};
}

/// The absolute path with its links followed and "." / ".." resolved; empty when it cannot be.
std::filesystem::path ResolvedPath(const std::string& Name) {
    std::error_code Error;
    std::filesystem::path Path = std::filesystem::absolute(Name, Error);
    // A missing file is no link; that is not an error here.
    std::error_code Missing;
    // Links are followed by hand because weakly_canonical resolves only the part of a path that
    // exists, and a link may point to a file not made yet. A relative target counts from the
    // link's own folder: /a/l pointing to ../b/f becomes /a/../b/f, which weakly_canonical then
    // shortens to /b/f. The limit of 40 ends a circle of links.
    for (int Depth = 0; !Error && Depth < 40 && std::filesystem::is_symlink(Path, Missing);
         ++Depth) {
        const std::filesystem::path Target = std::filesystem::read_symlink(Path, Error);
        Path = Target.is_absolute() ? Target : Path.parent_path() / Target;
    }
    if (Error)
        return {};
    Path = std::filesystem::weakly_canonical(Path, Error);
    return Error ? std::filesystem::path() : Path;
}
} // namespace

bool IsSameFileName(const std::string& A, const std::string& B) {
    if (A.empty() || B.empty())
        return false;
    if (A == B)
        return true;
    // This compares the files on disk, so two hard links to one file match as well. When it
    // reports an error, as when neither file exists yet, the resolved paths decide instead.
    std::error_code Error;
    const bool Same = std::filesystem::equivalent(A, B, Error);
    if (!Error)
        return Same;
    const std::filesystem::path ResolvedA = ResolvedPath(A);
    return !ResolvedA.empty() && ResolvedA == ResolvedPath(B);
}

bool FileLiesInFolder(const std::string& File, const std::string& Folder, bool Below) {
    if (File.empty() || Folder.empty())
        return false;
    const std::filesystem::path Path = ResolvedPath(File);
    const std::filesystem::path Dir = ResolvedPath(Folder);
    if (Path.empty() || Dir.empty())
        return false;
    if (Path.parent_path() == Dir)
        return true;
    if (!Below)
        return false;
    // Seen from /in, the file /in/a/f.csv is a/f.csv and lies below, while /out/f.csv is
    // ../out/f.csv and does not. Comparing path parts rather than text keeps /input from counting
    // as part of /in.
    const std::filesystem::path Inner = Path.lexically_relative(Dir);
    return !Inner.empty() && *Inner.begin() != "..";
}

void TLoadDataFiles::AddFile(const std::string& Key, const std::string& File) {
    if (!File.empty())
        FNamed.emplace_back(Key, File);
}

void TLoadDataFiles::SetFolder(const std::string& Folder, const std::string& Filter, bool Recursive,
                               const std::vector<std::string>& Files, TMaskMatch Match) {
    FFolder = Folder;
    FFilter = Filter;
    FRecursive = Recursive;
    FFolderFiles = Files;
    FMatch = std::move(Match);
    // A second call replaces the former folder entirely, so the identities of its files must go
    // too. Files named through AddFile stay.
    FFolderIds.clear();
    for (const std::string& File : FFolderFiles) {
        ThrowIfStopRequested("The check of the files of DataFolder");
        FFolderIds.insert(FileIdOf(File));
    }
    FFolderIds.erase({0, 0});
}

std::optional<TDataFileUse> TLoadDataFiles::Use(const std::string& File) const {
    if (File.empty())
        return std::nullopt;
    // Named files are tested before the folder, so a file that is both named and listed is
    // reported under its own key.
    for (const auto& [Key, Named] : FNamed)
        if (IsSameFileName(Named, File))
            return TDataFileUse{Key, "would read it", false};
    if (FFolder.empty())
        return std::nullopt;
    // A file the run makes there only once it runs (its log) is not listed yet.
    if (FMatch && FileLiesInFolder(File, FFolder, FRecursive) &&
        FMatch(ExtractFileName(File), FFilter))
        return TDataFileUse{"DataFolder", "would read it as a data file (Filter=" + FFilter + ")",
                            true};
    // This finds a listed file under another name, such as a hard link elsewhere or a link in the
    // folder whose target lies outside it, which the test by path above misses.
    if (const TFileId Id = FileIdOf(File); Id != TFileId{0, 0} && FFolderIds.count(Id))
        return TDataFileUse{"DataFolder", "would read it as a data file", true};
    return std::nullopt;
}

std::string TLoadDataFiles::WrittenOverProblem(const std::string& Key,
                                               const std::string& Written) const {
    const auto Read = Use(Written);
    if (!Read)
        return "";
    return Key + " names the file " + Written + " that " + Read->Key +
           (Read->InFolder ? " holds" : " names") + ": the run would write over the data it reads";
}

TLoadDataFiles TLoadDataFiles::OfSession(const TConvertSession& Session, TMaskMatch Match) {
    TLoadDataFiles Files;
    TSourceSetOptions& Set = Session.GetSourceSetOptions();
    // Folder stays null unless the set is of the many-item kind and its choice options are a
    // folder choice. A source that is neither a folder nor a file leaves the result empty, and Use
    // then finds nothing for any name.
    const auto* Many = dynamic_cast<const TNItemSourceSetOptions*>(&Set);
    const auto* Folder =
        Many ? dynamic_cast<const TFolderChoiceOptions*>(&Many->GetChoiceOptions()) : nullptr;
    if (Folder) {
        Files.SetFolder(Folder->DataFolder, Folder->Filter, Folder->Recursive, Folder->GetFiles(),
                        std::move(Match));
    } else if (const auto* File =
                   dynamic_cast<const TFileSourceOptions*>(&Set.GetSourceOptions())) {
        Files.AddFile("SourceFile", File->GetFileName());
    }
    return Files;
}
