// Guards what a refused commit's search tells the user beside the rows it loads: the bad-row file
// lists the rows refused at their own statement and those a commit's search refuses together, in
// the source's order, whatever the load method; a row that waited for what it needs beyond the
// next commit is said to be refused for that, not as a bad row; and a statement of the search
// that the server cancels ends the item, counted, with no row refused for it.
#include "tests/app/RunFaultsFixture.h"

#include "core/options/dest/UDestTableOptions.h"
#include "database/readwrite/UOracleWriter.h"

#include <set>

using namespace runfaults;

namespace refusalorder {

class DeferredRefusalDb : public RunFaultsDbTest {
protected:
    std::string Qualified(const std::string& Name) const {
        return "\"" + Db().User + "\".\"" + Sql("{" + Name + "}") + "\"";
    }

    /// Makes the table: ID, MGR (a deferred key on ID), NAME (no 'bad'); @T in Extra is the table.
    void MakeTable(bool Lob, std::string Extra = "") {
        std::string Script = "drop table if exists @T cascade; create table @T (\"ID\" "
                             "numeric(10) primary key, \"MGR\" numeric(10) references @T (\"ID\") "
                             "deferrable initially deferred, \"NAME\" varchar(10) check "
                             "(\"NAME\" <> 'bad')); alter table @T owner to \"" +
                             Db().User + "\"" +
                             (Lob ? "; alter table @T add column \"DATA\" bytea" : "") + Extra;
        for (int Column = 0; Column < DateColumns; ++Column)
            Script +=
                "; alter table @T add column \"D" + std::to_string(Column) + "\" timestamp(0)";
        const std::string Name = Qualified(Table);
        for (size_t At = Script.find("@T"); At != std::string::npos;
             At = Script.find("@T", At + Name.size()))
            Script.replace(At, 2, Name);
        RunAsAdministrator(Script);
    }

    void WriteInputs(const std::string& Mode, bool Lob, int ErrorsToAllow,
                     const std::string& Rows) {
        int LoadType = 0;
        while (Mode != TDestTableOptions::LoadTypeNames[static_cast<size_t>(LoadType)])
            ++LoadType;
        std::string Heading = std::string("ID,MGR,NAME") + (Lob ? ",DATA" : "");
        std::string Dates;
        for (int Column = 0; Column < DateColumns; ++Column) {
            Heading += ",D" + std::to_string(Column);
            Dates += "|D" + std::to_string(Column) + "#DATE##";
        }
        WriteFile(Dir.File("rows.csv"), Heading + "\n" + Rows);
        WriteFile(Dir.File("rows.ldr"),
                  "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                  "SourceStoreType=File\nSourceFile=" +
                      Dir.File("rows.csv") +
                      "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                      "SourceHeader=1\nDestSchema=" +
                      Db().User + "\nDestTable=" + Sql("{" + Table + "}") +
                      "\nLoadType=" + std::to_string(LoadType) +
                      "\nUpdateKey=ID\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##|"
                      "MGR#NUMBER(10)##|NAME#VARCHAR2(10)##" +
                      (Lob ? "|DATA#BLOB##" : "") + Dates +
                      "\nErrorsToAllow=" + std::to_string(ErrorsToAllow) + "\n");
    }

    /// The table's rows by psql, "ID:MGR:NAME" by ID, joined by "|".
    std::string Held() const {
        return ServerValue("select coalesce(string_agg(\"ID\" || ':' || coalesce(\"MGR\"::text, "
                           "'') || ':' || \"NAME\", '|' order by \"ID\"), '') from " +
                           Qualified(Table));
    }

    /// The bad-row file's rows, after its heading.
    std::string BadRows() const {
        if (!std::filesystem::exists(BadFile("rows")))
            return "";
        const std::string Text = ReadFile(BadFile("rows"));
        return Text.substr(Text.find('\n') + 1);
    }

    std::string Table = "REFUSALS";
    /// Empty date columns after the others: they make a batch's rows fewer (a commit of 1,000).
    int DateColumns = 0;
};

// Rows 2 and 4 are refused at their own statement (a check), rows 1, 3 and 5 by the commit's
// deferred key (no parent 97..99): the file lists them 1..5 in each load mode, by every write
// method the code chooses for it, with no error limit and with one that the refusals pass (the
// item then ends at a row, and the file holds exactly the rows the log counts as refused, the
// first ones of the source).
struct TRefusalOrderCase {
    std::string Mode;
    std::string Method;
    bool Lob;
    int ErrorsToAllow;
};

std::string RefusalOrderName(const TRefusalOrderCase& Case) {
    return Case.Mode + (Case.Method == "batch_operate" ? "Batch" : "RowByRow") +
           (Case.Lob ? "Lob" : "") + "Limit" + std::to_string(Case.ErrorsToAllow);
}

void PrintTo(const TRefusalOrderCase& Case, std::ostream* Out) {
    *Out << RefusalOrderName(Case);
}

std::vector<TRefusalOrderCase> RefusalOrderCases() {
    std::vector<TRefusalOrderCase> Cases;
    for (const char* Mode : TDestTableOptions::LoadTypeNames) {
        std::set<std::string> Methods;
        for (const bool Lob : {false, true}) {
            const std::string Method = TOracleWriter::WriteMethodFor(Mode, Lob);
            if (Methods.insert(Method).second)
                for (const int Limit : {0, 1})
                    Cases.push_back({Mode, Method, Lob, Limit});
        }
    }
    return Cases;
}

class RefusalOrderDbTest : public DeferredRefusalDb,
                           public ::testing::WithParamInterface<TRefusalOrderCase> {};

TEST_P(RefusalOrderDbTest, TheBadRowFileKeepsTheSourcesOrder) {
    const TRefusalOrderCase& Case = GetParam();
    const bool Keys = Case.Mode == "Update" || Case.Mode == "Upsert";
    const std::string Tail = Case.Lob ? ",0A0B\n" : "\n";
    const std::vector<std::string> Lines = {"1,99,a", "2,,bad", "3,98,c", "4,,bad", "5,97,e"};
    std::string Rows;
    for (const std::string& Line : Lines)
        Rows += Line + Tail;
    MakeTable(Case.Lob, Keys ? "; insert into @T (\"ID\", \"NAME\") values (1, 'x'), (2, 'x'), "
                               "(3, 'x'), (4, 'x'), (5, 'x')"
                             : "");
    WriteInputs(Case.Mode, Case.Lob, Case.ErrorsToAllow, Rows);
    const int Exit = Wait(Start(Args("rows.ldr")));
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(Held(), Keys ? "1::x|2::x|3::x|4::x|5::x" : "") << LogText;
    // The counts: as the item ended, or stopped by its error limit.
    long Rejected = 5;
    if (Case.ErrorsToAllow == 0) {
        EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: 0"), 1) << LogText;
        EXPECT_EQ(LinesContaining(LogText, "  5 rows can not convert."), 1) << LogText;
    } else {
        const TLoggedCounts Counts = CountsIn(LogText);
        ASSERT_TRUE(Counts.Found) << LogText;
        EXPECT_EQ(Counts.Read, Counts.Loaded + Counts.Rejected + Counts.NotLoaded) << LogText;
        EXPECT_EQ(Counts.Loaded, 0) << LogText;
        EXPECT_GT(Counts.Rejected, Case.ErrorsToAllow) << LogText;
        Rejected = Counts.Rejected;
    }
    std::string First;
    for (long Row = 0; Row < Rejected && Row < 5; ++Row)
        First += Lines[static_cast<size_t>(Row)] + Tail;
    EXPECT_EQ(BadRows(), First) << LogText;
}

INSTANTIATE_TEST_SUITE_P(LoadMethods, RefusalOrderDbTest, ::testing::ValuesIn(RefusalOrderCases()),
                         [](const ::testing::TestParamInfo<TRefusalOrderCase>& Info) {
                             return RefusalOrderName(Info.param);
                         });

// Rows whose parents come two commits on (1,000 rows a commit): row by row they wait for them,
// commit after commit, and load; in batches they wait for the next commit's rows only and are
// then refused, each refusal and the log saying that this is why, so that the user loads them
// again rather than takes them for bad rows. Rows whose parent is in the next commit load.
class WaitingRowsDbTest : public DeferredRefusalDb, public ::testing::WithParamInterface<bool> {};

TEST_P(WaitingRowsDbTest, RowsWaitForLaterCommitsOrSayWhyNot) {
    const bool Batch = GetParam();
    // 26 columns whose weight makes batches of 100 rows, commits of 1,000.
    DateColumns = Batch ? 24 : 0;
    MakeTable(false);
    const std::string Dates(static_cast<size_t>(DateColumns), ',');
    std::string Rows;
    for (long Id = 1; Id <= 3000; ++Id)
        Rows += std::to_string(Id) + "," +
                (Id <= 10   ? std::to_string(Id + 2000)
                 : Id <= 20 ? std::to_string(Id + 1000)
                            : std::string()) +
                ",n" + Dates + "\n";
    WriteInputs(Batch ? "Append" : "Upsert", false, 0, Rows);
    const int Exit = Wait(Start(Args("rows.ldr")));
    const std::string LogText = ReadFile(Log);

    const long Loaded = Batch ? 2990 : 3000;
    EXPECT_EQ(Exit, Batch ? ExitItemsFailed : 0) << LogText;
    EXPECT_EQ(CountRows(Table), Loaded) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Loaded)), 1)
        << LogText;
    std::string Refused;
    for (long Id = 1; Batch && Id <= 10; ++Id)
        Refused += std::to_string(Id) + "," + std::to_string(Id + 2000) + ",n" + Dates + "\n";
    EXPECT_EQ(BadRows(), Refused) << LogText;
    // Each refused row, named by its record, says why; the rows whose parent came loaded.
    for (long Id = 1; Id <= 20; ++Id)
        EXPECT_EQ(LinesContaining(LogText, "record " + std::to_string(Id) +
                                               ", ORA-02291: integrity constraint") > 0,
                  Batch && Id <= 10)
            << Id << "\n"
            << LogText;
    EXPECT_EQ(LinesContaining(LogText, "parent key not found (refused at a commit before what the "
                                       "row needs") > 0,
              Batch)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, "10 rows from line 2, record 1 on break a check the "
                                       "database makes at the commit and waited"),
              Batch ? 1 : 0)
        << LogText;
}

INSTANTIATE_TEST_SUITE_P(Methods, WaitingRowsDbTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Info) {
                             return std::string(Info.param ? "Batch" : "RowByRow");
                         });

// The search's check of a part (SET CONSTRAINTS ALL IMMEDIATE) waits on a lock the test holds
// and the server cancels it at the statement time-out that row 1 set for its transaction: no
// row's fault. The item ends with a message that says so, exit 2, no row refused for it, the
// counts true; Append's batch and Upsert's rows one by one each meet it.
class SearchCancelledDbTest : public DeferredRefusalDb,
                              public ::testing::WithParamInterface<std::string> {};

TEST_P(SearchCancelledDbTest, ACancelledCheckIsNoRowsRefusal) {
    const long Key =
        static_cast<long>(std::hash<std::string>{}(Sql("{" + Table + "}")) & 0x3FFFFFFF) + 7;
    const std::string Stall = Qualified(Table + "_STALL");
    const std::string Timeout = Qualified(Table + "_TIMEOUT");
    MakeTable(false, "; create or replace function " + Stall +
                         "() returns trigger language plpgsql as $f$ begin if current_query() "
                         "ilike 'set constraints%' then perform pg_advisory_lock(" +
                         std::to_string(Key) + "); perform pg_advisory_unlock(" +
                         std::to_string(Key) +
                         "); end if; return null; end $f$; create constraint trigger stall "
                         "after insert or update on @T deferrable initially deferred for each "
                         "row when (new.\"ID\" = 1) execute function " +
                         Stall + "(); create or replace function " + Timeout +
                         "() returns trigger language plpgsql as $f$ begin perform "
                         "set_config('statement_timeout', '300', true); return null; end $f$; "
                         "create trigger timeout after insert or update on @T for each row when "
                         "(new.\"ID\" = 1) execute function " +
                         Timeout + "()");
    WriteInputs(GetParam(), false, 0, "1,3,a\n2,,bad\n3,,c\n4,99,d\n");
    HoldStall(Key);
    const int Exit = Wait(Start(Args("rows.ldr")));
    ReleaseStall(Key);
    const std::string LogText = ReadFile(Log);

    EXPECT_EQ(Exit, ExitItemsFailed) << LogText;
    EXPECT_EQ(Held(), "") << LogText;
    ExpectTrueCounts(LogText, Table);
    const TLoggedCounts Counts = CountsIn(LogText);
    EXPECT_EQ(Counts.Loaded, 0) << LogText;
    // Only row 2, refused at its own statement, may be refused.
    EXPECT_LE(Counts.Rejected, 1) << LogText;
    EXPECT_EQ(BadRows(), Counts.Rejected == 1 ? "2,,bad\n" : "") << LogText;
    EXPECT_EQ(LinesContaining(LogText, "for no fault of a row"), 1) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "statement time-out, or a cancel from another session"), 1)
        << LogText;
}

INSTANTIATE_TEST_SUITE_P(LoadModes, SearchCancelledDbTest,
                         ::testing::Values(std::string("Append"), std::string("Upsert")),
                         [](const ::testing::TestParamInfo<std::string>& Info) {
                             return Info.param;
                         });

} // namespace refusalorder
