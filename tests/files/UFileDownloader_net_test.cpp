// Guards the download of web sources against a real server on 127.0.0.1 (python3's http.server,
// plain and over TLS): the listener's course, redirect chains, a refused HEAD, replies without a
// length, a redirect to a local file, a refused connection, the stop button during a slow body,
// the short text request, and a web text source of a command-line run that keeps its last good
// copy when a download fails and never logs credentials. No case leaves a part file behind.
#include "files/UFileDownloader.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "core/options/source/UTxtSourceOptions.h"
#include "core/ports/UUIAgent.h"
#include "core/ports/UWebDownload.h"
#include "files/UFilesRegistration.h"
#include "platform/base/Error.h"
#include "platform/http/HttpClient.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

// Serves the folder given first and writes its port into the file given second; with a third
// and fourth argument (certificate and key files) it speaks https. "/redirect" answers 302 to
// "/data.csv" (to HEAD and GET); "/chain" 301 to "/chain2", which answers 302 to "/data.csv", each
// hop with a body of its own; "/to-file" 302 to a file address; "/nolength" a body without
// Content-Length; "/slow" a chunked body that trickles for 20 s; HEAD of a path starting "/nohead"
// or holding "nohead=" answers the status after "nohead=" (405 without one).
const char* ServerScript = R"PY(
import functools, http.server, os, ssl, sys, time
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def redirect(self, status, target, head):
        body = b"moved elsewhere, this hop's own body\n" * 3
        self.send_response(status)
        self.send_header("Location", target)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not head:
            self.wfile.write(body)
    def special(self, head):
        if self.path.startswith("/redirect"):
            self.redirect(302, "/data.csv", head)
        elif self.path.startswith("/chain2"):
            self.redirect(302, "/data.csv", head)
        elif self.path.startswith("/chain"):
            self.redirect(301, "/chain2", head)
        elif self.path.startswith("/to-file"):
            self.redirect(302, "file:///etc/hostname", head)
        elif self.path.startswith("/nolength"):
            self.send_response(200)
            self.send_header("Content-Type", "text/csv")
            self.send_header("Connection", "close")
            self.end_headers()
            if not head:
                self.wfile.write(b"id,name\r\n7,clip\r\n")
            self.close_connection = True
        elif self.path.startswith("/slow"):
            self.protocol_version = "HTTP/1.1"
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if head:
                self.wfile.write(b"0\r\n\r\n")
                return True
            for i in range(200):
                chunk = b"%d,row\r\n" % i
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(0.1)
            self.wfile.write(b"0\r\n\r\n")
            self.close_connection = True
        else:
            return False
        return True
    def do_GET(self):
        if not self.special(False):
            super().do_GET()
    def do_HEAD(self):
        if self.path.startswith("/nohead") or "nohead=" in self.path:
            status = self.path.partition("nohead=")[2]
            self.send_error(int(status) if status else 405)
            return
        if not self.special(True):
            super().do_HEAD()
class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    def handle_error(self, request, client_address):
        pass  # a client that stops reading is expected here
server = Server(("127.0.0.1", 0), functools.partial(Handler, directory=sys.argv[1]))
if len(sys.argv) > 4:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[3], sys.argv[4])
    server.socket = context.wrap_socket(server.socket, server_side=True)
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
    /// The byte counts of the progress reports.
    std::vector<int64_t> Counts;

    void Reset() override { Calls.push_back("Reset"); }
    void SetTotal(int64_t Total) override { Calls.push_back("SetTotal " + std::to_string(Total)); }
    void Progress(int64_t Position) override {
        Counts.push_back(Position);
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
    // Counted in bytes.
    const std::string Size = std::to_string(DataCsv.size());
    EXPECT_EQ(Listener.Calls,
              (std::vector<std::string>{"Reset", "SetTotal " + Size, "SetPosition " + Size,
                                        "Download Complete."}));
    ASSERT_FALSE(Listener.Counts.empty());
    EXPECT_EQ(Listener.Counts.back(), static_cast<int64_t>(DataCsv.size()));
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
        /// The GET was made after a HEAD it may pass over (and made the file).
        bool Got;
    };
    for (const Case& Item :
         {Case{"/missing.csv", 404, false}, Case{"/missing.csv?nohead=404", 404, false},
          Case{"/data.csv?nohead=500", 500, false}, Case{"/missing.csv?nohead=405", 404, true}}) {
        SCOPED_TRACE(Item.Path);
        TFileDownloader Downloader;
        const std::string File = Out.File("failed.csv");
        std::filesystem::remove(File);
        try {
            Downloader.Download(Base + Item.Path, File);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& Error) {
            EXPECT_EQ(Error.Status(), Item.Status);
        }
        // Any other failed HEAD request fails before the file is made.
        EXPECT_EQ(std::filesystem::exists(File), Item.Got);
    }
}

TEST_F(FileDownloaderTest, AHeadTheServerRefusesIsPassedOverAndTheGetGivesTheSize) {
    struct Case {
        std::string Path;
        std::string Body;
        /// What the listener is told, "Reset" and the closing message left out.
        std::vector<std::string> Calls;
    };
    const std::string Size = std::to_string(DataCsv.size());
    const std::string NoLength = "id,name\r\n7,clip\r\n";
    const std::string NoLengthSize = std::to_string(NoLength.size());
    const Case Cases[] = {
        {"/data.csv?nohead=501", DataCsv, {"SetTotal " + Size, "SetPosition " + Size}},
        {"/data.csv?nohead=405", DataCsv, {"SetTotal " + Size, "SetPosition " + Size}},
        {"/data.csv?nohead=403", DataCsv, {"SetTotal " + Size, "SetPosition " + Size}},
        // Without a length anywhere the bytes are counted with no total until the end.
        {"/nolength?nohead=501",
         NoLength,
         {"SetTotal -1", "SetTotal " + NoLengthSize, "SetPosition " + NoLengthSize}},
    };
    // One downloader for all, as the URL page keeps one: each download counts from zero.
    TFileDownloader Downloader;
    RecordingListener Listener;
    Downloader.SetListener(&Listener);
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Path);
        Listener.Calls.clear();
        Listener.Counts.clear();
        const std::string File = Out.File("refused.csv");
        Downloader.Download(Base + Item.Path, File);
        EXPECT_EQ(ReadFile(File), Item.Body);
        std::vector<std::string> Expected{"Reset"};
        Expected.insert(Expected.end(), Item.Calls.begin(), Item.Calls.end());
        Expected.push_back("Download Complete.");
        EXPECT_EQ(Listener.Calls, Expected);
        ASSERT_FALSE(Listener.Counts.empty());
        EXPECT_EQ(Listener.Counts.back(), static_cast<int64_t>(Item.Body.size()));
        EXPECT_TRUE(std::is_sorted(Listener.Counts.begin(), Listener.Counts.end()));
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
        // As the item does once its checks passed: the download keeps the local file's place.
        Options.SourceAccepted();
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

namespace {

/// Part files left beside File by a download.
std::vector<std::string> LeftoverParts(const std::string& File) {
    std::vector<std::string> Found;
    const std::filesystem::path Path(File);
    for (const auto& Entry : std::filesystem::directory_iterator(Path.parent_path()))
        if (Entry.path().filename().string().rfind(Path.filename().string() + ".", 0) == 0)
            Found.push_back(Entry.path().filename().string());
    return Found;
}

/// Presses stop when the downloader first lets pending window events run (a second into the
/// transfer), as a stop button would.
class StoppingAgent : public TConsoleUIAgent {
public:
    explicit StoppingAgent(TFileDownloader& Downloader) : Downloader_(Downloader) {}
    void ProcessMessages() override {
        ++Calls;
        Downloader_.Stop();
    }
    int Calls = 0;

private:
    TFileDownloader& Downloader_;
};

} // namespace

TEST_F(FileDownloaderTest, EachReplyEndsWithTheRightFileOrErrorAndNoPartFile) {
    struct Case {
        std::string Url;
        /// The file afterwards; the older copy stays when the download fails.
        std::string Content;
        /// A text the error message holds; empty for success.
        std::string Error;
    };
    const std::string Older = "an older copy that must survive a failure";
    const std::string Refused =
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/a.csv";
    const Case Cases[] = {
        {Base + "/data.csv", DataCsv, ""},
        {Base + "/chain", DataCsv, ""},
        {Base + "/nolength", "id,name\r\n7,clip\r\n", ""},
        {Base + "/missing.csv", Older, "404"},
        {Base + "/nohead.csv", "a\n", ""},
        {Base + "/missing.csv?nohead=501", Older, "404"},
        {Base + "/to-file", Older, "file"},
        {Refused, Older, "(" + Refused + ")"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Url);
        TFileDownloader Downloader;
        const std::string File = Out.File("target.csv");
        WriteFile(File, Older);
        try {
            DownloadToFile(Downloader, Item.Url, File);
            EXPECT_TRUE(Item.Error.empty()) << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_FALSE(Item.Error.empty()) << Error.what();
            EXPECT_NE(std::string(Error.what()).find(Item.Error), std::string::npos)
                << Error.what();
        }
        EXPECT_EQ(ReadFile(File), Item.Content);
        EXPECT_EQ(LeftoverParts(File), std::vector<std::string>{});
    }
}

TEST_F(FileDownloaderTest, TheSizeComesFromTheLastReplyOfARedirectChain) {
    TFileDownloader Downloader;
    Downloader.Download(Base + "/chain", Out.File("chain.csv"));
    EXPECT_EQ(Downloader.GetContentLength(), static_cast<int64_t>(DataCsv.size()));
    // A reply without a length announces nothing; the download still completes.
    RecordingListener Listener;
    Downloader.SetListener(&Listener);
    Downloader.Download(Base + "/nolength", Out.File("nolength.csv"));
    EXPECT_EQ(Downloader.GetContentLength(), 0);
    // Without a length the total is unknown until the end, when it is what arrived.
    const std::string Size = std::to_string(ReadFile(Out.File("nolength.csv")).size());
    EXPECT_EQ(Listener.Calls,
              (std::vector<std::string>{"Reset", "SetTotal -1", "SetTotal " + Size,
                                        "SetPosition " + Size, "Download Complete."}));
}

TEST_F(FileDownloaderTest, StopDuringASlowBodyLeavesNoPartFile) {
    TFileDownloader Downloader;
    RecordingListener Listener;
    Downloader.SetListener(&Listener);
    const std::string File = Out.File("slow.csv");
    StoppingAgent Agent(Downloader);
    TUIAgent* Previous = SetUIAgent(&Agent);
    WriteFile(File, "kept");
    const auto Start = std::chrono::steady_clock::now();
    try {
        DownloadToFile(Downloader, Base + "/slow", File);
        ADD_FAILURE() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()), "Download Stopped.");
    }
    SetUIAgent(Previous);
    EXPECT_GE(Agent.Calls, 1);
    // Stopped at the first refresh, in the middle of the 20 s body.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(10));
    EXPECT_GE(Listener.Calls.size(), 2u);
    EXPECT_EQ(Listener.Calls.back(), "Download Stopped.");
    EXPECT_EQ(ReadFile(File), "kept");
    EXPECT_EQ(LeftoverParts(File), std::vector<std::string>{});
}

TEST_F(FileDownloaderTest, HttpGetTextTakesOnlyADirectSuccess) {
    EXPECT_EQ(HttpGetText(Base + "/data.csv"), DataCsv);
    struct Case {
        std::string Path;
        long Status;
    };
    for (const Case& Item : {Case{"/redirect", 302}, Case{"/missing.csv", 404}}) {
        SCOPED_TRACE(Item.Path);
        try {
            HttpGetText(Base + Item.Path);
            ADD_FAILURE() << "no error";
        } catch (const HttpError& Error) {
            EXPECT_EQ(Error.Status(), Item.Status);
        }
    }
}

/// An https server for 127.0.0.1 whose certificate is signed by a certificate authority made for
/// the test; the client trusts it only through the test's CA file.
class HttpsDownloadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!testsupport::HaveProgram("openssl"))
            return;
        Root = new TempDir();
        Tls = new TempDir();
        WriteFile(Root->File("data.csv"), DataCsv);
        const std::string Dir = Tls->Path().string();
        WriteFile(Tls->File("san.ext"), "subjectAltName=IP:127.0.0.1\n");
        int Code = 0;
        testsupport::RunCommand(
            "cd '" + Dir +
                "' && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem "
                "-days 2 -subj '/CN=Test CA' 2>/dev/null && openssl req -newkey rsa:2048 -nodes "
                "-keyout server.key -out server.csr -subj '/CN=127.0.0.1' 2>/dev/null && "
                "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                "-out server.pem -days 2 -extfile san.ext 2>/dev/null",
            &Code);
        if (Code != 0)
            return;
        const std::string Script = "import sys\nsys.argv += ['" + Tls->File("server.pem") + "', '" +
                                   Tls->File("server.key") + "']\n" + ServerScript;
        Server = new testsupport::PythonHttpServer(Script, Root->Path().string(), "https");
        Base = Server->Base();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
        delete Root;
        Root = nullptr;
        delete Tls;
        Tls = nullptr;
    }
    void SetUp() override {
        if (Base.empty())
            GTEST_SKIP() << "no openssl or python3 https server";
    }

    static inline TempDir* Root = nullptr;
    static inline TempDir* Tls = nullptr;
    static inline testsupport::PythonHttpServer* Server = nullptr;
    static inline std::string Base;
    TempDir Out;
};

TEST_F(HttpsDownloadTest, TrustedThroughTheCaFileDownloadsAndUntrustedFails) {
    const std::string File = Out.File("secure.csv");
    {
        TFileDownloader Downloader;
        Downloader.SetCaFile(Tls->File("ca.pem"));
        DownloadToFile(Downloader, Base + "/redirect", File);
        EXPECT_EQ(ReadFile(File), DataCsv);
        EXPECT_EQ(HttpGetText(Base + "/data.csv", Tls->File("ca.pem")), DataCsv);
    }
    // Without the test's authority the certificate is refused: no file is made.
    const std::string Untrusted = Out.File("untrusted.csv");
    TFileDownloader Downloader;
    try {
        DownloadToFile(Downloader, Base + "/data.csv", Untrusted);
        ADD_FAILURE() << "no error";
    } catch (const HttpError& Error) {
        EXPECT_NE(std::string(Error.what()).find("certificate"), std::string::npos) << Error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(Untrusted));
    EXPECT_EQ(LeftoverParts(Untrusted), std::vector<std::string>{});
}
