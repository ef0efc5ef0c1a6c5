// Fuzz target: the delimited-text reader over a whole file, with its settings (separator, quote,
// multi-line records, column count, start row, header, encoding, block size, the destination's
// character limits) from the first bytes. A record without a fault holds no value of more
// characters than its column's limit.
#include "files/text/UTxtReader.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const char Delimiter = fuzzsupport::TakeDelimiter(Input);
    const char Quote = fuzzsupport::TakeQuote(Input);
    const uint8_t Flags = Input.TakeByte();
    const int ColumnCount = static_cast<int>(Input.TakeBelow(6));
    const int64_t StartRow = 1 + Input.TakeBelow(4);
    const std::string Encoding = fuzzsupport::TakeEncoding(Input);
    const int64_t BlockSize = fuzzsupport::TakeBlockSize(Input);
    // A small largest value makes records be cut and refused as they are read.
    const int64_t MaxValueSize =
        (Flags & 16) ? 1 + Input.TakeBelow(64) : TTxtReader::DefaultMaxValueSize;
    // Character limits of up to six columns: 0 to 12, or none (-1), or not read (-2).
    std::vector<int64_t> Limits;
    if (Flags & 32)
        for (int Column = 0; Column < 6; ++Column)
            Limits.push_back(static_cast<int64_t>(Input.TakeBelow(15)) - 2);
    const std::string File = fuzzsupport::WriteScratchFile("input.txt", Input.Rest());
    try {
        // A memory limit of 0 streams the file from disk; the default keeps it in memory.
        TTxtReader Reader(BlockSize, (Flags & 4) ? 0 : 104857599);
        Reader.SetFileName(File);
        Reader.SetDelimiter(Delimiter)
            .SetQuoteChar(Quote)
            .SetMultiLine(Flags & 1)
            .SetColumnCount(ColumnCount)
            .SetStartRow(StartRow)
            .SetMaxValueSize(MaxValueSize);
        Reader.SetEncodingName(Encoding);
        Reader.SetHasHeader(Flags & 2);
        Reader.Open();
        if (Flags & 32)
            Reader.SetColumnCharLimits(Limits);
        const int Columns = Reader.GetColumnCount();
        for (int Index = 0; Index < Columns; ++Index)
            Reader.GetColumnName(Index);
        size_t Bytes = 0;
        for (int Guard = 0; Reader.HasNext() && Guard < 100000; ++Guard) {
            Reader.Next();
            for (int Index = 0; Index < Reader.GetValueCount(); ++Index)
                Bytes += Reader.ValueView(Index).size();
            std::string Scratch;
            for (int Index = 0; Index < Columns; ++Index)
                Bytes += Reader.FilteredValueView(Index, Scratch).size();
            if (!Reader.GetRecordFault().empty())
                Bytes += Reader.GetRecordValues().size();
            for (size_t Index = 0; Reader.GetRecordFault().empty() && Index < Limits.size() &&
                                   Index < static_cast<size_t>(Reader.GetValueCount());
                 ++Index) {
                const std::string_view Value = Reader.ValueView(static_cast<int>(Index));
                const auto Chars = std::count_if(Value.begin(), Value.end(), [](char Byte) {
                    return (static_cast<unsigned char>(Byte) & 0xC0) != 0x80;
                });
                if (Limits[Index] >= 0 && Chars > Limits[Index])
                    fuzzsupport::Fail("a value past its column's limit was taken");
            }
            Reader.GetPositionText();
        }
        Reader.GetRecordCount();
        if (Flags & 8) {
            Reader.GotoIndex(1);
            if (Reader.HasNext())
                Reader.Next();
        }
        Reader.Close();
    } catch (const EKestrova&) {
        // A refusal with a message is a fine answer to bad input.
    }
    return 0;
}
