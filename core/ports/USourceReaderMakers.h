// The record sources of file kinds as their source options configure them, and the makers that
// the file layer (above this one) registers at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataReader;

/// What every file source option copies into its record source.
class TFileReaderSettings {
public:
    virtual ~TFileReaderSettings() = default;

    /// Sets the file that is read. Throws EKestrova "Can not find file: <name>" when it does not
    /// exist and "The file is empty: <name>" when it has no bytes.
    virtual void SetFileName(const std::string& FileName) = 0;
    /// Whether the record source has one more column, last, named "FileName", holding the file
    /// name of the source file without its folder.
    virtual void SetFileNameAsColumn(bool Value) = 0;
    /// Whether that column drops the file's extension.
    virtual void SetFileNameWithoutExt(bool Value) = 0;
    /// The folder of a many-file source: that column then holds the path below it
    /// ("sub/f00.csv"), so that files of one name in two sub-folders stay apart. Empty: the
    /// file name alone.
    virtual void SetFileNameFolder(const std::string& Folder) {}
};

/// The delimited-text source; each setting is kept for the next open.
class TTxtReaderSettings : public TFileReaderSettings {
public:
    /// An encoding key, a display name or "Auto Detect" (detected from the file when it is read).
    virtual void SetEncodingName(const std::string& Name) = 0;
    /// The first line to read, 1-based.
    virtual void SetStartRow(int64_t StartRow) = 0;
    /// Whether a quoted value may span lines.
    virtual void SetMultiLine(bool Value) = 0;
    /// The value delimiter; character 0 for none.
    virtual void SetDelimiter(char Delimiter) = 0;
    /// The quotation character; character 0 for none.
    virtual void SetQuoteChar(char QuoteChar) = 0;
    /// Whether the first row holds the column names.
    virtual void SetHasHeader(bool Value) = 0;
    /// The expected number of columns; 0 when not given.
    virtual void SetColumnCount(int ColumnCount) = 0;
};

/// The spreadsheet source.
class TExcelReaderSettings : public TFileReaderSettings {
public:
    /// "ALL" reads every sheet from the first; empty reads the first sheet; any other text names
    /// the sheet. The setting then reads "ALL" as every sheet until SetSheetNamed says otherwise.
    virtual void SetSheetName(const std::string& Name) = 0;
    /// Whether the sheet setting names a sheet even when it reads "ALL" in any letter case (a
    /// sheet so named, written between quotes in a session), rather than every sheet.
    virtual void SetSheetNamed(bool Value) = 0;
    /// The sheet setting as it stands.
    virtual std::string GetSheetName() const = 0;
    /// Opens the workbook and tells whether it has a sheet of that name.
    [[nodiscard]] virtual bool SheetExists(const std::string& Name) = 0;
    /// Opens the workbook and takes its first sheet's name as the sheet setting.
    virtual void SelectFirstSheet() = 0;
    virtual void SetHasHeader(bool Value) = 0;
};

/// The JSON source.
class TJsonReaderSettings : public TFileReaderSettings {
public:
    virtual void SetEncodingName(const std::string& Name) = 0;
    /// Sets the data item path ("|"-separated; "{}" or "[]" for the root); true when it leads to
    /// data in the current file.
    virtual bool SetDataItemPath(const std::string& Path) = 0;
    virtual std::string GetDataItemPath() const = 0;
    /// Opens the document at the root and gives the first candidate data item path.
    virtual std::string FindDefaultDataItem() = 0;
    virtual void SetSublevel(int Sublevel) = 0;
    virtual void SetRecordOn(const std::string& RecordOn) = 0;
    virtual void SetArrayDataMode(const std::string& Mode) = 0;
    virtual void SetArrayObjectValueMode(const std::string& Mode) = 0;
    /// The column names the task selects: one the first records do not hold is looked for in the
    /// rest of the records as the columns are found, so that a member first met late is read
    /// when it is named.
    virtual void SetWantedColumnNames(const std::vector<std::string>& Names) = 0;
};

/// The XML source.
class TXmlReaderSettings : public TFileReaderSettings {
public:
    /// Sets the record path (each element "<name>", joined by "|"); true when it leads to records
    /// in the current file.
    virtual bool SetDataItemPath(const std::string& Path) = 0;
    virtual std::string GetDataItemPath() const = 0;
    /// Reads the start of the file (skipping the declaration, instructions, comments and a
    /// DOCTYPE) and gives the root element's name.
    virtual std::string ReadRootElementName() = 0;
    /// Loads the document at the current record path and lists the element names found under it.
    virtual std::vector<std::string> LoadStructure() = 0;
    virtual void SetSublevel(int Sublevel) = 0;
    virtual void SetRecordOn(const std::string& RecordOn) = 0;
    /// The column names the task selects: one the first records do not hold is looked for in the
    /// rest of the records as the columns are found, so that an element first met late is read
    /// when it is named.
    virtual void SetWantedColumnNames(const std::vector<std::string>& Names) = 0;
};

/// The RDF source.
class TRdfReaderSettings : public TFileReaderSettings {
public:
    /// "S-P-O" (one row per triple) or "Relational" (one row per subject).
    virtual void SetDataMode(const std::string& Mode) = 0;
    /// The IRI of the class whose subjects are read in the relational mode; empty for all.
    virtual void SetClassType(const std::string& ClassIri) = 0;
};

/// A record source just made: the reader the engine reads (owned) and its settings, usually the
/// very same object seen through its settings interface (not owned).
template <class TSettings> struct TMadeSourceReader {
    std::unique_ptr<TDataReader> Reader;
    TSettings* Settings = nullptr;
};

using TTxtReaderMaker = std::function<TMadeSourceReader<TTxtReaderSettings>()>;
using TExcelReaderMaker = std::function<TMadeSourceReader<TExcelReaderSettings>()>;
using TJsonReaderMaker = std::function<TMadeSourceReader<TJsonReaderSettings>()>;
using TXmlReaderMaker = std::function<TMadeSourceReader<TXmlReaderSettings>()>;
using TRdfReaderMaker = std::function<TMadeSourceReader<TRdfReaderSettings>()>;

/// Each registers the maker of one kind and returns the one it replaces (empty at first); an empty
/// maker unregisters.
TTxtReaderMaker SetTxtReaderMaker(TTxtReaderMaker Maker);
TExcelReaderMaker SetExcelReaderMaker(TExcelReaderMaker Maker);
TJsonReaderMaker SetJsonReaderMaker(TJsonReaderMaker Maker);
TXmlReaderMaker SetXmlReaderMaker(TXmlReaderMaker Maker);
TRdfReaderMaker SetRdfReaderMaker(TRdfReaderMaker Maker);

/// A new record source of the kind. Without a registered maker (or when the maker gives no reader
/// or no settings) each raises EKestrova: "No text file source is available", "No spreadsheet
/// source is available", "No JSON source is available", "No XML source is available", "No RDF
/// source is available".
TMadeSourceReader<TTxtReaderSettings> NewTxtSourceReader();
TMadeSourceReader<TExcelReaderSettings> NewExcelSourceReader();
TMadeSourceReader<TJsonReaderSettings> NewJsonSourceReader();
TMadeSourceReader<TXmlReaderSettings> NewXmlSourceReader();
TMadeSourceReader<TRdfReaderSettings> NewRdfSourceReader();
