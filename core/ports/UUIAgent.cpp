// What code outside the windowed layer may ask of the user interface, and the process-wide agent
// that answers it.
#include "core/ports/UUIAgent.h"

#include "support/UFileLogAppender.h"

#include <iostream>

TUIAgent::TUIAgent() = default;

TUIAgent::~TUIAgent() = default;

TYesNoAnswer TUIAgent::AskYesNo(const std::string& /*Title*/, const std::string& Text) {
    return Confirm(Text) ? TYesNoAnswer::Yes : TYesNoAnswer::No;
}

void TConsoleUIAgent::ShowMessage(const std::string& Text) {
    std::cerr << Text << '\n';
}

void TConsoleUIAgent::ShowExceptionReport(const std::string& Text) {
    std::cerr << Text << '\n';
}

static TUIAgent* RegisteredAgent = nullptr;
static bool WindowedRun = false;

TUIAgent& GetUIAgent() {
    static TConsoleUIAgent ConsoleAgent;
    return RegisteredAgent ? *RegisteredAgent : ConsoleAgent;
}

TUIAgent* SetUIAgent(TUIAgent* Agent) {
    TUIAgent* Previous = RegisteredAgent;
    RegisteredAgent = Agent;
    return Previous;
}

bool IsWindowedRun() {
    return WindowedRun;
}

void SetWindowedRun(bool Value) {
    WindowedRun = Value;
}
