// Guards the HTTP client against a real server on 127.0.0.1 (python3's http.server): downloads,
// HEAD lengths, redirects, status errors that leave no error body in the file, refused
// connections, non-HTTP redirect targets, stopping from the progress handler, and messages that
// never show credentials or queries.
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
#include <filesystem>
#include <string>
#include <thread>

using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Serves the folder given as its first argument and writes its port into the file given second.
// "/redirect" answers 302 to "/data.csv", "/to-file" 302 to a file address, and HEAD of a path
// starting "/nohead" 405. "/encoded/<how>" sends the rows of ENCODED compressed as <how> says:
// whole, cut at half its compressed bytes (with a Content-Length to match), raw deflate, two gzip
// members, or in an encoding not offered.
const char* ServerScript = R"PY(
import functools, http.server, sys
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()
    def encoded(self, how):
        import gzip, zlib
        rows = b"".join(b"%d,name%d\r\n" % (i, i) for i in range(1, 5001))
        raw = zlib.compressobj(9, zlib.DEFLATED, -15)
        bodies = {
            "gzip": ("gzip", gzip.compress(rows)),
            "gzip-cut": ("gzip", gzip.compress(rows)[:len(gzip.compress(rows)) // 2]),
            "gzip-members": ("gzip", gzip.compress(rows[:1000]) + gzip.compress(rows[1000:])),
            "gzip-garbage": ("gzip", b"not compressed at all, " * 10),
            "deflate": ("deflate", zlib.compress(rows)),
            "deflate-cut": ("deflate", zlib.compress(rows)[:len(zlib.compress(rows)) // 2]),
            "deflate-raw": ("deflate", raw.compress(rows) + raw.flush()),
            "br": ("br", rows),
            "empty-gzip": ("gzip", b""),
        }
        encoding, body = bodies[how]
        self.send_response(200)
        self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def do_GET(self):
        if self.path.startswith("/encoded/"):
            return self.encoded(self.path[len("/encoded/"):])
        if self.path.startswith("/redirect"):
            return self.redirect("/data.csv")
        if self.path.startswith("/to-file"):
            return self.redirect("file:///etc/hostname")
        return super().do_GET()
    def do_HEAD(self):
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
import os
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

class HttpClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Root = new TempDir();
        WriteFile(Root->File("data.csv"), "id,name\r\n1,pen\r\n");
        WriteFile(Root->File("big.bin"), std::string(4 << 20, 'x'));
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
    HttpClient Client;
};

TEST_F(HttpClientTest, DownloadsTheBodyIntoTheFile) {
    const std::string File = Out.File("data.csv");
    WriteFile(File, "older and longer content");
    EXPECT_TRUE(Client.DownloadToFile(Base + "/data.csv", File));
    EXPECT_EQ(ReadFile(File), "id,name\r\n1,pen\r\n");
    EXPECT_EQ(Client.GetText(Base + "/data.csv"), "id,name\r\n1,pen\r\n");
}

TEST_F(HttpClientTest, HeadGivesTheAnnouncedLength) {
    EXPECT_EQ(Client.GetContentLength(Base + "/data.csv"), 16);
    EXPECT_EQ(Client.GetContentLength(Base + "/big.bin"), 4 << 20);
}

TEST_F(HttpClientTest, RedirectsAreFollowedUnlessTurnedOff) {
    EXPECT_EQ(Client.GetText(Base + "/redirect"), "id,name\r\n1,pen\r\n");
    Client.SetFollowRedirects(false);
    try {
        Client.GetText(Base + "/redirect");
        FAIL() << "no error";
    } catch (const HttpError& Error) {
        EXPECT_EQ(Error.Status(), 302);
    }
}

TEST_F(HttpClientTest, AnErrorReplyFailsAndLeavesNoErrorPageInTheFile) {
    const std::string File = Out.File("missing.csv");
    try {
        Client.DownloadToFile(Base + "/missing.csv", File);
        FAIL() << "no error";
    } catch (const HttpError& Error) {
        EXPECT_EQ(Error.Status(), 404);
        // The reply's own status line, then the address.
        const std::string Message = Error.what();
        EXPECT_EQ(Message.rfind("HTTP/1.0 404 ", 0), 0u) << Message;
        EXPECT_TRUE(Message.ends_with(" (" + Base + "/missing.csv)")) << Message;
    }
    EXPECT_EQ(ReadFile(File), "");
    try {
        Client.GetContentLength(Base + "/nohead.csv");
        FAIL() << "no error";
    } catch (const HttpError& Error) {
        EXPECT_EQ(Error.Status(), 405);
    }
}

TEST_F(HttpClientTest, MessagesNeverShowCredentialsOrQuery) {
    const std::string Address = Base;
    const std::string WithSecrets = "http://scott:tiger@" +
                                    Address.substr(std::string("http://").size()) +
                                    "/missing.csv?token=s3cr3t";
    try {
        Client.GetText(WithSecrets);
        FAIL() << "no error";
    } catch (const HttpError& Error) {
        const std::string Message = Error.what();
        EXPECT_EQ(Message.find("tiger"), std::string::npos) << Message;
        EXPECT_EQ(Message.find("s3cr3t"), std::string::npos) << Message;
        EXPECT_NE(Message.find(Base + "/missing.csv"), std::string::npos) << Message;
    }
}

TEST_F(HttpClientTest, RefusedConnectionAndOtherProtocolsFail) {
    const std::string Refused =
        "http://127.0.0.1:" + std::to_string(testsupport::UnusedLoopbackPort()) + "/a.csv";
    try {
        Client.GetText(Refused);
        FAIL() << "no error";
    } catch (const HttpError& Error) {
        EXPECT_EQ(Error.Status(), 0);
        EXPECT_NE(std::string(Error.what()).find("(" + Refused + ")"), std::string::npos)
            << Error.what();
    }
    // A session file must not make the client read local files, directly or through a redirect.
    EXPECT_THROW(Client.GetText("file:///etc/hostname"), HttpError);
    EXPECT_THROW(Client.GetText(Base + "/to-file"), HttpError);
}

TEST_F(HttpClientTest, ProgressHandlerSeesTheTotalAndCanStop) {
    int64_t LastTotal = 0;
    int64_t LastReceived = 0;
    Client.SetProgressHandler([&](int64_t Received, int64_t Total) {
        LastTotal = Total;
        LastReceived = Received;
        return true;
    });
    const std::string File = Out.File("big.bin");
    EXPECT_TRUE(Client.DownloadToFile(Base + "/big.bin", File));
    EXPECT_EQ(LastTotal, 4 << 20);
    EXPECT_EQ(LastReceived, 4 << 20);
    EXPECT_EQ(std::filesystem::file_size(File), static_cast<uintmax_t>(4 << 20));

    Client.SetProgressHandler([](int64_t Received, int64_t) { return Received == 0; });
    EXPECT_FALSE(Client.DownloadToFile(Base + "/big.bin", File));
    EXPECT_LT(std::filesystem::file_size(File), static_cast<uintmax_t>(4 << 20));
}

// A compressed body arrives decoded only when its compressed stream came whole: one cut short
// with a Content-Length to match, or one that is no such data, fails the request, whatever is
// already in the file; an encoding the client did not offer is refused, not saved as it came.
TEST_F(HttpClientTest, ACompressedBodyIsTakenOnlyWhenItsStreamEnds) {
    std::string Rows;
    for (int Row = 1; Row <= 5000; ++Row)
        Rows += std::to_string(Row) + ",name" + std::to_string(Row) + "\r\n";
    struct TCase {
        const char* How;
        const char* Error; // empty: the rows arrive whole
    };
    const TCase Cases[] = {
        {"gzip", ""},
        {"gzip-members", ""},
        {"deflate", ""},
        {"deflate-raw", ""},
        {"empty-gzip", "<empty>"},
        {"gzip-cut", "ends before its gzip data does: it was cut short"},
        {"deflate-cut", "ends before its deflate data does: it was cut short"},
        {"gzip-garbage", "is not the gzip data it is declared to be"},
        {"br", "is encoded as \"br\", which is not read"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.How);
        const std::string Url = Base + "/encoded/" + Case.How;
        const std::string Error = Case.Error;
        if (Error.empty()) {
            EXPECT_EQ(Client.GetText(Url), Rows);
            continue;
        }
        if (Error == "<empty>") {
            EXPECT_EQ(Client.GetText(Url), "");
            continue;
        }
        try {
            Client.DownloadToFile(Url, Out.File("encoded.csv"));
            ADD_FAILURE() << "no error";
        } catch (const HttpError& Failure) {
            EXPECT_NE(std::string(Failure.what()).find(Error), std::string::npos) << Failure.what();
            EXPECT_EQ(Failure.Status(), 200);
        }
    }
}

TEST(RedactUrl, DropsUserPasswordQueryAndFragment) {
    EXPECT_EQ(RedactUrl("https://u:p@example.org:8443/a.csv?k=1#f"),
              "https://example.org:8443/a.csv");
    EXPECT_EQ(RedactUrl("http://example.org"), "http://example.org");
    EXPECT_EQ(RedactUrl("http://example.org/a@b.csv"), "http://example.org/a@b.csv");
}

} // namespace
