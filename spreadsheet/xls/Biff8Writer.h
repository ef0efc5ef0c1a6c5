// The Excel 97-2003 writer: the BIFF8 workbook stream (globals, one sub-stream per sheet, the
// shared string table, styles and hyperlinks) stored as the only stream of a compound file.
#pragma once

#include "spreadsheet/xls/BiffWriterCommon.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct TsHyperlink;

class TsSpreadBIFF8Writer : public TsSpreadBIFFWriter {
public:
    /// The workbook must be complete: its palette and long texts are collected here.
    explicit TsSpreadBIFF8Writer(TsWorkbook* AWorkbook);

    /// Builds the workbook stream in memory, then the compound file, and writes that to AStream
    /// at its position. Saving to a file goes through the base, which writes a temporary file and
    /// renames it over the target.
    void WriteToStream(ByteStream& AStream, TsStreamParams AParams) override;
    /// The whole workbook stream from AStream's current position.
    void WriteWorkbook(ByteStream& AStream);

    void PopulatePalette(TsWorkbook* AWorkbook) override;
    uint16_t GetPrintOptions() const override;

    void WriteLabel(ByteStream& AStream, uint32_t ARow, uint32_t ACol, const std::string& AValue,
                    TCell* ACell) override;
    /// Cell comments are not written.
    void WriteComment(ByteStream& AStream, TCell* ACell) override {}

    // --- Cells that come row by row ---
    // A destination that writes plain values as they come keeps no cells in the model: it starts
    // one streamed sheet per sheet of the workbook, in order, and hands the cells over at once;
    // the sheet's records are rendered and held (texts of 256 characters and more go to the
    // string table) until the workbook is written, which then takes them in place of the sheet's
    // cells.
    /// Keeps the rendered records of streamed sheets in temporary files in AFolder (gone with the
    /// writer) instead of in memory, and builds the file there too, so that memory no longer
    /// grows with the rows. Call before the first streamed sheet.
    void SpillStreamedSheetsTo(const std::string& AFolder);
    /// Starts the cell records of the workbook's next sheet.
    void BeginStreamedSheet();
    void WriteStreamedNumber(uint32_t ARow, uint32_t ACol, double AValue);
    /// An empty text writes nothing.
    void WriteStreamedText(uint32_t ARow, uint32_t ACol, const std::string& AText);

    // --- Style records ---
    void WriteFonts(ByteStream& AStream);
    void WriteFONT(ByteStream& AStream, const TsFont* AFont);
    void WriteFORMAT(ByteStream& AStream, const std::string& AFormatString,
                     int32_t AFormatIndex) override;
    void WriteXF(ByteStream& AStream, const TsCellFormat* AFormatRecord,
                 uint8_t AXFType_Prot) override;
    void WriteSTYLE(ByteStream& AStream);

    // --- Stream structure and globals ---
    void WriteBOF(ByteStream& AStream, uint16_t ADataType);
    void WriteEOF(ByteStream& AStream);
    /// Returns the stream position of the record's sheet-offset field.
    int64_t WriteBOUNDSHEET(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteEXTERNBOOK(ByteStream& AStream);
    void WriteEXTERNSHEET(ByteStream& AStream);
    void WriteDefinedNames(ByteStream& AStream);
    /// ABuiltinName: 0x06 print area, 0x07 print titles.
    void WriteNAME(ByteStream& AStream, TsWorksheet* AWorksheet, uint8_t ABuiltinName,
                   uint16_t AExternSheetIndex);
    void WriteSST(ByteStream& AStream);
    void CollectExternData();

    // --- Sheet records ---
    void WriteINDEX(ByteStream& AStream);
    void WriteDIMENSIONS(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteHeaderFooter(ByteStream& AStream, bool AIsHeader) override;
    void WriteSHEETEXT(ByteStream& AStream);
    void WriteWINDOW2(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteMergedCells(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteHyperlinks(ByteStream& AStream, TsWorksheet* AWorksheet);
    void WriteHLINK(ByteStream& AStream, const TsCellRange& ARange, const std::string& ATarget,
                    const std::string& ADisplayText);
    void WriteHLINKTOOLTIP(ByteStream& AStream, const TsCellRange& ARange,
                           const std::string& ATooltip);

    /// Position of the text with its runs in the shared-string table; -1 when absent.
    int32_t FindSSTIndex(const std::string& AText, const TsRichTextParams& ARuns) const;
    size_t SSTCount() const { return FSSTEntries.size(); }
    uint32_t SSTRefCount() const { return FSSTRefCount; }

private:
    /// A sheet range that a built-in name refers to: this workbook, first and last sheet.
    struct TsExternSheet {
        uint16_t BookIndex = 0;
        uint16_t FirstSheet = 0;
        uint16_t LastSheet = 0;
    };
    struct TsSSTEntry {
        std::string Text;
        TsRichTextParams Runs;
    };

    void CollectSSTStrings();
    /// The font's number in the file: BIFF never uses font number 4.
    static uint16_t FileFontIndex(int32_t AFontIndex) {
        return static_cast<uint16_t>(AFontIndex >= 4 ? AFontIndex + 1 : AFontIndex);
    }

    std::vector<TsSSTEntry> FSSTEntries;
    std::unordered_map<std::string, int32_t> FSSTIndex;
    uint32_t FSSTRefCount = 0;
    /// Present while a write holds extern references (print ranges, print titles).
    std::unique_ptr<std::vector<TsExternSheet>> FExternSheets;
    std::vector<int64_t> FSheetIndexPos;
    /// The rendered cell records of a streamed sheet and the range they cover. With a spill file,
    /// the records before the last few are in it, from SpillStart on.
    struct TsStreamedSheet {
        std::string Records;
        int64_t SpillStart = 0;
        int64_t SpillLength = 0;
        uint32_t FirstRow = UINT32_MAX;
        uint32_t LastRow = 0;
        uint32_t FirstCol = UINT32_MAX;
        uint32_t LastCol = 0;
    };
    void NoteStreamedCell(uint32_t ARow, uint32_t ACol);
    /// Moves the sheet's records into the spill file once enough have gathered (all with AAll).
    void SpillRecords(TsStreamedSheet& ASheet, bool AAll);
    void WriteStreamedSheet(ByteStream& AStream, TsStreamedSheet& ASheet);
    std::vector<TsStreamedSheet> FStreamedSheets;
    std::string FSpillFolder;
    std::unique_ptr<ByteStream> FSpill;
    std::u16string FUnits;
    TsBIFFRecordBuffer FLabelBody;
};
