// System description texts and the program's per-user folders.
#include "support/USysInfo.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "platform/base/Error.h"
#include "platform/text/Paths.h"

// Supplies short texts that describe the build target and the running system, and works out the
// program's per-user folders. The architecture is fixed at compile time, with _WIN64 tested before
// _WIN32 because 64-bit Windows targets define both. For the system name, GetOSVersionText passes
// two paths to OSVersionTextFromFiles, which parses them one after the other through
// ReadOsRelease. For the data folder, ProductDataFolder picks an application name,
// ProductDataFolderFor turns it into a path, and EnsureProductDataFolder also creates it.
std::string GetAppArchitecture() {
#if defined(_WIN64)
    return "Win64";
#elif defined(_WIN32)
    return "Win32";
#elif defined(__linux__) && defined(__x86_64__)
    return "Linux x86_64";
#elif defined(__linux__) && defined(__aarch64__)
    return "Linux aarch64";
#elif defined(__linux__) && defined(__i386__)
    return "Linux x86";
#elif defined(__linux__)
    return "Linux";
#else
    return "Unknown";
#endif
}

std::string WindowsVersionText(TWindowsVersion Version) {
    switch (Version) {
    case TWindowsVersion::wvWin95:
        return "Windows 95";
    case TWindowsVersion::wvWinNT4:
        return "Windows NT v.4";
    case TWindowsVersion::wvWin98:
        return "Windows 98";
    case TWindowsVersion::wvWinME:
        return "Windows ME";
    case TWindowsVersion::wvWin2000:
        return "Windows 2000";
    case TWindowsVersion::wvWinXP:
        return "Windows XP";
    case TWindowsVersion::wvWin2003OrXP64:
        return "Windows Server 2003/Windows XP64";
    case TWindowsVersion::wvWinVista:
        return "Windows Vista";
    case TWindowsVersion::wvWin7:
        return "Windows 7";
    case TWindowsVersion::wvWin10:
        return "Windows 10";
    case TWindowsVersion::wvLaterThanWin10:
        return "Windows 11 or later";
    case TWindowsVersion::wvUnknown:
    case TWindowsVersion::wvWin8:
    case TWindowsVersion::wvWin81:
        return "Unknown Windows version";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Unknown Windows version";
}

// Value of an os-release assignment: quotes removed and backslash escapes resolved.
static std::string UnquoteOsReleaseValue(const std::string& Raw) {
    // The size test comes first because front() and back() need a non-empty string; it also keeps
    // a lone quote as it is.
    if (Raw.size() < 2 || (Raw.front() != '"' && Raw.front() != '\'') || Raw.back() != Raw.front())
        return Raw;
    std::string Value;
    const bool Double = Raw.front() == '"';
    // Stops before the closing quote. Within double quotes a backslash is dropped and the next
    // character taken literally, so "a\"b" gives a"b. The Pos + 2 test keeps the skip off the
    // closing quote: in "a\" the backslash itself stays.
    for (size_t Pos = 1; Pos + 1 < Raw.size(); ++Pos) {
        if (Double && Raw[Pos] == '\\' && Pos + 2 < Raw.size())
            ++Pos;
        Value += Raw[Pos];
    }
    return Value;
}

// A file that cannot be opened gives an empty map, and a key assigned twice keeps its last value.
static std::map<std::string, std::string> ReadOsRelease(const std::string& FileName) {
    std::map<std::string, std::string> Values;
    std::ifstream File(FileName);
    std::string Line;
    while (std::getline(File, Line)) {
        // getline removes only the LF; a CR left behind would hide the closing quote from
        // UnquoteOsReleaseValue.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        const size_t Equal = Line.find('=');
        if (Line.empty() || Line[0] == '#' || Equal == std::string::npos)
            continue;
        Values[Line.substr(0, Equal)] = UnquoteOsReleaseValue(Line.substr(Equal + 1));
    }
    return Values;
}

std::string OSVersionTextFromFiles(const std::string& FirstFile, const std::string& SecondFile) {
    for (const std::string& FileName : {FirstFile, SecondFile}) {
        if (!FileExists(FileName))
            continue;
        // Not const, because operator[] adds an empty entry for an absent key; absent and empty
        // values thus both fall through to the next choice.
        auto Values = ReadOsRelease(FileName);
        if (!Values["PRETTY_NAME"].empty())
            return Values["PRETTY_NAME"];
        if (!Values["NAME"].empty())
            return Values["NAME"];
    }
    return "Linux";
}

std::string GetOSVersionText() {
    return OSVersionTextFromFiles("/etc/os-release", "/usr/lib/os-release");
}

std::string ProductDataFolderFor(const std::string& ProductName, const std::string& AppName) {
    std::string Name = AppName;
    const std::string CmdName = ProductName + "Cmd";
    // With an empty product name the search would be for a bare "Cmd" and would cut it out of
    // unrelated names. Normally "KestrovaCmd" becomes "Kestrova" for the product "Kestrova".
    const size_t Pos = ProductName.empty() ? std::string::npos : Name.find(CmdName);
    if (Pos != std::string::npos)
        Name.replace(Pos, CmdName.size(), ProductName);
    return UserDataHome() + "/" + Name + "/";
}

std::string ProductDataFolder(const std::string& ProductName) {
    std::string AppName = ApplicationTitle();
    if (AppName.empty())
        AppName = ChangeFileExt(ExtractFileName(ProgramFilePath()), "");
    return ProductDataFolderFor(ProductName, AppName);
}

std::string EnsureProductDataFolder() {
    const std::string Folder = ProductDataFolder("Kestrova");
    // Parents the XDG rules let us create are private too.
    if (!ForceDirectories(Folder, 0700))
        throw EInOutError("Cannot create folder \"" + Folder + "\": " + std::strerror(errno));
    return Folder;
}

std::string GetUserDocumentsFolder() {
    return IncludeTrailingPathDelimiter(UserDocumentsDir());
}
