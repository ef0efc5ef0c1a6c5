// Helpers of the compound-file tests: files built by our writer, byte patches, and python3 with
// Debian's olefile as the reading peer.
#pragma once

#include "platform/base/ByteStream.h"
#include "spreadsheet/cfb/CompoundFileStreams.h"
#include "tests/common/TestSupport.h"

#include <cstdint>
#include <string>

namespace oletest {

/// Deterministic content of N bytes.
inline std::string Content(size_t Size) {
    std::string Bytes(Size, '\0');
    for (size_t Index = 0; Index < Size; ++Index)
        Bytes[Index] = static_cast<char>(Index * 7 + Index / 251);
    return Bytes;
}

/// A compound file holding Bytes as its only stream.
inline std::string CompoundFile(const std::string& Bytes, const std::string& Name = "Workbook") {
    MemoryStream Source(Bytes), Built;
    TOLEStorage().WriteCompoundStream(Built, Source, Name);
    return Built.TakeBytes();
}

/// The stream of that name read through TOLEStorage.
inline std::string ReadStream(const std::string& File, const std::string& Name = "Workbook") {
    MemoryStream Source(File), Out;
    TOLEStorage().ReadCompoundStream(Source, Out, Name);
    return Out.TakeBytes();
}

inline uint32_t Get32(const std::string& Bytes, size_t Offset) {
    uint32_t Value = 0;
    for (int Shift = 0; Shift < 32; Shift += 8)
        Value |= static_cast<uint32_t>(static_cast<uint8_t>(Bytes[Offset + Shift / 8])) << Shift;
    return Value;
}
inline void Put32(std::string& Bytes, size_t Offset, uint32_t Value) {
    for (int Shift = 0; Shift < 32; Shift += 8)
        Bytes[Offset + Shift / 8] = static_cast<char>((Value >> Shift) & 0xFF);
}
inline void Put16(std::string& Bytes, size_t Offset, uint16_t Value) {
    Bytes[Offset] = static_cast<char>(Value & 0xFF);
    Bytes[Offset + 1] = static_cast<char>(Value >> 8);
}
/// File offset of a 512-byte sector of a version-3 file.
inline size_t Sector(size_t Number) {
    return 512 + Number * 512;
}
/// File offset of the FAT value of a sector (first FAT sector at sector 0).
inline size_t FatValue(size_t Number) {
    return Sector(0) + 4 * Number;
}
/// File offset of a directory entry (directory at sector 1).
inline size_t DirEntry(size_t Index) {
    return Sector(1) + 128 * Index;
}

/// Runs python3 with olefile over File, strict about every potential defect: prints the
/// streams' names and sizes, and writes the bytes of the stream Name to Out.
inline std::string Olefile(const testsupport::TempDir& Dir, const std::string& File,
                           const std::string& Name, const std::string& Out, int* ExitCode) {
    const std::string Script = Dir.File("olecheck.py");
    testsupport::WriteFile(Script, R"(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_POTENTIAL)
for entry in ole.listdir(streams=True, storages=False):
    print("/".join(entry), ole.get_size("/".join(entry)))
open(sys.argv[3], "wb").write(ole.openstream(sys.argv[2]).read())
)");
    return testsupport::RunCommand(
        "/usr/bin/python3 " + Script + " " + File + " " + Name + " " + Out + " 2>&1", ExitCode);
}

} // namespace oletest
