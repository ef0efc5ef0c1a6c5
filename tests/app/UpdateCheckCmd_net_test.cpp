// The update check of a command-line run (conf.ini "CmdLineCheckUpdate") against a stand-in of the
// maker's web site on 127.0.0.1, run by the built KestrovaCmd within 512 MB of address space: an
// answer that never ends is refused at its cap, a 500 and a redirect are taken as no news for a
// day, a refused connection is asked again at the next start, and each failure is a line of the
// run's log.
#include "tests/common/StandinDb.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace {

using testsupport::ReadFile;
using testsupport::ShellQuoted;

// "/forever/..." answers 200 with a body that never ends, "/500/..." 500, "/moved/..." a redirect
// to "/v/...", and "/v/..." the version 7.5.
const std::string ServerScript = testsupport::HandlerScript(R"PY(
if self.path.startswith("/forever/"):
    self.send_response(200)
    self.end_headers()
    try:
        while True:
            self.wfile.write(b"7" * 65536)
    except OSError:
        return
if self.path.startswith("/trickle/"):
    # A version that comes one byte a second, never ending in time.
    self.send_response(200)
    self.send_header("Content-Length", "100")
    self.end_headers()
    try:
        while True:
            self.wfile.write(b"7")
            self.wfile.flush()
            time.sleep(1)
    except OSError:
        return
if self.path.startswith("/silent/"):
    time.sleep(3600)
    return
if self.path.startswith("/500/"):
    self.send_response(500)
    self.send_header("Content-Length", "0")
    return self.end_headers()
if self.path.startswith("/moved/"):
    self.send_response(302)
    self.send_header("Location", "/v/versioncheck.php")
    self.send_header("Content-Length", "0")
    return self.end_headers()
self.send_response(200)
self.send_header("Content-Length", "3")
self.end_headers()
self.wfile.write(b"7.5")
)PY");

std::string Today() {
    const std::time_t Now = std::time(nullptr);
    std::tm Local{};
    localtime_r(&Now, &Local);
    char Buffer[16];
    std::strftime(Buffer, sizeof Buffer, "%Y%m%d", &Local);
    return Buffer;
}

/// Issue: a web site streaming its answer forever drove a run to gigabytes until the timeouts
/// ended it; a failed check left no line in the log, and after a non-200 answer CheckUpdateDate
/// was not written. Now the answer is capped, every failure is logged in the run's log, and an
/// answer that came (but not a refused connection) stores the day.
TEST(UpdateCheckCmd, FailedChecksAreLoggedAndAnAnsweredOneWaitsADay) {
    testsupport::TempDir Root;
    testsupport::PythonHttpServer Server(ServerScript, Root.Path().string());
    if (Server.Base().empty())
        GTEST_SKIP() << "no python3 HTTP server";
    struct TCase {
        std::string Site;
        /// What the log line says, and the date stored after the run.
        std::string Logged;
        std::string Stored;
        /// The date conf.ini holds before the run.
        std::string Before = "20200101";
    };
    const std::string Refused =
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/";
    const TCase Cases[] = {
        {Server.Base() + "/forever/", "is longer than 4096 bytes; it is refused", Today()},
        {Server.Base() + "/500/", "500", Today()},
        {Server.Base() + "/moved/", "302", Today()},
        {Refused, "Update check failed: ", "20200101"},
        // Bounded as a whole, and no whole answer: asked again at the next start.
        {Server.Base() + "/trickle/", "timed out", "20200101"},
        {Server.Base() + "/silent/", "timed out", "20200101"},
        {Server.Base() + "/v/", "", Today()},
        // Issue 105: a damaged date failed every start naming neither key nor file, and stayed.
        {Server.Base() + "/v/", "", Today(), "garbage"},
        // Replaced at once by a day long past: a check that got no answer leaves a date that
        // keeps the check due and is not warned of again.
        {Refused, "Update check failed: ", "20000101", "garbage"},
        {Refused, "Update check failed: ", "20000101", "20000101"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Site);
        testsupport::ScopedUserHome Home;
        // The program's own folder: this test's executable would name another one.
        const std::filesystem::path Folder = Home.DataHome() / "Kestrova";
        std::filesystem::create_directories(Folder);
        const std::string Conf = (Folder / "conf.ini").string();
        testsupport::WriteFile(Conf, "[App]\nCmdLineCheckUpdate=1\nNotNotifyUpdate=False\n"
                                     "CheckUpdateDate=" +
                                         Case.Before + "\nWebSite=" + Case.Site + "\n");
        const std::string Log = (Home.Home() / "run.log").string();
        // The run itself fails (its session is missing): the check runs after any run.
        int Exit = -1;
        const std::string Errors = testsupport::RunCommand(
            "MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v 524288; " +
                ShellQuoted(KESTROVA_CMD_PROGRAM) + " " +
                ShellQuoted("session=" + (Home.Home() / "none.ldr").string()) + " " +
                ShellQuoted("logfile=" + Log) + " 2>&1",
            &Exit);
        const std::string LogText =
            std::filesystem::exists(Log) ? ReadFile(Log) : std::string("<no log>");
        EXPECT_EQ(Exit, 1) << Errors << LogText;
        if (Case.Logged.empty()) {
            EXPECT_EQ(LogText.find("Update check failed"), std::string::npos) << LogText;
            EXPECT_NE(Errors.find("Updates are available for Kestrova, version 7.5"),
                      std::string::npos)
                << Errors;
        } else {
            EXPECT_NE(LogText.find("[warn]\tUpdate check failed: "), std::string::npos) << LogText;
            EXPECT_NE(LogText.find(Case.Logged), std::string::npos) << LogText;
        }
        EXPECT_NE(ReadFile(Conf).find("CheckUpdateDate=" + Case.Stored + "\n"), std::string::npos)
            << ReadFile(Conf);
        if (Case.Before == "20000101")
            EXPECT_EQ(LogText.find("is no date"), std::string::npos) << LogText;
        else if (Case.Before != "20200101")
            EXPECT_NE(LogText.find("[warn]\tCheckUpdateDate=" + Case.Before +
                                   " in section [App] of " + Conf + " is no date (yyyymmdd)"),
                      std::string::npos)
                << LogText;
    }
}

} // namespace
