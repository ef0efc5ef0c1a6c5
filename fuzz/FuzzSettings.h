// Reader settings that fuzz targets pick from input bytes: the separators, quotes and encodings
// users really choose, plus any byte now and then.
#pragma once

#include "files/base/UEncodingList.h"
#include "fuzz/FuzzSupport.h"

#include <cstdint>
#include <string>

namespace fuzzsupport {

inline char TakeDelimiter(TFuzzInput& Input) {
    static const char Common[] = {',', ';', '\t', ' ', '|', ':'};
    const uint8_t Byte = Input.TakeByte();
    return Byte < 192 ? Common[Byte % sizeof Common] : static_cast<char>(Input.TakeByte());
}

inline char TakeQuote(TFuzzInput& Input) {
    static const char Common[] = {'"', '\'', '\0'};
    const uint8_t Byte = Input.TakeByte();
    return Byte < 192 ? Common[Byte % sizeof Common] : static_cast<char>(Input.TakeByte());
}

/// "" (detect), or a key of the encoding list.
inline std::string TakeEncoding(TFuzzInput& Input) {
    const auto List = EncodingList();
    const unsigned Choice = Input.TakeBelow(static_cast<unsigned>(List.size()) + 1);
    return Choice == List.size() ? std::string() : std::string(List[Choice].Key);
}

/// A block size small enough to put block edges inside lines and characters, or the default.
inline int64_t TakeBlockSize(TFuzzInput& Input) {
    const uint8_t Byte = Input.TakeByte();
    return Byte < 200 ? 1 + Byte % 16 : 4194304;
}

} // namespace fuzzsupport
