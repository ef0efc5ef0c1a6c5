// The PostgreSQL SQL dialect: quoted names, WITH ... UPDATE upserts, to_timestamp dates, LIMIT and
// ALTER COLUMN texts.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of PostgreSQL (and the base of Redshift's); scripts only. Stateless.
class TPostgresDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    /// The name in double quotation marks, inner ones doubled; an already quoted name stays.
    std::string QuoteName(const std::string& Name) const override;
    bool UseTransaction() const override;
    /// "WITH upsert AS (UPDATE Q SET <non-key assignments> WHERE key RETURNING *)" CR LF
    /// "INSERT INTO Q (cols) SELECT <values> WHERE NOT EXISTS (SELECT * FROM upsert)"; a key-only
    /// row sets the key to itself.
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override;
    bool SupportsStringToDate() const override;
    /// An Oracle INTERVAL DAY(...) or YEAR(...) column's value ("-01 02:03:04.500000",
    /// "+01-02"), whose sign stands for the whole value, read so: the server would give it to the
    /// first field alone. ":" + ParamName for other columns.
    std::string GetParamExpr(const std::string& ParamName,
                             const std::string& DBType) const override;
    /// "to_timestamp" for every field type.
    std::string GetStringToDateFunction(TFieldType FieldType) const override;
    /// The statement followed by " limit n".
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// "TEXT".
    std::string GetTextLobTypeName() const override;
    /// A type containing "timestamp", or "date": now(); other types a quoted literal.
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    /// TYPE, SET or DROP DEFAULT, SET or DROP NOT NULL for what changed, one statement a line.
    std::string GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                  const TFieldInfo& NewField) const override;
};
