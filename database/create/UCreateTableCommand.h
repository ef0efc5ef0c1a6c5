// Fills the create-table dialog from a column list or a table description and shows it.
#pragma once

#include "support/UTextList.h"

#include <memory>
#include <string>

class TCreateTableDialog;
class TDBDictionary;
class TTableCreateHelper;
class TTableCreator;
class TTableInfo;

/// Owns one create-table dialog for one use.
class TCreateTableCommand {
public:
    /// Makes the dialog (raises EKestrova where none is available).
    TCreateTableCommand();
    ~TCreateTableCommand();
    TCreateTableCommand(const TCreateTableCommand&) = delete;
    TCreateTableCommand& operator=(const TCreateTableCommand&) = delete;

    /// Not owned.
    void SetDictionary(TDBDictionary* Dictionary) { FDictionary = Dictionary; }
    void SetCreateHelper(TTableCreateHelper* Helper) { FCreateHelper = Helper; }
    /// Not owned; handed to the dialog.
    void SetTableCreator(TTableCreator* Creator);
    /// The dialog's table-name text.
    std::string GetTableName() const;

    /// Schemas, the helper's suggested name and its columns (the "name=type" lines, else the plain
    /// names with the builder's default type); shows the dialog; true when it created the table.
    bool Execute();
    /// Schemas and the description (kept by the caller); shows the dialog; true when it created the
    /// table.
    bool ExecuteWithTableInfo(const TTableInfo& Info);

    /// The column list handed to the dialog by the last Execute.
    const TTextList& GetSourceFields() const { return FSourceFields; }
    /// One "name=DefaultType" line per name: an empty name becomes "Field_<position>", a name
    /// already listed (ignoring case) gets the first free "_2", "_3" ... suffix.
    static TTextList ColumnsFromNames(const TTextList& Names, const std::string& DefaultType);

private:
    TTextList FSourceFields;
    TTableCreateHelper* FCreateHelper = nullptr;
    TTableCreator* FTableCreator = nullptr;
    std::unique_ptr<TCreateTableDialog> FDialog;
    TDBDictionary* FDictionary = nullptr;
};
