// Texts that describe the running system, and the per-user folders of the program.
#pragma once

#include <string>

/// The build's platform text: "Win64" or "Win32" on Windows, "Linux x86_64" (or the Linux build's
/// processor) on Linux, "Unknown" for any other target.
std::string GetAppArchitecture();

/// Classification of a running Windows, as the platform reports it.
enum class TWindowsVersion {
    wvUnknown,
    wvWin95,
    wvWinNT4,
    wvWin98,
    wvWinME,
    wvWin2000,
    wvWinXP,
    wvWin2003OrXP64,
    wvWinVista,
    wvWin7,
    wvWin8,
    wvWin81,
    wvWin10,
    wvLaterThanWin10,
};

/// The version text of a Windows classification ("Windows 7", "Unknown Windows version", ...).
std::string WindowsVersionText(TWindowsVersion Version);

/// The running system's name: on Linux the PRETTY_NAME (else NAME) of /etc/os-release
/// (else /usr/lib/os-release); "Linux" when neither file names it.
std::string GetOSVersionText();
/// The same, read from the given os-release files in order (the first that names the system wins).
std::string OSVersionTextFromFiles(const std::string& FirstFile, const std::string& SecondFile);

/// The per-user data folder of the program, ending with "/": UserDataHome() + "/" + application
/// name + "/". The application name is ApplicationTitle() when set, else the executable's file name
/// without extension; its first ProductName + "Cmd" becomes ProductName, so the command-line build
/// shares the folder. The folder is not created here.
std::string ProductDataFolder(const std::string& ProductName);
/// ProductDataFolder for the given application name (the rule above without looking at the
/// program).
std::string ProductDataFolderFor(const std::string& ProductName, const std::string& AppName);
/// ProductDataFolder("Kestrova"), created with its parents when missing (the folder itself mode
/// 0700). Throws EInOutError when it cannot be created.
std::string EnsureProductDataFolder();

/// The user's Documents folder, ending with "/" (XDG documents folder, else $HOME/Documents).
std::string GetUserDocumentsFolder();
