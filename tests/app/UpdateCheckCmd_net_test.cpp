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
#include <memory>
#include <ostream>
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

/// One row: the site's path on the test's server ("" for a port nothing listens on), what the log
/// line says (empty: no failure), the date stored after the run ("today" for the day of the run)
/// and the date conf.ini holds before it.
struct TUpdateCheckCase {
    const char* Name;
    const char* Path;
    const char* Logged;
    const char* Stored;
    const char* Before = "20200101";
};

void PrintTo(const TUpdateCheckCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

const TUpdateCheckCase UpdateCheckCases[] = {
    {"EndlessAnswer", "/forever/", "is longer than 4096 bytes; it is refused", "today"},
    {"ServerError", "/500/", "500", "today"},
    {"Redirect", "/moved/", "302", "today"},
    {"RefusedConnection", "", "Update check failed: ", "20200101"},
    // Bounded as a whole, and no whole answer: asked again at the next start.
    {"Trickle", "/trickle/", "timed out", "20200101"},
    {"Silent", "/silent/", "timed out", "20200101"},
    {"NewVersion", "/v/", "", "today"},
    // Issue 105: a damaged date failed every start naming neither key nor file, and stayed.
    {"DamagedDateThenNewVersion", "/v/", "", "today", "garbage"},
    // Replaced at once by a day long past: a check that got no answer leaves a date that keeps
    // the check due and is not warned of again.
    {"DamagedDateThenRefused", "", "Update check failed: ", "20000101", "garbage"},
    {"LongPastDateThenRefused", "", "Update check failed: ", "20000101", "20000101"},
};

/// Issue: a web site streaming its answer forever drove a run to gigabytes until the timeouts
/// ended it; a failed check left no line in the log, and after a non-200 answer CheckUpdateDate
/// was not written. Now the answer is capped, every failure is logged in the run's log, and an
/// answer that came (but not a refused connection) stores the day.
class UpdateCheckCmd : public ::testing::TestWithParam<TUpdateCheckCase> {
protected:
    static void SetUpTestSuite() { Root = std::make_unique<testsupport::TempDir>(); }
    /// The site, started by the first row that asks it: a row of a refused connection needs none.
    static const testsupport::PythonHttpServer& Site() {
        if (!Server)
            Server = std::make_unique<testsupport::PythonHttpServer>(ServerScript,
                                                                     Root->Path().string());
        return *Server;
    }
    static void TearDownTestSuite() {
        Server.reset();
        Root.reset();
    }

    static std::unique_ptr<testsupport::TempDir> Root;
    static std::unique_ptr<testsupport::PythonHttpServer> Server;
};

std::unique_ptr<testsupport::TempDir> UpdateCheckCmd::Root;
std::unique_ptr<testsupport::PythonHttpServer> UpdateCheckCmd::Server;

TEST_P(UpdateCheckCmd, FailedChecksAreLoggedAndAnAnsweredOneWaitsADay) {
    const TUpdateCheckCase& Row = GetParam();
    const bool Refused = std::string(Row.Path).empty();
    if (!Refused && Site().Base().empty())
        GTEST_SKIP() << "no python3 HTTP server";
    const std::string WebSite =
        Refused ? "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/"
                : Site().Base() + Row.Path;
    const std::string Logged = Row.Logged;
    const std::string Stored = std::string(Row.Stored) == "today" ? Today() : Row.Stored;
    const std::string Before = Row.Before;
    SCOPED_TRACE(WebSite);
    testsupport::ScopedUserHome Home;
    // The program's own folder: this test's executable would name another one.
    const std::filesystem::path Folder = Home.DataHome() / "Kestrova";
    std::filesystem::create_directories(Folder);
    const std::string Conf = (Folder / "conf.ini").string();
    testsupport::WriteFile(Conf, "[App]\nCmdLineCheckUpdate=1\nNotNotifyUpdate=False\n"
                                 "CheckUpdateDate=" +
                                     Before + "\nWebSite=" + WebSite + "\n");
    const std::string Log = (Home.Home() / "run.log").string();
    // The run itself fails (its session is missing): the check runs after any run.
    int Exit = -1;
    const std::string Errors =
        testsupport::RunCommand("MALLOC_ARENA_MAX=1; export MALLOC_ARENA_MAX; ulimit -v 524288; " +
                                    ShellQuoted(KESTROVA_CMD_PROGRAM) + " " +
                                    ShellQuoted("session=" + (Home.Home() / "none.ldr").string()) +
                                    " " + ShellQuoted("logfile=" + Log) + " 2>&1",
                                &Exit);
    const std::string LogText =
        std::filesystem::exists(Log) ? ReadFile(Log) : std::string("<no log>");
    EXPECT_EQ(Exit, 1) << Errors << LogText;
    if (Logged.empty()) {
        EXPECT_EQ(LogText.find("Update check failed"), std::string::npos) << LogText;
        EXPECT_NE(Errors.find("Updates are available for Kestrova, version 7.5"), std::string::npos)
            << Errors;
    } else {
        EXPECT_NE(LogText.find("[warn]\tUpdate check failed: "), std::string::npos) << LogText;
        EXPECT_NE(LogText.find(Logged), std::string::npos) << LogText;
    }
    EXPECT_NE(ReadFile(Conf).find("CheckUpdateDate=" + Stored + "\n"), std::string::npos)
        << ReadFile(Conf);
    if (Before == "20000101")
        EXPECT_EQ(LogText.find("is no date"), std::string::npos) << LogText;
    else if (Before != "20200101")
        EXPECT_NE(LogText.find("[warn]\tCheckUpdateDate=" + Before + " in section [App] of " +
                               Conf + " is no date (yyyymmdd)"),
                  std::string::npos)
            << LogText;
}

INSTANTIATE_TEST_SUITE_P(Sites, UpdateCheckCmd, ::testing::ValuesIn(UpdateCheckCases),
                         [](const ::testing::TestParamInfo<TUpdateCheckCase>& Info) {
                             return std::string(Info.param.Name);
                         });

} // namespace
