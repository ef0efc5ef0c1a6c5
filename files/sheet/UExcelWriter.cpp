// The spreadsheet destination: rows into one sheet of an XLS or XLSX workbook, split over further
// sheets at a row limit.
#include "files/sheet/UExcelWriter.h"

#include "platform/base/ByteStream.h"
#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/text/FileWriteCheck.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/Biff8Writer.h"
#include "spreadsheet/xlsx/XlsxWriterStream.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "support/UTextList.h"
#include "tables/UTableInfo.h"
#include "platform/ini/IniKeyReads.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>

namespace {

/// The longest sheet name, in UTF-16 units as the file formats count it.
constexpr size_t SheetNameUnits = 31;
/// The characters a sheet name may not hold.
constexpr std::string_view SheetNameRefused = "*/:?[\\]";
/// The longest text a cell holds, in UTF-16 units as the file formats count it.
constexpr size_t TextCellUnits = 32767;
constexpr int32_t XlsxMaxRows = 0x100000;
constexpr int32_t XlsMaxRows = 0x10000;
constexpr size_t XlsMaxColumns = 256;
/// Digits a double carries exactly; a number text with more would change when stored.
constexpr int DoubleDigits = 15;
/// The name, local to each further sheet of a split by an earlier version, that holds the first
/// sheet's name: still read, so that a workbook it wrote loses its splits as before.
constexpr const char* SplitRecordName = "Kestrova_SplitOf";
/// The name, local to every sheet this writer writes, that records whose rows it holds:
/// "<run>:<part>:<sheet as written>:<sheet setting>:<table>". A sheet name holds no ":", so only
/// the table, last, may.
constexpr const char* SheetRecordName = "Kestrova_SheetOf";

/// What a sheet's record says.
struct TSheetRecord {
    int64_t Run = 0;
    int32_t Part = 0;
    std::string Written;
    std::string Base;
    std::string Table;
};

std::optional<TSheetRecord> ReadSheetRecord(const std::string* Text) {
    if (!Text)
        return std::nullopt;
    std::vector<std::string> Parts;
    size_t From = 0;
    for (int Field = 0; Field < 4; ++Field) {
        const size_t Mark = Text->find(':', From);
        if (Mark == std::string::npos)
            return std::nullopt;
        Parts.push_back(Text->substr(From, Mark - From));
        From = Mark + 1;
    }
    TSheetRecord Record;
    try {
        Record.Run = std::stoll(Parts[0]);
        Record.Part = std::stoi(Parts[1]);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    Record.Written = Parts[2];
    Record.Base = Parts[3];
    Record.Table = Text->substr(From);
    return Record;
}

} // namespace

/// Whether two sheet names are one to the workbook, which finds a sheet in any letter case.
static bool SameSheetName(const std::string& One, const std::string& Other) {
    return TsWorkbook::WorksheetNameKey(One) == TsWorkbook::WorksheetNameKey(Other);
}

static std::string LowerAscii(std::string Text) {
    for (char& Ch : Text)
        if (Ch >= 'A' && Ch <= 'Z')
            Ch = static_cast<char>(Ch - 'A' + 'a');
    return Text;
}

/// Significant digits of a number text's mantissa (leading zeros not counted).
static int SignificantDigits(std::string_view Text) {
    int Digits = 0;
    bool Leading = true;
    for (const char Ch : Text) {
        if (Ch == 'e' || Ch == 'E')
            break;
        if (Ch < '0' || Ch > '9')
            continue;
        if (Leading && Ch == '0')
            continue;
        Leading = false;
        ++Digits;
    }
    return Digits;
}

/// The UTF-16 units of a UTF-8 text: one per character, two for one beyond U+FFFF.
static size_t Utf16Units(std::string_view Text) {
    size_t Units = 0;
    for (const char Ch : Text) {
        const auto Byte = static_cast<unsigned char>(Ch);
        if ((Byte & 0xC0) != 0x80)
            Units += Byte >= 0xF0 ? 2 : 1;
    }
    return Units;
}

/// The bytes of the longest start of Text that holds at most Limit UTF-16 units, never ending
/// inside a character.
static size_t Utf16CutLength(std::string_view Text, size_t Limit) {
    size_t Units = 0;
    for (size_t I = 0; I < Text.size(); ++I) {
        const auto Byte = static_cast<unsigned char>(Text[I]);
        if ((Byte & 0xC0) == 0x80)
            continue;
        Units += Byte >= 0xF0 ? 2 : 1;
        if (Units > Limit)
            return I;
    }
    return Text.size();
}

/// The names, each in double quotes, joined by ", ".
static std::string QuotedSheets(const std::vector<std::string>& Names) {
    std::string Text;
    for (const std::string& Name : Names)
        Text += (Text.empty() ? "\"" : ", \"") + Name + "\"";
    return Text;
}

TExcelWriter::TExcelWriter() = default;

TExcelWriter::~TExcelWriter() = default;

// --- Settings ------------------------------------------------------------------------------------

void TExcelWriter::SetSheetName(const std::string& SheetName) {
    std::string Name = SheetName.substr(0, Utf16CutLength(SheetName, SheetNameUnits));
    const bool Cut = Name.size() < SheetName.size();
    bool Replaced = false;
    for (char& Ch : Name)
        if (SheetNameRefused.find(Ch) != std::string_view::npos) {
            Ch = '_';
            Replaced = true;
        }
    // The formats take an apostrophe inside a name, not at either end.
    if (!Name.empty() && (Name.front() == '\'' || Name.back() == '\'')) {
        if (Name.front() == '\'')
            Name.front() = '_';
        if (Name.back() == '\'')
            Name.back() = '_';
        Replaced = true;
    }
    FSheetName = Name;
    FBaseSheetName = Name;
    FSheetCounter = 1;
    if (!Cut && !Replaced)
        return;
    std::string Why;
    if (Cut)
        Why = "a sheet name holds at most " + std::to_string(SheetNameUnits) + " characters";
    if (Replaced)
        Why += std::string(Cut ? ", and " : "") +
               "a sheet name may not hold * / : ? [ \\ ] nor begin or end with an apostrophe";
    TLog::GetLogger().Log(LogLevelWarn, "The sheet name \"" + IniTextForMessage(SheetName) +
                                            "\" is written as \"" + Name + "\": " + Why + ".");
}

/// Makes "<file>.bak" the file as it is now (a second name of it where the file system allows,
/// else a copy); the file itself stays. A symbolic link's file is the one backed up; a pipe or
/// device has nothing to keep. A failure is ignored: the backup is a courtesy. Gives the backup's
/// name, empty when none was made.
static std::string KeepBackupOf(const std::string& Name) {
    const OutputTarget Target = ResolveOutputTarget(Name);
    // Open refuses an output with a problem, saying why.
    if (!Target.Exists || Target.IsStream() || !Target.Problem.empty())
        return "";
    const std::string& FileName = Target.Path;
    const std::string Backup = FileName + ".bak";
    std::error_code Ignored;
    std::filesystem::remove(Backup, Ignored);
    std::error_code LinkError;
    std::filesystem::create_hard_link(FileName, Backup, LinkError);
    if (!LinkError)
        return Backup;
    std::error_code CopyError;
    std::filesystem::copy_file(FileName, Backup, std::filesystem::copy_options::overwrite_existing,
                               CopyError);
    return CopyError ? std::string() : Backup;
}

void TExcelWriter::BackupFile(bool Replace) {
    FReplaceFile = Replace;
    FBackupName.clear();
    // The file stays untouched until the new one is saved; its backup is made then, so that an
    // item refused before (a file that is no workbook) leaves none. The backup of the run's first
    // item that saves holds the file as it was before the run.
    FBackupDue = !(FSheetsOfRun && FSheetsOfRun->HasFile(FFileName));
}

void TExcelWriter::BackUpBeforeSave() {
    if (!FBackupDue)
        return;
    FBackupDue = false;
    FBackupName = KeepBackupOf(FFileName);
    if (FSheetsOfRun)
        FSheetsOfRun->AddFile(FFileName);
}

void TExcelWriter::DropBackupOfFailedSave() {
    // The file was not replaced: it is still what the backup holds.
    if (FBackupName.empty())
        return;
    std::error_code Ignored;
    std::filesystem::remove(FBackupName, Ignored);
    FBackupName.clear();
}

bool TExcelWriter::IsXlsxKindFileName(const std::string& FileName) {
    const std::string Ext = LowerAscii(ExtractFileExt(FileName));
    return Ext == ".xlsx" || Ext == ".xlsb" || Ext == ".xlsm";
}

bool TExcelWriter::IsXlsFileName(const std::string& FileName) {
    return LowerAscii(ExtractFileExt(FileName)) == ".xls";
}

bool TExcelWriter::WritesXlsx() const {
    if (IsXlsxKindFileName(FFileName))
        return true;
    return !IsXlsFileName(FFileName) && LowerAscii(FFileType) == "xlsx (excel 2007)";
}

bool TExcelWriter::IsExcelFileName(const std::string& FileName) {
    return IsXlsxKindFileName(FileName) || IsXlsFileName(FileName);
}

// --- Record destination --------------------------------------------------------------------------

void TExcelWriter::Open() {
    PrepareDateFormats();
    ForceFileFolder();
    FSheetFull = false;
    FAborted = false;
    FCutCells = 0;
    FFirstCutCell.clear();
    FNonFiniteCells.clear();
    if (!WritesXlsx() && GetColumnNames().size() > XlsMaxColumns)
        throw EKestrova("Field count is more then XLS file max column count 256, please try Xlsx "
                        "(Excel 2007) format.");
    // A sheet never takes more rows than its format holds: the writer would drop the rest.
    const int32_t FormatRows = WritesXlsx() ? XlsxMaxRows : XlsMaxRows;
    if (FRecordsPerSheet <= 0 || FRecordsPerSheet > FormatRows)
        FRecordsPerSheet = FormatRows;
    // The header takes a row of its own: a sheet holds at least one data row.
    if (FRecordsPerSheet < 2)
        FRecordsPerSheet = 2;
    FTyped = FFieldTypes.Count() > 0;
    FDecimalSeparator = GetSystemDecimalSeparator();
    FWrittenSheets.clear();
    FRemovedSheets.clear();
    FSaved = false;
    FNumberCutTold = false;
    FSplitTold = false;

    // A folder is refused here; a pipe or device takes a new workbook, written straight to it.
    const OutputTarget Target = ResolveOutputTarget(FFileName);
    if (!Target.Problem.empty())
        throw EInOutError(CannotWriteFileText(FFileName, Target.Problem));
    // A file to be replaced whole starts empty even when moving it to its backup failed.
    FNewFile = FReplaceFile || !Target.Exists || Target.IsStream();
    FWorkbook = std::make_unique<TsWorkbook>();
    FStream.reset();
    FBiff.reset();
    if (FNewFile && WritesXlsx())
        FStream = std::make_unique<TsOOXMLStreamWriter>(FFileName);
    else if (WritesXlsx() && LowerAscii(FSaveType) == "replace")
        OpenToAddSheets(Target.Path);
    else if (FNewFile) {
        FBiff = std::make_unique<TsSpreadBIFF8Writer>(FWorkbook.get());
        // The records wait on the disk beside the file, not in memory; a pipe or device has no
        // folder of its own to use.
        std::string Folder;
        if (!Target.IsStream()) {
            Folder = std::filesystem::path(Target.Path).parent_path().string();
            if (Folder.empty())
                Folder = ".";
        }
        FBiff->SpillStreamedSheetsTo(Folder);
    }
    if (!FNewFile && !FStream) {
        try {
            FWorkbook->ReadFromFile(FFileName);
        } catch (const EKestrova&) {
            FWorkbook->CopyErrorLogTo(TLog::GetLogger());
            FWorkbook.reset();
            throw;
        }
        FWorkbook->CopyErrorLogTo(TLog::GetLogger());
        // The earlier sheets are written back as read: a damaged cell comes back empty.
        FWorkbook->CopyCellFaultsTo(TLog::GetLogger());
    }
    PlaceSheetRecords();
    TakeFirstSheetName();
    FTableKey = GetTableName();
    PlanOwnSheets();
    try {
        PrepareSheet(FSheetName);
    } catch (const EKestrova&) {
        // Nothing was written: a Close after the failure leaves the file as it was.
        FStream.reset();
        FBiff.reset();
        FWorkbook.reset();
        throw;
    }
}

void TExcelWriter::OpenToAddSheets(const std::string& Existing) {
    // The sheets are added as the rows come and the other parts copied as they are, so memory
    // does not grow with the rows the workbook holds or takes. A package this cannot add to goes
    // through the workbook model, which reads it whole.
    try {
        auto Stream = std::make_unique<TsOOXMLStreamWriter>(FFileName, Existing);
        // The workbook holds the existing sheets by name only, to find and number sheets by.
        bool Same = true;
        for (const std::string& Name : Stream->ExistingSheetNames())
            Same = Same && FWorkbook->AddWorksheet(Name)->Name() == Name;
        if (Same) {
            // Their names that hold a text, this writer's records of split sheets among them.
            for (const std::string& Name : Stream->ExistingSheetNames())
                for (auto& [Key, Text] : Stream->ExistingTextNames(Name))
                    FWorkbook->GetWorksheetByName(Name)->TextNames.push_back({Key, Text});
            FStream = std::move(Stream);
            return;
        }
    } catch (const EKestrova&) {
    }
    FWorkbook = std::make_unique<TsWorkbook>();
}

std::string TExcelWriter::NumberedSheetName(int32_t Number) const {
    const std::string Suffix = "_" + std::to_string(Number);
    // The number is never cut off: the base gives way.
    return FBaseSheetName.substr(0,
                                 Utf16CutLength(FBaseSheetName, SheetNameUnits - Suffix.size())) +
           Suffix;
}

bool TExcelWriter::IsSheetOfRun(const std::string& Name) const {
    const std::u32string Key = TsWorkbook::WorksheetNameKey(Name);
    if (FSheetsOfRun && FSheetsOfRun->HasSheet(FFileName, Key))
        return true;
    for (const std::string& Written : FWrittenSheets)
        if (TsWorkbook::WorksheetNameKey(Written) == Key)
            return true;
    return false;
}

void TExcelWriter::TakeFirstSheetName() {
    FSheetCounter = 1;
    FSheetName = FBaseSheetName;
    if (FBaseSheetName.empty() || !IsSheetOfRun(FSheetName))
        return;
    // Two tables whose names agree in their first 31 characters, or differ only in letter case or
    // in characters a sheet name may not hold, would otherwise write one sheet.
    do
        FSheetName = NumberedSheetName(++FSheetCounter);
    while (IsSheetOfRun(FSheetName));
    TLog::GetLogger().Log(LogLevelWarn, "The sheet \"" + FBaseSheetName + "\" of " + FFileName +
                                            " is written by an earlier item of this run: this "
                                            "item writes the sheet \"" +
                                            FSheetName + "\".");
}

bool TExcelWriter::IsNumberedSheetName(const std::string& Name) const {
    const size_t Mark = Name.rfind('_');
    if (Mark == std::string::npos || Mark + 1 == Name.size() || Name.size() - Mark > 10)
        return false;
    int32_t Number = 0;
    for (size_t At = Mark + 1; At < Name.size(); ++At) {
        if (Name[At] < '0' || Name[At] > '9')
            return false;
        Number = Number * 10 + (Name[At] - '0');
    }
    return Number >= 2 && TsWorkbook::WorksheetNameKey(NumberedSheetName(Number)) ==
                              TsWorkbook::WorksheetNameKey(Name);
}

void TExcelWriter::RemoveEarlierSplitSheets(TsWorksheet* Old) {
    // Only a sheet that carries this writer's own record of being a further sheet of the one
    // replaced goes: a sheet merely named like one (the user's, another table's) stays.
    const std::u32string First = TsWorkbook::WorksheetNameKey(Old->Name());
    std::vector<TsWorksheet*> Split;
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index) {
        TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
        const std::string* Of = Sheet->FindTextName(SplitRecordName);
        if (Sheet == Old || !Of || FSheetRecords.contains(Sheet) ||
            TsWorkbook::WorksheetNameKey(*Of) != First || IsSheetOfRun(Sheet->Name()) ||
            !IsNumberedSheetName(Sheet->Name()))
            continue;
        Split.push_back(Sheet);
    }
    RemoveSheets(Split);
}

void TExcelWriter::RemoveSheets(const std::vector<TsWorksheet*>& Sheets) {
    for (TsWorksheet* Sheet : Sheets) {
        FRemovedSheets.push_back(Sheet->Name());
        FSheetRecords.erase(Sheet);
        if (FStream)
            FStream->RemoveSheet(Sheet->Name());
        FWorkbook->RemoveWorksheet(Sheet);
    }
}

bool TExcelWriter::IsOwnSheet(const TsWorksheet& Sheet, int64_t* Run, int32_t* Part) const {
    const auto Found = FSheetRecords.find(&Sheet);
    const std::optional<TSheetRecord> Record =
        ReadSheetRecord(Found == FSheetRecords.end() ? nullptr : &Found->second);
    // A sheet the user renamed is the user's now: it keeps what it holds. Names are compared as
    // the workbook compares them (in any letter case): a name changed in case alone is the same
    // sheet, which the run finds and writes as its own.
    if (!Record || Record->Table != FTableKey || !SameSheetName(Record->Base, FBaseSheetName) ||
        !SameSheetName(Record->Written, Sheet.Name()))
        return false;
    if (Run)
        *Run = Record->Run;
    if (Part)
        *Part = Record->Part;
    return true;
}

void TExcelWriter::PlaceSheetRecords() {
    FSheetRecords.clear();
    struct TFound {
        std::string Text;
        std::u32string Written;
        /// The sheet it was found on; null for one past the last sheet.
        TsWorksheet* On;
    };
    std::vector<TFound> Found;
    const auto Take = [&](const std::string& Name, const std::string& Text, TsWorksheet* On) {
        if (LowerAscii(Name) != LowerAscii(SheetRecordName))
            return;
        if (const std::optional<TSheetRecord> Record = ReadSheetRecord(&Text))
            Found.push_back({Text, TsWorkbook::WorksheetNameKey(Record->Written), On});
    };
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index) {
        TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
        for (const TsWorksheet::TsTextName& Name : Sheet->TextNames)
            Take(Name.Name, Name.Text, Sheet);
    }
    for (const auto& Name : FWorkbook->StrayTextNames)
        Take(Name.Name, Name.Text, nullptr);
    if (FStream)
        for (const auto& [Name, Text] : FStream->StrayTextNames())
            Take(Name, Text, nullptr);
    if (Found.empty())
        return;
    std::vector<bool> Placed(Found.size(), false);
    // A record on the sheet it names first; then one left elsewhere goes to the sheet it names;
    // then one on a sheet that no record names stays there: that sheet was renamed.
    for (size_t I = 0; I < Found.size(); ++I)
        if (Found[I].On && Found[I].Written == TsWorkbook::WorksheetNameKey(Found[I].On->Name()) &&
            !FSheetRecords.contains(Found[I].On)) {
            FSheetRecords[Found[I].On] = Found[I].Text;
            Placed[I] = true;
        }
    for (size_t I = 0; I < Found.size(); ++I) {
        TsWorksheet* Named = nullptr;
        for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount() && !Named; ++Index)
            if (TsWorkbook::WorksheetNameKey(FWorkbook->GetWorksheetByIndex(Index)->Name()) ==
                Found[I].Written)
                Named = FWorkbook->GetWorksheetByIndex(Index);
        if (!Placed[I] && Named && !FSheetRecords.contains(Named)) {
            FSheetRecords[Named] = Found[I].Text;
            Placed[I] = true;
        }
    }
    for (size_t I = 0; I < Found.size(); ++I)
        if (!Placed[I] && Found[I].On && !FSheetRecords.contains(Found[I].On)) {
            FSheetRecords[Found[I].On] = Found[I].Text;
            Placed[I] = true;
        }
    // Saved so: the next run, and the spreadsheet programs, find each record by its sheet.
    std::vector<std::pair<std::string, std::string>> Restated;
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index) {
        TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
        std::erase_if(Sheet->TextNames, [](const TsWorksheet::TsTextName& Name) {
            return LowerAscii(Name.Name) == LowerAscii(SheetRecordName);
        });
        if (const auto Record = FSheetRecords.find(Sheet); Record != FSheetRecords.end()) {
            Sheet->TextNames.push_back({SheetRecordName, Record->second});
            Restated.emplace_back(Sheet->Name(), Record->second);
        }
    }
    FWorkbook->StrayTextNames.clear();
    if (FStream)
        FStream->RestateExistingTextNames(SheetRecordName, std::move(Restated));
}

void TExcelWriter::PlanOwnSheets() {
    // The run's sheets are told apart from an earlier run's, and from the sheets of a run the user
    // kept by renaming its first sheet (an archive): those are never written again nor removed.
    std::set<int64_t> Kept;
    int64_t Last = 0;
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index) {
        const TsWorksheet& Sheet = *FWorkbook->GetWorksheetByIndex(Index);
        const auto Found = FSheetRecords.find(&Sheet);
        const std::optional<TSheetRecord> Record =
            ReadSheetRecord(Found == FSheetRecords.end() ? nullptr : &Found->second);
        if (!Record || Record->Table != FTableKey || !SameSheetName(Record->Base, FBaseSheetName))
            continue;
        Last = std::max(Last, Record->Run);
        // A first sheet renamed is kept with its run; one renamed in letter case alone is the
        // same sheet to the workbook.
        if (Record->Part == 1 && !SameSheetName(Record->Written, Sheet.Name()))
            Kept.insert(Record->Run);
    }
    FRun = Last + 1;
    const bool Replace = LowerAscii(FSaveType) == "replace";
    if (!Replace) {
        // Rows added to the table's own first sheet go on in the sheets of its run.
        int64_t Run = 0;
        if (const TsWorksheet* First = FWorkbook->GetWorksheetByName(FSheetName);
            First && IsOwnSheet(*First, &Run, nullptr))
            FRun = Run;
        return;
    }
    const std::u32string First = TsWorkbook::WorksheetNameKey(FSheetName);
    std::vector<TsWorksheet*> Earlier;
    for (int32_t Index = 0; Index < FWorkbook->GetWorksheetCount(); ++Index) {
        TsWorksheet* Sheet = FWorkbook->GetWorksheetByIndex(Index);
        int64_t Run = 0;
        // The first sheet is replaced in its place by PrepareSheet.
        if (IsOwnSheet(*Sheet, &Run, nullptr) && !Kept.contains(Run) &&
            TsWorkbook::WorksheetNameKey(Sheet->Name()) != First && !IsSheetOfRun(Sheet->Name()))
            Earlier.push_back(Sheet);
    }
    RemoveSheets(Earlier);
}

void TExcelWriter::RecordSheet() {
    // Kept in the workbook as a name local to the sheet, which the spreadsheet programs keep
    // through a save; one that edits the sheets may leave it by the sheet's old place, so the
    // record also names the sheet as written (see PlaceSheetRecords). It names the table and the
    // sheet setting it was written for, not the first sheet's name, which a user may change.
    const std::string Text = std::to_string(FRun) + ":" +
                             std::to_string(FWrittenSheets.size() + 1) + ":" + FSheet->Name() +
                             ":" + FBaseSheetName + ":" + FTableKey;
    FSheet->TextNames.push_back({SheetRecordName, Text});
    FSheetRecords[FSheet] = Text;
    if (FStream)
        FStream->AddTextName(SheetRecordName, Text);
}

TsWorksheet* TExcelWriter::ReplaceSheet(TsWorksheet* Old, const std::string& Name) {
    // Added under a free name first, so that the workbook never lacks a sheet (it may not lose its
    // only one) and the two never share a name.
    TsWorksheet* Sheet = FWorkbook->AddWorksheet(Name, /*AReplaceDuplicateName=*/true);
    if (FStream)
        FStream->RemoveSheet(Old->Name());
    FSheetRecords.erase(Old);
    FWorkbook->RemoveWorksheet(Old);
    Sheet->SetName(Name);
    if (FStream)
        FStream->StartSheet(Sheet->Name());
    return Sheet;
}

void TExcelWriter::PrepareSheet(const std::string& Name) {
    FSheetName = Name;
    FRowIndex = 0;
    TsWorksheet* Existing = FWorkbook->GetWorksheetByName(Name);
    // Streamed, only a sheet of an existing workbook is there to be replaced.
    if ((FStream || FBiff) && Existing && (FNewFile || LowerAscii(FSaveType) != "replace"))
        [[unlikely]]
        throw EKestrova("The sheet " + Name + " of " + FFileName + " is already written.");
    if (!Existing) {
        FSheet = FWorkbook->AddWorksheet(Name);
        if (FStream)
            FStream->StartSheet(FSheet->Name());
        if (FBiff)
            FBiff->BeginStreamedSheet();
        RecordSheet();
    } else if (LowerAscii(FSaveType) == "replace") {
        if (FWrittenSheets.empty())
            RemoveEarlierSplitSheets(Existing);
        FSheet = ReplaceSheet(Existing, Name);
        RecordSheet();
    } else {
        FSheet = Existing;
        // A sheet without any cell gets its header in row 0 like a new one.
        if (FSheet->GetCellCount() > 0 || FSheet->GetRowCount() > 0) {
            CheckHeaderOf(*FSheet);
            FRowIndex = FSheet->GetLastRowIndex() + 1;
        }
    }
    FWrittenSheets.push_back(FSheet->Name());
    if (FSheetsOfRun)
        FSheetsOfRun->AddSheet(FFileName, TsWorkbook::WorksheetNameKey(FSheet->Name()));
    if (FRowIndex == 0)
        WriteHeader();
    // A continued sheet already at its limit takes no more rows.
    if (FRowIndex >= static_cast<uint32_t>(FRecordsPerSheet))
        FSheetFull = true;
}

/// The names joined as a message lists them.
static std::string ColumnList(const std::vector<std::string>& Names) {
    if (Names.empty())
        return "(none)";
    std::string Text = Names.front();
    for (size_t Index = 1; Index < Names.size(); ++Index)
        Text += " | " + Names[Index];
    return Text;
}

void TExcelWriter::CheckHeaderOf(TsWorksheet& Sheet) {
    const std::vector<std::string>& Names = GetColumnNames();
    std::vector<std::string> Header;
    const uint32_t LastCol = Sheet.GetLastColIndex();
    for (uint32_t Col = 0; Col <= LastCol; ++Col)
        Header.push_back(Sheet.ReadAsText(Sheet.FindCell(0, Col)));
    while (!Header.empty() && Header.back().empty())
        Header.pop_back();
    if (Header == Names)
        return;
    // Rows under another table's header would be read back as that table's columns.
    throw EKestrova("The sheet \"" + Sheet.Name() + "\" of " + FFileName + " has the columns " +
                    ColumnList(Header) + "; the rows written have the columns " +
                    ColumnList(Names) +
                    ": they are not added under another header. Choose another sheet, or a new "
                    "file.");
}

void TExcelWriter::WriteHeader() {
    const std::vector<std::string>& Names = GetColumnNames();
    FRowIndex = 0;
    for (size_t Col = 0; Col < Names.size(); ++Col)
        PutText(static_cast<uint32_t>(Col), Names[Col]);
    FRowIndex = 1;
}

void TExcelWriter::TellSheetSplit() {
    if (FSplitTold)
        return;
    FSplitTold = true;
    // The limit counts the rows of a sheet, its header row among them: said, since a user who
    // asked for 20000 records a sheet finds 19999 on each.
    const std::string Rows = std::to_string(FRecordsPerSheet);
    TLog::GetLogger().Info("The sheet \"" + FSheetName + "\" of " + FFileName + " is full at " +
                           Rows + " rows, its header row included (Records Per Sheet counts the " +
                           "header row: " + std::to_string(FRecordsPerSheet - 1) +
                           " records a sheet); the next rows go on in a further sheet.");
}

void TExcelWriter::StartNextSheet() {
    // In replace mode a sheet of the workbook under the next name is no earlier sheet of this
    // table (those went at Open); when adding, only a sheet the workbook records as this run's own
    // goes on. A sheet merely named like one (the user's, another table's, a kept earlier run's)
    // stays as it is.
    const bool Replace = LowerAscii(FSaveType) == "replace";
    const auto Taken = [&](const std::string& Candidate) {
        const TsWorksheet* Sheet = FWorkbook->GetWorksheetByName(Candidate);
        int64_t Run = 0;
        if (IsSheetOfRun(Candidate))
            return true;
        if (!Sheet)
            return false;
        if (Replace)
            return true;
        if (IsOwnSheet(*Sheet, &Run, nullptr))
            return Run != FRun;
        // A further sheet an earlier version recorded for this first sheet goes on too.
        const std::string* Of = Sheet->FindTextName(SplitRecordName);
        return FSheetRecords.contains(Sheet) || !Of || FWrittenSheets.empty() ||
               TsWorkbook::WorksheetNameKey(*Of) !=
                   TsWorkbook::WorksheetNameKey(FWrittenSheets.front());
    };
    std::string Name = NumberedSheetName(++FSheetCounter);
    const std::string Wanted = Name;
    while (Taken(Name))
        Name = NumberedSheetName(++FSheetCounter);
    if (Name != Wanted)
        TLog::GetLogger().Log(LogLevelWarn,
                              "The sheet \"" + Wanted + "\" of " + FFileName +
                                  " is not one of this table's sheets: the rows of \"" +
                                  FBaseSheetName + "\" go on in the sheet \"" + Name + "\".");
    if (!FNumberCutTold && Name.compare(0, FBaseSheetName.size(), FBaseSheetName) != 0) {
        FNumberCutTold = true;
        TLog::GetLogger().Log(LogLevelWarn,
                              "The sheet \"" + Name + "\" of " + FFileName + " is named by \"" +
                                  FBaseSheetName + "\" cut so that its number fits in the " +
                                  std::to_string(SheetNameUnits) + " characters of a sheet name.");
    }
    PrepareSheet(Name);
}

void TExcelWriter::Write() {
    if (!FWorkbook) [[unlikely]]
        throw EKestrova("The workbook " + FFileName + " is not open for writing.");
    // A date is a text cell in its column's format, which a load with that format reads back.
    WriteDatesInTheirFormats();
    try {
        // An earlier split of the file may have left the next sheets full too.
        while (FSheetFull) {
            FSheetFull = false;
            TellSheetSplit();
            StartNextSheet();
        }
        const size_t Count = GetColumnNames().size();
        for (size_t Index = 0; Index < Count; ++Index)
            WriteCell(Index, ValueAt(Index));
    } catch (const EInOutError& Error) {
        ThrowCannotWrite(Error);
    } catch (const EStreamError& Error) {
        ThrowCannotWrite(Error);
    }
    ++FRowIndex;
    if (FRowIndex >= static_cast<uint32_t>(FRecordsPerSheet))
        FSheetFull = true;
}

void TExcelWriter::ThrowCannotWrite(const EKestrova& Error) const {
    // A full disk fails every later row too: the item stops here, naming the workbook as well as
    // the temporary file that may have taken the failed write.
    throw EItemAborted("Cannot write the file \"" + FFileName + "\": " + Error.what());
}

bool TExcelWriter::IsNumericColumn(size_t Index) const {
    if (!FTyped || Index >= FSourceColumns.size())
        return false;
    return IsNumericFieldType(FFieldTypes.Get(FSourceColumns[Index]));
}

/// NaN, Infinity, -Infinity or +Infinity in any letter case (also Inf): the non-finite numbers
/// a database gives, which a workbook's number cells cannot hold.
static bool IsNonFiniteNumberText(std::string_view Value) {
    std::string Word = AsciiLower(std::string(Value));
    if (!Word.empty() && (Word.front() == '-' || Word.front() == '+'))
        Word.erase(0, 1);
    return Word == "nan" || Word == "infinity" || Word == "inf";
}

void TExcelWriter::WriteCell(size_t Index, std::string_view Value) {
    const auto Col = static_cast<uint32_t>(Index);
    if (Value.empty())
        return;
    if (IsNumericColumn(Index)) {
        // A number with more digits than a double keeps, or a text that is no number, stays a
        // text: stored as a number it would change or be lost.
        const std::optional<double> Number = ParseDouble(Value, FDecimalSeparator);
        if (Number && SignificantDigits(Value) <= DoubleDigits) {
            PutNumber(Col, *Number);
            return;
        }
        // A workbook's numbers are finite: these go in as their text, which a load reads back
        // into a numeric column as the same number; the log says so.
        if (!Number && IsNonFiniteNumberText(Value))
            ++FNonFiniteCells[Index];
    }
    // A UTF-8 text has no more UTF-16 units than bytes.
    if (Value.size() <= TextCellUnits || Utf16Units(Value) <= TextCellUnits) [[likely]] {
        PutText(Col, std::string(Value));
        return;
    }
    // Said once at the end, with the count: a line per cell would grow the log with the rows.
    const std::string_view Kept(Value.data(), Utf16CutLength(Value, TextCellUnits));
    if (FCutCells++ == 0) {
        const std::vector<std::string>& Names = GetColumnNames();
        FFirstCutCell = "sheet \"" + FSheetName + "\", row " + std::to_string(FRowIndex + 1) +
                        ", column " + std::to_string(Index + 1) +
                        (Index < Names.size() ? " (" + Names[Index] + ")" : std::string()) + ": " +
                        std::to_string(Utf8CharCount(Value)) + " characters, of which the first " +
                        std::to_string(Utf8CharCount(Kept)) + " are kept";
    }
    PutText(Col, std::string(Kept));
}

std::string TExcelWriter::GetAlteredValuesText() {
    if (FCutCells == 0)
        return {};
    return "The file " + FFileName + " holds " + std::to_string(FCutCells) +
           (FCutCells == 1 ? " text" : " texts") + " cut to the " + std::to_string(TextCellUnits) +
           " UTF-16 units a cell holds (a character beyond U+FFFF takes two); the first at " +
           FFirstCutCell + ".";
}

void TExcelWriter::TellNonFiniteNumbers() {
    const std::vector<std::string>& Names = GetColumnNames();
    for (const auto& [Index, Count] : FNonFiniteCells) {
        const std::string Column =
            Index < Names.size() ? Names[Index] : "number " + std::to_string(Index + 1);
        TLog::GetLogger().Info("The file " + FFileName + " holds " + std::to_string(Count) +
                               (Count == 1 ? " value" : " values") + " of the numeric column " +
                               Column +
                               " that a cell cannot hold as a number (NaN or Infinity), written "
                               "as text cells; a load reads them back as the same numbers.");
    }
}

void TExcelWriter::PutText(uint32_t Col, const std::string& Text) {
    if (FStream)
        FStream->WriteText(FRowIndex, Col, Text);
    else if (FBiff)
        FBiff->WriteStreamedText(FRowIndex, Col, Text);
    else
        FSheet->WriteText(FRowIndex, Col, Text);
}

void TExcelWriter::PutNumber(uint32_t Col, double Number) {
    if (FStream)
        FStream->WriteNumber(FRowIndex, Col, Number);
    else if (FBiff)
        FBiff->WriteStreamedNumber(FRowIndex, Col, Number);
    else
        FSheet->WriteNumber(FRowIndex, Col, Number);
}

void TExcelWriter::Close() {
    if (!FWorkbook)
        return;
    TellLeftOutDateParts();
    TellNullTextsWrittenEmpty();
    // The new file takes the target's place in one step; the earlier one lives on as the backup.
    BackUpBeforeSave();
    if (FStream) {
        try {
            FStream->Save();
        } catch (const EInOutError& Error) {
            DropBackupOfFailedSave();
            ThrowCannotWrite(Error);
        } catch (const EStreamError& Error) {
            DropBackupOfFailedSave();
            ThrowCannotWrite(Error);
        } catch (const EKestrova&) {
            DropBackupOfFailedSave();
            throw;
        }
        FStream.reset();
        FWorkbook.reset();
        FSheet = nullptr;
        FSaved = true;
        TellRemovedSheets();
        TellNonFiniteNumbers();
        return;
    }
    const TsSpreadFormatID Format = WritesXlsx() ? sfidOOXML : sfidBIFF8;
    try {
        if (FBiff) {
            FWorkbook->FileName = FFileName;
            FWorkbook->PrepareBeforeWriting();
            FBiff->CheckLimitations();
            FBiff->WriteToFile(FFileName, /*AOverwriteExisting=*/true, 0);
        } else {
            FWorkbook->WriteToFile(FFileName, Format, /*AOverwriteExisting=*/true);
        }
    } catch (const EInOutError& Error) {
        DropBackupOfFailedSave();
        FWorkbook->CopyErrorLogTo(TLog::GetLogger());
        ThrowCannotWrite(Error);
    } catch (const EStreamError& Error) {
        DropBackupOfFailedSave();
        FWorkbook->CopyErrorLogTo(TLog::GetLogger());
        ThrowCannotWrite(Error);
    } catch (const EKestrova&) {
        DropBackupOfFailedSave();
        FWorkbook->CopyErrorLogTo(TLog::GetLogger());
        throw;
    }
    FWorkbook->CopyErrorLogTo(TLog::GetLogger());
    FBiff.reset();
    FWorkbook.reset();
    FSheet = nullptr;
    FSaved = true;
    TellRemovedSheets();
    TellNonFiniteNumbers();
}

void TExcelWriter::TellRemovedSheets() {
    if (FRemovedSheets.empty())
        return;
    const bool One = FRemovedSheets.size() == 1;
    TLog::GetLogger().Log(LogLevelWarn, std::string(One ? "The sheet " : "The sheets ") +
                                            QuotedSheets(FRemovedSheets) +
                                            " that an earlier run split the sheet \"" +
                                            FWrittenSheets.front() + "\" of " + FFileName +
                                            (One ? " into is removed." : " into are removed."));
}

std::string TExcelWriter::GetDesc() {
    std::string Desc = TFileWriter::GetDesc();
    if (!FSaved)
        return Desc;
    Desc += std::string(FWrittenSheets.size() == 1 ? " (sheet " : " (sheets ") +
            QuotedSheets(FWrittenSheets);
    if (!FBackupName.empty())
        Desc += "; the file as it was is kept as " + FBackupName;
    return Desc + ")";
}

void TExcelWriter::Abort() {
    FSaved = false;
    FBackupDue = false;
    FStream.reset();
    FBiff.reset();
    FWorkbook.reset();
    FSheet = nullptr;
    FAborted = true;
    RemoveCreatedFolders();
}

TMadeFileWriter<TExcelWriterSettings> NewExcelWriter() {
    auto Writer = std::make_unique<TExcelWriter>();
    TExcelWriterSettings* Settings = Writer.get();
    return TMadeFileWriter<TExcelWriterSettings>{std::move(Writer), Settings};
}
