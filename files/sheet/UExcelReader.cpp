// The record source of spreadsheet files (XLS, XLSX): one sheet, or every sheet in turn.
#include "files/sheet/UExcelReader.h"

#include "files/sheet/USpsExcelObject.h"
#include "files/sheet/UStreamedExcelObject.h"
#include "platform/base/Error.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xlsx/XlsxSheetStream.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UTextList.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableStruct.h"

#include <cstdio>

TExcelReader::TExcelReader()
    : FExcelObject(std::make_unique<TSpsExcelObject>()),
      FStreamedObject(std::make_unique<TStreamedExcelObject>(*FExcelObject)),
      FObject(FExcelObject.get()) {}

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
    return FObject->IndexOfSheet(Name) >= 0;
}

void TExcelReader::SelectFirstSheet() {
    LoadFile(FFileName);
    const std::vector<std::string>& Names = FObject->GetSheetNames();
    if (Names.empty())
        throw EKestrova("List index out of bounds (0)");
    FSheetName = Names.front();
}

namespace {

/// Whether the file starts as a zip package does.
bool LooksLikePackage(const std::string& FileName) {
    std::FILE* File = std::fopen(FileName.c_str(), "rb");
    if (!File)
        return false;
    char Head[4] = {};
    const size_t Got = std::fread(Head, 1, sizeof Head, File);
    std::fclose(File);
    return Got == 4 && Head[0] == 'P' && Head[1] == 'K' && Head[2] == 3 && Head[3] == 4;
}

} // namespace

void TExcelReader::LoadFile(const std::string& FileName) {
    // The setting-up and every open of a run ask for the same file: it is read once while it
    // stays as it was.
    const std::optional<TFileStamp> Stamp = TFileStamp::Of(FileName);
    if (!Stamp || FileName != FLoadedFile || Stamp != FLoadedStamp) {
        FLoadedFile.clear();
        const int32_t Sheet = FObject->GetSheetIndex();
        FObject->CloseSheet();
        FObject = FExcelObject.get();
        // A large XLSX sheet is read row by row as the records are asked for; anything the
        // package reader cannot open is left to the whole-workbook read, which tells why.
        if (FStreamFrom != NeverStream && LooksLikePackage(FileName)) {
            try {
                auto Stream = std::make_unique<TXlsxSheetStream>(FileName);
                if (Stream->LargestSheetBytes() >= FStreamFrom) {
                    FStreamedObject->UseStream(std::move(Stream));
                    FObject = FStreamedObject.get();
                }
            } catch (const std::exception& Error) {
                TLog::GetLogger().Debug("The workbook " + FileName +
                                        " is read whole: " + Error.what());
            }
        }
        FObject->SetSheetIndex(Sheet);
        FObject->OpenFile(FileName);
        FLoadedFile = FileName;
        FLoadedStamp = Stamp;
    } else {
        // What the read noted is told again, as a read would tell it: a run's log may begin
        // after the first open.
        FObject->RepeatLoadNotes();
    }
    const int32_t Current = FObject->GetSheetIndex();
    // A workbook without the current sheet has no first row yet: the sheet choice reports it.
    if (Current >= 0 && Current < static_cast<int32_t>(FObject->GetSheetNames().size()))
        FColumnNames = FObject->GetFirstRow();
    else
        FColumnNames.clear();
}

bool TExcelReader::IsStreamed() const {
    return FObject == FStreamedObject.get() && !FStreamedObject->ModelAnswers();
}

const std::vector<std::string>& TExcelReader::GetSheetNames() const {
    return FObject->GetSheetNames();
}

bool TExcelReader::GuessHasHeader() const {
    if (FObject->GuessHasHeader())
        return true;
    // Names over figures: no text of the first row is a number, and a column holds text in the
    // first row and a number in the second.
    const std::vector<std::string> First = FObject->GetFirstRow();
    if (FObject->GetRowCount() < 2)
        return false;
    for (const std::string& Text : First)
        if (IsFloatText(TrimControls(Text)))
            return false;
    FObject->OpenSheet();
    struct TCloseSheet {
        TExcelObject* Object;
        ~TCloseSheet() { Object->CloseSheet(); }
    } Closer{FObject};
    for (size_t Column = 0; Column < First.size(); ++Column) {
        if (TrimControls(First[Column]).empty())
            continue;
        const std::string Second = FObject->GetCellString(2, static_cast<int32_t>(Column) + 1);
        if (IsFloatText(TrimControls(Second)))
            return true;
    }
    return false;
}

// --- Sheet choice --------------------------------------------------------------------------------

void TExcelReader::SelectSheet(const std::string& Name) {
    if (FObject->GetSheetNames().empty())
        throw EKestrova("No sheet in " + FFileName);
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
    int32_t Index = FObject->IndexOfSheet(Name);
    if (Index < 0) {
        const size_t Dollar = Name.find('$');
        if (Dollar != std::string::npos)
            Index = FObject->IndexOfSheet(std::string(Name).erase(Dollar, 1));
        else
            Index = FObject->IndexOfSheet(Name + "$");
    }
    if (Index < 0)
        throw EKestrova("No Sheet \"" + Name + "\" in " + FFileName);
    SelectSheetIndex(Index);
}

void TExcelReader::SelectSheetIndex(int32_t Index) {
    FSelectedSheet = Index;
    FObject->SetSheetIndex(Index);
    FRecordIndex = 0;
    FCurrentSheet = Index;
    FRowsUsed = 0;
    FRowTotal = FAllSheets ? FObject->GetTotalRowCount() : FObject->GetRowCount();
    int64_t HeaderRows = 0;
    if (HasHeader())
        HeaderRows = FAllSheets ? static_cast<int64_t>(FObject->GetSheetNames().size()) : 1;
    FRecordCount = FRowTotal - HeaderRows;
    FColumnCount = static_cast<int32_t>(FObject->GetFirstRow().size());
}

int64_t TExcelReader::DataRowCount(int32_t SheetIndex) const {
    const int64_t Rows = FObject->GetRowCountAt(SheetIndex) - (HasHeader() ? 1 : 0);
    return Rows > 0 ? Rows : 0;
}

int64_t TExcelReader::CurrentRow() const {
    return FRowsUsed + (HasHeader() ? 1 : 0);
}

bool TExcelReader::CurrentSheetFits() const {
    return !FAllSheets ||
           static_cast<int32_t>(FObject->GetFirstRowAt(FCurrentSheet).size()) == FColumnCount;
}

// --- Record source -------------------------------------------------------------------------------

void TExcelReader::Open() {
    Close();
    DescribeFile();
    FMisfitRows = 0;
    FMisfitSheets.clear();
    LoadFile(FFileName);
    SelectSheet(FSheetName);
    FColumnNames = FObject->GetFirstRow();
    if (!FAllSheets)
        FSheetName = FObject->GetSheetName();
    FObject->OpenSheet();
}

void TExcelReader::Close() {
    FObject->CloseSheet();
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
        const int32_t SheetCount = static_cast<int32_t>(FObject->GetSheetNames().size());
        while (FCurrentSheet + 1 < SheetCount && FRowsUsed > DataRowCount(FCurrentSheet)) {
            FRowsUsed -= DataRowCount(FCurrentSheet);
            ++FCurrentSheet;
        }
    }
    FObject->SetSheetIndex(FCurrentSheet);
}

bool TExcelReader::HasNext() {
    return FRecordIndex < FRecordCount;
}

void TExcelReader::MoveToSheetWithData() {
    const int32_t SheetCount = static_cast<int32_t>(FObject->GetSheetNames().size());
    while (FRowsUsed >= DataRowCount(FCurrentSheet) && FCurrentSheet + 1 < SheetCount) {
        ++FCurrentSheet;
        FRowsUsed = 0;
    }
    FObject->SetSheetIndex(FCurrentSheet);
}

void TExcelReader::Next() {
    if (FAllSheets)
        MoveToSheetWithData();
    ++FRowsUsed;
    ++FRecordIndex;
    if (!CurrentSheetFits()) [[unlikely]] {
        ++FMisfitRows;
        const std::string& Sheet = FObject->GetSheetNames()[static_cast<size_t>(FCurrentSheet)];
        if (FMisfitSheets.empty() || FMisfitSheets.back() != Sheet)
            FMisfitSheets.push_back(Sheet);
    }
}

std::string TExcelReader::GetDesc() {
    return "From File: " + FFileName + " Sheet " + FSheetName;
}

std::string TExcelReader::GetPositionText() const {
    std::string Sheet = FObject->GetSheetName();
    if (const size_t Dollar = Sheet.find('$'); Dollar != std::string::npos)
        Sheet.erase(Dollar, 1);
    return " Sheet " + Sheet + " Row " + std::to_string(CurrentRow());
}

std::string TExcelReader::GetRecordFault() const {
    if (CurrentSheetFits()) [[likely]] {
        // A cell the file damaged would be loaded empty: the row is rejected instead.
        const std::string Damage = FObject->GetRowFault(static_cast<int32_t>(CurrentRow()));
        if (Damage.empty()) [[likely]]
            return {};
        return "sheet " + FObject->GetSheetName() + ", row " + std::to_string(CurrentRow()) + ": " +
               Damage;
    }
    const std::string& First = FObject->GetSheetNames().front();
    return "sheet " + FObject->GetSheetName() + ", row " + std::to_string(CurrentRow()) +
           ": the sheet has " + std::to_string(FObject->GetFirstRow().size()) +
           " columns, the first sheet " + First + " has " + std::to_string(FColumnCount) +
           ", so its rows do not fit the columns";
}

std::vector<std::string> TExcelReader::GetRecordValues() {
    std::vector<std::string> Values;
    const size_t Width = FObject->GetFirstRow().size();
    Values.reserve(Width);
    for (size_t Col = 0; Col < Width; ++Col)
        Values.push_back(FObject->GetCellString(static_cast<int32_t>(CurrentRow()),
                                                static_cast<int32_t>(Col) + 1));
    return Values;
}

std::string TExcelReader::GetReadNotice() {
    // Damaged cells of a header row name no record: they are told here.
    std::string Headers;
    if (HasHeader()) {
        const int32_t Last =
            FAllSheets ? static_cast<int32_t>(GetSheetNames().size()) - 1 : FSelectedSheet;
        for (int32_t Index = FSelectedSheet; Index <= Last; ++Index)
            if (const std::string Damage = FObject->GetHeaderFaultAt(Index); !Damage.empty())
                Headers += (Headers.empty() ? "" : " ") + std::string("The header row of sheet ") +
                           GetSheetNames()[static_cast<size_t>(Index)] + " of " + FFileName +
                           " is damaged (" + Damage + "); its column names are left empty there.";
    }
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
    return FObject->GetCellString(static_cast<int32_t>(CurrentRow()), Index + 1);
}

void TExcelReader::SetShownTextColumns(const std::vector<bool>& Columns) {
    // Both wrappers: the file loaded next decides which one answers.
    FStreamedObject->SetShownTextColumns(Columns);
    FExcelObject->SetShownTextColumns(Columns);
}

void RegisterExcelReaderMaker() {
    SetExcelReaderMaker([] {
        auto Reader = std::make_unique<TExcelReader>();
        TExcelReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TExcelReaderSettings>{std::move(Reader), Settings};
    });
}
