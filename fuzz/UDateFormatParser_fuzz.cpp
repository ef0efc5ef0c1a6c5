// Fuzz target: date format detection and parsing of value texts: the detector table, the value and
// column detection of the file and Oracle parsers, and parsing with the detected or a chosen
// format.
#include "tables/UDateFormatParser.h"

#include "fuzz/FuzzSupport.h"
#include "platform/base/Error.h"
#include "tables/UDateFormatDetector.h"
#include "tables/USampleRows.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const std::unique_ptr<TDateFormatParser> Parsers[] = {CreateDateFormatParser(""),
                                                                 CreateDateFormatParser("Oracle"),
                                                                 CreateDateFormatParser("SQLite")};
    static const TDateFormatDetector Detector;
    fuzzsupport::TFuzzInput Input(Data, Size);
    TDateFormatParser& Parser = *Parsers[Input.TakeBelow(3)];
    const unsigned FormatChoice = Input.TakeByte();
    const std::string Value(Input.Rest());
    try {
        Detector.Detect(Value);
        Parser.DetectValueFormat(Value);
        const std::string Canonical = Parser.DetectRawFormat(Value);
        const auto& Formats = Parser.GetFormatList();
        const std::string Format =
            FormatChoice < Formats.size()
                ? Formats[FormatChoice]
                : (FormatChoice & 1 ? Canonical : std::string("Auto Detect"));
        Parser.NormalizeDateText(Value, Format);
        TDateTime Result{};
        (void)Parser.TryParseDateTime(Value, Format, Result);
        Parser.ParseDateTime(Value, Format);
    } catch (const EKestrova&) {
        // Unknown month names, parts out of range, formats that cannot be detected.
    }
    try {
        // The same bytes as a column of sample values, one per line.
        TSampleRows Rows;
        size_t Start = 0;
        while (Start <= Value.size() && Rows.size() < 64) {
            size_t End = Value.find('\n', Start);
            if (End == std::string::npos)
                End = Value.size();
            Rows.push_back({Value.substr(Start, End - Start)});
            Start = End + 1;
        }
        Parser.DetectColumnFormat(Rows, 0);
        Parser.DetectColumnFormatStrict(Rows, 0);
    } catch (const EKestrova&) {
        // Unknown month names, parts out of range, formats that cannot be detected.
    }
    return 0;
}
