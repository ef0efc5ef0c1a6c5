// The windowed program started on a real X server while its settings files conf.ini and
// config.ini are damaged or replaced by something that is no file: it starts without waiting on a
// FIFO, tells the user in one message box which files are set aside and why, before the logon,
// leaves the files as they are and ends with exit status 0 when the window is closed.
#include "tests/window/RealWindow.h"
#include "tests/common/DamagedSettingsFiles.h"

#include "app/UKestrovaProgram.h"
#include "app/USessionManager.h"
#include "app/window/USessionSaveForm.h"
#include "ui/main/UGUIAgent.h"
#include "support/UConf.h"
#include "tables/UDBImportSettings.h"
#include "tables/UOracleSettings.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace realwindow;

namespace {

namespace fs = std::filesystem;
using testsupport::SettingsFileDamages;
using testsupport::TSettingsDamage;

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
    const std::vector<TSettingsDamage> Damages = SettingsFileDamages();
    RegisterWindowLayer();
    RegisterWizardSessionSaver();
    for (const TSettingsDamage& Damage : Damages) {
        SCOPED_TRACE(Damage.What);
        if (Damage.What == "unreadable" && ::geteuid() == 0) {
            std::cout << "no unreadable file for the superuser: that case is not run\n";
            continue;
        }
        // A home of its own for each case: each file is told once in a program's life.
        testsupport::ScopedUserHome Home;
        const std::vector<fs::path> Files = {ConfFileName(), TDBImportSettings::ConfigFileName(),
                                             TSessionManager::SavedTaskFileName()};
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
