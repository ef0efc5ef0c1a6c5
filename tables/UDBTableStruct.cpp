// A table structure filled from a live table or query of one database side.
#include "tables/UDBTableStruct.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "platform/base/Error.h"
#include "platform/text/TextBasics.h"

#include <cassert>
#include <map>
#include <vector>

// Fills a table structure from one database side through its dictionary and keeps the result for a
// cheaper second fill. FillStruct reads the catalogue types and character limits, then the result
// columns of a query that returns no rows, then the encodings, and stores them all with the
// dictionary's statement count. A later fill may copy that description back while the count,
// schema and table name are the same. Query sources go through FillStructBySql, which reads result
// columns only. Both paths refuse a result with repeated column names, using the message built
// here.
std::string RepeatedColumnNamesProblem(const std::string& Sql,
                                       const std::vector<std::string>& ColumnNames) {
    std::map<std::string, std::vector<size_t>> Places;
    std::vector<std::string> Order;
    for (size_t Index = 0; Index < ColumnNames.size(); ++Index) {
        auto& Found = Places[ColumnNames[Index]];
        // A name enters Order at its second sighting only, so a third one does not list it again.
        // Columns A, B, B, A, A give "B (columns 2 and 3) and A (columns 1, 4 and 5)". Names are
        // compared with their case.
        if (Found.size() == 1)
            Order.push_back(ColumnNames[Index]);
        Found.push_back(Index + 1);
    }
    if (Order.empty())
        return {};
    std::string Names;
    for (size_t Which = 0; Which < Order.size(); ++Which) {
        if (Which > 0)
            Names += Which + 1 == Order.size() ? " and " : ", ";
        Names += Order[Which] + " (columns ";
        const std::vector<size_t>& At = Places[Order[Which]];
        for (size_t Index = 0; Index < At.size(); ++Index)
            Names += (Index == 0               ? ""
                      : Index + 1 == At.size() ? " and "
                                               : ", ") +
                     std::to_string(At[Index]);
        Names += ")";
    }
    // The limit is 80 characters plus the four of " ...", so a shortened query is never longer
    // than the limit: 84 characters stay whole, 85 become 84.
    const std::string Query = Utf8CharCount(Sql) <= 84 ? Sql : Utf8FirstChars(Sql, 80) + " ...";
    return "The query \"" + Query + "\" gives more than one column the name " + Names +
           ": each column of the result needs a name of its own; give the repeated ones an alias "
           "(... AS another_name).";
}

void TDBTableStruct::FillStruct(bool MayReuse) {
    assert(FDictionary && "TDBTableStruct needs a dictionary");
    TLogger& Logger = TLog::GetLogger();
    Logger.Debug("TDBTableStruct.FillStruct, DBType: " + FDBType);
    if (const std::optional<uint64_t> Sent = FDictionary->StatementsSent();
        MayReuse && Sent && FLastDescription && FLastDescription->StatementsSent == *Sent &&
        FLastDescription->Schema == FSchema && FLastDescription->TableName == FTableName) {
        // Nothing was sent that could have changed the table since it was read.
        const TDescription& Last = *FLastDescription;
        // These copies must cover each member the full read below fills; one left out would keep
        // whatever it held before this call.
        FFieldDBTypes = Last.FieldDBTypes;
        FFieldCharLimits = Last.FieldCharLimits;
        FFieldNames = Last.FieldNames;
        FSelectedFieldNames = Last.SelectedFieldNames;
        FFieldTypes = Last.FieldTypes;
        FColumnEncodings = Last.ColumnEncodings;
        Logger.Debug("TDBTableStruct.FillStruct, as read before: " + FSchema + "." + FTableName);
        return;
    }
    // Dropped before reading, so that a fetch that throws halfway leaves no old description for a
    // later call to reuse.
    FLastDescription.reset();

    TTextList CharLimits;
    std::optional<TTextList> Declared;
    FDictionary->FetchColumnDescriptions(FSchema, FTableName, FFieldDBTypes, CharLimits, Declared);
    Logger.Debug("TDBTableStruct.FillStruct, GetFieldDBTypes: " + FSchema + "." + FTableName);

    // The condition is false for each row, so the query yields the column names and types without
    // any data.
    const std::string Sql = FDictionary->GetSelectAllSql(FSchema, FTableName) + " where 1=0";
    FetchFieldNamesAndTypes(Sql);
    Logger.Debug("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: " + Sql);

    Logger.Debug("FFieldNames: " + FFieldNames.Text());
    Logger.Debug("FSelectedFieldNames: " + FSelectedFieldNames.Text());
    Logger.Debug("FFieldTypeNames: " + GetFieldTypeNames().Text());

    FDictionary->FetchColumnEncodings(FSchema, FTableName, FColumnEncodings);
    Logger.Debug("TDBTableStruct.FillStruct, FetchColumnEncodings: " + FColumnEncodings.Text());

    FFieldCharLimits = CharLimits;
    Logger.Debug("TDBTableStruct.FillStruct, FetchColumnCharLimits: " + FFieldCharLimits.Text());

    // The count is taken after the fetches because they may send statements themselves. If it goes
    // from 10 to 13 during this fill, 13 is stored; 10 would never match again. Columns left empty
    // by a failed query are remembered too.
    if (const std::optional<uint64_t> Sent = FDictionary->StatementsSent()) {
        if (Declared)
            FDictionary->RememberDeclaredFieldTypes(FSchema, FTableName, *Sent, *Declared);
        FLastDescription = TDescription{FSchema,
                                        FTableName,
                                        *Sent,
                                        FFieldDBTypes,
                                        FFieldCharLimits,
                                        FFieldNames,
                                        FSelectedFieldNames,
                                        FColumnEncodings,
                                        FFieldTypes};
    }
}

// The dictionary holds the declared types of one table only, the last remembered, so a fill of
// another table through the same dictionary makes this read the catalogue again.
TTextList TDBTableStruct::GetDeclaredFieldTypes() const {
    assert(FDictionary && "TDBTableStruct needs a dictionary");
    if (std::optional<TTextList> AsRead =
            FDictionary->DeclaredFieldTypesAsRead(FSchema, FTableName))
        return std::move(*AsRead);
    return FDictionary->GetDeclaredFieldTypes(FSchema, FTableName);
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
    std::vector<std::string> Names;
    for (const auto& Column : Columns)
        Names.push_back(Column.Name);
    // Checked outside the try block, so the error reaches the caller, and before the lists are
    // filled, so they stay empty when it is thrown.
    if (std::string Problem = RepeatedColumnNamesProblem(Sql, Names); !Problem.empty())
        throw EKestrova(Problem);
    for (const auto& Column : Columns) {
        FFieldNames.Add(Column.Name);
        FSelectedFieldNames.Add(Column.Name);
        FFieldTypes.Add(Column.Name, Column.FieldType);
    }
}

// Catalogue types, character limits, encodings and the remembered description keep their earlier
// values.
void TDBTableStruct::FillStructBySql(const std::string& Sql) {
    FetchFieldNamesAndTypes(Sql);
}
