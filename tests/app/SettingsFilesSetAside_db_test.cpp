// The per-user settings files conf.ini and config.ini and the list of saved tasks, damaged or
// replaced by something that is no file: the built KestrovaCmd sets them aside with a warning in
// the run's log and runs the task, and leaves them as they are. A session-file error found while
// the log is being opened still reaches that log.
#include "tests/app/SessionCmdFixture.h"
#include "tests/common/DamagedSettingsFiles.h"
#include "support/UConf.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

namespace fs = std::filesystem;
using testsupport::SettingsFileDamages;
using testsupport::TSettingsDamage;

class SettingsFilesSetAsideTest : public sessioncmd::SessionCmdTest {
protected:
    void SetUp() override {
        SessionCmdTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DropTable("T");
        Exec("create table {T} (ID NUMBER(10), NAME VARCHAR2(20))");
        Exec("insert into {T} values (1, 'old')");
        fs::create_directories(Folder());
    }

    fs::path Folder() const { return Home.DataHome() / "Kestrova"; }

    std::string UnloadText(const std::string& Out) const {
        return "[Unload]\nConvertType=TableToSelectFile\nSourceType=Table\nDestType=Txt\n"
               "SourceSchema=" +
               Db().User + "\nSourceTable=" + Sql("{T}") + "\nDestFile=" + Out +
               "\nEncoding=utf8\nDestDelimiter=,\nDestQuotedBy=\"\nDestHeader=1\nFileType=csv\n";
    }

    /// Runs the session; a run held by a FIFO would end by the bound, not hang the suite.
    int Run(const std::string& Session, std::string* Log) {
        const std::string LogFile = Session + ".log";
        fs::remove(LogFile);
        int Exit = -1;
        RunCommand("cd " + ShellQuote(Dir.Path().string()) + " && timeout 120 " +
                       ShellQuote(KESTROVA_CMD_PROGRAM) + " " + ShellQuote("session=" + Session) +
                       " " + ShellQuote("logfile=" + LogFile) + " 2>/dev/null",
                   &Exit);
        *Log = fs::exists(LogFile) ? ReadFile(LogFile) : "<no log>";
        return Exit;
    }
};

} // namespace

TEST_F(SettingsFilesSetAsideTest, ADamagedSettingsFileIsSetAsideAndTheTaskRuns) {
    const std::vector<TSettingsDamage> Damages = SettingsFileDamages();
    const std::string Out = Dir.File("out.csv");
    const std::string Session = Dir.File("u.uld");
    WriteFile(Session, UnloadText(Out));
    AddLogonSections(Session);
    for (const TSettingsDamage& Damage : Damages) {
        SCOPED_TRACE(Damage.What);
        if (Damage.What == "unreadable" && ::geteuid() == 0) {
            std::cout << "no unreadable file for the superuser: that case is not run\n";
            continue;
        }
        // Issue 105: a damaged list of saved tasks stopped every run before its log was made.
        std::vector<fs::path> Files = {Folder() / "conf.ini", Folder() / "config.ini",
                                       Folder() / "saved_tasks.txt"};
        for (const fs::path& File : Files) {
            fs::remove_all(File);
            Damage.Make(File);
        }
        fs::remove(Out);
        std::string Log;
        EXPECT_EQ(Run(Session, &Log), 0) << Log;
        EXPECT_NE((fs::exists(Out) ? ReadFile(Out) : "<none>").find("\"old\""), std::string::npos)
            << Log;
        for (const fs::path& File : Files) {
            EXPECT_NE(Log.find("[warn]\tThe settings file " + File.string() +
                               " is set aside and its settings take their defaults: "),
                      std::string::npos)
                << Log;
            EXPECT_TRUE(Damage.Kept(File)) << File;
            fs::remove_all(File);
        }
        EXPECT_NE(Log.find(Damage.Said), std::string::npos) << Log;
    }
}

TEST_F(SettingsFilesSetAsideTest, ASessionErrorBeforeTheLogOpensStillReachesTheLog) {
    fs::create_directory(Folder() / "conf.ini");
    const std::string Session = Dir.File("n.uld");
    WriteFile(Session, UnloadText(Dir.File("out.csv")));
    AddLogonSections(Session);
    std::string Text = ReadFile(Session);
    Text.replace(Text.find("FileType=csv"), 12, std::string("FileType=c\0sv", 13));
    WriteFile(Session, Text);
    std::string Log;
    EXPECT_EQ(Run(Session, &Log), 1) << Log;
    EXPECT_NE(Log.find("holds a NUL byte in the value of key \"FileType\""), std::string::npos)
        << Log;
    EXPECT_NE(Log.find("[warn]\tThe settings file " + (Folder() / "conf.ini").string()),
              std::string::npos)
        << Log;
    EXPECT_FALSE(fs::exists(Dir.File("out.csv")));
}

// A line of a settings file that no setting reads as written (no "=", a key name between quotes,
// text after a section's "]", a key above the first section) is passed over, its setting taking
// its default: the log names the file and the first such line once, and the task runs.
TEST_F(SettingsFilesSetAsideTest, ALineNoSettingReadsIsNamedOnceAndTheTaskRuns) {
    const std::string Out = Dir.File("out.csv");
    const std::string Session = Dir.File("u.uld");
    WriteFile(Session, UnloadText(Out));
    AddLogonSections(Session);
    const std::pair<std::string, std::string> Lines[] = {
        {"[App]\nCmdLineCheckUpdate 0\n", "line 2, \"CmdLineCheckUpdate 0\", is no setting"},
        {"[App]\n\"CmdLineCheckUpdate\"=0\nA=1\n'B'=2\n",
         "line 2, \"\"CmdLineCheckUpdate\"=0\", writes the key CmdLineCheckUpdate with quotes"},
        {"[App] extra\nA=1\n", "line 1, \"[App] extra\", holds \"extra\" after the closing"},
        {"A\x01=1\n[App]\n", "line 1, \"A\\x01=1\", stands above the first section"},
    };
    const fs::path Conf = Folder() / "conf.ini";
    for (const auto& [Text, Said] : Lines) {
        SCOPED_TRACE(Text);
        WriteFile(Conf.string(), Text);
        fs::remove(Out);
        std::string Log;
        EXPECT_EQ(Run(Session, &Log), 0) << Log;
        EXPECT_TRUE(fs::exists(Out)) << Log;
        const std::string Warning = "[warn]\tThe settings file " + Conf.string() +
                                    " holds a line that no setting reads, which is passed over, "
                                    "its setting taking its default: " +
                                    Said;
        const size_t At = Log.find(Warning);
        EXPECT_NE(At, std::string::npos) << Log;
        EXPECT_EQ(Log.find("The settings file " + Conf.string() + " holds",
                           At == std::string::npos ? 0 : At + Warning.size()),
                  std::string::npos)
            << "said twice\n"
            << Log;
    }
}

// An on/off setting of conf.ini holding no on/off word ("maybe") was read as off without a word:
// each is warned of once, naming the file, the key, the value and the default taken, and the task
// runs. Every on/off key of the program's own list is walked.
TEST_F(SettingsFilesSetAsideTest, AnOnOffSettingThatIsNoOnOffWordIsWarnedOfWithItsDefault) {
    const std::string Out = Dir.File("out.csv");
    const std::string Session = Dir.File("u.uld");
    WriteFile(Session, UnloadText(Out));
    AddLogonSections(Session);
    const fs::path Conf = Folder() / "conf.ini";
    ASSERT_FALSE(ConfOnOffKeys().empty());
    for (const TConfOnOffKey& Setting : ConfOnOffKeys()) {
        SCOPED_TRACE(Setting.Key);
        // Off by default, the update check and the error report stay away from the web.
        WriteFile(Conf.string(), std::string("[App]\n") + Setting.Key + "=maybe\n");
        fs::remove(Out);
        std::string Log;
        EXPECT_EQ(Run(Session, &Log), 0) << Log;
        EXPECT_TRUE(fs::exists(Out)) << Log;
        const std::string Warning =
            "[warn]\tThe settings file " + Conf.string() + ": " + Setting.Key +
            "=maybe is neither true nor false: write 1 or 0, true or "
            "false, yes or no, on or off (in any letter case); " +
            Setting.Key + " takes its default, " + (Setting.Default ? "on" : "off");
        const size_t At = Log.find(Warning);
        EXPECT_NE(At, std::string::npos) << Log;
        if (At != std::string::npos)
            EXPECT_EQ(Log.find(Warning, At + 1), std::string::npos) << "said twice\n" << Log;
    }
    // The on/off words themselves, in any case, are taken without a word (the update check stays
    // off by NotNotifyUpdate; a run without errors posts no report).
    for (const char* Word : {"1", "0", "-1", "TRUE", "false", "Yes", "NO", "on", "OFF"}) {
        SCOPED_TRACE(Word);
        std::string Text = "[App]\nNotNotifyUpdate=1\nCheckUpdateDate=29991231\n";
        for (const TConfOnOffKey& Setting : ConfOnOffKeys())
            if (std::string(Setting.Key) != "NotNotifyUpdate")
                Text += std::string(Setting.Key) + "=" + Word + "\n";
        WriteFile(Conf.string(), Text);
        std::string Log;
        EXPECT_EQ(Run(Session, &Log), 0) << Log;
        EXPECT_EQ(Log.find("is neither true nor false"), std::string::npos) << Log;
    }
}

// A key of conf.ini given twice took its first value without a word (an edit appended below the
// old line seemed to do nothing): it is warned of once, naming both lines, and the task runs.
TEST_F(SettingsFilesSetAsideTest, AConfKeyGivenTwiceIsWarnedOfNamingBothLines) {
    const std::string Out = Dir.File("out.csv");
    const std::string Session = Dir.File("u.uld");
    WriteFile(Session, UnloadText(Out));
    AddLogonSections(Session);
    const fs::path Conf = Folder() / "conf.ini";
    WriteFile(Conf.string(),
              "[App]\nNotNotifyUpdate=1\nCheckUpdateDate=29991231\nnotnotifyupdate=0\n");
    std::string Log;
    EXPECT_EQ(Run(Session, &Log), 0) << Log;
    EXPECT_TRUE(fs::exists(Out)) << Log;
    const std::string Warning = "[warn]\tThe settings file " + Conf.string() +
                                ": the key NotNotifyUpdate is given twice, on line 2 and on line "
                                "4; the value on line 2 counts: remove the other line";
    const size_t At = Log.find(Warning);
    EXPECT_NE(At, std::string::npos) << Log;
    if (At != std::string::npos)
        EXPECT_EQ(Log.find(Warning, At + 1), std::string::npos) << "said twice\n" << Log;
}
