// The error report and the update check of a command-line run: off unless conf.ini asks for them.
#include "core/app/UCmdLineWebServices.h"

#include "core/app/UExceptionReport.h"
#include "core/app/UUpdateChecker.h"
#include "core/ports/UUIAgent.h"
#include "support/ULog.h"

namespace {

/// The console agent, with errors also reported.
class TReportingConsoleUIAgent : public TConsoleUIAgent {
public:
    void ShowExceptionReport(const std::string& Text) override {
        TConsoleExceptionReportPresenter Presenter;
        TExceptionReport::ShowReport(Text, Presenter);
        TExceptionStat::Clear();
    }
    void ReportIfErrors(const std::string& Text) override {
        TConsoleExceptionReportPresenter Presenter;
        TExceptionReport::ReportIfErrors(Text, Presenter);
    }
};

} // namespace

/// The services of the command-line run in progress.
static TCmdLineWebServices* Current = nullptr;

TCmdLineWebServices::TCmdLineWebServices() {
    Current = this;
    if (!IsCmdLineErrorReportEnabled())
        return;
    TUIAgent* Current = SetUIAgent(nullptr);
    SetUIAgent(Current);
    // A registered agent has its own way of reporting.
    if (Current)
        return;
    FAgent = std::make_unique<TReportingConsoleUIAgent>();
    FPrevious = SetUIAgent(FAgent.get());
    TExceptionStat::Init();
}

TCmdLineWebServices::~TCmdLineWebServices() {
    if (Current == this)
        Current = nullptr;
    if (!FAgent)
        return;
    SetUIAgent(FPrevious);
    TExceptionStat::Done();
}

void TCmdLineWebServices::AfterRun() {
    if (FAfterRunDone)
        return;
    FAfterRunDone = true;
    if (!IsCmdLineUpdateCheckEnabled())
        return;
    TConsoleUpdateNoticePresenter Presenter;
    NotifyUpdate(Presenter, TLog::GetLogger("cmdline"));
}

void TCmdLineWebServices::AfterRunOfCurrent() {
    if (Current)
        Current->AfterRun();
}
