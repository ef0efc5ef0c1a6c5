// The batch-file dialog's window: the session, log and batch file names, OK, "Create & Schedule
// Task" and Cancel over the dialog logic of the core.
#pragma once

#include "core/batch/UBatchFileCreateDlg.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

/// The window of the batch-file dialog (objectName "SimpleBatchFileCreateDlg"). The three names
/// are chosen with the browse buttons, not typed: the session, which must exist, through an
/// open-file question, the log and batch files through save-file questions.
class TSimpleBatchFileCreateDlg : public QDialog, public TBatchFileCreateDlg {
    Q_OBJECT
public:
    explicit TSimpleBatchFileCreateDlg(QWidget* Parent = nullptr);

    /// The boxes' filters and start folders from their names; the boxes show the current names.
    void UpdateFilters() override;
    /// Shows the dialog modally through the prompt service; the result is Done.
    [[nodiscard]] bool Execute() override;

    /// Creates the batch file: "File <name> Created." and the file in the text viewer, then
    /// closes; a refused name shows its message and keeps the dialog open.
    void BtnOKClick();
    /// Creates the batch file and hands it to the scheduler program, then closes.
    void BtnScheduleTaskClick();
    void BtnCancelClick();
    /// A new session file name: the log and batch names follow it.
    void edtSessionFileChange();

    QLabel* lblSessionFile;
    QLabel* lblLogFile;
    QLabel* lblBatchFile;
    QLineEdit* edtSessionFile;
    QLineEdit* edtLogFile;
    QLineEdit* edtBatchFile;
    QToolButton* btnSessionFile;
    QToolButton* btnLogFile;
    QToolButton* btnBatchFile;
    QPushButton* BtnOK;
    QPushButton* BtnScheduleTask;
    QPushButton* BtnCancel;

private:
    /// The boxes' texts into the dialog logic's names.
    void TakeTexts();
    /// Asks for a file name for the box; the box keeps its text when cancelled.
    void Browse(QLineEdit* Box, const std::string& Filter, const std::string& DefaultExt,
                const std::string& Folder);

    /// The filter of every kind of session file, for a dialog given no session.
    static std::string AnySessionFileFilter();

    std::string FSessionFilter;
    std::string FBatchFilter;
    std::string FSessionFolder;
    std::string FLogFolder;
    std::string FBatchFolder;
};

/// Registers the window as the batch-file dialog of the program (once).
void RegisterBatchFileCreateWindow();
