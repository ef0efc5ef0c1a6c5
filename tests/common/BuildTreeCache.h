// A peer's answers (python, LibreOffice) kept in the build tree under a key of their inputs, so
// that a later row or run does not start the peer again for the same question.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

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

} // namespace testsupport
