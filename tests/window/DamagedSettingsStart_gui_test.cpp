// The windowed program started on a real X server while its settings files conf.ini and
// config.ini are damaged or replaced by something that is no file: it starts without waiting on a
// FIFO, tells the user in one message box which files are set aside and why, before the logon,
// leaves the files as they are and ends with exit status 0 when the window is closed.
#include "tests/window/RealWindow.h"

#include "app/UKestrovaProgram.h"
#include "app/window/USessionSaveForm.h"
#include "ui/main/UGUIAgent.h"
#include "support/UConf.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace realwindow;

namespace {

namespace fs = std::filesystem;

/// One way a settings file is damaged: how to make it, what the box says of it and how to tell it
/// is still there as it was.
struct TDamage {
    std::string What;
    std::function<void(const fs::path&)> Make;
    std::string Said;
    std::function<bool(const fs::path&)> Kept;
};

class DamagedSettingsStartTest : public testing::Test {
protected:
    void SetUp() override {
        if (!XServer::Problem().empty())
            KESTROVA_SKIP_OR_FAIL_IN_CI(XServer::Problem());
        Application();
    }
};

} // namespace

TEST_F(DamagedSettingsStartTest, TheWindowStartsAndSaysWhichSettingsFilesAreSetAside) {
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
         [](const fs::path& P) {
             testsupport::WriteFile(P.string(), std::string("[App]\nA=\0\n", 10));
         },
         "holds a NUL byte", [](const fs::path& P) { return fs::file_size(P) == 10; }},
        {"unreadable",
         [](const fs::path& P) {
             testsupport::WriteFile(P.string(), "[App]\n");
             fs::permissions(P, fs::perms::none);
         },
         "Permission denied", [](const fs::path& P) { return fs::exists(P); }},
    };
    RegisterWindowLayer();
    RegisterWizardSessionSaver();
    for (const TDamage& Damage : Damages) {
        SCOPED_TRACE(Damage.What);
        if (Damage.What == "unreadable" && ::geteuid() == 0) {
            std::cout << "no unreadable file for the superuser: that case is not run\n";
            continue;
        }
        // A home of its own for each case: each file is told once in a program's life.
        testsupport::ScopedUserHome Home;
        const std::vector<fs::path> Files = {ConfFileName(), TDBImportSettings::ConfigFileName()};
        fs::create_directories(Files.front().parent_path());
        for (const fs::path& File : Files)
            Damage.Make(File);
        std::string Told;
        std::vector<std::string> Seen;
        int Exit = -1;
        {
            Driver Hands;
            Hands.Expect("The settings file ", [&](QWidget& Box) {
                Told = static_cast<QMessageBox&>(Box).text().toStdString();
                Key(Qt::Key_Return);
            });
            // No logon: the window stays, logged off, and is closed by its frame.
            Hands.Expect("LogonDlg", [](QWidget&) { Key(Qt::Key_Escape); });
            Hands.Expect("MainForm", [](QWidget& Main) { Main.close(); });
            // The program's start reads config.ini before any window, once a process: as a new
            // process does.
            TDBImportSettings::Load();
            TOracleSettings::Load();
            Exit = RunKestrovaProgram("Kestrova", {}, true);
            EXPECT_TRUE(Hands.Done());
            Seen = Hands.Seen();
        }
        EXPECT_EQ(Exit, 0);
        ASSERT_FALSE(Seen.empty());
        EXPECT_EQ(Seen.front().rfind("The settings file ", 0), 0u)
            << "the warning comes first, before the logon";
        for (const fs::path& File : Files) {
            EXPECT_NE(Told.find("The settings file " + File.string() +
                                " is set aside and its settings take their defaults: "),
                      std::string::npos)
                << Told;
            EXPECT_TRUE(Damage.Kept(File)) << File;
            fs::remove_all(File);
        }
        EXPECT_NE(Told.find(Damage.Said), std::string::npos) << Told;
    }
}
