// The error report and the update check of a command-line run: off unless conf.ini asks for them.
#include "core/app/UCmdLineWebServices.h"

#include "core/app/UExceptionReport.h"
#include "core/app/UUpdateChecker.h"
#include "core/ports/UUIAgent.h"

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

TCmdLineWebServices::TCmdLineWebServices() {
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
    if (!FAgent)
        return;
    SetUIAgent(FPrevious);
    TExceptionStat::Done();
}

void TCmdLineWebServices::AfterRun() {
    if (!IsCmdLineUpdateCheckEnabled())
        return;
    TConsoleUpdateNoticePresenter Presenter;
    NotifyUpdate(Presenter);
}
