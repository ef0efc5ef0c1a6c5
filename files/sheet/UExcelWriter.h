// The spreadsheet destination: rows into one sheet of an XLS or XLSX workbook, split over further
// sheets at a row limit.
#pragma once

#include "files/base/UFileWriter.h"

#include "core/ports/UFileWriterMakers.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class EKestrova;
class TsOOXMLStreamWriter;
class TsSpreadBIFF8Writer;
class TsWorkbook;
class TsWorksheet;

/// Writes rows into a sheet of a workbook saved once, at Close, as Excel 2007+ XML (file names
/// ending exactly in ".xlsx", ".xlsb" or ".xlsm") or as Excel 97-2003. The cells of a new file
/// are rendered as the rows come (an XLSX file's sheets also compressed), so that memory grows by
/// the file's bytes only; so are the sheets added to an existing XLSX file in replace mode, its
/// other parts copied as they are. Any other existing file is held whole in the workbook model
/// until Close. An
/// existing file is loaded and added to: its sheet of the configured name is continued after its
/// last row, or replaced by a new sheet (save type "replace", any case); the other sheets stay.
/// Each sheet holds the header row and at most the row limit less one data row; further rows go to
/// sheets named after the first with "_2", "_3", ... (the name cut so that the number fits). No
/// sheet that an earlier item of the run wrote is written again: such a name takes the next free
/// number. Each further sheet carries a record, in the workbook, of the sheet it goes on from;
/// replacing a sheet also removes the further sheets so recorded for it, and no other; in
/// replace mode a further sheet never takes the name of another sheet of the workbook.
///
/// Values of numeric source columns become number cells when they read as numbers, all others
/// text cells (never dates); a value "null" or an empty value leaves the cell empty. Problems the
/// workbook model notes without failing are copied into the run's log as warnings.
class TExcelWriter : public TConfiguredFileWriter<TFileWriter, TExcelWriterSettings> {
public:
    TExcelWriter();
    ~TExcelWriter() override;

    // --- Settings ---
    /// The sheet name: each character a sheet name may not hold (* / : ? [ \ ], and an
    /// apostrophe first or last) becomes "_", and the name is cut to the 31 characters (UTF-16
    /// units, never splitting a character) a sheet name holds; a changed name is logged.
    void SetSheetName(const std::string& SheetName) override;
    void SetSheetsOfRun(TSheetsOfRun* Sheets) override { FSheetsOfRun = Sheets; }
    /// Rows per sheet, header included; 0 or less for the format's most rows.
    void SetRecordsPerSheet(int Records) override { FRecordsPerSheet = Records; }
    void SetSaveType(const std::string& SaveType) override { FSaveType = SaveType; }
    void SetFileType(const std::string& FileType) override { FFileType = FileType; }
    /// Replace: the run starts an empty workbook. Otherwise the run adds to the file. Either way
    /// the file as it is becomes "<file>.bak" only as the new one is saved (until then it stays in
    /// place, untouched), and not when an earlier item of the run backed it up (that backup holds
    /// the file as it was): an item refused before its save (a file that is no workbook) leaves
    /// no backup. An older backup is replaced; a failed copy is ignored.
    void BackupFile(bool Replace) override;

    const std::string& GetSheetName() const { return FSheetName; }
    int GetRecordsPerSheet() const { return FRecordsPerSheet; }
    /// The column names by source position, for a writer set up without a source structure.
    void SetSourceColumns(const std::vector<std::string>& Columns) { FSourceColumns = Columns; }
    /// The field types of the source columns, for a writer set up without a source structure.
    void SetFieldTypes(const TFieldTypeDictionary& Types) { FFieldTypes = Types; }

    // --- Record destination ---
    /// Loads the existing file (or starts an empty workbook) and readies the sheet. Throws
    /// EKestrova "Field count is more then XLS file max column count 255, please try Xlsx (Excel
    /// 2007) format." for more than 255 columns to a ".xls" file (any case), and the model's
    /// errors for a file it cannot read or a sheet name it refuses.
    void Open() override;
    void Write() override;
    /// Saves the workbook (replacing the file only once the new one is complete) and frees it.
    void Close() override;
    /// Frees the workbook unsaved: the file stays as it was.
    void Abort() override;
    /// "To File: " and the file; once saved, also the sheets written and the backup made.
    std::string GetDesc() override;
    /// The sheets written since Open, in the order they were started.
    const std::vector<std::string>& GetWrittenSheets() const { return FWrittenSheets; }
    /// None after Abort; otherwise -1 (the loop counts the rows).
    int64_t GetStoredCount() override { return FAborted ? 0 : -1; }
    bool WritesNullAsEmpty() override { return true; }
    /// The texts cut to what a cell holds: their count and the first, with its length in
    /// characters and the characters kept.
    std::string GetAlteredValuesText() override;

    /// The extension, in any letter case, of an XLSX-kind workbook (.xlsx, .xlsb, .xlsm).
    static bool IsXlsxKindFileName(const std::string& FileName);
    /// The extension .xls in any letter case.
    static bool IsXlsFileName(const std::string& FileName);
    static bool IsExcelFileName(const std::string& FileName);
    /// Whether the workbook is written as XLSX: the file's extension says so, or it has none of
    /// a workbook (a .dat file, a pipe, stdout) and the file type asks for it.
    bool WritesXlsx() const;

private:
    /// Makes the backup BackupFile asked for, just before the save.
    void BackUpBeforeSave();
    /// Removes the backup made for a save that failed (the file was not replaced).
    void DropBackupOfFailedSave();
    /// Makes the sheet of that name the one written: added when missing, replaced by a new one in
    /// replace mode, continued after its last row otherwise; a sheet started at row 0 gets the
    /// header.
    void PrepareSheet(const std::string& Name);
    /// A new, empty sheet of that name in place of Old, last in the workbook.
    TsWorksheet* ReplaceSheet(TsWorksheet* Old, const std::string& Name);
    /// The first sheet's name: when an earlier item of the run wrote a sheet of that name, the
    /// base name with the next number free in the run.
    void TakeFirstSheetName();
    /// The base name with "_" and Number, the base cut so that both fit in a sheet name.
    std::string NumberedSheetName(int32_t Number) const;
    /// Whether an earlier item of the run, or this writer, wrote a sheet of that name.
    bool IsSheetOfRun(const std::string& Name) const;
    /// Replacing the sheet Old: removes the sheets <base>_<n> that a run of this writer recorded
    /// as further sheets of Old, which this run would otherwise leave beside its own.
    void RemoveEarlierSplitSheets(TsWorksheet* Old);
    /// Whether the name is the base name with "_" and a number from 2 (cut as NumberedSheetName
    /// cuts it).
    bool IsNumberedSheetName(const std::string& Name) const;
    /// The sheet just started: records, in the workbook, the table and sheet setting it holds
    /// the rows of, the run and its place in the run.
    void RecordSheet();
    /// Whether the sheet records that it holds this table's rows under this sheet setting and
    /// still has the name it was written under; its run and place in *Run and *Part.
    bool IsOwnSheet(const TsWorksheet& Sheet, int64_t* Run, int32_t* Part) const;
    /// At Open: gives each sheet of the workbook the record that belongs to it. A program that
    /// removes, moves or inserts sheets may leave a sheet's record on another sheet, or past the
    /// last: a record goes to the sheet of the name it was written under, else (its sheet was
    /// renamed) stays where it is; one whose sheet is gone is dropped. The file keeps them so.
    void PlaceSheetRecords();
    /// At Open: the run of the sheets written (the run of the first sheet continued when
    /// adding), and in replace mode the removal of the table's sheets of earlier runs, except
    /// those of a run whose first sheet the user renamed.
    void PlanOwnSheets();
    /// Removes the sheets from the workbook, to be told once it is saved.
    void RemoveSheets(const std::vector<TsWorksheet*>& Sheets);
    /// An existing XLSX file in replace mode: the new sheets streamed into a copy of its parts
    /// (see TsOOXMLStreamWriter); the workbook holds its sheets' names and their text names.
    /// Left to the workbook model when the package cannot be added to that way.
    void OpenToAddSheets(const std::string& Existing);
    /// Logs the split sheets of an earlier run that the save removed.
    void TellRemovedSheets();
    /// Logs, per column, the NaN and Infinity values written as text since Open.
    void TellNonFiniteNumbers();
    void StartNextSheet();
    /// Says once a run, at the first full sheet, that its limit counted the header row.
    void TellSheetSplit();
    /// Refuses to continue an existing sheet whose first row is not the columns written.
    void CheckHeaderOf(TsWorksheet& Sheet);
    void WriteHeader();
    void WriteCell(size_t Index, std::string_view Value);
    /// A huge text is cut from the reader's own: never copied whole.
    bool ReadsValueViews() const override { return true; }
    void PutText(uint32_t Col, const std::string& Text);
    void PutNumber(uint32_t Col, double Number);
    bool IsNumericColumn(size_t Index) const;
    /// Throws EItemAborted "Cannot write the file "<file>": " and the write error.
    [[noreturn]] void ThrowCannotWrite(const EKestrova& Error) const;

    std::unique_ptr<TsWorkbook> FWorkbook;
    /// The cells of a new XLSX file, written as the rows come; the workbook then holds only the
    /// sheet names.
    std::unique_ptr<TsOOXMLStreamWriter> FStream;
    /// The cell records of a new XLS file, rendered as the rows come; the workbook holds only
    /// the sheets.
    std::unique_ptr<TsSpreadBIFF8Writer> FBiff;
    TsWorksheet* FSheet = nullptr;
    std::string FBaseSheetName;
    int32_t FSheetCounter = 1;
    std::string FSheetName;
    int32_t FRecordsPerSheet = 0;
    std::string FSaveType;
    /// "Xlsx (Excel 2007)" or "Xls (Excel)" (any case); empty for XLS.
    std::string FFileType;
    bool FNewFile = false;
    bool FSheetFull = false;
    bool FTyped = false;
    uint32_t FRowIndex = 0;
    /// Whether BackupFile was asked to replace the whole file.
    bool FReplaceFile = false;
    /// Whether the save backs the file up first (BackupFile was called, and no earlier item of
    /// the run backed it up).
    bool FBackupDue = false;
    /// The sheets of the run (not owned); null for a run of one item.
    TSheetsOfRun* FSheetsOfRun = nullptr;
    std::vector<std::string> FWrittenSheets;
    /// The table the rows are of (empty for rows of no table), and the run the sheets written
    /// belong to.
    std::string FTableKey;
    int64_t FRun = 1;
    /// The record each sheet carries (see PlaceSheetRecords), the sheets written included.
    std::map<const TsWorksheet*, std::string> FSheetRecords;
    /// The split sheets of an earlier run removed at Open, told once the workbook is saved.
    std::vector<std::string> FRemovedSheets;
    /// The backup made of the file ("<file>.bak"), empty when none.
    std::string FBackupName;
    /// Whether the workbook was saved by Close.
    bool FSaved = false;
    /// Whether the log was told that further sheets' names are cut to fit their numbers.
    bool FNumberCutTold = false;
    /// Whether the log said that a full sheet's limit counts its header row.
    bool FSplitTold = false;
    bool FAborted = false;
    char FDecimalSeparator = '.';
    /// Texts cut to what a cell holds since Open, and where the first was.
    int64_t FCutCells = 0;
    std::string FFirstCutCell;
    /// Per column (by index), the numbers no cell holds (NaN, Infinity) written as their text
    /// since Open.
    std::map<size_t, int64_t> FNonFiniteCells;
};

/// The maker of spreadsheet destinations that the file layer registers.
TMadeFileWriter<TExcelWriterSettings> NewExcelWriter();
