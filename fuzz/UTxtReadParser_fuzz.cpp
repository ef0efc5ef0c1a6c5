// Fuzz target: text layout detection (quote, separator, header, column count) of a file, once with
// every guess open and once more with the guessed settings fed back, as the source page does.
#include "files/text/UTxtReadParser.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    TTxtParseParams Params;
    Params.Delimiter = fuzzsupport::TakeDelimiter(Input);
    Params.Quote = fuzzsupport::TakeQuote(Input);
    const uint8_t Flags = Input.TakeByte();
    Params.MultiLine = Flags & 1;
    Params.Header = Flags & 2;
    Params.StartRow = 1 + Input.TakeBelow(3);
    Params.ColumnCount = static_cast<int>(Input.TakeBelow(5));
    Params.Encoding = fuzzsupport::TakeEncoding(Input);
    Params.FileName = fuzzsupport::WriteScratchFile("layout.txt", Input.Rest());
    try {
        TTxtReadParser Parser;
        Parser.Parse(Params);
        Params.Delimiter = Parser.GetDetectedDelimiter();
        Params.Quote = Parser.GetDetectedQuote();
        Params.Header = Parser.GetDetectedHeader();
        Params.ColumnCount = Parser.GetDetectedColumnCount();
        Parser.Parse(Params);
        if (Parser.GetColumnCount() != static_cast<int>(Parser.GetColumnNames().size()))
            fuzzsupport::Fail("column count differs from the names");
    } catch (const EKestrova&) {
        // "The file is empty" and the like.
    }
    return 0;
}
