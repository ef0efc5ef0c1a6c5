// The sheet bookkeeping of a workbook file as the spreadsheet source reads it: the sheet names,
// each sheet's row count and first row, and the current sheet.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A workbook file opened for reading. Each sheet's facts are gathered once per OpenFile, when
/// first asked for; every later question is a look-up. Rows and columns handed to the cell
/// operations are 1-based. A concrete wrapper fills the bookkeeping from its workbook model.
class TExcelObject {
public:
    TExcelObject() = default;
    virtual ~TExcelObject() = default;
    TExcelObject(const TExcelObject&) = delete;
    TExcelObject& operator=(const TExcelObject&) = delete;

    /// Forgets the sheets, stores the name, loads the workbook and gathers the sheet facts. The
    /// current sheet index is kept, so the sheet made current before a reopen is current after
    /// it. A load failure passes unchanged and leaves no sheet listed.
    void OpenFile(const std::string& FileName);
    /// Lists the sheets; their row counts and first rows are gathered when asked for.
    void RefreshSheetInfo();
    void NextSheet() { SetSheetIndex(FSheetIndex + 1); }
    /// The current sheet's name. Throws EKestrova "List index out of bounds (<n>)" when the
    /// current index names no listed sheet.
    std::string GetSheetName() const;
    /// The texts of the current sheet's first row, as wide as the whole sheet (not owned).
    const std::vector<std::string>& GetFirstRow() const;
    /// The current sheet's rows: the index of its last row with a value plus one, so a sheet
    /// without values counts 1.
    int32_t GetRowCount() const;
    /// Whether the current sheet's first row looks like column names: one of its texts ends with
    /// "ID", "NAME" or "DATE" (ASCII letters compared without regard to case).
    [[nodiscard]] bool GuessHasHeader() const;

    const std::string& GetFileName() const { return FFileName; }
    int32_t GetSheetIndex() const { return FSheetIndex; }
    /// The listed sheet names in workbook order.
    const std::vector<std::string>& GetSheetNames() const { return FSheetNames; }
    /// The index of the listed sheet of that name (letter case ignored; ASCII letters here, a
    /// workbook model may fold every script); -1 when none.
    virtual int32_t IndexOfSheet(const std::string& Name) const;
    /// The sum of the row counts of every listed sheet.
    int32_t GetTotalRowCount() const;
    /// The row count and first row of a listed sheet by index (no current sheet needed).
    int32_t GetRowCountAt(int32_t Index) const;
    const std::vector<std::string>& GetFirstRowAt(int32_t Index) const;

    // --- What a workbook model supplies ---

    /// Reads FFileName.
    virtual void LoadWorkbook() = 0;
    /// Appends the workbook's sheet names to FSheetNames.
    virtual void ReadSheetNames() = 0;
    /// Runs after the names are read; nothing here.
    virtual void AfterReadSheetNames() {}
    /// The sheet's rows down to the last one holding a value (1 for a sheet without any): the
    /// formatted but empty rows below it are no rows of the sheet's data.
    virtual int32_t GetSheetRowCount(int32_t Index) = 0;
    /// How many rows below those hold cells or records without any value.
    virtual int32_t GetSheetBlankRowsBelow(int32_t Index) = 0;
    /// How many columns right of the last one holding a value (in any row) hold cells or records
    /// without any value (a format alone); they are no columns of the sheet's data. None here.
    virtual int32_t GetSheetBlankColumnsRight(int32_t /*Index*/) { return 0; }
    /// The texts of the sheet's first row, as wide as the sheet's columns holding values.
    virtual std::vector<std::string> GetSheetFirstRow(int32_t Index) = 0;
    /// Whether the workbook hides the listed sheet; false when the model cannot tell.
    virtual bool IsSheetHiddenAt(int32_t Index) const { return false; }
    /// Whether the workbook lists the sheet as a chart sheet (no cells); false when the model
    /// cannot tell.
    virtual bool IsChartSheetAt(int32_t Index) const { return false; }
    /// Makes the sheet current; no range check.
    virtual void SetSheetIndex(int32_t Index) = 0;
    /// Hooks run when the source finishes opening and when it closes.
    virtual void OpenSheet() = 0;
    virtual void CloseSheet() = 0;
    /// Which columns (by 0-based index) read the text a cell shows under its display format; the
    /// others read the value the cell holds. Taken by the next cell read.
    virtual void SetShownTextColumns(std::vector<bool> Columns) {
        FShownColumns = std::move(Columns);
    }
    /// The current sheet's cell as its column reads it (see SetShownTextColumns); empty for a
    /// missing cell.
    virtual std::string GetCellValue(int32_t Row, int32_t Col) = 0;
    virtual std::string GetCellText(int32_t Row, int32_t Col) = 0;
    virtual std::string GetCellString(int32_t Row, int32_t Col) = 0;
    /// The current sheet's cell as GetCellString gives it, as a view valid until another cell or
    /// row is read; false where that text is not held as it is (the caller asks GetCellString).
    virtual bool CellTextView(int32_t /*Row*/, int32_t /*Col*/, std::string_view& /*Text*/) const {
        return false;
    }
    /// Whether the current sheet's cell holds a number (a number cell, not a text, a date or a
    /// formula); false for a missing cell.
    virtual bool IsNumberCell(int32_t Row, int32_t Col) = 0;
    /// Whether the current sheet's cell holds a date (a number under a date format) read as a
    /// date, not as its shown text; false for a missing cell.
    virtual bool IsDateCell(int32_t /*Row*/, int32_t /*Col*/) { return false; }
    /// Why a row of the current sheet (1-based) holds a cell whose value could not be read from
    /// the file ("cell B5: shared text 9 does not exist (the file has 3)"); empty when none.
    virtual std::string GetRowFault(int32_t Row) const = 0;
    /// The damaged cells of a listed sheet's row 1 (the header), as GetRowFault gives them.
    virtual std::string GetHeaderFaultAt(int32_t Index) const = 0;
    /// Tells the run's log again what the last load noted, as the load told it.
    virtual void RepeatLoadNotes() {}

protected:
    /// Whether the 1-based column reads the shown text.
    bool ShowsText(int32_t Col) const {
        return Col >= 1 && static_cast<size_t>(Col) <= FShownColumns.size() &&
               FShownColumns[static_cast<size_t>(Col - 1)];
    }

    std::string FFileName;
    std::vector<bool> FShownColumns;
    int32_t FSheetIndex = 0;
    std::vector<std::string> FSheetNames;

private:
    /// Per listed sheet, gathered on first use.
    mutable std::map<int32_t, int32_t> FRowCounts;
    mutable std::map<int32_t, std::vector<std::string>> FFirstRows;
};
