// The column model of a table, with field-type and date-format detection from sample rows.
#pragma once

#include "tables/USampleRows.h"
#include "support/UTextList.h"

#include "platform/base/FieldType.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TDateFormatParser;
class TFieldTypeProposal;

/// Column name -> dataset field type. Keys are compared case-sensitively.
class TFieldTypeDictionary {
public:
    /// Adds a column; a name already present raises EKestrova "Duplicates not allowed: <name>".
    void Add(const std::string& Name, TFieldType Type);
    /// Adds a column or replaces its type.
    void AddOrSetValue(const std::string& Name, TFieldType Type);
    /// The type of a column; a missing name raises EKestrova "Item not found: <name>".
    TFieldType Get(const std::string& Name) const;
    /// The type of a column into Type; false (Type untouched) when the name is missing.
    [[nodiscard]] bool TryGetValue(const std::string& Name, TFieldType& Type) const;
    bool ContainsKey(const std::string& Name) const { return Items_.count(Name) > 0; }
    void Remove(const std::string& Name) { Items_.erase(Name); }
    void Clear() { Items_.clear(); }
    size_t Count() const { return Items_.size(); }

private:
    std::unordered_map<std::string, TFieldType> Items_;
};

/// The column model every record source and destination carries: database kind and its date-format
/// parser, schema, table, key column and write mode, the column names and the columns actually
/// read or written, each column's database type text, field type, date format and null text.
///
/// Name=value lists follow TTextList's rules (names looked up ignoring case).
class TTableStruct {
public:
    /// Empty lists, empty texts (the write mode too, until Clear) and a base date-format parser.
    TTableStruct();
    ~TTableStruct();
    TTableStruct(const TTableStruct&) = delete;
    TTableStruct& operator=(const TTableStruct&) = delete;

    /// Empties schema, table and key column, sets the write mode "Replace", and empties the field
    /// names, database types, field types, date formats, null texts, numeric names and selected
    /// names. Column encodings, the database kind and the parser stay.
    void Clear();
    /// Stores a different kind name (exact comparison) and makes that kind's date-format parser
    /// (a base parser for an empty name); the same name again keeps the parser and its caches.
    void SetDBType(const std::string& DBType);
    const std::string& GetDBType() const { return FDBType; }
    /// The parser of the database kind; never null.
    TDateFormatParser& GetDateFormatParser() const { return *FDateFormatParser; }
    /// FSelectedFieldNames becomes a copy of Names.
    void SetSelectedFieldNames(const TTextList& Names);
    void SetSelectedFieldNames(const std::vector<std::string>& Names);
    /// One "name=ftXxx" entry per selected name in order; "name=" when the column has no type.
    TTextList GetFieldTypeNames() const;
    /// Whether the column's type is ftDate, ftTime, ftDateTime or ftTimeStamp; a column without a
    /// type raises the dictionary's "Item not found: <name>".
    bool IsDateTimeField(const std::string& Name) const;
    /// Whether some date format is "Auto Detect" (any letter case).
    bool HasAutoDetectDateFormat() const;
    /// The selected-column index of each "Auto Detect" date format, in FDateFormats order; a
    /// format whose column is not selected is left out.
    std::vector<int64_t> AutoDetectColumnIndexes() const;

    /// Replaces every "Auto Detect" date format by the parser's lenient detection over the sample
    /// column of that name. Nothing happens without date formats or without sample rows.
    /// A selected column beyond the first row raises EKestrova "TTableStruct.ReadSourceSample,
    /// FieldName: <name> FieldIndex: <i> >  Source Column Count: <n> - 1". An "Auto Detect" column
    /// that is not selected has no sample values and gets the parser's default format.
    void ReadSourceSample(const TSampleRows& SampleRows);
    /// The translated format detected for one column, with a note in the log of the format
    /// taken, of an ambiguous column and of values no one format reads.
    std::string DetectAndLogColumnFormat(const TSampleRows& SampleRows, int64_t ColumnIndex,
                                         const std::string& Name);
    /// Rebuilds FDateFormats and FNumericFieldNames from the sample rows: a selected column whose
    /// strict detection names a date format gets its translated format; any other column whose
    /// values are all numbers is listed as numeric. Columns beyond the first row are skipped.
    /// Nothing happens without sample rows.
    void DetectDateAndNumberFields(const TSampleRows& SampleRows);
    /// Rebuilds FFieldTypes: every selected name starts as ftString; with sample rows each column
    /// then takes the first that holds of ftMemo (a value above 255 bytes), ftTimeStamp/ftDateTime
    /// (a date format, with/without fractions), ftInteger, ftLargeint, ftFloat. A selected column
    /// beyond the first row raises EKestrova "Column Count should not > <n>\r\n
    /// TTableStruct.ReadSourceSampleForFieldTypes, FieldName: ..." (the types stay reset).
    void ReadSourceSampleForFieldTypes(const TSampleRows& SampleRows);
    /// Rebuilds FFieldTypes as ReadSourceSampleForFieldTypes does, from a proposal over rows read
    /// one by one: the i-th selected name takes the proposal's type of column i; a name beyond
    /// the proposal's columns stays ftString.
    void ReadFieldTypes(TFieldTypeProposal& Proposal);

    // --- Fields read and written directly by sources, destinations and statement builders ---

    /// Column name -> date format (the kind's translated form) or "Auto Detect".
    TTextList FDateFormats;
    /// Column name -> the detected date format (canonical) of a column whose sample values it does
    /// not all read: a value of that column it does not read is refused.
    TTextList FPartlyReadDateFormats;
    /// Column name -> the detected date format (canonical) that reads every sample value: a value
    /// past the sample it does not read is refused naming it (by a batch once the server refused
    /// its row).
    TTextList FDetectedDateFormats;
    /// The columns whose detected date format reads a time of day alone: no value of them names
    /// the day a date column would store, so each is refused.
    TTextList FTimeOnlyDateColumns;
    /// Column name -> the detected date format (translated) of the texts of a column that also
    /// holds a sheet's number or date cells: each value is read by its own kind and bound in the
    /// column's date format, one that writes a day and its time whole.
    TTextList FTextDateFormats;
    /// Per sample column (by index), whether its values are number cells of a sheet: a date
    /// column of them reads whole numbers as serial days, never as years.
    std::vector<bool> FSampleNumberColumns;
    /// The values of "Auto Detect" columns over more rows than the sample holds (by sample index):
    /// ReadSourceSample detects such a column's format from these, not from the sample rows.
    std::vector<TColumnValues> FColumnValues;
    /// Column name -> the text that stands for null in that column.
    TTextList FNullTexts;
    /// Columns whose sample values are all numbers.
    TTextList FNumericFieldNames;
    /// Every column of the table or query, in order.
    TTextList FFieldNames;
    /// Column name -> database type text as the dictionary reports it.
    TTextList FFieldDBTypes;
    /// Column name -> field type.
    TFieldTypeDictionary FFieldTypes;
    /// Column name -> text encoding of the column.
    TTextList FColumnEncodings;
    /// Column name -> the most characters a value of the column can hold (decimal), for the
    /// character columns of a declared size whose database reports it.
    TTextList FFieldCharLimits;
    /// The columns read or written, in order: the i-th is the i-th value of every sample row.
    TTextList FSelectedFieldNames;
    std::string FSchema;
    std::string FTableName;
    /// "Append", "Replace", "Update" or "Upsert"; "Replace" after Clear.
    std::string FWriteMode;
    /// The one key column of update and upsert statements.
    std::string FKeyField;

protected:
    /// The field type of one sample column, by the detection ladder.
    TFieldType DetectFieldType(const TSampleRows& SampleRows, int64_t ColumnIndex) const;

    /// Database kind name ("Oracle", "SQL Server", ...; empty for file structures).
    std::string FDBType;
    /// The parser of the database kind; owned; never null.
    std::unique_ptr<TDateFormatParser> FDateFormatParser;
};

/// Field types proposed from the rows of a source read one at a time, by the ladder of
/// ReadSourceSampleForFieldTypes: a row is looked at and dropped, so that a proposal over many
/// rows holds a few values of each column, never the rows. A column is a date column only when
/// one format reads each of its values.
class TFieldTypeProposal {
public:
    /// Parser: the date-format parser of the structure the types are for (not owned).
    TFieldTypeProposal(TDateFormatParser& Parser, size_t ColumnCount);
    ~TFieldTypeProposal();
    TFieldTypeProposal(const TFieldTypeProposal&) = delete;
    TFieldTypeProposal& operator=(const TFieldTypeProposal&) = delete;

    /// One value of the current row; a column beyond ColumnCount is passed over.
    void AddValue(size_t Column, const std::string& Value);
    /// Ends the current row.
    void EndRow() { ++FRowCount; }
    int64_t RowCount() const { return FRowCount; }
    size_t ColumnCount() const;
    /// The type of a column after the rows so far.
    TFieldType TypeOf(size_t Column);

private:
    struct TColumn;
    void AddDateValue(TColumn& Facts, const std::string& Value);
    void ChooseDateFormat(TColumn& Facts);
    bool ReadsDate(const std::string& Format, const std::string& Value);

    TDateFormatParser& FParser;
    std::vector<TColumn> FColumns;
    int64_t FRowCount = 0;
};

// --- Column tests over sample rows ---
// Each is false without sample rows or when the column is beyond the first row; a later row with
// fewer values raises the index error of SampleValue. The four number tests skip empty and "N/A"
// values (any case) and need at least one tested value.

/// Whether the text equals "Auto Detect", ignoring ASCII letter case.
bool IsAutoDetect(const std::string& Text);
/// The format of a text column that takes the text the source shows for a value (a sheet cell
/// under its display format) instead of the value it holds.
inline constexpr const char* ShownTextFormat = "Shown Text";
/// Whether the text is ShownTextFormat, ignoring ASCII letter case and blanks around it.
bool IsShownTextFormat(const std::string& Text);
/// Whether the whole text is a decimal number with "." as decimal point, optional sign and
/// exponent, no thousands separators, whatever the process settings say.
bool IsFloatText(const std::string& Text);
/// Whether a strict-detection result names a date format: not "Cannot Detect" (any case), no
/// spreadsheet serial kind, not "yyyymm" or "yymmdd", no time of day alone, and not empty (a
/// failed plausibility test).
bool IsDateColumnFormat(const std::string& Format);
/// Whether a date format (canonical or translated, any case) reads a time of day and no part of a
/// date ("hh24:mi:ss", "HH:MI:SS AM").
bool IsTimeOnlyFormat(const std::string& Format);

/// Every tested value is IsFloatText.
bool IsNumericColumn(const TSampleRows& SampleRows, int64_t ColumnIndex);
/// Every tested value is a signed 32-bit integer written exactly as its decimal text ("12", "-7";
/// not "+1", "007", " 1", "1.0").
bool IsIntegerColumn(const TSampleRows& SampleRows, int64_t ColumnIndex);
/// The same with a signed 64-bit integer.
bool IsLargeIntColumn(const TSampleRows& SampleRows, int64_t ColumnIndex);
/// Every tested value is a number with the process decimal separator, or a signed 64-bit integer.
bool IsFloatColumn(const TSampleRows& SampleRows, int64_t ColumnIndex);
/// Some value (empty ones included) is longer than 255 bytes.
bool HasLongTextColumn(const TSampleRows& SampleRows, int64_t ColumnIndex);
