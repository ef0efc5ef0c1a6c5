// Guards the folder choice of many-file sources: item names and paths below the data folder, the
// older Ext key, what SameAs compares, the scan it asks for (never of "/"), the file source it
// prepares per item, and the moving of converted files, which never replaces an existing file,
// reports each failure, and works across file systems.
#include "core/options/sets/UFolderChoiceOptions.h"

#include "core/options/source/UTxtSourceOptions.h"
#include "platform/base/Error.h"
#include "tests/core/DestTestFakes.h"
#include "tests/core/ManyItemTestFakes.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using manyitemtest::ScopedFolderScan;
using manyitemtest::ScopedLogLines;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

TEST(FolderChoiceNames, ItemNamesArePathsBelowTheDataFolder) {
    struct Case {
        const char* DataFolder;
        const char* Path;
        const char* ItemName;
        const char* Caption;
    };
    const Case Cases[] = {
        {"/data", "/data/sub/a.csv", "sub/a.csv", "sub/a"},
        {"/data/", "/data/sub/a.csv", "sub/a.csv", "sub/a"},
        {"/data", "/data/a.b.csv", "a.b.csv", "a.b"},
        // A folder whose name merely starts like the data folder is outside it.
        {"/data", "/data2/a.csv", "/data2/a.csv", "/data2/a"},
        {"/data", "/other/x.csv", "/other/x.csv", "/other/x"},
        {"/data", "/data/csv.d/a.csv", "csv.d/a.csv", "csv.d/a"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(std::string(Item.DataFolder) + " " + Item.Path);
        TFolderChoiceOptions Choice;
        Choice.DataFolder = Item.DataFolder;
        EXPECT_EQ(Choice.ToItemName(Item.Path), Item.ItemName);
        EXPECT_EQ(Choice.ToItemPath(Item.ItemName), Item.Path);
        EXPECT_EQ(Choice.GetItemCaption(Item.Path), Item.Caption);
    }
    TFolderChoiceOptions Choice;
    Choice.DataFolder = "/data";
    EXPECT_EQ(Choice.ToItemPath("/data/a.csv"), "/data/a.csv");
    EXPECT_EQ(Choice.GetContainerName(), "/data");
}

class FolderChoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        Data = Dir.File("data");
        std::filesystem::create_directories(Data + "/sub");
        WriteFile(Data + "/empty.csv", "");
        WriteFile(Data + "/a.csv", "ID\n1\n");
        WriteFile(Data + "/sub/b.csv", "ID\n2\n");
        WriteFile(Data + "/.DS_Store", "x");
        WriteFile(Data + "/readme.txt", "x");
    }

    std::unique_ptr<TFolderChoiceOptions> Load(const std::string& Lines) {
        WriteFile(Session, "[Load]\r\n" + Lines);
        auto Choice = std::make_unique<TFolderChoiceOptions>();
        Choice->LoadFromFile(Session, "Load");
        return Choice;
    }

    TempDir Dir;
    std::string Data;
    std::string Session = Dir.File("task.ldm");
    ScopedFolderScan Scan;
};

TEST_F(FolderChoiceTest, FilterFallsBackToTheOlderExtKey) {
    struct Case {
        const char* Lines;
        const char* Filter;
    };
    const Case Cases[] = {
        {"Filter=*.txt\r\nExt=csv\r\n", "*.txt"},
        {"Ext=csv\r\n", "*.csv"},
        {"Ext=all\r\n", "*.*"},
        {"Ext=ALL\r\n", "*.*"},
        {"", "*.*"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Lines);
        EXPECT_EQ(Load(std::string(Item.Lines) + "DataFolder=" + Data + "\r\n")->Filter,
                  Item.Filter);
    }
}

TEST_F(FolderChoiceTest, KeysRoundTripAndOnlyTheFolderSettingsAreCompared) {
    TFolderChoiceOptions Saved;
    Saved.DataFolder = Data;
    Saved.Filter = "*.csv";
    Saved.Recursive = true;
    Saved.FileNameAsColumn = true;
    Saved.WithoutFileExt = true;
    Saved.MoveFiles = true;
    Saved.MoveToFolder = Dir.File("done");
    Saved.SaveToFile(Session, "Load");
    EXPECT_EQ(desttest::SectionLines(Session, "Load"),
              (std::vector<std::string>{"DataFolder=" + Data, "FileNameAsColumn=1", "Filter=*.csv",
                                        "MoveFiles=1", "MoveToFolder=" + Dir.File("done"),
                                        "Recursive=1"}));
    TFolderChoiceOptions Loaded;
    Loaded.LoadFromFile(Session, "Load");
    EXPECT_TRUE(Loaded.FileNameAsColumn);
    EXPECT_FALSE(Loaded.WithoutFileExt) << "the without-extension flag is not saved";
    EXPECT_TRUE(Loaded.SameAs(Saved));

    Loaded.MoveFiles = false;
    Loaded.MoveToFolder.clear();
    Loaded.FileNameAsColumn = false;
    EXPECT_TRUE(Loaded.SameAs(Saved));
    Loaded.Recursive = false;
    EXPECT_FALSE(Loaded.SameAs(Saved));
}

TEST_F(FolderChoiceTest, LoadingScansTheFolderWithItsMaskAndSubFolders) {
    auto Loaded = Load("DataFolder=" + Data + "\r\nFilter=*.csv\r\nRecursive=1\r\n");
    TFolderChoiceOptions& Choice = *Loaded;
    EXPECT_EQ(Scan.Calls.back(), Data + "/|*.csv|1");
    EXPECT_EQ(Choice.GetItems(), (std::vector<std::string>{"a.csv", "empty.csv", "sub/b.csv"}));
    EXPECT_EQ(Choice.GetItemCount(), 3);
    EXPECT_EQ(Choice.GetFirstItem(), Data + "/a.csv");
    EXPECT_EQ(Choice.IndexOfItem("sub/b.csv"), 2);
    EXPECT_EQ(Choice.IndexOfItem("SUB/B.CSV"), 2);
    EXPECT_EQ(Choice.IndexOfItem(Data + "/a.csv"), 0);
    EXPECT_EQ(Choice.IndexOfItem("c.csv"), -1);

    // Files added later become items at the next scan.
    WriteFile(Data + "/c.csv", "ID\n3\n");
    Choice.Rescan();
    EXPECT_EQ(Choice.IndexOfItem("c.csv"), 1);
}

TEST_F(FolderChoiceTest, AMissingOrEmptyFolderGivesNoItems) {
    ScopedLogLines CmdLine("cmdline");
    auto Missing = Load("DataFolder=" + Dir.File("gone") + "\r\n");
    EXPECT_EQ(Missing->GetItemCount(), 0);
    EXPECT_EQ(Missing->GetFirstItem(), "");
    EXPECT_EQ(CmdLine.With("[error]\t"),
              std::vector<std::string>{"DataFolder=" + Dir.File("gone") + " names no folder"});

    // No folder is not the root folder: nothing is scanned at all.
    const size_t Scans = Scan.Calls.size();
    auto Empty = Load("Filter=*.csv\r\nRecursive=1\r\n");
    EXPECT_EQ(Scan.Calls.size(), Scans);
    EXPECT_EQ(Empty->GetItemCount(), 0);
}

TEST_F(FolderChoiceTest, WithoutARegisteredScannerLoadingFails) {
    TFolderScanFunction Previous = SetFolderScanFunction({});
    WriteFile(Session, "[Load]\r\nDataFolder=" + Data + "\r\n");
    TFolderChoiceOptions Choice;
    EXPECT_THROW(
        {
            try {
                Choice.LoadFromFile(Session, "Load");
            } catch (const EKestrova& Error) {
                EXPECT_STREQ(Error.what(), "No folder scanner is available");
                throw;
            }
        },
        EKestrova);
    SetFolderScanFunction(std::move(Previous));
}

TEST_F(FolderChoiceTest, PreparesTheFileSourceOfAnItem) {
    auto Loaded =
        Load("DataFolder=" + Data + "\r\nFilter=*.csv\r\nRecursive=1\r\nFileNameAsColumn=1\r\n");
    TFolderChoiceOptions& Choice = *Loaded;
    Choice.WithoutFileExt = true;
    TTxtSourceOptions Source;
    Source.SetType = "SetTypeNTo1";
    Choice.PrepareItemSourceOptions(Source, 2);
    EXPECT_EQ(Source.GetFileName(), Data + "/sub/b.csv");
    EXPECT_EQ(Source.ItemName, "b");
    EXPECT_TRUE(Source.FileNameAsColumn);
    EXPECT_TRUE(Source.FileNameWithoutExt);

    for (const int32_t Index : {-1, 3}) {
        try {
            Choice.PrepareItemSourceOptions(Source, Index);
            ADD_FAILURE() << "index " << Index << " accepted";
        } catch (const EKestrova& Error) {
            EXPECT_EQ(std::string(Error.what()),
                      "List index out of bounds (" + std::to_string(Index) + ")");
        }
    }
}

// ---- Moving converted files
// ----------------------------------------------------------------------

class MoveFilesTest : public FolderChoiceTest {
protected:
    std::unique_ptr<TFolderChoiceOptions> Loaded(const std::string& MoveTo) {
        return Load("DataFolder=" + Data + "\r\nFilter=*.csv\r\nRecursive=1\r\nMoveFiles=1\r\n" +
                    "MoveToFolder=" + MoveTo + "\r\n");
    }
};

TEST_F(MoveFilesTest, SameNamedFilesOfSubFoldersNeverReplaceEachOther) {
    WriteFile(Data + "/sub/a.csv", "ID\nsub\n");
    const std::string Done = Dir.File("done/2024");
    auto Choice = Loaded(Done);
    ScopedLogLines Global;
    Choice->AfterConvertAll({Data + "/a.csv", Data + "/sub/a.csv", Data + "/sub/b.csv"});

    EXPECT_EQ(ReadFile(Done + "/a.csv"), "ID\n1\n");
    EXPECT_EQ(ReadFile(Data + "/sub/a.csv"), "ID\nsub\n");
    EXPECT_EQ(ReadFile(Done + "/b.csv"), "ID\n2\n");
    EXPECT_FALSE(std::filesystem::exists(Data + "/a.csv"));
    EXPECT_FALSE(std::filesystem::exists(Data + "/sub/b.csv"));
    EXPECT_EQ(Global.With("[debug]\t"),
              (std::vector<std::string>{"Move file " + Data + "/a.csv to " + Done + "/a.csv",
                                        "Move file " + Data + "/sub/a.csv to " + Done + "/a.csv",
                                        "Move file " + Data + "/sub/b.csv to " + Done + "/b.csv"}));
    EXPECT_EQ(Global.With("[error]\t"),
              std::vector<std::string>{"Cannot move file " + Data + "/sub/a.csv to " + Done +
                                       "/a.csv: a file of that name exists already"});
}

TEST_F(MoveFilesTest, NothingMovesWithoutTheFlagAFolderOrForFilesOutsideTheChoice) {
    WriteFile(Dir.File("elsewhere.csv"), "keep");
    ScopedLogLines Global;
    auto Unflagged = Loaded(Dir.File("done"));
    Unflagged->MoveFiles = false;
    Unflagged->AfterConvertAll({Data + "/a.csv"});
    Loaded("")->AfterConvertAll({Data + "/a.csv"});
    Loaded(Dir.File("done"))->AfterConvertAll({Dir.File("elsewhere.csv")});
    EXPECT_TRUE(std::filesystem::exists(Data + "/a.csv"));
    EXPECT_TRUE(std::filesystem::exists(Dir.File("elsewhere.csv")));
    EXPECT_FALSE(std::filesystem::exists(Dir.File("done/elsewhere.csv")));
    EXPECT_EQ(Global.With("[error]\t").size(), 2u);
}

TEST(MoveFileWithoutReplace, MovesRefusesAnExistingTargetAndReportsAMissingSource) {
    TempDir Dir;
    WriteFile(Dir.File("a"), "first");
    WriteFile(Dir.File("b"), "second");
    EXPECT_EQ(MoveFileWithoutReplace(Dir.File("a"), Dir.File("b")),
              "a file of that name exists already");
    EXPECT_EQ(ReadFile(Dir.File("a")), "first");
    EXPECT_EQ(ReadFile(Dir.File("b")), "second");

    EXPECT_EQ(MoveFileWithoutReplace(Dir.File("a"), Dir.File("c")), "");
    EXPECT_EQ(ReadFile(Dir.File("c")), "first");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("a")));

    EXPECT_NE(MoveFileWithoutReplace(Dir.File("a"), Dir.File("d")), "");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("d")));
}

TEST(MoveFileWithoutReplace, WorksAcrossFileSystemsWithoutReplacing) {
    TempDir Dir;
    struct stat Here {};
    struct stat Shm {};
    if (::stat(Dir.Path().c_str(), &Here) != 0 || ::stat("/dev/shm", &Shm) != 0 ||
        Here.st_dev == Shm.st_dev || ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    const std::string Other = "/dev/shm/kestrova_move_" + std::to_string(::getpid());
    std::filesystem::create_directory(Other);
    WriteFile(Dir.File("a.csv"), "rows");
    WriteFile(Other + "/taken.csv", "theirs");

    EXPECT_EQ(MoveFileWithoutReplace(Dir.File("a.csv"), Other + "/taken.csv"),
              "a file of that name exists already");
    EXPECT_EQ(ReadFile(Other + "/taken.csv"), "theirs");
    EXPECT_EQ(ReadFile(Dir.File("a.csv")), "rows");

    EXPECT_EQ(MoveFileWithoutReplace(Dir.File("a.csv"), Other + "/a.csv"), "");
    EXPECT_EQ(ReadFile(Other + "/a.csv"), "rows");
    EXPECT_FALSE(std::filesystem::exists(Dir.File("a.csv")));
    std::filesystem::remove_all(Other);
}

} // namespace
