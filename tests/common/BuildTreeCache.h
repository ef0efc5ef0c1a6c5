// A peer's answers (python, LibreOffice) kept in the build tree under a key of their inputs, so
// that a later row or run does not start the peer again for the same question.
#pragma once

#include "tests/common/FileLock.h"
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testsupport {

/// The build tree's folder Name for kept answers, made if missing.
inline std::filesystem::path BuildTreeFolder(const std::string& Name) {
    const std::filesystem::path Folder =
        std::filesystem::path(KESTROVA_CMD_PROGRAM).parent_path().parent_path() / Name;
    std::filesystem::create_directories(Folder);
    return Folder;
}

/// The key of Text (FNV-1a in 16 hex digits): the name of what was made from it.
inline std::string ContentKey(std::string_view Text) {
    uint64_t Hash = 1469598103934665603ull;
    for (const char Byte : Text)
        Hash = (Hash ^ static_cast<unsigned char>(Byte)) * 1099511628211ull;
    char Key[17];
    std::snprintf(Key, sizeof(Key), "%016llx", static_cast<unsigned long long>(Hash));
    return Key;
}

/// When File (a peer's own module or program) was last written, as text ("0" when missing): a
/// part of a key that an upgrade of the peer changes.
inline std::string InstalledStamp(const std::filesystem::path& File) {
    std::error_code Error;
    const auto Written =
        std::filesystem::last_write_time(std::filesystem::canonical(File, Error), Error);
    return std::to_string(Error ? 0 : Written.time_since_epoch().count());
}

/// A file a peer reads: its name (whose extension some peers go by), its bytes, the peer's word
/// for its syntax, and the file its reading goes to.
struct TPeerInput {
    std::string Name;
    std::string Text;
    std::string Format;
    std::filesystem::path Reading;
};

/// Runs python's Script once over Inputs (its arguments: each file, its format and its reading's
/// file) for every row and run that asks for the folder Readings: the first, holding the folder's
/// lock, runs it and marks the folder done; rows side by side wait on the lock, later ones find the
/// mark. Returns "" with *Code 0, or what python said when it failed (*Code not 0).
inline std::string PythonReadingsOnce(const std::filesystem::path& Readings,
                                      std::string_view Script,
                                      const std::vector<TPeerInput>& Inputs, int* Code) {
    const TFileLock Lock(Readings.string() + ".lock");
    if (!Lock.Held()) {
        *Code = -1;
        return "cannot lock " + Readings.string();
    }
    *Code = 0;
    if (std::filesystem::exists(Readings / "done"))
        return "";
    std::filesystem::create_directories(Readings);
    const TempDir Sources;
    const std::string ScriptFile = Sources.File("read.py");
    WriteFile(ScriptFile, std::string(Script));
    std::string Arguments;
    for (const TPeerInput& Each : Inputs) {
        const std::string Source = Sources.File(Each.Name);
        WriteFile(Source, Each.Text);
        Arguments += " " + ShellQuoted(Source) + " " + Each.Format + " " +
                     ShellQuoted(Each.Reading.string());
    }
    const std::string Said =
        RunCommand("/usr/bin/python3 " + ShellQuoted(ScriptFile) + Arguments + " 2>&1", Code);
    if (*Code != 0)
        return Said;
    WriteFile((Readings / "done").string(), "");
    return "";
}

} // namespace testsupport
