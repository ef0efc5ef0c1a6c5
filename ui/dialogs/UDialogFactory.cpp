// The main window's small dialogs.
#include "ui/UDialogFactory.h"

#include "ui/UAboutBoxDialog.h"
#include "ui/UNotifyUpdateDlg.h"
#include "ui/UPromptService.h"
#include "ui/UStartTaskDlg.h"

void TDialogFactory::ShowAbout() {
    TAboutBoxDialog Dialog(FOwner);
    GetPrompt().ExecDialog(Dialog);
}

std::string TDialogFactory::SelectTask() {
    TStartTaskDlg Dialog(FOwner);
    GetPrompt().ExecDialog(Dialog);
    return Dialog.Choice;
}

std::string TDialogFactory::GetStartTaskChoice() {
    if (!ReadShowTaskListOnLaunch() || FTaskListShown)
        return "";
    FTaskListShown = true;
    return SelectTask();
}

void TDialogFactory::CheckUpdate() {
    TNotifyUpdateDlg::CheckUpdate();
}

void TDialogFactory::NotifyUpdate() {
    TNotifyUpdateDlg::NotifyUpdate();
}
