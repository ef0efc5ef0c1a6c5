// What the load-statement builder asks of the SQL dialect of a database kind. The dialects live in
// the database layer above this one; it registers their maker here at start-up.
#pragma once

#include "platform/base/FieldType.h"

#include <memory>
#include <string>
#include <vector>

class TTextList;

/// The dialect questions of load statements and literals. Dialects are stateless.
class TSqlDialect {
public:
    virtual ~TSqlDialect() = default;

    /// The name quoted for use in a statement.
    virtual std::string QuoteName(const std::string& Name) const = 0;
    /// The quoted table name, qualified by the quoted schema when that is not blank.
    virtual std::string QualifyName(const std::string& Schema, const std::string& Table) const = 0;
    /// The text escaped for use between single quotation marks.
    virtual std::string EscapeString(const std::string& Text) const = 0;
    /// The update-or-insert statement that matches rows by KeyField. FieldNames and ValueExprs have
    /// the same length and order; KeyField is one of FieldNames.
    virtual std::string GetUpsertSql(const std::string& Schema, const std::string& Table,
                                     const std::string& KeyField, const TTextList& FieldNames,
                                     const TTextList& ValueExprs) const = 0;
    /// What stands in a statement for the value of an ordinary column of that database type.
    virtual std::string GetParamExpr(const std::string& ParamName,
                                     const std::string& DBType) const = 0;
    /// The same for a large-object column.
    virtual std::string GetLobParamExpr(const std::string& ParamName,
                                        const std::string& DBType) const = 0;
    /// The expression of the current date and time ("sysdate"); empty when there is none.
    virtual std::string GetCurrentDateExpr() const = 0;
    /// Whether date columns are written through a text-to-date function.
    virtual bool SupportsStringToDate() const = 0;
    /// The name of the text-to-date function of a field type ("to_date"); empty for types that
    /// have none.
    virtual std::string GetStringToDateFunction(TFieldType FieldType) const = 0;
};

/// Makes the dialect of a database kind name; null for a kind it does not know.
using TSqlDialectMaker = std::unique_ptr<TSqlDialect> (*)(const std::string& DBKind);

/// Registers the maker used by CreateSqlDialect and returns the one it replaces (null at first).
TSqlDialectMaker SetSqlDialectMaker(TSqlDialectMaker Maker);
/// The dialect of a database kind; null when no maker is registered or the maker does not know
/// the kind.
std::unique_ptr<TSqlDialect> CreateSqlDialect(const std::string& DBKind);
/// The database kind names a dialect is made for, each in its own spelling; a kind's dialect,
/// its date-format parser and the SQL-script key DestDBType all take these names.
const std::vector<std::string>& SqlDialectKindNames();
