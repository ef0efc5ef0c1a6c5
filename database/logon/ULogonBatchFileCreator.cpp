// The batch-file creator of this program.
#include "database/logon/ULogonBatchFileCreator.h"

#include "core/batch/UBatchFileCreateDlg.h"
#include "core/app/UDataApp.h"
#include "database/logon/ULogonBatchOptions.h"

// Takes a dialog from the window layer and hands it new batch options that point at the
// application's own two logon options, so the dialog works on the live logons.
std::unique_ptr<TBatchFileCreateDlg> TLogonBatchFileCreator::NewBatchFileCreateDlg() {
    std::unique_ptr<TBatchFileCreateDlg> Dialog = NewBatchFileCreateDlgWindow();
    auto Options = std::make_unique<TLogonBatchOptions>();
    TDataApp& App = TDataApp::GetInstance();
    Options->SourceLogonOption = App.GetSourceLogonOption();
    Options->DestLogonOption = App.GetDestLogonOption();
    // The move empties Options, so both logon pointers must be set before it.
    Dialog->SetBatchOptions(std::move(Options));
    Dialog->SetSessionArgName(SessionArgName);
    return Dialog;
}
