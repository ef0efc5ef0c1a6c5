// Fuzz target: the text-file preview helpers (first and last lines, head and tail of any size, the
// preview of the source pages, whole-file reading) on a file in any encoding.
#include "files/base/UTxtFileUtils.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const std::string Encoding = fuzzsupport::TakeEncoding(Input);
    const int64_t HeadSize = Input.TakeBelow(24);
    const int64_t TailSize = Input.TakeBelow(24);
    const int64_t Count = Input.TakeBelow(8);
    const int64_t LineCount = Input.TakeBelow(2) ? 150 : Count;
    const std::string_view Bytes = Input.Rest();
    const std::string File = fuzzsupport::WriteScratchFile("preview.txt", Bytes);
    try {
        std::vector<std::string> Lines;
        ReadFirstLines(File, Count, Lines, Encoding);
        if (static_cast<int64_t>(Lines.size()) > Count)
            fuzzsupport::Fail("more first lines than asked for");
        ReadFirstLine(File, Encoding);
        ReadFirstLinesText(File, Encoding, Count);
        ReadFileHead(File, Encoding, HeadSize);
        ReadFileTail(File, Encoding, TailSize);
        ReadLastLinesText(File, Encoding, Count);
        GetFilePreviewText(File, Encoding, LineCount);
        ReadTextFile(File);
        ReadTextFileInEncoding(File, Encoding);
        SplitTextLines(Bytes);
    } catch (const EKestrova&) {
    }
    return 0;
}
