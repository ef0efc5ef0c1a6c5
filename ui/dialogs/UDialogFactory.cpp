// The main window's small dialogs.
#include "ui/dialogs/UDialogFactory.h"

#include "ui/dialogs/UAboutBoxDialog.h"
#include "ui/dialogs/UNotifyUpdateDlg.h"
#include "ui/base/UPromptService.h"
#include "ui/dialogs/UStartTaskDlg.h"

#include "core/app/UUpdateChecker.h"
#include "platform/base/Error.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"

#include <QObject>

#include <thread>

/// One update question asked on a thread; its answer is taken in on the window's thread.
class TBackgroundUpdateCheck {
public:
    TBackgroundUpdateCheck() = default;
    // The question is bounded as a whole (a few seconds), so closing waits at most that long.
    ~TBackgroundUpdateCheck() {
        if (FWorker.joinable())
            FWorker.join();
    }

    void Start() {
        TUpdateChecker& Checker = TUpdateChecker::GetInstance();
        try {
            const bool Due = Checker.ShouldCheck();
            // A damaged date is said in the window's start as in a command-line run's log.
            if (!Checker.GetStoredDateProblem().empty())
                TLog::GetLogger().Log(LogLevelWarn, Checker.GetStoredDateProblem());
            if (!Due)
                return;
        } catch (const EKestrova& Error) {
            TLog::GetLogger().Log(LogLevelWarn,
                                  std::string("Update check failed: ") + Error.what());
            return;
        }
        const std::string Url = TUpdateChecker::VersionCheckUrl();
        FWorker = std::thread([this, Url] {
            TUpdateReply Reply = FetchUpdateReply(Url);
            // Posted to an object of the window's thread: Qt drops the call if it is gone.
            QMetaObject::invokeMethod(
                &FReceiver,
                [Reply = std::move(Reply)] {
                    TWindowUpdateNoticePresenter Presenter;
                    NotifyOfUpdateReply(Presenter, TLog::GetLogger(), Reply);
                },
                Qt::QueuedConnection);
        });
    }

private:
    QObject FReceiver;
    std::thread FWorker;
};

TDialogFactory::TDialogFactory(QWidget* Owner) : FOwner(Owner) {}

TDialogFactory::~TDialogFactory() = default;

void TDialogFactory::ShowAbout() {
    TAboutBoxDialog Dialog(FOwner);
    GetPrompt().ExecDialog(Dialog);
}

std::string TDialogFactory::SelectTask() {
    TStartTaskDlg Dialog(FOwner);
    GetPrompt().ExecDialog(Dialog);
    return Dialog.Choice;
}

std::string TDialogFactory::GetStartTaskChoice() {
    if (!ReadShowTaskListOnLaunch() || FTaskListShown)
        return "";
    FTaskListShown = true;
    return SelectTask();
}

void TDialogFactory::CheckUpdate() {
    TNotifyUpdateDlg::CheckUpdate();
}

void TDialogFactory::NotifyUpdate() {
    if (FUpdateCheck)
        return;
    FUpdateCheck = std::make_unique<TBackgroundUpdateCheck>();
    FUpdateCheck->Start();
}
