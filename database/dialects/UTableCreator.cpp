// CREATE TABLE and CREATE INDEX texts from a table description, and the name rules of created
// tables.
#include "database/dialects/UTableCreator.h"

#include "database/dialects/UDBTextInternal.h"
#include "platform/text/TextBasics.h"
#include "database/dialects/USqlExecutor.h"

#include "support/UConf.h"
#include "platform/base/Error.h"
#include "tables/UDBImportSettings.h"
#include "tables/UFieldInfo.h"
#include "tables/UTableInfo.h"
#include "platform/base/ProgramFault.h"

// Turns a table description into CREATE TABLE and CREATE INDEX texts and hands finished SQL to an
// executor. A concrete creator runs Initialize from its constructor; after that the order is
// SetTableInfo, BuildSql, GetSql and, with an executor set, Execute. BuildSql works in steps that
// share FUniqueNames, whose positions match the description's FieldNames, so that the table and
// its indexes agree on column names. Cleaning and checking names is a separate path driven by the
// character lists filled here; BuildSql does not call it, so a caller that wants cleaned names
// must do that beforehand.
TTableCreator::TTableCreator()
    : FRemovedCharsA{"\"", "[", "]"}, FRemovedCharsB{"(", ")", "'", "#", "$"},
      FUnderscoreCharsC{" ", "\t", "|", "/", ".", ",", ";", ":", "-", "+", "<br/>", "<br>"},
      FUnderscoreCharsD{"\xEF\xBC\x88", "\xEF\xBC\x89"} {}

TTableCreator::~TTableCreator() = default;

// Calls pure virtual methods, so it must run from the concrete class's constructor, not from this
// base's. The dialect has to exist before its long-text type is asked for below.
void TTableCreator::Initialize() {
    GetFieldTypes();
    GetLobTypes();
    CreateDBHelper();
    FFieldTypeModes.Clear();
    FFieldTypeModes.Add(AsciiLower(FDefaultFieldType));
    FFieldTypeModes.Add(AsciiLower(FDBHelper->GetTextLobTypeName()));
    // Replaced only after the modes are filled, so FieldTypeModes still offers the kind's own
    // default while columns without a type get the configured one.
    if (!TDBImportSettings::DefaultFieldType.empty())
        FDefaultFieldType = TDBImportSettings::DefaultFieldType;
}

// --- Kind facts ---

void TTableCreator::BeforeExecute() {}

void TTableCreator::AfterExecute() {}

std::string TTableCreator::GetQualifiedTableName() const {
    // Lets the method be called before a description is set; the dialect then gets two empty
    // names.
    if (!FTableInfo)
        return FDBHelper->QualifyName("", "");
    return FDBHelper->QualifyName(FTableInfo->Schema, FTableInfo->TableName);
}

std::string TTableCreator::MapColumnType(const std::string& Type) const {
    return Type;
}

std::string TTableCreator::AddIdentityClause(const std::string& ColumnLine) const {
    const std::string Identity = FDBHelper->GetIdentityClause();
    if (Identity.empty())
        return ColumnLine;
    return ColumnLine + " " + Identity;
}

std::string TTableCreator::GetTableOptions() const {
    return {};
}

bool TTableCreator::IndexNamesPerTable() const {
    return true;
}

void TTableCreator::SetSqlExecutor(TSqlExecutor* Executor) {
    FSqlExecutor = Executor;
}

int TTableCreator::GetMaxTableNameLength() const {
    return 255;
}

int TTableCreator::GetMaxFieldNameLength() const {
    return 255;
}

int TTableCreator::GetMaxColumnCount() const {
    return 0;
}

std::string TTableCreator::NormalizeName(const std::string& Name) const {
    return Name;
}

bool TTableCreator::SupportsAutoIncrement() const {
    return false;
}

bool TTableCreator::SupportsDefault() const {
    return true;
}

bool TTableCreator::SupportsNotNull() const {
    return true;
}

bool TTableCreator::SupportsIndexes() const {
    return true;
}

// --- Names ---

static std::string RemoveAll(std::string Text, const std::vector<std::string>& Entries) {
    for (const std::string& Entry : Entries)
        Text = dbtext::ReplaceAll(Text, Entry, "");
    return Text;
}

static std::string UnderscoreAll(std::string Text, const std::vector<std::string>& Entries) {
    for (const std::string& Entry : Entries)
        Text = dbtext::ReplaceAll(Text, Entry, "_");
    return Text;
}

static std::vector<std::string> SplitAt(const std::string& Text, char Separator) {
    std::vector<std::string> Parts;
    // Empty parts are kept: "a,,b" gives three parts and an empty text gives one empty part, so
    // the result is never an empty list.
    size_t Start = 0;
    while (true) {
        size_t End = Text.find(Separator, Start);
        if (End == std::string::npos) {
            Parts.push_back(Text.substr(Start));
            return Parts;
        }
        Parts.push_back(Text.substr(Start, End - Start));
        Start = End + 1;
    }
}

// Shortens the paths of nested sources: a plural step followed by its singular ("orders.order")
// keeps the singular, and "user-info.information" keeps "user" for the first step.
static std::string SimplifyPath(const std::string& Name) {
    // The steps come from the original name while the edits go to Current, so each edit searches
    // Current again and is skipped when the step is no longer there.
    const std::vector<std::string> Parts = SplitAt(Name, '.');
    std::string Current = Name;
    for (size_t Index = 0; Index + 1 < Parts.size(); ++Index) {
        const std::string& Part = Parts[Index];
        const std::string& Next = Parts[Index + 1];
        if (Part == Next + "s") {
            const size_t Found = Current.find(Part + ".");
            // Everything before the singular goes, earlier steps included: "shop.orders.order.id"
            // becomes "order.id".
            if (Found != std::string::npos)
                Current = Current.substr(Found + Part.size() + 1);
            continue;
        }
        // In "user-info.information.x" the text after the first dash, "info", starts the next
        // step, so "user-info" shrinks to "user". A step ending in its only dash always matches,
        // because an empty text starts any step.
        const size_t Dash = Part.find('-');
        if (Dash == std::string::npos || Next.rfind(Part.substr(Dash + 1), 0) != 0)
            continue;
        const size_t Found = Current.find(Part);
        if (Found != std::string::npos)
            Current.replace(Found, Part.size(), Part.substr(0, Dash));
    }
    return Current;
}

std::string TTableCreator::CleanName(const std::string& Name, bool IsFieldName) const {
    std::string Result = TrimControls(Name);
    Result = RemoveAll(Result, FRemovedCharsA);
    Result = RemoveAll(Result, FRemovedCharsB);
    // Must come before the underscore replacements, which turn the dots and dashes it looks for
    // into "_".
    if (IsFieldName)
        Result = SimplifyPath(Result);
    Result = UnderscoreAll(Result, FUnderscoreCharsC);
    Result = UnderscoreAll(Result, FUnderscoreCharsD);
    // Names travel in "name=value" lists (types, defaults, flags): "=" cannot stay in one.
    Result = UnderscoreAll(Result, {"="});
    // The cut comes after the replacements, so the limit applies to the cleaned text; an override
    // of NormalizeName must not lengthen it. Different names can end up equal ("a b" and "a-b"
    // both give "a_b"), and a name such as "()" ends up empty.
    const int Limit = IsFieldName ? GetMaxFieldNameLength() : GetMaxTableNameLength();
    Result = dbtext::Utf8Left(Result, static_cast<size_t>(Limit));
    return NormalizeName(Result);
}

std::string TTableCreator::GetValidTableName(const std::string& Name) const {
    return CleanName(Name, /*IsFieldName=*/false);
}

std::string TTableCreator::GetValidFieldName(const std::string& Name) const {
    return CleanName(Name, /*IsFieldName=*/true);
}

std::string TTableCreator::CheckName(const std::string& Name, const std::string& Subject,
                                     int Limit) const {
    // A name that is too long gets this message alone; its characters are not looked at.
    if (Utf8CharCount(Name) > static_cast<size_t>(Limit))
        return Subject + " length can not > " + std::to_string(Limit) + ".";
    std::string Found;
    // Entries are reported in list order, not in the order they occur in the name: "a b#" lists
    // "#" before the blank.
    for (const auto* Entries : {&FRemovedCharsB, &FUnderscoreCharsC})
        for (const std::string& Entry : *Entries)
            if (Name.find(Entry) != std::string::npos)
                Found += Entry + " ";
    if (Found.empty())
        return {};
    return Subject + " can not contain char \" " + Found + " \".";
}

std::string TTableCreator::CheckTableName(const std::string& Name) const {
    return CheckName(Name, "Table Name", GetMaxTableNameLength());
}

std::string TTableCreator::CheckFieldName(const std::string& Name) const {
    return CheckName(Name, "Field Name", GetMaxFieldNameLength());
}

std::string TTableCreator::CheckIndexName(const std::string& Name) const {
    return CheckName(Name, "Index Name", GetMaxFieldNameLength());
}

// --- Building ---

static bool FlagIsSet(const TTextList& Flags, const std::string& Name) {
    // A text that cannot be read as a boolean counts as not set instead of raising an error.
    return StrToBoolDef(TrimControls(Flags.Value(Name)), /*Default=*/false);
}

static std::string WithSemicolon(const std::string& Statement) {
    if (!Statement.empty() && Statement.back() == ';')
        return Statement;
    return Statement + ";";
}

// Names made here from user texts (constraint and index names) go in bare when the server takes
// them so, and quoted otherwise, so that no text can leave the name position.
std::string TTableCreator::SafeName(const std::string& Name) const {
    return dbtext::IsPlainIdentifier(Name) ? Name : FDBHelper->QuoteName(Name);
}

void TTableCreator::BuildSql() {
    if (!FTableInfo)
        throw EProgramFault("TTableCreator.BuildSql: no table description is set");
    // The order matters: the create text reads the not-null flags set here, and both builders read
    // the unique names.
    MarkKeyColumnsNotNull();
    BuildUniqueNames();
    BuildCreateSql();
    BuildIndexSqls();
}

void TTableCreator::MarkKeyColumnsNotNull() {
    // Only the key needs its columns filled; a unique index takes any number of nulls.
    TTableInfo& Info = *FTableInfo;
    for (const std::string& Column : Info.FieldNames)
        if (FlagIsSet(Info.PrimaryKeys, Column))
            Info.NotNulls.SetValue(Column, "-1");
}

std::string TTableCreator::UniqueColumnName(const std::string& Name) const {
    // Three columns named "id" become "id", "id_2" and "id_3". With a limit of 30, a clashing
    // 30-character name keeps its first 28 characters before "_2".
    const size_t Limit = static_cast<size_t>(GetMaxFieldNameLength());
    std::string Candidate = dbtext::Utf8Left(Name, Limit);
    // The numbered form stays within the limit however long its number gets.
    for (int Number = 2; FUniqueNames.Contains(Candidate); ++Number) {
        const std::string Suffix = "_" + std::to_string(Number);
        // The sizes are unsigned, so a suffix longer than the limit must give 0 and not wrap round
        // to a huge number.
        const size_t Room = Limit > Suffix.size() ? Limit - Suffix.size() : 0;
        Candidate = dbtext::Utf8Left(Name, Room) + Suffix;
    }
    return Candidate;
}

void TTableCreator::BuildUniqueNames() {
    FUniqueNames.Clear();
    // Each name is added before the next is worked out, so later columns see the earlier choices.
    // Exactly one entry per column keeps the positions aligned with FieldNames.
    for (const std::string& Column : FTableInfo->FieldNames)
        FUniqueNames.Add(UniqueColumnName(Column));
}

void TTableCreator::BuildCreateSql() {
    const TTableInfo& Info = *FTableInfo;
    std::string Sql = "create table " + GetQualifiedTableName() + " (\r\n";
    std::string KeyList;
    bool HasKeyClause = false;
    for (size_t Index = 0; Index < Info.FieldNames.Count(); ++Index) {
        // Facts are looked up by the column's own name; the unique name is what the table gets.
        const std::string& Column = Info.FieldNames[static_cast<int64_t>(Index)];
        TFieldInfo Field;
        Field.Name = FUniqueNames[static_cast<int64_t>(Index)];
        Field.DataType = TrimControls(Info.FieldTypes.Value(Column));
        if (Field.DataType.empty())
            Field.DataType = FDefaultFieldType;
        Field.NotNull = FlagIsSet(Info.NotNulls, Column);
        Field.PrimaryKey = FlagIsSet(Info.PrimaryKeys, Column);
        Field.AutoIncrement = FlagIsSet(Info.AutoIncrements, Column);
        Field.DefaultValue = TrimControls(Info.DefaultValues.Value(Column));

        std::string Line = FDBHelper->QuoteName(Field.Name) + " " + MapColumnType(Field.DataType);
        if (!Field.DefaultValue.empty())
            Line += FDBHelper->GetDefaultClause(Field);
        if (Field.NotNull)
            Line += " not null ";
        if (Field.AutoIncrement) {
            // Only the text added after Line is searched, so a default value containing "primary
            // key" is not taken for a key clause. An override of AddIdentityClause must therefore
            // append to the line and leave its start alone.
            const std::string WithIdentity = AddIdentityClause(Line);
            // A kind whose identity clause declares the key itself needs no constraint.
            if (AsciiUpper(WithIdentity.substr(Line.size())).find("PRIMARY KEY") !=
                std::string::npos)
                HasKeyClause = true;
            Line = WithIdentity;
        }
        Sql += Line + ",\r\n";
        if (Field.PrimaryKey)
            KeyList += FDBHelper->QuoteName(Field.Name) + ",";
    }
    // Every column line ends with a comma and CR LF. When no constraint follows, the last comma
    // must go; with no columns the text ends in "(" and nothing is removed.
    if (KeyList.empty() || HasKeyClause) {
        Sql = TrimRightControls(Sql);
        if (!Sql.empty() && Sql.back() == ',')
            Sql.pop_back();
    } else {
        KeyList.pop_back();
        // A table "Order-Items 1" gives "pk_Order_Items1", which is then cut to the column-name
        // limit.
        std::string ConstraintName =
            "pk_" + dbtext::ReplaceAll(dbtext::ReplaceAll(Info.TableName, " ", ""), "-", "_");
        ConstraintName =
            dbtext::Utf8Left(ConstraintName, static_cast<size_t>(GetMaxFieldNameLength()));
        Sql += "CONSTRAINT " + SafeName(ConstraintName) + " PRIMARY KEY(" + KeyList + ")";
    }
    Sql += "\r\n)" + GetTableOptions();
    FCreateSql = Sql;
}

void TTableCreator::BuildIndexSqls() {
    const TTableInfo& Info = *FTableInfo;
    FIndexSqls.Clear();
    TTextList UsedNames;
    for (size_t Index = 0; Index < Info.Indexes.Count(); ++Index) {
        const auto Position = static_cast<int64_t>(Index);
        const std::string GivenName = Info.Indexes.Name(Position);
        std::vector<std::string> Columns = SplitAt(Info.Indexes.ValueFromIndex(Position), ',');
        for (std::string& Column : Columns)
            Column = TrimControls(Column);
        // The key's own index already covers exactly its columns (the server refuses a second
        // one); an index over other columns as well is built like any other.
        std::vector<std::string> KeyColumns;
        for (const std::string& Column : Info.FieldNames)
            if (FlagIsSet(Info.PrimaryKeys, Column))
                KeyColumns.push_back(Column);
        // Columns are compared by position, ignoring case, with the key in FieldNames order: for a
        // key on a and b, an index on "A,B" is skipped but one on "b,a" is built. A skipped index
        // does not use up a name.
        bool SameAsKey = KeyColumns.size() == Columns.size();
        for (size_t Column = 0; SameAsKey && Column < Columns.size(); ++Column)
            SameAsKey = SameTextIgnoringCase(KeyColumns[Column], Columns[Column]);
        if (SameAsKey)
            continue;

        std::string Name = GivenName;
        // For table "Orders", "ix_date" becomes "ix_date_Orders", while "orders_ix" stays because
        // the comparison ignores case.
        if (!FIndexNamesAsGiven && !IndexNamesPerTable() &&
            !dbtext::StartsWithIgnoringCase(Name, Info.TableName))
            Name += "_" + Info.TableName;
        Name = dbtext::ReplaceAll(Name, " ", "");
        Name = dbtext::Utf8Left(Name, static_cast<size_t>(GetMaxFieldNameLength()));
        Name = dbtext::ReplaceAll(Name, ".", "_");
        // Checked after the cut, since shortening can make two names equal. A second "ix_orders"
        // drops three characters and becomes "ix_ord_0", then "ix_ord_1"; up to "_99" the result
        // is no longer than the name it replaces. Names of three characters or fewer are kept
        // whole, so "ix" gives "ix_0".
        if (UsedNames.Contains(Name)) {
            const size_t Length = Utf8CharCount(Name);
            const std::string Stem = Length > 3 ? dbtext::Utf8Left(Name, Length - 3) : Name;
            for (int Number = 0; UsedNames.Contains(Name); ++Number)
                Name = Stem + "_" + std::to_string(Number);
        }
        UsedNames.Add(Name);

        std::string ColumnList;
        for (const std::string& Column : Columns) {
            // The index names its columns as the table got them.
            const int64_t FieldIndex = Info.FieldNames.IndexOf(Column);
            // A column that is not in the description goes in under the name the index gave.
            const std::string TableColumn = FieldIndex >= 0 ? FUniqueNames[FieldIndex] : Column;
            if (!ColumnList.empty())
                ColumnList += ",";
            ColumnList += FDBHelper->QuoteName(TableColumn);
        }
        // Looked up by the given name, since Name may have changed above. Only the exact
        // upper-case text makes the index unique.
        const bool IsUnique = Info.IndexTypes.Value(GivenName) == "UNIQUE";
        FIndexSqls.Add("create " + std::string(IsUnique ? "unique " : "") + "index " +
                       SafeName(Name) + " on " + GetQualifiedTableName() + " (" + ColumnList + ")");
    }
}

std::string TTableCreator::GetSql() const {
    // Before the first BuildSql the create text is empty and the result is just ";".
    std::string Sql = WithSemicolon(FCreateSql);
    for (const std::string& Statement : FIndexSqls)
        Sql += "\r\n" + WithSemicolon(Statement);
    return Sql;
}

bool TTableCreator::Execute(const std::string& Sql) {
    if (!FSqlExecutor)
        throw EProgramFault("TTableCreator.Execute: no SQL executor is set");
    // Runs the text it is given and builds nothing itself. AfterExecute also follows a false
    // result, but is not reached when the executor raises an error, so an override cannot count on
    // it for cleanup.
    BeforeExecute();
    const bool Result = FSqlExecutor->Execute(Sql);
    AfterExecute();
    return Result;
}
