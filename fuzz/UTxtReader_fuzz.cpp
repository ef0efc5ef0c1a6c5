// Fuzz target: the delimited-text reader over a whole file, with its settings (separator, quote,
// multi-line records, column count, start row, header, encoding, block size) from the first bytes.
#include "files/text/UTxtReader.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>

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
