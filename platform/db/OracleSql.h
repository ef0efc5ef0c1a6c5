// Oracle SQL as the system and its users write it, rewritten into the stand-in server's dialect.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

namespace db {

/// What a statement does, as far as the connection has to know.
enum class OracleStatementKind {
    /// SELECT or WITH: returns rows.
    Query,
    /// INSERT, UPDATE, DELETE, MERGE.
    Dml,
    /// CREATE, ALTER, DROP, RENAME, TRUNCATE, GRANT, REVOKE, COMMENT: commits the open transaction
    /// first.
    Ddl,
    /// COMMIT or ROLLBACK of the whole transaction (the connection runs them itself).
    Commit,
    Rollback,
    /// ALTER SESSION SET CURRENT_SCHEMA: Schema holds the new current schema.
    SetCurrentSchema,
    /// Anything else (SAVEPOINT, LOCK TABLE, SET TRANSACTION...): sent as rewritten.
    Other,
};

/// One statement after rewriting.
struct OracleStatement {
    /// The text the server runs. Named binds are $1..$n in the order of ParamNames.
    std::string ServerSql;
    /// Bind names (as first written, without ":"), one per $n; a name used twice appears once.
    std::vector<std::string> ParamNames;
    OracleStatementKind Kind = OracleStatementKind::Other;
    /// First word of the statement in upper case ("SELECT", "INSERT", "ALTER"...).
    std::string Verb;
    /// ALTER TABLE statements (their NULL and duplicate-column errors read differently).
    bool IsAlterTable = false;
    /// ALTER TABLE ... MODIFY that gives a column a new type.
    bool ChangesColumnType = false;
    /// Target of ALTER SESSION SET CURRENT_SCHEMA.
    std::string Schema;
    /// ALTER TABLE ... ADD: the table as to_regclass reads it, and each added column that has a
    /// default with its declared size (0 when it declares none), so that a default too large
    /// for its column can be named.
    std::string AlteredTable;
    std::vector<std::pair<std::string, int64_t>> AddedDefaults;

    bool ReturnsRows() const { return Kind == OracleStatementKind::Query; }
};

/// Rewrites one Oracle statement (a trailing ";" is dropped):
/// - unquoted identifiers are folded to upper case and double-quoted; keywords, function names,
/// string
///   literals, quoted identifiers and comments are left as written;
/// - named binds ":name" (also ":1") become $n, the same name sharing one number;
/// - "ROWNUM <= n" (and "< n", "= 1", "n >= ROWNUM") as a condition of a query's WHERE, also after
/// other
///   conditions joined by AND, becomes LIMIT n;
/// - sysdate, systimestamp and CURRENT_DATE become the server's statement time; "FROM dual" reads
/// an inline
///   one-row table; MINUS becomes EXCEPT; the literal '' becomes NULL (Oracle has no empty string);
///   q'[...]' and N'...' literals become plain literals;
/// - Oracle type names in CREATE TABLE, ALTER TABLE ADD/MODIFY and CAST become the types and
/// domains the
///   compatibility schema reports back as Oracle types; RENAME, DROP TABLE ... PURGE / CASCADE
///   CONSTRAINTS, schema-qualified index names and physical storage clauses are adapted.
/// Throws EDatabaseError "ORA-03001: unimplemented feature" with the reason for what the server
/// cannot run (outer joins with "(+)", CONNECT BY, PL/SQL blocks, ROWNUM outside a simple WHERE
/// condition), and the Oracle errors for unterminated literals and quoted names.
OracleStatement RewriteOracleSql(std::string_view Sql);

/// Bind names of an Oracle statement or script in order of first appearance, without ":" and
/// without repeats (compared ignoring case). Binds inside literals, quoted names and comments are
/// not binds.
std::vector<std::string> FindBindNames(std::string_view Sql);

/// Why Sql is not one query (a SELECT or WITH ... SELECT, parentheses around it allowed), read
/// token by token as the server reads it; empty when it is one. A statement that changes data,
/// one inside parentheses (a WITH's data-changing subquery), a second statement, and text the
/// server could read otherwise than this program (a "$" quote, a comment inside a comment, a
/// quoted text glued to a word as in E'...') are each a reason.
std::string NotOneQueryReason(std::string_view Sql);

/// The text with the secret of "IDENTIFIED BY <secret>" and "PASSWORD <secret>" replaced by "***",
/// for traces and logs.
std::string RedactSecrets(std::string_view Sql);

} // namespace db
