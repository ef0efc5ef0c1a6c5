// The base of the database record destination: one table of one database side.
#pragma once

#include "core/records/UDataWriter.h"
#include "tables/USqlCreator.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TTableStruct;

/// Writes rows into a table. Values are kept by position in the row value list; a column map, when
/// set, sends the writer's column i to the row position it names ("-1": not written).
class TDBWriter : public TDataWriter {
public:
    TDBWriter();
    ~TDBWriter() override;

    /// The table structure's selected field names; empty without a structure.
    const std::vector<std::string>& GetColumnNames() override;
    /// The number of column map entries when there are any, else the number of GetColumnNames.
    int GetColumnCount() override;
    /// The table structure's character limit of the column each column is written to.
    std::vector<int64_t> GetColumnCharLimits() override;
    /// The columns written to a text column whose format is "Shown Text". Throws EKestrova
    /// naming the column when such a column is no text column.
    std::vector<bool> GetShownTextColumns() override;
    std::string RefusedRowNames(const std::vector<std::string>& Values,
                                const std::string& Reason) override;
    /// Empties the row and gives it one empty value per column name.
    void ClearValues() override;
    /// Sets the row value at the column map's position for Index (nothing for "-1"), or at Index
    /// without a map. A map entry that is not an integer raises "'<entry>' is not a valid integer
    /// value"; a position outside the row raises "List index out of bounds (<position>)".
    void SetValue(int Index, const std::string& Value) override;
    /// The same for a text the caller keeps only for the call: it is copied into the row once.
    void SetValueView(int Index, std::string_view Value) override;
    void MarkNumberCell(int Index, bool SerialDay) override;
    void MarkDateCell(int Index) override;
    /// Marks a NULL of the source (SourceNullCell), which the null text rule does not count as a
    /// text it turned into NULL.
    void MarkNull(int Index) override;
    /// The kind of a NULL of the source in FNumberCells.
    static constexpr char SourceNullCell = 4;
    /// False: a database destination is described by its own table structure.
    bool NeedInitBySourceTableStruct() override;
    /// Whether the table structure has "Auto Detect" date formats.
    bool NeedReadSourceSample() override;
    /// The table structure replaces its "Auto Detect" date formats from the sample rows.
    void ReadSourceSample(const TSampleRows& SampleRows) override;
    void SetSampleNumberColumns(const std::vector<bool>& Columns) override;
    /// The sample indexes of the columns whose date format is "Auto Detect".
    std::vector<int64_t> GetDetectedColumns() override;
    void SetColumnValues(std::vector<TColumnValues> Columns) override;
    /// Each column's number layout is found again from the next source's values.
    void StartNextSource() override;

    /// Keeps the structure (not owned) and hands it to the statement builder.
    void SetTableStruct(TTableStruct* TableStruct);
    TTableStruct* GetTableStruct() const { return FTableStruct; }
    /// The table structure's write mode ("Append", "Replace", "Update", "Upsert"); empty without
    /// one.
    std::string GetWriteMode() const;
    /// The statement builder, bound to the table structure; never null.
    TSqlCreator* GetSqlCreator() const { return FSqlCreator.get(); }
    /// The current row's values joined by "_|_^_".
    std::string GetRowValuesText() const;

    /// When not empty, entry i is the row position of column i as decimal text, "-1" for none.
    std::vector<std::string> FColumnMap;
    /// The current row's values.
    std::vector<std::string> FRowValues;
    /// Per row value, 1 for a number of the source, 2 for a sheet's number cell (a serial day in
    /// a date column), 3 for a sheet's date cell, SourceNullCell for a NULL of the source, 0 for a
    /// text (MarkNumberCell, MarkDateCell, MarkNull).
    std::vector<char> FNumberCells;
    bool FHasNumberCells = false;

protected:
    /// Marks the current row's value of column Index with its kind (FNumberCells).
    void MarkCellKind(int Index, char Kind);
    /// The row position of column Index (see SetValue); -1 when the column is not written.
    int64_t TargetOf(int Index) const;
    /// The name of the table column that the column at Index is written to; nullptr for none.
    const std::string* TargetName(int Index);

    /// The destination table's structure; not owned.
    TTableStruct* FTableStruct = nullptr;
    std::unique_ptr<TSqlCreator> FSqlCreator;
};
