// Guards the folder scanner: masks, the exact extension test, first non-empty file, sub-folders,
// link loops.
#include "files/UFolderScanner.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

namespace fs = std::filesystem;

/// File names relative to the scanned folder, in scan order.
static std::vector<std::string> Relative(const TFolderScanner& Scanner, const std::string& Root) {
    // Every path must start with Root, trailing slash included, because its length is cut off
    // unchecked; substr throws when a path is shorter than that.
    std::vector<std::string> Names;
    for (const auto& File : Scanner.Files())
        Names.push_back(File.substr(Root.size()));
    return Names;
}

class FolderScanner : public testing::Test {
protected:
    void SetUp() override {
        Root = Dir.Path().string() + "/";
        WriteFile(Root + ".DS_Store", "x");
        // An empty file still matches the mask and is listed, but FirstFile has to pass over it.
        WriteFile(Root + "a.csv", "");
        WriteFile(Root + "b.csv", "1");
        WriteFile(Root + "c.CSV", "1");
        WriteFile(Root + "d.txt", "1");
        // A name without a dot shows that *.* also takes files with no extension.
        WriteFile(Root + "README", "1");
        fs::create_directories(Root + "sub/deeper");
        WriteFile(Root + "sub/e.csv", "1");
        WriteFile(Root + "sub/deeper/f.csv", "1");
        // This name fits *.csv, yet no expected list holds it: the scanner leaves it out like the
        // plain .DS_Store.
        WriteFile(Root + "sub/._DS_Store.csv", "1");
    }

    std::vector<std::string> Scan(const std::string& Mask, bool SubFolders) {
        // Scan adds to the files already found, so a second call within one test needs a cleared
        // scanner.
        Scanner.Clear();
        Scanner.SetFolder(Dir.Path().string())
            .SetFileMask(Mask)
            .SetIncludeSubFolders(SubFolders)
            .Scan();
        EXPECT_EQ(Scanner.FileCount(), static_cast<int64_t>(Scanner.Files().size()));
        return Relative(Scanner, Root);
    }

    TempDir Dir;
    std::string Root;
    TFolderScanner Scanner;
};

TEST_F(FolderScanner, SkipsDsStoreAndTakesTheFirstNonEmptyFile) {
    EXPECT_EQ(Scan("*.csv", false), (std::vector<std::string>{"a.csv", "b.csv"}));
    EXPECT_EQ(Scanner.FirstFile(), Root + "b.csv");
    EXPECT_EQ(Scanner.Folder(), Root) << "a trailing / is added";
}

TEST_F(FolderScanner, TheMaskExtensionMustMatchExactly) {
    EXPECT_EQ(Scan("*.CSV", false), (std::vector<std::string>{"c.CSV"}));
    // The order is by byte value, which puts the capital R of README before a.csv.
    EXPECT_EQ(Scan("*.*", false),
              (std::vector<std::string>{"README", "a.csv", "b.csv", "c.CSV", "d.txt"}));
    EXPECT_EQ(Scan("*", false),
              (std::vector<std::string>{"README", "a.csv", "b.csv", "c.CSV", "d.txt"}));
    EXPECT_EQ(Scan("?.txt", false), (std::vector<std::string>{"d.txt"}));
    EXPECT_EQ(Scan("*.json", false), (std::vector<std::string>{}));
    EXPECT_EQ(Scanner.FirstFile(), "");
}

TEST_F(FolderScanner, OwnFilesComeBeforeSubFolderFiles) {
    // A folder's own files come before those of its sub-folders, so sub/e.csv precedes
    // sub/deeper/f.csv although "deeper" sorts before "e.csv".
    EXPECT_EQ(Scan("*.csv", true),
              (std::vector<std::string>{"a.csv", "b.csv", "sub/e.csv", "sub/deeper/f.csv"}));
}

TEST_F(FolderScanner, ScanAddsToEarlierResultsUntilCleared) {
    // The scanner is called directly because the Scan helper would clear it. The second scan keeps
    // the folder set here.
    Scanner.SetFolder(Root).SetFileMask("*.txt").Scan();
    Scanner.SetFileMask("*.csv").Scan();
    EXPECT_EQ(Relative(Scanner, Root), (std::vector<std::string>{"d.txt", "a.csv", "b.csv"}));
    EXPECT_EQ(Scanner.FileCount(), 3);
    // First means first found, not first by name: d.txt came from the earlier scan.
    EXPECT_EQ(Scanner.FirstFile(), Root + "d.txt");
    Scanner.Clear();
    EXPECT_EQ(Scanner.FileCount(), 0);
    EXPECT_TRUE(Scanner.Files().empty());
    EXPECT_EQ(Scanner.FirstFile(), "");
}

TEST_F(FolderScanner, DoubledTrailingSlashAndMissingFolders) {
    Scanner.SetFolder(Root + "sub//").SetFileMask("*.csv").Scan();
    EXPECT_EQ(Scanner.Folder(), Root + "sub/");
    EXPECT_EQ(Scanner.Files(), (std::vector<std::string>{Root + "sub/e.csv"}));
    Scanner.Clear();
    // A folder that does not exist gives no files and raises no error.
    Scanner.SetFolder(Root + "missing").SetIncludeSubFolders(true).Scan();
    EXPECT_EQ(Scanner.FileCount(), 0);
}

TEST_F(FolderScanner, FolderLinksAreFollowedButNeverLoop) {
    // This link leads back to the scanned folder, so following it without remembering visited
    // folders would never end.
    fs::create_directory_symlink(Root, Root + "sub/deeper/back-to-root");
    // Two paths now lead to one folder, which is read once, under the name met first: also-deeper
    // sorts before deeper, so f.csv is listed there and not a second time.
    fs::create_directory_symlink(Root + "sub/deeper", Root + "sub/also-deeper");
    fs::create_symlink(Root + "b.csv", Root + "sub/link.csv");
    // A link to a file is listed under its own name, while this one has no target and is left out.
    fs::create_symlink(Root + "nowhere", Root + "sub/dangling.csv");
    EXPECT_EQ(Scan("*.csv", true),
              (std::vector<std::string>{"a.csv", "b.csv", "sub/e.csv", "sub/link.csv",
                                        "sub/also-deeper/f.csv"}));
}

} // namespace
