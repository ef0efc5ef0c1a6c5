// Server and logon failures of the stand-in server expressed as the Oracle errors callers expect.
#pragma once

#include "platform/db/DbError.h"

#include <cstdint>
#include <string>

namespace db {

/// The fields of a server error report (libpq's PG_DIAG_* fields).
struct ServerErrorInfo {
    std::string SqlState;
    std::string Message;
    std::string Detail;
    std::string SchemaName;
    std::string TableName;
    std::string ColumnName;
    std::string ConstraintName;
    /// The server's advice on what to do, shown on a line of its own.
    std::string Hint;
    /// Raised by a RAISE of a trigger's or procedure's own code, not by the server.
    bool Raised = false;
    /// For a raised error: the function that raised it, when the server names it.
    std::string RaisedIn;
};

/// What the failing statement was doing; a few codes differ between insert, update and DDL.
enum class FailedStatementKind { Other, Insert, Update, Delete, Ddl, AlterTable, AlterColumnType };

/// An error "ORA-nnnnn: <text>" with Detail on the next line when it is not empty.
EDatabaseError MakeOracleError(const std::string& Code, const std::string& Text,
                               const std::string& Detail = {});

/// The Oracle error for a server error. A server message that already starts with "ORA-" (raised by
/// the compatibility functions) keeps its code and text. Unmapped states give "ORA-20000" with the
/// server text.
EDatabaseError MapServerError(const ServerErrorInfo& Info,
                              FailedStatementKind Kind = FailedStatementKind::Other);

/// Error (ORA-12899) naming its column as Oracle does: value too large for column "S"."T"."C"
/// (actual: N, maximum: M); a negative Actual is left out. Its other fields are kept.
EDatabaseError NameTooLargeColumn(const EDatabaseError& Error, const std::string& Schema,
                                  const std::string& Table, const std::string& Column,
                                  int64_t Actual, int64_t Maximum);

/// The Oracle error for a failed logon, from libpq's connection message. ByServiceName selects
/// ORA-12514 instead of ORA-12505 for an unknown database.
EDatabaseError MapLogonError(const std::string& LibpqMessage, bool ByServiceName);

} // namespace db
