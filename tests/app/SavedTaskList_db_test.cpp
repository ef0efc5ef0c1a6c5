// Runs that end at the same time each keep their session in the saved-task list: the list is
// read again, changed and written under a lock. The test holds that lock while two runs of the
// built KestrovaCmd reach it, then lets them go.
#include "tests/app/RunFaultsFixture.h"

#include <sys/file.h>

using namespace runfaults;

namespace {

class SavedTaskListTest : public RunFaultsDbTest {
protected:
    /// Whether the process holds the file open.
    static bool HoldsOpen(pid_t Child, const std::string& File) {
        std::error_code Error;
        const std::filesystem::path Fds = "/proc/" + std::to_string(Child) + "/fd";
        for (const auto& Entry : std::filesystem::directory_iterator(Fds, Error)) {
            std::error_code LinkError;
            if (std::filesystem::read_symlink(Entry.path(), LinkError) == File)
                return true;
        }
        return false;
    }
};

} // namespace

TEST_F(SavedTaskListTest, RunsEndingTogetherEachKeepTheirEntry) {
    CreateTable("T");
    WriteFile(Dir.File("in.csv"), "ID,NAME\n1,a\n");
    const std::string Folder = (Home.DataHome() / "Kestrova").string();
    std::filesystem::create_directories(Folder);
    const std::string List = Folder + "/saved_tasks.txt";
    const std::string LockFile = List + ".lock";
    const int Lock = open(LockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(Lock, 0);
    ASSERT_EQ(flock(Lock, LOCK_EX), 0);

    std::vector<pid_t> Runs;
    for (const std::string Name : {"a.ldr", "b.ldr"}) {
        WriteFile(Dir.File(Name), LoadSession(Dir.File("in.csv"), "T", 0));
        std::vector<std::string> Arguments = Args(Dir.File(Name));
        Arguments[1] = "logfile=" + Dir.File(Name + ".log");
        Runs.push_back(Start(Arguments));
    }
    // Both runs wait at the list, which neither may write while the lock is held.
    for (const pid_t Run : Runs)
        EXPECT_TRUE(WaitUntil(Run, [&] { return HoldsOpen(Run, LockFile); }))
            << ReadFile(Dir.File("a.ldr.log")) << ReadFile(Dir.File("b.ldr.log"));
    EXPECT_FALSE(std::filesystem::exists(List));
    close(Lock);
    for (const pid_t Run : Runs)
        EXPECT_EQ(Wait(Run), 0);
    const std::string Text = std::filesystem::exists(List) ? ReadFile(List) : "";
    EXPECT_NE(Text.find(Dir.File("a.ldr")), std::string::npos) << Text;
    EXPECT_NE(Text.find(Dir.File("b.ldr")), std::string::npos) << Text;
}
