// The MySQL SQL dialect: grave-accent names, backslash escapes, ON DUPLICATE KEY upserts, LIMIT and
// MODIFY COLUMN texts.
#pragma once

#include "database/dialects/UDBHelper.h"

/// The dialect of MySQL; scripts only. Stateless.
class TMysqlDBHelper : public TDBHelper {
public:
    std::string ClassName() const override;
    /// The name between grave accents, inner ones doubled; an already quoted name stays.
    std::string QuoteName(const std::string& Name) const override;
    /// Every backslash doubled, then every "'" written as a backslash and "'"; CR, LF and NUL
    /// written as the escapes \r, \n and \0.
    std::string EscapeString(const std::string& Text) const override;
    /// 50.
    int GetCommitCount() const override;
    /// "INSERT INTO Q (cols) VALUES (values) ON DUPLICATE KEY UPDATE <non-key assignments>" over
    /// three lines; a key-only row updates the key with itself.
    std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                             const std::string& KeyColumn, const TTextList& ColumnNames,
                             const TTextList& ValueExprs) const override;
    bool SupportsStringToDate() const override;
    /// "str_to_date" for every field type.
    std::string GetStringToDateFunction(TFieldType FieldType) const override;
    /// The statement followed by " limit n".
    std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const override;
    /// True when the lower-case statement contains "select" at most once.
    bool SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const override;
    /// "TEXT".
    std::string GetTextLobTypeName() const override;
    /// "AUTO_INCREMENT".
    std::string GetIdentityClause() const override;
    /// "timestamp": CURRENT_TIMESTAMP; "date" and "datetime": NOW(); "boolean" and "bit": the
    /// value bare when it is a number or true/false; else a quoted literal.
    std::string GetDefaultClause(const TFieldInfo& Field) const override;
    /// True: ADD COLUMN takes FIRST or AFTER.
    bool SupportsColumnPosition() const override;
    /// "ALTER TABLE <table> MODIFY COLUMN <definition>;".
    std::string GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                  const TFieldInfo& NewField) const override;
    /// "ALTER TABLE <table> DROP INDEX <index>;".
    std::string GetDropIndexSql(const std::string& Table,
                                const std::string& IndexName) const override;
    /// When the varchar lengths add up to more than 20000, every varchar longer than 250 becomes
    /// "text". A varchar type without a length raises EKestrova naming the column.
    void AdjustFieldTypes(TTextList& FieldTypes) const override;
};
