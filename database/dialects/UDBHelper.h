// The SQL dialect base: the defaults of every answer whose text differs between database kinds.
#pragma once

#include "platform/base/FieldType.h"

#include <cstdint>
#include <string>

class TFieldInfo;
class TIndexInfo;
class TTextList;
namespace db {
class Connection;
} // namespace db

/// One database kind's SQL texts and capability answers. Stateless: make, use and free at will.
/// Each kind derives from this class and overrides what differs; the base itself answers the
/// common defaults and cannot be made (every kind must say whether it converts text to dates).
///
/// Statement templates are filled with the texts exactly as the caller passes them: quoting or
/// qualifying the table, column and index names given to them is the caller's choice. Lines of
/// multi-line texts are joined by CR LF.
class TDBHelper {
public:
    virtual ~TDBHelper() = default;

    /// The class name used in error texts ("TDBHelper", "TOracleDBHelper", ...).
    virtual std::string ClassName() const;

    // --- Names and literals ---

    /// The name as the database wants it in a statement; the base gives it unchanged.
    virtual std::string QuoteName(const std::string& Name) const;
    /// QuoteName of the trimmed table, preceded by QuoteName of the trimmed schema and "." when the
    /// trimmed schema is not empty.
    virtual std::string QualifyName(const std::string& Schema, const std::string& Table) const;
    /// The text for use inside a single-quoted literal: every "'" doubled.
    virtual std::string EscapeString(const std::string& Text) const;
    /// Each name in order through QuoteName, an empty name as "''", joined by "," without blanks;
    /// empty for an empty list.
    std::string GetQuotedNameList(const TTextList& Names) const;

    // --- Writing rows ---

    /// Whether row-by-row writing runs inside transactions (base: true).
    virtual bool UseTransaction() const;
    /// Rows per commit of row-by-row writing (base: 1000).
    virtual int GetCommitCount() const;
    /// The update-or-insert statement of one row. ColumnNames and ValueExprs are two lists of equal
    /// length in the same order, and KeyColumn (exact case) is one of the columns. The base has
    /// none and raises EKestrova "Class: <class> does not support GetUpsertSql"; a key that is not
    /// among the columns or lists of different lengths raise EKestrova naming the fault.
    virtual std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                                     const std::string& KeyColumn, const TTextList& ColumnNames,
                                     const TTextList& ValueExprs) const;
    /// The SQL that stands for a bound value of an ordinary column of that database type (base:
    /// ":" + parameter name, the type ignored).
    virtual std::string GetParamExpr(const std::string& ParamName, const std::string& DBType) const;
    /// The same for a large-object column (base: ":" + parameter name).
    virtual std::string GetLobParamExpr(const std::string& ParamName,
                                        const std::string& DBType) const;
    /// The keyword for the current date and time (base: empty).
    virtual std::string GetCurrentDateExpr() const;
    /// Whether date columns are bound as text through a conversion function.
    virtual bool SupportsStringToDate() const = 0;
    /// The text-to-date function for a field type. The base gives the empty text when
    /// SupportsStringToDate is false and raises EKestrova "Class: <class> Should implement
    /// GetStringToDateFunction" when it is true (a kind that converts must name its function).
    virtual std::string GetStringToDateFunction(TFieldType FieldType) const;

    // --- Reading ---

    /// A statement returning at most RowCount rows of Sql (base: Sql unchanged).
    virtual std::string GetLimitSql(const std::string& Sql, int64_t RowCount) const;
    /// Whether the data-access layer may count the rows of Sql itself (base: true).
    virtual bool SupportsQueryRecCount(db::Connection* Connection, const std::string& Sql) const;

    // --- Column definitions ---

    /// The long-text column type (base: "CLOB").
    virtual std::string GetTextLobTypeName() const;
    /// The clause of an auto-increment primary-key column (base: empty).
    virtual std::string GetIdentityClause() const;
    /// The DEFAULT clause of a column with a non-empty default text (base: empty, defaults left
    /// out).
    virtual std::string GetDefaultClause(const TFieldInfo& Field) const;
    /// QuoteName of the name, a blank and the type; then GetDefaultClause when the default is not
    /// empty; " not null " when not-null; a blank and GetIdentityClause when the column is both
    /// primary key and auto-increment and that clause is not empty.
    virtual std::string GetColumnDefinition(const TFieldInfo& Field) const;
    /// Rewrites a list of "column=type" lines in place for the kind (base: no change).
    virtual void AdjustFieldTypes(TTextList& FieldTypes) const;

    // --- Altering tables ---

    /// Whether tables of the kind can be altered at all (base: true).
    virtual bool CanAlterTable() const;
    virtual bool CanRenameTable() const;
    /// Base: "ALTER TABLE <old> RENAME TO <new>;".
    virtual std::string GetRenameTableSql(const std::string& OldName,
                                          const std::string& NewName) const;
    /// Whether ADD COLUMN takes a position (base: false).
    virtual bool SupportsColumnPosition() const;
    /// "ALTER TABLE <table> ADD <definition><position>;" where the position is " FIRST" (empty
    /// AfterColumn) or " AFTER <AfterColumn>" when SupportsColumnPosition, else empty.
    std::string GetAddColumnSql(const std::string& Table, const std::string& AfterColumn,
                                const TFieldInfo& Field) const;
    virtual bool CanDropColumn() const;
    /// "ALTER TABLE <table> DROP COLUMN <column>;".
    std::string GetDropColumnSql(const std::string& Table, const std::string& Column) const;
    virtual bool CanRenameColumn() const;
    /// Base: "ALTER TABLE <table> RENAME COLUMN <old> TO <new>;".
    virtual std::string GetRenameColumnSql(const std::string& Table, const std::string& OldName,
                                           const std::string& NewName) const;
    virtual bool CanAlterColumn() const;
    /// Base: "ALTER TABLE <table> ALTER COLUMN <GetColumnDefinition of NewField>;".
    virtual std::string GetAlterColumnSql(const std::string& Table, const TFieldInfo& OldField,
                                          const TFieldInfo& NewField) const;
    virtual bool CanChangeDefault() const;
    virtual bool CanChangeNullable() const;
    /// Whether primary-key and auto-increment flags may change (base: true).
    virtual bool CanChangeKey() const;
    /// "ALTER TABLE <table> DROP PRIMARY KEY;".
    virtual std::string GetDropPrimaryKeySql(const std::string& Table) const;
    /// "ALTER TABLE <table> ADD PRIMARY KEY (<columns>);" with the columns as given.
    virtual std::string GetAddPrimaryKeySql(const std::string& Table,
                                            const std::string& Columns) const;

    // --- Indexes ---

    /// "CREATE <kind> INDEX <name> ON <table> (<columns>);" with kind "UNIQUE" when the index type
    /// is exactly "UNIQUE", else empty (two blanks then stand between CREATE and INDEX).
    std::string GetCreateIndexSql(const std::string& Table, const TIndexInfo& Index) const;
    /// Base: "DROP INDEX <index>;".
    virtual std::string GetDropIndexSql(const std::string& Table,
                                        const std::string& IndexName) const;
    /// Whether an index can be changed in place (false for every kind).
    virtual bool CanAlterIndex() const;

protected:
    /// The pieces every update-or-insert template is made of.
    struct TUpsertParts {
        /// Quoted columns joined by ",".
        std::string ColumnList;
        /// Value expressions joined by ",".
        std::string ValueList;
        /// "quoted column=expression" joined by ","; without the key column when asked.
        std::string UpdateList;
        /// "quoted key=its expression".
        std::string KeyCondition;
    };
    /// Builds the pieces; raises EKestrova when the lists differ in length or the key column
    /// (exact case) is not among the columns.
    TUpsertParts BuildUpsertParts(const std::string& KeyColumn, const TTextList& ColumnNames,
                                  const TTextList& ValueExprs, bool UpdateKeyColumn) const;
};
