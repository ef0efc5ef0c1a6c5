// Source options of a query on the logged-on source database ("Query To File").
#include "core/options/source/UQuerySourceOptions.h"

#include "core/records/UDBReader.h"
#include "platform/base/Error.h"
#include "core/ports/USourceDBSide.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/UStrUtils.h"
#include "tables/UDBTableStruct.h"

TQuerySourceOptions::TQuerySourceOptions() : QueryOptions(std::make_unique<TSourceQueryOptions>()) {
    ItemName = "Records";
    DataSetName = "Records";
}

TQuerySourceOptions::~TQuerySourceOptions() = default;

void TQuerySourceOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    TSourceOptions::SaveToFile(FileName, SectionName);
    QueryOptions->SaveToFile(FileName, SectionName);
}

void TQuerySourceOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    TSourceOptions::LoadFromFile(FileName, SectionName);
    QueryOptions->LoadFromFile(FileName, SectionName);
}

bool TQuerySourceOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TQuerySourceOptions&>(Other);
    return QueryOptions->SameAs(*Source.QueryOptions) && TSourceOptions::SameAs(Other);
}

std::string TQuerySourceOptions::GetDescription() const {
    return TSourceOptions::GetDescription() + "\r\n" + "Source Field Types:" + "\r\n" +
           GetFieldTypeList().Join("\r\n");
}

void TQuerySourceOptions::BeforePrepareConvert() {
    TSourceOptions::BeforePrepareConvert();
    // An empty statement would give an empty result, and the output would be replaced by it.
    if (TrimControls(QueryOptions->Sql).empty())
        throw EKestrova("The query is empty: the key Sql of the session holds no statement.");
}

std::unique_ptr<TTableStruct> TQuerySourceOptions::CreateTableStruct() const {
    TSourceDBSide& Side = GetSourceDBSide();
    auto Struct = std::make_unique<TDBTableStruct>(&Side.GetStructDictionary());
    Struct->SetDBType(Side.GetDBType());
    return Struct;
}

void TQuerySourceOptions::CreateDataReader() {
    std::unique_ptr<TDBReader> Made = GetSourceDBSide().NewDBReader();
    if (!Made)
        return;
    FDBReader = Made.get();
    SetDataReader(std::move(Made));
}

void TQuerySourceOptions::ConfigDataReader() {
    TDBReader& Reader = DBReader();
    Reader.FSourceKind = "Query";
    Reader.FSql = GetStatement();
}

void TQuerySourceOptions::UpdateTableStruct() {
    TDBTableStruct& Struct = DBTableStruct();
    // The statement the reader runs: a final ";" would fail in the database.
    Struct.FillStructBySql(GetStatement());
    // The structure describes what the column decorator delivers, not every result column, so a
    // destination set up from it lines up with the values it receives.
    if (!SelectedColumnNames.empty())
        Struct.SetSelectedFieldNames(SelectedColumnNames);
}

void TQuerySourceOptions::DescribeColumnsUnread() {
    // Only a query is described: anything else is refused before it reaches the server.
    if (!QueryOptions->Validate().empty() || GetStatement().empty())
        return;
    TDBTableStruct& Struct = DBTableStruct();
    try {
        Struct.FillStructBySql(GetStatement());
    } catch (const EKestrova&) {
        // A result naming two columns alike: the run refuses it in its own log and box, as a
        // query the server cannot describe is left to the run.
        Struct.Clear();
        return;
    }
    ColumnNames = Struct.FFieldNames.Strings();
}

std::string TQuerySourceOptions::GetSourceName() const {
    const std::string& Sql = GetQuery();
    if (Utf8CharCount(Sql) <= 84)
        return Sql;
    return Utf8FirstChars(Sql, 80) + " ...";
}

std::string TQuerySourceOptions::GetItemShortName() const {
    return ItemName;
}

std::string TQuerySourceOptions::GetStatement() const {
    std::string Statement = TrimControls(GetQuery());
    if (!Statement.empty() && Statement.back() == ';')
        Statement.pop_back();
    return Statement;
}

TDBReader& TQuerySourceOptions::DBReader() {
    Reader();
    return *FDBReader;
}

TDBTableStruct& TQuerySourceOptions::DBTableStruct() const {
    return static_cast<TDBTableStruct&>(TableStruct());
}

std::string TQuerySourceOptions::Validate() const {
    if (std::string Error = QueryOptions->Validate(); !Error.empty())
        return Error;
    return TSourceOptions::Validate();
}
