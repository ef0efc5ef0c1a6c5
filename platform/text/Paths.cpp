// Per-user and program folders and path-name helpers; "/" is the only separator.
#include "platform/text/Paths.h"

#include "platform/base/Error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Finds the user's, the program's and the temporary folders, and takes path names apart as plain
// text. Folder lookups ask the environment first and fall back to the password database,
// user-dirs.dirs or fixed defaults; an empty variable counts as unset because EnvValue gives the
// same empty text for both. The name helpers never touch the disk, while the existence checks,
// ForceDirectories and CreateTemporaryFile do. The application title is the only state kept
// between calls.
static std::string EnvValue(const char* Name) {
    const char* Value = std::getenv(Name);
    return Value ? std::string(Value) : std::string();
}

std::string UserHomeDir() {
    std::string Home = EnvValue("HOME");
    if (!Home.empty())
        return ExcludeTrailingPathDelimiter(Home);
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Result = nullptr;
    // The strings of Entry point into Buffer, so pw_dir must be copied out before Buffer goes. A
    // failed lookup, a missing entry or a buffer that is too small ends in "/".
    if (getpwuid_r(getuid(), &Entry, Buffer.data(), Buffer.size(), &Result) == 0 && Result &&
        Result->pw_dir)
        return ExcludeTrailingPathDelimiter(Result->pw_dir);
    return "/";
}

// An XDG base folder: the variable when it holds an absolute path, else the fallback under home.
static std::string XdgFolder(const char* Variable, const char* HomeRelative) {
    const std::string Value = EnvValue(Variable);
    if (!Value.empty() && Value[0] == '/')
        return ExcludeTrailingPathDelimiter(Value);
    const std::string Home = UserHomeDir();
    // A home of "/" is dropped before joining, giving "/.config" rather than "//.config".
    return (Home == "/" ? std::string() : Home) + "/" + HomeRelative;
}

std::string UserDataHome() {
    return XdgFolder("XDG_DATA_HOME", ".local/share");
}

std::string UserConfigHome() {
    return XdgFolder("XDG_CONFIG_HOME", ".config");
}

// The value of one line of user-dirs.dirs ("$HOME/Docs" or "/abs/path", quoted), expanded.
static std::string ParseUserDirValue(std::string Value) {
    while (!Value.empty() && (Value.back() == ' ' || Value.back() == '\t' || Value.back() == '\r'))
        Value.pop_back();
    if (Value.size() < 2 || Value.front() != '"' || Value.back() != '"')
        return std::string();
    std::string Path;
    for (size_t Pos = 1; Pos + 1 < Value.size(); ++Pos) {
        // A backslash makes the next character literal. The bound keeps that character before the
        // closing quote, so a backslash right in front of the quote is kept as itself.
        if (Value[Pos] == '\\' && Pos + 2 < Value.size())
            ++Pos;
        Path += Value[Pos];
    }
    // "$HOME" must be the whole path or be followed by "/", so "$HOMEWORK/x" is not expanded. With
    // a home of /home/u, "$HOME/Docs" gives "/home/u/Docs".
    if (Path.rfind("$HOME", 0) == 0 && (Path.size() == 5 || Path[5] == '/'))
        return ExcludeTrailingPathDelimiter(UserHomeDir() + Path.substr(5));
    if (!Path.empty() && Path[0] == '/')
        return ExcludeTrailingPathDelimiter(Path);
    return std::string();
}

std::string UserDocumentsDir() {
    // A file that cannot be opened makes the first getline fail, which leads to the Documents
    // fallback.
    std::ifstream File(UserConfigHome() + "/user-dirs.dirs");
    std::string Line;
    std::string Found;
    while (std::getline(File, Line)) {
        size_t Start = Line.find_first_not_of(" \t");
        if (Start == std::string::npos || Line[Start] == '#')
            continue;
        const std::string Key = "XDG_DOCUMENTS_DIR=";
        if (Line.compare(Start, Key.size(), Key) != 0)
            continue;
        const std::string Value = ParseUserDirValue(Line.substr(Start + Key.size()));
        // The last usable line wins, and a later malformed or relative value does not erase an
        // earlier good one.
        if (!Value.empty())
            Found = Value;
    }
    if (!Found.empty())
        return Found;
    const std::string Home = UserHomeDir();
    return (Home == "/" ? std::string() : Home) + "/Documents";
}

std::string ProgramFilePath() {
    std::vector<char> Buffer(PATH_MAX);
    for (;;) {
        const ssize_t Length = readlink("/proc/self/exe", Buffer.data(), Buffer.size());
        if (Length < 0)
            return std::string();
        // readlink cuts a long target silently and adds no terminating zero. A result that fills
        // the buffer may therefore be cut, so it is read again with twice the room; only a shorter
        // one is known to be whole.
        if (static_cast<size_t>(Length) < Buffer.size())
            return std::string(Buffer.data(), static_cast<size_t>(Length));
        Buffer.resize(Buffer.size() * 2);
    }
}

std::string ProgramFolder() {
    return ExtractFilePath(ProgramFilePath());
}

static std::string& TitleStore() {
    static std::string Title;
    return Title;
}

std::string ApplicationTitle() {
    return TitleStore();
}

void SetApplicationTitle(const std::string& Title) {
    TitleStore() = Title;
}

std::string IncludeTrailingPathDelimiter(const std::string& Path) {
    // Adding "/" to an empty path would turn "the current folder" into the root folder.
    if (Path.empty() || Path.back() == '/')
        return Path;
    return Path + "/";
}

std::string ExcludeTrailingPathDelimiter(const std::string& Path) {
    std::string Result = Path;
    while (Result.size() > 1 && Result.back() == '/')
        Result.pop_back();
    return Result;
}

std::string ExtractFileName(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

std::string ExtractFilePath(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// Position of the extension's dot in Path, npos when the file name has none.
static size_t ExtensionDot(const std::string& Path) {
    const size_t Slash = Path.rfind('/');
    const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
    const size_t Dot = Path.rfind('.');
    // A dot at or before the start of the name is no extension: in "a.b/c" it belongs to the
    // folder, and in "/x/.profile" it opens the name. "/x/a.tar.gz" gives the last dot, so its
    // extension is ".gz".
    if (Dot == std::string::npos || Dot <= NameStart)
        return std::string::npos;
    return Dot;
}

std::string ExtractFileExt(const std::string& Path) {
    const size_t Dot = ExtensionDot(Path);
    return Dot == std::string::npos ? std::string() : Path.substr(Dot);
}

std::string ChangeFileExt(const std::string& Path, const std::string& Ext) {
    const size_t Dot = ExtensionDot(Path);
    return (Dot == std::string::npos ? Path : Path.substr(0, Dot)) + Ext;
}

bool FileExists(const std::string& Path) {
    struct stat Info {};
    // stat follows links, so a link whose target is gone counts as missing.
    return !Path.empty() && stat(Path.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

std::string WholeReadFileProblem(const struct stat& Info, uint64_t MaxBytes) {
    // Reading a device or a FIFO whole may never end (/dev/zero) or wait for ever for a writer.
    if (S_ISDIR(Info.st_mode))
        return "is a folder, not a regular file";
    if (S_ISCHR(Info.st_mode) || S_ISBLK(Info.st_mode))
        return "is a device, not a regular file";
    if (S_ISFIFO(Info.st_mode))
        return "is a FIFO, not a regular file";
    if (!S_ISREG(Info.st_mode))
        return "is not a regular file";
    // Exactly MaxBytes still passes. The type checks come first because st_size tells the length
    // of the content only for a regular file here.
    if (static_cast<uint64_t>(Info.st_size) > MaxBytes)
        return "is larger than " + std::to_string(MaxBytes >> 20) + " MB (" +
               std::to_string(Info.st_size) + " bytes)";
    return "";
}

std::string WholeReadFileProblem(const std::string& Path, uint64_t MaxBytes) {
    struct stat Info {};
    if (Path.empty() || stat(Path.c_str(), &Info) != 0)
        return "";
    return WholeReadFileProblem(Info, MaxBytes);
}

std::string TemporaryFolder(std::string* Variable) {
    for (const char* Name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const std::string Value = EnvValue(Name);
        if (Value.empty())
            continue;
        if (Variable)
            *Variable = Name;
        return Value;
    }
    // Clearing it keeps a name left in the caller's string from being taken for the source of
    // "/tmp".
    if (Variable)
        Variable->clear();
    return "/tmp";
}

int CreateTemporaryFile(const std::string& Prefix, std::string& Path) {
    std::string Variable;
    const std::string Folder = TemporaryFolder(&Variable);
    std::string Pattern = IncludeTrailingPathDelimiter(Folder) + Prefix + "XXXXXX";
    // mkostemp replaces the six X characters in Pattern itself and creates the file in the same
    // step, so no other process can take the name in between.
    const int Fd = mkostemp(Pattern.data(), O_CLOEXEC);
    if (Fd < 0)
        // The user set the folder through the variable: naming it says where to look.
        throw EInOutError("Cannot create a temporary file in " + Folder +
                          (Variable.empty() ? std::string() : " (" + Variable + ")") + ": " +
                          std::strerror(errno));
    // Path is set only on success. The caller then owns both the open descriptor and the file,
    // which nothing here closes or deletes.
    Path = Pattern;
    return Fd;
}

bool DirectoryExists(const std::string& Path) {
    struct stat Info {};
    return !Path.empty() && stat(Path.c_str(), &Info) == 0 && S_ISDIR(Info.st_mode);
}

bool ForceDirectories(const std::string& Path, mode_t Mode) {
    const std::string Target = ExcludeTrailingPathDelimiter(Path);
    if (Target.empty())
        return false;
    if (DirectoryExists(Target))
        return true;
    size_t Pos = 0;
    for (;;) {
        // Searching from Pos + 1 skips a leading "/". For "/a/b" the parts are "/a" and then, when
        // no slash is left, the whole "/a/b", after which the loop ends.
        Pos = Target.find('/', Pos + 1);
        const std::string Part = Target.substr(0, Pos);
        if (!Part.empty() && !DirectoryExists(Part)) {
            // Another process may create the same folder between the check and mkdir, so EEXIST is
            // no failure. If something other than a folder has that name, the last DirectoryExists
            // reports it.
            if (mkdir(Part.c_str(), Mode) != 0 && errno != EEXIST)
                return false;
        }
        if (Pos == std::string::npos)
            break;
    }
    return DirectoryExists(Target);
}
