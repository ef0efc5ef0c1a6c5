// The user profile of a test's soffice call.
#pragma once

#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <filesystem>
#include <string>

namespace testsupport {

/// The -env:UserInstallation argument (shell-quoted) of a soffice call whose profile is the folder
/// Folder (absolute), seeded if new. A profile that records no last version counts every start as
/// the first after an upgrade, and such a start runs LibreOffice's graphics self-tests: about four
/// fifths of a conversion's CPU time. The seed records a last version no release reaches; nothing
/// of what LibreOffice reads or writes depends on it.
inline std::string LibreOfficeProfileArgument(const std::string& Folder) {
    const std::string Settings = Folder + "/user/registrymodifications.xcu";
    if (!std::filesystem::exists(Settings)) {
        std::filesystem::create_directories(Folder + "/user");
        WriteFile(Settings, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
                            "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
                            "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                            "<item oor:path=\"/org.openoffice.Setup/Product\"><prop "
                            "oor:name=\"ooSetupLastVersion\" oor:op=\"fuse\"><value>99.9</value>"
                            "</prop></item>\n"
                            "</oor:items>\n");
    }
    return ShellQuoted("-env:UserInstallation=file://" + Folder);
}

} // namespace testsupport
