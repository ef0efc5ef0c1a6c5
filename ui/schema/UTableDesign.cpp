// What the create-table and alter-table dialogs do with their two grids, without widgets.
#include "ui/schema/UTableDesign.h"

#include "database/dialects/UDBHelper.h"
#include "database/dialects/UTableCreator.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"
#include "support/UCommonUtils.h"
#include "tables/UDataStructUtil.h"
#include "tables/UTableInfo.h"

#include <algorithm>
#include <functional>
#include <cctype>
#include <map>

// --- Filling the grids ---

/// The grid name of a column: valid for the kind, numbered while another row has it already.
static std::string UniqueGridName(const std::string& Name, const TTableCreator& Creator,
                                  const std::vector<TColumnRow>& Rows) {
    // Compared without regard to case, so "Id" and "ID" count as the same name here.
    auto Taken = [&Rows](const std::string& Candidate) {
        for (const TColumnRow& Row : Rows)
            if (SameTextIgnoringCase(Row.Name, Candidate))
                return true;
        return false;
    };
    std::string Result = Creator.GetValidFieldName(Name);
    // Each round numbers the previous candidate again and stops at the first one that no row has.
    // The kind's length limit goes along with each try.
    while (Taken(Result))
        Result = MakeNumberedName(Result, Creator.GetMaxFieldNameLength(), 4);
    return Result;
}

// Rows must hold just the rows before this one, since the name is made unique against them.
// Detected records the type under the final grid name, which may differ from the source name.
static TColumnRow NewColumnRow(const std::string& Name, const std::string& Type,
                               const TTableCreator& Creator, const std::vector<TColumnRow>& Rows,
                               TTextList& Detected) {
    TColumnRow Row;
    Row.Name = UniqueGridName(Name, Creator, Rows);
    Row.DataType = Type.empty() ? Creator.DefaultFieldType() : Type;
    Detected.SetValue(Row.Name, Row.DataType);
    return Row;
}

// Turns lines of the form name=type into rows, one row for each line and in the same order.
// Detected is emptied first and then holds the type of each grid name.
std::vector<TColumnRow> ColumnRowsFromList(const TTextList& Fields, const TTableCreator& Creator,
                                           TTextList& Detected) {
    std::vector<TColumnRow> Rows;
    Detected.Clear();
    for (size_t Index = 0; Index < Fields.Count(); ++Index) {
        // A source column's name may hold "=" itself; a type never does.
        const std::string& Line = Fields[static_cast<int64_t>(Index)];
        // "CODE=A=INTEGER" splits at the last "=" into the name "CODE=A" and the type "INTEGER". A
        // line without "=" is all name, and its empty type becomes the creator's default type.
        const size_t Equals = Line.rfind('=');
        std::string Name = Equals == std::string::npos ? Line : Line.substr(0, Equals);
        const std::string Type = Equals == std::string::npos ? "" : Line.substr(Equals + 1);
        // A column without a usable name still gets a column of its own.
        if (Creator.GetValidFieldName(Name).empty())
            Name = "Field_" + std::to_string(Index + 1);
        // The row is built before it is appended, so its name is not compared with itself. An
        // unusable name on the third line arrives here as "Field_3".
        Rows.push_back(NewColumnRow(Name, Type, Creator, Rows, Detected));
    }
    return Rows;
}

// Makes one row for each catalogue field in catalogue order; Load relies on this when it pairs
// rows and fields by index.
std::vector<TColumnRow> ColumnRowsFromInfo(const TTableInfo& Info, const TTableCreator& Creator,
                                           TTextList& Detected) {
    std::vector<TColumnRow> Rows;
    Detected.Clear();
    for (const std::string& Field : Info.FieldNames) {
        TColumnRow Row = NewColumnRow(Field, Info.FieldTypes.Value(Field), Creator, Rows, Detected);
        // Looked up by the catalogue's name and not by Row.Name, which may have been made valid or
        // numbered and would then miss the entry.
        Row.Default = Info.DefaultValues.Value(Field);
        // The flags are brought to one form because the checks and FieldOfRow compare them with
        // "1".
        Row.NotNull = NormalizeFlagText(Info.NotNulls.Value(Field));
        Row.PrimaryKey = NormalizeFlagText(Info.PrimaryKeys.Value(Field));
        Row.AutoIncrement = NormalizeFlagText(Info.AutoIncrements.Value(Field));
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

std::vector<TIndexRow> IndexRowsFromInfo(const TTableInfo& Info, const TTableCreator& Creator) {
    std::vector<TIndexRow> Rows;
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.Indexes.Count()); ++Index) {
        TIndexRow Row;
        Row.Name = Info.Indexes.Name(Index);
        // Only the column list is normalised; the name stays as the catalogue has it, and the type
        // on the next line is looked up by it.
        Row.Columns = Creator.NormalizeName(Info.Indexes.ValueFromIndex(Index));
        Row.IndexType = Info.IndexTypes.Value(Row.Name);
        Rows.push_back(std::move(Row));
    }
    return Rows;
}

// --- Checking ---

static std::string Trim(const std::string& Text) {
    return TrimControls(Text);
}

// Row counts from 1, with 0 where no row is meant. Column is the cell to point at: 1 for the name,
// 2 for a column's type or an index's column list, 5 for the primary key.
static TDesignCheck Failed(std::string Message, TDesignPlace Place, int Row, int Column = 1) {
    return TDesignCheck{std::move(Message), Place, Row, Column};
}

// Reports the first thing wrong with one row. A null KeyColumn lets any column join the key;
// otherwise only the column of exactly that name may be ticked.
static TDesignCheck CheckColumnRow(const TDesignGrids& Grids, size_t Index,
                                   const TTableCreator& Creator, const std::string* KeyColumn) {
    const TColumnRow& Row = Grids.Columns[Index];
    const int Number = static_cast<int>(Index) + 1;
    const std::string RowText = std::to_string(Number);
    const std::string Name = Trim(Row.Name);
    if (Name.empty())
        return Failed("Please input Field Name, Row: " + RowText, TDesignPlace::Columns, Number);
    if (std::string Error = Creator.CheckFieldName(Name); !Error.empty())
        return Failed(Error + " Row: " + RowText, TDesignPlace::Columns, Number);
    const std::string Type = Trim(Row.DataType);
    if (Type.empty())
        return Failed("Please select Data Type, Row: " + RowText, TDesignPlace::Columns, Number, 2);
    if (Row.PrimaryKey == "1") {
        if (KeyColumn && Name != *KeyColumn)
            return Failed("can not set primary key to column " + Name, TDesignPlace::Columns,
                          Number, 5);
        // Large-object types are refused as key columns whether or not a KeyColumn was given.
        if (Creator.LobTypes().Contains(Type))
            return Failed("can not set primary key to data type " + Type, TDesignPlace::Columns,
                          Number, 5);
    }
    // Only earlier rows are compared, so a pair is met once and reported at its later row: "ID" in
    // rows 1 and 4 fails at row 4 with both numbers in the text.
    for (size_t Earlier = 0; Earlier < Index; ++Earlier)
        if (Trim(Grids.Columns[Earlier].Name) == Name)
            return Failed("Duplicate column name \"" + Name + "\" at row " +
                              std::to_string(Earlier + 1) + " and row " + RowText,
                          TDesignPlace::Columns, Number);
    // The empty Message of this result is what ValidateTableDesign takes for a pass.
    return {};
}

// Works like CheckColumnRow, for one index: name, column list, then duplicates among the earlier
// rows. Whether the listed columns exist is not looked at here; for an alteration CheckScript does
// that.
static TDesignCheck CheckIndexRow(const TDesignGrids& Grids, size_t Index,
                                  const TTableCreator& Creator) {
    const TIndexRow& Row = Grids.Indexes[Index];
    const int Number = static_cast<int>(Index) + 1;
    const std::string RowText = std::to_string(Number);
    const std::string Name = Trim(Row.Name);
    if (Name.empty())
        return Failed("Please input Index Name, Row: " + RowText, TDesignPlace::Indexes, Number);
    if (std::string Error = Creator.CheckIndexName(Name); !Error.empty())
        return Failed(Error + " Row: " + RowText, TDesignPlace::Indexes, Number);
    // The cell is tested as it stands: blanks alone pass here.
    if (Row.Columns.empty())
        return Failed("Please input Columns, Row: " + RowText, TDesignPlace::Indexes, Number, 2);
    for (size_t Earlier = 0; Earlier < Index; ++Earlier)
        if (Trim(Grids.Indexes[Earlier].Name) == Name)
            return Failed("Duplicate index name \"" + Name + "\" at row " +
                              std::to_string(Earlier + 1) + " and row " + RowText,
                          TDesignPlace::Indexes, Number);
    return {};
}

// Checks the table name, the number of columns, each column and each index in that order, and
// returns the first failure. With a limit of 1000 and 1003 columns the message asks to delete 3
// and points at row 1001; a limit of 0 or less means none.
TDesignCheck ValidateTableDesign(const std::string& TableName, const TDesignGrids& Grids,
                                 const TTableCreator& Creator, const std::string* KeyColumn) {
    const std::string Name = Trim(TableName);
    if (Name.empty())
        return Failed("Please input Table Name", TDesignPlace::TableName, 0);
    if (std::string Error = Creator.CheckTableName(Name); !Error.empty())
        return Failed(Error, TDesignPlace::TableName, 0);
    if (Grids.Columns.empty())
        return Failed("No Field, Please add", TDesignPlace::Columns, 0);
    // Checked before anything else of the columns: the server would refuse the statement.
    if (const int Limit = Creator.GetMaxColumnCount();
        Limit > 0 && Grids.Columns.size() > static_cast<size_t>(Limit))
        return Failed("A table can have at most " + std::to_string(Limit) +
                          " columns in this database, and this one has " +
                          std::to_string(Grids.Columns.size()) + ". Please delete " +
                          std::to_string(Grids.Columns.size() - static_cast<size_t>(Limit)) +
                          " of them, or load the file into two tables.",
                      TDesignPlace::Columns, Limit + 1);
    for (size_t Index = 0; Index < Grids.Columns.size(); ++Index)
        if (TDesignCheck Check = CheckColumnRow(Grids, Index, Creator, KeyColumn);
            !Check.Message.empty())
            return Check;
    for (size_t Index = 0; Index < Grids.Indexes.size(); ++Index)
        if (TDesignCheck Check = CheckIndexRow(Grids, Index, Creator); !Check.Message.empty())
            return Check;
    return {};
}

// --- Describing ---

std::unique_ptr<TTableInfo> GridsToTableInfo(const std::string& Schema,
                                             const std::string& TableName,
                                             const TDesignGrids& Grids,
                                             const TTableCreator& Creator) {
    auto Info = std::make_unique<TTableInfo>();
    Info->Schema = Schema;
    Info->TableName = Creator.NormalizeName(Trim(TableName));
    for (const TColumnRow& Row : Grids.Columns) {
        // Every list below is keyed by this one normalised name, so an entry written under another
        // spelling would not be found for its field.
        const std::string Name = Creator.NormalizeName(Trim(Row.Name));
        Info->FieldNames.Add(Name);
        Info->FieldTypes.Add(Name + "=" + Trim(Row.DataType));
        Info->NotNulls.Add(Name + "=" + FlagTextToCheckText(Row.NotNull));
        Info->PrimaryKeys.Add(Name + "=" + FlagTextToCheckText(Row.PrimaryKey));
        Info->AutoIncrements.Add(Name + "=" + FlagTextToCheckText(Row.AutoIncrement));
        Info->DefaultValues.Add(Name + "=" + Trim(Row.Default));
    }
    for (const TIndexRow& Row : Grids.Indexes) {
        const std::string Name = Creator.NormalizeName(Trim(Row.Name));
        Info->Indexes.Add(Name + "=" + Creator.NormalizeName(Trim(Row.Columns)));
        // Whatever is not exactly "UNIQUE" after trimming, an empty cell included, is written as
        // NON_UNIQUE.
        Info->IndexTypes.Add(Name + "=" +
                             (Trim(Row.IndexType) == "UNIQUE" ? "UNIQUE" : "NON_UNIQUE"));
    }
    return Info;
}

// Describes a row as a new column: the name is normalised, and only the text "1" counts as a
// ticked flag, so other flag forms must have been normalised before. For a loaded column
// FieldOfLoadedRow corrects the name afterwards.
TFieldInfo FieldOfRow(const TColumnRow& Row, const TTableCreator& Creator) {
    TFieldInfo Field;
    Field.Name = Creator.NormalizeName(Trim(Row.Name));
    Field.DataType = Trim(Row.DataType);
    Field.DefaultValue = Trim(Row.Default);
    Field.NotNull = Row.NotNull == "1";
    Field.PrimaryKey = Row.PrimaryKey == "1";
    Field.AutoIncrement = Row.AutoIncrement == "1";
    return Field;
}

// Leaves a name bare when it starts with A to Z and goes on with capitals, digits, "_", "$" or
// "#". "EMP_1" stays as it is; "emp_1", "1EMP" and "EMP 1" go to the helper's QuoteName.
std::string QuoteNameWhereNeeded(const std::string& Name, const TDBHelper& Helper) {
    auto IsPlain = [](const std::string& Text) {
        // The first character has the stricter rule, and testing for empty text first keeps
        // Text[0] from being read when there is none.
        if (Text.empty() || Text[0] < 'A' || Text[0] > 'Z')
            return false;
        for (const char C : Text)
            if (!((C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' || C == '$' ||
                  C == '#'))
                return false;
        return true;
    };
    return IsPlain(Name) ? Name : Helper.QuoteName(Name);
}

// --- The alter-table state and script ---

std::string TAlterTableDesign::NewTableName(const std::string& TableNameText,
                                            const TTableCreator& Creator) const {
    // A name left as loaded is the table's own, lower case included.
    const std::string Typed = Trim(TableNameText);
    // Blanks are cut first, so " emp " still equals a loaded "emp". BuildSteps takes any
    // difference between this result and the loaded name for a rename.
    return Typed == FOldTableName ? FOldTableName : Creator.NormalizeName(Typed);
}

/// The field of a loaded column's row; a name left as loaded stays the column's own.
static TFieldInfo FieldOfLoadedRow(const TColumnRow& Row, const TFieldInfo& Old,
                                   const TTableCreator& Creator) {
    // With the loaded name "ABC", typing "abc" gives "abc" and so a rename, while typing "def"
    // gives the normalised form of a new name.
    TFieldInfo Field = FieldOfRow(Row, Creator);
    const std::string Typed = Trim(Row.Name);
    // A name retyped in other letter case means that case (the grid shows quoted lower-case names
    // as they are): upper-cased like a new name it would be the old one, and the rename lost.
    if (Typed == Old.Name || (Field.Name == Old.Name && SameTextIgnoringCase(Typed, Old.Name)))
        Field.Name = Typed;
    return Field;
}

/// A catalogue flag text read as a boolean: "1", "-1" and "True"; anything else is false.
static bool FlagOf(const std::string& Text) {
    return NormalizeFlagText(Text) == "1";
}

// Starts the kept state afresh and fills the grids from it. Each row gets its position at loading
// as its identifier, "0", "1" and so on, which ties it to its old field or index even after its
// name is edited. A row without an identifier is one the user inserted. A description without
// fields leaves both grids empty.
void TAlterTableDesign::Load(const std::string& Table, const TTableInfo& Info,
                             const TTableCreator& Creator, TDesignGrids& Grids) {
    FOldFields.clear();
    FOldIndexes.clear();
    FDroppedColumnIDs.Clear();
    FDroppedIndexIDs.Clear();
    FOldTableName = Table;
    Grids.Columns.clear();
    Grids.Indexes.clear();
    if (Info.FieldNames.IsEmpty())
        return;
    FKeyColumn.clear();
    TTextList Detected;
    Grids.Columns = ColumnRowsFromInfo(Info, Creator, Detected);
    for (size_t Index = 0; Index < Grids.Columns.size(); ++Index) {
        TColumnRow& Row = Grids.Columns[Index];
        // The same index fits both lists, because ColumnRowsFromInfo makes one row for each field
        // in the same order.
        const std::string& Catalogue = Info.FieldNames[static_cast<int64_t>(Index)];
        // Shown as the table has it: "x" beside "X" is no new name.
        Row.Name = Catalogue;
        TFieldInfo Field;
        Field.Name = Row.Name;
        Field.DataType = Row.DataType;
        Field.DefaultValue = Row.Default;
        Field.NotNull = FlagOf(Info.NotNulls.Value(Catalogue));
        Field.PrimaryKey = FlagOf(Info.PrimaryKeys.Value(Catalogue));
        Field.AutoIncrement = FlagOf(Info.AutoIncrements.Value(Catalogue));
        if (Field.PrimaryKey)
            FKeyColumn = Row.Name;
        Row.ColumnID = std::to_string(Index);
        // The old field is taken from the row as shown, so a row nobody edits later compares as
        // equal and yields no statement.
        FOldFields[Row.ColumnID] = Field;
    }
    Grids.Indexes = IndexRowsFromInfo(Info, Creator);
    for (size_t Index = 0; Index < Grids.Indexes.size(); ++Index) {
        TIndexRow& Row = Grids.Indexes[Index];
        Row.IndexID = std::to_string(Index);
        // Stored in the very form the row shows, for the same reason as the columns: BuildSteps
        // compares the texts directly.
        FOldIndexes[Row.IndexID] = TIndexInfo{Row.Name, Row.IndexType, Row.Columns};
    }
}

// Takes a row out of Grids and remembers the drop if the row came from the table. An index past
// the end is ignored.
void TAlterTableDesign::DeleteColumnRow(TDesignGrids& Grids, size_t Index) {
    if (Index >= Grids.Columns.size())
        return;
    const std::string& ID = Grids.Columns[Index].ColumnID;
    // An inserted row has an empty identifier, which the map does not hold: the table never had
    // that column, so there is nothing to drop. ID refers into the row and must be used before the
    // erase below.
    if (FOldFields.count(ID) != 0)
        FDroppedColumnIDs.Add(ID);
    Grids.Columns.erase(Grids.Columns.begin() + static_cast<std::ptrdiff_t>(Index));
}

// The counterpart of DeleteColumnRow for indexes, with the same rule for inserted rows.
void TAlterTableDesign::DeleteIndexRow(TDesignGrids& Grids, size_t Index) {
    if (Index >= Grids.Indexes.size())
        return;
    const std::string& ID = Grids.Indexes[Index].IndexID;
    if (FOldIndexes.count(ID) != 0)
        FDroppedIndexIDs.Add(ID);
    Grids.Indexes.erase(Grids.Indexes.begin() + static_cast<std::ptrdiff_t>(Index));
}

// Ends one change with EKestrova, the type that the Guard in BuildSteps catches when refusals are
// gathered.
static void Unsupported(const std::string& What) {
    throw EKestrova("Operation is not supported: " + What + ".");
}

void TAlterTableDesign::BuildScript(const std::string& Schema, const std::string& CurrentSchema,
                                    const std::string& TableNameText, const TDesignGrids& Grids,
                                    const TTableCreator& Creator, const TDBHelper& Helper,
                                    TTextList& Lines) const {
    std::vector<TAlterStep> Steps;
    std::vector<std::string> Refusals;
    // Passing Refusals makes BuildSteps go on after a refused change, so Lines receives the whole
    // script before anything is thrown.
    BuildSteps(Schema, CurrentSchema, TableNameText, Grids, Creator, Helper, Steps, &Refusals);
    for (const TAlterStep& Step : Steps)
        Lines.Add(Step.Sql);
    // Only the first refusal is thrown; the others stand in Lines as comments at the place of
    // their statements.
    if (!Refusals.empty())
        throw EKestrova(Refusals.front());
}

// Compares the grids with the state kept by Load and appends one step for each statement. The
// order matters: the table is renamed first because later statements use the new name, the old key
// goes before its columns change, and the new key comes after they have their final names. Columns
// are added before others are dropped, so replacing all of them does not leave the table without
// one in between.
void TAlterTableDesign::BuildSteps(const std::string& Schema, const std::string& CurrentSchema,
                                   const std::string& TableNameText, const TDesignGrids& Grids,
                                   const TTableCreator& Creator, const TDBHelper& Helper,
                                   std::vector<TAlterStep>& Steps,
                                   std::vector<std::string>* Refusals) const {
    using TKind = TAlterStep::TKind;
    // Row and ID let Reload find out later which grid row or dropped item a step belonged to.
    // Steps for the table or the key keep the defaults.
    auto Add = [&Steps](TKind Kind, std::string Sql, size_t Row = 0, std::string ID = {}) {
        Steps.push_back(TAlterStep{Kind, std::move(Sql), Row, std::move(ID)});
    };
    // A refused change ends the build, or, when the refusals are gathered, stands in the script
    // as a comment in its place, so that the script shows every statement and each one left out.
    auto Guard = [&](TKind Kind, const std::function<void()>& Build) {
        // Without a Refusals list the exception leaves BuildSteps, and Steps keeps what was built
        // before the refused change.
        if (!Refusals) {
            Build();
            return;
        }
        try {
            Build();
        } catch (const EKestrova& Error) {
            Refusals->push_back(Error.what());
            Add(Kind, "-- Left out: " + std::string(Error.what()));
        }
    };
    // A table of another user's schema must be named with that schema, or every statement would
    // reach (or miss) the logged-on user's table of the same name.
    const bool OtherSchema = !Trim(Schema).empty() && Trim(Schema) != Trim(CurrentSchema);
    const std::string SchemaPrefix =
        OtherSchema ? QuoteNameWhereNeeded(Trim(Schema), Helper) + "." : std::string();
    const std::string NewName = NewTableName(TableNameText, Creator);
    // The full name for the statements after the rename: for table EMP of schema HR, with another
    // current schema, it is HR.EMP; in the current schema it is EMP alone.
    const std::string T = SchemaPrefix + QuoteNameWhereNeeded(NewName, Helper);

    // The key, as the loaded columns it spans and as the rows that tick it now (an inserted row
    // has no identifier, so ticking it always changes the key).
    std::vector<std::string> OldKey;
    for (const auto& [ID, Field] : FOldFields)
        if (Field.PrimaryKey)
            OldKey.push_back(ID);
    // The map orders its identifiers as text, with "10" before "2". Sorting by number restores the
    // order of loading, which is the order the rows below are gathered in.
    std::sort(OldKey.begin(), OldKey.end(), [](const std::string& A, const std::string& B) {
        return std::stoul(A) < std::stoul(B);
    });
    std::vector<std::string> NewKey;
    std::string NewKeyColumns;
    bool NewKeyHasNewRow = false;
    for (const TColumnRow& Row : Grids.Columns) {
        if (Row.PrimaryKey != "1")
            continue;
        // Gathered in grid order, as is NewKeyColumns, so the added key lists its columns in the
        // order of the rows.
        NewKey.push_back(Row.ColumnID);
        NewKeyHasNewRow = NewKeyHasNewRow || Row.ColumnID.empty();
        // A loaded column goes by the name it will have after its rename, since the key is added
        // after the renames.
        const TFieldInfo Field = Row.ColumnID.empty()
                                     ? FieldOfRow(Row, Creator)
                                     : FieldOfLoadedRow(Row, FOldFields.at(Row.ColumnID), Creator);
        NewKeyColumns +=
            (NewKeyColumns.empty() ? "" : ",") + QuoteNameWhereNeeded(Field.Name, Helper);
    }
    // If columns "0" and "1" made up the key and "1" is unticked, the lists are {"0"} and
    // {"0","1"}: they differ, so the whole key is dropped and added anew with the one column.
    const bool KeyChanged = NewKeyHasNewRow || NewKey != OldKey;
    if (KeyChanged && !Helper.CanChangeKey())
        Guard(TKind::DropKey,
              [&] { Unsupported("change the \"Primary Key\" of table \"" + NewName + "\""); });
    // A key change the kind cannot make is refused once, above; this flag then skips both key
    // statements while the other changes are still built.
    const bool KeyAllowed = !KeyChanged || Helper.CanChangeKey();

    // 1. Rename the table. A rename of another schema's table says the schema on the old name.
    if (NewName != FOldTableName) {
        // The old name carries the schema prefix and the new one does not.
        const std::string Old = SchemaPrefix + QuoteNameWhereNeeded(FOldTableName, Helper);
        const std::string New = QuoteNameWhereNeeded(NewName, Helper);
        // The qualified call uses TDBHelper's own statement and bypasses a dialect's override,
        // which is called only for a table of the current schema.
        Guard(TKind::RenameTable, [&] {
            Add(TKind::RenameTable, OtherSchema ? Helper.TDBHelper::GetRenameTableSql(Old, New)
                                                : Helper.GetRenameTableSql(Old, New));
        });
    }
    // The old key goes before any column of it is dropped or changed.
    if (KeyChanged && KeyAllowed && !OldKey.empty())
        Guard(TKind::DropKey, [&] { Add(TKind::DropKey, Helper.GetDropPrimaryKeySql(T)); });
    // 2. Add columns.
    for (size_t Index = 0; Index < Grids.Columns.size(); ++Index) {
        const TColumnRow& Row = Grids.Columns[Index];
        if (!Row.ColumnID.empty())
            continue;
        // The name of the grid row above, so that the helper can place the column; it is empty for
        // the first row.
        const std::string After = Index == 0 ? std::string() : Grids.Columns[Index - 1].Name;
        Guard(TKind::AddColumn, [&] {
            Add(TKind::AddColumn, Helper.GetAddColumnSql(T, After, FieldOfRow(Row, Creator)),
                Index);
        });
    }
    // 3. Drop columns.
    for (const std::string& ID : FDroppedColumnIDs) {
        const std::string Name = Creator.NormalizeName(FOldFields.at(ID).Name);
        // The support test stands inside the guarded function, so a refused drop is left out at
        // its own place in the script. The step carries the dropped identifier, since the grid has
        // no row for it any more.
        Guard(TKind::DropColumn, [&] {
            if (!Helper.CanDropColumn())
                Unsupported("drop column \"" + Name + "\"");
            Add(TKind::DropColumn, Helper.GetDropColumnSql(T, QuoteNameWhereNeeded(Name, Helper)),
                0, ID);
        });
    }
    // 4. Alter columns.
    for (size_t Index = 0; Index < Grids.Columns.size(); ++Index) {
        const TColumnRow& Row = Grids.Columns[Index];
        if (Row.ColumnID.empty())
            continue;
        // The at() throws for an identifier that is not in the kept state, so the rows must stem
        // from the latest Load or Reload.
        const TFieldInfo& Old = FOldFields.at(Row.ColumnID);
        const TFieldInfo New = FieldOfLoadedRow(Row, Old, Creator);
        // A rename is a step of its own and comes before the ModifyColumn step, which therefore
        // meets the column under its new name.
        if (Old.Name != New.Name)
            Guard(TKind::RenameColumn, [&] {
                if (!Helper.CanRenameColumn())
                    Unsupported("change column name \"" + Old.Name + "\" to \"" + New.Name + "\"");
                Add(TKind::RenameColumn,
                    Helper.GetRenameColumnSql(T, QuoteNameWhereNeeded(Old.Name, Helper),
                                              QuoteNameWhereNeeded(New.Name, Helper)),
                    Index);
            });
        // Defaults are compared as text: "0" changed to "0.0" counts as a change.
        const bool DefaultChanged = Old.DefaultValue != New.DefaultValue;
        const bool NullableChanged = Old.NotNull != New.NotNull;
        // The key's own statements carry a change of the key.
        const bool AutoIncrementChanged = Old.AutoIncrement != New.AutoIncrement;
        // A row that differs only in its name or its key tick ends here, as those have statements
        // of their own.
        if (Old.DataType == New.DataType && !DefaultChanged && !NullableChanged &&
            !AutoIncrementChanged)
            continue;
        // The first unsupported part refuses the column's whole change: a new type is left out too
        // if the default changed with it and the kind cannot change defaults.
        Guard(TKind::ModifyColumn, [&] {
            if (!Helper.CanAlterColumn())
                Unsupported("alter column \"" + New.Name + "\"");
            if (DefaultChanged && !Helper.CanChangeDefault())
                Unsupported("change column \"" + New.Name + "\" default value");
            if (NullableChanged && !Helper.CanChangeNullable())
                Unsupported("change column \"" + New.Name + "\" nullable");
            if (AutoIncrementChanged && !Helper.CanChangeKey())
                Unsupported("change column \"" + New.Name +
                            "\" \"Primary Key\"/\"Auto Increament\"");
            Add(TKind::ModifyColumn, Helper.GetAlterColumnSql(T, Old, New), Index);
        });
    }
    // The new key, once its columns are there under their new names.
    if (KeyChanged && KeyAllowed && !NewKey.empty())
        Guard(TKind::AddKey,
              [&] { Add(TKind::AddKey, Helper.GetAddPrimaryKeySql(T, NewKeyColumns)); });
    // 5. Create indexes.
    for (size_t Position = 0; Position < Grids.Indexes.size(); ++Position) {
        const TIndexRow& Row = Grids.Indexes[Position];
        if (!Row.IndexID.empty())
            continue;
        TIndexInfo Index;
        Index.Name = Creator.NormalizeName(Trim(Row.Name));
        Index.ColumnList = Creator.NormalizeName(Trim(Row.Columns));
        Index.IndexType = Row.IndexType;
        // Position is kept in the step so that Reload can tell whether this very row's index was
        // created.
        Guard(TKind::CreateIndex,
              [&] { Add(TKind::CreateIndex, Helper.GetCreateIndexSql(T, Index), Position); });
    }
    // 6. Drop indexes; an index lives in its table's schema.
    for (const std::string& ID : FDroppedIndexIDs)
        Add(TKind::DropIndex,
            Helper.GetDropIndexSql(T, SchemaPrefix +
                                          QuoteNameWhereNeeded(FOldIndexes.at(ID).Name, Helper)),
            0, ID);
    // 7. Changed indexes cannot be altered in place.
    for (const TIndexRow& Row : Grids.Indexes) {
        if (Row.IndexID.empty())
            continue;
        const TIndexInfo& Old = FOldIndexes.at(Row.IndexID);
        // The texts are compared as they stand, untrimmed, with those kept by Load.
        if (Row.Name == Old.Name && Row.IndexType == Old.IndexType && Row.Columns == Old.ColumnList)
            continue;
        if (!Helper.CanAlterIndex())
            Guard(TKind::CreateIndex, [&] { Unsupported("alter index \"" + Row.Name + "\""); });
    }
}

// Always gives at least one part: "A,B" gives two, "A," gives "A" and an empty one, and empty text
// gives a single empty part. CheckScript passes over the empty ones.
static std::vector<std::string> SplitAtCommas(const std::string& Text) {
    std::vector<std::string> Parts(1);
    for (const char C : Text) {
        if (C == ',')
            Parts.emplace_back();
        else
            Parts.back() += C;
    }
    return Parts;
}

// Looks only at indexes the user inserted and tests whether their columns will be there once the
// script has run, so that the mistake shows before any statement is executed.
TDesignCheck TAlterTableDesign::CheckScript(const TDesignGrids& Grids,
                                            const TTableCreator& Creator) const {
    // The columns the table has once the script ran, and what became of the ones it loses.
    TTextList After;
    // Maps a column's old name to the end of the message about it, so the user learns why a name
    // that looks right no longer fits.
    std::map<std::string, std::string> Fate;
    for (const TColumnRow& Row : Grids.Columns) {
        // The names are formed by the same functions as in BuildSteps, so the check and the script
        // agree on them.
        const std::string Name =
            Row.ColumnID.empty() ? Creator.NormalizeName(Trim(Row.Name))
                                 : FieldOfLoadedRow(Row, FOldFields.at(Row.ColumnID), Creator).Name;
        After.Add(Name);
        if (!Row.ColumnID.empty() && FOldFields.at(Row.ColumnID).Name != Name)
            Fate[Creator.NormalizeName(FOldFields.at(Row.ColumnID).Name)] =
                "which this change renames to " + Name + ": name " + Name + " in the index";
    }
    // The emplace leaves an entry in place if a renamed column has already claimed the same name.
    for (const std::string& ID : FDroppedColumnIDs)
        Fate.emplace(Creator.NormalizeName(FOldFields.at(ID).Name), "which this change drops");
    for (size_t Index = 0; Index < Grids.Indexes.size(); ++Index) {
        const TIndexRow& Row = Grids.Indexes[Index];
        if (!Row.IndexID.empty())
            continue;
        for (std::string Column : SplitAtCommas(Creator.NormalizeName(Trim(Row.Columns)))) {
            Column = Trim(Column);
            // An expression is the server's to check.
            if (Column.empty() || Column.find('(') != std::string::npos)
                continue;
            // A quoted name is compared without its quotes. The length test keeps a lone quote
            // character from being taken for both ends.
            if (Column.size() >= 2 && Column.front() == '"' && Column.back() == '"')
                Column = Column.substr(1, Column.size() - 2);
            if (After.Contains(Column))
                continue;
            // With A renamed to B, a new index IX1 on A in row 1 fails with "Index IX1 names
            // column A, which this change renames to B: name B in the index. Row: 1".
            const auto Known = Fate.find(Column);
            return Failed("Index " + Creator.NormalizeName(Trim(Row.Name)) + " names column " +
                              Column + ", " +
                              (Known != Fate.end() ? Known->second
                                                   : std::string("which the table does not have")) +
                              ". Row: " + std::to_string(Index + 1),
                          TDesignPlace::Indexes, static_cast<int>(Index) + 1, 2);
        }
    }
    return {};
}

/// The drops that did not run, moved over to the reloaded rows' identifiers; then the reloaded
/// rows that no grid row shows (a column or index the grid did not know of) are shown rather than
/// lost.
template <class TRow, class TInfo, class TRan, class TFind>
static void CarryDrops(const TTextList& DroppedBefore, const std::map<std::string, TInfo>& Before,
                       TRan Ran, TFind Find, const std::vector<TRow>& Fresh, std::string TRow::*ID,
                       std::vector<bool>& Shown, TTextList& Dropped, std::vector<TRow>& Rows) {
    // The old identifiers are valid only in Before, because Load has numbered the rows again, so
    // each drop is carried over by name. With columns A, B and C, dropping B makes C, once "2",
    // the new "1".
    for (const std::string& Old : DroppedBefore) {
        if (Ran(Old))
            continue;
        const int Found = Find(Before.at(Old).Name);
        // An item the table no longer has needs no drop, even if no step for it ran.
        if (Found < 0)
            continue;
        // Marked as shown, or the loop below would put the row back into the grid although its
        // drop is still to come.
        Shown[static_cast<size_t>(Found)] = true;
        Dropped.Add(Fresh[static_cast<size_t>(Found)].*ID);
    }
    for (size_t Index = 0; Index < Fresh.size(); ++Index)
        if (!Shown[Index])
            Rows.push_back(Fresh[Index]);
}

// Merges the table as it is after a partial run with the edits that did not get through, so that
// the next BuildSteps yields only the rest. Grids must be the very rows the steps were built from,
// because each step refers to its row by position.
void TAlterTableDesign::Reload(const std::string& Table, const TTableInfo& Info,
                               const TTableCreator& Creator, const std::vector<TAlterStep>& Steps,
                               size_t Ran, TDesignGrids& Grids) {
    using TKind = TAlterStep::TKind;
    // Copied before Load below replaces the old fields, the old indexes and the drop lists, which
    // are all needed to read the old identifiers.
    const TAlterTableDesign Before = *this;
    // True if the step of this kind, row and identifier is among the first Ran; a step that was
    // never built gives false.
    auto RanStep = [&](TKind Kind, size_t Row, const std::string& ID) {
        for (size_t Index = 0; Index < Steps.size(); ++Index)
            if (Steps[Index].Kind == Kind && Steps[Index].Row == Row && Steps[Index].ID == ID)
                return Index < Ran;
        return false;
    };
    // Starts at Ran, so the statement that failed counts as left together with those after it.
    auto Left = [&](std::initializer_list<TKind> Kinds, size_t Row) {
        for (size_t Index = Ran; Index < Steps.size(); ++Index)
            for (TKind Kind : Kinds)
                if (Steps[Index].Kind == Kind && Steps[Index].Row == Row)
                    return true;
        return false;
    };
    // The key's steps belong to no single row, so one flag for the whole table tells whether any
    // of them is still to run.
    bool KeyLeft = false;
    for (size_t Index = Ran; Index < Steps.size(); ++Index)
        KeyLeft =
            KeyLeft || Steps[Index].Kind == TKind::AddKey || Steps[Index].Kind == TKind::DropKey;

    TDesignGrids Fresh;
    // Loaded into a grid of its own, since Grids still holds the user's edits.
    Load(Table, Info, Creator, Fresh);
    std::vector<bool> Shown(Fresh.Columns.size(), false);
    // Column names are matched exactly, as "x" and "X" can be two columns of one table; FreshIndex
    // below ignores case.
    auto FreshColumn = [&](const std::string& Name) -> int {
        for (size_t Index = 0; Index < Fresh.Columns.size(); ++Index)
            if (Fresh.Columns[Index].Name == Name)
                return static_cast<int>(Index);
        return -1;
    };
    std::vector<TColumnRow> Columns;
    for (size_t Index = 0; Index < Grids.Columns.size(); ++Index) {
        const TColumnRow& Row = Grids.Columns[Index];
        // The name the column has in the table now; none for a column not added yet.
        std::string Now;
        // A loaded column has the typed name only if its rename ran, and otherwise the name from
        // before; an inserted row has a name in the table only if its ADD ran.
        if (!Row.ColumnID.empty())
            Now = RanStep(TKind::RenameColumn, Index, {}) ? FieldOfRow(Row, Creator).Name
                                                          : Before.FOldFields.at(Row.ColumnID).Name;
        else if (RanStep(TKind::AddColumn, Index, {}))
            Now = FieldOfRow(Row, Creator).Name;
        const int Found = Now.empty() ? -1 : FreshColumn(Now);
        if (Found < 0) {
            TColumnRow Added = Row;
            // Without an identifier BuildSteps takes the row for a new column, which is right for
            // an ADD that has not run.
            Added.ColumnID.clear();
            Columns.push_back(std::move(Added));
            continue;
        }
        Shown[static_cast<size_t>(Found)] = true;
        const TColumnRow& InTable = Fresh.Columns[static_cast<size_t>(Found)];
        TColumnRow Kept = Row;
        // Suppose ADD of C in row 2 ran and the rename of A to A2 in row 0 failed. Row 0 has a
        // step left and keeps the typed A2 under A's identifier; row 2 has none left and takes the
        // table's version of C. The next script then holds the rename alone.
        if (!Left({TKind::AddColumn, TKind::RenameColumn, TKind::ModifyColumn}, Index)) {
            // With nothing left for the row, the table's own values replace the typed ones, so
            // that differences in spelling do not bring up a change that has already been made.
            Kept = InTable;
            // A key not made yet stays ticked where the user ticked it.
            if (KeyLeft)
                Kept.PrimaryKey = Row.PrimaryKey;
        }
        // Always the identifier from the new load: the old one may by now belong to another
        // column.
        Kept.ColumnID = InTable.ColumnID;
        Columns.push_back(std::move(Kept));
    }
    // Load has emptied FDroppedColumnIDs; here it is filled with the drops still to be done. Their
    // steps were built with row 0 and are told apart by identifier alone.
    CarryDrops(
        Before.FDroppedColumnIDs, Before.FOldFields,
        [&](const std::string& ID) { return RanStep(TKind::DropColumn, 0, ID); }, FreshColumn,
        Fresh.Columns, &TColumnRow::ColumnID, Shown, FDroppedColumnIDs, Columns);

    std::vector<bool> ShownIndex(Fresh.Indexes.size(), false);
    auto FreshIndex = [&](const std::string& Name) -> int {
        for (size_t Index = 0; Index < Fresh.Indexes.size(); ++Index)
            if (SameTextIgnoringCase(Fresh.Indexes[Index].Name, Name))
                return static_cast<int>(Index);
        return -1;
    };
    std::vector<TIndexRow> Indexes;
    for (size_t Position = 0; Position < Grids.Indexes.size(); ++Position) {
        const TIndexRow& Row = Grids.Indexes[Position];
        std::string Now;
        // A loaded index is looked up under its old name, because BuildSteps has no step that
        // renames an index.
        if (!Row.IndexID.empty())
            Now = Before.FOldIndexes.at(Row.IndexID).Name;
        else if (RanStep(TKind::CreateIndex, Position, {}))
            Now = Creator.NormalizeName(Trim(Row.Name));
        const int Found = Now.empty() ? -1 : FreshIndex(Now);
        // An index the table had and has no more went with a statement that ran (the key's drop
        // takes the key's index, a column's drop the indexes on it): Apply must not make it again.
        if (Found < 0 && !Row.IndexID.empty())
            continue;
        // The index was inserted and is not in the table yet, so it stays a new row for the next
        // Apply.
        if (Found < 0) {
            TIndexRow Added = Row;
            Added.IndexID.clear();
            Indexes.push_back(std::move(Added));
            continue;
        }
        ShownIndex[static_cast<size_t>(Found)] = true;
        // The table's row is taken whole, so an index that was created comes back with its
        // identifier and is not created twice.
        Indexes.push_back(Fresh.Indexes[static_cast<size_t>(Found)]);
    }
    // Does for the indexes what the call above does for the columns, DropIndex steps included.
    CarryDrops(
        Before.FDroppedIndexIDs, Before.FOldIndexes,
        [&](const std::string& ID) { return RanStep(TKind::DropIndex, 0, ID); }, FreshIndex,
        Fresh.Indexes, &TIndexRow::IndexID, ShownIndex, FDroppedIndexIDs, Indexes);
    // Replaced only at the end: until here the loops and the step positions depend on the old
    // rows.
    Grids.Columns = std::move(Columns);
    Grids.Indexes = std::move(Indexes);
}
