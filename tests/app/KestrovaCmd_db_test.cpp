// Guards unattended runs of the built KestrovaCmd against the stand-in database: the logon from
// the session file or the arguments, every task kind from its session file, workspaces, SQL files,
// the generated shell script, the log lines and the exit statuses.
#include "app/UKestrova.h"
#include "app/UStartup.h"
#include "core/batch/UBatchOptions.h"
#include "core/session/UConvertSession.h"
#include "core/factory/UConvertSessionObjectFactory.h"
#include "app/USessionSaver.h"
#include "core/ports/UUIAgent.h"
#include "database/logon/UDBLogon.h"
#include "database/logon/UDBLogonOptions.h"
#include "database/logon/UDBObjectFactory.h"
#include "database/logon/ULogonBatchOptions.h"
#include "tests/db/DbLayerTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// The messages of a log file, each line without its time stamp.
std::vector<std::string> LogMessages(const std::string& FileName) {
    // A file that does not exist gives an empty list, so a run that wrote no log fails the
    // caller's expectations instead of the reading.
    std::vector<std::string> Messages;
    if (!std::filesystem::exists(FileName))
        return Messages;
    std::istringstream Text(ReadFile(FileName));
    std::string Line;
    while (std::getline(Text, Line)) {
        // getline takes off the LF only; the CR of a CRLF line would make whole-line comparisons
        // fail.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        // The stamp ends at the first "] ". A line that begins with its level, as "[info]\tt.ldr",
        // has a tab after the bracket, so the level is not taken for a stamp and stays in the
        // message.
        const size_t Stamp = Line.find("] ");
        Messages.push_back(!Line.empty() && Line[0] == '[' && Stamp != std::string::npos
                               ? Line.substr(Stamp + 2)
                               : Line);
    }
    return Messages;
}

// Compares whole lines, unlike PositionOf, so it suits messages whose full text is known
// beforehand.
bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

// Finds the first line that holds Text anywhere in it, which suits lines with an elapsed time or
// other changing parts. The result is signed so that -1 can mean "not found" and two positions can
// be compared for order.
long PositionOf(const std::vector<std::string>& Lines, const std::string& Text) {
    for (size_t Index = 0; Index < Lines.size(); ++Index)
        if (Lines[Index].find(Text) != std::string::npos)
            return static_cast<long>(Index);
    return -1;
}

// Serves the failure messages, and the searches that look through the whole log at once.
std::string Joined(const std::vector<std::string>& Lines) {
    std::string Text;
    for (const auto& Line : Lines)
        Text += Line + "\n";
    return Text;
}

/// The sample of the load tests: dates, numbers, a quoted value over two lines, a quote inside a
/// value, and one row whose date cannot be stored.
const char* const SampleCsv = "id,name,hired,salary,note\n"
                              "1,Alice,2020-01-15,1000.50,plain\n"
                              "2,Bob,2021-02-28,2000,\"two\nlines\"\n"
                              "3,Carol,2022-13-45,3000,bad date\n"
                              "4,Dave,2023-07-04,-12.25,\"say \"\"hi\"\"\"\n";

// The columns stand in the order of the sample's header and agree with the DestFields that
// LoadSession writes; a change to one needs the same change to the other.
const char* const EmpColumns =
    "(ID NUMBER(10), NAME VARCHAR2(40), HIRED DATE, SALARY NUMBER(10,2), NOTE VARCHAR2(100))";

// A test writes its source and session files into Dir, runs the built program as a child process
// through RunCmd or RunCmdCapturing, and then checks the exit status, the log and the table.
// Nothing but files, arguments and environment variables passes between the test and the child.
class KestrovaCmdDbTest : public dbtest::LoggedOnTest {
protected:
    void SetUp() override {
        LoggedOnTest::SetUp();
        // A skip or a fatal failure in the base's SetUp only ends that function, so it has to be
        // looked for here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        InitializeModules();
    }
    // Several rows check a run that never reaches the table: they need no logon of their own.
    bool LogsOnAtSetUp() const override { return false; }

    /// A "File To Table" session of a delimited file into Table (no logon sections).
    std::string LoadSession(const std::string& SourceFile, const std::string& Table,
                            const std::string& Type = "Csv", const std::string& Delimiter = ",") {
        // Type goes into both ConvertType and SourceType: "Txt" gives "TxtToTable" and "Txt".
        // Several tests search this text for "LoadType=0\n", "SourceEncodingName=utf8",
        // "ErrorsToAllow=10" or a DestFields entry and replace it by its length; if the wording
        // here changes, their find gives npos and replace throws.
        return "[Load]\nConvertType=" + Type + "ToTable\nSourceType=" + Type +
               "\nDestType=Table\nSourceStoreType=File\n"
               "SourceFile=" +
               SourceFile + "\nSourceEncodingName=utf8\nSourceDelimiter=" + Delimiter +
               "\nSourceQuotedBy=\"\nSourceHeader=1\nSourceMultiLine=1\n"
               "DestSchema=" +
               Db().User + "\nDestTable=" + Table +
               "\nLoadType=0\n"
               "SaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#yyyy-mm-dd#|"
               "SALARY#NUMBER(10,2)##|NOTE#VARCHAR2(100)##\n"
               "ErrorsToAllow=10\n";
    }

    /// A "Table To File" session of Table into a CSV file (no logon sections).
    std::string UnloadSession(const std::string& Table, const std::string& DestFile) {
        // The columns are not named, so the output is expected to hold the table's own.
        // ATextFileIsWrittenInTheEncodingAskedForOrNotAtAll replaces the text "Encoding=utf8",
        // which therefore has to stay as it is.
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Csv\n"
               "SourceSchema=" +
               Db().User + "\nSourceTable=" + Table + "\nDestFile=" + DestFile +
               "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\n"
               "DestReplaceCRLF=0\nFileType=csv\n";
    }

    /// The logon of the fixture's user with its password saved (enciphered).
    void AddLogonSections(const std::string& SessionFile,
                          std::vector<std::string> Sections = {"SourceDB", "TargetDB"}) {
        // Call this after the session file has been written, since the sections go into that same
        // file; writing the session text anew drops them.
        TOracleDBLogonOption Option;
        Option.Username = Db().User;
        Option.Password = Db().Password;
        Option.SavePassword = true;
        Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
        Option.SetServerText(Db().ServerText());
        for (const auto& Section : Sections)
            Option.SaveToIni(SessionFile, Section);
    }

    // The password stands in the arguments themselves, so a test that wants it from elsewhere
    // builds its own list.
    std::vector<std::string> LogonArgs() const {
        return {"oracle_username=" + Db().User, "oracle_password=" + Db().Password,
                "oracle_database=" + Db().ServerText()};
    }

    /// Runs the built KestrovaCmd with the arguments; gives its exit status.
    int RunCmd(const std::vector<std::string>& Args) {
        // The program's path and each argument are quoted for the shell, so a blank, quote or
        // dollar sign in a path arrives as part of one argument.
        std::string Command = ShellQuote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Args)
            Command += " " + ShellQuote(Arg);
        // No process ends with -1, so a command whose status was not stored cannot pass for a
        // result a test expects.
        int ExitCode = -1;
        // The run starts in the test's folder, which is why tests can give bare names such as
        // session=t.ldr. The error stream is dropped; a test that needs it uses RunCmdCapturing.
        RunCommand("cd " + ShellQuote(Dir.Path().string()) + " && " + Command + " 2>/dev/null",
                   &ExitCode);
        return ExitCode;
    }

    /// Runs the built KestrovaCmd in Folder (the test's folder when empty) and keeps what it wrote
    /// on the standard output and error streams; gives its exit status.
    int RunCmdCapturing(const std::vector<std::string>& Args, std::string& Out, std::string& Err,
                        const std::string& Folder = "") {
        std::string Command = ShellQuote(KESTROVA_CMD_PROGRAM);
        for (const auto& Arg : Args)
            Command += " " + ShellQuote(Arg);
        // Both files lie in the test's folder even when the run starts elsewhere, and the next
        // capturing run of the test writes them anew.
        const std::string OutFile = Dir.File("stdout.txt");
        const std::string ErrFile = Dir.File("stderr.txt");
        int ExitCode = -1;
        RunCommand("cd " + ShellQuote(Folder.empty() ? Dir.Path().string() : Folder) + " && " +
                       Command + " >" + ShellQuote(OutFile) + " 2>" + ShellQuote(ErrFile),
                   &ExitCode);
        // Out and Err are replaced as a whole, so a caller can pass the same two strings to one
        // run after another.
        Out = ReadFile(OutFile);
        Err = ReadFile(ErrFile);
        return ExitCode;
    }

    /// The logon arguments followed by the others.
    std::vector<std::string> WithLogon(const std::vector<std::string>& Args) const {
        // The logon goes first, so an oracle_password among the others is the second one given;
        // ArgumentsThatMeanNothingStopTheRunWithTheUsage uses that for its repeated argument.
        std::vector<std::string> All = LogonArgs();
        All.insert(All.end(), Args.begin(), Args.end());
        return All;
    }

    // Dropping first gives an empty table, which the loops that load the same table once per case
    // depend on for their row counts. Name is the bare name; the braces added here make it the
    // placeholder that Sql("{EMP}") also uses.
    void CreateEmpTable(const std::string& Name) {
        DropTable(Name);
        Exec("create table {" + Name + "} " + EmpColumns);
    }

    // The bad-row files that the tests read are looked for under this home's data folder, in
    // "Kestrova".
    ScopedUserHome Home;
    // A password set in the environment of whoever runs the tests could serve a logon that a test
    // means to fail, so the variable is taken away for the length of the test.
    ScopedEnv NoPasswordVariable{CmdLinePasswordVariable, std::nullopt};
    TempDir Dir;
    // Members are built in the order they are declared, so this one has to stay below Dir.
    std::string Log = Dir.File("run.log");
};

// ---- Load and unload
// -----------------------------------------------------------------------------

TEST_F(KestrovaCmdDbTest, LoadsAndUnloadsWithTheLogonInTheSessionFile) {
    // The unload in the second half reads the rows that the load in the first half stored, so the
    // two belong together and in this order.
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    AddLogonSections(Dir.File("t.ldr"));

    // Three of the four rows are stored, yet the one rejected row, Carol's with month 13, is
    // enough to keep the run from counting as a success.
    EXPECT_EQ(RunCmd({"session=t.ldr", "logfile=t.log"}), ExitItemsFailed);
    const auto LoadLog = LogMessages(Dir.File("t.log"));
    EXPECT_TRUE(Contains(LoadLog, "[info]\tt.ldr")) << Joined(LoadLog);
    EXPECT_TRUE(Contains(LoadLog, "Total Convert Records: 3")) << Joined(LoadLog);
    // The line goes on with an elapsed time, so only its beginning can be compared.
    EXPECT_NE(PositionOf(LoadLog, "3 records    Elapsed: "), -1) << Joined(LoadLog);
    EXPECT_NE(PositionOf(LoadLog, ".  1 rows can not convert."), -1) << Joined(LoadLog);
    // The database gives numbers without trailing zeros, so the file's 1000.50 comes back as
    // 1000.5. ID 3 is missing because its date was refused.
    auto Loaded = Rows("select ID, NAME, to_char(HIRED, 'yyyy-mm-dd'), SALARY, NOTE from {EMP} "
                       "order by ID");
    // The quoted value keeps the LF the file holds.
    EXPECT_EQ(Loaded, (std::vector<std::vector<std::string>>{
                          {"1", "Alice", "2020-01-15", "1000.5", "plain"},
                          {"2", "Bob", "2021-02-28", "2000", "two\nlines"},
                          {"4", "Dave", "2023-07-04", "-12.25", "say \"hi\""}}));

    // The log is a file of its own, so the total checked below cannot be the one left by the load.
    WriteFile(Dir.File("u.uld"), UnloadSession(Sql("{EMP}"), Dir.File("out.csv")));
    AddLogonSections(Dir.File("u.uld"));
    EXPECT_EQ(RunCmd({"session=u.uld", "logfile=u.log"}), ExitSucceeded);
    const auto UnloadLog = LogMessages(Dir.File("u.log"));
    EXPECT_TRUE(Contains(UnloadLog, "Total Convert Records: 3")) << Joined(UnloadLog);
    // A one-item run ends without the item counts.
    EXPECT_EQ(UnloadLog.back(), "End Convert");
    const std::string Output = ReadFile(Dir.File("out.csv"));
    EXPECT_NE(Output.find("\"ID\",\"NAME\",\"HIRED\",\"SALARY\",\"NOTE\""), std::string::npos)
        << Output;
    // A value with a line break keeps it inside the quotes, and a quote inside a value is doubled,
    // so the file can be read back as it was.
    EXPECT_NE(Output.find("\"Alice\""), std::string::npos) << Output;
    EXPECT_NE(Output.find("\"two\nlines\""), std::string::npos) << Output;
    EXPECT_NE(Output.find("\"say \"\"hi\"\"\""), std::string::npos) << Output;
    // The rejected row never reached the table, so it cannot come out of it.
    EXPECT_EQ(Output.find("Carol"), std::string::npos) << Output;
}

TEST_F(KestrovaCmdDbTest, LoadsAndUnloadsWithLogonArguments) {
    // The session files of this test get no logon sections, so the arguments are all the program
    // has to log on with.
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    std::vector<std::string> Args = LogonArgs();
    Args.push_back("session=t.ldr");
    Args.push_back("logfile=" + Log);
    EXPECT_EQ(RunCmd(Args), ExitItemsFailed);
    EXPECT_EQ(Value("select count(*) from {EMP}"), "3");

    // The short names, and the password from the environment instead of the command line.
    WriteFile(Dir.File("u.uld"), UnloadSession(Sql("{EMP}"), Dir.File("out.csv")));
    // Set over the fixture's own removal of the variable. It ends before the fixture's members do,
    // so the two are undone in the reverse order of their making.
    ScopedEnv Password(CmdLinePasswordVariable, Db().Password);
    // No password is among these arguments; the logon can succeed only with the one from the
    // environment.
    EXPECT_EQ(RunCmd({"username=" + Db().User, "database=" + Db().ServerText(), "session=u.uld",
                      "logfile=" + Log}),
              ExitSucceeded)
        << Joined(LogMessages(Log));
    EXPECT_NE(ReadFile(Dir.File("out.csv")).find("\"Dave\""), std::string::npos);
}

// A password given alone on the command line serves the logon the session file gives without
// one (the file should not keep it), and is never written to the log.
TEST_F(KestrovaCmdDbTest, APasswordArgumentAloneServesTheSessionFilesLogon) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("good.csv"), "id,name,hired,salary,note\n1,A,2020-01-01,1,x\n");
    WriteFile(Dir.File("good.ldr"), LoadSession(Dir.File("good.csv"), Sql("{EMP}")));
    // The section gets a user and a server but no password: Password is left unset and
    // SavePassword is false.
    TOracleDBLogonOption Option;
    Option.Username = Db().User;
    Option.SavePassword = false;
    Option.Protocol = TOracleDBLogonOption::TcpIpConnect;
    Option.SetServerText(Db().ServerText());
    // Only the target's section is written, which serves both sides, as
    // SourceSectionWithoutTargetSectionFailsTheTargetLogon checks.
    Option.SaveToIni(Dir.File("good.ldr"), "TargetDB");
    // The long and the short name of the argument have to behave alike.
    for (const std::string Name : {"oracle_password", "password"}) {
        SCOPED_TRACE(Name);
        // Without this the row of the first pass would still be there, and the count of 1 would
        // not belong to the second.
        Exec("delete from {EMP}");
        const std::string RunLog = Dir.File(Name + ".log");
        EXPECT_EQ(RunCmd({Name + "=" + Db().Password, "session=good.ldr", "logfile=" + RunLog}),
                  ExitSucceeded)
            << Joined(LogMessages(RunLog));
        EXPECT_EQ(Value("select count(*) from {EMP}"), "1");
        // The check runs on the raw file instead of its split messages, so no part of a line
        // escapes it.
        EXPECT_EQ(ReadFile(RunLog).find(Db().Password), std::string::npos) << ReadFile(RunLog);
    }
    // A wrong one is refused by the server as the password, not passed over.
    const std::string WrongLog = Dir.File("wrong.log");
    // Had the argument been ignored, the file's logon would fail for want of a password.
    // ORA-01017, the refusal of a user name or password, shows that the given one was sent.
    EXPECT_EQ(RunCmd({"oracle_password=not-the-one", "session=good.ldr", "logfile=" + WrongLog}),
              ExitRunFailed);
    EXPECT_NE(ReadFile(WrongLog).find("ORA-01017"), std::string::npos) << ReadFile(WrongLog);
    EXPECT_EQ(ReadFile(WrongLog).find("not-the-one"), std::string::npos) << ReadFile(WrongLog);
}

TEST_F(KestrovaCmdDbTest, ExitStatusTellsSuccessFromFailures) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("good.csv"), "id,name,hired,salary,note\n1,A,2020-01-01,1,x\n");
    WriteFile(Dir.File("good.ldr"), LoadSession(Dir.File("good.csv"), Sql("{EMP}")));
    std::vector<std::string> Args = LogonArgs();
    Args.push_back("session=good.ldr");
    Args.push_back("logfile=" + Log);
    EXPECT_EQ(RunCmd(Args), ExitSucceeded);

    // The same session as in the run that succeeded, so the password is the only thing that can
    // fail this one.
    std::vector<std::string> WrongPassword = {"oracle_username=" + Db().User,
                                              "oracle_password=wrong",
                                              "oracle_database=" + Db().ServerText(),
                                              "session=good.ldr", "logfile=" + Dir.File("bad.log")};
    // ExitRunFailed stands for a run that could not do its work at all; a run that worked but
    // rejected rows or items gives ExitItemsFailed.
    EXPECT_EQ(RunCmd(WrongPassword), ExitRunFailed);
    const auto Messages = LogMessages(Dir.File("bad.log"));
    // The lines below read the first three messages by index, so a shorter log has to end the test
    // here.
    ASSERT_GE(Messages.size(), 3u);
    // The log's first line, the session file, goes out before the logon.
    EXPECT_EQ(Messages[0], "[info]\tgood.ldr");
    EXPECT_EQ(Messages[1],
              "[error]\tCan not logon, Step: SourceDBObjectFactory.GetDBLogon.CmdLogon");
    EXPECT_NE(Messages[2].find("Can not via cmd login database "), std::string::npos);
    EXPECT_NE(Messages[2].find("ORA-01017"), std::string::npos) << Messages[2];
    // Nothing ran: the table still holds the one row.
    EXPECT_EQ(Value("select count(*) from {EMP}"), "1");
}

TEST_F(KestrovaCmdDbTest, SourceSectionWithoutTargetSectionFailsTheTargetLogon) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    // The source side can log on, so a failure can come only from the target side, which has
    // neither arguments nor a section.
    AddLogonSections(Dir.File("t.ldr"), {"SourceDB"});
    EXPECT_EQ(RunCmd({"session=t.ldr", "logfile=" + Log}), ExitRunFailed);
    // The whole log is compared: after the refusal no convert line may follow.
    EXPECT_EQ(
        LogMessages(Log),
        (std::vector<std::string>{
            "[info]\tt.ldr", "[error]\tCan not logon Target DB, no cmd params, no ini values."}));
    EXPECT_EQ(Value("select count(*) from {EMP}"), "0");

    // A target section alone serves both sides.
    WriteFile(Dir.File("t2.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    AddLogonSections(Dir.File("t2.ldr"), {"TargetDB"});
    EXPECT_EQ(RunCmd({"session=t2.ldr", "logfile=" + Dir.File("t2.log")}), ExitItemsFailed);
    EXPECT_EQ(Value("select count(*) from {EMP}"), "3");
}

// ---- Task kinds
// ----------------------------------------------------------------------------------

TEST_F(KestrovaCmdDbTest, EachTaskKindRunsFromItsSessionFile) {
    // EMP takes the rows of both load cases; EMPA and EMPB are the sources of the unload cases.
    CreateEmpTable("EMP");
    CreateEmpTable("EMPA");
    CreateEmpTable("EMPB");
    // One row a table, with names found nowhere else, so "Ann" or "Ben" in an output file tells
    // which table it came from.
    Exec("insert into {EMPA} (ID, NAME, HIRED, SALARY, NOTE) values (1, 'Ann', "
         "to_date('2020-01-02','yyyy-mm-dd'), 10, 'a')");
    Exec("insert into {EMPB} (ID, NAME, HIRED, SALARY, NOTE) values (2, 'Ben', "
         "to_date('2021-03-04','yyyy-mm-dd'), 20, 'b')");
    const std::string User = Db().User;

    // Tabs separate the values here, and the session names the delimiter by the word TAB.
    WriteFile(Dir.File("emp.txt"), "id\tname\thired\tsalary\tnote\n7\tTab\t2020-05-06\t7\tt\n");
    std::filesystem::create_directories(Dir.File("in"));
    WriteFile(Dir.File("in/one.csv"), "id,name,hired,salary,note\n11,One,2020-01-01,1,x\n");
    WriteFile(Dir.File("in/two.csv"), "id,name,hired,salary,note\n12,Two,2020-01-02,2,y\n");
    std::filesystem::create_directories(Dir.File("out"));

    // The two cases that read several tables take this comma-separated list as SelectedItems.
    const std::string Tables = Sql("{EMPA}") + "," + Sql("{EMPB}");
    struct Case {
        std::string Kind;
        std::string File;
        std::string Text;
        // Lines that have to stand in the log whole; the cases over several files or tables add
        // the item counts to the record total.
        std::vector<std::string> Summary;
    };
    // The cases run in this order against the same tables, and the two loads add to EMP without
    // emptying it.
    const Case Cases[] = {
        {"File To Table",
         "txt.ldr",
         LoadSession(Dir.File("emp.txt"), Sql("{EMP}"), "Txt", "TAB"),
         {"Total Convert Records: 1"}},
        {"Files To Table",
         "set.ldm",
         "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
         "DataFolder=" +
             Dir.File("in") +
             "/\nFilter=*.csv\nRecursive=0\n"
             "SourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\nSourceHeader=1\n"
             "DestSchema=" +
             User + "\nDestTable=" + Sql("{EMP}") +
             "\nLoadType=0\n"
             "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#yyyy-mm-dd#|"
             "SALARY#NUMBER(10,2)##|NOTE#VARCHAR2(100)##\n",
         {"Total Convert Records: 2", "Total 2 files", "Converted 2 files", "Succeeded 2 files",
          "Failed (partly) 0 files"}},
        {"Table To File",
         "table.uld",
         UnloadSession(Sql("{EMPA}"), Dir.File("out/table.csv")),
         {"Total Convert Records: 1"}},
        {"Query To File",
         "query.ulq",
         "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\n"
         "Sql=select ID, NAME from " +
             Sql("{EMPB}") + "{<br>}order by ID\nDestFile=" + Dir.File("out/query.csv") +
             "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\n"
             "FileType=csv\n",
         {"Total Convert Records: 1"}},
        {"Similar Tables To File",
         "similar.uls",
         "[Unload]\nConvertType=TableSetToSelectFile\nSourceType=TableSet\nDestType=Csv\n"
         "SourceSchema=" +
             User + "\nSelectedItems=" + Tables + "\nDestFile=" + Dir.File("out/similar.csv") +
             "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\n"
             "FileType=csv\n",
         {"Total Convert Records: 2", "Total 2 tables", "Succeeded 2 tables"}},
        {"Tables To Files",
         "each.ula",
         "[Unload]\nConvertType=TableSetToSelectFileSet\nSourceType=TableSet\nDestType=CsvSet\n"
         "SourceSchema=" +
             User + "\nSelectedItems=" + Tables + "\nDestFolder=" + Dir.File("out/each") +
             "/\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\n"
             "FileType=csv\n",
         {"Total Convert Records: 2", "Total 2 tables", "Succeeded 2 tables"}},
    };
    // A folder apart from the other outputs, so that the count of files below meets those of the
    // last case alone.
    std::filesystem::create_directories(Dir.File("out/each"));
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Kind);
        WriteFile(Dir.File(Item.File), Item.Text);
        // Several cases expect the same line "Total Convert Records: 1"; with one log for all of
        // them, an earlier case could satisfy a later one.
        const std::string KindLog = Dir.File(Item.File + ".log");
        std::vector<std::string> Args = LogonArgs();
        Args.push_back("session=" + Dir.File(Item.File));
        Args.push_back("logfile=" + KindLog);
        EXPECT_EQ(RunCmd(Args), ExitSucceeded) << Joined(LogMessages(KindLog));
        const auto Messages = LogMessages(KindLog);
        for (const auto& Line : Item.Summary)
            EXPECT_TRUE(Contains(Messages, Line)) << Line << "\n" << Joined(Messages);
    }

    // One row from the tab-separated file and one from each of the two files in the folder.
    EXPECT_EQ(Value("select count(*) from {EMP}"), "3");
    EXPECT_NE(ReadFile(Dir.File("out/table.csv")).find("Ann"), std::string::npos);
    EXPECT_NE(ReadFile(Dir.File("out/query.csv")).find("Ben"), std::string::npos);
    const std::string Similar = ReadFile(Dir.File("out/similar.csv"));
    EXPECT_NE(Similar.find("Ann"), std::string::npos) << Similar;
    EXPECT_NE(Similar.find("Ben"), std::string::npos) << Similar;
    // The iterator does not go into subfolders. Two tables were selected, so two files are
    // expected.
    size_t Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.File("out/each")))
        Files += Entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(Files, 2u);
}

// ---- Workspaces and SQL files
// --------------------------------------------------------------------

TEST_F(KestrovaCmdDbTest, WorkspaceRunsItsSessionsInOrderAndLogsAMissingOne) {
    CreateEmpTable("EMPA");
    CreateEmpTable("EMPB");
    WriteFile(Dir.File("a.csv"), "id,name,hired,salary,note\n1,A,2020-01-01,1,x\n");
    WriteFile(Dir.File("b.csv"),
              "id,name,hired,salary,note\n2,B,2020-01-02,2,y\n3,C,2020-01-03,3,z\n");
    WriteFile(Dir.File("a.ldr"), LoadSession(Dir.File("a.csv"), Sql("{EMPA}")));
    WriteFile(Dir.File("b.ldr"), LoadSession(Dir.File("b.csv"), Sql("{EMPB}")));
    // The list is out of alphabetical order, so running the sessions sorted would not pass. Its
    // lines end in CRLF, and the CR must not become part of a name.
    WriteFile(Dir.File("all.txt"), Dir.File("b.ldr") + "\r\n" + Dir.File("gone.ldr") + "\r\n" +
                                       Dir.File("a.ldr") + "\r\n");
    std::vector<std::string> Args = LogonArgs();
    Args.push_back("workspace=" + Dir.File("all.txt"));
    Args.push_back("logfile=" + Log);
    // The missing session failed alone; the others ran.
    EXPECT_EQ(RunCmd(Args), ExitItemsFailed);

    // b.csv has two rows and a.csv one, so the two totals differ and each can be tied to its
    // session.
    const auto Messages = LogMessages(Log);
    const long B = PositionOf(Messages, "[info]\t" + Dir.File("b.ldr"));
    const long BTotal = PositionOf(Messages, "Total Convert Records: 2");
    const long Gone =
        PositionOf(Messages, "[error]\tsession file: " + Dir.File("gone.ldr") + " not exists.");
    const long A = PositionOf(Messages, "[info]\t" + Dir.File("a.ldr"));
    const long ATotal = PositionOf(Messages, "Total Convert Records: 1");
    // Testing B against 0 is enough to catch any line that is missing: a -1 further on breaks the
    // rising chain.
    EXPECT_TRUE(B >= 0 && B < BTotal && BTotal < Gone && Gone < A && A < ATotal)
        << Joined(Messages);
    EXPECT_EQ(Value("select count(*) from {EMPA}"), "1");
    EXPECT_EQ(Value("select count(*) from {EMPB}"), "2");
}

TEST_F(KestrovaCmdDbTest, SqlFileRunsOnTheChosenSide) {
    DropTable("MADE");
    struct Case {
        std::string Arg;
        std::string Statement;
        // Empty for the statement that creates the table, as there is no row to look up after it.
        std::string Id;
    };
    // The order matters: the first script makes the table that the other two insert into.
    const Case Cases[] = {
        {"source_sql", "create table {MADE} (ID NUMBER(10), NAME VARCHAR2(20));\n", ""},
        {"dest_sql", "insert into {MADE} values (1, 'dest');\n", "1"},
        {"sql", "insert into {MADE} values (2, 'check');\n", "2"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Arg);
        // The script starts with the UTF-8 byte-order mark, which must not reach the server as
        // part of the first statement.
        WriteFile(Dir.File("script.sql"), "\xEF\xBB\xBF" + Sql(Item.Statement));
        std::vector<std::string> Args = LogonArgs();
        Args.push_back(Item.Arg + "=" + Dir.File("script.sql"));
        Args.push_back("logfile=" + Log);
        EXPECT_EQ(RunCmd(Args), ExitSucceeded) << Joined(LogMessages(Log));
        if (!Item.Id.empty()) {
            // Each insert is looked up by its own ID, so a row left by the case before cannot
            // stand in for it.
            EXPECT_EQ(Value("select NAME from {MADE} where ID = " + Item.Id),
                      Item.Arg == "sql" ? "check" : "dest");
        }
    }
    const auto Messages = LogMessages(Log);
    EXPECT_TRUE(Contains(Messages, "[info]\tstart execute sql."));
    EXPECT_TRUE(Contains(Messages, "[info]\tend execute sql."));
    DropTable("MADE");
}

TEST_F(KestrovaCmdDbTest, FailingSqlFileIsLoggedAndFailsTheRun) {
    // The server answers a select from a table it does not know with ORA-00942, which needs no
    // table made by the test.
    WriteFile(Dir.File("bad.sql"), "select * from NO_SUCH_TABLE_AT_ALL;\n");
    std::vector<std::string> Args = LogonArgs();
    Args.push_back("sql=" + Dir.File("bad.sql"));
    Args.push_back("logfile=" + Log);
    EXPECT_EQ(RunCmd(Args), ExitRunFailed);
    const auto Messages = LogMessages(Log);
    const long Error = PositionOf(Messages, "[error]\texception: ORA-00942");
    EXPECT_NE(Error, -1) << Joined(Messages);
    // The closing line is written after a failure too, so the log shows that the script's part is
    // over.
    EXPECT_TRUE(Contains(Messages, "[info]\tend execute sql."));
}

// A failing statement of a script used to be named by its error alone: the log now says which
// statement failed (its number and line), what ran before it and is committed, and what was not
// run, as the SQL window says it. A bind variable that nothing sets ran as NULL; it is refused as
// the server refuses it.
TEST_F(KestrovaCmdDbTest, FailingScriptStatementIsNamedWithWhatRanBeforeIt) {
    struct TCase {
        const char* Name;
        std::string Script;
        std::vector<std::string> Lines;
        // The count and the sum of the IDs that stay in the table: "2 rows, 3" means that the rows
        // 1 and 2 were committed and row 3 was not.
        const char* Kept;
    };
    const std::string Table = Sql("{SCRIPTED}");
    const TCase Cases[] = {
        {"a bind variable that nothing sets",
         "insert into " + Table + " values (1, 'a');\n\ninsert into " + Table +
             " values (2, :x);\ninsert into " + Table + " values (3, 'c');\n",
         {"[error]\texception: ORA-01008: not all variables bound",
          "Nothing sets the bind variable :x of the statement: insert into " + Table +
              " values (2, :x)",
          "Statement 2 of 3, at line 3, failed: insert into " + Table + " values (2, :x)",
          "Statement 1 ran before it and is committed; statement 3 was not run."},
         "1 rows, 1"},
        {"the first statement",
         "insert into NO_SUCH_TABLE_AT_ALL values (1);\ninsert into " + Table +
             " values (1, 'a');\n",
         {"[error]\texception: ORA-00942: table or view does not exist",
          "Statement 1 of 2, at line 1, failed: insert into NO_SUCH_TABLE_AT_ALL values (1)",
          "No statement ran before it; statement 2 was not run."},
         "0 rows, 0"},
        {"the last of a statement over two lines",
         "insert into " + Table + " values (1, 'a');\ninsert into " + Table +
             " values (2, 'b');\n-- the value is too long\ninsert into " + Table +
             "\n  values (3, 'much-too-long-a-name');\n",
         {"Statement 3 of 3, at line 4, failed: insert into " + Table +
              "   values (3, 'much-too-long-a-name')",
          "Statements 1 to 2 ran before it and are committed; it was the last."},
         "2 rows, 3"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        DropTable("SCRIPTED");
        // NAME takes 10 characters, so the 20 of 'much-too-long-a-name' make the last case fail at
        // the server after two rows went in.
        Exec("create table {SCRIPTED} (ID NUMBER(10), NAME VARCHAR2(10))");
        WriteFile(Dir.File("script.sql"), Case.Script);
        // Some lines could be matched by what the case before logged, so each case starts without
        // a log.
        std::filesystem::remove(Log);
        std::vector<std::string> Args = LogonArgs();
        Args.push_back("sql=" + Dir.File("script.sql"));
        Args.push_back("logfile=" + Log);
        EXPECT_EQ(RunCmd(Args), ExitRunFailed);
        const auto Messages = LogMessages(Log);
        for (const std::string& Line : Case.Lines)
            EXPECT_TRUE(Contains(Messages, Line)) << Line << "\n" << Joined(Messages);
        // sum over no rows is null and would make the text incomplete; coalesce turns it into 0,
        // as the second case expects.
        EXPECT_EQ(Value("select count(*) || ' rows, ' || coalesce(sum(ID), 0) from {SCRIPTED}"),
                  Case.Kept);
    }
    DropTable("SCRIPTED");
}

// A query source whose bind variable nothing sets ran with NULL in its place and wrote rows
// the query never meant; it is refused before any row is read.
TEST_F(KestrovaCmdDbTest, QuerySourceWithABindVariableThatNothingSetsIsRefused) {
    // The table stays empty: the refusal has to come from the statement itself, not from a row it
    // would have given.
    CreateEmpTable("EMPQ");
    const std::string Out = Dir.File("out/bound.csv");
    // The message repeats the statement, so the expected line below is built from this same text.
    const std::string Query = "select NAME || :suffix from " + Sql("{EMPQ}");
    WriteFile(
        Dir.File("bound.ulq"),
        "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSql=" + Query +
            "\nDestFile=" + Out + "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\nFileType=csv\n");
    std::vector<std::string> Args = LogonArgs();
    Args.push_back("session=" + Dir.File("bound.ulq"));
    Args.push_back("logfile=" + Log);
    // What matters here is that the run does not count as a success; the log lines below say why
    // it failed.
    EXPECT_NE(RunCmd(Args), ExitSucceeded);
    const auto Messages = LogMessages(Log);
    EXPECT_NE(PositionOf(Messages, "ORA-01008: not all variables bound"), -1) << Joined(Messages);
    EXPECT_TRUE(
        Contains(Messages, "Nothing sets the bind variable :suffix of the statement: " + Query))
        << Joined(Messages);
    // A file holding just a header would look like a query that found nothing, so no file may be
    // left at all.
    EXPECT_FALSE(std::filesystem::exists(Out));
}

// A script is read in its encoding: the argument sql_encoding names it, else a byte-order mark,
// else it is UTF-8. A script that is not valid text in the encoding read (a CP932 or Latin-1
// script read as UTF-8 was stored as other characters) is refused naming its file and line, as is
// one it cannot read as text. Python writes each file.
TEST_F(KestrovaCmdDbTest, ScriptIsReadInItsEncoding) {
    struct TCase {
        const char* Name;
        /// Python's codec name; the prefix of bytes written before the text.
        const char* Codec;
        // Spelled as Python escapes, since it is pasted into a bytes literal of the generated
        // program: "\\xff\\xfe" here reaches Python as \xff\xfe and becomes two bytes.
        const char* Prefix;
        /// The argument sql_encoding ("" for none) and the value the script inserts.
        const char* Encoding;
        // Read back from the table after a run that succeeds, so it shows that the characters
        // survived, not merely that the script ran.
        const char* Value;
        bool Runs;
        // The text that follows the script's name in the log, or "" when the log must hold no
        // complaint about the script.
        const char* Line;
    };
    const char* const NotValid = " holds a byte that is no character of it. Give the encoding the "
                                 "script was written in with sql_encoding=";
    // Cases keeps pointers into this string, so it has to be declared before them and live as
    // long.
    const std::string Utf8Refused = std::string(" is not valid UTF-8 text: line 2") + NotValid;
    // "utf-8-sig" writes the mark by itself, whereas the UTF-16 codecs named here do not, so their
    // marks come from Prefix. Without a mark the ASCII letters of UTF-16 show up as characters
    // with NUL bytes between them. In the last case the extra byte after the mark shifts every
    // two-byte unit that follows and leaves an odd count.
    const TCase Cases[] = {
        {"UTF-8", "utf-8", "", "", "Grüße àé", true, ""},
        {"UTF-8 with its mark", "utf-8-sig", "", "", "Grüße àé", true, ""},
        {"UTF-16 little endian with its mark", "utf-16-le", "\\xff\\xfe", "", "Grüße àé", true, ""},
        {"UTF-16 big endian with its mark", "utf-16-be", "\\xfe\\xff", "", "Grüße àé", true, ""},
        {"Latin-1 read as UTF-8", "latin-1", "", "", "Grüße àé", false, Utf8Refused.c_str()},
        {"Latin-1 named", "latin-1", "", "iso-8859-1", "Grüße àé", true, ""},
        {"GB18030 read as UTF-8", "gb18030", "", "", "日本語€", false, Utf8Refused.c_str()},
        {"GB18030 named", "gb18030", "", "gb18030", "日本語€", true, ""},
        {"CP932 named in another case", "cp932", "", "CP932", "日本語", true, ""},
        {"Shift_JIS backslash and tilde", "shift_jis", "", "shift_jis", "C:\\dir~x 日本", true, ""},
        {"CP932 named as UTF-8", "cp932", "", "utf8", "日本語", false,
         " is not valid utf8 text: line 2"},
        {"CP1252 euro named", "cp1252", "", "cp1252", "€ à", true, ""},
        {"UTF-16 without its mark", "utf-16-le", "", "", "Grüße àé", false,
         " holds NUL characters: a script is read as UTF-8, or as UTF-16 with a byte-order mark, "
         "unless sql_encoding= names its encoding. Save it as UTF-8."},
        {"UTF-16 cut in a character", "utf-16-le", "\\xff\\xfe\\x41", "", "Grüße àé", false,
         " starts with the byte-order mark of UTF-16LE but is not UTF-16LE text ("},
    };
    // One python run writes every case's file: a comment line, then the statement.
    std::string Program = "import sys\n";
    // Collects the arguments of the Python program in pairs: a file's path, then the statement to
    // write into it.
    std::string Command;
    for (size_t Index = 0; Index < std::size(Cases); ++Index) {
        const std::string Statement = "-- one row\ninsert into " + Sql("{ENCODED}") +
                                      " values (1, '" + Cases[Index].Value + "');\n";
        // sys.argv[0] is taken by "-c", so case 0 uses the arguments 1 and 2, case 1 uses 3 and 4,
        // and so on in the order Command collects them.
        Program += "open(sys.argv[" + std::to_string(2 * Index + 1) + "], 'wb').write(b'" +
                   Cases[Index].Prefix + "' + sys.argv[" + std::to_string(2 * Index + 2) +
                   "].encode('" + Cases[Index].Codec + "'))\n";
        Command += " " + ShellQuote(Dir.File("encoded" + std::to_string(Index) + ".sql")) + " " +
                   ShellQuote(Statement);
    }
    int Written = -1;
    RunCommand("python3 -c " + ShellQuote(Program) + Command, &Written);
    // The cases below all read the files this command writes, so none can be judged when it fails.
    ASSERT_EQ(Written, 0);
    for (size_t Index = 0; Index < std::size(Cases); ++Index) {
        const TCase& Case = Cases[Index];
        SCOPED_TRACE(Case.Name);
        // The name has to be built as it was for the Python command above.
        const std::string Script = Dir.File("encoded" + std::to_string(Index) + ".sql");
        // Made anew for each case, so that max(NAME) can be only this case's value, or none.
        DropTable("ENCODED");
        Exec("create table {ENCODED} (ID NUMBER(10), NAME VARCHAR2(20))");
        std::filesystem::remove(Log);
        std::vector<std::string> Args = LogonArgs();
        Args.push_back("sql=" + Script);
        // The argument is left out for "", since an empty sql_encoding= would be another test.
        if (*Case.Encoding)
            Args.push_back(std::string("sql_encoding=") + Case.Encoding);
        Args.push_back("logfile=" + Log);
        const int Exit = RunCmd(Args);
        const auto Messages = LogMessages(Log);
        EXPECT_EQ(Exit, Case.Runs ? ExitSucceeded : ExitRunFailed) << Joined(Messages);
        // A refused script must not have stored its row in a damaged form: the table has to be
        // empty, which coalesce shows as "-".
        EXPECT_EQ(Value("select coalesce(max(NAME), '-') from {ENCODED}"),
                  Case.Runs ? Case.Value : "-");
        if (*Case.Line)
            EXPECT_NE(PositionOf(Messages, "The SQL script " + Script + Case.Line), -1)
                << Joined(Messages);
        else
            EXPECT_EQ(PositionOf(Messages, "The SQL script "), -1) << Joined(Messages);
    }
    // An encoding no script can be read in, or one given without a script, is refused before
    // the logon.
    const struct {
        // The two cases are a name of no encoding beside a script that exists, and a real encoding
        // beside a session file that was not written: the refusal has to come before the session
        // is looked for.
        std::vector<std::string> Args;
        std::string Line;
    } Refused[] = {
        {{"sql=" + Dir.File("encoded0.sql"), "sql_encoding=bogus"},
         "sql_encoding=bogus is no encoding: give one as a session's Encoding takes it"},
        {{"session=" + Dir.File("none.ldr"), "sql_encoding=cp932"},
         "sql_encoding=cp932 is the encoding of an SQL script: it goes with sql=FILE"},
    };
    for (const auto& Case : Refused) {
        SCOPED_TRACE(Case.Line);
        std::filesystem::remove(Log);
        std::vector<std::string> Args = Case.Args;
        Args.push_back("logfile=" + Log);
        // A made-up user at port 1 of this machine. A run that got as far as the logon would log
        // an ORA- error, and the absence of one below shows that it stopped earlier.
        Args.push_back("oracle_username=NOBODY");
        Args.push_back("oracle_database=127.0.0.1:1:ORCL");
        EXPECT_EQ(RunCmd(Args), ExitRunFailed);
        const auto Messages = LogMessages(Log);
        EXPECT_NE(PositionOf(Messages, Case.Line), -1) << Joined(Messages);
        EXPECT_EQ(PositionOf(Messages, "ORA-"), -1) << Joined(Messages);
    }
    DropTable("ENCODED");
}

// A network timeout outside its range was ignored without a word, and a logon given nothing to
// run ended with exit status 0 and an empty log. Both are refused before anything runs: the log
// says why, and the usage follows the missing run argument.
TEST_F(KestrovaCmdDbTest, RunThatCannotBeCarriedOutAsGivenIsRefused) {
    DropTable("NOTRUN");
    Exec("create table {NOTRUN} (ID NUMBER(10))");
    // Running the script leaves one row, so an empty table after a refused run shows that the
    // script was not begun.
    WriteFile(Dir.File("one.sql"), "insert into " + Sql("{NOTRUN}") + " values (1);\n");
    struct TCase {
        const char* Name;
        // No value leaves the variable unset, for the case whose trouble lies elsewhere.
        std::optional<std::string> Timeout;
        bool WithScript;
        std::string Line;
        // Whether the usage follows on the error stream. A wrong setting of the environment is
        // explained by its own line; a missing argument calls for the usage.
        bool Usage;
    };
    const std::string Range = " is refused: give the seconds after which a silent server is taken "
                              "as gone, a whole number from 1 to 3600.";
    // The timeouts lie below the range, above it, under zero or are no number; the last case has a
    // usable logon and lacks only something to run.
    const TCase Cases[] = {
        {"a timeout of 0", "0", true, "KESTROVA_NETWORK_TIMEOUT=0" + Range, false},
        {"a timeout that is no number", "abc", true, "KESTROVA_NETWORK_TIMEOUT=abc" + Range, false},
        {"a timeout above the range", "99999", true, "KESTROVA_NETWORK_TIMEOUT=99999" + Range,
         false},
        {"a negative timeout", "-5", true, "KESTROVA_NETWORK_TIMEOUT=-5" + Range, false},
        {"a logon with nothing to run", std::nullopt, false,
         "Nothing to run: give session=FILE, workspace=FILE or sql=FILE (source_sql=FILE, "
         "dest_sql=FILE).",
         true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Lasts for one pass of the loop, so the next case does not inherit the value.
        ScopedEnv Timeout("KESTROVA_NETWORK_TIMEOUT", Case.Timeout);
        std::filesystem::remove(Log);
        std::vector<std::string> Args = LogonArgs();
        if (Case.WithScript)
            Args.push_back("sql=" + Dir.File("one.sql"));
        Args.push_back("logfile=" + Log);
        std::string Out, Err;
        EXPECT_EQ(RunCmdCapturing(Args, Out, Err), ExitRunFailed);
        const auto Messages = LogMessages(Log);
        EXPECT_TRUE(Contains(Messages, "[error]\t" + Case.Line)) << Joined(Messages);
        // Compares two truths, so a usage text that appears where it should not fails the case as
        // well as one that is missing.
        EXPECT_EQ(Err.find("Usage: ") != std::string::npos, Case.Usage) << Err;
        EXPECT_EQ(Value("select count(*) from {NOTRUN}"), "0");
    }
    // In range, the script runs.
    ScopedEnv Timeout("KESTROVA_NETWORK_TIMEOUT", "3600");
    std::vector<std::string> Args = LogonArgs();
    Args.push_back("sql=" + Dir.File("one.sql"));
    // 3600 is the top of the range and has to be accepted; the same script that was held back
    // above now inserts its row.
    EXPECT_EQ(RunCmd(Args), ExitSucceeded);
    EXPECT_EQ(Value("select count(*) from {NOTRUN}"), "1");
    DropTable("NOTRUN");
}

// A logon that cannot be made names what is wrong in it: a port that is no port of
// "host:port:SID" (it was a bare ORA-12154), a saved password that is no enciphered one (it was
// "Error: not a Hex String"), a tnsnames.ora that cannot be read (it was taken as missing).
TEST_F(KestrovaCmdDbTest, LogonThatCannotBeMadeNamesWhatIsWrongInIt) {
    CreateEmpTable("EMPL");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    const std::string Session = Dir.File("saved.ldr");
    WriteFile(Session, LoadSession(Dir.File("emp.csv"), Sql("{EMPL}")));
    AddLogonSections(Session);
    std::string Text = ReadFile(Session);
    // Both logon sections hold a Password line, and regex_replace changes every match. The line
    // break at the start of the pattern keeps it to keys named exactly so; a key that merely ends
    // in "Password" stays as it is.
    Text = std::regex_replace(Text, std::regex("\nPassword=[^\r\n]*"), "\nPassword=not-hex");
    WriteFile(Session, Text);
    const std::string Admin = Dir.File("admin");
    std::filesystem::create_directories(Admin);
    // The link points to a file that does not exist, so the folder lists a tnsnames.ora that
    // cannot be opened. Unlike taking away permissions, this also works when the tests run as
    // root.
    std::filesystem::create_symlink(Dir.File("gone/tnsnames.ora"), Admin + "/tnsnames.ora");
    struct TCase {
        const char* Name;
        std::vector<std::string> Args;
        std::optional<std::string> TnsAdmin;
        std::string Line;
    };
    // These arguments carry a whole logon, so the spoilt password saved in the session does not
    // come into play; only Database differs between the cases.
    const auto Logon = [&](const std::string& Database) {
        return std::vector<std::string>{
            "oracle_username=" + Db().User, "oracle_password=" + Db().Password,
            "oracle_database=" + Database, "session=" + Dir.File("saved.ldr")};
    };
    // The last case gives no logon arguments, which makes the program turn to the sections in the
    // file. Its line names [SourceDB], the first of the two spoilt sections.
    const TCase Cases[] = {
        {"a port above the range", Logon("127.0.0.1:99999:ORCL"), std::nullopt,
         "connect identifier: 127.0.0.1:99999:ORCL has the port \"99999\": a port is a number "
         "from 1 to 65535."},
        {"a port that is no number", Logon("127.0.0.1:x1:ORCL"), std::nullopt,
         "connect identifier: 127.0.0.1:x1:ORCL has the port \"x1\": a port is a number from 1 "
         "to 65535."},
        {"a tnsnames.ora that cannot be read", Logon("SALES"), Admin,
         "The tnsnames file \"" + Admin + "/tnsnames.ora\" is not read: it cannot be read: "},
        {"a saved password that is not enciphered",
         {"session=" + Session},
         std::nullopt,
         "Invalid setting in file " + Session +
             ", section [SourceDB]: Password holds no enciphered password (not hex digits)"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Set just for the case that looks a name up in tnsnames.ora; for the others the variable
        // is taken away, so a setting of the machine cannot interfere.
        ScopedEnv TnsAdmin("TNS_ADMIN", Case.TnsAdmin);
        std::filesystem::remove(Log);
        std::vector<std::string> Args = Case.Args;
        Args.push_back("logfile=" + Log);
        EXPECT_EQ(RunCmd(Args), ExitRunFailed);
        const auto Messages = LogMessages(Log);
        EXPECT_NE(PositionOf(Messages, Case.Line), -1) << Joined(Messages);
        // Whatever was wrong with the logon, the load must not have begun.
        EXPECT_EQ(Value("select count(*) from {EMPL}"), "0");
    }
}

// A session file whose path holds a line break could not run: the list of recent tasks, a name a
// line, refused it. The list leaves it out and the task runs.
TEST_F(KestrovaCmdDbTest, SessionWhosePathHoldsALineBreakRuns) {
    CreateEmpTable("EMPNL");
    // The line break is in the folder's name, so it becomes part of the path given to session=,
    // not of the session's file name.
    const std::string Folder = Dir.File("two\nlines");
    std::filesystem::create_directories(Folder);
    // The source is named inside the session file, a line a key: it lies elsewhere.
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Folder + "/load.ldr", LoadSession(Dir.File("emp.csv"), Sql("{EMPNL}")));
    EXPECT_EQ(RunCmd(WithLogon({"session=" + Folder + "/load.ldr", "logfile=" + Log})),
              ExitItemsFailed)
        << Joined(LogMessages(Log));
    // The sample's row with a date that cannot be stored is the one rejected.
    EXPECT_EQ(Value("select count(*) from {EMPNL}"), "3");
    // Leaving the task out of the list is no matter for the log: a line about the line break would
    // make a clean load look troubled.
    EXPECT_EQ(PositionOf(LogMessages(Log), "line break"), -1) << Joined(LogMessages(Log));
}

// ---- The generated batch file
// --------------------------------------------------------------------

TEST_F(KestrovaCmdDbTest, GeneratedShellScriptRunsItsSessionWhateverItsPathHolds) {
    CreateEmpTable("EMP");
    // The name holds a quote, blanks and a command substitution. If the script left any of it to
    // the shell, the path would break apart or a file PWNED would appear.
    const std::string Folder = Dir.File("it's a $(touch PWNED) dir");
    std::filesystem::create_directories(Folder);
    WriteFile(Folder + "/emp.csv", SampleCsv);
    // A blank in the file's name as well, apart from those in the folder's.
    const std::string Session = Folder + "/daily load.ldr";
    WriteFile(Session, LoadSession(Folder + "/emp.csv", Sql("{EMP}")));

    // The password is saved on purpose: the script is run without anyone to ask, so the logon has
    // to come from what is stored.
    TOracleDBLogonOption Logon;
    Logon.Username = Db().User;
    Logon.Password = Db().Password;
    Logon.SavePassword = true;
    Logon.Protocol = TOracleDBLogonOption::TcpIpConnect;
    Logon.SetServerText(Db().ServerText());
    TLogonBatchOptions Options;
    // The options keep pointers to Logon instead of copies, so Logon has to live until the batch
    // file is written. Both sides share it here.
    Options.SourceLogonOption = &Logon;
    Options.DestLogonOption = &Logon;
    Options.ProgramFile = KESTROVA_CMD_PROGRAM;
    Options.SessionFile = Session;
    Options.LogFile = Folder + "/daily load.log";
    Options.BatchFile = Folder + "/daily load.sh";
    // Validate has to pass before the file is written; the reason of a refusal is in ErrorMsg.
    ASSERT_TRUE(Options.Validate()) << Options.ErrorMsg;
    Options.WriteBatchFile();

    int ExitCode = -1;
    // Started from the root folder, so a script that counted on the current folder would not find
    // its files.
    RunCommand("cd / && sh " + ShellQuote(Options.BatchFile) + " 2>/dev/null", &ExitCode);
    EXPECT_EQ(ExitCode, ExitItemsFailed); // the sample's one bad row
    // The session file now holds the saved password: its owner alone may read it.
    EXPECT_EQ(std::filesystem::status(Session).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Value("select count(*) from {EMP}"), "3");
    EXPECT_TRUE(Contains(LogMessages(Options.LogFile), "Total Convert Records: 3"));
    // A file made by the substitution would land in the folder that was current at that moment, so
    // the three likely ones are looked at: the root, the test's folder and the program's own.
    EXPECT_FALSE(std::filesystem::exists("/PWNED"));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("PWNED")));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(KESTROVA_CMD_PROGRAM).parent_path() /
                                         "PWNED"));
}

TEST_F(KestrovaCmdDbTest, LogonValidationRefusesABatchFileWithoutPassword) {
    // Everything but the password is filled in, so the refusal can name nothing else.
    TOracleDBLogonOption Logon;
    Logon.Username = Db().User;
    Logon.SetServerText(Db().ServerText());
    TLogonBatchOptions Options;
    Options.SourceLogonOption = &Logon;
    Options.SessionFile = Dir.File("a.ldr");
    Options.LogFile = Dir.File("a.log");
    Options.BatchFile = Dir.File("a.sh");
    // The test stops at Validate and writes no batch file.
    EXPECT_FALSE(Options.Validate());
    EXPECT_EQ(Options.ErrorMsg, "Please enter Password.");
}

// ---- The application object with a logon
// ----------------------------------------------------------

/// Answers every confirmation with yes and remembers the question.
class YesAgent : public TConsoleUIAgent {
public:
    bool Confirm(const std::string& Text) override {
        Questions.push_back(Text);
        return true;
    }
    // Kept in the order asked, so a test can check both that a question came and its exact words.
    std::vector<std::string> Questions;
};

TEST_F(KestrovaCmdDbTest, LoggedOnApplicationDescribesItsOneDatabaseAndAsksAboutChangedSessions) {
    YesAgent Agent;
    // Agent is a local object, so the agent in place before is kept and put back at the end;
    // otherwise the process would go on pointing to an object that is gone.
    TUIAgent* Previous = SetUIAgent(&Agent);
    TApp::SetCommandLineArgs({});
    TKestrova& App = TKestrova::GetInstance();
    // Unlike the tests above, this one logs on inside the test's own process, through the
    // application object, and starts no child.
    TDBLogon& Logon = *App.GetSourceDBObjectFactory()->GetDBLogon();
    ASSERT_TRUE(Logon.CmdLogon(TTextList(LogonArgs())));

    const std::string Info = App.GetSystemInfo();
    // Only one logon was made and it serves both sides, so the information names the source's
    // server and leaves the destination's line out.
    EXPECT_NE(Info.find("\r\nSource DB Version: Oracle "), std::string::npos) << Info;
    EXPECT_EQ(Info.find("Dest DB Version: "), std::string::npos) << Info;

    CreateEmpTable("EMP");
    WriteFile(Dir.File("u.uld"), UnloadSession(Sql("{EMP}"), Dir.File("out.csv")));
    auto Session = GetConvertSessionObjectFactory().NewSession(Dir.File("u.uld"));
    TSessionSaver Saver(*Session);
    // The session was just read from the file and equals it, so the answer is No without a
    // question being put.
    EXPECT_EQ(Saver.ConfirmSave(), TYesNoAnswer::No);
    EXPECT_TRUE(Agent.Questions.empty());
    // The file on disk now names another DestFile than the session in memory, which is the
    // difference ConfirmSave has to notice.
    WriteFile(Dir.File("u.uld"), UnloadSession(Sql("{EMP}"), Dir.File("other.csv")));
    EXPECT_EQ(Saver.ConfirmSave(), TYesNoAnswer::Yes);
    EXPECT_EQ(Agent.Questions,
              std::vector<std::string>{"Save changed session now?\r\n" + Dir.File("u.uld")});

    // Saver was built on *Session, so it must not be used from here on.
    Session.reset();
    App.Run();
    SetUIAgent(Previous);
    SetWindowedRun(false);
}

// ---- Issue 16: runs that tell the truth about their arguments, settings and messages
// ----------

TEST_F(KestrovaCmdDbTest, LogFileNamingTheSourceFileIsRefusedAndTheFileIsUntouched) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    std::filesystem::create_directories(Dir.File("in"));
    WriteFile(Dir.File("in/one.csv"), "id,name,hired,salary,note\n11,One,2020-01-01,1,x\n");
    // Loads every *.csv of the folder "in", so the session names the folder and not one.csv
    // itself.
    WriteFile(Dir.File("set.ldm"),
              "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
              "DataFolder=" +
                  Dir.File("in") +
                  "/\nFilter=*.csv\nRecursive=0\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                  "SourceQuotedBy=\"\nSourceHeader=1\nDestSchema=" +
                  Db().User + "\nDestTable=" + Sql("{EMP}") + "\nLoadType=0\n");
    struct Case {
        std::string Session;
        std::string LogFile;
    };
    // The source named relative to the folder of the run, the same file by its full path, and a
    // file that the session reaches only through its data folder.
    const Case Cases[] = {
        {"t.ldr", "emp.csv"},
        {"t.ldr", Dir.File("emp.csv")},
        {"set.ldm", "in/one.csv"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Session + " " + Item.LogFile);
        // Read before the run, because opening the file as a log would already have cut or
        // lengthened it.
        const std::string Before = ReadFile(Dir.File(Item.LogFile));
        std::string Out, Err;
        EXPECT_EQ(RunCmdCapturing(WithLogon({"session=" + Item.Session, "logfile=" + Item.LogFile}),
                                  Out, Err),
                  ExitRunFailed);
        // Both files are named as they were given on the command line, not as full paths.
        EXPECT_NE(Err.find("Log File can not set to Source Data File. (logfile=" + Item.LogFile +
                           ", session file " + Item.Session + ")"),
                  std::string::npos)
            << Err;
        // The refused file is not pointed at as the place of the reason.
        EXPECT_EQ(Err.find("see the log file"), std::string::npos) << Err;
        EXPECT_EQ(ReadFile(Dir.File(Item.LogFile)), Before);
    }
    EXPECT_EQ(Value("select count(*) from {EMP}"), "0");
}

TEST_F(KestrovaCmdDbTest, ArgumentsThatMeanNothingStopTheRunWithTheUsage) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    struct Case {
        std::vector<std::string> Args;
        std::string Error;
    };
    // A misspelt argument, one given twice, a word without "=", a second password beside the one
    // from the logon, and a misspelt password argument. For the last two the message leaves the
    // value out, while a repeated session is shown with its value.
    const Case Cases[] = {
        {{"sesion=t.ldr"}, "Unknown argument: sesion"},
        {{"session=t.ldr", "session=other.ldr"},
         "The argument session is given more than once: session=other.ldr"},
        {{"session=t.ldr", "verbose"}, "Unknown argument: verbose"},
        {{"session=t.ldr", "oracle_password=S3cr3t-X"},
         "The argument oracle_password is given more than once"},
        {{"session=t.ldr", "oracle_passwrd=S3cr3t-Y"}, "Unknown argument: oracle_passwrd"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Error);
        std::filesystem::remove(Log);
        std::vector<std::string> Args = WithLogon(Item.Args);
        Args.push_back("logfile=" + Log);
        std::string Out, Err;
        EXPECT_EQ(RunCmdCapturing(Args, Out, Err), ExitRunFailed);
        EXPECT_NE(Err.find("Usage: KestrovaCmd session=FILE"), std::string::npos) << Err;
        // The log holds this one line and nothing more: no session was begun and no logon tried.
        EXPECT_EQ(LogMessages(Log), std::vector<std::string>{"[error]\t" + Item.Error});
        // The two made-up passwords share this beginning, so one search on each stream, and one in
        // the log, finds either of them.
        EXPECT_EQ(Err.find("S3cr3t"), std::string::npos) << Err;
        EXPECT_EQ(Out.find("S3cr3t"), std::string::npos) << Out;
        EXPECT_EQ(ReadFile(Log).find("S3cr3t"), std::string::npos);
    }
    // Without a log file the error goes to the standard error stream, before the usage.
    std::string Out, Err;
    EXPECT_EQ(RunCmdCapturing({"sesion=t.ldr"}, Out, Err), ExitRunFailed);
    const size_t Error = Err.find("Unknown argument: sesion");
    EXPECT_NE(Error, std::string::npos) << Err;
    // The reason has to stand above the usage, where it is not lost behind the longer text.
    EXPECT_LT(Error, Err.find("Usage: KestrovaCmd")) << Err;
    EXPECT_EQ(Value("select count(*) from {EMP}"), "0");
}

TEST_F(KestrovaCmdDbTest, MissingDataFolderOrEmptyQueryIsNoSuccess) {
    CreateEmpTable("EMP");
    // "gone" is never created, so the folder is missing rather than empty.
    WriteFile(Dir.File("set.ldm"),
              "[Load]\nConvertType=CsvSetToTable\nSourceType=CsvSet\nDestType=Table\n"
              "DataFolder=" +
                  Dir.File("gone") +
                  "/\nFilter=*.csv\nRecursive=0\nSourceEncodingName=utf8\nSourceDelimiter=,\n"
                  "SourceHeader=1\nDestSchema=" +
                  Db().User + "\nDestTable=" + Sql("{EMP}") + "\nLoadType=0\n");
    // A load that found no files would otherwise end like one that had nothing to do.
    EXPECT_EQ(RunCmd(WithLogon({"session=" + Dir.File("set.ldm"), "logfile=" + Log})),
              ExitRunFailed);
    EXPECT_TRUE(Contains(LogMessages(Log), "[error]\tInvalid setting in session file " +
                                               Dir.File("set.ldm") +
                                               ", section [Load]: DataFolder=" + Dir.File("gone") +
                                               "/ names no folder"))
        << Joined(LogMessages(Log));

    // An empty query is refused before the previous output is touched.
    WriteFile(Dir.File("out.csv"), "previous output\n");
    // The key Sql is there but has no value.
    WriteFile(Dir.File("query.ulq"),
              "[Unload]\nConvertType=QueryToSelectFile\nSourceType=Query\nDestType=Csv\nSql=\n"
              "DestFile=" +
                  Dir.File("out.csv") +
                  "\nEncoding=utf8\nDestDelimiter=,\nDestHeader=1\nFileType=csv\n");
    const std::string QueryLog = Dir.File("query.log");
    EXPECT_EQ(RunCmd(WithLogon({"session=" + Dir.File("query.ulq"), "logfile=" + QueryLog})),
              ExitRunFailed);
    // The old output has to survive a run that could not have replaced it with anything.
    EXPECT_EQ(ReadFile(Dir.File("out.csv")), "previous output\n");
    EXPECT_NE(PositionOf(LogMessages(QueryLog), "[error]\tInvalid setting in session file " +
                                                    Dir.File("query.ulq") +
                                                    ", section [Unload]: Sql is empty: give the "
                                                    "query whose rows are written"),
              -1)
        << Joined(LogMessages(QueryLog));
}

// Column names holding , ; = + { } failed every row: "Parameter 'p_A=B_0' not found".
TEST_F(KestrovaCmdDbTest, ColumnNamesWithPunctuationLoad) {
    // The names stand for the characters that have a meaning elsewhere: separators of lists and
    // values, and the braces of placeholders.
    DropTable("ODDCOLS");
    const std::string Table = Sql("{ODDCOLS}");
    // Straight to the connection: the braces of a name are no table placeholders.
    Conn.ExecSQL("create table " + Table +
                 " (\"A,B\" NUMBER(10), \"C;D\" VARCHAR2(10), \"E=F\" VARCHAR2(10), "
                 "\"G+H\" VARCHAR2(10), \"I{J}\" VARCHAR2(10))");
    // "A,B" is quoted in the header because it holds the delimiter; the other names can stand
    // bare.
    WriteFile(Dir.File("odd.csv"), "\"A,B\",C;D,E=F,G+H,I{J}\n1,c1,e1,g1,i1\n2,c2,e2,g2,i2\n");
    // The table is not emptied between the passes. Both expect the same two rows, so the run with
    // LoadType=1 has to replace what the first run stored; adding to it would give four.
    for (const int LoadType : {0, 1}) {
        SCOPED_TRACE(LoadType);
        std::filesystem::remove(Log);
        WriteFile(Dir.File("odd.ldr"),
                  "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
                  "SourceStoreType=File\nSourceFile=" +
                      Dir.File("odd.csv") +
                      "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                      "SourceHeader=1\nDestSchema=" +
                      Db().User + "\nDestTable=" + Table +
                      "\nLoadType=" + std::to_string(LoadType) +
                      "\nSaveTo=Database Table\nDestFields=A,B#NUMBER(10)##|C;D#VARCHAR2(10)##|"
                      "E=F#VARCHAR2(10)##|G+H#VARCHAR2(10)##|I{J}#VARCHAR2(10)##\n");
        EXPECT_EQ(RunCmd(WithLogon({"session=odd.ldr", "logfile=" + Log})), ExitSucceeded)
            << ReadFile(Log);
        // Sorted by the position of the column, which spares the query the quoted name.
        EXPECT_EQ(Rows("select * from {ODDCOLS} order by 1"),
                  (std::vector<std::vector<std::string>>{{"1", "c1", "e1", "g1", "i1"},
                                                         {"2", "c2", "e2", "g2", "i2"}}))
            << ReadFile(Log);
    }
}

TEST_F(KestrovaCmdDbTest, OutOfRangeSettingsAreRefusedWhenTheSessionIsRead) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    struct Case {
        // One or more key lines, with a line break between them.
        std::string Line;
        std::string Error;
    };
    // The second value does not fit into 32 bits; the message still has to show it as it was
    // written. SkipRows comes with LoadRowsType=Part, the setting it belongs to.
    const Case Cases[] = {
        {"LoadType=7", "LoadType=7 is out of range, allowed: 0 to 3"},
        {"LoadType=99999999999", "LoadType=99999999999 is out of range, allowed: 0 to 3"},
        {"SourceColumnCount=2000000000",
         "SourceColumnCount=2000000000 is out of range, allowed: 0 to 16384"},
        {"TxtStartRow=-3", "TxtStartRow=-3 is out of range, allowed: 0 to 2147483647"},
        {"LoadRowsType=Part\nSkipRows=-2",
         "SkipRows=-2 is out of range, allowed: 0 to 9223372036854775807"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Line);
        std::filesystem::remove(Log);
        // Each setting takes the place of the session's own line of its key (a key given twice
        // is refused), or goes first when the session has none.
        std::string Text = LoadSession(Dir.File("emp.csv"), Sql("{EMP}"));
        for (size_t Start = 0; Start < Item.Line.size();) {
            // find gives npos after the last line, and min turns that into the end of the text.
            // "LoadRowsType=Part\nSkipRows=-2" has 29 characters: the first pass ends at 17, the
            // second starts at 18 and ends at 29, and Start = 30 ends the loop.
            const size_t End = std::min(Item.Line.find('\n', Start), Item.Line.size());
            const std::string Line = Item.Line.substr(Start, End - Start);
            Start = End + 1;
            // The line break in front ties the key to the start of a line, so that a longer key
            // ending in the same letters does not match.
            const std::string Key = "\n" + Line.substr(0, Line.find('=') + 1);
            // At is the place of the line break before the key, so the old line starts at At + 1
            // and runs up to the next break, which stays.
            if (const size_t At = Text.find(Key); At != std::string::npos)
                Text.replace(At + 1, Text.find('\n', At + 1) - At - 1, Line);
            else
                Text.insert(Text.find('\n') + 1, Line + "\n");
        }
        WriteFile(Dir.File("t.ldr"), Text);
        EXPECT_EQ(RunCmd(WithLogon({"session=t.ldr", "logfile=" + Log})), ExitRunFailed);
        EXPECT_TRUE(Contains(LogMessages(Log),
                             "[error]\tInvalid setting in session file t.ldr, section [Load]: " +
                                 Item.Error))
            << Joined(LogMessages(Log));
    }
    // None of the refused sessions may have loaded part of the file before its setting was looked
    // at.
    EXPECT_EQ(Value("select count(*) from {EMP}"), "0");
}

TEST_F(KestrovaCmdDbTest, MessagesNameWhatFailed) {
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    // The plain name EMP does for the runs that fail before any table is looked up.
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), "EMP"));
    struct Case {
        std::vector<std::string> Args;
        std::string Expected;
        // Text of a poorer message that must not come back: the database's name left empty, an
        // internal word for the mode, or the server's answer where the program should have refused
        // the word itself.
        std::string NotExpected;
    };
    const Case Cases[] = {
        {{"oracle_username=" + Db().User, "oracle_password=wrong",
          "oracle_database=" + Db().ServerText()},
         "Can not via cmd login database " + Db().ServerText() + ". ORA-01017",
         "database . ORA"},
        {WithLogon({"oracle_mode=SysDba"}),
         "connect mode sysdba is not available on this server, only Normal is", "cmsysdba"},
        // A word the program does not know is refused before the logon.
        {WithLogon({"oracle_mode=banana"}),
         "The argument oracle_mode=banana is not a word it takes: give one of Normal, SYSOPER, "
         "SYSDBA",
         "connect mode"},
    };
    for (const auto& Item : Cases) {
        SCOPED_TRACE(Item.Expected);
        std::filesystem::remove(Log);
        // Each case brings its own logon arguments, and the session and the log are added alike
        // for all.
        std::vector<std::string> Args = Item.Args;
        Args.push_back("session=t.ldr");
        Args.push_back("logfile=" + Log);
        EXPECT_EQ(RunCmd(Args), ExitRunFailed);
        const std::string Text = Joined(LogMessages(Log));
        EXPECT_NE(Text.find(Item.Expected), std::string::npos) << Text;
        EXPECT_EQ(Text.find(Item.NotExpected), std::string::npos) << Text;
    }

    // A task that names no source file says so (its sample is read when the session is read).
    CreateEmpTable("EMP");
    // With "" the key SourceFile is written without a value.
    WriteFile(Dir.File("none.ldr"), LoadSession("", Sql("{EMP}")));
    EXPECT_EQ(RunCmd(WithLogon({"session=none.ldr", "logfile=" + Log})), ExitRunFailed);
    EXPECT_NE(
        Joined(LogMessages(Log)).find("section [Load]: SourceFile is empty: name the file to read"),
        std::string::npos)
        << Joined(LogMessages(Log));

    // A log file that cannot be made is reported once, without pointing at itself.
    WriteFile(Dir.File("plain"), "a file, not a folder");
    std::string Out, Err;
    // "plain" is a file, so the folder that plain/run.log needs cannot be made, whatever the
    // rights of the user.
    EXPECT_EQ(RunCmdCapturing(WithLogon({"session=t.ldr", "logfile=plain/run.log"}), Out, Err),
              ExitRunFailed);
    EXPECT_NE(Err.find("Can not create the folder of the log file plain/run.log"),
              std::string::npos)
        << Err;
    EXPECT_EQ(Err.find("see the log file"), std::string::npos) << Err;

    // Server notices reach the log, not the terminal.
    WriteFile(Dir.File("notice.sql"), "drop table if exists NO_SUCH_TABLE_FOR_NOTICE;\n");
    // Dropping a table that does not exist succeeds thanks to "if exists" and makes the server
    // send a notice, so the run has a message to place but no error.
    EXPECT_EQ(RunCmdCapturing(WithLogon({"sql=notice.sql", "logfile=" + Log}), Out, Err),
              ExitSucceeded);
    EXPECT_EQ(Err.find("NOTICE"), std::string::npos) << Err;
    EXPECT_NE(PositionOf(LogMessages(Log), "[info]\tServer notice: NOTICE:"), -1)
        << Joined(LogMessages(Log));
}

TEST_F(KestrovaCmdDbTest, ARowTheDatabaseRefusesIsNamedOnceByItsLineAndRecord) {
    // Record 3 starts on line 5 (the header is line 1, record 2 spans lines 3 and 4); its name of
    // 40 two-byte characters is too long for NAME VARCHAR2(40) in bytes: only the database can
    // tell (a name of more characters is refused before it is sent).
    std::string LongName;
    for (int Letter = 0; Letter < 40; ++Letter)
        LongName += "\xC3\xA9";
    WriteFile(Dir.File("refused.csv"), "id,name,hired,salary,note\n"
                                       "1,Alice,2020-01-15,1000.50,plain\n"
                                       "2,Bob,2021-02-28,2000,\"two\nlines\"\n"
                                       "3," +
                                           LongName +
                                           ",2022-03-01,3000,refused\n"
                                           "4,Dave,2023-07-04,-12.25,last\n");
    // The bad-row file takes the source's name without its extension and adds "_bad.txt":
    // refused.csv gives refused_bad.txt.
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "refused_bad.txt").string();
    // The same refusal has to be reported alike by both ways of storing rows; Keys takes the place
    // of the session's LoadType line to choose between them.
    const struct {
        const char* Mode;
        const char* Keys;
    } Cases[] = {
        {"batch", "LoadType=0\n"},
        {"row by row", "LoadType=3\nUpdateKey=ID\n"},
    };
    // Matches names such as "TDBLogon.", so a message that starts with an internal class and
    // method is caught.
    const std::regex ClassName("T[A-Z][A-Za-z]+\\.");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Mode);
        CreateEmpTable("EMP");
        std::filesystem::remove(Log);
        // Both modes write the same bad-row file, so the one from the first pass must not be read
        // in the second.
        std::filesystem::remove(BadFile);
        std::string Session = LoadSession(Dir.File("refused.csv"), Sql("{EMP}"));
        // 11 is the length of "LoadType=0\n" with its line break; the keys that take its place end
        // in a break of their own.
        Session.replace(Session.find("LoadType=0\n"), 11, Case.Keys);
        WriteFile(Dir.File("t.ldr"), Session);
        EXPECT_EQ(RunCmd(WithLogon({"session=t.ldr", "logfile=" + Log})), ExitItemsFailed);

        const std::vector<std::string> Messages = LogMessages(Log);
        const std::string Text = Joined(Messages);
        std::vector<std::string> Naming;
        // Besides the record's number, "index" is looked for, so a second line naming the row by
        // its place in a batch would count as naming it twice.
        for (const auto& Line : Messages)
            if (Line.find("record 3") != std::string::npos ||
                Line.find("index") != std::string::npos)
                Naming.push_back(Line);
        ASSERT_EQ(Naming.size(), 1u) << Text;
        // rfind with the start position 0 can match only at the very beginning, so this asks
        // whether the line starts with the level.
        EXPECT_EQ(Naming[0].rfind("[error]\t", 0), 0u) << Text;
        EXPECT_NE(Naming[0].find("line 5, record 3"), std::string::npos) << Text;
        // The database's own words come with it, naming the column as Oracle does.
        EXPECT_NE(
            Text.find(Sql("ORA-12899: value too large for column \"SCOTT\".\"{EMP}\".\"NAME\" "
                          "(actual: 80, maximum: 40)")),
            std::string::npos)
            << Text;
        EXPECT_FALSE(std::regex_search(Text, ClassName)) << Text;
        EXPECT_NE(PositionOf(Messages, "3 records    Elapsed: "), -1) << Text;
        EXPECT_NE(PositionOf(Messages, ".  1 rows can not convert."), -1) << Text;
        EXPECT_NE(PositionOf(Messages, "[error]\tPlease see the Bad File: " + BadFile + "."), -1)
            << Text;
        EXPECT_NE(ReadFile(BadFile).find(LongName), std::string::npos);
        // The rows before and after the refused one are stored, in batch mode too: one bad row
        // does not take its batch with it.
        EXPECT_EQ(Value("select count(*) from {EMP}"), "3");
        EXPECT_EQ(Value("select count(*) from {EMP} where ID = 3"), "0");
    }
}

TEST_F(KestrovaCmdDbTest, ANonNumberInANumberColumnIsRejectedNamingItsRowAndColumn) {
    // Record 2 (line 3) has a salary that is no number; the others load.
    WriteFile(Dir.File("salary.csv"), "id,name,hired,salary,note\n"
                                      "1,Alice,2020-01-15,1000.50,plain\n"
                                      "2,Bob,2021-02-28,12 apples,not a number\n"
                                      "3,Carol,2022-03-01,3000,last\n");
    // Named after salary.csv, so it does not meet the bad-row files of other sources.
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "salary_bad.txt").string();
    const struct {
        const char* Mode;
        const char* Keys;
    } Cases[] = {
        {"batch", "LoadType=0\n"},
        {"row by row", "LoadType=3\nUpdateKey=ID\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Mode);
        CreateEmpTable("EMP");
        // The log and the bad-row file are removed for each mode, since both modes write to the
        // same names.
        std::filesystem::remove(Log);
        std::filesystem::remove(BadFile);
        std::string Session = LoadSession(Dir.File("salary.csv"), Sql("{EMP}"));
        Session.replace(Session.find("LoadType=0\n"), 11, Case.Keys);
        WriteFile(Dir.File("t.ldr"), Session);
        EXPECT_EQ(RunCmd(WithLogon({"session=t.ldr", "logfile=" + Log})), ExitItemsFailed);

        const std::vector<std::string> Messages = LogMessages(Log);
        const std::string Text = Joined(Messages);
        std::vector<std::string> Naming;
        for (const auto& Line : Messages)
            if (Line.find("record 2") != std::string::npos)
                Naming.push_back(Line);
        // One line has to carry everything: the place in the file, the column and the value. The
        // checks below all read this line, so it has to exist.
        ASSERT_EQ(Naming.size(), 1u) << Text;
        EXPECT_EQ(Naming[0].rfind("[error]\t", 0), 0u) << Text;
        EXPECT_NE(Naming[0].find("line 3, record 2"), std::string::npos) << Text;
        EXPECT_NE(Naming[0].find("SALARY"), std::string::npos) << Text;
        EXPECT_NE(Naming[0].find("'12 apples' is not a valid number"), std::string::npos) << Text;
        // The file repeats the header and then the refused row as it stood in the source, so it
        // can be corrected and loaded again.
        EXPECT_EQ(ReadFile(BadFile), "id,name,hired,salary,note\n"
                                     "2,Bob,2021-02-28,12 apples,not a number\n");
        EXPECT_EQ(Value("select count(*) from {EMP}"), "2");
        EXPECT_EQ(Value("select count(*) from {EMP} where ID = 2"), "0");
    }
}

// RAW and BLOB values of a file are the hexadecimal texts the program writes for them: both are
// stored as the bytes they spell (a BLOB used to keep the bytes of its text), and a value that is
// no hexadecimal text is rejected naming its row and column.
TEST_F(KestrovaCmdDbTest, RawAndBlobValuesOfAFileAreDecodedFromHex) {
    // Spells 3000 bytes as 6000 digits, the low half of the counter first: Byte 18 gives "2" (18 %
    // 16) and "1" (18 / 16 % 16). The digits are upper case, as the database returns them, so the
    // text can be compared directly.
    std::string Long;
    for (int Byte = 0; Byte < 3000; ++Byte)
        Long += "0123456789ABCDEF"[Byte % 16] + std::string(1, "0123456789ABCDEF"[Byte / 16 % 16]);
    // Row 2 mixes lower and upper case. Row 3 has a letter that is no hexadecimal digit, and row 4
    // has an odd number of digits, which makes no whole bytes.
    WriteFile(Dir.File("bin.csv"), "id,r,b\n"
                                   "1,00FF,00FF\n"
                                   "2,deadBEEF," +
                                       Long +
                                       "\n"
                                       "3,00FF,0G\n"
                                       "4,ABC,00\n");
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "bin_bad.txt").string();
    DropTable("BIN");
    Exec("create table {BIN} (ID NUMBER(10), R RAW(100), B BLOB)");
    WriteFile(Dir.File("bin.ldr"),
              "[Load]\nConvertType=CsvToTable\nSourceType=Csv\nDestType=Table\n"
              "SourceStoreType=File\nSourceFile=" +
                  Dir.File("bin.csv") +
                  "\nSourceEncodingName=utf8\nSourceDelimiter=,\nSourceQuotedBy=\"\n"
                  "SourceHeader=1\nDestSchema=" +
                  Db().User + "\nDestTable=" + Sql("{BIN}") +
                  "\nLoadType=0\nSaveTo=Database Table\n"
                  "DestFields=ID#NUMBER(10)##|R#RAW(100)##|B#BLOB##\nErrorsToAllow=10\n");
    // The two bad rows are within the ten errors the session allows, so the run goes on and ends
    // as failed in part.
    EXPECT_EQ(RunCmd(WithLogon({"session=bin.ldr", "logfile=" + Log})), ExitItemsFailed);

    const std::string Text = Joined(LogMessages(Log));
    // Read back as text, the values are spelled anew from the stored bytes: deadBEEF returns as
    // DEADBEEF. Had the BLOB kept its text, the result would be the codes of the letters instead.
    EXPECT_EQ(
        Rows("select ID, R, B from {BIN} order by ID"),
        (std::vector<std::vector<std::string>>{{"1", "00FF", "00FF"}, {"2", "DEADBEEF", Long}}))
        << Text;
    // Each message has to give the record, the column and the value, so both bad rows can be told
    // apart.
    for (const char* Naming : {"record 3", "Column B: '0G' is not a valid hexadecimal value",
                               "record 4", "Column R: 'ABC' is not a valid hexadecimal value"})
        EXPECT_NE(Text.find(Naming), std::string::npos) << Naming << "\n" << Text;
    const std::string BadRows = ReadFile(BadFile);
    // Only the two refused rows follow the header, in the order of the source.
    EXPECT_EQ(BadRows, "id,r,b\n3,00FF,0G\n4,ABC,00\n");
}

TEST_F(KestrovaCmdDbTest, WithoutLogFileTheSummaryGoesToStandardOutput) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.csv"), SampleCsv);
    WriteFile(Dir.File("t.ldr"), LoadSession(Dir.File("emp.csv"), Sql("{EMP}")));
    std::string Out, Err;
    EXPECT_EQ(RunCmdCapturing(WithLogon({"session=t.ldr"}), Out, Err), ExitItemsFailed);
    // The four rows read split into three loaded and one rejected, and an item with a rejected row
    // counts as partly, not as failed. The time that follows varies, so the text stops before it.
    const std::string Summary =
        "t.ldr: items 1 (succeeded 0, partly 1, failed 0), rows read 4, loaded 3, rejected 1, "
        "elapsed ";
    EXPECT_EQ(Out.rfind(Summary, 0), 0u) << Out;
    // One line break means that the summary is the single line on this stream, so a script can
    // read it without sorting out other messages.
    EXPECT_EQ(std::count(Out.begin(), Out.end(), '\n'), 1) << Out;
    // The run's lines go to the standard error stream, without progress (no terminal there).
    EXPECT_NE(Err.find("Total Convert Records: 3"), std::string::npos) << Err;
    // Progress lines are meant for a terminal, and here the stream goes to a file.
    EXPECT_EQ(Err.find("rows loaded,"), std::string::npos) << Err;
    EXPECT_EQ(Value("select count(*) from {EMP}"), "3");

    // With a log file the standard output stays empty.
    EXPECT_EQ(RunCmdCapturing(WithLogon({"session=t.ldr", "logfile=" + Log}), Out, Err),
              ExitItemsFailed);
    // The summary belongs to runs without a log; Out was refilled by the second run, so nothing of
    // the first is left in it.
    EXPECT_EQ(Out, "");
    EXPECT_TRUE(Contains(LogMessages(Log), "Total Convert Records: 3")) << Joined(LogMessages(Log));
}

TEST_F(KestrovaCmdDbTest, WorkspaceLinesAreTakenFromTheWorkspaceFolder) {
    CreateEmpTable("EMPA");
    std::filesystem::create_directories(Dir.File("ws/tasks"));
    WriteFile(Dir.File("ws/tasks/a.csv"), "id,name,hired,salary,note\n1,A,2020-01-01,1,x\n");
    WriteFile(Dir.File("ws/tasks/a.ldr"), LoadSession(Dir.File("ws/tasks/a.csv"), Sql("{EMPA}")));
    // The line is relative, and the folder "tasks" exists only beside the workspace file.
    WriteFile(Dir.File("ws/all.txt"), "tasks/a.ldr\n");
    std::string Out, Err;
    // Run from another folder: the line is found beside the workspace file all the same.
    EXPECT_EQ(RunCmdCapturing(WithLogon({"workspace=" + Dir.File("ws/all.txt"), "logfile=" + Log}),
                              Out, Err, "/"),
              ExitSucceeded)
        << Joined(LogMessages(Log));
    // The session is logged by its full path, joined from the workspace's folder and the line.
    EXPECT_TRUE(Contains(LogMessages(Log), "[info]\t" + Dir.File("ws/tasks/a.ldr")))
        << Joined(LogMessages(Log));
    EXPECT_EQ(Value("select count(*) from {EMPA}"), "1");
}

TEST_F(KestrovaCmdDbTest, AnUnknownEncodingFailsItsItemAndTheOtherSessionsRun) {
    CreateEmpTable("EMPA");
    CreateEmpTable("EMPB");
    // This local name hides the function Rows in the test, so the tables are read with Value.
    const std::string Rows = "id,name,hired,salary,note\n1,A,2020-01-01,1,x\n";
    WriteFile(Dir.File("a.csv"), Rows);
    WriteFile(Dir.File("b.csv"), Rows);
    std::string Unknown = LoadSession(Dir.File("a.csv"), Sql("{EMPA}"));
    // 23 is the length of "SourceEncodingName=utf8"; the rest of the line, its break, stays.
    Unknown.replace(Unknown.find("SourceEncodingName=utf8"), 23, "SourceEncodingName=Latin-99");
    WriteFile(Dir.File("a.ldr"), Unknown);
    WriteFile(Dir.File("b.ldr"), LoadSession(Dir.File("b.csv"), Sql("{EMPB}")));
    WriteFile(Dir.File("all.txt"), "a.ldr\nb.ldr\n");
    // One session was refused and the other ran, so the status is that of failed items, not of a
    // failed run.
    EXPECT_EQ(RunCmd(WithLogon({"workspace=" + Dir.File("all.txt"), "logfile=" + Log})),
              ExitItemsFailed);
    const std::vector<std::string> Messages = LogMessages(Log);
    // The session is refused before it runs, naming its file, section and key.
    EXPECT_NE(PositionOf(Messages, "Invalid setting in session file " + Dir.File("a.ldr") +
                                       ", section [Load]: SourceEncodingName=Latin-99 is no "
                                       "encoding of the list: choose one of the list or Auto "
                                       "Detect"),
              -1)
        << Joined(Messages);
    EXPECT_EQ(Value("select count(*) from {EMPA}"), "0");
    // b.ldr stands after the refused session in the workspace, so its row shows that the run went
    // on.
    EXPECT_EQ(Value("select count(*) from {EMPB}"), "1") << Joined(Messages);
}

TEST_F(KestrovaCmdDbTest, ATextFileIsWrittenInTheEncodingAskedForOrNotAtAll) {
    CreateEmpTable("EMP");
    // Omega and U+6F22 are not in CP1252; the e-acute is.
    Exec("insert into {EMP} (ID, NAME, NOTE) values (1, 'caf\xC3\xA9', 'plain')");
    // Both values of this row hold a character outside CP1252: NAME begins with one, and NOTE is
    // nothing but one.
    Exec("insert into {EMP} (ID, NAME, NOTE) values (2, '\xCE\xA9mega', '\xE6\xBC\xA2')");
    const std::string Out = Dir.File("out.csv");
    // Writes the session anew for each encoding, and so has to add the logon sections again each
    // time. The 13 replaced characters are "Encoding=utf8". The log is removed, so what is read
    // afterwards belongs to this run.
    const auto Unload = [&](const std::string& Encoding) {
        std::string Session = UnloadSession(Sql("{EMP}"), Out);
        Session.replace(Session.find("Encoding=utf8"), 13, "Encoding=" + Encoding);
        WriteFile(Dir.File("u.uld"), Session);
        AddLogonSections(Dir.File("u.uld"));
        std::filesystem::remove(Log);
        return RunCmd({"session=u.uld", "logfile=" + Log});
    };
    struct TRefusedCase {
        const char* Encoding;
        std::optional<std::string> AnsiCodePage;
        std::string Refusal;
        // The usual case is an item that fails while the run goes on; a session refused when it is
        // read gives ExitRunFailed and says so in its case.
        int Exit = ExitItemsFailed;
    };
    const std::vector<TRefusedCase> Refused = {
        // A name of no encoding is refused with the session, before anything runs.
        {"CP-9999", std::nullopt,
         "Invalid setting in session file u.uld, section [Unload]: Encoding=CP-9999 is no "
         "encoding of the list",
         ExitRunFailed},
        {"ANSI", "NO-SUCH-SET",
         "The file \"" + Out +
             "\" cannot be written: KESTROVA_ANSI_CODEPAGE names the character set "
             "\"NO-SUCH-SET\""},
    };
    for (const TRefusedCase& Case : Refused) {
        SCOPED_TRACE(Case.Encoding);
        // Set for the ANSI case, whose character set comes from this variable, and taken away for
        // the other.
        ScopedEnv AnsiCodePage("KESTROVA_ANSI_CODEPAGE", Case.AnsiCodePage);
        EXPECT_EQ(Unload(Case.Encoding), Case.Exit);
        const auto Messages = LogMessages(Log);
        EXPECT_NE(PositionOf(Messages, Case.Refusal), -1) << Joined(Messages);
        // Neither the output nor a temporary file beside it may be left behind. Out has not been
        // written by any run so far, so its mere presence would be a failure.
        EXPECT_FALSE(std::filesystem::exists(Out));
        for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
            EXPECT_NE(Entry.path().extension(), ".tmp") << Entry.path();
    }

    SCOPED_TRACE("characters the encoding cannot hold");
    // The file is written, but not as the table holds it: the item failed in part.
    EXPECT_EQ(Unload("CP1252 (Western European)"), ExitItemsFailed);
    const std::string Bytes = ReadFile(Out);
    // One byte, 0xE9, for the accented letter shows that the file really is in CP1252; UTF-8 would
    // take two.
    EXPECT_NE(Bytes.find("\"caf\xE9\""), std::string::npos) << Bytes;
    EXPECT_NE(Bytes.find("\"?mega\""), std::string::npos) << Bytes;
    EXPECT_NE(Bytes.find("\"?\""), std::string::npos) << Bytes;
    // The omega starts the name on the third line of the file.
    std::vector<std::string> Lines;
    // Splits the file at its line breaks. No value in the table holds one, so each entry is one
    // row and Lines[2] is row 2, after the header and row 1.
    std::istringstream Text(Bytes);
    for (std::string Line; std::getline(Text, Line);)
        Lines.push_back(Line);
    ASSERT_GE(Lines.size(), 3u);
    // find counts from 0 and the message from 1. Computing the column from the line keeps the
    // check independent of how the ID before it is written.
    const std::string Column = std::to_string(Lines[2].find("?mega") + 1);
    const auto Messages = LogMessages(Log);
    // The two characters counted are the omega in NAME and the one in NOTE. The message gives the
    // place in the file as well as the row and column of the table, since a reader may have only
    // one of the two at hand.
    EXPECT_NE(PositionOf(Messages, "[error]\tThe file \"" + Out +
                                       "\" is written in CP1252, which cannot hold 2 characters "
                                       "of it: written as \"?\" (the first at line 3, column " +
                                       Column +
                                       " of the file; the first value holding one is row 2, "
                                       "column NAME, with \"\xCE\xA9\" (U+03A9)). UTF-8 holds "
                                       "every character."),
              -1)
        << Joined(Messages);
}

} // namespace

TEST_F(KestrovaCmdDbTest, LoadsAndUnloadsJsonFiles) {
    CreateEmpTable("EMP");
    WriteFile(Dir.File("emp.jsonl"),
              "{\"id\":1,\"name\":\"Alice\",\"hired\":\"2020-01-15\",\"salary\":1000.50,"
              "\"note\":\"say \\\"hi\\\"\"}\n"
              "{\"id\":2,\"name\":\"Bob\",\"hired\":\"2021-02-28\",\"salary\":2000,"
              "\"note\":\"two\\nlines\"}\n"
              "{\"id\":3,\"name\":\"Carol\",\"hired\":\"2022-13-45\",\"salary\":3000,"
              "\"note\":\"bad date\"}\n"
              "{\"id\":4,\"name\":\"Dave\",\"hired\":\"2023-07-04\",\"salary\":-12.25,"
              "\"note\":\"\\u00e9\\uD83D\\uDE00\"}\n");
    // Takes DataItem as a parameter because the two loads find their records in different places:
    // the first file has one object a line, and the second holds them in an array under a name.
    const auto JsonLoad = [this](const std::string& File, const std::string& Table,
                                 const std::string& DataItem) {
        return "[Load]\nConvertType=JsonToTable\nSourceType=Json\nDestType=Table\n"
               "SourceStoreType=File\nSourceFile=" +
               File + "\nSourceEncodingName=Auto Detect\nDataItem=" + DataItem +
               "\nSublevel=1\nDestSchema=" + Db().User + "\nDestTable=" + Table +
               "\nLoadType=0\nSaveTo=Database Table\n"
               "DestFields=ID#NUMBER(10)##|NAME#VARCHAR2(40)##|HIRED#DATE#yyyy-mm-dd#|"
               "SALARY#NUMBER(10,2)##|NOTE#VARCHAR2(100)##\nErrorsToAllow=10\n";
    };
    WriteFile(Dir.File("j.ldr"), JsonLoad(Dir.File("emp.jsonl"), Sql("{EMP}"), "[]"));
    AddLogonSections(Dir.File("j.ldr"));
    // Carol's date has month 13 here too, so the load ends as failed in part like that of the CSV
    // sample.
    EXPECT_EQ(RunCmd({"session=j.ldr", "logfile=j.log"}), ExitItemsFailed);
    const auto LoadLog = LogMessages(Dir.File("j.log"));
    EXPECT_TRUE(Contains(LoadLog, "Total Convert Records: 3")) << Joined(LoadLog);
    EXPECT_NE(PositionOf(LoadLog, ".  1 rows can not convert."), -1) << Joined(LoadLog);
    const std::string Select =
        "select ID, NAME, to_char(HIRED, 'yyyy-mm-dd'), SALARY, NOTE from {TABLE} order by ID";
    const std::vector<std::vector<std::string>> Expected = {
        {"1", "Alice", "2020-01-15", "1000.5", "say \"hi\""},
        {"2", "Bob", "2021-02-28", "2000", "two\nlines"},
        {"4", "Dave", "2023-07-04", "-12.25", "\xC3\xA9\xF0\x9F\x98\x80"}};
    // {TABLE} has 7 characters and is exchanged for the placeholder of the given table, which Rows
    // then resolves.
    auto SelectFrom = [&](const std::string& Table) {
        std::string Text = Select;
        Text.replace(Text.find("{TABLE}"), 7, "{" + Table + "}");
        return Rows(Text);
    };
    EXPECT_EQ(SelectFrom("EMP"), Expected);

    // Unloaded as an array in an object, then loaded from that file into a second table.
    WriteFile(Dir.File("u.uld"),
              "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Json\n"
              "SourceSchema=" +
                  Db().User + "\nSourceTable=" + Sql("{EMP}") +
                  "\nDestFile=" + Dir.File("out.json") +
                  "\nEncoding=utf8\nJsonFormat=Array With Name\nArrayName=staff\n");
    AddLogonSections(Dir.File("u.uld"));
    EXPECT_EQ(RunCmd({"session=u.uld", "logfile=u.log"}), ExitSucceeded)
        << Joined(LogMessages(Dir.File("u.log")));
    const std::string Output = ReadFile(Dir.File("out.json"));
    // A second opinion on the syntax from a program that knows nothing of this one; where jq is
    // not installed, the text searches below have to do.
    if (testsupport::HaveProgram("jq")) {
        int Code = -1;
        RunCommand("jq -e . " + ShellQuote(Dir.File("out.json")) + " >/dev/null 2>&1", &Code);
        EXPECT_EQ(Code, 0) << Output;
    }
    EXPECT_NE(Output.find("\"staff\""), std::string::npos) << Output;
    // In the file the quote and the line break are escaped again, so the value stays on one line.
    EXPECT_NE(Output.find("\"say \\\"hi\\\"\""), std::string::npos) << Output;
    EXPECT_NE(Output.find("\"two\\nlines\""), std::string::npos) << Output;

    // The second table keeps the unloaded dates as the text the file holds.
    DropTable("EMP2");
    // HIRED is text here, so the test sees the form in which the unload wrote the date instead of
    // a date parsed back from it.
    Exec("create table {EMP2} (ID NUMBER(10), NAME VARCHAR2(40), HIRED VARCHAR2(40), SALARY "
         "NUMBER(10,2), NOTE VARCHAR2(100))");
    // The 22 characters replaced are the whole entry "HIRED#DATE#yyyy-mm-dd#", which makes the
    // load agree with the table's text column.
    std::string BackSession = JsonLoad(Dir.File("out.json"), Sql("{EMP2}"), "staff");
    BackSession.replace(BackSession.find("HIRED#DATE#yyyy-mm-dd#"), 22, "HIRED#VARCHAR2(40)##");
    WriteFile(Dir.File("back.ldr"), BackSession);
    AddLogonSections(Dir.File("back.ldr"));
    // Carol's row never reached the first table, so there is none to reject now and the run is a
    // full success.
    EXPECT_EQ(RunCmd({"session=back.ldr", "logfile=back.log"}), ExitSucceeded)
        << Joined(LogMessages(Dir.File("back.log"))) << Output;
    auto Back = Rows("select ID, NAME, HIRED, SALARY, NOTE from {EMP2} order by ID");
    auto BackExpected = Expected;
    // The unload writes a date with its time, so 2020-01-15 comes back as "2020-01-15 00:00:00".
    // Row[2] is HIRED, the third column selected.
    for (auto& Row : BackExpected)
        Row[2] += " 00:00:00";
    EXPECT_EQ(Back, BackExpected) << Output;
}

// A run refusing every row with no error limit quotes at most its first 100 refusals in the log and
// counts the rest (said once), whichever side refuses them; the summary counts every row and the
// bad-row file keeps each whole.
struct TRefusedEveryRowCase {
    // Also the source of the test's name, which CaseName makes from it.
    std::string Name;
    /// The keys that replace "LoadType=0\n", and a row of the file by its number.
    std::string Keys;
    // A plain function pointer, so a lambda given here cannot capture anything; the row's number
    // is all it gets.
    std::string (*Row)(int);
    /// Whether each row is refused by a report of its own (a batch the database refuses is one).
    bool OneReportARow;
};

// googletest finds this function by the type of its argument and uses it to show the parameter;
// without it, a failure would print the raw bytes of the struct.
void PrintTo(const TRefusedEveryRowCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

// Takes the helpers and the set-up from the fixture above and adds the parameter of the case.
class RefusedEveryRowTest : public KestrovaCmdDbTest,
                            public ::testing::WithParamInterface<TRefusedEveryRowCase> {};

TEST_P(RefusedEveryRowTest, TheLogQuotesTheFirstRefusalsAndCountsTheRest) {
    const TRefusedEveryRowCase& Case = GetParam();
    // Has to be above the 100 refusals that the log quotes, so that there are rows, here 101 to
    // 130, which must not be named.
    constexpr int RowCount = 130;
    const std::string Header = "id,name,hired,salary,note\n";
    std::string Rows;
    for (int Row = 1; Row <= RowCount; ++Row)
        Rows += Case.Row(Row) + "\n";
    WriteFile(Dir.File("all.csv"), Header + Rows);
    const std::string BadFile = (Home.DataHome() / "Kestrova" / "all_bad.txt").string();
    CreateEmpTable("EMP");
    std::string Session = LoadSession(Dir.File("all.csv"), Sql("{EMP}"));
    // Keys takes the place of the 11 characters of the LoadType line, as in the tests of single
    // refused rows.
    Session.replace(Session.find("LoadType=0\n"), 11, Case.Keys);
    // 0 stands for no limit. With the session's usual 10 the run could not be expected to go
    // through all 130 rows.
    Session.replace(Session.find("ErrorsToAllow=10"), 16, "ErrorsToAllow=0");
    WriteFile(Dir.File("t.ldr"), Session);
    EXPECT_EQ(RunCmd(WithLogon({"session=t.ldr", "logfile=" + Log})), ExitItemsFailed);

    const std::vector<std::string> Messages = LogMessages(Log);
    const std::string All = Joined(Messages);
    // The comma or colon after the number keeps "record 1" from being found in "record 10" or
    // "record 100".
    const auto Names = [&](int Record) {
        return All.find("record " + std::to_string(Record) + ",") != std::string::npos ||
               All.find("record " + std::to_string(Record) + ":") != std::string::npos;
    };
    EXPECT_TRUE(Names(1)) << All;
    for (int Record = 101; Record <= RowCount; ++Record)
        EXPECT_FALSE(Names(Record)) << Record << "\n" << All;
    long Errors = 0;
    long Notices = 0;
    for (const std::string& Line : Messages) {
        Errors += Line.starts_with("[error]");
        Notices +=
            Line.find("More rows were refused than the first 100 refusals this log quotes") !=
            std::string::npos;
    }
    // A hundred quoted refusals, with room for two more error lines, such as the one that points
    // to the bad-row file.
    EXPECT_LE(Errors, 102) << All;
    // A batch refused by the database is one report for many rows, so it does not reach the
    // hundred and calls for no notice.
    EXPECT_EQ(Notices, Case.OneReportARow ? 1 : 0) << All;
    if (Case.OneReportARow)
        EXPECT_NE(All.find("the bad-row file " + BadFile + " keeps each whole."), std::string::npos)
            << All;
    // The summary counts the rows that were not quoted too.
    EXPECT_NE(PositionOf(Messages, ".  " + std::to_string(RowCount) + " rows can not convert."), -1)
        << All;
    // The file has to hold all 130 rows in the order of the source, since the log leaves out the
    // last thirty.
    EXPECT_EQ(ReadFile(BadFile), Header + Rows);
    EXPECT_EQ(Value("select count(*) from {EMP}"), "0");
}

// Puts "x" before the number in the salary's place: row 7 is "7,n,2020-01-15,x7,note". The other
// values are good, so SALARY is the one reason to refuse it.
std::string RowOfNoNumber(int Row) {
    return std::to_string(Row) + ",n,2020-01-15,x" + std::to_string(Row) + ",note";
}

// The first three cases are refused by the program before a row is sent, the third for a sixth
// value in a table of five columns. In the last the row passes the program's checks and the server
// refuses it.
INSTANTIATE_TEST_SUITE_P(
    EverySideThatRefuses, RefusedEveryRowTest,
    ::testing::Values(
        TRefusedEveryRowCase{"no number, batch", "LoadType=0\n", RowOfNoNumber, true},
        TRefusedEveryRowCase{"no number, row by row", "LoadType=3\nUpdateKey=ID\n", RowOfNoNumber,
                             true},
        TRefusedEveryRowCase{
            "too many values", "LoadType=0\n",
            [](int Row) { return std::to_string(Row) + ",n,2020-01-15,1,note,extra"; }, true},
        TRefusedEveryRowCase{"the database refuses", "LoadType=0\n",
                             [](int Row) {
                                 // Forty letters of two bytes each: 40 characters pass, but the 80
                                 // bytes do not fit VARCHAR2(40).
                                 std::string Name;
                                 for (int Letter = 0; Letter < 40; ++Letter)
                                     Name += "\xC3\xA9";
                                 return std::to_string(Row) + "," + Name + ",2020-01-15,1,note";
                             },
                             false}),
    [](const auto& Info) { return testsupport::CaseName(Info.param.Name); });

// A column name is held to 4,000 bytes as it is kept, in UTF-8, whatever the file's encoding:
// a name of 2,000 "é" (2,000 bytes in a windows-1252 file, 4,000 in UTF-8) is read and one of
// 2,001 refused, alike in a delimited file and a JSON file, and the message says the bytes
// counted are UTF-8's.
TEST_F(KestrovaCmdDbTest, AColumnNameOfAFileInACodePageIsHeldToItsBytesInUtf8LikeInEveryReader) {
    CreateEmpTable("EMP");
    for (const char* Kind : {"Csv", "Json"}) {
        for (const int Characters : {2000, 2001}) {
            SCOPED_TRACE(std::string(Kind) + ", " + std::to_string(Characters) + " characters");
            // "é" in windows-1252 is one byte, 0xE9.
            const std::string Name(static_cast<size_t>(Characters), '\xE9');
            const bool Json = std::string(Kind) == "Json";
            const std::string File = Dir.File(Json ? "names.json" : "names.csv");
            // The long name is the second column in both files, so both readers have to name
            // column 2 in the refusal.
            WriteFile(File,
                      Json ? "[{\"ID\":1,\"" + Name + "\":\"x\"}]\n" : "ID," + Name + "\n1,x\n");
            std::string Session = LoadSession(File, Sql("{EMP}"));
            // The file holds single bytes 0xE9, which are not valid UTF-8, so the session has to
            // name the code page.
            Session.replace(Session.find("SourceEncodingName=utf8"), 23,
                            "SourceEncodingName=cp1252");
            // The session text made above is for a delimited file, so it is replaced as a whole
            // for JSON, with ID as its only destination field.
            if (Json)
                Session = "[Load]\nConvertType=JsonToTable\nSourceType=Json\nDestType=Table\n"
                          "SourceStoreType=File\nSourceFile=" +
                          File +
                          "\nSourceEncodingName=cp1252\nDataItem=[]\nSublevel=1\nDestSchema=" +
                          Db().User + "\nDestTable=" + Sql("{EMP}") +
                          "\nLoadType=0\nSaveTo=Database Table\nDestFields=ID#NUMBER(10)##\n";
            WriteFile(Dir.File("n.ldr"), Session);
            std::filesystem::remove(Log);
            const int Exit = RunCmd(WithLogon({"session=n.ldr", "logfile=" + Log}));
            const std::string Text = Joined(LogMessages(Log));
            const bool Refused =
                Text.find("the name of column 2 is longer than 4000 bytes in UTF-8, the most a "
                          "column name may have; the file is not read.") != std::string::npos;
            // The text is cut to 3000 characters for the failure message, since a log may quote a
            // name of thousands of bytes.
            EXPECT_EQ(Refused, Characters > 2000) << Text.substr(0, 3000);
            // Checks only whether the run as a whole was refused. With a name of 2000 characters
            // the file is read, and how its one row fares against the destination fields is not
            // this test's concern.
            EXPECT_EQ(Exit == ExitRunFailed, Characters > 2000) << Exit << Text.substr(0, 3000);
        }
    }
}
