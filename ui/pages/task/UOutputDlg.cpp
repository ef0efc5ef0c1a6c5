// The run pages, last in every task wizard.
#include "ui/pages/task/UOutputDlg.h"

#include "ui/sql/UDestDataViewer.h"
#include "ui/base/UGuardedSlots.h"
#include "ui/base/UGUIProgressMonitor.h"
#include "ui/base/UPromptService.h"

#include "core/engine/UConvertSessionExecutor.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "core/model/UConvertTypeOptions.h"
#include "core/model/UDataConvertModel.h"
#include "core/options/sets/UDestSetOptions.h"
#include "core/session/UConvertSession.h"
#include "platform/base/StopRequest.h"
#include "platform/text/Paths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

static TWizardSessionSaver& Saver() {
    static TWizardSessionSaver Registered;
    return Registered;
}

TWizardSessionSaver SetWizardSessionSaver(TWizardSessionSaver NewSaver) {
    TWizardSessionSaver Previous = std::move(Saver());
    Saver() = std::move(NewSaver);
    return Previous;
}

const TWizardSessionSaver& GetWizardSessionSaver() {
    return Saver();
}

TOutputDlg::TOutputDlg(QWidget* Parent) : TOutputDlg("OutputDlg", Parent) {
    BuildRecordProgress(56, 72);
    BuildMemo("lbl1", true);
    BuildButtons();
    FExecutor = std::make_unique<TConvertSessionExecutor>();
    FOutputer = std::make_unique<TProgressConvertOutputer>();
    FExecutor->SetOutputer(FOutputer.get());
    FOutputer->Bind(pbConvert, lblMessage, lblNotify, lblPercent, memOutput);
}

TOutputDlg::TOutputDlg(const std::string& FormName, QWidget* Parent)
    : TWizardDlg(FormName, Parent) {}

TOutputDlg::~TOutputDlg() {
    // The executor refers to the outputers: it goes first.
    FExecutor.reset();
    FOutputer.reset();
    FViewer.reset();
}

QLabel* TOutputDlg::NewTextLabel(const char* Name, int MaxHeight) {
    // As high as its text, up to MaxHeight: empty notices leave the room to the memo.
    QLabel* Label = NewLabel(Name, MaxHeight);
    Label->setMinimumHeight(0);
    Label->setMaximumHeight(MaxHeight);
    Label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return Label;
}

void TOutputDlg::BuildRecordProgress(int NotifyHeight, int MessageHeight) {
    auto* Work = WorkLayout();
    lblNotify = NewTextLabel("lblNotify", NotifyHeight);
    pbConvert = new QProgressBar(pnlWork);
    pbConvert->setObjectName("pbConvert");
    lblPercent = NewLabel("lblPercent");
    lblMessage = NewTextLabel("lblMessage", MessageHeight);
    Work->addWidget(lblNotify);
    Work->addWidget(pbConvert);
    Work->addWidget(lblPercent);
    Work->addWidget(lblMessage);
}

void TOutputDlg::BuildMemo(const char* HeadingName, bool ReadOnly) {
    auto* Heading = new QLabel("Output", pnlWork);
    Heading->setObjectName(HeadingName);
    WorkLayout()->addWidget(Heading);
    memOutput = new QPlainTextEdit(pnlWork);
    memOutput->setObjectName("memOutput");
    memOutput->setReadOnly(ReadOnly);
    WorkLayout()->addWidget(memOutput, 1);
}

void TOutputDlg::BuildButtons() {
    // The run page has no Next; its own buttons take the place of Next and Cancel.
    btnNext->hide();
    btnCancel->hide();
    auto Make = [this](const char* Name, const char* Caption) {
        auto* Button = new QPushButton(Caption, pnlBottom);
        Button->setObjectName(Name);
        Button->setFixedSize(90, 25);
        BottomLayout()->addWidget(Button);
        return Button;
    };
    btnStop = Make("btnStop", "Stop");
    btnStop->setEnabled(false);
    btnClose = Make("btnClose", "Close");
    btnClose->setToolTip("Close wizard and see import results");
    btnSaveConfig = Make("btnSaveConfig", "Save Session");
    btnView = Make("btnView", "View");
    btnView->setEnabled(false);
    connect(btnStop, &QPushButton::clicked, this, Guarded([this] { StopSession(); }));
    connect(btnClose, &QPushButton::clicked, this, Guarded([this] { btnCloseClick(); }));
    connect(btnSaveConfig, &QPushButton::clicked, this, Guarded([this] { btnSaveConfigClick(); }));
    connect(btnView, &QPushButton::clicked, this, Guarded([this] { btnViewClick(); }));
}

void TOutputDlg::LoadPage() {
    FStartPending = true;
    // The question comes after the page is on screen, from the event loop, not from inside the
    // Next handler of the page before.
    QTimer::singleShot(0, this, Guarded([this] { FormActivate(); }));
}

void TOutputDlg::FormActivate() {
    if (!FStartPending || FConfirming)
        return;
    FConfirming = true;
    struct TClear {
        TOutputDlg* Page;
        ~TClear() {
            Page->FConfirming = false;
            Page->FStartPending = false;
        }
    } Clear{this};
    if (GetPrompt().Confirm("Start Converting?"))
        StartConvert();
}

void TOutputDlg::StartConvert() {
    if (FRunning)
        return;
    FRunning = true;
    DisableControls();
    struct TAfterRun {
        TOutputDlg* Page;
        ~TAfterRun() {
            Page->EnableControls();
            Page->FRunning = false;
            if (Page->FCloseAfterRun) {
                Page->FCloseAfterRun = false;
                // The wizard closes from the event loop, once this handler has returned.
                TOutputDlg* Closing = Page;
                QTimer::singleShot(0, Closing, Guarded([Closing] { Closing->DoClose(); }));
            }
        }
    } AfterRun{this};
    RunSession();
}

void TOutputDlg::RunSession() {
    FExecutor->SetSession(Session);
    // While the server holds the run (a locked table, a long statement) the page keeps answering,
    // so that Stop can be pressed; only the window's own thread is pumped.
    struct TTicking {
        TWaitTick Previous = SetWaitTick([] {
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                QCoreApplication::processEvents();
        });
        ~TTicking() { SetWaitTick(Previous); }
    } Ticking;
    // The elapsed time goes on while no row moves it, the server's waits included (the ticks
    // above and the record loop let the timer run).
    QTimer Clock;
    Clock.setInterval(250);
    connect(&Clock, &QTimer::timeout, this, [this] { FOutputer->ShowElapsed(); });
    Clock.start();
    FExecutor->Execute();
}

void TOutputDlg::StopSession() {
    FExecutor->Stop();
    // A stop is asked once; the run ends as soon as it sees it.
    btnStop->setEnabled(false);
    btnClose->setEnabled(true);
}

bool TOutputDlg::CanCloseNow() {
    if (!FRunning)
        return !Current || MaySaveBeforeClose();
    // The run waits while the question is open; a second close meanwhile asks nothing more.
    if (FCloseAfterRun || FAskingToStop)
        return false;
    FAskingToStop = true;
    const bool Stop = GetPrompt().Confirm("A task is running. Stop it and close?");
    FAskingToStop = false;
    if (!Stop)
        return false;
    // As the Stop button: the page and the run's log say it stopped and what was loaded.
    FCloseAfterRun = true;
    StopSession();
    return false;
}

void TOutputDlg::DisableControls() {
    btnBack->setEnabled(false);
    btnClose->setEnabled(false);
    btnSaveConfig->setEnabled(false);
    btnView->setEnabled(false);
    btnStop->setEnabled(true);
}

void TOutputDlg::EnableControls() {
    btnBack->setEnabled(true);
    btnClose->setEnabled(true);
    btnSaveConfig->setEnabled(true);
    btnView->setEnabled(true);
    btnStop->setEnabled(false);
}

bool TOutputDlg::MaySaveBeforeClose() {
    // A second close while the question is open asks nothing more.
    if (FAskingToSave)
        return false;
    FAskingToSave = true;
    struct TClear {
        bool& Flag;
        ~TClear() { Flag = false; }
    } Clear{FAskingToSave};
    // A task opened from its file whose settings nobody changed is what the file holds, however
    // the pages spell what a key left out or wrote otherwise (a missing LogFile, an encoding to
    // detect): closing it asks nothing. A file gone since is asked about.
    const std::string& File = Session->GetFileName();
    if (FromSession && Flow && !Flow->IsEdited() && !File.empty() && FileExists(File))
        return true;
    const TWizardSessionSaver& Saving = GetWizardSessionSaver();
    const TYesNoAnswer Answer =
        Saving.ConfirmSave ? Saving.ConfirmSave(*Session) : TYesNoAnswer::No;
    // A question closed without an answer keeps the task open.
    if (Answer == TYesNoAnswer::Cancel)
        return false;
    // A save dialog cancelled after Yes keeps it open too: the task is not saved.
    return Answer != TYesNoAnswer::Yes || !Saving.Save || Saving.Save(*Session);
}

void TOutputDlg::btnCloseClick() {
    // Asked about saving the task in the protocol's close, as every other way of closing is.
    DoClose();
}

void TOutputDlg::btnSaveConfigClick() {
    const TWizardSessionSaver& Saving = GetWizardSessionSaver();
    if (!Saving.Save) {
        GetPrompt().ShowMessage("Tasks cannot be saved in this window.");
        return;
    }
    Saving.Save(*Session);
}

void TOutputDlg::btnViewClick() {
    if (!FViewer) {
        std::unique_ptr<TUIPart> Made = GetConvertSessionObjectFactory().NewDestDataViewer(
            Session->GetConvertTypeOptions().DestType);
        auto* Viewer = dynamic_cast<TDestDataViewer*>(Made.get());
        if (!Viewer)
            return;
        Made.release();
        FViewer.reset(Viewer);
    }
    FViewer->View(Session->GetDestSetOptions().GetDestOptions());
}

TOutputAllDlg::TOutputAllDlg(const TConvertTypeOptions& Options, QWidget* Parent)
    : TOutputDlg("OutputAllDlg", Parent) {
    BuildRecordProgress(40, 56);
    auto* Work = WorkLayout();
    pbBatch = new QProgressBar(pnlWork);
    pbBatch->setObjectName("pbBatch");
    lblBatchPercent = NewLabel("lblBatchPercent");
    lblBatchMessage = NewTextLabel("lblBatchMessage", 56);
    lblBatchNotify = NewTextLabel("lblBatchNotify", 56);
    Work->addWidget(pbBatch);
    Work->addWidget(lblBatchPercent);
    Work->addWidget(lblBatchMessage);
    Work->addWidget(lblBatchNotify);
    BuildMemo("lblOutput", false);
    BuildButtons();
    FOutputer = std::make_unique<TProgressConvertOutputer>();
    FOutputer->Bind(pbConvert, lblMessage, lblNotify, lblPercent, memOutput);
    FBatchOutputer = std::make_unique<TProgressBatchOutputer>();
    FBatchOutputer->Bind(pbBatch, lblBatchMessage, lblBatchNotify, lblBatchPercent,
                         GetSetItemsName(Options.SourceType));
    FExecutor = std::make_unique<TConvertSessionExecutor>();
    FExecutor->SetOutputer(FOutputer.get());
    FExecutor->SetBatchOutputer(FBatchOutputer.get());
}

TOutputAllDlg::~TOutputAllDlg() {
    FExecutor.reset();
    FBatchOutputer.reset();
}
