// The main window's small dialogs.
#include "ui/dialogs/UDialogFactory.h"

#include "ui/dialogs/UAboutBoxDialog.h"
#include "ui/dialogs/UNotifyUpdateDlg.h"
#include "ui/base/UPromptService.h"
#include "ui/dialogs/UStartTaskDlg.h"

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
