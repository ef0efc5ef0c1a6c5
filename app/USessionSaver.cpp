// The questions around saving a task: whether to save a changed session, and the save itself.
#include "app/USessionSaver.h"

#include "core/session/UConvertSession.h"
#include "app/USessionSaveDlg.h"
#include "core/ports/UUIAgent.h"

bool TSessionSaver::ConfirmSave() {
    if (FSession.IsEmpty())
        return false;
    return FSession.IsChanged() && AskSave();
}

bool TSessionSaver::AskSave() {
    return GetUIAgent().Confirm("Save changed session now?\r\n" + FSession.GetTitle());
}

std::string TSessionSaver::SaveDescription(const std::string& Title) {
    std::string Text;
    for (size_t Index = 0; Index < Title.size(); ++Index) {
        if (Title[Index] == '\r' && Index + 1 < Title.size() && Title[Index + 1] == '\n') {
            Text += "  ";
            ++Index;
            continue;
        }
        Text += Title[Index];
    }
    return "Save Session (" + Text + ")";
}

void TSessionSaver::Save() {
    std::unique_ptr<TSessionSaveDlg> Dialog = NewSessionSaveDlgWindow();
    Dialog->FileName = FSession.GetFileName();
    Dialog->Filter = FSession.GetFilter();
    Dialog->DefaultExt = FSession.GetDefaultExt();
    Dialog->Description = SaveDescription(FSession.GetTitle());
    if (Dialog->Execute())
        FSession.SaveToFile(Dialog->FileName);
    MakeBatchFile = Dialog->MakeBatchFile;
}
