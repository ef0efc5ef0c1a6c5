// The record source of spreadsheet files (XLS, XLSX): one sheet, or every sheet in turn.
#include "files/UExcelReader.h"

#include "files/USpsExcelObject.h"
#include "platform/base/Error.h"
#include "spreadsheet/model/Workbook.h"
#include "support/ULog.h"
#include "support/UTextList.h"

#include <sys/stat.h>

// Serves the rows of one sheet, or of all sheets in turn, as a single run of records. Open loads
// the workbook through LoadFile, which skips the read while the file is unchanged, and SelectSheet
// fixes the record and column counts. Next then advances FRowsUsed within FCurrentSheet and
// FRecordIndex over the whole run, and the value getters read the cell at CurrentRow. The sheet
// index held by the workbook object must follow FCurrentSheet, since cells and first rows are
// asked of the current sheet. When all sheets are read, those whose width differs from the first
// one are counted as misfits and their rows get a fault text.
TExcelReader::TExcelReader() : FExcelObject(std::make_unique<TSpsExcelObject>()) {}

TExcelReader::~TExcelReader() = default;

// --- Settings ------------------------------------------------------------------------------------

void TExcelReader::SetFileName(const std::string& FileName) {
    TFileReader::SetFileName(FileName);
}

void TExcelReader::SetFileNameAsColumn(bool Value) {
    TFileReader::SetFileNameAsColumn(Value);
}

void TExcelReader::SetFileNameWithoutExt(bool Value) {
    TFileReader::SetFileNameWithoutExt(Value);
}

void TExcelReader::SetHasHeader(bool Value) {
    TDataReader::SetHasHeader(Value);
}

bool TExcelReader::SheetExists(const std::string& Name) {
    LoadFile(FFileName);
    // The name is compared ignoring case, without the dollar sign variants that SelectSheet also
    // tries.
    return FExcelObject->IndexOfSheet(Name) >= 0;
}

void TExcelReader::SelectFirstSheet() {
    LoadFile(FFileName);
    const std::vector<std::string>& Names = FExcelObject->GetSheetNames();
    if (Names.empty())
        throw EKestrova("List index out of bounds (0)");
    // This stores the name alone; the counts and position are set when Open passes it to
    // SelectSheet.
    FSheetName = Names.front();
}

namespace {

/// What tells a file's content apart from before without reading it: size and change time.
std::string FileStamp(const std::string& FileName) {
    struct stat Info {};
    // An empty stamp makes LoadFile read the file again, so a file that cannot be examined is
    // never taken as unchanged.
    if (stat(FileName.c_str(), &Info) != 0)
        return {};
    // The inode number is part of the stamp, so a different file put in place under the same name
    // is noticed even with equal size and time.
    return std::to_string(Info.st_size) + ":" + std::to_string(Info.st_mtim.tv_sec) + "." +
           std::to_string(Info.st_mtim.tv_nsec) + ":" + std::to_string(Info.st_ino);
}

} // namespace

void TExcelReader::LoadFile(const std::string& FileName) {
    // The setting-up and every open of a run ask for the same file: it is read once while it
    // stays as it was.
    const std::string Stamp = FileStamp(FileName);
    if (Stamp.empty() || FileName != FLoadedFile || Stamp != FLoadedStamp) {
        // Forgetting the name first means that a read that throws cannot leave a half-loaded
        // workbook to be reused by the next call.
        FLoadedFile.clear();
        FExcelObject->OpenFile(FileName);
        FLoadedFile = FileName;
        // This stamp was taken before the read, so a file that changes during the read no longer
        // matches it and is read again next time.
        FLoadedStamp = Stamp;
    } else {
        // What the read noted is told again, as a read would tell it: a run's log may begin
        // after the first open.
        FExcelObject->Workbook().CopyErrorLogTo(TLog::GetLogger());
    }
    const int32_t Current = FExcelObject->GetSheetIndex();
    // A workbook without the current sheet has no first row yet: the sheet choice reports it.
    if (Current >= 0 && Current < static_cast<int32_t>(FExcelObject->GetSheetNames().size()))
        FColumnNames = FExcelObject->GetFirstRow();
    else
        FColumnNames.clear();
}

const std::vector<std::string>& TExcelReader::GetSheetNames() const {
    return FExcelObject->GetSheetNames();
}

bool TExcelReader::GuessHasHeader() const {
    return FExcelObject->GuessHasHeader();
}

// --- Sheet choice --------------------------------------------------------------------------------

void TExcelReader::SelectSheet(const std::string& Name) {
    if (FExcelObject->GetSheetNames().empty())
        throw EKestrova("No sheet in " + FFileName);
    // "ALL" in any case is tested before the sheet names, and starts at the first sheet.
    if (SameTextIgnoringCase(Name, "ALL")) {
        FAllSheets = true;
        SelectSheetIndex(0);
        return;
    }
    FAllSheets = false;
    if (Name.empty()) {
        SelectSheetIndex(0);
        return;
    }
    int32_t Index = FExcelObject->IndexOfSheet(Name);
    if (Index < 0) {
        // The name may differ from the workbook's by a dollar sign: "Sheet1$" is tried again as
        // "Sheet1", and "Sheet1" as "Sheet1$".
        const size_t Dollar = Name.find('$');
        if (Dollar != std::string::npos)
            Index = FExcelObject->IndexOfSheet(std::string(Name).erase(Dollar, 1));
        else
            Index = FExcelObject->IndexOfSheet(Name + "$");
    }
    if (Index < 0)
        throw EKestrova("No Sheet \"" + Name + "\" in " + FFileName);
    SelectSheetIndex(Index);
}

void TExcelReader::SelectSheetIndex(int32_t Index) {
    FSelectedSheet = Index;
    FExcelObject->SetSheetIndex(Index);
    FRecordIndex = 0;
    FCurrentSheet = Index;
    FRowsUsed = 0;
    // FAllSheets must be set before this point, as it decides which total is used. With headers,
    // sheets of 4 and 6 rows give 10 - 2 = 8 records; the second sheet alone gives 6 - 1 = 5.
    FRowTotal = FAllSheets ? FExcelObject->GetTotalRowCount() : FExcelObject->GetRowCount();
    int64_t HeaderRows = 0;
    if (HasHeader())
        HeaderRows = FAllSheets ? static_cast<int64_t>(FExcelObject->GetSheetNames().size()) : 1;
    FRecordCount = FRowTotal - HeaderRows;
    // In a run over all sheets this is the width of the first sheet, against which
    // CurrentSheetFits measures the others.
    FColumnCount = static_cast<int32_t>(FExcelObject->GetFirstRow().size());
}

int64_t TExcelReader::DataRowCount(int32_t SheetIndex) const {
    const int64_t Rows = FExcelObject->GetRowCountAt(SheetIndex) - (HasHeader() ? 1 : 0);
    // An empty sheet with a header setting would give 0 - 1 = -1; it is held at 0 so that the
    // sheet walks do not subtract a negative count.
    return Rows > 0 ? Rows : 0;
}

int64_t TExcelReader::CurrentRow() const {
    // Rows are counted from 1 and FRowsUsed includes the current record, so after the first Next
    // this is row 2 with a header and row 1 without.
    return FRowsUsed + (HasHeader() ? 1 : 0);
}

bool TExcelReader::CurrentSheetFits() const {
    // A single sheet always fits, because FColumnCount was taken from that same sheet.
    return !FAllSheets ||
           static_cast<int32_t>(FExcelObject->GetFirstRowAt(FCurrentSheet).size()) == FColumnCount;
}

// --- Record source -------------------------------------------------------------------------------

void TExcelReader::Open() {
    Close();
    DescribeFile();
    FMisfitRows = 0;
    FMisfitSheets.clear();
    LoadFile(FFileName);
    SelectSheet(FSheetName);
    // LoadFile took the names from the sheet that was current before the choice, so they are taken
    // again from the chosen one.
    FColumnNames = FExcelObject->GetFirstRow();
    // The resolved name replaces an empty or differently spelled one. With all sheets the setting
    // is kept, so that a later Open chooses all of them again.
    if (!FAllSheets)
        FSheetName = FExcelObject->GetSheetName();
    FExcelObject->OpenSheet();
}

void TExcelReader::Close() {
    FExcelObject->CloseSheet();
}

void TExcelReader::GotoIndex(int64_t Index) {
    if (Index >= FRecordCount)
        throw EKestrova("Index out range. Index: " + std::to_string(Index) +
                        ", Total: " + std::to_string(FRecordCount));
    FRecordIndex = Index;
    FCurrentSheet = FSelectedSheet;
    FRowsUsed = Index;
    if (FAllSheets) {
        // The first Index records use up whole sheets, then part of the one they end in.
        const int32_t SheetCount = static_cast<int32_t>(FExcelObject->GetSheetNames().size());
        // With 3 and 5 data rows, index 5 leaves 2 rows used in the second sheet. Index 3 stays at
        // the end of the first, since the comparison is strict, and the following Next moves on.
        while (FCurrentSheet + 1 < SheetCount && FRowsUsed > DataRowCount(FCurrentSheet)) {
            FRowsUsed -= DataRowCount(FCurrentSheet);
            ++FCurrentSheet;
        }
    }
    FExcelObject->SetSheetIndex(FCurrentSheet);
}

bool TExcelReader::HasNext() {
    return FRecordIndex < FRecordCount;
}

void TExcelReader::MoveToSheetWithData() {
    const int32_t SheetCount = static_cast<int32_t>(FExcelObject->GetSheetNames().size());
    // The loop passes over several sheets without data rows in a row and stops at the last sheet
    // at the latest.
    while (FRowsUsed >= DataRowCount(FCurrentSheet) && FCurrentSheet + 1 < SheetCount) {
        ++FCurrentSheet;
        FRowsUsed = 0;
    }
    FExcelObject->SetSheetIndex(FCurrentSheet);
}

void TExcelReader::Next() {
    // The move comes before the count, so that the new record is row 1 of the next sheet's data
    // and not a row past the end of the old one.
    if (FAllSheets)
        MoveToSheetWithData();
    ++FRowsUsed;
    ++FRecordIndex;
    if (!CurrentSheetFits()) [[unlikely]] {
        ++FMisfitRows;
        const std::string& Sheet =
            FExcelObject->GetSheetNames()[static_cast<size_t>(FCurrentSheet)];
        // Reading forward meets the rows of a sheet together, so comparing with the last name is
        // enough to list it once.
        if (FMisfitSheets.empty() || FMisfitSheets.back() != Sheet)
            FMisfitSheets.push_back(Sheet);
    }
}

std::string TExcelReader::GetDesc() {
    return "From File: " + FFileName + " Sheet " + FSheetName;
}

std::string TExcelReader::GetPositionText() const {
    std::string Sheet = FExcelObject->GetSheetName();
    // The dollar sign is dropped for display: "Sheet1$" is shown as "Sheet1".
    if (const size_t Dollar = Sheet.find('$'); Dollar != std::string::npos)
        Sheet.erase(Dollar, 1);
    return " Sheet " + Sheet + " Row " + std::to_string(CurrentRow());
}

std::string TExcelReader::GetRecordFault() const {
    if (CurrentSheetFits()) [[likely]] {
        // A cell the file damaged would be loaded empty: the row is rejected instead.
        const std::string Damage = FExcelObject->GetRowFault(static_cast<int32_t>(CurrentRow()));
        if (Damage.empty()) [[likely]]
            return {};
        return "sheet " + FExcelObject->GetSheetName() + ", row " + std::to_string(CurrentRow()) +
               ": " + Damage;
    }
    // Reached for a sheet of another width; its cells are not checked for damage, as the row
    // already has a fault.
    const std::string& First = FExcelObject->GetSheetNames().front();
    return "sheet " + FExcelObject->GetSheetName() + ", row " + std::to_string(CurrentRow()) +
           ": the sheet has " + std::to_string(FExcelObject->GetFirstRow().size()) +
           " columns, the first sheet " + First + " has " + std::to_string(FColumnCount) +
           ", so its rows do not fit the columns";
}

std::vector<std::string> TExcelReader::GetRecordValues() {
    std::vector<std::string> Values;
    // The width is that of the current sheet, not FColumnCount, so a rejected row of a wider sheet
    // keeps its extra cells in the bad-row file.
    const size_t Width = FExcelObject->GetFirstRow().size();
    Values.reserve(Width);
    for (size_t Col = 0; Col < Width; ++Col)
        Values.push_back(FExcelObject->GetCellString(static_cast<int32_t>(CurrentRow()),
                                                     static_cast<int32_t>(Col) + 1));
    return Values;
}

std::string TExcelReader::GetReadNotice() {
    // Damaged cells of a header row name no record: they are told here.
    std::string Headers;
    if (HasHeader()) {
        // With all sheets the range runs from the first to the last; otherwise it is the one
        // chosen sheet.
        const int32_t Last =
            FAllSheets ? static_cast<int32_t>(GetSheetNames().size()) - 1 : FSelectedSheet;
        for (int32_t Index = FSelectedSheet; Index <= Last; ++Index)
            if (const std::string Damage = FExcelObject->GetHeaderFaultAt(Index); !Damage.empty())
                Headers += (Headers.empty() ? "" : " ") + std::string("The header row of sheet ") +
                           GetSheetNames()[static_cast<size_t>(Index)] + " of " + FFileName +
                           " is damaged (" + Damage + "); its column names are left empty there.";
    }
    // The result is empty when no header is damaged and no row was a misfit.
    if (FMisfitRows == 0)
        return Headers;
    std::string Sheets;
    for (const std::string& Sheet : FMisfitSheets)
        Sheets += (Sheets.empty() ? "" : ", ") + Sheet;
    return std::to_string(FMisfitRows) + " rows of " + FFileName + " (sheets " + Sheets +
           ") were rejected: those sheets do not have the " + std::to_string(FColumnCount) +
           " columns of the first sheet." + (Headers.empty() ? "" : " " + Headers);
}

std::string TExcelReader::ColumnValueNoFileName(int Index) {
    // Index counts from 0 and cell columns from 1, so Index 0 reads column 1.
    return FExcelObject->GetCellString(static_cast<int32_t>(CurrentRow()), Index + 1);
}

void RegisterExcelReaderMaker() {
    SetExcelReaderMaker([] {
        auto Reader = std::make_unique<TExcelReader>();
        // The pointer is taken before the move, which empties Reader; it still points to the same
        // object, now owned by the returned value, and must not outlive it.
        TExcelReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TExcelReaderSettings>{std::move(Reader), Settings};
    });
}
