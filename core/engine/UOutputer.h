// Base of every outputer: where the lines of a run go.
#pragma once

#include <string>

class TConvertStatus;

/// Receives the lines of a run and, through AttachStatus, the events of its items.
class TOutputer {
public:
    TOutputer() = default;
    virtual ~TOutputer() = default;
    TOutputer(const TOutputer&) = delete;
    TOutputer& operator=(const TOutputer&) = delete;

    /// Binds the outputer to the status of the record loop (not owned; must outlive the run).
    virtual void AttachStatus(TConvertStatus& Status) = 0;
    /// Clears what the outputer shows before a run; nothing here.
    virtual void Clear() {}
    /// Appends the text as one time-stamped line to the log file when one is set; otherwise
    /// nothing. Errors of the file (EInOutError) reach the caller, unless lines the file cannot
    /// take go to the standard error stream (SetLogFailuresToStdErr).
    virtual void WriteLine(const std::string& Text);
    /// The run has ended: Failed as its exit status would tell on the command line, Reason the
    /// first thing that went wrong (empty when nothing is known). Nothing here.
    virtual void EndRun(bool /*Failed*/, const std::string& /*Reason*/) {}

    /// Whether lines the log file cannot take go to the standard error stream (a run without
    /// windows, where that stream is the only other witness) rather than failing WriteLine.
    void SetLogFailuresToStdErr(bool Value) { FLogFailuresToStdErr = Value; }

    /// The file that receives the lines; empty (the default) writes no file.
    void SetLogFileName(const std::string& FileName) { FLogFileName = FileName; }
    const std::string& GetLogFileName() const { return FLogFileName; }

private:
    std::string FLogFileName;
    bool FLogFailuresToStdErr = false;
};
