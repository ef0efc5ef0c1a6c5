// A web source run by KestrovaCmd against an HTTP server on 127.0.0.1: a compressed answer loads
// the rows it holds, a web page in place of the file fails the item and leaves the table as it
// was, and a download without rows that empties a table under Replace says so.
#include "tests/app/SessionCmdFixture.h"

#include <string>
#include <vector>

namespace {

using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

bool Holds(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

/// Answers /gz.csv gzip-compressed (only to a client that accepts it), /login with a web page
/// under status 200, and /empty.csv with a header and no rows.
const char* const AnsweringServer = R"PY(
import gzip, http.server, os, sys
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def answer(self, body, kind, encoding=None):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)
    def do_GET(self):
        rows = b"id,name\r\n" + b"".join(b"%d,name%d\r\n" % (i, i) for i in range(1, 31))
        if self.path == "/gz.csv":
            if "gzip" in self.headers.get("Accept-Encoding", ""):
                self.answer(gzip.compress(rows), "text/csv", "gzip")
            else:
                self.answer(rows, "text/csv")
        elif self.path == "/login":
            self.answer(b"<!DOCTYPE html>\n<html><head><title>Sign in</title></head>\n"
                        b"<body><form>user,password</form></body></html>\n",
                        "text/html; charset=utf-8")
        elif self.path == "/empty.csv":
            self.answer(b"id,name\r\n", "text/csv")
        else:
            self.send_error(404)
    do_HEAD = do_GET
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
)PY";

class WebSourceTest : public sessioncmd::SessionCmdTest {
protected:
    std::string WebSession(const std::string& Url, int LoadType) {
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Dir.File("web.csv") + "\nSourceUrl=" + Url +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{W}") + "\nLoadType=" + std::to_string(LoadType) +
               "\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nErrorsToAllow=0\n";
    }
    int Run(const std::string& Text, std::string* Log) {
        const std::string File = Dir.File("web.ldr");
        WriteFile(File, Text);
        AddLogonSections(File);
        return RunCmd(File, Log);
    }
};

TEST_F(WebSourceTest, AnswersThatAreNotTheFileAreNeverLoadedAsRows) {
    testsupport::TempDir Site;
    testsupport::PythonHttpServer Server(AnsweringServer, Site.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    DropTable("W");
    Exec("create table {W} (ID number(10), NAME varchar2(20))");

    // Compressed on the way: the rows as they were before compression.
    std::string Log;
    EXPECT_EQ(Run(WebSession(Server.Base() + "/gz.csv", 0), &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Value("select count(*) from {W}"), "30") << Log;
    EXPECT_EQ(Rows("select ID, NAME from {W} where ID in (1, 30) order by ID"),
              (TRows{{"1", "name1"}, {"30", "name30"}}))
        << Log;

    // A sign-in page under status 200, with Replace: refused, the table keeps its rows and the
    // local file is not replaced by the page.
    WriteFile(Dir.File("web.csv"), "id,name\r\n1,kept\r\n");
    const int PageExit = Run(WebSession(Server.Base() + "/login", 1), &Log);
    EXPECT_NE(PageExit, ExitSucceeded) << Log;
    EXPECT_TRUE(Holds(Log, "answered with a web page (text/html), not with the data file")) << Log;
    EXPECT_EQ(Value("select count(*) from {W}"), "30") << Log;
    EXPECT_EQ(testsupport::ReadFile(Dir.File("web.csv")), "id,name\r\n1,kept\r\n");

    // A file without rows under Replace empties the table, and the run says so.
    EXPECT_EQ(Run(WebSession(Server.Base() + "/empty.csv", 1), &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Value("select count(*) from {W}"), "0") << Log;
    EXPECT_TRUE(Holds(Log, "was emptied (load type replace) and the source gave no rows")) << Log;
}

} // namespace
