// A web source run by KestrovaCmd against an HTTP server on 127.0.0.1: a compressed answer loads
// the rows it holds, a web page in place of the file fails the item and leaves the table as it
// was, and a download without rows that empties a table under Replace says so.
#include "tests/app/SessionCmdFixture.h"

#include <cctype>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;

bool WebSourceAnswersHolds(const std::string& Text, const std::string& Part) {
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
        elif self.path.startswith("/page-"):
            # A sign-in page whatever the type says (none for /page-none).
            kind = {"/page-plain": "text/plain", "/page-octets": "application/octet-stream",
                    "/page-xhtml": "text/plain"}.get(self.path)
            body = (b"<?xml version=\"1.0\"?>\n<!-- sign in -->\n<html xmlns=\"x\"><body>a,b"
                    b"</body></html>\n") if self.path == "/page-xhtml" else (
                b"\xef\xbb\xbf\n  <!doctype HTML>\n<html><body><form>user,password</form>"
                b"</body></html>\n")
            self.send_response(200)
            if kind:
                self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)
        elif self.path == "/nothing":
            self.answer(b"", "text/csv")
        elif self.path == "/error.json":
            self.answer(b'{"error":"unauthorized"}', "application/json")
        elif self.path == "/semicolons.csv":
            self.answer(b"id;name\r\n1;one\r\n2;two\r\n", "text/csv")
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
    std::string WebSession(const std::string& Url, int LoadType,
                           const std::string& Selection = "") {
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Dir.File("web.csv") + "\nSourceUrl=" + Url +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{W}") + "\nLoadType=" + std::to_string(LoadType) +
               "\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\nErrorsToAllow=0\n" + Selection;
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
    EXPECT_TRUE(
        WebSourceAnswersHolds(Log, "answered with a web page (text/html), not with the data file"))
        << Log;
    EXPECT_EQ(Value("select count(*) from {W}"), "30") << Log;
    EXPECT_EQ(testsupport::ReadFile(Dir.File("web.csv")), "id,name\r\n1,kept\r\n");

    // A file without rows under Replace empties the table, and the run says so.
    EXPECT_EQ(Run(WebSession(Server.Base() + "/empty.csv", 1), &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Value("select count(*) from {W}"), "0") << Log;
    EXPECT_TRUE(
        WebSourceAnswersHolds(Log, "was emptied (load type replace) and the source gave no rows"))
        << Log;
}

/// An answer the task cannot read as its file, the selection of the task, and what the run says.
struct TBadAnswer {
    const char* Name;
    const char* Path;
    const char* Selection;
    int Exit;
    const char* Said;
};

const char* const ByNames = "Columns=1|2\nSelectedColumnNames=id|name\n";

const TBadAnswer BadAnswers[] = {
    {"page as text", "/page-plain", "", ExitRunFailed,
     "/page-plain answered with a web page, not with the data"},
    {"page of no type", "/page-none", "", ExitRunFailed,
     "/page-none answered with a web page, not with the data"},
    {"page as bytes", "/page-octets", "", ExitRunFailed, "/page-octets answered with a web page"},
    {"xhtml page as text", "/page-xhtml", ByNames, ExitRunFailed,
     "/page-xhtml answered with a web page"},
    {"empty body", "/nothing", "", ExitRunFailed, "/nothing answered with nothing (0 bytes)"},
    {"error text", "/error.json", "", ExitItemsFailed,
     "/error.json has only 1 of the 2 columns the destination"},
    {"error text, columns by name", "/error.json", ByNames, ExitItemsFailed,
     "/error.json has no column 2 (\"name\") that the task reads"},
    {"other delimiter, names", "/semicolons.csv", "SelectedColumnNames=id|name\n", ExitItemsFailed,
     "/semicolons.csv has no column \"id\" that the task reads"},
    {"other delimiter", "/semicolons.csv", "", ExitItemsFailed,
     "has only 1 of the 2 columns the destination"},
};

class WebSourceBadAnswerTest : public WebSourceTest,
                               public ::testing::WithParamInterface<size_t> {};

// Whatever the server declares, an answer the task cannot read as its file changes nothing: a web
// page recognised by its content, an empty body, an error text in place of the rows, a file of
// another shape. The table keeps its rows, the local copy stays as it was (or absent, when there
// was none), and nothing of the download is left beside it; a good answer then replaces both.
TEST_P(WebSourceBadAnswerTest, LeavesTheTableAndTheLocalFileAsTheyWere) {
    const TBadAnswer& Case = BadAnswers[GetParam()];
    testsupport::TempDir Site;
    testsupport::PythonHttpServer Server(AnsweringServer, Site.Path().string());
    if (Server.Base().empty())
        KESTROVA_SKIP_OR_FAIL_IN_CI("no python3 HTTP server");
    DropTable("W");
    Exec("create table {W} (ID number(10), NAME varchar2(20))");
    Exec("insert into {W} values (7, 'kept')");
    const std::string Local = Dir.File("web.csv");
    const auto Leftovers = [&] {
        std::string Names;
        for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
            if (Entry.path().filename().string().rfind(".web.csv", 0) == 0)
                Names += Entry.path().filename().string() + " ";
        return Names;
    };
    for (const bool HasLocalCopy : {true, false}) {
        SCOPED_TRACE(HasLocalCopy ? "a local copy" : "no local copy");
        std::filesystem::remove(Local);
        if (HasLocalCopy)
            WriteFile(Local, "id,name\r\n1,local\r\n");
        std::string Log;
        EXPECT_EQ(Run(WebSession(Server.Base() + Case.Path, 1, Case.Selection), &Log), Case.Exit)
            << Log;
        EXPECT_TRUE(WebSourceAnswersHolds(Log, Case.Said)) << Case.Said << "\n" << Log;
        EXPECT_EQ(Rows("select ID, NAME from {W}"), (TRows{{"7", "kept"}})) << Log;
        if (HasLocalCopy)
            EXPECT_EQ(testsupport::ReadFile(Local), "id,name\r\n1,local\r\n");
        else
            EXPECT_FALSE(std::filesystem::exists(Local));
        EXPECT_EQ(Leftovers(), "");
    }

    std::string Log;
    EXPECT_EQ(Run(WebSession(Server.Base() + "/gz.csv", 1, ByNames), &Log), ExitSucceeded) << Log;
    EXPECT_EQ(Value("select count(*) from {W}"), "30") << Log;
    EXPECT_TRUE(WebSourceAnswersHolds(testsupport::ReadFile(Local), "30,name30\r\n"));
    EXPECT_EQ(Leftovers(), "");
}

INSTANTIATE_TEST_SUITE_P(Answers, WebSourceBadAnswerTest,
                         ::testing::Range(size_t{0}, std::size(BadAnswers)),
                         [](const ::testing::TestParamInfo<size_t>& Info) {
                             std::string Name = BadAnswers[Info.param].Name;
                             for (char& C : Name)
                                 if (!std::isalnum(static_cast<unsigned char>(C)))
                                     C = '_';
                             return Name;
                         });
} // namespace
