// The destination options of a table of the destination connection: schema, table, write mode,
// the SQL-script alternative and the field map with each field's database type.
#include "core/options/dest/UTableDestOptions.h"

#include "core/records/UDBWriter.h"
#include "core/records/UDataWriter.h"
#include "core/ports/UDestDBSide.h"
#include "core/options/dest/UDestOptionsInternal.h"
#include "core/options/dest/UDestSchemaOptions.h"
#include "core/options/dest/UDestTableOptions.h"
#include "core/ports/UFileWriterMakers.h"
#include "core/ports/UUIAgent.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "core/records/UNTo1DestColumnsAdapter.h"
#include "core/options/source/USourceOptionsInternal.h"
#include "platform/base/Error.h"
#include "platform/ini/IniFile.h"
#include "platform/text/TextBasics.h"
#include "tables/UDBTableStruct.h"
#include "tables/UTableDateFormatMatcher.h"

// Holds the settings of one table destination and turns them into a ready writer, for the database
// or for an SQL script. LoadFromFile fills the schema, table and field settings; AfterLoad copies
// them into one table structure and reads the table's columns into it; InitDataWriter hands that
// structure to the chosen writer, which must exist before AdjustForNTo1 binds source columns to
// it. Column names, types and the saved field text come from the same structure. A missing
// database side is tolerated here and looked for again when the table is read.
TTableDestOptions::TTableDestOptions()
    : FDestSchemaOptions(std::make_unique<TDestSchemaOptions>()),
      FDestTableOptions(std::make_unique<TDestTableOptions>()),
      FColumnsAdapter(std::make_unique<TNTo1DestColumnsAdapter>()) {
    TDestDBSide* Side = FindDestDBSide();
    if (Side) {
        try {
            FDestSchemaOptions->DestSchema = Side->GetCurrentSchema();
        } catch (const EKestrova& Error) {
            // Not logged on yet: the schema stays empty until the user or the session sets one.
            TLog::GetLogger().Debug(std::string("TTableDestOptions: no current schema, ") +
                                    Error.what());
        }
    }
    // The schema is held by both option objects; LoadFromFile makes the same copy after reading,
    // so that the two agree.
    FDestTableOptions->Schema = FDestSchemaOptions->DestSchema;
    MakeTableStruct(Side);
}

TTableDestOptions::~TTableDestOptions() = default;

// Replaces the structure with a new one, so everything set on the old one is lost. Writers receive
// the structure's bare address, so after a replacement InitDataWriter has to run again before a
// writer is used.
void TTableDestOptions::MakeTableStruct(TDestDBSide* Side) {
    // The matcher refers to the structure: drop it first.
    FDateFormatMatcher.reset();
    // Without a side the dictionary is null, which is the state BindTableStructToSide tests for.
    FTableStruct = std::make_unique<TDBTableStruct>(Side ? &Side->GetStructDictionary() : nullptr);
    if (Side)
        FTableStruct->SetDBType(Side->GetDBType());
    FDateFormatMatcher = std::make_unique<TTableDateFormatMatcher>(*FTableStruct);
}

// Does nothing once the structure has a dictionary, so a bound structure keeps its address and
// contents. Otherwise the side may have been registered since the constructor ran, and the
// structure is made anew on it.
void TTableDestOptions::BindTableStructToSide() {
    if (FTableStruct->GetDictionary())
        return;
    MakeTableStruct(&GetDestDBSide());
}

// ---- Option model ------------------------------------------------------------------------------

std::string TTableDestOptions::ComposeFieldsText() const {
    // The declared types keep the sizes the catalogue's types leave out; without the table (not
    // logged on, not made yet) the types the file gave stand.
    TTextList Declared;
    // Asking for the declared types needs both a catalogue and a table name; if either is missing,
    // Declared stays empty.
    if (FTableStruct->GetDictionary() && !FTableStruct->FTableName.empty()) {
        try {
            Declared = FTableStruct->GetDeclaredFieldTypes();
        } catch (const EKestrova& Error) {
            // A failed read does not stop the save: the fields then fall back on the structure's
            // types, or on the stored ones.
            TLog::GetLogger().Debug(std::string("TTableDestOptions: declared types not read, ") +
                                    Error.what());
        }
    }
    // Picks a type from three sources. If the structure has none for the field, the type from the
    // session file stands. If the declared type begins with the structure's type in any letter
    // case, the longer text wins: VARCHAR with a declared varchar(20) gives varchar(20). A
    // declared NUMBER(5) against VARCHAR does not match, and VARCHAR is kept.
    auto TypeOf = [&](const std::string& Name) {
        const std::string Type = FTableStruct->FFieldDBTypes.Value(Name);
        if (Type.empty())
            return FStoredFieldTypes.Value(Name);
        const std::string Full = Declared.Value(Name);
        // The same column as the structure read, else the structure's word.
        return !Full.empty() && AsciiUpper(Full).rfind(AsciiUpper(Type), 0) == 0 ? Full : Type;
    };
    std::string Text;
    for (size_t Index = 0; Index < FFieldNames.Count(); ++Index) {
        const std::string& Name = FFieldNames[static_cast<int64_t>(Index)];
        if (Index > 0)
            Text += "|";
        // Three "#" are written for each field even when its date format or null text is empty, so
        // the entry reads back as four parts. With only three, the last part would be taken as the
        // null text.
        Text += StoredPart(Name) + "#" + StoredPart(TypeOf(Name)) + "#" +
                StoredPart(FDateFormats.Value(Name)) + "#" + StoredPart(FNullTexts.Value(Name));
    }
    return Text;
}

void TTableDestOptions::SaveToFile(const std::string& FileName, const std::string& SectionName) {
    FDestSchemaOptions->SaveToFile(FileName, SectionName);
    FDestTableOptions->SaveToFile(FileName, SectionName);
    // Opened only after both option objects have saved to the same file under their own handling,
    // so that this key is added to what they wrote.
    IniFile Ini(FileName);
    Ini.WriteString(SectionName, "DestFields", ComposeFieldsText());
    Ini.UpdateFile();
}

void TTableDestOptions::LoadFromFile(const std::string& FileName, const std::string& SectionName) {
    FDestSchemaOptions->LoadFromFile(FileName, SectionName);
    FDestTableOptions->LoadFromFile(FileName, SectionName);
    FDestTableOptions->Schema = FDestSchemaOptions->DestSchema;
    IniFile Ini(FileName);
    // Key is a variable because the fallback below changes it to "Fields" within the call; a
    // parsing error then names the key the text really came from.
    std::string Key = "DestFields";
    std::string Text = Ini.ReadColumns(SectionName, Key);
    if (Text.empty())
        Text = Ini.ReadColumns(SectionName, Key = "Fields");
    // Cleared even when no field text follows, so that types from an earlier load are not saved
    // for this session's fields.
    FStoredFieldTypes.Clear();
    if (!Text.empty())
        ParseStoredFields(Text, /*MinParts=*/3, /*ThreePartForm=*/true,
                          "session file " + FileName + ", section [" + SectionName + "]: " + Key,
                          &FStoredFieldTypes);
}

bool TTableDestOptions::SameAs(const TDataConvertModel& Other) const {
    if (!IsSameClass(Other))
        return false;
    // The cast is valid only because IsSameClass has passed.
    const auto& O = static_cast<const TTableDestOptions&>(Other);
    return FDestSchemaOptions->SameAs(*O.FDestSchemaOptions) &&
           FDestTableOptions->SameAs(*O.FDestTableOptions) && TDestOptions::SameAs(Other);
}

void TTableDestOptions::AfterLoad() {
    // Clearing comes before the test of the name: a blank table name leaves an empty structure and
    // needs no database side.
    FTableStruct->Clear();
    const std::string TableName = TrimDestName(FDestTableOptions->DestTable);
    if (TableName.empty())
        return;
    // Has to precede the assignments below, since it may replace the structure and would discard
    // them.
    BindTableStructToSide();
    FTableStruct->FSchema = FDestSchemaOptions->DestSchema;
    FTableStruct->FTableName = TableName;
    FTableStruct->FWriteMode = FDestTableOptions->LoadType;
    FTableStruct->FKeyField = FDestTableOptions->UpdateKey;
    // A run from the command line follows its session's reading at once: the table read then
    // stands unless a statement was sent since. A window's user may have changed it meanwhile.
    FTableStruct->FillStruct(!IsWindowedRun());
    if (FFieldNames.Count() == 0)
        return;
    // Applied after FillStruct, once the table's columns are known. With an empty map the return
    // above leaves the structure without a selection from the session.
    FTableStruct->SetSelectedFieldNames(FFieldNames);
    FTableStruct->FDateFormats = FDateFormats;
    FTableStruct->FNullTexts = FNullTexts;
}

std::string TTableDestOptions::GetDescription() const {
    return TDestOptions::GetDescription() + "\r\n" + "Dest Selected Field Type:" + "\r\n" +
           FTableStruct->GetFieldTypeNames().Text() + "\r\n" + "Dest All Field DB Type:" + "\r\n" +
           FTableStruct->FFieldDBTypes.Text();
}

// ---- Kind operations ---------------------------------------------------------------------------

const TTextList& TTableDestOptions::GetColumnNames() const {
    // A reference into the structure, not a copy: its contents change with AfterLoad, and it ends
    // when MakeTableStruct replaces the structure.
    return FTableStruct->FFieldNames;
}

// InitDataWriter and AdjustForNTo1 both decide by this test, so they agree on the writer as long
// as the settings stay unchanged between the two calls.
bool TTableDestOptions::WritesSqlScript() const {
    return IsSaveToSqlFile() && !FDestTableOptions->SaveToSqlFile.empty();
}

void TTableDestOptions::InitDataWriter() {
    if (WritesSqlScript()) {
        // The writer is made once and kept, while the settings below are passed at each call,
        // since the script name, encoding or structure may have changed.
        if (!FSqlWriter) {
            auto Made = NewSqlFileWriter();
            FSqlWriter = std::move(Made.Writer);
            FSqlWriterSettings = Made.Settings;
        }
        FSqlWriterSettings->SetFileName(FDestTableOptions->SaveToSqlFile);
        FSqlWriterSettings->SetEncoding(FDestTableOptions->SqlToSqlEncoding);
        FSqlWriterSettings->SetTableInfo(FTableStruct.get());
        FSqlWriterSettings->SetLoadsDateFormats(true);
        FDataWriter = FSqlWriter.get();
        return;
    }
    if (!FDBWriter)
        FDBWriter = GetDestDBSide().NewDBWriter();
    // The writer gets the address only; the structure stays owned by these options.
    FDBWriter->SetTableStruct(FTableStruct.get());
    FDataWriter = FDBWriter.get();
}

void TTableDestOptions::AdjustForNTo1(const std::vector<std::string>& SourceColumnNames) {
    // Without fields named in the session, every column of the table is written.
    if (FIsFirstItem)
        FColumnsAdapter->Init(FFieldNames.Count() > 0 ? FFieldNames.Strings()
                                                      : GetColumnNames().Strings(),
                              SourceColumnNames);
    // The adapter keeps only a pointer to the caller's list, so it is set anew for each item and
    // dropped at the end.
    FColumnsAdapter->NewColumnNames = &SourceColumnNames;
    if (WritesSqlScript()) {
        // The settings are still null when InitDataWriter has not yet run for a script.
        if (!FSqlWriterSettings)
            throw EKestrova("TTableDestOptions.AdjustForNTo1: the destination is not prepared.");
        // The script's indexes are collected in a member list and then handed over, whereas the
        // database writer's own FColumnMap is filled directly.
        FColumnsAdapter->ColumnIndexes = &FSqlColumnIndexes;
        FColumnsAdapter->Map();
        FSqlWriterSettings->SetColumnIndexes(FSqlColumnIndexes);
    } else {
        if (!FDBWriter)
            throw EKestrova("TTableDestOptions.AdjustForNTo1: the destination is not prepared.");
        FColumnsAdapter->ColumnIndexes = &FDBWriter->FColumnMap;
        FColumnsAdapter->Map();
    }
    // The names belong to the caller: forget them.
    FColumnsAdapter->NewColumnNames = nullptr;
}

std::string TTableDestOptions::GetItemDesc() const {
    if (IsSaveToSqlFile())
        return FDestTableOptions->SaveToSqlFile;
    // FindDestDBSide is used so that a description can be given without a connection; the caption
    // is then empty.
    const TDestDBSide* Side = FindDestDBSide();
    const std::string Schema = TrimDestName(FDestSchemaOptions->DestSchema);
    return "DB: " + (Side ? Side->GetConnectionCaption() : std::string()) +
           ", Table: " + (Schema.empty() ? std::string() : Schema + ".") + GetItemName();
}

std::string TTableDestOptions::GetItemName() const {
    return TrimDestName(FDestTableOptions->DestTable);
}

// Works from the columns the structure holds, so the table must have been read by AfterLoad;
// before that there is nothing to add.
void TTableDestOptions::AddAllColumnFields() {
    // A copy: AddField may not run over the list it reads while the structure changes.
    const TTextList Columns = GetColumnNames();
    for (const auto& Name : Columns) {
        TDestItemInfo Info;
        Info.FieldName = Name;
        Info.DateFormat = "Auto Detect";
        AddField(Info);
    }
}

// ---- Accessors ---------------------------------------------------------------------------------

std::string TTableDestOptions::GetDestSchema() const {
    return FDestSchemaOptions->DestSchema;
}

std::string TTableDestOptions::GetDestTable() const {
    return FDestTableOptions->DestTable;
}

std::string TTableDestOptions::GetLoadType() const {
    return FDestTableOptions->LoadType;
}

std::string TTableDestOptions::GetUpdateKey() const {
    return FDestTableOptions->UpdateKey;
}

std::string TTableDestOptions::GetSaveTo() const {
    return FDestTableOptions->SaveTo;
}

std::string TTableDestOptions::GetSaveToSqlFile() const {
    return FDestTableOptions->SaveToSqlFile;
}

std::string TTableDestOptions::GetSqlToSqlEncoding() const {
    return FDestTableOptions->SqlToSqlEncoding;
}

const TTextList& TTableDestOptions::GetFieldDBTypes() const {
    return FTableStruct->FFieldDBTypes;
}

bool TTableDestOptions::IsSaveToSqlFile() const {
    return FDestTableOptions->SaveTo == "SQL File";
}

std::string TTableDestOptions::Validate() const {
    if (std::string Error = FDestTableOptions->Validate(); !Error.empty())
        return Error;
    // The table options' own problem is reported first. Only Update and Upsert go on to the key
    // check; other modes end here without one.
    const std::string& Mode = FDestTableOptions->LoadType;
    if (Mode != "Update" && Mode != "Upsert")
        return "";
    // The columns written: those the session names, else the table's own, once it is known.
    const std::string Schema = TrimDestName(FDestSchemaOptions->DestSchema);
    // The table is named with its schema when there is one: schema HR and table EMP give HR.EMP.
    return KeyColumnProblem("UpdateKey", FDestTableOptions->UpdateKey,
                            FFieldNames.Count() > 0 ? FFieldNames : FTableStruct->FFieldNames,
                            (Schema.empty() ? std::string() : Schema + ".") + GetItemName());
}
