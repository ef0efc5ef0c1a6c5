// The spreadsheet destination: rows into one sheet of an XLS or XLSX workbook, split over further
// sheets at a row limit.
#include "files/sheet/UExcelWriter.h"

#include "platform/base/Error.h"
#include "platform/base/OutputTarget.h"
#include "platform/text/FileWriteCheck.h"
#include "platform/text/FormatSettings.h"
#include "platform/text/Paths.h"
#include "spreadsheet/model/Workbook.h"
#include "spreadsheet/xls/Biff8Writer.h"
#include "spreadsheet/xlsx/XlsxWriterStream.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "support/UTextList.h"
#include "tables/UTableInfo.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

constexpr size_t SheetNameBytes = 28;
/// The longest text a cell holds, in UTF-16 units as the file formats count it.
constexpr size_t TextCellUnits = 32767;
constexpr int32_t XlsxMaxRows = 0x100000;
constexpr int32_t XlsMaxRows = 0x10000;
constexpr size_t XlsMaxColumns = 255;
/// Digits a double carries exactly; a number text with more would change when stored.
constexpr int DoubleDigits = 15;

} // namespace

static std::string LowerAscii(std::string Text) {
    for (char& Ch : Text)
        if (Ch >= 'A' && Ch <= 'Z')
            Ch = static_cast<char>(Ch - 'A' + 'a');
    return Text;
}

/// Significant digits of a number text's mantissa (leading zeros not counted).
static int SignificantDigits(const std::string& Text) {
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

TExcelWriter::TExcelWriter() = default;

TExcelWriter::~TExcelWriter() = default;

// --- Settings ------------------------------------------------------------------------------------

void TExcelWriter::SetSheetName(const std::string& SheetName) {
    FSheetName = SheetName.substr(0, Utf8CutLength(SheetName, SheetNameBytes));
    FBaseSheetName = FSheetName;
    FSheetCounter = 1;
}

/// Makes "<file>.bak" the file as it is now (a second name of it where the file system allows,
/// else a copy); the file itself stays. A symbolic link's file is the one backed up; a pipe or
/// device has nothing to keep. A failure is ignored: the backup is a courtesy.
static void KeepBackupOf(const std::string& Name) {
    const OutputTarget Target = ResolveOutputTarget(Name);
    // Open refuses an output with a problem, saying why.
    if (!Target.Exists || Target.IsStream() || !Target.Problem.empty())
        return;
    const std::string& FileName = Target.Path;
    const std::string Backup = FileName + ".bak";
    std::error_code Ignored;
    std::filesystem::remove(Backup, Ignored);
    std::error_code LinkError;
    std::filesystem::create_hard_link(FileName, Backup, LinkError);
    if (LinkError)
        std::filesystem::copy_file(FileName, Backup,
                                   std::filesystem::copy_options::overwrite_existing, Ignored);
}

void TExcelWriter::BackupFile(bool Replace) {
    FReplaceFile = Replace;
    // A file replaced whole stays in place until the new one is complete; its backup is made then.
    if (!Replace)
        KeepBackupOf(FFileName);
}

bool TExcelWriter::IsXlsxKindFileName(const std::string& FileName) {
    const std::string Ext = ExtractFileExt(FileName);
    return Ext == ".xlsx" || Ext == ".xlsb" || Ext == ".xlsm";
}

bool TExcelWriter::IsXlsFileName(const std::string& FileName) {
    return ExtractFileExt(FileName) == ".xls";
}

bool TExcelWriter::IsExcelFileName(const std::string& FileName) {
    return IsXlsxKindFileName(FileName) || IsXlsFileName(FileName);
}

// --- Record destination --------------------------------------------------------------------------

void TExcelWriter::Open() {
    ForceFileFolder();
    FSheetFull = false;
    FAborted = false;
    if (LowerAscii(ExtractFileExt(FFileName)) == ".xls" && GetColumnNames().size() > XlsMaxColumns)
        throw EKestrova("Field count is more then XLS file max column count 255, please try Xlsx "
                        "(Excel 2007) format.");
    // A sheet never takes more rows than its format holds: the writer would drop the rest.
    const int32_t FormatRows = IsXlsxKindFileName(FFileName) ? XlsxMaxRows : XlsMaxRows;
    if (FRecordsPerSheet <= 0 || FRecordsPerSheet > FormatRows)
        FRecordsPerSheet = FormatRows;
    // The header takes a row of its own: a sheet holds at least one data row.
    if (FRecordsPerSheet < 2)
        FRecordsPerSheet = 2;
    FTyped = FFieldTypes.Count() > 0;
    FDecimalSeparator = GetSystemDecimalSeparator();

    // A folder is refused here; a pipe or device takes a new workbook, written straight to it.
    const OutputTarget Target = ResolveOutputTarget(FFileName);
    if (!Target.Problem.empty())
        throw EInOutError(CannotWriteFileText(FFileName, Target.Problem));
    // A file to be replaced whole starts empty even when moving it to its backup failed.
    FNewFile = FReplaceFile || !Target.Exists || Target.IsStream();
    FWorkbook = std::make_unique<TsWorkbook>();
    FStream.reset();
    FBiff.reset();
    if (FNewFile && IsXlsxKindFileName(FFileName))
        FStream = std::make_unique<TsOOXMLStreamWriter>(FFileName);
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
    if (!FNewFile) {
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
    PrepareSheet(FSheetName);
}

TsWorksheet* TExcelWriter::ReplaceSheet(TsWorksheet* Old, const std::string& Name) {
    // Added under a free name first, so that the workbook never lacks a sheet (it may not lose its
    // only one) and the two never share a name.
    TsWorksheet* Sheet = FWorkbook->AddWorksheet(Name, /*AReplaceDuplicateName=*/true);
    FWorkbook->RemoveWorksheet(Old);
    Sheet->SetName(Name);
    return Sheet;
}

void TExcelWriter::PrepareSheet(const std::string& Name) {
    FSheetName = Name;
    FRowIndex = 0;
    TsWorksheet* Existing = FWorkbook->GetWorksheetByName(Name);
    if ((FStream || FBiff) && Existing) [[unlikely]]
        throw EKestrova("The sheet " + Name + " of " + FFileName + " is already written.");
    if (!Existing) {
        FSheet = FWorkbook->AddWorksheet(Name);
        if (FStream)
            FStream->StartSheet(FSheet->Name());
        if (FBiff)
            FBiff->BeginStreamedSheet();
    } else if (LowerAscii(FSaveType) == "replace") {
        FSheet = ReplaceSheet(Existing, Name);
    } else {
        FSheet = Existing;
        // A sheet without any cell gets its header in row 0 like a new one.
        if (FSheet->GetCellCount() > 0 || FSheet->GetRowCount() > 0)
            FRowIndex = FSheet->GetLastRowIndex() + 1;
    }
    if (FRowIndex == 0)
        WriteHeader();
    // A continued sheet already at its limit takes no more rows.
    if (FRowIndex >= static_cast<uint32_t>(FRecordsPerSheet))
        FSheetFull = true;
}

void TExcelWriter::WriteHeader() {
    const std::vector<std::string>& Names = GetColumnNames();
    FRowIndex = 0;
    for (size_t Col = 0; Col < Names.size(); ++Col)
        PutText(static_cast<uint32_t>(Col), Names[Col]);
    FRowIndex = 1;
}

void TExcelWriter::StartNextSheet() {
    ++FSheetCounter;
    PrepareSheet(FBaseSheetName + "_" + std::to_string(FSheetCounter));
}

void TExcelWriter::Write() {
    if (!FWorkbook) [[unlikely]]
        throw EKestrova("The workbook " + FFileName + " is not open for writing.");
    // An earlier split of the file may have left the next sheets full too.
    while (FSheetFull) {
        FSheetFull = false;
        StartNextSheet();
    }
    const size_t Count = GetColumnNames().size();
    for (size_t Index = 0; Index < Count; ++Index)
        WriteCell(Index, Index < FValues.size() ? FValues[Index] : std::string());
    ++FRowIndex;
    if (FRowIndex >= static_cast<uint32_t>(FRecordsPerSheet))
        FSheetFull = true;
}

bool TExcelWriter::IsNumericColumn(size_t Index) const {
    if (!FTyped || Index >= FSourceColumns.size())
        return false;
    return IsNumericFieldType(FFieldTypes.Get(FSourceColumns[Index]));
}

void TExcelWriter::WriteCell(size_t Index, const std::string& Value) {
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
    }
    // A UTF-8 text has no more UTF-16 units than bytes.
    if (Value.size() <= TextCellUnits || Utf16Units(Value) <= TextCellUnits) [[likely]] {
        PutText(Col, Value);
        return;
    }
    const std::vector<std::string>& Names = GetColumnNames();
    TLog::GetLogger().Log(
        LogLevelWarn, FFileName + ": sheet \"" + FSheetName + "\", row " +
                          std::to_string(FRowIndex + 1) + ", column " + std::to_string(Index + 1) +
                          (Index < Names.size() ? " (" + Names[Index] + ")" : std::string()) +
                          ": the text of " + std::to_string(Utf16Units(Value)) +
                          " characters is cut to the " + std::to_string(TextCellUnits) +
                          " a cell holds.");
    PutText(Col, Value.substr(0, Utf16CutLength(Value, TextCellUnits)));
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
    // The new file takes the target's place in one step; the earlier one lives on as the backup.
    if (FReplaceFile)
        KeepBackupOf(FFileName);
    if (FStream) {
        FStream->Save();
        FStream.reset();
        FWorkbook.reset();
        FSheet = nullptr;
        return;
    }
    const TsSpreadFormatID Format = IsXlsxKindFileName(FFileName) ? sfidOOXML : sfidBIFF8;
    try {
        if (FBiff) {
            FWorkbook->FileName = FFileName;
            FWorkbook->PrepareBeforeWriting();
            FBiff->CheckLimitations();
            FBiff->WriteToFile(FFileName, /*AOverwriteExisting=*/true, 0);
        } else {
            FWorkbook->WriteToFile(FFileName, Format, /*AOverwriteExisting=*/true);
        }
    } catch (const EKestrova&) {
        FWorkbook->CopyErrorLogTo(TLog::GetLogger());
        throw;
    }
    FWorkbook->CopyErrorLogTo(TLog::GetLogger());
    FBiff.reset();
    FWorkbook.reset();
    FSheet = nullptr;
}

void TExcelWriter::Abort() {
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
