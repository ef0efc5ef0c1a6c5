// Differential fuzz target: the block size never changes the lines. The same file is read in one
// large block and in tiny blocks (from memory and streamed), and every line and break must agree.
#include "files/base/UBlockTextReader.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

std::vector<std::string> ReadLines(const std::string& File, const std::string& Encoding,
                                   int64_t BlockSize, int64_t MemoryLimit) {
    TBlockTextReader Reader(BlockSize, MemoryLimit);
    Reader.SetFileName(File);
    Reader.SetEncodingName(Encoding);
    std::vector<std::string> Lines;
    while (Reader.HasNext()) {
        Reader.Next();
        Lines.emplace_back(Reader.CurrentLine());
        Lines.back() += '|';
        Lines.back() += Reader.CurrentLineBreak();
    }
    return Lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const int64_t BlockSize = 1 + Input.TakeBelow(16);
    const bool Stream = Input.TakeBool();
    const std::string Encoding = fuzzsupport::TakeEncoding(Input);
    const std::string File = fuzzsupport::WriteScratchFile("sizes.txt", Input.Rest());
    try {
        const auto Whole = ReadLines(File, Encoding, TBlockTextReader::DefaultBlockSize,
                                     TBlockTextReader::DefaultMemoryLimit);
        const auto Small =
            ReadLines(File, Encoding, BlockSize, Stream ? 0 : TBlockTextReader::DefaultMemoryLimit);
        if (Whole != Small)
            fuzzsupport::Fail("the block size changed the lines");
    } catch (const EKestrova&) {
    }
    return 0;
}
