// The questions around saving a task: whether to save a changed session, and the save itself.
#include "app/USessionSaver.h"

#include "core/session/UConvertSession.h"
#include "app/USessionSaveDlg.h"
#include "core/ports/UUIAgent.h"
#include "core/options/sets/USourceSetOptions.h"
#include "core/options/source/UFileSourceOptions.h"
#include "core/options/source/USourceOptions.h"
#include "core/model/UConvertTypeOptions.h"

#include <cctype>

// Decides whether a session needs a save question, runs the save dialog and writes a confirmed
// session to its file. Save fills the dialog from the session and reads the answers back from the
// dialog's fields. A session without a file gets a proposed name without a folder, which the
// dialog's Validate later completes.
TYesNoAnswer TSessionSaver::ConfirmSave() {
    if (FSession.IsEmpty() || !FSession.IsChanged())
        return TYesNoAnswer::No;
    return AskSave();
}

TYesNoAnswer TSessionSaver::AskSave() {
    return GetUIAgent().AskYesNo("Confirm", "Save changed session now?\r\n" + FSession.GetTitle());
}

std::string TSessionSaver::SaveDescription(const std::string& Title) {
    std::string Text;
    for (size_t Index = 0; Index < Title.size(); ++Index) {
        // The bound check keeps a CR at the very end from reading past the text; a lone CR or LF
        // is copied as it stands.
        if (Title[Index] == '\r' && Index + 1 < Title.size() && Title[Index + 1] == '\n') {
            Text += "  ";
            ++Index;
            continue;
        }
        Text += Title[Index];
    }
    return "Save Session (" + Text + ")";
}

std::string TSessionSaver::ProposedFileName(const TConvertSession& Session) {
    if (!Session.GetFileName().empty())
        return Session.GetFileName();
    std::string Name = Session.GetConvertTypeOptions().ConvertType;
    const TSourceSetOptions& Set = Session.GetSourceSetOptions();
    std::string Item = Set.GetSourceOptions().ItemName;
    // A set is named by its first item, as its own item would name it, not by the one it read
    // last.
    if (const std::string First = Set.GetItemSourceName(0); !First.empty())
        Item = dynamic_cast<const TFileSourceOptions*>(&Set.GetSourceOptions())
                   ? FileNameWithoutFolderAndExt(First)
                   : First;
    if (const size_t Slash = Item.find_last_of("/\\"); Slash != std::string::npos)
        Item.erase(0, Slash + 1);
    // Only letters, digits, "-" and "_" of the item go into the name.
    std::string Clean;
    // With kind "FileToTable", an item "in/a b.c" reduced to "a b.c" gives "FileToTable_a_b_c".
    // Bytes from 0x80 up stay, so UTF-8 letters are not broken, and the cast is needed because
    // isalnum is undefined for negative values.
    for (const char C : Item)
        Clean += std::isalnum(static_cast<unsigned char>(C)) || C == '-' || C == '_' ||
                         static_cast<unsigned char>(C) >= 0x80
                     ? C
                     : '_';
    if (!Clean.empty())
        Name += (Name.empty() ? "" : "_") + Clean;
    if (Name.empty())
        Name = "Session";
    return Name + (Session.GetDefaultExt().empty() ? "" : "." + Session.GetDefaultExt());
}

bool TSessionSaver::Save() {
    std::unique_ptr<TSessionSaveDlg> Dialog = NewSessionSaveDlgWindow();
    Dialog->FileName = ProposedFileName(FSession);
    Dialog->OwnFileName = FSession.GetFileName();
    Dialog->Filter = FSession.GetFilter();
    Dialog->DefaultExt = FSession.GetDefaultExt();
    Dialog->Description = SaveDescription(FSession.GetTitle());
    const bool Confirmed = Dialog->Execute();
    // Set on every call, so a cancelled dialog also clears an earlier choice.
    MakeBatchFile = Confirmed && Dialog->MakeBatchFile;
    // The name is read from the dialog again, since Validate may have added a folder or extension
    // to the proposed one.
    if (Confirmed)
        FSession.SaveToFile(Dialog->FileName);
    return Confirmed;
}
