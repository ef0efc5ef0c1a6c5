// Helpers of the zip tests: running python3 with Debian's zipfile and openpyxl, and patching
// archive bytes.
#pragma once

#include "tests/common/TestSupport.h"

#include <cstdint>
#include <string>

namespace zippeers {

/// Debian's python3 (the first one on PATH lacks Debian's modules).
inline const char* Python() {
    return "/usr/bin/python3";
}

/// Writes Script into Dir and runs it with the arguments; returns its output, code in *ExitCode.
inline std::string RunPython(const testsupport::TempDir& Dir, const std::string& Script,
                             const std::string& Arguments, int* ExitCode) {
    const std::string File = Dir.File("peer.py");
    testsupport::WriteFile(File, Script);
    return testsupport::RunCommand(std::string(Python()) + " " + File + " " + Arguments + " 2>&1",
                                   ExitCode);
}

inline void Put32At(std::string& Bytes, size_t Offset, uint32_t Value) {
    for (int Shift = 0; Shift < 32; Shift += 8)
        Bytes[Offset + Shift / 8] = static_cast<char>((Value >> Shift) & 0xFF);
}
inline void Put16At(std::string& Bytes, size_t Offset, uint16_t Value) {
    Bytes[Offset] = static_cast<char>(Value & 0xFF);
    Bytes[Offset + 1] = static_cast<char>(Value >> 8);
}
inline uint32_t Get32At(const std::string& Bytes, size_t Offset) {
    uint32_t Value = 0;
    for (int Shift = 0; Shift < 32; Shift += 8)
        Value |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[Offset + Shift / 8])) << Shift;
    return Value;
}
/// Offset of the first central directory header of an archive without a comment.
inline size_t FirstCentralHeader(const std::string& Archive) {
    return Get32At(Archive, Archive.size() - 22 + 16);
}

} // namespace zippeers
