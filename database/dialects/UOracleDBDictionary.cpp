// The Oracle dictionary: catalogue SQL for schemas, the current schema, column types and table
// descriptions.
#include "database/dialects/UOracleDBDictionary.h"

#include "support/ULog.h"
#include "support/ULogger.h"
#include "platform/text/TextBasics.h"
#include "platform/db/Connection.h"
#include "platform/db/Provider.h"
#include "platform/db/Query.h"
#include "tables/UTableInfo.h"

#include <charconv>
#include <cstdint>
#include <optional>

namespace {

/// A catalogue statement over the dictionary's connection, with the table name and, when there is
/// one, the owner bound as parameters.
class TCatalogueQuery {
public:
    // Reads Oracle's catalogue views and turns their rows into "name=type" lists, character limits
    // and a TTableInfo. For table lookups, CleanObjectName first brings names to the form the
    // catalogue stores, and they are then bound as parameters. ForEachTableColumn runs the column
    // query through TCatalogueQuery and hands each row to a lambda, where ColumnTypeText,
    // DeclaredTypeOf or AddCharLimit shape it. Fields are read by position, so a column list and
    // the indexes that read it must change together. GetTableInfo adds separate queries for
    // indexes and the primary key.
    TCatalogueQuery(db::Connection& Connection, const std::string& Sql) : FQuery(&Connection) {
        FQuery.Options.SmallResult = true;
        FQuery.SetSQL(Sql);
    }
    // Called before Open, with a parameter name that occurs in the statement text given to the
    // constructor.
    void Bind(const std::string& Name, const std::string& Value) {
        FQuery.ParamByName(Name).SetAsString(Value);
    }
    // The reference points into this object, which therefore has to outlive the loop over the
    // rows.
    db::Query& Open() {
        FQuery.Open();
        return FQuery;
    }

private:
    db::Query FQuery;
};

/// Runs "SELECT <Columns> FROM ALL_TAB_COLUMNS" for the table (of the owner, when there is one)
/// in column order, and hands each row to Row.
template <class TRow>
void ForEachTableColumn(db::Connection& Connection, const std::string& Columns,
                        const std::string& Table, const std::string& Owner, TRow Row) {
    // Columns is pasted into the statement, so it has to be a fixed list from the code; the table
    // and owner go in as parameters.
    std::string Sql = "SELECT " + Columns + " FROM ALL_TAB_COLUMNS WHERE TABLE_NAME=:TABLE_NAME ";
    // This test and the one before binding OWNER must agree, so that a parameter is bound exactly
    // when the text names it. Without an owner, the query matches tables of that name in all
    // schemas visible to the user.
    if (!Owner.empty())
        Sql += " and OWNER=:OWNER ";
    Sql += " order by COLUMN_ID";
    TCatalogueQuery Statement(Connection, Sql);
    Statement.Bind("TABLE_NAME", Table);
    if (!Owner.empty())
        Statement.Bind("OWNER", Owner);
    // The query is already on the row when Row is called, and the loop does the advancing, so a
    // handler reads fields and does not call Next.
    for (db::Query& Rows = Statement.Open(); !Rows.Eof(); Rows.Next())
        Row(Rows);
}

} // namespace

std::string TOracleDBDictionary::CleanObjectName(const std::string& Name) {
    std::string Clean = TrimControls(Name);
    // An unquoted name is returned trimmed but in its given case. The catalogue comparison is
    // case-sensitive, so the caller must pass it as Oracle stores it, normally in upper case.
    if (Clean.empty() || Clean.front() != '"')
        return Clean;
    // "a""b" names a""b as written: outer quotes off, doubled inner quotes single.
    std::string Inner;
    // Starts at 1 to step over the opening quote.
    for (size_t At = 1; At < Clean.size(); ++At) {
        if (Clean[At] != '"') {
            Inner += Clean[At];
            continue;
        }
        // A doubled quote is tested first and both its characters are consumed; otherwise the
        // first of the pair would end the name.
        if (At + 1 < Clean.size() && Clean[At + 1] == '"') {
            Inner += '"';
            ++At;
            continue;
        }
        // The first single quote ends the name and what follows is dropped: "A"."B" gives A.
        // Without a closing quote, the rest of the text is the name.
        break;
    }
    return Inner;
}

std::string TOracleDBDictionary::ColumnTypeText(const std::string& DataType,
                                                const std::string& CharLength,
                                                const std::string& Precision,
                                                const std::string& Scale) {
    // Sizes arrive as text, empty where the catalogue has none. The result is in lower case,
    // unlike that of DeclaredTypeOf.
    const std::string Type = AsciiLower(DataType);
    if (Type == "number") {
        // A column declared NUMBER(10) is stored with scale 0 and so gives "number(10,0)".
        if (!Precision.empty() && !Scale.empty())
            return Type + "(" + Precision + "," + Scale + ")";
        // A scale without a precision: INTEGER, or NUMBER(*,s).
        if (Precision.empty() && !Scale.empty())
            return Scale == "0" ? "integer" : Type + "(38," + Scale + ")";
        return Type;
    }
    // Binary digits; FLOAT alone has 126.
    if (Type == "float")
        return Precision.empty() || Precision == "126" ? Type : Type + "(" + Precision + ")";
    // Matches char, nchar, varchar2 and nvarchar2 alike; the size is the length in characters, not
    // bytes.
    if (Type.find("char") != std::string::npos)
        return Type + "(" + CharLength + ")";
    return Type;
}

TTextList TOracleDBDictionary::GetSchemas() {
    db::Query Statement(&Connection());
    Statement.Options.SmallResult = true;
    // PUBLIC is no real user and is missing from all_users, so it is added by hand; "order by 1"
    // sorts it in among the others.
    Statement.SetSQL("select username from sys.all_users  union all  select 'PUBLIC' username from "
                     "dual  order by 1");
    Statement.Open();
    TTextList Schemas;
    for (; !Statement.Eof(); Statement.Next())
        Schemas.Add(Statement.Fields(0).AsString());
    return Schemas;
}

std::string TOracleDBDictionary::GetCurrentSchema() {
    // Every session option that names no schema asks for it: the session keeps it.
    if (const std::optional<std::string> Known = Connection().Session().CurrentSchema())
        return TrimControls(*Known);
    db::Query Statement(&Connection());
    Statement.Options.SmallResult = true;
    // Reached when the session has no stored schema. CURRENT_SCHEMA follows ALTER SESSION, so it
    // can differ from the login user.
    Statement.SetSQL("select SYS_CONTEXT('USERENV','CURRENT_SCHEMA') CURRENT_SCHEMA from dual");
    Statement.Open();
    if (Statement.Eof())
        return {};
    return TrimControls(Statement.Fields(0).AsString());
}

TTextList TOracleDBDictionary::GetDBFieldTypes(const std::string& Schema,
                                               const std::string& TableName) {
    const std::string Table = CleanObjectName(TableName);
    const std::string Owner = CleanObjectName(Schema);
    TTextList Types;
    ForEachTableColumn(Connection(), "COLUMN_NAME,DATA_TYPE", Table, Owner, [&](db::Query& Rows) {
        // The type name goes in without its declared size, which GetDeclaredFieldTypes supplies. A
        // table that is not found gives an empty list.
        Types.Add(Rows.Fields(0).AsString() + "=" + Rows.Fields(1).AsString());
    });
    return Types;
}

namespace {

/// The columns a row of DeclaredTypeOf needs.
const char* const DeclaredColumns =
    "COLUMN_NAME,DATA_TYPE,DATA_LENGTH,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE,CHAR_USED";
/// Where CHAR_USED stands in a row of DeclaredColumns.
constexpr int DeclaredCharUsedAt = 6;

/// The type of a row of DeclaredColumns as it is declared, with its size where it has one.
std::string DeclaredTypeOf(db::Query& Rows) {
    // Positions 1 to 5 follow the order of DeclaredColumns: type, byte length, character length,
    // precision, scale.
    const std::string Type = TrimControls(Rows.Fields(1).AsString());
    const std::string Upper = AsciiUpper(Type);
    const std::string Length = TrimControls(Rows.Fields(2).AsString());
    const std::string Chars = TrimControls(Rows.Fields(3).AsString());
    const std::string Precision = TrimControls(Rows.Fields(4).AsString());
    const std::string Scale = TrimControls(Rows.Fields(5).AsString());
    std::string Declared = Type;
    if (Upper == "NUMBER") {
        // NUMBER(p) has scale 0; INTEGER is NUMBER(38); NUMBER(*,s) has no precision.
        const std::string Digits = Precision.empty() ? "38" : Precision;
        // Precision 10 with scale 0 gives NUMBER(10), no precision with scale 0 gives NUMBER(38),
        // and no precision with scale 2 gives NUMBER(38,2). With no scale at all, the type stays
        // plain NUMBER.
        if (!Scale.empty())
            Declared += "(" + Digits + (Scale == "0" ? "" : "," + Scale) + ")";
    } else if (Upper == "FLOAT") {
        // 126 is the default precision, so it is left out and the column reads as plain FLOAT.
        if (!Precision.empty() && Precision != "126")
            Declared += "(" + Precision + ")";
    } else if (Upper == "VARCHAR2" || Upper == "CHAR") {
        // CHAR_USED is "C" for a size declared in characters. The byte length would then be too
        // large in a multi-byte character set, so VARCHAR2(20 CHAR) is rebuilt from the character
        // length.
        const bool InChars = TrimControls(Rows.Fields(DeclaredCharUsedAt).AsString()) == "C";
        Declared += "(" + (InChars ? Chars + " CHAR" : Length) + ")";
    } else if (Upper == "NVARCHAR2" || Upper == "NCHAR") {
        // National types are sized in characters, while DATA_LENGTH counts bytes: NVARCHAR2(10) in
        // a two-byte national character set has a DATA_LENGTH of 20.
        Declared += "(" + Chars + ")";
    } else if (Upper == "RAW") {
        Declared += "(" + Length + ")";
    }
    // Other types keep the catalogue's text, which for a timestamp already includes its precision,
    // as in TIMESTAMP(6).
    return Declared;
}

} // namespace

TTextList TOracleDBDictionary::GetDeclaredFieldTypes(const std::string& Schema,
                                                     const std::string& TableName) {
    const std::string Table = CleanObjectName(TableName);
    const std::string Owner = CleanObjectName(Schema);
    TTextList Types;
    ForEachTableColumn(Connection(), DeclaredColumns, Table, Owner, [&](db::Query& Rows) {
        // The name is field 0 in DeclaredColumns, and DeclaredTypeOf reads the remaining fields of
        // the same row.
        Types.Add(Rows.Fields(0).AsString() + "=" + DeclaredTypeOf(Rows));
    });
    return Types;
}

namespace {

/// The columns a row of CharLimitColumns needs.
const char* const CharLimitColumns = "COLUMN_NAME,DATA_TYPE,DATA_LENGTH,CHAR_LENGTH,CHAR_USED";

/// Adds the character limit of a row of CharLimitColumns (or of DeclaredColumns, with CHAR_USED
/// at CharUsedAt) to Limits, for a character column of a declared size.
void AddCharLimit(db::Query& Rows, TTextList& Limits, int CharUsedAt = 4) {
    const std::string Type = AsciiUpper(TrimControls(Rows.Fields(1).AsString()));
    // Types outside this list, such as CLOB or NUMBER, get no entry, so a missing name in Limits
    // means that no limit is known.
    if (Type != "CHAR" && Type != "NCHAR" && Type != "VARCHAR2" && Type != "NVARCHAR2" &&
        Type != "VARCHAR")
        return;
    // A size declared in bytes is taken as the limit directly: a character needs at least one
    // byte, so VARCHAR2(20 BYTE) holds at most 20 characters.
    const bool IsByteSize = TrimControls(Rows.Fields(CharUsedAt).AsString()) == "B";
    // Positions 2 and 3 are the byte and character lengths in both column lists; CHAR_USED alone
    // moves, which is why its position is a parameter.
    const std::string Size = TrimControls(Rows.Fields(IsByteSize ? 2 : 3).AsString());
    int64_t Chars = 0;
    const auto Parsed = std::from_chars(Size.data(), Size.data() + Size.size(), Chars);
    // An empty size, trailing text, an overflow, zero or a negative number leaves the column
    // without a limit instead of raising an error.
    if (Parsed.ec != std::errc() || Parsed.ptr != Size.data() + Size.size() || Chars <= 0)
        return;
    Limits.SetValue(Rows.Fields(0).AsString(), std::to_string(Chars));
}

} // namespace

void TOracleDBDictionary::FetchColumnCharLimits(const std::string& Schema,
                                                const std::string& TableName, TTextList& Limits) {
    ForEachTableColumn(Connection(), CharLimitColumns, CleanObjectName(TableName),
                       CleanObjectName(Schema),
                       [&](db::Query& Rows) { AddCharLimit(Rows, Limits); });
}

void TOracleDBDictionary::FetchFieldTypesAndCharLimits(const std::string& Schema,
                                                       const std::string& TableName,
                                                       TTextList& Types, TTextList& Limits) {
    // The rows GetDBFieldTypes reads, with the sizes besides: one query where there were two.
    TTextList ReadTypes, ReadLimits;
    ForEachTableColumn(Connection(), CharLimitColumns, CleanObjectName(TableName),
                       CleanObjectName(Schema), [&](db::Query& Rows) {
                           ReadTypes.Add(Rows.Fields(0).AsString() + "=" +
                                         Rows.Fields(1).AsString());
                           AddCharLimit(Rows, ReadLimits);
                       });
    // The caller's lists are assigned after the last row, so an exception during the query leaves
    // them as they were.
    Types = ReadTypes;
    Limits = ReadLimits;
}

void TOracleDBDictionary::FetchColumnDescriptions(const std::string& Schema,
                                                  const std::string& TableName, TTextList& Types,
                                                  TTextList& Limits,
                                                  std::optional<TTextList>& Declared) {
    // What FetchFieldTypesAndCharLimits and GetDeclaredFieldTypes read, from one query: a
    // session's reading and its save need all three of the same table.
    TTextList ReadTypes, ReadLimits, ReadDeclared;
    ForEachTableColumn(Connection(), DeclaredColumns, CleanObjectName(TableName),
                       CleanObjectName(Schema), [&](db::Query& Rows) {
                           ReadTypes.Add(Rows.Fields(0).AsString() + "=" +
                                         Rows.Fields(1).AsString());
                           // The rows come from DeclaredColumns, where CHAR_USED is at 6; with the
                           // default of 4 this would read the precision instead.
                           AddCharLimit(Rows, ReadLimits, DeclaredCharUsedAt);
                           ReadDeclared.Add(Rows.Fields(0).AsString() + "=" + DeclaredTypeOf(Rows));
                       });
    Types = ReadTypes;
    Limits = ReadLimits;
    // Assigning gives Declared a value even for a table without rows, so an empty list can be told
    // apart from one never read.
    Declared = std::move(ReadDeclared);
}

std::unique_ptr<TTableInfo> TOracleDBDictionary::GetTableInfo(const std::string& Schema,
                                                              const std::string& Table) {
    TLog::GetLogger().Debug("TOracleDBDictionary.GetTableInfo: " + Schema + "." + Table);
    auto Info = std::make_unique<TTableInfo>();
    // The info keeps the names as the caller wrote them; the cleaned copies below are for binding
    // in the queries.
    Info->Schema = Schema;
    Info->TableName = Table;
    const std::string TableName = CleanObjectName(Table);
    const std::string Owner = CleanObjectName(Schema);

    ForEachTableColumn(
        Connection(),
        "COLUMN_NAME,DATA_TYPE,CHAR_LENGTH,DATA_PRECISION,DATA_SCALE, NULLABLE, DATA_DEFAULT",
        TableName, Owner, [&](db::Query& Rows) {
            const std::string Name = Rows.Fields(0).AsString();
            Info->FieldNames.Add(Name);
            // The positions here belong to this query's own list, where the character length is at
            // 2 and no byte length is read.
            Info->FieldTypes.SetValue(
                Name, ColumnTypeText(Rows.Fields(1).AsString(), Rows.Fields(2).AsString(),
                                     Rows.Fields(3).AsString(), Rows.Fields(4).AsString()));
            // Flags are stored as text, "-1" for true and "0" for false; NULLABLE "N" means the
            // column is NOT NULL.
            Info->NotNulls.SetValue(Name, Rows.Fields(5).AsString() == "N" ? "-1" : "0");
            Info->DefaultValues.SetValue(Name, CleanCatalogueDefault(Rows.Fields(6).AsString()));
        });
    {
        // Ordered so that each index lists its columns in index order.
        std::string Sql = "SELECT c.column_name, i.index_name, i.uniqueness FROM user_ind_columns "
                          "c, user_indexes i "
                          "where c.index_name=i.index_name and c.table_name=i.table_name and "
                          "i.TABLE_NAME=:TABLE_NAME ";
        if (!Owner.empty())
            Sql += " and i.TABLE_OWNER=:OWNER ";
        Sql += " order by i.index_name, c.column_position";
        TCatalogueQuery Statement(Connection(), Sql);
        Statement.Bind("TABLE_NAME", TableName);
        if (!Owner.empty())
            Statement.Bind("OWNER", Owner);
        for (db::Query& Rows = Statement.Open(); !Rows.Eof(); Rows.Next()) {
            const std::string Column = Rows.Fields(0).AsString();
            const std::string Index = Rows.Fields(1).AsString();
            // An index on A and B arrives as two rows: the first stores "A", the second makes it
            // "A,B". The column order is therefore that of the query's sorting.
            if (Info->Indexes.IndexOfName(Index) < 0)
                Info->Indexes.SetValue(Index, Column);
            else
                Info->Indexes.SetValue(Index, Info->Indexes.Value(Index) + "," + Column);
            // Set again for each column of the index, with the same value, since uniqueness
            // belongs to the index.
            Info->IndexTypes.SetValue(Index, Rows.Fields(2).AsString() == "UNIQUE" ? "UNIQUE"
                                                                                   : "NON_UNIQUE");
        }
    }
    {
        // Type 'P' is the primary key. The join includes the owner because constraint names are
        // unique only within a schema, and the same name elsewhere would bring in foreign columns.
        std::string Sql =
            "SELECT cols.column_name FROM all_constraints cons, all_cons_columns cols "
            "WHERE cons.constraint_type = 'P' AND cons.constraint_name = cols.constraint_name "
            "AND cons.table_name = cols.table_name AND cons.owner = cols.owner "
            "AND cons.table_name=:TABLE_NAME ";
        if (!Owner.empty())
            Sql += "AND cons.owner=:OWNER ";
        // A composite key is listed in its declared order, which need not be the order of the
        // table's columns.
        Sql += "order by cols.position";
        TCatalogueQuery Statement(Connection(), Sql);
        Statement.Bind("TABLE_NAME", TableName);
        if (!Owner.empty())
            Statement.Bind("OWNER", Owner);
        // Each key column becomes a name with the flag "-1"; a table without a primary key leaves
        // the list empty.
        for (db::Query& Rows = Statement.Open(); !Rows.Eof(); Rows.Next())
            Info->PrimaryKeys.SetValue(Rows.Fields(0).AsString(), "-1");
    }
    return Info;
}
