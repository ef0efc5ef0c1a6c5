// Guards the XDG user folders, the program's own path, the path-name helpers and folder creation.
#include "platform/text/Paths.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/common/TestSupport.h"

using testsupport::ScopedEnv;
using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

// The tests pin down where user folders are found, how path names are split and how folders are
// looked up and made. Those for the user folders run under a ScopedUserHome and change one XDG
// variable or file at a time, so each expected path is built from that home. The name helpers are
// checked on text alone, the existence and creation helpers on real entries in a TempDir. Folder
// results differ in their ending: the user folders come without a trailing slash, ProgramFolder
// and ExtractFilePath with one.
TEST(Paths, UserDataHomeFollowsXdgDataHome) {
    ScopedUserHome Home;
    EXPECT_EQ(UserDataHome(), Home.Home().string() + "/.local/share");
    {
        ScopedEnv Data("XDG_DATA_HOME", std::string("/srv/data/"));
        EXPECT_EQ(UserDataHome(), "/srv/data");
    }
    {
        ScopedEnv Data("XDG_DATA_HOME", std::string("relative/data"));
        EXPECT_EQ(UserDataHome(), Home.Home().string() + "/.local/share")
            << "a relative value is ignored";
    }
    {
        // An empty variable counts as unset. Taken literally it would give an empty folder name.
        ScopedEnv Data("XDG_DATA_HOME", std::string(""));
        EXPECT_EQ(UserDataHome(), Home.Home().string() + "/.local/share");
    }
}

TEST(Paths, UserDocumentsDirReadsUserDirsFile) {
    ScopedUserHome Home;
    const std::string HomeDir = Home.Home().string();
    EXPECT_EQ(UserDocumentsDir(), HomeDir + "/Documents") << "no user-dirs.dirs";

    std::filesystem::create_directories(Home.Home() / ".config");
    const std::string DirsFile = HomeDir + "/.config/user-dirs.dirs";
    struct Case {
        const char* Content;
        std::string Expected;
    };
    // Only a quoted value that is absolute or starts with $HOME as a whole word is taken;
    // "$HOMEWORK/x" is not, and falls back to Documents. A line starting with # is skipped, \"
    // inside the quotes becomes a plain quote, and a CR before the line end does no harm.
    const Case Cases[] = {
        {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         HomeDir + "/Dokumente"},
        {"XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", "/data/docs"},
        {"#XDG_DOCUMENTS_DIR=\"$HOME/Hidden\"\n", HomeDir + "/Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\r\n", HomeDir + "/My \"Docs\""},
        {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/x\"\n", HomeDir + "/Documents"},
        {"XDG_DOCUMENTS_DIR=unquoted\n", HomeDir + "/Documents"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Content);
        // The same file is rewritten for each case, so a result remembered from an earlier call
        // would fail here.
        WriteFile(DirsFile, Item.Content);
        EXPECT_EQ(UserDocumentsDir(), Item.Expected);
    }

    TempDir Config;
    // The file under .config still holds the last case, which gives Documents, so "Elsewhere"
    // shows that the file in XDG_CONFIG_HOME was read. $HOME in it still means the home folder,
    // not the configuration folder.
    ScopedEnv ConfigHome("XDG_CONFIG_HOME", Config.Path().string());
    WriteFile(Config.File("user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"$HOME/Elsewhere\"\n");
    EXPECT_EQ(UserDocumentsDir(), HomeDir + "/Elsewhere");
}

TEST(Paths, ProgramPathIsTheRunningExecutable) {
    const std::string Program = ProgramFilePath();
    ASSERT_FALSE(Program.empty());
    EXPECT_EQ(Program[0], '/');
    // This is the name of the test executable, so renaming that program means changing this line
    // too.
    EXPECT_EQ(ExtractFileName(Program), "test_platform_unit");
    EXPECT_EQ(ProgramFolder() + ExtractFileName(Program), Program);
    EXPECT_TRUE(FileExists(Program));
    EXPECT_EQ(ProgramFolder().back(), '/');
}

TEST(Paths, ApplicationTitleIsKept) {
    // The title outlives the test, so the old one is put back at the end for tests that run later
    // in the same process.
    const std::string Old = ApplicationTitle();
    SetApplicationTitle("Kestrova");
    EXPECT_EQ(ApplicationTitle(), "Kestrova");
    SetApplicationTitle(Old);
}

TEST(Paths, PathNameHelpers) {
    struct Case {
        const char* Path;
        const char* Name;
        const char* Folder;
        const char* Ext;
        const char* NoExt;
    };
    // The extension starts at the last dot of the name, so "archive.tar.gz" gives ".gz". A dot in
    // a folder, as in "u.d", or at the start of a name, as in ".profile", starts none. Only "/"
    // separates folders: the path with backslashes is one single name.
    const Case Cases[] = {
        {"/home/u/data.csv", "data.csv", "/home/u/", ".csv", "/home/u/data"},
        {"/home/u/archive.tar.gz", "archive.tar.gz", "/home/u/", ".gz", "/home/u/archive.tar"},
        {"/home/u.d/noext", "noext", "/home/u.d/", "", "/home/u.d/noext"},
        {"/home/u/.profile", ".profile", "/home/u/", "", "/home/u/.profile"},
        {"plain.txt", "plain.txt", "", ".txt", "plain"},
        {"/home/u/", "", "/home/u/", "", "/home/u/"},
        {"C:\\dir\\file.txt", "C:\\dir\\file.txt", "", ".txt", "C:\\dir\\file"},
        {"", "", "", "", ""},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Path);
        EXPECT_EQ(ExtractFileName(Item.Path), Item.Name);
        EXPECT_EQ(ExtractFilePath(Item.Path), Item.Folder);
        EXPECT_EQ(ExtractFileExt(Item.Path), Item.Ext);
        EXPECT_EQ(ChangeFileExt(Item.Path, ""), Item.NoExt);
    }
    EXPECT_EQ(ChangeFileExt("/a/b.txt", ".ini"), "/a/b.ini");
    EXPECT_EQ(ChangeFileExt("/a/b", ".ini"), "/a/b.ini");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a"), "/a/");
    EXPECT_EQ(IncludeTrailingPathDelimiter("/a/"), "/a/");
    // An empty path must stay empty, since adding a slash would turn it into the root folder.
    EXPECT_EQ(IncludeTrailingPathDelimiter(""), "");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/a//"), "/a");
    // The root keeps its slash although "/a//" loses both, as nothing would be left of it.
    EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "/");
}

TEST(Paths, ExistenceFollowsLinks) {
    TempDir Dir;
    const std::string File = Dir.File("file.txt");
    const std::string Folder = Dir.File("folder");
    WriteFile(File, "x");
    std::filesystem::create_directory(Folder);
    std::filesystem::create_symlink(File, Dir.File("file-link"));
    std::filesystem::create_symlink(Folder, Dir.File("folder-link"));
    std::filesystem::create_symlink(Dir.File("missing"), Dir.File("dangling"));

    struct Case {
        std::string Path;
        bool IsFile;
        bool IsFolder;
    };
    const Case Cases[] = {
        {File, true, false},
        {Folder, false, true},
        {Dir.File("file-link"), true, false},
        {Dir.File("folder-link"), false, true},
        {Dir.File("dangling"), false, false},
        {Dir.File("missing"), false, false},
        {"", false, false},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Path);
        EXPECT_EQ(FileExists(Item.Path), Item.IsFile);
        EXPECT_EQ(DirectoryExists(Item.Path), Item.IsFolder);
    }
}

TEST(Paths, ForceDirectoriesCreatesParentsWithMode) {
    TempDir Dir;
    const std::string Deep = Dir.File("a/b/c/");
    ASSERT_TRUE(ForceDirectories(Deep, 0700));
    EXPECT_TRUE(DirectoryExists(Deep));
    struct stat Info {};
    ASSERT_EQ(stat(Dir.File("a/b/c").c_str(), &Info), 0);
    // The mode 0700 has no group or other bits, so a usual umask doesn't alter it and the
    // comparison can be exact.
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
    EXPECT_TRUE(ForceDirectories(Deep, 0700)) << "an existing folder is fine";

    WriteFile(Dir.File("blocker"), "x");
    EXPECT_FALSE(ForceDirectories(Dir.File("blocker/sub"), 0700)) << "a file in the way";
    EXPECT_FALSE(ForceDirectories("", 0700));
}
