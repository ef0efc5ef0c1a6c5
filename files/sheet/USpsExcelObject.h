// The workbook wrapper of the spreadsheet source over the in-memory workbook model.
#pragma once

#include "files/sheet/UExcelObject.h"

#include <map>
#include <memory>

class TsWorkbook;
class TsWorksheet;

/// Fills the sheet bookkeeping from a TsWorkbook, which picks the format reader from the file's
/// content and name. Problems the reader noted without failing (the workbook's error log) are
/// copied into the run's log as warnings after every load.
class TSpsExcelObject : public TExcelObject {
public:
    TSpsExcelObject();
    ~TSpsExcelObject() override;

    /// Reads FFileName with no password; the model's errors pass unchanged ('File "%s" not
    /// found.', 'Reader not found for file "%s"', '"%s" is not a valid spreadsheet file').
    void LoadWorkbook() override;
    bool IsSheetHiddenAt(int32_t Index) const override;
    bool IsChartSheetAt(int32_t Index) const override;
    void ReadSheetNames() override;
    /// The sheet's last row index plus one.
    int32_t GetSheetRowCount(int32_t Index) override;
    int32_t GetSheetBlankRowsBelow(int32_t Index) override;
    /// The display texts of row 0 from column 0 to the last column holding a value in any row.
    std::vector<std::string> GetSheetFirstRow(int32_t Index) override;
    /// The sheet's columns right of the last one holding a value.
    int32_t GetSheetBlankColumnsRight(int32_t Index) override;
    void SetSheetIndex(int32_t Index) override { FSheetIndex = Index; }
    void OpenSheet() override {}
    void CloseSheet() override {}
    std::string GetCellValue(int32_t Row, int32_t Col) override { return GetCellText(Row, Col); }
    bool IsNumberCell(int32_t Row, int32_t Col) override;
    bool IsDateCell(int32_t Row, int32_t Col) override;
    /// Throws EKestrova "List index out of bounds (<n>)" when the current index names no sheet.
    std::string GetCellText(int32_t Row, int32_t Col) override;
    std::string GetCellString(int32_t Row, int32_t Col) override { return GetCellText(Row, Col); }
    /// A text cell's text as the workbook holds it (a text reads as itself either way).
    bool CellTextView(int32_t Row, int32_t Col, std::string_view& Text) const override;
    /// Folds letter case in every script, as the model compares sheet names.
    int32_t IndexOfSheet(const std::string& Name) const override;

    TsWorkbook& Workbook() { return *FWorkbook; }

    std::string GetRowFault(int32_t Row) const override;
    std::string GetHeaderFaultAt(int32_t Index) const override;
    /// Copies the workbook's error log into the run's log again.
    void RepeatLoadNotes() override;

private:
    TsWorksheet* SheetAt(int32_t Index) const;

    void GatherFaults();
    /// The last column of the sheet holding a value in any row, plus one; 1 when none.
    int32_t SheetValueColCount(int32_t Index);

    std::unique_ptr<TsWorkbook> FWorkbook;
    /// Per listed sheet: the 0-based rows with damaged cells and why.
    std::vector<std::map<uint32_t, std::string>> FRowFaults;
    /// SheetValueColCount of the listed sheets asked so far, for the loaded workbook.
    std::map<int32_t, int32_t> FValueColCounts;
};
