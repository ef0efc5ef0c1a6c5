// Per-user and program folders (XDG conventions, /proc/self/exe) and small path-name helpers.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>

struct stat;

/// ${XDG_DATA_HOME:-$HOME/.local/share}, without a trailing "/". A relative XDG_DATA_HOME is
/// ignored.
std::string UserDataHome();
/// ${XDG_CONFIG_HOME:-$HOME/.config}, without a trailing "/". A relative XDG_CONFIG_HOME is
/// ignored.
std::string UserConfigHome();
/// XDG_DOCUMENTS_DIR from $XDG_CONFIG_HOME/user-dirs.dirs ($HOME expanded), else $HOME/Documents;
/// without a trailing "/". The folder need not exist.
std::string UserDocumentsDir();
/// The user's home folder: $HOME, else the password database entry.
std::string UserHomeDir();

/// Full file name of the running program (/proc/self/exe resolved).
std::string ProgramFilePath();
/// Folder of the running program, with a trailing "/".
std::string ProgramFolder();

/// Title set by the application at start-up; empty until set.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& Title);

/// Path with one "/" at its end (an empty path stays empty).
std::string IncludeTrailingPathDelimiter(const std::string& Path);
/// Path without "/" at its end (a lone "/" stays).
std::string ExcludeTrailingPathDelimiter(const std::string& Path);
/// Part after the last "/".
std::string ExtractFileName(const std::string& Path);
/// Part up to and including the last "/" (empty when there is none).
std::string ExtractFilePath(const std::string& Path);
/// Extension of the file name with its dot (".txt"); empty when the name has none.
/// A name starting with a dot alone (".profile") has no extension.
std::string ExtractFileExt(const std::string& Path);
/// File name with its extension replaced (Ext includes the dot, or is empty to remove it).
std::string ChangeFileExt(const std::string& Path, const std::string& Ext);

/// Whether a regular file (or other non-folder) exists at Path, links followed.
bool FileExists(const std::string& Path);
/// The largest settings, session, workspace or SQL file that is read whole: 64 MB.
inline constexpr uint64_t MaxWholeReadFileBytes = uint64_t(64) << 20;
/// Why the file at Path (links followed) must not be read whole, as the end of a sentence that
/// names it: "is a folder, not a regular file", "is a device, not a regular file" (FIFO, socket
/// likewise) or "is larger than 64 MB (<n> bytes)". Empty for a regular file of at most MaxBytes,
/// and for a path that does not exist or cannot be examined (opening it then tells why).
std::string WholeReadFileProblem(const std::string& Path,
                                 uint64_t MaxBytes = MaxWholeReadFileBytes);
/// The same for the status of an open file.
std::string WholeReadFileProblem(const struct stat& Info,
                                 uint64_t MaxBytes = MaxWholeReadFileBytes);
/// The folder for temporary files as the C++ library picks it: the first of TMPDIR, TMP, TEMP,
/// TEMPDIR that is set and not empty, else "/tmp"; it need not exist. Variable gets the name of
/// the variable it came from (empty for "/tmp").
std::string TemporaryFolder(std::string* Variable = nullptr);
/// A new file only this user may read, in the temporary folder, named Prefix and six random
/// characters, open for reading and writing (closed on exec); Path gets its name. Throws
/// EInOutError "Cannot create a temporary file in <folder> (<variable>): <reason>" when the folder
/// takes none (the variable is left out for "/tmp").
[[nodiscard]] int CreateTemporaryFile(const std::string& Prefix, std::string& Path);
/// Whether a folder exists at Path, links followed.
bool DirectoryExists(const std::string& Path);
/// Creates the folder and any missing parents with the given mode (umask applies);
/// true when the folder exists afterwards.
[[nodiscard]] bool ForceDirectories(const std::string& Path, mode_t Mode = 0777);
