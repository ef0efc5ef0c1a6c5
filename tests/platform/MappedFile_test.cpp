// A mapped file that another program shortens while it is read.
#include "platform/base/MappedFile.h"

#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// These tests map files of a known pattern, shorten them behind the mapping's back and check what
// a read then gives. The helper fills a file with the letters a to z over and over, so a zero byte
// read later can't have come from the file. The first test shortens the guarded file itself, the
// second a file mapped by plain mmap in a child process, and the last checks the message of a
// failed open.
std::string WriteBytes(const testsupport::TempDir& Dir, const std::string& Name, size_t Size) {
    std::string Bytes(Size, '\0');
    for (size_t Index = 0; Index < Size; ++Index)
        Bytes[Index] = static_cast<char>('a' + Index % 26);
    // The stream is a temporary that is flushed and closed at the end of this statement, so the
    // file has its full size before a caller maps it.
    std::ofstream(Dir.File(Name), std::ios::binary) << Bytes;
    return Dir.File(Name);
}

} // namespace

TEST(MappedFileTest, BytesAFileLostWhileMappedReadAsZerosAndAreTold) {
    testsupport::TempDir Dir;
    const size_t Size = 1 << 20;
    const std::string File = WriteBytes(Dir, "data.bin", Size);
    TMappedFile Mapped(File);
    ASSERT_EQ(Mapped.Bytes().size(), Size);
    EXPECT_EQ(Mapped.Bytes()[Size - 1], static_cast<char>('a' + (Size - 1) % 26));
    EXPECT_FALSE(Mapped.Shrunk());

    // Byte 100 lies within the 4096 bytes kept, while Size / 2 and Size - 1 lie in pages wholly
    // past the new end, where a plain mapping would raise SIGBUS.
    ASSERT_EQ(::truncate(File.c_str(), 4096), 0);
    EXPECT_EQ(Mapped.Bytes()[100], static_cast<char>('a' + 100 % 26)) << "kept bytes stay";
    EXPECT_EQ(Mapped.Bytes()[Size / 2], '\0') << "a lost byte reads as zero, no bus error";
    EXPECT_EQ(Mapped.Bytes()[Size - 1], '\0');
    EXPECT_TRUE(Mapped.Shrunk());
}

TEST(MappedFileTest, TheGuardLeavesOtherBusErrorsAlone) {
    testsupport::TempDir Dir;
    const std::string Guarded = WriteBytes(Dir, "guarded.bin", 1 << 16);
    const std::string Other = WriteBytes(Dir, "other.bin", 1 << 16);
    TMappedFile Mapped(Guarded); // the guard is in place
    // A child inherits the signal handling set up so far, and its death by SIGBUS leaves the test
    // program running.
    const pid_t Child = ::fork();
    if (Child == 0) {
        // A mapping of someone else's: its bus error ends the process as it always did.
        const int Fd = ::open(Other.c_str(), O_RDONLY);
        auto* Map =
            static_cast<volatile char*>(::mmap(nullptr, 1 << 16, PROT_READ, MAP_PRIVATE, Fd, 0));
        if (::ftruncate(::open(Other.c_str(), O_WRONLY), 0) != 0)
            ::_exit(3);
        // The volatile read can't be optimised away. Exit code 4 or 5 means that the read came
        // back instead of ending the child.
        const char Byte = Map[1 << 15];
        ::_exit(Byte == 0 ? 4 : 5);
    }
    int Status = 0;
    ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
    ASSERT_TRUE(WIFSIGNALED(Status)) << "exit status " << WEXITSTATUS(Status);
    EXPECT_EQ(WTERMSIG(Status), SIGBUS);
}

TEST(MappedFileTest, AFileThatCannotBeOpenedIsNamedWithTheReason) {
    try {
        TMappedFile Mapped("/nonexistent/folder/book.xlsx");
        FAIL() << "no error";
    } catch (const EKestrova& Error) {
        EXPECT_EQ(std::string(Error.what()),
                  "File \"/nonexistent/folder/book.xlsx\" cannot be opened: No such file or "
                  "directory");
    }
}
