// The schema browser's "Create Table" action: an empty table laid out in the create-table dialog.
#include "database/create/UNewTableCreator.h"

#include "database/create/UCreateTableCommand.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/create/UTableCreateHelper.h"
#include "database/dialects/UTableCreator.h"
#include "platform/base/Error.h"

bool TNewTableCreator::Execute() {
    if (!Factory)
        throw EKestrova("No database object factory is set.");
    auto Command = std::make_unique<TCreateTableCommand>();
    auto CreateHelper = std::make_unique<TTableCreateHelper>();
    Command->SetDictionary(Factory->GetDictionary());
    Command->SetCreateHelper(CreateHelper.get());
    auto TableCreator = TDBObjectFactory::CreateTableCreator(Factory->GetDBType());
    if (!TableCreator)
        throw EKestrova("Tables of kind \"" + Factory->GetDBType() + "\" cannot be created.");
    TableCreator->SetSqlExecutor(Factory->GetSqlExecutor());
    Command->SetTableCreator(TableCreator.get());
    CreateHelper->TableName.clear();
    const bool Created = Command->Execute();
    NewTableName = Command->GetTableName();
    // The dialog refers to the creator: the command goes first.
    Command.reset();
    return Created;
}
