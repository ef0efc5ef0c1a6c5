// Guards a batch load whose temporary folder (TMPDIR, where the rows of a commit span are kept to
// be written again) is missing, read-only or fills up while a span is sent: the load goes on group
// by group, every row is loaded but the ones the table refuses, the fault is named once and the log
// stays small. The program runs as a user runs it, with the default signal dispositions; a full or
// read-only folder is a small tmpfs the test mounts where it runs as root.
#include "tests/app/RunFaultsFixture.h"

#include <sys/mount.h>

using namespace runfaults;

namespace {

enum class TFolder { Missing, ReadOnly, FullMidSpan };

struct TFolderCase {
    const char* Name;
    TFolder Folder;
    /// An ID the table's check refuses (0: none): in the span the full folder cut, its row is
    /// written again from what the folder kept.
    long Checked = 0;
};

void PrintTo(const TFolderCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class SpillFolderFaultsDbTest : public RunFaultsDbTest,
                                public ::testing::WithParamInterface<TFolderCase> {
protected:
    void TearDown() override {
        if (!Mounted.empty())
            ::umount2(Mounted.c_str(), MNT_DETACH);
        RunFaultsDbTest::TearDown();
    }

    /// A tmpfs of Size at Path; false when the test may not mount one.
    bool Mount(const std::string& Path, const std::string& Options) {
        std::filesystem::create_directories(Path);
        if (::geteuid() != 0 || ::mount("tmpfs", Path.c_str(), "tmpfs", 0, Options.c_str()) != 0)
            return false;
        Mounted = Path;
        return true;
    }

    std::string Mounted;
};

TEST_P(SpillFolderFaultsDbTest, TheLoadGoesOnGroupByGroupAndSaysSoOnce) {
    const TFolderCase Case = GetParam();
    // The full folder takes the first span and some 100,000 rows of the second.
    const long Rows = Case.Folder == TFolder::FullMidSpan ? 300000 : 40000;
    std::string Folder = Dir.File("tmp");
    switch (Case.Folder) {
    case TFolder::Missing:
        Folder = Dir.File("no-such-folder");
        break;
    case TFolder::ReadOnly:
        if (!Mount(Folder, "size=1m,ro"))
            GTEST_SKIP() << "Not root or no tmpfs: a read-only folder is not tried.";
        break;
    case TFolder::FullMidSpan:
        if (!Mount(Folder, "size=2m"))
            GTEST_SKIP() << "Not root or no tmpfs: a full folder is not tried.";
        break;
    }
    const std::string Table = "SPILLFAULT";
    CreateTable(Table);
    if (Case.Checked != 0)
        RunAsAdministrator("alter table \"" + Db().User + "\".\"" + Sql("{" + Table + "}") +
                           "\" add check (\"ID\" <> " + std::to_string(Case.Checked) + ")");
    WriteFile(Dir.File("spill.csv"), NumberedCsv(Rows));
    WriteFile(Dir.File("spill.ldr"), LoadSession(Dir.File("spill.csv"), Table, 0));
    const int Exit = Wait(Start(Args("spill.ldr"), "TMPDIR=" + Quote(Folder) + " "));
    const std::string LogText = ReadFile(Log);

    const long Loaded = Rows - (Case.Checked != 0 ? 1 : 0);
    EXPECT_EQ(Exit, Case.Checked != 0 ? ExitItemsFailed : 0) << LogText;
    EXPECT_EQ(CountRows(Table), Loaded) << LogText;
    EXPECT_EQ(LinesContaining(LogText, "Total Convert Records: " + std::to_string(Loaded)), 1)
        << LogText;
    // One line names the full folder; no row fails for it.
    EXPECT_EQ(LinesContaining(LogText, "No space left on device"),
              Case.Folder == TFolder::FullMidSpan ? 1 : 0)
        << LogText;
    EXPECT_EQ(LinesContaining(LogText, "outside the array size"), 0) << LogText;
    EXPECT_LT(LogText.size(), 20000u) << LogText;
    if (Case.Checked != 0) {
        const std::string Bad = ReadFile(BadFile("spill"));
        EXPECT_EQ(Bad.substr(Bad.find('\n') + 1),
                  std::to_string(Case.Checked) + ",n" + std::to_string(Case.Checked) + "\n");
        EXPECT_EQ(LinesContaining(LogText, "line " + std::to_string(Case.Checked + 1) +
                                               ", record " + std::to_string(Case.Checked) +
                                               ", ORA-02290"),
                  1)
            << LogText;
    } else {
        EXPECT_FALSE(std::filesystem::exists(BadFile("spill")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Folders, SpillFolderFaultsDbTest,
    ::testing::Values(TFolderCase{"Missing", TFolder::Missing},
                      TFolderCase{"ReadOnly", TFolder::ReadOnly},
                      TFolderCase{"FullMidSpan", TFolder::FullMidSpan},
                      TFolderCase{"FullMidSpanWithARefusedRowBefore", TFolder::FullMidSpan, 20000},
                      TFolderCase{"FullMidSpanWithARefusedRowInTheLastGroup", TFolder::FullMidSpan,
                                  295000}),
    [](const ::testing::TestParamInfo<TFolderCase>& Info) { return Info.param.Name; });

} // namespace
