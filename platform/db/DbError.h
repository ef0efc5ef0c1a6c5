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

    /// The number of the Oracle code (942 for "ORA-00942"); 0 when there is none.
    int ErrorCode() const;
    /// Whether the error says the session is gone (the server ended it or stopped): nothing more
    /// can run on the connection until it logs on again.
    bool IsConnectionLost() const;
};

} // namespace db
