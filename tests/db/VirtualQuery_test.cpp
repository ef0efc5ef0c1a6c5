// Guards the in-memory table and the SQLite query over it (the triple-table views build on them).
#include "platform/db/VirtualQuery.h"
#include "platform/db/VirtualTable.h"

#include "platform/base/StopRequest.h"
#include "platform/db/DbError.h"

#include <gtest/gtest.h>

#include <csignal>

using db::VirtualQuery;
using db::VirtualTable;

namespace {

// Exercises an in-memory table and an SQL query that reads such tables under the names they are
// registered with. The helpers build a five-column triple table, append to it, and turn one SQL
// text into a list of rows. The query tests register tables, set the SQL and open the query,
// directly or through ReadAllRows, then change a table, a parameter or the sources and check that
// the next open shows it. The last test also sets a process-wide stop signal, which has to be put
// back to zero before any further open.
void MakeTripleTable(VirtualTable& Table) {
    Table.AddField("subject", TFieldType::ftString, 255);
    Table.AddField("predicate", TFieldType::ftString, 255);
    Table.AddField("object", TFieldType::ftMemo);
    Table.AddField("graph_name", TFieldType::ftString, 255);
    Table.AddField("object_datatype", TFieldType::ftString, 60);
    Table.Open();
}

// The five values follow the field order of MakeTripleTable; graph_name and object_datatype are
// passed as empty strings.
void AddTriple(VirtualTable& Table, const char* Subject, const char* Predicate,
               const char* Object) {
    Table.AppendRecord({Subject, Predicate, Object, std::string(), std::string()});
}

// Closes the query first, so the new SQL runs over what the source tables hold now. Nulls come
// back as "<null>", which keeps them apart from empty text. Callers can go on asking the query for
// its row count and field names afterwards.
std::vector<std::vector<std::string>> Rows(VirtualQuery& Query, const std::string& Sql) {
    Query.Close();
    Query.SetSQL(Sql);
    return db::ReadAllRows(Query, "<null>");
}

} // namespace

TEST(VirtualTable, AppendPostReadEmptyAndCopy) {
    VirtualTable Table;
    EXPECT_THROW(Table.Open(), db::EDatabaseError) << "no fields";
    Table.AddField("a", TFieldType::ftString, 10);
    Table.AddField("b", TFieldType::ftInteger);
    Table.Open();
    // The field list is fixed once the table is open.
    EXPECT_THROW(Table.AddField("c", TFieldType::ftString), db::EDatabaseError);
    Table.Append();
    // Field names match whatever their case: "A" finds "a". Field b is not set in this record, so
    // it reads as null below.
    Table.SetFieldValue("A", "a value longer than its size is kept whole");
    Table.Post();
    Table.Append();
    Table.SetFieldValue(1, "2");
    Table.Post();
    // A cancelled record leaves no row, so the count stays at 2.
    Table.Append();
    Table.Cancel();
    EXPECT_EQ(Table.RecordCount(), 2);
    EXPECT_EQ(db::ReadAllRows(Table, "<null>"),
              (std::vector<std::vector<std::string>>{
                  {"a value longer than its size is kept whole", "<null>"}, {"<null>", "2"}}));

    VirtualTable Copy;
    Copy.CopyFrom(Table);
    EXPECT_EQ(Copy.FieldNames(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Copy.RecordCount(), 2);
    Table.Empty();
    EXPECT_EQ(Table.RecordCount(), 0);
    EXPECT_TRUE(Table.Eof());
    EXPECT_EQ(Copy.RecordCount(), 2) << "a copy owns its rows";
}

TEST(VirtualQuery, GroupsAndJoinsCopiesOfTheTripleTable) {
    VirtualTable Triples;
    MakeTripleTable(Triples);
    AddTriple(Triples, "s1", "p1", "a");
    AddTriple(Triples, "s1", "p1", "b");
    AddTriple(Triples, "s1", "p2", "c");
    AddTriple(Triples, "s2", "p2", "d");

    VirtualTable Group;
    MakeTripleTable(Group);
    VirtualQuery Query;
    Query.AddSourceDataSet(Triples, "t_spo");
    // The four triples fall into three groups: s1/p1 with "a,b", s1/p2 with "c" and s2/p2 with
    // "d".
    Query.SetSQL("select subject,predicate,group_concat(object),graph_name,object_datatype from "
                 "t_spo group by "
                 "subject,predicate,graph_name,object_datatype order by subject,predicate");
    // With CopyFields off, Group keeps its own field definitions and takes only the rows. The
    // third column is therefore still called "object", a name the join below can use, and not
    // after the group_concat expression.
    Group.CopyFrom(Query, /*CopyFields=*/false);
    EXPECT_EQ(Group.FieldNames()[2], "object");
    EXPECT_EQ(Group.RecordCount(), 3);

    // One copy of the grouped table per predicate, joined to the subjects.
    VirtualTable First;
    VirtualTable Second;
    First.CopyFrom(Group);
    Second.CopyFrom(Group);
    Query.Close();
    // t_spo stays registered from before, and the subquery of the join still reads it.
    Query.AddSourceDataSet(Group, "t_group");
    Query.AddSourceDataSet(First, "t_p1");
    Query.AddSourceDataSet(Second, "t_p2");
    // The predicate tests stand in the ON clauses, not in a WHERE, so s2, which has no p1 row,
    // keeps its line with a null p1.
    EXPECT_EQ(Rows(Query,
                   "select ts.subject,t_p1.object as p1,t_p2.object as p2 from (select distinct "
                   "subject from "
                   "t_spo) ts  left outer join t_p1 on ts.subject=t_p1.subject and "
                   "t_p1.predicate='p1'  left "
                   "outer join t_p2 on ts.subject=t_p2.subject and t_p2.predicate='p2' order by 1"),
              (std::vector<std::vector<std::string>>{{"s1", "a,b", "c"}, {"s2", "<null>", "d"}}));
    EXPECT_EQ(Query.RecordCount(), 2);
    EXPECT_EQ(Query.Fields(1).FieldName(), "p1");
}

TEST(VirtualQuery, SeesRowsAppendedEmptiedOrReplacedSinceTheLastOpen) {
    VirtualTable Links;
    Links.AddField("subject", TFieldType::ftString, 255);
    Links.AddField("create_id", TFieldType::ftString, 255);
    Links.Open();
    VirtualQuery Query;
    Query.AddSourceDataSet(Links, "t_create_id");
    const std::string Count = "select count(1), max(create_id) from t_create_id";
    // An aggregate without GROUP BY gives one row even over an empty table: count 0 and a null
    // max.
    EXPECT_EQ(Rows(Query, Count), (std::vector<std::vector<std::string>>{{"0", "<null>"}}));
    for (int Index = 1; Index <= 3; ++Index) {
        // The table is not registered again; reopening the query is enough to see the new row.
        Links.AppendRecord({"s", "_:b" + std::to_string(Index)});
        EXPECT_EQ(Rows(Query, Count)[0][0], std::to_string(Index));
    }
    Links.Empty();
    Links.AppendRecord({"t", "_:z"});
    // A count of 1, not 4, shows that the three emptied rows are gone from the query's side too.
    EXPECT_EQ(Rows(Query, Count), (std::vector<std::vector<std::string>>{{"1", "_:z"}}));

    // A different table under the same name replaces the old one.
    VirtualTable Other;
    Other.AddField("create_id", TFieldType::ftString);
    Other.Open();
    Query.Close();
    Query.AddSourceDataSet(Other, "t_create_id");
    // Links still holds one row, so a count of 0 can only come from Other.
    EXPECT_EQ(Rows(Query, Count), (std::vector<std::vector<std::string>>{{"0", "<null>"}}));
}

TEST(VirtualQuery, FirstRunsAgainAndEngineErrorsReachTheCaller) {
    VirtualTable Table;
    Table.AddField("n", TFieldType::ftInteger);
    Table.Open();
    Table.AppendRecord({"1"});
    Table.AppendRecord({"2"});
    VirtualQuery Query;
    Query.AddSourceDataSet(Table, "t");
    Query.SetSQL("select n * 10 from t order by n");
    Query.Open();
    EXPECT_EQ(Query.Fields(0).AsInteger(), 10);
    Query.Next();
    EXPECT_EQ(Query.Fields(0).AsInteger(), 20);
    // RecNo counts from 1.
    EXPECT_EQ(Query.RecNo(), 2);
    Query.Next();
    EXPECT_TRUE(Query.Eof());
    // Goes back to the first row even after the end was reached.
    Query.First();
    EXPECT_EQ(Query.Fields(0).AsString(), "10");

    Query.Close();
    Query.SetSQL("select nosuch from t");
    try {
        Query.Open();
        ADD_FAILURE() << "opened";
    } catch (const db::EDatabaseError& Error) {
        EXPECT_NE(std::string(Error.what()).find("no such column: nosuch"), std::string::npos)
            << Error.what();
    }
    Query.ClearSourceDataSets();
    Query.SetSQL("select * from t");
    EXPECT_THROW(Query.Open(), db::EDatabaseError) << "the table went with its source";
}

// Texts that would break or change pasted SQL (quotes, "--", "%") are bound, never pasted.
TEST(VirtualQuery, BoundParametersCarryAnyTextAndAChangeRunsTheQueryAgain) {
    VirtualTable Table;
    MakeTripleTable(Table);
    AddTriple(Table, "s1", "p", "O'Brien -- x");
    AddTriple(Table, "s2", "p", "100%");
    AddTriple(Table, "s3", "q", "100%");
    VirtualQuery Query;
    Query.AddSourceDataSet(Table, "t_spo");
    Query.SetSQL("select subject from t_spo where object=?1 and predicate=?2 order by subject");
    Query.SetParamText(1, "O'Brien -- x");
    Query.SetParamText(2, "p");
    EXPECT_EQ(db::ReadAllRows(Query), (std::vector<std::vector<std::string>>{{"s1"}}));
    EXPECT_EQ(Query.RecordCount(), 1);
    // Only the first parameter changes; the second is still "p", which keeps s3 with its predicate
    // "q" out.
    Query.SetParamText(1, "100%");
    EXPECT_FALSE(Query.Active()) << "a new value closes the query";
    EXPECT_EQ(db::ReadAllRows(Query), (std::vector<std::vector<std::string>>{{"s2"}}));
    Query.ClearParams();
    // Comparing with NULL by "=" is never true in SQL, so no row matches.
    EXPECT_EQ(db::ReadAllRows(Query).size(), 0u) << "unbound parameters are NULL";
    // Parameter numbers start at 1, as in ?1.
    EXPECT_THROW(Query.SetParamText(0, "x"), db::EDatabaseError);
}

/// Issue: the copy of 200,000 statements into the query's database, and the sort of their
/// predicates, did not see a stop of the run. Now a stop ends either as it goes; the stopped
/// copy leaves nothing half done, and the next open after the stop copies every row.
TEST(VirtualQuery, AStopEndsTheCopyAndALongStatementAsTheyGo) {
    constexpr int Count = 20000;
    VirtualTable Triples;
    MakeTripleTable(Triples);
    for (int Row = 0; Row < Count; ++Row)
        AddTriple(Triples, "s", ("p" + std::to_string(Row)).c_str(), "1");
    VirtualQuery Query;
    Query.AddSourceDataSet(Triples, "t_spo");
    const std::string Sorted = "select distinct predicate from t_spo order by predicate desc";
    Query.SetSQL(Sorted);
    // Set before the first open, so the stop meets the copying of the rows.
    ProcessStopSignal().store(SIGTERM);
    EXPECT_THROW(Query.Open(), EStopRequested) << "the copy";
    // The signal is shared by the whole process; left set, it would stop the next open as well.
    ProcessStopSignal().store(0);
    // Both counts equal 20000: each row arrived once, with nothing left over from the stopped
    // copy.
    EXPECT_EQ(
        Rows(Query, "select count(*), count(distinct predicate) from t_spo"),
        (std::vector<std::vector<std::string>>{{std::to_string(Count), std::to_string(Count)}}));
    Query.Close();
    Query.SetSQL(Sorted);
    // Triples has not changed since the count above, so this time the stop meets the sorting
    // statement.
    ProcessStopSignal().store(SIGTERM);
    EXPECT_THROW(Query.Open(), EStopRequested) << "the sort";
    ProcessStopSignal().store(0);
    EXPECT_FALSE(Query.Active());
    // Predicates sort as text, so "p9999" comes before "p19999" in descending order because "9" is
    // greater than "1".
    EXPECT_EQ(Rows(Query, Sorted).front().front(), "p9999");
}
