// The windowed user-interface agent: runs the main window, routes questions through the prompt
// service, and is the one place where an exception escaping a window handler is caught.
#pragma once

#include "core/ports/UUIAgent.h"

#include <string>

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
    /// A plain error box for the message when errors were logged since the last report.
    void ShowRunErrors(const std::string& Text) override;
    void ForgetErrors() override;
    void ProcessMessages() override;
    [[nodiscard]] bool Confirm(const std::string& Text) override;
    /// The Yes/No box of the prompt service, without a Cancel button.
    [[nodiscard]] TYesNoAnswer AskYesNo(const std::string& Title, const std::string& Text) override;
};

/// Registers the windowed agent, the logon and create-table dialogs and the window presenters,
/// once.
void RegisterWindowLayer();

/// Whether a window can be shown at all: a display, or a Qt platform chosen by QT_QPA_PLATFORM.
bool HasWindowDisplay();
