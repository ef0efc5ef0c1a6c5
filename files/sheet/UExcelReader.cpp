// The record source of spreadsheet files (XLS, XLSX): one sheet, or every sheet in turn.
#include "files/sheet/UExcelReader.h"

#include "files/sheet/USpsExcelObject.h"
#include "files/sheet/UStreamedExcelObject.h"
#include "platform/base/Error.h"
#include "platform/ini/IniKeyReads.h"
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

void TExcelReader::SetFileNameFolder(const std::string& Folder) {
    TFileReader::SetFileNameFolder(Folder);
}

void TExcelReader::SetHasHeader(bool Value) {
    TDataReader::SetHasHeader(Value);
}

bool TExcelReader::SheetExists(const std::string& Name) {
    LoadFile(FFileName);
    const bool Exists = FObject->IndexOfSheet(Name) >= 0;
    FLastMissingSheet = Exists ? std::string() : Name;
    return Exists;
}

void TExcelReader::SelectFirstSheet() {
    LoadFile(FFileName);
    const std::vector<std::string>& Names = FObject->GetSheetNames();
    if (Names.empty())
        throw EKestrova("List index out of bounds (0)");
    FSheetName = Names.front();
    // A first sheet called "All" is that sheet, not every sheet.
    FSheetNamed = true;
    // The first sheet is taken in place of the one just asked for and missing.
    FFirstInPlaceOf = FLastMissingSheet;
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
                // The directory alone tells the sheets' sizes: the workbook-level parts (the
                // shared texts above all) are read once, by whichever read is chosen.
                if (TXlsxSheetStream::LargestSheetBytesOf(FileName) >= FStreamFrom) {
                    FStreamedObject->UseStream(std::make_unique<TXlsxSheetStream>(FileName));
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

void TExcelReader::SelectSheet(const std::string& Name, bool Named) {
    if (FObject->GetSheetNames().empty())
        throw EKestrova("No sheet in " + FFileName);
    if (!Named && SameTextIgnoringCase(Name, "ALL")) {
        FAllSheets = true;
        SelectSheetIndex(0);
        return;
    }
    FAllSheets = false;
    FFirstByDefault = Name.empty();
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
    if (Index < 0) {
        // A session file's value loses the blanks at its ends unless quoted: name the sheet the
        // user most likely meant.
        std::string Hint;
        const auto Trimmed = [](std::string_view Text) {
            const size_t First = Text.find_first_not_of(" \t");
            return First == std::string_view::npos
                       ? std::string_view()
                       : Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
        };
        // Matched as the lookup matches a name: in any letter case.
        for (const std::string& Sheet : FObject->GetSheetNames())
            if (!SameTextIgnoringCase(Sheet, Name) &&
                SameTextIgnoringCase(std::string(Trimmed(Sheet)), std::string(Trimmed(Name)))) {
                Hint = "; the workbook has the sheet \"" + IniNameForMessage(Sheet) +
                       "\": a name with blanks at its ends is written in double quotes, Sheet=\"" +
                       IniNameForMessage(Sheet) + "\"";
                break;
            }
        throw EKestrova("No Sheet \"" + IniNameForMessage(Name) + "\" in " + FFileName +
                        ": the key Sheet names no sheet of the workbook" + Hint);
    }
    SelectSheetIndex(Index);
}

void TExcelReader::SelectSheetIndex(int32_t Index) {
    FSheetsNotice.clear();
    if (FAllSheets) {
        PlanSheets();
        for (size_t Sheet = 0; Sheet < FSheetUsed.size(); ++Sheet)
            if (FSheetUsed[Sheet]) {
                Index = static_cast<int32_t>(Sheet);
                break;
            }
    } else if (Index >= 0 && Index < static_cast<int32_t>(FObject->GetSheetNames().size())) {
        CheckHeaderRow(Index);
    }
    FSelectedSheet = Index;
    FObject->SetSheetIndex(Index);
    FRecordIndex = 0;
    FCurrentSheet = Index;
    FRowsUsed = 0;
    FRowTotal = FObject->GetRowCount();
    FRecordCount = FRowTotal - (HasHeader() ? 1 : 0);
    if (FAllSheets) {
        FRecordCount = 0;
        for (int32_t Sheet = 0; Sheet < static_cast<int32_t>(FSheetUsed.size()); ++Sheet)
            FRecordCount += UsedRowCount(Sheet);
    }
    FColumnCount = static_cast<int32_t>(FObject->GetFirstRow().size());
    // Rows below the last value (a format reaching far down) are no records: told, not loaded.
    FBlankRowsNotice.clear();
    const std::vector<std::string>& Names = FObject->GetSheetNames();
    for (int32_t Sheet = 0; Sheet < static_cast<int32_t>(Names.size()); ++Sheet) {
        if (FAllSheets ? UsedRowCount(Sheet) == 0 : Sheet != Index)
            continue;
        if (const int32_t Blank = FObject->GetSheetBlankRowsBelow(Sheet); Blank > 0)
            FBlankRowsNotice += (FBlankRowsNotice.empty() ? "" : " ") + std::to_string(Blank) +
                                (Blank == 1 ? " row" : " rows") + " of sheet " +
                                Names[static_cast<size_t>(Sheet)] + " of " + FFileName +
                                " below its last row with a value " +
                                (Blank == 1 ? "holds" : "hold") + " no value and " +
                                (Blank == 1 ? "was" : "were") + " passed over, not loaded.";
        // So are columns right of the last value (a style reaching there).
        if (const int32_t Blank = FObject->GetSheetBlankColumnsRight(Sheet); Blank > 0)
            FBlankRowsNotice += (FBlankRowsNotice.empty() ? "" : " ") + std::to_string(Blank) +
                                (Blank == 1 ? " column" : " columns") + " of sheet " +
                                Names[static_cast<size_t>(Sheet)] + " of " + FFileName +
                                " right of its last column with a value " +
                                (Blank == 1 ? "holds" : "hold") + " no value and " +
                                (Blank == 1 ? "was" : "were") + " passed over, not loaded.";
    }
}

/// The text trimmed and lower-cased (ASCII), for matching column names.
static std::string ColumnKey(const std::string& Name) {
    std::string Key = TrimControls(Name);
    for (char& C : Key)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    return Key;
}

/// The names joined by ", ".
static std::string JoinedNames(const std::vector<std::string>& Names) {
    return TTextList(Names).Join(", ");
}

static bool IsBlankRow(const std::vector<std::string>& Row) {
    for (const auto& Text : Row)
        if (!TrimControls(Text).empty())
            return false;
    return true;
}

void TExcelReader::CheckHeaderRow(int32_t Sheet) const {
    // Read with an empty row for its header, the sheet's names would be lost and its header
    // loaded as a row, or its rows passed over as if it had none.
    if (!HasHeader() || FObject->GetRowCountAt(Sheet) < 2 ||
        !IsBlankRow(FObject->GetFirstRowAt(Sheet)))
        return;
    throw EKestrova("The sheet " + FObject->GetSheetNames()[static_cast<size_t>(Sheet)] + " of " +
                    FFileName +
                    " has an empty row 1 above its rows: its header is not in row 1, and the "
                    "sheet is not read. Move its column names to row 1, or remove the empty "
                    "rows above them.");
}

void TExcelReader::PlanSheets() {
    const std::vector<std::string>& Names = FObject->GetSheetNames();
    const size_t Count = Names.size();
    FSheetUsed.assign(Count, false);
    FSheetColumns.assign(Count, {});
    FSheetMissing.assign(Count, {});
    std::vector<std::string> Loaded, Empty;
    int32_t First = -1;
    for (int32_t Sheet = 0; Sheet < static_cast<int32_t>(Count); ++Sheet) {
        const std::string& Name = Names[static_cast<size_t>(Sheet)];
        CheckHeaderRow(Sheet);
        // Nothing to read: an empty sheet, a sheet of a chart, a header without rows.
        if (DataRowCount(Sheet) == 0 || IsBlankRow(FObject->GetFirstRowAt(Sheet))) {
            Empty.push_back(Name);
            continue;
        }
        FSheetUsed[static_cast<size_t>(Sheet)] = true;
        // Every sheet is read, also one the workbook keeps out of sight: the log says which.
        Loaded.push_back(FObject->IsSheetHiddenAt(Sheet) ? Name + " (hidden)" : Name);
        if (First < 0)
            First = Sheet;
    }
    if (First >= 0) {
        const std::vector<std::string> Reference = FObject->GetFirstRowAt(First);
        for (int32_t Sheet = First; Sheet < static_cast<int32_t>(Count); ++Sheet) {
            if (!FSheetUsed[static_cast<size_t>(Sheet)])
                continue;
            const std::vector<std::string> Own = FObject->GetFirstRowAt(Sheet);
            std::vector<int32_t>& Columns = FSheetColumns[static_cast<size_t>(Sheet)];
            std::vector<std::string> Missing;
            for (size_t Column = 0; Column < Reference.size(); ++Column) {
                int32_t Found = -1;
                if (!HasHeader()) {
                    // Without names the positions decide; a sheet of another width does not fit.
                    Found = Own.size() == Reference.size() ? static_cast<int32_t>(Column) : -1;
                } else {
                    const std::string Key = ColumnKey(Reference[Column]);
                    for (size_t Other = 0; Other < Own.size() && Found < 0; ++Other)
                        if (ColumnKey(Own[Other]) == Key)
                            Found = static_cast<int32_t>(Other);
                }
                Columns.push_back(Found);
                if (Found < 0 && HasHeader())
                    Missing.push_back(Reference[Column]);
            }
            if (!HasHeader() && Own.size() != Reference.size())
                FSheetMissing[static_cast<size_t>(Sheet)] =
                    "the sheet has " + std::to_string(Own.size()) + " columns, the first sheet " +
                    Names[static_cast<size_t>(First)] + " has " + std::to_string(Reference.size());
            else if (!Missing.empty())
                FSheetMissing[static_cast<size_t>(Sheet)] =
                    "the sheet has no column " + JoinedNames(Missing) + " of the first sheet " +
                    Names[static_cast<size_t>(First)] + " (it has " + JoinedNames(Own) + ")";
        }
    }
    FSheetsNotice = "The sheets of " + FFileName + ": loaded " +
                    (Loaded.empty() ? std::string("none") : JoinedNames(Loaded));
    if (!Empty.empty())
        FSheetsNotice += "; passed over, without rows: " + JoinedNames(Empty);
    FSheetsNotice += ".";
}

int64_t TExcelReader::UsedRowCount(int32_t SheetIndex) const {
    if (FAllSheets && (SheetIndex < 0 || static_cast<size_t>(SheetIndex) >= FSheetUsed.size() ||
                       !FSheetUsed[static_cast<size_t>(SheetIndex)]))
        return 0;
    return DataRowCount(SheetIndex);
}

int64_t TExcelReader::DataRowCount(int32_t SheetIndex) const {
    const int64_t Rows = FObject->GetRowCountAt(SheetIndex) - (HasHeader() ? 1 : 0);
    return Rows > 0 ? Rows : 0;
}

int64_t TExcelReader::CurrentRow() const {
    return FRowsUsed + (HasHeader() ? 1 : 0);
}

bool TExcelReader::CurrentSheetFits() const {
    return !FAllSheets || FCurrentSheet < 0 ||
           static_cast<size_t>(FCurrentSheet) >= FSheetMissing.size() ||
           FSheetMissing[static_cast<size_t>(FCurrentSheet)].empty();
}

// --- Record source -------------------------------------------------------------------------------

void TExcelReader::Open() {
    Close();
    DescribeFile();
    FMisfitRows = 0;
    FMisfitSheets.clear();
    FBlankRowsPassed = 0;
    FBlankRowSheets.clear();
    LoadFile(FFileName);
    SelectSheet(FSheetName, FSheetNamed);
    FColumnNames = FObject->GetFirstRow();
    // The cells of a header row are the columns' names: a cell may hold far more than a name may.
    if (HasHeader())
        for (size_t Index = 0; Index < FColumnNames.size(); ++Index)
            if (static_cast<int64_t>(FColumnNames[Index].size()) > MaxColumnNameBytes)
                throw EKestrova("The header row of sheet \"" + FObject->GetSheetName() + "\" of " +
                                FFileName + ": " +
                                ColumnNameTooLongReason(static_cast<int64_t>(Index) + 1) +
                                "; the file is not read.");
    if (!FAllSheets) {
        FSheetName = FObject->GetSheetName();
        // The setting is now the sheet's own name, which may be "All".
        FSheetNamed = true;
        // As an empty file is: a sheet without a value has neither names nor rows, and reading it
        // as one blank row would load a row of NULLs.
        if (FObject->GetRowCount() == 0) {
            const bool Chart = FObject->IsChartSheetAt(FObject->GetSheetIndex());
            const std::string Holds = Chart ? " is a chart sheet, which holds no cells"
                                            : " is empty: it holds no value to load";
            // A first sheet taken for a name the workbook lacks, or for no name, is not the
            // sheet the key Sheet names: the message says which it is and why it was read.
            if (!FFirstInPlaceOf.empty())
                throw EKestrova("No sheet \"" + IniNameForMessage(FFirstInPlaceOf) + "\" in " +
                                FFileName + ", the sheet the key Sheet names: its first sheet \"" +
                                FSheetName + "\", read in its place," + Holds +
                                ". Name a sheet of values in the key Sheet.");
            if (FFirstByDefault)
                throw EKestrova("The first sheet \"" + FSheetName + "\" of " + FFileName +
                                ", read as the key Sheet names no sheet," + Holds +
                                ". Name a sheet of values in the key Sheet.");
            if (Chart)
                throw EKestrova("The sheet \"" + FSheetName + "\" of " + FFileName + Holds +
                                ": the key Sheet names no sheet of values to load.");
            throw EKestrova("The sheet \"" + FSheetName + "\" of " + FFileName + Holds + ".");
        }
    }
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
        while (FCurrentSheet + 1 < SheetCount && FRowsUsed > UsedRowCount(FCurrentSheet)) {
            FRowsUsed -= UsedRowCount(FCurrentSheet);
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
    while (FRowsUsed >= UsedRowCount(FCurrentSheet) && FCurrentSheet + 1 < SheetCount) {
        ++FCurrentSheet;
        FRowsUsed = 0;
    }
    FObject->SetSheetIndex(FCurrentSheet);
}

bool TExcelReader::CurrentRowIsBlank() {
    // Only a row without any text is empty: a cell of spaces or a tab is a value a reader reads.
    const int32_t Row = static_cast<int32_t>(CurrentRow());
    const int32_t Width = static_cast<int32_t>(FObject->GetFirstRow().size());
    for (int32_t Col = 1; Col <= Width; ++Col) {
        std::string_view Text;
        if (FObject->CellTextView(Row, Col, Text) ? !Text.empty()
                                                  : !FObject->GetCellString(Row, Col).empty())
            return false;
    }
    // A damaged row reads empty: it is rejected as such, not passed over.
    return FObject->GetRowFault(Row).empty();
}

void TExcelReader::Next() {
    if (FAllSheets)
        MoveToSheetWithData();
    ++FRowsUsed;
    ++FRecordIndex;
    // An empty row among a sheet's rows is no record: passed over and counted, as a delimited
    // file's empty line is. The last row of a sheet holds a value, so one always follows.
    const int64_t SheetRows = FAllSheets ? UsedRowCount(FCurrentSheet) : FRecordCount;
    while (FRowsUsed < SheetRows && FRecordIndex < FRecordCount && CurrentRowIsBlank()) {
        ++FRowsUsed;
        ++FRecordIndex;
        ++FBlankRowsPassed;
        const std::string& Sheet = FObject->GetSheetNames()[static_cast<size_t>(FCurrentSheet)];
        if (FBlankRowSheets.empty() || FBlankRowSheets.back() != Sheet)
            FBlankRowSheets.push_back(Sheet);
    }
    if (!CurrentSheetFits()) [[unlikely]] {
        ++FMisfitRows;
        const std::string& Sheet = FObject->GetSheetNames()[static_cast<size_t>(FCurrentSheet)];
        if (FMisfitSheets.empty() || FMisfitSheets.back() != Sheet)
            FMisfitSheets.push_back(Sheet);
    }
}

std::string TExcelReader::GetDesc() {
    // A sheet called All is named as a session names it, in quotes, apart from every sheet.
    if (!FAllSheets && AsciiLower(FSheetName) == "all")
        return "From File: " + FFileName + " Sheet '" + FSheetName + "'";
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
    return "sheet " + FObject->GetSheetName() + ", row " + std::to_string(CurrentRow()) + ": " +
           FSheetMissing[static_cast<size_t>(FCurrentSheet)] +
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
    std::string Sheets = FAllSheets ? FSheetsNotice : std::string();
    if (!FBlankRowsNotice.empty())
        Sheets += (Sheets.empty() ? "" : " ") + FBlankRowsNotice;
    if (FBlankRowsPassed > 0)
        Sheets += (Sheets.empty() ? "" : " ") + std::to_string(FBlankRowsPassed) +
                  (FBlankRowsPassed == 1 ? " empty row" : " empty rows") + " among the rows of " +
                  FFileName + " (sheets " + JoinedNames(FBlankRowSheets) + ") " +
                  (FBlankRowsPassed == 1 ? "was" : "were") + " passed over, not loaded.";
    if (FMisfitRows == 0)
        return Sheets + (Sheets.empty() || Headers.empty() ? "" : " ") + Headers;
    return (Sheets.empty() ? "" : Sheets + " ") + std::to_string(FMisfitRows) + " rows of " +
           FFileName + " (sheets " + JoinedNames(FMisfitSheets) +
           ") were rejected: those sheets do not have the columns of the first sheet." +
           (Headers.empty() ? "" : " " + Headers);
}

std::string TExcelReader::ColumnValueNoFileName(int Index) {
    if (FAllSheets && FCurrentSheet >= 0 &&
        static_cast<size_t>(FCurrentSheet) < FSheetColumns.size()) {
        // Each sheet's own column of that name.
        const std::vector<int32_t>& Columns = FSheetColumns[static_cast<size_t>(FCurrentSheet)];
        const int32_t Column = Index >= 0 && static_cast<size_t>(Index) < Columns.size()
                                   ? Columns[static_cast<size_t>(Index)]
                                   : -1;
        if (Column < 0)
            return {};
        return FObject->GetCellString(static_cast<int32_t>(CurrentRow()), Column + 1);
    }
    return FObject->GetCellString(static_cast<int32_t>(CurrentRow()), Index + 1);
}

std::string_view TExcelReader::FilteredValueView(int Index, std::string& Scratch) {
    if (Index < 0 || static_cast<size_t>(Index) >= FColumnNames.size())
        return TFileReader::FilteredValueView(Index, Scratch);
    int32_t Column = Index;
    if (FAllSheets && FCurrentSheet >= 0 &&
        static_cast<size_t>(FCurrentSheet) < FSheetColumns.size()) {
        // Each sheet's own column of that name.
        const std::vector<int32_t>& Columns = FSheetColumns[static_cast<size_t>(FCurrentSheet)];
        Column =
            static_cast<size_t>(Index) < Columns.size() ? Columns[static_cast<size_t>(Index)] : -1;
        if (Column < 0)
            return {};
    }
    std::string_view Text;
    if (FObject->CellTextView(static_cast<int32_t>(CurrentRow()), Column + 1, Text))
        return Text;
    return TFileReader::FilteredValueView(Index, Scratch);
}

int32_t TExcelReader::SheetColumnOf(int Index) const {
    if (FAllSheets && FCurrentSheet >= 0 &&
        static_cast<size_t>(FCurrentSheet) < FSheetColumns.size()) {
        const std::vector<int32_t>& Columns = FSheetColumns[static_cast<size_t>(FCurrentSheet)];
        return Index >= 0 && static_cast<size_t>(Index) < Columns.size()
                   ? Columns[static_cast<size_t>(Index)]
                   : -1;
    }
    return Index;
}

bool TExcelReader::IsNumberValue(int Index) {
    const int32_t Column = SheetColumnOf(Index);
    return Column >= 0 && FObject->IsNumberCell(static_cast<int32_t>(CurrentRow()), Column + 1);
}

bool TExcelReader::IsDateValue(int Index) {
    const int32_t Column = SheetColumnOf(Index);
    return Column >= 0 && FObject->IsDateCell(static_cast<int32_t>(CurrentRow()), Column + 1);
}

void TExcelReader::SetShownTextColumns(const std::vector<bool>& Columns) {
    // Both wrappers: the file loaded next decides which one answers.
    FStreamedObject->SetShownTextColumns(Columns);
    FExcelObject->SetShownTextColumns(Columns);
}

TRowPosition TExcelReader::GetRowPosition() const {
    // One sheet is named by the source itself; of every sheet, the row's own is told.
    if (!FAllSheets)
        return TFileReader::GetRowPosition();
    std::string Sheet = FObject->GetSheetName();
    if (const size_t Dollar = Sheet.find('$'); Dollar != std::string::npos)
        Sheet.erase(Dollar, 1);
    return {-1, GetRecordIndex(), "sheet " + Sheet + ", row " + std::to_string(CurrentRow())};
}

void RegisterExcelReaderMaker() {
    SetExcelReaderMaker([] {
        auto Reader = std::make_unique<TExcelReader>();
        TExcelReaderSettings* Settings = Reader.get();
        return TMadeSourceReader<TExcelReaderSettings>{std::move(Reader), Settings};
    });
}
