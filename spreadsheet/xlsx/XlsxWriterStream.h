// An Excel 2007+ XML workbook of plain number and text cells written as the rows come, without
// the workbook model: each sheet part is rendered and deflated row by row, so memory grows only
// by the compressed part, not by a cell object per value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZipEntryDeflater;
class ZipBackgroundDeflater;

/// Writes sheets one after the other, each from its first row to its last; within a sheet the
/// rows come in rising order and the cells of a row from left to right. Texts are written as
/// inline strings (no shared-string table to keep), numbers as numbers, with the default cell
/// format. Nothing reaches the disk before Save, which replaces the file whole.
class TsOOXMLStreamWriter {
public:
    TsOOXMLStreamWriter();
    ~TsOOXMLStreamWriter();
    TsOOXMLStreamWriter(const TsOOXMLStreamWriter&) = delete;
    TsOOXMLStreamWriter& operator=(const TsOOXMLStreamWriter&) = delete;

    /// Ends the sheet being written, if any, and starts the next one under the name (checked at
    /// Save, as the model's writer does).
    void StartSheet(const std::string& AName);
    /// A number cell; NaN and infinities become the #NUM! error, as in the model's writer.
    void WriteNumber(uint32_t ARow, uint32_t ACol, double AValue);
    /// A text cell; characters that XML cannot hold are dropped. An empty text writes nothing.
    void WriteText(uint32_t ARow, uint32_t ACol, std::string_view AText);
    /// Ends the last sheet and writes the package to the file through a temporary file and a
    /// rename. Throws EKestrova "File cannot be written because the name of worksheet "<name>"
    /// is too long (max 31 characters)." for a long name, and the file layer's error when the
    /// file cannot be written; the old file then stays as it was.
    void Save(const std::string& AFileName);
    /// Cells written so far, over all sheets.
    uint64_t CellCount() const { return FCellCount; }

private:
    struct TSheet;
    void BeginCell(uint32_t ARow, uint32_t ACol);
    void FlushPiece(bool ALast);
    void FinishSheet();

    std::vector<std::unique_ptr<TSheet>> FSheets;
    std::unique_ptr<ZipBackgroundDeflater> FBackground;
    /// The rendered bytes not yet handed to the deflater.
    std::string FPiece;
    /// The row open in the current sheet; -1 before its first cell.
    int64_t FOpenRow = -1;
    uint64_t FCellCount = 0;
};
