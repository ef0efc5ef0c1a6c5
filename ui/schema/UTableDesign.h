// What the create-table and alter-table dialogs do with their two grids, without widgets: fill
// them from a column list or a table description, check them, turn them into a table description,
// and compare them with a loaded table to build the ALTER script.
#pragma once

#include "support/UTextList.h"
#include "tables/UFieldInfo.h"
#include "tables/UIndexInfo.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class TDBHelper;
class TTableCreator;
class TTableInfo;

/// One data row of the column grid. Check-box cells hold "1" when ticked and "0" when not.
struct TColumnRow {
    std::string Name;
    std::string DataType;
    std::string Default;
    std::string NotNull = "0";
    std::string PrimaryKey = "0";
    std::string AutoIncrement = "0";
    /// The loaded column this row shows (alter-table dialog); empty for an inserted row.
    std::string ColumnID;
};

/// One data row of the index grid.
struct TIndexRow {
    std::string Name;
    std::string Columns;
    std::string IndexType;
    /// The loaded index this row shows (alter-table dialog); empty for an inserted row.
    std::string IndexID;
};

/// The data rows of both grids (the title rows are not held; row n of a message is element n - 1).
struct TDesignGrids {
    std::vector<TColumnRow> Columns;
    std::vector<TIndexRow> Indexes;
};

/// Where a failed check points.
enum class TDesignPlace { None, TableName, Columns, Indexes };

/// The first failed check; an empty Message when the grids are valid.
struct TDesignCheck {
    std::string Message;
    TDesignPlace Place = TDesignPlace::None;
    /// Grid row, the first data row being 1; 0 for the grid itself.
    int Row = 0;
    /// Grid column of the offending cell (1 "Field Name"/"Index Name", 2 "Data Type"/"Columns").
    int Column = 1;
};

// --- Filling the grids ---

/// The column rows of a "name=type" list: valid unique names (numbered while the name is taken,
/// ignoring case), the type or the creator's default type, empty default, no marks. Detected gets
/// "name=type" per row.
std::vector<TColumnRow> ColumnRowsFromList(const TTextList& Fields, const TTableCreator& Creator,
                                           TTextList& Detected);
/// The column rows of a description (as ColumnRowsFromList, with defaults and the three marks).
std::vector<TColumnRow> ColumnRowsFromInfo(const TTableInfo& Info, const TTableCreator& Creator,
                                           TTextList& Detected);
/// One index row per "name=columns" line: the name unchanged, the columns through NormalizeName,
/// the kind from IndexTypes.
std::vector<TIndexRow> IndexRowsFromInfo(const TTableInfo& Info, const TTableCreator& Creator);

// --- Checking and describing ---

/// The checks of both dialogs, in their order; the first failure wins. With a KeyColumn (empty for
/// none), a ticked "Primary Key" box on any other column fails; both dialogs pass none, since the
/// alter-table dialog changes the key as its boxes change.
[[nodiscard]] TDesignCheck ValidateTableDesign(const std::string& TableName,
                                               const TDesignGrids& Grids,
                                               const TTableCreator& Creator,
                                               const std::string* KeyColumn = nullptr);
/// A new description of the grids: schema, normalised name, columns with their marks as "-1" or
/// "0", indexes with "UNIQUE" or "NON_UNIQUE".
std::unique_ptr<TTableInfo> GridsToTableInfo(const std::string& Schema,
                                             const std::string& TableName,
                                             const TDesignGrids& Grids,
                                             const TTableCreator& Creator);
/// The column of a row as the alter script compares it: name through NormalizeName, trimmed type
/// and default, each mark "1" meaning true.
TFieldInfo FieldOfRow(const TColumnRow& Row, const TTableCreator& Creator);

/// One statement of the alter script and what it changes.
struct TAlterStep {
    enum class TKind {
        RenameTable,
        DropKey,
        AddColumn,
        DropColumn,
        RenameColumn,
        ModifyColumn,
        AddKey,
        CreateIndex,
        DropIndex
    };
    TKind Kind = TKind::RenameTable;
    std::string Sql;
    /// The data row (0-based) of the column or index grid the statement comes from.
    size_t Row = 0;
    /// The kept column or index a drop statement removes.
    std::string ID;
};

/// The loaded state of a table in the alter-table dialog and the script of the changes to it.
class TAlterTableDesign {
public:
    /// Empties the kept state and fills it, and the grids, from the table's description: one
    /// column row per column with its identifier ("0", "1", ...), then (only when the table has
    /// columns) one index row per index. OldTableName becomes Table.
    void Load(const std::string& Table, const TTableInfo& Info, const TTableCreator& Creator,
              TDesignGrids& Grids);
    /// Deletes the data row (0-based), remembering a loaded column or index as dropped.
    void DeleteColumnRow(TDesignGrids& Grids, size_t Index);
    void DeleteIndexRow(TDesignGrids& Grids, size_t Index);

    /// Builds the script into Lines, one statement a line: rename the table, add columns, drop
    /// columns, alter columns (rename, then modify, row by row), create indexes, drop indexes, and
    /// refuse changed indexes. Every statement names the table as T: the normalised name text,
    /// quoted where it is not a plain upper-case name, and preceded by the table's schema (also
    /// quoted where needed) when Schema differs from CurrentSchema, the logged-on user's. An
    /// unsupported or refused change raises EKestrova with the first refusal, once every other
    /// statement is built: Lines holds the whole script, each refused change as a comment line
    /// "-- Left out: <reason>" in its place.
    void BuildScript(const std::string& Schema, const std::string& CurrentSchema,
                     const std::string& TableNameText, const TDesignGrids& Grids,
                     const TTableCreator& Creator, const TDBHelper& Helper, TTextList& Lines) const;
    /// The same script as steps: the key is dropped (after the table's rename) and added again
    /// (after the columns' changes) when the set of its columns changed; a key kept as it was
    /// gives no statement. Without Refusals, an unsupported change ends the build and the steps
    /// built before it stay in Steps; with Refusals, each refusal is added to it and stands in
    /// Steps as a comment step, and the build goes on.
    void BuildSteps(const std::string& Schema, const std::string& CurrentSchema,
                    const std::string& TableNameText, const TDesignGrids& Grids,
                    const TTableCreator& Creator, const TDBHelper& Helper,
                    std::vector<TAlterStep>& Steps,
                    std::vector<std::string>* Refusals = nullptr) const;
    /// Checks the grids against the table the script leaves: every column a new index names must
    /// be there (an index on a column renamed in the same change names the new name).
    [[nodiscard]] TDesignCheck CheckScript(const TDesignGrids& Grids,
                                           const TTableCreator& Creator) const;
    /// After the first Ran steps of Steps ran and the next failed: the kept state becomes the
    /// table as the catalogue now describes it (Info, named Table), and Grids keeps what is left
    /// to do: a row whose statements all ran shows the table's column or index, a row with a
    /// statement left keeps the user's texts, so that the script of the grids is what did not
    /// run.
    void Reload(const std::string& Table, const TTableInfo& Info, const TTableCreator& Creator,
                const std::vector<TAlterStep>& Steps, size_t Ran, TDesignGrids& Grids);

    const std::string& GetOldTableName() const { return FOldTableName; }
    /// The table's name after the change: the loaded name when the text is that name, else the
    /// text normalised for the kind.
    std::string NewTableName(const std::string& TableNameText, const TTableCreator& Creator) const;
    /// The grid name of the loaded primary-key column (the last when several); empty for none.
    const std::string& GetKeyColumn() const { return FKeyColumn; }
    const TTextList& GetDroppedColumnIDs() const { return FDroppedColumnIDs; }
    const TTextList& GetDroppedIndexIDs() const { return FDroppedIndexIDs; }

private:
    std::string FOldTableName;
    std::string FKeyColumn;
    TTextList FDroppedColumnIDs;
    std::map<std::string, TFieldInfo> FOldFields;
    TTextList FDroppedIndexIDs;
    std::map<std::string, TIndexInfo> FOldIndexes;
};

/// The name as it stands in a statement: unchanged when it is a plain upper-case name (a letter,
/// then letters, digits, "_", "$", "#"), else quoted by the dialect.
std::string QuoteNameWhereNeeded(const std::string& Name, const TDBHelper& Helper);
