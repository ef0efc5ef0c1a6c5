// Guards results read in blocks while the next block is already on its way from the server: rows
// stay whole and in order when other statements and results share the connection in between, a
// failure of a later block is raised where its rows begin, and a connection lost midway fails
// the read.
#include "tests/db/DbLayerTestSupport.h"

#include "platform/base/StopRequest.h"

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

class CursorReadAheadTest : public dbtest::LoggedOnTest {
protected:
    /// A result of the numbers 1..Count read Rows at a time.
    void OpenNumbers(db::Query& Reader, int64_t Count, int Rows, const std::string& Value = "n") {
        Reader.SetFetchRows(Rows);
        Reader.SetSQL("select " + Value + " as v from (select n from generate_series(1, " +
                      std::to_string(Count) + ") n order by n) s");
        Reader.Open();
    }

    /// Reads one row: its number, or -1 at the end.
    static int64_t Take(db::Query& Reader) {
        if (Reader.Eof())
            return -1;
        const int64_t Value = Reader.Fields(0).AsInteger();
        Reader.Next();
        return Value;
    }
};

} // namespace

TEST_F(CursorReadAheadTest, RowsStayInOrderWhenOtherStatementsAndResultsShareTheConnection) {
    DropTable("AHEAD_LOG");
    Exec("create table {AHEAD_LOG} (N number(10))");
    db::Query First(&Conn);
    db::Query Second(&Conn);
    OpenNumbers(First, 30000, 7);
    OpenNumbers(Second, 30000, 13);
    db::Query Insert(&Conn);
    Insert.SetSQL(Sql("insert into {AHEAD_LOG} values (:n)"));
    int64_t Expected = 1;
    for (; Expected <= 30000; ++Expected) {
        ASSERT_EQ(Take(First), Expected);
        ASSERT_EQ(Take(Second), Expected);
        // Statements of every kind between the rows: in a transaction of the caller's, committed
        // or rolled back, and in auto-commit.
        if (Expected % 997 == 0) {
            Conn.StartTransaction();
            Insert.ParamByName("n").SetAsInteger(Expected);
            Insert.Execute();
            if (Expected % 2 == 0)
                Conn.Commit();
            else
                Conn.Rollback();
        } else if (Expected % 1499 == 0) {
            EXPECT_EQ(Value("select count(*) from dual"), "1");
        }
    }
    EXPECT_EQ(Take(First), -1);
    EXPECT_EQ(Take(Second), -1);
    EXPECT_EQ(Value(Sql("select count(*) from {AHEAD_LOG}")), "15");
    DropTable("AHEAD_LOG");
}

TEST_F(CursorReadAheadTest, AFailingLaterBlockFailsTheReadAfterTheRowsBeforeIt) {
    db::Query Reader(&Conn);
    OpenNumbers(Reader, 60000, 50, "n + 0 * (1 / (n - 45000))");
    int64_t Read = 0;
    std::string Error;
    try {
        for (int64_t Value = Take(Reader); Value != -1; Value = Take(Reader))
            ASSERT_EQ(Value, ++Read);
    } catch (const db::EDatabaseError& Failure) {
        Error = Failure.what();
    }
    EXPECT_EQ(Error.rfind("ORA-01476: divisor is equal to zero", 0), 0u)
        << Error << " after " << Read;
    EXPECT_GT(Read, 0);
    EXPECT_LT(Read, 45000);
    // The connection stays usable.
    EXPECT_EQ(Value("select count(*) from dual"), "1");
}

TEST_F(CursorReadAheadTest, AConnectionLostMidwayFailsTheReadInsteadOfEndingIt) {
    const std::string Pid = Value("select pg_backend_pid() from dual");
    db::Query Reader(&Conn);
    OpenNumbers(Reader, 500000, 50);
    for (int64_t Expected = 1; Expected <= 2000; ++Expected)
        ASSERT_EQ(Take(Reader), Expected);

    db::Connection Other;
    Logon(Other, Db().User, Db().Password);
    Rows("select pg_terminate_backend(" + Pid + ") from dual", &Other);

    int64_t Expected = 2001;
    std::string Error;
    try {
        for (int64_t Value = Take(Reader); Value != -1; Value = Take(Reader))
            ASSERT_EQ(Value, Expected++);
    } catch (const db::EDatabaseError& Failure) {
        Error = Failure.what();
    }
    EXPECT_EQ(Error.rfind("ORA-03113: end-of-file on communication channel", 0), 0u) << Error;
    EXPECT_LT(Expected, 500001);
}

// A stop that cancels the block on its way ends the statement that waited for it with the stop,
// as it ends the read: run after the cancel, that statement met the transaction the cancel had
// aborted and failed as if by itself, and the stop went unseen.
TEST_F(CursorReadAheadTest, AStopThatCancelsTheBlockOnItsWayEndsTheStatementWaitingForIt) {
    const std::string Key = "84013";
    db::Connection Other;
    Logon(Other, Db().User, Db().Password);
    EXPECT_EQ(Rows("select count(*) from pg_advisory_lock(" + Key + ")", &Other)[0][0], "1");
    db::Query Reader(&Conn);
    // Row 60 waits for the other session's lock: the block after the first is held on the
    // server.
    OpenNumbers(Reader, 5000, 50,
                "case when n = 60 then n + 0 * (select count(*) from pg_advisory_lock(" + Key +
                    ")) else n end");
    ASSERT_EQ(Take(Reader), 1);
    ProcessStopSignal().store(SIGINT);
    const auto ErrorOf = [](const std::function<void()>& Action) {
        try {
            Action();
        } catch (const db::EDatabaseError& Failure) {
            return std::string(Failure.what());
        }
        return std::string("no error");
    };
    const std::string Waited = ErrorOf([&] { Value("select count(*) from dual"); });
    const std::string Read = ErrorOf([&] {
        while (Take(Reader) != -1) {
        }
    });
    ProcessStopSignal().store(0);
    EXPECT_EQ(Waited.rfind("ORA-01013", 0), 0u) << Waited;
    EXPECT_EQ(Read.rfind("ORA-01013", 0), 0u) << Read;
    Reader.Close();
    Rows("select count(*) from pg_advisory_unlock(" + Key + ")", &Other);
    // The connection stays usable.
    EXPECT_EQ(Value("select count(*) from dual"), "1");
}
