// Guards a batch load whose rows the database refuses or drops where the load no longer sees them:
// at the commit (a deferred key on the table or on another table a trigger writes to, a deferred
// foreign key), at the row (a trigger that raises, a check) or silently (a trigger that discards
// the row). Each kind is tried with the row in the first group, at the end of the first span, in a
// middle span and in the last, partial span; appending and replacing; without and with an error
// limit. The table is read by psql: it must hold what the log says was loaded, the bad-row file
// exactly the refused row, and the exit status must say whether a row was refused.
#include "tests/app/RunFaultsFixture.h"
#include "tests/app/SessionCmdFixture.h"

using namespace runfaults;

namespace {

enum class TKind {
    DeferredKey,
    DeferredKeyElsewhere,
    DeferredForeignKey,
    Discarded,
    Raised,
    Check
};
enum class TPlace { FirstGroup, FirstSpan, MiddleSpan, LastSpan };

struct TRefusal {
    TKind Kind;
    TPlace Place;
    bool Replace;
    int ErrorsToAllow;
};

const char* KindName(TKind Kind) {
    switch (Kind) {
    case TKind::DeferredKey:
        return "DeferredKeyOnTheTable";
    case TKind::DeferredKeyElsewhere:
        return "DeferredKeyOfATriggersTable";
    case TKind::DeferredForeignKey:
        return "DeferredForeignKey";
    case TKind::Discarded:
        return "TriggerDiscards";
    case TKind::Raised:
        return "TriggerRaises";
    case TKind::Check:
        return "Check";
    }
    return "";
}

const char* PlaceName(TPlace Place) {
    switch (Place) {
    case TPlace::FirstGroup:
        return "FirstGroup";
    case TPlace::FirstSpan:
        return "EndOfFirstSpan";
    case TPlace::MiddleSpan:
        return "MiddleSpan";
    case TPlace::LastSpan:
        return "LastPartialSpan";
    }
    return "";
}

void PrintTo(const TRefusal& Case, std::ostream* Out) {
    *Out << KindName(Case.Kind) << " " << PlaceName(Case.Place) << " "
         << (Case.Replace ? "Replace" : "Append") << " ErrorsToAllow=" << Case.ErrorsToAllow;
}

std::vector<TRefusal> AllRefusals() {
    std::vector<TRefusal> Cases;
    for (const TKind Kind :
         {TKind::DeferredKey, TKind::DeferredKeyElsewhere, TKind::DeferredForeignKey,
          TKind::Discarded, TKind::Raised, TKind::Check})
        for (const TPlace Place :
             {TPlace::FirstGroup, TPlace::FirstSpan, TPlace::MiddleSpan, TPlace::LastSpan})
            for (const bool Replace : {false, true})
                for (const int Limit : {0, 5})
                    Cases.push_back({Kind, Place, Replace, Limit});
    return Cases;
}

// The writer's batches shrink as the row's columns weigh more: ID and NAME and this many dates
// (2 each) weigh 50, which takes batches of 100 rows, so groups of 1,000 rows. The spans keep their
// pattern at a tenth of the rows that two columns would need.
constexpr int RefusalsDates = 24;

// Groups of 1,000 rows; a first span of one group, then spans of 64: rows 1-1000, 1001-65000,
// 65001-... A load of 4,000 rows ends in a partial second span; one of 66,000 has a whole middle
// span.
long RowsFor(TPlace Place) {
    return Place == TPlace::MiddleSpan ? 66000 : 4000;
}

long RefusedRow(TPlace Place) {
    switch (Place) {
    case TPlace::FirstGroup:
        return 2;
    case TPlace::FirstSpan:
        return 1000;
    case TPlace::MiddleSpan:
        return 2500;
    case TPlace::LastSpan:
        return 3500;
    }
    return 0;
}

// The dates' names, each after a separator, and a row's empty dates.
std::string RefusalsDateList(const std::string& Separator, const std::string& After) {
    std::string List;
    for (int Date = 1; Date <= RefusalsDates; ++Date)
        List += Separator + "D" + std::to_string(Date) + After;
    return List;
}
const std::string RefusalsNoDates(RefusalsDates, ',');

// Rows the table holds before the load; a replace removes them.
constexpr long OldIds[] = {900001, 900002};

// The heading of the loads' files: ID, NAME and the dates.
const std::string RefusalsHeading = "ID,NAME" + RefusalsDateList(",", "") + "\n";

class RefusalsDbTest : public RunFaultsDbTest {
protected:
    // The tables are made, armed and read, and the stalls held, by the administrator's one psql
    // session: the rows need no logon of the test's user beside the run's.
    RefusalsDbTest() { AdministratorHoldsStalls = true; }
    bool LogsOnAtSetUp() const override { return false; }

    std::string Qualified(const std::string& Table) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
    }

    /// The table of ID, NAME and the dates, holding the old rows of the IDs given; Then runs
    /// after, in the same psql statement.
    void CreateDatedTable(const std::string& Table, const std::vector<long>& Old,
                          const std::string& Then = "") {
        std::string Values;
        for (const long Id : Old)
            Values += (Values.empty() ? "" : ", ") + ("(" + std::to_string(Id) + ", 'old')");
        MakeTableAsAdministrator(
            Table, "ID NUMBER(10), NAME VARCHAR2(10)" + RefusalsDateList(", ", " DATE"),
            "insert into " + Qualified(Table) + " values " + Values + "; " + Then);
    }

    /// A file of Rows rows of the heading, row R of ID IdOf(R) and NAME nR, its dates empty.
    void WriteDatedCsv(const std::string& File, long Rows, const std::function<long(long)>& IdOf) {
        std::string Csv = RefusalsHeading;
        Csv.reserve(static_cast<size_t>(Rows) * 40);
        for (long Row = 1; Row <= Rows; ++Row)
            Csv += std::to_string(IdOf(Row)) + ",n" + std::to_string(Row) + RefusalsNoDates + "\n";
        WriteFile(File, Csv);
    }

    /// The load of the file into the table, the dates among its fields.
    std::string DatedSession(const std::string& Source, const std::string& Table, bool Replace,
                             int ErrorsToAllow) {
        std::string Session = LoadSession(Source, Table, Replace ? 1 : 0, ErrorsToAllow);
        const size_t FieldsEnd = Session.find('\n', Session.find("DestFields="));
        Session.insert(FieldsEnd, RefusalsDateList("|", "#DATE#YYYY-MM-DD#"));
        return Session;
    }
};

class CommitRefusalsDbTest : public RefusalsDbTest,
                             public ::testing::WithParamInterface<TRefusal> {};

using StopAfterRefusalsDbTest = RefusalsDbTest;

TEST_P(CommitRefusalsDbTest, TheTableHoldsWhatTheLogSaysAndOnlyTheRefusedRowIsLost) {
    const TRefusal Case = GetParam();
    const long Rows = RowsFor(Case.Place);
    const long Bad = RefusedRow(Case.Place);
    const bool KeyKind =
        Case.Kind == TKind::DeferredKey || Case.Kind == TKind::DeferredKeyElsewhere;
    const std::string Table = "REFUSALS";
    const std::string Name = Qualified(Table);
    // The row of another table that refers to an old row (a replace's emptying refused) is left
    // by the last run of the row: it goes first.

    // The row of the key kinds repeats the ID of the row before it.
    const auto IdOf = [&](long Row) { return KeyKind && Row == Bad ? Row - 1 : Row; };
    WriteDatedCsv(Dir.File("refusals.csv"), Rows, IdOf);

    const std::string Function = Qualified(Table + "_F");
    const std::string When = " for each row when (new.\"ID\" = " + std::to_string(Bad) + ")";
    bool EmptyingRefused = false;
    // The table, its old rows and the constraints and triggers of the kind, made by one psql
    // statement.
    std::string Setup = "drop table if exists " + Qualified("CHILD") + "; ";
    const auto AddSetup = [&Setup](const std::string& Script) { Setup += Script + "; "; };
    switch (Case.Kind) {
    case TKind::DeferredKey:
        AddSetup("alter table " + Name + " add unique (\"ID\") deferrable initially deferred");
        break;
    case TKind::DeferredKeyElsewhere: {
        // The trigger writes the key of the refused row and of the row before it, which share
        // it: the other rows could not break the key, and writing each of them again (66,000 in
        // a middle span, twice once the span goes again) costs the server most of the row.
        const std::string Audit = Qualified("AUDITED");
        AddSetup("drop table if exists " + Audit + "; create table " + Audit +
                 " (ID numeric unique deferrable initially deferred)");
        AddSetup("create or replace function " + Function +
                 "() returns trigger language plpgsql security definer as $f$ begin "
                 "insert into " +
                 Audit +
                 " values (new.\"ID\"); return new; end $f$; "
                 "create trigger audited after insert on " +
                 Name + " for each row when (new.\"ID\" = " + std::to_string(Bad - 1) +
                 ") execute function " + Function + "()");
        break;
    }
    case TKind::DeferredForeignKey: {
        const std::string Parent = Qualified("PARENT");
        AddSetup("drop table if exists " + Parent + " cascade; create table " + Parent +
                 " (ID numeric primary key); insert into " + Parent +
                 " select g from generate_series(1, " + std::to_string(Rows) + ") g where g <> " +
                 std::to_string(Bad) + "; insert into " + Parent + " values (900001), (900002)");
        AddSetup("alter table " + Name + " add foreign key (\"ID\") references " + Parent +
                 " deferrable initially deferred");
        if (Case.Replace) {
            // A row of another table refers to an old row: the emptying is refused.
            const std::string Child = Qualified("CHILD");
            AddSetup("alter table " + Name + " add unique (\"ID\")");
            AddSetup("drop table if exists " + Child + "; create table " + Child +
                     " (ID numeric references " + Name +
                     " (\"ID\") deferrable initially deferred); insert into " + Child +
                     " values (900001)");
            EmptyingRefused = true;
        }
        break;
    }
    case TKind::Discarded:
        AddSetup("create or replace function " + Function +
                 "() returns trigger language plpgsql as $f$ begin return null; end "
                 "$f$; create trigger discards before insert on " +
                 Name + When + " execute function " + Function + "()");
        break;
    case TKind::Raised:
        AddSetup("create or replace function " + Function +
                 "() returns trigger language plpgsql as $f$ begin raise exception "
                 "'row % is refused', new.\"ID\"; end $f$; create trigger refuses "
                 "before insert on " +
                 Name + When + " execute function " + Function + "()");
        break;
    case TKind::Check:
        AddSetup("alter table " + Name + " add check (\"ID\" <> " + std::to_string(Bad) + ")");
        break;
    }

    CreateDatedTable(Table, {std::begin(OldIds), std::end(OldIds)}, Setup);

    WriteFile(Dir.File("refusals.ldr"),
              DatedSession(Dir.File("refusals.csv"), Table, Case.Replace, Case.ErrorsToAllow));
    // The rows of a refusal in the first group run the built KestrovaCmd; the others, whose
    // check is the table, the log and the bad-row file, its command line in a child forked from
    // the test, which spares the start of a program.
    const int Exit = Case.Place == TPlace::FirstGroup
                         ? Wait(Start(Args("refusals.ldr")))
                         : sessioncmd::RunProgramForked(Dir.Path().string(), Args("refusals.ldr"));
    const std::string LogText = ReadFile(Log);
    // The bad-row file's rows, after its heading.
    std::string BadRows =
        std::filesystem::exists(BadFile("refusals")) ? ReadFile(BadFile("refusals")) : "";
    if (BadRows.starts_with(RefusalsHeading))
        BadRows.erase(0, BadRows.find('\n') + 1);
    // The old rows kept, the new ones held and the refused row's, read by psql in one query.
    long OldKept = -1, NewHeld = -1, RefusedHeld = -1;
    {
        std::istringstream Counts(ServerValue(
            "select count(*) filter (where \"NAME\" = 'old'), count(*) filter (where \"NAME\" "
            "<> 'old'), count(*) filter (where \"NAME\" = 'n" +
            std::to_string(Bad) + "') from " + Name));
        char Bar = 0;
        Counts >> OldKept >> Bar >> NewHeld >> Bar >> RefusedHeld;
    }

    if (EmptyingRefused) {
        // The emptying and the rows stand or fall together: the old rows stay, no row is loaded.
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_EQ(OldKept, 2) << LogText;
        EXPECT_EQ(NewHeld, 0) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "could not be emptied (load type replace); it keeps "
                                           "its rows and no row was loaded"),
                  1)
            << LogText;
        EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: 0"), 1) << LogText;
        EXPECT_EQ(BadRows, "");
        return;
    }

    const long Loaded = Rows - 1;
    EXPECT_EQ(NewHeld, Loaded) << LogText;
    EXPECT_EQ(OldKept, Case.Replace ? 0 : 2) << LogText;
    // The row refused, or discarded, is the one row of the file the table lacks.
    EXPECT_EQ(RefusedHeld, 0);
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Loaded)), 1)
        << LogText;
    // The last commit's line says what the table holds of the load.
    const TCommitLine Last = LastCommitLine(LogText);
    EXPECT_FALSE(Last.Committing) << LogText;
    EXPECT_EQ(Last.InAll, Loaded) << LogText;
    if (Case.Kind == TKind::Discarded) {
        EXPECT_EQ(Exit, 0) << LogText;
        EXPECT_EQ(BadRows, "");
        EXPECT_EQ(LinesContaining(LogText, "The database did not keep 1 of the rows written"), 1)
            << LogText;
        return;
    }
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "  1 rows can not convert."), 1) << LogText;
    EXPECT_EQ(BadRows,
              std::to_string(IdOf(Bad)) + ",n" + std::to_string(Bad) + RefusalsNoDates + "\n");
    const std::string Listed =
        "line " + std::to_string(Bad + 1) + ", record " + std::to_string(Bad) + ", ";
    EXPECT_EQ(LinesContaining(LogText, Listed), 1) << Listed << "\n" << LogText;
}

// A stop while the server holds a statement of the load: the statements stored before it are
// committed before the stop line, which counts them, and the rows the database refused before the
// stop (while a span was written again group by group) are reported and in the bad-row file. The
// rows carry the dates, so groups of 1,000 rows: the commits and spans fall as they do for rows of
// two columns at ten times the rows.
TEST_F(StopAfterRefusalsDbTest, AStopCountsWhatTheTableHoldsAndTheRowsRefusedBeforeIt) {
    struct TCase {
        const char* Name;
        bool Replace;
        int ErrorsToAllow;
        /// An ID the table's check refuses before the stop (0: none).
        long Checked;
        long Loaded;
    };
    // Without spans (an error limit) the commits take 1, 2, 4, 8, 16 then 32 groups: the stop at
    // row 40,000 holds groups 32-39 stored and not committed. With spans the check refuses the
    // second span, which is written again group by group until the stop.
    const TCase Cases[] = {
        {"groups stored before the stop", false, 5, 0, 39000},
        {"a span written again, a row refused before the stop", true, 0, 2000, 38999},
    };
    WriteDatedCsv(Dir.File("stopped.csv"), 70000, [](long Row) { return Row; });
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::string Table = "STOPPED";
        CreateDatedTable(Table, {900001},
                         Case.Checked != 0
                             ? "alter table " + Qualified(Table) + " add check (\"ID\" <> " +
                                   std::to_string(Case.Checked) + ")"
                             : std::string());
        WriteFile(Dir.File("stopped.ldr"),
                  DatedSession(Dir.File("stopped.csv"), Table, Case.Replace, Case.ErrorsToAllow));
        std::filesystem::remove(Log);
        std::filesystem::remove(BadFile("stopped"));
        const long Stall = StallInsertOf(Table, 40000);
        HoldStall(Stall);
        const pid_t Child = Start(Args("stopped.ldr"));
        const bool Held = WaitUntil(
            Child, [&] { return WaitsInStall(Stall); }, HeldPointPause);
        std::chrono::steady_clock::duration Taken{};
        const int Exit = Held ? StopAndWait(Child, SIGINT, Taken) : (kill(Child, SIGKILL), -1);
        ReleaseStall(Stall);
        if (!Held)
            Wait(Child);
        const std::string LogText = ReadFile(Log);

        ASSERT_TRUE(Held) << LogText;
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_EQ(Counts.Loaded, Case.Loaded) << LogText;
        EXPECT_EQ(Counts.Rejected, Case.Checked != 0 ? 1 : 0) << LogText;
        EXPECT_EQ(ServerValue("select count(*) from " + Qualified(Table)),
                  std::to_string(Case.Loaded + (Case.Replace ? 0 : 1)))
            << LogText;
        EXPECT_NE(LogText.find("The table keeps the rows loaded, committed before the stop"),
                  std::string::npos)
            << LogText;
        if (Case.Checked != 0) {
            const std::string Bad = ReadFile(BadFile("stopped"));
            EXPECT_EQ(Bad.substr(Bad.find('\n') + 1), "2000,n2000" + RefusalsNoDates + "\n");
        } else {
            EXPECT_FALSE(std::filesystem::exists(BadFile("stopped")));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Refusals, CommitRefusalsDbTest, ::testing::ValuesIn(AllRefusals()),
                         [](const ::testing::TestParamInfo<TRefusal>& Info) {
                             return std::string(KindName(Info.param.Kind)) + "_" +
                                    PlaceName(Info.param.Place) + "_" +
                                    (Info.param.Replace ? "Replace" : "Append") + "_Errors" +
                                    std::to_string(Info.param.ErrorsToAllow);
                         });

} // namespace
