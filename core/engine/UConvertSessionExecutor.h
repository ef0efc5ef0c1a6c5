// Runs a conversion session: its items in turn, each prepared by the session and converted by the
// record loop, with a line for every step and a summary of the items.
#pragma once

#include "core/engine/USessionExecutor.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

class TBatchOutputer;
class TConvertOutputer;
class TConvertSession;
class TGridDataConverter;

/// The executor of a conversion session. Everything runs on the calling thread; Stop may be called
/// from a window event handled inside the record loop.
class TConvertSessionExecutor : public TSessionExecutor {
public:
    /// Makes its own record loop.
    TConvertSessionExecutor();
    ~TConvertSessionExecutor() override;

    /// Takes the session, which must be a TConvertSession (EKestrova otherwise), and hands its
    /// conversion item to the record loop.
    void SetSession(TTaskSession* Session) override;
    /// Runs every item (ConvertAll) and flushes the writer; true unless the run itself failed (a
    /// failed item does not fail the run). Writes "Converting..." first; at the end tells the
    /// outputer whether the run failed (EndRun), and tells the user how this run ended, whatever
    /// was logged before it: the error report "Convert Has Exception." when a fault of the program
    /// ended an item or the run, else, when the run failed (HasFailed), a plain "The run did not
    /// succeed."; the reasons follow, one a line. A run that succeeded shows no box.
    bool Execute() override;
    /// Stops the record loop and the item list, and writes "Stopped".
    void Stop() override;
    /// Converts the items in turn. A failed item is reported "Failed" and the next one runs; an
    /// item that stopped, had failed records or wrote a value otherwise than it was given is
    /// "Partly"; others "Success". Ends with the total of records and, for more than one item,
    /// the item counts and the failed items' names.
    void ConvertAll();

    /// The all-items outputer of a run of many items (not owned; nullptr for none).
    void SetBatchOutputer(TBatchOutputer* BatchOutputer) { FBatchOutputer = BatchOutputer; }
    TGridDataConverter& GetConverter() const { return *FConverter; }
    /// Records converted by the last run, over all items.
    int64_t GetTotalRecords() const { return FTotalRecords; }
    /// Rows read and rows rejected by the last run, over all items, failed ones included: the
    /// sums of the items' own lines.
    int64_t GetRowsRead() const { return FRowsRead; }
    int64_t GetRowsRejected() const { return FRowsRejected; }
    /// Whether an item failed because the database connection was lost (the later items were not
    /// run).
    bool IsConnectionLost() const { return FConnectionLost; }
    /// Whether a change of the last run may or may not have been made: a commit, or the emptying
    /// of a replace's table, whose answer never came.
    bool IsChangeUnknown() const { return FChangeUnknown; }
    /// Whether the work after the items failed (a loaded file that could not be moved).
    bool IsAfterRunFailed() const { return FAfterRunFailed; }
    /// The signal that stopped the run (SIGINT, SIGTERM), or 0.
    int GetStopSignal() const { return FStopSignal; }
    /// Whether the last run ended as a command-line run with a non-zero exit status does: the run
    /// itself failed, an item did not end "Success" (or was not run), the run was stopped, or the
    /// work after the items failed.
    bool HasFailed() const;
    /// What went wrong in the last run, one reason a line, first first: the errors it logged, the
    /// items that ended partly and the stop. At most a few, each cut short.
    const std::vector<std::string>& GetFailureReasons() const { return FFailureReasons; }

private:
    /// Writes the text through the outputer and logs it at debug level.
    void Output(const std::string& Text);
    void WriteLine(const std::string& Text);
    void DumpSession();
    /// "Item N of M", with " (name)" when the name is known: how failures name an item.
    std::string ItemText(int32_t ItemIndex, const std::string& ItemName) const;
    /// Writes "Convert Failed", the tagged line "[error]", a tab, StepName and ":", then the
    /// message; reports the item "Failed" and logs StepName, ": " and the message as an error.
    void ReportItemException(const std::exception& Error, const std::string& StepName);
    void ReportItem(const std::string& Status);
    /// Keeps the reason, unless it is kept already or enough are.
    void AddFailureReason(const std::string& Reason);

    bool FStopped = false;
    /// Within Execute: only then does a Stop reach the layers that wait on the database.
    bool FExecuting = false;
    bool FConnectionLost = false;
    bool FChangeUnknown = false;
    bool FAfterRunFailed = false;
    /// Whether a fault of the program (not the user's input, files or server) ended an item or
    /// the run: only then is the error report offered.
    bool FProgramFault = false;
    int FStopSignal = 0;
    int32_t FItemCount = 0;
    int32_t FSucceededItems = 0;
    bool FRunCompleted = false;
    std::vector<std::string> FFailureReasons;
    int64_t FTotalRecords = 0;
    int64_t FRowsRead = 0;
    int64_t FRowsRejected = 0;
    TConvertSession* FConvertSession = nullptr;
    std::unique_ptr<TGridDataConverter> FConverter;
    TConvertOutputer* FConvertOutputer = nullptr;
    TBatchOutputer* FBatchOutputer = nullptr;
};
