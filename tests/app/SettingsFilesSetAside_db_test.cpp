// The per-user settings files conf.ini and config.ini, damaged or replaced by something that is no
// file: the built KestrovaCmd sets them aside with a warning in the run's log and runs the task,
// and leaves them as they are. A session-file error found while the log is being opened still
// reaches that log.
#include "tests/app/SessionCmdFixture.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using testsupport::ReadFile;
using testsupport::RunCommand;
using testsupport::WriteFile;

namespace {

namespace fs = std::filesystem;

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

/// One way a settings file is damaged: how to make it, what the warning says and how to tell it
/// is still there as it was.
struct TDamage {
    std::string What;
    std::function<void(const fs::path&)> Make;
    std::string Said;
    std::function<bool(const fs::path&)> Kept;
};

} // namespace

TEST_F(SettingsFilesSetAsideTest, ADamagedSettingsFileIsSetAsideAndTheTaskRuns) {
    const std::vector<TDamage> Damages = {
        {"a folder", [](const fs::path& P) { fs::create_directory(P); },
         "is a folder, not a regular file", [](const fs::path& P) { return fs::is_directory(P); }},
        {"a FIFO without a writer",
         [](const fs::path& P) { ASSERT_EQ(::mkfifo(P.c_str(), 0600), 0); },
         "is a FIFO, not a regular file", [](const fs::path& P) { return fs::is_fifo(P); }},
        {"over 64 MB",
         [](const fs::path& P) {
             std::ofstream(P) << "[App]\n";
             fs::resize_file(P, (64u << 20) + 1);
         },
         "is larger than 64 MB", [](const fs::path& P) { return fs::file_size(P) > (64u << 20); }},
        {"a link to itself", [](const fs::path& P) { fs::create_symlink(P.filename(), P); },
         "Too many levels of symbolic links",
         [](const fs::path& P) { return fs::is_symlink(fs::symlink_status(P)); }},
        {"a NUL byte",
         [](const fs::path& P) { WriteFile(P.string(), std::string("[App]\nA=\0\n", 10)); },
         "holds a NUL byte", [](const fs::path& P) { return fs::file_size(P) == 10; }},
        {"unreadable",
         [](const fs::path& P) {
             WriteFile(P.string(), "[App]\n");
             fs::permissions(P, fs::perms::none);
         },
         "Permission denied", [](const fs::path& P) { return fs::exists(P); }},
    };
    const std::string Out = Dir.File("out.csv");
    const std::string Session = Dir.File("u.uld");
    WriteFile(Session, UnloadText(Out));
    AddLogonSections(Session);
    for (const TDamage& Damage : Damages) {
        SCOPED_TRACE(Damage.What);
        if (Damage.What == "unreadable" && ::geteuid() == 0) {
            std::cout << "no unreadable file for the superuser: that case is not run\n";
            continue;
        }
        std::vector<fs::path> Files = {Folder() / "conf.ini", Folder() / "config.ini"};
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
