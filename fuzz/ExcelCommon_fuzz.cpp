// Fuzz target: a BIFF record stream as the XLS readers walk it: record headers, fixed fields,
// unicode strings that continue into CONTINUE records with their runs and extended data, byte
// strings in a code page (East Asian, Mac and unknown pages too), RK numbers and error bytes. Every
// failure must be the reader's exception; no read may leave the record body or the data, and every
// text must be UTF-8.
#include "spreadsheet/xls/ExcelCommon.h"

#include "fuzz/FuzzSupport.h"
#include "platform/text/Charset.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void CheckText(const std::string& Text) {
    if (!IsValidUtf8(Text))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    fuzzsupport::TFuzzInput Input(Data, Size);
    const uint8_t Mode = Input.TakeByte();
    const std::string_view Stream = Input.Rest();
    TsBIFFStream S(Stream);
    try {
        int Records = 0;
        while (S.NextRecord() && ++Records < 10000) {
            if (S.Position() > S.Size() || S.RemainingBytes() > S.Size() - S.Position())
                std::abort();
            switch ((S.Header().ID + Mode) % 6) {
            case 0: {
                TsRichTextParams Runs;
                const uint16_t Count = S.ReadWord();
                CheckText(S.ReadUnicodeString(Count, &Runs));
                for (const TsRichTextParam& R : Runs)
                    if (R.FirstIndex < 1 || R.HyperlinkIndex != -1)
                        std::abort();
                break;
            }
            case 1:
                CheckText(S.ReadString((Mode & 1) != 0));
                break;
            case 2: {
                // Single-byte, double-byte, combining-accent and Mac pages, and one no
                // converter knows.
                static const char* const Pages[] = {"cp1251", "ucs2le", "cp932",
                                                    "cp949",  "cp1258", "cp10000",
                                                    "cp950",  "cp874",  "cp99999"};
                CheckText(S.ReadByteString(S.ReadByte(), Pages[Mode % 9]));
            } break;
            case 3:
                (void)DecodeRKValue(S.ReadDWord());
                (void)ExcelCodeToErrorValue(S.ReadByte());
                break;
            case 4:
                (void)S.ReadWord();
                (void)S.ReadWord();
                (void)S.ReadDouble();
                break;
            default:
                break;
            }
        }
    } catch (const ESpreadsheetReadError&) {
    }
    if (S.Position() > S.Size())
        std::abort();
    return 0;
}
