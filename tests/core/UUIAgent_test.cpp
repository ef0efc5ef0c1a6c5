// Guards the process-wide user-interface agent: the console agent answers "no" and processes
// nothing, a registered agent replaces it until it is unregistered, and the windowed-run flag.
#include "core/ports/UUIAgent.h"

#include <gtest/gtest.h>

namespace {

class ConfirmingAgent : public TConsoleUIAgent {
public:
    bool Confirm(const std::string&) override { return true; }
};

TEST(TUIAgent, ConsoleAgentAnswersNoUntilAnotherAgentIsRegistered) {
    EXPECT_FALSE(GetUIAgent().Confirm("Continue?"));
    EXPECT_NO_THROW(GetUIAgent().ProcessMessages());
    EXPECT_NO_THROW(GetUIAgent().ReportIfErrors("Convert Has Exception."));

    ConfirmingAgent Agent;
    TUIAgent* Previous = SetUIAgent(&Agent);
    EXPECT_EQ(&Agent, &GetUIAgent());
    EXPECT_TRUE(GetUIAgent().Confirm("Continue?"));
    EXPECT_EQ(&Agent, SetUIAgent(Previous));
    EXPECT_FALSE(GetUIAgent().Confirm("Continue?"));
}

TEST(TUIAgent, WindowedRunFlagIsOffUntilSet) {
    EXPECT_FALSE(IsWindowedRun());
    SetWindowedRun(true);
    EXPECT_TRUE(IsWindowedRun());
    SetWindowedRun(false);
}

} // namespace
