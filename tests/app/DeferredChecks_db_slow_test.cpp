// Guards the rows written again after the database refused their commit, on tables whose checks
// wait for the commit: a row whose parent comes later in the file, a debit that a later credit
// covers, two rows that swap the values of a unique key. Only the rows the database itself
// refuses may be refused, by each write strategy (the batch of Append, the rows one by one of
// Update and Upsert); the table is read by psql and the bad-row file must hold exactly those rows.
// A dropped connection and a stop while the rows are looked into end the item with true counts.
#include "tests/app/RunFaultsFixture.h"

#include "core/options/dest/UDestTableOptions.h"
#include "database/dialects/UOracleDBHelper.h"
#include "database/readwrite/UBatchOperateExecutor.h"
#include "database/readwrite/UOracleWriter.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

using namespace runfaults;

namespace {

struct TDeferredCase {
    const char* Name;
    /// 0 Append (batch), 2 Update, 3 Upsert (row by row).
    int LoadType;
    /// The table, the CSV's heading and the session's columns: ID, then two more.
    const char* Second;
    const char* SecondType;
    const char* Third;
    const char* ThirdType;
    /// Run by the administrator; @T is the table, @F a function of its own.
    const char* Setup;
    const char* Rows;
    /// The first values of the rows the database refuses.
    std::set<std::string> Refused;
    /// The table after the load, "ID:second:third" by ID, joined by "|".
    const char* Held;
    /// A binary large object column DATA too (each row's last value): its rows go one by one.
    bool Lob = false;
};

void PrintTo(const TDeferredCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// A row refused by a check at its statement (NAME 'bad') sits among rows that meet the deferred
// check only together.
const char* const SelfReference =
    "create table @T (\"ID\" numeric(10) primary key, \"MGR\" numeric(10) references @T (\"ID\") "
    "deferrable initially deferred, \"NAME\" varchar(10) check (\"NAME\" <> 'bad'))";
const char* const SelfReferenceRows = "1,3,a\n2,,bad\n3,,c\n4,1,d\n5,99,e\n6,5,f\n";

const char* const AccountSum =
    "create table @T (\"ID\" numeric(10) primary key, \"ACCT\" varchar(10) check (\"ACCT\" <> "
    "'bad'), \"AMOUNT\" numeric(10)); create function @F() returns trigger language plpgsql as $f$ "
    "begin if (select sum(\"AMOUNT\") from @T where \"ACCT\" = new.\"ACCT\") < 0 then raise "
    "exception 'account % below zero', new.\"ACCT\"; end if; return null; end $f$; create "
    "constraint trigger keeps_sum after insert or update on @T deferrable initially deferred for "
    "each row execute function @F()";
// A is covered by a later credit, C never, B only without its last debit.
const char* const AccountRows = "1,A,-10\n2,bad,1\n3,A,15\n4,C,-1\n5,B,5\n6,B,-3\n7,B,-4\n";

const char* const UniqueSwap =
    "create table @T (\"ID\" numeric(10) primary key, \"CODE\" varchar(10) unique deferrable "
    "initially deferred, \"NAME\" varchar(10)); insert into @T values (1, 'x', 'a'), (2, 'y', "
    "'b'), (3, 'z', 'c')";
// Rows 1 and 2 swap x and y; row 3 takes x as well.
const char* const UniqueSwapRows = "1,y,a2\n2,x,b2\n3,x,c2\n";

// Row 1 waits for its parent, row 3; row 2 between them takes row 1's value of a unique key.
const char* const EarlierUnique =
    "create table @T (\"ID\" numeric(10) primary key, \"MGR\" numeric(10) references @T (\"ID\") "
    "deferrable initially deferred, \"CODE\" varchar(10) unique deferrable initially deferred)";
const char* const EarlierUniqueRows = "1,3,x\n2,,x\n3,,c\n";

// A sum the table keeps at each statement (a check declared deferrable but made at once) and a
// deferred key. Row 1's credit is refused at the commit for its parent; without it row 2's debit
// is refused at its statement, as the database refuses it, and row 3, whose parent is row 2, at
// the commit. Written together, rows 2 and 3 would meet both checks.
const char* const SumAtOnce =
    "create table @T (\"ID\" numeric(10) primary key, \"MGR\" numeric(10) references @T (\"ID\") "
    "deferrable initially deferred, \"AMOUNT\" numeric(10)); create function @F() returns "
    "trigger language plpgsql as $f$ begin if (select sum(\"AMOUNT\") from @T) < 0 then raise "
    "exception 'sum below zero'; end if; return null; end $f$; create constraint trigger "
    "sum_at_once after insert or update on @T deferrable initially immediate for each row "
    "execute function @F()";
const char* const SumAtOnceRows = "1,99,5\n2,,-5\n3,2,5\n";
// Row 1's credit is refused at the commit for its parent, so row 2's debit is refused at its
// statement; row 3's credit, after it, covers it only when written before it.
const char* const SumAtOnceLaterCreditRows = "1,99,5\n2,,-5\n3,,5\n";
// A replace's first commit, its rows one by one: the debit before its credit is refused at its
// statement, as in any later commit.
const char* const SumAtOnceReplaceRows = "1,,-5,0A0B\n2,,5,0A0B\n";

std::vector<TDeferredCase> AllCases() {
    return {
        {"SelfReferenceAppend",
         0,
         "MGR",
         "NUMBER(10)",
         "NAME",
         "VARCHAR2(10)",
         SelfReference,
         SelfReferenceRows,
         {"2", "5", "6"},
         "1:3:a|3::c|4:1:d"},
        {"SelfReferenceUpsert",
         3,
         "MGR",
         "NUMBER(10)",
         "NAME",
         "VARCHAR2(10)",
         SelfReference,
         SelfReferenceRows,
         {"2", "5", "6"},
         "1:3:a|3::c|4:1:d"},
        {"AccountSumAppend",
         0,
         "ACCT",
         "VARCHAR2(10)",
         "AMOUNT",
         "NUMBER(10)",
         AccountSum,
         AccountRows,
         {"2", "4", "7"},
         "1:A:-10|3:A:15|5:B:5|6:B:-3"},
        {"AccountSumUpsert",
         3,
         "ACCT",
         "VARCHAR2(10)",
         "AMOUNT",
         "NUMBER(10)",
         AccountSum,
         AccountRows,
         {"2", "4", "7"},
         "1:A:-10|3:A:15|5:B:5|6:B:-3"},
        {"UniqueSwapUpdate",
         2,
         "CODE",
         "VARCHAR2(10)",
         "NAME",
         "VARCHAR2(10)",
         UniqueSwap,
         UniqueSwapRows,
         {"3"},
         "1:y:a2|2:x:b2|3:z:c"},
        {"UniqueSwapUpsert",
         3,
         "CODE",
         "VARCHAR2(10)",
         "NAME",
         "VARCHAR2(10)",
         UniqueSwap,
         UniqueSwapRows,
         {"3"},
         "1:y:a2|2:x:b2|3:z:c"},
        {"EarlierUniqueAppend",
         0,
         "MGR",
         "NUMBER(10)",
         "CODE",
         "VARCHAR2(10)",
         EarlierUnique,
         EarlierUniqueRows,
         {"2"},
         "1:3:x|3::c"},
        {"EarlierUniqueUpsert",
         3,
         "MGR",
         "NUMBER(10)",
         "CODE",
         "VARCHAR2(10)",
         EarlierUnique,
         EarlierUniqueRows,
         {"2"},
         "1:3:x|3::c"},
        {"SumAtOnceUpsert",
         3,
         "MGR",
         "NUMBER(10)",
         "AMOUNT",
         "NUMBER(10)",
         SumAtOnce,
         SumAtOnceRows,
         {"1", "2", "3"},
         ""},
        {"SumAtOnceLaterCreditUpsert",
         3,
         "MGR",
         "NUMBER(10)",
         "AMOUNT",
         "NUMBER(10)",
         SumAtOnce,
         SumAtOnceLaterCreditRows,
         {"1", "2"},
         "3::5"},
        {"SumAtOnceLaterCreditAppendRowByRow",
         0,
         "MGR",
         "NUMBER(10)",
         "AMOUNT",
         "NUMBER(10)",
         SumAtOnce,
         "1,99,5,0A0B\n2,,-5,0A0B\n3,,5,0A0B\n",
         {"1", "2"},
         "3::5",
         true},
        {"SumAtOnceReplaceRowByRow",
         1,
         "MGR",
         "NUMBER(10)",
         "AMOUNT",
         "NUMBER(10)",
         SumAtOnce,
         SumAtOnceReplaceRows,
         {"1"},
         "2::5",
         true},
    };
}

class DeferredChecksDb : public RunFaultsDbTest {
protected:
    std::string Qualified(const std::string& Name) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Name + "}") + "\"";
    }

    /// Makes the case's table (and function), owned by the test's user.
    void MakeTable(const TDeferredCase& Case, const std::string& Extra = "") {
        std::string Script = std::string("drop table if exists @T cascade; drop function if "
                                         "exists @F cascade; ") +
                             Case.Setup + "; alter table @T owner to \"" + Db().User + "\"" +
                             (Case.Lob ? "; alter table @T add column \"DATA\" bytea" : "") + Extra;
        for (const auto& [Mark, Name] : {std::pair{std::string("@T"), Qualified(Table)},
                                         std::pair{std::string("@F"), Qualified(Table + "_CHECK")}})
            for (size_t At = Script.find(Mark); At != std::string::npos;
                 At = Script.find(Mark, At + Name.size()))
                Script.replace(At, Mark.size(), Name);
        RunAsAdministrator(Script);
    }

    std::string Session(const TDeferredCase& Case) const {
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Dir.File("deferred.csv") +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=" + std::to_string(Case.LoadType) +
               "\nUpdateKey=ID\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|" + Case.Second +
               "#" + Case.SecondType + "##|" + Case.Third + "#" + Case.ThirdType + "##" +
               (Case.Lob ? "|DATA#BLOB##" : "") + "\nErrorsToAllow=0\n";
    }

    void WriteInputs(const TDeferredCase& Case) {
        WriteFile(Dir.File("deferred.csv"), std::string("ID,") + Case.Second + "," + Case.Third +
                                                (Case.Lob ? ",DATA" : "") + "\n" + Case.Rows);
        WriteFile(Dir.File("deferred.ldr"), Session(Case));
    }

    /// The table's rows by psql, "ID:second:third" by ID, joined by "|".
    std::string Held(const TDeferredCase& Case) const {
        const auto Text = [](const char* Column) {
            return std::string("coalesce(\"") + Column + "\"::text, '')";
        };
        return ServerValue("select coalesce(string_agg(\"ID\" || ':' || " + Text(Case.Second) +
                           " || ':' || " + Text(Case.Third) + ", '|' order by \"ID\"), '') from " +
                           Qualified(Table));
    }

    /// The bad-row file's rows, after its heading.
    std::string BadRows() const {
        if (!std::filesystem::exists(BadFile("deferred")))
            return "";
        std::string Text = ReadFile(BadFile("deferred"));
        return Text.substr(Text.find('\n') + 1);
    }

    /// The case's rows whose first value is in Ids, as the bad-row file writes them.
    static std::string RowsOf(const TDeferredCase& Case, const std::set<std::string>& Ids) {
        std::istringstream Lines(Case.Rows);
        std::string Line;
        std::string Rows;
        while (std::getline(Lines, Line))
            if (Ids.contains(Line.substr(0, Line.find(','))))
                Rows += Line + "\n";
        return Rows;
    }

    std::string Table = "DEFERRED";
};

class DeferredChecksDbTest : public DeferredChecksDb,
                             public ::testing::WithParamInterface<TDeferredCase> {};

TEST_P(DeferredChecksDbTest, OnlyTheRowsTheDatabaseRefusesAreRefused) {
    const TDeferredCase Case = GetParam();
    MakeTable(Case);
    WriteInputs(Case);
    const int Exit = Wait(Start(Args("deferred.ldr")));
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(Held(Case), Case.Held) << LogText;
    EXPECT_EQ(BadRows(), RowsOf(Case, Case.Refused)) << LogText;
    const long Rows =
        static_cast<long>(std::count(Case.Rows, Case.Rows + std::strlen(Case.Rows), '\n'));
    const long Refused = static_cast<long>(Case.Refused.size());
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Rows - Refused)),
              1)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, "  " + std::to_string(Refused) + " rows can not convert."),
              1)
        << LogText;
    // Each refused row is listed once by its line, with the server's reason.
    for (const std::string& Id : Case.Refused)
        EXPECT_EQ(LinesContaining(LogText, "line " + std::to_string(std::stol(Id) + 1) +
                                               ", record " + Id + ", ORA-"),
                  1)
            << Id << "\n"
            << LogText;
}

INSTANTIATE_TEST_SUITE_P(Tables, DeferredChecksDbTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<TDeferredCase>& Info) {
                             return std::string(Info.param.Name);
                         });

// The rows looked into after a refused commit meet the rows before them as the file's order has
// them: a row that failed for want of a later row, tried again once that row was taken, is
// judged with every row taken written again in the source's order, never after rows that follow
// it. Each check kind the tables defer has rows for each load mode: an insert's rows have keys of
// their own; an update's and an upsert's change a key twice, its first change waiting for a row
// after its second, so the key must end as its later row leaves it. Every write method the code
// chooses for the load modes (from its own lists) runs each; one row of each is refused by a
// deferred check.
struct TOrderCheck {
    const char* Name;
    /// The table; @T is the table, @F a function of its own.
    const char* Setup;
    const char* Second;
    const char* SecondType;
    const char* Third;
    const char* ThirdType;
    /// Append and Replace: the rows, and the table after the load.
    const char* InsertRows;
    const char* InsertHeld;
    /// Update and Upsert: the table's rows before the load, the rows, and the table after it.
    const char* KeyTable;
    const char* KeyRows;
    const char* KeyHeld;
};

const TOrderCheck OrderChecks[] = {
    // The parent is named by CODE: an update can give a row a parent that comes later.
    {"SelfReference",
     "create table @T (\"ID\" numeric(10) primary key, \"CODE\" varchar(10) unique, \"MGR\" "
     "varchar(10) references @T (\"CODE\") deferrable initially deferred)",
     "CODE", "VARCHAR2(10)", "MGR", "VARCHAR2(10)", "1,a,c\n2,b,zz\n3,c,\n4,d,a\n",
     "1:a:c|3:c:|4:d:a", "(1, 'a', null), (2, 'b', null), (3, 'c', null)",
     "1,a,q\n2,b,zz\n1,a,b\n3,q,\n", "1:a:b|2:b:|3:q:"},
    {"AccountSum", AccountSum, "ACCT", "VARCHAR2(10)", "AMOUNT", "NUMBER(10)",
     "1,A,-10\n2,C,-1\n3,A,15\n", "1:A:-10|3:A:15", "(1, 'A', 0), (2, 'C', 0), (3, 'A', 0)",
     "1,A,-10\n2,C,-1\n1,A,5\n3,A,20\n", "1:A:5|2:C:0|3:A:20"},
    {"UniqueSwap",
     "create table @T (\"ID\" numeric(10) primary key, \"CODE\" varchar(10) unique deferrable "
     "initially deferred, \"NAME\" varchar(10))",
     "CODE", "VARCHAR2(10)", "NAME", "VARCHAR2(10)", "1,x,a\n2,x,b\n3,y,c\n", "1:x:a|3:y:c",
     "(1, 'x', 'a'), (2, 'y', 'b'), (3, 'z', 'c')", "1,y,a2\n3,x,c2\n2,x,b2\n1,y,a3\n",
     "1:y:a3|2:x:b2|3:z:c"},
};

struct TOrderCase {
    const TOrderCheck* Check;
    std::string Mode;
    std::string Method;
    bool Lob;
};

std::string OrderName(const TOrderCase& Case) {
    return std::string(Case.Check->Name) + Case.Mode +
           (Case.Method == "batch_operate" ? "Batch" : "RowByRow") + (Case.Lob ? "Lob" : "");
}

void PrintTo(const TOrderCase& Case, std::ostream* Out) {
    *Out << OrderName(Case);
}

std::vector<TOrderCase> OrderCases() {
    std::vector<TOrderCase> Cases;
    for (const TOrderCheck& Check : OrderChecks)
        for (const char* Mode : TDestTableOptions::LoadTypeNames) {
            std::set<std::string> Methods;
            for (const bool Lob : {false, true}) {
                const std::string Method = TOracleWriter::WriteMethodFor(Mode, Lob);
                if (Methods.insert(Method).second)
                    Cases.push_back({&Check, Mode, Method, Lob});
            }
        }
    return Cases;
}

class DeferredRowsInFileOrderDbTest : public DeferredChecksDb,
                                      public ::testing::WithParamInterface<TOrderCase> {};

TEST_P(DeferredRowsInFileOrderDbTest, EachRowIsJudgedAfterTheRowsBeforeItOnly) {
    const TOrderCase& Param = GetParam();
    const TOrderCheck& Check = *Param.Check;
    const bool Keys = Param.Mode == "Update" || Param.Mode == "Upsert";
    int LoadType = 0;
    while (Param.Mode != TDestTableOptions::LoadTypeNames[static_cast<size_t>(LoadType)])
        ++LoadType;
    // The second row of each case is the one the database refuses.
    std::istringstream Lines(Keys ? Check.KeyRows : Check.InsertRows);
    std::string Rows;
    std::string Refused;
    int Number = 0;
    for (std::string Line; std::getline(Lines, Line);) {
        Line += Param.Lob ? ",0A0B\n" : "\n";
        Rows += Line;
        if (++Number == 2)
            Refused = Line;
    }
    const TDeferredCase Case{"Order",      LoadType,
                             Check.Second, Check.SecondType,
                             Check.Third,  Check.ThirdType,
                             Check.Setup,  Rows.c_str(),
                             {},           "",
                             Param.Lob};
    MakeTable(Case, Keys ? std::string("; insert into @T values ") + Check.KeyTable : "");
    WriteInputs(Case);
    const int Exit = Wait(Start(Args("deferred.ldr")));
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(Held(Case), Keys ? Check.KeyHeld : Check.InsertHeld) << LogText;
    EXPECT_EQ(BadRows(), Refused) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Number - 1)), 1)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, "line 3, record 2, ORA-"), 1) << LogText;
}

INSTANTIATE_TEST_SUITE_P(LoadModes, DeferredRowsInFileOrderDbTest,
                         ::testing::ValuesIn(OrderCases()),
                         [](const ::testing::TestParamInfo<TOrderCase>& Info) {
                             return OrderName(Info.param);
                         });

// The replay's own faults: the run is held inside the search for the refused rows (the deferred
// check of row 1, the second time the check is made after the refused commit: the first is the
// commit of the rows written again), then its session is ended or it is stopped. None of the rows
// written again is committed; the row its check refused before is reported, and the counts add up.
// StopBetweenParts: the run is stopped (SIGSTOP) at the stall, which the test then releases; the
// stop (SIGTERM) comes once the server has answered, so that no statement is under way for it to
// cut, and the run goes on (SIGCONT): the search must end at its next part.
enum class TReplayFault { SessionEnded, Stop, StopBetweenParts };

const char* ReplayFaultName(TReplayFault Fault) {
    switch (Fault) {
    case TReplayFault::SessionEnded:
        return "SessionEnded";
    case TReplayFault::Stop:
        return "Stop";
    case TReplayFault::StopBetweenParts:
        break;
    }
    return "StopBetweenParts";
}

void PrintTo(TReplayFault Fault, std::ostream* Out) {
    *Out << ReplayFaultName(Fault);
}

class DeferredReplayFaultsDbTest : public DeferredChecksDb,
                                   public ::testing::WithParamInterface<TReplayFault> {};

TEST_P(DeferredReplayFaultsDbTest, TheRowsLookedIntoAreNotLoadedAndTheCountsAreTrue) {
    const TDeferredCase Case = AllCases()[2];
    ASSERT_STREQ(Case.Name, "AccountSumAppend");
    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF) + 1;
    const std::string Stall = Qualified(Table + "_STALL");
    const std::string Count = Qualified(Table + "_SEEN");
    MakeTable(Case, "; drop sequence if exists " + Count + "; create sequence " + Count +
                        "; create or replace function " + Stall +
                        "() returns trigger language plpgsql as $f$ begin if nextval('" + Count +
                        "') >= 2 then perform pg_advisory_lock(" + std::to_string(Key) +
                        "); perform pg_advisory_unlock(" + std::to_string(Key) +
                        "); end if; return null; end $f$; create constraint trigger stall after "
                        "insert on " +
                        Qualified(Table) +
                        " deferrable initially deferred for each row when (new.\"ID\" = 1) "
                        "execute function " +
                        Stall + "(); grant usage on sequence " + Count + " to \"" + Db().User +
                        "\"");
    WriteInputs(Case);
    HoldStall(Key);
    const pid_t Child = Start(Args("deferred.ldr"));
    const bool Stalled = WaitUntil(Child, [&] { return WaitsInStall(Key); });
    std::chrono::steady_clock::duration Taken{};
    int Exit = 0;
    if (GetParam() == TReplayFault::StopBetweenParts && Stalled) {
        kill(Child, SIGSTOP);
        const std::vector<pid_t> Backends = BackendsOf(Child);
        std::string Pids;
        for (const pid_t Backend : Backends)
            Pids += (Pids.empty() ? "" : ",") + std::to_string(Backend);
        ReleaseStall(Key);
        // The statement that waited is answered: the session waits for the run's next one.
        const bool Answered = !Pids.empty() && WaitUntil(Child, [&] {
            return ServerValue("select count(*) from pg_stat_activity where state like 'idle in "
                               "transaction%' and pid in (" +
                               Pids + ")") != "0";
        });
        EXPECT_TRUE(Answered);
        kill(Child, SIGTERM);
        kill(Child, SIGCONT);
        Exit = StopAndWait(Child, 0, Taken);
    } else {
        Exit = EndHeldRun(Child, Stalled, Key,
                          GetParam() == TReplayFault::SessionEnded ? THeldRunEnd::SessionEnded
                                                                   : THeldRunEnd::Stop,
                          Taken);
    }
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Stalled) << LogText;
    const bool Lost = GetParam() == TReplayFault::SessionEnded;
    // A lost connection before any row was loaded fails the run.
    EXPECT_EQ(Exit, Lost ? ExitRunFailed : ExitItemsFailed) << LogText;
    EXPECT_EQ(Held(Case), "") << LogText;
    ExpectTrueCounts(LogText, Table);
    const TLoggedCounts Counts = CountsIn(LogText);
    EXPECT_EQ(Counts.Read, 7) << LogText;
    EXPECT_EQ(Counts.Loaded, 0) << LogText;
    // The row its check refused is reported as refused (a stop) or not loaded with the rest (the
    // connection lost with the item): the bad-row file holds what the log counts as refused.
    if (!Lost) {
        EXPECT_EQ(Counts.Rejected, 1) << LogText;
    }
    EXPECT_EQ(BadRows(), Counts.Rejected == 1 ? "2,bad,1\n" : "") << LogText;
    if (Lost)
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost"), 1)
            << LogText;
    else
        EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
}

/// A stop while the row its check refuses is written again: the statements that run it are the
/// batch, the rows written again from it, the row alone, and the search's tries; the stop lands in
/// the one of each row's number.
class StopAtTheRefusedRowDbTest : public DeferredChecksDb,
                                  public ::testing::WithParamInterface<int> {};

TEST_P(StopAtTheRefusedRowDbTest, AStopIsNoRefusalOfTheRow) {
    const TDeferredCase Case = AllCases()[2];
    ASSERT_STREQ(Case.Name, "AccountSumAppend");
    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF) + 2;
    const std::string Stall = Qualified(Table + "_STALL");
    const std::string Count = Qualified(Table + "_SEEN");
    MakeTable(Case,
              "; drop sequence if exists " + Count + "; create sequence " + Count +
                  "; create or replace function " + Stall +
                  "() returns trigger language plpgsql as $f$ begin if nextval('" + Count +
                  "') >= " + std::to_string(GetParam()) + " then perform pg_advisory_lock(" +
                  std::to_string(Key) + "); perform pg_advisory_unlock(" + std::to_string(Key) +
                  "); end if; return new; end $f$; create trigger stall before insert on " +
                  Qualified(Table) + " for each row when (new.\"ID\" = 2) execute function " +
                  Stall + "(); grant usage on sequence " + Count + " to \"" + Db().User + "\"");
    WriteInputs(Case);
    HoldStall(Key);
    const pid_t Child = Start(Args("deferred.ldr"));
    const bool Stalled = WaitUntil(Child, [&] { return WaitsInStall(Key); });
    std::chrono::steady_clock::duration Taken{};
    const int Exit = StopAndWait(Child, SIGTERM, Taken);
    ReleaseStall(Key);
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Stalled) << LogText;
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
    // Nothing is committed after the stop, and the row the stop cut is not loaded, not refused.
    EXPECT_EQ(Held(Case), "") << LogText;
    ExpectTrueCounts(LogText, Table);
    EXPECT_EQ(CountsIn(LogText).Loaded, 0) << LogText;
    EXPECT_FALSE(
        std::regex_search(LogText, std::regex("At: line [0-9]+, record [0-9]+, ORA-01013")))
        << LogText;
    const std::string Bad = BadRows();
    EXPECT_EQ(Bad.find("2,bad,1"), std::string::npos) << LogText;
    EXPECT_EQ(static_cast<long>(std::count(Bad.begin(), Bad.end(), '\n')),
              CountsIn(LogText).Rejected)
        << LogText;
}

INSTANTIATE_TEST_SUITE_P(Statements, StopAtTheRefusedRowDbTest, ::testing::Values(2, 3, 4, 5),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return "Run" + std::to_string(Info.param);
                         });

INSTANTIATE_TEST_SUITE_P(Faults, DeferredReplayFaultsDbTest,
                         ::testing::Values(TReplayFault::SessionEnded, TReplayFault::Stop,
                                           TReplayFault::StopBetweenParts),
                         [](const ::testing::TestParamInfo<TReplayFault>& Info) {
                             return std::string(ReplayFaultName(Info.param));
                         });

// The search's own cost on the server: a span of 400 rows, every fourth naming a parent that never
// comes, is looked into part by part. Each part's savepoint ends once the part is settled, so the
// locks the session holds stay a few however many parts it writes (a savepoint left open under
// the next one kept a subtransaction and its locks for each, until the server's lock table was
// full and it refused rows it takes). A statement trigger keeps the most the session held in a
// sequence, which no rollback undoes.
TEST_F(DeferredChecksDb, TheSearchHoldsFewLocksAndRefusesOnlyTheOrphans) {
    const std::string Peak = Qualified(Table + "_PEAK");
    std::string Rows;
    std::set<std::string> Orphans;
    for (long Id = 1; Id <= 400; ++Id) {
        Rows += std::to_string(Id) + (Id % 4 == 0 ? ",999999999,n\n" : ",,n\n");
        if (Id % 4 == 0)
            Orphans.insert(std::to_string(Id));
    }
    const std::string Setup =
        std::string("create table @T (\"ID\" numeric(10) primary key, \"MGR\" numeric(10) "
                    "references @T (\"ID\") deferrable initially deferred, \"NAME\" "
                    "varchar(10)); drop sequence if exists ") +
        Peak + "; create sequence " + Peak + "; grant update, select on sequence " + Peak +
        " to \"" + Db().User +
        "\"; create function @F() returns trigger language plpgsql as $f$ begin perform "
        "setval('" +
        Peak + "', greatest((select last_value from " + Peak +
        "), (select count(*) from pg_locks where pid = pg_backend_pid()))); return null; end "
        "$f$; create trigger peak after insert on @T for each statement execute function @F()";
    const TDeferredCase Case{
        "Orphans",    0,       "MGR", "NUMBER(10)", "NAME", "VARCHAR2(10)", Setup.c_str(),
        Rows.c_str(), Orphans, ""};
    MakeTable(Case);
    WriteInputs(Case);
    std::string Text = Session(Case);
    Text.replace(Text.find("ErrorsToAllow=0"), 15, "ErrorsToAllow=1000");
    WriteFile(Dir.File("deferred.ldr"), Text);
    const int Exit = Wait(Start(Args("deferred.ldr")));
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(ServerValue("select count(*) from " + Qualified(Table)), "300") << LogText;
    EXPECT_EQ(BadRows(), RowsOf(Case, Orphans)) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "  100 rows can not convert."), 1) << LogText;
    const long Held = std::stol(ServerValue("select last_value from " + Peak));
    EXPECT_LT(Held, 40) << LogText;
}

// A failure of the server that no row causes (here its memory, as the server names it) while the
// rows of a refused commit are looked into ends the item with a message that says so: no row is
// refused for it, and the counts are what the table holds. Append's batch and Upsert's rows one
// by one each meet it.
class DeferredServerFailureDbTest : public DeferredChecksDb,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(DeferredServerFailureDbTest, AServerFailureIsNoRowsRefusal) {
    const TDeferredCase Case{
        "ServerFailure",
        GetParam(),
        "MGR",
        "NUMBER(10)",
        "NAME",
        "VARCHAR2(10)",
        "create table @T (\"ID\" numeric(10) primary key, \"MGR\" numeric(10) references @T "
        "(\"ID\") deferrable initially deferred, \"NAME\" varchar(10)); create function @F() "
        "returns trigger language plpgsql as $f$ begin raise exception 'out of shared memory' "
        "using errcode = '53200'; end $f$; create constraint trigger short after insert on @T "
        "deferrable initially deferred for each row when (new.\"ID\" = 3) execute function @F()",
        "1,,a\n2,99,b\n3,,c\n4,,d\n",
        {},
        ""};
    MakeTable(Case);
    WriteInputs(Case);
    const int Exit = Wait(Start(Args("deferred.ldr")));
    const std::string LogText = ReadFile(Log);

    EXPECT_NE(Exit, 0) << LogText;
    EXPECT_EQ(Held(Case), "") << LogText;
    EXPECT_EQ(BadRows(), "") << LogText;
    ExpectTrueCounts(LogText, Table);
    EXPECT_EQ(CountsIn(LogText).Rejected, 0) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "for no fault of a row"), 1) << LogText;
}

INSTANTIATE_TEST_SUITE_P(LoadModes, DeferredServerFailureDbTest, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return std::string(Info.param == 0 ? "AppendBatch" : "UpsertRowByRow");
                         });

// A batch commit refused by a deferred check whose partner row comes in the next commit's rows: the
// refused row goes again with those rows, once, so that only what the database refuses of the
// load is refused; a row its check refuses at its statement, and one whose parent never comes or
// comes two commits on, are refused. The bad-row file keeps the source's order, and every
// "Committed" line is what the table held then.
struct TSpanPartnerCase {
    const char* Name;
    /// Refused at their statement by the NAME check: one before the child, one after it.
    bool BadRows;
    /// The child's parent comes two commits on: past what a refused row waits for.
    bool Far;
    int ErrorsToAllow;
};

void PrintTo(const TSpanPartnerCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Three light columns: the batch's weight, so its rows between two commits.
const long PartnerSpan = static_cast<long>(TBatchOperateExecutor::BatchSizeForWeight(3)) *
                         TBatchOperateExecutor::BatchesPerCommit;
// Near the end of the first commit's rows; its parent in the middle of the next commit's.
const long PartnerChild = PartnerSpan - PartnerSpan / 10;
const long PartnerParent = PartnerSpan + PartnerSpan / 2;

/// The self-referencing table's rows 1 .. Rows, the child's parent at Parent; Refused gets the
/// rows the load must refuse (the child with ChildRefused), in source order, as the bad-row file
/// writes them.
std::string PartnerRows(long Rows, long Parent, bool ChildRefused, const std::set<long>& Bad,
                        long Orphan, std::string& Refused) {
    std::string Csv = "ID,MGR,NAME\n";
    for (long Id = 1; Id <= Rows; ++Id) {
        std::string Line = std::to_string(Id) + ",";
        if (Id == PartnerChild)
            Line += std::to_string(Parent) + ",child";
        else if (Bad.contains(Id))
            Line += ",bad";
        else if (Id == Orphan)
            Line += "999999999,orphan";
        else
            Line += ",n";
        Csv += Line + "\n";
        if (Bad.contains(Id) || Id == Orphan || (Id == PartnerChild && ChildRefused))
            Refused += Line + "\n";
    }
    return Csv;
}

class PartnerInNextSpanDb : public DeferredChecksDb {
protected:
    const TDeferredCase Shape{
        "Partner", 0, "MGR", "NUMBER(10)", "NAME", "VARCHAR2(10)", SelfReference, "", {}, ""};

    std::string PartnerSession(int ErrorsToAllow) const {
        std::string Text = Session(Shape);
        Text.replace(Text.find("ErrorsToAllow=0"), 15,
                     "ErrorsToAllow=" + std::to_string(ErrorsToAllow));
        return Text;
    }
};

class DeferredPartnerInNextSpanDbTest : public PartnerInNextSpanDb,
                                        public ::testing::WithParamInterface<TSpanPartnerCase> {};

TEST_P(DeferredPartnerInNextSpanDbTest, OnlyTheRowsTheWholeLoadBreaksAreRefused) {
    const TSpanPartnerCase Case = GetParam();
    const long Rows = PartnerSpan * 5 / 2;
    std::set<long> Bad;
    if (Case.BadRows)
        Bad = {PartnerSpan / 5, PartnerChild + PartnerSpan / 20};
    std::string Refused;
    const std::string Csv =
        PartnerRows(Rows, Case.Far ? 2 * PartnerSpan + PartnerSpan / 5 : PartnerParent, Case.Far,
                    Bad, Case.BadRows ? PartnerSpan + PartnerSpan / 5 : -1, Refused);
    MakeTable(Shape);
    WriteFile(Dir.File("deferred.csv"), Csv);
    WriteFile(Dir.File("deferred.ldr"), PartnerSession(Case.ErrorsToAllow));
    const int Exit = Wait(Start(Args("deferred.ldr")));
    const std::string LogText = ReadFile(Log);

    const long Refusals = static_cast<long>(std::count(Refused.begin(), Refused.end(), '\n'));
    EXPECT_EQ(Exit, Refusals > 0 ? ExitItemsFailed : 0) << LogText;
    // The child's refusal passes the error limit: the orphan, carried on to the next commit,
    // and the rows read after it are not attempted.
    const bool Stopped = Case.ErrorsToAllow > 0 && Refusals > Case.ErrorsToAllow;
    if (Stopped) {
        ExpectTrueCounts(LogText, Table);
        EXPECT_GT(CountsIn(LogText).NotLoaded, 0) << LogText;
        const std::string Orphan = std::to_string(PartnerSpan + PartnerSpan / 5) + ",";
        const size_t At = Refused.find("\n" + Orphan) + 1;
        EXPECT_EQ(BadRows(), Refused.substr(0, At) + Refused.substr(Refused.find('\n', At) + 1))
            << LogText;
    } else {
        EXPECT_EQ(BadRows(), Refused) << LogText;
        EXPECT_EQ(CountRows(Table), Rows - Refusals) << LogText;
        EXPECT_EQ(
            LinesContaining(LogText, "Total Convert Records: " + std::to_string(Rows - Refusals)),
            1)
            << LogText;
    }
    // The child went with the next commit's rows; the first commit's line stops before it.
    EXPECT_EQ(LinesContaining(LogText,
                              "1 rows from record " + std::to_string(PartnerChild) + " to record "),
              1)
        << LogText;
    // It names the rows committed after the child too: a resume from the record before the
    // child would load them twice.
    EXPECT_EQ(LinesContaining(LogText, ", but for the row of its record " +
                                           std::to_string(PartnerChild) +
                                           ", which waits for the next commit."),
              1)
        << LogText;
    // Each line is what the table held then: the last one is what it holds.
    const TCommitLine Last = LastCommitLine(LogText, true);
    ASSERT_TRUE(Last.Found) << LogText;
    EXPECT_EQ(Last.InAll, CountRows(Table)) << LogText;
    if (!Stopped) {
        EXPECT_EQ(Last.Record, Rows) << LogText;
    }
    EXPECT_EQ(LinesContaining(LogText, "record " + std::to_string(PartnerChild) + ", ORA-02291"),
              Case.Far ? 1 : 0)
        << LogText;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DeferredPartnerInNextSpanDbTest,
    ::testing::Values(TSpanPartnerCase{"ChildBeforeItsParent", false, false, 0},
                      TSpanPartnerCase{"ChildBeforeItsParentBesideBadRows", true, false, 10},
                      TSpanPartnerCase{"ParentTwoCommitsOn", true, true, 0},
                      TSpanPartnerCase{"ParentTwoCommitsOnPastTheErrorLimit", true, true, 2}),
    [](const ::testing::TestParamInfo<TSpanPartnerCase>& Info) {
        return std::string(Info.param.Name);
    });

// The faults of a row carried to the next commit: the run is held at the insert of a row of that
// commit (an advisory lock the test holds) before the child's parent, then killed, its session
// ended or stopped. The first commit's rows but the child are in the table, its lines say so
// and stop before the child; the child is neither loaded nor refused.
enum class TCarryFault { Kill, SessionEnded, Stop };

void PrintTo(TCarryFault Fault, std::ostream* Out) {
    *Out << (Fault == TCarryFault::Kill           ? "Kill"
             : Fault == TCarryFault::SessionEnded ? "SessionEnded"
                                                  : "Stop");
}

class DeferredCarryFaultsDbTest : public PartnerInNextSpanDb,
                                  public ::testing::WithParamInterface<TCarryFault> {};

TEST_P(DeferredCarryFaultsDbTest, TheCarriedRowIsNotLoadedAndTheCountsAreTrue) {
    const TCarryFault Fault = GetParam();
    std::string Refused;
    MakeTable(Shape);
    WriteFile(Dir.File("deferred.csv"),
              PartnerRows(PartnerSpan * 5 / 2, PartnerParent, false, {}, -1, Refused));
    WriteFile(Dir.File("deferred.ldr"), PartnerSession(10));
    const long Key = StallInsertOf(Table, PartnerSpan + PartnerSpan / 4);
    HoldStall(Key);
    const pid_t Run = Start(Args("deferred.ldr"));
    const bool Stalled = WaitUntil(Run, [&] { return WaitsInStall(Key); });
    std::chrono::steady_clock::duration Taken{};
    const int Exit = EndHeldRun(Run, Stalled, Key,
                                Fault == TCarryFault::Kill           ? THeldRunEnd::Kill
                                : Fault == TCarryFault::SessionEnded ? THeldRunEnd::SessionEnded
                                                                     : THeldRunEnd::Stop,
                                Taken);
    const std::string LogText = ReadFile(Log);

    ASSERT_TRUE(Stalled) << LogText;
    EXPECT_EQ(CountRows(Table), PartnerSpan - 1) << LogText;
    EXPECT_EQ(Value("select count(*) from " + Qualified(Table) +
                    " where \"ID\" = " + std::to_string(PartnerChild)),
              "0");
    const TCommitLine Last = LastCommitLine(LogText, true);
    ASSERT_TRUE(Last.Found) << LogText;
    EXPECT_EQ(Last.InAll, PartnerSpan - 1) << LogText;
    EXPECT_EQ(Last.Record, PartnerChild - 1) << LogText;
    EXPECT_EQ(BadRows(), "") << LogText;
    if (Fault == TCarryFault::Kill) {
        EXPECT_EQ(Exit, 128 + SIGKILL);
        return;
    }
    ExpectTrueCounts(LogText, Table);
    EXPECT_EQ(CountsIn(LogText).Loaded, PartnerSpan - 1) << LogText;
    EXPECT_EQ(CountsIn(LogText).Rejected, 0) << LogText;
    // Rows were loaded before the fault: the item failed, not the run.
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    if (Fault == TCarryFault::SessionEnded) {
        EXPECT_EQ(LinesContaining(LogText, "The connection to the database was lost"), 1)
            << LogText;
    } else {
        EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DeferredCarryFaultsDbTest,
                         ::testing::Values(TCarryFault::Kill, TCarryFault::SessionEnded,
                                           TCarryFault::Stop),
                         [](const ::testing::TestParamInfo<TCarryFault>& Info) {
                             std::ostringstream Name;
                             PrintTo(Info.param, &Name);
                             return Name.str();
                         });

// The same across commits over every load mode and each write method its tables reach (the batch,
// and the rows one by one of a table with a binary large object, of Update and of Upsert): a debit
// near the end of a commit's rows whose covering credit comes in the next commit's rows waits for
// it and is loaded; one whose credit comes two commits on is loaded row by row, where it waits
// commit after commit, and refused in a batch, which waits once; one never covered and rows a
// check refuses at their statement are refused. The bad-row file keeps the source's order, and
// each "Committed" line is what the table held then (a run held at a row of the next commit and
// stopped there: its last line is what psql holds; one killed at a row of the commit after the
// credit's: its last line is what psql holds, and the bad-row file holds every row refused up to
// its record, those refused after the debit too). A bad-row file on a device that fills up
// before a carried row is refused ends the item naming the file, the row not in it named in the
// log, the counts what the table holds.
enum class TAcrossShape {
    CreditNext,
    CreditTwoCommitsOn,
    StoppedBeforeTheCredit,
    KilledAfterTheCredit,
    BadRowFileFull
};

struct TAcrossCase {
    std::string Mode;
    std::string Method;
    bool Lob;
    TAcrossShape Shape;
};

std::string AcrossName(const TAcrossCase& Case) {
    std::string Name = Case.Mode + (Case.Method == "batch_operate" ? "Batch" : "RowByRow") +
                       (Case.Lob ? "Lob" : "");
    switch (Case.Shape) {
    case TAcrossShape::CreditNext:
        return Name + "CreditNext";
    case TAcrossShape::CreditTwoCommitsOn:
        return Name + "CreditTwoCommitsOn";
    case TAcrossShape::StoppedBeforeTheCredit:
        return Name + "StoppedBeforeTheCredit";
    case TAcrossShape::KilledAfterTheCredit:
        return Name + "KilledAfterTheCredit";
    case TAcrossShape::BadRowFileFull:
        break;
    }
    return Name + "BadRowFileFull";
}

void PrintTo(const TAcrossCase& Case, std::ostream* Out) {
    *Out << AcrossName(Case);
}

std::vector<TAcrossCase> AcrossCases() {
    std::vector<TAcrossCase> Cases;
    for (const char* Mode : TDestTableOptions::LoadTypeNames) {
        std::set<std::string> Methods;
        for (const bool Lob : {false, true}) {
            const std::string Method = TOracleWriter::WriteMethodFor(Mode, Lob);
            if (!Methods.insert(Method).second)
                continue;
            for (const TAcrossShape Shape :
                 {TAcrossShape::CreditNext, TAcrossShape::CreditTwoCommitsOn,
                  TAcrossShape::StoppedBeforeTheCredit, TAcrossShape::KilledAfterTheCredit,
                  TAcrossShape::BadRowFileFull})
                Cases.push_back({Mode, Method, Lob, Shape});
        }
    }
    return Cases;
}

// The batch's rows carry this many dates, empty: with ID, ACCT and AMOUNT (1 each) and the dates
// (2 each) they weigh 51, which takes batches of 100 rows, so a commit every 1,000 rows. The
// commits fall as they do for the three columns alone at ten times the rows.
constexpr int AcrossDates = 24;

class DeferredCreditAcrossCommitsDbTest : public DeferredChecksDb,
                                          public ::testing::WithParamInterface<TAcrossCase> {
protected:
    // The table is made and read, and the stall held, by the administrator's one psql session: a
    // row needs no logon of the test's user beside the run's.
    DeferredCreditAcrossCommitsDbTest() { AdministratorHoldsStalls = true; }
    bool LogsOnAtSetUp() const override { return false; }

    bool Batch() const { return GetParam().Method == "batch_operate"; }
    long Span() const {
        return Batch() ? static_cast<long>(
                             TBatchOperateExecutor::BatchSizeForWeight(3 + 2 * AcrossDates)) *
                             TBatchOperateExecutor::BatchesPerCommit
                       : static_cast<long>(TOracleDBHelper().GetCommitCount());
    }
    /// The dates' names (a batch's rows), each after Separator and before After.
    std::string Dates(const std::string& Separator, const std::string& After = "") const {
        std::string List;
        for (int Date = 1; Batch() && Date <= AcrossDates; ++Date)
            List += Separator + "D" + std::to_string(Date) + After;
        return List;
    }
    /// A row's empty dates.
    std::string NoDates() const { return std::string(Batch() ? AcrossDates : 0, ','); }
    bool Updates() const { return GetParam().Mode == "Update"; }

    /// The rows the load stored: an update's table holds every key before the load, as "a<ID>".
    long Loaded() {
        return std::stol(ServerValue("select count(*) from " + Qualified(Table) +
                                     " where \"ACCT\" not like 'a%'"));
    }

    std::string AcrossSession() const {
        const TAcrossCase& Case = GetParam();
        int LoadType = 0;
        while (Case.Mode != TDestTableOptions::LoadTypeNames[static_cast<size_t>(LoadType)])
            ++LoadType;
        return "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               Dir.File("deferred.csv") +
               "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
               "SourceHeader=1\nDestSchema=" +
               Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
               "\nLoadType=" + std::to_string(LoadType) +
               "\nUpdateKey=ID\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|ACCT#"
               "VARCHAR2(10)##|AMOUNT#NUMBER(10)##" +
               (Case.Lob ? "|DATA#BLOB##" : "") + Dates("|", "#DATE#YYYY-MM-DD#") +
               "\nErrorsToAllow=0\n";
    }
};

TEST_P(DeferredCreditAcrossCommitsDbTest, OnlyTheRowsTheWholeLoadBreaksAreRefused) {
    const TAcrossCase& Case = GetParam();
    const long Commit = Span();
    const long Rows = Commit * 5 / 2;
    const long Debit = Commit - Commit / 10;
    const bool Full = Case.Shape == TAcrossShape::BadRowFileFull;
    // The debit's credit never comes when the bad-row file fills up.
    const bool Far = Case.Shape == TAcrossShape::CreditTwoCommitsOn || Full;
    const long Credit = Full ? Rows + 1 : Far ? 2 * Commit + Commit / 5 : Commit + Commit / 2;
    // Row by row, a row waits for what it needs commit after commit: the far credit comes in
    // time. A batch's row waits for the next commit's rows only.
    const bool Waits = Far && !Batch();
    const bool DebitRefused = Far && !(Waits && !Full);
    // Full: 30 rows of 5,000 bytes, refused as they are read, before the debit: the file's device
    // holds 96 KiB.
    const long WideFrom = Commit / 2;
    const auto Wide = [&](long Id) { return Full && Id >= WideFrom && Id < WideFrom + 30; };
    const bool Killed = Case.Shape == TAcrossShape::KilledAfterTheCredit;
    // Killed: no row waits at the credit's commit, which so settles every row up to its record.
    const long Orphan = Killed ? -1 : Commit + Commit / 5;
    const std::set<long> Bad = {Commit / 5, Debit + Commit / 20};
    std::string Csv = std::string("ID,ACCT,AMOUNT") + (Case.Lob ? ",DATA" : "") + Dates(",") + "\n";
    std::string Refused;
    for (long Id = 1; Id <= Rows; ++Id) {
        std::string Line = std::to_string(Id) + ",";
        if (Id == Debit)
            Line += "P,-10";
        else if (Id == Credit)
            Line += "P,15";
        else if (Id == Orphan)
            Line += "Q,-1";
        else if (Bad.contains(Id))
            Line += "bad,1";
        else if (Wide(Id))
            Line += std::string(5000, 'w') + ",1";
        else
            Line += "n" + std::to_string(Id) + ",0";
        Line += (Case.Lob ? ",0A0B" : "") + NoDates() + "\n";
        Csv += Line;
        if (Bad.contains(Id) || Id == Orphan || (DebitRefused && Id == Debit) || Wide(Id))
            Refused += Line;
    }
    const bool Held = Case.Shape == TAcrossShape::StoppedBeforeTheCredit || Killed;
    // Held: at a row of the next commit, after the debit went again with its rows (Killed: of
    // the commit after that one); its trigger is made with the table.
    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF) + 3;
    const std::string Stall = Qualified(Table + "_STALL");
    const std::string StallScript =
        "; create or replace function " + Stall +
        "() returns trigger language plpgsql as $f$ begin perform pg_advisory_lock(" +
        std::to_string(Key) + "); perform pg_advisory_unlock(" + std::to_string(Key) +
        "); return new; end $f$; create trigger stall before insert or update on " +
        Qualified(Table) + " for each row when (new.\"ID\" = " +
        std::to_string((Killed ? 2 * Commit : Commit) + Commit / 4) + ") execute function " +
        Stall + "()";
    MakeTable(TDeferredCase{"Across", 0, "ACCT", "", "AMOUNT", "", AccountSum, "", {}, ""},
              std::string("; create index on @T (\"ACCT\")") +
                  (Case.Lob ? "; alter table @T add column \"DATA\" bytea" : "") +
                  Dates("; alter table @T add column \"", "\" date") +
                  (Updates() ? "; insert into @T select g, 'a' || g, 0 from generate_series(1, " +
                                   std::to_string(Rows) + ") g"
                             : "") +
                  (Held ? StallScript : ""));
    WriteFile(Dir.File("deferred.csv"), Csv);
    WriteFile(Dir.File("deferred.ldr"), AcrossSession());

    if (Held) {
        HoldStall(Key);
        const pid_t Run = Start(Args("deferred.ldr"));
        const bool Stalled = WaitUntil(
            Run, [&] { return WaitsInStall(Key); }, HeldPointPause);
        std::chrono::steady_clock::duration Taken{};
        const int Exit =
            EndHeldRun(Run, Stalled, Key, Killed ? THeldRunEnd::Kill : THeldRunEnd::Stop, Taken);
        const std::string LogText = ReadFile(Log);

        ASSERT_TRUE(Stalled) << LogText;
        if (Killed) {
            EXPECT_EQ(Exit, 128 + SIGKILL) << LogText;
            // The last line is past the credit's commit, which loaded the debit, and is what psql
            // holds; every row refused up to its record is in the bad-row file.
            const TCommitLine Last = LastCommitLine(LogText, true);
            ASSERT_TRUE(Last.Found) << LogText;
            EXPECT_GE(Last.Record, Credit) << LogText;
            EXPECT_EQ(Last.InAll, Loaded()) << LogText;
            EXPECT_EQ(ServerValue("select count(*) from " + Qualified(Table) + " where \"ID\" = " +
                                  std::to_string(Debit) + " and \"ACCT\" = 'P'"),
                      "1")
                << LogText;
            std::string Expected;
            std::istringstream Lines(Refused);
            for (std::string Line; std::getline(Lines, Line);)
                if (std::stol(Line.substr(0, Line.find(','))) <= Last.Record)
                    Expected += Line + "\n";
            EXPECT_EQ(BadRows(), Expected) << LogText;
            return;
        }
        EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
        EXPECT_LT(Taken, std::chrono::seconds(2)) << LogText;
        // The first commit's rows but the debit and its two bad rows are in the table; its lines
        // stop before the debit and say what psql holds.
        EXPECT_EQ(Loaded(), Commit - 3) << LogText;
        const TCommitLine Last = LastCommitLine(LogText, true);
        ASSERT_TRUE(Last.Found) << LogText;
        EXPECT_EQ(Last.InAll, Loaded()) << LogText;
        EXPECT_EQ(Last.Record, Debit - 1) << LogText;
        EXPECT_EQ(CountsIn(LogText).Loaded, Loaded()) << LogText;
        // The debit is neither loaded nor refused.
        const std::string Bad = BadRows();
        EXPECT_EQ(Bad.find("\n" + std::to_string(Debit) + ","), std::string::npos) << LogText;
        EXPECT_EQ(static_cast<long>(std::count(Bad.begin(), Bad.end(), '\n')),
                  CountsIn(LogText).Rejected)
            << LogText;
        return;
    }
    std::optional<TMountedFolder> Device;
    if (Full) {
        Device.emplace(std::filesystem::path(BadFile("deferred")).parent_path().string(), 0,
                       "size=96k,mode=0700");
        if (!Device->Mounted())
            GTEST_SKIP() << "Not root or no tmpfs: the full device is not tried.";
    }
    const int Exit = Wait(Start(Args("deferred.ldr")));
    const std::string LogText = ReadFile(Log);

    const long Refusals = static_cast<long>(std::count(Refused.begin(), Refused.end(), '\n'));
    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    if (Full) {
        const TLoggedCounts Counts = CountsIn(LogText);
        EXPECT_EQ(Counts.Read, Rows) << LogText;
        EXPECT_EQ(Counts.Loaded, Loaded()) << LogText;
        EXPECT_EQ(Counts.Rejected, Refusals) << LogText;
        EXPECT_GE(LinesContaining(LogText, "No space left on device"), 1) << LogText;
        EXPECT_GE(LinesContaining(LogText, BadFile("deferred")), 1) << LogText;
        // The carried debit, refused after the file filled up, is named where the file lacks it.
        EXPECT_EQ(LinesContaining(LogText, "Not in the bad-row file: line " +
                                               std::to_string(Debit + 1) + ", record " +
                                               std::to_string(Debit)),
                  1)
            << LogText;
        EXPECT_EQ(BadRows().find("\n" + std::to_string(Debit) + ",P"), std::string::npos);
    } else {
        EXPECT_EQ(BadRows(), Refused) << LogText;
    }
    EXPECT_EQ(Loaded(), Rows - Refusals) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Rows - Refusals)),
              1)
        << LogText;
    // The debit went with the next commit's rows; the first commit's line stops before it. Row
    // by row, far, it waits over the next commit too, with the orphan of that commit's rows.
    EXPECT_EQ(
        LinesContaining(LogText, "1 rows from record " + std::to_string(Debit) + " to record "), 1)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, ", but for the row of its record " + std::to_string(Debit) +
                                           ", which waits for the next commit."),
              1)
        << LogText;
    EXPECT_EQ(
        LinesContaining(LogText, "2 rows from record " + std::to_string(Debit) + " to record "),
        Waits ? 1 : 0)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, ", but for the 2 rows from its record " +
                                           std::to_string(Debit) +
                                           " on that wait for the next commit."),
              Waits ? 1 : 0)
        << LogText;
    const TCommitLine Last = LastCommitLine(LogText, true);
    ASSERT_TRUE(Last.Found) << LogText;
    EXPECT_EQ(Last.InAll, Loaded()) << LogText;
    EXPECT_EQ(Last.Record, Rows) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "record " + std::to_string(Debit) + ", ORA-"),
              DebitRefused ? 1 : 0)
        << LogText;
}

INSTANTIATE_TEST_SUITE_P(LoadModes, DeferredCreditAcrossCommitsDbTest,
                         ::testing::ValuesIn(AcrossCases()),
                         [](const ::testing::TestParamInfo<TAcrossCase>& Info) {
                             return AcrossName(Info.param);
                         });

} // namespace
