// The runner of SQL scripts that the table creator and the dialogs hand their statements to.
#pragma once

#include <string>

/// Runs an SQL text as a script (each statement in turn) on one side's connection. The database
/// object factory owns the side's executor; the executor over the data-access layer derives from
/// this class.
class TSqlExecutor {
public:
    virtual ~TSqlExecutor() = default;
    /// Runs every statement of the text; true when it ran. A failing statement raises an error
    /// carrying the database's message rather than returning false.
    virtual bool Execute(const std::string& Sql) = 0;
};
