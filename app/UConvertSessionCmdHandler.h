// Runs one session file of a command-line run through the engine, with its lines in the log file.
#pragma once

#include <cstdint>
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

/// The summary of one session run without a log file: the session file, then "items N (succeeded
/// S, partly P, failed F), rows read R, loaded L, rejected J, elapsed" and the time; when rows
/// read were neither loaded nor rejected (an update's rows that matched none, the rows past an
/// error limit), ", not loaded N" follows the rejected ones. Rows read are at least the rows
/// loaded and rejected.
std::string SummaryLine(const std::string& SessionFile, int64_t Items, int64_t SucceededItems,
                        int64_t PartlyItems, int64_t RowsRead, int64_t RowsLoaded,
                        int64_t RowsRejected, double ElapsedMs);

/// Runs a session file with the session object factory's session, outputer and executor.
class TConvertSessionCmdHandler {
public:
    /// The factory is not owned.
    explicit TConvertSessionCmdHandler(TConvertSessionObjectFactory& Factory) : FFactory(Factory) {}

    /// Loads the session of the file and checks its settings (an invalid one is logged and fails
    /// the run before anything is converted), makes the log outputer of LogFile and the
    /// executor, sets CurrentConvertTypeOptions to the session's kind while it runs, and runs
    /// every item. The executor reports the failures of the conversion itself; errors of loading
    /// the session pass on to the caller. Without a log file the run's lines go to the standard
    /// error stream and SummaryLine to the standard output.
    TSessionRunResult Execute(const std::string& SessionFile, const std::string& LogFile);

private:
    TConvertSessionObjectFactory& FFactory;
};
