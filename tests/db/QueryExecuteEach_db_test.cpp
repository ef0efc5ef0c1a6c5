// Guards running a statement once per parameter element in shared round trips: each failing element
// is undone alone and listed with the error the statement gives for that row alone, the others are
// stored, no element runs after the allowed failures, and the same holds on the path that runs
// each element by itself (no transaction, no prepared statement).
#include "tests/db/DbLayerTestSupport.h"

#include <set>
#include <string>
#include <vector>

using dbtest::LoggedOnTest;

namespace {

class ExecuteEachTest : public LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("EACH_LOAD");
        Exec("create table {EACH_LOAD} (ID number(9) primary key, NAME varchar2(10), BORN date)");
        Insert.SetConnection(&Conn);
        Insert.SetSQL(Sql("insert into {EACH_LOAD} (ID, NAME, BORN) values (:ID, :NAME, "
                          "to_date(:BORN, 'YYYY-MM-DD'))"));
    }
    void TearDown() override {
        if (!IsSkipped()) {
            Insert.SetConnection(nullptr);
            DropTable("EACH_LOAD");
        }
        LoggedOnTest::TearDown();
    }

    /// Elements 1 .. Count hold rows with IDs 1 .. Count; bad ones get a name too long, a date the
    /// format refuses or (every third) the ID of a row stored before, 1000.
    void Fill(int64_t Count, const std::set<int64_t>& Bad) {
        db::Params& Values = Insert.GetParams();
        Values.SetArraySize(Count + 1);
        for (int64_t Element = 1; Element <= Count; ++Element) {
            const bool Faulty = Bad.count(Element) > 0;
            const int64_t Kind = Element % 3;
            Values.ParamByName("ID").SetIntegerAt(Element, Faulty && Kind == 0 ? 1000 : Element);
            Values.ParamByName("NAME").SetStringAt(Element, Faulty && Kind == 1
                                                                ? "far too long a name"
                                                                : "n" + std::to_string(Element));
            Values.ParamByName("BORN").SetStringAt(Element, Faulty && Kind == 2 ? "2001-02-30"
                                                                                : "2001-02-03");
        }
    }

    /// What Execute() raises for element Element alone, after the table holds what it held then.
    std::string AloneError(int64_t Element) {
        for (size_t Index = 0; Index < Insert.GetParams().Count(); ++Index)
            Insert.GetParams()[Index].CopyElement(Element, 0);
        Conn.StartTransaction();
        std::string Text;
        try {
            Insert.Execute();
        } catch (const db::EDatabaseError& Error) {
            Text = Error.what();
        }
        Conn.Rollback();
        return Text;
    }

    db::Query Insert;
};

} // namespace

TEST_F(ExecuteEachTest, FailingElementsAreUndoneAloneWithTheErrorOfTheRowAlone) {
    struct Case {
        const char* Name;
        std::set<int64_t> Bad;
        int64_t MaxFailures;
        int64_t Ran;
    };
    const Case Cases[] = {
        {"none", {}, -1, 30},
        {"first and last", {1, 30}, -1, 30},
        {"a run in the middle", {13, 14, 15, 16}, -1, 30},
        {"every row", {}, -1, 30},
        {"stopped after two", {4, 8, 11, 20}, 2, 8},
    };
    for (const bool Guarded : {true, false}) {
        for (const Case& Item : Cases) {
            SCOPED_TRACE(std::string(Item.Name) + (Guarded ? "" : ", each alone"));
            Exec("delete from {EACH_LOAD}");
            Exec("insert into {EACH_LOAD} (ID, NAME) values (1000, 'before')");
            std::set<int64_t> Bad = Item.Bad;
            if (std::string(Item.Name) == "every row")
                for (int64_t Element = 1; Element <= 30; ++Element)
                    Bad.insert(Element);
            Fill(30, Bad);
            // Without a transaction (or prepared statement) each element runs by itself.
            if (Guarded) {
                Insert.Prepare();
                Conn.StartTransaction();
            }
            Trace.clear();
            std::vector<db::RowFailure> Failures;
            const int64_t Ran = Insert.ExecuteEach(30, 1, Item.MaxFailures, Failures);
            if (Guarded)
                Conn.Commit();
            EXPECT_EQ(Ran, Item.Ran);

            std::vector<int64_t> Expected;
            std::vector<std::string> Stored;
            const int Executions = static_cast<int>(CountEvents(db::TraceEvent::Kind::Execute));
            for (int64_t Element = 1; Element <= Item.Ran; ++Element) {
                if (Bad.count(Element))
                    Expected.push_back(Element);
                else
                    Stored.push_back(std::to_string(Element));
            }
            std::vector<int64_t> Listed;
            for (const db::RowFailure& Failure : Failures) {
                Listed.push_back(Failure.Element);
                try {
                    std::rethrow_exception(Failure.Error);
                } catch (const db::EDatabaseError& Error) {
                    EXPECT_EQ(Error.what(), AloneError(Failure.Element)) << Failure.Element;
                }
            }
            EXPECT_EQ(Listed, Expected);
            Insert.Unprepare();
            Stored.push_back("1000");
            std::vector<std::string> Ids;
            for (const auto& Row : Rows("select ID from {EACH_LOAD} order by ID"))
                Ids.push_back(Row[0]);
            EXPECT_EQ(Ids, Stored);
            EXPECT_EQ(Executions, static_cast<int>(Stored.size()) - 1);
        }
    }
}
