// The format settings of a spreadsheet destination.
#include "core/options/dest/UExcelExportOptions.h"

#include "core/records/UDataWriter.h"
#include "core/options/dest/UDestOptionsInternal.h"
#include "core/ports/UFileWriterMakers.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/ini/IniKeyReads.h"
#include "platform/text/Paths.h"
#include "platform/text/TextBasics.h"
#include "tables/UTableStruct.h"

void TExcelExportOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "SheetName", IniQuotedNameForStore(SheetName));
    Ini.WriteString(SectionName, "SaveType", SaveType);
    Ini.WriteString(SectionName, "FileType", FileType);
    Ini.WriteInteger(SectionName, "RecordLimit", RecordLimit);
    Ini.WriteString(SectionName, "ReplaceExistFile", ReplaceExistFile ? "-1" : "0");
    Ini.UpdateFile();
}

void TExcelExportOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    IniFile Ini(FileName);
    SheetName = Ini.ReadFileText(SectionName, "SheetName");
    const std::string HalfQuoted = IniHalfQuotedNameRefusal("SheetName", SheetName);
    // Quotes are read as a load's Sheet reads them: what they enclose is the name, its end
    // blanks included (SheetName="All" is the sheet All, not a sheet called "All" with quotes).
    if (IsIniQuotedName(SheetName))
        SheetName = SheetName.substr(1, SheetName.size() - 2);
    // Empty, as the pages leave it, continues the sheet; a misspelt "Replace" would do so unsaid.
    SaveType =
        Ini.ReadWord(SectionName, "SaveType", {"Replace", "Append"}, "", /*EmptyTaken=*/true);
    FileType =
        ReadExcelFileTypeWord(Ini, SectionName, {"Xls (Excel)", "Xlsx (Excel 2007)", "Excel"});
    FileTypeAsWritten = Ini.ReadString(SectionName, "FileType", "");
    RecordLimit = ReadInt32Setting(Ini, SectionName, "RecordLimit", 65536);
    // Read as a Boolean key: a value that is none is refused naming the key.
    ReplaceExistFile = Ini.ReadBool(SectionName, "ReplaceExistFile", false);
    // The sheets of a set are named by their tables; one workbook's sheet by this key.
    FSheetNameError = !HalfQuoted.empty() ? HalfQuoted
                      : TrimControls(SheetName).empty()
                          ? "SheetName is empty: name the sheet the rows are written to"
                          : "";
}

bool TExcelExportOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& O = static_cast<const TExcelExportOptions&>(Other);
    return SheetName == O.SheetName && SaveType == O.SaveType && FileType == O.FileType &&
           RecordLimit == O.RecordLimit && ReplaceExistFile == O.ReplaceExistFile;
}

void TExcelExportOptions::Assign(const TFileExportOptions& Other) {
    CheckAssignable(Other);
    const auto& O = static_cast<const TExcelExportOptions&>(Other);
    SheetName = O.SheetName;
    SaveType = O.SaveType;
    FileType = O.FileType;
    FileTypeAsWritten = O.FileTypeAsWritten;
    RecordLimit = O.RecordLimit;
    ReplaceExistFile = O.ReplaceExistFile;
}

void TExcelExportOptions::CreateWriter() {
    auto Made = NewExcelFileWriter();
    FExcelWriter = Made.Settings;
    KeepWriter(std::move(Made.Writer), Made.Settings);
}

void TExcelExportOptions::SetupWriter() {
    WriterSettings();
    if (TrimControls(SheetName).empty())
        throw EKestrova("SheetName is empty: give the sheet of " + FileName +
                        " that the rows go to.");
    FExcelWriter->SetSheetName(SheetName);
    FExcelWriter->SetRecordsPerSheet(RecordLimit);
    FExcelWriter->SetSaveType(SaveType);
    FExcelWriter->SetFileType(FileType);
    FExcelWriter->SetSheetsOfRun(SheetsOfRun);
    if (FileExists(FileName))
        FExcelWriter->BackupFile(ReplaceExistFile);
    FExcelWriter->SetDestOptions(FTableStruct.get());
}

std::string TExcelExportOptions::GetItemDesc() const {
    return "Sheet: " + SheetName;
}

std::string TExcelExportOptions::Validate() const {
    if (!FSheetNameError.empty())
        return FSheetNameError;
    if (std::string Clash = ExcelFileTypeClash(FileType, FileName, FileTypeAsWritten);
        !Clash.empty())
        return Clash;
    // 0 or less asks for the most rows a sheet of the chosen format holds.
    if (RecordLimit <= 0)
        return {};
    return RangeError("RecordLimit", RecordLimit, 1, MaxSheetRecordLimit);
}
