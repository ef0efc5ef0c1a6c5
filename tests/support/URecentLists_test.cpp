// Guards the recent lists: the per-extension limit of the plain list, and the keyed list that keeps
// the right files.
#include "support/UMRUListFileStore.h"
#include "support/UStoreInfoDesc.h"
#include "support/UStoreInfoMRUList.h"

#include "support/USysInfo.h"
#include "platform/base/Error.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

using Items = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// TMRUListFileStore
// ---------------------------------------------------------------------------------------------

TEST(TMRUListFileStore, LineExtension) {
    // The extension runs from the last dot of the last path part, with slash and backslash both
    // taken as separators. A dot in a folder name does not count, nor does one that starts the
    // file name. Case is kept, which matters because the limit is applied per extension. A host
    // name such as orcl.example.com yields ".com", the trap that the keyed list has to avoid.
    struct Case {
        const char* Line;
        const char* Expected;
    };
    const Case Cases[] = {
        {"/home/u/task.ldr", ".ldr"},
        {"/home/u/TASK.LDR", ".LDR"},
        {"/home/u/archive.tar.gz", ".gz"},
        {"/home/u.d/noext", ""},
        {"/home/u/.hidden", ""},
        {"C:\\tasks\\a.uld", ".uld"},
        {"C:\\tasks.d\\noext", ""},
        {"host:1521:orcl.example.com", ".com"},
        {"host:1521:ORCL", ""},
        {"plain", ""},
        {"", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Line);
        EXPECT_EQ(TMRUListFileStore::LineExtension(Item.Line), Item.Expected);
    }
}

TEST(TMRUListFileStore, SixLdrEntriesKeepTheFiveNewestAndLeaveOtherExtensions) {
    TempDir Dir;
    const std::string Name = Dir.File("saved_tasks.txt");
    {
        // The 5 is a limit for each extension and not for the whole list.
        TMRUListFileStore Store(Name, 5);
        Store.Add("/t/keep.uld");
        Store.Add("/t/UPPER.LDR");
        for (int Index = 1; Index <= 6; ++Index)
            Store.Add("/t/task" + std::to_string(Index) + ".ldr");
        // New lines go to the front. The sixth .ldr line pushes out task1, while .LDR counts as an
        // extension of its own and .uld is untouched, so 5 + 1 + 1 = 7 lines remain.
        EXPECT_EQ(Store.Lines(),
                  (Items{"/t/task6.ldr", "/t/task5.ldr", "/t/task4.ldr", "/t/task3.ldr",
                         "/t/task2.ldr", "/t/UPPER.LDR", "/t/keep.uld"}));
    }
    EXPECT_EQ(ReadFile(Name), "/t/task6.ldr\r\n/t/task5.ldr\r\n/t/task4.ldr\r\n/t/task3.ldr\r\n"
                              "/t/task2.ldr\r\n/t/UPPER.LDR\r\n/t/keep.uld\r\n");
    TMRUListFileStore Reloaded(Name, 5);
    EXPECT_EQ(Reloaded.GetCount(), 7);
    EXPECT_EQ(Reloaded.GetLine(0), "/t/task6.ldr");
}

TEST(TMRUListFileStore, LoadsLfFilesAndSkipsBlankLines) {
    TempDir Dir;
    const std::string Name = Dir.File("sql_file_list.txt");
    // The input mixes a byte-order mark, LF and CR LF ends, a blank line and a last line without
    // an end. None of these may show up in the loaded items.
    WriteFile(Name, "\xEF\xBB\xBF/a.sql\n\n/b.sql\r\n/c.sql");
    TMRUListFileStore Store(Name, 10);
    EXPECT_EQ(Store.Lines(), (Items{"/a.sql", "/b.sql", "/c.sql"}));
    // The comparison ignores case but needs the whole line, so a mere beginning of an entry is not
    // found.
    EXPECT_TRUE(Store.Contains("/B.SQL"));
    EXPECT_FALSE(Store.Contains("/b.sq"));

    // Delete writes the file at once, and the saved form uses CR LF throughout, whatever ends were
    // loaded.
    Store.Delete(1);
    Store.Delete(7); // out of range: nothing
    EXPECT_EQ(ReadFile(Name), "/a.sql\r\n/c.sql\r\n");
    // A line break inside an entry would turn it into two entries on the next load, so Add refuses
    // it before the list or the file changes.
    EXPECT_THROW(Store.Add("/bad\nline.sql"), EKestrova);
    EXPECT_EQ(ReadFile(Name), "/a.sql\r\n/c.sql\r\n");
}

TEST(TMRUListFileStore, MissingFileIsEmptyAndFirstSaveCreatesFolder) {
    TempDir Dir;
    const std::string Name = (Dir.Path() / "new" / "list.txt").string();
    TMRUListFileStore Store(Name, 5);
    EXPECT_EQ(Store.GetCount(), 0);
    // Opening a list writes nothing; the folder and the file appear with the first Add.
    EXPECT_FALSE(fs::exists(Name));
    Store.Add("/x.ldr");
    EXPECT_EQ(ReadFile(Name), "/x.ldr\r\n");
    struct stat Info {};
    ASSERT_EQ(::stat((Dir.Path() / "new").c_str(), &Info), 0);
    // The mask drops the file type bits. The new folder must be open to its owner alone.
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
}

// ---------------------------------------------------------------------------------------------
// TStoreInfoDesc
// ---------------------------------------------------------------------------------------------

TEST(TStoreInfoDesc, LineFormRoundTrips) {
    TStoreInfoDesc Desc;
    Desc.SaveTime = "2024-05-01 10:00:00";
    Desc.FileName = "/p/logon1.ini";
    Desc.Key = "scott@db.example.com:1521/orcl";
    EXPECT_EQ(Desc.ToLine(), "2024-05-01 10:00:00|/p/logon1.ini|scott@db.example.com:1521/orcl");

    TStoreInfoDesc Back;
    // Blanks and a CR around the line are removed before it is split, so files with either line
    // end load the same way.
    Back.FromLine(" " + Desc.ToLine() + "\r");
    EXPECT_EQ(Back.SaveTime, Desc.SaveTime);
    EXPECT_EQ(Back.FileName, Desc.FileName);
    EXPECT_EQ(Back.Key, Desc.Key);

    // Just the first two bars separate fields. Whatever follows is the key, which may therefore
    // contain bars itself.
    Back.FromLine("t|f|key|with|bars");
    EXPECT_EQ(Back.Key, "key|with|bars");
    // Missing fields become empty. Key still held "key|with|bars" from the call before, so this
    // also shows that old values do not survive.
    Back.FromLine("only|two");
    EXPECT_EQ(Back.SaveTime, "only");
    EXPECT_EQ(Back.FileName, "two");
    EXPECT_EQ(Back.Key, "");
    EXPECT_FALSE(TStoreInfoDesc::IsCompleteLine("only|two"));
    Back.FromLine("");
    EXPECT_EQ(Back.SaveTime, "");
}

// ---------------------------------------------------------------------------------------------
// TStoreInfoMRUList
// ---------------------------------------------------------------------------------------------

namespace {

/// A keyed list in a private product folder, with helpers to make entries whose files exist.
class StoreInfoListTest : public ::testing::Test {
protected:
    // Builds an entry and writes its file, since the tests judge the list by which files it
    // deletes. The folder must be created first because each test starts with a new home. Calling
    // it again with the same File writes that file anew.
    TStoreInfoDesc Entry(const std::string& Key, const std::string& File) {
        TStoreInfoDesc Desc;
        Desc.SaveTime = "2024-05-01 10:00:00";
        Desc.FileName = Folder() + File;
        Desc.Key = Key;
        EnsureProductDataFolder();
        WriteFile(Desc.FileName, "[Logon]\r\n");
        return Desc;
    }
    // The path ends with a slash, so file names are appended to it directly.
    std::string Folder() const { return ProductDataFolder("Kestrova"); }
    bool Exists(const std::string& File) const { return fs::exists(Folder() + File); }

    // The test framework builds a new fixture for every test, so each one gets its own home and
    // cannot see lists or files of another.
    ScopedUserHome Home;
};

} // namespace

TEST_F(StoreInfoListTest, HostNamesWithDotsDoNotCostOtherEntriesTheirFiles) {
    // Connection captions end in "orcl.example.com"; their ".com" must not act as a file extension.
    TStoreInfoMRUList List("oracle", 3);
    List.Add(Entry("scott@db1.example.com", "a.ini"));
    List.Add(Entry("scott@db2.example.com", "b.ini"));
    List.Add(Entry("scott@plainhost", "c.ini"));
    // The fourth line exceeds the limit of 3, so db1 goes. If ".com" were treated as an extension,
    // the three .com lines would be a group within its own limit and the count would be 4.
    List.Add(Entry("scott@db3.example.com", "d.ini"));
    EXPECT_EQ(List.GetCount(), 3);
    EXPECT_FALSE(Exists("a.ini")) << "the oldest line was dropped, so its file goes";
    for (const char* Kept : {"b.ini", "c.ini", "d.ini"})
        EXPECT_TRUE(Exists(Kept)) << Kept;
    EXPECT_EQ(List.FindFile("scott@db1.example.com"), "");
    EXPECT_EQ(List.FindFile("scott@db2.example.com"), Folder() + "b.ini");

    // The list is now db3, plainhost, db2 from new to old. The two calls push out db2 and then
    // plainhost, and their files go with them.
    List.Add(Entry("scott@db4.example.com", "e.ini"));
    List.Add(Entry("scott@db5.example.com", "f.ini"));
    EXPECT_EQ(List.GetCount(), 3);
    EXPECT_EQ(List.FindFile("scott@plainhost"), "");
    for (const char* Gone : {"b.ini", "c.ini"})
        EXPECT_FALSE(Exists(Gone)) << Gone;
    for (const char* Kept : {"d.ini", "e.ini", "f.ini"})
        EXPECT_TRUE(Exists(Kept)) << Kept;

    TStoreInfoDesc Desc;
    // Index 0 is the newest entry and the highest index the oldest.
    List.GetDesc(0, Desc);
    EXPECT_EQ(Desc.Key, "scott@db5.example.com");
    List.GetDesc(2, Desc);
    EXPECT_EQ(Desc.Key, "scott@db3.example.com");
}

TEST_F(StoreInfoListTest, SameKeyReplacesOldLineAndItsFileButNeverTheNewFile) {
    {
        TStoreInfoMRUList List("task", 5);
        List.Add(Entry("k1", "one.ini"));
        List.Add(Entry("k2", "two.ini"));
        // Same key, different file: the old line is replaced, and its file, which no line refers
        // to any more, is deleted.
        List.Add(Entry("k1", "three.ini"));
        EXPECT_EQ(List.GetCount(), 2);
        EXPECT_FALSE(Exists("one.ini"));
        // Lookup ignores case, while Add compares keys exactly, as the K2 entry below shows.
        EXPECT_EQ(List.FindFile("K1"), Folder() + "three.ini");

        // Saving the item again into the same file keeps that file.
        List.Add(Entry("k1", "three.ini"));
        EXPECT_TRUE(Exists("three.ini"));
        EXPECT_EQ(List.GetCount(), 2);

        // Keys differing in case are different entries.
        List.Add(Entry("K2", "four.ini"));
        EXPECT_EQ(List.GetCount(), 3);
        EXPECT_TRUE(Exists("two.ini"));
    }
    const std::string Stored = ReadFile(ProductDataFolder("Kestrova") + "recent_task_list.txt");
    // Newest first: K2 was added last, k1 moved to the front when it was saved again, and k2 has
    // stayed where it was.
    EXPECT_EQ(Stored, "2024-05-01 10:00:00|" + Folder() + "four.ini|K2\r\n" +
                          "2024-05-01 10:00:00|" + Folder() + "three.ini|k1\r\n" +
                          "2024-05-01 10:00:00|" + Folder() + "two.ini|k2\r\n");

    TStoreInfoMRUList Reloaded("task", 5);
    EXPECT_EQ(Reloaded.GetCount(), 3);
    // Although a line with exactly "k2" exists, the search runs from the newest line and stops at
    // the first match without case, which is K2.
    EXPECT_EQ(Reloaded.FindFile("k2"), Folder() + "four.ini") << "newest of the case variants wins";
}

TEST_F(StoreInfoListTest, KeysWithEqualsSignsAreFound) {
    TStoreInfoMRUList List("postgres", 20);
    List.Add(Entry("host=db;user=scott", "p.ini"));
    EXPECT_EQ(List.FindFile("host=db;user=scott"), Folder() + "p.ini");
    // In a lookup a tilde matches an equals sign, so a key written either way finds the entry.
    EXPECT_EQ(List.FindFile("host~db;user~scott"), Folder() + "p.ini");
    TStoreInfoMRUList Reloaded("postgres", 20);
    EXPECT_EQ(Reloaded.FindFile("HOST=DB;USER=SCOTT"), Folder() + "p.ini");
}

TEST_F(StoreInfoListTest, DroppedFileSharedWithKeptLineStays) {
    // Before the file of a dropped line is deleted, the remaining lines have to be checked for the
    // same file name.
    TStoreInfoMRUList List("oracle", 2);
    List.Add(Entry("a", "shared.ini"));
    List.Add(Entry("b", "shared.ini"));
    List.Add(Entry("c", "c.ini")); // drops "a", whose file "b" still uses
    EXPECT_TRUE(Exists("shared.ini"));
    List.Add(Entry("d", "d.ini")); // drops "b": now the file goes
    EXPECT_FALSE(Exists("shared.ini"));
}

TEST_F(StoreInfoListTest, BrokenLinesAndBadEntries) {
    EnsureProductDataFolder();
    const std::string Name = Folder() + "recent_oracle_list.txt";
    // The first line has no bars, so its text lands in the time field and its key is empty. It
    // still counts as a line but cannot be found by its text. The second is found although x.ini
    // was never written, so FindFile does not need the file to exist.
    WriteFile(Name, "garbage\r\nt|" + Folder() + "x.ini|kx\r\n");
    TStoreInfoMRUList List("oracle", 20);
    EXPECT_EQ(List.GetCount(), 2);
    EXPECT_EQ(List.FindFile("kx"), Folder() + "x.ini");
    EXPECT_EQ(List.FindFile("garbage"), "");

    TStoreInfoDesc Bad = Entry("k", "ok.ini");
    // A bar in the file name would move the rest of the name into the key when the line is read
    // back, so Add has to refuse it.
    Bad.FileName = Folder() + "a|b.ini";
    EXPECT_THROW(List.Add(Bad), EKestrova);
    Bad = Entry("line\nbreak", "ok.ini");
    EXPECT_THROW(List.Add(Bad), EKestrova);
    // Both refused entries must leave the list as it was.
    EXPECT_EQ(List.GetCount(), 2);

    // An entry whose file is already gone is dropped without error.
    fs::remove(Folder() + "x.ini");
    TStoreInfoDesc Again = Entry("kx", "y.ini");
    EXPECT_NO_THROW(List.Add(Again));
    EXPECT_EQ(List.FindFile("kx"), Folder() + "y.ini");
}
