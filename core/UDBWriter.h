// The base of the database record destination: one table of one database side.
#pragma once

#include "core/UDataWriter.h"

#include <memory>
#include <string>
#include <vector>

class TSqlCreator;
class TTableStruct;

/// The statement builder of a database destination, owned with the deleter of its own module.
using TSqlCreatorOwner = std::unique_ptr<TSqlCreator, void (*)(TSqlCreator*)>;

/// How database destinations make and feed their statement builder. The statement builder's module
/// registers these at start-up (it lives above this one); without them a writer has no builder.
struct TSqlCreatorHooks {
    /// A new statement builder.
    TSqlCreatorOwner (*Make)() = nullptr;
    /// Hands a table structure (not owned) to a builder.
    void (*SetTableStruct)(TSqlCreator& Creator, TTableStruct* TableStruct) = nullptr;
};

/// Writes rows into a table. Values are kept by position in the row value list; a column map, when
/// set, sends the writer's column i to the row position it names ("-1": not written).
class TDBWriter : public TDataWriter {
public:
    TDBWriter();
    ~TDBWriter() override;

    /// Registers the statement-builder hooks for writers made afterwards.
    static void SetSqlCreatorHooks(const TSqlCreatorHooks& Hooks);

    /// The table structure's selected field names; empty without a structure.
    const std::vector<std::string>& GetColumnNames() override;
    /// The number of column map entries when there are any, else the number of GetColumnNames.
    int GetColumnCount() override;
    /// Empties the row and gives it one empty value per column name.
    void ClearValues() override;
    /// Sets the row value at the column map's position for Index (nothing for "-1"), or at Index
    /// without a map. A map entry that is not an integer raises "'<entry>' is not a valid integer
    /// value"; a position outside the row raises "List index out of bounds (<position>)".
    void SetValue(int Index, const std::string& Value) override;
    /// False: a database destination is described by its own table structure.
    bool NeedInitBySourceTableStruct() override;
    /// Whether the table structure has "Auto Detect" date formats.
    bool NeedReadSourceSample() override;
    /// The table structure replaces its "Auto Detect" date formats from the sample rows.
    void ReadSourceSample(const TSampleRows& SampleRows) override;

    /// Keeps the structure (not owned) and hands it to the statement builder.
    void SetTableStruct(TTableStruct* TableStruct);
    TTableStruct* GetTableStruct() const { return FTableStruct; }
    /// The table structure's write mode ("Append", "Replace", "Update", "Upsert"); empty without
    /// one.
    std::string GetWriteMode() const;
    /// The statement builder; null when no builder hooks are registered.
    TSqlCreator* GetSqlCreator() const { return FSqlCreator.get(); }
    /// The current row's values joined by "_|_^_".
    std::string GetRowValuesText() const;

    /// When not empty, entry i is the row position of column i as decimal text, "-1" for none.
    std::vector<std::string> FColumnMap;
    /// The current row's values.
    std::vector<std::string> FRowValues;

protected:
    /// The destination table's structure; not owned.
    TTableStruct* FTableStruct = nullptr;
    TSqlCreatorOwner FSqlCreator;
};
