// The run pages, last in every task wizard: after the page shows they offer to start, run the
// session with progress, let the user stop it, view the result, save the task and close. Closing
// the wizard while a run goes on asks first; stopping the run then closes once it has stopped.
#pragma once

#include "ui/wizard/UWizardDlg.h"

#include "core/ports/UUIAgent.h"

#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class TConvertSessionExecutor;
class TConvertTypeOptions;
class TDestDataViewer;
class TProgressBatchOutputer;
class TProgressConvertOutputer;

/// How the run pages save a task: the application registers its session manager here (the
/// windows cannot reach it themselves).
struct TWizardSessionSaver {
    /// Whether a changed session should be saved before the wizard closes (the user is asked):
    /// Yes saves, No closes without saving, Cancel keeps the wizard open.
    std::function<TYesNoAnswer(TConvertSession&)> ConfirmSave;
    /// Saves the session through the save dialog; true when it was saved.
    std::function<bool(TConvertSession&)> Save;
};
/// Registers the saver and gives the one before.
TWizardSessionSaver SetWizardSessionSaver(TWizardSessionSaver Saver);
const TWizardSessionSaver& GetWizardSessionSaver();

/// The run page of a one-item task.
class TOutputDlg : public TWizardDlg {
    Q_OBJECT
public:
    explicit TOutputDlg(QWidget* Parent = nullptr);
    ~TOutputDlg() override;

    QLabel* lblNotify;
    QProgressBar* pbConvert;
    QLabel* lblPercent;
    QLabel* lblMessage;
    QPlainTextEdit* memOutput;
    QPushButton* btnStop;
    QPushButton* btnClose;
    QPushButton* btnSaveConfig;
    QPushButton* btnView;

    /// Sets the start pending and queues the offer to start, which comes once the page shows.
    void LoadPage() override;
    /// Refuses while a run goes on. The user is asked "A task is running. Stop it and close?"; OK
    /// stops the run as the Stop button does, and the wizard closes once it has stopped; Cancel
    /// lets the run go on. On screen and without a run, the page asks whether to save a changed
    /// task first (MaySaveBeforeClose), whichever way the wizard is closed.
    bool CanCloseNow() override;

    /// Close ends the task: Enter presses it, and the keyboard starts there.
    QPushButton* DefaultButton() const override { return btnClose; }
    QWidget* FirstFocus() const override { return btnClose; }

    void FormActivate();
    void StartConvert();
    void RunSession();
    void StopSession();
    void DisableControls();
    void EnableControls();
    void btnCloseClick();
    void btnSaveConfigClick();
    /// Asks whether to save a changed task: Yes saves through the save dialog, No drops it; false
    /// (the wizard stays) when the question or the save dialog was cancelled.
    bool MaySaveBeforeClose();
    void btnViewClick();

    TConvertSessionExecutor& GetExecutor() const { return *FExecutor; }
    bool IsRunning() const { return FRunning; }
    bool IsStartPending() const { return FStartPending; }

protected:
    TOutputDlg(const std::string& FormName, QWidget* Parent);
    /// Puts the record progress controls into the top panel (the all-items page adds its own).
    void BuildRecordProgress(int NotifyHeight, int MessageHeight);
    /// A word-wrapped label as high as its text, at most MaxHeight.
    QLabel* NewTextLabel(const char* Name, int MaxHeight);
    void BuildMemo(const char* HeadingName, bool ReadOnly);
    void BuildButtons();

    std::unique_ptr<TConvertSessionExecutor> FExecutor;
    std::unique_ptr<TProgressConvertOutputer> FOutputer;
    std::unique_ptr<TDestDataViewer> FViewer;
    bool FRunning = false;
    bool FConfirming = false;
    bool FStartPending = false;
    bool FCloseAfterRun = false;
    bool FAskingToStop = false;
    bool FAskingToSave = false;
};

/// The run page of a task over a set of items: a second bar for the items.
class TOutputAllDlg : public TOutputDlg {
    Q_OBJECT
public:
    /// The options of the wizard being built give the noun of the items ("tables", "files").
    explicit TOutputAllDlg(const TConvertTypeOptions& Options, QWidget* Parent = nullptr);
    ~TOutputAllDlg() override;

    QProgressBar* pbBatch;
    QLabel* lblBatchPercent;
    QLabel* lblBatchMessage;
    QLabel* lblBatchNotify;

    TProgressBatchOutputer& GetBatchOutputer() const { return *FBatchOutputer; }

private:
    std::unique_ptr<TProgressBatchOutputer> FBatchOutputer;
};
