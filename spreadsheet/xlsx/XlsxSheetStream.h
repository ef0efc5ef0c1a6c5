// One sheet of an XLSX package read row by row, for a source that walks the sheet once: the
// package is mapped from the file, not copied, and no cell of the sheet is kept.
#pragma once

#include "platform/base/MappedFile.h"

#include "spreadsheet/model/Workbook.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class TsSharedStringTable;
struct TsSheetRowSink;

/// One row element of a sheet as the workbook holds it.
struct TsStreamedRow {
    /// 0-based.
    uint32_t Row = 0;
    /// One cell: its column (0-based) and where its text lies in Texts.
    struct TCellText {
        uint32_t Col = 0;
        uint32_t Begin = 0;
        uint32_t Size = 0;
        /// Whether the cell holds a number (not a text, a date or a formula's result).
        bool Number = false;
        /// Whether it holds a date (a number under a date format), written as a date.
        bool Date = false;
    };
    /// The cells of the row by column; their texts one after the other in Texts (one buffer a
    /// row, not one a cell).
    std::vector<TCellText> Cells;
    std::string Texts;
    std::string_view Text(const TCellText& ACell) const {
        return std::string_view(Texts).substr(ACell.Begin, ACell.Size);
    }
    /// The cells whose value could not be read from the file, in reading order.
    std::vector<TsWorksheet::TCellFault> Faults;
    /// What the read noted up to the end of this row (the workbook's error log entries).
    std::vector<std::string> Notes;
};

/// What a sheet would be in the workbook, found by reading it once without keeping its cells.
struct TsSheetShape {
    /// The last row and column index the workbook would hold, plus one: cells, the row and column
    /// records the read keeps, merged ranges, comments and hyperlinks all count, as they do when
    /// the whole workbook is read (a sheet without cells has one row and one column).
    uint32_t RowCount = 1;
    uint32_t ColCount = 1;
    /// The last row holding a value (or a cell that could not be read), plus one; 0 when none: a
    /// sheet without a value has no row to read, though the workbook shows it one row high.
    uint32_t ValueRowCount = 0;
    /// The same of columns: the columns right of it hold no value in any row (a format alone).
    uint32_t ValueColCount = 1;
    /// Every row element comes after the one before and holds only cells of its own row, so the
    /// rows can be handed out as they are read.
    bool RowsInOrder = true;
    /// Texts the sheet shows where the file gives a cell no text of its own (a hyperlink's
    /// target), by row: column and text.
    std::map<uint32_t, std::vector<std::pair<uint32_t, std::string>>> Shown;
    /// The first row as the workbook would show it, across the columns up to ValueColCount, and
    /// its damaged cells.
    std::vector<std::string> FirstRow;
    std::vector<TsWorksheet::TCellFault> FirstRowFaults;
};

/// Reads one XLSX file's sheets row by row. The workbook-level parts (workbook, styles, shared
/// texts) are read at construction; each pass over a sheet, which runs on a helper thread a few
/// thousand cells ahead of the caller, reads them again but for the shared texts, which are kept.
/// A fault of the read reaches the caller where it meets it, after the rows read before it.
class TXlsxSheetStream {
public:
    /// Maps the file and reads its workbook-level parts. Throws what the workbook reader throws
    /// for them, and ESpreadsheetReadError when the file cannot be mapped or another program
    /// shortens it while it is read.
    explicit TXlsxSheetStream(const std::string& AFileName);
    /// The same over a package held in memory; AName names it in messages. Its parts are
    /// unpacked APieceBytes at a time (tests choose small sizes; 0 keeps the reader's own).
    TXlsxSheetStream(const std::string& AName, std::string ABytes, uint64_t AMemoryLimit,
                     size_t APieceBytes = 0);
    ~TXlsxSheetStream();
    TXlsxSheetStream(const TXlsxSheetStream&) = delete;
    TXlsxSheetStream& operator=(const TXlsxSheetStream&) = delete;

    const std::string& FileName() const { return FFileName; }
    /// The sheet names as the workbook lists them.
    const std::vector<std::string>& SheetNames() const { return FSheetNames; }
    /// Whether the workbook hides the sheet of that index.
    bool SheetHidden(int32_t Index) const {
        return Index >= 0 && static_cast<size_t>(Index) < FSheetHidden.size() &&
               FSheetHidden[static_cast<size_t>(Index)];
    }
    /// Whether the workbook lists the sheet of that index as a chart sheet.
    bool SheetIsChart(int32_t Index) const {
        return Index >= 0 && static_cast<size_t>(Index) < FSheetChart.size() &&
               FSheetChart[static_cast<size_t>(Index)];
    }
    /// What the reading of the workbook-level parts noted.
    const std::vector<std::string>& Notes() const { return FNotes; }
    /// The listed sheet of that name (letter case ignored in every script, as the workbook
    /// compares sheet names); -1 when none.
    int32_t IndexOfSheet(const std::string& AName) const;
    /// The largest sheet part of the package, unpacked.
    uint64_t LargestSheetBytes() const { return FLargestSheet; }
    /// The same from the package directory of a file alone, before any part is unpacked: a caller
    /// that streams large sheets only asks it first. Throws ESpreadsheetReadError when the file
    /// cannot be mapped, and what the zip reader throws for a damaged directory.
    static uint64_t LargestSheetBytesOf(const std::string& AFileName);

    /// Reads the sheet once for its shape and first row (kept for later calls), converting no
    /// value but those of the first row. Throws what reading the whole sheet would throw.
    const TsSheetShape& Shape(int32_t ASheet);

    /// Starts a pass over the sheet's rows from its first (a pass in progress ends). A cell holds
    /// the value it stands for (TsWorksheet::ReadAsValueText), or, in the columns (0-based) that
    /// AShownColumns marks, the text its display format shows.
    void Start(int32_t ASheet, std::vector<bool> AShownColumns = {});
    /// The next row element of the pass, valid until the next call (the caller may take its
    /// texts); nullptr after the last, with what the read noted after it in ATail. Throws the
    /// read's fault once the rows before it are handed out.
    TsStreamedRow* Next(std::vector<std::string>& ATail);
    /// Ends the pass in progress, if any.
    void Stop();
    /// The sheet of the pass in progress; -1 when none.
    int32_t PassSheet() const { return FPassSheet; }

private:
    struct TBlock {
        std::vector<TsStreamedRow> Rows;
        bool Last = false;
        std::vector<std::string> Tail;
        std::exception_ptr Error;
    };
    void ReadWorkbookParts();
    /// The largest sheet part listed in the package directory of ABytes.
    static uint64_t LargestSheetIn(const std::string& AName, std::string_view ABytes);
    /// Reads the package into a workbook of its own with the sink set; the first read keeps the
    /// shared texts for the later ones.
    void Read(TsWorkbook& ABook, TsSheetRowSink& ASink);
    void RunPass(int32_t ASheet, const std::vector<bool>& AShownColumns);
    /// Hands a block to the caller; false when the pass is to stop.
    bool Deliver(TBlock ABlock);

    std::string FFileName;
    /// The file, when read from disk.
    std::unique_ptr<TMappedFile> FMapped;
    std::string_view FBytes;
    /// The package when given in memory.
    std::string FOwned;
    /// The memory ceiling of the reads.
    uint64_t FMemoryLimit = 0;
    /// The reader's unpacking piece size when not 0.
    size_t FPieceBytes = 0;
    /// The shared texts, read once with the workbook-level parts.
    std::unique_ptr<TsSharedStringTable> FSharedStrings;
    /// The workbook-level parts with the sheets (and none of their cells).
    std::unique_ptr<TsWorkbook> FBook;
    std::vector<std::string> FSheetNames;
    std::vector<bool> FSheetHidden;
    std::vector<bool> FSheetChart;
    std::vector<std::string> FNotes;
    uint64_t FLargestSheet = 0;
    std::map<int32_t, TsSheetShape> FShapes;

    // The pass in progress.
    int32_t FPassSheet = -1;
    std::thread FThread;
    std::mutex FLock;
    std::condition_variable FFilled;
    std::condition_variable FTaken;
    std::deque<TBlock> FReady;
    /// Blocks the caller is done with, emptied by the pass: what the pass allocated it frees.
    std::vector<TBlock> FSpare;
    bool FStop = false;
    // Caller side.
    TBlock FCurrent;
    size_t FNextRow = 0;
    bool FPassEnded = false;
};
