// The suggested table name and column list that a new table starts from.
#include "database/create/UTableCreateHelper.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "tables/UFieldTypeColumnMap.h"

TTableCreateHelper::TTableCreateHelper() : FColumnMap(std::make_unique<TFieldTypeColumnMap>()) {}
TTableCreateHelper::~TTableCreateHelper() = default;

void TTableCreateHelper::SetSourceFields(const TTextList& FieldTypeNames,
                                         const std::string& DestDBType) {
    FColumnMap->SetDBType(DestDBType);
    TLogger& Log = TLog::GetLogger();
    Log.Debug("Source DB Type: Query");
    Log.Debug(FieldTypeNames.Text());
    FieldTypes.Clear();
    for (int64_t Index = 0; Index < static_cast<int64_t>(FieldTypeNames.Count()); ++Index)
        FieldTypes.Add(FieldTypeNames.Name(Index) + "=" +
                       FColumnMap->GetColumnType(FieldTypeNames.ValueFromIndex(Index)));
    if (auto Helper = TDBObjectFactory::CreateDBHelper(DestDBType))
        Helper->AdjustFieldTypes(FieldTypes);
    Log.Debug("Dest DB Type: " + DestDBType);
    Log.Debug(FieldTypes.Text());
}
