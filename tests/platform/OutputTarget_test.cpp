// Guards the one decision on where an output's bytes go (a file, a link's file, a pipe or device,
// a folder refused) and the clean-up of temporary files that killed runs left.
#include "platform/base/OutputTarget.h"

#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::string Host() {
    char Name[HOST_NAME_MAX + 1] = {};
    ::gethostname(Name, sizeof Name - 1);
    return Name;
}

/// The id of a process that has ended (and been reaped).
pid_t EndedPid() {
    const pid_t Child = ::fork();
    if (Child == 0)
        ::_exit(0);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return Child;
}

} // namespace

TEST(OutputTarget, ResolvesEachKindOfDestination) {
    TempDir Dir;
    WriteFile(Dir.File("plain.csv"), "x");
    std::filesystem::create_directory(Dir.File("folder"));
    std::filesystem::create_symlink("plain.csv", Dir.File("link.csv"));
    std::filesystem::create_symlink(Dir.File("link.csv"), Dir.File("link2.csv"));
    std::filesystem::create_symlink("absent.csv", Dir.File("dangling.csv"));
    std::filesystem::create_symlink("folder", Dir.File("folderlink"));
    std::filesystem::create_symlink("loop2", Dir.File("loop1"));
    std::filesystem::create_symlink("loop1", Dir.File("loop2"));
    ASSERT_EQ(::mkfifo(Dir.File("pipe").c_str(), 0600), 0);

    struct Case {
        std::string Name;
        std::string Path;
        OutputKind Kind;
        bool Exists;
    };
    const Case Cases[] = {
        {Dir.File("plain.csv"), Dir.File("plain.csv"), OutputKind::File, true},
        {Dir.File("new.csv"), Dir.File("new.csv"), OutputKind::File, false},
        {Dir.File("link.csv"), Dir.File("plain.csv"), OutputKind::File, true},
        {Dir.File("link2.csv"), Dir.File("plain.csv"), OutputKind::File, true},
        {Dir.File("dangling.csv"), Dir.File("absent.csv"), OutputKind::File, false},
        {Dir.File("pipe"), Dir.File("pipe"), OutputKind::Stream, true},
        {"/dev/null", "/dev/null", OutputKind::Stream, true},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Name);
        const OutputTarget Target = ResolveOutputTarget(Item.Name);
        EXPECT_EQ(std::filesystem::path(Target.Path).lexically_normal(),
                  std::filesystem::path(Item.Path).lexically_normal());
        EXPECT_EQ(Target.Kind, Item.Kind);
        EXPECT_EQ(Target.Exists, Item.Exists);
        EXPECT_EQ(Target.Problem, "");
    }

    const std::pair<std::string, std::string> Refused[] = {
        {Dir.File("folder"), "it is a folder"},
        {Dir.File("folderlink"), "it is a folder"},
        {Dir.File("loop1"), "Too many levels of symbolic links"},
    };
    for (const auto& [Name, Reason] : Refused) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(ResolveOutputTarget(Name).Problem, Reason);
    }
}

// Only a temporary file that a run of this host left when its process ended, and that no one
// holds, is removed; one being written makes the sweep say so.
TEST(OutputTarget, SweepRemovesOnlyTheTemporaryFilesOfEndedRuns) {
    TempDir Dir;
    const std::string Out = Dir.File("out.csv");
    const std::string Own = OutputTempName(Out);
    EXPECT_EQ(Own,
              Dir.File(".out.csv.kestrova-" + Host() + "-" + std::to_string(::getpid()) + ".tmp"));
    const pid_t Ended = EndedPid();
    const std::string Prefix = Dir.File(".out.csv.kestrova-");
    const std::string Stale = Prefix + Host() + "-" + std::to_string(Ended) + ".tmp";
    const std::string Living = Prefix + Host() + "-1.tmp";
    const std::string OtherHost = Prefix + "elsewhere.example-" + std::to_string(Ended) + ".tmp";
    const std::string OtherOutput =
        Dir.File(".other.csv.kestrova-" + Host() + "-" + std::to_string(Ended) + ".tmp");
    for (const std::string& File : {Own, Stale, Living, OtherHost, OtherOutput})
        WriteFile(File, "rows");

    EXPECT_FALSE(SweepOutputTemps(Out, Own));
    EXPECT_FALSE(std::filesystem::exists(Stale));
    for (const std::string& File : {Own, Living, OtherHost, OtherOutput})
        EXPECT_TRUE(std::filesystem::exists(File)) << File;

    // A writer holding its temporary file: left alone, and reported.
    WriteFile(Stale, "rows");
    const int Held = CreateOutputTemp(Stale, 0600);
    ASSERT_GE(Held, 0);
    EXPECT_TRUE(SweepOutputTemps(Out, Own));
    EXPECT_TRUE(std::filesystem::exists(Stale));
    EXPECT_EQ(CreateOutputTemp(Stale, 0600), -1) << "a held temporary file was taken over";
    EXPECT_EQ(OutputTempProblem(errno), "it is in use by another program");
    ::close(Held);
    EXPECT_FALSE(SweepOutputTemps(Out, Own));
    EXPECT_FALSE(std::filesystem::exists(Stale));
}

// A pipe is opened without a reader only by waiting for one, and the wait is announced first.
TEST(OutputTarget, PipeWithoutReaderIsAnnouncedThenWaitedFor) {
    TempDir Dir;
    const std::string Pipe = Dir.File("pipe");
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    // The reader comes once the wait is announced (a byte on this pipe), not before.
    int Told[2];
    ASSERT_EQ(::pipe(Told), 0);
    const pid_t Reader = ::fork();
    if (Reader == 0) {
        ::close(Told[1]);
        char Byte = 0;
        if (::read(Told[0], &Byte, 1) != 1)
            ::_exit(2);
        const int Fd = ::open(Pipe.c_str(), O_RDONLY);
        char Buffer[16] = {};
        const ssize_t Got = ::read(Fd, Buffer, sizeof Buffer);
        ::_exit(Got == 3 && std::string(Buffer, 3) == "abc" ? 0 : 1);
    }
    ::close(Told[0]);
    bool Announced = false;
    const int Fd = OpenOutputStream(Pipe, [&] {
        Announced = true;
        EXPECT_EQ(::write(Told[1], "x", 1), 1);
    });
    ::close(Told[1]);
    EXPECT_TRUE(Announced);
    EXPECT_EQ(WriteAllBytes(Fd, "abc", 3), 0);
    ::close(Fd);
    int Status = 0;
    ::waitpid(Reader, &Status, 0);
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
}
