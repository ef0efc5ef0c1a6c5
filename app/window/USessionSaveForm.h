// The save-session dialog's window over the dialog logic of the application layer: the task's
// description, the session file box, OK, "Save & Make Batch File" and Cancel.
#pragma once

#include "app/USessionSaveDlg.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

/// The window of the save-session dialog (objectName "SessionSaveDlg", caption "Save Session").
class TSessionSaveForm : public QDialog, public TSessionSaveDlg {
public:
    explicit TSessionSaveForm(QWidget* Parent = nullptr);

    /// Shows the dialog modally through the prompt service, starting in the folder of the file
    /// name (the user's Documents folder without one); the result is Confirmed.
    [[nodiscard]] bool Execute() override;

    /// Checks the name (Validate); a refused name is shown in a message box and the box takes the
    /// focus; otherwise confirms and closes.
    void BtnSaveClick();
    /// The same, asking for the batch file to follow.
    void BtnBatchClick();
    void BtnCancelClick();

    /// Asks "Replace it?" (Yes and No), except for the name the file dialog of "..." has just
    /// asked about.
    [[nodiscard]] bool ConfirmReplace(const std::string& Name) override;

    QLabel* lblDescription;
    QLabel* lblSessionFile;
    QLineEdit* edtSessionFile;
    QToolButton* btnBrowse;
    QPushButton* BtnSave;
    QPushButton* BtnBatch;
    QPushButton* BtnCancel;

private:
    [[nodiscard]] bool CheckName();

    std::string FInitialFolder;
    /// The file chosen through "...", whose replacing the file dialog has asked about.
    std::string FChosenFile;
};

/// Registers the window as the save-session dialog of the program (once).
void RegisterSessionSaveWindow();
/// Makes the run pages of the wizards ask "Save changed session now?" and save through the
/// save-session dialog (registered with it).
void RegisterWizardSessionSaver();
