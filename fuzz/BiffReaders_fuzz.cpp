// Fuzz target: the BIFF record loops over a raw workbook stream, as the three XLS readers walk
// it once the compound file has handed it over (BIFF8 and BIFF5) or the file is read as it is
// (BIFF2). Every failure must be one of our exceptions, never a crash or a runaway allocation.
#include "spreadsheet/xls/Biff2Reader.h"
#include "spreadsheet/xls/Biff5Reader.h"
#include "spreadsheet/xls/Biff8Reader.h"
#include "spreadsheet/model/Workbook.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

template <typename TReader> void ReadAs(const std::string& AData) {
    TsWorkbook Book;
    try {
        TReader Reader(&Book);
        Reader.InternalReadFromStream(AData);
        for (int32_t I = 0; I < Book.GetWorksheetCount(); ++I)
            Book.GetWorksheetByIndex(I)->GetLastRowIndex(true);
    } catch (const EKestrova&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Bytes(reinterpret_cast<const char*>(Data), Size);
    ReadAs<TsSpreadBIFF8Reader>(Bytes);
    ReadAs<TsSpreadBIFF5Reader>(Bytes);
    TsWorkbook Book;
    try {
        TsSpreadBIFF2Reader Reader(&Book);
        Reader.ReadRecordStream(Bytes);
    } catch (const EKestrova&) {
    }
    return 0;
}
