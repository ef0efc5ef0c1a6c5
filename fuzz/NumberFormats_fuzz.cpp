// Fuzz target: number-format strings as files carry them, parsed, rebuilt, entered in a format
// list and used to show a value taken from the first input bytes.
#include "spreadsheet/model/NumberFormats.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    static const double Specials[] = {0.0, -1.5, 45000.75, 0.5, 1e20, -1e-7, 9.999e307};
    double Value = Specials[Input.TakeBelow(7)];
    if (Input.TakeBool()) {
        std::string_view Bytes = Input.Take(sizeof(double));
        char Raw[sizeof(double)] = {};
        std::memcpy(Raw, Bytes.data(), Bytes.size());
        std::memcpy(&Value, Raw, sizeof(double));
    }
    TFormatSettings Settings;
    if (Input.TakeBool()) {
        Settings.DecimalSeparator = ',';
        Settings.ThousandSeparator = '.';
        Settings.CurrencyString.clear();
    }
    const std::string Format(Input.Rest());
    TsNumFormatParser Parser(Format, Settings);
    const std::string Rebuilt = Parser.GetFormatString();
    TsNumFormatParser Again(Rebuilt, Settings);
    Parser.GetNumFormat();
    Parser.IsDateTimeFormat();
    TsNumFormatList List(Settings);
    const int32_t Index = List.AddFormat(Format);
    const TsNumFormatParams* Params = List.GetItem(Index);
    Params->GetNumFormat();
    IsDateTimeFormatParams(Params);
    IsTextFormatParams(Params);
    // A list keeps a format whose parse failed, and cells are shown through it all the same.
    FormatValueWithParams(Value, Params, Settings);
    CanShowValue(Value, Params, Settings);
    return 0;
}
