// Guards the system texts (architecture, Windows table, os-release) and the per-user product folder
// rules.
#include "support/USysInfo.h"

#include <filesystem>
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <sys/stat.h>

#include "platform/base/Error.h"
#include "platform/text/Paths.h"
#include "tests/common/TestSupport.h"

using testsupport::ScopedUserHome;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Sets the application title for one test and puts the old one back.
class ScopedTitle {
public:
    // Old_ is initialised before the body runs, so it holds the title from before the change.
    explicit ScopedTitle(const std::string& Title) : Old_(ApplicationTitle()) {
        SetApplicationTitle(Title);
    }
    // Runs also when a failed ASSERT leaves the test early, so a test cannot pass its title on to
    // the next one.
    ~ScopedTitle() { SetApplicationTitle(Old_); }

private:
    std::string Old_;
};

} // namespace

TEST(USysInfo, ArchitectureNamesTheSystemAndItsProcessor) {
    // The kernel's own name of the machine is the oracle.
    utsname System{};
    ASSERT_EQ(uname(&System), 0);
    const std::string Machine = System.machine;
    // The exact text is checked for these two processors; on others the test is skipped instead of
    // guessing a name.
    if (Machine != "x86_64" && Machine != "aarch64")
        GTEST_SKIP() << "no expected text for " << Machine;
    EXPECT_EQ(GetAppArchitecture(), "Linux " + Machine);
    EXPECT_NE(GetAppArchitecture(), "Unknown");
}

TEST(USysInfo, WindowsVersionTable) {
    struct Case {
        TWindowsVersion Version;
        const char* Text;
    };
    // Windows 8 and 8.1 have values of their own but share the text for unknown versions. Giving
    // them a name means changing these rows as well.
    const Case Cases[] = {
        {TWindowsVersion::wvWin95, "Windows 95"},
        {TWindowsVersion::wvWinNT4, "Windows NT v.4"},
        {TWindowsVersion::wvWin98, "Windows 98"},
        {TWindowsVersion::wvWinME, "Windows ME"},
        {TWindowsVersion::wvWin2000, "Windows 2000"},
        {TWindowsVersion::wvWinXP, "Windows XP"},
        {TWindowsVersion::wvWin2003OrXP64, "Windows Server 2003/Windows XP64"},
        {TWindowsVersion::wvWinVista, "Windows Vista"},
        {TWindowsVersion::wvWin7, "Windows 7"},
        {TWindowsVersion::wvWin10, "Windows 10"},
        {TWindowsVersion::wvLaterThanWin10, "Windows 11 or later"},
        {TWindowsVersion::wvUnknown, "Unknown Windows version"},
        {TWindowsVersion::wvWin8, "Unknown Windows version"},
        {TWindowsVersion::wvWin81, "Unknown Windows version"},
    };
    for (const Case& Item : Cases)
        EXPECT_EQ(WindowsVersionText(Item.Version), Item.Text);
}

TEST(USysInfo, OSVersionTextReadsOsRelease) {
    TempDir Dir;
    const std::string First = Dir.File("etc-os-release");
    const std::string Second = Dir.File("lib-os-release");
    struct Case {
        const char* FirstContent; // nullptr: no file
        const char* SecondContent;
        const char* Expected;
    };
    // PRETTY_NAME comes before NAME within a file, but the first file comes before the second:
    // NAME=Alpine wins over a PRETTY_NAME in the other file. A first file without either key falls
    // through to the second, and with no file the answer is "Linux". Quotes, backslash escapes and
    // a CR at the line end are taken off.
    const Case Cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", nullptr,
         "Debian GNU/Linux 12 (bookworm)"},
        {"NAME='Fedora Linux'\nID=fedora\n", nullptr, "Fedora Linux"},
        {"NAME=Alpine\n", "PRETTY_NAME=\"Other\"\n", "Alpine"},
        {"PRETTY_NAME=\"Quote \\\"this\\\" \\$x\"\r\n", nullptr, "Quote \"this\" $x"},
        {"# only a comment\nID=x\n", "PRETTY_NAME=\"From Lib\"\n", "From Lib"},
        {nullptr, "PRETTY_NAME=\"From Lib\"\n", "From Lib"},
        {nullptr, nullptr, "Linux"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.Expected);
        // Files of the previous case must go, or a case with nullptr would read them. Removing a
        // missing file is not an error.
        std::filesystem::remove(First);
        std::filesystem::remove(Second);
        if (Item.FirstContent)
            WriteFile(First, Item.FirstContent);
        if (Item.SecondContent)
            WriteFile(Second, Item.SecondContent);
        EXPECT_EQ(OSVersionTextFromFiles(First, Second), Item.Expected);
    }
}

TEST(USysInfo, OSVersionTextMatchesTheShellsReading) {
    if (!FileExists("/etc/os-release"))
        GTEST_SKIP() << "no /etc/os-release";
    // The shell reads the file by its own quoting rules, which makes it an independent check of
    // the parser. It falls back to NAME when PRETTY_NAME is unset or empty, and printf adds no
    // line end that would spoil the comparison.
    const std::string Shell =
        testsupport::RunCommand(". /etc/os-release; printf '%s' \"${PRETTY_NAME:-$NAME}\"");
    EXPECT_EQ(GetOSVersionText(), Shell);
}

TEST(USysInfo, ProductDataFolderSharesTheCmdName) {
    ScopedUserHome Home;
    const std::string Data = Home.DataHome().string();
    struct Case {
        const char* AppName;
        std::string Expected;
    };
    // The command-line program shares the folder of the main one: KestrovaCmd becomes Kestrova.
    // The match is case-sensitive, and in the third name just the first occurrence is shortened,
    // which leaves KestrovaCmd at the end.
    const Case Cases[] = {
        {"Kestrova", Data + "/Kestrova/"},
        {"KestrovaCmd", Data + "/Kestrova/"},
        {"OldKestrovaCmdKestrovaCmd", Data + "/OldKestrovaKestrovaCmd/"},
        {"kestrovacmd", Data + "/kestrovacmd/"},
        {"Other", Data + "/Other/"},
    };
    for (const Case& Item : Cases) {
        SCOPED_TRACE(Item.AppName);
        EXPECT_EQ(ProductDataFolderFor("Kestrova", Item.AppName), Item.Expected);
        // Checks that ProductDataFolder takes the name from the application title and applies the
        // same rule. The old title returns at the end of each pass.
        ScopedTitle Title(Item.AppName);
        EXPECT_EQ(ProductDataFolder("Kestrova"), Item.Expected);
    }
    EXPECT_FALSE(DirectoryExists(Data + "/Kestrova"))
        << "the folder is not created by asking for it";
}

TEST(USysInfo, ProductDataFolderWithoutTitleUsesTheProgramName) {
    ScopedUserHome Home;
    ScopedTitle Title("");
    // With an empty title the name of the running executable is used, so renaming the test program
    // breaks this expectation.
    EXPECT_EQ(ProductDataFolder("Kestrova"), Home.DataHome().string() + "/test_support_unit/");
}

TEST(USysInfo, EnsureProductDataFolderCreatesItPrivate) {
    ScopedUserHome Home;
    ScopedTitle Title("Kestrova");
    const std::string Folder = EnsureProductDataFolder();
    EXPECT_EQ(Folder, Home.DataHome().string() + "/Kestrova/");
    struct stat Info {};
    ASSERT_EQ(stat(Folder.c_str(), &Info), 0);
    EXPECT_TRUE(S_ISDIR(Info.st_mode));
    // The permission bits alone are compared; the folder holds user data and is open to its owner
    // only.
    EXPECT_EQ(Info.st_mode & 0777, 0700u);
    EXPECT_EQ(EnsureProductDataFolder(), Folder) << "a second call finds it";
}

TEST(USysInfo, EnsureProductDataFolderFailsWithAFileInTheWay) {
    ScopedUserHome Home;
    ScopedTitle Title("Kestrova");
    // The parent folder must exist before the file can be written. The file then occupies the path
    // that the product folder needs, so creating the folder has to fail with an error instead of
    // returning an unusable path.
    std::filesystem::create_directories(Home.DataHome());
    WriteFile(Home.DataHome().string() + "/Kestrova", "not a folder");
    EXPECT_THROW(EnsureProductDataFolder(), EInOutError);
}

TEST(USysInfo, DocumentsFolderEndsWithDelimiter) {
    ScopedUserHome Home;
    // The ending slash lets callers append a file name directly.
    EXPECT_EQ(GetUserDocumentsFolder(), Home.Home().string() + "/Documents/");
}
