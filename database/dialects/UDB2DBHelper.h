// The DB2 SQL dialect: MERGE upserts, FETCH FIRST limits, TIMESTAMP_FORMAT dates and DB2 ALTER
// texts.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of DB2; scripts only. Stateless.
class TDB2DBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    /// The name in double quotation marks, inner ones doubled; an already quoted name stays.
    std::string QuoteName(const std::string& Name) const override;
    /// "MERGE INTO <q> AS tab USING (VALUES (<values>)) AS merge (<columns>) ON tab.key =
    /// merge.key WHEN MATCHED THEN UPDATE SET <every column from merge> WHEN NOT MATCHED THEN
    /// INSERT (<columns>) VALUES (<merge columns>)", over CR LF and tab separated lines.
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override;
    bool SupportsStringToDate() const override;
    /// "TIMESTAMP_FORMAT" for every field type.
    std::string GetStringToDateFunction(TFieldType FieldType) const override;
    /// The statement followed by " fetch first n rows only".
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// False when the server's version text begins with "6" (asked of the connection once).
    bool SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const override;
    std::string GetIdentityClause() const override;
    /// "timestamp": CURRENT_TIMESTAMP; "smallint": 0 for "false", 1 for "true" (any case), the
    /// number itself; other types and other texts a quoted literal.
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    /// "RENAME <old> TO <new>;".
    std::string GetRenameTableSql(const std::string& OldName,
                                  const std::string& NewName) const override;
    /// SET DATA TYPE when the type changed and SET DEFAULT when the default changed, one statement
    /// a line; nullability changes give no text.
    std::string GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                  const TFieldInfo& NewField) const override;
};
