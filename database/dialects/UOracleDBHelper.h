// The Oracle SQL dialect: quoted names, MERGE upserts, ROWNUM limits, Oracle DEFAULT and MODIFY
// texts.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of Oracle, the kind both database sides of this program use. Stateless.
class TOracleDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;

    /// The name in double quotation marks, inner ones doubled. A name that is already quoted
    /// (double-quoted names, with plain names, joined by ".") is returned unchanged.
    std::string QuoteName(const std::string& Name) const override;
    /// "MERGE INTO <qualified> USING dual ON (<key condition>)", CR LF, "WHEN MATCHED THEN UPDATE
    /// SET <non-key assignments>", CR LF, "WHEN NOT MATCHED THEN INSERT (<columns>)", CR LF,
    /// "VALUES (<values>)"; no ";". When the key is the only column the WHEN MATCHED line is left
    /// out (there is nothing to update).
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override;
    /// "sysdate".
    std::string GetCurrentDateExpr() const override;
    /// An INTERVAL column's value through to_dsinterval or to_yminterval (by DBType), so that
    /// its text is read as Oracle writes an interval; ":" + ParamName for other columns.
    std::string GetParamExpr(const std::string& ParamName,
                             const std::string& DBType) const override;
    /// True.
    bool SupportsStringToDate() const override;
    /// "to_date" for ftDate, ftTime and ftDateTime; "to_timestamp" for ftTimeStamp; empty
    /// otherwise.
    std::string GetStringToDateFunction(TFieldType FieldType) const override;
    /// A statement without the letters "where" (any case) gets " where ROWNUM <= n"; any other
    /// statement is wrapped, "select * from (<statement>) where ROWNUM <= n", so that its own
    /// conditions keep their meaning.
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// False when the lower-case statement has "pivot" or "unpivot" right after white space (a
    /// PIVOT clause; also a column named so after a blank), else true.
    bool SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const override;
    /// By the exact type text: "date" gives " DEFAULT sysdate "; a type containing "timestamp"
    /// " DEFAULT CURRENT_TIMESTAMP "; "number(1)" gives " DEFAULT 0 " for "false" and " DEFAULT 1 "
    /// for "true" (any case), " DEFAULT <d> " for a number d and a quoted literal otherwise; any
    /// other type " DEFAULT '<d>' " with the literal escaped.
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    /// "RENAME <old> TO <new>;".
    std::string GetRenameTableSql(const std::string& OldName,
                                  const std::string& NewName) const override;
    /// "ALTER TABLE <table> MODIFY (<name> <definition>);": the definition is the new type, then
    /// " DEFAULT '<d>'" when the default changed, then " NOT NULL" or " NULL" when the not-null
    /// flag changed. The name stays bare when it is a plain identifier and is quoted otherwise.
    /// Key and auto-increment changes add nothing.
    std::string GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                  const TFieldInfo& NewField) const override;
};
