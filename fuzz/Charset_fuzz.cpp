// Fuzz target: the charset layer: bytes in an encoding from the first byte decoded to UTF-8 and
// back, strictly and with replacement, through iconv, through the encoding list and through the
// writers' encoder.
#include "platform/text/Charset.h"

#include "files/base/UEncodingList.h"
#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const std::string Encoding = fuzzsupport::TakeEncoding(Input);
    const std::string Charset = Encoding.empty() ? std::string("UTF-8") : EncodingCharset(Encoding);
    const std::string_view Bytes = Input.Rest();

    const std::string Text = DecodeToUtf8(Bytes, Encoding);
    if (!IsValidUtf8(Text))
        fuzzsupport::Fail("decoding gave invalid UTF-8");
    EncodeFromUtf8(Text, Encoding);
    try {
        // The writers' encoder, on the decoded text and on the raw bytes, valid UTF-8 or not.
        TTextEncoder Encoder(Encoding);
        Encoder.Encode(Text);
        Encoder.Encode(Bytes);
        if (Encoder.ReplacedCount() > 0 && Encoder.FirstReplacedLine() < 1)
            fuzzsupport::Fail("a replaced character without its place");
    } catch (const EKestrova&) {
        // An encoding that cannot be written.
    }
    if (FindInvalidUtf8(Bytes) == std::string_view::npos && !IsValidUtf8(Bytes))
        fuzzsupport::Fail("the two UTF-8 checks disagree");
    try {
        const std::string Replaced = ToUtf8(Bytes, Charset, CharsetErrorMode::Replace);
        FromUtf8(Replaced, Charset, CharsetErrorMode::Replace);
        const std::string Strict = ToUtf8(Bytes, Charset);
        FromUtf8(Strict, Charset);
    } catch (const EKestrova&) {
        // Strict conversion of bytes that are not valid in the charset.
    }
    return 0;
}
