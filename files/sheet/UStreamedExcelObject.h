// The workbook wrapper of the spreadsheet source over an XLSX file whose sheets are read row by
// row, for sheets too large to hold whole.
#pragma once

#include "files/sheet/UExcelObject.h"

#include <exception>
#include <map>
#include <memory>
#include <optional>

class TSpsExcelObject;
class TXlsxSheetStream;
struct TsStreamedRow;

/// Answers as the workbook model (TSpsExcelObject) answers for the same file, without holding the
/// sheet's cells: each sheet is read once for its size (rows, columns, what hyperlinks show), then
/// its rows as the source asks for them, in order (asking for an earlier row reads the sheet
/// again from its start). A sheet whose rows cannot be handed out as they come (row elements out
/// of order), or whose read fails, hands the whole file to the model, which then answers every
/// question (and reports a failure as a whole read reports it).
class TStreamedExcelObject : public TExcelObject {
public:
    /// AModel answers in its place when needed; not owned.
    explicit TStreamedExcelObject(TSpsExcelObject& AModel);
    ~TStreamedExcelObject() override;

    /// The file's package opened for streaming; OpenFile then uses it. Owned from here.
    void UseStream(std::unique_ptr<TXlsxSheetStream> AStream);
    /// Whether the model answers for this file.
    bool ModelAnswers() const { return FModelAnswers; }

    void LoadWorkbook() override;
    void ReadSheetNames() override;
    bool IsSheetHiddenAt(int32_t Index) const override;
    bool IsChartSheetAt(int32_t Index) const override;
    int32_t GetSheetRowCount(int32_t Index) override;
    int32_t GetSheetBlankRowsBelow(int32_t Index) override;
    std::vector<std::string> GetSheetFirstRow(int32_t Index) override;
    int32_t GetSheetBlankColumnsRight(int32_t Index) override;
    void SetSheetIndex(int32_t Index) override;
    void OpenSheet() override {}
    /// Also the model's; a row read before is read again with them.
    void SetShownTextColumns(std::vector<bool> Columns) override;
    /// Ends the read in progress.
    void CloseSheet() override;
    std::string GetCellValue(int32_t Row, int32_t Col) override { return GetCellText(Row, Col); }
    bool IsNumberCell(int32_t Row, int32_t Col) override;
    bool IsDateCell(int32_t Row, int32_t Col) override;
    /// Throws EKestrova "List index out of bounds (<n>)" when the current index names no sheet.
    std::string GetCellText(int32_t Row, int32_t Col) override;
    std::string GetCellString(int32_t Row, int32_t Col) override { return GetCellText(Row, Col); }
    /// The text of a cell of the row held, valid until another row is read; false when the row
    /// asked is not the one held. When the model answers, its view.
    bool CellTextView(int32_t Row, int32_t Col, std::string_view& Text) const override;
    std::string GetRowFault(int32_t Row) const override;
    std::string GetHeaderFaultAt(int32_t Index) const override;
    void RepeatLoadNotes() override;
    int32_t IndexOfSheet(const std::string& Name) const override;

private:
    /// Whether the current sheet's cell holds a date (Date) or a number.
    bool CellIsOfKind(int32_t Row, int32_t Col, bool Date);
    /// The model reads the file and answers from now on.
    void HandToModel() const;
    /// The model, once it answers; throws again what its load threw.
    TSpsExcelObject& Model() const;
    /// Makes the 1-based row of the current sheet the one held.
    void MoveToRow(int32_t Row) const;
    /// Takes a streamed row's texts and faults for the row held.
    void TakeRow(TsStreamedRow& ARow) const;
    void LogNotes(const std::vector<std::string>& Notes) const;
    void CheckSheetIndex() const;

    TSpsExcelObject& FModel;
    std::unique_ptr<TXlsxSheetStream> FStream;
    mutable bool FModelAnswers = false;
    mutable std::exception_ptr FModelFailure;
    /// Per sheet: the first row's damaged cells, found with its first row.
    mutable std::map<int32_t, std::string> FHeaderFaults;

    // The row held: its sheet, 1-based index (0 for none), texts across the sheet and faults.
    mutable int32_t FRowSheet = -1;
    mutable int32_t FRowAt = 0;
    mutable std::vector<std::string> FRowTexts;
    /// Per column of the current row, whether its cell holds a number.
    mutable std::vector<bool> FRowNumbers;
    /// Per column of the current row, whether its cell holds a date read as a date.
    mutable std::vector<bool> FRowDates;
    mutable std::string FRowFault;
    /// The next row the read gave that is not yet reached (the read's, valid until it is asked
    /// for the next), and whether the read has ended.
    mutable TsStreamedRow* FPending = nullptr;
    mutable bool FReadEnded = false;
};
