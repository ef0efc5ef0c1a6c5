// Fuzz target: the record splitter on one record text, with separator and quote from the first
// bytes; checks the values against what the text can hold.
#include "files/text/ULineTextParser.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    TLineTextParser Parser;
    Parser.SetDelimiter(fuzzsupport::TakeDelimiter(Input));
    Parser.SetQuoteChar(fuzzsupport::TakeQuote(Input));
    const std::string_view Text = Input.Rest();
    Parser.SetTextView(Text);
    Parser.Split();
    size_t Total = 0;
    for (size_t Index = 0; Index < Parser.Count(); ++Index)
        Total += Parser.Value(Index).size();
    // Undoing doubled quotes and dropping separators only ever shortens the text.
    if (Total > Text.size())
        fuzzsupport::Fail("values longer than their text");
    if (Parser.Count() > Text.size() + 1)
        fuzzsupport::Fail("more values than bytes");
    std::vector<std::string> Copies;
    Parser.AssignValuesTo(Copies);
    if (Copies.size() != Parser.Count())
        fuzzsupport::Fail("copies differ in number");
    // The same split from an owned copy.
    Parser.KeepText();
    for (size_t Index = 0; Index < Parser.Count(); ++Index)
        if (Parser.Value(Index) != Copies[Index])
            fuzzsupport::Fail("kept text changed a value");
    return 0;
}
