// Table descriptions, database kind names, field-type classes and value-text tests.
#pragma once

#include "support/UTextList.h"

#include "platform/base/FieldType.h"
#include "platform/text/DateTime.h"

#include <optional>
#include <string>

/// One table to be created or altered. Flag lists hold "name=flag": writers store "-1" for true and
/// "0" for false; readers take "1", "-1" and "True" as true; a missing name counts as false.
class TTableInfo {
public:
    /// Owner of the table; empty where the database kind has none.
    std::string Schema;
    std::string TableName;
    /// Column names in table order.
    TTextList FieldNames;
    /// "column=type text" in the database's own words ("varchar2(255)", "clob").
    TTextList FieldTypes;
    /// "column=flag": the column refuses nulls.
    TTextList NotNulls;
    /// "column=flag": the column belongs to the primary key.
    TTextList PrimaryKeys;
    /// "column=flag": the database fills the column.
    TTextList AutoIncrements;
    /// "column=default text"; an empty text means no default.
    TTextList DefaultValues;
    /// "index name=column list" (names separated by ",").
    TTextList Indexes;
    /// "index name=kind", the kind being "UNIQUE" or "NON_UNIQUE".
    TTextList IndexTypes;
};

// --- Database kinds ---

/// Short kind name to type name: "MsSql" -> "SQL Server", "Mysql" -> "MySQL", "Postgres" ->
/// "PostgreSQL", "Sqlite" -> "SQLite", "Dbf" -> "DBF"; any other text unchanged (exact case).
std::string DBKindToDBType(const std::string& Kind);
/// Type name to short kind name by the lower-cased text containing, in this order, "postgres",
/// "sql server", "mysql", "sqlite" or "dbf"; any other text unchanged ("Oracle", "Azure SQL").
std::string DBTypeToDBKind(const std::string& DBType);

// --- Field-type classes ---

/// ftVarBytes, ftBlob, ftGraphic, ftOraBlob.
bool IsBinaryLobFieldType(TFieldType Type);
/// ftMemo, ftFmtMemo, ftOraClob, ftWideMemo.
bool IsTextLobFieldType(TFieldType Type);
/// A binary or text large object.
bool IsLobFieldType(TFieldType Type);
/// ftDate, ftTime, ftDateTime.
bool IsDateTimeFieldType(TFieldType Type);
/// ftDate, ftTime, ftDateTime, ftTimeStamp.
bool IsDateTimeOrTimeStampFieldType(TFieldType Type);
/// ftSmallint, ftInteger, ftWord, ftFloat, ftCurrency, ftBCD, ftAutoInc, ftLargeint.
bool IsNumericFieldType(TFieldType Type);
/// ftString, ftFixedChar, ftWideString.
bool IsStringFieldType(TFieldType Type);

// --- Type and value texts ---

/// Whether the type text contains "varchar" (exact case), "(" and ")".
bool IsVarcharWithLength(const std::string& TypeText);
/// False for exactly "null" or "(null)"; true for anything else, the empty text included.
bool IsNotNullText(const std::string& Value);
/// False for "", "-", "--" and texts whose upper-case form is "N/A" or "NA"; true otherwise.
bool HasRealValue(const std::string& Value);
/// The same rule as HasRealValue (the batch write executor's name for it).
bool HasRealValueText(const std::string& Value);

/// The text of a field value for export: ftDate as "yyyy-mm-dd", ftTime as "hh:nn:ss", ftDateTime
/// as "yyyy-mm-dd hh:nn:ss"; every other type (ftTimeStamp included) gives FieldText unchanged.
std::string FieldValueToText(TFieldType Type, TDateTime Value, const std::string& FieldText);

/// The bind-parameter name of a column: blanks, punctuation and apostrophes become "_", line
/// breaks go, everything from the first "/" is dropped, then "p_" + at most 28 bytes + "_0".
/// At most 30 bytes; a cut never splits a UTF-8 character.
std::string ColumnNameToParamName(const std::string& Name);

/// A connection's description: "user@" (when set), "server:" (when set), "port:" (when above 0),
/// the database, with one trailing ":" removed.
std::string GetLogonDescription(const std::string& UserName, const std::string& Server, int Port,
                                const std::string& Database);

/// The display format that numeric fields of a shown dataset get: "#0" for ftSmallint, ftInteger,
/// ftWord and ftAutoInc; "#0." + 14 "#" for ftFloat; "#0." + Size "#" for ftBCD (Size = its
/// decimals); nullopt for every other type (their format stays).
std::optional<std::string> NumericDisplayFormat(TFieldType Type, int Size);
