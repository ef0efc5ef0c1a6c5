// The ways a per-user settings file (conf.ini, config.ini) is found damaged or replaced by
// something that is no file, shared by the command-line and window tests that start on them.
#pragma once

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace testsupport {

/// One way a settings file is damaged: how to make it, what the program says of it and how to
/// tell it is still there as it was.
struct TSettingsDamage {
    std::string What;
    std::function<void(const std::filesystem::path&)> Make;
    std::string Said;
    std::function<bool(const std::filesystem::path&)> Kept;
};

inline std::vector<TSettingsDamage> SettingsFileDamages() {
    namespace fs = std::filesystem;
    return {
        {"a folder", [](const fs::path& P) { fs::create_directory(P); },
         "is a folder, not a regular file", [](const fs::path& P) { return fs::is_directory(P); }},
        {"a FIFO without a writer",
         [](const fs::path& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); },
         "is a FIFO, not a regular file", [](const fs::path& P) { return fs::is_fifo(P); }},
        {"over 64 MB",
         [](const fs::path& P) {
             std::ofstream(P) << "[App]\n";
             fs::resize_file(P, (64u << 20) + 1);
         },
         "is larger than 64 MB", [](const fs::path& P) { return fs::file_size(P) > (64u << 20); }},
        {"a link to itself", [](const fs::path& P) { fs::create_symlink(P.filename(), P); },
         "Too many levels of symbolic links",
         [](const fs::path& P) { return fs::is_symlink(fs::symlink_status(P)); }},
        {"a NUL byte",
         [](const fs::path& P) { WriteFile(P.string(), std::string("[App]\nA=\0\n", 10)); },
         "holds a NUL byte", [](const fs::path& P) { return fs::file_size(P) == 10; }},
        {"unreadable",
         [](const fs::path& P) {
             WriteFile(P.string(), "[App]\n");
             fs::permissions(P, fs::perms::none);
         },
         "Permission denied", [](const fs::path& P) { return fs::exists(P); }},
    };
}

} // namespace testsupport
