// The SQL-script destination: one statement per row, for the database kind the task chose.
#pragma once

#include "files/base/UFlatFileWriter.h"

#include "core/ports/UFileWriterMakers.h"
#include "platform/base/FieldType.h"
#include "support/UTextList.h"

#include <memory>
#include <string>
#include <vector>

class TSqlCreator;

/// Writes rows as a script of SQL statements instead of loading them: an insert per row (an update
/// by the key column, or the dialect's update-or-insert, by the write mode), each ended by ";" and
/// CR LF; for the write mode Replace the script starts with a delete of the whole table. Every
/// value becomes a literal of the destination structure's database kind.
class TSqlWriter : public TConfiguredFileWriter<TFlatFileWriter, TSqlWriterSettings> {
public:
    TSqlWriter();
    ~TSqlWriter() override;

    /// Hands the structure to the statement builder (which makes the dialect of its database kind)
    /// and takes its selected columns as the script's columns.
    void SetTableInfo(TTableStruct* TableStruct) override;

    /// The file's base step, then each column is written by the type of the source column that
    /// fills it: numbers as numbers, and dates, times and timestamps whole, in one full format of
    /// the database kind (the map's date format of a script column does not shorten its values,
    /// and the log says so once). A column the source does not fill is written as null.
    void InitBySourceTableStruct(TTableStruct* SourceTableStruct) override;
    void SetLoadsDateFormats(bool Loads) override { FLoadsDateFormats = Loads; }
    /// A load's script reads a sample only for its Auto Detect columns, as the load does.
    bool NeedReadSourceSample() override;
    /// Detects the date and number columns of the sample, where the source gives no types; a
    /// load's script detects only its Auto Detect columns and keeps the formats it was given.
    void ReadSourceSample(const TSampleRows& SampleRows) override;
    /// A load's script reads its Auto Detect columns as the load does: by the sheet's number
    /// cells and over more values than the sample holds.
    void SetSampleNumberColumns(const std::vector<bool>& Columns) override;
    std::vector<int64_t> GetDetectedColumns() override;
    void SetColumnValues(std::vector<TColumnValues> Columns) override;
    /// The next table's or file's rows: the statement is made again for its columns' types, and
    /// each column's number layout is found again from its values.
    void StartNextSource() override;

    /// Opens the file, writes the delete of a Replace and builds the statement template. When the
    /// statement cannot be made (no key column for Update or Upsert, no upsert statement in the
    /// kind) nothing is written and EKestrova names the file, table, kind and write mode.
    void Open() override;
    /// The template with every column's place replaced by the literal of the row's value. A value
    /// that cannot be written as its column's literal fails the row and writes nothing.
    void Write() override;

    /// The base's text, and per column the zero dates of a file written as null.
    std::string GetAlteredValuesText() override;

    /// The statement of every row, parameter places included, with ";" and CR LF.
    const std::string& GetStatementTemplate() const { return FStatementTemplate; }
    TSqlCreator& GetSqlCreator() { return *FSqlCreator; }

    /// The delete statement when the write mode is replace (any case).
    void WriteClearStatement();

private:
    /// A large text value is read where the source keeps it and written as its literal a block at
    /// a time.
    bool ReadsValueViews() const override { return true; }
    /// A script's run stores its literals as written.
    bool ReadsBackTextsAsNull() override { return false; }
    /// Writes the text literal of column Index's viewed value.
    void WriteLiteral(int64_t Index);
    /// The date columns of a typed source take their full format; other columns lose the map's.
    void TakeDateColumnsFromTypes();
    /// A source's date text in the full format of its type, every part shown (a date at midnight,
    /// the fraction in the script's digits, the zone as +hh:mm); a text of another shape as it
    /// is.
    std::string FullDateText(const std::string& Value, TFieldType Type) const;

    std::string FStatementTemplate;
    std::unique_ptr<TSqlCreator> FSqlCreator;
    /// Per destination column, whether the current source fills it, and the source's type.
    std::vector<bool> FFedColumns;
    std::vector<TFieldType> FColumnTypes;
    /// Whether the current source gives its columns' types.
    bool FTypedSource = false;
    /// Whether the structure's date formats are a load's (SetLoadsDateFormats).
    bool FLoadsDateFormats = false;
    /// The columns whose map's date format the log has said is not used.
    TTextList FToldFormats;
};
