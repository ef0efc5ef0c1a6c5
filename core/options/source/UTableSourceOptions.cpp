// Source options of a table (or view) of the logged-on source database.
#include "core/options/source/UTableSourceOptions.h"

#include "core/records/UDBReader.h"
#include "core/records/UPartColumnDataReader.h"
#include "core/ports/USourceDBSide.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "support/UStrUtils.h"
#include "support/UTextCaseInternal.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "tables/UDBTableStruct.h"
#include "tables/USqlDialect.h"

#include <utility>

// Turns a table, its schema and a column selection into a select statement and sets it on a reader
// of the registered source database. Schema and table name live in two owned models, and the
// setters and LoadFromFile copy the shared values across so that both agree. ConfigDataReader sets
// the statement for the selection and PrepareDataReader one for all columns, while
// BindColumnsByName takes a new column order, rebuilds the statement and wraps the reader where
// places stay empty. A changed schema, table or selection reaches the reader when one of these
// runs again.
TTableSourceOptions::TTableSourceOptions()
    : SchemaOptions(std::make_unique<TSourceSchemaOptions>()),
      TableOptions(std::make_unique<TSourceTableOptions>()) {
    TableOptions->SourceSchema = SchemaOptions->SourceSchema;
}

TTableSourceOptions::~TTableSourceOptions() = default;

// The first pass cuts and the second cleans, so quotation marks are still there to shield commas
// while cutting. For example A, "B,C" ,D is cut into three pieces and gives A then B,C then D.
// Empty text gives one empty name, not an empty list, so LoadFromFile tests for empty text first.
std::vector<std::string> SplitOlderFieldList(const std::string& Text) {
    std::vector<std::string> Pieces(1);
    bool InQuotes = false;
    for (const char C : Text) {
        if (C == '"')
            InQuotes = !InQuotes;
        if (C == ',' && !InQuotes) {
            Pieces.emplace_back();
            continue;
        }
        Pieces.back() += C;
    }
    for (auto& Piece : Pieces) {
        Piece = TrimControls(Piece);
        // The length test keeps a piece that is a single quotation mark from counting as its own
        // opening and closing mark.
        if (Piece.size() >= 2 && Piece.front() == '"' && Piece.back() == '"')
            Piece = Piece.substr(1, Piece.size() - 2);
    }
    return Pieces;
}

void TTableSourceOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    TSourceOptions::SaveToFile(FileName, SectionName);
    SchemaOptions->SaveToFile(FileName, SectionName);
    TableOptions->SaveToFile(FileName, SectionName);
}

void TTableSourceOptions::LoadFromFile(const std::string& FileName,
                                       const std::string& SectionName) {
    TSourceOptions::LoadFromFile(FileName, SectionName);
    SchemaOptions->LoadFromFile(FileName, SectionName);
    TableOptions->LoadFromFile(FileName, SectionName);
    // The copies can be taken only after SchemaOptions has loaded, because TableOptions does not
    // read these two values from the session itself.
    TableOptions->SourceSchema = SchemaOptions->SourceSchema;
    TableOptions->ShowViews = SchemaOptions->ShowViews;
    ItemName = GetTableName();
    DataSetName = GetTableName();
    // The section name is matched in any letter case. A selection already present after the base
    // load wins over the older keys.
    if (AsciiLower(SectionName) != "unload" || !SelectedColumnNames.empty())
        return;
    IniFile Ini(FileName);
    std::string Fields = Ini.ReadColumns(SectionName, "SelectedFields");
    if (Fields.empty())
        Fields = Ini.ReadColumns(SectionName, "UnloadFields");
    // Neither key: no selection, so every column is read.
    if (!Fields.empty())
        SelectedColumnNames = SplitOlderFieldList(Fields);
}

bool TTableSourceOptions::SameAs(const TDataConvertModel& Other) const {
    // The cast below relies on this class check, so it has to stay first.
    if (!IsSameClass(Other))
        return false;
    const auto& Source = static_cast<const TTableSourceOptions&>(Other);
    return SchemaOptions->SameAs(*Source.SchemaOptions) &&
           TableOptions->SameAs(*Source.TableOptions) && TSourceOptions::SameAs(Other);
}

std::string TTableSourceOptions::GetDescription() const {
    const TTableStruct& Struct = TableStruct();
    return TSourceOptions::GetDescription() + "\r\n" + "Source Field Types:" + "\r\n" +
           Struct.GetFieldTypeNames().Join("\r\n") + "\r\n" + "Source Field DB Type:" + "\r\n" +
           Struct.FFieldDBTypes.Join("\r\n");
}

std::unique_ptr<TTableStruct> TTableSourceOptions::CreateTableStruct() const {
    TSourceDBSide& Side = GetSourceDBSide();
    auto Struct = std::make_unique<TDBTableStruct>(&Side.GetStructDictionary());
    Struct->SetDBType(Side.GetDBType());
    return Struct;
}

TDataReader* TTableSourceOptions::DataReader() {
    if (FPlaceReader)
        return FPlaceReader.get();
    return &Reader();
}

void TTableSourceOptions::CreateDataReader() {
    std::unique_ptr<TDBReader> Made = GetSourceDBSide().NewDBReader();
    if (!Made)
        return;
    // The typed pointer is taken before the move, since Made is empty afterwards. SetDataReader
    // receives the ownership; FDBReader only refers to the reader.
    FDBReader = Made.get();
    SetDataReader(std::move(Made));
}

void TTableSourceOptions::ConfigDataReader() {
    // A decorator from an earlier binding maps places onto the columns of the old statement, so it
    // goes before the statement changes. BindColumnsByName therefore makes its new decorator after
    // calling this method.
    FPlaceReader.reset();
    TDBReader& Reader = DBReader();
    Reader.FSourceKind = "Table";
    Reader.FSchema = GetSchema();
    Reader.FTableName = GetTableName();
    Reader.FSql = GetSelectSql();
    ItemName = GetTableName();
    DataSetName = GetTableName();
}

void TTableSourceOptions::PrepareDataReader() {
    FPlaceReader.reset();
    TDBReader& Reader = DBReader();
    Reader.FSourceKind = "Table";
    Reader.FSchema = GetSchema();
    Reader.FTableName = GetTableName();
    Reader.FSql = "select * from " + QualifiedTableName();
    ItemName = GetTableName();
    DataSetName = GetTableName();
}

void TTableSourceOptions::UpdateTableStruct() {
    TDBTableStruct& Struct = DBTableStruct();
    Struct.Clear();
    // Both names are set after Clear and before FillStruct, which gets no arguments and has just
    // the structure's own state to tell it which table is meant.
    Struct.FSchema = GetSchema();
    Struct.FTableName = GetTableName();
    Struct.FillStruct();
    if (!ColumnNames.empty())
        Struct.SetSelectedFieldNames(GetSelectedColumnNames());
}

std::vector<std::string> TTableSourceOptions::GetSelectedColumnNames() const {
    return SelectedColumnNames.empty() ? TSourceOptions::GetSelectedColumnNames()
                                       : SelectedColumnNames;
}

void TTableSourceOptions::CheckSelectedColumns() {
    // Older unload sessions name the columns without indexes; without this the selection would
    // be replaced by every column.
    if (Columns.empty() && !SelectedColumnNames.empty())
        SelectColumnsByName();
    TSourceOptions::CheckSelectedColumns();
}

bool TTableSourceOptions::BindColumnsByName(const std::vector<std::string>& Dest) {
    if (!TSourceOptions::BindColumnsByName(Dest))
        return false;
    // The statement was made for the order of the selection: kept, it would put each value into
    // the destination's column of that place.
    ConfigDataReader();
    // A place no column takes is empty, as a file's is: a NULL read from the table would be
    // counted as a text that became NULL.
    FPlaces.clear();
    // Next counts the columns of the statement, not the places. With the selection B, empty, A the
    // statement selects B,A and FPlaces becomes 0, -1, 1. This holds only while GetSelectSql skips
    // the same empty names in the same order.
    int64_t Next = 0;
    bool Empty = false;
    for (const std::string& Name : GetSelectedColumnNames()) {
        Empty = Empty || Name.empty();
        FPlaces.push_back(Name.empty() ? "-1" : std::to_string(Next++));
    }
    if (Empty)
        FPlaceReader = std::make_unique<TPartColumnDataReader>(&Reader(), FPlaces);
    return true;
}

std::string TTableSourceOptions::GetSourceName() const {
    // The lookup may find no database, so a name can be given without a logon: the caption is then
    // empty, as in "DB: , Table: HR.EMP".
    const TSourceDBSide* Side = FindSourceDBSide();
    const std::string Caption = Side ? Side->GetConnectionCaption() : std::string();
    const std::string Schema = TrimControls(GetSchema());
    return "DB: " + Caption + ", Table: " + (Schema.empty() ? "" : Schema + ".") +
           TrimControls(GetTableName());
}

std::string TTableSourceOptions::GetItemShortName() const {
    return TrimControls(GetTableName());
}

void TTableSourceOptions::SetItem(const std::string& Name) {
    SetTableName(Name);
}

std::string TTableSourceOptions::GetSelectSql() {
    const TSqlDialect& Helper = DBHelper();
    std::string Names;
    for (const auto& Name : GetSelectedColumnNames()) {
        if (Name.empty())
            continue;
        // The test is on the text built so far, not on the position, so a skipped first name
        // leaves no leading comma.
        if (!Names.empty())
            Names += ",";
        Names += Helper.QuoteName(Name);
    }
    return "select " + Names + " from " + QualifiedTableName();
}

void TTableSourceOptions::SetSchema(const std::string& Schema) {
    // Both models must change together. Writing to SchemaOptions directly would leave the table
    // model with the old schema.
    SchemaOptions->SourceSchema = Schema;
    TableOptions->SourceSchema = Schema;
}

void TTableSourceOptions::SetShowViews(bool Value) {
    SchemaOptions->ShowViews = Value;
    TableOptions->ShowViews = Value;
}

void TTableSourceOptions::SetTableName(const std::string& Name) {
    TableOptions->SourceTable = Name;
    ItemName = Name;
    DataSetName = Name;
}

std::string TTableSourceOptions::GetSourceDBType() const {
    const TSourceDBSide* Side = FindSourceDBSide();
    return Side ? Side->GetDBType() : std::string();
}

TDBReader& TTableSourceOptions::DBReader() {
    // Called for its effect: the reader has to be made, and FDBReader set by CreateDataReader,
    // before the pointer is used.
    Reader();
    return *FDBReader;
}

TDBTableStruct& TTableSourceOptions::DBTableStruct() const {
    // The cast is unchecked and relies on CreateTableStruct making a TDBTableStruct; an override
    // that makes another type would break it.
    return static_cast<TDBTableStruct&>(TableStruct());
}

const TSqlDialect& TTableSourceOptions::DBHelper() {
    // Once made, the dialect is kept and the database kind is not asked for again. A failed
    // attempt leaves FDBHelper null, so the next call tries anew.
    if (!FDBHelper) {
        const std::string Kind = GetSourceDBType();
        FDBHelper = CreateSqlDialect(Kind);
        if (!FDBHelper)
            throw EKestrova("No SQL dialect is available for the database kind \"" + Kind + "\"");
    }
    return *FDBHelper;
}

std::string TTableSourceOptions::QualifiedTableName() {
    return DBHelper().QualifyName(GetSchema(), GetTableName());
}
