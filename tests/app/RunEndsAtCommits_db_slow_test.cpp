// Guards the log's commit lines against every way a load can end while the test holds it at a
// commit of its choosing: the session ended by the server's administrator, the server stopped and
// started again, a kill inside a commit (the last one too, then resumed as the README says), a
// kill while a row is written, a stop while a row is written or inside the commit, a commit the
// database refuses. Each load mode
// (with each write method its tables reach, and a folder of two files) with and without an error
// limit. The table is read by psql: it must hold what the last "Committed" line says (or, after a
// kill inside the commit, the "Committing" line before it), every row up to that line's record and
// none after it, and the bad-row file exactly the refused rows.
#include "core/options/dest/UDestTableOptions.h"
#include "database/readwrite/UOracleWriter.h"
#include "tests/app/RunFaultsFixture.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

using namespace runfaults;

namespace {

enum class TEnd {
    SessionEnded,
    ServerRestart,
    KillInCommit,
    KillInLastCommit,
    KillAtRow,
    Stop,
    StopInCommit,
    RefusedCommit
};

const char* EndName(TEnd End) {
    switch (End) {
    case TEnd::SessionEnded:
        return "SessionEnded";
    case TEnd::ServerRestart:
        return "ServerRestart";
    case TEnd::KillInCommit:
        return "KillInCommit";
    case TEnd::KillInLastCommit:
        return "KillInLastCommit";
    case TEnd::KillAtRow:
        return "KillAtRow";
    case TEnd::Stop:
        return "Stop";
    case TEnd::StopInCommit:
        return "StopInCommit";
    case TEnd::RefusedCommit:
        return "RefusedCommit";
    }
    return "";
}

struct TRunEnd {
    TEnd End;
    int ErrorsToAllow;
    std::string Mode;
    /// The write method the table's columns give the mode ("batch_operate", "one_by_one").
    std::string Method;
    /// A large object column in the table (what makes an append go row by row).
    bool BinaryLob;
    /// Two files of a folder, the hold in the second.
    bool Folder;
};

void PrintTo(const TRunEnd& Case, std::ostream* Out) {
    *Out << EndName(Case.End) << " " << Case.Mode << " " << Case.Method
         << (Case.Folder ? " folder" : "") << " ErrorsToAllow=" << Case.ErrorsToAllow;
}

/// Whether the run is held inside a commit (a deferred trigger), not in a row's statement.
bool HeldInCommit(TEnd End) {
    return End == TEnd::KillInCommit || End == TEnd::KillInLastCommit ||
           End == TEnd::StopInCommit || End == TEnd::RefusedCommit;
}

bool Killed(TEnd End) {
    return End == TEnd::KillInCommit || End == TEnd::KillInLastCommit || End == TEnd::KillAtRow;
}

/// Every load mode with each write method its tables can reach, and each mode from a folder. A
/// server restart takes a server of the row's own (made for it), so it has the rows of the error
/// limit alone, where a lost connection once cost the counts; a kill in the last commit, then
/// resumed, those without one; a kill at a row, then resumed, those with one (it refuses a row
/// before the last commit and one after).
std::vector<TRunEnd> AllRunEnds() {
    std::vector<TRunEnd> Cases;
    for (const TEnd End :
         {TEnd::SessionEnded, TEnd::ServerRestart, TEnd::KillInCommit, TEnd::KillInLastCommit,
          TEnd::KillAtRow, TEnd::Stop, TEnd::StopInCommit, TEnd::RefusedCommit})
        for (const int Errors : {0, 10}) {
            if (((End == TEnd::ServerRestart || End == TEnd::KillAtRow) && Errors == 0) ||
                (End == TEnd::KillInLastCommit && Errors != 0))
                continue;
            for (const char* Mode : TDestTableOptions::LoadTypeNames) {
                std::set<std::string> Methods;
                for (const bool Lob : {false, true}) {
                    const std::string Method = TOracleWriter::WriteMethodFor(Mode, Lob);
                    if (Methods.insert(Method).second)
                        Cases.push_back({End, Errors, Mode, Method, Lob, false});
                }
                if (End != TEnd::ServerRestart)
                    Cases.push_back({End, Errors, Mode, TOracleWriter::WriteMethodFor(Mode, false),
                                     false, true});
            }
        }
    return Cases;
}

// A batch's rows carry this many dates, empty: with ID and NAME (1 each) and the dates (2 each)
// they weigh 50, which takes batches of 100 rows, so groups of 1,000 rows. The commits and spans
// fall as they do for the two columns alone at ten times the rows.
constexpr int RunEndsDates = 24;

class RunEndsAtCommitsDbTest : public RunFaultsDbTest,
                               public ::testing::WithParamInterface<TRunEnd> {
protected:
    // The table is made, armed and read, and the stall held, by the administrator's one psql
    // session: a row needs no logon of the test's user beside the run's.
    RunEndsAtCommitsDbTest() { AdministratorHoldsStalls = true; }
    bool LogsOnAtSetUp() const override { return false; }

    void SetUp() override {
        // A server restart ends every session on the server: the restart rows have a server of
        // their own. Its making takes far longer than a row, so they share one, each holding it
        // in turn (a lock on a file beside it); the first makes it, and the stand-in fixture's
        // cleanup stops and removes it with the shared one (it names it in
        // "<its env file>.restart").
        if (GetParam().End == TEnd::ServerRestart) {
            const std::string SharedEnv = testsupport::StandinDbEnvFile();
            const std::string Named = SharedEnv + ".restart";
            OwnServerLock = ::open((Named + ".lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
            ASSERT_GE(OwnServerLock, 0) << Named;
            ASSERT_EQ(::flock(OwnServerLock, LOCK_EX), 0) << Named;
            // The server's folder is made for this test run and named in Named: one named after
            // the env file's path was shared with every other run at that path (builds of other
            // trees bound to the same source path), whose rows stopped, removed and made it
            // again under this run's rows.
            const std::string Text =
                std::filesystem::exists(Named) ? ReadFile(Named) : std::string();
            const size_t At = Text.find("KESTROVA_DB_DIR=");
            if (At != std::string::npos)
                OwnServer = Text.substr(At + 16, Text.find('\n', At) - At - 16);
            if (OwnServer.empty() || !std::filesystem::exists(OwnServer / "standin-db.env")) {
                // An earlier row's server that was not made whole goes.
                if (!OwnServer.empty()) {
                    Standin("stop " + Quote(OwnServer.string()));
                    std::filesystem::remove_all(OwnServer);
                }
                std::string Made =
                    (std::filesystem::temp_directory_path() / "kestrova-restart.XXXXXX").string();
                ASSERT_NE(::mkdtemp(Made.data()), nullptr) << Made;
                OwnServer = Made;
                // Named first: the stand-in fixture's cleanup removes the server even if its
                // making fails.
                WriteFile(Named, "KESTROVA_DB_DIR=" + OwnServer.string() + "\n");
                ASSERT_EQ(Standin("init " + Quote(OwnServer.string())), 0);
                ASSERT_EQ(Standin("start " + Quote(OwnServer.string())), 0);
                ASSERT_EQ(Standin("create-user " + Quote(OwnServer.string()) + " SCOTT tiger"), 0);
            } else {
                // An earlier row leaves it running; one that failed between its stop and its
                // start may not have.
                ASSERT_EQ(Standin("start " + Quote(OwnServer.string())), 0);
            }
            const std::string Env = (OwnServer / "standin-db.env").string();
            WriteOwnServerEnv();
            OwnServerEnv.emplace("KESTROVA_STANDIN_DB_ENV", Env);
        }
        RunFaultsDbTest::SetUp();
    }
    void TearDown() override {
        RunFaultsDbTest::TearDown();
        // The next restart row takes the server as this one leaves it.
        if (OwnServerLock >= 0)
            ::close(OwnServerLock);
    }
    /// The restart server's env file, with the port it listens on now: a start moves the server
    /// to another port when its own was taken while it was stopped.
    void WriteOwnServerEnv() {
        std::string Port = ReadFile((OwnServer / "port").string());
        while (!Port.empty() && std::isspace(static_cast<unsigned char>(Port.back())))
            Port.pop_back();
        WriteFile((OwnServer / "standin-db.env").string(),
                  "KESTROVA_DB_HOST=127.0.0.1\nKESTROVA_DB_PORT=" + Port +
                      "\nKESTROVA_DB_SID=ORCL\nKESTROVA_DB_DIR=" + OwnServer.string() +
                      "\nKESTROVA_DB_USER=SCOTT\nKESTROVA_DB_PASSWORD=tiger\n");
    }
    static int Standin(const std::string& Arguments) {
        int Exit = -1;
        RunCommand(Quote(std::string(KESTROVA_SOURCE_DIR) + "/scripts/standin-db") + " " +
                       Arguments + " 2>&1",
                   &Exit);
        return Exit;
    }

    std::string Qualified(const std::string& Table) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
    }
    /// The table's rows that each condition holds for, counted by psql in one query.
    std::vector<long> ServerCounts(const std::vector<std::string>& Conditions) {
        std::string Query;
        for (const std::string& Condition : Conditions)
            Query += (Query.empty() ? "select " : ", ") + std::string("count(*) filter (where ") +
                     Condition + ")";
        std::istringstream Values(ServerValue(Query + " from " + Qualified(Table)));
        std::vector<long> Counts;
        for (std::string Value; std::getline(Values, Value, '|');)
            Counts.push_back(std::stol(Value));
        EXPECT_EQ(Counts.size(), Conditions.size());
        Counts.resize(Conditions.size(), -1);
        return Counts;
    }

    bool Batch() const { return GetParam().Method == "batch_operate"; }
    /// The dates' names (a batch's rows), each after Separator and before After.
    std::string Dates(const std::string& Separator, const std::string& After = "") const {
        std::string List;
        for (int Date = 1; Batch() && Date <= RunEndsDates; ++Date)
            List += Separator + "D" + std::to_string(Date) + After;
        return List;
    }

    /// A CSV of the IDs From .. To with names "n<ID>" (and a large object each, or a batch's
    /// empty dates); the rows of the IDs Bad have a name too long for their column.
    std::string Csv(long From, long To, const std::vector<long>& Bad = {}) const {
        std::string Text = (GetParam().BinaryLob ? "ID,NAME,DATA" : "ID,NAME") + Dates(",") + "\n";
        for (long Id = From; Id <= To; ++Id)
            Text += RowLine(Id, Bad);
        return Text;
    }
    std::string RowLine(long Id, const std::vector<long>& Bad = {}) const {
        const bool Refused = std::find(Bad.begin(), Bad.end(), Id) != Bad.end();
        return std::to_string(Id) + (Refused ? ",far_too_long" : ",n") + std::to_string(Id) +
               (GetParam().BinaryLob ? ",0A0B" : "") +
               std::string(Batch() ? RunEndsDates : 0, ',') + "\n";
    }

    /// The session of the case: the file (or the folder), its mode and error limit; or, given a
    /// file and the rows to skip, the README's resume of it (a Replace as an Append).
    std::string Session(const std::string& ResumedFile = "", long SkipRows = 0) const {
        const TRunEnd& Case = GetParam();
        const bool Resumed = !ResumedFile.empty();
        int LoadType = 0;
        while (Case.Mode != TDestTableOptions::LoadTypeNames[static_cast<size_t>(LoadType)])
            ++LoadType;
        if (Resumed && Case.Mode == "Replace")
            LoadType = 0;
        const std::string Fields = std::string("ID#NUMBER(10)##|NAME#VARCHAR2(10)##") +
                                   (Case.BinaryLob ? "|DATA#BLOB##" : "") +
                                   Dates("|", "#DATE#YYYY-MM-DD#");
        const std::string Source =
            Case.Folder && !Resumed
                ? "ConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
                  "DataFolder=" +
                      Dir.File("in") + "\nFilter=*.csv\n"
                : "ConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                  "SourceStoreType=File\nSourceFile=" +
                      (Resumed ? ResumedFile : Dir.File("in/b.csv")) + "\n";
        return "[Load]\n" + Source +
               "SourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=" + std::to_string(LoadType) +
               "\nUpdateKey=ID\nSaveTo=Database Table\nDestFields=" + Fields +
               "\nErrorsToAllow=" + std::to_string(Case.ErrorsToAllow) + "\n" +
               (Resumed ? "LoadRowsType=Part\nSkipRows=" + std::to_string(SkipRows) + "\n" : "");
    }

    /// The script of a trigger that runs Body for the row of ID Id (on insert and update),
    /// before the row is written or, AtCommit, at the commit of its transaction.
    std::string Trigger(const std::string& Body, long Id, bool AtCommit) const {
        const std::string Function = "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "_AT\"";
        return "create or replace function " + Function +
               "() returns trigger language plpgsql as $f$ begin " + Body +
               " return new; end $f$; " +
               (AtCommit ? "create constraint trigger held after insert or update on " +
                               Qualified(Table) + " deferrable initially deferred"
                         : "create trigger held before insert or update on " + Qualified(Table)) +
               " for each row when (new.\"ID\" = " + std::to_string(Id) + ") execute function " +
               Function + "()";
    }

    const std::string Table = "ENDED";
    /// The server of a restart row, and the environment that points the test's steps to it.
    std::filesystem::path OwnServer;
    std::optional<ScopedEnv> OwnServerEnv;
    /// The lock that makes the restart server this row's alone while it runs.
    int OwnServerLock = -1;
};

/// The commit lines of a log without their times, each with how often it is there.
std::map<std::string, int> CommittedLines(const std::string& Log) {
    std::map<std::string, int> Lines;
    std::istringstream Text(Log);
    for (std::string Line; std::getline(Text, Line);)
        if (const size_t At = Line.find("Committed: "); At != std::string::npos)
            ++Lines[Line.substr(At)];
    return Lines;
}

TEST_P(RunEndsAtCommitsDbTest, TheLastCommitLineIsWhatTheTableHolds) {
    const TRunEnd& Case = GetParam();
    // A batch of these rows commits 1,000 rows or more at a time (RunEndsDates), a row-by-row
    // load every 1,000 rows: the held row has commits before it, and rows of its own commit
    // before and after it.
    const long Rows = 3000;
    const long Offset = Case.Folder ? Rows / 2 : 0;
    const long Held = Case.End == TEnd::KillInLastCommit ? Offset + Rows : Offset + Rows * 5 / 6;
    // A kill leaves the bad-row file as it is: a row refused in a commit before holds it; one
    // refused after the last commit (the row before the held one) is refused again by the resumed
    // run, so it is not in it.
    const long Bad = Killed(Case.End) ? Offset + Rows / 6 : -1;
    const long LateBad = Case.End == TEnd::KillAtRow ? Held - 1 : -1;
    std::filesystem::create_directories(Dir.File("in"));
    if (Case.Folder)
        WriteFile(Dir.File("in/a.csv"), Csv(1, Offset));
    WriteFile(Dir.File("in/b.csv"), Csv(Offset + 1, Offset + Rows, {Bad, LateBad}));
    WriteFile(Dir.File("ended.ldr"), Session());

    // An update finds each row in the table, an upsert every other one; a replace empties the
    // table first.
    const std::string Existing = Case.Mode == "Update"   ? "true"
                                 : Case.Mode == "Upsert" ? "\"ID\" % 2 = 0"
                                                         : "false";
    const std::string Fill =
        "insert into " + Qualified(Table) + " select g, 'old' from generate_series(1, " +
        std::to_string(Offset + Rows) + ") g where " +
        std::regex_replace(Existing, std::regex("\"ID\""), "g") + "; " +
        (Case.Mode == "Replace" ? "insert into " + Qualified(Table) + " values (999999, 'older'); "
                                : std::string());
    const long Old = Case.Mode == "Update"   ? Offset + Rows
                     : Case.Mode == "Upsert" ? (Offset + Rows) / 2
                                             : 0;

    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF);
    const std::string Stall = "perform pg_advisory_lock(" + std::to_string(Key) +
                              "); perform pg_advisory_unlock(" + std::to_string(Key) + ");";
    // The table, its rows and its trigger, made by one psql statement.
    MakeTableAsAdministrator(
        Table,
        std::string("ID NUMBER(10) primary key, NAME VARCHAR2(10)") +
            (Case.BinaryLob ? ", DATA BLOB" : "") + Dates(", ", " DATE"),
        Fill + (Case.End == TEnd::RefusedCommit
                    ? Trigger("raise exception 'row % is refused at the commit', new.\"ID\";", Held,
                              true)
                    : Trigger(Stall, Held, HeldInCommit(Case.End))));

    int Exit = -1;
    if (Case.End == TEnd::RefusedCommit) {
        Exit = Wait(Start(Args("ended.ldr")));
    } else {
        HoldStall(Key);
        const pid_t Child = Start(Args("ended.ldr"));
        const bool Reached = WaitUntil(
            Child, [&] { return WaitsInStall(Key); }, HeldPointPause);
        if (!Reached) {
            kill(Child, SIGKILL);
            ReleaseStall(Key);
            Wait(Child);
            FAIL() << ReadFile(Log);
        }
        if (Case.End == TEnd::SessionEnded) {
            TerminateSessionsOf(Child);
            ReleaseStall(Key);
            Exit = Wait(Child);
        } else if (Case.End == TEnd::ServerRestart) {
            // The test's own session and its lock go with the server.
            ASSERT_EQ(Standin("stop " + Quote(OwnServer.string())), 0);
            Exit = Wait(Child);
            ASSERT_EQ(Standin("start " + Quote(OwnServer.string())), 0);
            // The server may listen on another port now: the next rows are told, and the
            // administrator's session is made again on it.
            WriteOwnServerEnv();
            Admin_.reset();
        } else if (Case.End == TEnd::Stop || Case.End == TEnd::StopInCommit) {
            std::chrono::steady_clock::duration Taken{};
            Exit = StopAndWait(Child, SIGTERM, Taken);
            ReleaseStall(Key);
        } else {
            // The commit was sent: the server makes it though its client is gone.
            const std::vector<pid_t> Backends = BackendsOf(Child);
            kill(Child, SIGKILL);
            Exit = Wait(Child);
            ReleaseStall(Key);
            EXPECT_FALSE(Backends.empty()) << "no server process of the run was found";
            for (const pid_t Backend : Backends)
                for (int Try = 0; Try < 3000 && BackendRuns(Backend); ++Try)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    const std::string LogText = ReadFile(Log);
    // Only a kill leaves the commit under way undecided: a stop that cut it undid its rows.
    const TCommitLine Line = LastCommitLine(LogText, !Killed(Case.End));
    ASSERT_TRUE(Line.Found) << LogText;
    // The line names the file its record counts in (the first of a folder when the second had no
    // commit yet) and that file's rows; every row of it up to that record is loaded or refused,
    // and no later row of the load is loaded. The row a replace found is gone.
    const bool First = Case.Folder && Line.File == Dir.File("in/a.csv");
    const long Before = First ? 0 : Offset;
    const long FileRows = First ? Offset : Rows;
    const auto Ids = [](long From, long To) {
        return " and \"ID\" > " + std::to_string(From) + " and \"ID\" <= " + std::to_string(To);
    };
    const std::string New = "\"NAME\" <> 'old'";
    const std::vector<long> InTable = ServerCounts(
        {New, New + Ids(Before, Before + FileRows), New + Ids(Before, Before + Line.Record),
         New + Ids(Before + Line.Record, 1000000),
         "\"NAME\" = 'old' or (" + New + " and " + Existing + ")", New + Ids(Offset, 1000000)});
    const long Loaded = InTable[0];
    const long LastItemLoaded = InTable[5];
    const long RefusedId = Case.End == TEnd::RefusedCommit ? Held : Bad;
    // The refused rows up to the line's record, in the order of the source.
    std::vector<long> RefusedIds;
    for (const long Id : {RefusedId, LateBad})
        if (Id > 0 && !First && Id - Offset <= Line.Record)
            RefusedIds.push_back(Id);
    const auto Refused = static_cast<long>(RefusedIds.size());

    EXPECT_EQ(Exit, Killed(Case.End) ? 128 + SIGKILL : ExitItemsFailed) << LogText;
    // Killed inside the commit, the log ends with the line before it; the server made it.
    EXPECT_EQ(Line.Committing, Killed(Case.End) && HeldInCommit(Case.End)) << LogText;
    // Each commit is announced once.
    for (const auto& [Text, Times] : CommittedLines(LogText))
        EXPECT_EQ(Times, 1) << Text << "\n" << LogText;
    EXPECT_EQ(Line.InAll, Loaded) << LogText;
    EXPECT_EQ(Line.File, First ? Dir.File("in/a.csv") : Dir.File("in/b.csv")) << LogText;
    EXPECT_GE(Line.Record, 1) << LogText;
    EXPECT_EQ(Line.OfFile, InTable[1]) << LogText;
    EXPECT_EQ(InTable[2], Line.Record - Refused) << LogText;
    EXPECT_EQ(InTable[3], 0) << LogText;
    // No row of the table went but those the load wrote over.
    EXPECT_EQ(InTable[4], Old) << LogText;
    if (Killed(Case.End)) {
        // The rows refused up to the line's record are the bad-row file's rows, and no other.
        EXPECT_EQ(Refused, 1) << LogText;
        std::string Expected;
        for (const long Id : RefusedIds)
            Expected += RowLine(Id, RefusedIds);
        const std::string BadText = ReadFile(BadFile("b"));
        EXPECT_EQ(BadText.substr(BadText.find('\n') + 1), Expected) << LogText;
        if (Case.End == TEnd::KillInCommit)
            return;
        // The README's resume from the line (the commit under way after a kill in the last one,
        // whose rows the server holds: past the source's last row, nothing is left to load).
        WriteFile(Dir.File("resume.ldr"), Session(Line.File, Line.Record));
        const int ResumedExit = Wait(Start(Args("resume.ldr")));
        const std::string Resumed = ReadFile(Log).substr(LogText.size());
        const long AllRefused = LateBad > 0 ? 2 : 1;
        EXPECT_EQ(ResumedExit, LateBad > 0 ? ExitItemsFailed : 0) << Resumed;
        if (LateBad < 0)
            EXPECT_NE(Resumed.find("nothing is left to load"), std::string::npos) << Resumed;
        const std::vector<long> After = ServerCounts({New, "true"});
        EXPECT_EQ(After[0], Offset + Rows - AllRefused) << Resumed;
        // A refused row is missing from the table where the table held no row of its key (an
        // upsert's table holds the even ones).
        long Missing = 0;
        for (const long Id : {Bad, LateBad})
            Missing += Id > 0 && Case.Mode != "Update" && (Case.Mode != "Upsert" || Id % 2 != 0);
        EXPECT_EQ(After[1], Offset + Rows - Missing) << Resumed;
        // Each refused row is in one bad-row file once: the resumed run's holds the rows after
        // the line, the killed run's (now its backup) those up to it.
        if (LateBad > 0) {
            const std::string Again = ReadFile(BadFile("b"));
            EXPECT_EQ(Again.substr(Again.find('\n') + 1), RowLine(LateBad, {LateBad})) << Resumed;
            const std::string Before = ReadFile(BadFile("b") + ".bak");
            EXPECT_EQ(Before.substr(Before.find('\n') + 1), Expected) << Resumed;
        }
        return;
    }
    // A run that ended by itself says what the table holds: its last line counts the run.
    const size_t Total = LogText.rfind("Total Convert Records: ");
    ASSERT_NE(Total, std::string::npos) << LogText;
    EXPECT_EQ(std::stol(LogText.substr(Total + 23)), Loaded) << LogText;
    if (Case.End == TEnd::RefusedCommit) {
        // Only the refused row is not loaded, and it is the bad-row file's one row.
        EXPECT_EQ(Loaded, Offset + Rows - 1) << LogText;
        const std::string Bad = ReadFile(BadFile("b"));
        EXPECT_EQ(Bad.substr(Bad.find('\n') + 1), RowLine(Held)) << LogText;
        return;
    }
    // The last item's line follows the last commit line.
    const TLoggedCounts Counts = CountsIn(LogText.substr(LogText.rfind("Committ")));
    ASSERT_TRUE(Counts.Found) << LogText;
    EXPECT_EQ(Counts.Loaded, LastItemLoaded) << LogText;
    EXPECT_EQ(Counts.Read, Counts.Loaded + Counts.Rejected + Counts.NotLoaded + Counts.Uncertain)
        << LogText;
    EXPECT_FALSE(std::filesystem::exists(BadFile("b"))) << LogText;
}

INSTANTIATE_TEST_SUITE_P(Ends, RunEndsAtCommitsDbTest, ::testing::ValuesIn(AllRunEnds()),
                         [](const ::testing::TestParamInfo<TRunEnd>& Info) {
                             const TRunEnd& Case = Info.param;
                             return std::string(EndName(Case.End)) + "_" + Case.Mode + "_" +
                                    (Case.Folder                      ? "Folder"
                                     : Case.Method == "batch_operate" ? "Batch"
                                                                      : "RowByRow") +
                                    "_Errors" + std::to_string(Case.ErrorsToAllow);
                         });

} // namespace
