// What every batch-file dialog does apart from showing itself: the proposed file names, making the
// batch file and handing it to the scheduler. The window layer derives its form from it.
#pragma once

#include "core/batch/UBatchOptions.h"

#include <functional>
#include <memory>
#include <string>

/// The batch-file dialog without its window. The window shows the three file-name texts and the
/// session label, lets the user change them, and calls CreateBatchFile (OK) or ScheduleTask
/// ("Create & Schedule Task"); a failure leaves the dialog open with GetBatchOptions()->ErrorMsg
/// or the scheduler's message shown.
class TBatchFileCreateDlg {
public:
    TBatchFileCreateDlg() = default;
    virtual ~TBatchFileCreateDlg() = default;
    TBatchFileCreateDlg(const TBatchFileCreateDlg&) = delete;
    TBatchFileCreateDlg& operator=(const TBatchFileCreateDlg&) = delete;

    /// The texts of the session-file, log-file and batch-file boxes.
    std::string SessionFileText;
    std::string LogFileText;
    std::string BatchFileText;
    /// The caption of the session-file label.
    std::string SessionFileLabel = "Session File";
    /// Whether the batch file was made (and, for the scheduling button, scheduled).
    bool Done = false;

    /// Takes the batch options (owned from now on).
    void SetBatchOptions(std::unique_ptr<TBatchOptions> Options) {
        FBatchOptions = std::move(Options);
    }
    TBatchOptions* GetBatchOptions() const { return FBatchOptions.get(); }
    /// "task" in any letter case makes the label "Task File" and the options' argument "task".
    void SetSessionArgName(const std::string& Name);
    /// Puts the name into the session box, then UpdateFileNames and UpdateFilters.
    void SetSessionFile(const std::string& FileName);
    /// The log box gets the session file name with its extension replaced by ".log", the batch
    /// box the same with ".sh"; nothing when the session file name has no extension.
    void UpdateFileNames();

    /// The file filters of the boxes; the window's business.
    virtual void UpdateFilters() = 0;
    /// Shows the dialog modally; the result is Done.
    [[nodiscard]] virtual bool Execute() = 0;

    /// Copies the three texts into the options; when their validation fails gives false (the
    /// reason in the options' ErrorMsg), else writes the batch file and gives true. Errors of
    /// writing the file pass on.
    [[nodiscard]] bool CreateBatchFile();
    /// CreateBatchFile, then hands the batch file to the scheduler program; Done and the result
    /// are whether it ran and succeeded, Output is what it printed. A missing scheduler program
    /// raises EKestrova with its message (the batch file stays made).
    [[nodiscard]] bool ScheduleTask(std::string& Output);

    /// The filter text of the session box: "Session File (*<ext>)|*<ext>".
    static std::string SessionFileFilter(const std::string& SessionFile);
    /// The filter text of the batch box: "Batch File (*.sh)|*.sh".
    static std::string BatchFileFilter();

private:
    std::unique_ptr<TBatchOptions> FBatchOptions;
};

/// The maker of the window layer's batch-file dialog.
using TBatchFileCreateDlgMaker = std::function<std::unique_ptr<TBatchFileCreateDlg>()>;
/// Registers the maker (empty unregisters); returns the one registered before.
TBatchFileCreateDlgMaker SetBatchFileCreateDlgMaker(TBatchFileCreateDlgMaker Maker);
/// A new dialog of the registered maker. Raises EKestrova "No batch file dialog is available."
/// without one (a run without windows).
std::unique_ptr<TBatchFileCreateDlg> NewBatchFileCreateDlgWindow();
