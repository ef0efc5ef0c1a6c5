// The container of a many-table spreadsheet destination: one workbook per table, or one workbook
// with a sheet per table.
#pragma once

#include "core/options/sets/UDestSetContainOptions.h"
#include "core/ports/UFileWriterMakers.h"

#include <cstdint>
#include <string>

/// Keys DestFolder (older DataFolder), DestFile (older DataFile), Encoding (older UseUnicode, kept
/// as "Unicode" or "ANSI"), FileType, StoreType (empty when missing) and RecordLimit (default
/// 65536).
class TExcelDestSetContainOptions : public TDestSetContainOptions {
public:
    /// The store type of one workbook per table.
    static constexpr const char* OneTableOneFile = "1 Table 1 File";
    /// The store type of one workbook with a sheet per table.
    static constexpr const char* AllTablesOneFile = "1 Table 1 Sheet";
    /// The FileType words.
    static constexpr const char* XlsFileType = "Xls (Excel)";
    static constexpr const char* XlsxFileType = "Xlsx (Excel 2007)";

    /// Folder of the workbooks, one per table.
    std::string DestFolder;
    /// The one workbook of all tables.
    std::string DestFile;
    /// Encoding handed to each item's file options.
    std::string Encoding;
    /// "Xls (Excel)" or "Xlsx (Excel 2007)".
    std::string FileType;
    /// FileType as the session file spells it, for messages.
    std::string FileTypeAsWritten;
    /// "1 Table 1 File": a workbook per table; "1 Table 1 Sheet" or empty: one workbook for all
    /// tables (each read in any letter case; another word is refused).
    std::string StoreType = OneTableOneFile;
    /// Records per sheet.
    /// Records per sheet, 1 to MaxSheetRecordLimit; 0 or less for the format's most rows (65,536
    /// a sheet for XLS, 1,048,576 for XLSX).
    int32_t RecordLimit = 65536;

    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// A UseUnicode value that is no Boolean text raises "'<text>' is not a valid boolean value".
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// Encoding, FileType, StoreType and RecordLimit equal, then DestFolder for one workbook per
    /// table, else DestFile.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// RecordLimit 1 to MaxSheetRecordLimit, or 0 or less.
    [[nodiscard]] std::string Validate() const override;

    /// The destination options must be file options with spreadsheet export options (else
    /// EKestrova). The sheet becomes the source item name; no two items of a run write one sheet.
    /// One workbook per table: the file is DestFolder/<safe destination item name>.<GetFileExt>,
    /// replacing an existing one; otherwise the file is DestFile, kept and added to. Save type
    /// "Replace", the record limit and the encoding go to the item.
    void PrepareItemDestOptions(TDestOptions& DestOptions, const TReferableItems& Items) override;
    /// DestFolder for one workbook per table, else DestFile.
    std::string GetDestination() const override;
    /// DestFile when every table goes into one workbook; empty for a workbook per table.
    std::string GetSharedDestFile() const override { return IsOneTableOneFile() ? "" : DestFile; }
    /// "xls" for "Xls (Excel)", "xlsx" for "Xlsx (Excel 2007)", empty otherwise.
    std::string GetFileExt() const;

private:
    bool IsOneTableOneFile() const { return StoreType == OneTableOneFile; }

    /// The sheets the items of the current run have written.
    TSheetsOfRun FSheetsOfRun;
};
