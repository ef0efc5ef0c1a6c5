// The schema browser's "Create Table" action: an empty table laid out in the create-table dialog.
#pragma once

#include <string>

class TDBObjectFactory;

/// One use: set Factory, Execute, read NewTableName.
class TNewTableCreator {
public:
    /// The side to create the table on; not owned.
    TDBObjectFactory* Factory = nullptr;
    /// The table name the dialog showed when it closed.
    std::string NewTableName;

    /// Shows the create-table dialog with the statement builder and SQL executor of the factory's
    /// side; true when a table was created. Raises EKestrova without a factory or for a kind
    /// without a statement builder.
    bool Execute();
};
