// The container of a many-table spreadsheet destination: one workbook per table, or one workbook
// with a sheet per table.
#include "core/options/sets/UExcelDestSetContainOptions.h"

#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/options/dest/UExcelExportOptions.h"
#include "core/options/dest/UFileDestOptions.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"

void TExcelDestSetContainOptions::SaveToFile(const std::string& FileName,
                                             const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WritePath(SectionName, "DestFolder", DestFolder);
    Ini.WritePath(SectionName, "DestFile", DestFile);
    Ini.WriteString(SectionName, "Encoding", Encoding);
    Ini.WriteString(SectionName, "FileType", FileType);
    Ini.WriteString(SectionName, "StoreType", StoreType);
    Ini.WriteInteger(SectionName, "RecordLimit", RecordLimit);
    Ini.UpdateFile();
}

void TExcelDestSetContainOptions::LoadFromFile(const std::string& FileName,
                                               const std::string& SectionName) {
    IniFile Ini(FileName);
    DestFolder = ReadPathWithOlderKey(Ini, SectionName, "DestFolder", "DataFolder", "");
    DestFile = ReadPathWithOlderKey(Ini, SectionName, "DestFile", "DataFile", "");
    Encoding = ReadDestEncodingName(Ini, SectionName);
    // Each word in any letter case; an empty FileType is refused where it names the workbooks
    // (Validate), an empty StoreType is the one workbook older files without the key write.
    FileType = ReadExcelFileTypeWord(Ini, SectionName, {XlsFileType, XlsxFileType});
    FileTypeAsWritten = Ini.ReadString(SectionName, "FileType", "");
    StoreType = Ini.ReadWord(SectionName, "StoreType", {OneTableOneFile, AllTablesOneFile}, "",
                             /*EmptyTaken=*/true);
    RecordLimit = ReadInt32Setting(Ini, SectionName, "RecordLimit", 65536);
}

bool TExcelDestSetContainOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TExcelDestSetContainOptions&>(Other);
    if (Encoding != O.Encoding || FileType != O.FileType || StoreType != O.StoreType ||
        RecordLimit != O.RecordLimit)
        return false;
    return IsOneTableOneFile() ? DestFolder == O.DestFolder : DestFile == O.DestFile;
}

void TExcelDestSetContainOptions::PrepareItemDestOptions(TDestOptions& DestOptions,
                                                         const TReferableItems& Items) {
    auto* FileDest = dynamic_cast<TFileDestOptions*>(&DestOptions);
    auto* Export =
        FileDest ? dynamic_cast<TExcelExportOptions*>(&FileDest->ExportOptions()) : nullptr;
    if (!Export)
        throw EKestrova("TExcelDestSetContainOptions: " + ModelClassName(DestOptions) +
                        " is no spreadsheet destination.");
    // The writer makes the name one a sheet may have, and tells what it changed.
    Export->SheetName = Items.SourceItemName;
    if (Items.FirstOfRun)
        FSheetsOfRun.Clear();
    Export->SheetsOfRun = &FSheetsOfRun;
    if (IsOneTableOneFile()) {
        FileDest->SetDestFile(TakeItemFile(DestFolder, GetFileExt(), Items));
        Export->ReplaceExistFile = true;
    } else {
        FileDest->SetDestFile(DestFile);
        Export->ReplaceExistFile = false;
    }
    Export->SaveType = "Replace";
    Export->FileType = FileType;
    Export->RecordLimit = RecordLimit;
    FileDest->SetEncoding(Encoding);
}

std::string TExcelDestSetContainOptions::GetDestination() const {
    return IsOneTableOneFile() ? DestFolder : DestFile;
}

std::string TExcelDestSetContainOptions::GetFileExt() const {
    if (FileType == XlsFileType)
        return "xls";
    if (FileType == XlsxFileType)
        return "xlsx";
    return "";
}

std::string TExcelDestSetContainOptions::Validate() const {
    // 0 or less asks for the most rows a sheet of the chosen format holds.
    if (RecordLimit > 0) {
        if (std::string Error = RangeError("RecordLimit", RecordLimit, 1, MaxSheetRecordLimit);
            !Error.empty())
            return Error;
    }
    // Refused before any row is read: without a place to write, the whole run would be lost.
    if (IsOneTableOneFile()) {
        if (TrimControls(DestFolder).empty())
            return "DestFolder is empty: with StoreType=1 Table 1 File each table goes into a "
                   "workbook of its own in that folder";
        // The workbooks' extension and format come from it: none would write "EMP." files.
        if (FileType.empty())
            return std::string("FileType is empty: with StoreType=1 Table 1 File it gives each "
                               "table's workbook its format: \"") +
                   XlsFileType + "\" or \"" + XlsxFileType + "\"";
        if (GetFileExt().empty())
            return IniWordRefusal("FileType", FileType, {XlsFileType, XlsxFileType});
    } else if (TrimControls(DestFile).empty()) {
        // A word of no store type is refused by the session's check of its keys, naming it.
        if (StoreType != AllTablesOneFile && !StoreType.empty())
            return "";
        if (TrimControls(StoreType).empty())
            return "StoreType is missing and DestFile is empty: give StoreType=1 Table 1 File and "
                   "DestFolder for a workbook per table, or DestFile for one workbook of all "
                   "tables";
        return "DestFile is empty: with StoreType=" + StoreType +
               " every table goes into that one workbook";
    } else if (const std::string Problem = UnwrittenDestFileProblem(DestFile); !Problem.empty()) {
        return IniSettingForMessage("DestFile", DestFile) + ": " + Problem;
    } else {
        return ExcelFileTypeClash(FileType, DestFile, FileTypeAsWritten);
    }
    return "";
}
