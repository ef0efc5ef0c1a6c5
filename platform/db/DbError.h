// The one error type of the database-access layer: its text starts with the Oracle code and
// message.
#pragma once

#include "platform/base/Error.h"

#include <cstdint>
#include <string>

namespace db {

/// A failure reported by the database or by the access layer. For server errors what() is
/// "ORA-nnnnn: <Oracle text>" followed by a line break and the server's own detail;
/// client-side misuse (unknown parameter, closed data set) has a plain text and an empty Code.
class EDatabaseError : public EKestrova {
public:
    explicit EDatabaseError(const std::string& Message) : EKestrova(Message) {}
    EDatabaseError(const std::string& Message, std::string Code, std::string SqlState = {})
        : EKestrova(Message), Code(std::move(Code)), SqlState(std::move(SqlState)) {}

    /// "ORA-00942" and the like; empty for client-side errors.
    std::string Code;
    /// The server's five-character SQLSTATE when the server raised the error.
    std::string SqlState;
    /// Element of an array execution that failed (0-based); -1 when not an array execution.
    int64_t ErrorIndex = -1;
    /// The statement that failed, as the caller wrote it (scripts fill it).
    std::string Statement;
    /// Position of the failing statement in a script (0-based); -1 when not from a script.
    int StatementIndex = -1;
    /// Whether the error ended a commit whose answer never came (the connection closed after it
    /// was sent): the server may or may not have made it.
    bool CommitOutcomeUnknown = false;

    /// The number of the Oracle code (942 for "ORA-00942"); 0 when there is none.
    int ErrorCode() const;
    /// Whether the error says the session is gone (the server ended it or stopped): nothing more
    /// can run on the connection until it logs on again.
    bool IsConnectionLost() const {
        // ORA-03113/ORA-03114, or the server's own codes for a session ended by an administrator
        // or a shutdown (57P01-57P03) and for a broken connection (class 08).
        return Code == "ORA-03113" || Code == "ORA-03114" || SqlState.rfind("57P0", 0) == 0 ||
               SqlState.rfind("08", 0) == 0;
    }
    /// Whether the statement was cancelled (ORA-01013): asked by the user or by a stop of the
    /// run. Like a lost connection it ends the statement's run; it says nothing about a row.
    bool IsCancelled() const { return Code == "ORA-01013"; }
    /// Whether the statement's table or view is not there (ORA-00942): no row of it can be
    /// written, whatever its values.
    bool IsTableMissing() const { return Code == "ORA-00942"; }
};

} // namespace db
