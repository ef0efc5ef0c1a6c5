// What the table-creating commands ask of the create-table dialog, and the maker the window layer
// registers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TDBDictionary;
class TTableCreator;
class TTableInfo;
class TTextList;

/// The create-table dialog as the commands drive it: filled from a column list or a table
/// description, shown modally, and asked whether it created the table. The window layer
/// implements it and registers a maker (SetCreateTableDialogMaker).
class TCreateTableDialog {
public:
    virtual ~TCreateTableDialog() = default;

    /// The statement builder of the destination kind (not owned): type list, visible columns,
    /// field-type modes.
    virtual void SetTableCreator(TTableCreator* Creator) = 0;
    /// The schema list of the destination connection (not owned dictionary).
    virtual void InitSchemas(TDBDictionary* Dictionary) = 0;
    /// Shows the name made valid by the statement builder.
    virtual void SetTableName(const std::string& Name) = 0;
    /// The column list ("name=type"; copied) that LoadSourceFields puts into the grid.
    virtual void SetSourceFields(const TTextList& Fields) = 0;
    virtual void LoadSourceFields() = 0;
    /// How many rows of the source the proposed types were read from, and whether that was every
    /// row it has; not called when the types come from no rows.
    virtual void SetRowsRead(int64_t Rows, bool WholeSource) {}
    /// Name, schema, columns and indexes of a full description.
    virtual void LoadTableInfo(const TTableInfo& Info) = 0;
    /// Shows the dialog modally; true when the table was created there.
    virtual bool ShowModal() = 0;
    /// The table-name text as the dialog holds it.
    virtual std::string GetTableName() const = 0;
};

using TCreateTableDialogMaker = std::function<std::unique_ptr<TCreateTableDialog>()>;

/// Registers the maker (an empty one unregisters) and returns the one it replaces.
TCreateTableDialogMaker SetCreateTableDialogMaker(TCreateTableDialogMaker Maker);
/// A new dialog from the registered maker. Raises EKestrova "The create-table dialog is not
/// available." without one (a command-line run).
std::unique_ptr<TCreateTableDialog> MakeCreateTableDialog();
