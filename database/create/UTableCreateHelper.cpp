// The suggested table name and column list that a new table starts from.
#include "database/create/UTableCreateHelper.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "database/dialects/UDBHelper.h"
#include "database/logon/UDBObjectFactory.h"
#include "tables/UFieldTypeColumnMap.h"

// Rewrites a source's column lines into the destination kind's column types, one at a time through
// the column map the object keeps, then lets that kind's dialect, if there is one, adjust the
// whole list. FieldTypes is emptied before the lines are read, so FieldTypeNames must be a
// different list.
TTableCreateHelper::TTableCreateHelper() : FColumnMap(std::make_unique<TFieldTypeColumnMap>()) {}
TTableCreateHelper::~TTableCreateHelper() = default;

void TTableCreateHelper::SetSourceFields(const TTextList& FieldTypeNames,
                                         const std::string& DestDBType) {
    FColumnMap->SetDBType(DestDBType);
    TLogger& Log = TLog::GetLogger();
    Log.Debug("Source DB Type: Query");
    Log.Debug(FieldTypeNames.Text());
    FieldTypes.Clear();
    // A column name may hold "=" itself; a type name never does.
    for (const std::string& Line : FieldTypeNames) {
        // Cut at the last sign: "a=b=ftInteger" gives "a=b" and "ftInteger"; without a sign the
        // type is empty.
        const size_t Equals = Line.rfind('=');
        const std::string Name = Equals == std::string::npos ? Line : Line.substr(0, Equals);
        const std::string Type = Equals == std::string::npos ? "" : Line.substr(Equals + 1);
        FieldTypes.Add(Name + "=" + FColumnMap->GetColumnType(Type));
    }
    if (auto Helper = TDBObjectFactory::CreateDBHelper(DestDBType))
        Helper->AdjustFieldTypes(FieldTypes);
    Log.Debug("Dest DB Type: " + DestDBType);
    Log.Debug(FieldTypes.Text());
}
