// Guards a batch load whose commit spans go to the server as one statement each (groups of 10,000
// rows; a first span of 1 group, then spans of 64): rows the server refuses anywhere in a span, a
// session ended or an answer lost in a span or at its commit, and a stop in a span. The table is
// read by psql; the log's counts, its list of bad rows and the bad-row file must say exactly what
// happened. The loads take several seconds together.
#include "tests/app/CuttingProxy.h"
#include "tests/app/RunFaultsFixture.h"

#include <cctype>
#include <set>

using namespace runfaults;

namespace {

using Clock = std::chrono::steady_clock;

class CommitSpanLoadsDbTest : public RunFaultsDbTest {
protected:
    std::string QualifiedName(const std::string& Table) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
    }

    /// The IDs the table holds, by psql, as "count sum".
    std::string CountAndSum(const std::string& Table, const std::string& Where = "") const {
        return ServerValue("select count(*) || ' ' || coalesce(sum(\"ID\"), 0) from " +
                           QualifiedName(Table) + Where);
    }
};

// The refusal rows carry this many dates, empty: with ID and NAME (1 each) and the dates (2 each)
// they weigh 50, which takes batches of 100 rows, so groups of 1,000 rows. The spans (a first span
// of 1 group, then 64 groups) are rows 1-1000, 1001-65000, 65001-129000: they fall as they do for
// the two columns alone at ten times the rows.
constexpr int SpanDates = 24;

// The dates' names, each after Separator and before After.
std::string SpanDateList(const std::string& Separator, const std::string& After = "") {
    std::string List;
    for (int Date = 1; Date <= SpanDates; ++Date)
        List += Separator + "D" + std::to_string(Date) + After;
    return List;
}

struct TRefusalCase {
    const char* Name;
    long Rows;
    /// IDs a check of the table refuses.
    std::set<long> Checked;
    /// IDs already in the table, under a unique key, whose rows the load repeats.
    std::set<long> Existing;
    /// The unique key is checked at the commit (each group is then committed alone).
    bool DeferredKey = false;
    /// The ID whose insert a trigger refuses (0: none).
    long TriggerRefuses = 0;
};

/// A test name made of the words of a row's name.
std::string RowName(const char* Name) {
    std::string Text;
    for (const char* At = Name; *At; ++At) {
        if (std::isalnum(static_cast<unsigned char>(*At)))
            Text += *At;
        else if (!Text.empty() && Text.back() != '_')
            Text += '_';
    }
    while (!Text.empty() && Text.back() == '_')
        Text.pop_back();
    return Text;
}

const TRefusalCase RefusalCases[] = {
    {"the load's first row", 4000, {1}, {}},
    {"last row of the first span", 4000, {1000}, {}},
    {"first row of a span, its first group", 4000, {1001}, {}},
    {"middle of a span, a later group", 4000, {2500}, {}},
    {"last row of a full span", 66000, {65000}, {}},
    {"several in one span, in its first and later groups", 7500, {1001, 1002, 5200, 6999}, {}},
    {"in two spans", 7500, {500, 4500}, {}},
    {"the last, partial span", 7500, {7400, 7500}, {}},
    {"a key the table already holds", 4000, {}, {1200, 2999}},
    {"a key checked at the commit", 4000, {}, {2500}, true},
    {"a trigger's refusal", 4000, {}, {}, false, 2001},
    {"a check, a held key and a trigger in one span", 7500, {3100}, {4500}, false, 6900},
};

void PrintTo(const TRefusalCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CommitSpanRefusalsDbTest : public CommitSpanLoadsDbTest,
                                 public ::testing::WithParamInterface<TRefusalCase> {
protected:
    // The table is made, armed and read by the administrator's one psql session: a row needs no
    // logon of the test's user beside the run's.
    bool LogsOnAtSetUp() const override { return false; }
};

TEST_P(CommitSpanRefusalsDbTest, RowsRefusedAnywhereInASpanAreTheOnlyOnesNotLoaded) {
    const TRefusalCase& Case = GetParam();
    const std::string Table = "SPANNED";
    // The table, its checks, old rows and trigger, made by one psql statement.
    std::string Setup;
    if (!Case.Checked.empty()) {
        std::string Ids;
        for (const long Id : Case.Checked)
            Ids += (Ids.empty() ? "" : ", ") + std::to_string(Id);
        Setup +=
            "alter table " + QualifiedName(Table) + " add check (\"ID\" not in (" + Ids + ")); ";
    }
    if (!Case.Existing.empty())
        Setup += "alter table " + QualifiedName(Table) + " add unique (\"ID\")" +
                 (Case.DeferredKey ? " deferrable initially deferred" : "") + "; ";
    for (const long Id : Case.Existing)
        Setup += "insert into " + QualifiedName(Table) + " (\"ID\", \"NAME\") values (" +
                 std::to_string(Id) + ", 'old'); ";
    if (Case.TriggerRefuses != 0) {
        const std::string Function =
            "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "_REFUSE\"";
        Setup += "create or replace function " + Function +
                 "() returns trigger language plpgsql as $f$ begin raise exception 'row % is "
                 "refused', new.\"ID\"; end $f$; create trigger refuse before insert on " +
                 QualifiedName(Table) +
                 " for each row when (new.\"ID\" = " + std::to_string(Case.TriggerRefuses) +
                 ") execute function " + Function + "()";
    }
    MakeTableAsAdministrator(
        Table, "ID NUMBER(10), NAME VARCHAR2(10)" + SpanDateList(", ", " DATE"), Setup);
    {
        const std::string NoDates(SpanDates, ',');
        std::string Csv = "ID,NAME" + SpanDateList(",") + "\n";
        Csv.reserve(static_cast<size_t>(Case.Rows) * 40);
        for (long Row = 1; Row <= Case.Rows; ++Row)
            Csv += std::to_string(Row) + ",n" + std::to_string(Row) + NoDates + "\n";
        WriteFile(Dir.File("span.csv"), Csv);
    }
    std::string Session = LoadSession(Dir.File("span.csv"), Table, 0);
    Session.insert(Session.find('\n', Session.find("DestFields=")),
                   SpanDateList("|", "#DATE#YYYY-MM-DD#"));
    WriteFile(Dir.File("span.ldr"), Session);
    std::filesystem::remove(Log);
    std::filesystem::remove(BadFile("span"));
    const int Exit = Wait(Start(Args("span.ldr")));
    const std::string LogText = ReadFile(Log);

    std::set<long> Refused = Case.Checked;
    Refused.insert(Case.Existing.begin(), Case.Existing.end());
    if (Case.TriggerRefuses != 0)
        Refused.insert(Case.TriggerRefuses);
    long RefusedSum = 0;
    for (const long Id : Refused)
        RefusedSum += Id;
    const long Loaded = Case.Rows - static_cast<long>(Refused.size());
    const long LoadedSum = Case.Rows * (Case.Rows + 1) / 2 - RefusedSum;

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Loaded)), 1)
        << LogText;
    EXPECT_EQ(
        LinesContaining(LogText, "  " + std::to_string(Refused.size()) + " rows can not convert."),
        1)
        << LogText;
    EXPECT_EQ(CountAndSum(Table, " where \"NAME\" <> 'old'"),
              std::to_string(Loaded) + " " + std::to_string(LoadedSum));
    long ExistingSum = 0;
    for (const long Id : Case.Existing)
        ExistingSum += Id;
    EXPECT_EQ(CountAndSum(Table, " where \"NAME\" = 'old'"),
              std::to_string(Case.Existing.size()) + " " + std::to_string(ExistingSum));
    // Each refused row is in the bad-row file once, and listed in the log by its line with
    // the server's reason.
    const std::string Bad = ReadFile(BadFile("span"));
    for (const long Id : Refused) {
        const std::string Row = std::to_string(Id);
        EXPECT_EQ(LinesStartingWith(Bad, Row + ","), 1) << Row << "\n" << Bad;
        const std::string Listed = "line " + std::to_string(Id + 1) + ", record " + Row;
        EXPECT_EQ(LinesContaining(LogText, Listed), 1) << Listed << "\n" << LogText;
        const std::string Reason = Case.Checked.contains(Id)   ? "ORA-02290"
                                   : Case.TriggerRefuses == Id ? "ORA-20000"
                                                               : "ORA-00001";
        EXPECT_NE(LogText.find(Listed + ", " + Reason), std::string::npos) << Reason << "\n"
                                                                           << LogText;
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, CommitSpanRefusalsDbTest, ::testing::ValuesIn(RefusalCases),
                         [](const ::testing::TestParamInfo<TRefusalCase>& Info) {
                             return RowName(Info.param.Name);
                         });

// A span ended by something else than the server's refusal of a row: its rows were never
// committed (or, for a commit whose answer was lost, may be), and none is written again.
enum class TCut { SessionEnded, CommitAnswerLost, Stop };

struct TCutCase {
    const char* Name;
    TCut Cut;
};

const TCutCase CutCases[] = {
    {"session ended in the span", TCut::SessionEnded},
    {"answer of the span's commit lost", TCut::CommitAnswerLost},
    {"stop in the span", TCut::Stop},
};

void PrintTo(const TCutCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class CommitSpanCutsDbTest : public CommitSpanLoadsDbTest,
                             public ::testing::WithParamInterface<TCutCase> {};

TEST_P(CommitSpanCutsDbTest, ASpanCutOffIsCountedWholeAndNothingIsSentAfterIt) {
    const TCutCase& Case = GetParam();
    // Rows past the second span, which none of the cuts may reach.
    WriteFile(Dir.File("cut.csv"), NumberedCsv(700000));
    const std::string Table = "CUTOFF";
    CreateTable(Table);
    WriteFile(Dir.File("cut.ldr"), LoadSession(Dir.File("cut.csv"), Table, 0));
    std::filesystem::remove(Log);
    CuttingProxy Proxy(Db().Port, /*Database=*/true);
    std::vector<std::string> Arguments = Args("cut.ldr");
    if (Case.Cut == TCut::CommitAnswerLost)
        Arguments.back() =
            "oracle_database=127.0.0.1:" + std::to_string(Proxy.Port()) + ":" + Db().Sid;
    // The second span (rows 10001-650000) is held on the server at its row 25000, after the
    // first span's commit.
    const long Stall = StallInsertOf(Table, 25000);
    HoldStall(Stall);
    const pid_t Child = Start(Arguments);
    const bool Held = WaitUntil(Child, [&] { return WaitsInStall(Stall); });
    Clock::duration Taken{};
    const int Exit = EndHeldRun(Child, Held, Stall,
                                Case.Cut == TCut::SessionEnded       ? THeldRunEnd::SessionEnded
                                : Case.Cut == TCut::CommitAnswerLost ? THeldRunEnd::Act
                                                                     : THeldRunEnd::Stop,
                                Taken, [&] { Proxy.CutAtAnswer("COMMIT"); });
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Held) << LogText;
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    ExpectTrueCounts(LogText, Table);
    const TLoggedCounts Counts = CountsIn(LogText);
    EXPECT_EQ(Counts.Rejected, 0) << LogText;
    EXPECT_EQ(Counts.Loaded, 10000) << LogText;
    // The item ends there: no later row is attempted, and the loss is told once.
    EXPECT_LE(Counts.Read, 650000) << LogText;
    EXPECT_LE(LinesContaining(LogText, "ORA-0311"), 2) << LogText;
    if (Case.Cut == TCut::SessionEnded) {
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost"), 1)
            << LogText;
    }
    EXPECT_FALSE(std::filesystem::exists(BadFile("cut")));
    if (Case.Cut == TCut::CommitAnswerLost) {
        // The server made the commit: the span's rows are in the table, told as unknown.
        EXPECT_TRUE(Proxy.HasCut());
        EXPECT_EQ(Counts.Uncertain, 640000) << LogText;
        EXPECT_EQ(CountAndSum(Table), "650000 211250325000");
    } else {
        EXPECT_EQ(Counts.Uncertain, 0) << LogText;
        EXPECT_EQ(CountAndSum(Table), "10000 50005000");
    }
    if (Case.Cut == TCut::Stop) {
        EXPECT_LT(Taken, std::chrono::seconds(6)) << LogText;
        EXPECT_NE(LogText.find("Stopped by SIGINT. Rows read: "), std::string::npos) << LogText;
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, CommitSpanCutsDbTest, ::testing::ValuesIn(CutCases),
                         [](const ::testing::TestParamInfo<TCutCase>& Info) {
                             return RowName(Info.param.Name);
                         });

} // namespace
