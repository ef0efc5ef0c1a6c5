// Record signatures, markers and little-endian field access shared by the zip reader and writer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zipformat {

// Fixed values and byte-order helpers that the reader and writer use, so both sides agree on one
// layout. The Get functions assemble numbers from bytes at an offset and the Put functions append
// them to a string, with the wider widths built from the narrower ones.
constexpr uint32_t LocalHeaderSignature = 0x04034b50;
constexpr uint32_t CentralHeaderSignature = 0x02014b50;
constexpr uint32_t EndOfCentralDirSignature = 0x06054b50;
constexpr uint32_t Zip64EndOfCentralDirSignature = 0x06064b50;
constexpr uint32_t Zip64LocatorSignature = 0x07064b50;
constexpr uint16_t Zip64ExtraId = 0x0001;

// Sizes of the fixed parts; names, extra fields and comments come on top.
constexpr size_t LocalHeaderSize = 30;
constexpr size_t CentralHeaderSize = 46;
constexpr size_t EndOfCentralDirSize = 22;
constexpr size_t Zip64EndOfCentralDirSize = 56;
constexpr size_t Zip64LocatorSize = 20;

/// A 16-bit or 32-bit field holding this value defers to the ZIP64 records.
constexpr uint16_t Max16 = 0xFFFF;
constexpr uint32_t Max32 = 0xFFFFFFFF;

constexpr uint16_t MethodStored = 0;
constexpr uint16_t MethodDeflated = 8;
// Flags are bit masks to test with &, unlike the method numbers above.
constexpr uint16_t FlagEncrypted = 0x0001;
constexpr uint16_t FlagUtf8Name = 0x0800;

// Does no bounds check: the caller must know that Offset + 1 lies inside Bytes. The uint8_t casts
// stop a byte such as 0xFF from being sign-extended over the other half.
inline uint16_t Get16(std::string_view Bytes, size_t Offset) {
    return static_cast<uint16_t>(static_cast<uint8_t>(Bytes[Offset]) |
                                 static_cast<uint8_t>(Bytes[Offset + 1]) << 8);
}
// The bytes 50 4B 03 04 give 0x4B50 | 0x0403 << 16 = 0x04034b50.
inline uint32_t Get32(std::string_view Bytes, size_t Offset) {
    return static_cast<uint32_t>(Get16(Bytes, Offset)) |
           static_cast<uint32_t>(Get16(Bytes, Offset + 2)) << 16;
}
inline uint64_t Get64(std::string_view Bytes, size_t Offset) {
    return static_cast<uint64_t>(Get32(Bytes, Offset)) |
           static_cast<uint64_t>(Get32(Bytes, Offset + 4)) << 32;
}
inline void Put16(std::string& Out, uint16_t Value) {
    Out.push_back(static_cast<char>(Value & 0xFF));
    Out.push_back(static_cast<char>(Value >> 8));
}
inline void Put32(std::string& Out, uint32_t Value) {
    Put16(Out, static_cast<uint16_t>(Value & 0xFFFF));
    Put16(Out, static_cast<uint16_t>(Value >> 16));
}
inline void Put64(std::string& Out, uint64_t Value) {
    Put32(Out, static_cast<uint32_t>(Value & 0xFFFFFFFF));
    Put32(Out, static_cast<uint32_t>(Value >> 32));
}

} // namespace zipformat
