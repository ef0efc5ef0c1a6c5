// Guards the spill file of a commit span: groups read back as written (positions, empty and long
// values), a file that takes no more or no folder to make it in, and a truncated file.
#include "database/readwrite/USpillFile.h"

#include "core/records/URecordList.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

struct TGroup {
    std::vector<std::vector<std::string>> Rows;
    std::vector<TRowPosition> Positions;
};

void Write(TSpillFile& File, const TGroup& Group) {
    TRecordList Records;
    for (const auto& Row : Group.Rows)
        Records.AddRecord(Row);
    File.WriteGroup(Records, Group.Positions, static_cast<int64_t>(Group.Rows.size()));
}

TGroup Read(TSpillFile& File) {
    TRecordList Records;
    TGroup Group;
    File.ReadGroup(Records, Group.Positions);
    for (int64_t Row = 0; Row < Records.GetCount(); ++Row)
        Group.Rows.push_back(Records.GetRecord(Row));
    return Group;
}

bool Same(const TGroup& A, const TGroup& B) {
    if (A.Rows != B.Rows || A.Positions.size() != B.Positions.size())
        return false;
    for (size_t Index = 0; Index < A.Positions.size(); ++Index)
        if (A.Positions[Index].Line != B.Positions[Index].Line ||
            A.Positions[Index].Record != B.Positions[Index].Record ||
            A.Positions[Index].Place != B.Positions[Index].Place ||
            A.Positions[Index].LastLine != B.Positions[Index].LastLine)
            return false;
    return true;
}

TEST(SpillFileTest, GroupsReadBackAsWrittenAfterEachRewind) {
    TempDir Dir;
    ScopedEnv Folder("TMPDIR", Dir.Path().string());
    std::string Reason;
    std::unique_ptr<TSpillFile> File = TSpillFile::Open(Reason);
    ASSERT_TRUE(File) << Reason;
    EXPECT_EQ(File->Folder(), Dir.Path().string());
    // The file is unlinked at once: nothing stays in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(Dir.Path()));

    const TGroup First{{{"1", "a"}, {"", "\xC3\xA9"}, {std::string(3 << 20, 'x'), "300"}},
                       {{2, 1, "", 2}, {-1, 2, "sheet S, row 3"}, {400000, 70000, "", 400300}}};
    // A record over several lines, and one of a source that gives no last line.
    const TGroup Second{{{std::string(200, 'y')}, {"z"}}, {{5, 4, "", 9}, {7, 5, ""}}};
    const TGroup Empty{};
    for (int Round = 0; Round < 2; ++Round) {
        SCOPED_TRACE(Round);
        File->Rewind();
        Write(*File, First);
        Write(*File, Empty);
        Write(*File, Second);
        File->Rewind();
        EXPECT_TRUE(Same(Read(*File), First));
        EXPECT_TRUE(Same(Read(*File), Empty));
        EXPECT_TRUE(Same(Read(*File), Second));
        // Past the groups written: the file gives no more.
        EXPECT_THROW(Read(*File), ESpillFault);
    }
}

TEST(SpillFileTest, NoFolderNamesTheFolderAndTheReason) {
    TempDir Dir;
    ScopedEnv Folder("TMPDIR", Dir.File("missing"));
    std::string Reason;
    EXPECT_FALSE(TSpillFile::Open(Reason));
    EXPECT_NE(Reason.find(Dir.File("missing")), std::string::npos) << Reason;
    EXPECT_NE(Reason.find("TMPDIR"), std::string::npos) << Reason;
}

TEST(SpillFileTest, AFullFolderFailsTheGroupWithTheSystemsReasonAndTheFileGoesOn) {
    TempDir Dir;
    const std::string Mounted = Dir.File("full");
    std::filesystem::create_directory(Mounted);
    if (::geteuid() != 0 || ::mount("tmpfs", Mounted.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "Not root or no tmpfs: a full folder is not tried.";
    struct Unmount {
        std::string Path;
        ~Unmount() { ::umount2(Path.c_str(), MNT_DETACH); }
    } Done{Mounted};
    ScopedEnv Folder("TMPDIR", Mounted);
    std::string Reason;
    std::unique_ptr<TSpillFile> File = TSpillFile::Open(Reason);
    ASSERT_TRUE(File) << Reason;
    const TGroup Small{{{"1", "a"}}, {{2, 1, ""}}};
    const TGroup Large{{{std::string(100000, 'z')}}, {{3, 2, ""}}};
    File->Rewind();
    Write(*File, Small);
    try {
        Write(*File, Large);
        FAIL() << "a group larger than the folder was taken";
    } catch (const ESpillFault& Fault) {
        EXPECT_EQ(std::string(Fault.what()),
                  "The rows sent could not be kept for writing them again in a temporary file in " +
                      Mounted + ": No space left on device");
    }
    // The groups written before the fault read back whole.
    File->Rewind();
    EXPECT_TRUE(Same(Read(*File), Small));
    // A later span starts again at the file's start.
    File->Rewind();
    Write(*File, Small);
    File->Rewind();
    EXPECT_TRUE(Same(Read(*File), Small));
}

} // namespace
