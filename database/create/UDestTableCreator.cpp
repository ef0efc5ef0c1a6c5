// The target page's new-table action: a destination table shaped after the task's source.
#include "database/create/UDestTableCreator.h"

#include "core/options/source/USourceOptions.h"
#include "core/options/source/UTableSourceOptions.h"
#include "database/create/UCreateTableCommand.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/create/UTableCreateHelper.h"
#include "database/dialects/UTableCreator.h"
#include "database/create/UTableInfoMapper.h"
#include "database/dialects/UDBTextInternal.h"
#include "platform/base/Error.h"
#include "tables/UTableInfo.h"

/// A copied table's indexes cannot keep the source's names where index names are per schema: the
/// new table's name is added to each name that does not start with it, so that the dialog shows
/// (and creates) names of the new table's own.
static void NameIndexesAfterTable(TTableInfo& Info, const TTableCreator& Creator) {
    if (Creator.IndexNamesPerTable())
        return;
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.Indexes.Count()); ++Index) {
        const std::string Old = Info.Indexes.Name(Index);
        if (dbtext::StartsWithIgnoringCase(Old, Info.TableName))
            continue;
        const std::string New = dbtext::Utf8Left(
            Old + "_" + Info.TableName, static_cast<size_t>(Creator.GetMaxFieldNameLength()));
        Info.Indexes[Index] = New + "=" + Info.Indexes.ValueFromIndex(Index);
        const int64_t Type = Info.IndexTypes.IndexOfName(Old);
        if (Type >= 0)
            Info.IndexTypes[Type] = New + "=" + Info.IndexTypes.ValueFromIndex(Type);
    }
}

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
    FCommand.reset();
}

bool TDestTableCreator::Execute() {
    if (!FSourceOptions)
        throw EKestrova("The new table has no source to follow.");
    if (auto* Table = dynamic_cast<TTableSourceOptions*>(FSourceOptions)) {
        std::string SourceDBType = Table->GetSourceDBType();
        if (SourceDBType.empty() && TDBGlobalStore::GetSourceFactory())
            SourceDBType = TDBGlobalStore::GetSourceFactory()->GetDBType();
        TTableInfoMapper Mapper;
        const std::unique_ptr<TTableInfo> Info =
            Mapper.Map(SourceDBType, Table->GetSchema(), Table->GetTableName(), FDestDBType,
                       DestSchema, Table->DataSetName);
        NameIndexesAfterTable(*Info, *FTableCreator);
        return FCommand->ExecuteWithTableInfo(*Info);
    }
    FCreateHelper->TableName = FSourceOptions->DataSetName;
    FSourceOptions->InitTableStructFromSample();
    FCreateHelper->SetSourceFields(FSourceOptions->GetFieldTypeList(), FDestDBType);
    FSourceColumnCount = FCreateHelper->FieldTypes.Count();
    return FCommand->Execute();
}

std::vector<std::string> TDestTableCreator::GetMadeColumns() const {
    // The dialog's rows follow the source's columns unless the user added or removed some.
    const TTextList& Built = FTableCreator->GetBuiltColumnNames();
    if (FSourceColumnCount == 0 || Built.Count() != FSourceColumnCount)
        return {};
    return std::vector<std::string>(Built.begin(), Built.end());
}

std::string TDestTableCreator::GetTableName() const {
    return FCommand->GetTableName();
}
