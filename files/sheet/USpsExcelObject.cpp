// The workbook wrapper of the spreadsheet source over the in-memory workbook model.
#include "files/sheet/USpsExcelObject.h"

#include "platform/base/Error.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/model/SpreadsheetUtils.h"
#include "support/ULog.h"

TSpsExcelObject::TSpsExcelObject() : FWorkbook(std::make_unique<TsWorkbook>()) {}

TSpsExcelObject::~TSpsExcelObject() = default;

void TSpsExcelObject::LoadWorkbook() {
    FValueColCounts.clear();
    try {
        FWorkbook->ReadFromFile(FFileName);
    } catch (const EKestrova&) {
        // What a reader noted before it gave up can explain the failure.
        FWorkbook->CopyErrorLogTo(TLog::GetLogger());
        FRowFaults.clear();
        throw;
    }
    FWorkbook->CopyErrorLogTo(TLog::GetLogger());
    GatherFaults();
}

void TSpsExcelObject::RepeatLoadNotes() {
    FWorkbook->CopyErrorLogTo(TLog::GetLogger());
}

void TSpsExcelObject::GatherFaults() {
    FRowFaults.assign(static_cast<size_t>(FWorkbook->GetWorksheetCount()), {});
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index)
        for (const TsWorksheet::TCellFault& Fault :
             FWorkbook->GetWorksheetByIndex(Index)->CellFaults) {
            std::string& Text = FRowFaults[static_cast<size_t>(Index)][Fault.Row];
            Text += (Text.empty() ? "cell " : "; cell ") + ::GetCellString(Fault.Row, Fault.Col) +
                    ": " + Fault.Message;
        }
}

std::string TSpsExcelObject::GetRowFault(int32_t Row) const {
    if (FSheetIndex < 0 || static_cast<size_t>(FSheetIndex) >= FRowFaults.size() || Row < 1)
        return {};
    const auto& Faults = FRowFaults[static_cast<size_t>(FSheetIndex)];
    std::string Text;
    if (!Faults.empty()) [[unlikely]] {
        const auto Found = Faults.find(static_cast<uint32_t>(Row - 1));
        if (Found != Faults.end())
            Text = Found->second;
    }
    // A cell read as its shown text that cannot be written as it is shown.
    const TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(FSheetIndex);
    for (size_t Col = 0; Sheet && Col < FShownColumns.size(); ++Col) {
        if (!FShownColumns[Col])
            continue;
        const std::string Fault = Sheet->ShownTextFault(
            Sheet->FindCell(static_cast<uint32_t>(Row - 1), static_cast<uint32_t>(Col)));
        if (!Fault.empty())
            Text += (Text.empty() ? "cell " : "; cell ") +
                    ::GetCellString(static_cast<uint32_t>(Row - 1), static_cast<uint32_t>(Col)) +
                    ": " + Fault;
    }
    return Text;
}

std::string TSpsExcelObject::GetHeaderFaultAt(int32_t Index) const {
    if (Index < 0 || static_cast<size_t>(Index) >= FRowFaults.size())
        return {};
    const auto& Faults = FRowFaults[static_cast<size_t>(Index)];
    const auto Found = Faults.find(0);
    return Found == Faults.end() ? std::string() : Found->second;
}

void TSpsExcelObject::ReadSheetNames() {
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index)
        FSheetNames.push_back(FWorkbook->GetWorksheetByIndex(Index)->Name());
}

bool TSpsExcelObject::IsSheetHiddenAt(int32_t Index) const {
    const TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
    return Sheet && Sheet->SheetOptions.Contains(soHidden);
}

bool TSpsExcelObject::IsChartSheetAt(int32_t Index) const {
    const TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
    return Sheet && Sheet->ChartSheet;
}

TsWorksheet* TSpsExcelObject::SheetAt(int32_t Index) const {
    TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
    if (!Sheet) [[unlikely]]
        throw EKestrova("List index out of bounds (" + std::to_string(Index) + ")");
    return Sheet;
}

int32_t TSpsExcelObject::GetSheetRowCount(int32_t Index) {
    TsWorksheet* Sheet = SheetAt(Index);
    // The last row holding a value, plus one; a sheet without a value has no row to read.
    uint32_t Rows = 0;
    // From the end: the cells below the last value are few, or only formats.
    const auto& Cells = Sheet->Cells().Tree();
    for (auto Cell = Cells.rbegin(); Cell != Cells.rend(); ++Cell)
        if (Cell->ContentType == ckText ? !Cell->UTF8StringValue.empty()
                                        : !Sheet->ReadAsValueText(&*Cell).empty()) {
            Rows = Cell->Row + 1;
            break;
        }
    // A cell that could not be read is rejected with its row, never passed over.
    if (static_cast<size_t>(Index) < FRowFaults.size() &&
        !FRowFaults[static_cast<size_t>(Index)].empty())
        Rows = std::max(Rows, FRowFaults[static_cast<size_t>(Index)].rbegin()->first + 1);
    return static_cast<int32_t>(Rows);
}

int32_t TSpsExcelObject::GetSheetBlankRowsBelow(int32_t Index) {
    const int64_t Extent = static_cast<int64_t>(SheetAt(Index)->GetLastRowIndex()) + 1;
    return static_cast<int32_t>(std::max<int64_t>(Extent - GetRowCountAt(Index), 0));
}

int32_t TSpsExcelObject::SheetValueColCount(int32_t Index) {
    if (const auto Known = FValueColCounts.find(Index); Known != FValueColCounts.end())
        return Known->second;
    TsWorksheet* Sheet = SheetAt(Index);
    // Only a cell right of the columns found so far is read: most are not.
    uint32_t Count = 1;
    for (const TCell& Cell : Sheet->Cells().Tree())
        if (Cell.Col + 1 > Count && Cell.ContentType != ckEmpty &&
            (Cell.ContentType == ckText ? !Cell.UTF8StringValue.empty()
                                        : !Sheet->ReadAsValueText(&Cell).empty()))
            Count = Cell.Col + 1;
    // A cell that could not be read is rejected with its row, never passed over.
    for (const TsWorksheet::TCellFault& Fault : Sheet->CellFaults)
        Count = std::max(Count, Fault.Col + 1);
    Count = std::min(Count, Sheet->GetLastColIndex() + 1);
    return FValueColCounts[Index] = static_cast<int32_t>(Count);
}

int32_t TSpsExcelObject::GetSheetBlankColumnsRight(int32_t Index) {
    const int64_t Extent = static_cast<int64_t>(SheetAt(Index)->GetLastColIndex()) + 1;
    return static_cast<int32_t>(std::max<int64_t>(Extent - SheetValueColCount(Index), 0));
}

std::vector<std::string> TSpsExcelObject::GetSheetFirstRow(int32_t Index) {
    TsWorksheet* Sheet = SheetAt(Index);
    std::vector<std::string> Texts;
    // Columns right of the last value (a format reaching there) are no columns of the data.
    const uint32_t Width = static_cast<uint32_t>(SheetValueColCount(Index));
    Texts.reserve(Width);
    for (uint32_t Col = 0; Col < Width; ++Col)
        Texts.push_back(Sheet->ReadAsText(Sheet->FindCell(0, Col)));
    return Texts;
}

std::string TSpsExcelObject::GetCellText(int32_t Row, int32_t Col) {
    const TsWorksheet* Sheet = SheetAt(FSheetIndex);
    if (Row < 1 || Col < 1)
        return {};
    const TCell* Cell =
        Sheet->FindCell(static_cast<uint32_t>(Row - 1), static_cast<uint32_t>(Col - 1));
    // The value a cell holds, not what its display format shows, unless the column asks for that.
    return ShowsText(Col) ? Sheet->ReadAsShownText(Cell) : Sheet->ReadAsValueText(Cell);
}

bool TSpsExcelObject::CellTextView(int32_t Row, int32_t Col, std::string_view& Text) const {
    if (Row < 1 || Col < 1)
        return false;
    const TCell* Cell =
        SheetAt(FSheetIndex)
            ->FindCell(static_cast<uint32_t>(Row - 1), static_cast<uint32_t>(Col - 1));
    if (!Cell || Cell->ContentType != ckText || Cell->UTF8StringValue.empty())
        return false;
    // A text its column reads as shown, and its format shows otherwise, is no view of the cell.
    if (ShowsText(Col) && SheetAt(FSheetIndex)->TextShownByFormat(Cell))
        return false;
    Text = Cell->UTF8StringValue.view();
    return true;
}

bool TSpsExcelObject::IsNumberCell(int32_t Row, int32_t Col) {
    if (Row < 1 || Col < 1)
        return false;
    const TCell* Cell =
        SheetAt(FSheetIndex)
            ->FindCell(static_cast<uint32_t>(Row - 1), static_cast<uint32_t>(Col - 1));
    return Cell && Cell->ContentType == ckNumber;
}

bool TSpsExcelObject::IsDateCell(int32_t Row, int32_t Col) {
    if (Row < 1 || Col < 1 || ShowsText(Col))
        return false;
    const TCell* Cell =
        SheetAt(FSheetIndex)
            ->FindCell(static_cast<uint32_t>(Row - 1), static_cast<uint32_t>(Col - 1));
    return Cell && Cell->ContentType == ckDateTime;
}

int32_t TSpsExcelObject::IndexOfSheet(const std::string& Name) const {
    const TsWorksheet* Sheet = FWorkbook->GetWorksheetByName(Name);
    const int32_t Index = Sheet ? FWorkbook->GetWorksheetIndex(Sheet) : -1;
    // A load that failed half-way may leave sheets in the model that were never listed.
    return Index < static_cast<int32_t>(FSheetNames.size()) ? Index : -1;
}
