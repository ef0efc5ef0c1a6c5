// The main window's small dialogs: the about box, the start-task dialog (offered at start at most
// once) and the update notices.
#pragma once

#include <string>

class QWidget;

/// The main window owns one.
class TDialogFactory {
public:
    /// Parent of the dialogs (not owned; may be null).
    explicit TDialogFactory(QWidget* Owner = nullptr) : FOwner(Owner) {}

    void ShowAbout();
    /// The start-task dialog's choice; empty when closed without one.
    std::string SelectTask();
    /// SelectTask when ShowTaskListOnLaunch (true when missing) asks for it and it has not been
    /// shown yet by this factory; otherwise empty.
    std::string GetStartTaskChoice();
    void CheckUpdate();
    void NotifyUpdate();

    bool IsTaskListShown() const { return FTaskListShown; }

private:
    QWidget* FOwner;
    bool FTaskListShown = false;
};
