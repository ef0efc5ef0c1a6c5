// The catalogue of the database behind one connection: schemas, tables, views, columns, keys and
// indexes, and the texts of the drop-table and select-all statements.
#include "database/dialects/UDBDictionary.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/UStrUtils.h"
#include "database/dialects/UDBHelper.h"
#include "database/dialects/UDBHelperFactory.h"
#include "database/dialects/UDBTextInternal.h"
#include "platform/base/Error.h"
#include "platform/db/Connection.h"
#include "platform/db/MetaData.h"
#include "platform/text/TextBasics.h"
#include "platform/db/Query.h"
#include "platform/db/StatementsSent.h"
#include "tables/UTableInfo.h"

// Reads a database's catalogue through metadata queries on one connection and gathers it in lists
// keyed by column or index name. SetConnection has to come first: it stores the connection and
// picks the dialect for its provider, and the later calls raise an error when the one they need is
// not there. GetTableInfo passes a single TTableInfo through the column, index and key readers,
// each adding its own lists. Statement texts are built by the dialect from the names as given, and
// defaults are stripped of their catalogue wrapping on the way in.
std::string CleanCatalogueDefault(const std::string& Default) {
    // Catalogues keep the default as written, trailing blanks and line breaks included.
    std::string Text = TrimRightControls(Default);
    // A default set to NULL is no default.
    if (AsciiUpper(TrimControls(Text)) == "NULL")
        return {};
    // The parentheses go first because they may enclose the quoted text: "('abc')" becomes "'abc'"
    // and then "abc". A default such as "now()" starts with neither sign and stays whole.
    if (!Text.empty() && Text.front() == '(')
        Text = GetStrBetween(Text, "(", ")");
    if (!Text.empty() && Text.front() == '\'')
        Text = DequoteStr(Text, '\'');
    return Text;
}

// Flags are kept as text, and TTableInfoMapper's StrToBoolLenient reads "-1" as true because it is
// a non-zero number.
static const char* DictionaryFlagText(bool Flag) {
    return Flag ? "-1" : "0";
}

TDBDictionary::TDBDictionary() = default;
TDBDictionary::~TDBDictionary() = default;

// A provider without a dialect raises nothing here; the error comes from DBHelper() once a
// statement text is needed, so the catalogue can still be read. A null connection clears the
// dialect too.
void TDBDictionary::SetConnection(db::Connection* Connection) {
    FConnection = Connection;
    FDBHelper = Connection ? TDBHelperFactory::CreateDBHelper(Connection->ProviderName()) : nullptr;
}

db::Connection& TDBDictionary::Connection() const {
    if (!FConnection)
        throw EKestrova("The dictionary has no connection.");
    return *FConnection;
}

const TDBHelper& TDBDictionary::DBHelper() const {
    // The message may be built without a connection, hence the check before the provider name is
    // read.
    if (!FDBHelper)
        throw EKestrova("The dictionary has no SQL dialect for provider \"" +
                        (FConnection ? FConnection->ProviderName() : std::string()) + "\".");
    return *FDBHelper;
}

// The schema and table restrictions of the metadata queries below pass through here, so a change
// in this rule affects which tables they find but not the names used in statement texts.
std::string TDBDictionary::NormalizeObjectName(const std::string& Name) const {
    return Name;
}

void TDBDictionary::GetColumns(const std::string& Schema, const std::string& Table,
                               TTableInfo& Info) {
    db::MetaData Meta(&Connection());
    Meta.SetMetaDataKind("Columns");
    Meta.SetRestriction("TABLE_SCHEMA", NormalizeObjectName(Schema));
    Meta.SetRestriction("TABLE_NAME", NormalizeObjectName(Table));
    Meta.Open();
    for (; !Meta.Eof(); Meta.Next()) {
        const std::string Name = Meta.FieldByName("COLUMN_NAME").AsString();
        const std::string Type = AsciiLower(Meta.FieldByName("DATA_TYPE").AsString());
        const std::string Length = Meta.FieldByName("DATA_LENGTH").AsString();
        // A type without a case below keeps its bare name, such as "int"; precision 10 and scale 2
        // turn "numeric" into "numeric(10,2)".
        std::string TypeText = Type;
        if (Type == "decimal" || Type == "numeric") {
            TypeText = Type + "(" + Meta.FieldByName("DATA_PRECISION").AsString() + "," +
                       Meta.FieldByName("DATA_SCALE").AsString() + ")";
        } else if (Type == "varchar" || Type == "nvarchar" || Type == "varchar2" ||
                   Type == "nvarchar2" || Type == "vargraphic" || Type == "varbinary") {
            // A length of -1 means unlimited, so "varchar" becomes "varchar(MAX)", the form that
            // the mapper's index check for SQL Server looks for.
            TypeText = Type + "(" + (Length == "-1" ? std::string("MAX") : Length) + ")";
        } else if (Type == "char" || Type == "nchar") {
            TypeText = Type + "(" + Length + ")";
        }
        Info.FieldNames.Add(Name);
        Info.FieldTypes.SetValue(Name, TypeText);
        // Only the text "0" marks a column as not null; an empty or different text leaves it
        // nullable.
        Info.NotNulls.SetValue(Name,
                               DictionaryFlagText(Meta.FieldByName("NULLABLE").AsString() == "0"));
        Info.DefaultValues.SetValue(
            Name, CleanCatalogueDefault(Meta.FieldByName("DEFAULT_VALUE").AsString()));
    }
}

void TDBDictionary::GetIndexes(const std::string& Schema, const std::string& Table,
                               TTableInfo& Info) {
    {
        // The inner block ends this reader before the second one opens on the same connection.
        db::MetaData Meta(&Connection());
        Meta.SetMetaDataKind("Indexes");
        Meta.SetRestriction("TABLE_SCHEMA", NormalizeObjectName(Schema));
        Meta.SetRestriction("TABLE_NAME", NormalizeObjectName(Table));
        Meta.Open();
        for (; !Meta.Eof(); Meta.Next())
            Info.IndexTypes.SetValue(Meta.FieldByName("INDEX_NAME").AsString(),
                                     Meta.FieldByName("UNIQUE").AsBoolean() ? "UNIQUE"
                                                                            : "NON_UNIQUE");
    }
    db::MetaData Meta(&Connection());
    Meta.SetMetaDataKind("IndexColumns");
    Meta.SetRestriction("TABLE_SCHEMA", NormalizeObjectName(Schema));
    Meta.SetRestriction("TABLE_NAME", NormalizeObjectName(Table));
    Meta.Open();
    for (; !Meta.Eof(); Meta.Next()) {
        const std::string Index = Meta.FieldByName("INDEX_NAME").AsString();
        const std::string Column = Meta.FieldByName("COLUMN_NAME").AsString();
        // An index on a and then b arrives as two rows: the first stores "a", the second makes it
        // "a,b". The columns therefore stand in the order of the rows, and GetUniqueKeys relies on
        // the comma to tell such an index from a one-column one.
        if (Info.Indexes.IndexOfName(Index) < 0)
            Info.Indexes.SetValue(Index, Column);
        else
            Info.Indexes.SetValue(Index, Info.Indexes.Value(Index) + "," + Column);
    }
}

// Adds no keys, so a description filled by this version carries none.
void TDBDictionary::GetPrimaryKeys(const std::string& Schema, const std::string& Table,
                                   TTableInfo& Info) {}

std::optional<uint64_t> TDBDictionary::StatementsSent() const {
    return db::StatementsSent();
}

// The texts differ from those of GetColumns: a length is written as the catalogue gives it, with
// no "MAX" form. Lines are added rather than set by name, so each catalogue row gives one line, in
// row order.
TTextList TDBDictionary::GetDBFieldTypes(const std::string& Schema, const std::string& TableName) {
    TLog::GetLogger().Debug("TDBDictionary.GetDBFieldTypes: " + Schema + "." + TableName);
    TTextList Result;
    db::MetaData Meta(&Connection());
    Meta.SetMetaDataKind("Columns");
    Meta.SetRestriction("TABLE_SCHEMA", NormalizeObjectName(Schema));
    Meta.SetRestriction("TABLE_NAME", NormalizeObjectName(TableName));
    Meta.Open();
    for (; !Meta.Eof(); Meta.Next()) {
        const std::string Type = AsciiLower(Meta.FieldByName("DATA_TYPE").AsString());
        std::string TypeText = Type;
        if (Type == "decimal" || Type == "numeric")
            TypeText = Type + "(" + Meta.FieldByName("DATA_PRECISION").AsString() + "," +
                       Meta.FieldByName("DATA_SCALE").AsString() + ")";
        else if (Type == "varchar" || Type == "nvarchar" || Type == "char" || Type == "nchar" ||
                 Type == "vargraphic" || Type == "varbinary")
            TypeText = Type + "(" + Meta.FieldByName("DATA_LENGTH").AsString() + ")";
        Result.Add(Meta.FieldByName("COLUMN_NAME").AsString() + "=" + TypeText);
    }
    return Result;
}

// The result is never null, which TTableInfoMapper::Map relies on when it uses it unchecked. A
// table with no catalogue rows gives a description with its names and no columns rather than an
// error.
std::unique_ptr<TTableInfo> TDBDictionary::GetTableInfo(const std::string& Schema,
                                                        const std::string& Table) {
    TLog::GetLogger().Debug("TDBDictionary.GetTableInfo: " + Schema + "." + Table);
    auto Info = std::make_unique<TTableInfo>();
    Info->Schema = Schema;
    Info->TableName = Table;
    GetColumns(Schema, Table, *Info);
    GetIndexes(Schema, Table, *Info);
    GetPrimaryKeys(Schema, Table, *Info);
    return Info;
}

void TDBDictionary::GetColumnEncodings(const std::string& Schema, const std::string& Table,
                                       TTextList& Encodings) {}

// Works from the indexes alone, so the columns and primary keys are not read. Two unique indexes
// on the same column list it twice.
TTextList TDBDictionary::GetUniqueKeys(const std::string& Schema, const std::string& Table) {
    TTableInfo Info;
    GetIndexes(Schema, Table, Info);
    TTextList Keys;
    for (int64_t Index = 0; Index < static_cast<int64_t>(Info.IndexTypes.Count()); ++Index) {
        if (Info.IndexTypes.ValueFromIndex(Index) != "UNIQUE")
            continue;
        const std::string Columns = Info.Indexes.Value(Info.IndexTypes.Name(Index));
        // A comma means several columns, which are unique only together: "a,b" is passed over, "a"
        // is taken.
        if (Columns.find(',') == std::string::npos)
            Keys.Add(Columns);
    }
    return Keys;
}

std::string TDBDictionary::GetDropTableSql(const std::string& Schema, const std::string& Table) {
    return "drop table " + DBHelper().QualifyName(Schema, Table);
}

// The provider name decides, in any case of letters, and without a connection the call raises an
// error instead of answering.
bool TDBDictionary::SupportsSchema() const {
    const std::string Provider = AsciiLower(Connection().ProviderName());
    return !(Provider == "access" || Provider == "sqlite" || Provider == "dbf");
}

std::string TDBDictionary::GetSelectAllSql(const std::string& Schema,
                                           const std::string& TableName) {
    return "select * from " + DBHelper().QualifyName(Schema, TableName);
}

void TDBDictionary::FetchColumnEncodings(const std::string& Schema, const std::string& TableName,
                                         TTextList& Encodings) {
    GetColumnEncodings(Schema, TableName, Encodings);
}

std::vector<TResultColumn> TDBDictionary::OpenQueryColumns(const std::string& Sql) {
    db::Query Statement(&Connection());
    Statement.SetSQL(Sql);
    // Described, not run: the rows are read once, by the item's own reader.
    std::vector<TResultColumn> Columns;
    for (const db::FieldDef& Def : Statement.Describe())
        Columns.push_back(TResultColumn{Def.Name, Def.DataType});
    return Columns;
}
