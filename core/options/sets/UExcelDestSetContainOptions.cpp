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

void TExcelDestSetContainOptions::SaveToFile(const std::string& FileName,
                                             const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestFolder", DestFolder);
    Ini.WriteString(SectionName, "DestFile", DestFile);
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
    FileType = Ini.ReadString(SectionName, "FileType");
    StoreType = Ini.ReadString(SectionName, "StoreType");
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
    Export->RecordLimit = RecordLimit;
    FileDest->SetEncoding(Encoding);
}

std::string TExcelDestSetContainOptions::GetDestination() const {
    return IsOneTableOneFile() ? DestFolder : DestFile;
}

std::string TExcelDestSetContainOptions::GetFileExt() const {
    if (FileType == "Xls (Excel)")
        return "xls";
    if (FileType == "Xlsx (Excel 2007)")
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
    } else if (TrimControls(DestFile).empty()) {
        if (TrimControls(StoreType).empty())
            return "StoreType is missing and DestFile is empty: give StoreType=1 Table 1 File and "
                   "DestFolder for a workbook per table, or DestFile for one workbook of all "
                   "tables";
        return "DestFile is empty: with StoreType=" + StoreType +
               " every table goes into that one workbook";
    }
    return "";
}
