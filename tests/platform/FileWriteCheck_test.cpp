// A file that cannot be written is reported with the system's own reason: a lock held by another
// writer, a folder in the file's place, and files and folders the user may not write (checked in
// a child process that runs as an unprivileged user, so that the permission is really refused).
#include "platform/text/FileWriteCheck.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/types.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using testsupport::WaitsInFifoOpen;
using testsupport::WriteFile;

namespace {

/// FileWriteProblem(File) as seen by the user "nobody" (when the test runs as root) or by the
/// test's own user; the child sends the text back through a pipe.
std::string ProblemAsUnprivilegedUser(const std::string& File) {
    int Pipe[2];
    if (::pipe(Pipe) != 0)
        return "no pipe";
    const pid_t Child = ::fork();
    if (Child == 0) {
        ::close(Pipe[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        const std::string Text = FileWriteProblem(File);
        const ssize_t Written = ::write(Pipe[1], Text.data(), Text.size());
        ::_exit(Written == static_cast<ssize_t>(Text.size()) ? 0 : 3);
    }
    ::close(Pipe[1]);
    std::string Text;
    char Buffer[256];
    ssize_t Count = 0;
    while ((Count = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0)
        Text.append(Buffer, static_cast<size_t>(Count));
    ::close(Pipe[0]);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
        return "child failed";
    return Text;
}

} // namespace

TEST(FileWriteProblem, TellsWhatTheSystemSaid) {
    TempDir Dir;
    // The folder must be reachable by the unprivileged user.
    std::filesystem::permissions(Dir.Path(), std::filesystem::perms::all);
    WriteFile(Dir.File("free.csv"), "x");
    ASSERT_EQ(::chmod(Dir.File("free.csv").c_str(), 0666), 0);
    WriteFile(Dir.File("locked.csv"), "x");
    WriteFile(Dir.File("readonly.csv"), "x");
    ASSERT_EQ(::chmod(Dir.File("readonly.csv").c_str(), 0444), 0);
    std::filesystem::create_directory(Dir.File("folder.csv"));
    std::filesystem::create_directory(Dir.File("closed"));
    ASSERT_EQ(::chmod(Dir.File("closed").c_str(), 0555), 0);

    const int Holder = ::open(Dir.File("locked.csv").c_str(), O_RDWR);
    ASSERT_GE(Holder, 0);
    ASSERT_EQ(::flock(Holder, LOCK_EX), 0);

    struct Case {
        std::string File;
        std::string Problem;
        bool Unprivileged;
    };
    const Case Cases[] = {
        {Dir.File("free.csv"), "", false},
        {Dir.File("new.csv"), "", false},
        {Dir.File("missing/new.csv"), "", false},
        {Dir.File("locked.csv"), "it is in use by another program", false},
        {Dir.File("folder.csv"), "it is a folder", false},
        {Dir.File("readonly.csv"), "Permission denied", true},
        {Dir.File("closed/new.csv"), "Permission denied", true},
        {Dir.File("free.csv"), "", true},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.File);
        EXPECT_EQ(Item.Unprivileged ? ProblemAsUnprivilegedUser(Item.File)
                                    : FileWriteProblem(Item.File),
                  Item.Problem);
    }
    ::close(Holder);
    EXPECT_EQ(FileWriteProblem(Dir.File("locked.csv")), "");
    EXPECT_EQ(CannotWriteFileText("/x/a.csv", "Permission denied"),
              "Cannot write \"/x/a.csv\": Permission denied.");
}

// A pipe is judged without being opened: a reader already waiting on it must not be handed an end
// of data before the real writer comes.
TEST(FileWriteProblem, LeavesAWaitingPipeReaderAlone) {
    TempDir Dir;
    const std::string Pipe = Dir.File("pipe");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    int Result[2];
    ASSERT_EQ(::pipe(Result), 0);
    const pid_t Reader = ::fork();
    if (Reader == 0) {
        ::close(Result[0]);
        const int Fd = ::open(Pipe.c_str(), O_RDONLY);
        char Buffer[16] = {};
        const ssize_t Got = Fd < 0 ? -1 : ::read(Fd, Buffer, sizeof Buffer);
        const ssize_t Sent = ::write(Result[1], Buffer, Got > 0 ? static_cast<size_t>(Got) : 0);
        ::_exit(Sent >= 0 ? 0 : 1);
    }
    ::close(Result[1]);
    // The reader waits in its open: the check must not reach it.
    EXPECT_TRUE(WaitFor([&] { return WaitsInFifoOpen(Reader); }));
    EXPECT_EQ(FileWriteProblem(Pipe), "");
    EXPECT_EQ(FileWriteProblem("/dev/null"), "");
    // A writer's open would have woken it at once.
    EXPECT_TRUE(WaitsInFifoOpen(Reader));
    // Not waiting for a reader that is gone.
    int Writer = -1;
    for (int Try = 0; Try < 200 && Writer < 0; ++Try) {
        Writer = ::open(Pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (Writer < 0)
            ::usleep(10000);
    }
    if (Writer >= 0) {
        EXPECT_EQ(::write(Writer, "abc", 3), 3);
        ::close(Writer);
    }
    std::string Got;
    char Buffer[16];
    ssize_t Count = 0;
    while ((Count = ::read(Result[0], Buffer, sizeof Buffer)) > 0)
        Got.append(Buffer, static_cast<size_t>(Count));
    ::close(Result[0]);
    int Status = 0;
    ::waitpid(Reader, &Status, 0);
    EXPECT_EQ(Got, "abc") << "the reader saw an end of data before the rows";
}
