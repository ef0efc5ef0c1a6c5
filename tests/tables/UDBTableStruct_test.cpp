// Guards filling a table structure from a database side, readable tables or not.
#include "tables/UDBTableStruct.h"

#include "support/ULog.h"
#include "support/ULogAppender.h"
#include "support/ULogger.h"
#include "platform/base/Error.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// A catalogue of one table, ORDERS in SALES; any other query cannot be opened.
class FakeDictionary : public TDBStructDictionary {
public:
    // The answer is the same for any table, so the column types expected below do not change when
    // a test asks for another one.
    TTextList GetDBFieldTypes(const std::string& Schema, const std::string& TableName) override {
        return {"ID=NUMBER(10)", "BORN=DATE", "NOTE=CLOB"};
    }
    // Gives the bare select. The structure adds where 1=0 itself, which yields the columns without
    // fetching rows, and the keys in Results include it.
    std::string GetSelectAllSql(const std::string& Schema, const std::string& TableName) override {
        return "select * from \"" + Schema + "\".\"" + TableName + "\"";
    }
    void FetchColumnEncodings(const std::string&, const std::string&,
                              TTextList& Encodings) override {
        // Only counts the call and leaves the list as it was, hence the empty encodings in the
        // log.
        ++EncodingCalls;
    }
    std::vector<TResultColumn> OpenQueryColumns(const std::string& Sql) override {
        // Recorded before the look-up, so a query that fails to open is counted too.
        Queries.push_back(Sql);
        const auto Found = Results.find(Sql);
        if (Found == Results.end())
            throw EKestrova("ORA-00942: table or view does not exist");
        return Found->second;
    }

    // Keyed by the exact text of the query, so a change in how the structure writes its SQL shows
    // up as a table that does not exist. A test may add entries.
    std::map<std::string, std::vector<TResultColumn>> Results = {
        {"select * from \"SALES\".\"ORDERS\" where 1=0",
         {{"ID", TFieldType::ftFloat},
          {"BORN", TFieldType::ftDateTime},
          {"NOTE", TFieldType::ftOraClob}}},
        {"select a.id, b.id from a, b",
         {{"ID", TFieldType::ftInteger}, {"ID", TFieldType::ftInteger}}},
        {"select id, amount*2, amount*2, name, amount * 2, id from orders where name like 'long "
         "enough%'",
         {{"ID", TFieldType::ftInteger},
          {"AMOUNT*2", TFieldType::ftFloat},
          {"AMOUNT*2", TFieldType::ftFloat},
          {"NAME", TFieldType::ftString},
          {"AMOUNT*2", TFieldType::ftFloat},
          {"ID", TFieldType::ftInteger}}},
    };
    std::optional<uint64_t> StatementsSent() const override { return Sent; }

    std::vector<std::string> Queries;
    int EncodingCalls = 0;
    /// The program's statement count as the side tells it; none: the side cannot tell.
    std::optional<uint64_t> Sent = 7;
};

class RecordingAppender : public TLogAppender {
public:
    void Append(const std::string& Line) override { Lines.push_back(Line); }
    std::vector<std::string> Lines;
};

class DBTableStructFixture : public ::testing::Test {
protected:
    // The appender is registered in the body, when all members exist, and the destructor takes it
    // out before Log goes away.
    DBTableStructFixture() : Structure(&Dictionary) { TLog::GetLogger().AddAppender(&Log); }
    ~DBTableStructFixture() override { TLog::GetLogger().RemoveAppender(&Log); }

    // Matches a whole line, level and tab included, not a part of one.
    bool Logged(const std::string& Line) const {
        return std::find(Log.Lines.begin(), Log.Lines.end(), "[debug]\t" + Line) != Log.Lines.end();
    }

    // Must stay declared before Structure, which receives its address in the constructor.
    FakeDictionary Dictionary;
    TDBTableStruct Structure;
    RecordingAppender Log;
};

} // namespace

TEST_F(DBTableStructFixture, FillStructReadsTypesNamesAndFieldTypesOfTheTable) {
    Structure.SetDBType("Oracle");
    Structure.FSchema = "SALES";
    Structure.FTableName = "ORDERS";
    Structure.FillStruct();

    EXPECT_EQ((std::vector<std::string>{"ID=NUMBER(10)", "BORN=DATE", "NOTE=CLOB"}),
              Structure.FFieldDBTypes.Strings());
    EXPECT_EQ((std::vector<std::string>{"ID", "BORN", "NOTE"}), Structure.FFieldNames.Strings());
    // After a filling all columns are selected, in table order.
    EXPECT_EQ(Structure.FFieldNames, Structure.FSelectedFieldNames);
    EXPECT_EQ((std::vector<std::string>{"ID=ftFloat", "BORN=ftDateTime", "NOTE=ftOraClob"}),
              Structure.GetFieldTypeNames().Strings());
    EXPECT_EQ(1, Dictionary.EncodingCalls);

    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, DBType: Oracle"));
    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, GetFieldDBTypes: SALES.ORDERS"));
    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: select * from "
                       "\"SALES\".\"ORDERS\" where 1=0"));
    // The lists are logged as text, where each entry, the last included, ends with a line break.
    EXPECT_TRUE(Logged("FFieldNames: ID\r\nBORN\r\nNOTE\r\n"));
    EXPECT_TRUE(Logged("FFieldTypeNames: ID=ftFloat\r\nBORN=ftDateTime\r\nNOTE=ftOraClob\r\n"));
    EXPECT_TRUE(Logged("TDBTableStruct.FillStruct, FetchColumnEncodings: "));
}

TEST_F(DBTableStructFixture, ATableThatCannotBeQueriedLeavesNoColumnsAndRaisesNothing) {
    // A selection left from an earlier table must go even though the new one cannot be read;
    // otherwise it would name columns the structure does not have.
    Structure.FSelectedFieldNames = {"OLD"};
    Structure.FSchema = "SALES";
    Structure.FTableName = "MISSING";
    EXPECT_NO_THROW(Structure.FillStruct());
    EXPECT_TRUE(Structure.FFieldNames.IsEmpty());
    EXPECT_TRUE(Structure.FSelectedFieldNames.IsEmpty());
    EXPECT_EQ(0u, Structure.FFieldTypes.Count());
    // The error is not lost: its message goes to the debug log instead of to the caller.
    EXPECT_TRUE(
        Logged("TDBTableStruct.FetchFieldNamesAndTypes ORA-00942: table or view does not exist"));
}

// Each value is found by its column's name: a name given twice is refused, naming the query, each
// repeated name with its places, and what to do.
TEST_F(DBTableStructFixture, QueryColumnsOfOneNameAreRefusedNamingThemAndTheWayOut) {
    // Names are compared as the database returns them, not as the query spells them: amount*2 and
    // amount * 2 both arrive as AMOUNT*2, giving columns 2, 3 and 5. Places count from 1, and
    // names are listed in the order of their first repeat in the result. The message quotes 80
    // characters of a long query and then adds a blank and three dots, hence the two blanks after
    // like.
    const std::pair<const char*, const char*> Cases[] = {
        {"select a.id, b.id from a, b",
         "The query \"select a.id, b.id from a, b\" gives more than one column the name ID "
         "(columns 1 and 2): each column of the result needs a name of its own; give the "
         "repeated ones an alias (... AS another_name)."},
        {"select id, amount*2, amount*2, name, amount * 2, id from orders where name like 'long "
         "enough%'",
         "The query \"select id, amount*2, amount*2, name, amount * 2, id from orders where name "
         "like  ...\" gives more than one column the name AMOUNT*2 (columns 2, 3 and 5) and ID "
         "(columns 1 and 6): each column of the result needs a name of its own; give the "
         "repeated ones an alias (... AS another_name)."},
    };
    for (const auto& [Sql, Expected] : Cases) {
        SCOPED_TRACE(Sql);
        try {
            Structure.FillStructBySql(Sql);
            // Unlike FAIL, this does not return, so the second query is still tried when the first
            // one raises nothing.
            ADD_FAILURE() << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_STREQ(Expected, Error.what());
        }
    }
}

// A load's run follows the reading of its session: the table read then is not read again unless
// a statement was sent since (which may have changed it), another table is asked for, the caller
// wants it read afresh (a window's run), or the side cannot tell what was sent.
struct TAgainCase {
    const char* Name;
    // Passed to both fillings; false demands a fresh reading.
    bool MayReuse;
    bool StatementSent;
    const char* Table;
    // False empties the statement count, which rules out reuse even if nothing was sent.
    bool SideCounts;
    bool ReadAgain;
};

class DBTableStructAgainTest : public DBTableStructFixture,
                               public ::testing::WithParamInterface<TAgainCase> {};

TEST_P(DBTableStructAgainTest, TheTableIsReadAgainOnlyWhenItMayHaveChanged) {
    const TAgainCase& Case = GetParam();
    // A second table for the case that switches. It has two columns instead of three, so the names
    // show which table was read.
    Dictionary.Results["select * from \"SALES\".\"ITEMS\" where 1=0"] = {
        {"ID", TFieldType::ftFloat}, {"BORN", TFieldType::ftDateTime}};
    if (!Case.SideCounts)
        Dictionary.Sent.reset();
    Structure.FSchema = "SALES";
    Structure.FTableName = "ORDERS";
    // Nothing has been read yet, so this filling goes to the database whatever MayReuse says; the
    // counts below start from that one reading.
    Structure.FillStruct(Case.MayReuse);
    // What the run's set-up does to the structure between the two fillings.
    Structure.Clear();
    // What was read first has to outlast the Clear above, or the case without a new statement
    // would need a second query.
    Structure.FSchema = "SALES";
    Structure.FTableName = Case.Table;
    // Needs a count to be present: a case with StatementSent set and SideCounts false would
    // dereference an empty optional.
    if (Case.StatementSent)
        Dictionary.Sent = *Dictionary.Sent + 1;
    Structure.FillStruct(Case.MayReuse);

    EXPECT_EQ(Dictionary.Queries.size(), Case.ReadAgain ? 2u : 1u);
    // Encodings follow the same decision as the columns: a reused table fetches neither again.
    EXPECT_EQ(Dictionary.EncodingCalls, Case.ReadAgain ? 2 : 1);
    const bool Orders = std::string(Case.Table) == "ORDERS";
    EXPECT_EQ(Structure.FFieldNames.Strings(),
              Orders ? (std::vector<std::string>{"ID", "BORN", "NOTE"})
                     : (std::vector<std::string>{"ID", "BORN"}));
    EXPECT_EQ(Structure.FFieldNames, Structure.FSelectedFieldNames);
    // Holds for ITEMS as well, since the dictionary here answers with the same types for each
    // table.
    EXPECT_EQ((std::vector<std::string>{"ID=NUMBER(10)", "BORN=DATE", "NOTE=CLOB"}),
              Structure.FFieldDBTypes.Strings());
    EXPECT_EQ(Structure.GetFieldTypeNames().Strings(),
              Orders ? (std::vector<std::string>{"ID=ftFloat", "BORN=ftDateTime", "NOTE=ftOraClob"})
                     : (std::vector<std::string>{"ID=ftFloat", "BORN=ftDateTime"}));
}

// Only the first case allows reuse; each of the others changes one condition from it and must
// cause a second reading. The name becomes part of the test's name, so it has to be unique and
// made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, DBTableStructAgainTest,
    ::testing::Values(TAgainCase{"NothingSent", true, false, "ORDERS", true, false},
                      TAgainCase{"AStatementSent", true, true, "ORDERS", true, true},
                      TAgainCase{"AnotherTable", true, false, "ITEMS", true, true},
                      TAgainCase{"ReadAfresh", false, false, "ORDERS", true, true},
                      TAgainCase{"SideCannotTell", true, false, "ORDERS", false, true}),
    [](const ::testing::TestParamInfo<TAgainCase>& Info) { return Info.param.Name; });
