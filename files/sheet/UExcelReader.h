// The record source of spreadsheet files (XLS, XLSX): one sheet, or every sheet in turn.
#pragma once

#include "files/base/UFileCache.h"
#include "files/base/UFileReader.h"

#include "core/ports/USourceReaderMakers.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TExcelObject;
class TSpsExcelObject;
class TStreamedExcelObject;

/// Reads the rows of one sheet, or of every sheet in workbook order ("ALL" in any letter case),
/// as the cells' display texts. With a header the first row of a sheet names the columns and the
/// records start at its second row; without one every row is a record and the first row's texts
/// still name the columns. The columns are those of the sheet read at open (of the first sheet
/// when reading all): as many as that sheet's last column index plus one.
///
/// Reading all sheets, a sheet whose width differs from the first sheet's does not fit the
/// columns: each of its rows is read, counted and rejected (GetRecordFault names the sheet and
/// both widths), so the run reports them and goes on with the next sheet.
///
/// The workbook is read from disk at the first open, and again only when the file has changed
/// since (size, change time); each value is one cell look-up. An XLSX file with a sheet part of
/// StreamingFrom bytes or more (unpacked) is not held whole: each sheet is read once for its size
/// and then row by row as the records are asked for, with the same records, faults and warnings.
class TExcelReader : public TFileReader, public TExcelReaderSettings {
public:
    TExcelReader();
    ~TExcelReader() override;

    // --- Settings ---
    void SetFileName(const std::string& FileName) override;
    void SetFileNameAsColumn(bool Value) override;
    void SetFileNameWithoutExt(bool Value) override;
    void SetFileNameFolder(const std::string& Folder) override;
    void SetHasHeader(bool Value) override;
    /// Only stores the setting: a sheet name, empty for the first sheet, or "ALL".
    void SetSheetName(const std::string& Name) override {
        FSheetName = Name;
        FSheetNamed = false;
        FFirstInPlaceOf.clear();
    }
    void SetSheetNamed(bool Value) override { FSheetNamed = Value; }
    std::string GetSheetName() const override { return FSheetName; }
    /// Loads the workbook and tells whether it lists the name (letter case ignored; no "$" forms).
    [[nodiscard]] bool SheetExists(const std::string& Name) override;
    /// Loads the workbook and takes its first sheet's name as the setting. Throws EKestrova
    /// "List index out of bounds (0)" for a workbook without sheets.
    void SelectFirstSheet() override;

    /// Loads the workbook; the column names become the first row of the current sheet.
    virtual void LoadFile(const std::string& FileName);
    /// The listed sheet names (not owned).
    const std::vector<std::string>& GetSheetNames() const;
    /// Whether the current sheet's first row looks like column names: one of its texts does (see
    /// TExcelObject), or none of them is a number while the second row has a number under one.
    [[nodiscard]] bool GuessHasHeader() const;
    /// Chooses the sheet by the setting: "ALL" reads every sheet from the first (unless Named: then
    /// it names a sheet), an empty name the first sheet, any other name the sheet of that name,
    /// letter case ignored, also with its first "$" removed or with "$" added. Throws EKestrova
    /// "No sheet in <file>" for a workbook without sheets and "No Sheet "<name>" in <file>" when
    /// no sheet matches.
    void SelectSheet(const std::string& Name, bool Named = false);

    // --- Record source ---
    /// Reloads the workbook, selects the sheet and takes its first row as the column names; in
    /// single-sheet mode the setting becomes the sheet's name as the workbook lists it.
    void Open() override;
    /// Leaves the workbook loaded.
    void Close() override;
    /// Throws EKestrova "Index out range. Index: <i>, Total: <count>" at or past the count.
    void GotoIndex(int64_t Index) override;
    bool HasNext() override;
    void Next() override;
    int64_t GetRecordCount() override { return FRecordCount; }
    /// "From File: <file> Sheet <setting>".
    std::string GetDesc() override;
    /// " Sheet <name without its first "$"> Row <1-based row within the sheet>".
    std::string GetPositionText() const override;
    /// Why the current row is not loaded: its sheet does not fit the first sheet's columns.
    std::string GetRecordFault() const override;
    /// The cells of the current row across its own sheet's width.
    std::vector<std::string> GetRecordValues() override;
    /// How many rows of sheets that did not fit were rejected; empty when none.
    std::string GetReadNotice() override;
    bool NeedPreviewLog() override { return false; }
    bool NeedLineCount() override { return false; }
    std::string ColumnValueNoFileName(int Index) override;
    /// A cell's text as a view of what the sheet holds (the streamed row or the workbook), in
    /// one sheet or every sheet: a huge text is not copied once more on its way to the
    /// destination.
    std::string_view FilteredValueView(int Index, std::string& Scratch) override;
    bool IsNumberValue(int Index) override;
    bool IsDateValue(int Index) override;
    /// True: a sheet's cells hold numbers or texts.
    bool MarksNumberValues() const override { return true; }
    /// The marked columns read a cell as its display format shows it ("1,234.50", "01/02/2024",
    /// "36:00"); the others, as every column by default, the value it holds.
    void SetShownTextColumns(const std::vector<bool>& Columns) override;
    /// The record number; in all-sheets mode with the sheet and the row within it.
    TRowPosition GetRowPosition() const override;

    /// The whole-workbook wrapper (the one that answers unless the file is streamed).
    TSpsExcelObject& ExcelObject() { return *FExcelObject; }
    /// Whether the file loaded last is read row by row.
    [[nodiscard]] bool IsStreamed() const;

    static constexpr uint64_t NeverStream = UINT64_MAX;
    /// XLSX files whose largest sheet part unpacks to this many bytes or more are streamed (16 MiB
    /// by default, about 300,000 cells: the whole workbook then takes some 30 MB); NeverStream
    /// holds every workbook whole. Takes effect at the next load of a changed or other file.
    void SetStreamingFrom(uint64_t Bytes) { FStreamFrom = Bytes; }

private:
    /// The current sheet's 0-based column of the reader's column Index; -1 where it has none.
    int32_t SheetColumnOf(int Index) const;
    void SelectSheetIndex(int32_t Index);
    /// Data rows of a listed sheet: its rows without the header row.
    int64_t DataRowCount(int32_t SheetIndex) const;
    /// The 1-based row of the current record within its sheet.
    int64_t CurrentRow() const;
    bool CurrentSheetFits() const;
    /// Refuses a sheet read with a header whose row 1 is empty while rows follow it.
    void CheckHeaderRow(int32_t Sheet) const;
    /// In all-sheets mode: on to the next sheet while the current one has no unread data row.
    void MoveToSheetWithData();
    /// Whether the current row holds no value (and no damaged cell).
    bool CurrentRowIsBlank();
    /// In all-sheets mode: which sheets are read (not hidden, with rows), how each one's columns
    /// stand under the first of them (by the header's names when there is one), and the notice
    /// that names the sheets loaded, passed over and hidden.
    void PlanSheets();
    /// The data rows a sheet gives: none for a sheet passed over in all-sheets mode.
    int64_t UsedRowCount(int32_t SheetIndex) const;

    std::unique_ptr<TSpsExcelObject> FExcelObject;
    std::unique_ptr<TStreamedExcelObject> FStreamedObject;
    /// The wrapper that answers for the loaded file (not owned).
    TExcelObject* FObject;
    uint64_t FStreamFrom = uint64_t(16) << 20;
    /// The file the wrapper holds and its size and change time then; empty after a failed load.
    std::string FLoadedFile;
    std::optional<TFileStamp> FLoadedStamp;
    std::string FSheetName;
    /// Whether FSheetName names a sheet even when it reads "ALL".
    bool FSheetNamed = false;
    /// The sheet name last asked for and not found (SheetExists), and the one the first sheet was
    /// then taken in place of (SelectFirstSheet): a refusal of that sheet names both.
    std::string FLastMissingSheet;
    std::string FFirstInPlaceOf;
    /// Whether the sheet setting named no sheet, so the first one is read.
    bool FFirstByDefault = false;
    int32_t FSelectedSheet = 0;
    bool FAllSheets = false;
    int32_t FColumnCount = 0;
    int64_t FRecordCount = 0;
    int64_t FRowTotal = 0;
    /// The sheet of the current record and how many of its data rows are used so far.
    int32_t FCurrentSheet = 0;
    int64_t FRowsUsed = 0;
    /// Rows rejected because their sheet did not fit, and the sheets they came from.
    int64_t FMisfitRows = 0;
    /// Empty rows among the rows read, passed over, and the sheets that held them.
    int64_t FBlankRowsPassed = 0;
    std::vector<std::string> FBlankRowSheets;
    std::vector<std::string> FMisfitSheets;
    /// All-sheets mode, per listed sheet: whether it is read, where each column of the first read
    /// sheet stands in it (-1: absent), and the names it lacks; then the notice of the sheets.
    std::vector<bool> FSheetUsed;
    std::vector<std::vector<int32_t>> FSheetColumns;
    std::vector<std::string> FSheetMissing;
    std::string FSheetsNotice;
    /// The rows without a value below the last one with a value, of each sheet read.
    std::string FBlankRowsNotice;
};

/// Registers TExcelReader as the maker of spreadsheet sources. Call once at start-up.
void RegisterExcelReaderMaker();
