// Where the checkout, its test data and the built programs are. Every test file sees this header
// (cmake/Kestrova.cmake includes it first); the paths themselves are written once, into a file the
// build generates, so that no other test file's compilation depends on where the checkout is: a
// clone at another path reuses the compiler cache, and a moved build recompiles one file.
#pragma once

namespace testsupport::paths {

extern const char SourceDir[];
extern const char TestData[];
extern const char CmdProgram[];
extern const char Program[];

} // namespace testsupport::paths

#define KESTROVA_SOURCE_DIR (::testsupport::paths::SourceDir)
#define KESTROVA_TEST_DATA (::testsupport::paths::TestData)
#define KESTROVA_CMD_PROGRAM (::testsupport::paths::CmdProgram)
#define KESTROVA_PROGRAM (::testsupport::paths::Program)
