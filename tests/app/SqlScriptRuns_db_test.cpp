// Guards how the built KestrovaCmd runs an SQL script (sql=FILE): every client command word of the
// splitter's own table run, passed over or refused before any statement is sent; a stop at a
// statement the test holds on a lock, with scripts of 1, 4 and 16 MB, ends the script with the
// stop line, the committed count the server holds and exit status 2; a cancel the server did not
// act on is told as a statement that ran; a stop before the split sends nothing.
#include "tests/app/RunFaultsFixture.h"
#include "tests/app/SessionCmdFixture.h"

#include "platform/db/Script.h"
#include "tests/common/ClientCommandSpellings.h"

#include <poll.h>
#include <sys/fanotify.h>

using namespace runfaults;

namespace {

/// Rows 1, 2 and 3 of {T}, a statement on each line.
constexpr const char* ThreeInserts = "insert into {T} values (1, 'a');\ninsert into {T} values (2, "
                                     "'b');\ninsert into {T} values (3, 'c');\n";

class SqlScriptRunsDbTest : public RunFaultsDbTest {
protected:
    std::vector<std::string> ScriptArgs(const std::string& Script) const {
        return {"sql=" + Script, "logfile=" + Log, "oracle_username=" + Db().User,
                "oracle_password=" + Db().Password, "oracle_database=" + Db().ServerText()};
    }

    /// Writes the script (after Sql()) and runs it to its end; the exit status.
    int RunScript(const std::string& Text) {
        const std::string Script = Dir.File("script.sql");
        WriteFile(Script, Sql(Text));
        return Wait(Start(ScriptArgs(Script)));
    }

    /// Rows of the table, as psql counts them.
    std::string ServerCount(const std::string& Table) const {
        return ServerValue("select count(*) from \"" + Db().User + "\".\"" +
                           Sql("{" + Table + "}") + "\"");
    }

    /// The log file's text with its line ends as "\n" (it writes "\r\n").
    std::string LogLines() const {
        std::string Text = ReadFile(Log);
        Text.erase(std::remove(Text.begin(), Text.end(), '\r'), Text.end());
        return Text;
    }

    /// How many times Part stands in Text.
    static size_t Occurrences(const std::string& Text, const std::string& Part) {
        size_t Count = 0;
        for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
            ++Count;
        return Count;
    }

    /// How a run held on a lock ended once stopped.
    struct HeldStop {
        /// The run reached the lock and was stopped there.
        bool Held = false;
        int Exit = -1;
        std::string Log;
    };

    /// Runs the script (after the shell's Prefix) while the test holds Key's lock; once a session
    /// of the server waits on it, calls AtHold with the run's process, stops the run with
    /// SIGTERM, waits for its end and lets the lock go.
    HeldStop StopScriptAtLock(const std::string& Script, long Key, const std::string& Prefix = "",
                              const std::function<void(pid_t)>& AtHold = {}) {
        HeldStop Result;
        HoldStall(Key);
        const pid_t Child = Start(ScriptArgs(Script), Prefix);
        Result.Held = WaitUntil(Child, [&] { return WaitsInStall(Key); });
        if (Result.Held && AtHold)
            AtHold(Child);
        std::chrono::steady_clock::duration Taken{};
        Result.Exit = StopAndWait(Child, Result.Held ? SIGTERM : 0, Taken);
        ReleaseStall(Key);
        Result.Log = ReadFile(Log);
        return Result;
    }
};

// ---- Every client command word ---------------------------------------------------------------

class ClientCommandWordRun : public SqlScriptRunsDbTest,
                             public ::testing::WithParamInterface<clientcommands::Spelling> {};

// A script with a spelling of the command (whole, shortest abbreviation, one between) on its line
// 2 between two inserts: a refused command sends nothing and names the command and the line; a
// passed-over one is said once and both rows load; EXIT ends the script there.
TEST_P(ClientCommandWordRun, IsRunPassedOverOrRefusedBeforeAnyStatement) {
    if (IsSkipped())
        return;
    const db::ClientCommandWord& Command = *GetParam().Command;
    CreateTable("T");
    const std::string Word = Command.Word;
    const std::string& Written = GetParam().Written;
    const std::string Line =
        Command.Use == db::ClientCommandUse::Run
            ? Written
            : Written + (clientcommands::IsGlued(GetParam()) ? "" : " ") + "child.sql";
    const std::string Text =
        "insert into {T} values (1, 'a');\n" + Line + "\ninsert into {T} values (2, 'b');\n";
    // The whole word by the program as a user starts it; its shorter spellings by its command line
    // in a forked child (a program start costs more than such a script).
    int Exit = -1;
    if (Written == Word) {
        Exit = RunScript(Text);
    } else {
        const std::string Script = Dir.File("script.sql");
        WriteFile(Script, Sql(Text));
        Exit = sessioncmd::RunProgramForked(Dir.Path().string(), ScriptArgs(Script));
    }
    const std::string LogText = ReadFile(Log);
    switch (Command.Use) {
    case db::ClientCommandUse::Refused:
        EXPECT_EQ(Exit, 1) << LogText;
        EXPECT_EQ(CountRows("T"), 0) << LogText;
        EXPECT_NE(LogText.find("line 2: the client command " + Word + " (\"" + Line +
                               "\") is not carried out: " + Command.Why),
                  std::string::npos)
            << LogText;
        EXPECT_NE(LogText.find("No statement was sent to the database."), std::string::npos);
        // The script is refused by its text before the logon, which it would make for nothing.
        EXPECT_EQ(LogText.find("Logged on to "), std::string::npos) << LogText;
        break;
    case db::ClientCommandUse::PassedOver:
        EXPECT_EQ(Exit, 0) << LogText;
        EXPECT_EQ(CountRows("T"), 2) << LogText;
        EXPECT_EQ(
            Occurrences(LogText, "Passed over, as they change no data: " + Word + " (line 2)."), 1u)
            << LogText;
        break;
    case db::ClientCommandUse::Run:
        EXPECT_EQ(Exit, 0) << LogText;
        EXPECT_EQ(CountRows("T"), 1) << LogText;
        EXPECT_NE(LogText.find("The script ends at its " + Word +
                               " on line 2: the 1 statement after it is not run."),
                  std::string::npos)
            << LogText;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryWord, ClientCommandWordRun,
                         ::testing::ValuesIn(clientcommands::Spellings()),
                         [](const ::testing::TestParamInfo<clientcommands::Spelling>& Info) {
                             return clientcommands::SpellingName(Info.param);
                         });

// ---- A client command inside a statement, a "/" that runs one again -----------------------

/// The spellings a script tool takes at a line's start even inside a statement left without its
/// ";": those of the commands written glued to their argument, and the commands the run carries
/// out (EXIT), alone on their line.
std::vector<clientcommands::Spelling> CommandInsideSpellings() {
    std::vector<clientcommands::Spelling> List;
    for (const clientcommands::Spelling& Item : clientcommands::Spellings())
        if (clientcommands::IsGlued(Item) || Item.Command->Use == db::ClientCommandUse::Run)
            List.push_back(Item);
    return List;
}

class ClientCommandInsideRun : public SqlScriptRunsDbTest,
                               public ::testing::WithParamInterface<clientcommands::Spelling> {};

// Issue 105: "insert ... (1)" without its ";" and "@child.sql" on the next line went to the server
// as one statement, after the statements before it were committed; a script tool runs the child
// script there. Refused before any statement, naming the command's line and the statement's.
TEST_P(ClientCommandInsideRun, IsRefusedBeforeAnyStatement) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const std::string& Written = GetParam().Written;
    const std::string Line = clientcommands::IsGlued(GetParam()) ? Written + "child.sql" : Written;
    const int Exit =
        RunScript("insert into {T} values (0, 'z');\ninsert into {T} values (1, 'a')\n" + Line +
                  "\ninsert into {T} values (2, 'b');\n");
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, 1) << LogText;
    EXPECT_EQ(CountRows("T"), 0) << LogText;
    EXPECT_NE(LogText.find("line 3: the client command " + std::string(GetParam().Command->Word) +
                           " stands inside the statement that begins on line 2"),
              std::string::npos)
        << LogText;
    EXPECT_NE(LogText.find("No statement was sent to the database."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryWord, ClientCommandInsideRun,
                         ::testing::ValuesIn(CommandInsideSpellings()),
                         [](const ::testing::TestParamInfo<clientcommands::Spelling>& Info) {
                             return clientcommands::SpellingName(Info.param);
                         });

struct RepeatSlashCase {
    const char* Name;
    std::string Script;
    int Line;
};

void PrintTo(const RepeatSlashCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class RepeatSlashRun : public SqlScriptRunsDbTest,
                       public ::testing::WithParamInterface<RepeatSlashCase> {};

// Issue 105: a "/" line after a statement ended with ";" was passed over; a script tool runs the
// statement a second time there (two rows, or a table made twice). Refused before any statement.
TEST_P(RepeatSlashRun, IsRefusedBeforeAnyStatement) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const int Exit = RunScript(GetParam().Script);
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, 1) << LogText;
    EXPECT_EQ(CountRows("T"), 0) << LogText;
    EXPECT_NE(LogText.find("line " + std::to_string(GetParam().Line) +
                           ": the \"/\" line after a statement that \";\" ended already runs "
                           "that statement again"),
              std::string::npos)
        << LogText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepeatSlashRun,
    ::testing::Values(
        RepeatSlashCase{"AfterAnInsert",
                        "insert into {T} values (1, 'a');\n/\ninsert into {T} values (2, 'b');\n",
                        2},
        RepeatSlashCase{"IndentedAfterABlock",
                        "begin\n  insert into {T} values (1, 'a');\nend;\n/\n  /  \n", 5},
        RepeatSlashCase{"AfterAClientCommand", "insert into {T} values (1, 'a');\nprompt done\n/\n",
                        3}),
    [](const ::testing::TestParamInfo<RepeatSlashCase>& Info) { return Info.param.Name; });

// ---- Transaction control -------------------------------------------------------------------

class ScriptTransactionControlRun : public SqlScriptRunsDbTest,
                                    public ::testing::WithParamInterface<const char*> {};

// Each statement of a script is committed as it runs: a ROLLBACK after "SET AUTOCOMMIT OFF"
// undid nothing, and the run exited 0 with the rows it was to undo kept; a SET TRANSACTION or a
// LOCK TABLE ended with its own statement's commit, and the run said nothing.
TEST_P(ScriptTransactionControlRun, IsRefusedBeforeAnyStatement) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const std::string Line = GetParam();
    const int Exit = RunScript("insert into {T} values (1, 'a');\n" + Line + ";\n" +
                               "insert into {T} values (2, 'b');\n");
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, 1) << LogText;
    EXPECT_EQ(CountRows("T"), 0) << LogText;
    EXPECT_NE(LogText.find("would have no effect"), std::string::npos) << LogText;
    EXPECT_NE(LogText.find("line 2: \"" + Sql(Line) + "\""), std::string::npos) << LogText;
    EXPECT_NE(LogText.find("No statement was sent to the database."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(EveryForm, ScriptTransactionControlRun,
                         ::testing::Values("rollback", "ROLLBACK WORK", "rollback to savepoint a",
                                           "savepoint a", "SET AUTOCOMMIT OFF", "set auto 0",
                                           "set transaction read only",
                                           "SET TRANSACTION ISOLATION LEVEL SERIALIZABLE",
                                           "lock table {T} in exclusive mode", "LOCK TABLE {T}",
                                           "set constraints all deferred"),
                         [](const ::testing::TestParamInfo<const char*>& Info) {
                             std::string Name;
                             for (const char* At = Info.param; *At; ++At)
                                 Name += std::isalnum(static_cast<unsigned char>(*At)) ? *At : '_';
                             return Name;
                         });

struct UnclosedScriptCase {
    const char* Name;
    /// Line 2 of a script between two inserts.
    const char* Line;
    const char* Refusal;
};

void PrintTo(const UnclosedScriptCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class UnclosedScriptRun : public SqlScriptRunsDbTest,
                          public ::testing::WithParamInterface<UnclosedScriptCase> {};

// A comment, literal or quoted name that never closes swallowed the rest of the script, or was
// found by the server after the statements before it were committed: the script is refused
// before any statement is sent, naming the line it begins on.
TEST_P(UnclosedScriptRun, IsRefusedBeforeAnyStatement) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const std::string Script = Dir.File("script.sql");
    WriteFile(Script, Sql("insert into {T} values (1, 'a');\n" + std::string(GetParam().Line) +
                          "\ninsert into {T} values (3, null);\n"));
    EXPECT_EQ(Wait(Start(ScriptArgs(Script))), 1);
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(CountRows("T"), 0) << LogText;
    EXPECT_NE(LogText.find("The script " + Script + " is refused: " + GetParam().Refusal),
              std::string::npos)
        << LogText;
    EXPECT_NE(LogText.find("No statement was sent to the database."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, UnclosedScriptRun,
    ::testing::Values(UnclosedScriptCase{"Comment", "/* the second row",
                                         "the comment that begins on line 2 (/* the second "
                                         "row...) is never closed with */"},
                      UnclosedScriptCase{"Literal", "insert into {T} values (2, 'b);",
                                         "the text literal that begins on line 2 ('b);...) is "
                                         "never closed with '"},
                      UnclosedScriptCase{"QuotedName", "insert into {T} (\"ID) values (2);",
                                         "the quoted name that begins on line 2"}),
    [](const ::testing::TestParamInfo<UnclosedScriptCase>& Info) {
        return std::string(Info.param.Name);
    });

struct UnterminatedScriptCase {
    const char* Name;
    /// The script after the first insert's line.
    const char* Rest;
    /// The line and start of the last statement the refusal names.
    const char* Named;
};

void PrintTo(const UnterminatedScriptCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class UnterminatedScriptRun : public SqlScriptRunsDbTest,
                              public ::testing::WithParamInterface<UnterminatedScriptCase> {};

// A last statement without its terminator was run, though a script tool leaves it unrun, waiting
// for one: the script is refused before any statement is sent, naming the statement's line, as a
// literal never closed is.
TEST_P(UnterminatedScriptRun, IsRefusedBeforeAnyStatement) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const std::string Script = Dir.File("script.sql");
    WriteFile(Script, Sql("insert into {T} values (1, 'a');\n" + std::string(GetParam().Rest)));
    EXPECT_EQ(Wait(Start(ScriptArgs(Script))), 1);
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(CountRows("T"), 0) << LogText;
    EXPECT_NE(LogText.find("The script " + Script + " is refused: its last statement, at " +
                           Sql(GetParam().Named)),
              std::string::npos)
        << LogText;
    EXPECT_NE(LogText.find("No statement was sent to the database."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, UnterminatedScriptRun,
    ::testing::Values(
        UnterminatedScriptCase{"Statement", "insert into {T} values (2, 'b')",
                               "line 2 (\"insert into {T} values (2, 'b')\"), has no terminator"},
        UnterminatedScriptCase{"StatementAndComment",
                               "insert into {T}\n  values (2, 'b') -- the last\n",
                               "line 2 (\"insert into {T}"},
        UnterminatedScriptCase{"BlockWithoutSlash",
                               "begin\n  insert into {T} values (2, 'b');\nend;\n",
                               "line 2 (\"begin"}),
    [](const ::testing::TestParamInfo<UnterminatedScriptCase>& Info) {
        return std::string(Info.param.Name);
    });

// EXIT is carried out only as it ends a script with what ran committed; any other form (ROLLBACK,
// an exit code) is refused, and a refusal anywhere names every line before anything runs.
TEST_F(SqlScriptRunsDbTest, AnExitWithMoreThanTheEndIsRefusedWithTheOtherCommands) {
    if (IsSkipped())
        return;
    CreateTable("T");
    EXPECT_EQ(RunScript("insert into {T} values (1, 'a');\n@child.sql\nconnect a/b\n"
                        "exit rollback\ninsert into {T} values (2, 'b');\n"),
              1);
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(ServerCount("T"), "0") << LogText;
    for (const char* Part : {"it holds 3 client commands", "line 2: the client command @",
                             "line 3: the client command CONNECT",
                             "line 4: the client command EXIT (\"exit rollback\")"})
        EXPECT_NE(LogText.find(Part), std::string::npos) << Part << "\n" << LogText;
}

// ---- Substitution variables ----------------------------------------------------------------

/// A script and what becomes of it: refused naming the lines and variables of Refused (none: it
/// runs and the table holds Names, the NAME values in ID order, joined by "|").
struct SubstitutionCase {
    const char* Name;
    std::string Script;
    std::vector<std::string> Refused;
    std::string Names;
    /// For a refused setting line: how the refusal begins (empty: it refuses the variables).
    std::string Head = {};
};

void PrintTo(const SubstitutionCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SubstitutionVariableRun : public SqlScriptRunsDbTest,
                                public ::testing::WithParamInterface<SubstitutionCase> {};

// Issue 105: "insert ... values (1, 'R&D')" stored R&D as written, where a script tool with
// DEFINE on (its default) asks for D and stores what is typed. Such a script is refused whole,
// before any statement, naming each line and variable, unless SET DEFINE OFF comes before it.
TEST_P(SubstitutionVariableRun, IsRefusedOrKeptAsWrittenAsTheDefineSettingSays) {
    if (IsSkipped())
        return;
    const SubstitutionCase& Case = GetParam();
    CreateTable("T");
    const int Exit = RunScript(Case.Script);
    const std::string LogText = ReadFile(Log);
    if (Case.Refused.empty()) {
        EXPECT_EQ(Exit, 0) << LogText;
        EXPECT_EQ(Value("select string_agg(NAME, '|' order by ID) from {T}"), Case.Names)
            << LogText;
        return;
    }
    EXPECT_EQ(Exit, 1) << LogText;
    EXPECT_EQ(CountRows("T"), 0) << LogText;
    EXPECT_NE(LogText.find(
                  !Case.Head.empty()
                      ? Case.Head
                      : "script.sql is refused: it holds " + std::to_string(Case.Refused.size()) +
                            " substitution variable" + (Case.Refused.size() == 1 ? "" : "s") +
                            ", which a script tool with DEFINE on (its default) asks for"),
              std::string::npos)
        << LogText;
    for (const std::string& Line : Case.Refused)
        EXPECT_NE(LogText.find("\n  " + Line), std::string::npos) << Line << "\n" << LogText;
    EXPECT_NE(LogText.find("No statement was sent to the database."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, SubstitutionVariableRun,
    ::testing::Values(
        SubstitutionCase{"InAText",
                         "insert into {T} values (1, 'a');\ninsert into {T} values (2, 'R&D');\n",
                         {"line 2: &D"}},
        SubstitutionCase{"KeptForTheRun",
                         "insert into {T} values (1, 'a');\n\ninsert into {T}\n  values (2, "
                         "'&&who_1');\n",
                         {"line 4: &&who_1"}},
        SubstitutionCase{"InAStatementsText",
                         "insert into {T} values (&id, 'a');\ninsert into {T} values (2, 'b');\n",
                         {"line 1: &id"}},
        SubstitutionCase{"OffOnlyFromItsLineOn",
                         "insert into {T} values (1, 'x&y');\nSET DEFINE OFF\ninsert into {T} "
                         "values (2, 'R&D');\n",
                         {"line 1: &y"}},
        SubstitutionCase{"OnAgain",
                         "set define off\ninsert into {T} values (1, 'R&D');\nset define on\n"
                         "insert into {T} values (2, 'S&P');\n",
                         {"line 4: &P"}},
        SubstitutionCase{
            "ScanOff", "SET SCAN OFF\ninsert into {T} values (1, 'R&D');\n", {}, "R&D"},
        SubstitutionCase{"DefineOff",
                         "SET DEFINE OFF\ninsert into {T} values (1, 'R&D');\ninsert into {T} "
                         "values (2, 'a&&b');\n",
                         {},
                         "R&D|a&&b"},
        SubstitutionCase{
            "DefineOffShortened", "set def off;\ninsert into {T} values (1, 'R&D');\n", {}, "R&D"},
        // Another prefix: "&" is plain text then, and the new one begins a variable.
        SubstitutionCase{"AnotherPrefix",
                         "SET DEFINE ^\ninsert into {T} values (1, 'R&D');\ninsert into {T} "
                         "values (2, '^x');\n",
                         {"line 3: ^x"}},
        // A letter or digit as the prefix, several characters, or a SCAN word the tool does not
        // take: the tool refuses the line and keeps "&", so the variables after it would be
        // replaced. The line is refused, naming it.
        SubstitutionCase{"PrefixALetter",
                         "SET DEFINE x\ninsert into {T} values (1, 'R&D');\n",
                         {"line 1: \"SET DEFINE x\" is refused by a script tool (the substitution "
                          "prefix cannot be a letter or a digit), which keeps the prefix &"},
                         "",
                         "script.sql is refused: it holds 1 client command"},
        SubstitutionCase{"PrefixADigitAfterOff",
                         "set define off\nset def 7\ninsert into {T} values (1, 'R&D');\n",
                         {"line 2: \"set def 7\" is refused by a script tool (the substitution "
                          "prefix cannot be a letter or a digit), which keeps substitution off"},
                         "",
                         "script.sql is refused: it holds 1 client command"},
        SubstitutionCase{"PrefixOfSeveralCharacters",
                         "SET DEFINE ab\ninsert into {T} values (1, 'a');\n",
                         {"line 1: \"SET DEFINE ab\" is refused by a script tool (DEFINE takes ON, "
                          "OFF or one character)"},
                         "",
                         "script.sql is refused: it holds 1 client command"},
        SubstitutionCase{"ScanOtherWord",
                         "SET SCAN maybe\ninsert into {T} values (1, 'a');\n",
                         {"line 1: \"SET SCAN maybe\" is refused by a script tool (SCAN takes ON "
                          "or OFF)"},
                         "",
                         "script.sql is refused: it holds 1 client command"},
        // No name after it, or in a comment: nothing is replaced, or nothing stored.
        SubstitutionCase{"NoNameAfterIt",
                         "-- R&D, &x\ninsert into {T} values (1, 'a & b') /* &y */;\ninsert into "
                         "{T} values (2, '&');\n",
                         {},
                         "a & b|&"},
        // After EXIT nothing runs.
        SubstitutionCase{"AfterExit",
                         "insert into {T} values (1, 'a');\nexit\ninsert into {T} values (2, "
                         "'R&D');\n",
                         {},
                         "a"}),
    [](const ::testing::TestParamInfo<SubstitutionCase>& Info) { return Info.param.Name; });

// ---- Stops -------------------------------------------------------------------------------------

/// A script of inserts of about Bytes bytes into {T}, each statement on its own line; gives the
/// number of statements.
long WriteInserts(const std::string& File, const std::string& Table, size_t Bytes) {
    std::string Text;
    Text.reserve(Bytes + 100);
    long Count = 0;
    while (Text.size() < Bytes)
        Text += "insert into " + Table + " values (" + std::to_string(++Count) + ", 'n');\n";
    WriteFile(File, Text);
    return Count;
}

class ScriptStopAtLock : public SqlScriptRunsDbTest, public ::testing::WithParamInterface<int> {};

// Statement 3 waits in the server for a lock the test's session holds; once pg_stat_activity
// shows it waiting, SIGTERM: the server cancels it, the run says so in its stop line alone (no
// ORA-01013 error beside it), tells that 1 and 2 are committed (which psql confirms) and exits 2.
// The split of every size scans each byte a bounded number of times.
TEST_P(ScriptStopAtLock, EndsTheScriptTellingWhatTheServerKept) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const long Key = StallInsertOf("T", 3);
    const std::string Script = Dir.File("inserts.sql");
    const long Count = WriteInserts(Script, Sql("{T}"), static_cast<size_t>(GetParam()) << 20);
    const HeldStop Run = StopScriptAtLock(Script, Key);
    ASSERT_TRUE(Run.Held) << Run.Log;
    const std::string Tail = Run.Log.substr(Run.Log.size() > 4000 ? Run.Log.size() - 4000 : 0);
    EXPECT_EQ(Run.Exit, 2) << Tail;
    const std::string Total = std::to_string(Count);
    EXPECT_NE(Tail.find("Stopped by SIGTERM during statement 3 of " + Total +
                        " (line 3): the server cancelled it, so what it did is undone. "
                        "Statements 1 to 2 ran and are committed; statements 4 to " +
                        Total + " were not run."),
              std::string::npos)
        << Tail;
    // The server's cancel is the stop itself: told by the stop line alone, as a task's stop is.
    EXPECT_EQ(Run.Log.find("ORA-01013"), std::string::npos) << Tail;
    EXPECT_EQ(ServerCount("T"), "2") << Tail;

    const std::regex Split("holds (\\d+) statements on (\\d+) lines \\((\\d+) bytes\\); "
                           "splitting it scanned (\\d+) bytes\\.");
    std::smatch Found;
    ASSERT_TRUE(std::regex_search(Tail, Found, Split)) << Tail;
    EXPECT_EQ(std::stol(Found[1]), Count);
    EXPECT_EQ(std::stol(Found[2]), Count);
    const double Scanned = std::stod(Found[4]) / std::stod(Found[3]);
    EXPECT_GE(Scanned, 1.0) << Found[0];
    EXPECT_LE(Scanned, 3.0) << Found[0];
}

INSTANTIATE_TEST_SUITE_P(Megabytes, ScriptStopAtLock, ::testing::Values(1, 4, 16),
                         [](const ::testing::TestParamInfo<int>& Info) {
                             return std::to_string(Info.param) + "MB";
                         });

// The server finishes statement 3 although the stop's cancel reached it (its trigger waits on the
// lock and takes the cancel as the end of the wait): the statement ran and is committed, and the
// log says so, as the table shows, rather than that it failed. The lock is this test's alone (its
// class and this process's id), so the stop is sent only once statement 3 itself waits inside the
// block that takes the cancel, on a busy machine as on an idle one.
TEST_F(SqlScriptRunsDbTest, ACancelTheServerDidNotActOnIsToldAsAStatementThatRan) {
    if (IsSkipped())
        return;
    CreateTable("T");
    constexpr long LockClass = 0x4B43;
    const long Key = (LockClass << 32) | static_cast<long>(getpid());
    const std::string Name = "\"" + Db().User + "\".\"" + Sql("{T}") + "\"";
    const std::string Function = "\"" + Db().User + "\".\"" + Sql("{T}") + "_WAIT\"";
    RunAsAdministrator("create or replace function " + Function +
                       "() returns trigger language plpgsql as $f$ begin begin perform "
                       "pg_advisory_lock(" +
                       std::to_string(Key) +
                       "); exception when query_canceled then null; end; return new; end $f$; "
                       "create trigger wait before insert on " +
                       Name + " for each row when (new.\"ID\" = 3) execute function " + Function +
                       "()");
    const std::string Script = Dir.File("inserts.sql");
    const long Count = WriteInserts(Script, Sql("{T}"), 4096);
    // Held where only statement 3's trigger waits: this lock's class and id, not granted.
    const std::string Waits =
        "select count(*) from \"pg_locks\" where \"locktype\" = 'advisory' and "
        "not \"granted\" and \"classid\" = " +
        std::to_string(LockClass) + " and \"objid\" = " + std::to_string(getpid());
    HeldStop Run;
    HoldStall(Key);
    const pid_t Child = Start(ScriptArgs(Script));
    Run.Held = WaitUntil(
        Child, [&] { return Value(Waits) == "1"; }, HeldPointPause);
    std::chrono::steady_clock::duration Taken{};
    Run.Exit = StopAndWait(Child, Run.Held ? SIGTERM : 0, Taken);
    ReleaseStall(Key);
    Run.Log = ReadFile(Log);
    ASSERT_TRUE(Run.Held) << Run.Log;
    EXPECT_EQ(Run.Exit, 2) << Run.Log;
    const std::string Total = std::to_string(Count);
    EXPECT_NE(Run.Log.find("Stopped by SIGTERM before statement 4 of " + Total +
                           " (line 4). Statements 1 to 3 ran and are committed; statements 4 to " +
                           Total + " were not run."),
              std::string::npos)
        << Run.Log;
    EXPECT_EQ(ServerCount("T"), "3") << Run.Log;
}

// Statement 2's own commit waits in a deferred check for the lock the test holds (each statement
// of a script outside a transaction is committed as it ends); SIGTERM there: the server rolls
// statement 2 back, and the run says so, with statement 1 alone committed as psql counts, and
// exits 2.
TEST_F(SqlScriptRunsDbTest, AStopInADeferredCheckAtCommitIsToldAsUndone) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const long Key = StallInsertOf("T", 2, /*AtCommit=*/true);
    const std::string Script = Dir.File("inserts.sql");
    WriteFile(Script, Sql(ThreeInserts));
    const HeldStop Run = StopScriptAtLock(Script, Key);
    ASSERT_TRUE(Run.Held) << Run.Log;
    EXPECT_EQ(Run.Exit, 2) << Run.Log;
    EXPECT_NE(Run.Log.find("Stopped by SIGTERM during statement 2 of 3 (line 2): the server "
                           "cancelled it, so what it did is undone. Statement 1 ran and is "
                           "committed; statement 3 was not run."),
              std::string::npos)
        << Run.Log;
    EXPECT_EQ(Run.Log.find("Statements 1 to 2 ran"), std::string::npos) << Run.Log;
    EXPECT_EQ(Run.Log.find("ORA-01013"), std::string::npos) << Run.Log;
    EXPECT_EQ(ServerCount("T"), "1") << Run.Log;
}

// A deferred check that refuses statement 2 at its commit fails that statement with the server's
// message: the run tells statement 1 committed, as psql counts, and exits 1.
TEST_F(SqlScriptRunsDbTest, ADeferredCheckRefusingACommitFailsItsStatement) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const std::string Name = "\"" + Db().User + "\".\"" + Sql("{T}") + "\"";
    const std::string Function = "\"" + Db().User + "\".\"" + Sql("{T}") + "_REFUSE\"";
    RunAsAdministrator("create or replace function " + Function +
                       "() returns trigger language plpgsql as $f$ begin raise exception "
                       "'row 2 refused at commit'; end $f$; create constraint trigger refuse "
                       "after insert on " +
                       Name +
                       " deferrable initially deferred for each row when (new.\"ID\" = 2) "
                       "execute function " +
                       Function + "()");
    const std::string Script = Dir.File("inserts.sql");
    WriteFile(Script, Sql(ThreeInserts));
    const int Exit = Wait(Start(ScriptArgs(Script)));
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, 1) << LogText;
    EXPECT_NE(LogText.find("Statement 2 of 3, at line 2, failed"), std::string::npos) << LogText;
    // The trigger's own text, as a raised application error shows it.
    EXPECT_NE(LogText.find("ORA-20000: row 2 refused at commit"), std::string::npos) << LogText;
    EXPECT_EQ(LogText.find("server error P0001"), std::string::npos) << LogText;
    EXPECT_NE(LogText.find("Statement 1 ran before it and is committed; statement 3 was not run."),
              std::string::npos)
        << LogText;
    EXPECT_EQ(ServerCount("T"), "1") << LogText;
}

// ---- A lost connection --------------------------------------------------------------------------

struct ScriptLossCase {
    const char* Name;
    /// The script; the insert of row 3 waits on the test's lock.
    const char* Text;
    /// Where the loss is told: "3 of 4 (line 3)".
    const char* At;
    /// What the log tells after the statement.
    const char* Told;
    /// Rows of {T} psql counts after the run.
    const char* Kept;
};

void PrintTo(const ScriptLossCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ScriptConnectionLoss : public SqlScriptRunsDbTest,
                             public ::testing::WithParamInterface<ScriptLossCase> {};

// The insert of row 3 waits in the server for a lock the test holds; the run's session is ended
// there (pg_terminate_backend): the run names the statement, says its outcome is unknown and
// which statements are committed (as psql counts them), and exits 2 as a task's lost connection
// does.
TEST_P(ScriptConnectionLoss, EndsNamingTheStatementAndWhatIsCommitted) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const long Key = StallInsertOf("T", 3);
    const std::string Script = Dir.File("inserts.sql");
    WriteFile(Script, Sql(GetParam().Text));
    HoldStall(Key);
    const pid_t Child = Start(ScriptArgs(Script));
    const bool Held = WaitUntil(Child, [&] { return WaitsInStall(Key); });
    if (Held)
        TerminateSessionsOf(Child);
    const int Exit = Wait(Child);
    ReleaseStall(Key);
    const std::string LogText = LogLines();
    ASSERT_TRUE(Held) << LogText;
    EXPECT_EQ(Exit, 2) << LogText;
    EXPECT_NE(
        LogText.find(std::string("The connection to the database was lost during statement ") +
                     GetParam().At + ": " + Sql("insert into {T} values (3, 'c')") +
                     "\nWhether that statement took effect is not known: look at its "
                     "table. " +
                     GetParam().Told),
        std::string::npos)
        << LogText;
    EXPECT_EQ(LogText.find("failed:"), std::string::npos) << LogText;
    EXPECT_EQ(ServerCount("T"), GetParam().Kept) << LogText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptConnectionLoss,
    ::testing::Values(
        ScriptLossCase{"AfterTwoCommitted",
                       "insert into {T} values (1, 'a');\ninsert into {T} values (2, 'b');\n"
                       "insert into {T} values (3, 'c');\ninsert into {T} values (4, 'd');\n",
                       "3 of 4 (line 3)",
                       "Statements 1 to 2 ran and are committed; statement 4 was not run.", "2"},
        ScriptLossCase{"AtTheFirst",
                       "insert into {T} values (3, 'c');\ninsert into {T} values (4, 'd');\n"
                       "insert into {T} values (5, 'e');\n",
                       "1 of 3 (line 1)",
                       "No statement ran before it; statements 2 to 3 were not run.", "0"},
        ScriptLossCase{
            "AtTheLast", "insert into {T} values (1, 'a');\ninsert into {T} values (3, 'c');\n",
            "2 of 2 (line 2)", "Statement 1 ran and is committed; no statement was left.", "1"}),
    [](const ::testing::TestParamInfo<ScriptLossCase>& Info) { return Info.param.Name; });

// ---- Errors a trigger raises --------------------------------------------------------------------

struct ScriptRaiseCase {
    const char* Name;
    /// The trigger function's body before its "return new".
    const char* Raise;
    /// What the log says of it (the trigger's name may follow).
    const char* Said;
    /// The end of what it says, before the statement.
    const char* Then;
};

void PrintTo(const ScriptRaiseCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class ScriptRaisedError : public SqlScriptRunsDbTest,
                          public ::testing::WithParamInterface<ScriptRaiseCase> {};

// A trigger's RAISE of every kind reaches the log in Oracle's words with the user's own text and
// the server's hint on a line of its own, never the server's report ("ERROR:", "CONTEXT:") or a
// bare state.
TEST_P(ScriptRaisedError, ShowsTheUsersTextAndHint) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const std::string Name = "\"" + Db().User + "\".\"" + Sql("{T}") + "\"";
    const std::string Function = "\"" + Db().User + "\".\"" + Sql("{T}") + "_CHECK\"";
    RunAsAdministrator("create or replace function " + Function +
                       "() returns trigger language plpgsql as $f$ begin " + GetParam().Raise +
                       "; return new; end $f$; create trigger check_row before insert on " + Name +
                       " for each row execute function " + Function + "()");
    const int Exit = RunScript("insert into {T} values (1, 'a');\n");
    const std::string LogText = LogLines();
    EXPECT_EQ(Exit, 1) << LogText;
    EXPECT_NE(LogText.find(std::string("exception: ") + GetParam().Said), std::string::npos)
        << LogText;
    EXPECT_NE(LogText.find(std::string(GetParam().Then) + "\nStatement 1 of 1, at line 1, failed"),
              std::string::npos)
        << LogText;
    for (const char* Internal : {"ERROR:", "CONTEXT:", "server error", "()"})
        EXPECT_EQ(LogText.find(Internal), std::string::npos) << Internal << "\n" << LogText;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptRaisedError,
    ::testing::Values(
        ScriptRaiseCase{"EmptyText", "raise exception ''",
                        "ORA-20000: an error without a text, raised by the trigger or procedure ",
                        "_CHECK\""},
        ScriptRaiseCase{"NoTextWithHint", "raise exception using hint = 'use a smaller id'",
                        "ORA-20000: an error without a text, raised by the trigger or "
                        "procedure ",
                        "_CHECK\"\nAction: use a smaller id"},
        ScriptRaiseCase{"BareRaise", "raise",
                        "ORA-06510: PL/SQL: unhandled user-defined exception\na RAISE naming no "
                        "error, outside an exception handler, in the trigger or procedure ",
                        "_CHECK\""},
        ScriptRaiseCase{"OwnState",
                        "raise exception 'custom fault' using errcode = 'P0099', hint = 'call "
                        "the desk'",
                        "ORA-20099: custom fault\nAction: call the desk", "call the desk"},
        ScriptRaiseCase{"CheckViolation",
                        "raise exception 'bad value' using errcode = 'check_violation'",
                        "ORA-02290: check constraint (raised by the trigger or procedure ",
                        "_CHECK\") violated\nbad value"}),
    [](const ::testing::TestParamInfo<ScriptRaiseCase>& Info) { return Info.param.Name; });

/// The most address space the process has held, in bytes (VmPeak).
size_t PeakAddressSpace(pid_t Process) {
    const std::string Status = ReadFile("/proc/" + std::to_string(Process) + "/status");
    const size_t At = Status.find("VmPeak:");
    return At == std::string::npos ? 0 : std::stoul(Status.substr(At + 7)) * 1024;
}

// The whole program held to an address space of what a three-statement script takes, at the
// same statement, and three times a 32 MB script: the script is read, checked for client commands
// and run to statement 3 within that (it took about four times its size, with a list of its
// statements and a copy in the log), and the log names statements without copying the script.
TEST_F(SqlScriptRunsDbTest, AScriptRunsWithinThreeTimesItsSize) {
    if (IsSkipped())
        return;
    CreateTable("T");
    const long Key = StallInsertOf("T", 3);
    const std::string Small = Dir.File("small.sql");
    WriteFile(Small, Sql(ThreeInserts));
    size_t Base = 0;
    const HeldStop SmallRun =
        StopScriptAtLock(Small, Key, "", [&](pid_t Child) { Base = PeakAddressSpace(Child); });
    ASSERT_TRUE(SmallRun.Held) << SmallRun.Log;
    ASSERT_GT(Base, 0u);
    Exec("delete from {T}");

    const std::string Script = Dir.File("inserts.sql");
    const size_t Bytes = size_t(32) << 20;
    const long Count = WriteInserts(Script, Sql("{T}"), Bytes);
    const HeldStop Run = StopScriptAtLock(
        Script, Key, "ulimit -v " + std::to_string((Base + 3 * Bytes) / 1024) + " && ");
    const std::string Tail = Run.Log.substr(Run.Log.size() > 4000 ? Run.Log.size() - 4000 : 0);
    ASSERT_TRUE(Run.Held) << Tail;
    EXPECT_EQ(Run.Exit, 2) << Tail;
    EXPECT_NE(Tail.find("Stopped by SIGTERM during statement 3 of " + std::to_string(Count) +
                        " (line 3): the server cancelled it"),
              std::string::npos)
        << Tail;
    EXPECT_EQ(ServerCount("T"), "2") << Tail;
    EXPECT_LT(Run.Log.size(), size_t(64) << 10) << "the log copies the script";
}

// A stop asked while the run opens the script (the test holds that open) is seen by the split,
// before any statement is sent.
TEST_F(SqlScriptRunsDbTest, AStopBeforeTheSplitSendsNoStatement) {
    if (IsSkipped())
        return;
    const int Opens = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (Opens < 0)
        GTEST_SKIP() << "this process may not hold another's opens";
    CreateTable("T");
    const std::string Script = Dir.File("inserts.sql");
    WriteInserts(Script, Sql("{T}"), 1 << 20);
    ASSERT_EQ(fanotify_mark(Opens, FAN_MARK_ADD, FAN_OPEN_PERM, AT_FDCWD, Script.c_str()), 0);
    const pid_t Child = Start(ScriptArgs(Script));
    pollfd Asked{Opens, POLLIN, 0};
    const bool Held = poll(&Asked, 1, 30000) == 1;
    if (Held)
        kill(Child, SIGTERM);
    close(Opens);
    const int Exit = Wait(Child);
    ASSERT_TRUE(Held);
    const std::string LogText = ReadFile(Log);
    EXPECT_EQ(Exit, 2) << LogText;
    EXPECT_NE(LogText.find("The split of the script into statements was given up before its "
                           "first statement: the run was asked to stop."),
              std::string::npos)
        << LogText;
    EXPECT_NE(LogText.find("Stopped by SIGTERM while the script " + Script +
                           " was split into statements: no statement was sent to the database."),
              std::string::npos)
        << LogText;
    EXPECT_EQ(ServerCount("T"), "0") << LogText;
}

} // namespace
