// Guards the batch file of a saved task: the three names' check, the script that sh runs (no file
// name can inject a command), its mode, the names the dialog proposes, and the hand-over to the
// scheduler program.
#include "core/batch/UBatchOptions.h"

#include "core/batch/UBatchFileCreateDlg.h"
#include "support/UConf.h"
#include "core/batch/UTaskScheduler.h"
#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sys/stat.h>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::ScopedEnv;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

/// Writes an executable script that records its folder and its arguments, one a line, into
/// Record.
void WriteRecordingProgram(const std::string& FileName, const std::string& Record,
                           int ExitCode = 0) {
    // The folder is written with ">" and the arguments with ">>", so every run starts a fresh
    // record and its first line is the folder. An argument holding spaces still takes one line,
    // which shows that it arrived whole.
    WriteFile(FileName, "#!/bin/sh\npwd > " + ShellQuote(Record) +
                            "\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " + ShellQuote(Record) +
                            "; done\nexit " + std::to_string(ExitCode) + "\n");
    // Without the execute bit the script could not be started by its path, as the batch file and
    // the scheduler tests need.
    std::filesystem::permissions(FileName, std::filesystem::perms::owner_all);
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky, so an
// unexpected special bit makes a comparison with 0700 fail too.
unsigned FileMode(const std::string& FileName) {
    struct stat Info {};
    EXPECT_EQ(stat(FileName.c_str(), &Info), 0);
    return Info.st_mode & 07777;
}

/// The dialog without a window: filters are counted, Execute answers as told.
class TestBatchDialog : public TBatchFileCreateDlg {
public:
    void UpdateFilters() override { ++FilterUpdates; }
    // Done is inherited from the dialog, so the answer follows whatever the dialog's own code or a
    // test has put there.
    bool Execute() override { return Done; }
    int FilterUpdates = 0;
};

// The first row leaves all three names empty and expects the session message, which fixes that the
// session file is checked first. In the last row nothing is missing, and the message has to be
// empty.
TEST(BatchOptionsTest, EachMissingNameHasItsMessage) {
    struct Case {
        std::string Session, Log, Batch;
        std::string Message;
    };
    const Case Cases[] = {
        {"", "", "", "Please enter sessoin file name."},
        {"a.ldr", "", "a.sh", "Please enter log file name."},
        {"a.ldr", "a.log", "", "Please enter batch file name."},
        {"a.ldr", "a.log", "a.sh", ""},
    };
    for (const auto& Item : Cases) {
        TBatchOptions Options;
        Options.SessionFile = Item.Session;
        Options.LogFile = Item.Log;
        Options.BatchFile = Item.Batch;
        EXPECT_EQ(Options.Validate(), Item.Message.empty());
        EXPECT_EQ(Options.ErrorMsg, Item.Message);
    }
}

// The script is run by a real sh instead of being compared as text. If a name were expanded, its
// touch command would leave a file behind, and the checks at the end look for those files.
TEST(BatchOptionsTest, ShRunsTheSessionWhateverItsNameHolds) {
    TempDir Dir;
    // The text mixes an apostrophe, both forms of command substitution, double quotation marks and
    // spaces, so quoting that copes with only some of them fails.
    const std::string Hostile = "it's a $(touch PWNED) `touch PWNED2` \"dir\"";
    const std::string ProgramFolder = Dir.File("prog " + Hostile);
    const std::string DataFolder = Dir.File(Hostile);
    std::filesystem::create_directories(ProgramFolder);
    std::filesystem::create_directories(DataFolder);
    const std::string Record = Dir.File("record.txt");
    WriteRecordingProgram(ProgramFolder + "/KestrovaCmd", Record);

    TBatchOptions Options;
    Options.ProgramFile = ProgramFolder + "/KestrovaCmd";
    Options.SessionFile = DataFolder + "/daily $(id).ldr";
    Options.LogFile = DataFolder + "/daily ; rm -rf x.log";
    Options.BatchFile = DataFolder + "/daily.sh";
    ASSERT_TRUE(Options.Validate());
    Options.WriteBatchFile();

    int ExitCode = -1;
    // The run starts in the temporary folder and not in the program's, so the folder in the record
    // can only come from the script's own cd.
    RunCommand("cd " + ShellQuote(Dir.Path().string()) + " && sh " + ShellQuote(Options.BatchFile),
               &ExitCode);
    EXPECT_EQ(ExitCode, 0);
    // The record must match as a whole: the folder, then exactly two arguments. A name split at a
    // space would add lines.
    EXPECT_EQ(ReadFile(Record), ProgramFolder + "\nsession=" + Options.SessionFile +
                                    "\nlogfile=" + Options.LogFile + "\n");
    // Both folders are searched because the script begins in one and changes to the other, and a
    // touch would write into whichever is current.
    for (const char* Marker : {"PWNED", "PWNED2"}) {
        EXPECT_FALSE(std::filesystem::exists(Dir.File(Marker))) << Marker;
        EXPECT_FALSE(std::filesystem::exists(ProgramFolder + "/" + Marker)) << Marker;
    }
    EXPECT_EQ(FileMode(Options.BatchFile), 0700u);
}

// The session file is given relative to the current folder. Since the script changes folder before
// it starts the program, a relative name would point elsewhere by then, so the text must hold the
// full path.
TEST(BatchOptionsTest, ScriptChangesToTheProgramFolderAndNamesAbsoluteFiles) {
    TempDir Dir;
    TBatchOptions Options;
    Options.ProgramFile = "/opt/kestrova/bin/KestrovaCmd";
    Options.SessionArgName = "task";
    Options.SessionFile = "tasks/daily.uld";
    Options.LogFile = "/var/log/daily.log";
    // Here is pasted between plain quotes in the expected text, so the comparison holds as long as
    // the current folder has no apostrophe in its path.
    const std::string Here = std::filesystem::current_path().string();
    EXPECT_EQ(Options.GetBatchFileText(), "#!/bin/sh\n"
                                          "cd '/opt/kestrova/bin/' || exit 1\n"
                                          "'/opt/kestrova/bin/KestrovaCmd' task='" +
                                              Here +
                                              "/tasks/daily.uld' logfile='/var/log/daily.log'\n");
}

// Made from the window, the script runs the unattended program beside the windowed one, named
// with its folder, as the README says.
TEST(BatchOptionsTest, WithoutAProgramTheScriptRunsTheUnattendedOneBesideThisProgram) {
    TBatchOptions Options;
    Options.SessionFile = "/s.ldr";
    Options.LogFile = "/s.log";
    // The expected folder is derived from the running test program, so the test holds wherever it
    // is built. The trailing delimiter lets the program's name be appended directly.
    const std::string Folder = IncludeTrailingPathDelimiter(ExtractFilePath(ProgramFilePath()));
    EXPECT_EQ(Options.GetBatchFileText(), "#!/bin/sh\ncd " + ShellQuote(Folder) + " || exit 1\n" +
                                              ShellQuote(Folder + "KestrovaCmd") +
                                              " session='/s.ldr' logfile='/s.log'\n");
}

// The old file starts with mode 0644 and no execute bit. Writing over an existing file keeps its
// mode, so 0700 is reached only if the mode is set explicitly.
TEST(BatchOptionsTest, ReplacedBatchFileBecomesPrivateAndRunnable) {
    TempDir Dir;
    const std::string Batch = Dir.File("old.sh");
    WriteFile(Batch, "echo old\n");
    std::filesystem::permissions(
        Batch, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                   std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    TBatchOptions Options;
    Options.ProgramFile = "/opt/k/KestrovaCmd";
    Options.SessionFile = "/s.ldr";
    Options.LogFile = "/s.log";
    Options.BatchFile = Batch;
    Options.WriteBatchFile();
    EXPECT_EQ(FileMode(Batch), 0700u);
    EXPECT_EQ(ReadFile(Batch), Options.GetBatchFileText());
}

TEST(BatchOptionsTest, ShellQuoteKeepsEveryCharacter) {
    // The empty text must still become an argument, the apostrophes would end a single-quoted
    // string, and the last text ends in a newline that must survive.
    const std::string Texts[] = {"", "plain", "it's", "''", "$(x) `y` \"z\" \\ ;&|\n"};
    for (const auto& Text : Texts) {
        int ExitCode = -1;
        // The format '%s' adds no newline of its own, so the output can be compared with the text
        // exactly.
        const std::string Echoed = RunCommand("printf '%s' " + ShellQuote(Text), &ExitCode);
        EXPECT_EQ(ExitCode, 0);
        EXPECT_EQ(Echoed, Text);
    }
}

// ---- The dialog's part
// ---------------------------------------------------------------------------

TEST(BatchFileCreateDlgTest, SessionFileProposesLogAndBatchNames) {
    struct Case {
        std::string Session, Log, Batch;
    };
    // The folder of the session file is kept and its extension exchanged. A name without an
    // extension gives no proposals, and both texts stay empty.
    const Case Cases[] = {
        {"/tasks/daily.uld", "/tasks/daily.log", "/tasks/daily.sh"},
        // Only the extension at the end is replaced, not the same text in a folder name.
        {"/tasks.uld/x.uld/daily.uld", "/tasks.uld/x.uld/daily.log", "/tasks.uld/x.uld/daily.sh"},
        {"/tasks/no_extension", "", ""},
    };
    for (const auto& Item : Cases) {
        TestBatchDialog Dialog;
        Dialog.SetSessionFile(Item.Session);
        EXPECT_EQ(Dialog.SessionFileText, Item.Session);
        EXPECT_EQ(Dialog.LogFileText, Item.Log);
        EXPECT_EQ(Dialog.BatchFileText, Item.Batch);
        // One refresh is expected per call, also in the row where nothing is proposed.
        EXPECT_EQ(Dialog.FilterUpdates, 1);
    }
    EXPECT_EQ(TBatchFileCreateDlg::SessionFileFilter("/t/daily.uld"), "Session File (*.uld)|*.uld");
    EXPECT_EQ(TBatchFileCreateDlg::BatchFileFilter(), "Batch File (*.sh)|*.sh");
}

// An empty name falls back to "session", and "TASK" is stored in lower case, so the argument in
// the script does not depend on how the caller wrote it.
TEST(BatchFileCreateDlgTest, TaskArgumentNameChangesLabelAndArgument) {
    TestBatchDialog Dialog;
    Dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
    Dialog.SetSessionArgName("");
    EXPECT_EQ(Dialog.SessionFileLabel, "Session File");
    EXPECT_EQ(Dialog.GetBatchOptions()->SessionArgName, "session");
    Dialog.SetSessionArgName("TASK");
    EXPECT_EQ(Dialog.SessionFileLabel, "Task File");
    EXPECT_EQ(Dialog.GetBatchOptions()->SessionArgName, "task");
}

TEST(BatchFileCreateDlgTest, InvalidNamesWriteNothing) {
    TempDir Dir;
    TestBatchDialog Dialog;
    Dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
    // This also proposes the log and batch names. Clearing the log text afterwards leaves it as
    // the one missing name, and daily.sh as the file that would have been written.
    Dialog.SetSessionFile(Dir.File("daily.uld"));
    Dialog.LogFileText.clear();
    EXPECT_FALSE(Dialog.CreateBatchFile());
    EXPECT_EQ(Dialog.GetBatchOptions()->ErrorMsg, "Please enter log file name.");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("daily.sh")));
}

TEST(BatchFileCreateDlgTest, WithoutWindowLayerThereIsNoDialog) {
    try {
        NewBatchFileCreateDlgWindow();
        // The test relies on no window layer being registered in this program; with one, the call
        // would return a dialog and the test would fail on the next line.
        FAIL() << "a dialog was made";
    } catch (const EKestrova& Error) {
        EXPECT_STREQ(Error.what(), "No batch file dialog is available.");
    }
}

// ---- The scheduler
// -------------------------------------------------------------------------------

TEST(TaskSchedulerTest, BatchFileIsHandedOverAsApplicationArgument) {
    ScopedUserHome Home;
    TempDir Dir;
    const std::string Record = Dir.File("record.txt");
    WriteRecordingProgram(Dir.File("scheduler"), Record);
    ScopedEnv Program(SchedulerProgramVariable, Dir.File("scheduler"));

    TestBatchDialog Dialog;
    Dialog.SetBatchOptions(std::make_unique<TBatchOptions>());
    // The space in the name checks that the batch file reaches the scheduler as one argument.
    Dialog.SetSessionFile(Dir.File("my task.uld"));
    std::string Output;
    EXPECT_TRUE(Dialog.ScheduleTask(Output));
    EXPECT_TRUE(Dialog.Done);
    EXPECT_TRUE(std::filesystem::exists(Dir.File("my task.sh")));
    const std::string Recorded = ReadFile(Record);
    // The newlines on both sides make the match cover a whole line. The leading one is there
    // because the record begins with the folder, so no argument stands on the first line.
    EXPECT_NE(Recorded.find("\napplication=" + Dir.File("my task.sh") + "\n"), std::string::npos)
        << Recorded;
}

TEST(TaskSchedulerTest, FailingSchedulerIsReportedWithItsOutput) {
    ScopedUserHome Home;
    TempDir Dir;
    // The script prints a line and ends with code 3: the exit code must turn the result to false,
    // while the printed line comes back in Output with its newline.
    WriteFile(Dir.File("scheduler"), "#!/bin/sh\necho 'no such calendar'\nexit 3\n");
    std::filesystem::permissions(Dir.File("scheduler"), std::filesystem::perms::owner_all);
    ScopedEnv Program(SchedulerProgramVariable, Dir.File("scheduler"));
    std::string Output;
    EXPECT_FALSE(ScheduleBatchFile(Dir.File("a.sh"), Output));
    EXPECT_EQ(Output, "no such calendar\n");
}

// The first case leaves the variable unset, so the default name is looked for; the second sets a
// path in a folder that does not exist. The message has to name whichever program was tried.
TEST(TaskSchedulerTest, MissingSchedulerGivesAClearError) {
    ScopedUserHome Home;
    TempDir Dir;
    struct Case {
        std::optional<std::string> Setting;
        std::string Named;
    };
    const Case Cases[] = {
        {std::nullopt, "Cadenzo"},
        {Dir.File("nowhere/scheduler"), Dir.File("nowhere/scheduler")},
    };
    // PATH is narrowed to an empty folder, so a scheduler installed on the test machine cannot be
    // found and change the result.
    ScopedEnv NoPath("PATH", Dir.Path().string());
    for (const auto& Item : Cases) {
        // Declared inside the loop, so the setting of one case is undone before the next begins.
        ScopedEnv Program(SchedulerProgramVariable, Item.Setting);
        std::string Output;
        try {
            (void)ScheduleBatchFile(Dir.File("a.sh"), Output);
            FAIL() << "no error";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      "The task scheduler program \"" + Item.Named +
                          "\" was not found. Set its path in KESTROVA_SCHEDULER_PROGRAM or in the "
                          "key SchedulerProgram of section App in conf.ini.");
        }
    }
}

// The order of precedence is the variable, then the key in conf.ini, then the default name. The
// blocks limit how long each setting of the variable lasts.
TEST(TaskSchedulerTest, ConfSettingNamesTheProgramWhenTheVariableIsNotSet) {
    ScopedUserHome Home;
    TempDir Dir;
    {
        ScopedEnv NoVariable(SchedulerProgramVariable, std::nullopt);
        EXPECT_EQ(SchedulerProgramSetting(), "Cadenzo");
        // The variable stays unset here, so the changed answer can only come from the
        // configuration.
        WriteConf(SchedulerProgramConfKey, "/opt/sched/bin/sched");
        EXPECT_EQ(SchedulerProgramSetting(), "/opt/sched/bin/sched");
    }
    {
        // The key written above is still in place, so this shows that the variable wins over it.
        ScopedEnv Variable(SchedulerProgramVariable, "/usr/local/bin/other");
        EXPECT_EQ(SchedulerProgramSetting(), "/usr/local/bin/other");
    }
    WriteFile(Dir.File("sched"), "#!/bin/sh\nexit 0\n");
    std::filesystem::permissions(Dir.File("sched"), std::filesystem::perms::owner_all);
    ScopedEnv Path("PATH", Dir.Path().string());
    // A bare name is looked up in PATH and comes back with its folder; a name found nowhere gives
    // an empty string and no exception.
    EXPECT_EQ(FindSchedulerProgram("sched"), Dir.File("sched"));
    EXPECT_EQ(FindSchedulerProgram("other"), "");
}

} // namespace
