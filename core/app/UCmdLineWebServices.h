// The error report and the update check of a command-line run: off unless conf.ini asks for them.
#pragma once

#include <memory>

class TUIAgent;

/// Held for the length of a command-line run. When conf.ini "CmdLineErrorReport" is true and no
/// windowed agent is registered, errors shown to the user are also reported (without a screenshot)
/// and a run that logged errors offers its report; otherwise nothing changes.
class TCmdLineWebServices {
public:
    TCmdLineWebServices();
    ~TCmdLineWebServices();
    TCmdLineWebServices(const TCmdLineWebServices&) = delete;
    TCmdLineWebServices& operator=(const TCmdLineWebServices&) = delete;

    /// After the run: the daily update check when conf.ini "CmdLineCheckUpdate" is true, with its
    /// notice on the standard error stream. A failed check is only logged, in the run's log
    /// (logger "cmdline"). Runs once: later calls do nothing.
    void AfterRun();
    /// AfterRun of the services held now, if any: called by the run while its log is open.
    static void AfterRunOfCurrent();

private:
    bool FAfterRunDone = false;
    std::unique_ptr<TUIAgent> FAgent;
    TUIAgent* FPrevious = nullptr;
};
