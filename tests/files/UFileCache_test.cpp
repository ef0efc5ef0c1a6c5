// Guards the one cache of what is made from files: a value is made again when its file changes,
// also when another file is put in its place with the same size and time; the least recently used
// value goes first; a failed make and a file that cannot be looked at leave nothing behind; names
// that differ in letter case are two files.
#include "files/base/UFileCache.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using testsupport::TempDir;
using testsupport::WriteFile;

/// A cache of file texts that counts how often it reads a file.
struct TTextCache {
    TFileCache<std::string> Cache{3};
    std::shared_ptr<std::string> Get(const std::string& FileName) {
        return Cache.Get(FileName, FileName, [&] {
            return std::make_shared<std::string>(testsupport::ReadFile(FileName));
        });
    }
};

/// Gives the file the modification time of Other, to the nanosecond.
void CopyTime(const std::string& FileName, const std::string& Other) {
    struct stat Info {};
    ASSERT_EQ(::stat(Other.c_str(), &Info), 0);
    const timespec Times[2] = {Info.st_atim, Info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, FileName.c_str(), Times, 0), 0);
}

TEST(FileCache, AFileReplacedWithTheSameSizeAndTimeIsReadAgain) {
    TempDir Dir;
    TTextCache Texts;
    const std::string Name = Dir.File("a.txt");
    WriteFile(Name, "first");
    EXPECT_EQ(*Texts.Get(Name), "first");
    EXPECT_EQ(*Texts.Get(Name), "first");
    EXPECT_EQ(Texts.Cache.Made(), 1);

    // What a writer does: a new file of the same size under a temporary name, given the old
    // file's time, renamed over it.
    const std::string Next = Dir.File("a.tmp");
    WriteFile(Next, "other");
    CopyTime(Next, Name);
    std::filesystem::rename(Next, Name);
    EXPECT_EQ(*Texts.Get(Name), "other");
    EXPECT_EQ(Texts.Cache.Made(), 2);
}

TEST(FileCache, TheLeastRecentlyUsedValueGoesFirstAndAHeldValueLivesOn) {
    TempDir Dir;
    TTextCache Texts;
    for (const char* Name : {"1", "2", "3", "4"})
        WriteFile(Dir.File(Name), Name);
    const std::shared_ptr<std::string> First = Texts.Get(Dir.File("1"));
    Texts.Get(Dir.File("2"));
    Texts.Get(Dir.File("3"));
    Texts.Get(Dir.File("1")); // used again: "2" is now the oldest
    Texts.Get(Dir.File("4"));
    EXPECT_EQ(Texts.Cache.Count(), 3u);
    EXPECT_EQ(Texts.Cache.Made(), 4);
    Texts.Get(Dir.File("1"));
    EXPECT_EQ(Texts.Cache.Made(), 4) << "the value used last was given up";
    Texts.Get(Dir.File("2"));
    EXPECT_EQ(Texts.Cache.Made(), 5) << "the value unused longest was kept";

    Texts.Cache.Clear();
    EXPECT_EQ(Texts.Cache.Count(), 0u);
    EXPECT_EQ(*First, "1") << "a holder keeps its value";
}

TEST(FileCache, AFailedMakeOrAFileThatCannotBeLookedAtLeavesNothing) {
    TempDir Dir;
    TFileCache<std::string> Cache(3);
    const std::string Name = Dir.File("a.txt");
    WriteFile(Name, "text");
    EXPECT_THROW(Cache.Get(Name, Name,
                           []() -> std::shared_ptr<std::string> {
                               throw std::runtime_error("cannot parse");
                           }),
                 std::runtime_error);
    EXPECT_EQ(Cache.Count(), 0u);

    const std::string Missing = Dir.File("missing.txt");
    Cache.Get(Missing, Missing, [] { return std::make_shared<std::string>("made"); });
    Cache.Get(Missing, Missing, [] { return std::make_shared<std::string>("made"); });
    EXPECT_EQ(Cache.Count(), 0u);
    EXPECT_EQ(Cache.Made(), 3);
}

TEST(FileCache, NamesThatDifferInLetterCaseAreTwoFiles) {
    TempDir Dir;
    TTextCache Texts;
    WriteFile(Dir.File("data.ttl"), "lower");
    WriteFile(Dir.File("DATA.ttl"), "upper");
    EXPECT_EQ(*Texts.Get(Dir.File("data.ttl")), "lower");
    EXPECT_EQ(*Texts.Get(Dir.File("DATA.ttl")), "upper");
}

} // namespace
