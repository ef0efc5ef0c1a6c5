// Window handlers that never let an exception reach the event loop: every slot of the windows runs
// through these, and the application object catches whatever still gets past them.
#pragma once
#include <QApplication>
#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

/// What happens to an exception that escaped a window handler: an EAbort ends silently; any other
/// is logged at error level on "Global" and the error watch is cleared. A failure of what the user
/// asked for (IsProgramFault false) is shown in a plain error box; a fault of the program in the
/// error-report window. A second fault while a report is open is shown as a plain error box, so
/// reports never nest.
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
