// The windowed user-interface agent: runs the main window, routes questions through the prompt
// service, and is the one place where an exception escaping a window handler is caught.
#pragma once

#include "core/ports/UUIAgent.h"

#include <QApplication>

#include <functional>
#include <string>
#include <type_traits>
#include <utility>

/// The agent of the windowed program.
class TGUIAgent : public TUIAgent {
public:
    void Init() override {}
    /// Makes the application object when there is none, starts the error watch and the
    /// exception.log appender, shows the main window and runs the event loop until it closes.
    void Run() override;
    void ShowMessage(const std::string& Text) override;
    /// The error-report window for the message.
    void ShowExceptionReport(const std::string& Text) override;
    void ReportIfErrors(const std::string& Text) override;
    void ProcessMessages() override;
    [[nodiscard]] bool Confirm(const std::string& Text) override;
};

/// What happens to an exception that escaped a window handler: an EAbort ends silently; any other
/// is logged at error level on "Global", shown in the error-report window, and the error watch is
/// cleared. A second exception while a report is open is shown as a plain error box, so reports
/// never nest.
void HandleWindowException(const std::exception& Error);

/// Runs a window handler; an exception out of it goes to HandleWindowException and the window goes
/// on.
void RunGuarded(const std::function<void()>& Handler);

/// A slot for connect() that runs the handler through RunGuarded. The handler takes the signal's
/// arguments, or none.
template <class F> auto Guarded(F Handler) {
    return [Handler = std::move(Handler)](auto&&... Args) {
        RunGuarded([&] {
            if constexpr (std::is_invocable_v<const F&, decltype(Args)...>)
                Handler(std::forward<decltype(Args)>(Args)...);
            else
                Handler();
        });
    };
}

/// The application object of the windowed program: an exception that reaches the event loop
/// despite the guarded slots is handled there instead of ending the program.
class TKestrovaApplication : public QApplication {
public:
    TKestrovaApplication(int& Argc, char** Argv);
    bool notify(QObject* Receiver, QEvent* Event) override;
};

/// Registers the windowed agent, the logon and create-table dialogs and the window presenters,
/// once.
void RegisterWindowLayer();

/// Whether a window can be shown at all: a display, or a Qt platform chosen by QT_QPA_PLATFORM.
bool HasWindowDisplay();
