// The reader of Excel 5 workbooks (BIFF5): the "Book" stream of a compound file, with byte
// strings in the workbook's code page.
#pragma once

#include "spreadsheet/xls/ExcelCommon.h"

// Supplies the BIFF5 record layouts behind the virtual methods of the base reader, which drives
// the reading. The overrides move the stream forward and pass results on through members of the
// base class, so they make sense only while a record of the matching type is being read.
class TsSpreadBIFF5Reader : public TsSpreadBIFFReader {
public:
    explicit TsSpreadBIFF5Reader(TsWorkbook* AWorkbook);

    static bool CheckStream(ByteStream& AStream);
    static bool CheckFileFormat(ByteStream& AStream);
    // The password is part of the shared interface; this reader makes no use of it.
    void ReadFromStream(ByteStream& AStream, const std::string& APassword,
                        TsStreamParams AParams) override;

    void PopulatePalette() override;
    void ReadFormat(TsBIFFStream& AStream) override;
    // A reference to another document sets ADocument and leaves both sheet numbers at -1.
    void ReadRPNSheetIndex(TsBIFFStream& AStream, std::string& ADocument, int32_t& ASheet1,
                           int32_t& ASheet2) override;
    void ReadStringRecord(TsBIFFStream& AStream) override;
    void ReadWorkbookGlobals(TsBIFFStream& AStream) override;
    void ReadWorksheet(TsBIFFStream& AStream) override;

    void ReadLabel(TsBIFFStream& AStream) override;
    void ReadBoundsheet(TsBIFFStream& AStream) override;
    void ReadFont(TsBIFFStream& AStream) override;
    void ReadXF(TsBIFFStream& AStream) override;
    void ReadDefinedName(TsBIFFStream& AStream) override;
    void ReadRichString(TsBIFFStream& AStream) override;
    void ReadStandardWidth(TsBIFFStream& AStream);
};
