// The record destinations of file formats as the export options configure them, and the makers
// that the file layer (above this one) registers at start-up.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TDataWriter;
class TDateFormatMatcher;
class TTableStruct;

/// What every file destination takes from its options.
class TFileWriterSettings {
public:
    virtual ~TFileWriterSettings() = default;

    /// The output file (date tags allowed).
    virtual void SetFileName(const std::string& FileName) = 0;
    /// The output encoding key.
    virtual void SetEncoding(const std::string& Encoding) = 0;
    /// The column model the writer reads (not owned): its selected field names become the
    /// writer's columns; its date formats, null texts and numeric names steer the values.
    virtual void SetDestOptions(TTableStruct* TableStruct) = 0;
    /// Replaces the writer's column names.
    virtual void SetColumnNames(const std::vector<std::string>& Names) = 0;
    /// The column-index list of a many-to-one run: entry i is the 0-based output column of the
    /// record's column i as decimal text, or "-1" for a value that is not written.
    virtual void SetColumnIndexes(const std::vector<std::string>& Indexes) = 0;
};

/// The delimited-text destination.
class TTxtWriterSettings : public TFileWriterSettings {
public:
    /// One character, "TAB" or "WHITESPACE".
    virtual void SetDelimiter(const std::string& Delimiter) = 0;
    /// The quote text; empty for none.
    virtual void SetQuotedBy(const std::string& Quote) = 0;
    virtual void SetHeader(bool Header) = 0;
    virtual void SetTrailing(bool Trailing) = 0;
    virtual void SetQuotedNumber(bool QuotedNumber) = 0;
    virtual void SetReplaceCRLF(bool ReplaceCRLF) = 0;
};

/// The workbooks and sheets that the items of one run have written, so that no item of the run
/// writes over a sheet another one wrote, and only the first item that writes a workbook backs it
/// up (the backup then holds the workbook as it was before the run). Sheets are kept under the
/// keys by which the workbook tells their names apart (letter case folded).
class TSheetsOfRun {
public:
    void Clear() {
        FFiles.clear();
        FSheets.clear();
    }
    [[nodiscard]] bool HasFile(const std::string& File) const { return FFiles.contains(File); }
    void AddFile(const std::string& File) { FFiles.insert(File); }
    [[nodiscard]] bool HasSheet(const std::string& File, const std::u32string& Key) const {
        return FSheets.contains({File, Key});
    }
    void AddSheet(const std::string& File, const std::u32string& Key) {
        FFiles.insert(File);
        FSheets.insert({File, Key});
    }

private:
    std::set<std::string> FFiles;
    std::set<std::pair<std::string, std::u32string>> FSheets;
};

/// The spreadsheet destination.
class TExcelWriterSettings : public TFileWriterSettings {
public:
    /// The sheet to write; characters a sheet name may not hold become "_", and a name longer
    /// than the 31 characters a sheet name holds is cut.
    virtual void SetSheetName(const std::string& SheetName) = 0;
    /// The sheets of the run the writer's item belongs to (not owned; none for a run of one
    /// item): a sheet name an earlier item wrote is not written again.
    virtual void SetSheetsOfRun(TSheetsOfRun* Sheets) { (void)Sheets; }
    /// Records per sheet before the writer goes on in a new sheet.
    virtual void SetRecordsPerSheet(int Records) = 0;
    /// "Replace" (any case) replaces a sheet of the name; anything else continues it.
    virtual void SetSaveType(const std::string& SaveType) = 0;
    /// "Xls (Excel)" or "Xlsx (Excel 2007)": the format of a file whose name has no workbook
    /// extension (.dat, a pipe, stdout); a workbook extension decides by itself.
    virtual void SetFileType(const std::string& FileType) { (void)FileType; }
    /// Moves (Replace) or copies the existing output file to "<file>.bak".
    virtual void BackupFile(bool Replace) = 0;
};

/// The JSON destination.
class TJsonWriterSettings : public TFileWriterSettings {
public:
    virtual void SetJsonFormat(const std::string& Format) = 0;
    virtual void SetArrayName(const std::string& Name) = 0;
};

/// The XML destination.
class TXmlWriterSettings : public TFileWriterSettings {
public:
    virtual void SetRootName(const std::string& Name) = 0;
    virtual void SetRecordName(const std::string& Name) = 0;
    /// "Child Element" or "Attribute"; empty for the writer's default.
    virtual void SetFieldNodeType(const std::string& NodeType) = 0;

    /// Whether the text is an XML name (element or attribute). A colon is refused: it would make a
    /// namespace prefix that nothing declares, and namespace-aware readers refuse the file.
    static bool IsXmlName(std::string_view Name);
    /// Whether the name begins with "xml" in any letter case: XML keeps such names for itself. As
    /// an attribute "xmlns" declares a namespace (readers take every value for one and lose the
    /// field), so such a column is refused in Attribute mode. Elements of such names are read by
    /// every reader and stay allowed: record elements named after a table such as XML_LOG rely on
    /// it.
    static bool IsReservedXmlName(std::string_view Name);
    /// Why the column name cannot be written as an element (AsAttribute false) or attribute; empty
    /// when it can. The text begins with "the column name "<name>"".
    static std::string ColumnNameProblem(std::string_view Name, bool AsAttribute);
};

/// The SQL-script destination.
class TSqlWriterSettings : public TFileWriterSettings {
public:
    /// Hands the structure (database kind, schema, table, write mode, key column, selected
    /// fields; not owned) to the writer's statement builder.
    virtual void SetTableInfo(TTableStruct* TableStruct) = 0;
    /// Whether the structure's date formats are a load's own (a load that writes its script
    /// instead of loading): each date is then written as that load binds it, and only its Auto
    /// Detect columns are detected from the sample.
    virtual void SetLoadsDateFormats(bool Loads) = 0;
};

/// A record destination just made: the writer the engine writes (owned) and its settings, usually
/// the very same object seen through its settings interface (not owned).
template <class TSettings> struct TMadeFileWriter {
    std::unique_ptr<TDataWriter> Writer;
    TSettings* Settings = nullptr;
};

/// The makers of the file layer. An empty maker means the format is not available.
struct TFileWriterMakers {
    std::function<TMadeFileWriter<TTxtWriterSettings>()> Txt;
    std::function<TMadeFileWriter<TExcelWriterSettings>()> Excel;
    std::function<TMadeFileWriter<TJsonWriterSettings>()> Json;
    std::function<TMadeFileWriter<TXmlWriterSettings>()> Xml;
    /// The HTML destination has no settings beyond the file writer's.
    std::function<TMadeFileWriter<TFileWriterSettings>()> Html;
    std::function<TMadeFileWriter<TSqlWriterSettings>()> Sql;
    /// The date-format matcher of file destinations over a structure (not owned by the matcher).
    std::function<std::unique_ptr<TDateFormatMatcher>(TTableStruct&)> FileDateFormatMatcher;
};

/// Registers the makers and returns the ones they replace.
TFileWriterMakers SetFileWriterMakers(TFileWriterMakers Makers);

/// A new record destination of the format. Without a registered maker (or when it gives no writer
/// or no settings) each raises EKestrova: "No text file destination is available", "No
/// spreadsheet destination is available", "No JSON destination is available", "No XML
/// destination is available", "No HTML destination is available", "No SQL script destination is
/// available".
TMadeFileWriter<TTxtWriterSettings> NewTxtFileWriter();
TMadeFileWriter<TExcelWriterSettings> NewExcelFileWriter();
TMadeFileWriter<TJsonWriterSettings> NewJsonFileWriter();
TMadeFileWriter<TXmlWriterSettings> NewXmlFileWriter();
TMadeFileWriter<TFileWriterSettings> NewHtmlFileWriter();
TMadeFileWriter<TSqlWriterSettings> NewSqlFileWriter();

/// The date-format matcher of file destinations over the structure: the registered one, or, while
/// none is registered, one that accepts every column and detects with the structure's parser.
std::unique_ptr<TDateFormatMatcher> NewFileDateFormatMatcher(TTableStruct& TableStruct);
