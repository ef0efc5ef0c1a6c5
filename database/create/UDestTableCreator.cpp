// The target page's new-table action: a destination table shaped after the task's source.
#include "database/create/UDestTableCreator.h"

#include "core/options/source/USourceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "database/create/UCreateTableCommand.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/create/UTableCreateHelper.h"
#include "database/dialects/UTableCreator.h"
#include "database/create/UTableInfoMapper.h"
#include "platform/base/Error.h"
#include "tables/UTableInfo.h"

// Creates a destination table from the task's source options by running the create-table command.
// The constructor gathers what the command needs from the destination factory and raises when
// there is none or its kind has no table creator. Execute then takes one of two ways: a table
// source is mapped with its full description, while other sources propose columns from a sample.
// Afterwards the made table's name and columns can be read back.
TDestTableCreator::TDestTableCreator(TDBObjectFactory* DestFactory) {
    TDBObjectFactory* Factory = DestFactory ? DestFactory : TDBGlobalStore::GetDestFactory();
    if (!Factory)
        throw EKestrova("No destination database is available.");
    FDestDBType = Factory->GetDBType();
    FSqlExecutor = Factory->GetSqlExecutor();
    FTableCreator = TDBObjectFactory::CreateTableCreator(FDestDBType);
    if (!FTableCreator)
        throw EKestrova("Tables of kind \"" + FDestDBType + "\" cannot be created.");
    FTableCreator->SetSqlExecutor(FSqlExecutor);
    FCreateHelper = std::make_unique<TTableCreateHelper>();
    FCommand = std::make_unique<TCreateTableCommand>();
    FCommand->SetDictionary(Factory->GetDictionary());
    FCommand->SetCreateHelper(FCreateHelper.get());
    FCommand->SetTableCreator(FTableCreator.get());
}

TDestTableCreator::~TDestTableCreator() {
    // The command and its dialog hold plain pointers to the table creator and the create helper,
    // so the command goes first, before the members it points to.
    FCommand.reset();
}

bool TDestTableCreator::Execute() {
    if (!FSourceOptions)
        throw EKestrova("The new table has no source to follow.");
    if (auto* Table = dynamic_cast<TTableSourceOptions*>(FSourceOptions)) {
        std::string SourceDBType = Table->GetSourceDBType();
        // Options that name no database type fall back on the process's source database; without
        // one the type stays empty and is passed to the mapper as it is.
        if (SourceDBType.empty() && TDBGlobalStore::GetSourceFactory())
            SourceDBType = TDBGlobalStore::GetSourceFactory()->GetDBType();
        TTableInfoMapper Mapper;
        // The dialog works on a description kept by its caller, so this object has to live until
        // the modal call returns.
        const std::unique_ptr<TTableInfo> Info =
            Mapper.Map(SourceDBType, Table->GetSchema(), Table->GetTableName(), FDestDBType,
                       DestSchema, Table->DataSetName);
        // The source's index names are taken in its schema: the copies are named after the new
        // table.
        FTableCreator->SetIndexNamesAsGiven(false);
        return FCommand->ExecuteWithTableInfo(*Info);
    }
    // Set on both ways, because the creator is reused and an earlier Execute with a table source
    // would have left it false.
    FTableCreator->SetIndexNamesAsGiven(true);
    FCreateHelper->TableName = FSourceOptions->DataSetName;
    // Sampling comes before the field types, row count and whole-source flag are read below, as
    // these describe its proposal.
    FSourceOptions->InitTableStructFromSample();
    FCreateHelper->SetSourceFields(FSourceOptions->GetFieldTypeList(), FDestDBType);
    FCreateHelper->RowsRead = FSourceOptions->ProposalRowCount;
    FCreateHelper->ReadWholeSource = FSourceOptions->ProposalReadWholeSource;
    // Remembered so that GetMadeColumns can tell whether the built columns still match the source
    // in number.
    FSourceColumnCount = FCreateHelper->FieldTypes.Count();
    return FCommand->Execute();
}

std::vector<std::string> TDestTableCreator::GetMadeColumns() const {
    // The dialog's rows follow the source's columns unless the user added or removed some.
    const TTextList& Built = FTableCreator->GetBuiltColumnNames();
    // With 5 source columns and 6 built ones, positions no longer correspond, so an empty list is
    // returned; the same happens when no source columns were counted.
    if (FSourceColumnCount == 0 || Built.Count() != FSourceColumnCount)
        return {};
    return std::vector<std::string>(Built.begin(), Built.end());
}

std::string TDestTableCreator::GetTableName() const {
    return FCommand->GetTableName();
}
