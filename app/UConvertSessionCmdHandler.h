// Runs one session file of a command-line run through the engine, with its lines in the log file.
#pragma once

#include <string>

class TConvertSessionObjectFactory;

/// How a session run ended, for the exit status of the process.
enum class TSessionRunResult {
    /// Every item was converted without a failed record.
    Succeeded,
    /// At least one item failed or failed in part.
    ItemsFailed,
    /// The run itself failed.
    RunFailed,
};

/// Runs a session file with the session object factory's session, outputer and executor.
class TConvertSessionCmdHandler {
public:
    /// The factory is not owned.
    explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory& Factory) : FFactory(Factory) {}

    /// Loads the session of the file, makes the log outputer of LogFile and the executor, sets
    /// CurrentConvertTypeOptions to the session's kind while it runs, and runs every item. The
    /// executor reports the failures of the conversion itself; errors of loading the session
    /// pass on to the caller.
    TSessionRunResult Execute(const std::string& SessionFile, const std::string& LogFile);

private:
    TConvertSessionObjectFactory& FFactory;
};
