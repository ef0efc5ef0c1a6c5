// Differential fuzz target: decoding a byte stream in pieces gives the text of decoding it at once,
// for every encoding of the list.
#include "files/base/UEncodingList.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    std::string Encoding = fuzzsupport::TakeEncoding(Input);
    if (Encoding.empty())
        Encoding = "utf8";
    const std::string_view Plan = Input.Take(1 + Input.TakeBelow(8));
    const std::string_view Bytes = Input.Rest();

    std::string Whole;
    TTextDecoder(Encoding).Decode(Bytes, /*IsFinal=*/true, Whole);

    TTextDecoder Decoder(Encoding);
    std::string Pieces;
    size_t Pos = 0;
    for (size_t Step = 0; Pos < Bytes.size(); ++Step) {
        const size_t Length = std::min<size_t>(
            1 + static_cast<uint8_t>(Plan[Step % Plan.size()]) % 7, Bytes.size() - Pos);
        Decoder.Decode(Bytes.substr(Pos, Length), /*IsFinal=*/false, Pieces);
        Pos += Length;
    }
    Decoder.Decode({}, /*IsFinal=*/true, Pieces);
    if (Pieces != Whole)
        fuzzsupport::Fail("decoding in pieces differs from decoding at once");
    if (Decoder.HasPendingBytes())
        fuzzsupport::Fail("bytes kept after the final piece");
    // The decoder is ready for a new stream.
    std::string Again;
    Decoder.Decode(Bytes, /*IsFinal=*/true, Again);
    if (Again != Whole)
        fuzzsupport::Fail("a reused decoder decodes differently");
    return 0;
}
