// Guards the version check and the error report against a stand-in of the maker's web site on
// 127.0.0.1 (python3's http.server): the check's answer for the replies "7.4", "7.5", "abc", a 404,
// a 500, a redirect, an answer that never ends and a refused connection, with its day rule; and the
// report's form post, checked field by field by the server, URL-encoded or multipart with the
// screenshot, with secrets masked; neither runs in a command-line run unless conf.ini asks.
#include "core/app/UExceptionReport.h"
#include "core/app/UUpdateChecker.h"

#include "core/app/UCmdLineWebServices.h"
#include "core/ports/UUIAgent.h"
#include "core/ports/UWebDownload.h"
#include "files/UFileDownloader.h"
#include "platform/base/Error.h"
#include "support/UConf.h"
#include "support/UDebugHelper.h"
#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// "/v/<reply>/versioncheck.php" answers the reply when the query is the one the program sends
// (else 400); "/404/versioncheck.php" answers 404, "/500/..." 500, "/moved/..." a redirect to the
// reply "7.5", and "/forever/..." (also a POST) a body that never ends; a POST to "/silent/..."
// is never answered. A POST to
// ".../report_exception.php" answers its fields as lines "name<TAB>filename<TAB>value" with the
// value's line breaks written as "\n",
// "\r" and backslashes doubled (a file's content as hex digits), after a first line naming the
// content type.
const char* ServerScript = R"PY(
import email.parser, email.policy, functools, http.server, os, sys, time, urllib.parse
def esc(text):
    return text.replace("\\", "\\\\").replace("\r", "\\r").replace("\n", "\\n")
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, status, body):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def forever(self):
        self.send_response(200)
        self.end_headers()
        try:
            while True:
                self.wfile.write(b"7" * 65536)
        except OSError:
            pass
    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = url.path.split("/")
        if url.path.startswith("/404/"):
            return self.answer(404, "not here")
        if url.path.startswith("/500/"):
            return self.answer(500, "broken")
        if url.path.startswith("/forever/"):
            return self.forever()
        if url.path.startswith("/moved/"):
            self.send_response(302)
            self.send_header("Location", "/v/7.5/versioncheck.php?" + url.query)
            self.send_header("Content-Length", "0")
            return self.end_headers()
        query = urllib.parse.parse_qsl(url.query)
        if [k for k, v in query] != ["product", "os", "version"] or dict(query)["product"] != "Kestrova" \
                or dict(query)["version"] != "7.4.3.221028" \
                or self.headers.get("User-Agent") != "Mozilla/5.0 (compatible; fpweb)":
            return self.answer(400, "bad query")
        if len(parts) == 4 and parts[1] == "v" and parts[3] == "versioncheck.php":
            return self.answer(200, urllib.parse.unquote(parts[2]))
        self.answer(404, "no page")
    def do_POST(self):
        if self.path.startswith("/silent/"):
            self.rfile.read(int(self.headers["Content-Length"]))
            time.sleep(3600)
            return
        if self.path.startswith("/forever/"):
            self.rfile.read(int(self.headers["Content-Length"]))
            return self.forever()
        if not self.path.endswith("/report_exception.php"):
            return self.answer(404, "no page")
        body = self.rfile.read(int(self.headers["Content-Length"]))
        kind = self.headers["Content-Type"]
        lines = [kind.split(";")[0]]
        if kind.startswith("multipart/form-data"):
            message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
                b"Content-Type: " + kind.encode() + b"\r\n\r\n" + body)
            for part in message.iter_parts():
                data = part.get_payload(decode=True)
                value = data.hex() if part.get_filename() else data.decode("utf-8")
                lines.append("%s\t%s\t%s" % (part.get_param("name", header="content-disposition"),
                                             part.get_filename() or "", esc(value)))
        else:
            for name, value in urllib.parse.parse_qsl(body.decode("ascii"), keep_blank_values=True):
                lines.append("%s\t\t%s" % (name, esc(value)))
        self.answer(200, "\n".join(lines))
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

std::string DateText(int DaysAgo) {
    const std::time_t When = std::time(nullptr) - static_cast<std::time_t>(DaysAgo) * 86400;
    std::tm Local{};
    localtime_r(&When, &Local);
    char Buffer[16];
    std::strftime(Buffer, sizeof Buffer, "%Y%m%d", &Local);
    return Buffer;
}

/// Records what the notice would show.
class RecordingNotice : public TUpdateNoticePresenter {
public:
    std::vector<TUpdateNoticeTexts> Shown;
    std::vector<std::string> Errors;
    void ShowNotice(const TUpdateNoticeTexts& Texts) override { Shown.push_back(Texts); }
    void ShowError(const std::string& Text) override { Errors.push_back(Text); }
};

/// Stands in for the report window: presses "Send Report" (or not) and records message boxes.
class RecordingReportWindow : public TExceptionReportPresenter {
public:
    std::string Picture;
    bool PressSend = true;
    bool IncludeLog = true;
    std::vector<std::string> Messages;
    std::string Reply;
    bool CaptureScreenshot(const std::string& FileName) override {
        if (Picture.empty())
            return false;
        WriteFile(FileName, Picture);
        return true;
    }
    void ShowReport(TExceptionReport& Report) override {
        Report.IncludeLog = IncludeLog;
        if (PressSend)
            Report.Send();
        Reply = Report.GetReply();
    }
    void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
};

/// The server's answer as field name -> (file name, value), and its content type.
struct PostedForm {
    std::string ContentType;
    std::vector<std::string> Names;
    std::map<std::string, std::pair<std::string, std::string>> Fields;
};

std::string Unescape(const std::string& Text) {
    std::string Out;
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '\\' && I + 1 < Text.size()) {
            const char Next = Text[++I];
            Out += Next == 'n' ? '\n' : Next == 'r' ? '\r' : Next;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

PostedForm ParseReply(const std::string& Reply) {
    PostedForm Form;
    size_t Start = 0;
    bool First = true;
    while (Start <= Reply.size()) {
        size_t End = Reply.find('\n', Start);
        if (End == std::string::npos)
            End = Reply.size();
        const std::string Line = Reply.substr(Start, End - Start);
        if (First) {
            Form.ContentType = Line;
            First = false;
        } else if (!Line.empty()) {
            const size_t Tab1 = Line.find('\t');
            const size_t Tab2 = Line.find('\t', Tab1 + 1);
            const std::string Name = Line.substr(0, Tab1);
            Form.Names.push_back(Name);
            Form.Fields[Name] = {Line.substr(Tab1 + 1, Tab2 - Tab1 - 1),
                                 Unescape(Line.substr(Tab2 + 1))};
        }
        Start = End + 1;
    }
    return Form;
}

class MakerWebSiteTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = new TempDir();
        Server = new testsupport::PythonHttpServer(ServerScript, Root->Path().string());
        Base = Server->Base();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
        delete Root;
        Root = nullptr;
    }
    void SetUp() override {
        if (Base.empty())
            GTEST_SKIP() << "no python3 HTTP server";
        Previous = SetWebTextGetter([](const std::string& Url) { return HttpGetText(Url); });
        TUpdateChecker::GetInstance().Reset();
    }
    void TearDown() override {
        SetWebTextGetter(std::move(Previous));
        TUpdateChecker::GetInstance().Reset();
    }

    static inline TempDir* Root = nullptr;
    static inline testsupport::PythonHttpServer* Server = nullptr;
    static inline std::string Base;
    testsupport::ScopedUserHome Home;
    TWebTextGetter Previous;
};

} // namespace

TEST_F(MakerWebSiteTest, VersionCheckAnswersEachReply) {
    struct Case {
        std::string Site;
        bool Fails;
        bool HasUpdate;
        std::string Header;
        /// What the log says of an answer taken as empty; empty for a success.
        std::string Failure;
    };
    const std::string Refused =
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/";
    const std::string Latest = "This is the latest version (7.4) of Kestrova";
    const Case Cases[] = {
        {Base + "/v/7.4/", false, false, Latest, ""},
        {Base + "/v/7.5/", false, true, "Updates are available for Kestrova, version 7.5", ""},
        {Base + "/v/%20abc%0D%0A/", false, false, Latest, ""},
        {Base + "/v/0/", false, false, Latest, ""},
        // An answer that is no short success is taken as empty, and the day is stored.
        {Base + "/404/", false, false, Latest, "404"},
        {Base + "/500/", false, false, Latest, "500"},
        {Base + "/moved/", false, false, Latest, "302"},
        {Base + "/forever/", false, false, Latest, "is longer than 4096 bytes; it is refused"},
        {Refused, true, false, "", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Site);
        TUpdateChecker::GetInstance().Reset();
        WriteConf("WebSite", Item.Site);
        WriteConf("CheckUpdateDate", "");
        TDebugHelper::ClearLog();
        RecordingNotice Notice;
        CheckUpdate(Notice);
        EXPECT_EQ(TUpdateChecker::GetInstance().HasUpdate(), Item.HasUpdate);
        const std::string Logged = TDebugHelper::GetLog();
        if (Item.Fails || !Item.Failure.empty()) {
            EXPECT_NE(Logged.find("Update check failed: "), std::string::npos) << Logged;
            EXPECT_NE(Logged.find(Item.Failure), std::string::npos) << Logged;
        } else {
            EXPECT_EQ(Logged.find("Update check failed: "), std::string::npos) << Logged;
        }
        if (Item.Fails) {
            ASSERT_EQ(Notice.Errors.size(), 1u);
            EXPECT_TRUE(Notice.Shown.empty());
            // A failed request stores no date, so the next start asks again.
            EXPECT_EQ(ReadConf("CheckUpdateDate"), "");
        } else {
            ASSERT_EQ(Notice.Shown.size(), 1u);
            EXPECT_EQ(Notice.Shown[0].Caption, "Check Update");
            EXPECT_EQ(Notice.Shown[0].Header, Item.Header);
            EXPECT_EQ(ReadConf("CheckUpdateDate"), DateText(0));
        }
    }
    // The reply is trimmed of blanks and control characters.
    WriteConf("WebSite", Base + "/v/%20abc%0D%0A/");
    TUpdateChecker::GetInstance().Check();
    EXPECT_EQ(TUpdateChecker::GetInstance().GetLatestVersion(), "abc");
}

TEST_F(MakerWebSiteTest, AutomaticCheckFollowsTheDayRuleAndNeverFailsTheStart) {
    WriteConf("WebSite", Base + "/v/7.5/");
    // First start: the key is written as "False" and the check runs.
    RecordingNotice First;
    EXPECT_TRUE(NotifyUpdate(First));
    EXPECT_EQ(ReadConf("NotNotifyUpdate"), "False");
    ASSERT_EQ(First.Shown.size(), 1u);
    EXPECT_EQ(First.Shown[0].Caption, "Upgrade Notify");

    struct Case {
        std::string NotNotify;
        std::string Date;
        bool Due;
    };
    for (const Case& Item :
         {Case{"False", DateText(0), false}, Case{"False", DateText(2), true},
          Case{"-1", DateText(5), false}, Case{"True", DateText(5), false}, Case{"0", "", false}}) {
        SCOPED_TRACE(Item.NotNotify + " " + Item.Date);
        TUpdateChecker::GetInstance().Reset();
        WriteConf("NotNotifyUpdate", Item.NotNotify);
        WriteConf("CheckUpdateDate", Item.Date);
        EXPECT_EQ(TUpdateChecker::GetInstance().ShouldCheck(), Item.Due);
    }
    // Issue 105: a date that is none failed every start with "'x' is not a valid integer value",
    // naming neither key nor file, and was never written again: the check is due, and said.
    for (const std::string Damaged : {"2023x101", "garbage", "20231341", "202301011"}) {
        SCOPED_TRACE(Damaged);
        TUpdateChecker::GetInstance().Reset();
        WriteConf("NotNotifyUpdate", "False");
        WriteConf("CheckUpdateDate", Damaged);
        EXPECT_TRUE(TUpdateChecker::GetInstance().ShouldCheck());
        EXPECT_EQ(TUpdateChecker::GetInstance().GetStoredDateProblem(),
                  "CheckUpdateDate=" + Damaged + " in section [App] of " + ConfFileName() +
                      " is no date (yyyymmdd): it is replaced by 20000101, the update is "
                      "checked now, and the day of the check is stored in its place");
        // Replaced at once: the next start has a check due and nothing to say, whatever this
        // check's answer.
        EXPECT_EQ(ReadConf("CheckUpdateDate"), "20000101");
        TUpdateChecker::GetInstance().Reset();
        EXPECT_TRUE(TUpdateChecker::GetInstance().ShouldCheck());
        EXPECT_EQ(TUpdateChecker::GetInstance().GetStoredDateProblem(), "");
    }

    // An unreachable site is logged and shows nothing; a site that answered otherwise than with a
    // short success is asked again only the next day.
    struct Quiet {
        std::string Site;
        std::string Stored;
    };
    const std::string Refused =
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/";
    for (const Quiet& Item : {Quiet{Base + "/404/", DateText(0)}, Quiet{Refused, DateText(3)}}) {
        SCOPED_TRACE(Item.Site);
        TUpdateChecker::GetInstance().Reset();
        WriteConf("NotNotifyUpdate", "False");
        WriteConf("CheckUpdateDate", DateText(3));
        WriteConf("WebSite", Item.Site);
        TDebugHelper::ClearLog();
        RecordingNotice Shown;
        EXPECT_FALSE(NotifyUpdate(Shown));
        EXPECT_TRUE(Shown.Shown.empty());
        EXPECT_EQ(ReadConf("CheckUpdateDate"), Item.Stored);
        EXPECT_NE(TDebugHelper::GetLog().find("[warn]\tUpdate check failed: "), std::string::npos)
            << TDebugHelper::GetLog();
    }

    WriteNotNotifyUpdate(true);
    EXPECT_EQ(ReadConf("NotNotifyUpdate"), "-1");
    WriteNotNotifyUpdate(false);
    EXPECT_EQ(ReadConf("NotNotifyUpdate"), "0");
}

TEST_F(MakerWebSiteTest, ReportPostsItsFieldsWithSecretsMasked) {
    WriteConf("WebSite", Base + "/site/");
    TDebugHelper::ClearLog();
    TLog::GetLogger().Info("ALTER USER scott IDENTIFIED BY tiger1");
    TLog::GetLogger().Info("From https://u:pw@example.org/a.csv?token=s3cr3t");
    const std::string Message = "ORA-01017 at CREATE USER x identified by \"Pa ss\"";

    // With the screenshot: multipart, the picture as a file part after the plain fields.
    RecordingReportWindow Window;
    Window.Picture = std::string("\xFF\xD8\xFF\xE0 picture", 12);
    TExceptionReport::ShowReport(Message, Window);
    PostedForm Form = ParseReply(Window.Reply);
    EXPECT_EQ(Form.ContentType, "multipart/form-data");
    EXPECT_EQ(Form.Names, (std::vector<std::string>{"app_name", "os_version", "app_version", "info",
                                                    "msg", "log", "screenshot"}));
    EXPECT_EQ(Form.Fields["app_name"].second, "Kestrova");
    EXPECT_EQ(Form.Fields["app_version"].second, "7.4.3.221028");
    EXPECT_EQ(Form.Fields["msg"].second, "ORA-01017 at CREATE USER x identified by ***");
    EXPECT_EQ(Form.Fields["info"].second.rfind("Exception: ORA-01017 at CREATE USER x identified "
                                               "by ***\r\n\r\nSystem Info: ",
                                               0),
              0u)
        << Form.Fields["info"].second;
    EXPECT_TRUE(Form.Fields["info"].second.ends_with("\r\n"));
    const std::string Log = Form.Fields["log"].second;
    EXPECT_NE(Log.find("IDENTIFIED BY ***"), std::string::npos) << Log;
    EXPECT_NE(Log.find("From https://example.org/a.csv"), std::string::npos) << Log;
    for (const char* Secret : {"tiger1", "Pa ss", "pw@", "s3cr3t"})
        EXPECT_EQ(Window.Reply.find(Secret), std::string::npos) << Secret;
    EXPECT_EQ(Form.Fields["screenshot"].first, "screenshot.jpg");
    EXPECT_EQ(Form.Fields["screenshot"].second, "ffd8ffe02070696374757265");
    EXPECT_EQ(Window.Messages, std::vector<std::string>{"Thanks for your report."});
    // Sending the log empties the debug log.
    EXPECT_EQ(TDebugHelper::GetLog().find("tiger1"), std::string::npos);

    // Without a picture and without the log: URL-encoded, no log field, the debug log kept; an
    // "Access violation" is shown as "Memory Error" while msg carries it whole.
    TLog::GetLogger().Info("kept line");
    RecordingReportWindow Plain;
    Plain.IncludeLog = false;
    TExceptionReport::ShowReport("Access violation at address 0040A1B2", Plain);
    Form = ParseReply(Plain.Reply);
    EXPECT_EQ(Form.ContentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(Form.Names,
              (std::vector<std::string>{"app_name", "os_version", "app_version", "info", "msg"}));
    EXPECT_EQ(Form.Fields["msg"].second, "Access violation at address 0040A1B2");
    EXPECT_NE(TDebugHelper::GetLog().find("kept line"), std::string::npos);
}

TEST_F(MakerWebSiteTest, AFailedReportPostIsShownAndNotThanked) {
    WriteConf("WebSite",
              "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/");
    RecordingReportWindow Window;
    TExceptionReport::ShowReport("boom", Window);
    ASSERT_EQ(Window.Messages.size(), 1u);
    EXPECT_NE(Window.Messages[0], "Thanks for your report.");
    EXPECT_NE(Window.Messages[0].find("report_exception.php"), std::string::npos)
        << Window.Messages[0];
}

/// A report page whose answer never ends fails the post once the answer passes the cap, and the
/// failure is logged.
TEST_F(MakerWebSiteTest, AReportAnswerPastTheCapFailsThePostAndIsLogged) {
    WriteConf("WebSite", Base + "/forever/");
    TDebugHelper::ClearLog();
    RecordingReportWindow Window;
    TExceptionReport::ShowReport("boom", Window);
    ASSERT_EQ(Window.Messages.size(), 1u);
    EXPECT_NE(Window.Messages[0].find("is longer than " + std::to_string(MaxReportReplyBytes) +
                                      " bytes; it is refused"),
              std::string::npos)
        << Window.Messages[0];
    EXPECT_NE(TDebugHelper::GetLog().find("[warn]\tError report failed: "), std::string::npos)
        << TDebugHelper::GetLog();
}

/// Issue 98: a command-line run's report post to a server that never answered held the run up
/// (16 s with a trickling one), and its failure left no line in the run's log. The post is
/// bounded as a whole, and its failure is a line of the run's log (logger "cmdline").
TEST_F(MakerWebSiteTest, ACommandLineReportThatGetsNoAnswerIsALineOfTheRunsLog) {
    class Lines : public TLogAppender {
    public:
        void Append(const std::string& Line) override { Text += Line + "\n"; }
        std::string Text;
    } RunLog;
    TLog::GetLogger("cmdline").AddAppender(&RunLog);
    WriteConf("WebSite", Base + "/silent/");
    WriteConf("CmdLineErrorReport", "True");
    TConsoleExceptionReportPresenter Console;
    TExceptionReport::ShowReport("boom", Console);
    TLog::GetLogger("cmdline").RemoveAppender(&RunLog);
    EXPECT_NE(RunLog.Text.find("[warn]\tError report failed: "), std::string::npos) << RunLog.Text;
    EXPECT_NE(RunLog.Text.find("timed out"), std::string::npos) << RunLog.Text;
}

TEST(ExceptionReport, MessagesAreClassifiedAndAnEmptyMessagePostsNoMsg) {
    struct Case {
        std::string Message;
        std::string Shown;
    };
    RecordingReportWindow Window;
    for (const Case& Item : {Case{"Assertion failure (x.cpp:3)", "Assertion failure"},
                             Case{"Access violation at 0x1", "Memory Error"},
                             Case{"error in DbPack provider", "Database Error"},
                             Case{"assertion failure lower case", "assertion failure lower case"},
                             Case{"plain", "plain"}}) {
        TExceptionReport Report(Window);
        Report.SetMessage(Item.Message);
        Report.Prepare();
        EXPECT_EQ(Report.GetShownText(), Item.Shown) << Item.Message;
        EXPECT_EQ(Report.GetFields().back(), TExceptionReport::TField("msg", Item.Message));
    }
    TExceptionReport Report(Window);
    Report.SetMessage("Cannot load client library libmongoc-1.0.so");
    Report.Prepare();
    EXPECT_TRUE(
        Report.GetShownText().ends_with("\r\n\r\nYou need to install the MongoDB C Driver."));
    EXPECT_FALSE(Report.GetHelpLink().empty());

    TExceptionReport Empty(Window);
    Empty.Prepare();
    for (const auto& Field : Empty.GetFields())
        EXPECT_NE(Field.first, "msg");
}

TEST(ExceptionStat, OnlyErrorsLoggedSinceTheLastReportCount) {
    testsupport::ScopedUserHome Home;
    TExceptionStat::Init();
    RecordingReportWindow Window;
    Window.PressSend = false;
    TLog::GetLogger().Info("just information");
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionReport::ReportIfErrors("Convert Has Exception.", Window);
    EXPECT_TRUE(Window.Messages.empty());
    TLog::GetLogger().Error("a real error");
    EXPECT_TRUE(TExceptionStat::HasErrors());
    TExceptionReport::ReportIfErrors("Convert Has Exception.", Window);
    EXPECT_FALSE(TExceptionStat::HasErrors());
    TExceptionStat::Done();
    EXPECT_FALSE(TExceptionStat::HasErrors());
}

TEST_F(MakerWebSiteTest, ACommandLineRunReportsAndChecksOnlyWhenTheSettingsAsk) {
    WriteConf("WebSite", Base + "/v/7.5/");
    {
        TCmdLineWebServices Services;
        EXPECT_EQ(SetUIAgent(nullptr), nullptr);
        Services.AfterRun();
        EXPECT_EQ(ReadConf("NotNotifyUpdate"), "");
        EXPECT_EQ(ReadConf("CheckUpdateDate"), "");
    }
    WriteConf("CmdLineErrorReport", "True");
    WriteConf("CmdLineCheckUpdate", "1");
    {
        TCmdLineWebServices Services;
        TUIAgent* Reporting = SetUIAgent(nullptr);
        EXPECT_NE(Reporting, nullptr);
        SetUIAgent(Reporting);
        Services.AfterRun();
        EXPECT_EQ(ReadConf("CheckUpdateDate"), DateText(0));
    }
    EXPECT_EQ(SetUIAgent(nullptr), nullptr);
}
