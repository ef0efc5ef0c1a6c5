// Guards how scripts split into statements (terminators, PL/SQL blocks, SQL*Plus commands).
#include "platform/db/Script.h"

#include "platform/base/StopRequest.h"
#include "tests/common/ClientCommandSpellings.h"
#include "tests/common/ScriptShapes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(std::string_view Script) {
    std::vector<std::string> Result;
    for (const db::ScriptStatement& Statement : db::SplitSqlScript(Script))
        Result.push_back((Statement.ClientCommand ? "[client] " : "") + Statement.Text);
    return Result;
}

} // namespace

TEST(ScriptSplit, SemicolonsAndSlashLinesEndStatementsOutsideLiteralsAndComments) {
    EXPECT_EQ(Texts("insert into t values ('a;b');\n-- c; d\ninsert into t values (2) ;;\n"
                    "update t set \"x;\" = 1 /* ; */\n/\nselect 1 from dual"),
              (std::vector<std::string>{"insert into t values ('a;b')", "insert into t values (2)",
                                        "update t set \"x;\" = 1 /* ; */", "select 1 from dual"}));
    EXPECT_EQ(Texts("  \n ; \n"), std::vector<std::string>{});
    EXPECT_EQ(Texts("select 10/2 from dual;"), (std::vector<std::string>{"select 10/2 from dual"}));
}

TEST(ScriptSplit, PlSqlBlocksRunToTheirSlashLine) {
    EXPECT_EQ(Texts("begin\n  insert into t values (1);\n  commit;\nend;\n/\nselect 1 from dual;"),
              (std::vector<std::string>{"begin\n  insert into t values (1);\n  commit;\nend;",
                                        "select 1 from dual"}));
}

TEST(ScriptSplit, SqlPlusCommandsTakeTheirLineAndAreMarked) {
    std::vector<db::ScriptStatement> Statements =
        db::SplitSqlScript("DEFINE tab = EMP\nset echo on\nselect * from EMP;\nSET TRANSACTION "
                           "READ ONLY;\nprompt done;");
    ASSERT_EQ(Statements.size(), 5u);
    EXPECT_TRUE(Statements[0].ClientCommand);
    EXPECT_EQ(Statements[0].Text, "DEFINE tab = EMP");
    EXPECT_TRUE(Statements[1].ClientCommand);
    EXPECT_FALSE(Statements[2].ClientCommand);
    EXPECT_EQ(Statements[2].Line, 3);
    EXPECT_FALSE(Statements[3].ClientCommand) << "SET TRANSACTION is SQL";
    EXPECT_TRUE(Statements[4].ClientCommand);
    EXPECT_EQ(Statements[4].Text, "prompt done");
}

TEST(ScriptSplit, AQuoteInAClientCommandOpensNoLiteral) {
    // The command takes its line; the statements after it are statements, not a string's text.
    EXPECT_EQ(Texts("PROMPT don't stop\ninsert into t values ('x');\nREM it's\nselect 1 from "
                    "dual;\n"),
              (std::vector<std::string>{"[client] PROMPT don't stop", "insert into t values ('x')",
                                        "[client] REM it's", "select 1 from dual"}));
}

TEST(ScriptSplit, NestedScriptCallsAndHostEscapesAreClientCommands) {
    const std::vector<db::ScriptStatement> Statements =
        db::SplitSqlScript("@child.sql\n@@sibling.sql\n!ls -l\n$dir\nexec p(1);\n");
    std::vector<std::string> Words;
    for (const auto& Statement : Statements) {
        ASSERT_TRUE(Statement.ClientCommand) << Statement.Text;
        Words.push_back(Statement.Command->Word);
    }
    EXPECT_EQ(Words, (std::vector<std::string>{"@", "@@", "!", "$", "EXECUTE"}));
    EXPECT_EQ(Statements[1].Line, 2);
}

class ClientCommandWordSplit : public ::testing::TestWithParam<clientcommands::Spelling> {};

// Every spelling of every command of the table (whole, shortest, one between), in any case, at
// the start of a statement, takes its line and names its command.
TEST_P(ClientCommandWordSplit, TakesItsLineAndNamesItsEntry) {
    std::string Word = GetParam().Written;
    for (char& Ch : Word)
        Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    const std::string Glue = clientcommands::IsGlued(GetParam()) ? "" : " ";
    const std::vector<db::ScriptStatement> Statements = db::SplitSqlScript(
        "insert into t values (1);\n" + Word + Glue + "x 'y;\ninsert into t values (2);\n");
    ASSERT_EQ(Statements.size(), 3u);
    ASSERT_TRUE(Statements[1].ClientCommand);
    EXPECT_EQ(Statements[1].Command, GetParam().Command);
    EXPECT_EQ(Statements[1].Line, 2);
    EXPECT_FALSE(Statements[2].ClientCommand);
    EXPECT_EQ(Statements[2].Text, "insert into t values (2)");
}

INSTANTIATE_TEST_SUITE_P(EveryWord, ClientCommandWordSplit,
                         ::testing::ValuesIn(clientcommands::Spellings()),
                         [](const ::testing::TestParamInfo<clientcommands::Spelling>& Info) {
                             return clientcommands::SpellingName(Info.param);
                         });

// A spelling belongs to one command only, and one letter short of a command's shortest
// abbreviation is not that command.
TEST(ScriptSplit, EachSpellingNamesOneCommandAndShorterOnesNone) {
    for (const clientcommands::Spelling& Item : clientcommands::Spellings())
        EXPECT_EQ(db::FindClientCommand(Item.Written), Item.Command) << Item.Written;
    for (const db::ClientCommandWord& Command : db::ClientCommandWords()) {
        if (Command.Shortest < 2)
            continue;
        const std::string Short = std::string(Command.Word).substr(0, Command.Shortest - 1);
        EXPECT_NE(db::FindClientCommand(Short), &Command) << Short;
    }
    // SQL's own first words are not taken for commands.
    for (const char* Sql : {"SELECT", "INSERT", "DELETE", "CALL", "COMMIT", "COMMENT", "SAVEPOINT",
                            "ALTER", "ANALYZE", "AUDIT", "RENAME", "REVOKE", "EXPLAIN", "LOCK"})
        EXPECT_EQ(db::FindClientCommand(Sql), nullptr) << Sql;
}

// A stop seen at any look of the split names the line the split reached, counted here from the
// place the split says it looked at; one seen at the first look (asked as the script was opened)
// says it came before the first statement.
class ScriptSplitStopTest : public ::testing::TestWithParam<int> {};

TEST_P(ScriptSplitStopTest, AStopGivesTheSplitUpNamingTheLineReached) {
    const int Look = GetParam();
    std::string Script;
    for (int Row = 0; Row < 20000; ++Row)
        Script += "insert into t values (" + std::to_string(Row) + ");\n";
    db::ScriptSplitOptions Options;
    Options.SeeStop = true;
    int Calls = 0;
    size_t Reached = 0;
    // The test holds the split at the chosen look and asks for the stop there, as a signal does.
    Options.Progress = [&](size_t At) {
        if (++Calls == Look) {
            Reached = At;
            ProcessStopSignal().store(SIGTERM);
        }
    };
    std::string Message;
    try {
        db::SplitSqlScript(Script, Options);
    } catch (const EStopRequested& Stop) {
        Message = Stop.what();
    }
    ProcessStopSignal().store(0);
    EXPECT_EQ(Calls, Look);
    const long Line =
        1 + std::count(Script.begin(), Script.begin() + static_cast<long>(Reached), '\n');
    if (Look == 1)
        EXPECT_EQ(Message, "The split of the script into statements was given up before its "
                           "first statement: the run was asked to stop.");
    else
        EXPECT_NE(Message.find("The split of the script into statements was given up at line " +
                               std::to_string(Line) + ", after "),
                  std::string::npos)
            << Message;
    EXPECT_GT(Line, Look == 1 ? 0 : 1000);
}

INSTANTIATE_TEST_SUITE_P(Looks, ScriptSplitStopTest, ::testing::Values(1, 2, 3, 5));

TEST(ScriptSplit, WithoutSeeStopAStopAskedChangesNothing) {
    std::string Script;
    for (int Row = 0; Row < 20000; ++Row)
        Script += "insert into t values (" + std::to_string(Row) + ");\n";
    db::ScriptSplitOptions Options;
    int Calls = 0;
    Options.Progress = [&](size_t) {
        if (++Calls == 2)
            ProcessStopSignal().store(SIGTERM);
    };
    // Without SeeStop (the SQL window's split) a stop asked meanwhile changes nothing.
    Options.SeeStop = false;
    EXPECT_EQ(db::SplitSqlScript(Script, Options).size(), 20000u);
    ProcessStopSignal().store(0);
}

// Only a statement the script's end ends, with no ";" (or "/" line after a PL/SQL block) of its
// own, is marked unterminated; a client command ends at its line's end and never is.
TEST(ScriptSplit, OnlyAStatementTheEndEndsIsUnterminated) {
    const struct {
        const char* Script;
        bool LastUnterminated;
    } Cases[] = {
        {"select 1 from dual;", false},
        {"select 1 from dual", true},
        {"select 1 from dual;\nselect 2 from dual", true},
        {"select 1 from dual -- a comment", true},
        {"select 1 from dual; -- a comment\n", false},
        {"begin\n  null;\nend;\n/\n", false},
        {"begin\n  null;\nend;\n", true},
        {"select 1 from dual;\nprompt done", false},
        {"select 1 from dual;\nexit", false},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Script);
        const std::vector<db::ScriptStatement> Statements = db::SplitSqlScript(Case.Script);
        ASSERT_FALSE(Statements.empty());
        for (size_t Index = 0; Index + 1 < Statements.size(); ++Index)
            EXPECT_FALSE(Statements[Index].Unterminated) << Statements[Index].Text;
        EXPECT_EQ(Statements.back().Unterminated, Case.LastUnterminated);
    }
}

struct ScriptUnclosedCase {
    const char* Name;
    const char* Script;
    /// The start of the refusal; empty when the script splits.
    const char* Refusal;
};

void PrintTo(const ScriptUnclosedCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ScriptSplitUnclosed : public ::testing::TestWithParam<ScriptUnclosedCase> {};

// A comment, literal or quoted name that never closes would take the rest of the script into it:
// the split refuses the script, naming the line it begins on, before it hands out a statement.
TEST_P(ScriptSplitUnclosed, RefusesTheScriptNamingTheLineItBeginsOn) {
    db::ScriptSplitOptions Options;
    Options.RefuseUnclosed = true;
    int Taken = 0;
    std::string Message;
    try {
        db::ForEachScriptStatement(GetParam().Script, Options, [&](db::ScriptStatement&) {
            ++Taken;
            return true;
        });
    } catch (const db::EScriptUnclosed& Error) {
        Message = Error.what();
    }
    EXPECT_EQ(Message.substr(0, std::string(GetParam().Refusal).size()), GetParam().Refusal)
        << Message;
    if (*GetParam().Refusal) {
        // Handed out before the refusal: the caller's first pass only counts them.
        EXPECT_LE(Taken, 2);
        // Without the option the rest of the text is the one token, as the SQL window splits.
        EXPECT_NO_THROW(db::SplitSqlScript(GetParam().Script));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, ScriptSplitUnclosed,
    ::testing::Values(
        ScriptUnclosedCase{"Comment",
                           "insert into t values (1);\n/* old rows\ninsert into t values (2);\n",
                           "the comment that begins on line 2 (/* old rows...) is never closed "
                           "with */: the rest of the script would be taken into it."},
        ScriptUnclosedCase{"CommentAtTheEnd", "insert into t values (1);\n\n/*",
                           "the comment that begins on line 3 (/*) is never closed with */"},
        ScriptUnclosedCase{"LiteralOnTheLastLine",
                           "insert into t values (1);\ninsert into t values ('x);\n",
                           "the text literal that begins on line 2 ('x);) is never closed "
                           "with '"},
        ScriptUnclosedCase{"LiteralEndingInADoubledQuote", "insert into t values ('x'');",
                           "the text literal that begins on line 1"},
        ScriptUnclosedCase{"NationalLiteral", "select 1 from dual;\nselect N'x from dual;",
                           "the text literal that begins on line 2"},
        ScriptUnclosedCase{"QuoteDelimitedLiteral",
                           "select 1 from dual;\nselect q'[x]' from dual;\nselect q'[x' from t;",
                           "the text literal that begins on line 3 (q'[x' from t;) is never "
                           "closed with '"},
        ScriptUnclosedCase{"QuotedName", "select 1 from dual;\nselect \"ID from t;\n",
                           "the quoted name that begins on line 2 (\"ID from t;) is never "
                           "closed with \""},
        // Closed ones, and quotes where they open nothing, split as before.
        ScriptUnclosedCase{"ClosedTokens",
                           "select '/*', \"a\"\"b\", q'{x'}' from dual; -- it's /*\n/* a\n b */",
                           ""},
        ScriptUnclosedCase{"QuotesInClientCommands", "PROMPT it's\nREM \"x /*\nselect 1 from dual;",
                           ""}),
    [](const ::testing::TestParamInfo<ScriptUnclosedCase>& Info) {
        return std::string(Info.param.Name);
    });

class ScriptSplitOnePass : public ::testing::TestWithParam<scriptshapes::ScriptShape> {};

// The work counted grows with the text alone, at any size and shape: one long line of divisions,
// a line of many statements, many short lines, client commands.
TEST_P(ScriptSplitOnePass, LooksAtEachByteABoundedNumberOfTimes) {
    for (const size_t Bytes : {size_t(1) << 20, size_t(4) << 20, size_t(16) << 20}) {
        const std::string Script = GetParam().Make(Bytes);
        db::ScriptSplitWork Work;
        db::ScriptSplitOptions Options;
        Options.Work = &Work;
        const auto Statements = db::SplitSqlScript(Script, Options);
        EXPECT_FALSE(Statements.empty());
        EXPECT_LE(Work.BytesScanned, 3 * Script.size()) << GetParam().Name << " at " << Bytes;
        EXPECT_GE(Work.BytesScanned, Script.size()) << GetParam().Name << " at " << Bytes;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ScriptSplitOnePass,
                         ::testing::ValuesIn(scriptshapes::ScriptShapes()),
                         [](const ::testing::TestParamInfo<scriptshapes::ScriptShape>& Info) {
                             return std::string(Info.param.Name);
                         });

// The README's list of client commands is the splitter's table: a word added to one is found
// missing from the other.
TEST(ScriptSplit, TheReadmeNamesEveryClientCommandWord) {
    std::ifstream File(std::string(KESTROVA_SOURCE_DIR) + "/README.md");
    const std::string Text((std::istreambuf_iterator<char>(File)),
                           std::istreambuf_iterator<char>());
    const size_t Start = Text.find("### SQL scripts");
    ASSERT_NE(Start, std::string::npos);
    const std::string Section = Text.substr(Start, Text.find("\n## ", Start) - Start);
    for (const db::ClientCommandWord& Command : db::ClientCommandWords())
        EXPECT_NE(Section.find("`" + std::string(Command.Word) + "`"), std::string::npos)
            << Command.Word;
}

// The window and the command line refuse the same statements by one reading of their first words:
// in any case, past leading comments, never a word inside a value or a longer name.
struct TransactionKindCase {
    const char* Name;
    const char* Statement;
    const char* Kind;
};

class TransactionKindOfStatement : public ::testing::TestWithParam<TransactionKindCase> {};

TEST_P(TransactionKindOfStatement, IsReadFromTheStatementsFirstWords) {
    EXPECT_EQ(db::TransactionControlKind(GetParam().Statement), GetParam().Kind);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, TransactionKindOfStatement,
    ::testing::Values(
        TransactionKindCase{"commit", "Commit Work", "COMMIT"},
        TransactionKindCase{"rollback_to", "rollback to savepoint a", "ROLLBACK"},
        TransactionKindCase{"savepoint", "SAVEPOINT a", "SAVEPOINT"},
        TransactionKindCase{"set_transaction", "set  transaction read only", "SET TRANSACTION"},
        TransactionKindCase{"set_constraints", "SET CONSTRAINTS ALL DEFERRED", "SET CONSTRAINTS"},
        TransactionKindCase{"set_constraint", "set constraint c1 immediate", "SET CONSTRAINTS"},
        TransactionKindCase{"lock_table", "lock table T in exclusive mode", "LOCK TABLE"},
        TransactionKindCase{"set_autocommit", "SET AUTOCOMMIT OFF", "SET AUTOCOMMIT"},
        TransactionKindCase{"set_auto", "set auto 0", "SET AUTOCOMMIT"},
        TransactionKindCase{"after_comments", "-- undo it\n/* all */ rollback", "ROLLBACK"},
        TransactionKindCase{"unclosed_comment", "/* rollback", ""},
        TransactionKindCase{"set_aut", "set aut off", ""},
        TransactionKindCase{"committed_word", "committed", ""},
        TransactionKindCase{"word_in_a_value", "select 'rollback' from dual", ""},
        TransactionKindCase{"set_serveroutput", "set serveroutput on", ""},
        TransactionKindCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<TransactionKindCase>& Info) {
        return std::string(Info.param.Name);
    });
