// Guards the download of web sources against a real server on 127.0.0.1 (python3's http.server):
// the listener's course, redirects, a refused HEAD that creates no file, the stop button, and a web
// text source of a command-line run that keeps its last good copy when a download fails and never
// logs credentials.
#include "files/UFileDownloader.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "core/ports/UWebDownload.h"
#include "files/UFilesRegistration.h"
#include "platform/base/Error.h"
#include "platform/http/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Serves the folder given first and writes its port into the file given second. "/redirect"
// answers 302 to "/data.csv" (to HEAD and GET); HEAD of a path starting "/nohead" answers 405.
const char* ServerScript = R"PY(
import functools, http.server, os, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def redirect(self):
        self.send_response(302)
        self.send_header("Location", "/data.csv")
        self.send_header("Content-Length", "0")
        self.end_headers()
    def do_GET(self):
        if self.path.startswith("/redirect"):
            return self.redirect()
        return super().do_GET()
    def do_HEAD(self):
        if self.path.startswith("/redirect"):
            return self.redirect()
        if self.path.startswith("/nohead"):
            self.send_error(405)
            return
        return super().do_HEAD()
class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that stops reading is expected here
server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

const std::string DataCsv = "id,name\r\n1,pen\r\n2,ink\r\n";

/// Records what the downloader tells its listener; may press stop at the first progress.
class RecordingListener : public TDownloadListener {
public:
    TFileDownloader* StopAtProgress = nullptr;
    std::vector<std::string> Calls;
    std::vector<int64_t> Percents;

    void Reset() override { Calls.push_back("Reset"); }
    void SetTotal(int64_t Total) override { Calls.push_back("SetTotal " + std::to_string(Total)); }
    void Progress(int64_t Position) override {
        Percents.push_back(Position);
        if (StopAtProgress)
            StopAtProgress->Stop();
    }
    void SetPosition(int64_t Position) override {
        Calls.push_back("SetPosition " + std::to_string(Position));
    }
    void SetMessage(const std::string& Text) override { Calls.push_back(Text); }
};

/// Every line one logger receives while the collector lives.
class LineCollector : public TLogAppender {
public:
    explicit LineCollector(const std::string& Logger) : Logger_(TLog::GetLogger(Logger)) {
        Logger_.AddAppender(this);
    }
    ~LineCollector() override { Logger_.RemoveAppender(this); }
    void Append(const std::string& Line) override { Text += Line + "\n"; }
    std::string Text;

private:
    TLogger& Logger_;
};

class FileDownloaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = new TempDir();
        WriteFile(Root->File("data.csv"), DataCsv);
        WriteFile(Root->File("big.bin"), std::string(8 << 20, 'x'));
        WriteFile(Root->File("nohead.csv"), "a\n");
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
    }

    static inline TempDir* Root = nullptr;
    static inline testsupport::PythonHttpServer* Server = nullptr;
    static inline std::string Base;
    TempDir Out;
};

} // namespace

TEST_F(FileDownloaderTest, DownloadsTheBodyAndReportsItsCourse) {
    TFileDownloader Downloader;
    RecordingListener Listener;
    Downloader.SetListener(&Listener);
    const std::string File = Out.File("data.csv");
    WriteFile(File, "an older and longer local copy of the file");

    Downloader.Download(Base + "/data.csv", File);

    EXPECT_EQ(ReadFile(File), DataCsv);
    EXPECT_EQ(Downloader.GetContentLength(), static_cast<int64_t>(DataCsv.size()));
    EXPECT_EQ(Listener.Calls, (std::vector<std::string>{"Reset", "SetTotal 100", "SetPosition 100",
                                                        "Download Complete."}));
    ASSERT_FALSE(Listener.Percents.empty());
    EXPECT_EQ(Listener.Percents.back(), 100);
}

TEST_F(FileDownloaderTest, RedirectsAreFollowedForBothRequests) {
    TFileDownloader Downloader;
    const std::string File = Out.File("redirected.csv");
    Downloader.Download(Base + "/redirect", File);
    EXPECT_EQ(ReadFile(File), DataCsv);
    EXPECT_EQ(Downloader.GetContentLength(), static_cast<int64_t>(DataCsv.size()));
}

TEST_F(FileDownloaderTest, FailedRequestsRaiseTheClientsError) {
    struct Case {
        const char* Path;
        long Status;
    };
    for (const Case& Item : {Case{"/nohead.csv", 405}, Case{"/missing.csv", 404}}) {
        SCOPED_TRACE(Item.Path);
        TFileDownloader Downloader;
        const std::string File = Out.File("failed.csv");
        try {
            Downloader.Download(Base + Item.Path, File);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& Error) {
            EXPECT_EQ(Error.Status(), Item.Status);
        }
        // The HEAD request fails before any file is made.
        EXPECT_FALSE(std::filesystem::exists(File));
    }
}

TEST_F(FileDownloaderTest, StopEndsTheTransferAsAFailure) {
    TFileDownloader Downloader;
    RecordingListener Listener;
    Listener.StopAtProgress = &Downloader;
    Downloader.SetListener(&Listener);
    const std::string File = Out.File("big.bin");
    try {
        Downloader.Download(Base + "/big.bin", File);
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()), "Download Stopped.");
    }
    ASSERT_FALSE(Listener.Calls.empty());
    EXPECT_EQ(Listener.Calls.back(), "Download Stopped.");

    // Through the safe replacement a stopped download leaves the local copy as it was.
    WriteFile(File, "kept");
    EXPECT_THROW(DownloadToFile(Downloader, Base + "/big.bin", File), EKestrova);
    EXPECT_EQ(ReadFile(File), "kept");
}

TEST_F(FileDownloaderTest, WebTextSourceOfACommandLineRunKeepsItsLastGoodCopy) {
    testsupport::ScopedUserHome Home;
    TWebDownloaderMaker Previous = SetWebDownloaderMaker({});
    RegisterFilesLayer();
    const std::string Local = Out.File("local.csv");
    WriteFile(Local, "stale\r\n");
    const std::string Authority = Base.substr(std::string("http://").size());
    auto LoadSession = [&](const std::string& Path) {
        const std::string Session = Out.File("web.ldr");
        WriteFile(Session, "[Load]\nSourceFile=" + Local + "\nSourceUrl=http://scott:tiger@" +
                               Authority + Path +
                               "?token=s3cr3t\nSourceDelimiter=,\nSourceHeader=1\n");
        TTxtSourceOptions Options;
        Options.LoadFromFile(Session, "Load");
    };

    LineCollector Log("cmdline");
    LoadSession("/data.csv");
    EXPECT_EQ(ReadFile(Local), DataCsv);

    // A failed download raises and leaves the copy of the last good one.
    try {
        LoadSession("/missing.csv");
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        const std::string Message = Error.what();
        EXPECT_EQ(Message.rfind("Download exception: ", 0), 0u) << Message;
        EXPECT_EQ(Message.find("tiger"), std::string::npos) << Message;
        EXPECT_EQ(Message.find("s3cr3t"), std::string::npos) << Message;
    }
    EXPECT_EQ(ReadFile(Local), DataCsv);
    EXPECT_NE(Log.Text.find("From " + Base + "/data.csv"), std::string::npos) << Log.Text;
    EXPECT_EQ(Log.Text.find("tiger"), std::string::npos) << Log.Text;
    EXPECT_EQ(Log.Text.find("s3cr3t"), std::string::npos) << Log.Text;
    SetWebDownloaderMaker(std::move(Previous));
}
