// Opens the batch-file dialog, empty or preset with a session file; the product's creator decides
// which dialog and options.
#pragma once

#include <memory>
#include <string>

class TBatchFileCreateDlg;

/// Base of the batch-file creators.
class TBatchFileCreator {
public:
    TBatchFileCreator() = default;
    virtual ~TBatchFileCreator() = default;
    TBatchFileCreator(const TBatchFileCreator&) = delete;
    TBatchFileCreator& operator=(const TBatchFileCreator&) = delete;

    /// "task" in any letter case makes the dialog speak of a task file; empty in this program.
    std::string SessionArgName;

    /// A new dialog with its batch options.
    virtual std::unique_ptr<TBatchFileCreateDlg> NewBatchFileCreateDlg() = 0;
    /// Shows a dialog with no session preset; whether a batch file was made.
    bool Execute();
    /// Shows a dialog preset with the session file (and the log and batch names made from it);
    /// whether a batch file was made.
    bool ExecuteForSessionFile(const std::string& SessionFile);
};

/// The process's batch-file creator (not owned; nullptr until the application publishes it).
TBatchFileCreator* GetBatchFileCreator();
void SetBatchFileCreator(TBatchFileCreator* Creator);
