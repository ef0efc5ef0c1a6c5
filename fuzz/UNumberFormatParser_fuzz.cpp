// Fuzz target: number texts in their many dresses, told apart and converted for a statement and
// for files, with the separators from the first bytes.
#include "tables/UNumberFormatParser.h"

#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"
#include "platform/text/FormatSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    static const char Separators[] = {'.', ',', '\0', ' '};
    const char Decimal = Separators[Input.TakeBelow(4)];
    const char System = Separators[Input.TakeBelow(2)];
    const std::string Text(Input.Rest());
    const TNumberFormatParser Parser(Decimal, System);
    const TNumberFormat Kind = Parser.GetNumberFormat(Text);
    NumberFormatName(Kind);
    for (TNumberFormat Layout :
         {TNumberFormat::nfNormal, TNumberFormat::nfNetherlands, TNumberFormat::nfBoolean,
          TNumberFormat::nfHex, TNumberFormat::nfDollar, TNumberFormat::nfNumberInt})
        Parser.IsWrittenAs(Text, Layout);
    try {
        NumberInParentheses(Text);
    } catch (const EKestrova&) {
        // Parentheses that stand for no negative amount.
    }
    try {
        const std::string ForDb = Parser.ConvertNumber(Text, Kind, "DB");
        Parser.ConvertNumber(Text, Kind, "File");
        IsPlainNumberText(ForDb);
    } catch (const EKestrova&) {
        // A hexadecimal text beyond 64 bits.
    }
    ParseDouble(Text, System);
    return 0;
}
