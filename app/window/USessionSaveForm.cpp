// The save-session dialog's window.
#include "app/window/USessionSaveForm.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"
#include "app/USessionManager.h"
#include "app/USessionSaver.h"
#include "ui/pages/task/UOutputDlg.h"

#include "core/session/UConvertSession.h"
#include "platform/text/Paths.h"
#include "support/USysInfo.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the widgets as children of the dialog, which deletes them with itself, and connects the
// buttons. Description and file name are not filled in here but by each Execute.
TSessionSaveForm::TSessionSaveForm(QWidget* Parent) : QDialog(Parent) {
    setObjectName("SessionSaveDlg");
    setWindowTitle("Save Session");
    auto* Layout = new QVBoxLayout(this);
    lblDescription = new QLabel(this);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    Layout->addWidget(lblDescription);
    lblSessionFile = new QLabel("Session File", this);
    Layout->addWidget(lblSessionFile);
    auto* FileRow = new QHBoxLayout();
    edtSessionFile = new QLineEdit(this);
    edtSessionFile->setObjectName("edtSessionFile");
    edtSessionFile->setMinimumWidth(440);
    btnBrowse = new QToolButton(this);
    btnBrowse->setObjectName("btnBrowse");
    btnBrowse->setText("...");
    FileRow->addWidget(edtSessionFile, 1);
    FileRow->addWidget(btnBrowse);
    Layout->addLayout(FileRow);
    auto* Buttons = new QHBoxLayout();
    Buttons->addStretch();
    BtnSave = new QPushButton("OK", this);
    BtnSave->setObjectName("BtnSave");
    // Enter in the file box presses this button.
    BtnSave->setDefault(true);
    // The doubled && shows as one "&"; a single one would be taken as the mark of a shortcut key.
    BtnBatch = new QPushButton("Save && Make Batch File", this);
    BtnBatch->setObjectName("BtnBatch");
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    for (QPushButton* Button : {BtnSave, BtnBatch, BtnCancel})
        Buttons->addWidget(Button);
    Layout->addLayout(Buttons);
    connect(BtnSave, &QPushButton::clicked, this, Guarded([this] { BtnSaveClick(); }));
    connect(BtnBatch, &QPushButton::clicked, this, Guarded([this] { BtnBatchClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] { BtnCancelClick(); }));
    connect(btnBrowse, &QToolButton::clicked, this, Guarded([this] {
                const std::string Chosen =
                    AskSaveFileName({"Save Session", Filter, DefaultExt, FInitialFolder});
                // An empty name means that the file dialog was cancelled: the box and the
                // remembered choice stay as they were.
                if (!Chosen.empty()) {
                    FChosenFile = Chosen;
                    edtSessionFile->setText(QString::fromStdString(Chosen));
                }
            }));
    // Holds until Execute is given a file name, whose folder then takes its place.
    FInitialFolder = GetUserDocumentsFolder();
}

// Resets the answers of an earlier showing first, so one object can be shown again. FChosenFile
// matters most: a name left from last time would let ConfirmReplace agree without asking.
bool TSessionSaveForm::Execute() {
    lblDescription->setText(QString::fromStdString(Description));
    edtSessionFile->setText(QString::fromStdString(FileName));
    if (!FileName.empty())
        FInitialFolder = ExtractFilePath(FileName);
    Confirmed = false;
    MakeBatchFile = false;
    FChosenFile.clear();
    // The result of the dialog is not used. Confirmed is already false and only the two save
    // buttons set it, so closing the window any other way counts as Cancel.
    GetPrompt().ExecDialog(*this);
    return Confirmed;
}

// Copies the box into FileName, which Validate then checks and may complete. False means the
// dialog has to stay open, with the focus back in the box.
bool TSessionSaveForm::CheckName() {
    FileName = edtSessionFile->text().toStdString();
    std::string Error;
    const bool Valid = Validate(Error);
    // The completed name goes back into the box, also when the probe refused it.
    edtSessionFile->setText(QString::fromStdString(FileName));
    if (!Valid) {
        // A declined replace was the user's own answer: nothing more to tell.
        if (!Error.empty())
            GetPrompt().ShowMessage(Error);
        edtSessionFile->setFocus();
    }
    return Valid;
}

bool TSessionSaveForm::ConfirmReplace(const std::string& Name) {
    // The texts must match exactly. If "cities" was chosen and the check completes it to
    // "cities.uld", the names differ and the question is asked, as it is when the user edits the
    // box after choosing.
    if (!FChosenFile.empty() && Name == FChosenFile)
        return true;
    // Only a clear Yes replaces the file; another answer refuses the name.
    return GetPrompt().AskYesNo("Confirm", ReplaceQuestion(Name), false) == TYesNoAnswer::Yes;
}

void TSessionSaveForm::BtnSaveClick() {
    if (!CheckName())
        return;
    // Set before accept(), since Execute returns this field once the dialog has closed. A refused
    // name returned above, leaving the dialog open to be corrected.
    Confirmed = true;
    accept();
}

void TSessionSaveForm::BtnBatchClick() {
    if (!CheckName())
        return;
    // Only a request: the batch file is not written here, the flag is left for the code that
    // called Execute.
    MakeBatchFile = true;
    Confirmed = true;
    accept();
}

void TSessionSaveForm::BtnCancelClick() {
    Confirmed = false;
    reject();
}

void RegisterSessionSaveWindow() {
    static bool Registered = false;
    // A second call changes nothing, so RegisterWizardSessionSaver can call this without knowing
    // whether the window is already registered.
    if (Registered)
        return;
    Registered = true;
    // The maker runs each time a dialog is wanted, so the parent is the window active at that
    // moment, or none. The caller owns the dialog; deleting it also takes it off its parent's list
    // of children.
    SetSessionSaveDlgMaker(
        [] { return std::make_unique<TSessionSaveForm>(QApplication::activeWindow()); });
}

void RegisterWizardSessionSaver() {
    // The savers below open the save-session dialog through the registered maker, so the window is
    // registered first.
    RegisterSessionSaveWindow();
    // The run pages ask and save through the session manager of the application object; without
    // one (a window shown on its own) they still ask the same question and show the same dialog.
    SetWizardSessionSaver({[](TConvertSession& Session) {
                               // The manager is looked up at each call, not at registration, so
                               // one created later is still found.
                               if (TSessionManager* Manager = GetSessionManager())
                                   return Manager->ConfirmSaveSession(Session);
                               TSessionSaver Saver(Session);
                               return Saver.ConfirmSave();
                           },
                           [](TConvertSession& Session) {
                               if (TSessionManager* Manager = GetSessionManager())
                                   return Manager->SaveSession(Session);
                               TSessionSaver Saver(Session);
                               // Without a manager, success takes three things: Save agreed, the
                               // session has a file name, and that file exists on disk.
                               return Saver.Save() && !Session.GetFileName().empty() &&
                                      FileExists(Session.GetFileName());
                           }});
}
