// The questions around saving a task: whether to save a changed session, and the save itself
// through the save-session dialog.
#pragma once

#include "core/ports/UUIAgent.h"

#include <string>

class TConvertSession;

/// Made for one question about one session and freed at once.
class TSessionSaver {
public:
    /// The session is not owned.
    explicit TSessionSaver(TConvertSession& Session) : FSession(Session) {}

    /// No for an empty or unchanged session; otherwise the answer to AskSave.
    [[nodiscard]] TYesNoAnswer ConfirmSave();
    /// Asks "Save changed session now?" + CR LF + the session's title through the user-interface
    /// agent, in a confirmation box titled "Confirm" with the buttons Yes and No; Cancel when the
    /// user closed the box (a run without windows always answers No).
    [[nodiscard]] TYesNoAnswer AskSave();
    /// Shows the save-session dialog with the session's file name, filter, default extension and
    /// "Save Session (" + the title with every CR LF as two blanks + ")"; when it is confirmed the
    /// session is saved to the chosen file. MakeBatchFile takes the dialog's choice. False when
    /// the dialog was cancelled: nothing was saved.
    bool Save();

    /// Whether the user chose "Save & Make Batch File" in the last Save.
    bool MakeBatchFile = false;

    /// The name the dialog proposes: the session's file, or for a session without one the task
    /// kind and its source item ("FileToTable_people_csv" and the default extension), without a
    /// folder, so the dialog's rule puts it into the product folder.
    static std::string ProposedFileName(const TConvertSession& Session);

    /// The description label of the save dialog for a title.
    static std::string SaveDescription(const std::string& Title);

private:
    TConvertSession& FSession;
};
