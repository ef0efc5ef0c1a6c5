// What every batch-file dialog does apart from showing itself: the proposed file names, making the
// batch file and handing it to the scheduler.
#include "core/batch/UBatchFileCreateDlg.h"

#include "core/batch/UTaskScheduler.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/UTextList.h"

// Carries a session file name through the dialog to a written and, if asked, scheduled script: the
// name fills the text boxes, CreateBatchFile copies them into the owned options, and ScheduleTask
// hands the result on. The options must be set before SetSessionArgName, which otherwise changes
// only the label, and before CreateBatchFile, which otherwise throws. A separately registered
// maker supplies the concrete dialog.
void TBatchFileCreateDlg::SetSessionArgName(const std::string& Name) {
    if (!SameTextIgnoringCase(Name, "task"))
        return;
    SessionFileLabel = "Task File";
    if (FBatchOptions)
        FBatchOptions->SessionArgName = "task";
}

void TBatchFileCreateDlg::SetSessionFile(const std::string& FileName) {
    SessionFileText = FileName;
    UpdateFileNames();
    UpdateFilters();
}

// Overwrites whatever the log and batch boxes held: "/a/run.x" gives "/a/run.log" and "/a/run.sh".
void TBatchFileCreateDlg::UpdateFileNames() {
    // Only the extension at the end is replaced: a folder whose name holds the same text stays.
    if (ExtractFileExt(SessionFileText).empty())
        return;
    LogFileText = ChangeFileExt(SessionFileText, ".log");
    BatchFileText = ChangeFileExt(SessionFileText, ".sh");
}

bool TBatchFileCreateDlg::CreateBatchFile() {
    if (!FBatchOptions)
        throw EKestrova("The batch file dialog has no batch options.");
    FBatchOptions->SessionFile = SessionFileText;
    FBatchOptions->LogFile = LogFileText;
    FBatchOptions->BatchFile = BatchFileText;
    if (!FBatchOptions->Validate())
        return false;
    FBatchOptions->WriteBatchFile();
    return true;
}

bool TBatchFileCreateDlg::ScheduleTask(std::string& Output) {
    Output.clear();
    // Cleared first so that a failed validation or an exception leaves false here, not the value
    // of an earlier run.
    Done = false;
    if (!CreateBatchFile())
        return false;
    Done = ScheduleBatchFile(FBatchOptions->BatchFile, Output);
    return Done;
}

std::string TBatchFileCreateDlg::SessionFileFilter(const std::string& SessionFile) {
    const std::string Ext = ExtractFileExt(SessionFile);
    return "Session File (*" + Ext + ")|*" + Ext;
}

std::string TBatchFileCreateDlg::BatchFileFilter() {
    return std::string("Batch") + " File (*" + ".sh" + ")|*" + ".sh";
}

// A function-local static is built on first use, so a registration during another file's static
// initialization still finds it.
static TBatchFileCreateDlgMaker& DlgMaker() {
    static TBatchFileCreateDlgMaker Maker;
    return Maker;
}

TBatchFileCreateDlgMaker SetBatchFileCreateDlgMaker(TBatchFileCreateDlgMaker Maker) {
    TBatchFileCreateDlgMaker Previous = std::move(DlgMaker());
    DlgMaker() = std::move(Maker);
    return Previous;
}

std::unique_ptr<TBatchFileCreateDlg> NewBatchFileCreateDlgWindow() {
    std::unique_ptr<TBatchFileCreateDlg> Dialog;
    if (DlgMaker())
        Dialog = DlgMaker()();
    // Also catches a registered maker that returns null, so callers never receive a null dialog.
    if (!Dialog)
        throw EKestrova("No batch file dialog is available.");
    return Dialog;
}
