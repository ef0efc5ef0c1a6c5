// Turns the description of a source table into the description of a new destination table.
#include "database/create/UTableInfoMapper.h"

#include "support/UConf.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "database/dialects/UDBDictionary.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/dialects/UDBTextInternal.h"
#include "platform/base/Error.h"
#include "tables/UDBFieldTypeMap.h"
#include "tables/UTableInfo.h"

#include <charconv>
#include <optional>

// Takes a source table's description from a dictionary and rewrites it in place, step by step,
// until it fits the destination kind. Map stores both kinds in the object and the private steps
// read them from there, so one mapper must not run two Map calls at once. The steps match a
// column's entries by name across the lists of TTableInfo. Defaults are cleaned twice, against the
// source types and then against the destination types, with the type conversion in between.
static std::optional<long long> WholeNumber(const std::string& Text) {
    const std::string Trimmed = TrimControls(Text);
    if (Trimmed.empty())
        return std::nullopt;
    const char* First = Trimmed.data();
    const char* Last = First + Trimmed.size();
    // from_chars accepts a minus sign but no plus, so a leading plus is stepped over.
    if (*First == '+')
        ++First;
    long long Number = 0;
    auto [End, Error] = std::from_chars(First, Last, Number);
    // The whole text must be the number: "12a" stops early and a value beyond long long reports a
    // range error; both give no value.
    if (Error != std::errc() || End != Last)
        return std::nullopt;
    return Number;
}

// No value means the text is no flag: "-1" gives true, "0" gives false, "yes" and an empty text
// give nothing, and the caller picks the fallback.
static std::optional<bool> FlagValue(const std::string& Text) {
    const std::string Lower = AsciiLower(TrimControls(Text));
    if (Lower == "true")
        return true;
    if (Lower == "false")
        return false;
    if (auto Number = WholeNumber(Lower))
        return *Number != 0;
    return std::nullopt;
}

/// The text between the first apostrophe and its closing one, doubled apostrophes made single
/// (the rest when none closes it); a text not starting with an apostrophe stays as it is.
static std::string DequoteApostrophes(const std::string& Text) {
    if (Text.empty() || Text.front() != '\'')
        return Text;
    std::string Inner;
    // In "'it''s' x" the pair adds one apostrophe and the next lone one ends the loop, which gives
    // "it's" without the tail.
    for (size_t At = 1; At < Text.size(); ++At) {
        if (Text[At] != '\'') {
            Inner += Text[At];
        } else if (At + 1 < Text.size() && Text[At + 1] == '\'') {
            Inner += '\'';
            ++At;
        } else {
            break;
        }
    }
    return Inner;
}

static bool Contains(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

bool StrToBoolLenient(const std::string& Text) {
    return FlagValue(Text).value_or(false);
}

TTableInfoMapper::TTableInfoMapper(TDBDictionary* SourceDictionary)
    : FTypeMap(std::make_unique<TDBFieldTypeMap>()), FSourceDictionary(SourceDictionary) {}

TTableInfoMapper::~TTableInfoMapper() = default;

// Each step works on what the one before left, so the order matters. "nextval('s_seq'::regclass)"
// is first cut to "'s_seq'::regclass", where the cast together with "seq" empties it. "N'abc'"
// must lose its N before the last step, which acts only on a leading apostrophe.
std::string TTableInfoMapper::SimplifyDefaultValue(const std::string& Value) {
    std::string Result = Value;
    if (!Contains(Result, "()") && Contains(Result, "(") && Contains(Result, ")"))
        Result = GetStrBetween(Result, "(", ")");
    if (Contains(Result, "("))
        Result = GetStrAfter(Result, "(");
    if (Contains(Result, "::"))
        Result = Contains(Result, "seq") ? std::string() : GetStrBefore(Result, "::");
    if (Contains(Result, "N'"))
        Result = GetStrAfter(Result, "N");
    Result = DequoteApostrophes(Result);
    TLog::GetLogger().Debug("TTableInfoMapper.SimplifyDefaultValue: " + Value + " => " + Result);
    return Result;
}

std::unique_ptr<TTableInfo>
TTableInfoMapper::Map(const std::string& SourceDBType, const std::string& SourceSchema,
                      const std::string& SourceTable, const std::string& DestDBType,
                      const std::string& DestSchema, const std::string& DestTable) {
    TLog::GetLogger().Debug("TTableInfoMapper.Map: " + SourceDBType + " " + SourceSchema + "." +
                            SourceTable + " to " + DestDBType + " " + DestSchema + "." + DestTable);
    FSourceDBType = SourceDBType;
    FDestDBType = DestDBType;
    // A dictionary given to the constructor wins; otherwise the registered source side is looked
    // up on each call, so a change of that side is followed.
    TDBDictionary* Dictionary = FSourceDictionary;
    if (!Dictionary && TDBGlobalStore::GetSourceFactory())
        Dictionary = TDBGlobalStore::GetSourceFactory()->GetDictionary();
    if (!Dictionary)
        throw EKestrova("No source database dictionary is available.");

    std::unique_ptr<TTableInfo> Info = Dictionary->GetTableInfo(SourceSchema, SourceTable);
    Info->Schema = DestSchema;
    Info->TableName = DestTable;
    // Within one kind the defaults, keys and indexes stay as the dictionary gave them.
    if (DestDBType == SourceDBType) {
        ConvertFieldTypes(*Info);
        return Info;
    }
    // This must run before the types are converted, because it tests source type names such as
    // MySQL's "bit"; the steps after the conversion test destination type names.
    ConvertDefaultValuesBySourceDBType(*Info);
    ConvertFieldTypes(*Info);
    AdjustFieldTypesForDest(*Info);
    ConvertDefaultValuesByDestDBType(*Info);
    RemoveUnsupportedKeys(*Info);
    return Info;
}

void TTableInfoMapper::ConvertDefaultValuesBySourceDBType(TTableInfo& Info) const {
    // The signed index lets an empty list start at -1 and skip the loop.
    for (int64_t Index = static_cast<int64_t>(Info.DefaultValues.Count()) - 1; Index >= 0;
         --Index) {
        const std::string Name = Info.DefaultValues.Name(Index);
        const std::string Value = Info.DefaultValues.ValueFromIndex(Index);
        std::string Default = SimplifyDefaultValue(Value);
        const std::string Type = Info.FieldTypes.Value(Name);
        if (FSourceDBType == "MySQL") {
            // The raw value is searched here because a bit default such as "b'1'" does not start
            // with an apostrophe and comes through the simplification unchanged; it becomes "1".
            if (Type == "bit")
                Default = Contains(Value, "1") ? "1" : "0";
            else if (Contains(Type, "int"))
                Default = DequoteStr(Default, '"');
        } else if (FSourceDBType == "PostgreSQL") {
            // Without a cast, "nextval('s_seq')" is simplified to "s_seq", which is no default for
            // a number, so it is emptied here.
            if (Contains(Type, "int") && Contains(Value, "seq"))
                Default.clear();
        } else if (FSourceDBType == "SQLite") {
            if (Type == "boolean")
                Default = Contains(AsciiLower(Value), "t") ? "1" : "0";
        }
        if (Default != Value) {
            TLog::GetLogger().Debug(
                "TTableInfoMapper.ConvertDefaultValuesBySourceDBType: " + Value + " => " + Default);
            // Writing by position keeps the entry in the list even when its value is empty, so the
            // indexes still to come stay right.
            Info.DefaultValues[Index] = Name + "=" + Default;
        }
    }
}

void TTableInfoMapper::ConvertFieldTypes(TTableInfo& Info) const {
    // The type map outlives a call, so both kinds are set again each time.
    FTypeMap->SetSourceDBType(FSourceDBType);
    FTypeMap->SetDestDBType(FDestDBType);
    TTextList Converted = FTypeMap->ConvertFieldTypes(Info.FieldTypes);
    Info.FieldTypes = std::move(Converted);
}

void TTableInfoMapper::AdjustFieldTypesForDest(TTableInfo& Info) const {
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.FieldTypes.Count()); ++Index) {
        const std::string Name = Info.FieldTypes.Name(Index);
        std::string Type = Info.FieldTypes.ValueFromIndex(Index);
        if (FDestDBType == "DB2" && Contains(Type, "decimal(")) {
            // DB2 decimals hold at most 31 digits.
            const std::string Precision = GetStrBetween(Type, "(", ",");
            // "decimal(38,10)" gives 38 and becomes "double", while "decimal(31,2)" stays; a
            // precision that is no number counts as 0 and leaves the type alone.
            if (WholeNumber(Precision).value_or(0) > 31)
                Type = "double";
        }
        // An 18-digit whole number fits a 64-bit "bigint". The type text must match exactly, so
        // other precisions stay as they are.
        if (StrToBoolLenient(Info.AutoIncrements.Value(Name)) && Type == "numeric(18,0)")
            Type = "bigint";
        if (Type != Info.FieldTypes.ValueFromIndex(Index))
            Info.FieldTypes[Index] = Name + "=" + Type;
    }
}

void TTableInfoMapper::ConvertDefaultValuesByDestDBType(TTableInfo& Info) const {
    for (int64_t Index = static_cast<int64_t>(Info.DefaultValues.Count()) - 1; Index >= 0;
         --Index) {
        const std::string Name = Info.DefaultValues.Name(Index);
        const std::string Value = Info.DefaultValues.ValueFromIndex(Index);
        const std::string Type = Info.FieldTypes.Value(Name);
        std::string Default = Value;
        if (FDestDBType == "MySQL") {
            // The partial match also takes in "tinytext", "mediumtext" and "longtext".
            if (Contains(Type, "text") || Type == "datetime")
                Default.clear();
        } else if (FDestDBType == "SQL Server") {
            if (AsciiLower(Info.PrimaryKeys.Value(Name)) == "true")
                Default.clear();
        }
        // This tests the value as it came in, so it overrides what the cases above chose: "NULL"
        // becomes "0" on a "bigint" column and empty on a "varchar(20)" one.
        if (AsciiLower(Value) == "null")
            Default = Contains(Type, "int") ? "0" : "";
        if (Default != Value) {
            TLog::GetLogger().Debug("TTableInfoMapper.ConvertDefaultValuesByDestDBType: " + Value +
                                    " => " + Default);
            Info.DefaultValues[Index] = Name + "=" + Default;
        }
    }
    if (FDestDBType != "MySQL")
        return;
    // MySQL takes one defaulted timestamp column at most.
    int Timestamps = 0;
    // Timestamp columns are counted with or without a default. One alone keeps its default; from
    // two on, each of them loses it, and the name check below leaves columns without an entry
    // untouched.
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.FieldTypes.Count()); ++Index)
        Timestamps += Info.FieldTypes.ValueFromIndex(Index) == "timestamp" ? 1 : 0;
    if (Timestamps <= 1)
        return;
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.FieldTypes.Count()); ++Index)
        if (Info.FieldTypes.ValueFromIndex(Index) == "timestamp" &&
            Info.DefaultValues.IndexOfName(Info.FieldTypes.Name(Index)) >= 0)
            Info.DefaultValues.SetValue(Info.FieldTypes.Name(Index), "");
}

void TTableInfoMapper::RemoveUnsupportedKeys(TTableInfo& Info) const {
    for (int64_t Index = static_cast<int64_t>(Info.IndexTypes.Count()) - 1; Index >= 0; --Index) {
        const std::string IndexName = Info.IndexTypes.Name(Index);
        const std::string Column = Info.Indexes.Value(IndexName);
        const std::string Type = Info.FieldTypes.Value(Column);
        const std::string Lower = AsciiLower(Type);
        bool Drop = false;
        if (FDestDBType == "DB2") {
            if (IsVarcharWithLength(Type)) {
                // An index on "varchar(2000)" is dropped and one on "varchar(1022)" stays; a
                // length that is not a whole number ends the whole mapping with an error.
                const std::string Length = GetStrBetween(Type, "(", ")");
                const auto Number = WholeNumber(Length);
                if (!Number)
                    throw EKestrova("'" + Length + "' is not a valid integer value");
                Drop = *Number > 1022;
            }
            Drop = Drop || Type == "blob" || Type == "clob" || Type == "dbclob" ||
                   Type == "long varchar" || Type == "long vargraphic";
        } else if (FDestDBType == "Oracle") {
            Drop = Type == "blob" || Type == "clob" || Type == "nclob";
        } else if (FDestDBType == "MySQL") {
            Drop = Contains(Lower, "blob") || Contains(Lower, "text");
        } else if (FDestDBType == "SQL Server") {
            // The lower-case copy is needed because GetColumns of the dictionary writes the
            // unlimited length as "(MAX)".
            Drop = Contains(Lower, "(max)");
        }
        if (!Drop)
            continue;
        // The index entry keeps its name but loses its type, and its column loses the key flag
        // with it.
        Info.IndexTypes[Index] = IndexName + "=";
        Info.Indexes.SetValue(IndexName, "");
        Info.PrimaryKeys.SetValue(Column, "false");
    }
    // This runs after the loop above so that an auto-increment column ends up as a key even if its
    // flag was just set to "false".
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.AutoIncrements.Count()); ++Index)
        if (StrToBoolStrict(Info.AutoIncrements.ValueFromIndex(Index)))
            Info.PrimaryKeys.SetValue(Info.AutoIncrements.Name(Index), "-1");
}
