// The main window's small dialogs: the about box, the start-task dialog (offered at start at most
// once) and the update notices.
#pragma once

#include <memory>
#include <string>

class QWidget;
class TBackgroundUpdateCheck;

/// The main window owns one.
class TDialogFactory {
public:
    /// Parent of the dialogs (not owned; may be null).
    explicit TDialogFactory(QWidget* Owner = nullptr);
    ~TDialogFactory();
    TDialogFactory(const TDialogFactory&) = delete;
    TDialogFactory& operator=(const TDialogFactory&) = delete;

    void ShowAbout();
    /// The start-task dialog's choice; empty when closed without one.
    std::string SelectTask();
    /// SelectTask when ShowTaskListOnLaunch (true when missing) asks for it and it has not been
    /// shown yet by this factory; otherwise empty.
    std::string GetStartTaskChoice();
    void CheckUpdate();
    /// The automatic update check of a start: the web site is asked on a thread of its own, so
    /// that neither the window nor the logon waits for it; a notice, if any, comes later.
    void NotifyUpdate();

    bool IsTaskListShown() const { return FTaskListShown; }

private:
    QWidget* FOwner;
    bool FTaskListShown = false;
    std::unique_ptr<TBackgroundUpdateCheck> FUpdateCheck;
};
