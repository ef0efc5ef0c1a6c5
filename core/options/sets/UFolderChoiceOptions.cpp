// The item choice of a many-file source: the files of one folder that match a mask, and the moving
// of converted files after a run.
#include "core/options/sets/UFolderChoiceOptions.h"

#include "core/options/source/UFileSourceOptions.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/Paths.h"
#include "support/UTextList.h"
#include "platform/ini/IniKeyReads.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>
#include <system_error>
#include <utility>

// ---- Folder scan hook --------------------------------------------------------------------------

static TFolderScanFunction& RegisteredScan() {
    static TFolderScanFunction Scan;
    return Scan;
}

TFolderScanFunction SetFolderScanFunction(TFolderScanFunction Scan) {
    TFolderScanFunction Previous = std::move(RegisteredScan());
    RegisteredScan() = std::move(Scan);
    return Previous;
}

// ---- Moving without replacing ------------------------------------------------------------------

static std::string ErrorText(int Error) {
    if (Error == EEXIST)
        return "a file of that name exists already";
    return std::strerror(Error);
}

namespace {

/// Closes a descriptor when it goes out of scope.
class TFd {
public:
    explicit TFd(int Fd) : Fd_(Fd) {}
    ~TFd() {
        if (Fd_ >= 0)
            ::close(Fd_);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    int Get() const { return Fd_; }
    /// Closes now; the error of close, 0 when it succeeded.
    int Close() {
        const int Result = ::close(Fd_) == 0 ? 0 : errno;
        Fd_ = -1;
        return Result;
    }

private:
    int Fd_;
};

} // namespace

/// Copies Source into a new file Target (never an existing one); 0 or the error number. A partly
/// written target is removed.
static int CopyToNewFile(const std::string& Source, const std::string& Target) {
    TFd In(::open(Source.c_str(), O_RDONLY | O_CLOEXEC));
    if (In.Get() < 0)
        return errno;
    struct stat Info {};
    if (::fstat(In.Get(), &Info) != 0)
        return errno;
    TFd Out(::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Info.st_mode & 07777));
    if (Out.Get() < 0)
        return errno;
    int Error = 0;
    char Buffer[1 << 16];
    for (;;) {
        const ssize_t Read = ::read(In.Get(), Buffer, sizeof Buffer);
        if (Read < 0 && errno == EINTR)
            continue;
        if (Read < 0) {
            Error = errno;
            break;
        }
        if (Read == 0)
            break;
        for (ssize_t Written = 0; Written < Read;) {
            const ssize_t Step =
                ::write(Out.Get(), Buffer + Written, static_cast<size_t>(Read - Written));
            if (Step < 0 && errno == EINTR)
                continue;
            if (Step < 0) {
                Error = errno;
                break;
            }
            Written += Step;
        }
        if (Error != 0)
            break;
    }
    if (Error == 0 && ::fsync(Out.Get()) != 0)
        Error = errno;
    if (Error == 0) {
        const struct timespec Times[2] = {Info.st_atim, Info.st_mtim};
        ::futimens(Out.Get(), Times);
    }
    if (const int CloseError = Out.Close(); Error == 0)
        Error = CloseError;
    if (Error != 0)
        ::unlink(Target.c_str());
    return Error;
}

std::string MoveFileWithoutReplace(const std::string& Source, const std::string& Target) {
    if (::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE) == 0)
        return "";
    int Error = errno;
    // File systems that cannot rename without replacing: a hard link never replaces either.
    if (Error == EINVAL || Error == ENOSYS || Error == EOPNOTSUPP) {
        if (::link(Source.c_str(), Target.c_str()) == 0) {
            if (::unlink(Source.c_str()) == 0)
                return "";
            Error = errno;
            ::unlink(Target.c_str());
            return ErrorText(Error);
        }
        Error = errno;
    }
    if (Error != EXDEV)
        return ErrorText(Error);
    // Another file system: copy, then remove the source; the file never exists twice at the end.
    if (const int CopyError = CopyToNewFile(Source, Target); CopyError != 0)
        return ErrorText(CopyError);
    if (::unlink(Source.c_str()) != 0) {
        Error = errno;
        ::unlink(Target.c_str());
        return ErrorText(Error);
    }
    return "";
}

// ---- The option model --------------------------------------------------------------------------

void TFolderChoiceOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WritePath(SectionName, "DataFolder", DataFolder);
    Ini.WriteBool(SectionName, "Recursive", Recursive);
    Ini.WriteString(SectionName, "Filter", Filter);
    Ini.WriteBool(SectionName, "MoveFiles", MoveFiles);
    Ini.WritePath(SectionName, "MoveToFolder", MoveToFolder);
    Ini.WriteBool(SectionName, "FileNameAsColumn", FileNameAsColumn);
    Ini.UpdateFile();
}

void TFolderChoiceOptions::LoadFromFile(const std::string& FileName,
                                        const std::string& SectionName) {
    {
        IniFile Ini(FileName);
        DataFolder = Ini.ReadPath(SectionName, "DataFolder");
        Recursive = Ini.ReadBool(SectionName, "Recursive", false);
        Filter = Ini.ReadString(SectionName, "Filter");
        MoveFiles = Ini.ReadBool(SectionName, "MoveFiles", false);
        MoveToFolder = Ini.ReadPath(SectionName, "MoveToFolder");
        FileNameAsColumn = Ini.ReadBool(SectionName, "FileNameAsColumn", false);
        if (Filter.empty()) {
            const std::string Ext = Ini.ReadString(SectionName, "Ext");
            Filter = Ext.empty() || SameTextIgnoringCase(Ext, "all") ? "*.*" : "*." + Ext;
        }
    }
    if (!DirectoryExists(DataFolder))
        TLog::GetLogger("cmdline").Error(FolderProblem(DataFolder));
    AfterLoad();
}

std::string TFolderChoiceOptions::FolderProblem(const std::string& Folder) {
    if (Folder.empty())
        return "DataFolder is empty: name the folder whose files are read";
    return IniSettingForMessage("DataFolder", Folder) + " names no folder";
}

bool TFolderChoiceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TFolderChoiceOptions&>(Other);
    return DataFolder == O.DataFolder && Filter == O.Filter && Recursive == O.Recursive;
}

void TFolderChoiceOptions::AfterLoad() {
    Rescan();
}

void TFolderChoiceOptions::Rescan() {
    FScanned = TFolderScanResult();
    // No folder is not the root folder: scanning "/" would list the whole machine.
    if (!DataFolder.empty()) {
        const TFolderScanFunction& Scan = RegisteredScan();
        if (!Scan)
            throw EKestrova("No folder scanner is available");
        FScanned = Scan(IncludeTrailingPathDelimiter(DataFolder), Filter, Recursive);
    }
    FillItems();
}

void TFolderChoiceOptions::FillItems() {
    Items.clear();
    Items.reserve(FScanned.Files.size());
    for (const auto& File : FScanned.Files)
        Items.push_back(ToItemName(File));
}

// ---- Items -------------------------------------------------------------------------------------

bool TFolderChoiceOptions::IsInsideDataFolder(const std::string& Path, std::string* Rest) const {
    if (DataFolder.empty())
        return false;
    const std::string Folder = IncludeTrailingPathDelimiter(DataFolder);
    if (Path.compare(0, Folder.size(), Folder) != 0)
        return false;
    if (Rest)
        *Rest = Path.substr(Folder.size());
    return true;
}

std::string TFolderChoiceOptions::ToItemName(const std::string& Path) const {
    std::string Rest;
    if (!IsInsideDataFolder(Path, &Rest))
        return Path;
    const size_t First = Rest.find_first_not_of('/');
    return First == std::string::npos ? std::string() : Rest.substr(First);
}

std::string TFolderChoiceOptions::ToItemPath(const std::string& ItemName) const {
    if (DataFolder.empty() || IsInsideDataFolder(ItemName, nullptr) ||
        (!ItemName.empty() && ItemName.front() == '/'))
        return ItemName;
    return IncludeTrailingPathDelimiter(DataFolder) + ItemName;
}

std::string TFolderChoiceOptions::GetFirstItem() const {
    return FScanned.FirstFile;
}

int32_t TFolderChoiceOptions::GetItemCount() const {
    return static_cast<int32_t>(FScanned.Files.size());
}

void TFolderChoiceOptions::PrepareItemSourceOptions(TSourceOptions& SourceOptions, int32_t Index) {
    if (Index < 0 || static_cast<size_t>(Index) >= FScanned.Files.size())
        RaiseItemIndexError(Index);
    auto* FileSource = dynamic_cast<TFileSourceOptions*>(&SourceOptions);
    if (!FileSource)
        throw EKestrova("TFolderChoiceOptions: " + ModelClassName(SourceOptions) +
                        " is no file source.");
    FileSource->FileNameAsColumn = FileNameAsColumn;
    FileSource->FileNameWithoutExt = WithoutFileExt;
    FileSource->FileNameFolder = DataFolder;
    FileSource->SetItem(ToItemPath(FScanned.Files[static_cast<size_t>(Index)]));
}

int32_t TFolderChoiceOptions::IndexOfItem(const std::string& ItemName) const {
    const std::string Path = ToItemPath(ItemName);
    const auto& Files = FScanned.Files;
    for (size_t Index = 0; Index < Files.size(); ++Index)
        if (Files[Index] == Path)
            return static_cast<int32_t>(Index);
    for (size_t Index = 0; Index < Files.size(); ++Index)
        if (SameTextIgnoringCase(Files[Index], Path))
            return static_cast<int32_t>(Index);
    return -1;
}

std::string TFolderChoiceOptions::GetItemCaption(const std::string& Path) const {
    return ChangeFileExt(ToItemName(Path), "");
}

// ---- After the run -----------------------------------------------------------------------------

void TFolderChoiceOptions::AfterConvertAll(const std::vector<std::string>& SucceededItems) {
    FMoveFailed = false;
    if (!MoveFiles || SucceededItems.empty())
        return;
    // A file left in place is loaded again by the next run: every failure fails the run.
    FMoveFailed = true;
    TLogger& Logger = TLog::GetLogger();
    if (MoveToFolder.empty()) {
        Logger.Error("The converted files are not moved: no folder to move them to is set.");
        return;
    }
    std::error_code FolderError;
    std::filesystem::create_directories(MoveToFolder, FolderError);
    if (FolderError) {
        Logger.Error("The converted files are not moved: cannot make the folder " + MoveToFolder +
                     ": " + FolderError.message());
        return;
    }
    bool Failed = false;
    for (const auto& File : SucceededItems) {
        // Only files of this folder choice are ever moved.
        if (IndexOfItem(File) < 0) {
            Logger.Error("Cannot move file " + File + ": it is no file of the folder " +
                         DataFolder + ".");
            Failed = true;
            continue;
        }
        if (!FileExists(File)) {
            Logger.Error("Cannot move file " + File + ": it does not exist any more.");
            Failed = true;
            continue;
        }
        const std::string Target =
            IncludeTrailingPathDelimiter(MoveToFolder) + ExtractFileName(File);
        Logger.Debug("Move file " + File + " to " + Target);
        if (const std::string Error = MoveFileWithoutReplace(File, Target); !Error.empty()) {
            Logger.Error("Cannot move file " + File + " to " + Target + ": " + Error);
            Failed = true;
        }
    }
    FMoveFailed = Failed;
}

std::string TFolderChoiceOptions::GetNoItemText() const {
    return "The folder " + IniTextForMessage(DataFolder) + " holds no file matching Filter=" +
           (Filter.empty() ? std::string("*.*") : IniTextForMessage(Filter)) +
           (Recursive ? " (sub-folders included)." : ".");
}

/// The folder as it stands on disk (links, "." and ".." resolved, no trailing "/"), so two
/// spellings of one folder compare equal.
static std::filesystem::path ResolvedFolder(const std::string& Folder) {
    std::error_code Error;
    std::filesystem::path Resolved = std::filesystem::weakly_canonical(Folder, Error);
    if (Error)
        Resolved = std::filesystem::path(Folder).lexically_normal();
    if (!Resolved.has_filename() && Resolved.has_parent_path() && Resolved != Resolved.root_path())
        Resolved = Resolved.parent_path();
    return Resolved;
}

/// Why no folder can be made at Folder, or nothing written into it, found by making and removing
/// a folder of our own where it is or would be made (a rule on paper would miss a read-only disk,
/// a system folder, another user's folder); empty when it can.
static std::string FolderCannotBeMadeReason(const std::string& Folder) {
    namespace fs = std::filesystem;
    std::error_code Error;
    const fs::path Wanted = fs::absolute(Folder, Error).lexically_normal();
    // The nearest folder that exists on the way to it.
    fs::path Existing = Wanted;
    while (!fs::exists(fs::symlink_status(Existing, Error)) && Existing.has_relative_path())
        Existing = Existing.parent_path();
    if (!fs::is_directory(fs::status(Existing, Error)))
        return Existing == Wanted || Existing.string() + "/" == Wanted.string()
                   ? "names a file, not a folder"
                   : "cannot be made: " + Existing.string() + " is a file, not a folder";
    // A view of the kernel's (a process list, devices) holds no files of a user's.
    struct statfs Kind {};
    if (::statfs(Existing.c_str(), &Kind) == 0) {
        constexpr long ProcFileSystem = 0x9fa0;
        constexpr long SysFileSystem = 0x62656572;
        constexpr long DevicesFileSystem = 0x1cd1;
        constexpr long CgroupFileSystem = 0x63677270;
        constexpr long DebugFileSystem = 0x64626720;
        const long Type = static_cast<long>(Kind.f_type);
        if (Type == ProcFileSystem || Type == SysFileSystem || Type == DevicesFileSystem ||
            Type == CgroupFileSystem || Type == DebugFileSystem)
            return (Existing == Wanted ? std::string("is")
                                       : "would be made in " + Existing.string() + ", which is") +
                   " a folder of the system's own view of the kernel, processes or devices, "
                   "which holds no files: name a folder of ordinary files";
    }
    std::string Probe = (Existing / ".kestrova-XXXXXX").string();
    if (::mkdtemp(Probe.data()) == nullptr)
        return (Existing == Wanted ? std::string("cannot be written into: ")
                                   : "cannot be made in " + Existing.string() + ": ") +
               std::strerror(errno);
    ::rmdir(Probe.c_str());
    return "";
}

/// Every real folder a recursive scan of Folder reaches, links to folders followed, each once.
static std::vector<std::filesystem::path> FoldersReached(const std::filesystem::path& Folder) {
    namespace fs = std::filesystem;
    std::vector<fs::path> Reached;
    std::vector<fs::path> Waiting{Folder};
    while (!Waiting.empty()) {
        const fs::path Next = Waiting.back();
        Waiting.pop_back();
        if (std::find(Reached.begin(), Reached.end(), Next) != Reached.end())
            continue;
        Reached.push_back(Next);
        std::error_code Error;
        for (fs::directory_iterator It(Next, fs::directory_options::skip_permission_denied, Error);
             !Error && It != fs::directory_iterator(); It.increment(Error)) {
            std::error_code Kind;
            if (It->is_directory(Kind))
                Waiting.push_back(fs::weakly_canonical(It->path(), Kind));
        }
    }
    return Reached;
}

std::string TFolderChoiceOptions::Validate() const {
    if (!DirectoryExists(DataFolder))
        return FolderProblem(DataFolder);
    // The files are moved only after their rows are loaded: a folder they cannot go to, or one
    // the next run scans again, is found now, before anything changes.
    if (!MoveFiles)
        return "";
    if (MoveToFolder.empty())
        return "MoveFiles=1 and MoveToFolder is empty: name the folder the loaded files are moved "
               "to";
    const std::string Given = IniSettingForMessage("MoveToFolder", MoveToFolder);
    if (const std::string Reason = FolderCannotBeMadeReason(MoveToFolder); !Reason.empty())
        return Given + " " + Reason + ": the loaded files could not be moved there";
    const std::filesystem::path Data = ResolvedFolder(DataFolder);
    const std::filesystem::path Move = ResolvedFolder(MoveToFolder);
    if (Move == Data)
        return Given + " is the DataFolder itself: the loaded files would stay where every run "
                       "loads them again";
    // The scan follows links to folders: a folder one of them leads to is scanned too.
    if (Recursive)
        for (const std::filesystem::path& Scanned : FoldersReached(Data)) {
            const std::filesystem::path Inside = Move.lexically_relative(Scanned);
            if (!Inside.empty() && *Inside.begin() != "..")
                return Given + " is inside " + IniSettingForMessage("DataFolder", DataFolder) +
                       (Scanned == Data ? std::string()
                                        : " (through a link, as " + Scanned.string() + ")") +
                       " and Recursive=1: every later run would load the moved files again";
        }
    // A file is never moved over another: one whose name the folder holds already, or one of the
    // name of another file of the run, would be left in place after its rows were loaded.
    std::map<std::string, std::string> Taken;
    for (const std::string& File : FScanned.Files) {
        const std::string Name = ExtractFileName(File);
        const std::filesystem::path Target = Move / Name;
        std::error_code Error;
        if (std::filesystem::exists(std::filesystem::symlink_status(Target, Error)))
            return Given + " already holds a file named " + IniTextForMessage(Name) +
                   ", the name of the file " + IniTextForMessage(File) +
                   " to be loaded: it could not be moved there after its rows are loaded; move "
                   "or rename one of the two first";
        if (const auto [At, New] = Taken.emplace(Name, File); !New)
            return Given + " would receive two files named " + IniTextForMessage(Name) + ", " +
                   IniTextForMessage(At->second) + " and " + IniTextForMessage(File) +
                   " (Recursive=1 reads both): the second could not be moved there after its "
                   "rows are loaded; rename one of the two first";
    }
    return "";
}
