// The format settings of a spreadsheet destination.
#pragma once

#include "core/options/dest/UFileExportOptions.h"

#include <cstdint>
#include <string>

class TExcelWriterSettings;
class TSheetsOfRun;

/// The most records one sheet of a workbook holds (an XLSX sheet's rows).
inline constexpr int32_t MaxSheetRecordLimit = 1048576;

/// Keys SheetName, SaveType, FileType, RecordLimit (default 65536) and ReplaceExistFile (written
/// "-1" or "0", read as a Boolean text). Many-to-one items are mapped into the first item's
/// columns.
class TExcelExportOptions : public TFileExportOptions {
public:
    /// The sheet written; also the base name of further sheets.
    std::string SheetName;
    /// "Replace" replaces a sheet of that name; "Append" or empty continues it.
    std::string SaveType;
    /// "Xls (Excel)" or "Xlsx (Excel 2007)": the format of a file whose name has no workbook
    /// extension (.dat, a pipe, stdout); "Excel" (older files' kind) or empty writes XLS there.
    std::string FileType;
    /// FileType as the session file spells it, for messages.
    std::string FileTypeAsWritten;
    /// Records per sheet, 1 to MaxSheetRecordLimit; 0 or less for the format's most rows (65,536
    /// a sheet for XLS, 1,048,576 for XLSX).
    int32_t RecordLimit = 65536;
    /// Whether an existing output file is moved (not copied) to its backup before writing.
    bool ReplaceExistFile = false;
    /// The sheets the run's items have written (not owned, not saved); null for a run of one
    /// item.
    TSheetsOfRun* SheetsOfRun = nullptr;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// A ReplaceExistFile value that is no Boolean text raises "'<text>' is not a valid boolean
    /// value".
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// SheetName, SaveType, RecordLimit and ReplaceExistFile equal.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// RecordLimit 1 to MaxSheetRecordLimit, or 0 or less.
    [[nodiscard]] std::string Validate() const override;
    void Assign(const TFileExportOptions& Other) override;
    void CreateWriter() override;
    /// Sheet name, records per sheet, save type, the sheets of the run; the backup when the output
    /// file exists; then the table structure. An empty SheetName raises EKestrova naming the key.
    void SetupWriter() override;
    std::string GetNTo1AdjustType() const override { return NTO1_ADJUST_TYPE_MAP; }
    /// "Sheet: " and the sheet name.
    std::string GetItemDesc() const override;

private:
    TExcelWriterSettings* FExcelWriter = nullptr;
    /// An empty SheetName read from a session; empty when none.
    std::string FSheetNameError;
};
