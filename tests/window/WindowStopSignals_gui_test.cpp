// The windowed program asked to stop by a signal (a closed terminal, a logout, kill): it ends
// within two seconds whatever window is open, says so on its standard error stream and ends with
// the status of a stopped run. Before, the signal only raised a flag nothing in the window read,
// and the program stayed until it was killed.
#include "tests/window/RealWindow.h"

#include "app/UKestrovaProgram.h"
#include "app/window/USessionSaveForm.h"
#include "core/engine/UIterativeConverter.h"
#include "platform/base/StopRequest.h"
#include "ui/main/UGUIAgent.h"

#include <chrono>
#include <csignal>
#include <functional>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace realwindow;

namespace {

using Clock = std::chrono::steady_clock;

struct TSignalCase {
    int Signal;
    const char* Name;
};

const std::vector<TSignalCase>& StopSignals() {
    static const std::vector<TSignalCase> Cases = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
    return Cases;
}

/// Whether the X server shows a window of that title.
bool WindowShown(const std::string& Title) {
    const std::string Tree = testsupport::RunCommand("xwininfo -root -tree 2>/dev/null");
    return Tree.find("\"" + Title + "\"") != std::string::npos;
}

class WindowStopSignalsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Problem().empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(XServer::Problem());
    }
};

} // namespace

TEST_F(WindowStopSignalsTest, TheProgramEndsOnEachStopSignalWhileItsLogonIsOpen) {
    for (const TSignalCase& Case : StopSignals()) {
        SCOPED_TRACE(Case.Name);
        testsupport::ScopedUserHome Home;
        testsupport::TempDir Dir;
        const std::string ErrorFile = (Dir.Path() / "stderr").string();
        posix_spawn_file_actions_t Actions;
        posix_spawn_file_actions_init(&Actions);
        posix_spawn_file_actions_addopen(&Actions, STDERR_FILENO, ErrorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::string Program = KESTROVA_PROGRAM;
        char* Argv[] = {Program.data(), nullptr};
        pid_t Child = -1;
        ASSERT_EQ(posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv, environ), 0);
        posix_spawn_file_actions_destroy(&Actions);

        // The logon is the first window of a start: the signal comes while it waits for the user.
        const Clock::time_point ShowDeadline = Clock::now() + std::chrono::seconds(60);
        while (!WindowShown("Logon - Kestrova") && Clock::now() < ShowDeadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(WindowShown("Logon - Kestrova")) << "the logon never showed";

        ASSERT_EQ(::kill(Child, Case.Signal), 0);
        const Clock::time_point Sent = Clock::now();
        int Status = 0;
        pid_t Ended = 0;
        while ((Ended = ::waitpid(Child, &Status, WNOHANG)) == 0 &&
               Clock::now() - Sent < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (Ended == 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, &Status, 0);
            ADD_FAILURE() << "the program was still running 10 s after " << Case.Name;
            continue;
        }
        EXPECT_LT(Clock::now() - Sent, std::chrono::seconds(2));
        ASSERT_TRUE(WIFEXITED(Status)) << "ended by the signal's default action";
        EXPECT_EQ(WEXITSTATUS(Status), 2);
        const std::string Said = testsupport::ReadFile(ErrorFile);
        EXPECT_NE(Said.find(std::string("stopped by ") + Case.Name), std::string::npos) << Said;
        EXPECT_EQ(Said.find("Usage:"), std::string::npos) << Said;
    }
}

// In the program's own process, at points a person reaches with real keys: the logged-off main
// window and a dialog over it. The signal is the program's own handler's.
TEST_F(WindowStopSignalsTest, TheWindowEndsOnAStopSignalWhateverIsOpen) {
    Application();
    RegisterWindowLayer();
    RegisterWizardSessionSaver();
    InstallStopSignalHandlers();
    struct TState {
        const char* What;
        // Brings the window to the state and raises the signal there.
        std::function<void(Driver&)> Reach;
    };
    const std::vector<TState> States = {
        {"the logged-off main window",
         [](Driver& Hands) {
             Hands.Expect("LogonDlg", [](QWidget&) { Key(Qt::Key_Escape); });
             Hands.Expect("MainForm", [](QWidget&) { std::raise(SIGTERM); });
         }},
        {"a dialog over the main window",
         [](Driver& Hands) {
             Hands.Expect("LogonDlg", [](QWidget&) { Key(Qt::Key_Escape); });
             Hands.Expect("MainForm", [](QWidget& Main) {
                 QAction* About = Main.findChild<QAction*>("mniAbout");
                 QMetaObject::invokeMethod(
                     qApp, [About] { About->trigger(); }, Qt::QueuedConnection);
             });
             Hands.Expect("AboutBoxDialog", [](QWidget&) { std::raise(SIGINT); });
         }},
    };
    for (const TState& State : States) {
        SCOPED_TRACE(State.What);
        testsupport::ScopedUserHome Home;
        int Exit = -1;
        {
            Driver Hands;
            State.Reach(Hands);
            Exit = RunKestrovaProgram("Kestrova", {}, true);
            EXPECT_TRUE(Hands.Done());
        }
        EXPECT_EQ(Exit, 2);
        RunStopSignal().store(0);
        ProcessStopCount().store(0);
    }
    for (const TSignalCase& Case : StopSignals())
        std::signal(Case.Signal, SIG_DFL);
}
