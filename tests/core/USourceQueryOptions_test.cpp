// Guards the query of a query source: one query is taken, a SELECT or WITH ... SELECT (comments
// and parentheses around it allowed), and any other statement is refused before it reaches the
// server, naming the key.
#include "core/options/source/USourceQueryOptions.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// One statement and what is expected of it. Sql has to stay on a single line, because the test
// writes it as the value of one key in a session file.
struct TQueryCase {
    const char* Sql;
    /// Empty when the query is taken; otherwise a text of the refusal.
    const char* Refusal;
};

// GoogleTest finds this overload through the argument's namespace and prints the statement itself
// as the parameter of a failing case. Without it the struct would be shown as raw bytes.
void PrintTo(const TQueryCase& Case, std::ostream* Out) {
    *Out << Case.Sql;
}

class SourceQueryTest : public testing::TestWithParam<TQueryCase> {};

// Taken and refused forms are set close to each other on purpose when editing: a closing semicolon
// or one inside quotes is taken, while "select 1 from dual; delete from T" is a second statement.
// New entries need only the part of the message that tells their reason.
const TQueryCase QueryCases[] = {
    {"select ID from T", ""},
    {"  SELECT ID from T;  ", ""},
    {"-- the rows{<br>}/* all */ select ID from T", ""},
    {"(select ID from T) union (select ID from U)", ""},
    {"with X as (select 1 from dual), Y as (select 2 from dual) select * from X, Y", ""},
    {"select 'a; drop table T' from dual", ""},
    {"select \"delete\" from T where NAME = 'insert'", ""},
    {"insert into R values (7,'ins')", "Sql=insert into R values (7,'ins') begins with INSERT"},
    {"update EMP set NAME='Zed'", "begins with UPDATE"},
    {"drop table VICTIM", "begins with DROP"},
    {"begin delete from T; end;", "begins with BEGIN"},
    {"with X as (select 1 from dual) delete from T", "is a WITH ... DELETE"},
    {"with X as (select 1 from dual)", "is a WITH without its SELECT"},
    {"select 1 from dual; delete from T", "holds a second statement"},
    {"-- select 1 from dual", "holds no statement"},
    {"'select' from T", "does not begin with SELECT or WITH"},
    {"(with X as (select 1 from dual) select * from X)", ""},
    {"((with X as (select 1 from dual) select * from X)) order by 1", ""},
    {"select NAME from T for update", ""},
    {"select q'[it's]' from dual", ""},
    {"select date'2020-01-02' from dual", ""},
    {"(with X as (select 1 from dual) delete from T)", "is a WITH ... DELETE"},
    {"(with X as (select 1 from dual))", "is a WITH without its SELECT"},
    {"with X as (delete from T returning *) select * from X", "holds DELETE inside parentheses"},
    {"(insert into T values (1))", "begins with INSERT"},
    {"(select 1 from dual", "holds a \"(\" without its \")\""},
    {"select 1 from dual)", "holds a \")\" without its \"(\""},
    {"select q'[ ' ]'; delete from T --' from dual", "holds a second statement"},
    {"select 'a", "not closed"},
    {"select \"a from T", "not closed"},
    {"select 1 /* not closed", "comment that is not closed"},
    // What the server reads otherwise than a plain reading: each could hide a statement.
    {"with X as (select $$'$$), Y as (delete from T returning 1) select 1 from X /*' ) select 1 "
     "from dual --*/",
     "holds a \"$\" outside quotes"},
    {"select 1 /* /* */ ' */, (delete from T) --'", "comment inside a comment"},
    {"select E'\\'' ; delete from T; --' from dual", "right after E"},
};

} // namespace

// Takes each statement through a real session file, so the reading of the key is tested along with
// the check of the query.
TEST_P(SourceQueryTest, AQueryIsTakenAndAnyOtherStatementRefusedByName) {
    TempDir Dir;
    const std::string File = Dir.File("q.ulq");
    WriteFile(File, std::string("[Unload]\nSql=") + GetParam().Sql + "\n");
    TSourceQueryOptions Options;
    Options.LoadFromFile(File, "Unload");
    // Loading does not refuse the statement. Validate returns the reason as text, and an empty
    // text means the query is taken.
    const std::string Error = Options.Validate();
    if (std::string(GetParam().Refusal).empty()) {
        EXPECT_EQ(Error, "");
        return;
    }
    // Every refusal has to begin with the key and then hold the reason, so that a wrong reason
    // fails the test just as a missing refusal does.
    EXPECT_TRUE(Error.starts_with("Sql=")) << Error;
    EXPECT_NE(Error.find(GetParam().Refusal), std::string::npos) << Error;
}

// Makes one separate test of each table entry, so a failure names its statement and the others
// still run.
INSTANTIATE_TEST_SUITE_P(Queries, SourceQueryTest, testing::ValuesIn(QueryCases));
