// Shared set-up of the database-layer tests that run against the stand-in server.
#pragma once

#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "tests/common/StandinDb.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dbtest {

/// A connection logged on as the fixture's first user (SCOTT), with every trace event recorded.
/// Tests run in parallel against one server, so each test names its tables "{NAME}" in SQL texts;
/// Sql() turns that into NAME_<tag>, the tag being the same for every run of one test and different
/// between tests.
class LoggedOnTest : public testsupport::StandinDbTest {
protected:
    void SetUp() override {
        StandinDbTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const ::testing::TestInfo* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        char Tag[16];
        std::snprintf(
            Tag, sizeof(Tag), "%06zX",
            std::hash<std::string>{}(std::string(Info->test_suite_name()) + "." + Info->name()) &
                0xFFFFFF);
        Tag_ = Tag;
        if (LogsOnAtSetUp())
            LogOn();
    }

    /// Whether SetUp logs Conn on. A suite some of whose rows never reach the server says no:
    /// each server connection costs the server a process, and the helpers below log on at their
    /// first use.
    virtual bool LogsOnAtSetUp() const { return true; }

    /// Logs Conn on as the first user, once: a connection the test ended or lost stays so.
    void LogOn() {
        if (std::exchange(LoggedOn_, true))
            return;
        Logon(Conn, Db().User, Db().Password);
        Conn.SetTraceHook([this](const db::TraceEvent& Event) { Trace.push_back(Event); });
    }

    void Logon(db::Connection& Target, const std::string& User, const std::string& Password) {
        Target.SetProviderName("Oracle");
        Target.SetUsername(User);
        Target.SetPassword(Password);
        Target.SetServer(Db().ServerText());
        Target.Connect();
    }

    /// The text with every "{NAME}" replaced by this test's own NAME_<tag>.
    std::string Sql(std::string Text) const {
        for (size_t Open = Text.find('{'); Open != std::string::npos; Open = Text.find('{', Open)) {
            size_t Close = Text.find('}', Open);
            if (Close == std::string::npos)
                break;
            std::string Name = Text.substr(Open + 1, Close - Open - 1) + "_" + Tag_;
            Text.replace(Open, Close - Open + 1, Name);
            Open += Name.size();
        }
        return Text;
    }

    /// Runs one statement (after Sql()).
    int64_t Exec(const std::string& Text) {
        LogOn();
        return Conn.ExecSQL(Sql(Text));
    }

    /// Drops the table "{Name}" when it exists (errors ignored), for a clean start of each test.
    void DropTable(const std::string& Name) {
        try {
            Exec("drop table {" + Name + "} purge");
        } catch (const db::EDatabaseError&) {
        }
    }

    /// Every row of a query (after Sql()) as texts, NULL as "<null>".
    std::vector<std::vector<std::string>> Rows(const std::string& Text,
                                               db::Connection* On = nullptr) {
        if (!On)
            LogOn();
        db::Query Statement(On ? On : &Conn);
        Statement.SetSQL(Sql(Text));
        return db::ReadAllRows(Statement, "<null>");
    }

    /// The first column of the first row.
    std::string Value(const std::string& Sql) {
        auto All = Rows(Sql);
        return All.empty() || All[0].empty() ? std::string("<no row>") : All[0][0];
    }

    int CountEvents(db::TraceEvent::Kind Kind) const {
        int Count = 0;
        for (const db::TraceEvent& Event : Trace)
            Count += Event.EventKind == Kind ? 1 : 0;
        return Count;
    }

    std::string Tag_;
    /// LogOn was called.
    bool LoggedOn_ = false;
    // Trace outlives Conn: the connection reports its disconnect while it is destroyed.
    std::vector<db::TraceEvent> Trace;
    db::Connection Conn;
};

/// The Oracle text of an error, to compare with EXPECT_EQ.
template <typename Action> std::string ErrorOf(Action&& Run) {
    try {
        Run();
    } catch (const db::EDatabaseError& Error) {
        return Error.what();
    }
    return "no error";
}

/// The first line of an error (the Oracle code and text without the server's detail).
template <typename Action> std::string OracleTextOf(Action&& Run) {
    std::string Text = ErrorOf(Run);
    return Text.substr(0, Text.find('\n'));
}

} // namespace dbtest
