// Fuzz target: the block reader handing out the lines of a file in any encoding, read from memory
// or streamed from disk, with a start position and a reset part way.
#include "files/base/UBlockTextReader.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const int64_t BlockSize = fuzzsupport::TakeBlockSize(Input);
    const uint8_t Flags = Input.TakeByte();
    const int64_t Start = Input.TakeBelow(8);
    const std::string Encoding = fuzzsupport::TakeEncoding(Input);
    const std::string_view Text = Input.Rest();
    const std::string File = fuzzsupport::WriteScratchFile("block.txt", Text);
    try {
        TBlockTextReader Reader(BlockSize, (Flags & 1) ? 0 : TBlockTextReader::DefaultMemoryLimit);
        Reader.SetFileName(File);
        Reader.SetEncodingName(Encoding);
        if (Flags & 2)
            Reader.SetStartPosition(Start);
        int64_t Lines = 0;
        while (Reader.HasNext()) {
            Reader.Next();
            ++Lines;
            if (Lines > static_cast<int64_t>(Text.size()) + 1)
                fuzzsupport::Fail("more lines than bytes");
            if ((Flags & 4) && Lines == 2)
                Reader.CloseFile();
        }
        if (Reader.LineNumber() != Lines)
            fuzzsupport::Fail("line number differs from the lines handed out");
        Reader.Reset();
        if (Reader.HasNext())
            Reader.Next();
    } catch (const EKestrova&) {
    }
    return 0;
}
