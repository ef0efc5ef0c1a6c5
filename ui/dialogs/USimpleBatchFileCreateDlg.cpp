// The batch-file dialog's window.
#include "ui/dialogs/USimpleBatchFileCreateDlg.h"

#include "ui/base/UGuardedSlots.h"
#include "ui/base/UPromptService.h"
#include "ui/base/USaveFileQuestion.h"
#include "ui/base/UTextViewerForm.h"

#include "core/model/UConvertTypeOptions.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "support/USysInfo.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Lets the user pick a session, a log and a batch file and then writes the batch file, with or
// without handing it to the scheduler. The names live twice, in the read-only boxes and in the
// inherited SessionFileText, LogFileText and BatchFileText: UpdateFilters copies names to boxes,
// TakeTexts copies boxes to names. A new session name runs edtSessionFileChange, which recomputes
// the other names and refreshes the boxes, filters and folders. Both creating buttons call
// TakeTexts first, then CreateBatchFile, and leave their outcome in Done, which Execute returns
// after the modal run.
TSimpleBatchFileCreateDlg::TSimpleBatchFileCreateDlg(QWidget* Parent) : QDialog(Parent) {
    setObjectName("SimpleBatchFileCreateDlg");
    setWindowTitle("Create Batch File");
    auto* Layout = new QVBoxLayout(this);
    auto* Panel = new QFrame(this);
    Panel->setFrameShape(QFrame::StyledPanel);
    auto* Grid = new QGridLayout(Panel);
    // The label, box and button are references to the member pointers, so each call both builds a
    // row of the grid and sets three members. The pointers hold nothing usable before their Row
    // call, so the connects below must stay after all three.
    auto Row = [&](int At, const char* Caption, QLabel*& Label, QLineEdit*& Box,
                   QToolButton*& Button, const char* BoxName, const char* ButtonName) {
        Label = new QLabel(Caption, Panel);
        Box = new QLineEdit(Panel);
        Box->setObjectName(BoxName);
        Box->setReadOnly(true);
        Box->setMinimumWidth(420);
        Button = new QToolButton(Panel);
        Button->setObjectName(ButtonName);
        Button->setText("...");
        Grid->addWidget(Label, At, 0);
        Grid->addWidget(Box, At, 1);
        Grid->addWidget(Button, At, 2);
    };
    Row(0, "Session File", lblSessionFile, edtSessionFile, btnSessionFile, "edtSessionFile",
        "btnSessionFile");
    Row(1, "Log File", lblLogFile, edtLogFile, btnLogFile, "edtLogFile", "btnLogFile");
    Row(2, "Batch File", lblBatchFile, edtBatchFile, btnBatchFile, "edtBatchFile", "btnBatchFile");
    Layout->addWidget(Panel);
    auto* Buttons = new QHBoxLayout();
    Buttons->addStretch();
    BtnOK = new QPushButton("OK", this);
    BtnOK->setObjectName("BtnOK");
    BtnOK->setDefault(true);
    // The doubled ampersand shows as one; a single one would be taken as the mark of a shortcut
    // key.
    BtnScheduleTask = new QPushButton("Create && Schedule Task", this);
    BtnScheduleTask->setObjectName("BtnScheduleTask");
    BtnCancel = new QPushButton("Cancel", this);
    BtnCancel->setObjectName("BtnCancel");
    for (QPushButton* Button : {BtnOK, BtnScheduleTask, BtnCancel})
        Buttons->addWidget(Button);
    Layout->addLayout(Buttons);

    connect(BtnOK, &QPushButton::clicked, this, Guarded([this] { BtnOKClick(); }));
    connect(BtnScheduleTask, &QPushButton::clicked, this,
            Guarded([this] { BtnScheduleTaskClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, Guarded([this] { BtnCancelClick(); }));
    connect(edtSessionFile, &QLineEdit::textChanged, this,
            Guarded([this] { edtSessionFileChange(); }));
    // The session is one that exists: it is opened, never saved over.
    connect(btnSessionFile, &QToolButton::clicked, this, Guarded([this] {
                // The filter and folder are members read at the click, not copied at connect time,
                // so what UpdateFilters last stored is what the question uses.
                const std::string FileName =
                    GetPrompt().AskOpenFileName({"", FSessionFilter, "", FSessionFolder});
                // Cancelling gives an empty name and changes nothing. Otherwise setText emits
                // textChanged, so edtSessionFileChange derives the other two names before this
                // handler ends.
                if (!FileName.empty())
                    edtSessionFile->setText(QString::fromStdString(FileName));
            }));
    connect(btnLogFile, &QToolButton::clicked, this,
            Guarded([this] { Browse(edtLogFile, "Log Files (*.log)|*.log", "log", FLogFolder); }));
    connect(btnBatchFile, &QToolButton::clicked, this,
            Guarded([this] { Browse(edtBatchFile, FBatchFilter, "sh", FBatchFolder); }));
    // Starting values for a dialog whose UpdateFilters has not run yet: any kind of session, and
    // the documents folder for all three questions.
    FBatchFilter = BatchFileFilter();
    FSessionFilter = AnySessionFileFilter();
    FSessionFolder = FLogFolder = FBatchFolder = GetUserDocumentsFolder();
}

// Joins the known extensions with semicolons and uses the list twice, once as shown text and once
// as the pattern after the bar. With .ldr and .uld known, the result is "Session Files
// (*.ldr;*.uld)|*.ldr;*.uld".
std::string TSimpleBatchFileCreateDlg::AnySessionFileFilter() {
    std::string Patterns;
    for (const TSessionFileExt& Known : KnownSessionFileExts())
        Patterns += (Patterns.empty() ? "*" : ";*") + Known.Ext;
    return "Session Files (" + Patterns + ")|" + Patterns;
}

void TSimpleBatchFileCreateDlg::Browse(QLineEdit* Box, const std::string& Filter,
                                       const std::string& DefaultExt, const std::string& Folder) {
    const std::string FileName = AskSaveFileName({"", Filter, DefaultExt, Folder});
    if (!FileName.empty())
        Box->setText(QString::fromStdString(FileName));
}

void TSimpleBatchFileCreateDlg::UpdateFilters() {
    // Works from the names to the widgets, so the names must be current before the call; text that
    // stands only in a box is overwritten here.
    lblSessionFile->setText(QString::fromStdString(SessionFileLabel));
    // Shown without running the change handler again.
    const QSignalBlocker Quiet(edtSessionFile);
    edtSessionFile->setText(QString::fromStdString(SessionFileText));
    edtLogFile->setText(QString::fromStdString(LogFileText));
    edtBatchFile->setText(QString::fromStdString(BatchFileText));
    // A name without an extension chooses among every kind of session.
    FSessionFilter = ExtractFileExt(SessionFileText).empty() ? AnySessionFileFilter()
                                                             : SessionFileFilter(SessionFileText);
    FBatchFilter = BatchFileFilter();
    // From here on each question starts in the folder of its own file, in place of the
    // constructor's documents folder.
    FSessionFolder = ExtractFilePath(SessionFileText);
    FLogFolder = ExtractFilePath(LogFileText);
    FBatchFolder = ExtractFilePath(BatchFileText);
}

bool TSimpleBatchFileCreateDlg::Execute() {
    lblSessionFile->setText(QString::fromStdString(SessionFileLabel));
    GetPrompt().ExecDialog(*this);
    return Done;
}

void TSimpleBatchFileCreateDlg::edtSessionFileChange() {
    const std::string Name = edtSessionFile->text().toStdString();
    // A name without an extension does not tell the kind of session, so the log and batch names
    // stay as they are.
    if (Name.empty() || ExtractFileExt(Name).empty())
        return;
    // The order matters: UpdateFileNames works from SessionFileText, and UpdateFilters then shows
    // the names it leaves.
    SessionFileText = Name;
    UpdateFileNames();
    UpdateFilters();
}

void TSimpleBatchFileCreateDlg::TakeTexts() {
    SessionFileText = edtSessionFile->text().toStdString();
    LogFileText = edtLogFile->text().toStdString();
    BatchFileText = edtBatchFile->text().toStdString();
}

void TSimpleBatchFileCreateDlg::BtnOKClick() {
    TakeTexts();
    // The dialog stays open after a refusal, with Done untouched, so the user can choose another
    // name and press OK again.
    if (!CreateBatchFile()) {
        GetPrompt().ShowMessage(GetBatchOptions()->ErrorMsg);
        return;
    }
    GetPrompt().ShowMessage("File " + BatchFileText + " Created.");
    // Said while the user can still log on again with the password saved.
    if (const std::string Notice = GetBatchOptions()->RunNotice(); !Notice.empty())
        GetPrompt().ShowMessage(Notice);
    Done = true;
    // The viewer gets this dialog as parent, so it is shown before accept closes the dialog.
    TTextViewerForm::ShowFile(BatchFileText, "Auto Detect", 0, this);
    accept();
}

void TSimpleBatchFileCreateDlg::BtnScheduleTaskClick() {
    TakeTexts();
    std::string Output;
    if (!CreateBatchFile()) {
        GetPrompt().ShowMessage(GetBatchOptions()->ErrorMsg);
        return;
    }
    if (const std::string Notice = GetBatchOptions()->RunNotice(); !Notice.empty())
        GetPrompt().ShowMessage(Notice);
    // The batch file is made; the scheduler's answer decides Done.
    BatchFileText = GetBatchOptions()->BatchFile;
    Done = false;
    // When ScheduleTask throws, the assignment never happens and Done keeps the false set above.
    // Other exception types pass on to the Guarded wrapper of the click.
    try {
        Done = ScheduleTask(Output);
    } catch (const EKestrova& Error) {
        GetPrompt().ShowError(Error.what());
    }
    // The dialog closes either way, unlike after a refused name: the batch file already exists,
    // and a failed scheduling does not remove it.
    if (Done)
        accept();
    else
        reject();
}

void TSimpleBatchFileCreateDlg::BtnCancelClick() {
    Done = false;
    reject();
}

void RegisterBatchFileCreateWindow() {
    static bool Registered = false;
    if (Registered)
        return;
    Registered = true;
    // The parent is looked up when a dialog is made, not at registration, so it is the window
    // active at that moment. The caller owns the dialog through the unique_ptr; a deleted widget
    // takes itself off its parent, so the two owners do not clash.
    SetBatchFileCreateDlgMaker(
        [] { return std::make_unique<TSimpleBatchFileCreateDlg>(QApplication::activeWindow()); });
}
