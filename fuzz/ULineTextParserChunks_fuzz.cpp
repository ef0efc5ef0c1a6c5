// Differential fuzz target: splitting a record as it grows piece by piece (the way multi-line
// records arrive) gives the values of splitting the whole text at once.
#include "files/text/ULineTextParser.h"

#include "fuzz/FuzzSettings.h"
#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const char Delimiter = fuzzsupport::TakeDelimiter(Input);
    const char Quote = fuzzsupport::TakeQuote(Input);
    // Piece lengths: each byte of the plan cuts the next piece (0 gives an empty piece).
    const std::string_view Plan = Input.Take(Input.TakeBelow(16));
    const std::string_view Text = Input.Rest();

    TLineTextParser Whole;
    Whole.SetDelimiter(Delimiter).SetQuoteChar(Quote);
    Whole.SetText(Text);
    Whole.Split();

    TLineTextParser Grown;
    Grown.SetDelimiter(Delimiter).SetQuoteChar(Quote);
    size_t Pos = 0;
    size_t Step = 0;
    size_t EmptyPieces = 0;
    bool Started = false;
    while (Pos < Text.size() || !Started) {
        size_t Length =
            Plan.empty() ? Text.size() : static_cast<uint8_t>(Plan[Step++ % Plan.size()]) % 8;
        // Empty pieces are allowed, but the text must get through.
        if (Length == 0 && ++EmptyPieces > Plan.size()) {
            Length = 1;
            EmptyPieces = 0;
        }
        Length = std::min(Length, Text.size() - Pos);
        const std::string_view Piece = Text.substr(Pos, Length);
        if (!Started) {
            Grown.SetText(Piece);
            Grown.Split();
            Started = true;
        } else if (Length >= 2 && (Step & 1)) {
            // The two-part form used when a line and its break arrive separately.
            Grown.AppendText(Piece.substr(0, Length / 2), Piece.substr(Length / 2));
        } else {
            Grown.AppendText(Piece);
        }
        Pos += Length;
        if (Plan.empty())
            break;
    }
    if (Grown.GetText() != Text)
        fuzzsupport::Fail("the grown text differs from the whole");
    if (Grown.Count() != Whole.Count())
        fuzzsupport::Fail("piece by piece gives another number of values");
    for (size_t Index = 0; Index < Whole.Count(); ++Index)
        if (Grown.Value(Index) != Whole.Value(Index))
            fuzzsupport::Fail("piece by piece gives another value");
    return 0;
}
