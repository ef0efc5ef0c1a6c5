// The reader of Excel 2.1 worksheets (BIFF2): one plain record stream holding one sheet, with
// cell attributes in place of XF indexes and byte strings in the file's code page.
#pragma once

#include "spreadsheet/xls/ExcelCommon.h"

/// The BIFF limits with the 8-colour palette of BIFF2.
void SetBIFF2FormatLimits(TsFormatLimits& ALimits);

class TsSpreadBIFF2Reader : public TsSpreadBIFFReader {
public:
    explicit TsSpreadBIFF2Reader(TsWorkbook* AWorkbook);

    static bool CheckFileFormat(ByteStream& AStream);
    void ReadFromStream(ByteStream& AStream, const std::string& APassword,
                        TsStreamParams AParams) override;
    /// Reads a whole BIFF2 record stream held in memory.
    void ReadRecordStream(const std::string& AData);
    void AddBuiltinNumFormats() override;

    void ReadBlank(TsBIFFStream& AStream) override;
    void ReadFormula(TsBIFFStream& AStream) override;
    void ReadNumber(TsBIFFStream& AStream) override;
    void ReadFormat(TsBIFFStream& AStream) override;
    void ReadRowColXF(TsBIFFStream& AStream, uint32_t& ARow, uint32_t& ACol,
                      uint32_t& AXF) override;
    void ReadRowInfo(TsBIFFStream& AStream) override;
    void ReadRPNAttr(TsBIFFStream& AStream, uint8_t AIdentifier) override;
    uint16_t ReadRPNFunc(TsBIFFStream& AStream) override;
    void ReadRPNSharedFormulaBase(TsBIFFStream& AStream, int32_t& ARow, int32_t& ACol) override;
    uint16_t ReadRPNTokenArraySize(TsBIFFStream& AStream) override;
    void ReadStringRecord(TsBIFFStream& AStream) override;
    void ReadWindow2(TsBIFFStream& AStream) override;

    void ReadInteger(TsBIFFStream& AStream);
    void ReadLabel(TsBIFFStream& AStream) override;
    void ReadFont(TsBIFFStream& AStream) override;
    void ReadFontColor(TsBIFFStream& AStream);
    void ReadXF(TsBIFFStream& AStream) override;
    void ReadColumnDefault(TsBIFFStream& AStream);
    void ReadColWidth(TsBIFFStream& AStream);
    void ReadDefaultRowHeight(TsBIFFStream& AStream);
    void ReadProtect2(TsBIFFStream& AStream);
    void ReadPassword2(TsBIFFStream& AStream);

    TsFont* CurrentFont = nullptr;
    uint16_t ExtendedXF = 0;

private:
    /// A cell format from the number-format/font byte and the alignment/border byte.
    TsCellFormat MakeFormat(uint32_t AFontIndex, uint32_t ANumFormat, uint8_t AAlign);
};
