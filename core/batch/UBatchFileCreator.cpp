// Opens the batch-file dialog, empty or preset with a session file.
#include "core/batch/UBatchFileCreator.h"

#include "core/batch/UBatchFileCreateDlg.h"

// Gets a fresh dialog from the derived creator, runs it and destroys it on return. A preset
// session file goes in before Execute, so the log and batch names are already proposed when the
// dialog shows.
bool TBatchFileCreator::Execute() {
    std::unique_ptr<TBatchFileCreateDlg> Dialog = NewBatchFileCreateDlg();
    return Dialog->Execute();
}

bool TBatchFileCreator::ExecuteForSessionFile(const std::string& SessionFile) {
    std::unique_ptr<TBatchFileCreateDlg> Dialog = NewBatchFileCreateDlg();
    Dialog->SetSessionFile(SessionFile);
    return Dialog->Execute();
}

static TBatchFileCreator* ProcessBatchFileCreator = nullptr;

TBatchFileCreator* GetBatchFileCreator() {
    return ProcessBatchFileCreator;
}

void SetBatchFileCreator(TBatchFileCreator* Creator) {
    ProcessBatchFileCreator = Creator;
}
