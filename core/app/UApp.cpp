// The base of the one application object: the run-mode choice, the command line, the exit status
// and the class-level accessor of the instance.
#include "core/app/UApp.h"

#include "core/app/UCmdLineWebServices.h"
#include "support/ULog.h"
#include "support/ULogger.h"
#include "support/USysInfo.h"
#include "core/ports/UUIAgent.h"
#include "platform/base/StopRequest.h"

#include <utility>

static std::vector<std::string>& CommandLineArgs() {
    static std::vector<std::string> Args;
    return Args;
}

static std::unique_ptr<TApp>& InstanceRef() {
    static std::unique_ptr<TApp> Instance;
    return Instance;
}

void TApp::SetCommandLineArgs(std::vector<std::string> Args) {
    CommandLineArgs() = std::move(Args);
}

const std::vector<std::string>& TApp::GetCommandLineArgs() {
    return CommandLineArgs();
}

TApp::TApp() : FProductName("Kestrova") {
    GetUIAgent().Init();
}

TApp::~TApp() = default;

TApp& TApp::GetInstance() {
    if (!InstanceRef())
        throw EKestrova("TApp not create.");
    return *InstanceRef();
}

bool TApp::HasInstance() {
    return InstanceRef() != nullptr;
}

TApp& TApp::Publish(std::unique_ptr<TApp> App) {
    if (InstanceRef())
        throw EAbort();
    InstanceRef() = std::move(App);
    return *InstanceRef();
}

void TApp::FreeInstance() {
    if (!InstanceRef())
        return;
    InstanceRef()->TearDown();
    // Cleared before the object goes, so nothing reaches a half-destroyed instance.
    std::unique_ptr<TApp> App = std::move(InstanceRef());
    App.reset();
}

bool TApp::IsCommandLine() const {
    return !GetCommandLineArgs().empty();
}

int TApp::Run() {
    TLog::GetLogger().Debug("Start " + FProductName);
    Init();
    if (!IsCommandLine()) {
        SetWindowedRun(true);
        GetUIAgent().Run();
        // A window ended by a stop signal ends as a stopped command-line run does.
        return ProcessStopSignal().load() > 0 ? ExitItemsFailed : FExitCode;
    }
    TCmdLineWebServices WebServices;
    try {
        RunCommandLine();
    } catch (const std::exception& Error) {
        TLog::GetLogger().Debug(Error.what());
        FExitCode = ExitRunFailed;
    }
    WebServices.AfterRun();
    return FExitCode;
}

std::string TApp::GetSystemInfo() const {
    return "App Arch Version: " + GetAppArchitecture() + "\r\n" +
           "OS Version: " + GetOSVersionText();
}
