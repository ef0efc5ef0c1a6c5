// The Oracle dictionary: catalogue SQL for schemas, the current schema, column types and table
// descriptions.
#pragma once

#include "database/dialects/UUniDBDictionary.h"

/// Reads the Oracle catalogue views. Schema and table names are cleaned (trimmed; a name in double
/// quotation marks is taken as written inside them) and bound as parameters, never pasted into the
/// statement text, so any name is looked up literally: a name given without quotation marks is
/// looked up as typed (Oracle keeps unquoted names in upper case).
class TOracleDBDictionary : public TUniDBDictionary {
public:
    /// Every user name and "PUBLIC", sorted.
    TTextList GetSchemas() override;
    /// The current schema the session keeps (else SYS_CONTEXT('USERENV','CURRENT_SCHEMA')),
    /// trimmed; empty when there is none.
    std::string GetCurrentSchema() override;
    /// "column=DATA_TYPE" in column order; with an empty schema, from every owner of such a table.
    TTextList GetDBFieldTypes(const std::string& Schema, const std::string& TableName) override;
    TTextList GetDeclaredFieldTypes(const std::string& Schema,
                                    const std::string& TableName) override;
    /// The CHAR, NCHAR, VARCHAR2, NVARCHAR2 and VARCHAR columns: their size in characters, or in
    /// bytes for byte semantics. Every character takes at least one byte in any character set, so
    /// a value of more characters than that fits under no reading of the size.
    void FetchColumnCharLimits(const std::string& Schema, const std::string& TableName,
                               TTextList& Limits) override;
    /// Both of the above from one catalogue query.
    void FetchFieldTypesAndCharLimits(const std::string& Schema, const std::string& TableName,
                                      TTextList& Types, TTextList& Limits) override;
    /// The three above (types, limits, declared types) from one catalogue query.
    void FetchColumnDescriptions(const std::string& Schema, const std::string& TableName,
                                 TTextList& Types, TTextList& Limits,
                                 std::optional<TTextList>& Declared) override;
    /// Columns (lower-case types with their lengths, not-null flags, cleaned defaults), the
    /// indexes the logged-on user owns, and the primary key.
    std::unique_ptr<TTableInfo> GetTableInfo(const std::string& Schema,
                                             const std::string& Table) override;

    /// The name trimmed, and de-quoted when it begins with a double quotation mark.
    static std::string CleanObjectName(const std::string& Name);
    /// The type text of a column row as GetTableInfo gives it: "number(p,s)" when both are set,
    /// "<type>(<char length>)" for types holding "char", else the lower-case type alone.
    static std::string ColumnTypeText(const std::string& DataType, const std::string& CharLength,
                                      const std::string& Precision, const std::string& Scale);
};
