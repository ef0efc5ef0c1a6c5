// The file formats this build has, registered with the model's registry. It sits above the model
// and every format folder, so the model never includes a format.
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/xls/Biff2Reader.h"
#include "spreadsheet/xls/Biff5Reader.h"
#include "spreadsheet/xls/Biff8Reader.h"
#include "spreadsheet/xls/Biff8Writer.h"
#include "spreadsheet/xlsx/XlsxReader.h"
#include "spreadsheet/xlsx/XlsxWriter.h"

void RegisterBuiltinSpreadFormats() {
    static bool Done = false;
    if (Done)
        return;
    Done = true;
    // The file formats register here, in this order: BIFF2, BIFF5, BIFF8, then the XML
    // package format.
    RegisterSpreadFormat(sfidBIFF2, SpreadReaderClass<TsSpreadBIFF2Reader>(), {}, "Excel 2.1",
                         "BIFF2", {".xls"});
    RegisterSpreadFormat(sfidBIFF5, SpreadReaderClass<TsSpreadBIFF5Reader>(), {}, "Excel 5",
                         "BIFF5", {".xls"});
    RegisterSpreadFormat(sfidBIFF8, SpreadReaderClass<TsSpreadBIFF8Reader>(),
                         SpreadWriterClass<TsSpreadBIFF8Writer>(), "Excel 97-2003", "BIFF8",
                         {".xls"});
    RegisterSpreadFormat(sfidOOXML, SpreadReaderClass<TsSpreadOOXMLReader>(),
                         SpreadWriterClass<TsSpreadOOXMLWriter>(), "Excel 2007+ XML", "OOXML",
                         {".xlsx", ".xlsm"});
}
