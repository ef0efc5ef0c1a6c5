// The destination options of a table of the destination connection: schema, table, write mode,
// the SQL-script alternative and the field map with each field's database type.
#pragma once

#include "core/options/dest/UDestOptions.h"

#include <memory>
#include <string>
#include <vector>

class TDBTableStruct;
class TDBWriter;
class TDestDBSide;
class TDestSchemaOptions;
class TDestTableOptions;
class TNTo1DestColumnsAdapter;
class TSqlWriterSettings;

/// A table destination. Its keys are those of the schema and table options, then DestFields
/// (older name Fields): one entry per field, "name#dbtype#dateformat#nulltext", joined by "|".
///
/// The destination side (TDestDBSide) registered when the options are made gives the current
/// schema, the structure's catalogue and database kind, the connection caption and the database
/// writer. Without a side the options still load, save and compare; reading the table
/// (AfterLoad with a table name) and writing then raise "No destination database is available".
class TTableDestOptions : public TDestOptions {
public:
    TTableDestOptions();
    ~TTableDestOptions() override;

    // --- The option model ---

    /// The schema and table keys (an empty load type is saved as "Replace"), then DestFields,
    /// which is written also for an empty map.
    void SaveToFile(const std::string& FileName, const std::string& SectionName) override;
    /// The schema and table keys, then the field map from DestFields (Fields when that is empty):
    /// an entry of fewer than three parts raises an error naming the entry, the key, the section
    /// and the file; with three parts the third is the null text, with four the date format and the
    /// null text; each database type part is kept for the save of a field whose table has no
    /// type for it (a table not made yet).
    void LoadFromFile(const std::string& FileName, const std::string& SectionName) override;
    /// The schema and table options, then the field map.
    [[nodiscard]] bool SameAs(const TDataConvertModel& Other) const override;
    /// The table options' checks.
    [[nodiscard]] std::string Validate() const override;
    /// Reads the table from the database: the structure is cleared and, when the table name is
    /// not blank, takes schema, table, write mode and key, reads its columns (FillStruct; errors
    /// pass on) and, when the map has fields, their names, date formats and null texts.
    void AfterLoad() override;
    /// The base description, the field types of the selected fields and every field's database
    /// type.
    std::string GetDescription() const override;

    // --- Kind operations ---

    /// The structure's field names.
    const TTextList& GetColumnNames() const override;
    /// Without DestFields every column of the table is written, each taking the source's column
    /// of its name.
    bool TakesColumnsByName() const override { return FFieldNames.Count() == 0; }
    /// The table's columns (or DestFields) take a header's columns of their names when the task
    /// chooses no source column.
    bool HasNamedColumns() const override { return true; }
    /// With SaveTo "SQL File" and a script name: the SQL writer gets the script, its encoding and
    /// the structure. Otherwise the database writer gets the structure. That writer becomes the
    /// DataWriter (writers are made on first use).
    void InitDataWriter() override;
    /// Binds the current item's columns to the table's through the column adapter (initialised at
    /// the first item with the map's field names) into the chosen writer's column-index list.
    void AdjustForNTo1(const std::vector<std::string>& SourceColumnNames) override;
    /// The script name with SaveTo "SQL File"; otherwise "DB: " + connection caption + ", Table: "
    /// + the trimmed table name, preceded by the trimmed schema and "." when there is one.
    std::string GetItemDesc() const override;
    /// The table name with surrounding blanks removed.
    std::string GetItemName() const override;
    /// Adds every column of the structure with the date format "Auto Detect" (kept for date and
    /// time columns only).
    void AddAllColumnFields() override;

    // --- Accessors ---

    std::string GetDestSchema() const;
    std::string GetDestTable() const;
    std::string GetLoadType() const;
    std::string GetUpdateKey() const;
    std::string GetSaveTo() const;
    std::string GetSaveToSqlFile() const;
    std::string GetSqlToSqlEncoding() const;
    /// The structure's column name=database type list.
    const TTextList& GetFieldDBTypes() const;
    /// Whether SaveTo is exactly "SQL File".
    bool IsSaveToSqlFile() const;

    TDestSchemaOptions& DestSchemaOptions() const { return *FDestSchemaOptions; }
    TDestTableOptions& DestTableOptions() const { return *FDestTableOptions; }
    TDBTableStruct& TableStruct() const { return *FTableStruct; }
    TNTo1DestColumnsAdapter& ColumnsAdapter() const { return *FColumnsAdapter; }

private:
    /// Whether InitDataWriter chooses the SQL writer.
    bool WritesSqlScript() const;
    /// Makes the structure (and its matcher) on the registered side's catalogue when it has none
    /// yet. Raises "No destination database is available" without a side.
    void BindTableStructToSide();
    void MakeTableStruct(TDestDBSide* Side);
    std::string ComposeFieldsText() const;

    std::unique_ptr<TDestSchemaOptions> FDestSchemaOptions;
    std::unique_ptr<TDestTableOptions> FDestTableOptions;
    std::unique_ptr<TDBTableStruct> FTableStruct;
    std::unique_ptr<TDBWriter> FDBWriter;
    std::unique_ptr<TDataWriter> FSqlWriter;
    /// The SQL writer's settings (the same object; not owned).
    TSqlWriterSettings* FSqlWriterSettings = nullptr;
    /// The SQL writer's column-index list, handed over after each many-to-one binding.
    std::vector<std::string> FSqlColumnIndexes;
    std::unique_ptr<TNTo1DestColumnsAdapter> FColumnsAdapter;
    /// Field name=database type as the session file gave it: saved again where the table tells
    /// none, so that sizes typed for a table not made yet are not lost.
    TTextList FStoredFieldTypes;
};
