// The windowed user-interface agent.
#include "ui/main/UGUIAgent.h"
#include "ui/base/UGuardedSlots.h"

#include "ui/dialogs/UExceptionReportDlg.h"
#include "ui/schema/UCreateTableDlg.h"
#include "ui/logon/UOracleLogonForm.h"
#include "ui/main/UMainForm.h"
#include "ui/base/UPromptService.h"
#include "ui/dialogs/USimpleBatchFileCreateDlg.h"

#include "core/app/UApp.h"
#include "core/app/UExceptionReport.h"
#include "core/engine/UIterativeConverter.h"
#include "database/create/UCreateTableDialog.h"
#include "database/logon/UDBLogonDialog.h"
#include "database/logon/UDBObjectFactory.h"
#include "support/UFileLogAppender.h"
#include "support/ULog.h"
#include "support/ULogger.h"

#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <memory>

// Ties the program's user-interface port to its Qt windows. RegisterWindowLayer installs one
// static agent and the makers of the dialogs that core code asks for by interface. Run then sets
// up the application object, the error watch, the log appender and the main window, and takes them
// down in the reverse order once the event loop ends. Messages and questions go from the agent to
// the prompt service, reports to a presenter made for the one call.
void TGUIAgent::Run() {
    // QApplication keeps a reference to the count and the pointer to the arguments for its whole
    // life, so they are static and not locals of a call.
    static int Argc = 1;
    static char ProgramName[] = "Kestrova";
    static char* Argv[] = {ProgramName, nullptr};
    std::unique_ptr<TKestrovaApplication> Application;
    // An application object made by the caller is used as it is and outlives Run, since
    // Application then stays empty.
    if (!QApplication::instance())
        Application = std::make_unique<TKestrovaApplication>(Argc, Argv);

    TExceptionStat::Init();
    FExceptionLogAppender = std::make_unique<TFileLogAppender>(ExceptionLogFileName());
    FExceptionLogAppender->SetErrorLevel();
    TLog::GetLogger().AddAppender(FExceptionLogAppender.get());
    {
        // The inner block destroys the window while the log appender is still attached and the
        // application object still exists.
        TMainForm MainForm(TDBGlobalStore::GetSourceFactory());
        // The stop signals only raise a flag: a run on the window's thread stops on it by itself,
        // and the window ends here, whatever dialog is open (a run still going ends first).
        QTimer StopWatch;
        StopWatch.setInterval(100);
        QObject::connect(&StopWatch, &QTimer::timeout, [&StopWatch] {
            const int Signal = RunStopSignal().load();
            if (Signal <= 0)
                return;
            // Stopped before the loop is told to exit, so a later tick cannot report the same
            // signal twice.
            StopWatch.stop();
            TLog::GetLogger().Info("The window ends: stopped by " + SignalName(Signal) + ".");
            std::cerr << "Kestrova: stopped by " << SignalName(Signal)
                      << "; the window is closed.\n";
            QCoreApplication::exit(ExitItemsFailed);
        });
        StopWatch.start();
        MainForm.show();
        QApplication::exec();
    }
    // The logger holds a plain pointer, so it must let go of the appender before the reset frees
    // it.
    TLog::GetLogger().RemoveAppender(FExceptionLogAppender.get());
    FExceptionLogAppender.reset();
    TExceptionStat::Done();
}

void TGUIAgent::ShowMessage(const std::string& Text) {
    GetPrompt().ShowMessage(Text);
}

void TGUIAgent::ShowExceptionReport(const std::string& Text) {
    TWindowExceptionReportPresenter Presenter;
    TExceptionReport::ShowReport(Text, Presenter);
}

void TGUIAgent::ReportIfErrors(const std::string& Text) {
    TWindowExceptionReportPresenter Presenter;
    TExceptionReport::ReportIfErrors(Text, Presenter);
}

void TGUIAgent::ShowRunErrors(const std::string& Text) {
    // Cleared before the box opens, so an error recorded while the box is on the screen is not
    // wiped with the old ones.
    TExceptionStat::Clear();
    GetPrompt().ShowError(Text);
}

void TGUIAgent::ForgetErrors() {
    TExceptionStat::Clear();
}

void TGUIAgent::ProcessMessages() {
    QCoreApplication::processEvents();
}

bool TGUIAgent::Confirm(const std::string& Text) {
    return GetPrompt().Confirm(Text);
}

TYesNoAnswer TGUIAgent::AskYesNo(const std::string& Title, const std::string& Text) {
    return GetPrompt().AskYesNo(Title, Text, false);
}

void RegisterWindowLayer() {
    static bool Registered = false;
    if (Registered)
        return;
    Registered = true;
    // Static, because SetUIAgent is handed its address and the agent must outlive this call.
    static TGUIAgent Agent;
    SetUIAgent(&Agent);
    SetDBLogonDialogMaker([](const std::string& DBType) -> std::unique_ptr<TDBLogonDialog> {
        if (DBType != "Oracle")
            return nullptr;
        return std::make_unique<TOracleLogonDialog>();
    });
    SetCreateTableDialogMaker([]() -> std::unique_ptr<TCreateTableDialog> {
        return std::make_unique<TCreateTableDlg>();
    });
    RegisterBatchFileCreateWindow();
}

bool HasWindowDisplay() {
    for (const char* Name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* Value = std::getenv(Name);
        // A variable that is set but empty does not count: DISPLAY=":0" gives true, DISPLAY=""
        // alone gives false. No connection to the display is tried.
        if (Value && *Value)
            return true;
    }
    return false;
}
