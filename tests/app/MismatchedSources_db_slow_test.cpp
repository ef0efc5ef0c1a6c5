// A source that is not what the task reads changes nothing: every load kind the program knows
// (each file kind as a file, as a web answer and as a folder), under Append and Replace, is given
// a file lacking a column the task reads, one sharing no column with the table, one whose header
// is not in row 1, one with a column past its last name, an answer of another kind and a
// compressed answer cut short. The table keeps its rows, a local copy of a web source keeps its
// bytes, and the log names the reason.
#include "tests/app/LoadKindFiles.h"
#include "tests/app/SessionCmdFixture.h"
#include "tests/database/SshTestServer.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;
using TRows = std::vector<std::vector<std::string>>;
using TGrid = loadkindfiles::TGrid;

bool MismatchedSourcesHolds(const std::string& Text, const std::string& Part) {
    return Text.find(Part) != std::string::npos;
}

/// Serves the files of its folder on a thread of the test's own (as HTTP/1.0, one answer a
/// connection): "/gzip-cut/<name>" and "/deflate-cut/<name>" send the file compressed and cut at
/// half its compressed bytes, with a Content-Length of what is sent, and "/busy" a plain text in
/// place of any file.
class TMismatchServer : public sshtest::LoopbackServer {
public:
    explicit TMismatchServer(std::string Folder) : Folder_(std::move(Folder)) {
        Start("127.0.0.1", "web server");
    }
    ~TMismatchServer() override { Stop(); }

    std::string Base() const { return "http://127.0.0.1:" + std::to_string(Port()); }

private:
    /// The bytes compressed whole: a gzip member (Gzip) or a zlib stream.
    static std::string Packed(const std::string& Data, bool Gzip) {
        z_stream Stream{};
        if (deflateInit2(&Stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED,
                         Gzip ? 16 + MAX_WBITS : MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return "";
        std::string Out(deflateBound(&Stream, Data.size()), '\0');
        Stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.data()));
        Stream.avail_in = static_cast<uInt>(Data.size());
        Stream.next_out = reinterpret_cast<Bytef*>(Out.data());
        Stream.avail_out = static_cast<uInt>(Out.size());
        const int Done = deflate(&Stream, Z_FINISH);
        Out.resize(Stream.total_out);
        deflateEnd(&Stream);
        return Done == Z_STREAM_END ? Out : "";
    }

    static void Answer(int Client, const std::string& Status, const std::string& Kind,
                       const std::string& Encoding, const std::string& Body) {
        std::string Text = "HTTP/1.0 " + Status + "\r\nContent-Type: " + Kind + "\r\n";
        if (!Encoding.empty())
            Text += "Content-Encoding: " + Encoding + "\r\n";
        Text += "Content-Length: " + std::to_string(Body.size()) + "\r\n\r\n" + Body;
        for (size_t Sent = 0; Sent < Text.size();) {
            const ssize_t Count =
                send(Client, Text.data() + Sent, Text.size() - Sent, MSG_NOSIGNAL);
            if (Count <= 0)
                return;
            Sent += static_cast<size_t>(Count);
        }
    }

    void Serve(int Client) override {
        std::string Request;
        char Buffer[4096];
        while (Request.find("\r\n\r\n") == std::string::npos && !Stop_) {
            pollfd Wait{Client, POLLIN, 0};
            if (poll(&Wait, 1, 100) <= 0)
                continue;
            const ssize_t Count = recv(Client, Buffer, sizeof Buffer, 0);
            if (Count <= 0)
                return;
            Request.append(Buffer, static_cast<size_t>(Count));
        }
        const size_t PathAt = Request.find(' ');
        const size_t PathEnd = Request.find(' ', PathAt + 1);
        if (Request.rfind("GET ", 0) != 0 || PathEnd == std::string::npos) {
            Answer(Client, "501 Unsupported method", "text/plain", "", "");
        } else {
            std::vector<std::string> Parts;
            std::string Path = Request.substr(PathAt + 1, PathEnd - PathAt - 1);
            for (size_t At = 0; At <= Path.size();) {
                const size_t Slash = std::min(Path.find('/', At), Path.size());
                if (Slash > At)
                    Parts.push_back(Path.substr(At, Slash - At));
                At = Slash + 1;
            }
            const std::string File = Folder_ + "/" + (Parts.empty() ? "" : Parts.back());
            if (Parts == std::vector<std::string>{"busy"})
                Answer(Client, "200 OK", "text/plain", "",
                       "Service temporarily unavailable, please retry later.\n");
            else if (Parts.empty() || !std::filesystem::is_regular_file(File))
                Answer(Client, "404 File not found", "text/plain", "", "File not found\n");
            else if (Parts.front() == "gzip-cut" || Parts.front() == "deflate-cut") {
                const std::string Whole = Packed(ReadFile(File), Parts.front() == "gzip-cut");
                Answer(Client, "200 OK", "application/octet-stream",
                       Parts.front() == "gzip-cut" ? "gzip" : "deflate",
                       Whole.substr(0, Whole.size() / 2));
            } else
                Answer(Client, "200 OK", "application/octet-stream", "", ReadFile(File));
        }
        // Everything sent before the close: the client reads to the end of the connection.
        shutdown(Client, SHUT_WR);
        for (int Round = 0; Round < 50; ++Round) {
            pollfd Wait{Client, POLLIN, 0};
            if (poll(&Wait, 1, 100) > 0 && recv(Client, Buffer, sizeof Buffer, 0) <= 0)
                break;
        }
    }

    std::string Folder_;
};

using TWriter = loadkindfiles::TWriter;
using TMismatchedSourcesKind = loadkindfiles::TKind;
using loadkindfiles::WritersOf;

/// The kinds whose records have no header of names to mismatch: the graph's predicates are its
/// columns, whatever a file holds.
bool HasNoNamedColumns(const std::string& SourceType) {
    return SourceType == "Rdf";
}

using loadkindfiles::KindsOfTheProgram;

enum class TDelivery { File, Web, Folder };

/// One mismatch: the file's grid, the task's selection, what the log must say.
struct TMismatch {
    const char* Name;
    TGrid Grid;
    std::string Selection;
    /// Where the case applies; a folder load reads only the columns of the destination's names.
    bool ForSheets, ForDelimited, ForRecords, ForFolder;
    /// The web path the answer comes from: the file itself when empty.
    std::string WebPath;
    /// Said in the log, by delivery (the folder load names it its own way).
    std::string Said, SaidInFolder;
    /// The grid is ManyRows(), made by the row that writes it: every row of the program builds
    /// this list when the program starts.
    bool Many = false;
};

TGrid ManyRows() {
    TGrid Grid{{"ID", "NAME"}};
    for (int Row = 1; Row <= 3000; ++Row)
        Grid.push_back({std::to_string(Row), "n" + std::to_string(Row)});
    return Grid;
}

const std::vector<TMismatch>& Mismatches() {
    static const std::vector<TMismatch> List = {
        {"lacks_a_read_column",
         {{"ident", "NAME"}, {"3", "three"}},
         "SelectedColumnNames=ID|NAME\n",
         true,
         true,
         true,
         true,
         "",
         "has no column \"ID\" that the task reads",
         "has no column ID"},
        {"shares_no_column",
         {{"code", "message"}, {"401", "denied"}},
         "",
         true,
         true,
         true,
         true,
         "",
         "shares no column with the destination",
         "shares no column with the destination"},
        {"header_not_in_row_1",
         {{}, {"ID", "NAME"}, {"1", "one"}},
         "",
         true,
         false,
         false,
         true,
         "",
         "has an empty row 1 above its rows",
         "has an empty row 1 above its rows"},
        {"column_past_the_last_name",
         {{"ID", "NAME", ""}, {"1", "one", "x"}},
         "",
         false,
         true,
         false,
         false,
         "",
         "has 3 columns (ID, NAME, ), but the destination",
         "has 3 columns (ID, NAME, ), but the destination"},
        // The columns are named in the file's order, not in the order the destination's names
        // bound them (ID, NAME, ID).
        {"repeated_name",
         {{"ID", "ID", "NAME"}, {"1", "2", "one"}},
         "",
         true,
         true,
         false,
         false,
         "",
         "has 3 columns (ID, ID, NAME), but the destination",
         "has 3 columns (ID, ID, NAME), but the destination"},
        {"answer_of_another_kind", {}, "", true, true, true, false, "busy", "", ""},
        {"gzip_answer_cut_short",
         {},
         "",
         true,
         true,
         true,
         false,
         "gzip-cut",
         "gzip data does: it was cut short",
         "",
         true},
        {"deflate_answer_cut_short",
         {},
         "",
         true,
         true,
         true,
         false,
         "deflate-cut",
         "deflate data does: it was cut short",
         "",
         true},
    };
    return List;
}

struct TRow {
    TMismatchedSourcesKind Kind;
    TDelivery Delivery;
    size_t Mismatch;
    int LoadType;
};

std::vector<TRow> AllRows() {
    std::vector<TRow> Rows;
    for (const auto& [SourceType, Folder] : KindsOfTheProgram()) {
        if (HasNoNamedColumns(SourceType))
            continue;
        for (const TMismatchedSourcesKind& Kind : WritersOf(SourceType)) {
            const bool Delimited = Kind.Writer == TWriter::Delimited;
            const bool Sheet = Kind.Writer == TWriter::Xlsx || Kind.Writer == TWriter::Xls;
            for (size_t Index = 0; Index < Mismatches().size(); ++Index) {
                const TMismatch& Case = Mismatches()[Index];
                if (!(Delimited ? Case.ForDelimited : Sheet ? Case.ForSheets : Case.ForRecords))
                    continue;
                std::vector<TDelivery> Deliveries;
                if (Folder) {
                    if (Case.ForFolder)
                        Deliveries.push_back(TDelivery::Folder);
                } else {
                    if (Case.WebPath.empty())
                        Deliveries.push_back(TDelivery::File);
                    Deliveries.push_back(TDelivery::Web);
                }
                for (const TDelivery Delivery : Deliveries)
                    for (const int LoadType : {0, 1})
                        Rows.push_back({Kind, Delivery, Index, LoadType});
            }
        }
    }
    return Rows;
}

using loadkindfiles::WriteGrid;

/// Whether the row is the table's first of its mismatch and delivery: that one runs through
/// KestrovaCmd as a user runs it, the rest through its command line in a child forked from the
/// test (what they check is the run's outcome, not its process).
bool FirstOfItsMismatch(const TRow& Row) {
    for (const TRow& Each : AllRows())
        if (Each.Mismatch == Row.Mismatch && Each.Delivery == Row.Delivery)
            return Each.Kind.SourceType == Row.Kind.SourceType && Each.Kind.Ext == Row.Kind.Ext &&
                   Each.LoadType == Row.LoadType;
    return false;
}

std::string RowName(const TRow& Row);

void PrintTo(const TRow& Row, std::ostream* Out) {
    *Out << RowName(Row);
}

std::string RowName(const TRow& Row) {
    std::string Name = Row.Kind.SourceType + "_" + Row.Kind.Ext + "_" +
                       (Row.Delivery == TDelivery::File  ? "file"
                        : Row.Delivery == TDelivery::Web ? "web"
                                                         : "folder") +
                       "_" + Mismatches()[Row.Mismatch].Name +
                       (Row.LoadType == 0 ? "_append" : "_replace");
    for (char& C : Name)
        if (!std::isalnum(static_cast<unsigned char>(C)))
            C = '_';
    return Name;
}

class MismatchedSourceTest : public sessioncmd::SessionCmdTest,
                             public ::testing::WithParamInterface<TRow> {
protected:
    static void SetUpTestSuite() { Site = std::make_unique<testsupport::TempDir>(); }
    /// The web server, started by the first row that fetches from it.
    static const TMismatchServer& WebServer() {
        if (!Server)
            Server = std::make_unique<TMismatchServer>(Site->Path().string());
        return *Server;
    }
    static void TearDownTestSuite() {
        Server.reset();
        Site.reset();
    }

    /// Runs the session through KestrovaCmd, or (Forked) through its command line in a child
    /// forked from the test.
    int Run(const std::string& Text, std::string* Log, bool Forked) {
        const std::string File = Dir.File("load.ldr");
        WriteFile(File, Text);
        AddLogonSections(File);
        return Forked ? RunCmdForked(File, Log) : RunCmd(File, Log);
    }

    static std::unique_ptr<testsupport::TempDir> Site;
    static std::unique_ptr<TMismatchServer> Server;
};

std::unique_ptr<testsupport::TempDir> MismatchedSourceTest::Site;
std::unique_ptr<TMismatchServer> MismatchedSourceTest::Server;

TEST_P(MismatchedSourceTest, LeavesTheTableAndTheLocalFileAsTheyWereAndSaysWhy) {
    const TRow& Row = GetParam();
    const TMismatch& Case = Mismatches()[Row.Mismatch];
    const TMismatchedSourcesKind& Kind = Row.Kind;
    DropTable("M");
    Exec("create table {M} (ID number(10), NAME varchar2(20))");
    Exec("insert into {M} values (7, 'kept')");

    const std::string FileName = RowName(Row) + "." + Kind.Ext;
    const std::string Local = Dir.File(FileName);
    std::string Keys = "[Load]\nConvertType=" + Kind.SourceType +
                       (Row.Delivery == TDelivery::Folder ? "SetToTable" : "ToTable") +
                       "\nSourceType=" + Kind.SourceType +
                       (Row.Delivery == TDelivery::Folder ? "Set" : "") + "\nDestType=Table\n" +
                       Kind.Keys + Case.Selection;
    const TGrid Grid = Case.Many ? ManyRows() : Case.Grid;
    std::string Before;
    if (Row.Delivery == TDelivery::Folder) {
        const std::string Folder = Dir.File("in");
        std::filesystem::create_directories(Folder);
        WriteGrid(Kind, Folder + "/" + FileName, Grid);
        Keys += "DataFolder=" + Folder + "\nFilter=*." + Kind.Ext + "\n";
    } else if (Row.Delivery == TDelivery::File) {
        WriteGrid(Kind, Local, Grid);
        Keys += "SourceStoreType=File\nSourceFile=" + Local + "\n";
    } else {
        if (!Grid.empty())
            WriteGrid(Kind, Site->File(FileName), Grid);
        // The local copy of the last good answer.
        WriteGrid(Kind, Local, {{"ID", "NAME"}, {"1", "local"}});
        const std::string Path =
            Case.WebPath == "busy"
                ? "/busy"
                : "/" + (Case.WebPath.empty() ? std::string("file") : Case.WebPath) + "/" +
                      FileName;
        Keys += "SourceStoreType=File\nSourceFile=" + Local + "\nSourceUrl=" + WebServer().Base() +
                Path + "\n";
    }
    if (std::filesystem::exists(Local))
        Before = testsupport::ReadFile(Local);
    const std::string Session = Keys + "DestSchema=" + Db().User + "\nDestTable=" + Sql("{M}") +
                                "\nLoadType=" + std::to_string(Row.LoadType) +
                                "\nDestFields=ID#NUMBER(10)##|NAME#VARCHAR2(20)##\n"
                                "ErrorsToAllow=0\n";
    std::string Log;
    const int Exit = Run(Session, &Log, !FirstOfItsMismatch(Row));
    EXPECT_NE(Exit, ExitSucceeded) << Log;
    EXPECT_EQ(Rows("select ID, NAME from {M}"), (TRows{{"7", "kept"}})) << Log;
    if (!Before.empty()) {
        EXPECT_EQ(testsupport::ReadFile(Local), Before) << "the local file changed\n" << Log;
    }
    const std::string& Said = Row.Delivery == TDelivery::Folder ? Case.SaidInFolder : Case.Said;
    if (!Said.empty()) {
        EXPECT_TRUE(MismatchedSourcesHolds(Log, Said)) << Said << "\n" << Log;
    }
    // Whatever the reason, it names the source.
    EXPECT_TRUE(MismatchedSourcesHolds(
        Log, Row.Delivery == TDelivery::Web && Case.WebPath == "busy" ? "/busy" : FileName))
        << Log;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, MismatchedSourceTest, ::testing::ValuesIn(AllRows()),
                         [](const ::testing::TestParamInfo<TRow>& Info) {
                             return RowName(Info.param);
                         });

TEST(MismatchedSourceKinds, EveryLoadKindOfTheProgramIsWrittenByTheTable) {
    for (const auto& [SourceType, Folder] : KindsOfTheProgram())
        EXPECT_TRUE(HasNoNamedColumns(SourceType) || !WritersOf(SourceType).empty())
            << SourceType << (Folder ? " (folder)" : "") << " has no writer in this test";
    EXPECT_GE(AllRows().size(), 100u);
}

} // namespace
