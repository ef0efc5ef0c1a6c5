// Guards the row-by-row load that holds rows back and sends them together, against the stand-in
// and through the engine: every outcome (rows stored, rows rejected with their messages and source
// rows, commits, the error limit's stop) must be what writing each row at once gives, wherever the
// bad rows sit among the rows sent together; and a connection lost with rows held ends the item
// with true counts.
#include "database/readwrite/UUniDBWriter.h"

#include "tests/database/DBReaderWriterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

/// How a bad row fails.
enum class Fault {
    /// Too long for NAME: the server refuses it.
    TooLong,
    /// A date the server cannot read with the column's format.
    BadDate,
    /// The ID of row 5 again: the primary key refuses it.
    DuplicateKey,
    /// No number: the row cannot be bound, it fails before it is sent.
    NoNumber,
    /// The NAME of row 1 again: a unique key on NAME refuses it (at the commit when deferred).
    SameName,
};

/// A source whose Next can run an action before a given row (1-based) is taken.
class HookedReader : public enginetest::ScriptedReader {
public:
    using ScriptedReader::ScriptedReader;
    int64_t HookRow = 0;
    std::function<void()> Hook;
    void Next() override {
        if (Hook && NextCalls + 1 == HookRow)
            Hook();
        ScriptedReader::Next();
    }
};

class RowByRowHoldTest : public dbrwtest::EngineDbTest {
protected:
    void SetUp() override {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("RBR");
        Exec("create table {RBR} (ID number(10) primary key, NAME varchar2(20), AMOUNT "
             "number(10,2), BORN date)");
    }

    /// Rows 1 .. Count with the given faults.
    static std::unique_ptr<HookedReader> Source(int Count, const std::map<int, Fault>& Faults) {
        auto Reader = std::make_unique<HookedReader>(0, 4);
        for (int Row = 1; Row <= Count; ++Row) {
            std::vector<std::string> Values{
                std::to_string(Row), "name " + std::to_string(Row), std::to_string(Row) + ".5",
                "2024-" + std::to_string(Row % 12 + 1) + "-" + std::to_string(Row % 28 + 1)};
            if (const auto Found = Faults.find(Row); Found != Faults.end()) {
                switch (Found->second) {
                case Fault::TooLong:
                    Values[1] = std::string(30, 'n');
                    break;
                case Fault::BadDate:
                    Values[3] = "2024-13-45";
                    break;
                case Fault::DuplicateKey:
                    Values[0] = "5";
                    break;
                case Fault::NoNumber:
                    Values[2] = "many";
                    break;
                case Fault::SameName:
                    Values[1] = "name 1";
                    break;
                }
            }
            Reader->Rows.push_back(std::move(Values));
        }
        Reader->RecordCount = Count;
        return Reader;
    }

    /// What one load reported and left behind.
    struct Outcome {
        dbrwtest::RunResult Result;
        std::vector<std::string> BadRows;
        std::vector<std::vector<std::string>> Stored;
        int Commits = 0;
        int Executions = 0;
        bool Held = false;
    };

    Outcome Load(HookedReader& Reader, bool Hold) {
        Exec("delete from {RBR}");
        if (Mode != "Append")
            // Update and upsert find the rows of an earlier load with other amounts.
            Exec("insert into {RBR} (ID, NAME, AMOUNT) select g, 'old ' || g, 0 from "
                 "generate_series(1, 1000) g");
        auto Destination = DestStruct("RBR", Mode);
        Destination->FDateFormats = TTextList{"BORN=YYYY-MM-DD"};
        Destination->FKeyField = "ID";
        TUniDBWriter Writer;
        Writer.SetConnection(&Conn);
        Writer.SetTableStruct(Destination.get());
        Writer.SetHoldRows(Hold);
        Outcome Made;
        // Whether the rows were really held, seen while the item runs.
        if (!Reader.Hook) {
            Reader.HookRow = 2;
            Reader.Hook = [&] { Made.Held = Writer.DefersRowOutcomes(); };
        }
        Trace.clear();
        Made.Result = Run(Reader, Writer);
        Made.BadRows = BadRowIds;
        Made.Commits = CountEvents(db::TraceEvent::Kind::Commit);
        Made.Executions = SingleExecutions(Mode == "Append"   ? "insert "
                                           : Mode == "Update" ? "update "
                                                              : "merge ");
        if (Conn.Connected())
            Made.Stored = Rows("select ID, NAME, AMOUNT, BORN from {RBR} order by ID");
        Reader.Hook = nullptr;
        return Made;
    }

    /// Loads with rows held and with each row written at once; both must report the same.
    void ExpectSameAsRowAtOnce(int Count, const std::map<int, Fault>& Faults, int Rejected,
                               const std::set<int64_t>& UnreadableRows = {}) {
        auto Input = Source(Count, Faults);
        Input->ReadFailRows = UnreadableRows;
        const Outcome Held = Load(*Input, true);
        const Outcome AtOnce = Load(*Input, false);
        EXPECT_TRUE(Held.Held);
        EXPECT_FALSE(AtOnce.Held);
        EXPECT_EQ(Held.Result.Raised, "");
        EXPECT_EQ(Held.Result.ErrorCount, Rejected);
        if (Mode == "Append") {
            EXPECT_EQ(Held.Result.Succeeded, static_cast<int64_t>(Held.Stored.size()));
        }
        EXPECT_EQ(Held.Result.Raised, AtOnce.Result.Raised);
        EXPECT_EQ(Held.Result.ErrorCount, AtOnce.Result.ErrorCount);
        EXPECT_EQ(Held.Result.Succeeded, AtOnce.Result.Succeeded);
        EXPECT_EQ(Held.Result.Outcome, AtOnce.Result.Outcome);
        // Each rejected row's message, position and values, in row order.
        EXPECT_EQ(Held.Result.Errors, AtOnce.Result.Errors);
        EXPECT_EQ(Held.BadRows, AtOnce.BadRows);
        EXPECT_EQ(Held.Stored, AtOnce.Stored);
        EXPECT_EQ(Held.Commits, AtOnce.Commits);
        EXPECT_EQ(Held.Executions, AtOnce.Executions);
    }

    std::string Mode = "Append";
};

} // namespace

TEST_F(RowByRowHoldTest, BadRowsAnywhereAmongTheHeldRowsCostThemAloneAsWrittenAtOnce) {
    struct Case {
        const char* Name;
        int Rows;
        std::map<int, Fault> Faults;
    };
    // Rows are sent together up to each commit point (every 1,000 rows) and at the end.
    const Case Cases[] = {
        {"one in the middle", 50, {{25, Fault::TooLong}}},
        {"first and last of the rows sent together",
         1200,
         {{1, Fault::BadDate},
          {1000, Fault::TooLong},
          {1001, Fault::TooLong},
          {1200, Fault::BadDate}}},
        {"right before the commit point, one of them unbindable",
         1010,
         {{998, Fault::TooLong}, {999, Fault::BadDate}, {1000, Fault::NoNumber}}},
        {"runs of bad rows and a key taken by an earlier row",
         60,
         {{10, Fault::TooLong},
          {11, Fault::BadDate},
          {12, Fault::TooLong},
          {20, Fault::DuplicateKey},
          {30, Fault::NoNumber},
          {31, Fault::TooLong}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        ExpectSameAsRowAtOnce(Item.Rows, Item.Faults, static_cast<int>(Item.Faults.size()));
    }
    // Every row bad.
    std::map<int, Fault> All;
    for (int Row = 1; Row <= 30; ++Row)
        All[Row] = Row % 2 ? Fault::TooLong : Fault::BadDate;
    SCOPED_TRACE("every row");
    ExpectSameAsRowAtOnce(30, All, 30);
}

TEST_F(RowByRowHoldTest, UpdatesAndUpsertsWithBadRowsAmongTheHeldRowsReportAsAtOnce) {
    // Rows 1,001 .. 1,100 are new: an update finds nothing to change (and evaluates no date),
    // an upsert inserts them.
    for (const auto& [Each, Rejected] : {std::pair{"Update", 4}, std::pair{"Upsert", 5}}) {
        SCOPED_TRACE(Each);
        Mode = Each;
        ExpectSameAsRowAtOnce(1100,
                              {{1, Fault::TooLong},
                               {400, Fault::BadDate},
                               {401, Fault::NoNumber},
                               {1000, Fault::TooLong},
                               {1050, Fault::BadDate}},
                              Rejected);
    }
}

TEST_F(RowByRowHoldTest, TheErrorLimitStopsAtTheSameRowAsWithoutHolding) {
    struct Case {
        int ErrorsToAllow;
        std::map<int, Fault> Faults;
        int Rejected;
    };
    const Case Cases[] = {
        {3,
         {{10, Fault::TooLong},
          {20, Fault::BadDate},
          {30, Fault::TooLong},
          {40, Fault::TooLong},
          {50, Fault::TooLong}},
         4},
        {1, {{2, Fault::TooLong}, {3, Fault::TooLong}, {4, Fault::TooLong}}, 2},
        {2, {{500, Fault::TooLong}, {999, Fault::NoNumber}, {1000, Fault::TooLong}}, 3},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.ErrorsToAllow);
        Misc.ErrorsToAllow = Item.ErrorsToAllow;
        ExpectSameAsRowAtOnce(1100, Item.Faults, Item.Rejected);
    }
}

TEST_F(RowByRowHoldTest, RowsTheSourceCannotReadCountAfterTheHeldRowsBeforeThem) {
    // The held rows are settled first: their own failures come first, and the error limit
    // leaves the good ones stored as when each row is written at once.
    struct Case {
        const char* Name;
        int ErrorsToAllow;
        std::set<int64_t> Unreadable;
        int Rejected;
    };
    const Case Cases[] = {
        {"past the error limit", 10, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 11},
        {"within the limit, good rows after them", 100, {10, 11, 40}, 5},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        Misc.ErrorsToAllow = Item.ErrorsToAllow;
        ExpectSameAsRowAtOnce(60, {{3, Fault::TooLong}, {30, Fault::BadDate}}, Item.Rejected,
                              Item.Unreadable);
    }
}

TEST_F(RowByRowHoldTest, ACommitTheServerRefusesIsWrittenAgainAndRejectsOnlyTheRowsBreakingAKey) {
    // The keys are checked only at the commit: the server undoes every row since the last one.
    // Those rows are written again with each key checked at its row, so the rows that break a
    // key are rejected with the server's message and the others are loaded.
    struct Case {
        const char* Name;
        const char* Table;
        const char* Mode;
        int Rows;
        std::map<int, Fault> Faults;
        /// The IDs of the rejected rows, in the order they are reported.
        std::vector<std::string> Culprits;
        int TableRows;
    };
    const Case Cases[] = {
        {"rows 1 and 2 share a unique name",
         "create table {RBR} (ID number(10) primary key, NAME varchar2(20), AMOUNT number(10,2), "
         "BORN date, constraint {RBR_NAME} unique (NAME) deferrable initially deferred)",
         "Append",
         1000,
         {{2, Fault::SameName}},
         {"2"},
         999},
        {"names taken again across commit points and in the last rows",
         "create table {RBR} (ID number(10) primary key, NAME varchar2(20), AMOUNT number(10,2), "
         "BORN date, constraint {RBR_NAME} unique (NAME) deferrable initially deferred)",
         "Append",
         2500,
         {{2, Fault::SameName}, {1500, Fault::SameName}, {2400, Fault::SameName}},
         {"2", "1500", "2400"},
         2497},
        {"a deferred primary key, with a bad row among them",
         "create table {RBR} (ID number(10) primary key deferrable initially deferred, NAME "
         "varchar2(20), AMOUNT number(10,2), BORN date)",
         "Append",
         1100,
         {{20, Fault::DuplicateKey}, {30, Fault::TooLong}},
         // Row 30 fails at once, row 20 (the ID of row 5 again) only at the commit.
         {"30", "5"},
         1098},
        {"upsert: rows 1 and 2 set the same name",
         "create table {RBR} (ID number(10) primary key, NAME varchar2(20), AMOUNT number(10,2), "
         "BORN date, constraint {RBR_NAME} unique (NAME) deferrable initially deferred)",
         "Upsert",
         1200,
         {{2, Fault::SameName}, {1100, Fault::SameName}},
         // Row 2 keeps its old name; row 1,100 is new and breaks the key at the last commit.
         {"2", "1100"},
         1199},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        DropTable("RBR");
        Exec(Item.Table);
        Mode = Item.Mode;
        for (const bool Hold : {true, false}) {
            SCOPED_TRACE(Hold ? "held" : "at once");
            auto Input = Source(Item.Rows, Item.Faults);
            const Outcome Made = Load(*Input, Hold);
            EXPECT_EQ(Made.Result.Raised, "");
            EXPECT_EQ(Made.Result.ErrorCount, static_cast<int64_t>(Item.Culprits.size()));
            EXPECT_EQ(Made.BadRows, Item.Culprits);
            EXPECT_EQ(Made.Result.Outcome, "");
            EXPECT_EQ(Made.Result.Succeeded,
                      Item.Rows - static_cast<int64_t>(Item.Culprits.size()));
            EXPECT_EQ(Made.Stored.size(), static_cast<size_t>(Item.TableRows));
            for (const std::string& Error : Made.Result.Errors)
                if (Error.rfind("Write Data Error", 0) == 0) {
                    EXPECT_TRUE(Error.find("ORA-00001") != std::string::npos ||
                                Error.find("ORA-12899") != std::string::npos)
                        << Error;
                }
        }
    }
    Mode = "Append";
}

TEST_F(RowByRowHoldTest, ALostConnectionWithRowsHeldEndsTheItemWithTrueCounts) {
    // Rows 1 .. 1,000 are committed; the rows after them are held when the session ends.
    auto Input = Source(1600, {{500, Fault::TooLong}, {1200, Fault::TooLong}});
    const std::string Backend = Value("select pg_backend_pid() from dual");
    Input->HookRow = 1500;
    Input->Hook = [&] {
        db::Connection Admin;
        Logon(Admin, Db().User, Db().Password);
        db::Query Kill(&Admin);
        Kill.SetSQL("select pg_terminate_backend(" + Backend + ") from dual");
        Kill.Open();
    };
    const Outcome Held = Load(*Input, true);
    EXPECT_NE(Held.Result.Raised.find("The connection to the database was lost while writing to "
                                      "the table"),
              std::string::npos)
        << Held.Result.Raised;
    EXPECT_NE(Held.Result.Raised.find("Rows committed before: 999."), std::string::npos)
        << Held.Result.Raised;
    EXPECT_EQ(Held.Result.Succeeded, 999);
    EXPECT_EQ(Held.Result.ErrorCount, 1);
    EXPECT_EQ(Held.BadRows, std::vector<std::string>{"500"});
    EXPECT_EQ(Held.Result.Outcome.rfind("The item failed. Rows read: 1600, loaded: 999, "
                                        "rejected: 1, not loaded: 600.",
                                        0),
              0u)
        << Held.Result.Outcome;

    db::Connection Check;
    Logon(Check, Db().User, Db().Password);
    db::Query Count(&Check);
    Count.SetSQL(Sql("select count(*), max(ID) from {RBR}"));
    Count.Open();
    EXPECT_EQ(Count.Fields(0).AsString(), "999");
    EXPECT_EQ(Count.Fields(1).AsString(), "1000");
}
