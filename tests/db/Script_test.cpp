// Guards how scripts split into statements (terminators, PL/SQL blocks, SQL*Plus commands).
#include "platform/db/Script.h"

#include <gtest/gtest.h>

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
