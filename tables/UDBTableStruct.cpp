// A table structure filled from a live table or query of one database side.
#include "tables/UDBTableStruct.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"

#include <cassert>

void TDBTableStruct::FillStruct() {
    assert(FDictionary && "TDBTableStruct needs a dictionary");
    TLogger& Logger = TLog::GetLogger();
    Logger.Debug("TDBTableStruct.FillStruct, DBType: " + FDBType);

    FFieldDBTypes = FDictionary->GetDBFieldTypes(FSchema, FTableName);
    Logger.Debug("TDBTableStruct.FillStruct, GetFieldDBTypes: " + FSchema + "." + FTableName);

    const std::string Sql = FDictionary->GetSelectAllSql(FSchema, FTableName) + " where 1=0";
    FetchFieldNamesAndTypes(Sql);
    Logger.Debug("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + Sql);

    Logger.Debug("FFieldNames: " + FFieldNames.Text());
    Logger.Debug("FSelectedFieldNames: " + FSelectedFieldNames.Text());
    Logger.Debug("FFieldTypeNames: " + GetFieldTypeNames().Text());

    FDictionary->FetchColumnEncodings(FSchema, FTableName, FColumnEncodings);
    Logger.Debug("TDBTableStruct.FillStruct, FetchColumnEncodings: " + FColumnEncodings.Text());

    FFieldCharLimits.Clear();
    FDictionary->FetchColumnCharLimits(FSchema, FTableName, FFieldCharLimits);
    Logger.Debug("TDBTableStruct.FillStruct, FetchColumnCharLimits: " + FFieldCharLimits.Text());
}

void TDBTableStruct::FetchFieldNamesAndTypes(const std::string& Sql) {
    assert(FDictionary && "TDBTableStruct needs a dictionary");
    FFieldNames.Clear();
    FSelectedFieldNames.Clear();
    FFieldTypes.Clear();

    std::vector<TResultColumn> Columns;
    try {
        Columns = FDictionary->OpenQueryColumns(Sql);
    } catch (const EKestrova& Error) {
        // A table or query that cannot be read leaves the structure without columns.
        TLog::GetLogger().Debug(std::string("TDBTableStruct.FetchFieldNamesAndTypes ") +
                                Error.what());
        return;
    }
    for (const auto& Column : Columns) {
        FFieldNames.Add(Column.Name);
        FSelectedFieldNames.Add(Column.Name);
        FFieldTypes.Add(Column.Name, Column.FieldType);
    }
}

void TDBTableStruct::FillStructBySql(const std::string& Sql) {
    FetchFieldNamesAndTypes(Sql);
}
