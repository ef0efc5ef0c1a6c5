// Fuzz target: the texts spreadsheet files hand to the model's utilities: cell and range
// addresses (A1 and R1C1), sheet-qualified addresses, rich-text runs, colour and length texts,
// line endings. Each address that parses is written back and must read the same again.
#include "spreadsheet/model/SpreadsheetUtils.h"

#include "fuzz/FuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckAddressRoundTrip(const std::string& Text) {
    uint32_t Row = 0, Col = 0;
    TsCellRefFlags Flags;
    if (!ParseCellString(Text, Row, Col, Flags) || Row == UINT32_MAX || Col == UINT32_MAX)
        return;
    uint32_t Row2 = 0, Col2 = 0;
    TsCellRefFlags Flags2;
    if (!ParseCellString(GetCellString(Row, Col, Flags), Row2, Col2, Flags2) || Row2 != Row ||
        Col2 != Col || !(Flags2 == Flags))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const uint32_t BaseRow = Input.TakeByte();
    const uint32_t BaseCol = Input.TakeByte();
    std::string Text(Input.Rest());

    CheckAddressRoundTrip(Text);
    uint32_t R1, C1, R2, C2;
    TsCellRefFlags Flags;
    (void)ParseCellRangeString(Text, R1, C1, R2, C2, Flags);
    std::string Sheet;
    (void)ParseSheetCellString(Text, Sheet, R1, C1);
    (void)ParseCellRowString(Text, R1);
    (void)ParseCellColString(Text, C1);
    if (ParseCellString_R1C1(Text, BaseRow, BaseCol, R1, C1, Flags)) {
        uint32_t R = 0, C = 0;
        TsCellRefFlags Back;
        if (!ParseCellString_R1C1(GetCellString_R1C1(R1, C1, Flags, BaseRow, BaseCol), BaseRow,
                                  BaseCol, R, C, Back) ||
            R != R1 || C != C1)
            std::abort();
    }

    std::string Plain;
    TsRichTextParams Runs;
    try {
        DecodeRichText(Text, Plain, Runs);
        std::string Again;
        TsRichTextParams RunsAgain;
        DecodeRichText(EncodeRichText(Plain, Runs), Again, RunsAgain);
    } catch (const ESpreadsheetError&) {
        // A malformed run.
    }
    try {
        HTMLColorStrToColor(Text);
    } catch (const ESpreadsheetError&) {
    }
    try {
        HTMLLengthStrToPts(Text, "pt");
    } catch (const ESpreadsheetError&) {
    }
    FixLineEndings(Text, Runs);
    std::string Target, Bookmark;
    SplitHyperlink(Text, Target, Bookmark);
    FileURIToFileName(Text);
    return 0;
}
