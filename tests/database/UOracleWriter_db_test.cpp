// Guards the database destination against the stand-in, through the engine: 2,500 rows of texts,
// numbers, dates in several formats, timestamps and large objects in the four write modes; the
// write method per item (array DML batches of the weighted size, or row by row), bad rows of a
// batch, empty and exactly full batches, durable emptying for "replace", and numbers that do not
// read as numbers.
#include "database/readwrite/UOracleWriter.h"

#include "database/readwrite/UBatchOperateExecutor.h"
#include "database/readwrite/UDBWriteExecutor.h"
#include "core/engine/UIterativeConverter.h"
#include "tests/database/DBReaderWriterTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int SourceRows = 2500;

class DBWriterTest : public dbrwtest::EngineDbTest {
protected:
    void SetUp() override {
        EngineDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("LOAD_CHILD");
        DropTable("LOADB_CHILD");
        DropTable("LOAD");
        DropTable("LOADB");
        Exec("create table {LOAD} (ID number(10) primary key, NAME varchar2(100), AMOUNT "
             "number(12,2), "
             "D1 date, D2 date, D3 date, TS timestamp(3), NOTE clob)");
        Exec("create table {LOADB} (ID number(10) primary key, NAME varchar2(100), AMOUNT "
             "number(12,2), "
             "D1 date, D2 date, D3 date, TS timestamp(3), NOTE clob, BIN blob)");
    }

    /// Source row i (1-based) as the text source gives it; Variant changes names and amounts so
    /// that a second load is told apart. Dates come in four formats, one per date column.
    static std::vector<std::string> SourceRow(int Row, bool WithBlob, int Variant = 0) {
        const std::string Id = std::to_string(Row);
        const int Month = Row % 12 + 1;
        const int Day = Row % 28 + 1;
        auto Two = [](int Value) {
            return std::string(Value < 10 ? "0" : "") + std::to_string(Value);
        };
        std::string Name = "name " + Id + (Variant ? " v" + std::to_string(Variant) : "");
        if (Row % 7 == 0)
            Name = "O'Brien \"" + Id + "\" \xC3\xA9\xE2\x82\xAC";
        if (Row % 11 == 0)
            Name = "";
        std::string Amount = std::to_string(Row * (Variant + 1)) + ".25";
        if (Row % 13 == 0)
            Amount = "-" + Amount;
        if (Row % 17 == 0)
            Amount = "null";
        std::string Note = "note " + Id;
        if (Row % 500 == 0)
            Note += std::string(5000, 'x') + "\r\nline two";
        std::vector<std::string> Values{
            Id,
            Name,
            Amount,
            "2024-" + Two(Month) + "-" + Two(Day),
            Two(Day) + "/" + Two(Month) + "/2023",
            Two(Month) + "/" + Two(Day) + "/2022 13:45:" + Two(Row % 60),
            "2021-" + Two(Month) + "-" + Two(Day) + " 08:30:15." + std::to_string(100 + Row % 900),
            Note};
        if (WithBlob)
            // Binary values come as the hexadecimal text that every source gives for them.
            Values.push_back(Row % 19 == 0 ? std::string("null") : Hex("bin\x01\xFF" + Id));
        return Values;
    }

    /// What the table gives back for SourceRow, as the layer's texts ("<null>" for NULL).
    static std::vector<std::string> StoredRow(int Row, bool WithBlob, int Variant = 0) {
        const std::vector<std::string> Source = SourceRow(Row, WithBlob, Variant);
        const int Month = Row % 12 + 1;
        const int Day = Row % 28 + 1;
        auto Two = [](int Value) {
            return std::string(Value < 10 ? "0" : "") + std::to_string(Value);
        };
        std::vector<std::string> Stored{Source[0], Source[1].empty() ? "<null>" : Source[1],
                                        Source[2] == "null" ? "<null>" : Source[2],
                                        "2024-" + Two(Month) + "-" + Two(Day) + " 00:00:00",
                                        "2023-" + Two(Month) + "-" + Two(Day) + " 00:00:00",
                                        "2022-" + Two(Month) + "-" + Two(Day) +
                                            " 13:45:" + Two(Row % 60),
                                        // The layer writes fractions without trailing zeros.
                                        "2021-" + Two(Month) + "-" + Two(Day) + " 08:30:15." +
                                            TrimZeros(std::to_string(100 + Row % 900)),
                                        Source[7]};
        if (WithBlob)
            Stored.push_back(Source[8] == "null" ? "<null>" : Source[8]);
        return Stored;
    }

    static std::string TrimZeros(std::string Digits) {
        while (!Digits.empty() && Digits.back() == '0')
            Digits.pop_back();
        return Digits;
    }

    static std::string Hex(const std::string& Bytes) {
        static const char Digits[] = "0123456789ABCDEF";
        std::string Text;
        for (const unsigned char Byte : Bytes)
            Text += std::string{Digits[Byte >> 4], Digits[Byte & 15]};
        return Text;
    }

    /// A source of the given rows (1-based numbers) of SourceRow.
    static std::unique_ptr<enginetest::ScriptedReader> Source(const std::vector<int>& RowNumbers,
                                                              bool WithBlob, int Variant = 0) {
        auto Reader = std::make_unique<enginetest::ScriptedReader>(0, WithBlob ? 9 : 8);
        for (const int Row : RowNumbers)
            Reader->Rows.push_back(SourceRow(Row, WithBlob, Variant));
        Reader->RecordCount = static_cast<int64_t>(RowNumbers.size());
        return Reader;
    }

    static std::vector<int> Range(int From, int To) {
        std::vector<int> Rows;
        for (int Row = From; Row <= To; ++Row)
            Rows.push_back(Row);
        return Rows;
    }

    /// The destination structure of "{Table}" with the date formats of SourceRow.
    std::unique_ptr<TDBTableStruct> Struct(const std::string& Table, const std::string& Mode) {
        auto Made = DestStruct(Table, Mode);
        Made->FDateFormats = TTextList{"D1=YYYY-MM-DD", "D2=DD/MM/YYYY", "D3=MM/DD/YYYY HH24:MI:SS",
                                       "TS=YYYY-MM-DD HH24:MI:SS.FF3"};
        Made->FKeyField = "ID";
        return Made;
    }

    /// Loads Rows into "{Table}" with a fresh Oracle writer in the write mode.
    dbrwtest::RunResult Load(const std::string& Table, const std::string& Mode,
                             enginetest::ScriptedReader& Reader,
                             std::string* WriteMethod = nullptr) {
        auto Destination = Struct(Table, Mode);
        TOracleWriter Writer;
        Writer.SetConnection(&Conn);
        Writer.SetTableStruct(Destination.get());
        Trace.clear();
        dbrwtest::RunResult Result = Run(Reader, Writer);
        if (WriteMethod)
            *WriteMethod = Writer.GetWriteMethod();
        return Result;
    }

    /// The table's rows by ID, as texts.
    std::vector<std::vector<std::string>> Stored(const std::string& Table, bool WithBlob) {
        return Rows("select ID, NAME, AMOUNT, D1, D2, D3, TS, NOTE" +
                    std::string(WithBlob ? ", BIN" : "") + " from {" + Table + "} order by ID");
    }

    static std::vector<std::vector<std::string>> Expected(const std::vector<int>& RowNumbers,
                                                          bool WithBlob, int Variant = 0) {
        std::vector<std::vector<std::string>> All;
        for (const int Row : RowNumbers)
            All.push_back(StoredRow(Row, WithBlob, Variant));
        return All;
    }

    int Commits() const { return CountEvents(db::TraceEvent::Kind::Commit); }
};

} // namespace

TEST_F(DBWriterTest, AppendAndReplaceGoInBatchesOfTheWeightedSize) {
    auto First = Source(Range(1, SourceRows), false);
    std::string Method;
    dbrwtest::RunResult Result = Load("LOAD", "Append", *First, &Method);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Method, "batch_operate");
    EXPECT_EQ(Result.Succeeded, SourceRows);
    EXPECT_EQ(Result.ErrorCount, 0);
    // Batches of 1,000 rows, ten of them between two commit points, sent as one statement.
    EXPECT_EQ(ArraySizes("insert"), (std::vector<int64_t>{2500}));
    EXPECT_EQ(SingleExecutions("insert"), 0);
    EXPECT_EQ(Stored("LOAD", false), Expected(Range(1, SourceRows), false));

    // Replace empties the table first: rows that the new load does not hold are gone too.
    Exec("insert into {LOAD} (ID, NAME) values (9001, 'old')");
    auto Second = Source(Range(1, SourceRows), false, 1);
    Result = Load("LOAD", "replace", *Second, &Method);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Method, "batch_operate");
    EXPECT_EQ(Result.Succeeded, SourceRows);
    // A delete in the rows' transaction, so that rows the database refuses all leave the table.
    EXPECT_EQ(SingleExecutions("delete from "), 1);
    EXPECT_EQ(SingleExecutions("truncate table "), 0);
    EXPECT_EQ(ArraySizes("insert"), (std::vector<int64_t>{2500}));
    EXPECT_EQ(Stored("LOAD", false), Expected(Range(1, SourceRows), false, 1));
}

namespace {

struct RowByRowCase {
    const char* Mode;
    bool WithBlob;
    /// The statement every row runs.
    const char* Statement;
};

class DBWriterRowByRowTest : public DBWriterTest,
                             public ::testing::WithParamInterface<RowByRowCase> {
protected:
    /// The rows of SourceRow in the table before the load: loaded in batches into {LOAD}, and
    /// copied from there (without binary values) into {LOADB}.
    void Prefill(bool WithBlob) {
        auto Initial = Source(Range(1, SourceRows), false);
        ASSERT_EQ(Load("LOAD", "Append", *Initial).Raised, "");
        if (WithBlob)
            Exec("insert into {LOADB} select L.*, null from {LOAD} L");
    }
};

void PrintTo(const RowByRowCase& Case, std::ostream* Out) {
    *Out << Case.Mode << (Case.WithBlob ? " with a BLOB column" : "");
}

std::string RowByRowName(const ::testing::TestParamInfo<RowByRowCase>& Info) {
    return std::string(Info.param.Mode) + (Info.param.WithBlob ? "WithBlob" : "");
}

} // namespace

// Update and upsert always go row by row; so does every mode of a table with a binary large
// object (its write method is chosen after the statement builder has classified the columns).
TEST_P(DBWriterRowByRowTest, RowsGoOneByOneAndCommitEveryThousandRows) {
    const RowByRowCase& Case = GetParam();
    const std::string Mode = Case.Mode;
    const std::string Table = Case.WithBlob ? "LOADB" : "LOAD";
    if (Mode != "Append")
        Prefill(Case.WithBlob);
    if (Mode == "Upsert")
        Exec("delete from {" + Table + "} where ID > 1250");
    if (Mode == "Replace")
        Exec("insert into {" + Table + "} (ID, NAME) values (9001, 'old')");

    auto Input = Source(Range(1, SourceRows), Case.WithBlob, 4);
    std::string Method;
    const dbrwtest::RunResult Result = Load(Table, Mode, *Input, &Method);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Method, "one_by_one");
    EXPECT_EQ(Result.Succeeded, SourceRows);
    EXPECT_EQ(Result.ErrorCount, 0);
    EXPECT_EQ(SingleExecutions(Case.Statement), SourceRows);
    EXPECT_EQ(CountEvents(db::TraceEvent::Kind::ArrayExecute), 0);
    // After rows 1,000 and 2,000, at the item's end, and at the close (nothing left by then).
    if (Mode == "Update") {
        EXPECT_EQ(Commits(), 4);
    }
    EXPECT_EQ(Stored(Table, Case.WithBlob), Expected(Range(1, SourceRows), Case.WithBlob, 4));
}

INSTANTIATE_TEST_SUITE_P(Modes, DBWriterRowByRowTest,
                         ::testing::Values(RowByRowCase{"Update", false, "update "},
                                           RowByRowCase{"Upsert", false, "merge "},
                                           RowByRowCase{"Append", true, "insert "},
                                           RowByRowCase{"Replace", true, "insert "},
                                           RowByRowCase{"Update", true, "update "},
                                           RowByRowCase{"Upsert", true, "merge "}),
                         RowByRowName);

TEST_F(DBWriterTest, OneBadRowOfABatchCostsThatRowAloneAlsoInTheLastPartialBatch) {
    for (const int BadRow : {1500, 2300}) {
        SCOPED_TRACE(BadRow);
        Exec("delete from {LOAD}");
        auto Input = Source(Range(1, SourceRows), false);
        // Too long for NAME: the server refuses the row.
        Input->Rows[static_cast<size_t>(BadRow - 1)][1] = std::string(150, 'n');
        const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.ErrorCount, 1);
        EXPECT_EQ(Result.Succeeded, SourceRows - 1);
        EXPECT_TRUE(BadRowIds.empty());
        ASSERT_EQ(BadTexts.size(), 1u);
        EXPECT_EQ(BadTexts[0], FailedRowLine(Input->Rows[static_cast<size_t>(BadRow - 1)]));
        // The batch's error, then the pointer to the bad-row file.
        ASSERT_EQ(Result.Errors.size(), 2u);
        // Without a source position the row is named by the destination's record number.
        const std::string Record = "record " + std::to_string(BadRow);
        EXPECT_NE(Result.Errors[0].find("At: " + Record + ", "), std::string::npos)
            << Result.Errors[0];
        EXPECT_NE(Result.Errors[0].find("Write error: the database refused 1 of the batch's "),
                  std::string::npos)
            << Result.Errors[0];
        std::vector<int> Good = Range(1, SourceRows);
        Good.erase(Good.begin() + (BadRow - 1));
        EXPECT_EQ(Stored("LOAD", false), Expected(Good, false));
    }
}

TEST_F(DBWriterTest, ACommitTheServerRefusesIsWrittenAgainAndRejectsOnlyTheRowsBreakingAKey) {
    // A unique key checked only at the commit: the server undoes the rows of the commit. They
    // are written again with each key checked at its row: the rows that take a name again are
    // rejected with the server's message, the others loaded, and the counts add up.
    DropTable("LOADU");
    Exec("create table {LOADU} (ID number(10) primary key, NAME varchar2(100), AMOUNT "
         "number(12,2), D1 date, D2 date, D3 date, TS timestamp(3), NOTE clob, constraint "
         "{LOADU_NAME} unique (NAME) deferrable initially deferred)");
    struct Case {
        const char* Name;
        int Rows;
        /// Row (1-based) -> the row whose name it takes again.
        std::vector<std::pair<int, int>> Repeats;
    };
    // 10,000 rows between two commit points for this table.
    const Case Cases[] = {
        {"rows 1 and 2 share a name", 1000, {{2, 1}}},
        {"names taken again in three commits, also one of an earlier commit",
         21000,
         {{2, 1}, {10500, 3}, {10501, 10499}, {20001, 20000}}},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        Exec("delete from {LOADU}");
        auto Input = Source(Range(1, Item.Rows), false);
        std::string Culprits;
        for (const auto& [Row, Taken] : Item.Repeats) {
            auto& Values = Input->Rows[static_cast<size_t>(Row - 1)];
            Values[1] = Input->Rows[static_cast<size_t>(Taken - 1)][1];
            Culprits += FailedRowLine(Values);
        }
        const dbrwtest::RunResult Result = Load("LOADU", "Append", *Input);
        const auto Rejected = static_cast<int64_t>(Item.Repeats.size());
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.ErrorCount, Rejected);
        EXPECT_EQ(Result.Succeeded, Item.Rows - Rejected);
        EXPECT_EQ(Value("select count(*) from {LOADU}"), std::to_string(Item.Rows - Rejected));
        std::string BadFile;
        for (const std::string& Text : BadTexts)
            BadFile += Text;
        EXPECT_EQ(BadFile, Culprits);
        ASSERT_FALSE(Result.Errors.empty());
        EXPECT_NE(Result.Errors[0].find("ORA-00001"), std::string::npos) << Result.Errors[0];
    }
    DropTable("LOADU");
}

TEST_F(DBWriterTest, TheErrorLimitStopsTheLoadBeforeTheRowsReadAheadAreSent) {
    // The rows of the first commit are in flight while the next ones are read; their two bad
    // rows pass the limit of one, so the rest of them and the rows read after are not attempted.
    Misc.ErrorsToAllow = 1;
    auto Input = Source(Range(1, SourceRows), false);
    for (const int BadRow : {100, 200})
        Input->Rows[static_cast<size_t>(BadRow - 1)][1] = std::string(150, 'n');
    const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
    EXPECT_EQ(Result.ErrorCount, 2);
    EXPECT_EQ(Result.Succeeded, 198);
    ASSERT_EQ(BadTexts.size(), 1u) << "one batch's failed rows";
    EXPECT_EQ(BadTexts[0], FailedRowLine(Input->Rows[99]) + FailedRowLine(Input->Rows[199]));
    std::vector<int> Good = Range(1, 199);
    Good.erase(Good.begin() + 99);
    EXPECT_EQ(Stored("LOAD", false), Expected(Good, false));
}

TEST_F(DBWriterTest, FlushWritesOnlyBufferedRows) {
    struct Case {
        int Rows;
        std::vector<int64_t> Batches;
    };
    const Case Cases[] = {{0, {}}, {1000, {1000}}, {2000, {2000}}, {1, {1}}};
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Rows);
        Exec("delete from {LOAD}");
        auto Input = Source(Range(1, Item.Rows), false);
        const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(ArraySizes("insert"), Item.Batches);
        EXPECT_EQ(Value("select count(*) from {LOAD}"), std::to_string(Item.Rows));
    }
}

TEST_F(DBWriterTest, ManyBadRowsCostNoMoreThanWritingEachAlone) {
    // Every other row, then every row from 200 on, is too long for NAME: after two bad rows in a
    // row the rows are written alone, so the good rows are not sent again and again.
    auto Input = Source(Range(1, 600), false);
    int Bad = 0;
    for (int Row = 1; Row <= 600; ++Row)
        if (Row >= 200 || Row % 2 == 0) {
            Input->Rows[static_cast<size_t>(Row - 1)][1] = std::string(150, 'n');
            ++Bad;
        }
    const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Result.ErrorCount, Bad);
    EXPECT_EQ(Result.Succeeded, 600 - Bad);
    EXPECT_EQ(Value("select count(*) from {LOAD}"), std::to_string(600 - Bad));
    int64_t Sent = 0;
    for (const int64_t Size : ArraySizes("insert"))
        Sent += Size;
    EXPECT_LE(Sent, 2400) << "rows sent together again and again";
}

TEST_F(DBWriterTest, LargeValuesEndTheRowsOfACommitPointEarly) {
    // A megabyte of text per row: 32 MiB of values are sent and committed, not 10,000 rows.
    auto Input = Source(Range(1, 33), false);
    for (auto& Row : Input->Rows)
        Row[7] = std::string(1 << 20, 'x');
    const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Result.Succeeded, 33);
    EXPECT_EQ(ArraySizes("insert"), (std::vector<int64_t>{32, 1}));
    EXPECT_EQ(Value("select count(*) from {LOAD} where length(NOTE) = 1048576"), "33");
}

TEST_F(DBWriterTest, ReplaceEmptiesAReferencedTableByADeleteCommittedWithItsRows) {
    // A referencing table without rows: the delete keeps it as it is.
    Exec("create table {LOAD_CHILD} (PARENT number(10) references {LOAD}(ID))");
    for (const bool BadFirstBatch : {false, true}) {
        SCOPED_TRACE(BadFirstBatch);
        Exec("insert into {LOAD} (ID, NAME) values (90001, 'old')");
        Exec("insert into {LOAD} (ID, NAME) values (90002, 'old')");
        // Work of an earlier step left a transaction open on the connection.
        Conn.StartTransaction();
        auto Input = Source(Range(1, 1200), false);
        if (BadFirstBatch)
            Input->Rows[99][1] = std::string(150, 'n');
        const dbrwtest::RunResult Result = Load("LOAD", "Replace", *Input);
        EXPECT_EQ(Result.Raised, "");
        // The delete is in the rows' transaction: a batch written again after its rollback
        // deletes again.
        if (BadFirstBatch) {
            EXPECT_GE(SingleExecutions("delete from "), 1);
        } else {
            EXPECT_EQ(SingleExecutions("delete from "), 1);
        }
        EXPECT_EQ(Result.ErrorCount, BadFirstBatch ? 1 : 0);
        EXPECT_EQ(Value("select count(*) from {LOAD} where ID > 90000"), "0");
        EXPECT_EQ(Value("select count(*) from {LOAD}"), BadFirstBatch ? "1199" : "1200");
        Conn.Rollback();
    }
    // The row-by-row executor rolls back what it finds open, too.
    Exec("create table {LOADB_CHILD} (PARENT number(10) references {LOADB}(ID))");
    Exec("insert into {LOADB} (ID, NAME) values (90001, 'old')");
    Conn.StartTransaction();
    auto Input = Source(Range(1, 10), true);
    const dbrwtest::RunResult Result = Load("LOADB", "Replace", *Input);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Value("select count(*) from {LOADB}"), "10");
    Conn.Rollback();
    DropTable("LOADB_CHILD");
}

TEST_F(DBWriterTest, ATextThatIsNoNumberFailsItsRowInsteadOfBindingNull) {
    for (const char* Mode : {"Append", "Update"}) {
        SCOPED_TRACE(Mode);
        Exec("delete from {LOAD}");
        if (std::string(Mode) == "Update") {
            auto Initial = Source(Range(1, 10), false);
            ASSERT_EQ(Load("LOAD", "Append", *Initial).Raised, "");
        }
        auto Input = Source(Range(1, 10), false, 5);
        Input->Rows[4][2] = "12 apples";
        const dbrwtest::RunResult Result = Load("LOAD", Mode, *Input);
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.ErrorCount, 1);
        if (std::string(Mode) == "Append") {
            ASSERT_EQ(BadTexts.size(), 1u);
            EXPECT_EQ(BadTexts[0], FailedRowLine(Input->Rows[4]));
            EXPECT_EQ(Value("select count(*) from {LOAD}"), "9");
        } else {
            EXPECT_EQ(BadRowIds, std::vector<std::string>{"5"});
            // The row keeps what it had.
            EXPECT_EQ(Value("select AMOUNT from {LOAD} where ID = 5"), "5.25");
        }
        ASSERT_FALSE(Result.Errors.empty());
        EXPECT_NE(Result.Errors[0].find("'12 apples' is not a valid number"), std::string::npos);
    }
}

TEST_F(DBWriterTest, TheGenericDestinationWritesRowByRowInAppendMode) {
    auto Destination = Struct("LOAD", "Append");
    TUniDBWriter Writer;
    Writer.SetConnection(&Conn);
    Writer.SetTableStruct(Destination.get());
    auto Input = Source(Range(1, 30), false);
    Trace.clear();
    const dbrwtest::RunResult Result = Run(*Input, Writer);
    EXPECT_EQ(Result.Raised, "");
    EXPECT_EQ(Writer.GetWriteMethod(), "one_by_one");
    EXPECT_EQ(SingleExecutions("insert "), 30);
    EXPECT_EQ(Stored("LOAD", false), Expected(Range(1, 30), false));
}

namespace {

/// A source whose Next runs an action before a given row (1-based) is taken.
class HookedSource : public enginetest::ScriptedReader {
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

} // namespace

TEST_F(DBWriterTest, AFaultWhileTheRowsOfACommitPointAreStreamedCostsOnlyWhatItMust) {
    // The 10,000 rows between two commit points go to the server batch by batch as one statement
    // while the next batches are read. The faults come in the second commit (rows 10,001 -
    // 20,000), once the server has stored the batches sent so far, the statement still open.
    constexpr int Total = 25000;
    const std::string Backend = Value("select pg_backend_pid() from dual");
    db::Connection Admin;
    Logon(Admin, Db().User, Db().Password);
    // The rows the open statement has stored, once they are Want (or what it has after 10 s).
    auto StoredByOpenStatement = [&](const std::string& Want) {
        std::string Stored;
        for (int Try = 0; Try < 500 && Stored != Want; ++Try) {
            if (Try > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto Found =
                Rows("select \"tuples_processed\" from \"pg_stat_progress_copy\" where \"pid\" = " +
                         Backend,
                     &Admin);
            Stored = Found.empty() ? "no statement open" : Found[0][0];
        }
        return Stored;
    };
    auto MakeInput = [&](int HookRow, std::function<void()> Hook) {
        auto Input = std::make_unique<HookedSource>(0, 8);
        for (int Row = 1; Row <= Total; ++Row)
            Input->Rows.push_back(SourceRow(Row, false));
        Input->RecordCount = Total;
        Input->HookRow = HookRow;
        Input->Hook = std::move(Hook);
        return Input;
    };
    std::string SeenOpen;

    {
        SCOPED_TRACE("a row the server refuses in the seventh batch");
        // Six batches are stored when the seventh, with the bad row, is read.
        auto Input = MakeInput(16001, [&] { SeenOpen = StoredByOpenStatement("6000"); });
        Input->Rows[16499][1] = std::string(150, 'n');
        const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
        EXPECT_EQ(SeenOpen, "6000");
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.ErrorCount, 1);
        EXPECT_EQ(Result.Succeeded, Total - 1);
        EXPECT_EQ(BadTexts, std::vector<std::string>{FailedRowLine(Input->Rows[16499])});
        ASSERT_FALSE(Result.Errors.empty());
        EXPECT_NE(Result.Errors[0].find("At: record 16500, ORA-12899"), std::string::npos)
            << Result.Errors[0];
        std::vector<int> Good = Range(1, Total);
        Good.erase(Good.begin() + 16499);
        EXPECT_EQ(Stored("LOAD", false), Expected(Good, false));
        EXPECT_EQ(Value("select count(*) from {LOAD}"), std::to_string(Total - 1));
    }

    SCOPED_TRACE("the session ends while the statement is open");
    Exec("delete from {LOAD}");
    auto Input = MakeInput(17001, [&] {
        SeenOpen = StoredByOpenStatement("7000");
        Rows("select pg_terminate_backend(" + Backend + ") from dual", &Admin);
    });
    const dbrwtest::RunResult Result = Load("LOAD", "Append", *Input);
    EXPECT_EQ(SeenOpen, "7000");
    EXPECT_NE(Result.Raised.find("The connection to the database was lost while writing to the "
                                 "table"),
              std::string::npos)
        << Result.Raised;
    // Only the first commit point's rows are loaded; the rows read after it are not.
    EXPECT_EQ(Result.Succeeded, 10000);
    EXPECT_EQ(Result.ErrorCount, 0);
    EXPECT_TRUE(BadTexts.empty());
    long long Read = 0, Loaded = 0, Rejected = 0, NotLoaded = 0;
    const size_t At = Result.Outcome.find("Rows read: ");
    ASSERT_NE(At, std::string::npos) << Result.Outcome;
    ASSERT_EQ(std::sscanf(Result.Outcome.c_str() + At,
                          "Rows read: %lld, loaded: %lld, rejected: %lld, not loaded: %lld", &Read,
                          &Loaded, &Rejected, &NotLoaded),
              4)
        << Result.Outcome;
    EXPECT_GE(Read, 17001);
    EXPECT_EQ(Loaded, 10000);
    EXPECT_EQ(Rejected, 0);
    EXPECT_EQ(Read, Loaded + Rejected + NotLoaded);
    EXPECT_EQ(Rows("select count(*), max(ID) from {LOAD}", &Admin),
              (std::vector<std::vector<std::string>>{{"10000", "10000"}}));
}

// ---- Replace runs of one table ------------------------------------------------------------------

class ReplaceLockTest : public DBWriterTest {
protected:
    /// Loads with a writer that waits Wait for another replace; LockName gets its lock's name.
    dbrwtest::RunResult LoadWaiting(const std::string& Table, const std::string& Mode,
                                    enginetest::ScriptedReader& Reader,
                                    std::chrono::milliseconds Wait) {
        auto Destination = Struct(Table, Mode);
        TOracleWriter Writer;
        Writer.SetConnection(&Conn);
        Writer.SetTableStruct(Destination.get());
        Writer.SetReplaceWait(Wait);
        return Run(Reader, Writer);
    }

    /// The replace lock's name of "{Table}" as the writer takes it.
    std::string LockName(const std::string& Table) {
        auto Destination = Struct(Table, "Replace");
        TOracleWriter Writer;
        Writer.SetConnection(&Conn);
        Writer.SetTableStruct(Destination.get());
        return Writer.ReplaceLockName();
    }

    void AddOldRows() {
        Exec("insert into {LOAD} (ID, NAME) values (90001, 'old')");
        Exec("insert into {LOAD} (ID, NAME) values (90002, 'old')");
    }

    std::string QualifiedLoad() { return "\"" + Db().User + "\".\"" + Sql("{LOAD}") + "\""; }
};

TEST_F(ReplaceLockTest, AReplaceWaitsForAnotherReplaceOfTheTableAndGivesUpWithoutChangingIt) {
    db::Connection Other;
    Logon(Other, Db().User, Db().Password);
    const std::string Name = LockName("LOAD");
    EXPECT_EQ(Name, "replace " + QualifiedLoad());
    AddOldRows();
    ASSERT_TRUE(Other.TryUserLock(Name));

    {
        SCOPED_TRACE("the other run does not end in time");
        auto Input = Source(Range(1, 50), false);
        const dbrwtest::RunResult Result =
            LoadWaiting("LOAD", "Replace", *Input, std::chrono::milliseconds(300));
        EXPECT_EQ(Result.Raised, "The table " + QualifiedLoad() +
                                     " is being replaced by another run, which did not end within "
                                     "0.3 seconds; this run did not change the table.");
        EXPECT_EQ(Result.Succeeded, 0);
        EXPECT_EQ(Result.ErrorCount, 0) << "no row is blamed";
        EXPECT_EQ(Value("select count(*) from {LOAD} where NAME = 'old'"), "2");
        EXPECT_EQ(Value("select count(*) from {LOAD}"), "2");
    }
    {
        SCOPED_TRACE("a stop signal ends the wait");
        // The stop comes as the first row is read: the row's write waits for the lock (a replace
        // stopped before any row leaves the table without waiting at all).
        HookedSource Input(0, 8);
        for (int Row = 1; Row <= 50; ++Row)
            Input.Rows.push_back(SourceRow(Row, false));
        Input.RecordCount = 50;
        Input.HookRow = 1;
        Input.Hook = [] { RunStopSignal().store(SIGTERM); };
        const dbrwtest::RunResult Result =
            LoadWaiting("LOAD", "Replace", Input, std::chrono::minutes(5));
        RunStopSignal().store(0);
        EXPECT_NE(Result.Raised.find("Stopped by SIGTERM while waiting for another run replacing "
                                     "the table " +
                                     QualifiedLoad()),
                  std::string::npos)
            << Result.Raised;
        EXPECT_EQ(Value("select count(*) from {LOAD}"), "2");
    }
    {
        SCOPED_TRACE("appends are not held up");
        auto Input = Source(Range(1, 50), false);
        const dbrwtest::RunResult Result =
            LoadWaiting("LOAD", "Append", *Input, std::chrono::milliseconds(300));
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Value("select count(*) from {LOAD}"), "52");
    }
    {
        SCOPED_TRACE("the other run ends while this one waits");
        std::thread Ending([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Other.ReleaseUserLock(Name);
        });
        auto Input = Source(Range(1, 1200), false, 1);
        const dbrwtest::RunResult Result =
            LoadWaiting("LOAD", "Replace", *Input, std::chrono::seconds(30));
        Ending.join();
        EXPECT_EQ(Result.Raised, "");
        EXPECT_EQ(Result.Succeeded, 1200);
        EXPECT_EQ(Stored("LOAD", false), Expected(Range(1, 1200), false, 1));
    }
    // The load ended: its lock is free again.
    EXPECT_TRUE(Other.TryUserLock(Name));
    Other.ReleaseUserLock(Name);
}

TEST_F(ReplaceLockTest, AReplaceThatCannotEmptyTheTableAddsNoRowAndFreesItsLock) {
    // A referencing row makes both TRUNCATE and DELETE fail; the table with a large binary
    // column is written row by row, the other in batches.
    for (const std::string Table : {"LOAD", "LOADB"}) {
        SCOPED_TRACE(Table);
        Exec("create table {" + Table + "_CHILD} (PARENT number(10) references {" + Table +
             "}(ID))");
        Exec("insert into {" + Table + "} (ID, NAME) values (90001, 'old')");
        Exec("insert into {" + Table + "_CHILD} (PARENT) values (90001)");
        auto Input = Source(Range(1, 30), Table == "LOADB");
        const dbrwtest::RunResult Result =
            LoadWaiting(Table, "Replace", *Input, std::chrono::seconds(5));
        const std::string Qualified = "\"" + Db().User + "\".\"" + Sql("{" + Table + "}") + "\"";
        EXPECT_NE(Result.Raised.find("delete from " + Qualified), std::string::npos)
            << Result.Raised;
        EXPECT_EQ(Result.Succeeded, 0);
        EXPECT_EQ(Result.ErrorCount, 0) << "no row is blamed";
        // The old row stays, and none of the new ones joined it.
        EXPECT_EQ(Value("select count(*) from {" + Table + "}"), "1");
        db::Connection Other;
        Logon(Other, Db().User, Db().Password);
        EXPECT_TRUE(Other.TryUserLock(LockName(Table)));
        DropTable(Table + "_CHILD");
    }
}
