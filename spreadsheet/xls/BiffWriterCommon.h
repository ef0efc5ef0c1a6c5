// The part of the XLS writers that every BIFF version shares: limits, palette, number-format
// list, and the records whose layout is the same in each version (cells, rows, columns, page
// setup, panes, selections, protection, window, code page, palette, the XF sequence).
#pragma once

#include "spreadsheet/xls/Palette.h"
#include "spreadsheet/model/ReaderWriter.h"
#include "spreadsheet/xls/ExcelCommon.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

class ByteStream;
struct TsCellFormat;

// ---------------------------------------------------------------------------------------------
// Record building
// ---------------------------------------------------------------------------------------------

/// A little-endian record body under construction.
class TsBIFFRecordBuffer {
public:
    void Byte(uint8_t AValue) { Data.push_back(static_cast<char>(AValue)); }
    void Word(uint16_t AValue) {
        const char Bytes[2] = {static_cast<char>(AValue & 0xFF), static_cast<char>(AValue >> 8)};
        Data.append(Bytes, 2);
    }
    void DWord(uint32_t AValue) {
        for (int Shift = 0; Shift < 32; Shift += 8)
            Data.push_back(static_cast<char>((AValue >> Shift) & 0xFF));
    }
    void Double(double AValue) {
        char Bytes[8];
        std::memcpy(Bytes, &AValue, 8);
        Data.append(Bytes, 8);
    }
    void Bytes(std::string_view ABytes) { Data.append(ABytes); }
    /// UTF-16 code units, little-endian, without terminator.
    void Utf16(std::u16string_view AText) {
        const size_t Old = Data.size();
        Data.resize(Old + 2 * AText.size());
        char* Out = Data.data() + Old;
        for (const char16_t Unit : AText) {
            *Out++ = static_cast<char>(Unit & 0xFF);
            *Out++ = static_cast<char>(Unit >> 8);
        }
    }
    size_t Size() const { return Data.size(); }
    void Clear() { Data.clear(); }

    std::string Data;
};

/// Writes one record: id, body size, body. Throws ESpreadsheetWriteError when the body does not
/// fit a record.
void WriteBIFFRecord(ByteStream& AStream, uint16_t AId, std::string_view ABody);

/// UTF-8 as UTF-16 code units; false (and AResult unspecified) when the text is not UTF-8.
bool Utf8ToUtf16Units(std::string_view AText, std::u16string& AResult);

// ---------------------------------------------------------------------------------------------
// Writer base
// ---------------------------------------------------------------------------------------------

/// Base of the XLS writers. Concrete writers fill the palette (PopulatePalette) in their own
/// constructor, because a virtual call from this one would not reach them.
class TsSpreadBIFFWriter : public TsCustomSpreadWriter {
public:
    explicit TsSpreadBIFFWriter(TsWorkbook* AWorkbook);

    /// The base check, then the palette trimmed to its limit with a note in the error log.
    void CheckLimitations() override;
    /// Excel's built-in formats at 0 to 163; the workbook's own follow from 164.
    void AddBuiltinNumFormats() override;

    void WriteBlank(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TCell* ACell) override;
    void WriteBool(ByteStream& AStream, uint32_t ARow, uint32_t ACol, bool AValue,
                   TCell* ACell) override;
    void WriteDateTime(ByteStream& AStream, uint32_t ARow, uint32_t ACol, double AValue,
                       TCell* ACell) override;
    void WriteError(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TsErrorValue AValue,
                    TCell* ACell) override;
    /// Formulas are not written (the model keeps no result kind for them): the cell stays, with
    /// its format, as an empty cell.
    void WriteFormula(ByteStream& AStream, uint32_t ARow, uint32_t ACol, TCell* ACell) override;
    void WriteNumber(ByteStream& AStream, uint32_t ARow, uint32_t ACol, double AValue,
                     TCell* ACell) override;

    /// XF of a cell format: the 15 style XFs and the default cell XF come first.
    virtual uint16_t GetXFIndex(int32_t AFormatIndex) const;
    virtual uint16_t GetPrintOptions() const;
    /// Base: an empty palette.
    virtual void PopulatePalette(TsWorkbook* AWorkbook);

    static void WriteBIFFHeader(ByteStream& AStream, uint16_t ARecordID, uint16_t ARecordSize);
    /// Palette index of a colour: the exact match from index 8 on, else the nearest colour.
    uint16_t PaletteIndex(TsColor AColor) const;

    // --- Workbook globals ---
    virtual void WriteCODEPAGE(ByteStream& AStream, const std::string& ACodePage);
    void WriteWINDOWPROTECT(ByteStream& AStream, bool AEnable);
    void WritePROTECT(ByteStream& AStream, bool AEnable);
    void WritePASSWORD(ByteStream& AStream, const TsCryptoInfo& ACryptoInfo);
    virtual void WriteWINDOW1(ByteStream& AStream);
    void WriteNumFormats(ByteStream& AStream);
    void WritePALETTE(ByteStream& AStream);
    void WriteXFRecords(ByteStream& AStream);
    /// Base: nothing (the FORMAT layout differs between versions).
    virtual void WriteFORMAT(ByteStream& AStream, const std::string& AFormatString,
                             int32_t AFormatIndex) {}
    /// Base: nothing (the XF layout differs between versions).
    virtual void WriteXF(ByteStream& AStream, const TsCellFormat* AFormatRecord,
                         uint8_t AXFType_Prot) {}
    /// Base: nothing (the header text form differs between versions).
    virtual void WriteHeaderFooter(ByteStream& AStream, bool AIsHeader) {}

    // --- Sheet records (the current sheet is Worksheet) ---
    void WritePRINTHEADERS(ByteStream& AStream);
    void WritePRINTGRIDLINES(ByteStream& AStream);
    void WriteDEFAULTROWHEIGHT(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteWSBOOL(ByteStream& AStream);
    void WriteHORIZONTALPAGEBREAKS(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteVERTICALPAGEBREAKS(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteHCENTER(ByteStream& AStream);
    void WriteVCENTER(ByteStream& AStream);
    /// AMargin: 0 left, 1 right, 2 top, 3 bottom.
    void WriteMARGIN(ByteStream& AStream, int32_t AMargin);
    void WritePAGESETUP(ByteStream& AStream);
    void WriteOBJECTPROTECT(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteDEFCOLWIDTH(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteColInfos(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteColInfo(ByteStream& AStream, const TsColRecord& ACol);
    void WriteRows(ByteStream& AStream, TsWorksheet* AWorksheet);
    virtual void WriteROW(ByteStream& AStream, TsWorksheet* AWorksheet, uint32_t ARowIndex,
                          uint32_t AFirstColIndex, uint32_t ALastColIndex, const TsRowRecord* ARow);
    void WriteSCL(ByteStream& AStream, TsWorksheet* AWorksheet);
    /// Returns the active pane (3 when no PANE record is written).
    uint8_t WritePANE(ByteStream& AStream, TsWorksheet* AWorksheet, bool AIsBiff8);
    void WriteSELECTION(ByteStream& AStream, TsWorksheet* AWorksheet, uint8_t APane);

    TsDateMode DateMode() const { return FDateMode; }
    const std::string& CodePage() const { return FCodePage; }
    const TsPalette& Palette() const { return *FPalette; }

protected:
    void SetBIFFFormatLimits();
    /// Whether the cell position lies inside the limits.
    bool InLimits(uint32_t ARow, uint32_t ACol) const {
        return ARow < static_cast<uint32_t>(Limits.RowLimit) &&
               ACol < static_cast<uint32_t>(Limits.ColLimit);
    }
    void WriteCellRecord(ByteStream& AStream, uint16_t AId, uint32_t ARow, uint32_t ACol,
                         TCell* ACell, const void* ATail, size_t ATailSize);

    TsDateMode FDateMode = dm1900;
    std::string FCodePage = "cp1252";
    int32_t FFirstNumFormatIndexInFile = EXCEL_FIRST_USER_NUMFORMAT;
    std::unique_ptr<TsPalette> FPalette;
};
